#pragma once
// The built console program in a folder of its own, for whole-program tests:
// the fixture copies Kelvora into a temporary folder (the program keeps its
// files beside itself), writes its settings, starts it offscreen and ends it
// with SIGTERM (the close, in order) or SIGKILL (a crash).  Plus the readers of
// what it leaves: the settings files and the two daily reports.
//
// The console binds UDP port 1501 on every address, whatever its transport.
// It runs in a network namespace of the test's own where one can be made (as
// root), so another console or test holding 1501 on the host cannot meet it;
// elsewhere on the host's network.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/TimeSeparator.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/FakePanel.h"
#include "tests/support/NetNamespace.h"

namespace e2e {

struct ConsoleTest : ::testing::Test, qttest::AppFirst {
    // The console's network; a test that needs it skips without it.
    testsupport::NetNamespace net;
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString();
    QProcess proc;
    uint32_t startTick = 0;
    // Run in the console's process before the program starts, as a shell
    // would set it up (a limit, a signal's disposition); async-signal-safe
    // calls only.
    std::function<void()> inChild;

    void SetUp() override
    {
        const QString exe = QStringLiteral(KELVORA_BINARY_DIR "/Kelvora");
        ASSERT_TRUE(QFile::exists(exe)) << "build the Kelvora target first";
        // The program keeps its files in its own folder.
        ASSERT_TRUE(QFile::copy(exe, tmp.filePath("Kelvora")));
    }
    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadFile(const std::string& name) const
    {
        std::ifstream f(Path(name), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The file's lines without their CR LF (or LF).
    std::vector<std::string> Lines(const std::string& name) const
    {
        std::vector<std::string> out;
        std::istringstream s(ReadFile(name));
        for (std::string l; std::getline(s, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    // The one file of a report folder ("" when there is not exactly one).
    std::string Report(const char* folder) const
    {
        const QStringList files = QDir(tmp.filePath(folder)).entryList(QDir::Files);
        return files.size() == 1 ? std::string(folder) + "/" + files[0].toStdString() : std::string();
    }
    // Every file of a report folder, in the order of their dates.
    std::string ReportText(const char* folder) const
    {
        std::string text;
        for (const QString& f : QDir(tmp.filePath(folder)).entryList(QDir::Files, QDir::Name))
            text += ReadFile(std::string(folder) + "/" + f.toStdString());
        return text;
    }
    std::vector<std::string> ReportLines(const char* folder) const
    {
        std::vector<std::string> out;
        std::istringstream s(ReportText(folder));
        for (std::string l; std::getline(s, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            out.push_back(l);
        }
        return out;
    }

    // The settings for the serial path to the fake panel: UDP off in
    // VZ2.ini (unless it exists already), the panel's pty in ComPort.ini.
    void UsePanel(const testsupport::FakePanel& panel, const std::string& vz2 = "[General]\r\nUDP=0\r\n") const
    {
        if (!QFile::exists(QString::fromStdString(Path("VZ2.ini"))))
            WriteFile("VZ2.ini", vz2);
        WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + panel.SlavePath() + "\r\n");
    }

    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(tmp.path());
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setChildProcessModifier([this] {
            if (net.Ok() && !net.Enter())
                ::_exit(97);
            if (inChild)
                inChild();
        });
        startTick = platform::SystemClock().TickCount();
        proc.start(tmp.filePath("Kelvora"), {});
        ASSERT_TRUE(proc.waitForStarted(5000));
    }
    // To the console only: a process that has ended has no id (and kill(0)
    // would reach the whole process group).
    void Signal(int sig)
    {
        const qint64 pid = proc.processId();
        ASSERT_GT(pid, 0) << "the console is not running";
        ::kill(static_cast<pid_t>(pid), sig);
    }
    // SIGTERM is caught from before the reports open: from then on it closes
    // the window (once shown) as the close button does.
    bool CatchesSigterm() const
    {
        std::ifstream f("/proc/" + std::to_string(proc.processId()) + "/status");
        for (std::string l; std::getline(f, l);) {
            if (l.rfind("SigCgt:", 0) == 0)
                return (std::stoull(l.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }
    void Terminate()
    {
        ASSERT_TRUE(qttest::RunUntil([&] { return CatchesSigterm(); }, 10000));
        Signal(SIGTERM);
    }
    // Also when the process has ended while the test ran the event loop.
    bool Finished() { return proc.state() == QProcess::NotRunning || proc.waitForFinished(10000); }
    void WaitExit()
    {
        ASSERT_TRUE(Finished());
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
    }
    // A crash: SIGKILL, nothing of the program runs any more.
    void Kill()
    {
        Signal(SIGKILL);
        ASSERT_TRUE(Finished());
        EXPECT_EQ(proc.exitStatus(), QProcess::CrashExit);
    }
};

// ---- what the panel was asked -----------------------------------------------

inline std::vector<testsupport::ReceivedCommand> CommandsOf(const testsupport::FakePanel& panel, uint8_t letter)
{
    std::vector<testsupport::ReceivedCommand> out;
    for (const auto& c : panel.Commands())
        if (c.valid && c.letter == letter)
            out.push_back(c);
    return out;
}

// The indexes of the 'G' requests, in order.
inline std::vector<unsigned> EventRequests(const testsupport::FakePanel& panel)
{
    std::vector<unsigned> out;
    for (const auto& c : CommandsOf(panel, 'G'))
        if (c.data.size() == 2)
            out.push_back(c.data[0] | (c.data[1] << 8));
    return out;
}

// The letters of the valid commands, in order ("AGAGA").
inline std::string CommandLetters(const testsupport::FakePanel& panel)
{
    std::string out;
    for (const auto& c : panel.Commands())
        if (c.valid)
            out.push_back(static_cast<char>(c.letter));
    return out;
}

// Runs the event loop until the condition holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, int deadlineMs = 15000)
{
    return qttest::RunUntil(cond, deadlineMs);
}

// ---- report texts ------------------------------------------------------------

// The regional separator the console uses between hours, minutes and
// seconds; the child runs in this process's environment.
inline char TimeSep() { return platform::SystemTimeSeparator(); }

// Replaces ':' of a time written with colons by the regional separator.
inline std::string WithSep(std::string text)
{
    const char sep = TimeSep();
    for (char& c : text)
        if (c == ':')
            c = sep;
    return text;
}

inline bool IsDigits(const std::string& s, std::size_t at, std::size_t n)
{
    if (at + n > s.size())
        return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// "hh:mm:ss dd.mm.yyyy" at position at, with the regional separator.
inline bool IsEventTime(const std::string& s, std::size_t at)
{
    const char sep = TimeSep();
    return s.size() >= at + 19 && IsDigits(s, at, 2) && s[at + 2] == sep && IsDigits(s, at + 3, 2) &&
           s[at + 5] == sep && IsDigits(s, at + 6, 2) && s[at + 8] == ' ' && IsDigits(s, at + 9, 2) &&
           s[at + 11] == '.' && IsDigits(s, at + 12, 2) && s[at + 14] == '.' && IsDigits(s, at + 15, 4);
}

// An event line with its PC time (the one field a test cannot know) replaced
// by "*"; the line unchanged when that field is not a time.
inline std::string MaskPcTime(const std::string& line)
{
    const std::size_t at = line.find(";tPC=");
    if (at == std::string::npos || !IsEventTime(line, at + 5))
        return line;
    return line.substr(0, at + 5) + "*" + line.substr(at + 5 + 19);
}

// "dd.mm.yy hh:mm:ss  " in front of a stamped report line (banners, data lines).
inline bool HasReportStamp(const std::string& line)
{
    const char sep = TimeSep();
    return line.size() >= 19 && IsDigits(line, 0, 2) && line[2] == '.' && IsDigits(line, 3, 2) && line[5] == '.' &&
           IsDigits(line, 6, 2) && line[8] == ' ' && IsDigits(line, 9, 2) && line[11] == sep &&
           IsDigits(line, 12, 2) && line[14] == sep && IsDigits(line, 15, 2) && line[17] == ' ' && line[18] == ' ';
}
constexpr std::size_t kReportStampSize = 19;

// The lines between the start and end banners of each run, event lines with
// their PC time masked; banners are checked to be stamped.
inline std::vector<std::string> EventLinesOf(const std::vector<std::string>& report)
{
    std::vector<std::string> out;
    for (const std::string& l : report) {
        if (l.find("******* Rep Start *******") != std::string::npos ||
            l.find("******* Rep End *******") != std::string::npos) {
            EXPECT_TRUE(HasReportStamp(l)) << l;
            continue;
        }
        out.push_back(MaskPcTime(l));
    }
    return out;
}

} // namespace e2e
