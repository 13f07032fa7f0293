#pragma once
// A small file system of its own on a folder, for tests of what a program
// does when its disk fills and gets room again.
//
// The tmpfs is mounted in a mount namespace private to the calling thread
// (and to the programs it starts afterwards), so no other process sees it and
// a test that dies leaves no mount behind.  Mounting needs root, or at least
// the right to make a mount namespace; where it is refused the tests that
// need it skip with Failure() as the reason.
#include <cstddef>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    // Makes the folder when missing and mounts a tmpfs of the given size on it.
    SmallDisk(const std::string& folder, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return failure_.empty(); }
    // Why it could not be mounted.
    const std::string& Failure() const { return failure_; }

    // Writes a filler file until the file system refuses to take more; false
    // when the filler could not be written at all.
    bool Fill();
    // Deletes the filler: the room it took is free again.
    void MakeRoom();

private:
    std::string folder_;
    std::string filler_;
    std::string failure_;
};

} // namespace testsupport
