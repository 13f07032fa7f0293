#pragma once
// A worker thread with the class library's life: created suspended, its body
// (Execute) runs on a thread of its own from the first Resume; Terminate only
// asks the body to end, which it tests through Terminated(); Synchronize
// hands a routine over to the GUI thread and waits for it (SyncCall).
//
// Suspension is cooperative: Suspend asks the body to stop at its next
// SuspendPoint and waits until it has stopped there, so a suspended body
// never holds anything half done.  Resume lets it go on; a thread created
// suspended starts on its first Resume.
//
// The most derived class ends the body in its destructor (TerminateAndWait)
// before its own members go: the body runs the derived class's code.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/SyncCall.h"

namespace platform {

class TThread {
public:
    // Needs the QCoreApplication (the GUI thread it hands over to).
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread never started; lets a suspended one go on.  Nothing
    // once the body has ended.
    void Resume();
    // Called on another thread: returns when the body has stopped at its
    // suspension point (or has ended); handed-over routines run meanwhile on
    // the GUI thread.  Called by the body itself: it stops at its next point.
    void Suspend();
    // True before the first Resume and from Suspend until Resume.
    bool Suspended() const;

    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // True once the body has returned.
    bool Finished() const { return finished_.load(); }
    // Returns when the body has ended (at once when it never started).
    // Raises when called by the body itself.
    void WaitFor();

    void Synchronize(const std::function<void()>& routine) { handOver_.Run(routine); }
    bool OnGuiThread() const { return handOver_.OnGuiThread(); }

protected:
    virtual void Execute() = 0;
    // Where a requested suspension takes effect; the body calls it between
    // its steps.
    void SuspendPoint();
    // Terminate, let a suspended body go on, wait for its end.
    void TerminateAndWait();

private:
    void Body();

    SyncCall handOver_;
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool started_ = false;
    bool suspendRequested_ = false;
    std::atomic<bool> parked_{false};
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace platform
