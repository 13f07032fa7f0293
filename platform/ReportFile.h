#pragma once
// A report text file for one writer: lines collect in a 128-byte buffer and
// reach the file when the buffer fills and when the file is closed.  The file
// is opened for appending (created when missing) and locked exclusively, so a
// second writer - another console in the same folder, or a second ReportFile
// on the same name - cannot open it; readers are not held off.  Only a
// regular file is opened, and the open never waits: a FIFO, a device or a
// folder in its place is a failed open.  Every line is ended by CR LF.  A
// file whose last line was cut off (a crash between two buffers) gets that
// line ended first with one CR LF (only the LF when the cut came after the
// CR), so the next line is never glued to it.  Failures raise
// platform::Exception, those the system gives for the file as ReportFileError.
#include <cstddef>
#include <string>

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
    // Writes the line and CR LF; only a full buffer goes to the file.
    void WriteLine(const std::string& line);
    // Writes the buffer, the line and CR LF to the file in one piece and
    // makes them durable before it returns: for a line that something else
    // relies on having been kept (a stored position behind it).  When the
    // write or the sync fails, the file is cut back to where the piece began,
    // so a full disk leaves no half line for the next try to follow.
    void WriteLineDurably(const std::string& line);
    // Writes what is buffered and closes.  The file is closed even when the
    // write fails; the failure is raised afterwards.
    void Close();

private:
    void Put(const char* data, std::size_t size);
    void FlushBuffer();
    void WriteOut(const char* data, std::size_t size);

    int fd_ = -1;
    std::string path_;
    char buffer_[BufferSize] = {};
    std::size_t count_ = 0;
    bool folderSynced_ = true;  // false: created, its folder not yet synced
};

} // namespace platform
