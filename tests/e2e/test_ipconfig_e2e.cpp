// The built KelvoraIP program, started in a folder of its own with its serial
// port on a pseudo-terminal, and ended by SIGTERM as by its close button.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <termios.h>

#include "tests/ipconfig/NetDevice.h"
#include "tests/platform/QtTestApp.h"

namespace {

// True once the process catches SIGTERM: its window exists and a close
// request from outside reaches it.
bool CatchesSigterm(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask >> (SIGTERM - 1)) & 1;
        }
    }
    return false;
}

struct IpConfigProgram : ::testing::Test, qttest::AppFirst {
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString();
    ipconfigtest::NetDevice device;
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
        process.start(QString::fromStdString(Path("KelvoraIP")), {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
        ASSERT_TRUE(qttest::RunUntil([&] { return CatchesSigterm(process.processId()); }))
            << process.readAllStandardError().toStdString();
    }
    int LineSpeed() const
    {
        termios t{};
        return ::tcgetattr(device.SlaveFd(), &t) == 0 ? static_cast<int>(::cfgetospeed(&t)) : -1;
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

TEST_F(IpConfigProgram, OpensItsPortFromComPortIniAndStoresItOnATerminate)
{
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + device.Path() + "\r\nBaudRate=9600\r\nParity=Even\r\n");
    Start();
    // The port was opened with the loaded settings.
    ASSERT_TRUE(qttest::RunUntil([&] { return LineSpeed() == B9600; })) << LineSpeed() << " " << process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");

    // The close's one-second wait, then the settings stored and the end.
    EXPECT_GE(Terminate(), 1000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(ReadFile("ComPort.ini"), "[ComPort1]\r\nPort=" + device.Path() +
                                           "\r\nBaudRate=9600\r\nParity=Even\r\nStopBits=1\r\nDataBits=8\r\n"
                                           "FlowControl=None\r\n");  // keys updated in place, new ones after
    EXPECT_EQ(ReadFile("Zaznam.BIN"), "");
}

TEST_F(IpConfigProgram, WithoutItsPortItStillRunsAndEndsNormally)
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

} // namespace
