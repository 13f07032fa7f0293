#pragma once
// The indicator lamps of the master and slave pages: 21 lamps per panel,
// each a circle shape whose tag 8000 + 100 × row + index names its panel row
// (0 master, 1..4 slaves) and its bit in the panel's lamp words.  The lamp
// timer redraws every lamp each 200 ms from the last lamp words: steady,
// slow-blinking (on and blink bits) and fast-blinking (blink bit only).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ComponentList.h"
#include "platform/TShape.h"
#include "platform/Timer.h"

class QWidget;

namespace kelvora {

constexpr int kLampRows = 5;
constexpr int kLampIndexes = 23;
constexpr int32_t kLampTagBase = 8000;
constexpr int kLampTimerInterval = 200;

struct LampDef {
    int index;                         // bit in the lamp words
    const char* caption;               // the static text beside the lamp
    std::array<const char*, kLampRows> names;  // master, slave 1..4
};

// The 21 lamps of a page, by index.
extern const std::array<LampDef, 21> kLamps;
// The lamps redrawn at each tick, column by column, top to bottom.
extern const std::array<unsigned, 21> kLampRefreshOrder;

// Creates the 21 lamps of panel row `row` (0 master, 1..4 slaves) with their
// captions on `page`, at its right edge, and adds them to the window's
// components in creation order.
void CreateLamps(QWidget& page, int row, platform::ComponentList& components);

// The lamp state of one lamp: on = bit i of the on word, blink = bit i of the
// blink word; lit when on and not blinking, at counter values 4..7 (mod 8)
// when on and blinking, at odd counter values when blinking only.
bool LampLit(uint32_t onWord, uint32_t blinkWord, unsigned index, uint16_t counter);

class Lamps {
public:
    using MemoLine = std::function<void(const std::string&)>;

    // The lamp words are the command link's, read at every tick.  Creates
    // TimerLed (200 ms, running from now on) owned by timerOwner and adds it
    // to the components.
    Lamps(QObject* timerOwner, platform::ComponentList& components, const uint32_t& LedMaster0,
          const uint32_t& LedMaster1, const std::array<uint32_t, 5>& LedSlave0,
          const std::array<uint32_t, 5>& LedSlave1);

    // Fills LedTable from the shapes among the components, in creation
    // order.  A shape with a tag below 8000, or with a tag beyond the table,
    // is no lamp: memoAddLine gets 20 asterisks, two blanks and its name.
    void FillLedTable(const platform::ComponentList& components, const MemoLine& memoAddLine);

    // One lamp tick.
    void TimerLedTimer();
    // Index 0..22; raises platform::Exception outside it.
    void UpdateMasterLed(unsigned Index);
    void UpdateSlaveLeds(unsigned Index);

    uint16_t BlinkCounter = 0;
    std::array<std::array<platform::TShape*, kLampIndexes>, kLampRows> LedTable{};
    platform::TTimer* TimerLed;

private:
    void Draw(int row, unsigned index, uint32_t onWord, uint32_t blinkWord);

    const uint32_t& ledMaster0_;
    const uint32_t& ledMaster1_;
    const std::array<uint32_t, 5>& ledSlave0_;
    const std::array<uint32_t, 5>& ledSlave1_;
};

} // namespace kelvora
