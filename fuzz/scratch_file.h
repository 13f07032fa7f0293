#pragma once
// A file of the fuzz process's own for the settings store: in /dev/shm where
// there is one (no disk traffic), named after the process, and removed when
// the holder goes, so a run leaves nothing behind (a crash leaves at most the
// one file of the input that crashed).
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzzsupport {

class ScratchFile {
public:
    explicit ScratchFile(const char* name) : path_(PathFor(name)) { std::remove(path_.c_str()); }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    static std::string PathFor(const char* name)
    {
        namespace fs = std::filesystem;
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        return (base / ("kelvora-" + std::string(name) + "-" + std::to_string(::getpid()) + ".ini")).string();
    }

    std::string path_;
};

} // namespace fuzzsupport
