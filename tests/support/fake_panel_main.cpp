// A fake master panel on a pseudo-terminal for trying the console by hand:
// prints the device path to open as the serial port, then answers until it
// is stopped (SIGINT or SIGTERM).
#include <csignal>
#include <cstdio>
#include <exception>

#include "platform/Clock.h"
#include "tests/support/DemoPanel.h"
#include "tests/support/FakePanel.h"

int main()
{
    // Blocked before the panel's thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        testsupport::FakePanel panel(platform::SystemClock(), testsupport::DemoModel());
        for (const auto& e : testsupport::DemoEvents())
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
