// The settings store on files it did not write: the fuzzer's bytes are the
// file, every kind of read runs over it, then one key is written.  After the
// write every other key reads back as before, the written key reads back as
// written, and every line of the original but the written key's own is still
// in the file, in its order.  UTF-8 byte-order marks at the start of the
// file are no part of its first line and are not written back.
//
// Input: one byte choosing the key to write (one of the file's keys, a new
// key in one of its sections, or a key of a new section), one byte n, n
// bytes of the value, and the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/scratch_file.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

namespace {

// A broken promise: says which, then stops as a crash the fuzzer records.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz_inifile: %s\n", what);
        __builtin_trap();
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

// What every read gives: sections and keys (folded names) to the value text,
// plus the integer and Boolean reads of each.
struct Reading {
    std::vector<std::string> sections;
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::vector<std::pair<std::string, std::string>> keys;  // as spelled, file order

    static Reading Of(platform::IniFile& ini)
    {
        Reading r;
        r.sections = ini.ReadSections();
        for (const std::string& s : r.sections) {
            Check(ini.SectionExists(s), "a listed section does not exist");
            for (const std::string& k : ini.ReadSection(s)) {
                Check(ini.ValueExists(s, k), "a listed key does not exist");
                const std::string v = ini.ReadString(s, k, "\x01");
                // An integer read gives the same with any default, or the
                // default when the text is no integer; a Boolean follows it.
                const int a = ini.ReadInteger(s, k, 0), b = ini.ReadInteger(s, k, 1);
                Check(a == b || (a == 0 && b == 1), "an integer read depends on its default");
                const bool number = a == b;
                Check(!number || (ini.ReadBool(s, k, false) == (a != 0) && ini.ReadBool(s, k, true) == (a != 0)),
                      "a Boolean read differs from its integer");
                r.values[{Folded(s), Folded(k)}] = v;
                r.keys.emplace_back(s, k);
            }
        }
        // A key's value in every section at once is what one read per section gives.
        for (const auto& key : r.keys) {
            std::vector<std::pair<std::string, std::string>> perSection;
            for (const std::string& s : r.sections)
                if (ini.ValueExists(s, key.second))
                    perSection.emplace_back(s, ini.ReadString(s, key.second, ""));
            Check(ini.ReadKeyOfSections(key.second) == perSection, "a key of all sections differs from its reads");
        }
        // A key that is not there gives the default.
        Check(ini.ReadString("\x01", "\x01", "d") == "d", "a missing key gives no default");
        return r;
    }
};

// The file's lines, without their line ends (LF, or CR LF).
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        if (end > from && text[end - 1] == '\r')
            --end;
        out.push_back(text.substr(from, end - from));
        from = next;
    }
    return out;
}

// Whether `before` is in `after` in order, but for at most one line that
// may be missing when skipOne is set.
bool KeptInOrder(const std::vector<std::string>& before, const std::vector<std::string>& after, bool skipOne)
{
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::size_t n = before.size(), m = after.size();
    // head[i]: where in `after` the first match of before[0..i) in order ends.
    std::vector<std::size_t> head(n + 1, kNone);
    head[0] = 0;
    for (std::size_t i = 0, j = 0; i < n; ++i, ++j) {
        while (j < m && after[j] != before[i])
            ++j;
        if (j == m)
            break;
        head[i + 1] = j + 1;
    }
    if (head[n] != kNone)
        return true;
    if (!skipOne)
        return false;
    // tail[i]: where in `after` the last match of before[i..n) in order starts.
    std::vector<std::size_t> tail(n + 1, kNone);
    tail[n] = m;
    for (std::size_t i = n, j = m; i > 0; --i, --j) {
        while (j > 0 && after[j - 1] != before[i - 1])
            --j;
        if (j == 0)
            break;
        tail[i - 1] = j - 1;
    }
    for (std::size_t skip = 0; skip < n; ++skip)
        if (head[skip] != kNone && tail[skip + 1] != kNone && head[skip] <= tail[skip + 1])
            return true;
    return false;
}

// What a read gives for a written value: one line, blanks around it
// dropped, one pair of outer quotes removed.
std::string AsRead(std::string_view value)
{
    std::string s;
    for (char c : value)
        if (c != '\r' && c != '\n')
            s += c;
    std::string_view t = s;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        t = t.substr(1, t.size() - 2);
    return std::string(t);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t choice = data[0];
    const std::size_t valueSize = std::min<std::size_t>(data[1], size - 2);
    const std::string value(reinterpret_cast<const char*>(data + 2), valueSize);
    const std::string original(reinterpret_cast<const char*>(data + 2 + valueSize), size - 2 - valueSize);

    const fuzzsupport::ScratchFile file("fuzz-inifile");
    std::ofstream(file.Path(), std::ios::binary) << original;
    platform::IniFile ini(file.Path());
    const Reading before = Reading::Of(ini);

    // The key to write: one of the file's, a new one in one of its
    // sections, or one of a section the file does not have.
    std::string section = "NewSection", key = "NewKey";
    const std::size_t options = before.keys.size() + before.sections.size() + 1;
    const std::size_t pick = choice % options;
    if (pick < before.keys.size()) {
        section = before.keys[pick].first;
        key = before.keys[pick].second;
    } else if (pick < before.keys.size() + before.sections.size()) {
        section = before.sections[pick - before.keys.size()];
    }
    const auto written = std::make_pair(Folded(section), Folded(key));
    const bool existed = before.values.count(written) != 0;

    // The one write the store refuses here: a line that would read as a
    // section header.  Refused, it changes nothing.
    const bool header = !key.empty() && key.front() == '[' && AsRead(value).find(']') != std::string::npos;
    try {
        ini.WriteString(section, key, value);
        Check(!header, "a key line that reads as a header was written");
    } catch (const platform::Exception&) {
        Check(header, "the write failed");  // a regular file in a writable folder is always written
        Check(ReadAll(file.Path()) == original, "a refused write changed the file");
        Check(Reading::Of(ini).values == before.values, "a refused write changed a key");
        return 0;
    }

    // Through the same object and through a fresh one that parses the file.
    platform::IniFile fresh(file.Path());
    for (platform::IniFile* reader : {&ini, &fresh}) {
        const Reading after = Reading::Of(*reader);
        for (const auto& [name, text] : before.values)
            if (name != written) {
                const auto it = after.values.find(name);
                Check(it != after.values.end() && it->second == text, "another key changed");
            }
        const auto it = after.values.find(written);
        Check(it != after.values.end() && it->second == AsRead(value), "the written key reads otherwise");
        Check(after.values.size() == before.values.size() + (existed ? 0 : 1), "keys came or went");
    }
    const std::string now = ReadAll(file.Path());
    const std::string_view mark = "\xEF\xBB\xBF";
    std::string_view text = original;
    while (text.starts_with(mark))
        text.remove_prefix(mark.size());
    Check(!now.starts_with(mark), "a byte-order mark was written back");
    const std::vector<std::string> lines = LinesOf(now);
    const std::vector<std::string> old = LinesOf(std::string(text));
    Check(lines.size() <= old.size() + 2, "more lines than the write adds");
    Check(KeptInOrder(old, lines, existed), "a line of the original is lost");
    return 0;
}
