// The console: units started in order, the window shown, the message loop
// run until the window has closed, then the window destroyed (closing the
// serial port) and the units ended.
#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <exception>
#include <memory>

#include "console/Program.h"
#include "console/SocketRoutines.h"
#include "console/UServisMorv.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/WinSock.h"

int main(int argc, char** argv)
{
    try {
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
            app.CloseOnSignals(Form1);
            // The program ends when the window has closed, also while an
            // error box is open: quitting ends every nested message loop.
            QObject::connect(&Form1, &kelvora::TForm1::Closed, &qt, &QCoreApplication::quit);
            // Shown from inside the message loop, so an error box of the
            // showing runs in it and a close meanwhile can end the program.
            QMetaObject::invokeMethod(&Form1, [&Form1] { Form1.show(); }, Qt::QueuedConnection);
            rc = qt.exec();
        }
        // The UDP worker is released here, while the application exists.
        program.Finalize();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Kelvora: %s\n", e.what());
        return 1;
    }
}
