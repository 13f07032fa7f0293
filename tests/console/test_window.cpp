// The console window offscreen: its layout, the showing's steps, the poll
// loop, the receive event, the buttons' frames on the wire and the close.
// The serial port is a pseudo-terminal the test holds; the program folder a
// temporary folder; the error box a recorder.
#include "console/UServisMorv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/AwaitShowing.h"
#include "tests/support/PanelFrames.h"
#include "tests/support/ShowingBoxes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempFolder.h"

using kelvora::Program;
using kelvora::TForm1;
using testsupport::Bytes;
using testsupport::ReceivedCommand;

namespace {

// Local time set by the test; the tick count is the machine's, so the
// close's one-second wait and the timers run in real time.
class TestClock final : public platform::Clock {
public:
    platform::DateTime Now() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const platform::DateTime t = now_;
        if (secondPerRead_)
            now_.second = (now_.second + 1) % 60;
        return t;
    }
    // Every read moves the time on by a second (within the minute), so the
    // stamps tell the order of the writes.
    void SecondPerRead(bool on)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        secondPerRead_ = on;
    }
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void SetNow(const platform::DateTime& now)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        now_ = now;
    }

private:
    std::mutex mutex_;
    platform::DateTime now_{2026, 12, 14, 9, 5, 3, 0};
    bool secondPerRead_ = false;
};

// The panel's end of a pseudo-terminal.  The slave side is kept open in raw
// mode, so the master never reads a hang-up while the console's port is shut.
class Pty {
public:
    Pty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw platform::Exception("no pseudo-terminal");
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~Pty()
    {
        ::close(slave_);
        ::close(master_);
    }
    const std::string& Path() const { return path_; }
    void Write(const Bytes& b) const { ASSERT_EQ(::write(master_, b.data(), b.size()), ssize_t(b.size())); }
    Bytes Read() const
    {
        Bytes out;
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

struct Frame {
    qint64 ms;  // arrival, since the fixture began
    ReceivedCommand cmd;
};

struct Window : ::testing::Test, qttest::AppFirst, testsupport::TempFolder {
    TestClock clock;
    Pty pty;
    platform::Application app;
    std::vector<std::string> boxes;
    std::unique_ptr<Program> program;
    std::unique_ptr<TForm1> form;
    QElapsedTimer elapsed;
    qint64 showingFrom = 0, shownAt = 0;
    testsupport::CommandReader reader;
    std::vector<Frame> frames;

    void SetUp() override
    {
        elapsed.start();
        app.SetTitle("Tarnex2");
        app.SetExeDir(Dir());
        app.SetErrorBox([this](const std::string& caption, const std::string& text) {
            EXPECT_EQ(caption, "Tarnex2");
            boxes.push_back(text);
        });
    }
    void TearDown() override
    {
        form.reset();
        program.reset();
    }

    // Settings that point the console at the test's pty on the serial transport.
    void UsePty(bool udp = false)
    {
        WriteFile("VZ2.ini", std::string("[General]\r\nUDP=") + (udp ? "1" : "0") + "\r\n");
        WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + pty.Path() + "\r\n");
    }
    void Create()
    {
        program = std::make_unique<Program>(clock, Dir());
        form = std::make_unique<TForm1>(app, *program);
    }
    // Shows the window and runs the message loop until its showing has run;
    // showingFrom and shownAt are when the showing began and ended.
    void Show()
    {
        if (!form)
            Create();
        form->OnShow = [this, showing = form->OnShow] {
            showingFrom = elapsed.elapsed();
            showing();
            shownAt = elapsed.elapsed();
        };
        ASSERT_TRUE(testsupport::ShowAndAwaitShowing(*form));
    }
    void Pump()
    {
        for (uint8_t b : pty.Read()) {
            if (auto c = reader.Feed(b))
                frames.push_back({elapsed.elapsed(), *c});
        }
    }
    std::size_t Count(char letter) const
    {
        std::size_t n = 0;
        for (const auto& f : frames)
            n += f.cmd.letter == static_cast<uint8_t>(letter);
        return n;
    }
    bool WaitFrames(std::size_t n, int deadlineMs = 5000)
    {
        return qttest::RunUntil(
            [&] {
                Pump();
                return frames.size() >= n;
            },
            deadlineMs);
    }
    void RunFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            Pump();
        }
    }
    void Reply(const Bytes& body) const { pty.Write(testsupport::FrameReply(body)); }
};

// ---- the window as designed ---------------------------------------------------

TEST_F(Window, CaptionClientAreaAndPagesInTabOrder)
{
    Create();
    EXPECT_EQ(form->windowTitle().toStdString(), "TARNEX  v2.1");
    EXPECT_EQ(form->size(), QSize(1012, 619));
    const char* pages[][2] = {{"Master", "Master"},       {"TabSheet2", "Communication"}, {"TabSheet3", "Chart"},
                              {"TabSheetSl1", "Slave 1"}, {"TabSheetSl2", "Slave2"},      {"TabSheetSl3", "Slave3"},
                              {"TabSheetSl4", "Slave4"}};
    ASSERT_EQ(form->PageControl1->PageCount(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(form->PageControl1->Page(i)->objectName().toStdString(), pages[i][0]);
        EXPECT_EQ(form->PageControl1->Page(i)->Caption(), pages[i][1]);
        EXPECT_TRUE(form->PageControl1->Page(i)->TabVisible());
    }
    EXPECT_EQ(form->PageControl1->ActivePage(), form->TabSheet2);
    form->show();
    EXPECT_EQ(form->PageControl1->geometry(), form->rect());
    EXPECT_EQ(form->Panel1->height(), 170);
    EXPECT_EQ(form->Memo1->geometry().top(), form->Panel1->geometry().bottom() + 1);
    EXPECT_EQ(form->Memo1->geometry().bottom(), form->TabSheet2->rect().bottom());
}

struct ControlRow {
    const char* name;
    const char* caption;  // nullptr: none to check
    QRect place;
    bool visible;
    bool enabled;
};

TEST_F(Window, CommunicationPageControlsAsDesigned)
{
    Create();
    // Before the showing.
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1000);
    EXPECT_EQ(form->Memo1->LineCount(), 0);
    EXPECT_FALSE(form->CheckBoxUDP->Checked());
    EXPECT_EQ(form->SpinEditAdr->Value(), 0);
    EXPECT_EQ(form->SpinEditRefresh->Value(), 1000);
    EXPECT_EQ(form->SpinEditSlave->Value(), 0);
    EXPECT_EQ(form->EditIP->Text(), "127.0.0.2");
    form->show();
    const ControlRow rows[] = {
        {"Button1", "Init", {28, 25, 75, 25}, true, true},
        {"ButtonStop", "Stop", {129, 25, 75, 25}, true, true},
        {"Button2", "Clear", {233, 25, 75, 25}, true, true},
        {"SpinEditAdr", nullptr, {440, 25, 81, 26}, true, true},
        {"Button5", "Com settings", {758, 25, 115, 25}, true, true},
        {"ButtonSetTime", "Set time", {28, 70, 75, 25}, true, true},
        {"Button8", "Get events", {130, 70, 129, 25}, false, true},
        {"ButtonVerse", "Software version", {758, 70, 115, 25}, true, true},
        {"SpinEditRefresh", nullptr, {447, 120, 74, 26}, true, true},
        {"EditIP", nullptr, {761, 120, 112, 24}, true, false},
        {"Button7", "Get samp.", {28, 120, 75, 25}, false, true},
        {"ButtonSetSlave", "Set slaves", {129, 120, 130, 25}, true, true},
        {"SpinEditSlave", nullptr, {281, 120, 48, 26}, true, true},
        {"CheckBoxUDP", "UDP", {604, 124, 97, 17}, true, true},
    };
    for (const auto& r : rows) {
        auto* w = form->Panel1->findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->geometry(), r.place) << r.name;
        EXPECT_EQ(w->isVisible(), r.visible) << r.name;
        EXPECT_EQ(w->isEnabled(), r.enabled) << r.name;
        if (r.caption) {
            const QString text = w->property("text").toString();
            EXPECT_EQ(text.toStdString(), r.caption) << r.name;
        }
    }
    // Labels above their controls.
    const std::pair<platform::TLabel*, QWidget*> labels[] = {{form->LabelAdr, form->SpinEditAdr},
                                                             {form->LabelRefresh, form->SpinEditRefresh},
                                                             {form->LabelIP, form->EditIP}};
    const char* texts[] = {"Address", "Refresh", "IP address"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i].first->Caption(), texts[i]);
        EXPECT_LE(labels[i].first->geometry().bottom(), labels[i].second->y());
        EXPECT_EQ(labels[i].first->x(), labels[i].second->x());
    }
    // Ranges.
    EXPECT_EQ(form->SpinEditRefresh->MinValue(), 100);
    EXPECT_EQ(form->SpinEditRefresh->MaxValue(), 10000);
    EXPECT_EQ(form->SpinEditSlave->MinValue(), 0);
    EXPECT_EQ(form->SpinEditSlave->MaxValue(), 4);
    EXPECT_EQ(form->SpinEditAdr->MinValue(), 0);
    EXPECT_EQ(form->SpinEditAdr->MaxValue(), 0);
    EXPECT_EQ(form->ComPort1->objectName(), "ComPort1");
    EXPECT_EQ(form->ComPort1->Settings(), platform::ComSettings{});
    // The components in creation order, the page control first.
    EXPECT_EQ(form->Components.Component(0), form->PageControl1);
    EXPECT_NE(std::find(form->Components.All().begin(), form->Components.All().end(), form->Timer1),
              form->Components.All().end());
}

// ---- showing ------------------------------------------------------------------

TEST_F(Window, FirstStartInAnEmptyFolder)
{
    // COM5 is no device here: the showing ends at the port's open.
    Show();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("Zaznam.BIN"))));
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("COM5"), std::string::npos) << boxes[0];
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ComPort1->Connected());
    // The steps before the port's open have run.
    ASSERT_GE(form->Memo1->LineCount(), 1);
    EXPECT_EQ(form->Memo1->Line(0), "Start Komunikace");
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 1000);
    EXPECT_EQ(form->SpinEditAdr->Value(), 2);
    EXPECT_TRUE(form->CheckBoxUDP->Checked());
    EXPECT_EQ(form->EditIP->Text(), "127.0.0.2");
    EXPECT_FALSE(form->EditIP->isEnabled());
    EXPECT_EQ(form->SpinEditRefresh->Value(), 1000);
    EXPECT_EQ(form->SpinEditSlave->Value(), 0);
    ASSERT_NE(form->IniFile(), nullptr);

    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->IniFile(), nullptr);
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_EQ(ReadFile("VZ2.ini"), "[General]\r\nAdr=2\r\nUDP=1\r\nIP=127.0.0.2\r\n");
    EXPECT_EQ(ReadFile("ComPort.ini"),
              "[ComPort1]\r\nPort=COM5\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
              "FlowControl=None\r\n");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Window, TheShowingsErrorBoxComesOverAPaintedWindow)
{
    // COM5 is no device here: the showing ends at the port's open.
    Create();
    const std::vector<testsupport::BoxSeen> seen = testsupport::ShowAndRecordBoxes(*form, app);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].text.find("COM5"), std::string::npos) << seen[0].text;
    EXPECT_GT(seen[0].paintsBefore, 0);
    // The steps before the failing one have run, the one after it has not.
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(form->CheckBoxUDP->Checked());
    EXPECT_FALSE(form->ComPort1->Connected());
}

TEST_F(Window, ACloseBeforeTheShowingRanDropsTheShowing)
{
    // A close request (a signal at start) that comes before the window's
    // first paint: the close runs, the showing never does.
    UsePty();
    Create();
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    qttest::RunFor(100);
    EXPECT_FALSE(form->ShowingDone());
    EXPECT_EQ(form->Memo1->LineCount(), 0);
    EXPECT_FALSE(form->ComPort1->Connected());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(ReadFile("VZ2.ini"), "[General]\r\nUDP=0\r\n");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(Window, SettingsAreReadWhenShownAndStoredWhenClosed)
{
    WriteFile("VZ2.ini", "[general]\r\nadr=$10\r\nudp=0\r\nip=127.1.2.3\r\n");
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + pty.Path() + "\r\nBaudRate=9600\r\n");
    Show();
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_TRUE(form->ComPort1->Connected());
    EXPECT_EQ(form->SpinEditAdr->Value(), 16);
    EXPECT_FALSE(form->CheckBoxUDP->Checked());
    EXPECT_EQ(form->EditIP->Text(), "127.1.2.3");
    // Disabled at start even with UDP off; the box's clicks enable it.
    EXPECT_FALSE(form->EditIP->isEnabled());
    form->CheckBoxUDP->SetChecked(true);
    form->CheckBoxUDP->SetChecked(false);
    EXPECT_TRUE(form->EditIP->isEnabled());

    form->SpinEditAdr->SetValue(7);
    form->EditIP->SetText("127.0.0.9");
    platform::ComSettings s = form->ComPort1->Settings();
    s.Baud = platform::BaudRate::Custom;
    s.CustomBaudRate = 250000;
    form->ComPort1->SetSettings(s);
    form->close();
    platform::IniFile vz2(Path("VZ2.ini"));
    EXPECT_EQ(vz2.ReadString("General", "Adr", ""), "7");
    EXPECT_EQ(vz2.ReadString("General", "UDP", ""), "0");
    EXPECT_EQ(vz2.ReadString("General", "IP", ""), "127.0.0.9");
    platform::IniFile com(Path("ComPort.ini"));
    EXPECT_EQ(com.ReadString("ComPort1", "Port", ""), pty.Path());
    EXPECT_EQ(com.ReadString("ComPort1", "BaudRate", ""), "Custom");
    EXPECT_EQ(com.ReadString("ComPort1", "CustomBaudRate", ""), "250000");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, RecordFileOpensAtItsEndOrTheWindowComesWithoutIt)
{
    WriteFile("Zaznam.BIN", std::string(170, 'x'));  // two whole records and a part
    Create();
    EXPECT_TRUE(form->ZaznamFile.IsOpen());
    EXPECT_EQ(form->ZaznamFile.Position(), 2u);
    form.reset();
    program.reset();
    EXPECT_EQ(ReadFile("Zaznam.BIN").size(), 170u);

    ASSERT_TRUE(ReplaceByFolder("Zaznam.BIN"));  // cannot be opened or created
    UsePty();
    Show();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    EXPECT_TRUE(form->ComPort1->Connected());  // the showing ran through
    form->close();
    EXPECT_EQ(boxes.size(), 1u);  // the close skips the record file
    EXPECT_NE(ReadFile("VZ2.ini"), "<missing>");
}

// ---- polling ------------------------------------------------------------------

TEST_F(Window, FirstPollASecondAfterShowingThenAtTheRefreshValue)
{
    UsePty();
    Show();
    ASSERT_TRUE(boxes.empty()) << boxes[0];
    ASSERT_TRUE(WaitFrames(1, 3000));
    // The poll timer is armed inside the showing, and its later steps (the
    // port, the UDP link) take longer on a busy machine: not before a second
    // from the showing's start, not much later than a second after its end.
    EXPECT_GE(frames[0].ms - showingFrom, 1000);
    EXPECT_LT(frames[0].ms - shownAt, 1400);
    EXPECT_EQ(frames[0].cmd.wire, (Bytes{0xAA, 0x01, 0x30, 0x41, 0x71, 0xAA, 0x02}));
    EXPECT_FALSE(form->PollBusy);
    EXPECT_TRUE(form->Timer1->Enabled());

    // The value that holds when a poll has been sent sets the next interval.
    form->SpinEditRefresh->SetValue(300);
    ASSERT_TRUE(WaitFrames(3, 4000));
    const qint64 gap = frames[2].ms - frames[1].ms;
    EXPECT_GE(gap, 290);
    EXPECT_LT(gap, 700);
    EXPECT_EQ(Count('A'), frames.size());
}

TEST_F(Window, ATickWhilePollBusyDoesNothing)
{
    UsePty();
    Show();
    form->PollBusy = true;
    form->Timer1Timer();
    RunFor(100);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(form->Timer1->Enabled());
    form->PollBusy = false;
    form->Timer1Timer();
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(frames[0].cmd.letter, 'A');
}

TEST_F(Window, RefreshValueZeroPausesNegativeToo)
{
    UsePty();
    Show();
    struct Case {
        const char* typed;
        int interval;
        bool running;
    } cases[] = {{"0", 0, false}, {"1000", 1000, true}, {"50", 50, true}, {"-5", 0, false}, {"", 100, true}};
    for (const auto& c : cases) {
        form->SpinEditRefresh->SetText(c.typed);
        EXPECT_EQ(form->Timer1->Interval(), c.interval) << "'" << c.typed << "'";
        EXPECT_EQ(form->Timer1->Running(), c.running) << "'" << c.typed << "'";
    }
    // Paused: no poll comes.
    form->SpinEditRefresh->SetText("0");
    RunFor(1300);
    EXPECT_TRUE(frames.empty());
    form->SpinEditRefresh->SetText("200");
    ASSERT_TRUE(WaitFrames(1, 1000));
}

TEST_F(Window, AFailedPollStopsPollingForTheRestOfTheRun)
{
    UsePty();
    Show();
    form->SpinEditRefresh->SetValue(100);
    ASSERT_TRUE(WaitFrames(1, 3000));
    form->ButtonStop->click();
    EXPECT_FALSE(form->ComPort1->Connected());
    ASSERT_TRUE(qttest::RunUntil([&] { return !boxes.empty(); }, 2000));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(form->PollBusy);
    EXPECT_FALSE(form->Timer1->Enabled());

    // "Init" opens the port again, the refresh value changes: no poll follows.
    form->Button1->click();
    EXPECT_TRUE(form->ComPort1->Connected());
    form->SpinEditRefresh->SetValue(150);
    frames.clear();
    RunFor(600);
    EXPECT_EQ(Count('A'), 0u);
    EXPECT_EQ(boxes.size(), 1u);
    // Button commands still go out.
    form->ButtonVerse->click();
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(frames[0].cmd.letter, 'V');
}

TEST_F(Window, APollOnTheUdpTransportWithoutAUdpLinkStopsPolling)
{
    UsePty(true);
    Show();
    ASSERT_TRUE(boxes.empty());
    form->SpinEditRefresh->SetValue(100);
    ASSERT_TRUE(qttest::RunUntil([&] { return !boxes.empty(); }, 3000));
    EXPECT_EQ(boxes[0], "The UDP link is not started");
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(form->PollBusy);
    // Unchecking the box sends the next command to the serial port.
    form->CheckBoxUDP->SetChecked(false);
    form->ButtonVerse->click();
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(frames[0].cmd.letter, 'V');
    EXPECT_EQ(Count('A'), 0u);
}

// ---- reception ----------------------------------------------------------------

TEST_F(Window, TheReceiveEventFeedsExactlyTheBytesRead)
{
    UsePty();
    Show();
    // The event announces more bytes than it can read.
    form->ComPort1->OnRxChar = [this](int count) { form->ComPort1RxChar(count + 4); };
    pty.Write({0xAA, 0x03, 0x30, 0x56, 0x41, 0x42});
    ASSERT_TRUE(qttest::RunUntil([&] { return program->Link.RxCount >= 4; }));
    RunFor(50);
    EXPECT_EQ(program->Link.RxState, kelvora::TRxState::rsData);
    EXPECT_EQ(program->Link.RxCount, 4);
    EXPECT_EQ(Bytes(program->Link.RxBuf.begin(), program->Link.RxBuf.begin() + 4), (Bytes{0x30, 0x56, 0x41, 0x42}));

    // The rest of the frame, split over events, ends the reply.
    pty.Write({0x00});
    RunFor(30);
    const int before = form->Memo1->LineCount();
    const Bytes rest = {uint8_t(0x30 + 0x56 + 0x41 + 0x42), 0xAA, 0x02};
    pty.Write(rest);
    ASSERT_TRUE(qttest::RunUntil([&] { return form->Memo1->LineCount() > before; }));
    EXPECT_EQ(form->Memo1->Line(form->Memo1->LineCount() - 1), "Verse=AB");
}

TEST_F(Window, TheCommunicationPageAfterADownload)
{
    UsePty();
    testsupport::PanelModel model;
    model.ringEnd = 2;
    model.version = "2.1";
    Show();
    // The status reply asks for event 0; each event asked for is answered.
    Reply(testsupport::StatusBody(model));
    const testsupport::PanelEvent events[] = {{model.masterId, 5, 1, 2, testsupport::PanelTimeOf(2026, 12, 14, 8, 0, 0)},
                                              {model.masterId, 12, 0, 1, testsupport::PanelTimeOf(2026, 12, 14, 8, 30, 0)}};
    for (uint16_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(qttest::RunUntil([&] {
            Pump();
            return Count('G') > i;
        })) << i;
        Reply(testsupport::EventBody(model, i, events[i]));
        ASSERT_TRUE(qttest::RunUntil([&] { return program->Link.EventIndex == i + 1; })) << i;
        Reply(testsupport::StatusBody(model));
    }
    Reply(testsupport::VersionBody(model));
    ASSERT_TRUE(qttest::RunUntil([&] { return form->Memo1->Line(form->Memo1->LineCount() - 1) == "Verse=2.1"; }));
    int eventLines = 0;
    for (int i = 0; i < form->Memo1->LineCount(); ++i)
        eventLines += form->Memo1->Line(i).rfind("ind=", 0) == 0;
    EXPECT_EQ(eventLines, 2);
    EXPECT_TRUE(form->grab().save(QStringLiteral(KELVORA_BINARY_DIR "/page-communication-download.png")));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// ---- buttons --------------------------------------------------------------------

struct ButtonCase {
    const char* button;
    Bytes wire;
};

TEST_F(Window, ButtonsSendTheirFrames)
{
    UsePty();
    clock.SetNow({2026, 12, 31, 23, 59, 59, 0});
    Show();
    form->SpinEditSlave->SetValue(3);
    const uint8_t timeSum = uint8_t(0x30 + 0x54 + 0x3B + 0x3B + 0x17 + 0x1F + 0x0C + 0x1A);
    const ButtonCase cases[] = {
        {"ButtonSetSlave", {0xAA, 0x01, 0x30, 0x53, 0x03, 0x86, 0xAA, 0x02}},
        {"ButtonSetTime", {0xAA, 0x01, 0x30, 0x54, 0x3B, 0x3B, 0x17, 0x1F, 0x0C, 0x1A, timeSum, 0xAA, 0x02}},
        {"ButtonVerse", {0xAA, 0x01, 0x30, 0x56, 0x86, 0xAA, 0x02}},
        {"Button7", {0xAA, 0x01, 0x30, 0x55, 0x85, 0xAA, 0x02}},
        {"Button8", {0xAA, 0x01, 0x30, 0x47, 0x96, 0x00, 0x0D, 0xAA, 0x02}},
    };
    for (const auto& c : cases) {
        frames.clear();
        auto* b = form->findChild<platform::TButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr) << c.button;
        if (b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton);
        else
            b->click();
        ASSERT_TRUE(WaitFrames(1)) << c.button;
        EXPECT_EQ(frames[0].cmd.wire, c.wire) << c.button;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, ButtonFailuresGoToTheErrorBoxAndPollingGoesOn)
{
    UsePty();
    clock.SetNow({2256, 1, 1, 0, 0, 0, 0});
    Show();
    form->ButtonSetTime->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("2256"), std::string::npos);
    form->ButtonStop->click();
    form->ButtonVerse->click();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_FALSE(form->PollBusy);
    form->Button1->click();
    RunFor(50);
    EXPECT_TRUE(frames.empty());
}

TEST_F(Window, SetSlavesTakesTheValueBroughtIntoRangeByTheFocusExit)
{
    UsePty();
    Show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->SpinEditSlave->setFocus();
    form->SpinEditSlave->SetText("9");
    QTest::mouseClick(form->ButtonSetSlave, Qt::LeftButton);
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(frames[0].cmd.data, (Bytes{4}));
    EXPECT_EQ(form->SpinEditSlave->Text(), "4");
}

TEST_F(Window, ClearEmptiesTheMemo)
{
    UsePty();
    Show();
    ASSERT_GT(form->Memo1->LineCount(), 0);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(form->Memo1->LineCount(), 0);
}

// ---- close ------------------------------------------------------------------------

TEST_F(Window, CloseWaitsASecondHandlingRepliesThenEndsReception)
{
    UsePty();
    testsupport::PanelModel model;
    model.ringEnd = 3;
    Show();
    // A status reply registers the panel and asks for event 0.
    Reply(testsupport::StatusBody(model));
    ASSERT_TRUE(WaitFrames(1));
    ASSERT_EQ(frames[0].cmd.letter, 'G');
    EXPECT_EQ(program->Link.EventIndex, 0);
    frames.clear();

    testsupport::PanelEvent ev;
    ev.time = testsupport::PanelTimeOf(2026, 12, 14, 8, 0, 0);
    QTimer::singleShot(300, [&] { Reply(testsupport::EventBody(model, 0, ev)); });
    QElapsedTimer t;
    t.start();
    form->close();
    const qint64 took = t.elapsed();
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 1800);
    EXPECT_FALSE(form->isVisible());
    // Handled inside the wait: the read index moved on and was stored.
    EXPECT_EQ(program->Link.EventIndex, 1);
    platform::IniFile vz2(Path("VZ2.ini"));
    EXPECT_EQ(vz2.ReadInteger("Zar0", "index", -1), 1);

    // After the wait nothing reaches a reply handler.
    const int lines = form->Memo1->LineCount();
    Reply(testsupport::EventBody(model, 1, ev));
    Reply(testsupport::VersionBody(model));
    RunFor(300);
    EXPECT_EQ(program->Link.EventIndex, 1);
    EXPECT_EQ(form->Memo1->LineCount(), lines);
    // No poll after the close request.
    EXPECT_EQ(Count('A'), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, ASecondCloseDuringTheWaitIsRefused)
{
    UsePty();
    Show();
    bool inner = true;
    bool innerQuery = true;
    QTimer::singleShot(200, [&] {
        EXPECT_TRUE(form->Closing());
        inner = form->close();
        form->FormCloseQuery(innerQuery);
    });
    QElapsedTimer t;
    t.start();
    form->close();
    EXPECT_LT(t.elapsed(), 1800);  // the close ran once
    EXPECT_FALSE(innerQuery);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Closing());
    (void)inner;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, AFailingCloseStepIsShownAndTheWindowStillCloses)
{
    UsePty();
    Show();
    // ComPort.ini cannot be replaced: the folder entry is a directory now.
    ASSERT_TRUE(ReplaceByFolder("ComPort.ini"));
    form->SpinEditAdr->SetValue(9);
    form->close();
    EXPECT_FALSE(form->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("ComPort.ini"), std::string::npos) << boxes[0];
    EXPECT_EQ(form->IniFile(), nullptr);
    EXPECT_FALSE(form->ZaznamFile.IsOpen());
    platform::IniFile vz2(Path("VZ2.ini"));
    EXPECT_EQ(vz2.ReadInteger("General", "Adr", -1), 9);  // the later steps ran
}

// The close's settings keys go in one write: a settings file that cannot
// be written is one line of the error box, and it says why.
TEST_F(Window, ASettingsFileTheCloseCannotWriteIsOneLineWithItsReason)
{
    testsupport::SmallDisk disk(Path("disk"), 1 << 20);
    struct Case {
        const char* name;
        std::function<bool()> refuse;  // false: cannot be made here
        std::string reason;
        bool onSmallDisk = false;
    };
    const Case cases[] = {
        {"read-only", [&] { return ::chmod(Path("VZ2.ini").c_str(), 0444) == 0; }, "Permission denied"},
        {"folder", [&] { return ReplaceByFolder("VZ2.ini"); }, "Not a regular file"},
        {"full disk", [&] { return disk.Fill(); }, std::strerror(ENOSPC), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QString::fromStdString(Path("VZ2.ini"))).removeRecursively();
        QFile::remove(QString::fromStdString(Path("VZ2.ini")));
        UsePty();
        if (c.onSmallDisk) {
            // The settings file names one on the small disk.
            if (!disk.Mounted())
                continue;
            WriteFile("disk/VZ2.ini", ReadFile("VZ2.ini"));
            ASSERT_TRUE(QFile::remove(QString::fromStdString(Path("VZ2.ini"))));
            ASSERT_EQ(::symlink("disk/VZ2.ini", Path("VZ2.ini").c_str()), 0);
        }
        boxes.clear();
        Show();
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_TRUE(c.refuse());
        form->close();
        EXPECT_EQ(boxes, (std::vector<std::string>{"Unable to write to " + Path("VZ2.ini") + ": " + c.reason}));
        form.reset();
        program.reset();
        disk.MakeRoom();
    }
}

TEST_F(Window, ACloseAfterAShowingCutShortKeepsTheStoredSettings)
{
    // The showing ends at the port's open (COM5 does not exist): the settings
    // read before it are stored, the port's settings too.
    WriteFile("VZ2.ini", "[General]\r\nAdr=5\r\nUDP=0\r\nIP=127.0.0.7\r\n");
    Show();
    ASSERT_EQ(boxes.size(), 1u);
    form->close();
    EXPECT_EQ(ReadFile("VZ2.ini"), "[General]\r\nAdr=5\r\nUDP=0\r\nIP=127.0.0.7\r\n");
    EXPECT_NE(ReadFile("ComPort.ini"), "<missing>");
}

TEST_F(Window, ProgramEndsTheReportsAfterTheWindowEventReportFirst)
{
    UsePty();
    Show();
    form->close();
    form.reset();
    EXPECT_FALSE(program->Finalized());
    clock.SetNow({2026, 12, 14, 10, 0, 0, 0});
    clock.SecondPerRead(true);
    program->Finalize();
    program->Finalize();  // once only
    const std::string udal = ReadFile("ReportUdal/VZ2_Udal_20261214.txt");
    const std::string data = ReadFile("ReportData/VZ2_Data_20261214.txt");
    EXPECT_EQ(udal.find("******* Rep Start *******"), 19u) << udal;
    EXPECT_EQ(data.find("******* Rep Start *******"), 19u) << data;
    // The event report's end line was written first.
    EXPECT_NE(udal.find("14.12.26 10:00:00  ******* Rep End *******"), std::string::npos) << udal;
    EXPECT_NE(data.find("14.12.26 10:00:01  ******* Rep End *******"), std::string::npos) << data;
}

} // namespace
