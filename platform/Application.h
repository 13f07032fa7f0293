#pragma once
// The application: its title, its error box, handling of waiting messages,
// the program folder, and closing the main window on SIGINT and SIGTERM.
// Created once by main after the QApplication; tests create their own and
// replace the error box by a recorder, so nothing modal blocks a test.
#include <QObject>
#include <QPointer>
#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/Handler.h"

class QSocketNotifier;
class QWidget;

namespace platform {

// The folder of the running program's file (/proc/self/exe), without a
// trailing '/'.  Raises platform::Exception when it cannot be read.
std::string ProgramFolder();

class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // Shows a failure's text in a message box captioned with the title
    // (platform/ErrorBox: decoded as every shown text, cut to what a screen
    // holds); the box runs a nested message loop until it is confirmed.
    using ErrorBox = std::function<void(const std::string& caption, const std::string& text)>;
    void ShowError(const std::string& text);
    void ShowException(const std::exception& e) { ShowError(e.what()); }
    // Replaces the message box (tests record the texts instead).
    void SetErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

    // Runs fn; a failure it raises goes to the error box.  True when fn
    // returned normally.
    bool Try(const std::function<void()>& fn);
    // fn bound as an event handler whose failures go to the error box.
    Handler Guard(std::function<void()> fn);

    // Handles the messages that are waiting, then returns.
    void ProcessMessages();

    // The program folder: ProgramFolder() unless a test set another.
    const std::string& ExeDir();
    void SetExeDir(std::string dir) { exeDir_ = std::move(dir); }

    // From now on SIGINT and SIGTERM ask window to close, exactly as its
    // close button does.  Only one Application catches the signals at a time;
    // the previous handlers come back when it is destroyed.
    void CloseOnSignals(QWidget& window);

private:
    void SignalArrived();

    std::string title_;
    ErrorBox errorBox_;
    std::string exeDir_;
    QPointer<QWidget> signalWindow_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    int signalPipe_[2] = {-1, -1};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
    bool signalsInstalled_ = false;
};

} // namespace platform
