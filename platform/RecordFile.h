#pragma once
// A file of fixed-size records that the window keeps open from its creation
// to its close: opened positioned after its last whole record, or created
// empty.  Nothing reads or writes records; only the open file exists.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class RecordFile {
public:
    static constexpr std::size_t kRecordSize = 80;

    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file for reading and writing after its last whole record, or
    // creates it empty.  A file open already is closed first.  Raises
    // platform::Exception when the file can be neither opened nor created,
    // and when the path names anything but a regular file.
    void Open(const std::string& path);
    // Nothing happens when the file is not open.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& FileName() const { return path_; }
    // The record number the file is positioned at.
    std::uint64_t Position() const;

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace platform
