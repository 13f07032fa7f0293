/*
 * Creates the lamp shapes of the master and slave pages and redraws them on a timer. CreateLamps
 * places each lamp by its bit index and tags it with 8000 + 100 × row + index. FillLedTable later
 * decodes those tags back into LedTable, and each timer tick walks that table to set every shape's
 * brush from the lamp words. The lamp words are held by reference, so each tick reads their
 * current values.
 */
#include "console/Lamps.h"

#include <QWidget>

#include "platform/Controls.h"
#include "platform/Exception.h"

namespace kelvora {

// Indexes 7 and 15 have no lamp, so their LedTable slots stay null and Draw skips them. The five
// names of a lamp are its shape names on the master page and on slave pages 1 to 4.
const std::array<LampDef, 21> kLamps = {{
    {0, "Sys. ready", {"LedProvoz", "LedProvozSl1", "Shape7", "Shape48", "Shape69"}},
    {1, "Memory fault", {"LedPoruchaMem", "Shape9", "Shape29", "Shape50", "Shape71"}},
    {2, "Failure", {"LedPorucha", "Shape10", "Shape30", "Shape51", "Shape72"}},
    {3, "Alarm", {"LedPoplach", "Shape11", "Shape31", "Shape52", "Shape73"}},
    {4, "Prealarm A+B", {"LedPredPoplachA", "Shape12", "Shape32", "Shape53", "Shape74"}},
    {5, "Stop extinguis.", {"LedBlok", "Shape8", "Shape13", "Shape49", "Shape70"}},
    {6, "Test", {"LedKlic", "LedKlicSl1", "Shape33", "Shape54", "Shape75"}},
    {8, "Fault processor", {"Shape17", "Shape18", "Shape37", "Shape58", "Shape79"}},
    {9, "Fault acoustic", {"LedPoruchaSireny", "Shape20", "Shape39", "Shape60", "Shape81"}},
    {10, "Fault battery", {"LedVadnaBaterie", "Shape19", "Shape38", "Shape59", "Shape80"}},
    {11, "Fault mains", {"LedPoruchaSite", "Shape15", "Shape35", "Shape56", "Shape77"}},
    {12, "Fault pressure", {"LedPoruchaP1", "Shape21", "Shape40", "Shape61", "Shape82"}},
    {13, "Fault loop C", {"LedPoruchaC", "Shape14", "Shape34", "Shape55", "Shape76"}},
    {14, "Fault loop A+B", {"LedPoruchaAB", "Shape16", "Shape36", "Shape57", "Shape78"}},
    {16, "Fault valve", {"LedPoruchaVentil", "Shape24", "Shape43", "Shape64", "Shape85"}},
    {17, "Door contact", {"LedPoruchaRes", "Shape22", "Shape41", "Shape62", "Shape83"}},
    {18, "Fault comm.", {"LedPoruchaKom", "Shape23", "Shape42", "Shape63", "Shape84"}},
    {19, "Fault slave4", {"LedPoruchaLinka4", "Shape28", "Shape47", "Shape68", "LedPorSl4"}},
    {20, "Fault slave3", {"LedPoruchaLinka3", "Shape27", "Shape46", "Shape67", "LedPorSl3"}},
    {21, "Fault slave2", {"LedPoruchaLinka2", "Shape25", "Shape44", "Shape65", "LedPorSl2"}},
    {22, "Fault slave1", {"LedPoruchaLinka1", "Shape26", "Shape45", "Shape66", "LedPorSl1"}},
}};

// The "Fault processor" lamps (index 8) follow their bit like every other
// lamp, at the top of the middle column.
const std::array<unsigned, 21> kLampRefreshOrder = {0, 6, 5, 4, 3, 2, 1, 8, 14, 13, 12, 11, 10, 9,
                                                    16, 22, 21, 20, 19, 18, 17};

namespace {

constexpr int kLampWidth = 25;
constexpr int kLampHeight = 33;
constexpr int kFirstColumnLeft = 600;
constexpr int kColumnPitch = 138;
constexpr int kFirstRowTop = 8;
constexpr int kRowPitch = 38;

// Index 0 (Sys. ready) is green, 3 and 4 (Alarm, Prealarm) are red, and every other lamp is
// yellow.
QColor LampColor(int index)
{
    if (index == 0)
        return Qt::green;   // lime
    if (index == 3 || index == 4)
        return Qt::red;
    return Qt::yellow;
}

// The hatch a lamp shows before its first tick; once its shape is in LedTable, Draw replaces it
// with solid or cross hatch.
bool StartsVertical(int index)
{
    switch (index) {
    case 6: case 8: case 9: case 10: case 16: case 18: case 19:
        return true;
    default:
        return false;
    }
}

// On slave pages these lamps are created but hidden; each tick still draws them.
bool HiddenOnSlavePages(int index)
{
    switch (index) {
    case 9: case 13: case 19: case 20: case 21: case 22:
        return true;
    default:
        return false;
    }
}

} // namespace

void CreateLamps(QWidget& page, int row, platform::ComponentList& components)
{
    // Columns of indexes 0-6, 8-14, 16-22; the first of each at the top, the
    // others from the highest index down.
    for (unsigned index : kLampRefreshOrder) {
        const LampDef* def = nullptr;
        for (const LampDef& d : kLamps)
            if (d.index == static_cast<int>(index))
                def = &d;
        const int column = static_cast<int>(index) / 8;
        // Index 13 gives column 1 and place 7 − 5 = 2, so left = 600 + 138 = 738 and top = 8 + 2 ×
        // 38 = 84. Index 8 gets place 0 and sits at the top.
        const int place = index % 8 == 0 ? 0 : 7 - static_cast<int>(index % 8);
        const int left = kFirstColumnLeft + column * kColumnPitch;
        const int top = kFirstRowTop + place * kRowPitch;
        const char* name = def->names[static_cast<std::size_t>(row)];

        auto* shape = new platform::TShape(&page, name, left, top, kLampWidth, kLampHeight);
        shape->SetShape(platform::stCircle);
        shape->SetBrushColor(LampColor(def->index));
        shape->SetBrushStyle(StartsVertical(def->index) ? platform::bsVertical : platform::bsDiagCross);
        // Row 2 and index 13 give tag 8213, which FillLedTable splits back into row 2 and index
        // 13.
        shape->SetTag(kLampTagBase + 100 * row + def->index);
        if (row > 0 && HiddenOnSlavePages(def->index))
            shape->setVisible(false);
        components.Add(shape);

        const std::string captionName = std::string("StaticText") + name;
        auto* caption = new platform::TLabel(&page, captionName.c_str(), def->caption, left + kLampWidth + 6,
                                             top + 9);
        components.Add(caption);
    }
}

bool LampLit(uint32_t onWord, uint32_t blinkWord, unsigned index, uint16_t counter)
{
    const uint32_t mask = 1u << index;
    const bool on = (onWord & mask) != 0;
    const bool blink = (blinkWord & mask) != 0;
    if (on && !blink)
        return true;
    // With 200 ms ticks, bit 2 of the counter gives 800 ms lit and 800 ms dark.
    if (on && blink)
        return (counter & 4) != 0;
    // Bit 0 alternates at every tick: 200 ms lit, then 200 ms dark.
    if (blink)
        return (counter & 1) != 0;
    return false;
}

Lamps::Lamps(QObject* timerOwner, platform::ComponentList& components, const uint32_t& LedMaster0,
             const uint32_t& LedMaster1, const std::array<uint32_t, 5>& LedSlave0,
             const std::array<uint32_t, 5>& LedSlave1)
    : TimerLed(new platform::TTimer(timerOwner, "TimerLed", kLampTimerInterval, true)),
      ledMaster0_(LedMaster0),
      ledMaster1_(LedMaster1),
      ledSlave0_(LedSlave0),
      ledSlave1_(LedSlave1)
{
    components.Add(TimerLed);
    // The callback holds this, so the object must stay alive for as long as the timer can fire;
    // the referenced lamp words must outlive it too.
    TimerLed->OnTimer = [this] { TimerLedTimer(); };
}

void Lamps::FillLedTable(const platform::ComponentList& components, const MemoLine& memoAddLine)
{
    for (QObject* c : components.All()) {
        if (c == nullptr || platform::ClassName(*c) != "TShape")
            continue;
        auto* shape = static_cast<platform::TShape*>(c);
        const int32_t tag = shape->Tag();
        // The tag is tested against 8000 before the result is used, because a negative t would
        // give a negative row and index.
        const int64_t t = static_cast<int64_t>(tag) - kLampTagBase;
        const int64_t row = t / 100;
        const int64_t index = t % 100;
        // Tag 8530 gives row 5 and is refused; tag 8030 gives index 30 and is refused as well.
        if (tag < kLampTagBase || row >= kLampRows || index >= kLampIndexes) {
            if (memoAddLine)
                memoAddLine("********************  " + shape->Name());
            continue;
        }
        // A later shape with the same tag replaces an earlier one.
        LedTable[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)] = shape;
    }
}

void Lamps::TimerLedTimer()
{
    // The counter wraps at 65536, a multiple of 8, so both blink patterns keep their rhythm across
    // the wrap.
    BlinkCounter = static_cast<uint16_t>(BlinkCounter + 1);
    for (unsigned i : kLampRefreshOrder)
        UpdateMasterLed(i);
    for (unsigned i : kLampRefreshOrder)
        UpdateSlaveLeds(i);
}

void Lamps::UpdateMasterLed(unsigned Index)
{
    Draw(0, Index, ledMaster0_, ledMaster1_);
}

void Lamps::UpdateSlaveLeds(unsigned Index)
{
    // Rows 1 to 4 take elements 1 to 4 of the slave arrays; element 0 is not read here.
    for (int k = 1; k <= 4; ++k)
        Draw(k, Index, ledSlave0_.at(static_cast<std::size_t>(k)), ledSlave1_.at(static_cast<std::size_t>(k)));
}

void Lamps::Draw(int row, unsigned index, uint32_t onWord, uint32_t blinkWord)
{
    if (index >= static_cast<unsigned>(kLampIndexes))
        throw platform::Exception("Lamp index out of range: " + std::to_string(index));
    platform::TShape* shape = LedTable[static_cast<std::size_t>(row)][index];
    // Null for indexes without a lamp (7 and 15) and for shapes that FillLedTable has not
    // registered.
    if (shape == nullptr)
        return;
    shape->SetBrushStyle(LampLit(onWord, blinkWord, index, BlinkCounter) ? platform::bsSolid
                                                                         : platform::bsDiagCross);
}

} // namespace kelvora
