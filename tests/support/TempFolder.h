#pragma once
// A temporary program folder for a window test: the settings, port and
// record files the programs keep beside themselves, written and read back
// by name.  The folder and everything in it go with the object.
#include <QTemporaryDir>
#include <string>

namespace testsupport {

class TempFolder {
public:
    const std::string& Dir() const { return dir_; }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    // Replaces the file's content; raises std::runtime_error when it cannot
    // be written, which fails the test.
    void WriteFile(const char* name, const std::string& text) const;
    // The whole content, or "<missing>" when the file cannot be read.
    std::string ReadFile(const char* name) const;
    // Puts a folder where the file was, so it can be neither opened nor
    // replaced; false when that fails.
    bool ReplaceByFolder(const char* name) const;

private:
    QTemporaryDir tmp_;
    std::string dir_ = tmp_.path().toStdString();
};

} // namespace testsupport
