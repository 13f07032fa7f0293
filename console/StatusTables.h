#pragma once
// The layout of the master page and the four slave pages as data: every text
// edit, number display, radio group and relay box with the field it shows,
// its scaling and format, its caption, its place, and its name on each page.
// One loop builds all five pages from these tables (StatusPages).
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "console/numedit.h"

namespace kelvora {

constexpr int kStatusPages = 5;   // page 0 the master, pages 1..4 the slaves

// A control's name on each page; nullptr where the page has none.
using PageNames = std::array<const char*, kStatusPages>;

// Suffix of the generated names (labels, group boxes) of each page.
extern const std::array<const char*, kStatusPages> kPageSuffix;

struct Geometry {
    int left, top, width, height;
};

// Offsets: on the master page from the start of the status record, on the
// slave pages from the start of the slave's block; -1 where there is none.
struct EditRow {
    enum Kind { IdText, Decimal16 };
    Kind kind;
    int masterOffset;
    int slaveOffset;
    const char* label;
    int labelLeft;
    PageNames names;
    Geometry geometry;
    const char* slaveInitialText;   // the text before the first status reply
};

struct DisplayRow {
    const char* quantity;
    int masterOffset;
    int slaveOffset;
    bool oneByte;                // an 8-bit field, else 16 bits
    int divisor;
    const char* format;
    TNumberEditType type;
    bool extinguishingTime;      // set in its own step, after the radio groups
    const char* label;           // nullptr: labelled by the line columns' headers
    int labelLeft;
    PageNames names;
    bool hiddenOnSlaves;         // display and label; filled all the same
    Geometry geometry;
};

struct RadioRow {
    int masterOffset;
    int slaveOffset;
    const char* caption;
    const std::vector<std::string>* items;
    PageNames names;
    bool hiddenOnSlaves;
    Geometry geometry;
};

// A relay box inside the page's "Relay  state" group; bit of the master's
// 16-bit relay word, and of the slave's relay byte (-1: not on slave pages).
struct RelayRow {
    int masterBit;
    int slaveBit;
    const char* caption;
    PageNames names;
    Geometry geometry;   // inside the group
};

struct ColumnLabel {
    const char* caption;
    int left, top;
};

extern const std::array<EditRow, 4> kEditRows;
extern const std::array<DisplayRow, 17> kDisplayRows;
extern const std::array<RadioRow, 8> kRadioRows;
extern const std::array<RelayRow, 9> kRelayRows;
extern const std::array<ColumnLabel, 3> kLineColumns;

extern const char* const kRelayGroupCaption;
extern const Geometry kRelayGroupGeometry;

// The chart's pens and settings.
extern const char* const kChartLeftAxisFormat;
constexpr double kChartLeftMin = 0;
constexpr double kChartLeftMax = 30;
constexpr double kChartRightMin = 0;
constexpr double kChartRightMax = 24;
constexpr std::size_t kChartMainsOffset = 26;
constexpr std::size_t kChartBatteryOffset = 30;
constexpr std::size_t kChartLineSupplyOffset = 28;

} // namespace kelvora
