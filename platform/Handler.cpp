/*
 * Calls an event handler so that nothing it throws reaches the caller: a std::exception is logged
 * with its message, anything else without one.
 */
#include "platform/Handler.h"

#include <QtGlobal>
#include <exception>

namespace platform {

void InvokeHandler(const Handler& h) noexcept
{
    if (!h)
        return;
    try {
        h();
    } catch (const std::exception& e) {
        qCritical("unhandled failure in an event handler: %s", e.what());
    } catch (...) {
        qCritical("unhandled failure in an event handler");
    }
}

} // namespace platform
