/*
 * Finds the program folder, routes failures to a replaceable error box, and runs the main loop
 * around a window. Try catches what a handler raises and shows it, and Guard wraps a function in
 * Try, so a failing handler never ends the loop.
 */
#include "platform/Application.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <unistd.h>

#include "platform/CloseSignals.h"
#include "platform/ErrorBox.h"
#include "platform/Exception.h"

namespace platform {

namespace {

void DefaultErrorBox(const std::string& caption, const std::string& text) { CreateErrorBox(caption, text)->exec(); }

} // namespace

std::string ProgramFolder()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink does not add a terminating null, so a result that fills the whole buffer may be cut
    // short and counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        throw Exception(std::string("Cannot read the program's path: ") + std::strerror(errno));
    std::string path(buf, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For example, "/prog" has its slash at 0 and gives "/" rather than an empty folder.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

Application::Application() : errorBox_(DefaultErrorBox) {}

Application::~Application() = default;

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
    // Read once and kept; an empty folder set by SetExeDir is read again here.
    if (exeDir_.empty())
        exeDir_ = ProgramFolder();
    return exeDir_;
}

int Application::RunShown(QWidget& window, CloseSignals& closeSignals)
{
    // Queued, so the window's showing and signal delivery begin only once exec below is running.
    QMetaObject::invokeMethod(
        &window,
        [&window, &closeSignals] {
            closeSignals.DeliverTo(window);
            window.show();
        },
        Qt::QueuedConnection);
    const int rc = QCoreApplication::exec();
    // Runs after the loop ends, so later signals are dropped.
    closeSignals.StopDelivery();
    return rc;
}

} // namespace platform
