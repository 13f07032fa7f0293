#include "platform/IniFile.h"

#include "platform/Exception.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The reason of a path that names something other than a regular file.
const char* const kNotRegular = "Not a regular file";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
        for (char c : s) {
            h ^= static_cast<unsigned char>(Lower(c));
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (Lower(a[i]) != Lower(b[i])) return false;
        return true;
    }
};

using NameIndex = std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// One line of the file as it was read or written, and what it means.
struct Line {
    std::string text;   // without the line end
    bool isKey = false;
    std::string key;    // for a key line: the name as spelled in the file
    std::string value;  // for a key line: the value as a read gives it
};

// The section name of a header line, if the line is one.
bool ParseHeader(std::string_view text, std::string& name) {
    std::string_view t = Trim(text);
    if (t.empty() || t.front() != '[') return false;
    std::size_t close = t.rfind(']');
    if (close == std::string_view::npos) return false;
    name = std::string(Trim(t.substr(1, close - 1)));
    return true;
}

Line ParseLine(std::string text) {
    Line line;
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() != ';') {
        std::size_t eq = t.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = Trim(t.substr(0, eq));
            if (!key.empty()) {
                std::string_view value = Trim(t.substr(eq + 1));
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front())
                    value = value.substr(1, value.size() - 2);
                line.isKey = true;
                line.key = std::string(key);
                line.value = std::string(value);
            }
        }
    }
    line.text = std::move(text);
    return line;
}

// Whether the line reads back as a line of the key: not when the key is
// empty, begins a comment, holds '=' or a line feed, or when the line as a
// whole reads as a section header (a key "[a" with a value holding ']').
// Such a line would change what the file says beyond the key.
bool ReadsBackAsKey(const std::string& text, std::string_view key) {
    std::string name;
    if (text.find('\n') != std::string::npos || ParseHeader(text, name)) return false;
    const Line line = ParseLine(text);
    return line.isKey && NoCaseEqual{}(line.key, key);
}

struct Section {
    std::string name;
    std::string header;       // the header line as in the file
    std::vector<Line> lines;  // the lines up to the next header
    NameIndex keys;           // first occurrence of each key -> index into lines

    void IndexKeys() {
        keys.clear();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].isKey) keys.try_emplace(lines[i].key, i);
    }
    const Line* Find(std::string_view key) const {
        auto it = keys.find(key);
        return it == keys.end() ? nullptr : &lines[it->second];
    }
};

// What identifies one version of the file on disk.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};

    static FileId Of(const struct stat& st) {
        return FileId{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileId& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool ParseInteger(std::string_view s, int& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    if (s.front() == '$' || (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) {
        s.remove_prefix(s.front() == '$' ? 1 : 2);
        if (s.empty()) return false;
        std::uint64_t v = 0;
        for (char c : s) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            v = v * 16 + std::uint64_t(d);
            if (v > 0xFFFFFFFFull) return false;
        }
        std::uint32_t bits = static_cast<std::uint32_t>(v);
        if (negative) bits = 0u - bits;
        out = static_cast<int>(bits);
        return true;
    }
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > std::int64_t(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

std::string OneLine(std::string_view value) {
    std::string s;
    s.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n') s += c;
    return s;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset(int fd) { Close(); fd_ = fd; }
    bool Close() { int fd = fd_; fd_ = -1; return fd < 0 || ::close(fd) == 0; }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write replaces: the path itself, or the file its chain of
// symbolic links names (which need not exist yet).  Replacing the link
// instead would split the settings into two copies.  False for a chain
// that does not end (errno says why).
bool ResolveLinks(const std::string& path, std::string& out) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n <= 0 || std::size_t(n) >= to.size()) {
            if (n >= 0) errno = ENAMETOOLONG;
            return false;
        }
        to.resize(std::size_t(n));
        p = to.front() == '/' ? to : DirOf(p) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

// Why the file may not be replaced, "" when it may: it must be a regular
// file the caller may write that has a write permission at all.  A
// privileged caller passes the access test for every file; a file the user
// made read-only is still the user's to change.
std::string ReplaceRefusal(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return kNotRegular;
    if ((st.st_mode & 0222) == 0) return std::strerror(EACCES);
    if (::access(path.c_str(), W_OK) != 0) return std::strerror(errno);
    return std::string();
}

} // namespace

struct IniFile::Model {
    std::vector<Line> preamble;     // lines before the first section
    std::vector<Section> sections;  // in file order, duplicates included
    NameIndex index;                // first occurrence of each section name
    bool loaded = false;            // false: parse again at the next call
    bool exists = false;
    bool unreadable = false;        // exists but could not be read: never replaced
    std::string unreadableReason;   // why, for the failure of a write
    FileId id;

    void Clear() {
        preamble.clear();
        sections.clear();
        index.clear();
        exists = unreadable = false;
        unreadableReason.clear();
        id = FileId{};
    }
    void Unreadable(std::string reason) {
        Clear();
        exists = unreadable = true;
        unreadableReason = std::move(reason);
        loaded = true;
    }
    void IndexSections() {
        index.clear();
        index.reserve(sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) index.try_emplace(sections[i].name, i);
    }
    Section* Find(std::string_view name) {
        auto it = index.find(name);
        return it == index.end() ? nullptr : &sections[it->second];
    }
    // Whether sections[i] is the first of its name, the one reads use.
    bool IsFirst(std::size_t i) const { return index.find(sections[i].name)->second == i; }
    // Sets the key as a write does; false, with nothing changed, for a line
    // that would not read back as its key.
    bool Put(std::string_view section, std::string_view key, std::string_view value) {
        std::string k(Trim(key));
        std::string text = k + "=" + OneLine(value);
        if (Section* s = Find(section)) {
            auto it = s->keys.find(k);
            if (it != s->keys.end()) {
                Line& l = s->lines[it->second];
                std::string updated = l.key + "=" + OneLine(value);
                if (!ReadsBackAsKey(updated, l.key)) return false;
                l = ParseLine(std::move(updated));
            } else {
                if (!ReadsBackAsKey(text, k)) return false;
                std::size_t at = 0;  // after the last key line, or right after the header
                for (std::size_t i = s->lines.size(); i > 0; --i)
                    if (s->lines[i - 1].isKey) { at = i; break; }
                s->lines.insert(s->lines.begin() + std::ptrdiff_t(at), ParseLine(std::move(text)));
                s->IndexKeys();
            }
        } else {
            Section n;
            n.name = std::string(Trim(section));
            n.header = "[" + n.name + "]";
            std::string name;
            if (!ReadsBackAsKey(text, k) || n.header.find('\n') != std::string::npos ||
                !ParseHeader(n.header, name) || name != n.name)
                return false;
            n.lines.push_back(ParseLine(std::move(text)));
            n.IndexKeys();
            sections.push_back(std::move(n));
            index.try_emplace(sections.back().name, sections.size() - 1);
        }
        return true;
    }
    void Parse(const std::string& data) {
        // An editor's UTF-8 byte-order mark would make the first line no
        // header; it is no part of the text and is not written back.  Every
        // mark at the start goes: one left behind would be the file's first
        // bytes once the others were not written back, and the next read
        // would skip it and see another file.
        std::size_t pos = 0;
        while (std::string_view(data).substr(pos).starts_with(kByteOrderMark)) pos += kByteOrderMark.size();
        std::vector<Line>* target = &preamble;
        std::string name;
        while (pos < data.size()) {
            std::size_t end = data.find('\n', pos);
            std::size_t next = end == std::string::npos ? data.size() : end + 1;
            if (end == std::string::npos) end = data.size();
            if (end > pos && data[end - 1] == '\r') --end;
            std::string text = data.substr(pos, end - pos);
            pos = next;
            if (ParseHeader(text, name)) {
                Section s;
                s.name = std::move(name);
                s.header = std::move(text);
                sections.push_back(std::move(s));
                target = &sections.back().lines;
            } else {
                target->push_back(ParseLine(std::move(text)));
            }
        }
        for (Line& l : preamble) l.isKey = false;  // keys before any section do not count
        for (Section& s : sections) s.IndexKeys();
        IndexSections();
    }
    std::string Serialize() const {
        std::size_t size = 0;
        for (const Line& l : preamble) size += l.text.size() + 2;
        for (const Section& s : sections) {
            size += s.header.size() + 2;
            for (const Line& l : s.lines) size += l.text.size() + 2;
        }
        std::string out;
        out.reserve(size);
        auto put = [&out](const std::string& t) { out += t; out += "\r\n"; };
        for (const Line& l : preamble) put(l.text);
        for (const Section& s : sections) {
            put(s.header);
            for (const Line& l : s.lines) put(l.text);
        }
        return out;
    }
};

IniFile::IniFile(std::string path) : path_(std::move(path)), model_(std::make_unique<Model>()) {}

IniFile::~IniFile() = default;

void IniFile::Refresh() {
    Model& m = *model_;
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        if (missing && m.loaded && !m.exists) return;
        // Something that exists but cannot be looked at is not replaced.
        if (!missing) return m.Unreadable(std::strerror(errno));
        m.Clear();
        m.loaded = true;
        return;
    }
    if (m.loaded && m.exists && !m.unreadable && FileId::Of(st) == m.id) return;

    m.Clear();
    m.loaded = true;
    m.exists = true;
    // A FIFO or a device would block the open or the read (and never end);
    // only a regular file is read.
    const RegularFileOpen opened = OpenRegularFile(path_, O_RDONLY);
    if (!opened.Opened()) return m.Unreadable(opened.Reason());
    Fd fd(opened.fd);
    st = opened.st;
    std::string data;
    data.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() + 4096);
        ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return m.Unreadable(std::strerror(errno));
        }
        if (n == 0) break;
        got += std::size_t(n);
    }
    data.resize(got);
    m.id = FileId::Of(st);
    m.Parse(data);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
    Refresh();
    if (Section* s = model_->Find(section))
        if (const Line* l = s->Find(key)) return l->value;
    return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) {
    Refresh();
    int v;
    if (Section* s = model_->Find(section))
        if (const Line* l = s->Find(key))
            if (ParseInteger(l->value, v)) return v;
    return def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    WriteStrings({{section, key, value}});
}

void IniFile::WriteStrings(std::initializer_list<Entry> entries) {
    WriteStrings(std::span<const Entry>(entries.begin(), entries.size()));
}

void IniFile::WriteStrings(std::span<const Entry> entries) {
    Refresh();
    Model& m = *model_;
    for (const Entry& e : entries) {
        if (!m.Put(e.section, e.key, e.value)) {
            // Entries before this one are in the model only: drop it, so the
            // next call reads the file, which nothing has changed.
            m.loaded = false;
            throw Exception(WriteFailure(std::strerror(EINVAL)));
        }
    }
    Commit(m);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> IniFile::ReadSections() {
    Refresh();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model_->sections.size(); ++i)
        if (model_->IsFirst(i)) names.push_back(model_->sections[i].name);
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadKeyOfSections(std::string_view key) {
    Refresh();
    std::vector<std::pair<std::string, std::string>> values;
    for (std::size_t i = 0; i < model_->sections.size(); ++i)
        if (model_->IsFirst(i))
            if (const Line* l = model_->sections[i].Find(key))
                values.emplace_back(model_->sections[i].name, l->value);
    return values;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) {
    Refresh();
    std::vector<std::string> keys;
    if (Section* s = model_->Find(section))
        for (std::size_t i = 0; i < s->lines.size(); ++i)
            if (s->lines[i].isKey && s->keys.find(s->lines[i].key)->second == i)
                keys.push_back(s->lines[i].key);
    return keys;
}

bool IniFile::SectionExists(std::string_view section) {
    Refresh();
    return model_->Find(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) {
    Refresh();
    Section* s = model_->Find(section);
    return s && s->Find(key);
}

void IniFile::EraseSection(std::string_view section) {
    Refresh();
    Model& m = *model_;
    auto it = m.index.find(section);
    if (it == m.index.end()) return;
    m.sections.erase(m.sections.begin() + std::ptrdiff_t(it->second));
    m.IndexSections();
    Commit(m);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Refresh();
    Model& m = *model_;
    Section* s = m.Find(section);
    if (!s) return;
    auto it = s->keys.find(key);
    if (it == s->keys.end()) return;
    s->lines.erase(s->lines.begin() + std::ptrdiff_t(it->second));
    s->IndexKeys();
    Commit(m);
}

std::size_t IniFile::SectionCount() {
    Refresh();
    return model_->index.size();
}

std::string IniFile::WriteFailure(const std::string& reason) const {
    return "Unable to write to " + path_ + ": " + reason;
}

// Temporary files of writers that died between naming the file and the rename.
void IniFile::RemoveStaleTemporaries(const std::string& target) {
    swept_ = true;
    const std::size_t slash = target.rfind('/');
    const std::string dir = DirOf(target);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".~";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const pid_t pid = pid_t(std::stol(std::string(digits)));
        if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Replaces the file by the model.  On failure the model is dropped, so the
// next call parses the file again, which the failed write left untouched.
void IniFile::Commit(Model& m) {
    // The reason is the system's for the call that failed (errno), unless given.
    auto fail = [this, &m](const std::string& tmp, std::string reason = std::string()) {
        if (reason.empty()) reason = std::strerror(errno);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        m.loaded = false;
        throw Exception(WriteFailure(reason));
    };
    if (m.unreadable) fail("", m.unreadableReason);
    std::string target;
    if (!ResolveLinks(path_, target)) fail("");
    struct stat old;
    const bool hadOld = ::lstat(target.c_str(), &old) == 0;
    if (!hadOld && errno != ENOENT) fail("");
    // Something protected, or no file, is never replaced by one.
    if (hadOld) {
        const std::string refusal = ReplaceRefusal(target, old);
        if (!refusal.empty()) fail("", refusal);
    }
    if (!swept_) RemoveStaleTemporaries(target);
    const std::string data = m.Serialize();

    const std::string dir = DirOf(target);
    const std::string tmp = target + ".~" + std::to_string(::getpid());

    auto fill = [&](int f) {
        if (hadOld) {
            ::fchmod(f, old.st_mode & 07777);
            // The file stays its owner's; only a privileged writer can do
            // this for another's file, and anyone else keeps its own.
            if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
                ::fchown(f, old.st_uid, old.st_gid) != 0) {
            }
        }
        return WriteAll(f, data) && ::fsync(f) == 0;
    };
    // An unnamed file first, so that a crash while writing leaves nothing
    // behind; it gets its temporary name only once it is complete.  Where
    // the file system (or a missing /proc) does not allow that, the
    // temporary file is named from the start.
    Fd fd(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    bool linked = false;
    if (fd.get() >= 0) {
        if (!fill(fd.get())) fail("");
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        ::unlink(tmp.c_str());  // a leftover of an earlier process with our id
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    if (!linked) {
        fd.Reset(::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666));
        if (fd.get() < 0) fail("");
        if (!fill(fd.get())) fail(tmp);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail(tmp);

    struct stat st;
    const bool known = ::fstat(fd.get(), &st) == 0;
    fd.Close();
    Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.get() < 0 || ::fsync(d.get()) != 0) fail("");

    m.exists = true;
    if (known) m.id = FileId::Of(st);
    else m.loaded = false;
}

} // namespace platform
