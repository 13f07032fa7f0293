#include "platform/ReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/RegularFile.h"

namespace platform {

namespace {

[[noreturn]] void RaiseErrno(const std::string& what, const std::string& path, int err)
{
    const std::string reason = std::strerror(err);
    throw ReportFileError(what + " " + path + ": " + reason, reason);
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
    // Created here: the folder's entry is made durable with the file's first
    // durable line, not only by chance.
    RegularFileOpen opened = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0644);
    const bool created = opened.Opened();
    if (!created && opened.error == EEXIST)
        opened = OpenRegularFile(path, O_WRONLY | O_APPEND);
    if (!opened.Opened())
        throw ReportFileError("Cannot open " + path + ": " + opened.Reason(), opened.Reason());
    const int fd = opened.fd;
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
    folderSynced_ = !created;
    // A last line without its end was cut off by a crash: end it, with only
    // the LF when the cut came just after its CR.
    char last = '\n';
    if (opened.st.st_size > 0) {
        const RegularFileOpen reader = OpenRegularFile(path, O_RDONLY);
        if (reader.Opened()) {
            if (::pread(reader.fd, &last, 1, opened.st.st_size - 1) != 1)
                last = '\n';
            ::close(reader.fd);
        }
    }
    if (last == '\r')
        Put("\n", 1);
    else if (last != '\n')
        Put("\r\n", 2);
}

void ReportFile::WriteLine(const std::string& line)
{
    if (!IsOpen())
        throw Exception("Report file is not open");
    Put(line.data(), line.size());
    Put("\r\n", 2);
}

void ReportFile::WriteLineDurably(const std::string& line)
{
    if (!IsOpen())
        throw Exception("Report file is not open");
    // One write, so a crash cannot cut the line between the buffer and it.
    std::string all(buffer_, count_);
    count_ = 0;
    all += line;
    all += "\r\n";
    // Its length before the write, to cut back to when the write fails: the
    // file is a regular one (nothing else is opened).
    struct stat st;
    const off_t before = ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    try {
        WriteOut(all.data(), all.size());
        if (::fdatasync(fd_) != 0)
            RaiseErrno("Cannot write", path_, errno);
    } catch (const Exception&) {
        if (before >= 0)
            (void)::ftruncate(fd_, before);
        throw;
    }
    if (!folderSynced_) {
        const std::size_t slash = path_.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
        const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderSynced_ = d >= 0 && ::fsync(d) == 0;
        if (d >= 0)
            ::close(d);
    }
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
    const std::size_t count = count_;
    count_ = 0;
    WriteOut(buffer_, count);
}

void ReportFile::WriteOut(const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseErrno("Cannot write", path_, errno);
        }
        done += static_cast<std::size_t>(n);
    }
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
