#include "platform/CloseSignals.h"

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/Exception.h"

namespace platform {

namespace {

// A signal handler can reach nothing but a global, so the write end of the
// self-pipe is the only state kept here; it is set and cleared only by the
// object that installed the handlers.
std::atomic<int> gSignalWriteFd{-1};

extern "C" void OnCloseSignal(int sig)
{
    const int saved = errno;
    const int fd = gSignalWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char c = static_cast<char>(sig);
        [[maybe_unused]] const ssize_t n = ::write(fd, &c, 1);
    }
    errno = saved;
}

} // namespace

CloseSignals::CloseSignals()
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(std::string("Cannot create the signal pipe: ") + std::strerror(errno));
    int expected = -1;
    if (!gSignalWriteFd.compare_exchange_strong(expected, pipe_[1])) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        throw Exception("Another object already catches the close signals");
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &previousInt_);
    ::sigaction(SIGTERM, &sa, &previousTerm_);
}

CloseSignals::~CloseSignals()
{
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    gSignalWriteFd.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void CloseSignals::DeliverTo(QWidget& window)
{
    window_ = &window;
    if (notifier_)
        return;
    // A signal that came before is waiting in the pipe, so the notifier
    // fires for it at the loop's first turn.
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Arrived(); });
}

void CloseSignals::StopDelivery()
{
    notifier_.reset();
    window_ = nullptr;
}

void CloseSignals::Arrived()
{
    char buf[64];
    while (::read(pipe_[0], buf, sizeof buf) > 0) {
    }
    // The same request as the close button: the window's close query and
    // close run, and a close already under way refuses it.
    if (window_)
        window_->close();
}

} // namespace platform
