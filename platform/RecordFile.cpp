#include "platform/RecordFile.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RecordFile::~RecordFile() { Close(); }

void RecordFile::Open(const std::string& path) {
    Close();
    auto fail = [&path](int err) {
        throw Exception("Unable to open " + path + ": " + std::strerror(err));
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        fail(err);
    }
    if (!S_ISREG(st.st_mode)) {  // a device or a pipe holds no records
        ::close(fd);
        fail(EINVAL);
    }
    // A partial record at the end (a file not written by records) stays
    // behind the position, as a typed file of this record size would leave it.
    const off_t end = st.st_size - st.st_size % off_t(kRecordSize);
    if (::lseek(fd, end, SEEK_SET) < 0) {
        int err = errno;
        ::close(fd);
        fail(err);
    }
    fd_ = fd;
    path_ = path;
}

void RecordFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

std::uint64_t RecordFile::Position() const {
    if (fd_ < 0) return 0;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : std::uint64_t(at) / kRecordSize;
}

} // namespace platform
