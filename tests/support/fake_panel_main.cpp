// A fake master panel on a pseudo-terminal for trying the console by hand:
// prints the device path to open as the serial port, then answers until it
// is stopped (SIGINT or SIGTERM).
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/Clock.h"
#include "tests/support/FakePanel.h"

namespace {

testsupport::PanelModel DemoModel()
{
    testsupport::PanelModel m;
    m.ringCapacity = 64;
    m.measurements = {999, 521, 120, 519, 3, 0, 13600, 24000, 13400, 11, 9, 215, 287, 45, 1013};
    m.lineB = 6;
    m.lineC = 9;
    m.slavePresent = 0x01;
    m.led0 = 0x401;
    m.led1 = 0x400008;  // bit 22: slave 1's page shown
    m.relays = 0x121;
    m.systemState = 1;
    m.valve1State = 2;
    m.extinguishingTime = 150;
    m.slaves[0].id = 0x00A1B2C3D4E5ull;
    m.slaves[0].measurementCount = 15;
    m.slaves[0].measurements = {1000, 500, 1100, 510, 5, 0, 13500, 23900, 13300, 10, 8, 200, 250, 40, 1000};
    return m;
}

} // namespace

int main()
{
    // Blocked before the panel's thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        testsupport::FakePanel panel(platform::SystemClock(), DemoModel());
        const testsupport::PanelEvent events[] = {
            {0x0123456789ABull, 3, 0, 0, testsupport::PanelTimeOf(2026, 12, 14, 9, 5, 3)},
            {0x0123456789ABull, 8, 1, 2, testsupport::PanelTimeOf(2026, 12, 14, 9, 6, 0)},
            {0x0123456789ABull, 2, 1, 2, testsupport::PanelTimeOf(2026, 12, 14, 9, 7, 30)},
        };
        for (const auto& e : events)
            panel.AddEvent(e);
        std::printf("%s\n", panel.SlavePath().c_str());
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stop, &sig);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
