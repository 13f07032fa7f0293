#pragma once
// A worker thread that repeats one work step until it is told to end, and
// reports status texts to an event on the GUI thread.
//
// The body: Work, again and again, until termination has been requested;
// then the status text "ended" (not reported).  Whatever a step raises ends
// the loop at once and is reported as "Exception: " + its message; the
// thread does not start again by itself.  A requested suspension takes effect
// between two steps.
#include <mutex>
#include <string>

#include "console/NxSocketInterface.h"
#include "platform/Thread.h"

namespace kelvora {

class TBaseThread : public platform::TThread {
public:
    // Created suspended: the body runs from the first Resume.
    TBaseThread();
    ~TBaseThread() override;

    // StatusText := Text, then OnStatus with it on the GUI thread; returns
    // when that has run (at once on the GUI thread).  What OnStatus raises is
    // raised here.
    virtual void DoStatus(const std::string& Text);

    // The last status text.  Read it on the GUI thread while a routine of
    // this thread is handed over, or once the body has ended (Finished).
    const std::string& GetStatusText() const { return StatusText; }

    TStatusEvent OnStatus;

    // Kept for descendants; nothing here enters it.
    std::mutex CritSection;

protected:
    void Execute() override;
    // One step of the loop.
    virtual void Work() = 0;

private:
    void SyncStatus();

    std::string StatusText;
};

} // namespace kelvora
