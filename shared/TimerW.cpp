/*
 * Implements the stopwatch check and the wait. WaitMs restarts GlobalTimer, then loops through the
 * pump's message handling and sleep until HasElapsed reports the span. Both check that the span
 * fits 0 to 65535 ms.
 */
#include "shared/TimerW.h"

#include <cerrno>
#include <ctime>
#include <string>

#include <QCoreApplication>

#include "platform/Exception.h"

namespace common {

namespace {

constexpr uint32_t MaxMs = 65535;

void CheckMs(uint32_t Ms)
{
    if (Ms > MaxMs)
        throw platform::Exception("Wait of " + std::to_string(Ms) + " ms is out of range 0..65535");
}

void SleepOneMs()
{
    timespec left{0, 1000000};
    // An interrupted sleep resumes with the time still left, which nanosleep writes into left.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

bool tTimer::HasElapsed(uint32_t Ms)
{
    CheckMs(Ms);
    // The unsigned subtraction wraps. For example, StartTick 4294967290 and a tick of 5 give 11.
    return TickDiff(StartTick, TickNow()) >= Ms;
}

WaitPump DefaultWaitPump()
{
    return {[] { QCoreApplication::processEvents(); }, SleepOneMs};
}

TimerUnit::TimerUnit(platform::Clock& clock, WaitPump pump)
    : GlobalTimer(clock), pump_(std::move(pump))
{
}

void TimerUnit::WaitMs(uint32_t Ms)
{
    CheckMs(Ms);
    GlobalTimer.StartTiming();
    // A do-while loop, so even a wait of 0 handles messages once.
    do {
        // Either pump step may be empty and is then skipped.
        if (pump_.ProcessMessages)
            pump_.ProcessMessages();
        if (pump_.Sleep)
            pump_.Sleep();
    } while (!GlobalTimer.HasElapsed(Ms));
}

} // namespace common
