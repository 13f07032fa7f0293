#pragma once
// Opening a file that must be a regular file.  The open never waits: a FIFO
// without a reader or a device in place of the file would hold it up for
// good.  Anything that is not a regular file - a FIFO, a device, a folder, a
// socket, or a symbolic link to one - is a failed open whose reason says so;
// what was opened is looked at, not the path, so a path changed meanwhile
// cannot slip through.  A missing file is created when the flags ask for it.
#include <string>
#include <sys/stat.h>

namespace platform {

struct RegularFileOpen {
    int fd = -1;              // the open file (close-on-exec, blocking), or -1
    int error = 0;            // the system's error number of a failed open
    bool notRegular = false;  // failed: the path names something else
    struct stat st {};        // the open file's status

    bool Opened() const { return fd >= 0; }
    // "Not a regular file", or the system's text of the error.
    std::string Reason() const;
};

// flags and mode as for open(2).
RegularFileOpen OpenRegularFile(const std::string& path, int flags, mode_t mode = 0);

} // namespace platform
