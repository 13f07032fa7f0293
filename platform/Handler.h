#pragma once
// Event handlers of controls and timers: a routine bound to an object, as
// the windows bind them.  A failure must never unwind into Qt's event
// dispatch, so every control calls its handlers through InvokeHandler.  The
// windows bind handlers through Application::Guard, which shows a failure in
// the error box; InvokeHandler only catches what an unguarded handler lets
// escape, and logs it.
#include <functional>

namespace platform {

using Handler = std::function<void()>;

// Calls h when it is set; nothing it raises leaves this call.
void InvokeHandler(const Handler& h) noexcept;

} // namespace platform
