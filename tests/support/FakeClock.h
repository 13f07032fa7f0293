#pragma once
// A clock the test sets: the local date and time and the tick count move only
// when the test moves them.  Safe to read from another thread (the fake panel
// may run on one).
#include <cstdint>
#include <mutex>

#include "platform/Clock.h"

namespace testsupport {

class FakeClock final : public platform::Clock {
public:
    explicit FakeClock(platform::DateTime now = {2026, 12, 14, 9, 5, 3, 0}, uint32_t tick = 0);

    platform::DateTime Now() override;
    uint32_t TickCount() override;

    void SetNow(const platform::DateTime& now);
    void SetTick(uint32_t tick);
    // Moves the tick count on (modulo 2^32) and the date and time with it.
    void Advance(uint32_t ms);
    // Moves only the tick count.
    void AdvanceTick(uint32_t ms);

private:
    std::mutex mutex_;
    platform::DateTime now_;
    uint32_t tick_;
};

} // namespace testsupport
