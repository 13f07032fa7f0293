#pragma once
// A small INI store with the reading rules of the Windows profile functions
// and write-through: every write replaces the whole file atomically.
//
// Reading: section and key names match regardless of ASCII case; values keep
// their case.  Blanks and tabs around names and values (and inside the
// brackets) are dropped; one matching pair of outer quotes ("" or '') around
// a value is removed.  A line starting with ';' (after blanks) is a comment.
// The first occurrence of a section and of a key wins; key lines before the
// first section are ignored.  A missing or unreadable file reads as empty, so
// every read gives its default; anything that is not a regular file (a FIFO,
// a device, a folder) counts as unreadable and is never opened in a way that
// could wait.  CRLF and LF line ends are both read.  UTF-8 byte-order marks
// at the very start of the file are skipped, and not written back.
//
// Writing: an existing key is updated in place, a new key goes after the
// last key of its section, a new section at the end of the file.  All other
// lines (comments, blank lines, duplicates) are kept.  Lines end in CRLF.
// Each write builds the whole file in a temporary file in the same folder,
// syncs it, renames it over the old file and syncs the folder, so a crash
// leaves either the old or the new file, never a truncated one.  (A crash in
// the moment between naming the temporary file and the rename leaves it
// behind as "<file>.~<process id>"; the first write of a later object
// removes those of processes that no longer run.)  A failed
// write raises platform::Exception "Unable to write to <path>: <reason>" and
// leaves the file and the object as they were; the reason is the system's
// text for the call that failed ("No space left on device").  A file that
// cannot be replaced as it is raises the same and stays: one that is
// unreadable (the reason of the failed read), not regular ("Not a regular
// file"), not writable by the caller, or without any write permission
// (read-only, even for a privileged caller: "Permission denied").  A path that is a symbolic link (or a chain of
// them) keeps its link: the file it names is replaced, with the temporary
// file beside that file.  The replacement keeps the old file's mode and,
// where the caller may set it, its owner.
//
// The parsed file is kept in memory and indexed by hashes; before each call
// the file's identity (inode, size, times) is checked, and a file that was
// changed or replaced by someone else is parsed again, so edits made
// between calls are seen.
//
// Not thread-safe: use one object from one thread.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class IniFile {
public:
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return path_; }

    // The value text, or def when the key is missing.  A key present with an
    // empty value gives "".
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
    // Decimal, or hexadecimal after "$", "0x" or "0X", optionally signed; a
    // hexadecimal text of up to 32 bits is taken as the bit pattern.  Anything
    // else (also "42A", an empty text or a value out of range) gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def);
    // An integer that is not 0; a text that is no integer gives def.
    bool ReadBool(std::string_view section, std::string_view key, bool def);

    // Carriage returns and line feeds in a value are dropped: a value is one
    // line.  A write whose line would not read back as its key (an empty key,
    // one with '=' or a line feed, one that starts a comment, or a key "[a"
    // whose value holds ']', which reads as a section header) raises
    // "Unable to write to <path>: Invalid argument" and changes nothing.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);  // decimal text
    void WriteBool(std::string_view section, std::string_view key, bool value);    // "1" or "0"
    // Several keys, each as WriteString sets it and in this order, in one
    // replacement of the file: all of them reach the file, or none (raising
    // as WriteString does, once), and the file is synced once, not once a key.
    struct Entry {
        std::string_view section, key, value;
    };
    void WriteStrings(std::initializer_list<Entry> entries);
    void WriteStrings(std::span<const Entry> entries);

    // Section names in file order (first occurrences, spelled as in the file).
    std::vector<std::string> ReadSections();
    // The key's value in each section that holds it: section names as
    // ReadSections gives them, values as ReadString does.  The file is looked
    // at once for all sections, where a ReadString per section would check
    // it once per section.
    std::vector<std::pair<std::string, std::string>> ReadKeyOfSections(std::string_view key);
    // Key names of a section in file order (first occurrences, as in the file).
    std::vector<std::string> ReadSection(std::string_view section);
    bool SectionExists(std::string_view section);
    bool ValueExists(std::string_view section, std::string_view key);

    // Removes the section's header and every line up to the next section.
    void EraseSection(std::string_view section);
    // Removes the key's line.
    void DeleteKey(std::string_view section, std::string_view key);

    // Makes sure everything written is on disk.  Every write already is, so
    // this only exists for callers that flush after writing.
    void UpdateFile() {}

    // The file as parsing keeps it (for tests and benchmarks).
    std::size_t SectionCount();

private:
    struct Model;
    void Refresh();
    void Commit(Model& next);
    // "Unable to write to <path>: <reason>".
    std::string WriteFailure(const std::string& reason) const;
    void RemoveStaleTemporaries(const std::string& target);

    std::string path_;
    std::unique_ptr<Model> model_;
    bool swept_ = false;
};

} // namespace platform
