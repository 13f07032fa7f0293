#include "tests/support/SmallDisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

std::string Why(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Once per thread: a mount namespace whose mounts never reach the host's.
std::string EnterPrivateMounts()
{
    thread_local std::string failure = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return Why("no mount namespace can be made here (unshare)");
        // Without this, a mount under a shared mount would show up outside.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Why("the mounts cannot be made private");
        return std::string();
    }();
    return failure;
}

} // namespace

SmallDisk::SmallDisk(const std::string& folder, std::size_t bytes) : folder_(folder), filler_(folder + "/filler")
{
    failure_ = EnterPrivateMounts();
    if (!failure_.empty())
        return;
    if (::mkdir(folder_.c_str(), 0777) != 0 && errno != EEXIST) {
        failure_ = Why(("cannot make " + folder_).c_str());
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        failure_ = Why(("a tmpfs cannot be mounted on " + folder_).c_str());
}

SmallDisk::~SmallDisk()
{
    if (Mounted())
        ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::Fill()
{
    const int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    // A short write is the last page that fitted; the next write is refused.
    while (::write(fd, block, sizeof block) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::MakeRoom()
{
    ::unlink(filler_.c_str());
}

} // namespace testsupport
