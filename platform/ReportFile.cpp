#include "platform/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <exception>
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

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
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
    count_ = 0;
    Attach(path);
}

// Opens and locks the file at path for the lines to come; what is buffered
// stays.
void ReportFile::Attach(const std::string& path)
{
    // Only the last level is made; a failure shows as the failed open below.
    (void)::mkdir(FolderOf(path).c_str(), 0777);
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
            throw ReportFileError("Report file " + path + " is held by another writer", "Held by another writer");
        RaiseErrno("Cannot lock", path, err);
    }
    fd_ = fd;
    path_ = path;
    folderSynced_ = !created;
    // A last line without its end was cut off: end it, with only the LF when
    // the cut came just after its CR.
    char last = '\n';
    if (opened.st.st_size > 0) {
        const RegularFileOpen reader = OpenRegularFile(path, O_RDONLY);
        if (reader.Opened()) {
            if (::pread(reader.fd, &last, 1, opened.st.st_size - 1) != 1)
                last = '\n';
            ::close(reader.fd);
        }
    }
    lineEnd_ = last == '\r' ? "\n" : last != '\n' ? "\r\n" : "";
}

bool ReportFile::TakeReopened()
{
    const bool reopened = reopened_;
    reopened_ = false;
    return reopened;
}

void ReportFile::WriteLine(const std::string& line)
{
    if (!IsOpen())
        throw Exception("Report file is not open");
    const std::size_t size = line.size() + 2;
    if (size > BufferSize) {
        std::string all(buffer_, count_);
        count_ = 0;
        all += line;
        all += "\r\n";
        Emit(all.data(), all.size());
        return;
    }
    if (count_ + size > BufferSize)
        FlushBuffer();
    std::memcpy(buffer_ + count_, line.data(), line.size());
    std::memcpy(buffer_ + count_ + line.size(), "\r\n", 2);
    count_ += size;
    if (count_ == BufferSize)
        FlushBuffer();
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
    Emit(all.data(), all.size(), true);
    if (!folderSynced_)
        SyncFolder();
}

void ReportFile::FlushBuffer()
{
    const std::size_t count = count_;
    count_ = 0;
    Emit(buffer_, count);
}

void ReportFile::Emit(const char* data, std::size_t size, bool durably)
{
    // The path is checked before the write, but the file can be removed or
    // moved between the check and the write, which then takes the lines where
    // nobody looks.  A durable write is relied on (a position is stored
    // behind it), so it is checked again once on disk and goes once more to
    // the file at the path when the path names another: in both files is
    // harmless, in neither at the path would lose it.  A path that keeps
    // changing fails the write.
    constexpr int tries = 3;
    for (int tried = 1;; ++tried) {
        EmitAtPath(data, size, durably);
        struct stat open;
        if (!durably || (::fstat(fd_, &open) == 0 && PathNames(open))) {
            ++writes_;
            return;
        }
        if (tried == tries)
            throw ReportFileError("Cannot write " + path_ + ": removed or moved while being written",
                                  "Removed or moved while being written");
    }
}

bool ReportFile::PathNames(const struct stat& open) const
{
    struct stat named;
    return ::stat(path_.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void ReportFile::EmitAtPath(const char* data, std::size_t size, bool durably)
{
    struct stat open;
    if (::fstat(fd_, &open) != 0)
        RaiseErrno("Cannot write", path_, errno);
    FollowPath(open);
    std::string ended;
    if (!lineEnd_.empty()) {
        ended = lineEnd_ + std::string(data, size);
        data = ended.data();
        size = ended.size();
    }
    // The file ends where the last whole write ended, and it is a regular
    // file (nothing else is opened).  Where the room is reserved first, a
    // full medium refuses the write before any byte of it is in the file;
    // otherwise, or where the write still fails, cut back to that end.
    const off_t before = open.st_size;
    Reserve(before, size);
    try {
        WriteOut(data, size);
        if (durably && ::fdatasync(fd_) != 0)
            RaiseErrno("Cannot write", path_, errno);
    } catch (const Exception&) {
        (void)::ftruncate(fd_, before);
        throw;
    }
    lineEnd_.clear();
}

// A report removed, moved or replaced while open: its lines would go where
// nobody looks.  The path is opened again, and open describes the file the
// write then goes to.
void ReportFile::FollowPath(struct stat& open)
{
    if (PathNames(open))
        return;
    ::close(fd_);
    fd_ = -1;
    Attach(path_);
    reopened_ = true;
    if (::fstat(fd_, &open) != 0)
        RaiseErrno("Cannot write", path_, errno);
}

// Room for size bytes at the file's end, the size left as it is.  No room
// raises, with nothing written; a file system that cannot reserve (or
// refuses to for another reason) leaves the write to find out.
void ReportFile::Reserve(off_t at, std::size_t size)
{
    while (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, at, static_cast<off_t>(size)) != 0) {
        const int err = errno;
        if (err == ENOSPC || err == EDQUOT)
            RaiseErrno("Cannot write", path_, err);
        if (err != EINTR)
            return;
    }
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

void ReportFile::SyncFolder()
{
    const int d = ::open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    folderSynced_ = d >= 0 && ::fsync(d) == 0;
    if (d >= 0)
        ::close(d);
}

void ReportFile::Close()
{
    if (!IsOpen())
        return;
    // The file is closed whatever fails; the first failure is raised after.
    std::exception_ptr failure;
    try {
        if (count_ > 0 || !lineEnd_.empty())
            FlushBuffer();
    } catch (const Exception&) {
        failure = std::current_exception();
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && !failure) {
        const int err = errno;
        try {
            RaiseErrno("Cannot close", path_, err);
        } catch (const Exception&) {
            failure = std::current_exception();
        }
    }
    fd_ = -1;
    count_ = 0;
    lineEnd_.clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace platform
