/*
 * Runs Work again and again with a suspension point after each step until termination is
 * requested, and passes status texts to OnStatus on the GUI thread through Synchronize.
 */
#include "console/BaseThread.h"

#include <exception>

namespace kelvora {

TBaseThread::TBaseThread() = default;

TBaseThread::~TBaseThread()
{
    TerminateAndWait();
}

void TBaseThread::DoStatus(const std::string& Text)
{
    StatusText = Text;
    // SyncStatus reads StatusText on the GUI thread, so the text must be stored before the
    // hand-over.
    Synchronize([this] { SyncStatus(); });
}

void TBaseThread::SyncStatus()
{
    if (OnStatus)
        OnStatus(StatusText);
}

void TBaseThread::Execute()
{
    std::string failure;
    try {
        do {
            Work();
            SuspendPoint();
        } while (!Terminated());
        StatusText = "ended";
        return;
    } catch (const std::exception& e) {
        failure = std::string("Exception: ") + e.what();
    } catch (...) {
        failure = "Exception: unknown exception";
    }
    // A throw from OnStatus is swallowed here rather than left to escape the thread body.
    try {
        DoStatus(failure);
    } catch (...) {
        // The status sink failed too: the text stays in StatusText.
    }
}

} // namespace kelvora
