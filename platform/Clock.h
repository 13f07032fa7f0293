#pragma once
// One clock for the whole program: local date and time, and the millisecond
// tick count cut to 32 bits.  Tests install a clock they can set, so a change
// of day, a clock set back and a tick wrap are tested without waiting.
#include <cstdint>

namespace platform {

struct DateTime {
    int year = 2000, month = 1, day = 1;   // calendar date
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const DateTime&) const = default;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime Now() = 0;        // local time
    virtual uint32_t TickCount() = 0;  // CLOCK_MONOTONIC in ms, modulo 2^32
};

// The real clock of the machine.
Clock& SystemClock();

} // namespace platform
