/*
 * Holds the tables from which StatusPages builds and fills the status pages: one row per control,
 * each row giving the reply offset for the master and for a slave block, a control name for each
 * of the five pages, and its placement. A null name means the page has no such control, and -1
 * marks an offset that no page with a control reads. The item lists supply the radio group
 * captions, indexed by the state byte, and the layout constants place the three line columns and
 * the two-column grid below them.
 */
#include "console/StatusTables.h"

#include "console/StatusReply.h"

namespace kelvora {

namespace {

// Each caption's position is the state value it stands for: ShowRadioGroups sets the item index
// straight from the state byte, so reordering a list changes which caption a value selects.
const std::vector<std::string> kLineItems = {"Silent",  "Test disc.", "Disconn.",   "Test short", "Short",
                                             "Test Al.", "Alarm",     "Test fail.", "Failure",    "Off"};
const std::vector<std::string> kSystemItems = {"Ready",        "Prealarm A",   "Reset A",   "Prealarm B",
                                               "Reset B",      "Delayed Ex.",  "Exting. Time",
                                               "Extinguished", "Reset A+B",    "Reset"};
const std::vector<std::string> kOperationItems = {"Ready", "Preparation", "Test", "Stop"};
const std::vector<std::string> kAcousticItems = {"OK", "Disconnected", "Short"};
const std::vector<std::string> kValveItems = {"OK", "Raised resistance", "Disconnected", "Short"};
const std::vector<std::string> kBatteryItems = {"OK", "Failure", "Charging ", "Discharged"};

// Left edges of the three line columns, 112 pixels apart and 108 wide; their voltage displays sit
// at top 264 and currents at 294.
constexpr int kLineA = 8, kLineB = 120, kLineC = 232;   // the line columns
constexpr int kVoltageTop = 264, kCurrentTop = 294;
constexpr int kLineWidth = 108;
constexpr int kGridTop = 330, kGridPitch = 32;
constexpr int kGridLabel1 = 8, kGridEdit1 = 100, kGridLabel2 = 232, kGridEdit2 = 334;
constexpr int kGridWidth = 100;
constexpr int kDisplayHeight = 25;

constexpr Geometry Line(int left, int top) { return {left, top, kLineWidth, kDisplayHeight}; }
// Grid(edit, row) places a 100 by 25 display at that column edge and grid row: row 4 in the second
// column gives left 334 and top 330 + 4·32 = 458.
constexpr Geometry Grid(int edit, int row) { return {edit, kGridTop + row * kGridPitch, kGridWidth, kDisplayHeight}; }

// S is the first slave measurement, so slave word S + 2n matches master word 14 + 2n, the layout
// both blocks share.
constexpr std::size_t S = status::SlaveMeasurements;   // first slave measurement

} // namespace

// Index 0 is empty, so master names get no suffix; StatusPages appends these to the column label
// and relay group names.
const std::array<const char*, kStatusPages> kPageSuffix = {"", "Sl1", "Sl2", "Sl3", "Sl4"};

// The ID row shows on every page, read from MasterId on the master and from the block's SlaveId on
// slaves, which start with the text "EditID"; the three ring rows are master-only, with -1 as
// slave offset and no slave names.
const std::array<EditRow, 4> kEditRows = {{
    {EditRow::IdText, int(status::MasterId), int(status::SlaveId), "ID", 8,
     {"EditID", "EditIDSl1", "EditIDSl2", "EditIDSL3", "EditIDSl4"}, {30, 8, 120, 21}, "EditID"},
    {EditRow::Decimal16, int(status::RingStart), -1, "Start", 170,
     {"EditZac", nullptr, nullptr, nullptr, nullptr}, {205, 8, 60, 21}, ""},
    {EditRow::Decimal16, int(status::RingEnd), -1, "End", 282,
     {"EditKon", nullptr, nullptr, nullptr, nullptr}, {308, 8, 60, 21}, ""},
    {EditRow::Decimal16, int(status::RingCapacity), -1, "Max", 385,
     {"EditMax", nullptr, nullptr, nullptr, nullptr}, {412, 8, 60, 21}, ""},
}};

// The first fifteen rows read the measurement words in order, master offsets 14 to 42 and slave
// S+0 to S+28; voltages and currents divide by 1000, temperatures by 10, so a raw 235 shows 23.5.
// The extinguishing time is master-only and flagged so FillDisplays shows it on its own; the
// measurement count is slave-only, one byte, divisor 1. These two share one grid slot, which holds
// because no page has both. The line C rows and the siren row are hidden on slave pages.
const std::array<DisplayRow, 17> kDisplayRows = {{
    {"line A voltage", 14, int(S + 0), false, 1000, "00.000 V", floatingpointvalue, false, nullptr, 0,
     {"NEditVa", "NEditVASl1", "NEditVASl2", "NEditVASl3", "NEditVASl4"}, false, Line(kLineA, kVoltageTop)},
    {"line A current", 16, int(S + 2), false, 1000, "00.00 mA", floatingpointvalue, false, nullptr, 0,
     {"NEditiA", "NEditIASl1", "NEditIASl2", "NEditIASl3", "NEditIASl4"}, false, Line(kLineA, kCurrentTop)},
    {"line B voltage", 18, int(S + 4), false, 1000, "00.000 V", floatingpointvalue, false, nullptr, 0,
     {"NEditVB", "NEditVBSl1", "NEditVBSl2", "NEditVBSl3", "NEditVBSl4"}, false, Line(kLineB, kVoltageTop)},
    {"line B current", 20, int(S + 6), false, 1000, "00.00 mA", floatingpointvalue, false, nullptr, 0,
     {"NEditiB", "NEditIBSl1", "NEditIBSl2", "NEditIBSl3", "NEditIBSl4"}, false, Line(kLineB, kCurrentTop)},
    {"line C voltage", 22, int(S + 8), false, 1000, "00.000 V", floatingpointvalue, false, nullptr, 0,
     {"NEditVc", "NEditVCSl1", "NEditVCSl2", "NEditVCSl3", "NEditVCSl4"}, true, Line(kLineC, kVoltageTop)},
    {"line C current", 24, int(S + 10), false, 1000, "00.00 mA", floatingpointvalue, false, nullptr, 0,
     {"NEditiC", "NEditICSl1", "NEditICSl2", "NEditICSl3", "NEditICSl4"}, true, Line(kLineC, kCurrentTop)},
    {"mains voltage", 26, int(S + 12), false, 1000, "00.00 V", floatingpointvalue, false, "Mains", kGridLabel1,
     {"NEditVNet", "NEditVNetSl1", "NEditVNetSl2", "NeditVNetSl3", "NEditVNetSl4"}, false, Grid(kGridEdit1, 0)},
    {"detector-line supply voltage", 28, int(S + 14), false, 1000, "###00.00 V", floatingpointvalue, false, "Lines voltage ", kGridLabel1,
     {"NEditNapDet", "NEditNapDetSl1", "NEditNapDetSl2", "NEditNapDetSl3", "NEditNapDetSl4"}, false,
     Grid(kGridEdit1, 1)},
    {"battery voltage", 30, int(S + 16), false, 1000, "00.00 V", floatingpointvalue, false, "Battery", kGridLabel1,
     {"NEditvBat", "NEditVBatSl1", "NEditVBatSl2", "NEditVbatSl3", "NEditVbatSl4"}, false, Grid(kGridEdit1, 2)},
    {"valve 1 voltage", 32, int(S + 18), false, 1000, "00.000 V", floatingpointvalue, false, "Valve 1", kGridLabel1,
     {"NEditVHas", "NEditVHasSl1", "NEditVhasSl2", "NEditVHasSl3", "NEditVHasSl4"}, false, Grid(kGridEdit1, 3)},
    {"siren voltage", 34, int(S + 20), false, 1000, "00.000 V", floatingpointvalue, false, "Acoustic", kGridLabel1,
     {"NEditVSir", "NEditVSirSl1", "NEditVsirSl2", "NEditVSirSl3", "NEditVSirSl4"}, true, Grid(kGridEdit1, 4)},
    {"external temperature", 36, int(S + 22), false, 10, "###0.0 C", floatingpointvalue, false, "Ext. temp", kGridLabel2,
     {"NEditExtTemp", "NEditExtTempSl1", "NEditExtTempSl2", "NEditExtTempSl3", "NEditExtTempSl4"}, false,
     Grid(kGridEdit2, 0)},
    {"internal temperature", 38, int(S + 24), false, 10, "###0.0 C", floatingpointvalue, false, "Int. temp", kGridLabel2,
     {"NEditTInt", "NEditTIntSl1", "NEditTIntSl2", "NEditTIntSl3", "NEditTIntSl4"}, false, Grid(kGridEdit2, 1)},
    {"battery temperature", 40, int(S + 26), false, 10, "###0.0 C", floatingpointvalue, false, "Batt. temp", kGridLabel2,
     {"NEditTBat", "NEditTBatSL1", "NEditTBatSl2", "NEditTBatSl3", "NEditTBatSl4"}, false, Grid(kGridEdit2, 2)},
    {"pressure", 42, int(S + 28), false, 1000, "###0.00 Bar", floatingpointvalue, false, "Pressure", kGridLabel2,
     {"NEditTlak", "NEditTlakSl1", "NEditTlakSl2", "NEditTlakSl3", "NEditTlakSl4"}, false, Grid(kGridEdit2, 3)},
    {"extinguishing time", int(status::ExtinguishingTime), -1, false, 10, "###0.0 s", floatingpointvalue, true, "Time", kGridLabel2,
     {"NEditCasHas", nullptr, nullptr, nullptr, nullptr}, false, Grid(kGridEdit2, 4)},
    {"measurement count", -1, int(status::SlaveMeasurementCount), true, 1, "0", integervalue, false, "Measure num.", kGridLabel2,
     {nullptr, "NEditCmerSl1", "NEditCMerSL2", "NEditCMerSl3", "NEditCMerSl4"}, false, Grid(kGridEdit2, 4)},
}};

// The first three rows are master-only, with -1 as slave offset and null slave names; valve,
// battery and the three line states show on every page, the third line state hidden on slave
// pages.
const std::array<RadioRow, 8> kRadioRows = {{
    {int(status::SystemState), -1, "System state", &kSystemItems,
     {"RadGrpHaseni", nullptr, nullptr, nullptr, nullptr}, false, {344, 40, 124, 200}},
    {int(status::OperationState), -1, "Operation state", &kOperationItems,
     {"RadioGroupProv", nullptr, nullptr, nullptr, nullptr}, false, {472, 40, 124, 96}},
    {int(status::AcousticState), -1, "Acoustic state", &kAcousticItems,
     {"RadioGroupSir", nullptr, nullptr, nullptr, nullptr}, false, {472, 144, 124, 96}},
    {int(status::Valve1State), int(status::SlaveValveState), "Valve 1 state", &kValveItems,
     {"RadioGroupMag", "RadioGroupMagSl1", "RadioGroupMagSl2", "RadioGroupMagSl3", "RadioGroupMagSl4"}, false,
     {612, 290, 190, 110}},
    {int(status::BatteryState), int(status::SlaveBatteryState), "Battery state", &kBatteryItems,
     {"RadioGroupBat", "RadioGroupBatSl1", "RadioGroupBatSl2", "RadioGroupBatSl3", "RadioGroupBatSl4"}, false,
     {810, 290, 188, 110}},
    {int(status::LineStateA), int(status::SlaveLineStateA), "Line A [0]", &kLineItems,
     {"RadGrpLinkaA", "RadGrpLinkaASl1", "RadGrpLinkaASl2", "RadGrpLinkaASl3", "RadGrpLinkaASl4"}, false,
     {kLineA, 40, kLineWidth, 200}},
    {int(status::LineStateB), int(status::SlaveLineStateB), "Line B [1]", &kLineItems,
     {"RadGrpLinkaB", "RadGrpLinKaBSl1", "RadGrpLinkaBSl2", "RadGrpLinkaBSl3", "RadGrpLinkaBSl4"}, false,
     {kLineB, 40, kLineWidth, 200}},
    {int(status::LineStateC), int(status::SlaveLineStateC), "Buttons [2]", &kLineItems,
     {"RadGrpLinkaC", "RadGrpLinkaCSl1", "RadGrpLinkaCSl2", "RadGrpLinkaCSl3", "RadGrpLinkaCSl4"}, true,
     {kLineC, 40, kLineWidth, 200}},
}};

// Each row pairs a bit of the master's 16-bit relay word with a bit of a slave's relay byte; only
// the rows for bits 4 and 7 exist on slave pages, the rest carry -1. Geometry is measured inside
// the relay group box.
const std::array<RelayRow, 9> kRelayRows = {{
    {0, -1, "Cooiling", {"CheckBoxChlaz", nullptr, nullptr, nullptr, nullptr}, {10, 22, 120, 20}},
    {1, -1, "Technologic", {"CheckBoxTechnol", nullptr, nullptr, nullptr, nullptr}, {10, 46, 120, 20}},
    {2, -1, "Alarm", {"CheckBoxPoplach", nullptr, nullptr, nullptr, nullptr}, {10, 70, 120, 20}},
    {3, -1, "Pre alarm", {"CheckBoxPred", nullptr, nullptr, nullptr, nullptr}, {135, 22, 120, 20}},
    {4, 4, "Failure",
     {"CheckBoxPorucha", "CheckBoxPoruchaSL1", "CheckBoxPoruchaSl2", "CheckBoxPoruchaSl3", "CheckBoxPoruchaSl4"},
     {135, 46, 120, 20}},
    {5, -1, "Test", {"CheckBoxTest", nullptr, nullptr, nullptr, nullptr}, {135, 70, 120, 20}},
    {6, -1, "Acoustic", {"CheckBoxSir", nullptr, nullptr, nullptr, nullptr}, {260, 22, 120, 20}},
    {7, 7, "Valvel 1",
     {"CheckBoxVentil1", "CheckBoxVentilSl1", "CheckBoxVentilSl2", "CheckBoxVentilSl3", "CheckBoxVentilSl4"},
     {260, 46, 120, 20}},
    {8, -1, "Valvel 2", {"CheckBoxVentil2", nullptr, nullptr, nullptr, nullptr}, {260, 70, 120, 20}},
}};

// The column captions sit 50 pixels into each line column at top 246, between the line radio
// groups, which end at 240, and the voltage displays at 264.
const std::array<ColumnLabel, 3> kLineColumns = {{
    {"A", kLineA + 50, 246},
    {"B", kLineB + 50, 246},
    {"C", kLineC + 50, 246},
}};

const char* const kRelayGroupCaption = "Relay  state";
// The relay group sits below the valve and battery groups, which end at 400, and spans both their
// columns, from 612 to 998.
const Geometry kRelayGroupGeometry = {612, 410, 386, 100};

// Number format of the chart's left axis, passed by BuildChart together with its fixed range.
const char* const kChartLeftAxisFormat = "##.##  ";

} // namespace kelvora
