// The IP configuration tool: the units started, the application titled, the
// window created and shown, the message loop run until the window has
// closed, then the window destroyed (closing the serial port) and the
// window unit ended.
#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <exception>

#include "ipconfig/IpConfigProgram.h"
#include "ipconfig/UServisMorv.h"
#include "platform/Application.h"
#include "platform/Clock.h"

namespace {

int IpConfigProgramMain(int argc, char** argv)
{
    // Unit initialisation: the stopwatch and its wait come first.
    kelvoraip::IpConfigProgram program(platform::SystemClock());

    QApplication qt(argc, argv);
    platform::Application app;
    app.SetTitle("Tarnex");
    int rc = 0;
    {
        kelvoraip::TForm1 Form1(app, program);
        app.CloseOnSignals(Form1);
        // The program ends when the window has gone, also while an error box
        // is open: quitting ends every nested message loop.
        QObject::connect(&Form1, &kelvoraip::TForm1::Closed, &qt, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // Shown from inside the message loop, so an error box of the showing
        // runs in it and a close meanwhile can end the program.
        QMetaObject::invokeMethod(&Form1, [&Form1] { Form1.show(); }, Qt::QueuedConnection);
        rc = qt.exec();
    }
    program.IpConfigFormUnitFinalization();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return IpConfigProgramMain(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "KelvoraIP: %s\n", e.what());
        return 1;
    }
}
