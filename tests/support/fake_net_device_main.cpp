// A fake network device on a pseudo-terminal for trying the IP tool by hand:
// prints the device path to open as the serial port, then answers reads and
// writes of its network settings until it is stopped (SIGINT or SIGTERM).
// The settings it is written live as long as the program.
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <sys/signalfd.h>
#include <unistd.h>

#include "tests/support/DemoNetDevice.h"
#include "tests/support/NetDevice.h"

int main(int argc, char** argv)
{
    // The signals end the event loop through a descriptor, so the loop ends
    // between two answers, never inside one.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = signalfd(-1, &stop, SFD_CLOEXEC);
    if (stopFd < 0) {
        std::perror("fake_net_device: signalfd");
        return 1;
    }
    try {
        QCoreApplication app(argc, argv);
        QSocketNotifier stopped(stopFd, QSocketNotifier::Read);
        QObject::connect(&stopped, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        testsupport::NetDevice device;
        device.Settings = testsupport::DemoNetSettings();
        std::printf("%s\n", device.Path().c_str());
        std::fflush(stdout);
        app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    ::close(stopFd);
    return 0;
}
