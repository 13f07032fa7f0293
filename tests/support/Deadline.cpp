/*
 * Runs step on its own thread through std::async, calls release only when the deadline passes
 * first, then always waits for step through get, which rethrows what step raised.
 */
#include "tests/support/Deadline.h"

#include <future>

namespace testsupport {

bool FinishesWithin(std::chrono::milliseconds deadline, const std::function<void()>& step,
                    const std::function<void()>& release)
{
    std::future<void> running = std::async(std::launch::async, step);
    const bool inTime = running.wait_for(deadline) == std::future_status::ready;
    if (!inTime)
        release();
    running.get();
    return inTime;
}

} // namespace testsupport
