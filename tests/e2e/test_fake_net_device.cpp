// The standalone fake network device as a newcomer runs it: started, its
// path read from its output, asked and written through the pseudo-terminal
// with plain file calls, and stopped by a signal.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <optional>
#include <string>

#include "tests/support/DemoNetDevice.h"
#include "tests/support/PcEnd.h"

namespace {

using testsupport::Bytes;

constexpr int kDeadlineMs = 10000;

// Command 'a' with a block of the mode given and these bytes 4 to 25.
Bytes NetCommand(uint8_t mode, const Bytes& settings)
{
    Bytes block{mode, 0, 0, 0};
    block.insert(block.end(), settings.begin(), settings.end());
    return testsupport::FrameCommand('a', block);
}

// Reply 'a' as it arrives unescaped: address, letter, mode 0, the settings, the sum.
Bytes NetReply(const Bytes& settings)
{
    Bytes body{0x30, 'a', 0, 0, 0, 0};
    body.insert(body.end(), settings.begin(), settings.end());
    body.push_back(testsupport::Sum8(body));
    return body;
}

Bytes DemoSettings()
{
    const auto demo = testsupport::DemoNetSettings();
    return Bytes(demo.begin() + 4, demo.end());
}

// 10.1.2.3, 10.1.2.254, 255.0.0.0, 10.1.2.170 (AA: doubled on the line), MAC 66 55 44 33 22 11.
const Bytes kWritten{10, 1, 2, 3, 10, 1, 2, 254, 255, 0, 0, 0, 10, 1, 2, 0xAA, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};

struct FakeNetDeviceProgram : ::testing::Test {
    QProcess process;
    std::string path;

    void SetUp() override
    {
        process.start(QStringLiteral(KELVORA_BINARY_DIR "/tests/fake_net_device"), {});
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
        QElapsedTimer t;
        t.start();
        while (!process.canReadLine() && t.elapsed() < kDeadlineMs)
            process.waitForReadyRead(100);
        ASSERT_TRUE(process.canReadLine()) << process.readAllStandardError().toStdString();
        path = process.readLine().trimmed().toStdString();
        ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    std::optional<Bytes> Ask(testsupport::PcEnd& pc, const Bytes& command)
    {
        pc.Write(command);
        return pc.ReadReply();
    }
};

TEST_F(FakeNetDeviceProgram, ReadShowsItsSettingsAndAWriteChangesThem)
{
    {
        testsupport::PcEnd pc(path);
        ASSERT_TRUE(pc.IsOpen()) << path;
        // A read's block is the tool's edits: the device answers with its own.
        EXPECT_EQ(Ask(pc, NetCommand(0, kWritten)), NetReply(DemoSettings()));
        EXPECT_EQ(Ask(pc, NetCommand(1, kWritten)), NetReply(kWritten));
        EXPECT_EQ(Ask(pc, NetCommand(0, DemoSettings())), NetReply(kWritten));
        // Not the network-settings command, or not its block: no answer.
        pc.Write(testsupport::FrameCommand('A', {}));
        pc.Write(testsupport::FrameCommand('a', Bytes(25, 1)));
        EXPECT_EQ(pc.ReadReply(std::chrono::milliseconds(300)), std::nullopt);
    }
    // The tool closed its port and opened it again: the written settings stay.
    testsupport::PcEnd again(path);
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(Ask(again, NetCommand(0, DemoSettings())), NetReply(kWritten));
}

// A signal ends it as its stop, never as a crash.
struct FakeNetDeviceStop : FakeNetDeviceProgram, ::testing::WithParamInterface<int> {};

TEST_P(FakeNetDeviceStop, EndsNormally)
{
    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(kDeadlineMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, FakeNetDeviceStop, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

} // namespace
