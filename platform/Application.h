#pragma once
// The application: its title, its error box, handling of waiting messages,
// the program folder, and the main block's message loop around the main
// window (closed on SIGINT and SIGTERM as by its close button).
// Created once by main after the QApplication; tests create their own and
// replace the error box by a recorder, so nothing modal blocks a test.
#include <QCoreApplication>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/Handler.h"

class QWidget;

namespace platform {

class CloseSignals;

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

    // The main block's message loop, the same in both programs: the window
    // is shown from inside the loop (so an error box of its showing runs in
    // it and a close meanwhile can end the program); the close signals that
    // closeSignals caught since the program began, and those that come
    // later, close it as its close button does, once its showing has begun;
    // and the loop ends when the window emits closed, also while an error
    // box is open (quitting ends every nested loop).  quit: how closed is
    // connected to the end of the loop.  Gives the loop's result.
    template <class Window>
    int RunMainWindow(Window& window, void (Window::*closed)(), CloseSignals& closeSignals,
                      Qt::ConnectionType quit = Qt::AutoConnection)
    {
        QObject::connect(&window, closed, QCoreApplication::instance(), &QCoreApplication::quit, quit);
        return RunShown(window, closeSignals);
    }

private:
    int RunShown(QWidget& window, CloseSignals& closeSignals);

    std::string title_;
    ErrorBox errorBox_;
    std::string exeDir_;
};

} // namespace platform
