// The built KelvoraIP program, started in a folder of its own with its serial
// port on a pseudo-terminal, and ended by SIGTERM as by its close button.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>

#include "tests/platform/QtTestApp.h"
#include "tests/support/NetDevice.h"

namespace {

// A first start may build font caches; generous, as it only bounds a failure.
constexpr int kStartDeadlineMs = 15000;

// Whether sig is in the process's mask of the given field of its status
// ("SigCgt:" caught, "SigIgn:" ignored).
bool InSignalMask(qint64 pid, const std::string& field, int sig)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
            return (mask >> (sig - 1)) & 1;
        }
    }
    return false;
}

// True once the process catches SIGTERM (from the first moments of its main):
// from then on a SIGTERM closes its window as the close button does, once the
// window is shown.
bool CatchesSigterm(qint64 pid) { return InSignalMask(pid, "SigCgt:", SIGTERM); }

struct IpConfigE2e : ::testing::Test, qttest::AppFirst {
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString();
    testsupport::NetDevice device;
    QProcess process;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(KELVORA_BINARY_DIR "/KelvoraIP"),
                                QString::fromStdString(dir + "/KelvoraIP")));
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    void WriteFile(const char* name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string ReadFile(const char* name) const
    {
        std::ifstream f(Path(name), std::ios::binary);
        if (!f)
            return "<missing>";
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        // Started from elsewhere: its files are found through its own path.
        process.setWorkingDirectory(QStringLiteral("/"));
        // As a shell starts it: SIGXFSZ at its default, not what this
        // process has made of it.
        process.setChildProcessModifier([] { ::signal(SIGXFSZ, SIG_DFL); });
        process.start(QString::fromStdString(Path("KelvoraIP")), {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
        ASSERT_TRUE(qttest::RunUntil([&] { return CatchesSigterm(process.processId()); }, kStartDeadlineMs))
            << process.readAllStandardError().toStdString();
    }
    int LineSpeed() const
    {
        termios t{};
        return ::tcgetattr(device.SlaveFd(), &t) == 0 ? static_cast<int>(::cfgetospeed(&t)) : -1;
    }
    // The program has the device open: one of its descriptors names it.
    bool HoldsDevice() const
    {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(process.processId());
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget().toStdString() == device.Path())
                return true;
        return false;
    }
    // SIGTERM, then the program's end; the milliseconds it took.
    qint64 Terminate()
    {
        QElapsedTimer t;
        t.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        EXPECT_TRUE(qttest::RunUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        return t.elapsed();
    }
};

TEST_F(IpConfigE2e, OpensItsPortFromComPortIniAndStoresItOnATerminate)
{
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + device.Path() + "\r\nBaudRate=9600\r\nStopBits=2\r\n");
    Start();
    // The port was opened with the loaded settings.
    ASSERT_TRUE(qttest::RunUntil([&] { return LineSpeed() == B9600 && HoldsDevice(); }, kStartDeadlineMs));
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");

    // The close's one-second wait, then the settings stored and the end.
    EXPECT_GE(Terminate(), 1000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile("ComPort.ini"), "[ComPort1]\r\nPort=" + device.Path() +
                                           "\r\nBaudRate=9600\r\nStopBits=2\r\nDataBits=8\r\nParity=None\r\n"
                                           "FlowControl=None\r\n");  // keys updated in place, new ones after
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
}

TEST_F(IpConfigE2e, WithoutItsPortItStillRunsAndEndsNormally)
{
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=/dev/kelvora-no-such-port\r\n");
    WriteFile("Zaznam.BIN", std::string(160, 'r'));
    Start();
    // The error box about the port may be open: the terminate ends it too.
    Terminate();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_NE(ReadFile("ComPort.ini").find("Port=/dev/kelvora-no-such-port\r\nBaudRate=115200\r\n"),
              std::string::npos);
    EXPECT_EQ(ReadFile("Zaznam.BIN"), std::string(160, 'r'));
}

// A write past a file-size limit (`ulimit -f`) must fail as on a full medium
// rather than end the tool with SIGXFSZ: the signal is ignored from the start.
TEST_F(IpConfigE2e, IgnoresTheFileSizeSignalFromItsStart)
{
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + device.Path() + "\r\n");
    Start();
    EXPECT_TRUE(InSignalMask(process.processId(), "SigIgn:", SIGXFSZ));
    Terminate();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

} // namespace
