#include "platform/ReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace platform {

namespace {

[[noreturn]] void RaiseErrno(const std::string& what, const std::string& path, int err)
{
    throw Exception(what + " " + path + ": " + std::strerror(err));
}

} // namespace

ReportFile::~ReportFile()
{
    if (IsOpen()) {
        try {
            Close();
        } catch (const Exception&) {
        }
    }
}

void ReportFile::Open(const std::string& path)
{
    if (IsOpen())
        throw Exception("Report file " + path_ + " is already open");
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        RaiseErrno("Cannot open", path, errno);
    // flock belongs to the open file, so even a second open in this process
    // is refused, not only another program's.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw Exception("Report file " + path + " is held by another writer");
        RaiseErrno("Cannot lock", path, err);
    }
    fd_ = fd;
    path_ = path;
    count_ = 0;
}

void ReportFile::WriteLine(const std::string& line)
{
    if (!IsOpen())
        throw Exception("Report file is not open");
    Put(line.data(), line.size());
    Put("\r\n", 2);
}

void ReportFile::Put(const char* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t take = std::min(size, BufferSize - count_);
        std::memcpy(buffer_ + count_, data, take);
        count_ += take;
        data += take;
        size -= take;
        if (count_ == BufferSize)
            FlushBuffer();
    }
}

void ReportFile::FlushBuffer()
{
    std::size_t done = 0;
    while (done < count_) {
        const ssize_t n = ::write(fd_, buffer_ + done, count_ - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            count_ = 0;
            RaiseErrno("Cannot write", path_, err);
        }
        done += static_cast<std::size_t>(n);
    }
    count_ = 0;
}

void ReportFile::Close()
{
    if (!IsOpen())
        return;
    std::string failure;
    try {
        FlushBuffer();
    } catch (const Exception& e) {
        failure = e.what();
    }
    if (::close(fd_) != 0 && failure.empty())
        failure = "Cannot close " + path_ + ": " + std::strerror(errno);
    fd_ = -1;
    count_ = 0;
    if (!failure.empty())
        throw Exception(failure);
}

} // namespace platform
