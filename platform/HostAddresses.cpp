#include "platform/HostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>

namespace platform {

HostAddresses::HostAddresses() : HostAddresses(&HostAddresses::SystemAddresses, kDefaultMaxAge) {}

HostAddresses::HostAddresses(Lister lister, std::chrono::milliseconds maxAge)
    : lister_(std::move(lister)), maxAge_(maxAge)
{
}

bool HostAddresses::IsOwn(in_addr_t address)
{
    // ntohl puts the first octet in the top byte; IN_LOOPBACKNET is network 127.
    if ((ntohl(address) >> 24) == IN_LOOPBACKNET)
        return true;
    const auto now = std::chrono::steady_clock::now();
    // The first call always reads the list; steady_clock keeps wall-clock changes from shortening
    // or stretching the age, and a maximum age of zero reads on every call.
    if (!read_ || now - readAt_ >= maxAge_) {
        addresses_ = lister_();
        readAt_ = now;
        read_ = true;
    }
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

std::vector<in_addr_t> HostAddresses::SystemAddresses()
{
    std::vector<in_addr_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET)
            out.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace platform
