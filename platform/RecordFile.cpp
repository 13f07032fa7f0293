#include "platform/RecordFile.h"

#include "platform/Exception.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RecordFile::~RecordFile() { Close(); }

void RecordFile::Open(const std::string& path) {
    Close();
    auto fail = [&path](const std::string& reason) {
        throw Exception("Unable to open " + path + ": " + reason);
    };
    const RegularFileOpen opened = OpenRegularFile(path, O_RDWR | O_CREAT, 0666);
    if (!opened.Opened())
        fail(opened.Reason());
    const int fd = opened.fd;
    const struct stat& st = opened.st;
    // A partial record at the end (a file not written by records) stays
    // behind the position, as a typed file of this record size would leave it.
    const off_t end = st.st_size - st.st_size % off_t(kRecordSize);
    if (::lseek(fd, end, SEEK_SET) < 0) {
        int err = errno;
        ::close(fd);
        fail(std::strerror(err));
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
