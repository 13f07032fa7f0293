#pragma once
// A resolver from tables (no name server is ever asked) and a sockets
// library whose calls can be made to fail, for the tests of the socket
// classes.  Only loopback addresses are used.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinSock.h"

namespace wstest {

// An address in dotted form, for messages and comparisons.
inline std::string Dotted(in_addr_t a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The text of what fn raised, or "(nothing raised)".
inline std::string Raised(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}


class TableResolver : public platform::Resolver {
public:
    std::map<std::string, std::vector<std::string>> hosts;  // name: dotted addresses
    std::map<std::string, int> hostErrors;                  // name: h_errno
    std::map<std::string, uint16_t> services;               // name: port, host order

    HostResult LookUpHost(const std::string& name) const override
    {
        Asked(name);
        HostResult r;
        if (auto e = hostErrors.find(name); e != hostErrors.end()) {
            r.error = e->second;
            return r;
        }
        auto h = hosts.find(name);
        if (h == hosts.end()) {
            r.error = HOST_NOT_FOUND;
            return r;
        }
        r.name = name;
        for (const auto& text : h->second) {
            in_addr a{};
            inet_pton(AF_INET, text.c_str(), &a);
            r.addresses.push_back(a);
        }
        return r;
    }
    std::optional<uint16_t> LookUpService(const std::string& name) const override
    {
        Asked(name);
        auto s = services.find(name);
        if (s == services.end())
            return std::nullopt;
        return htons(s->second);
    }
    std::vector<std::string> AskedNames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    void Asked(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.push_back(name);
    }
    mutable std::mutex mutex_;
    mutable std::vector<std::string> asked_;
};

// The real calls unless a fault is switched on.  The switches may be
// changed while a worker runs.
class FaultySockets : public platform::WinSock {
public:
    explicit FaultySockets(const platform::Resolver& r) : WinSock(r) {}

    std::atomic<int> forcedLastError{-1};  // >= 0: WSAGetLastError gives it
    std::atomic<int> startupResult{0};
    std::atomic<int> socketErrno{0};      // socket fails with it
    std::atomic<int> ioctlErrno{0};       // ioctlsocket fails with it
    std::atomic<int> recvErrno{0};        // recv fails with it
    std::atomic<int> recvfromErrno{0};    // recvfrom fails with it
    std::atomic<bool> sendFaulty{false};  // send gives sendResult (errno sendErrno)
    std::atomic<int> sendResult{0};
    std::atomic<int> sendErrno{0};
    std::atomic<bool> notWritable{false};  // a write wait times out
    std::atomic<int> selectCalls{0};
    std::atomic<int> sendCalls{0};

    int WSAStartup(uint16_t v, platform::WSAData* d) override
    {
        return startupResult ? startupResult.load() : WinSock::WSAStartup(v, d);
    }
    int WSAGetLastError() const override
    {
        return forcedLastError >= 0 ? forcedLastError.load() : WinSock::WSAGetLastError();
    }
    platform::TSocket socket(int af, int type, int protocol) override
    {
        if (socketErrno)
            return Fail(socketErrno);
        return WinSock::socket(af, type, protocol);
    }
    int select(platform::FdSet* r, platform::FdSet* w, platform::FdSet* e, const timeval* t) override
    {
        ++selectCalls;
        if (w && notWritable)
            return 0;
        return WinSock::select(r, w, e, t);
    }
    int ioctlsocket(platform::TSocket s, unsigned long cmd, uint32_t* argp) override
    {
        if (ioctlErrno)
            return Fail(ioctlErrno);
        return WinSock::ioctlsocket(s, cmd, argp);
    }
    int recv(platform::TSocket s, uint8_t* buf, int len, int flags) override
    {
        if (recvErrno)
            return Fail(recvErrno);
        return WinSock::recv(s, buf, len, flags);
    }
    int recvfrom(platform::TSocket s, uint8_t* buf, int len, int flags, sockaddr_in* from, int* fromlen) override
    {
        if (recvfromErrno) {
            // The datagram is taken all the same, as a failed receive takes it.
            uint8_t scrap[64];
            ::recv(s, scrap, sizeof scrap, MSG_DONTWAIT);
            return Fail(recvfromErrno);
        }
        return WinSock::recvfrom(s, buf, len, flags, from, fromlen);
    }
    int send(platform::TSocket s, const uint8_t* buf, int len, int flags) override
    {
        ++sendCalls;
        if (sendFaulty) {
            errno = sendErrno;
            return sendResult;
        }
        return WinSock::send(s, buf, len, flags);
    }

private:
    static int Fail(int e)
    {
        errno = e;
        return -1;
    }
};

// Loopback helpers, on the POSIX calls.
inline sockaddr_in Loopback(uint16_t port = 0)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

inline uint16_t LocalPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A socket of the given type bound to 127.0.0.1 at an ephemeral port.
inline int BoundLoopback(int type)
{
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback();
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return fd;
}

inline bool FdOpen(int fd)
{
    errno = 0;
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace wstest
