#pragma once
// SIGINT and SIGTERM as a request to close the program's main window, the
// same request as its close button.  Made first thing in main, before any
// file is opened, so that a signal at any moment of the start leads to the
// orderly end: a signal that comes before there is a window to close is kept
// and delivered once the window is there.  After the window has gone the
// signals are still caught (and dropped), so the end in progress runs to its
// end.  Only one object catches the signals at a time; the previous
// handlers come back when it is destroyed.
#include <QPointer>
#include <csignal>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace platform {

class CloseSignals {
public:
    // Catches the signals from now on; raises platform::Exception when
    // another object catches them already.
    CloseSignals();
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // From now on, and for the signals that came before, the signals ask
    // window to close.  Needs the application object; runs in its loop.
    void DeliverTo(QWidget& window);
    // Ends the delivery (before the application object goes); later signals
    // are caught and dropped.
    void StopDelivery();

private:
    void Arrived();

    int pipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    QPointer<QWidget> window_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform
