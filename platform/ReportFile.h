#pragma once
// A report text file for one writer: whole lines collect in a 128-byte
// buffer, and the file only ever receives whole lines, so a process killed
// at any moment leaves no piece of a line behind.  A line that does not fit
// beside what is buffered sends the buffer to the file first; a line longer
// than the buffer goes to the file at once, with what was buffered before it,
// in one write.  The file is opened for appending (created when missing,
// with its folder's last level) and locked exclusively, so a second writer -
// another console in the same folder, or a second ReportFile on the same
// name - cannot open it; readers are not held off.  Only a regular file is
// opened, and the open never waits: a FIFO, a device or a folder in its place
// is a failed open.  Every line is ended by CR LF.  A file whose last line was
// cut off (by something else) gets that line ended first with one CR LF (only
// the LF when the cut came after the CR), so the next line is never glued to
// it.
//
// The room for a write is reserved at the file's end before it is written,
// so a full medium refuses the write with nothing of it in the file, not
// even for a moment.  A write that fails all the same (a file system that
// cannot reserve, a file-size limit) cuts the file back to where that write
// began, the end of its last whole line.  Either way what it was to write is
// dropped.
//
// Before every write the path is checked to still name the open file: a
// report removed, moved away or replaced while open (nothing locks a name on
// Linux) would otherwise take its lines where nobody looks.  The path is then
// opened again as at the start, and what is buffered goes there.  A durable
// write is checked again once on disk, so one that met a removal between the
// check and the write goes once more to the file at the path: when it
// returns, its line is there.
//
// Failures raise platform::Exception, those the system gives for the file as
// ReportFileError.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "platform/Exception.h"

namespace platform {

// A failure the system gave for the file: the message names the path, and
// Reason() is the system's reason alone, for a caller that words its own.
class ReportFileError : public Exception {
public:
    ReportFileError(const std::string& message, std::string reason)
        : Exception(message), reason_(std::move(reason))
    {
    }
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

class ReportFile {
public:
    static constexpr std::size_t BufferSize = 128;

    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // Closes an open file; a failure of that close is lost.
    ~ReportFile();

    void Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Writes the line and CR LF (Writes() tells whether lines went to the
    // file).  On a failure the file stays open, without what could not be
    // written.
    void WriteLine(const std::string& line);
    // Writes the buffer, the line and CR LF to the file in one piece and
    // makes them durable before it returns, in the file at the path: for a
    // line that something else relies on having been kept (a stored
    // position behind it).
    void WriteLineDurably(const std::string& line);
    // Writes what is buffered and closes.  The file is closed even when the
    // write fails; the failure is raised afterwards.
    void Close();

    // True once after the file had to be opened again because its path no
    // longer named it.
    bool TakeReopened();

    // How many writes have taken lines to the file since this object was
    // made.  The first write of a call takes everything that was buffered
    // when the call began, so lines buffered before a call are in the file
    // once the count has moved during it, also when the call then raises
    // (the buffer went out before the line that failed, or a close failed
    // after the buffer went out); when a call raises without moving it,
    // they are lost.
    std::uint64_t Writes() const { return writes_; }

private:
    void Attach(const std::string& path);
    void FlushBuffer();
    // data to the file at its path, whole or not at all.
    void Emit(const char* data, std::size_t size, bool durably = false);
    // One try of Emit, checking the path first.
    void EmitAtPath(const char* data, std::size_t size, bool durably);
    // Whether the path names the file described by open.
    bool PathNames(const struct ::stat& open) const;
    void FollowPath(struct ::stat& open);
    void Reserve(off_t at, std::size_t size);
    void WriteOut(const char* data, std::size_t size);
    void SyncFolder();

    int fd_ = -1;
    std::string path_;
    char buffer_[BufferSize] = {};
    std::size_t count_ = 0;
    std::string lineEnd_;       // ends a cut-off last line before the next write
    bool folderSynced_ = true;  // false: created, its folder not yet synced
    bool reopened_ = false;
    std::uint64_t writes_ = 0;
};

} // namespace platform
