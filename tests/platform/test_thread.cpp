// The synchronous hand-over to the GUI thread and the worker thread's life:
// created suspended, cooperative suspension, termination, waiting for the end
// while the worker waits for the GUI thread.
#include "platform/SyncCall.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"

namespace {

struct HandOver : ::testing::Test, qttest::AppFirst {
    platform::SyncCall sync;
    std::thread::id gui = std::this_thread::get_id();
};

TEST_F(HandOver, RunsAtOnceOnTheGuiThread)
{
    bool ran = false;
    sync.Run([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(sync.OnGuiThread());
}

TEST_F(HandOver, RunsOnTheGuiThreadAndWaitsForIt)
{
    std::thread::id ranOn;
    int value = 0;
    int seenAfter = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_FALSE(sync.OnGuiThread());
        sync.Run([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        seenAfter = value;
        done = true;
    });
    ASSERT_TRUE(qttest::RunUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, gui);
    EXPECT_EQ(seenAfter, 42);
}

TEST_F(HandOver, RaisesAgainInTheCallerWhatTheRoutineRaised)
{
    std::string platformText, otherText;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            sync.Run([] { throw platform::Exception("nope"); });
        } catch (const platform::Exception& e) {
            platformText = e.what();
        }
        try {
            sync.Run([] { throw std::out_of_range("range"); });
        } catch (const std::out_of_range& e) {
            otherText = e.what();
        }
        done = true;
    });
    ASSERT_TRUE(qttest::RunUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(platformText, "nope");
    EXPECT_EQ(otherText, "range");
}

TEST_F(HandOver, WaitingOnTheGuiThreadRunsTheHandOvers)
{
    std::atomic<bool> done{false};
    int runs = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            sync.Run([&] { ++runs; });
        done = true;
        sync.Wake();
    });
    // No event loop runs here: only the wait itself serves the worker.
    sync.WaitUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(runs, 3);
}

// A body that counts its steps and hands each one over to the GUI thread.
class Stepper : public platform::TThread {
public:
    ~Stepper() override { TerminateAndWait(); }
    std::atomic<int> steps{0};
    int handedOver = 0;  // GUI thread

protected:
    void Execute() override
    {
        while (!Terminated()) {
            ++steps;
            Synchronize([this] { ++handedOver; });
            SuspendPoint();
        }
    }
};

struct Thread : ::testing::Test, qttest::AppFirst {};

TEST_F(Thread, CreatedSuspendedAndStartedByResume)
{
    Stepper t;
    EXPECT_TRUE(t.Suspended());
    qttest::RunFor(30);
    EXPECT_EQ(t.steps, 0);
    t.Resume();
    EXPECT_FALSE(t.Suspended());
    ASSERT_TRUE(qttest::RunUntil([&] { return t.handedOver >= 3; }));
}

TEST_F(Thread, SuspendReturnsWithTheBodyStopped)
{
    Stepper t;
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.steps >= 2; }));
    // The body waits for the GUI thread at every step; Suspend serves it.
    t.Suspend();
    EXPECT_TRUE(t.Suspended());
    int stopped = t.steps;
    qttest::RunFor(50);
    EXPECT_EQ(t.steps, stopped);
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.steps >= stopped + 2; }));
}

TEST_F(Thread, TerminateEndsTheBodyAndWaitForServesItsHandOvers)
{
    Stepper t;
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.steps >= 2; }));
    t.Terminate();
    t.WaitFor();  // no event loop here: the wait serves the hand-overs
    EXPECT_TRUE(t.Finished());
    EXPECT_FALSE(t.Suspended());
    int last = t.steps;
    t.Resume();
    qttest::RunFor(30);
    EXPECT_EQ(t.steps, last);
}

TEST_F(Thread, NeverStartedThreadIsNeverRun)
{
    auto t = std::make_unique<Stepper>();
    t->WaitFor();
    EXPECT_FALSE(t->Finished());
    t->Terminate();
    t.reset();  // returns at once: no body to wait for
}

TEST_F(Thread, SuspendedThreadEndsWhenTerminated)
{
    Stepper t;
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.steps >= 1; }));
    t.Suspend();
    t.Terminate();
    t.WaitFor();
    EXPECT_TRUE(t.Finished());
}

} // namespace
