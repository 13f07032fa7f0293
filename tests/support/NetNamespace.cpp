/*
 * Makes a network namespace on a short-lived thread and keeps it alive through a descriptor, so
 * the caller's own thread never moves. RunInside and Enter join that namespace with setns on the
 * held descriptor, and Path names it through /proc. UdpPortHolder binds a UDP port on all IPv4
 * addresses of the current namespace and reports why it could not.
 */
#include "tests/support/NetNamespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace testsupport {

std::string EnterNewNetworkNamespace()
{
    // If unshare fails, nothing has changed and the thread stays in its namespace.
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("no network namespace can be made here (unshare: ") + std::strerror(errno) + ")";
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return std::string("no socket in the new namespace: ") + std::strerror(errno);
    ifreq ifr{};
    // Copies at most IFNAMSIZ-1 bytes, so the zeroed last byte of ifr keeps the name terminated.
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failure;
    // Reads the flags, adds IFF_UP and writes them back. The || skips the write when the read
    // fails, and errno then names whichever call failed.
    if (::ioctl(s, SIOCGIFFLAGS, &ifr) != 0 || (ifr.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &ifr) != 0))
        failure = std::string("the namespace's loopback does not come up: ") + std::strerror(errno);
    ::close(s);
    return failure;
}

NetNamespace::NetNamespace()
{
    // A thread of its own moves: the caller's namespace never changes.
    std::thread([this] {
        failure_ = EnterNewNetworkNamespace();
        if (failure_.empty()) {
            // This descriptor keeps the namespace alive after the thread that made it has exited.
            fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                failure_ = std::string("the namespace cannot be held: ") + std::strerror(errno);
        }
    }).join();
}

NetNamespace::~NetNamespace()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void NetNamespace::RunInside(const std::function<void()>& fn) const
{
    // Capturing by reference is sound because join waits for fn. If Enter fails, fn is not run and
    // RunInside returns all the same.
    std::thread([&] {
        if (Enter())
            fn();
    }).join();
}

bool NetNamespace::Enter() const noexcept { return fd_ >= 0 && ::setns(fd_, CLONE_NEWNET) == 0; }

std::string NetNamespace::Path() const
{
    // The path resolves only while fd_ is open in this process.
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
}

UdpPortHolder::UdpPortHolder(uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        failure_ = std::string("no socket: ") + std::strerror(errno);
        return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        // EADDRINUSE leaves failure_ empty, so Held() is true because another holder has the port.
        // Only this object's socket is closed.
        if (errno != EADDRINUSE)
            failure_ = "UDP port " + std::to_string(port) + " cannot be held: " + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
    }
}

UdpPortHolder::~UdpPortHolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace testsupport
