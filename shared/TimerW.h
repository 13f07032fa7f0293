#pragma once
// A millisecond stopwatch on the 32-bit tick count, and a wait that keeps the
// window alive by handling the waiting window messages in every pass.  All
// tick arithmetic is modulo 2^32, so a wait across the tick's wrap from
// 4294967295 to 0 ends on time.
#include <cstdint>
#include <functional>

#include "platform/Clock.h"

namespace common {

class tTimer {
public:
    explicit tTimer(platform::Clock& clock) : clock_(clock) {}

    uint32_t StartTick = 0;

    uint32_t TickNow() { return clock_.TickCount(); }
    // Milliseconds from tick A to tick B, modulo 2^32.
    static uint32_t TickDiff(uint32_t A, uint32_t B) { return B - A; }
    void StartTiming() { StartTick = TickNow(); }
    // Ms is a 16-bit count, 0 to 65535; a larger one raises platform::Exception.
    bool HasElapsed(uint32_t Ms);

private:
    platform::Clock& clock_;
};

// What one pass of the wait does besides testing the stopwatch: handle the
// waiting window messages, then sleep about a millisecond.  Tests replace
// both, to count the passes and move a fake tick count on.
struct WaitPump {
    std::function<void()> ProcessMessages;
    std::function<void()> Sleep;
};

// QCoreApplication::processEvents and a 1 ms nanosleep.
WaitPump DefaultWaitPump();

// The unit's state, one per program: GlobalTimer and the wait on it.  It is
// created at program start, before any window, and lives to the end.
class TimerUnit {
public:
    explicit TimerUnit(platform::Clock& clock, WaitPump pump = DefaultWaitPump());

    tTimer GlobalTimer;

    // Returns once at least Ms milliseconds (0 to 65535) have passed; every
    // pass handles the waiting messages and sleeps 1 ms, and at least one pass
    // is made.  GUI thread only.  A handler that waits inside the wait restarts
    // GlobalTimer, so the outer wait then ends Ms after the inner one began.
    void WaitMs(uint32_t Ms);

private:
    WaitPump pump_;
};

} // namespace common
