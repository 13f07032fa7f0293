// The built console program against the fake panel over a pseudo-terminal:
// it starts in a folder of its own, polls, downloads the panel's events into
// its reports, and SIGTERM shuts it down in order with the end banners.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/support/FakePanel.h"

namespace {

using namespace std::chrono_literals;

using Console = e2e::ConsoleTest;

TEST_F(Console, FirstStartInAnEmptyFolderThenSigterm)
{
    // COM5 is no device here, so the port's error box is open when the
    // signal comes; the close still runs and the program ends.
    Start();
    Terminate();
    WaitExit();
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
    EXPECT_EQ(ReadFile("VZ2.ini"), "[General]\r\nAdr=2\r\nUDP=1\r\nIP=127.0.0.2\r\n");
    EXPECT_EQ(ReadFile("ComPort.ini"),
              "[ComPort1]\r\nPort=COM5\r\nBaudRate=115200\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
              "FlowControl=None\r\n");
    for (const char* folder : {"ReportData", "ReportUdal"}) {
        const std::vector<std::string> lines = Lines(Report(folder));
        ASSERT_EQ(lines.size(), 2u) << folder;
        EXPECT_NE(lines[0].find("******* Rep Start *******"), std::string::npos) << folder;
        EXPECT_NE(lines[1].find("******* Rep End *******"), std::string::npos) << folder;
    }
}

TEST_F(Console, SignalFromTheMomentTheReportsAreOpenEndsTheProgramInOrder)
{
    // The signal comes while the program is still starting (the window does
    // not exist yet, or is being shown): the window is shown and closed as
    // by its close button, the settings the showing read are stored, and
    // both reports get their start and end lines.
    struct Case {
        int sig;
        uint32_t afterMs;  // after both reports exist
    };
    const Case cases[] = {{SIGTERM, 0}, {SIGINT, 0}, {SIGTERM, 20}, {SIGINT, 50}, {SIGTERM, 100}};
    testsupport::FakePanel panel(platform::SystemClock(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.sig) + " after " + std::to_string(c.afterMs) + " ms");
        for (const char* folder : {"ReportData", "ReportUdal"})
            QDir(tmp.filePath(folder)).removeRecursively();
        QFile::remove(tmp.filePath("VZ2.ini"));
        UsePanel(panel);
        Start();
        ASSERT_TRUE(e2e::WaitFor([&] { return !Report("ReportData").empty() && !Report("ReportUdal").empty(); }));
        const uint32_t opened = platform::SystemClock().TickCount();
        ASSERT_TRUE(e2e::WaitFor([&] { return platform::SystemClock().TickCount() - opened >= c.afterMs; }));
        Signal(c.sig);
        WaitExit();
        for (const char* folder : {"ReportData", "ReportUdal"}) {
            const std::vector<std::string> lines = Lines(Report(folder));
            ASSERT_EQ(lines.size(), 2u) << folder;
            EXPECT_NE(lines[0].find("******* Rep Start *******"), std::string::npos) << folder;
            EXPECT_NE(lines[1].find("******* Rep End *******"), std::string::npos) << folder;
        }
        EXPECT_EQ(ReadFile("VZ2.ini"), "[General]\r\nUDP=0\r\nAdr=2\r\nIP=127.0.0.2\r\n");
        platform::IniFile com(Path("ComPort.ini"));
        EXPECT_EQ(com.ReadString("ComPort1", "Port", ""), panel.SlavePath());
        EXPECT_EQ(com.ReadString("ComPort1", "BaudRate", ""), "115200");  // stored by the close
    }
}

TEST_F(Console, PollsDownloadsEventsAndShutsDownInOrder)
{
    testsupport::PanelModel model;
    model.ringCapacity = 64;
    testsupport::FakePanel panel(platform::SystemClock(), model);
    for (int i = 0; i < 3; ++i)
        panel.AddEvent({model.masterId, uint8_t(3 + i), 0, 1, testsupport::PanelTimeOf(2026, 12, 14, 9, 5, i)});
    WriteFile("VZ2.ini", "[General]\r\nUDP=0\r\n");
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + panel.SlavePath() + "\r\n");
    Start();

    // One poll a second, one event request after each of the first three.
    const auto polls = [&] {
        std::vector<testsupport::ReceivedCommand> a;
        for (const auto& c : panel.Commands())
            if (c.letter == 'A')
                a.push_back(c);
        return a;
    };
    ASSERT_TRUE(qttest::RunUntil([&] { return polls().size() >= 6; }, 20000));
    const auto a = polls();
    EXPECT_GE(a[0].tick - startTick, 1000u);  // a second after the window was shown
    // The poll timer is armed anew after each send, so every poll goes out
    // a whole period or more after the one before.  The panel sees a poll a
    // delivery delay after its send (the pty, the wake-up of the panel's
    // reader), and a loaded machine delays some polls more than others:
    // that shortens or lengthens a gap, but does not add up over gaps.  So
    // any k gaps in a row span k periods less one delivery delay at least,
    // and k periods plus the send and wake-up of each poll plus one
    // delivery delay at most: over the five gaps a period 2 % short or 12 %
    // long shows.
    constexpr int64_t kPeriodMs = 1000, kDeliveryMs = 100, kPerPollMs = 100;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = i + 1; j < a.size(); ++j) {
            const auto k = static_cast<int64_t>(j - i);
            const int64_t span = int32_t(a[j].tick - a[i].tick);
            EXPECT_GE(span, k * kPeriodMs - kDeliveryMs) << "polls " << i << " to " << j;
            EXPECT_LT(span, k * (kPeriodMs + kPerPollMs) + kDeliveryMs) << "polls " << i << " to " << j;
        }
    }
    std::vector<uint8_t> asked;
    for (const auto& c : panel.Commands())
        if (c.letter == 'G' && c.data.size() == 2)
            asked.push_back(c.data[0]);
    EXPECT_EQ(asked, (std::vector<uint8_t>{0, 1, 2}));

    // The close request half a period after a poll: the console has that
    // long to take it before its next poll is due, and a poll timer left
    // running would poll within the close's one-second wait.
    ASSERT_TRUE(qttest::RunUntil(
        [&] { return platform::SystemClock().TickCount() - polls().back().tick >= uint32_t(kPeriodMs / 2); }, 2000));
    const uint32_t termTick = platform::SystemClock().TickCount();
    Terminate();
    QElapsedTimer closing;
    closing.start();
    WaitExit();
    EXPECT_GE(closing.elapsed(), 1000);  // the close's one-second wait
    for (const auto& c : polls())
        EXPECT_LT(int32_t(c.tick - termTick), 0) << "poll after the close request";

    platform::IniFile vz2(Path("VZ2.ini"));
    EXPECT_EQ(vz2.ReadString("General", "UDP", ""), "0");
    EXPECT_EQ(vz2.ReadString("General", "Adr", ""), "2");
    EXPECT_EQ(vz2.ReadString("Zar0", "index", ""), "3");
    platform::IniFile com(Path("ComPort.ini"));
    EXPECT_EQ(com.ReadString("ComPort1", "Port", ""), panel.SlavePath());

    // The event report: start banner, the three events, end banner.
    const std::vector<std::string> udal = Lines(Report("ReportUdal"));
    ASSERT_EQ(udal.size(), 5u);
    EXPECT_NE(udal.front().find("******* Rep Start *******"), std::string::npos);
    EXPECT_NE(udal.back().find("******* Rep End *******"), std::string::npos);
    // The data report: a line per status reply between the banners.
    const std::vector<std::string> data = Lines(Report("ReportData"));
    ASSERT_GE(data.size(), a.size() + 2);
    EXPECT_NE(data.front().find("******* Rep Start *******"), std::string::npos);
    EXPECT_NE(data.back().find("******* Rep End *******"), std::string::npos);
}

TEST_F(Console, FifoInPlaceOfTheDaysReportIsAFailedOpenThatDoesNotWait)
{
    // Nobody reads the FIFO: the console starts all the same, shows its
    // window (it polls), ends on SIGTERM, and the other report works.
    struct Case {
        const char* folder;
        const char* prefix;
        const char* other;
    };
    const Case cases[] = {{"ReportUdal", "VZ2_Udal_", "ReportData"}, {"ReportData", "VZ2_Data_", "ReportUdal"}};
    testsupport::FakePanel panel(platform::SystemClock(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const char* folder : {"ReportData", "ReportUdal"})
            QDir(tmp.filePath(folder)).removeRecursively();
        ASSERT_TRUE(QDir(tmp.path()).mkdir(c.folder));
        // Today's and tomorrow's, in case the test runs across midnight.
        std::vector<std::string> fifos;
        for (int days = 0; days < 2; ++days) {
            const QString date = QDate::currentDate().addDays(days).toString(QStringLiteral("yyyyMMdd"));
            fifos.push_back(Path(std::string(c.folder) + "/" + c.prefix + date.toStdString() + ".txt"));
            ASSERT_EQ(::mkfifo(fifos.back().c_str(), 0644), 0);
        }
        UsePanel(panel);
        const std::size_t polls = e2e::CommandsOf(panel, 'A').size();
        Start();
        EXPECT_TRUE(e2e::WaitFor([&] { return e2e::CommandsOf(panel, 'A').size() > polls; }, 10000))
            << "no poll: the console did not show its window";
        Terminate();
        WaitExit();
        if (HasFatalFailure())
            return;
        // The FIFOs are left as they were, and no file was made beside them.
        for (const std::string& fifo : fifos) {
            struct stat st;
            EXPECT_TRUE(::lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << fifo;
        }
        EXPECT_EQ(QDir(tmp.filePath(c.folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 2);
        // The other report opened and closed as usual: both its banners.
        const std::vector<std::string> lines = Lines(Report(c.other));
        ASSERT_GE(lines.size(), 2u) << c.other;
        EXPECT_NE(lines.front().find("******* Rep Start *******"), std::string::npos);
        EXPECT_NE(lines.back().find("******* Rep End *******"), std::string::npos);
    }
}

// The data report's folder replaced by a plain file for a few polls, then
// put back under the running console: the status lines of those polls are
// lost, the next one is in the day's file again, and so is the end banner.
TEST_F(Console, DataReportWhoseFolderWasAwayForAMomentGoesOnAtTheNextLine)
{
    testsupport::FakePanel panel(platform::SystemClock(), {});
    UsePanel(panel);
    Start();
    const auto polls = [&] { return e2e::CommandsOf(panel, 'A').size(); };
    const auto lines = [&] { return Lines(Report("ReportData")).size(); };
    ASSERT_TRUE(e2e::WaitFor([&] { return lines() >= 3; }, 10000)) << "no status line in the data report";

    // Swapped in one step each way, so the console never finds the name free
    // (it would make the folder anew).
    WriteFile("in the way", "in the way");
    const auto swap = [&] {
        return ::renameat2(AT_FDCWD, Path("in the way").c_str(), AT_FDCWD, Path("ReportData").c_str(),
                           RENAME_EXCHANGE) == 0;
    };
    ASSERT_TRUE(swap()) << std::strerror(errno);
    const std::size_t awayAt = polls();
    ASSERT_TRUE(e2e::WaitFor([&] { return polls() >= awayAt + 3; }, 10000));
    ASSERT_TRUE(swap()) << std::strerror(errno);
    const std::size_t before = lines();
    const std::size_t backAt = polls();
    EXPECT_TRUE(e2e::WaitFor([&] { return lines() >= before + 2; }, 10000))
        << "no status line in the day's file in the " << polls() - backAt << " polls after its folder came back";
    Terminate();
    WaitExit();
    const std::vector<std::string> data = Lines(Report("ReportData"));
    ASSERT_FALSE(data.empty());
    EXPECT_NE(data.back().find("******* Rep End *******"), std::string::npos) << data.back();
}

// Started under a file-size limit as a shell started with `ulimit -f` starts
// it (SIGXFSZ at its default disposition), with the day's data report just
// below the limit: a write past the limit is refused as on a full disk.  The
// console polls on, the report ends on its last whole line within the limit,
// and SIGTERM still ends the program in order.
TEST_F(Console, FileSizeLimitIsAFullDiskNotTheProgramsEnd)
{
    constexpr rlim_t kLimit = 256 * 1024;
    constexpr std::size_t kRoom = 300;  // the start banner and a status line or two
    testsupport::FakePanel panel(platform::SystemClock(), {});
    UsePanel(panel);
    ASSERT_TRUE(QDir(tmp.path()).mkdir("ReportData"));
    // Today's report and tomorrow's, in case the test runs across midnight.
    std::string filled;
    while (filled.size() + 100 <= kLimit - kRoom)
        filled += std::string(98, 'x') + "\r\n";
    std::vector<std::string> reports;
    for (int days = 0; days < 2; ++days) {
        const QString date = QDate::currentDate().addDays(days).toString(QStringLiteral("yyyyMMdd"));
        reports.push_back("ReportData/VZ2_Data_" + date.toStdString() + ".txt");
        WriteFile(reports.back(), filled);
    }
    inChild = [] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    Start();
    const auto polls = [&] { return e2e::CommandsOf(panel, 'A').size(); };
    const std::size_t kPolls = 8;  // more than the room has lines for
    ASSERT_TRUE(e2e::WaitFor([&] { return polls() >= kPolls || proc.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(proc.state(), QProcess::Running)
        << "the console ended at the limit (exit status " << int(proc.exitStatus()) << ", code " << proc.exitCode()
        << ")";
    Terminate();
    WaitExit();

    const std::string& report = ReadFile(reports[0]).size() > filled.size() ? reports[0] : reports[1];
    const std::string text = ReadFile(report);
    EXPECT_LE(text.size(), kLimit);
    ASSERT_EQ(text.compare(0, filled.size(), filled), 0) << "the lines before the session were touched";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "a piece of a line at the end: " << text.substr(filled.size());
    std::size_t statusLines = 0;
    for (const std::string& l : Lines(report))
        if (l.find("******* Rep Start *******") == std::string::npos && l.find('x') == std::string::npos) {
            EXPECT_TRUE(e2e::HasReportStamp(l)) << l;
            ++statusLines;
        }
    EXPECT_LE(statusLines + 3, polls()) << "the limit was never reached";
    const std::vector<std::string> udal = Lines(Report("ReportUdal"));
    ASSERT_FALSE(udal.empty());
    EXPECT_NE(udal.back().find("******* Rep End *******"), std::string::npos) << udal.back();
}

} // namespace
