#include "platform/Clock.h"

#include <ctime>

namespace platform {

namespace {

class MachineClock final : public Clock {
public:
    DateTime Now() override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour,        local.tm_min,     local.tm_sec,
                static_cast<int>(ts.tv_nsec / 1000000)};
    }

    uint32_t TickCount() override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                            static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<uint32_t>(ms);  // wraps like the 32-bit tick count
    }
};

} // namespace

Clock& SystemClock()
{
    // No state of its own: every call reads the machine's clocks.
    static MachineClock clock;
    return clock;
}

} // namespace platform
