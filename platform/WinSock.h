#pragma once
// The Windows Sockets 1.1 calls the console's socket classes make, on POSIX
// sockets, with the results and error numbers those classes rely on:
// - every call returns -1 (SOCKET_ERROR, INVALID_SOCKET) on failure and leaves
//   the reason for WSAGetLastError, which gives it as a Windows Sockets number
//   (errno and h_errno of the calling thread, mapped by name: EBADF is
//   WSAEBADF 10009, ECONNREFUSED is WSAECONNREFUSED 10061, HOST_NOT_FOUND is
//   WSAHOST_NOT_FOUND 11001, ...);
// - select takes sets of handles (not bit masks), so no handle number is too
//   large for it, and fails at once for a handle that is no open descriptor;
// - send never raises SIGPIPE: a send on a connection the peer has reset fails;
// - calls interrupted by a signal are carried on, as Windows Sockets calls are
//   never interrupted.
// Names are looked up through a Resolver handed in; tests hand in a table, so
// they never ask a name server.  A WinSock object has no state of its own
// beyond its resolver: one is shared by all threads.  Every call is virtual,
// so a test can make one fail.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using TSocket = int;
constexpr TSocket INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int SD_BOTH = 2;  // shutdown of both directions

// The version words of WSAStartup: low byte major, high byte minor.
constexpr uint16_t MakeWord(uint8_t low, uint8_t high) { return uint16_t(low | (high << 8)); }

struct WSAData {
    uint16_t wVersion = 0;
    uint16_t wHighVersion = 0;
    std::string szDescription;
};

// A set of handles for select, as Windows Sockets lays it out.
struct FdSet {
    static constexpr unsigned Capacity = 64;
    unsigned fd_count = 0;
    TSocket fd_array[Capacity] = {};
};
void FdZero(FdSet& set);
// Adds s unless it is in the set already or the set is full.
void FdAdd(TSocket s, FdSet& set);
bool FdIsSet(TSocket s, const FdSet& set);

struct HostEnt {
    std::string h_name;
    std::vector<in_addr> h_addr_list;  // network byte order, first the preferred
};

struct ServEnt {
    std::string s_name;
    uint16_t s_port = 0;  // network byte order
};

// Host-name and service-name look-ups.
class Resolver {
public:
    struct HostResult {
        int error = 0;  // 0, or HOST_NOT_FOUND, TRY_AGAIN, NO_RECOVERY, NO_DATA
        std::string name;
        std::vector<in_addr> addresses;  // IPv4 only; empty with an error
    };
    virtual ~Resolver() = default;
    virtual HostResult LookUpHost(const std::string& name) const = 0;
    // The port of a service name for any protocol, in network byte order.
    virtual std::optional<uint16_t> LookUpService(const std::string& name) const = 0;
};

// The system's resolver (getaddrinfo for IPv4, the services database).
class SystemResolver : public Resolver {
public:
    HostResult LookUpHost(const std::string& name) const override;
    std::optional<uint16_t> LookUpService(const std::string& name) const override;
};

// Windows Sockets error numbers of the errno and h_errno values; 0 for 0.
// An errno without a Windows Sockets counterpart gives WSASYSCALLFAILURE.
int WsaErrorOfErrno(int e);
int WsaErrorOfHErrno(int h);

class WinSock {
public:
    static constexpr int WSAVERNOTSUPPORTED = 10092;
    static constexpr int WSASYSCALLFAILURE = 10107;

    // With the system's resolver.
    WinSock();
    // With the resolver given; it must outlive this object.
    explicit WinSock(const Resolver& resolver);
    virtual ~WinSock() = default;
    WinSock(const WinSock&) = delete;
    WinSock& operator=(const WinSock&) = delete;

    // Versions 1.1 up to 2.2 are served: 0 and data filled for a request of
    // 1.1 or above, WSAVERNOTSUPPORTED below.
    virtual int WSAStartup(uint16_t versionRequested, WSAData* data);
    // The number behind the calling thread's last failed call.
    virtual int WSAGetLastError() const;

    virtual TSocket socket(int af, int type, int protocol);
    // Releases the handle.
    virtual int closesocket(TSocket s);
    virtual int bind(TSocket s, const sockaddr_in* name, int namelen);
    virtual int connect(TSocket s, const sockaddr_in* name, int namelen);
    virtual int shutdown(TSocket s, int how);
    virtual int getpeername(TSocket s, sockaddr_in* name, int* namelen);
    // The local address the handle is bound to (port 0 while unbound).
    virtual int getsockname(TSocket s, sockaddr_in* name, int* namelen);
    // The address of a dotted text in network byte order; INADDR_NONE when
    // the text is no dotted address (and for "255.255.255.255").
    virtual in_addr_t inet_addr(const std::string& cp);
    virtual std::string inet_ntoa(in_addr in);
    // Nothing when the name does not resolve (the reason for WSAGetLastError).
    virtual std::optional<HostEnt> gethostbyname(const std::string& name);
    // Any protocol.  Nothing when there is no such service.
    virtual std::optional<ServEnt> getservbyname(const std::string& name);
    // The count of handles ready, 0 on time-out, -1 on failure.  A timeout
    // of nullptr waits without limit.
    virtual int select(FdSet* readfds, FdSet* writefds, FdSet* exceptfds, const timeval* timeout);
    // FIONREAD: the bytes waiting (for a datagram socket, the size of the next
    // datagram); FIONBIO: non-blocking mode.  0 on success.
    virtual int ioctlsocket(TSocket s, unsigned long cmd, uint32_t* argp);
    virtual int recv(TSocket s, uint8_t* buf, int len, int flags);
    virtual int recvfrom(TSocket s, uint8_t* buf, int len, int flags, sockaddr_in* from, int* fromlen);
    virtual int send(TSocket s, const uint8_t* buf, int len, int flags);
    virtual int sendto(TSocket s, const uint8_t* buf, int len, int flags, const sockaddr_in* to, int tolen);

private:
    SystemResolver systemResolver_;
    const Resolver& resolver_;
};

} // namespace platform
