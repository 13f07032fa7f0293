#pragma once
// A step that must not wait, run under a deadline: a step that waits for
// something (a lock, a FIFO's reader) fails its test within seconds instead
// of hanging it until the suite's timeout.
#include <chrono>
#include <functional>

namespace testsupport {

// Runs step on a thread of its own and waits for it until the deadline.  A
// step still running then is let go by release, which frees what it waits
// for, and the result is false.  What step raises is raised here.
[[nodiscard]] bool FinishesWithin(std::chrono::milliseconds deadline, const std::function<void()>& step,
                                  const std::function<void()>& release);

} // namespace testsupport
