// The application stand-in: the error box captioned with the title, guarded
// handlers and the program folder.
#include "platform/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"

using platform::Application;

namespace {

// One recorded error box. The defaulted == lets the whole list be compared at once.
struct Box {
    std::string caption, text;
    bool operator==(const Box&) const = default;
};

struct App : ::testing::Test {
    void SetUp() override
    {
        // Makes sure the QApplication exists before the Application is used.
        qttest::App();
        app.SetTitle("Tarnex2");
        app.SetErrorBox([this](const std::string& c, const std::string& t) { boxes.push_back({c, t}); });
    }
    Application app;
    std::vector<Box> boxes;
};

TEST_F(App, AFailureGoesToTheErrorBoxCaptionedWithTheTitle)
{
    // Try returns false when the action throws and boxes the exception's text. It returns true
    // when nothing is thrown.
    EXPECT_FALSE(app.Try([] { throw platform::Exception("Port not open"); }));
    EXPECT_TRUE(app.Try([] {}));
    int ran = 0;
    // Calling the guarded handler runs the action once. A std::runtime_error's text also reaches
    // the box, and nothing propagates out of h().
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
    // A queued call runs only once events are processed.
    QMetaObject::invokeMethod(&app, [&] { ran = true; }, Qt::QueuedConnection);
    app.ProcessMessages();
    EXPECT_TRUE(ran);
}

TEST_F(App, TheProgramFolderIsTheFolderOfTheRunningFile)
{
    // The running file's path comes from the /proc/self/exe link. SetExeDir then overrides the
    // folder.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::ProgramFolder(), self.parent_path().string());
    EXPECT_EQ(app.ExeDir(), self.parent_path().string());
    app.SetExeDir("/tmp/x");
    EXPECT_EQ(app.ExeDir(), "/tmp/x");
}

} // namespace
