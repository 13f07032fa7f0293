#include "tests/support/DemoPanel.h"

namespace testsupport {

PanelModel DemoModel()
{
    PanelModel m;
    m.ringCapacity = 64;
    m.measurements = {999, 521, 120, 519, 3, 0, 13600, 24000, 13400, 11, 9, 215, 287, 45, 1013};
    m.lineB = 6;
    m.lineC = 9;
    m.slavePresent = 0x03;  // slaves 1 and 2
    m.led0 = 0x401;
    // Bit 3: the "Alarm" lamp blinks fast.  Bits 19 to 22 stay clear: a set
    // one blinks the fault lamp of slave 4 to 1 and hides that slave's page.
    m.led1 = 0x000008;
    m.relays = 0x121;
    m.systemState = 1;
    m.valve1State = 2;
    m.extinguishingTime = 150;
    SlaveModel& s1 = m.slaves[0];
    s1.id = 0x00A1B2C3D4E5ull;
    s1.measurementCount = 15;
    s1.measurements = {1000, 500, 1100, 510, 5, 0, 13500, 23900, 13300, 10, 8, 200, 250, 40, 1000};
    s1.led0 = 0x001;
    SlaveModel& s2 = m.slaves[1];
    s2.id = 0x00F6E5D4C3B2ull;
    s2.measurementCount = 7;
    s2.measurements = {1250, 480, 980, 505, 0, 0, 12800, 23700, 12900, 12, 0, 185, 240, 38, 990};
    s2.lineA = 6;
    s2.led0 = 0x409;  // "Sys. ready", "Alarm" and "Fault battery" lit
    s2.relays = 0x10;
    s2.batteryState = 1;
    return m;
}

std::vector<PanelEvent> DemoEvents()
{
    return {
        {0x0123456789ABull, 3, 0, 0, PanelTimeOf(2026, 12, 14, 9, 5, 3)},
        {0x0123456789ABull, 8, 1, 2, PanelTimeOf(2026, 12, 14, 9, 6, 0)},
        {0x0123456789ABull, 2, 1, 2, PanelTimeOf(2026, 12, 14, 9, 7, 30)},
    };
}

} // namespace testsupport
