/*
 * Each member takes mutex_, so another thread can read the clock while the test moves it; Advance
 * moves now_ along with tick_, AdvanceTick only tick_.
 */
#include "tests/support/FakeClock.h"

#include <QDateTime>

namespace testsupport {

FakeClock::FakeClock(platform::DateTime now, uint32_t tick) : now_(now), tick_(tick) {}

platform::DateTime FakeClock::Now()
{
    std::lock_guard lock(mutex_);
    return now_;
}

uint32_t FakeClock::TickCount()
{
    std::lock_guard lock(mutex_);
    return tick_;
}

void FakeClock::SetNow(const platform::DateTime& now)
{
    std::lock_guard lock(mutex_);
    now_ = now;
}

void FakeClock::SetTick(uint32_t tick)
{
    std::lock_guard lock(mutex_);
    tick_ = tick;
}

void FakeClock::AdvanceTick(uint32_t ms)
{
    std::lock_guard lock(mutex_);
    // Unsigned wrap: 4294967290 + 9 gives 3.
    tick_ += ms;
}

void FakeClock::Advance(uint32_t ms)
{
    std::lock_guard lock(mutex_);
    tick_ += ms;
    // UTC keeps the arithmetic free of the machine's daylight saving changes.
    const QDateTime at(QDate(now_.year, now_.month, now_.day),
                       QTime(now_.hour, now_.minute, now_.second, now_.msec), Qt::UTC);
    // Carries across fields: 23:59:59.500 plus 1000 ms becomes 00:00:00.500 of the next day.
    const QDateTime later = at.addMSecs(ms);
    const QDate d = later.date();
    const QTime t = later.time();
    now_ = {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}

} // namespace testsupport
