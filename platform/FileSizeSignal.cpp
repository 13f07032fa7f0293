/*
 * Sets SIGXFSZ to be ignored, with an empty blocked-signal mask during the handler.
 */
#include "platform/FileSizeSignal.h"

#include <csignal>

namespace platform {

void IgnoreFileSizeSignal()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

} // namespace platform
