// The INI store: the reading rules of the profile functions, writes that
// keep the rest of the file, CRLF, atomic replacement and its failure text.
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "tests/support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// Makes a unique directory under the system temp path; mkdtemp rewrites the XXXXXX in place, which
// is why the name is built in a mutable string first.
class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "inifile-XXXXXX").string();
        if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
        path_ = t;
    }
    // Removes the directory and everything in it through the error_code overload, so a failed
    // cleanup never throws from the destructor.
    ~TempDir() { std::error_code ec; fs::remove_all(path_, ec); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Entries come in directory order, which is unspecified, so callers either compare a
    // single-entry list or sort the result first.
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (auto& e : fs::directory_iterator(path_)) n.push_back(e.path().filename().string());
        return n;
    }

private:
    fs::path path_;
};

// Binary mode writes CRLF and LF byte for byte; the temporary stream is flushed and closed at the
// end of the statement, before the next step reads or renames the file.
void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Returns the file's exact bytes; a missing file leaves the stream failed and gives an empty
// string.
std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets a fresh directory; dir is declared before path, so it is built first and path can
// be derived from it, though the file itself is not created.
class IniFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("VZ2.ini");
};

// ---------------------------------------------------------------- reading

struct ReadCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    std::optional<std::string> value;  // nullopt: the default comes back
};

// Each row is written as a whole file and then read with "<default>" as the default. For example,
// k=""x"" loses only its outer pair of quotes and reads as "x" with quotes, and an empty value
// after '=' reads as an empty string, not as the default.
const ReadCase kReadCases[] = {
    {"plain", "[General]\r\nIP=10.0.0.1\r\n", "General", "IP", "10.0.0.1"},
    {"section case", "[General]\r\nIP=a\r\n", "gENERAL", "IP", "a"},
    {"key case", "[General]\r\nPocetZar=3\r\n", "General", "pocetzar", "3"},
    {"value keeps case", "[A]\r\nid=00AbCd\r\n", "A", "id", "00AbCd"},
    {"blanks around key and value", "[A]\r\n \t key \t=\t  v a l  \t\r\n", "A", "key", "v a l"},
    {"blanks inside brackets", "  [ \tZar0 \t]  \r\nindex=5\r\n", "Zar0", "index", "5"},
    {"double quotes removed", "[A]\r\nk=\"  x y  \"\r\n", "A", "k", "  x y  "},
    {"single quotes removed", "[A]\r\nk='q'\r\n", "A", "k", "q"},
    {"only one pair removed", "[A]\r\nk=\"\"x\"\"\r\n", "A", "k", "\"x\""},
    {"unmatched quotes kept", "[A]\r\nk=\"x'\r\n", "A", "k", "\"x'"},
    {"lone quote kept", "[A]\r\nk=\"\r\n", "A", "k", "\""},
    {"empty value is not the default", "[A]\r\nk=\r\n", "A", "k", ""},
    {"semicolon in value kept", "[A]\r\nk=a;b\r\n", "A", "k", "a;b"},
    {"comment line", "[A]\r\n ;k=1\r\n", "A", "k", std::nullopt},
    {"comment then key", "[A]\r\n;k=1\r\nk=2\r\n", "A", "k", "2"},
    {"first key wins", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "1"},
    {"first section wins", "[A]\r\nk=1\r\n[a]\r\nk=2\r\nj=3\r\n", "A", "k", "1"},
    {"later duplicate section ignored", "[A]\r\nk=1\r\n[a]\r\nj=3\r\n", "A", "j", std::nullopt},
    {"keys before any section ignored", "k=1\r\n[A]\r\n", "A", "k", std::nullopt},
    {"equals sign in value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
    {"LF line ends", "[A]\nk=1\nj=2\n", "A", "j", "2"},
    {"no line end at the end", "[A]\r\nk=last", "A", "k", "last"},
    {"line without equals sign", "[A]\r\nk\r\n", "A", "k", std::nullopt},
    {"missing key", "[A]\r\nk=1\r\n", "A", "x", std::nullopt},
    {"missing section", "[A]\r\nk=1\r\n", "B", "k", std::nullopt},
    {"key of another section", "[A]\r\n[B]\r\nk=1\r\n", "A", "k", std::nullopt},
    {"unclosed bracket is no section", "[A]\r\n[B\r\nk=1\r\n", "A", "[B", std::nullopt},
    {"8-bit value", "[A]\r\nk=\xe8\x9a\xed\r\n", "A", "k", "\xe8\x9a\xed"},
    {"byte-order mark at the start skipped", "\xEF\xBB\xBF[General]\r\nPocetZar=2\r\n", "General", "PocetZar", "2"},
    {"byte-order mark before blanks skipped", "\xEF\xBB\xBF [A]\r\nk=1\r\n", "A", "k", "1"},
    {"every byte-order mark at the start skipped", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "1"},
    {"byte-order mark elsewhere kept", "[A]\r\n\xEF\xBB\xBFk=1\r\n", "A", "\xEF\xBB\xBFk", "1"},
};

// Joins the temp-directory fixture with a parameter, so each read case runs in a directory of its
// own.
class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsAsTheProfileFunctionsDo) {
    const ReadCase& c = GetParam();
    Put(path, c.file);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value.value_or("<default>"));
    // ValueExists must agree with ReadString: it is true exactly when a value, even an empty one,
    // comes back instead of the default.
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so every
                             // other character becomes '_'; the cast to unsigned char keeps
                             // isalnum defined for 8-bit bytes.
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

struct IntCase {
    const char* text;
    int expected;  // with the default -7
};

// Worked bounds: "$FFFFFFFF" is 4294967295 and comes back as -1, wrapped to 32 bits, while
// "$100000000" and decimal "2147483648" are out of range and give the default -7. Quotes are
// removed and blanks trimmed before parsing, so "\"12\"" and " 12 " both give 12.
const IntCase kIntCases[] = {
    {"42", 42}, {"-42", -42}, {"+5", 5}, {"0", 0}, {"007", 7},
    {"$1F", 31}, {"0x1f", 31}, {"0X1F", 31}, {"-$10", -16}, {"$FFFFFFFF", -1},
    {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    {"2147483648", -7}, {"$100000000", -7},
    {"42A", -7}, {"", -7}, {"$", -7}, {"0x", -7}, {"x10", -7}, {"4 2", -7},
    {"1.5", -7}, {"-", -7}, {"\"12\"", 12}, {" 12 ", 12},
};

TEST_F(IniFileTest, IntegerTexts) {
    std::string text = "[N]\r\n";
    // Every text becomes key k0, k1, ... of one section, so one file serves all rows and the index
    // ties each result back to its row.
    for (std::size_t i = 0; i < std::size(kIntCases); ++i)
        text += "k" + std::to_string(i) + "=" + kIntCases[i].text + "\r\n";
    Put(path, text);
    IniFile ini(path);
    for (std::size_t i = 0; i < std::size(kIntCases); ++i)
        EXPECT_EQ(ini.ReadInteger("N", "k" + std::to_string(i), -7), kIntCases[i].expected)
            << "text '" << kIntCases[i].text << "'";
    EXPECT_EQ(ini.ReadInteger("N", "missing", -7), -7);
}

TEST_F(IniFileTest, BooleanIsAnIntegerNotZero) {
    // E=$0 shows that a zero written in hex is false too; D=yes is no number, so D gives back
    // whichever default is passed.
    Put(path, "[G]\r\nA=1\r\nB=0\r\nC=-3\r\nD=yes\r\nE=$0\r\n");
    IniFile ini(path);
    EXPECT_TRUE(ini.ReadBool("G", "A", false));
    EXPECT_FALSE(ini.ReadBool("G", "B", true));
    EXPECT_TRUE(ini.ReadBool("G", "C", false));
    EXPECT_TRUE(ini.ReadBool("G", "D", true));   // no number: the default
    EXPECT_FALSE(ini.ReadBool("G", "D", false));
    EXPECT_FALSE(ini.ReadBool("G", "E", true));
    EXPECT_TRUE(ini.ReadBool("G", "missing", true));
}

TEST_F(IniFileTest, MissingFileReadsAsDefaultsAndIsNotCreatedByReading) {
    // Reading a file that is not there must neither throw nor create it.
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString("General", "IP", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("General", "Adr", 2), 2);
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.SectionExists("General"));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(ini.FileName(), path);
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrder) {
    // x=1 lies before any header and belongs to no section; [zar1] repeats Zar1 without regard to
    // case, so it is neither listed again nor adds its key, and INDEX repeats index, giving three
    // sections and two keys.
    Put(path, "x=1\r\n[Zar1]\r\nindex=1\r\nid=B\r\nINDEX=9\r\n[General]\r\nPocetZar=2\r\n"
              "[zar1]\r\nextra=1\r\n[Zar0]\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Zar1", "General", "Zar0"}));
    EXPECT_EQ(ini.ReadSection("ZAR1"), (std::vector<std::string>{"index", "id"}));
    EXPECT_TRUE(ini.ReadSection("Zar0").empty());
    EXPECT_TRUE(ini.SectionExists("zar0"));
    EXPECT_EQ(ini.SectionCount(), 3u);
}

// Covers three outside changes: a rewrite of the same inode with another size, a rename that
// brings a new inode of the same size, and a removal, after which reads fall back to the default
// 0.
TEST_F(IniFileTest, SeesChangesMadeByAnotherWriter) {
    Put(path, "[General]\r\nPocetZar=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 1);
    Put(path, "[General]\r\nPocetZar=12\r\n");  // same inode, other size
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 12);
    Put(path + ".new", "[General]\r\nPocetZar=13\r\n");  // replaced, same size
    fs::rename(path + ".new", path);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 13);
    fs::remove(path);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 0);
    // A write after the outside change keeps the outside change.
    Put(path, "[General]\r\nPocetZar=4\r\n");
    // The object last saw no file at all, so the new section must land after the PocetZar=4 that
    // appeared since.
    ini.WriteInteger("Zar0", "index", 1);
    EXPECT_EQ(Get(path), "[General]\r\nPocetZar=4\r\n[Zar0]\r\nindex=1\r\n");
}

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Each case is checked against a fixed list and against one rebuilt from single reads. In the
// second case [a] and [b] repeat [A] and [B]; B has no id of its own and the id=3 of its repeat is
// not used, so only A/1 remains.
TEST_F(IniFileTest, KeyOfEverySectionReadsAsReadStringDoes) {
    struct Case {
        const char* name;
        const char* file;
        KeyValues values;  // of key "id"
    };
    const Case cases[] = {
        {"file order, names as spelled, sections without the key left out",
         "[Zar1]\r\nid=B\r\n[General]\r\nPocetZar=2\r\n[zar0]\r\n ID = 'a b' \r\n",
         {{"Zar1", "B"}, {"zar0", "a b"}}},
        {"first section wins, even without the key",
         "[A]\r\nid=1\r\n[a]\r\nid=2\r\n[B]\r\n[b]\r\nid=3\r\n", {{"A", "1"}}},
        {"first key wins", "[A]\r\nid=1\r\nID=2\r\n", {{"A", "1"}}},
        {"empty value is a value", "[A]\r\nid=\r\n", {{"A", ""}}},
        {"comments and keys before any section do not count", "id=0\r\n[A]\r\n;id=1\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(path, c.file);
        IniFile ini(path);
        EXPECT_EQ(ini.ReadKeyOfSections("id"), c.values);
        // The same as one read per section gives.
        KeyValues perSection;
        for (const std::string& section : ini.ReadSections())
            if (ini.ValueExists(section, "id")) perSection.emplace_back(section, ini.ReadString(section, "id", ""));
        EXPECT_EQ(perSection, c.values);
    }
}

// Each step is applied to one object and checked both through it and through a fresh IniFile, so
// the object's view must equal a new parse after every write, erase and outside rewrite.
TEST_F(IniFileTest, KeyOfEverySectionFollowsWritesAndOutsideChanges) {
    Put(path, "[Zar0]\r\nid=A\r\n[zar0]\r\nid=X\r\n");
    IniFile ini(path);
    const std::function<void(IniFile&)> steps[] = {
        [](IniFile&) {},
        [](IniFile& f) { f.WriteString("Zar1", "id", "B"); },   // a section added
        [](IniFile& f) { f.WriteString("ZAR0", "ID", "C"); },   // a value updated
        [](IniFile& f) { f.EraseSection("zar0"); },             // the duplicate shows
        [](IniFile& f) { f.DeleteKey("zar1", "Id"); },
        [this](IniFile&) { Put(path, "[Zar5]\r\nid=E\r\n"); },  // another writer
    };
    // Parallel to steps. Erasing zar0 removes only the first [Zar0], so the later [zar0] with X
    // shows under its own spelling; the outside rewrite leaves only Zar5.
    const KeyValues expected[] = {
        {{"Zar0", "A"}},
        {{"Zar0", "A"}, {"Zar1", "B"}},
        {{"Zar0", "C"}, {"Zar1", "B"}},
        {{"zar0", "X"}, {"Zar1", "B"}},
        {{"zar0", "X"}},
        {{"Zar5", "E"}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i](ini);
        EXPECT_EQ(ini.ReadKeyOfSections("id"), expected[i]);
        EXPECT_EQ(IniFile(path).ReadKeyOfSections("id"), expected[i]);
    }
}

// ---------------------------------------------------------------- writing

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// A null before means no file exists yet. The update case keeps the key spelled as in the file
// (adr) but drops its blanks, and leaves every other line untouched. New keys go right after the
// section's last key, ahead of trailing comments and blank lines. A value's line breaks are
// removed, so "x\r\n[B]\ny" is written as x[B]y and cannot open a new header line.
const WriteCase kWriteCases[] = {
    {"new file", nullptr, "General", "Adr", "2", "[General]\r\nAdr=2\r\n"},
    {"update in place keeps other lines",
     "; settings\r\n[General]\r\n  adr = 5 \r\nUDP=1\r\n\r\n[B]\r\nk=1\r\n", "GENERAL", "Adr", "7",
     "; settings\r\n[General]\r\nadr=7\r\nUDP=1\r\n\r\n[B]\r\nk=1\r\n"},
    {"new key after the last key, before blank lines and comments",
     "[General]\r\nAdr=2\r\n; note\r\n\r\n[B]\r\nk=1\r\n", "General", "IP", "127.0.0.2",
     "[General]\r\nAdr=2\r\nIP=127.0.0.2\r\n; note\r\n\r\n[B]\r\nk=1\r\n"},
    {"new key in an empty section goes right after its header",
     "[General]\r\n; c\r\n[B]\r\n", "General", "Adr", "1", "[General]\r\nAdr=1\r\n; c\r\n[B]\r\n"},
    {"new section at the end", "[General]\r\nPocetZar=1\r\n; end\r\n", "Zar0", "index", "0",
     "[General]\r\nPocetZar=1\r\n; end\r\n[Zar0]\r\nindex=0\r\n"},
    {"LF file comes back with CRLF", "[A]\nk=1\n;c\n", "A", "k", "2", "[A]\r\nk=2\r\n;c\r\n"},
    {"first of duplicate keys updated", "[A]\r\nk=1\r\nk=2\r\n", "a", "K", "3",
     "[A]\r\nk=3\r\nk=2\r\n"},
    {"first of duplicate sections used", "[A]\r\nk=1\r\n[A]\r\nj=2\r\n", "A", "j", "3",
     "[A]\r\nk=1\r\nj=3\r\n[A]\r\nj=2\r\n"},
    {"keys before any section kept, not matched", "k=1\r\n[A]\r\n", "A", "k", "2",
     "k=1\r\n[A]\r\nk=2\r\n"},
    {"line breaks dropped from a value", "[A]\r\n", "A", "k", "x\r\n[B]\ny",
     "[A]\r\nk=x[B]y\r\n"},
    {"value written as given", "[A]\r\n", "A", "k", "Ab C", "[A]\r\nk=Ab C\r\n"},
    {"byte-order mark not written back", "\xEF\xBB\xBF[General]\r\nPocetZar=1\r\n", "General", "PocetZar", "2",
     "[General]\r\nPocetZar=2\r\n"},
    {"byte-order marks not written back", "\xEF\xBB\xBF\xEF\xBB\xBF[A]\r\nk=1\r\n", "B", "k", "2",
     "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
};

class IniWriteTest : public IniFileTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteTest, WritesInPlaceOrAppends) {
    const WriteCase& c = GetParam();
    // Without a before text no file is put, so the write itself must create the file.
    if (c.before) Put(path, c.before);
    IniFile ini(path);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(Get(path), c.after);
    // The object reads what a fresh parse of the file reads.
    IniFile again(path);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), again.ReadString(c.section, c.key, "?"));
    EXPECT_EQ(ini.ReadSections(), again.ReadSections());
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) {
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Every case must throw an Exception that names the path with "Invalid argument", leave the file's
// bytes unchanged and keep the object reading k=1 in a single section A.
TEST_F(IniFileTest, WriteThatWouldNotReadBackAsItsKeyRaisesAndChangesNothing) {
    // Each would change what the file says beyond the key written.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const std::string before = "[A]\r\n[b=1\r\nk=1\r\n";  // "[b" is a key: no ']'
    const Case cases[] = {
        {"A", "[b", "x]"},       // the updated line would read as a header
        {"A", "[new", "]"},      // so would a new one
        {"A", "", "1"},          // no key at all
        {"A", "a=b", "1"},       // reads back as key "a"
        {"A", ";c", "1"},        // a comment
        {"A", "a\r\nb", "1"},    // two lines
        {"x\r\n[y", "k", "1"},   // a new section's header on two lines
        {"C", "[k", "]"},        // a new section whose key reads as a header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        Put(path, before);
        IniFile ini(path);
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_STREQ(e.what(), ("Unable to write to " + path + ": Invalid argument").c_str());
        }
        // Both the disk and the object's own view must be as before the failed write.
        EXPECT_EQ(Get(path), before);
        EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
        EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"A"});
    }
}

// Entries for the same section, matched without regard to case, land together and in the given
// order: Zar0 and ZAR0 form one new section, general/adr updates Adr in place to 3, and PocetZar
// is appended after it.
TEST_F(IniFileTest, SeveralKeysGoInOneWriteOrNotAtAll) {
    Put(path, "[General]\r\nAdr=2\r\n");
    IniFile ini(path);
    ini.WriteStrings({{"General", "PocetZar", "1"}, {"Zar0", "index", "0"}, {"ZAR0", "id", "A"},
                      {"general", "adr", "3"}});
    EXPECT_EQ(Get(path), "[General]\r\nAdr=3\r\nPocetZar=1\r\n[Zar0]\r\nindex=0\r\nid=A\r\n");

    // A later entry that cannot be written: the earlier ones are not written
    // either, and reads go on giving what the file says.
    const std::string before = Get(path);
    // The second entry's key "[k" with value "]" would read back as a header, so the first entry,
    // PocetZar=2, is not written either.
    EXPECT_THROW(ini.WriteStrings({{"General", "PocetZar", "2"}, {"Zar1", "[k", "]"}}), platform::Exception);
    EXPECT_EQ(Get(path), before);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 1);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"General", "Zar0"}));
}

// Each new key goes after the last key of its section, so UDP and Flag follow PocetZar; updating
// index to -65536 keeps its place ahead of id, and bools are written as 1 and 0.
TEST_F(IniFileTest, TypedWritesAndRegistryOrder) {
    IniFile ini(path);
    ini.WriteInteger("General", "PocetZar", 1);
    ini.WriteInteger("Zar0", "index", 0);
    ini.WriteString("Zar0", "id", "0123456789AB");
    ini.WriteBool("General", "UDP", true);
    ini.WriteBool("General", "Flag", false);
    ini.WriteInteger("Zar0", "index", -65536);
    ini.UpdateFile();
    EXPECT_EQ(Get(path), "[General]\r\nPocetZar=1\r\nUDP=1\r\nFlag=0\r\n"
                         "[Zar0]\r\nindex=-65536\r\nid=0123456789AB\r\n");
    EXPECT_EQ(ini.ReadInteger("zar0", "INDEX", 0), -65536);
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey) {
    // DeleteKey removes only the first k of [B], so k=4 is what reads show afterwards;
    // EraseSection removes only the first [A] together with its ;c line, leaving the later [A]
    // with z=5.
    Put(path, "[A]\r\nk=1\r\n;c\r\n[B]\r\nk=2\r\nj=3\r\nk=4\r\n[A]\r\nz=5\r\n");
    IniFile ini(path);
    ini.DeleteKey("B", "K");
    EXPECT_EQ(ini.ReadString("B", "k", "?"), "4");  // the next occurrence shows now
    ini.EraseSection("a");
    EXPECT_EQ(Get(path), "[B]\r\nj=3\r\nk=4\r\n[A]\r\nz=5\r\n");
    EXPECT_EQ(ini.ReadString("A", "z", "?"), "5");
    // An unknown section or key is a no-op: the file's bytes stay as they were.
    ini.DeleteKey("nope", "k");
    ini.EraseSection("nope");
    EXPECT_EQ(Get(path), "[B]\r\nj=3\r\nk=4\r\n[A]\r\nz=5\r\n");
}

TEST_F(IniFileTest, ReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
    const std::string original = "[General]\r\nAdr=2\r\n";
    Put(path, original);
    ::chmod(path.c_str(), 0640);
    // The old file, held open, is never written: a new one is renamed over it.
    std::FILE* old = std::fopen(path.c_str(), "rb");
    ASSERT_NE(old, nullptr);
    IniFile ini(path);
    for (int i = 0; i < 20; ++i) ini.WriteInteger("Zar" + std::to_string(i), "index", i);
    struct stat held;
    ASSERT_EQ(::fstat(::fileno(old), &held), 0);
    EXPECT_EQ(held.st_nlink, 0u);
    // The buffer is zeroed and larger than the 18-byte original, so it stays NUL-terminated for
    // std::string(buf).
    char buf[64] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, old), original.size());
    EXPECT_EQ(std::string(buf), original);
    std::fclose(old);

    struct stat now;
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // The file that replaces the old one must carry its 0640 mode, not the default mode for new
    // files.
    EXPECT_EQ(now.st_mode & 07777, 0640u);  // with the old file's permissions
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"VZ2.ini"});
    EXPECT_EQ(IniFile(path).ReadInteger("Zar19", "index", 0), 19);
}

// Temporary files are named path.~pid. Only the file of the reaped child for this path goes; the
// one named after the parent's live pid, one with a non-numeric suffix and another file's with the
// dead pid all stay.
TEST_F(IniFileTest, TemporaryFilesOfDeadWritersAreRemovedByTheNextWrite) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    // The child leaves at once through _exit, running no destructors or test teardown.
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    Put(path + ".~" + std::to_string(dead), "[General]\r\nstale=1\r\n");
    Put(path + ".~" + std::to_string(::getppid()), "a live writer's");
    Put(path + ".~other", "not ours");
    Put(dir.File("Other.ini.~") + std::to_string(dead), "another file's");
    IniFile ini(path);
    ini.WriteInteger("General", "Adr", 2);
    auto names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Other.ini.~" + std::to_string(dead), "VZ2.ini",
                                               "VZ2.ini.~" + std::to_string(::getppid()), "VZ2.ini.~other"}));
}

// Writing under a missing folder throws with the path and the system's reason; reads still give
// the default 9 since nothing reached disk. A directory at the path then reads as empty, and a
// write throws and leaves the directory in place.
TEST_F(IniFileTest, FailedWriteRaisesWithThePathAndChangesNothing) {
    const std::string missing = dir.File("no-such-folder/VZ2.ini");
    IniFile ini(missing);
    try {
        ini.WriteInteger("General", "Adr", 2);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + missing + ": No such file or directory").c_str());
    }
    EXPECT_EQ(ini.ReadInteger("General", "Adr", 9), 9);

    // Something at the path that cannot be read is never replaced.
    fs::create_directory(path);
    IniFile onDir(path);
    EXPECT_EQ(onDir.ReadString("A", "k", "d"), "d");
    EXPECT_THROW(onDir.WriteString("A", "k", "v"), platform::Exception);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"VZ2.ini"});
}

TEST_F(IniFileTest, FailedWriteKeepsTheFileAsItWas) {
    // The folder becomes unwritable by replacing it with a file between writes.
    const std::string sub = dir.File("sub");
    fs::create_directory(sub);
    const std::string file = sub + "/VZ2.ini";
    IniFile ini(file);
    ini.WriteInteger("General", "PocetZar", 1);
    // Removing sub also deletes the VZ2.ini just written, and the plain file put in its place
    // makes the folder path unusable for the next write.
    fs::remove_all(sub);
    Put(sub, "not a folder");
    EXPECT_THROW(ini.WriteInteger("General", "PocetZar", 2), platform::Exception);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 0);  // what is on disk: nothing
}

// The failure's text ends in the system's reason, the one the user can act on.
TEST_F(IniFileTest, FailedWriteSaysWhy) {
    // make prepares the case's file and returns false where the system refuses, for example a fifo
    // or a link that cannot be made; such a case is printed and skipped.
    struct Case {
        const char* name;
        std::string file;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        std::string reason;
    };
    testsupport::SmallDisk disk(dir.File("disk"), 1 << 20);
    const auto nothing = [](const std::string&) { return true; };
    // The folder and fifo cases both expect "Not a regular file"; the link that names itself loops
    // while it is resolved, so it expects the ELOOP text.
    const Case cases[] = {
        {"missing folder", dir.File("none/VZ2.ini"), nothing, std::strerror(ENOENT)},
        {"read-only", path, [](const std::string& p) { Put(p, "[A]\r\n"); return ::chmod(p.c_str(), 0444) == 0; },
         "Permission denied"},
        {"folder", path, [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }, "Not a regular file"},
        {"fifo", path, [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, "Not a regular file"},
        {"link to itself", path, [](const std::string& p) { return ::symlink(p.c_str(), p.c_str()) == 0; },
         std::strerror(ELOOP)},
        // As many links as the system follows in one path, to a file that is there.
        {"chain of 40 links", path,
         [this](const std::string& p) {
             std::string to = dir.File("chain-end.ini");
             Put(to, "[General]\r\nAdr=1\r\n");
             // Built from the far end: chain-39 names chain-end.ini, chain-38 names chain-39, down
             // to path naming chain-1, so path is 40 links deep.
             for (int n = 39; n >= 0; --n) {
                 const std::string link = n == 0 ? p : dir.File("chain-" + std::to_string(n));
                 if (::symlink(to.c_str(), link.c_str()) != 0) return false;
                 to = link;
             }
             return true;
         },
         std::strerror(ELOOP)},
        {"full disk", dir.File("disk/VZ2.ini"), [&disk](const std::string&) { return disk.Mounted() && disk.Fill(); },
         std::strerror(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears what the previous case left at path; the error_code overload makes an empty path
        // no error, and a link is removed as a link, not through it.
        fs::remove_all(path, ec);
        if (!c.make(c.file)) {
            std::printf("%s: cannot be made here, not tried\n", c.name);
            continue;
        }
        IniFile ini(c.file);
        try {
            ini.WriteInteger("General", "Adr", 2);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + c.file + ": " + c.reason);
        }
    }
}

// ------------------------------------------------- other readers of our file

// A reader written apart from the store, strict about the format we promise:
// every line ends in CRLF, headers are "[name]", keys "name=value".
std::map<std::string, std::map<std::string, std::string>> StrictParse(const std::string& text) {
    // Lines are split only at CRLF, so a lone CR or LF inside a line throws. Empty and ';' lines
    // are skipped, a key before any header or a line without '=' throws, emplace keeps the first
    // of duplicate keys, and a repeated header reopens the same map.
    std::map<std::string, std::map<std::string, std::string>> out;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) throw std::runtime_error("line without CRLF");
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            throw std::runtime_error("stray line break");
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            // Creates the section's map even when it gets no keys, so an empty section still
            // counts.
            out[current];
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || current.empty()) throw std::runtime_error("bad line: " + line);
        out[current].emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return out;
}

TEST_F(IniFileTest, AnIndependentStrictReaderReadsOurFile) {
    IniFile ini(path);
    ini.WriteInteger("General", "PocetZar", 3);
    for (int n = 0; n < 3; ++n) {
        ini.WriteInteger("Zar" + std::to_string(n), "index", 0);
        ini.WriteString("Zar" + std::to_string(n), "id", "00000000000" + std::to_string(n));
    }
    ini.WriteInteger("Zar1", "index", 37);
    auto parsed = StrictParse(Get(path));
    // Four maps are General plus Zar0 to Zar2; Zar1's index reads 37 only because the update
    // replaced the line, since a second index line would lose to the first under emplace.
    EXPECT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed["General"]["PocetZar"], "3");
    EXPECT_EQ(parsed["Zar1"]["index"], "37");
    EXPECT_EQ(parsed["Zar2"]["id"], "000000000002");
}

TEST_F(IniFileTest, PythonConfigParserReadsOurFile) {
    // The test is skipped, not failed, where python3 or its configparser cannot be imported.
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with configparser is not available";
    Put(path, "; kept comment\n[General]\nAdr=2\n");
    IniFile ini(path);
    ini.WriteString("General", "IP", "127.0.0.2");
    ini.WriteInteger("Zar0", "index", 12);
    ini.WriteString("Zar0", "id", "0123456789AB");
    ini.WriteBool("General", "UDP", true);
    // newline='' hands the parser the line ends unchanged, optionxform=str keeps key case, and
    // interpolation=None takes values as written; output lists sections and keys in file order.
    const std::string cmd =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
        "c.optionxform=str; f=open(sys.argv[1],newline=''); c.read_file(f); "
        "print(';'.join(s+':'+','.join(k+'='+v for k,v in c.items(s)) for s in c.sections()))\" " +
        path;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // A nonzero status means Python raised, that is, the file did not parse.
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(out, "General:Adr=2,IP=127.0.0.2,UDP=1;Zar0:index=12,id=0123456789AB\n");
}

} // namespace

// ------------------------------------------- files the user protected or linked

// The settings file as the user left it: its mode, owner, inode and text.
struct Kept {
    struct stat st {};
    std::string text;
    static Kept Of(const std::string& path) {
        Kept k;
        ::lstat(path.c_str(), &k.st);
        k.text = Get(path);
        return k;
    }
};

TEST_F(IniFileTest, WriteToAReadOnlyFileRaisesAndLeavesItAsItWas) {
    // Also for a privileged user, who could write anyway: a file without any
    // write permission is one the user protected.
    Put(path, "[General]\r\nAdr=7\r\n");
    ::chmod(path.c_str(), 0444);
    const Kept before = Kept::Of(path);
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("General", "Adr", 0), 7);
    try {
        ini.WriteInteger("General", "Adr", 2);
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path + ": Permission denied").c_str());
    }
    const Kept after = Kept::Of(path);
    // The same inode and mode show the file was neither renamed over nor had its mode changed to
    // make the write possible.
    EXPECT_EQ(after.st.st_ino, before.st.st_ino);
    EXPECT_EQ(after.st.st_mode, before.st.st_mode);
    EXPECT_EQ(after.text, before.text);
    EXPECT_EQ(ini.ReadInteger("General", "Adr", 0), 7);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"VZ2.ini"});
}

TEST_F(IniFileTest, WriteThroughALinkReplacesItsTargetBesideTheTarget) {
    // Absolute and relative links, and a link to a link: the link stays, the
    // file it names gets the new text, and nothing else appears anywhere.
    const std::string elsewhere = dir.File("settings");
    fs::create_directory(elsewhere);
    const std::string target = elsewhere + "/real.ini";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it names
    };
    const Case cases[] = {
        {"absolute", {{path, target}}},
        {"relative", {{path, "settings/real.ini"}}},
        {"chain", {{path, dir.File("middle.ini")}, {dir.File("middle.ini"), "settings/real.ini"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(target, "; mine\r\n[General]\r\nAdr=7\r\n");
        ::chmod(target.c_str(), 0640);
        // A relative target resolves from the link's own directory, so settings/real.ini is found
        // from dir; in the chain path names middle.ini, which names the target.
        for (const auto& [link, to] : c.links) {
            fs::remove(link);
            fs::create_symlink(to, link);
        }
        IniFile ini(path);
        ini.WriteInteger("General", "Adr", 2);
        ini.WriteInteger("Zar0", "index", 5);
        for (const auto& l : c.links) EXPECT_TRUE(fs::is_symlink(l.first));
        EXPECT_EQ(Get(target), "; mine\r\n[General]\r\nAdr=2\r\n[Zar0]\r\nindex=5\r\n");
        // The replaced target keeps 0640, and only real.ini remains beside it, so no temporary
        // file is left in the target's folder.
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
        std::vector<std::string> beside;
        for (auto& e : fs::directory_iterator(elsewhere)) beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"real.ini"});
        EXPECT_EQ(IniFile(path).ReadInteger("Zar0", "index", 0), 5);
        // Links are removed between cases so the next create_symlink does not collide; the target
        // is rewritten at the start of each case.
        for (const auto& l : c.links) fs::remove(l.first);
    }
    // A link to a file that is not there yet: the file is made where the link points.
    fs::remove(target);
    // A dangling link: the write creates the file where the link points and keeps the link.
    fs::create_symlink(target, path);
    IniFile(path).WriteInteger("General", "Adr", 3);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(Get(target), "[General]\r\nAdr=3\r\n");
}

// Runs fn in a child process that must end within the deadline: a call that
// blocks fails the test instead of hanging it.
testing::AssertionResult EndsWithin(int seconds, const std::function<void()>& fn) {
    // In the child, alarm's default action kills it with SIGALRM after the deadline; expectation
    // failures live in the child's own gtest state, so they reach the parent only as exit status
    // 1.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(static_cast<unsigned>(seconds));
        fn();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A SIGALRM death means fn blocked; any other signal or a nonzero exit counts as failure.
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return testing::AssertionFailure() << "blocked";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return testing::AssertionFailure() << "failed";
    return testing::AssertionSuccess();
}

// Opening a fifo for reading blocks until a writer appears, so every case runs in a child with a
// five-second limit. Reads must give defaults and no sections, the write must throw, and what sits
// at the path must keep its type.
TEST_F(IniFileTest, AnythingButARegularFileReadsAsUnreadableWithoutBlocking) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
    };
    const Case cases[] = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"character device", [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;  // the zero device
         }},
        {"link to a fifo", [this](const std::string& p) {
             const std::string fifo = dir.File("fifo");
             return ::mkfifo(fifo.c_str(), 0666) == 0 && ::symlink(fifo.c_str(), p.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        // Removes the fifo that the link case may have left behind.
        fs::remove(dir.File("fifo"));
        if (!c.make(path)) {
            std::printf("%s: cannot be made here, not tried\n", c.name);
            continue;
        }
        // symlink_status does not follow links, so the link case records a link, and the check
        // afterwards shows the link itself was not replaced.
        const auto type = fs::symlink_status(path).type();
        const auto readAndWrite = [&] {
            IniFile ini(path);
            EXPECT_EQ(ini.ReadInteger("General", "Adr", 2), 2);
            EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{});
            EXPECT_THROW(ini.WriteInteger("General", "Adr", 3), platform::Exception);
        };
        EXPECT_TRUE(EndsWithin(5, readAndWrite));
        EXPECT_EQ(fs::symlink_status(path).type(), type);
    }
}
