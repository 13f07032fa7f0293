#pragma once
// Synchronous hand-over of a routine to the GUI thread (the thread of the
// QCoreApplication): Run called on another thread posts the routine to the
// GUI thread's event loop as a blocking queued call and returns when it has
// run there; what the routine raised is raised again in the caller.  Called
// on the GUI thread, Run calls the routine at once.
//
// The GUI thread must not block while a worker waits in Run.  Where it has
// to wait for a worker (a thread's end, a suspension) it waits in WaitUntil,
// which runs the routines handed over meanwhile, so neither side waits for
// the other for ever.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace platform {

class SyncCall {
public:
    // Needs the QCoreApplication to exist.
    SyncCall();
    ~SyncCall();
    SyncCall(const SyncCall&) = delete;
    SyncCall& operator=(const SyncCall&) = delete;

    bool OnGuiThread() const;
    void Run(const std::function<void()>& routine);

    // Returns when done() holds.  On the GUI thread, the routines handed over
    // through this object meanwhile are run; on another thread it only waits.
    // done() is tested under this object's lock: whoever changes what it
    // reads calls Wake() after the change.
    void WaitUntil(const std::function<bool()>& done);
    void Wake();

private:
    std::unique_ptr<QObject> target_;  // lives on the GUI thread
    std::mutex mutex_;
    std::condition_variable changed_;
    int pending_ = 0;  // routines posted and not yet begun
};

} // namespace platform
