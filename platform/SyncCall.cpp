#include "platform/SyncCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <thread>

#include "platform/Exception.h"

namespace platform {

SyncCall::SyncCall() : target_(std::make_unique<QObject>())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw Exception("No application: there is no GUI thread to hand over to");
    if (target_->thread() != app->thread())
        target_->moveToThread(app->thread());
}

SyncCall::~SyncCall() = default;

bool SyncCall::OnGuiThread() const
{
    return QThread::currentThread() == target_->thread();
}

void SyncCall::Run(const std::function<void()>& routine)
{
    if (OnGuiThread()) {
        routine();
        return;
    }
    // Everything the GUI thread reads of this call is written before the
    // lock it takes first, so the hand-over is ordered by this object's lock
    // alone, not by the event queue's.
    std::exception_ptr raised;
    bool begun = false;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++pending_;
    }
    changed_.notify_all();
    bool posted = QMetaObject::invokeMethod(
        target_.get(),
        [&] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                --pending_;
                begun = true;
            }
            try {
                routine();
            } catch (...) {
                raised = std::current_exception();
            }
            // What the routine did is seen by the caller through this lock,
            // not only through the event loop's own wake-up.
            std::lock_guard<std::mutex> lock(mutex_);
            ended = true;
        },
        Qt::BlockingQueuedConnection);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!begun)
            --pending_;
        if (!posted || !ended)
            throw Exception("The routine could not be handed over to the GUI thread");
    }
    if (raised)
        std::rethrow_exception(raised);
}

void SyncCall::WaitUntil(const std::function<bool()>& done)
{
    bool gui = OnGuiThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return done() || (gui && pending_ > 0); });
        if (done())
            return;
        // A worker waits for the GUI thread: run what it posted (only what
        // was posted to this object, nothing else of the event queue).
        lock.unlock();
        QCoreApplication::sendPostedEvents(target_.get(), QEvent::MetaCall);
        std::this_thread::yield();
        lock.lock();
    }
}

void SyncCall::Wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
}

} // namespace platform
