#pragma once
// The IPv4 addresses of this host: every address of every interface
// (getifaddrs), with all of 127.0.0.0/8 counted as the host's own whether or
// not an interface lists it (the loopback route delivers all of it here).
//
// The list is read again when it is older than its maximum age, so an
// address the host gains or loses is seen within that time without a system
// call for every question.  One object belongs to one thread.
#include <netinet/in.h>

#include <chrono>
#include <functional>
#include <vector>

namespace platform {

class HostAddresses {
public:
    // The addresses of the interfaces, network byte order.
    using Lister = std::function<std::vector<in_addr_t>()>;
    static constexpr std::chrono::milliseconds kDefaultMaxAge{1000};

    // The system's interfaces.
    HostAddresses();
    HostAddresses(Lister lister, std::chrono::milliseconds maxAge);

    // address (network byte order) is one of this host's own.
    bool IsOwn(in_addr_t address);

    // The interfaces' addresses now, from getifaddrs; empty when it fails.
    static std::vector<in_addr_t> SystemAddresses();

private:
    Lister lister_;
    std::chrono::milliseconds maxAge_;
    std::vector<in_addr_t> addresses_;
    std::chrono::steady_clock::time_point readAt_{};
    bool read_ = false;
};

} // namespace platform
