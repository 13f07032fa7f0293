#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

std::string RegularFileOpen::Reason() const
{
    return notRegular ? "Not a regular file" : std::strerror(error);
}

RegularFileOpen OpenRegularFile(const std::string& path, int flags, mode_t mode)
{
    RegularFileOpen r;
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a writer (ENXIO), a folder a
        // writer (EISDIR): what the user has to know is what is there.
        r.error = errno;
        struct stat st;
        r.notRegular = r.error != ENOENT && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        return r;
    }
    if (::fstat(fd, &r.st) != 0)
        r.error = errno;
    else if (!S_ISREG(r.st.st_mode))
        r.notRegular = true;
    if (r.error != 0 || r.notRegular) {
        ::close(fd);
        return r;
    }
    // Without meaning for a regular file; dropped so the descriptor is plain.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.fd = fd;
    return r;
}

} // namespace platform
