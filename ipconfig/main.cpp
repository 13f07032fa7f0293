// The IP configuration tool: the units started, the application titled, the
// window created and shown, the message loop run until the window has
// closed, then the window destroyed (closing the serial port) and the
// window unit ended.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "ipconfig/IpConfigProgram.h"
#include "ipconfig/UServisMorv.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/CloseSignals.h"
#include "platform/FileSizeSignal.h"

namespace {

int IpConfigProgramMain(int argc, char** argv)
{
    // From the start, a signal ends the program in order.
    platform::CloseSignals closeSignals;
    // Unit initialisation: the stopwatch and its wait come first.
    kelvoraip::IpConfigProgram program(platform::SystemClock());

    QApplication qt(argc, argv);
    platform::Application app;
    app.SetTitle("Tarnex");
    int rc = 0;
    {
        kelvoraip::TForm1 Form1(app, program);
        // The loop ends after the close that reported it has returned (a
        // close here can run once more inside the first).
        rc = app.RunMainWindow(Form1, &kelvoraip::TForm1::Closed, closeSignals, Qt::QueuedConnection);
    }
    program.IpConfigFormUnitFinalization();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any file is opened: a file-size limit is then a full medium.
    platform::IgnoreFileSizeSignal();
    try {
        return IpConfigProgramMain(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KelvoraIP: %s\n", e.what());
        return 1;
    }
}
