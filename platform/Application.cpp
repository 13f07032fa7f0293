#include "platform/Application.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include "platform/ErrorBox.h"
#include "platform/Exception.h"

namespace platform {

namespace {

// A signal handler can reach nothing but a global, so the write end of the
// self-pipe is the only state kept here; it is set and cleared only
// by the Application that installed the handlers.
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

void DefaultErrorBox(const std::string& caption, const std::string& text) { CreateErrorBox(caption, text)->exec(); }

} // namespace

std::string ProgramFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        throw Exception(std::string("Cannot read the program's path: ") + std::strerror(errno));
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Application::Application() : errorBox_(DefaultErrorBox) {}

Application::~Application()
{
    if (signalsInstalled_) {
        ::sigaction(SIGINT, &previousInt_, nullptr);
        ::sigaction(SIGTERM, &previousTerm_, nullptr);
        gSignalWriteFd.store(-1);
    }
    signalNotifier_.reset();
    for (int fd : signalPipe_) {
        if (fd >= 0)
            ::close(fd);
    }
}

void Application::ShowError(const std::string& text)
{
    if (errorBox_)
        errorBox_(title_, text);
}

bool Application::Try(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowError("Unknown failure");
    }
    return false;
}

Handler Application::Guard(std::function<void()> fn)
{
    return [this, fn = std::move(fn)] { Try(fn); };
}

void Application::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

const std::string& Application::ExeDir()
{
    if (exeDir_.empty())
        exeDir_ = ProgramFolder();
    return exeDir_;
}

void Application::CloseOnSignals(QWidget& window)
{
    signalWindow_ = &window;
    if (signalsInstalled_)
        return;
    if (gSignalWriteFd.load() >= 0)
        throw Exception("Another application object already catches the close signals");
    if (::pipe2(signalPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(std::string("Cannot create the signal pipe: ") + std::strerror(errno));
    gSignalWriteFd.store(signalPipe_[1]);
    signalNotifier_ = std::make_unique<QSocketNotifier>(signalPipe_[0], QSocketNotifier::Read);
    connect(signalNotifier_.get(), &QSocketNotifier::activated, this, [this] { SignalArrived(); });

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &previousInt_);
    ::sigaction(SIGTERM, &sa, &previousTerm_);
    signalsInstalled_ = true;
}

void Application::SignalArrived()
{
    char buf[64];
    while (::read(signalPipe_[0], buf, sizeof buf) > 0) {
    }
    // The same request as the close button: the window's close query and
    // close run, and a close already under way refuses it.
    if (signalWindow_)
        signalWindow_->close();
}

} // namespace platform
