#pragma once
// Network namespaces a test makes itself, so that what it binds and sends
// stays off the host's network.
//
// A machine may not let a test make one: no root, a container without the
// right to unshare, a kernel without namespaces.  The tests that need one
// skip with Failure() as the reason then.
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// Moves the calling thread into a new network namespace and brings its
// loopback up.  "" on success, else why not (the thread stays where it was
// when the namespace itself could not be made).
std::string EnterNewNetworkNamespace();

// A network namespace with its loopback up and nothing else, held by a
// descriptor: threads and child processes enter it, and it goes when the
// object and the last of them have gone, whatever happened.
class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    bool Ok() const { return fd_ >= 0; }
    // Why it could not be made.
    const std::string& Failure() const { return failure_; }

    // Runs fn on a thread of its own inside the namespace; returns when fn
    // has.  Sockets made there stay in the namespace whichever thread uses
    // them.
    void RunInside(const std::function<void()>& fn) const;
    // Moves the calling thread into the namespace; for a child process
    // between fork and exec.  False when it cannot.
    bool Enter() const noexcept;
    // A path that names the namespace while the object lives, for tools
    // that take one (`ip link ... netns PATH`).
    std::string Path() const;

private:
    int fd_ = -1;
    std::string failure_;
};

// A UDP port held on every address of the calling thread's network
// namespace for the object's life, as another program holding it would.  A
// test whose program must run out of the host's way holds the host's port
// first: it then fails if the program ran on the host.  Held() also when
// another program holds the port already.
class UdpPortHolder {
public:
    explicit UdpPortHolder(uint16_t port);
    ~UdpPortHolder();
    UdpPortHolder(const UdpPortHolder&) = delete;
    UdpPortHolder& operator=(const UdpPortHolder&) = delete;

    bool Held() const { return failure_.empty(); }
    // Why the port is not held.
    const std::string& Failure() const { return failure_; }

private:
    int fd_ = -1;
    std::string failure_;
};

} // namespace testsupport
