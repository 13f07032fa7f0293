/*
 * Tests the lamp unit. CreateLamps puts shapes on five pages, and FillLedTable sorts them into a
 * row-by-index table by their tag and reports shapes that fit no slot. Each timer tick advances a
 * blink counter and repaints every tabled lamp from two lamp words per unit. Those words are
 * fixture fields that the Lamps object still sees after construction, so a test sets bits and then
 * ticks. The rule, as LampLit shows: a bit only in the first word is steady, in both a slow blink,
 * only in the second a fast blink, in neither off.
 */
#include "console/Lamps.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"

using namespace kelvora;
using platform::TShape;

// A class derived from the shape: its class name is its own, so it is no lamp.
class TRoundLamp : public TShape {
    Q_OBJECT
public:
    using TShape::TShape;
};

namespace {

// Five pages with their lamps, the lamp words of the link, and the lamp unit
// with its table filled.
struct LampPages : qttest::AppFirst {
    QWidget owner;
    // One page per row, kept alive by the fixture for as long as the lamps on it.
    std::array<std::unique_ptr<QWidget>, kLampRows> pages;
    // Holds every created component; FillLedTable reads it, and the lamp timer is added to it too.
    platform::ComponentList components;
    uint32_t LedMaster0 = 0, LedMaster1 = 0;
    // Indexed by slave number 1 to 4; the tests never set element 0.
    std::array<uint32_t, 5> LedSlave0{}, LedSlave1{};
    // Lines that FillLedTable reports through its callback, in order.
    std::vector<std::string> memo;
    // Made after the pages, since it takes the already filled component list.
    std::unique_ptr<Lamps> lamps;

    LampPages()
    {
        for (int row = 0; row < kLampRows; ++row) {
            pages[static_cast<std::size_t>(row)] = std::make_unique<QWidget>();
            // The width matters: LooksAsCreated expects the rightmost column to end within 1004
            // pixels.
            pages[static_cast<std::size_t>(row)]->resize(1004, 560);
            CreateLamps(*pages[static_cast<std::size_t>(row)], row, components);
        }
        lamps = std::make_unique<Lamps>(&owner, components, LedMaster0, LedMaster1, LedSlave0, LedSlave1);
    }
    void Fill()
    {
        lamps->FillLedTable(components, [this](const std::string& l) { memo.push_back(l); });
    }
    TShape* Lamp(int row, int index) const
    {
        // Gives nullptr for a slot that holds no lamp, such as index 7 or 15.
        return lamps->LedTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)];
    }
    // One tick that brings the counter to c.
    void TickTo(uint16_t c)
    {
        // For c = 0 this stores 65535, and the tick wraps the counter round to 0.
        lamps->BlinkCounter = static_cast<uint16_t>(c - 1);
        lamps->TimerLedTimer();
        ASSERT_EQ(lamps->BlinkCounter, c);
    }
    // A lit lamp has a solid brush; an unlit one goes back to its diagonal cross hatching.
    bool Lit(int row, int index) const { return Lamp(row, index)->BrushStyle() == platform::bsSolid; }
};

// Fill runs in SetUp so the table exists in each test; the LampTable test uses LampPages alone so
// it can add shapes before filling.
class LampsTest : public ::testing::Test, public LampPages {
protected:
    void SetUp() override { Fill(); }
};

TEST_F(LampsTest, TableFilledFromTheTags)
{
    EXPECT_TRUE(memo.empty());
    int lamps = 0;
    for (int row = 0; row < kLampRows; ++row)
        for (int index = 0; index < kLampIndexes; ++index) {
            TShape* s = Lamp(row, index);
            // Indexes 7 and 15 stay empty, so 21 of the 23 slots in each of the five rows hold a
            // lamp, 105 in all.
            if (index == 7 || index == 15) {
                EXPECT_EQ(s, nullptr);
                continue;
            }
            ASSERT_NE(s, nullptr) << row << "/" << index;
            // For example, row 3 index 14 carries tag 8314.
            EXPECT_EQ(s->Tag(), 8000 + 100 * row + index);
            EXPECT_EQ(s->parentWidget(), pages[static_cast<std::size_t>(row)].get());
            EXPECT_EQ(s->Shape(), platform::stCircle);
            EXPECT_EQ(s->size(), QSize(25, 33));
            ++lamps;
        }
    EXPECT_EQ(lamps, 105);

    const std::tuple<int, int, const char*> names[] = {
        {0, 0, "LedProvoz"},  {0, 8, "Shape17"},   {0, 22, "LedPoruchaLinka1"}, {1, 0, "LedProvozSl1"},
        {1, 6, "LedKlicSl1"}, {1, 5, "Shape8"},    {2, 5, "Shape13"},           {2, 0, "Shape7"},
        {3, 14, "Shape57"},   {4, 19, "LedPorSl4"}, {4, 22, "LedPorSl1"},       {4, 16, "Shape85"},
    };
    for (const auto& [row, index, name] : names)
        EXPECT_EQ(Lamp(row, index)->Name(), name);
}

TEST_F(LampsTest, LooksAsCreated)
{
    for (int row = 0; row < kLampRows; ++row)
        for (int index : {0, 1, 3, 4, 6, 8, 9, 13, 19, 22}) {
            TShape* s = Lamp(row, index);
            // Index 0 is green, 3 and 4 are red, the rest yellow.
            const QColor colour = index == 0 ? QColor(0, 255, 0) : (index == 3 || index == 4) ? QColor(Qt::red)
                                                                                               : QColor(Qt::yellow);
            EXPECT_EQ(s->BrushColor(), colour) << index;
            const bool vertical = index == 6 || index == 8 || index == 9 || index == 10 || index == 16 ||
                                  index == 18 || index == 19;
            EXPECT_EQ(s->BrushStyle(), vertical ? platform::bsVertical : platform::bsDiagCross) << index;
            // On the slave pages, 9, 13 and 19 to 22 are hidden.
            const bool hidden = row > 0 && (index == 9 || index == 13 || index >= 19);
            EXPECT_EQ(s->isHidden(), hidden) << row << "/" << index;
        }
    // Captions stay visible beside hidden lamps.
    EXPECT_FALSE(pages[2]->findChild<QWidget*>("StaticTextShape47")->isHidden());
    EXPECT_TRUE(Lamp(2, 19)->isHidden());

    // Three columns at the right edge; each column top to bottom.
    const int columns[3][7] = {{0, 6, 5, 4, 3, 2, 1}, {8, 14, 13, 12, 11, 10, 9}, {16, 22, 21, 20, 19, 18, 17}};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(Lamp(0, columns[c][k])->x(), Lamp(0, columns[c][0])->x());
            if (k > 0) {
                EXPECT_GT(Lamp(0, columns[c][k])->y(), Lamp(0, columns[c][k - 1])->y());
            }
            if (c > 0) {
                EXPECT_GT(Lamp(0, columns[c][k])->x(), Lamp(0, columns[c - 1][k])->x());
            }
        }
    EXPECT_LE(Lamp(0, 16)->x() + 25, 1004);
}

// Each tag here misses the table: 100 and INT32_MIN lie below 8000, 8522 names row 5, and 8023 and
// 8199 name indexes past 22. Those shapes are reported. The derived lamp and the plain widget are
// passed over without a line.
TEST(LampTable, ShapesThatAreNoLamps)
{
    LampPages w;
    QWidget page;
    auto add = [&](TShape* s, int32_t tag) {
        s->SetTag(tag);
        w.components.Add(s);
    };
    add(new TShape(&page, "ShapeLow", 0, 0, 10, 10), 100);
    add(new TShape(&page, "ShapeNegative", 0, 0, 10, 10), INT32_MIN);
    add(new TShape(&page, "ShapeRow5", 0, 0, 10, 10), 8522);
    add(new TShape(&page, "ShapeIndex23", 0, 0, 10, 10), 8023);
    add(new TShape(&page, "ShapeIndex99", 0, 0, 10, 10), 8199);
    add(new TRoundLamp(&page, "RoundLamp", 0, 0, 10, 10), 8007);   // derived: not a shape here
    auto* other = new QWidget(&page);
    other->setObjectName("NotAShape");
    w.components.Add(other);
    w.Fill();
    const std::vector<std::string> expected = {
        "********************  ShapeLow",    "********************  ShapeNegative",
        "********************  ShapeRow5",   "********************  ShapeIndex23",
        "********************  ShapeIndex99",
    };
    EXPECT_EQ(w.memo, expected);
    // Tag 8007 would fill slot 0/7, but the derived class keeps that slot empty.
    EXPECT_EQ(w.Lamp(0, 7), nullptr);
    // The slot still holds the lamp that CreateLamps made, not one added here.
    EXPECT_EQ(platform::ClassName(*w.Lamp(0, 0)), "TShape");
    EXPECT_STREQ(w.Lamp(0, 0)->metaObject()->className(), "platform::TShape");
}

TEST(LampRule, SteadySlowFastOff)
{
    for (uint16_t c = 0; c < 8; ++c) {
        // Bit 5 is tested; the last case shows that set bits 4 and 6 do nothing for it.
        EXPECT_TRUE(LampLit(1u << 5, 0, 5, c)) << c;
        // Slow blink: lit for counter values 4 to 7 of each eight.
        EXPECT_EQ(LampLit(1u << 5, 1u << 5, 5, c), c >= 4) << c;
        // Fast blink: lit on odd counter values.
        EXPECT_EQ(LampLit(0, 1u << 5, 5, c), c % 2 == 1) << c;
        EXPECT_FALSE(LampLit(0, 0, 5, c)) << c;
        EXPECT_FALSE(LampLit(1u << 4, 1u << 6, 5, c)) << c;
    }
}

TEST_F(LampsTest, StylesAtCounterValuesZeroToSeven)
{
    // Master: index 0 steady, 1 slow, 2 fast, 3 off.  Slave 3: 8 steady, 22 fast,
    // 9 (hidden on its page) slow.
    LedMaster0 = 0b0011;
    LedMaster1 = 0b0110;
    LedSlave0[3] = (1u << 8) | (1u << 9);
    LedSlave1[3] = (1u << 22) | (1u << 9);
    for (uint16_t c = 0; c < 8; ++c) {
        TickTo(c);
        EXPECT_TRUE(Lit(0, 0)) << c;
        EXPECT_EQ(Lit(0, 1), c >= 4) << c;
        EXPECT_EQ(Lit(0, 2), c % 2 == 1) << c;
        EXPECT_FALSE(Lit(0, 3)) << c;
        EXPECT_TRUE(Lit(3, 8)) << c;
        EXPECT_EQ(Lit(3, 22), c % 2 == 1) << c;
        // A hidden lamp still has its style changed.
        EXPECT_EQ(Lit(3, 9), c >= 4) << c;
        // Only slave 3 has bits set, so the same indexes on rows 1 and 4 stay unlit.
        EXPECT_FALSE(Lit(1, 8)) << c;
        EXPECT_FALSE(Lit(4, 22)) << c;
        EXPECT_EQ(Lamp(0, 3)->BrushStyle(), platform::bsDiagCross);
    }
}

TEST_F(LampsTest, CounterWrapKeepsBothRhythms)
{
    LedMaster0 = 1u << 12;
    LedMaster1 = (1u << 12) | (1u << 13);
    // Ticks run the counter through 65528 to 65535 and then from 0. Since 65536 is a multiple of
    // 8, tick i still sees i % 8 as the counter's phase.
    lamps->BlinkCounter = 65527;
    for (int i = 0; i < 24; ++i) {
        lamps->TimerLedTimer();
        ASSERT_EQ(lamps->BlinkCounter, static_cast<uint16_t>(65528 + i));
        EXPECT_EQ(Lit(0, 12), i % 8 >= 4) << "tick " << i;
        EXPECT_EQ(Lit(0, 13), i % 2 == 1) << "tick " << i;
    }
}

TEST_F(LampsTest, BitsWithoutALampChangeNothing)
{
    // This sets bits 7, 15, 23 and 24 to 31, which are either empty slots or past the table.
    LedMaster0 = LedMaster1 = 0xFF808080u;
    for (int k = 1; k <= 4; ++k)
        LedSlave0[static_cast<std::size_t>(k)] = LedSlave1[static_cast<std::size_t>(k)] = 0xFF808080u;
    for (uint16_t c = 0; c < 8; ++c) {
        TickTo(c);
        for (int row = 0; row < kLampRows; ++row)
            for (int index = 0; index < kLampIndexes; ++index)
                if (TShape* s = Lamp(row, index)) {
                    EXPECT_EQ(s->BrushStyle(), platform::bsDiagCross) << row << "/" << index;
                }
    }
}

TEST_F(LampsTest, FirstTickBeforeAnyReplyShowsEveryLampUnlit)
{
    // The lamp starts lit, so the hatch seen after the tick comes from repainting with both words
    // zero.
    Lamp(0, 0)->SetBrushStyle(platform::bsSolid);   // the window's showing
    lamps->TimerLedTimer();
    EXPECT_EQ(lamps->BlinkCounter, 1);
    for (int row = 0; row < kLampRows; ++row)
        for (int index = 0; index < kLampIndexes; ++index)
            if (TShape* s = Lamp(row, index)) {
                EXPECT_EQ(s->BrushStyle(), platform::bsDiagCross) << row << "/" << index;
            }
}

TEST_F(LampsTest, IndexOutsideTheTableRaises)
{
    // Index 23 is the first one past the table; 7 is inside it and holds no lamp.
    EXPECT_THROW(lamps->UpdateMasterLed(23), platform::Exception);
    EXPECT_THROW(lamps->UpdateSlaveLeds(31), platform::Exception);
    EXPECT_NO_THROW(lamps->UpdateMasterLed(7));   // no lamp there
}

TEST_F(LampsTest, TimerTicksEvery200Ms)
{
    EXPECT_EQ(lamps->TimerLed->objectName(), "TimerLed");
    EXPECT_EQ(lamps->TimerLed->Interval(), 200);
    EXPECT_TRUE(lamps->TimerLed->Running());
    bool inList = false;
    for (QObject* c : components.All())
        inList = inList || c == lamps->TimerLed;
    EXPECT_TRUE(inList);
    LedMaster0 = 1;
    // The Qt timer fires by itself; this waits up to 3000 ms for its first tick.
    EXPECT_TRUE(qttest::RunUntil([&] { return lamps->BlinkCounter >= 1; }, 3000));
    EXPECT_TRUE(Lit(0, 0));
}

// What the eye sees: a lit lamp is filled with its colour, an unlit one
// hatched with crossing diagonals over the page behind it.
TEST_F(LampsTest, PaintedLooks)
{
    QWidget& page = *pages[0];
    page.setAutoFillBackground(true);
    QPalette pal = page.palette();
    pal.setColor(QPalette::Window, Qt::white);
    page.setPalette(pal);
    // Index 3 is steady, 4 and 2 blink fast, and 1 is off. Tick 1 is odd, so both fast lamps are
    // lit.
    LedMaster0 = 1u << 3;
    LedMaster1 = (1u << 4) | (1u << 2);
    TickTo(1);
    const QImage image = page.grab().toImage();
    // Saves the grabbed page in the build folder so it can be looked at.
    EXPECT_TRUE(image.save(KELVORA_BINARY_DIR "/lamps-master.png"));

    auto countColour = [&](TShape* s, QColor colour) {
        int n = 0;
        const QRect r = s->geometry();
        // The margins keep the count inside the outline. A 25 by 33 lamp counts x from left+6 up
        // to right-6, which is 12 = 25 - 13 columns, and y over 16 = 33 - 17 rows, matching inner.
        for (int y = r.top() + 8; y < r.bottom() - 8; ++y)
            for (int x = r.left() + 6; x < r.right() - 6; ++x)
                n += image.pixelColor(x, y) == colour;
        return n;
    };
    TShape* alarm = Lamp(0, 3);       // steady: lit
    TShape* prealarm = Lamp(0, 4);    // fast blink at an odd tick: lit
    TShape* failure = Lamp(0, 2);     // fast blink: lit
    TShape* memory = Lamp(0, 1);      // off: hatched
    const int inner = (alarm->width() - 13) * (alarm->height() - 17);
    EXPECT_EQ(countColour(alarm, Qt::red), inner);
    EXPECT_EQ(countColour(prealarm, Qt::red), inner);
    EXPECT_EQ(countColour(failure, Qt::yellow), inner);
    // The hatch covers less than half of the inside, and the white page shows through for the
    // rest.
    const int hatch = countColour(memory, Qt::yellow);
    EXPECT_GT(hatch, 0);
    EXPECT_LT(hatch, inner / 2);
    EXPECT_GT(countColour(memory, Qt::white), inner / 2);
}

} // namespace

#include "test_lamps.moc"
