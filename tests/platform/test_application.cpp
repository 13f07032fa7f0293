// The application stand-in: the error box captioned with the title, guarded
// handlers, the program folder, and SIGINT/SIGTERM closing the main window
// as its close button does.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"

using platform::Application;

namespace {

struct Box {
    std::string caption, text;
    bool operator==(const Box&) const = default;
};

struct App : ::testing::Test {
    void SetUp() override
    {
        qttest::App();
        app.SetTitle("Tarnex2");
        app.SetErrorBox([this](const std::string& c, const std::string& t) { boxes.push_back({c, t}); });
    }
    Application app;
    std::vector<Box> boxes;
};

TEST_F(App, AFailureGoesToTheErrorBoxCaptionedWithTheTitle)
{
    EXPECT_FALSE(app.Try([] { throw platform::Exception("Port not open"); }));
    EXPECT_TRUE(app.Try([] {}));
    int ran = 0;
    platform::Handler h = app.Guard([&] {
        ++ran;
        throw std::runtime_error("second");
    });
    h();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(boxes, (std::vector<Box>{{"Tarnex2", "Port not open"}, {"Tarnex2", "second"}}));
}

TEST_F(App, ProcessMessagesHandlesWhatIsWaiting)
{
    bool ran = false;
    QMetaObject::invokeMethod(&app, [&] { ran = true; }, Qt::QueuedConnection);
    app.ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST_F(App, TheProgramFolderIsTheFolderOfTheRunningFile)
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::ProgramFolder(), self.parent_path().string());
    EXPECT_EQ(app.ExeDir(), self.parent_path().string());
    app.SetExeDir("/tmp/x");
    EXPECT_EQ(app.ExeDir(), "/tmp/x");
}

class Window : public QWidget {
public:
    int closeRequests = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closeRequests;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};

TEST_F(App, SigtermAndSigintAskTheWindowToCloseAsItsCloseButtonDoes)
{
    for (int sig : {SIGTERM, SIGINT}) {
        Window w;
        w.show();
        app.CloseOnSignals(w);
        w.refuse = true;
        ::kill(::getpid(), sig);
        ASSERT_TRUE(qttest::RunUntil([&] { return w.closeRequests == 1; })) << sig;
        EXPECT_TRUE(w.isVisible());  // a refused close leaves the window open
        w.refuse = false;
        ::kill(::getpid(), sig);
        ASSERT_TRUE(qttest::RunUntil([&] { return w.closeRequests == 2; })) << sig;
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(App, TheOldSignalHandlersComeBackWhenTheApplicationGoes)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        Application other;
        Window w;
        other.CloseOnSignals(w);
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
        Application third;
        EXPECT_THROW(third.CloseOnSignals(w), platform::Exception);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
