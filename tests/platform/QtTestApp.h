#pragma once
// One QApplication per test program (offscreen), and running the event loop
// until a condition holds or a deadline passes.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

namespace qttest {

inline QApplication& App()
{
    // The test program's main owns the one application object.
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// A base that makes sure the QApplication exists before a fixture's widgets.
struct AppFirst {
    AppFirst() { App(); }
};

// Runs the event loop until cond() holds; false when deadlineMs passed first.
inline bool RunUntil(const std::function<bool()>& cond, int deadlineMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > deadlineMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Runs the event loop for ms milliseconds (to see that something does NOT
// happen in that time).
inline void RunFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

} // namespace qttest
