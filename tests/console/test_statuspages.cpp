/*
 * Tests the console's status pages by writing little-endian status records into a receive buffer,
 * passing them through the StatusView display steps and reading back the widgets, found by page
 * and object name. Page 0 is the master sheet and pages 1 to 4 are the slave sheets. Record::B
 * gives the start of a slave's block, so one field offset serves every slave. gtest builds a new
 * fixture, and so a fresh set of pages, for each test. Some tests also save screenshots of the
 * visible pages into the build directory.
 */
#include "console/StatusPages.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "console/Lamps.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/DemoPanel.h"
#include "tests/support/StatusPageSet.h"

using namespace kelvora;

namespace {

// Converts to std::string so gtest can print the value on failure and compare it with string
// literals.
inline std::string Str(const QString& s) { return s.toStdString(); }

// The console window's pages with their displays.
struct Window : testsupport::StatusPageSet {
    // Returns the display's text, or a "<missing name>" marker when the page has no number edit of
    // that name. A wrong name then fails the comparison with a readable value instead of
    // dereferencing null.
    QString DisplayText(int page, const char* name) const
    {
        TNumberEdit* d = Find<TNumberEdit>(page, name);
        return d ? d->text() : QStringLiteral("<missing %1>").arg(name);
    }
};

// A status record in the receive buffer.
struct Record {
    // Value-initialized, so fields a test leaves unwritten read as zero. Tests rely on this, e.g.
    // NEditVB showing "00.000 V" and an unwritten slave ID showing "000000000000".
    RxBuffer rx{};
    void U8(std::size_t off, uint8_t v) { rx.at(off) = v; }
    // Stores little-endian: 1234 (0x04D2) puts 0xD2 at off and 0x04 at off + 1.
    void U16(std::size_t off, uint16_t v)
    {
        rx.at(off) = static_cast<uint8_t>(v);
        rx.at(off + 1) = static_cast<uint8_t>(v >> 8);
    }
    // Writes the low half first, so 1u << 20 written at 52 leaves bytes 52 and 53 at zero and puts
    // 0x10 in byte 54.
    void U32(std::size_t off, uint32_t v)
    {
        U16(off, static_cast<uint16_t>(v));
        U16(off + 2, static_cast<uint16_t>(v >> 16));
    }
    // Start of slave k's block. Slave fields are written at B(k) plus a per-slave offset.
    static std::size_t B(int k) { return status::SlaveBase(k); }
};

// The display steps in the order of the status reply handling.
void ShowReply(StatusView& v, const RxBuffer& rx, const platform::DateTime& now = {2026, 12, 14, 9, 5, 3, 0})
{
    const StatusReply r(rx);
    v.ShowIdTexts(r);
    v.ShowNumbers(r);
    v.AddChartPoints(r, now);
    v.ShowRadioGroups(r);
    v.ShowExtinguishingTime(r);
    v.ShowRelays(r);
    v.ShowSlavePages(r);
    v.ShowRingEdits(r);
}

void SavePages(Window& w, const char* tag)
{
    // The tab widget is shown so grab() renders laid-out pages.
    w.tabs.show();
    const std::pair<QWidget*, const char*> shots[] = {
        {w.master, "master"}, {w.chart, "chart"}, {w.slaves[0], "slave1"},
        {w.slaves[1], "slave2"}, {w.slaves[2], "slave3"}, {w.slaves[3], "slave4"}};
    for (const auto& [sheet, name] : shots) {
        const int i = w.tabs.indexOf(sheet);
        // Slave tabs hidden by the last reply are skipped, so only pages the user could open are
        // saved.
        if (!w.tabs.isTabVisible(i))
            continue;
        w.tabs.setCurrentIndex(i);
        // Lets the newly current page lay out and paint before it is grabbed.
        QCoreApplication::processEvents();
        // Files go to the build directory as page-<name><tag>.png, e.g. page-slave2-start.png for
        // the "-start" tag.
        const QString path = QStringLiteral(KELVORA_BINARY_DIR "/page-%1%2.png").arg(name, tag);
        EXPECT_TRUE(w.tabs.grab().save(path)) << Str(path);
    }
}

// ---------------------------------------------------------------------------

// The names of the window's design, spelled as it spells them.
const char* const kDisplayNames[][5] = {
    {"NEditVa", "NEditVASl1", "NEditVASl2", "NEditVASl3", "NEditVASl4"},
    {"NEditiA", "NEditIASl1", "NEditIASl2", "NEditIASl3", "NEditIASl4"},
    {"NEditVB", "NEditVBSl1", "NEditVBSl2", "NEditVBSl3", "NEditVBSl4"},
    {"NEditiB", "NEditIBSl1", "NEditIBSl2", "NEditIBSl3", "NEditIBSl4"},
    {"NEditVc", "NEditVCSl1", "NEditVCSl2", "NEditVCSl3", "NEditVCSl4"},
    {"NEditiC", "NEditICSl1", "NEditICSl2", "NEditICSl3", "NEditICSl4"},
    {"NEditVNet", "NEditVNetSl1", "NEditVNetSl2", "NeditVNetSl3", "NEditVNetSl4"},
    {"NEditNapDet", "NEditNapDetSl1", "NEditNapDetSl2", "NEditNapDetSl3", "NEditNapDetSl4"},
    {"NEditvBat", "NEditVBatSl1", "NEditVBatSl2", "NEditVbatSl3", "NEditVbatSl4"},
    {"NEditVHas", "NEditVHasSl1", "NEditVhasSl2", "NEditVHasSl3", "NEditVHasSl4"},
    {"NEditVSir", "NEditVSirSl1", "NEditVsirSl2", "NEditVSirSl3", "NEditVSirSl4"},
    {"NEditExtTemp", "NEditExtTempSl1", "NEditExtTempSl2", "NEditExtTempSl3", "NEditExtTempSl4"},
    {"NEditTInt", "NEditTIntSl1", "NEditTIntSl2", "NEditTIntSl3", "NEditTIntSl4"},
    {"NEditTBat", "NEditTBatSL1", "NEditTBatSl2", "NEditTBatSl3", "NEditTBatSl4"},
    {"NEditTlak", "NEditTlakSl1", "NEditTlakSl2", "NEditTlakSl3", "NEditTlakSl4"},
    {"NEditCasHas", nullptr, nullptr, nullptr, nullptr},
    {nullptr, "NEditCmerSl1", "NEditCMerSL2", "NEditCMerSl3", "NEditCMerSl4"},
};
// All four name tables share one layout: one row per control, column 0 for the master page and
// columns 1 to 4 for slaves 1 to 4, with nullptr where that page has no such control. Names must
// match the objectName exactly, including their mixed case.
const char* const kRadioNames[][5] = {
    {"RadGrpHaseni", nullptr, nullptr, nullptr, nullptr},
    {"RadioGroupProv", nullptr, nullptr, nullptr, nullptr},
    {"RadioGroupSir", nullptr, nullptr, nullptr, nullptr},
    {"RadioGroupMag", "RadioGroupMagSl1", "RadioGroupMagSl2", "RadioGroupMagSl3", "RadioGroupMagSl4"},
    {"RadioGroupBat", "RadioGroupBatSl1", "RadioGroupBatSl2", "RadioGroupBatSl3", "RadioGroupBatSl4"},
    {"RadGrpLinkaA", "RadGrpLinkaASl1", "RadGrpLinkaASl2", "RadGrpLinkaASl3", "RadGrpLinkaASl4"},
    {"RadGrpLinkaB", "RadGrpLinKaBSl1", "RadGrpLinkaBSl2", "RadGrpLinkaBSl3", "RadGrpLinkaBSl4"},
    {"RadGrpLinkaC", "RadGrpLinkaCSl1", "RadGrpLinkaCSl2", "RadGrpLinkaCSl3", "RadGrpLinkaCSl4"},
};
// Row order is bit order: row i is master relay bit i in RelayBits, from CheckBoxChlaz at bit 0 to
// CheckBoxVentil2 at bit 8.
const char* const kCheckNames[][5] = {
    {"CheckBoxChlaz", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxTechnol", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxPoplach", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxPred", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxPorucha", "CheckBoxPoruchaSL1", "CheckBoxPoruchaSl2", "CheckBoxPoruchaSl3", "CheckBoxPoruchaSl4"},
    {"CheckBoxTest", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxSir", nullptr, nullptr, nullptr, nullptr},
    {"CheckBoxVentil1", "CheckBoxVentilSl1", "CheckBoxVentilSl2", "CheckBoxVentilSl3", "CheckBoxVentilSl4"},
    {"CheckBoxVentil2", nullptr, nullptr, nullptr, nullptr},
};
// Row 0 holds the ID edits, which other tests index by page number.
const char* const kEditNames[][5] = {
    {"EditID", "EditIDSl1", "EditIDSl2", "EditIDSL3", "EditIDSl4"},
    {"EditZac", nullptr, nullptr, nullptr, nullptr},
    {"EditKon", nullptr, nullptr, nullptr, nullptr},
    {"EditMax", nullptr, nullptr, nullptr, nullptr},
};

// Bases are constructed in declaration order, so qttest::AppFirst is set up before the Window base
// builds its widgets.
class StatusPagesTest : public ::testing::Test, public qttest::AppFirst, public Window {};

// Requires each listed name to be found as a T on its page and counts every listed name into
// perPageTotal. It then requires the page's number of T children to equal that count, so an
// unlisted extra control of that type also fails. perPageTotal must start at zero.
template <class T, std::size_t N>
void ExpectNamed(const Window& w, const char* const (&names)[N][5], std::size_t perPageTotal[5])
{
    for (std::size_t r = 0; r < N; ++r)
        for (int p = 0; p < 5; ++p) {
            if (names[r][p] == nullptr)
                continue;
            EXPECT_NE(w.Find<T>(p, names[r][p]), nullptr) << names[r][p] << " on page " << p;
            ++perPageTotal[p];
        }
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(w.Sheet(p)->findChildren<T*>().size(), static_cast<qsizetype>(perPageTotal[p])) << "page " << p;
}

TEST_F(StatusPagesTest, EveryControlIsNamedAsDesignedOnItsPage)
{
    std::size_t displays[5] = {}, radios[5] = {}, checks[5] = {}, edits[5] = {};
    ExpectNamed<TNumberEdit>(*this, kDisplayNames, displays);
    ExpectNamed<platform::TRadioGroup>(*this, kRadioNames, radios);
    ExpectNamed<platform::TCheckBox>(*this, kCheckNames, checks);
    ExpectNamed<platform::TEdit>(*this, kEditNames, edits);
    // Each page has 16 displays: the master's 15 shared quantities plus NEditCasHas, and each
    // slave's 15 plus its measurement count. That gives 5 × 16 = 80.
    EXPECT_EQ(displays[0] + displays[1] + displays[2] + displays[3] + displays[4], 80u);
    EXPECT_EQ(displays[0], 16u);
    EXPECT_EQ(displays[4], 16u);

    // Names are unique over the window; every component is in the list once.
    std::set<std::string> seen;
    // A duplicate name makes insert return false. Comparing the set size with ComponentCount
    // afterwards checks that All lists exactly the counted components.
    for (QObject* c : components.All()) {
        EXPECT_FALSE(c->objectName().isEmpty());
        EXPECT_TRUE(seen.insert(Str(c->objectName())).second) << Str(c->objectName());
    }
    EXPECT_EQ(seen.size(), components.ComponentCount());
}

TEST_F(StatusPagesTest, CaptionsItemsAndFormatsAsDesigned)
{
    auto* system = Find<platform::TRadioGroup>(0, "RadGrpHaseni");
    ASSERT_NE(system, nullptr);
    // Captions and items are compared verbatim, including trailing and doubled spaces such as
    // "Charging " and "Relay  state".
    EXPECT_EQ(system->Caption(), "System state");
    const char* systemItems[] = {"Ready", "Prealarm A", "Reset A", "Prealarm B", "Reset B",
                                 "Delayed Ex.", "Exting. Time", "Extinguished", "Reset A+B", "Reset"};
    // The ASSERT stops the test before Item(i) reads past a shorter list.
    ASSERT_EQ(system->ItemCount(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(system->Item(i), systemItems[i]);
    EXPECT_EQ(Find<platform::TRadioGroup>(0, "RadGrpLinkaC")->Caption(), "Buttons [2]");
    EXPECT_EQ(Find<platform::TRadioGroup>(2, "RadGrpLinkaBSl2")->Item(3), "Test short");
    EXPECT_EQ(Find<platform::TRadioGroup>(3, "RadioGroupBatSl3")->Item(2), "Charging ");
    EXPECT_EQ(Find<platform::TRadioGroup>(1, "RadioGroupMagSl1")->Item(1), "Raised resistance");
    EXPECT_EQ(Find<platform::TRadioGroup>(0, "RadioGroupSir")->Caption(), "Acoustic state");

    EXPECT_EQ(Find<platform::TCheckBox>(0, "CheckBoxChlaz")->Caption(), "Cooiling");
    EXPECT_EQ(Find<platform::TCheckBox>(4, "CheckBoxVentilSl4")->Caption(), "Valvel 1");
    EXPECT_EQ(Find<platform::TGroupBox>(0, "GroupBoxRelay")->Caption(), "Relay  state");
    EXPECT_EQ(Find<platform::TLabel>(0, "LabelNEditNapDet")->Caption(), "Lines voltage ");
    EXPECT_EQ(Find<platform::TLabel>(2, "LabelNEditCMerSL2")->Caption(), "Measure num.");
    EXPECT_EQ(Find<platform::TLabel>(0, "LabelEditZac")->Caption(), "Start");

    auto* count = Find<TNumberEdit>(1, "NEditCmerSl1");
    // Measurement counts take integers shown with format "0". The pressure takes floating point
    // with two decimals and a " Bar" suffix, giving "0.00 Bar" before any reply.
    EXPECT_EQ(count->EntryRequired(), integervalue);
    EXPECT_EQ(count->DisplayFormat(), "0");
    auto* pressure = Find<TNumberEdit>(0, "NEditTlak");
    EXPECT_EQ(pressure->EntryRequired(), floatingpointvalue);
    EXPECT_EQ(pressure->DisplayFormat(), "###0.00 Bar");
    EXPECT_EQ(pressure->height(), 25);
}

TEST_F(StatusPagesTest, BeforeTheFirstReply)
{
    // Before any reply the master ID edit is empty, while each slave ID edit still shows its
    // design-time text "EditID".
    EXPECT_EQ(Find<platform::TEdit>(0, "EditID")->Text(), "");
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(Find<platform::TEdit>(page, kEditNames[0][page])->Text(), "EditID") << page;
    EXPECT_EQ(DisplayText(0, "NEditVa"), "00.000 V");
    EXPECT_EQ(DisplayText(0, "NEditTlak"), "0.00 Bar");
    EXPECT_EQ(DisplayText(2, "NEditCMerSL2"), "0");
    // Slave pages start visible. Only a reply's presence and blink data hides them.
    for (auto* s : slaves)
        EXPECT_TRUE(s->TabVisible());
    SavePages(*this, "-start");
}

TEST_F(StatusPagesTest, ScaledValuesAtTheirEdges)
{
    Record rec;
    // Raw words are scaled for display. Voltages, currents and pressure are divided by 1000, e.g.
    // 5210 → "05.21 mA" and 1013 → "1.01 Bar". Temperatures and the extinguishing time are divided
    // by 10, e.g. 215 → "21.5 C" and 150 → "15.0 s".
    rec.U16(14, 1234);    // line A voltage
    rec.U16(16, 5210);    // line A current
    // 999 gives 0.999 V, which the two-decimal format rounds to "01.00 V".
    rec.U16(26, 999);     // mains
    rec.U16(28, 2500);    // detector-line supply
    rec.U16(36, 215);     // external temperature
    rec.U16(40, 45);      // battery temperature
    rec.U16(42, 1013);    // pressure
    rec.U16(63, 150);     // extinguishing time
    // Read as signed, 65436 would be −100, that is −10.0 C. The expected "6543.6 C" is 65436 / 10.
    rec.U16(38, 65436);   // internal temperature, taken unsigned
    // 65535 / 1000 = 65.535, shown rounded as "65.54 V".
    rec.U16(30, 65535);   // battery voltage at the raw maximum
    rec.U8(Record::B(1) + 37, 7);
    rec.U8(Record::B(4) + 37, 255);
    rec.U16(Record::B(2) + 6, 1234);
    rec.U16(Record::B(3) + 28, 65436);
    rec.U16(Record::B(4) + 34, 1013);
    // Marks all four slaves present so the saved screenshots include every slave page.
    rec.U8(47, 0x0F);
    ShowReply(pages, rec.rx);

    // Slave fields use the master's scaling but are read from each slave's block. The last two
    // rows are never written, so they check that zero fields show as zero.
    const std::tuple<int, const char*, const char*> expected[] = {
        {0, "NEditVa", "01.234 V"},      {0, "NEditiA", "05.21 mA"},    {0, "NEditVNet", "01.00 V"},
        {0, "NEditNapDet", "02.50 V"},   {0, "NEditExtTemp", "21.5 C"}, {0, "NEditTBat", "4.5 C"},
        {0, "NEditTlak", "1.01 Bar"},    {0, "NEditCasHas", "15.0 s"},  {1, "NEditCmerSl1", "7"},
        {0, "NEditTInt", "6543.6 C"},    {0, "NEditvBat", "65.54 V"},   {4, "NEditCMerSl4", "255"},
        {2, "NEditVASl2", "01.234 V"},   {3, "NEditExtTempSl3", "6543.6 C"}, {4, "NEditTlakSl4", "1.01 Bar"},
        {0, "NEditVB", "00.000 V"},      {1, "NEditVASl1", "00.000 V"},
    };
    for (const auto& [page, name, text] : expected)
        EXPECT_EQ(Str(DisplayText(page, name)), text) << name;
    // Value() holds the scaled number, not the raw 1234.
    EXPECT_EQ(Find<TNumberEdit>(0, "NEditVa")->Value(), 1.234L);
    SavePages(*this, "");
}

TEST_F(StatusPagesTest, IdTextsRingEditsAndHiddenControlsAreFilled)
{
    Record rec;
    // The six ID bytes are shown as hex with the last byte first: 01 23 45 67 89 AB gives
    // "0123456789AB", and slave 3's F0..F5 give "F5F4F3F2F1F0".
    const uint8_t id[6] = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01};
    for (int i = 0; i < 6; ++i) {
        rec.U8(2 + static_cast<std::size_t>(i), id[i]);
        rec.U8(Record::B(3) + static_cast<std::size_t>(i), static_cast<uint8_t>(0xF0 + i));
    }
    rec.U16(8, 3);
    rec.U16(10, 65535);
    rec.U16(12, 1000);
    rec.U16(Record::B(2) + 14, 4321);   // line C voltage of slave 2: hidden
    rec.U16(Record::B(2) + 26, 12000);  // siren voltage of slave 2: hidden
    rec.U8(Record::B(2) + 40, 6);       // line C state of slave 2: hidden
    ShowReply(pages, rec.rx);

    EXPECT_EQ(Find<platform::TEdit>(0, "EditID")->Text(), "0123456789AB");
    EXPECT_EQ(Find<platform::TEdit>(3, "EditIDSL3")->Text(), "F5F4F3F2F1F0");
    // Slave 1's ID is all zero, and showing it replaces the design-time "EditID" text.
    EXPECT_EQ(Find<platform::TEdit>(1, "EditIDSl1")->Text(), "000000000000");
    EXPECT_EQ(Find<platform::TEdit>(0, "EditZac")->Text(), "3");
    // Words show as unsigned decimals, so 65535 does not appear as −1.
    EXPECT_EQ(Find<platform::TEdit>(0, "EditKon")->Text(), "65535");
    EXPECT_EQ(Find<platform::TEdit>(0, "EditMax")->Text(), "1000");

    auto* vc = Find<TNumberEdit>(2, "NEditVCSl2");
    auto* sir = Find<TNumberEdit>(2, "NEditVsirSl2");
    auto* lineC = Find<platform::TRadioGroup>(2, "RadGrpLinkaCSl2");
    // These slave-2 controls are hidden, yet the reply still fills them: 4321 → "04.321 V", 12000
    // → "12.000 V" and state 6 → "Alarm".
    EXPECT_TRUE(vc->isHidden());
    EXPECT_TRUE(sir->isHidden());
    EXPECT_TRUE(Find<platform::TLabel>(2, "LabelNEditVsirSl2")->isHidden());
    EXPECT_TRUE(lineC->isHidden());
    EXPECT_EQ(vc->text(), "04.321 V");
    EXPECT_EQ(sir->text(), "12.000 V");
    EXPECT_EQ(lineC->Item(lineC->ItemIndex()), "Alarm");
    // The master counterparts of the hidden slave controls stay visible.
    EXPECT_FALSE(Find<TNumberEdit>(0, "NEditVc")->isHidden());
    EXPECT_FALSE(Find<TNumberEdit>(0, "NEditVSir")->isHidden());
}

struct SelectionRow {
    std::size_t offset;   // master offset, or slave block offset with slave > 0
    int slave;
    uint8_t state;
    const char* group;
    const char* item;
};

TEST_F(StatusPagesTest, StateBytesSelectItemsAndTheLastAtOrAboveTheCount)
{
    // A state at or above a group's item count selects its last item. For example, the ten-item
    // system group shows "Reset", its item 9, for state 12. The other large states (200, 255, 77)
    // apply the same rule to other groups.
    const SelectionRow rows[] = {
        {58, 0, 12, "RadGrpHaseni", "Reset"},
        {60, 0, 9, "RadioGroupMag", "Short"},
        {59, 0, 4, "RadioGroupBat", "Discharged"},
        {62, 0, 200, "RadioGroupProv", "Stop"},
        {61, 0, 1, "RadioGroupSir", "Disconnected"},
        {44, 0, 10, "RadGrpLinkaA", "Off"},
        {45, 0, 255, "RadGrpLinkaB", "Off"},
        {46, 0, 5, "RadGrpLinkaC", "Test Al."},
        {38, 1, 3, "RadGrpLinkaASl1", "Test short"},
        {39, 1, 0, "RadGrpLinKaBSl1", "Silent"},
        {51, 3, 2, "RadioGroupBatSl3", "Charging "},
        {52, 4, 77, "RadioGroupMagSl4", "Short"},
    };
    Record rec;
    for (const SelectionRow& r : rows)
        rec.U8(r.slave == 0 ? r.offset : Record::B(r.slave) + r.offset, r.state);
    ShowReply(pages, rec.rx);
    for (const SelectionRow& r : rows) {
        auto* g = Find<platform::TRadioGroup>(r.slave, r.group);
        ASSERT_NE(g, nullptr) << r.group;
        // An index of −1 would mean no item is selected. The assert keeps Item() from being read
        // with it.
        ASSERT_GE(g->ItemIndex(), 0) << r.group;
        EXPECT_EQ(g->Item(g->ItemIndex()), r.item) << r.group;
    }
}

TEST_F(StatusPagesTest, RelayBits)
{
    Record rec;
    // By the kCheckNames row order, these bits check CheckBoxChlaz, CheckBoxPoplach,
    // CheckBoxPorucha and CheckBoxVentil2.
    rec.U16(56, 0x0115);                  // bits 0, 2, 4 and 8
    rec.U8(Record::B(1) + 49, 0x10);      // failure
    rec.U8(Record::B(2) + 49, 0x80);      // valve
    // 0x6F sets bits 0–3, 5 and 6. A slave's failure box uses bit 4 (0x10) and its valve box bit 7
    // (0x80), so both stay unchecked.
    rec.U8(Record::B(3) + 49, 0x6F);      // only unused bits
    ShowReply(pages, rec.rx);
    const std::tuple<int, const char*, bool> expected[] = {
        {0, "CheckBoxChlaz", true},       {0, "CheckBoxTechnol", false},   {0, "CheckBoxPoplach", true},
        {0, "CheckBoxPred", false},       {0, "CheckBoxPorucha", true},    {0, "CheckBoxTest", false},
        {0, "CheckBoxSir", false},        {0, "CheckBoxVentil1", false},   {0, "CheckBoxVentil2", true},
        {1, "CheckBoxPoruchaSL1", true},  {1, "CheckBoxVentilSl1", false}, {2, "CheckBoxPoruchaSl2", false},
        {2, "CheckBoxVentilSl2", true},   {3, "CheckBoxPoruchaSl3", false}, {3, "CheckBoxVentilSl3", false},
    };
    for (const auto& [page, name, checked] : expected)
        EXPECT_EQ(Find<platform::TCheckBox>(page, name)->Checked(), checked) << name;

    // Clearing the word and showing it again unchecks CheckBoxVentil2. Each reply therefore sets
    // boxes both ways, not only on.
    rec.U16(56, 0);
    ShowReply(pages, rec.rx);
    EXPECT_FALSE(Find<platform::TCheckBox>(0, "CheckBoxVentil2")->Checked());
}

struct VisibilityRow {
    uint8_t present;
    uint32_t masterBlink;
    bool shown[4];
};

TEST_F(StatusPagesTest, SlavePagesShownWhenPresentAndTheirFaultLampDoesNotBlink)
{
    // Bit k−1 of the presence byte marks slave k present. A present slave's page is still hidden
    // when its bit in the 32-bit master blink word is set: bit 22 for slave 1, 20 for slave 3 and
    // 19 for slave 4. For example, 0x05 with bit 20 means slaves 1 and 3 are present and slave 3
    // blinks, so only slave 1 shows. The presence byte's high nibble is ignored.
    const VisibilityRow rows[] = {
        {0x05, 1u << 20, {true, false, false, false}},
        {0x0F, 0, {true, true, true, true}},
        {0x0F, 0xFF87FFFFu, {true, true, true, true}},   // every bit but 19..22
        {0x0F, 1u << 22, {false, true, true, true}},
        {0x0F, 1u << 19, {true, true, true, false}},
        {0xF0, 0, {false, false, false, false}},
        {0x08, 0, {false, false, false, true}},
    };
    // All rows reuse the same pages, so later rows also check that a page hidden by one reply
    // reappears on the next.
    for (const VisibilityRow& v : rows) {
        Record rec;
        rec.U8(47, v.present);
        rec.U32(52, v.masterBlink);
        ShowReply(pages, rec.rx);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(slaves[static_cast<std::size_t>(k)]->TabVisible(), v.shown[k])
                << "present " << int(v.present) << " blink " << v.masterBlink << " slave " << k + 1;
    }
    // A hidden slave's controls are filled all the same.
    Record rec;
    // With no slave present every page is hidden, yet slave 4's field at B(4)+18 is still shown:
    // 13800 → "13.80 V".
    rec.U8(47, 0);
    rec.U16(Record::B(4) + 18, 13800);
    ShowReply(pages, rec.rx);
    EXPECT_FALSE(slaves[3]->TabVisible());
    EXPECT_EQ(DisplayText(4, "NEditVNetSl4"), "13.80 V");
}

// Someone trying the console on the fake panel sees its slaves' pages, each
// with its values.
TEST_F(StatusPagesTest, TheDemoPanelShowsItsSlavesPagesWithTheirValues)
{
    const testsupport::PanelModel demo = testsupport::DemoModel();
    const testsupport::Bytes body = testsupport::StatusBody(demo);
    Record rec;
    // The demo panel's status body is copied to the start of the buffer. Bytes past the body stay
    // zero.
    std::copy(body.begin(), body.end(), rec.rx.begin());
    ShowReply(pages, rec.rx);
    int shown = 0;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("slave " + std::to_string(k));
        // Only slaves the demo model marks present are checked, using bit k−1 of slavePresent for
        // slave k.
        if (((demo.slavePresent >> (k - 1)) & 1) == 0)
            continue;
        const bool visible = slaves[static_cast<std::size_t>(k - 1)]->TabVisible();
        EXPECT_TRUE(visible);
        shown += visible;
        // Row 6 of kDisplayNames is the mains row and row 0 of kEditNames the ID row. Each present
        // slave must show non-zero values in both.
        EXPECT_NE(Str(DisplayText(k, kDisplayNames[6][k])), "00.00 V");  // the mains voltage
        EXPECT_NE(Find<platform::TEdit>(k, kEditNames[0][k])->Text(), "000000000000");
    }
    // Keeps the test from passing vacuously when the demo model has no present, visible slave.
    EXPECT_GE(shown, 1);
}

TEST_F(StatusPagesTest, ChartGetsThreePointsPerReply)
{
    Record rec;
    rec.U16(26, 13800);
    rec.U16(30, 12500);
    rec.U16(28, 24000);
    platform::DateTime t{2026, 12, 14, 9, 0, 0, 0};
    // 3600 replies one second apart cover 9:00:00 to 9:59:59. For example, i = 61 gives minute 1,
    // second 1.
    for (int i = 0; i < 3600; ++i) {
        t.minute = i / 60;
        t.second = i % 60;
        ShowReply(pages, rec.rx, t);
    }
    for (platform::TChartSeries* s : {&pages.Series1(), &pages.Series2(), &pages.Series3()})
        EXPECT_EQ(s->Count(), 3600u) << s->Name();
    const platform::SeriesData& mains = pages.Series1().Data();
    // Each series plots one scaled word per reply: mains 13800 → 13.8, battery 12500 → 12.5 and
    // line supply 24000 → 24.0.
    EXPECT_EQ(mains.Y(0), 13.8);
    EXPECT_EQ(pages.Series2().Data().Y(3599), 12.5);
    EXPECT_EQ(pages.Series3().Data().Y(100), 24.0);
    // X keys are in seconds, so 3599 one-second steps span 3599.0. The first key matches the first
    // reply's DateTimeKey.
    EXPECT_EQ(mains.X(3599) - mains.X(0), 3599.0);
    EXPECT_EQ(mains.X(0), platform::TChart::DateTimeKey({2026, 12, 14, 9, 0, 0, 0}));

    // Not drawn while its page is not shown; drawn once it is.
    EXPECT_EQ(pages.Chart1().RedrawCount(), 0);
    tabs.show();
    tabs.setCurrentWidget(master);
    QCoreApplication::processEvents();
    // Showing another tab does not redraw the chart. The points added while it was hidden are
    // drawn once its own tab becomes current.
    EXPECT_EQ(pages.Chart1().RedrawCount(), 0);
    tabs.setCurrentWidget(chart);
    // Waits via RunUntil instead of reading the count once, because the redraw need not happen
    // inside setCurrentWidget.
    ASSERT_TRUE(qttest::RunUntil([&] { return pages.Chart1().RedrawCount() >= 1; }));
    SavePages(*this, "-3600");
}

TEST_F(StatusPagesTest, ChartSettings)
{
    platform::TChart& c = pages.Chart1();
    EXPECT_EQ(c.objectName(), "Chart1");
    ASSERT_EQ(c.SeriesCount(), 3);
    EXPECT_EQ(pages.Series1().Name(), "Series1");
    EXPECT_EQ(pages.Series1().Color(), QColor(Qt::red));
    EXPECT_EQ(pages.Series3().Color(), QColor(Qt::yellow));
    EXPECT_TRUE(pages.Series1().XDateTime());
    EXPECT_TRUE(pages.Series2().XDateTime());
    EXPECT_FALSE(pages.Series3().XDateTime());
    EXPECT_FALSE(c.legend->visible());
    // The left axis spans 0 to 30, and the right axis is visible with an upper bound of 24.
    EXPECT_EQ(c.yAxis->range().lower, 0);
    EXPECT_EQ(c.yAxis->range().upper, 30);
    EXPECT_TRUE(c.yAxis2->visible());
    EXPECT_EQ(c.yAxis2->range().upper, 24);
    EXPECT_EQ(pages.Series2().Graph()->scatterStyle().shape(), QCPScatterStyle::ssNone);
    auto ticker = c.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    // Tick labels show the time, starting at hours and ending at seconds, on the first line and
    // the date on a second line.
    EXPECT_TRUE(ticker->dateTimeFormat().startsWith("hh"));
    EXPECT_TRUE(ticker->dateTimeFormat().endsWith("ss\ndd.MM.yy"));
}

} // namespace
