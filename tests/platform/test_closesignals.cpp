// SIGINT and SIGTERM as the main window's close request, caught from the
// moment the catcher exists, also before there is a window; and the main
// block's message loop around the window that both programs run.
#include "platform/CloseSignals.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <unistd.h>

#include "platform/Application.h"
#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"

using platform::CloseSignals;

namespace {

class Window : public QWidget {
    Q_OBJECT
public:
    int closeRequests = 0;
    int shownAtClose = -1;  // how often the window had been shown at its first close request
    int shows = 0;
    bool refuse = false;

signals:
    void Closed();

protected:
    void showEvent(QShowEvent* e) override
    {
        ++shows;
        QWidget::showEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (closeRequests++ == 0)
            shownAtClose = shows;
        if (refuse) {
            e->ignore();
            return;
        }
        e->accept();
        emit Closed();
    }
};

struct Signals : ::testing::Test, qttest::AppFirst {};

TEST_F(Signals, SigtermAndSigintAskTheWindowToCloseAsItsCloseButtonDoes)
{
    for (int sig : {SIGTERM, SIGINT}) {
        CloseSignals closeSignals;
        Window w;
        w.show();
        closeSignals.DeliverTo(w);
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

TEST_F(Signals, ASignalBeforeThereIsAWindowIsKeptUntilThereIsOne)
{
    CloseSignals closeSignals;
    ::kill(::getpid(), SIGTERM);  // caught: the test program goes on
    Window w;
    w.show();
    closeSignals.DeliverTo(w);
    ASSERT_TRUE(qttest::RunUntil([&] { return w.closeRequests == 1; }));
    qttest::RunFor(50);
    EXPECT_EQ(w.closeRequests, 1);  // one request, not one per turn of the loop
}

TEST_F(Signals, AfterTheDeliveryEndsSignalsAreCaughtAndDropped)
{
    CloseSignals closeSignals;
    Window w;
    w.show();
    closeSignals.DeliverTo(w);
    closeSignals.StopDelivery();
    ::kill(::getpid(), SIGINT);
    qttest::RunFor(50);
    EXPECT_EQ(w.closeRequests, 0);
}

TEST_F(Signals, OneCatcherAtATimeAndTheOldHandlersComeBackWhenItGoes)
{
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        CloseSignals closeSignals;
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
        EXPECT_THROW(CloseSignals second, platform::Exception);
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    CloseSignals again;  // free once more
}

TEST_F(Signals, TheMainLoopShowsTheWindowThenASignalFromBeforeClosesItAndEndsTheLoop)
{
    CloseSignals closeSignals;
    platform::Application app;
    Window w;
    ::kill(::getpid(), SIGTERM);  // while the program is still starting
    // A deadline, so a loop that would not end fails the test instead.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    deadline.start(10000);
    EXPECT_EQ(app.RunMainWindow(w, &Window::Closed, closeSignals), 0);
    EXPECT_EQ(w.shownAtClose, 1);  // shown first: its showing ran before the close
    EXPECT_EQ(w.closeRequests, 1);
}

} // namespace

#include "test_closesignals.moc"
