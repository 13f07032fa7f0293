// The platform timer's rules: interval 0 does not run, a new interval
// restarts the wait, a disabled timer keeps its interval.
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "tests/platform/QtTestApp.h"

using platform::TTimer;

namespace {

// Each test builds its own timer; Count makes it record the milliseconds since SetUp at every
// tick, so tests compare tick times with clock readings taken when they change the timer.
struct Timer : ::testing::Test {
    void SetUp() override
    {
        qttest::App();
        clock.start();
    }
    QElapsedTimer clock;
    std::vector<qint64> ticks;  // ms since the test began
    void Count(TTimer& t)
    {
        t.OnTimer = [this] { ticks.push_back(clock.elapsed()); };
    }
};

TEST_F(Timer, RunsOnlyEnabledWithAnIntervalAboveZero)
{
    // Only an enabled timer with a positive interval runs; a negative interval still reads back as
    // 0 or more.
    struct Case {
        int interval;
        bool enabled;
        bool runs;
    } cases[] = {{50, true, true}, {50, false, false}, {0, true, false}, {-20, true, false}};
    for (const auto& c : cases) {
        TTimer t(nullptr, "Timer1", c.interval, c.enabled);
        EXPECT_EQ(t.Running(), c.runs) << c.interval << " " << c.enabled;
        EXPECT_GE(t.Interval(), 0);
    }
    TTimer t(nullptr, "Timer1", 0, true);
    Count(t);
    qttest::RunFor(150);
    EXPECT_TRUE(ticks.empty());
    // The timer stayed enabled through the zero interval, so setting a positive interval alone
    // starts it.
    t.SetInterval(30);
    ASSERT_TRUE(qttest::RunUntil([&] { return ticks.size() >= 2; }));
}

TEST_F(Timer, ANewIntervalStartsTheWaitAnew)
{
    TTimer t(nullptr, "Timer1", 200, true);
    Count(t);
    qttest::RunFor(120);
    const qint64 changed = clock.elapsed();
    // The first tick was due at 200 ms; after this change at about 120 ms it comes 300 ms later,
    // near 420 ms, with 5 ms allowed for early firing.
    t.SetInterval(300);
    ASSERT_TRUE(qttest::RunUntil([&] { return !ticks.empty(); }));
    // Not at 200 ms after the start: 300 ms after the change.
    EXPECT_GE(ticks[0] - changed, 295);
}

TEST_F(Timer, TheSameIntervalAgainDoesNotRestartTheWait)
{
    TTimer t(nullptr, "Timer1", 200, true);
    Count(t);
    qttest::RunFor(120);
    // Neither the same value nor enabling an enabled timer restarts the wait, so the tick stays
    // near 200 ms, under 290, instead of about 320.
    t.SetInterval(200);
    t.SetEnabled(true);
    ASSERT_TRUE(qttest::RunUntil([&] { return !ticks.empty(); }));
    EXPECT_LT(ticks[0], 290);
}

TEST_F(Timer, ADisabledTimerKeepsItsIntervalAndEnablingStartsTheWait)
{
    TTimer t(nullptr, "Timer1", 1000, false);
    Count(t);
    // While disabled the new interval is only stored.
    t.SetInterval(100);
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.Interval(), 100);
    qttest::RunFor(150);
    EXPECT_TRUE(ticks.empty());
    const qint64 enabled = clock.elapsed();
    t.SetEnabled(true);
    ASSERT_TRUE(qttest::RunUntil([&] { return !ticks.empty(); }));
    EXPECT_GE(ticks[0] - enabled, 95);
    t.SetEnabled(false);
    const std::size_t n = ticks.size();
    qttest::RunFor(250);
    EXPECT_EQ(ticks.size(), n);
    EXPECT_EQ(t.Interval(), 100);
}

TEST_F(Timer, ZeroPausesAndANonZeroIntervalResumes)
{
    TTimer t(nullptr, "Timer1", 40, true);
    Count(t);
    ASSERT_TRUE(qttest::RunUntil([&] { return ticks.size() >= 1; }));
    // Zero stops the ticks but keeps the timer enabled, so setting 40 later resumes it without
    // SetEnabled.
    t.SetInterval(0);
    EXPECT_TRUE(t.Enabled());
    const std::size_t n = ticks.size();
    qttest::RunFor(150);
    EXPECT_EQ(ticks.size(), n);
    t.SetInterval(40);
    ASSERT_TRUE(qttest::RunUntil([&] { return ticks.size() >= n + 2; }));
}

} // namespace
