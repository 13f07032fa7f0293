// The stopwatch and the message-pumping wait, on a fake tick count that the
// pump moves on one millisecond per sleep.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdint>
#include <ctime>

#include "platform/Exception.h"
#include "shared/TimerW.h"
#include "tests/support/FakeClock.h"

namespace {

using common::tTimer;

struct DiffCase {
    uint32_t a, b, diff;
};

class TickDiff : public ::testing::TestWithParam<DiffCase> {};

TEST_P(TickDiff, IsModulo2To32)
{
    const DiffCase c = GetParam();
    EXPECT_EQ(tTimer::TickDiff(c.a, c.b), c.diff);
}

INSTANTIATE_TEST_SUITE_P(Ticks, TickDiff,
                         ::testing::Values(DiffCase{0, 0, 0}, DiffCase{100, 1100, 1000},
                                           DiffCase{4294967295u, 0, 1},
                                           DiffCase{4294967000u, 704, 1000},
                                           DiffCase{2147483647u, 2147484647u, 1000},
                                           DiffCase{3000000000u, 3000001000u, 1000},
                                           DiffCase{10, 5, 4294967291u}));

TEST(Stopwatch, HasElapsedZeroIsAlwaysTrue)
{
    testsupport::FakeClock clock({}, 5);
    tTimer timer(clock);
    timer.StartTiming();
    EXPECT_TRUE(timer.HasElapsed(0));
    clock.SetTick(4);  // now before the start: a difference of 2^32 - 1
    EXPECT_TRUE(timer.HasElapsed(0));
}

TEST(Stopwatch, HasElapsedCountsFromTheStartAcrossTheWrap)
{
    testsupport::FakeClock clock({}, 4294967290u);
    tTimer timer(clock);
    EXPECT_EQ(timer.StartTick, 0u);
    timer.StartTiming();
    EXPECT_EQ(timer.StartTick, 4294967290u);
    clock.AdvanceTick(9);  // tick is now 3
    EXPECT_FALSE(timer.HasElapsed(10));
    clock.AdvanceTick(1);
    EXPECT_TRUE(timer.HasElapsed(10));
    EXPECT_TRUE(timer.HasElapsed(9));
}

TEST(Stopwatch, MillisecondsBeyondSixteenBitsAreRefused)
{
    testsupport::FakeClock clock;
    tTimer timer(clock);
    EXPECT_NO_THROW(timer.HasElapsed(65535));
    EXPECT_THROW(timer.HasElapsed(65536), platform::Exception);
}

// A pump that counts its passes; each sleep moves the tick count on 1 ms.
struct CountingPump {
    explicit CountingPump(testsupport::FakeClock& c) : clock(c) {}
    testsupport::FakeClock& clock;
    int messagePasses = 0;
    int sleeps = 0;
    std::function<void()> inPass;

    common::WaitPump Pump()
    {
        return {[this] {
                    ++messagePasses;
                    if (inPass)
                        inPass();
                },
                [this] {
                    ++sleeps;
                    clock.AdvanceTick(1);
                }};
    }
};

TEST(WaitMs, ZeroMakesOnePass)
{
    testsupport::FakeClock clock;
    CountingPump counter(clock);
    common::TimerUnit unit(clock, counter.Pump());
    unit.WaitMs(0);
    EXPECT_EQ(counter.messagePasses, 1);
    EXPECT_EQ(counter.sleeps, 1);
}

TEST(WaitMs, OutOfRangeIsRefusedBeforeWaiting)
{
    testsupport::FakeClock clock;
    CountingPump counter(clock);
    common::TimerUnit unit(clock, counter.Pump());
    EXPECT_THROW(unit.WaitMs(65536), platform::Exception);
    EXPECT_EQ(counter.messagePasses, 0);
}

class WaitAt : public ::testing::TestWithParam<uint32_t> {};

// Start ticks at ordinary times, just below and above 2^31 and across the wrap:
// every wait ends after exactly its milliseconds, handling messages each pass.
TEST_P(WaitAt, EndsAfterItsMillisecondsWhateverTheTick)
{
    const uint32_t start = GetParam();
    testsupport::FakeClock clock({}, start);
    CountingPump counter(clock);
    common::TimerUnit unit(clock, counter.Pump());
    unit.WaitMs(1000);
    EXPECT_EQ(counter.sleeps, 1000);
    EXPECT_EQ(counter.messagePasses, 1000);
    EXPECT_EQ(clock.TickCount(), start + 1000u);
    EXPECT_EQ(unit.GlobalTimer.StartTick, start);
}

INSTANTIATE_TEST_SUITE_P(Ticks, WaitAt,
                         ::testing::Values(0u, 123456u, 2147483000u, 2147483648u, 3000000000u,
                                           4294966800u, 4294967295u));

TEST(WaitMs, NestedWaitRestartsTheStopwatch)
{
    testsupport::FakeClock clock;
    CountingPump counter(clock);
    common::TimerUnit unit(clock, counter.Pump());
    uint32_t innerStart = 0;
    bool nested = false;
    counter.inPass = [&] {
        if (counter.messagePasses == 10 && !nested) {
            nested = true;
            innerStart = clock.TickCount();
            unit.WaitMs(50);
            EXPECT_EQ(clock.TickCount(), innerStart + 50);
        }
    };
    unit.WaitMs(100);
    EXPECT_EQ(innerStart, 9u);
    EXPECT_EQ(clock.TickCount(), innerStart + 100);
}

// The default pump on the real clock: the wait lasts its milliseconds and the
// application's waiting events are handled inside it.
TEST(WaitMs, DefaultPumpHandlesEventsAndSleeps)
{
    QCoreApplication& app = *QCoreApplication::instance();
    common::TimerUnit unit(platform::SystemClock());
    bool handled = false;
    QTimer::singleShot(0, &app, [&] { handled = true; });
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    unit.WaitMs(20);
    clock_gettime(CLOCK_MONOTONIC, &after);
    const double ms = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
    EXPECT_TRUE(handled);
    EXPECT_GE(ms, 19.0);  // the tick count is in whole milliseconds
}

} // namespace
