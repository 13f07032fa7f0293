/*
 * Runs the body on a std::thread created at the first Resume. started_ and suspendRequested_
 * change under mutex_, while parked_, terminated_ and finished_ are atomic so handOver_'s wait
 * conditions can read them. Suspend and WaitFor wait through handOver_.WaitUntil, so the GUI
 * thread keeps running handed-over routines; the body calls Wake when it parks or ends.
 */
#include "platform/Thread.h"

#include "platform/Exception.h"

namespace platform {

TThread::TThread() = default;

TThread::~TThread()
{
    TerminateAndWait();
}

void TThread::Resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After the end nothing happens, so no second thread starts.
    if (finished_)
        return;
    if (!started_) {
        started_ = true;
        thread_ = std::thread(&TThread::Body, this);
        return;
    }
    suspendRequested_ = false;
    resumed_.notify_all();
}

void TThread::Suspend()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_ || finished_ || suspendRequested_)
            return;
        suspendRequested_ = true;
        // The body cannot wait for itself; it parks at its next SuspendPoint.
        if (std::this_thread::get_id() == thread_.get_id())
            return;
    }
    handOver_.WaitUntil([this] { return parked_.load() || finished_.load(); });
}

bool TThread::Suspended() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !started_ || suspendRequested_;
}

void TThread::Terminate()
{
    terminated_ = true;
    // Taking the lock after the store means a body between testing its condition and waiting in
    // SuspendPoint cannot miss this notify.
    std::lock_guard<std::mutex> lock(mutex_);
    resumed_.notify_all();
}

void TThread::WaitFor()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!started_)
            return;
        if (std::this_thread::get_id() == thread_.get_id())
            throw Exception("A thread cannot wait for its own end");
    }
    handOver_.WaitUntil([this] { return finished_.load(); });
    // A second WaitFor finds the thread already joined and skips the join.
    if (thread_.joinable())
        thread_.join();
}

void TThread::SuspendPoint()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!suspendRequested_ || terminated_)
        return;
    parked_ = true;
    handOver_.Wake();
    resumed_.wait(lock, [this] { return !suspendRequested_ || terminated_; });
    // Cleared after resuming, so a later Suspend waits for a new stop.
    parked_ = false;
}

void TThread::TerminateAndWait()
{
    Terminate();
    WaitFor();
}

void TThread::Body()
{
    try {
        Execute();
    } catch (...) {
        // A body lets nothing out; what it raises ends it.
    }
    // Set even when Execute raised, so waiters in WaitFor and Suspend return.
    finished_ = true;
    handOver_.Wake();
}

} // namespace platform
