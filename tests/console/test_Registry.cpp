// The panel registry over a real settings file.
#include "console/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/console/link_fakes.h"

namespace fs = std::filesystem;
using kelvora::CommandLink;
using kelvora::Registry;

namespace {

// Creates a unique temporary directory for each test and removes it with all its contents
// afterwards, ignoring any removal error.
class Folder {
public:
    Folder()
    {
        // mkdtemp replaces the six X characters in place, so the string's own writable buffer is
        // passed to it.
        std::string t = (fs::temp_directory_path() / "registry-XXXXXX").string();
        if (::mkdtemp(t.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        path_ = t;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Members are initialised in declaration order, and each one uses the one before: path needs
// folder, ini needs path, link needs host, registry needs link. Reordering them would use
// unconstructed members.
struct RegistryTest : ::testing::Test {
    Folder folder;
    std::string path = (folder.Path() / "VZ2.ini").string();
    platform::IniFile ini{path};
    linkfakes::FakeHost host;
    CommandLink link{host};
    Registry registry{link};

    void SetUp() override
    {
        // Each test starts from the link's initial state, with no panel current.
        link.CommandUnitInitialization();
        registry.SetIniFile(&ini);
    }
    // Binary mode writes the text byte for byte, so the CR LF pairs and any byte order mark reach
    // the file unchanged.
    void Put(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string Get() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The file's non-blank lines.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(Get());
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            if (!l.empty())
                out.push_back(l);
        }
        return out;
    }
    void ExpectCurrent(int64_t id, int32_t no, uint16_t index)
    {
        EXPECT_TRUE(link.HasCurrentDevice);
        EXPECT_EQ(link.CurrentDeviceId, id);
        EXPECT_EQ(link.CurrentDeviceNo, no);
        EXPECT_EQ(link.EventIndex, index);
    }
};

constexpr int64_t X = 0x0123456789AB;
constexpr int64_t Y = 0xA1B2C3D4E5F6;

// With no file, the first panel creates General with PocetZar=1 and section Zar0. Its read
// position starts at 0, replacing the 12 held before.
TEST_F(RegistryTest, FirstPanelInAnEmptyFolderBecomesZar0)
{
    link.EventIndex = 12;
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 0);
    EXPECT_EQ(link.DeviceCount, 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[General]", "PocetZar=1", "[Zar0]", "index=0", "id=0123456789AB"}));
}

TEST_F(RegistryTest, SameIdLeavesTheFileAlone)
{
    registry.RegistryStep("0123456789AB");
    Put("[General]\r\nPocetZar=7\r\n");
    registry.SetIniFile(nullptr);  // not even needed
    // The current panel answering again neither reads nor writes the file, even with no IniFile
    // set: the overwritten count of 7 never reaches DeviceCount.
    registry.RegistryStep("0123456789AB");
    EXPECT_EQ(link.DeviceCount, 1);
    EXPECT_EQ(Get(), "[General]\r\nPocetZar=7\r\n");
}

// Each panel keeps its own index key, so switching back to the first panel restores 37 while the
// second keeps 3.
TEST_F(RegistryTest, PanelMetAgainGetsItsReadPositionBack)
{
    registry.RegistryStep("0123456789AB");
    link.EventIndex = 37;
    registry.StoreEventIndex();
    registry.RegistryStep("A1B2C3D4E5F6");
    ExpectCurrent(Y, 1, 0);
    link.EventIndex = 3;
    registry.StoreEventIndex();
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 37);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Zar1", "index", 0), 3);
    EXPECT_EQ(ini.ReadString("Zar1", "id", ""), "A1B2C3D4E5F6");
}

TEST_F(RegistryTest, StoredIdTexts)
{
    struct Case {
        const char* stored;
        bool matches;
    };
    // A stored id matches by its value. Leading hex digits are read in either letter case, with
    // leading zeros and trailing text ignored. A text with no leading digit, a different value, or
    // a value too large for any ID does not match. A non-match is appended as Zar2.
    const Case cases[] = {
        {"0123456789AB", true},
        {"0123456789ab", true},
        {"0123456789AB extra", true},
        {"000000000123456789AB", true},
        {"123456789AB", true},
        {"\"0123456789AB\"", true},  // quotes removed by the file's reading
        {"0123456789AC", false},
        {"x0123456789AB", false},
        {"", false},
        {"10123456789AB", false},
        {"FFFFFFFFFFFFFFFFFFFF0123456789AB", false},  // beyond any ID
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Put(std::string("[General]\r\nPocetZar=2\r\n[Zar0]\r\nindex=5\r\nid=") + c.stored +
            "\r\n[Zar1]\r\nindex=9\r\nid=FFFF\r\n");
        // The link is reset for every case, so a match from the previous case is not already
        // current.
        link.CommandUnitInitialization();
        registry.RegistryStep("0123456789AB");
        if (c.matches)
            ExpectCurrent(X, 0, 5);
        else
            ExpectCurrent(X, 2, 0);
    }
}

// The byte order mark must not hide the first section. Otherwise the count of 1 would be lost and
// the new panel would overwrite Zar0.
TEST_F(RegistryTest, FileSavedWithAByteOrderMarkKeepsItsPanels)
{
    // As an editor saves it: the mark hides no section, and the next panel
    // is appended behind the stored ones.
    Put("\xEF\xBB\xBF[General]\r\nPocetZar=1\r\n[Zar0]\r\nindex=37\r\nid=0123456789AB\r\n");
    registry.RegistryStep("A1B2C3D4E5F6");
    ExpectCurrent(Y, 1, 0);
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 37);
    EXPECT_EQ(Get(), "[General]\r\nPocetZar=2\r\n[Zar0]\r\nindex=37\r\nid=0123456789AB\r\n"
                     "[Zar1]\r\nindex=0\r\nid=A1B2C3D4E5F6\r\n");
}

// Sections are looked up by number from Zar0 upward, whatever their order in the file. Key names
// such as pocetzar match in any letter case.
TEST_F(RegistryTest, SearchInSectionOrderLowerNumberWins)
{
    Put("[Zar1]\r\nid=0123456789AB\r\nindex=11\r\n[Zar0]\r\nid=0123456789AB\r\nindex=10\r\n"
        "[General]\r\npocetzar=2\r\n");
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 10);
}

// Section and key names match in any letter case. Of two sections with one name, only the first is
// read, so the id in [ZAR0] is never seen.
TEST_F(RegistryTest, FirstOfDuplicateSectionsIsThePanelsInAnyLetterCase)
{
    // The later [ZAR0] is never read; [zar1] and its keys are Zar1's.
    Put("[General]\r\nPocetZar=2\r\n[Zar0]\r\nid=FFFF\r\nindex=3\r\n"
        "[ZAR0]\r\nid=0123456789AB\r\nindex=4\r\n[zar1]\r\nID=0123456789AB\r\nINDEX=5\r\n");
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 1, 5);
    registry.RegistryStep("FFFF");
    ExpectCurrent(0xFFFF, 0, 3);
}

// Zar1 holds the ID but lies past the count of 1, so it is not searched and the panel is appended
// as a second Zar1 entry.
TEST_F(RegistryTest, SectionsBeyondTheCountAreNotSearched)
{
    Put("[General]\r\nPocetZar=1\r\n[Zar0]\r\nid=1\r\n[Zar1]\r\nid=0123456789AB\r\nindex=4\r\n");
    registry.RegistryStep("0123456789AB");
    // Appended as Zar1: the count says there is one panel.
    ExpectCurrent(X, 1, 0);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 2);
}

// With a huge count the search cannot visit every number. It visits only the sections present
// whose names parse as numbers below the count, so Zar7 is found. Zar07, Zar+8 and Zar1999999999
// with a lower-case prefix are handled as the assertions show, and Zar2000000000 lies at the
// count.
TEST_F(RegistryTest, CountLargerThanTheFileLooksOnlyAtTheSectionsItHolds)
{
    // A count of two billion with panels here and there below it: found by
    // number, not by file order; names SectionName does not give never
    // match; a new panel is appended behind the count as always.
    Put("[General]\r\nPocetZar=2000000000\r\n"
        "[zar1999999999]\r\nid=0123456789AB\r\nindex=37\r\n"
        "[Zar7]\r\nid=0123456789AB\r\nindex=7\r\n"
        "[Zar07]\r\nid=A1B2C3D4E5F6\r\nindex=1\r\n"
        "[Zar+8]\r\nid=A1B2C3D4E5F6\r\nindex=1\r\n"
        "[Zar2000000000]\r\nid=A1B2C3D4E5F6\r\nindex=1\r\n");
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 7, 7);
    registry.RegistryStep("A1B2C3D4E5F6");
    ExpectCurrent(Y, 2000000000, 0);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 2000000001);
    EXPECT_EQ(ini.ReadString("Zar2000000000", "id", ""), "A1B2C3D4E5F6");
    EXPECT_EQ(ini.ReadInteger("Zar2000000000", "index", -1), 0);
}

TEST(RegistrySection, NumberOfTheNamesItGives)
{
    // SectionNumber accepts exactly the names SectionName produces, with the prefix in any case.
    // Leading zeros, signs, blanks, trailing characters and values past the int32 range give no
    // number.
    for (int32_t n : {0, 1, 9, 10, 2147483647})
        EXPECT_EQ(Registry::SectionNumber(Registry::SectionName(n)), n);
    EXPECT_EQ(Registry::SectionNumber("ZAR12"), 12);
    for (const char* name : {"Zar", "Zar00", "Zar01", "Zar-1", "Zar+1", "Zar 1", "Zar1 ", "Zar2147483648", "Zbr1",
                             "Zar1a", "Zar99999999999"})
        EXPECT_FALSE(Registry::SectionNumber(name).has_value()) << name;
}

// Moving to another panel rereads PocetZar, so a panel added to the file by another writer in the
// meantime is found, not duplicated.
TEST_F(RegistryTest, CountIsReadAfreshAtEveryChangeOfPanel)
{
    registry.RegistryStep("0123456789AB");
    // Another program adds a panel meanwhile.
    Put("[General]\r\nPocetZar=2\r\n[Zar0]\r\nindex=0\r\nid=0123456789AB\r\n[Zar1]\r\nindex=21\r\nid=A1B2C3D4E5F6\r\n");
    registry.RegistryStep("A1B2C3D4E5F6");
    ExpectCurrent(Y, 1, 21);
    EXPECT_EQ(link.DeviceCount, 2);
}

TEST_F(RegistryTest, StoredIndexOutsideTheRingRestartsAtZero)
{
    // A stored index outside 0..65535, or one that does not read as a number, restarts the panel
    // at 0. A Pascal-style $FFFF reads as 65535.
    for (const char* stored : {"70000", "-1", "65536", "abc", "0x10000"}) {
        SCOPED_TRACE(stored);
        Put(std::string("[General]\r\nPocetZar=1\r\n[Zar0]\r\nid=0123456789AB\r\nindex=") + stored + "\r\n");
        link.CommandUnitInitialization();
        link.EventIndex = 99;
        registry.RegistryStep("0123456789AB");
        ExpectCurrent(X, 0, 0);
    }
    Put("[General]\r\nPocetZar=1\r\n[Zar0]\r\nid=0123456789AB\r\nindex=$FFFF\r\n");
    link.CommandUnitInitialization();
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 65535);
}

// A negative count is taken as zero panels, so the new panel becomes Zar0 and the count becomes 1.
TEST_F(RegistryTest, NegativeCountCountsAsNone)
{
    Put("[General]\r\nPocetZar=-3\r\n");
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 0, 0);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 1);
}

// An all-zero ID with no current panel is ignored: the index stays, and no file is created even
// without an IniFile.
TEST_F(RegistryTest, AllZeroIdWhileNoPanelIsCurrentChangesNothing)
{
    link.EventIndex = 9;
    registry.SetIniFile(nullptr);
    registry.RegistryStep("000000000000");
    EXPECT_FALSE(link.HasCurrentDevice);
    EXPECT_EQ(link.EventIndex, 9);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(RegistryTest, AllZeroIdAfterAnotherIsAPanelOfItsOwn)
{
    // A section without id, or with an id that is no number, is no panel.
    Put("[General]\r\nPocetZar=2\r\n[Zar0]\r\nindex=30\r\n[Zar1]\r\nindex=31\r\nid=none\r\n");
    registry.RegistryStep("0123456789AB");
    ExpectCurrent(X, 2, 0);
    registry.RegistryStep("000000000000");
    ExpectCurrent(0, 3, 0);
    EXPECT_EQ(ini.ReadString("Zar3", "id", ""), "000000000000");
    link.EventIndex = 6;
    registry.StoreEventIndex();

    registry.RegistryStep("0123456789AB");
    // When the all-zero ID follows another panel, it is a panel of its own: found in Zar3 with its
    // stored index 6, and the count stays 4.
    registry.RegistryStep("000000000000");  // found again, not appended again
    ExpectCurrent(0, 3, 6);
    EXPECT_EQ(ini.ReadInteger("General", "PocetZar", 0), 4);
}

// A registration that cannot be written leaves everything as it was before
// the new panel answered, and the next status reply tries again: a panel
// is never current without its section on disk.
TEST_F(RegistryTest, FailedRegistrationLeavesThePreviousPanelAndIsTriedAgain)
{
    const std::string refused = "Unable to write to " + path + ": Permission denied";
    // Every refused registration must raise the write error's text and leave the registration
    // marked as pending.
    const auto expectRefused = [&](const std::string& idText) {
        try {
            registry.RegistryStep(idText);
            ADD_FAILURE() << "no exception";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), refused);
        }
        EXPECT_TRUE(registry.RegistrationPending());
    };

    // The first panel: before it, none is current.
    Put("[General]\r\nUDP=0\r\n");
    // Making the file read-only makes every write to it fail.
    fs::permissions(path, fs::perms::owner_read);
    link.EventIndex = 12;
    expectRefused("0123456789AB");
    // A second refused try must not leave the panel taken as current on the strength of the first
    // attempt.
    expectRefused("0123456789AB");  // tried again, not taken as current
    EXPECT_FALSE(link.HasCurrentDevice);
    EXPECT_EQ(link.CurrentDeviceId, 0);
    EXPECT_EQ(link.EventIndex, 12);
    EXPECT_EQ(link.DeviceCount, 0);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    registry.RegistryStep("0123456789AB");
    EXPECT_FALSE(registry.RegistrationPending());
    ExpectCurrent(X, 0, 0);
    link.EventIndex = 37;
    registry.StoreEventIndex();

    // A second panel while the file is refused: the first stays current with
    // its position, and nothing of it on disk changes.
    const std::string before = Get();
    fs::permissions(path, fs::perms::owner_read);
    expectRefused("A1B2C3D4E5F6");
    ExpectCurrent(X, 0, 37);
    EXPECT_EQ(link.DeviceCount, 1);
    EXPECT_EQ(Get(), before);
    // The current panel answering again is no registration waiting.
    registry.RegistryStep("0123456789AB");
    // A reply from the current panel clears the pending registration; the other panel must
    // register again.
    EXPECT_FALSE(registry.RegistrationPending());
    expectRefused("A1B2C3D4E5F6");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    registry.RegistryStep("A1B2C3D4E5F6");
    ExpectCurrent(Y, 1, 0);
    // The existing UDP key stays in General, and PocetZar is added behind it.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[General]", "UDP=0", "PocetZar=2", "[Zar0]", "index=37",
                                                 "id=0123456789AB", "[Zar1]", "index=0", "id=A1B2C3D4E5F6"}));
}

// A failed store raises the write error's reason and leaves EventIndex unchanged in the link.
TEST_F(RegistryTest, FailedIndexStoreRaisesWithTheReason)
{
    registry.RegistryStep("0123456789AB");
    fs::permissions(path, fs::perms::owner_read);
    link.EventIndex = 3;
    try {
        registry.StoreEventIndex();
        FAIL() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": Permission denied");
    }
    EXPECT_EQ(link.EventIndex, 3);
}

TEST_F(RegistryTest, ReadPositionIsStoredOnlyForACurrentPanel)
{
    link.EventIndex = 4;
    // With no current panel nothing is written, since Zar0 could belong to another panel; the file
    // is never even created.
    registry.StoreEventIndex();  // before any panel: Zar0 may be another panel's
    EXPECT_FALSE(fs::exists(path));
    registry.RegistryStep("0123456789AB");
    link.EventIndex = 4;
    registry.StoreEventIndex();
    EXPECT_EQ(ini.ReadInteger("Zar0", "index", 0), 4);
}

TEST(RegistryHex, LeadingDigitsOnly)
{
    // HexValue reads leading hex digits in either case up to INT64_MAX. A value one past that, or
    // text starting with a non-hex character, gives no value.
    EXPECT_EQ(Registry::HexValue("0000000012AB"), 0x12AB);
    EXPECT_EQ(Registry::HexValue("12ab"), 0x12AB);
    EXPECT_EQ(Registry::HexValue("7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_EQ(Registry::HexValue("8000000000000000"), std::nullopt);
    EXPECT_EQ(Registry::HexValue("g1"), std::nullopt);
    EXPECT_EQ(Registry::HexValue("0"), 0);
    EXPECT_EQ(Registry::SectionName(12), "Zar12");
}

} // namespace
