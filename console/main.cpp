// The console: units started in order, the window shown, the message loop
// run until the window has closed, then the window destroyed (closing the
// serial port) and the units ended.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "console/Program.h"
#include "console/SocketRoutines.h"
#include "console/UServisMorv.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/CloseSignals.h"
#include "platform/FileSizeSignal.h"
#include "platform/WinSock.h"

int main(int argc, char** argv)
{
    // Before any file is opened: a file-size limit is then a full medium.
    platform::IgnoreFileSizeSignal();
    try {
        // Before the reports open: from then on a signal ends the program
        // in order, however early it comes.
        platform::CloseSignals closeSignals;
        // The sockets library outlives the program's units that use it.
        platform::WinSock sockets;
        kelvora::Program program(
            platform::SystemClock(), platform::ProgramFolder(), [&sockets] { kelvora::StartWinSock(sockets); },
            common::DefaultWaitPump(), &sockets);

        QApplication qt(argc, argv);
        platform::Application app;
        app.SetTitle("Tarnex2");
        int rc = 0;
        {
            kelvora::TForm1 Form1(app, program);
            rc = app.RunMainWindow(Form1, &kelvora::TForm1::Closed, closeSignals);
        }
        // The UDP worker is released here, while the application exists.
        program.Finalize();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kelvora: %s\n", e.what());
        return 1;
    }
}
