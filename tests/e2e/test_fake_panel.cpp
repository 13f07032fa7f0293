// The fake panel on its own: frames through the pseudo-terminal in both
// directions, played from the console's side with plain file calls.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>

#include <chrono>

#include "console/StatusReply.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakePanel.h"
#include "tests/support/PcEnd.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Bytes;

// True only when the body is non-empty and its last byte equals the 8-bit sum of all the bytes
// before it.
bool SumMatches(const Bytes& body)
{
    return !body.empty() && testsupport::Sum8(Bytes(body.begin(), body.end() - 1)) == body.back();
}

// The body must not be empty: it drops the trailing sum byte by stopping one short of the end.
Bytes WithoutSum(const Bytes& body)
{
    return Bytes(body.begin(), body.end() - 1);
}

// Reads two bytes low byte first, so 2C 01 gives 300; at() throws if off + 1 is past the end.
uint16_t U16(const Bytes& b, std::size_t off)
{
    return static_cast<uint16_t>(b.at(off) | (b.at(off + 1) << 8));
}

// Members are built in declaration order: the clock first, then the panel that reads it, then the
// console that opens the panel's slave path.
class FakePanelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(console.IsOpen()) << panel.SlavePath(); }

    // Every command the panel records carries this date and tick, as the status poll test checks.
    testsupport::FakeClock clock{{2026, 12, 14, 9, 5, 3, 0}, 4000000000u};
    testsupport::FakePanel panel{clock};
    testsupport::PcEnd console{panel.SlavePath()};
};

TEST_F(FakePanelTest, StatusPollRoundTrip)
{
    testsupport::PanelModel m = panel.Model();
    m.masterId = 0x0123456789ABull;
    m.ringStart = 5;
    m.ringEnd = 300;
    m.ringCapacity = 512;
    m.led0 = 0x00000401;
    m.slaves[2].led1 = 0x12345678;
    panel.SetModel(m);

    // AA 01 opens a command and AA 02 closes it; 0x30 is the address, 0x41 is 'A', and 0x71 is
    // their sum, 0x30 + 0x41.
    const Bytes poll{0xAA, 0x01, 0x30, 0x41, 0x71, 0xAA, 0x02};
    console.Write(poll);
    const auto body = console.ReadReply();
    ASSERT_TRUE(body);
    // The status body plus its trailing sum byte.
    ASSERT_EQ(body->size(), kelvora::status::kLength + 1);
    EXPECT_TRUE(SumMatches(*body));
    EXPECT_EQ((*body)[0], 0x30);
    EXPECT_EQ((*body)[1], 'A');
    // The master id arrives low byte first, so 0x0123456789AB is sent as AB 89 67 45 23 01.
    EXPECT_EQ(Bytes(body->begin() + 2, body->begin() + 8), (Bytes{0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    EXPECT_EQ(U16(*body, kelvora::status::RingStart), 5);
    EXPECT_EQ(U16(*body, kelvora::status::RingEnd), 300);
    EXPECT_EQ(U16(*body, kelvora::status::RingCapacity), 512);
    EXPECT_EQ((*body)[kelvora::status::MasterLed0], 0x01);
    EXPECT_EQ((*body)[kelvora::status::MasterLed0 + 1], 0x04);
    EXPECT_EQ((*body)[kelvora::status::SlaveBase(3) + kelvora::status::SlaveLed1], 0x78);

    // The panel records each frame with its raw wire bytes, so a test can compare what arrived
    // with what was written.
    const auto commands = panel.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].valid);
    EXPECT_EQ(commands[0].letter, 'A');
    EXPECT_TRUE(commands[0].data.empty());
    EXPECT_EQ(commands[0].wire, poll);
    EXPECT_EQ(commands[0].tick, 4000000000u);
    EXPECT_EQ(commands[0].at, (platform::DateTime{2026, 12, 14, 9, 5, 3, 0}));
}

// Control characters a terminal would act on (line ends, XON/XOFF, ^C, ^D,
// ^Z, DEL) must pass both ways as plain bytes.
TEST_F(FakePanelTest, EveryByteValuePassesUnchanged)
{
    testsupport::PanelModel m = panel.Model();
    // Each value packs byte pairs such as CR LF, XON XOFF and ^D ^C, so the status body carries
    // them back to the console.
    m.measurements = {0x0D0A, 0x1311, 0x0403, 0x7F1A, 0xAAAA, 0x00FF, 0x1C08, 0x0A0D,
                      0x1500, 0x1712, 0x1A19, 0x0D0D, 0x0A0A, 0x0003, 0xFFFF};
    m.masterId = 0xAA0D0A131103ull;
    panel.SetModel(m);
    console.Write(testsupport::FrameCommand('A', {}));
    const auto body = console.ReadReply();
    ASSERT_TRUE(body);
    EXPECT_EQ(WithoutSum(*body), testsupport::StatusBody(m));

    // Only the 'G' and 'V' replies are awaited; 'T' is only checked in the record, where commands
    // keep their sending order.
    console.Write(testsupport::FrameCommand('G', {0x0A, 0x0D}));
    ASSERT_TRUE(console.ReadReply());
    console.Write(testsupport::FrameCommand('T', {0x03, 0x11, 0x13, 0x0D, 0x0A, 0x1A}));
    console.Write(testsupport::FrameCommand('V', {}));
    ASSERT_TRUE(console.ReadReply());
    const auto commands = panel.Commands();
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1].data, (Bytes{0x0A, 0x0D}));
    EXPECT_EQ(commands[2].data, (Bytes{0x03, 0x11, 0x13, 0x0D, 0x0A, 0x1A}));
    EXPECT_TRUE(commands[2].valid);
}

TEST_F(FakePanelTest, EventAtTheAskedIndexWithDoubledMarkers)
{
    // The id's top byte is AA, so the reply must double it on the line; 3 and 0xA are expected
    // back packed as the single byte 0x3A.
    const testsupport::PanelEvent event{0xAA0000000042ull, 45, 3, 0xA,
                                        testsupport::PanelTimeOf(2026, 12, 14, 9, 5, 3)};
    panel.SetEvent(170, event);
    // Index 170 is AA: the command carries it twice and counts it once.
    const Bytes ask{0xAA, 0x01, 0x30, 0x47, 0xAA, 0xAA, 0x00, 0x21, 0xAA, 0x02};
    console.Write(ask);
    const auto body = console.ReadReply();
    ASSERT_TRUE(body);
    EXPECT_TRUE(SumMatches(*body));
    EXPECT_EQ(WithoutSum(*body), testsupport::EventBody(panel.Model(), 170, event));
    EXPECT_EQ(U16(*body, 2), 170);
    EXPECT_EQ((*body)[9], 0xAA);
    EXPECT_EQ((*body)[10], 45);
    EXPECT_EQ((*body)[11], 0x3A);
    // Framing adds four bytes, AA 03 and AA 02, so any raw count above body plus four means some
    // AA went out twice.
    EXPECT_GT(console.RawBytesSeen(), body->size() + 4);  // the AA bytes went out doubled
    const auto commands = panel.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_TRUE(commands[0].valid);
    EXPECT_EQ(commands[0].data, (Bytes{0xAA, 0x00}));

    // An empty position still gets a full reply: the asked index, then zeros from offset 4 up to
    // the sum.
    console.Write(testsupport::FrameCommand('G', {7, 0}));  // nothing stored there
    const auto empty = console.ReadReply();
    ASSERT_TRUE(empty);
    EXPECT_EQ(U16(*empty, 2), 7);
    EXPECT_EQ(Bytes(empty->begin() + 4, empty->end() - 1), Bytes(12, 0));
}

TEST_F(FakePanelTest, RingEndAndVersion)
{
    testsupport::PanelModel m = panel.Model();
    m.ringCapacity = 3;
    m.version = "VZ2 v2.14";
    panel.SetModel(m);
    // Four events into three positions: the fourth lands at position 0, and the ring end and start
    // move as the next two checks expect.
    for (uint8_t code = 1; code <= 4; ++code)
        panel.AddEvent({m.masterId, code, 0, 0, 0});
    EXPECT_EQ(panel.Model().ringEnd, 1);    // wrapped at the capacity
    EXPECT_EQ(panel.Model().ringStart, 2);  // the full ring dropped its oldest

    // The 'U' reply is address, letter, two bytes, the ring end at offset 4, and the sum.
    console.Write(testsupport::FrameCommand('U', {}));
    const auto u = console.ReadReply();
    ASSERT_TRUE(u);
    EXPECT_EQ(u->size(), 7u);
    EXPECT_EQ((*u)[1], 'U');
    EXPECT_EQ(U16(*u, 4), 1);

    console.Write(testsupport::FrameCommand('G', {0, 0}));
    const auto g = console.ReadReply();
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)[10], 4);  // position 0 holds the fourth event

    console.Write(testsupport::FrameCommand('V', {}));
    const auto v = console.ReadReply();
    ASSERT_TRUE(v);
    // Address and letter, 128 bytes of version text padded with zeros, then the sum.
    ASSERT_EQ(v->size(), 131u);
    EXPECT_EQ(std::string(v->begin() + 2, v->begin() + 11), "VZ2 v2.14");
    EXPECT_EQ((*v)[11], 0);
}

TEST_F(FakePanelTest, InvalidAndSilentCommandsAreRecordedNotAnswered)
{
    // 0x30 + 0x56 is 0x86, so the sum 0x87 marks the frame invalid. It is still recorded, with its
    // letter 'V'.
    console.Write({0xAA, 0x01, 0x30, 0x56, 0x87, 0xAA, 0x02});          // wrong sum
    console.Write(testsupport::FrameCommand('S', {3}));                 // no reply
    // A frame with no body is not recorded, so only three of the four writes show up in the
    // commands.
    console.Write({0xAA, 0x01, 0xAA, 0x02});                            // empty: ignored
    console.Write(testsupport::FrameCommand('U', {}));
    const auto reply = console.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], 'U');
    const auto commands = panel.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_FALSE(commands[0].valid);
    EXPECT_EQ(commands[0].letter, 'V');
    EXPECT_TRUE(commands[1].valid);
    EXPECT_EQ(commands[1].wire, (Bytes{0xAA, 0x01, 0x30, 0x53, 0x03, 0x86, 0xAA, 0x02}));
    EXPECT_EQ(commands[2].letter, 'U');
}

TEST_F(FakePanelTest, FramesAreReadAcrossWritesNoiseAndRestarts)
{
    const Bytes v = testsupport::FrameCommand('V', {});
    // AA 05 is not a start marker, so these bytes never open a frame.
    console.Write({0x00, 0x13, 0xAA, 0x05});        // noise outside a frame
    // The next write's AA 01 starts a new frame, and these bytes are thrown away without being
    // recorded.
    console.Write({0xAA, 0x01, 0x30, 0x41});        // abandoned by the restart below
    console.Write(Bytes(v.begin(), v.begin() + 3));
    // Three bytes of 'V' are not a whole frame, so nothing is recorded yet.
    ASSERT_TRUE(panel.CommandCount() == 0u);
    console.Write(Bytes(v.begin() + 3, v.end()));
    const auto reply = console.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[1], 'V');
    const auto commands = panel.Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wire, v);
}

TEST_F(FakePanelTest, HooksDropCorruptAndDelayReplies)
{
    // The hook runs for each command before its reply goes out. Here 'A' is dropped, the sum of
    // 'U' is XORed with 1, and 'V' is held for 300 ms.
    panel.SetReplyHook([](const testsupport::ReceivedCommand& cmd, testsupport::Reply& reply) {
        if (cmd.letter == 'A')
            reply.drop = true;
        if (cmd.letter == 'U')
            reply.sumXor = 0x01;
        if (cmd.letter == 'V')
            reply.delay = 300ms;
    });
    console.Write(testsupport::FrameCommand('A', {}));
    console.Write(testsupport::FrameCommand('U', {}));
    const auto u = console.ReadReply();
    ASSERT_TRUE(u);
    // The first reply read is the one for 'U', which shows that the reply to 'A' never came.
    EXPECT_EQ((*u)[1], 'U');  // the status reply was dropped
    EXPECT_FALSE(SumMatches(*u));

    const auto sent = std::chrono::steady_clock::now();
    console.Write(testsupport::FrameCommand('V', {}));
    console.Write(testsupport::FrameCommand('G', {1, 0}));
    const auto first = console.ReadReply();
    const auto second = console.ReadReply();
    ASSERT_TRUE(first && second);
    // 'G' was written after 'V' but has no delay, so its reply arrives first.
    EXPECT_EQ((*first)[1], 'G');  // overtakes the delayed reply
    EXPECT_EQ((*second)[1], 'V');
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    EXPECT_TRUE(SumMatches(*first));
}

TEST_F(FakePanelTest, RawBytesReachTheConsoleAsSent)
{
    const Bytes frame = testsupport::FrameReply({0x30, 'V', '2', '.', '1', 0});
    // Replies open with AA 03 rather than AA 01. The sum 0x17 is the low byte of 0x30 + 0x56 +
    // 0x32 + 0x2E + 0x31 + 0x00 = 0x117.
    EXPECT_EQ(frame, (Bytes{0xAA, 0x03, 0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x17, 0xAA, 0x02}));
    // The frame is split across two sends, so the console's reader must join the pieces into one
    // body, sum included.
    panel.SendRaw(Bytes(frame.begin(), frame.begin() + 5));
    panel.SendRaw(Bytes(frame.begin() + 5, frame.end()));
    const auto body = console.ReadReply();
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, (Bytes{0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x17}));
}

// The console opens its port with Qt SerialPort, which sets its own line
// settings: the pty must take them and still pass bytes unchanged.
TEST_F(FakePanelTest, QtSerialPortOpensThePty)
{
    QSerialPort port;
    port.setPortName(QString::fromStdString(panel.SlavePath()));
    port.setBaudRate(115200);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    testsupport::PanelModel m = panel.Model();
    // CR, LF, XON, XOFF and ^C as version text: a pty still set to terminal handling would change
    // or swallow them.
    m.version = std::string("\x0D\x0A\x11\x13\x03", 5);
    panel.SetModel(m);
    const Bytes v = testsupport::FrameCommand('V', {});
    port.write(reinterpret_cast<const char*>(v.data()), static_cast<qint64>(v.size()));
    const Bytes expected = testsupport::FrameReply(testsupport::VersionBody(m));
    QByteArray got;
    QElapsedTimer deadline;
    deadline.start();
    // With no event loop running, waitForBytesWritten pushes the queued write out. Reading then
    // continues until the full reply has come or 5 s have passed.
    while (got.size() < static_cast<qsizetype>(expected.size()) && deadline.elapsed() < 5000) {
        port.waitForBytesWritten(10);
        if (port.waitForReadyRead(50))
            got += port.readAll();
    }
    EXPECT_EQ(Bytes(got.begin(), got.end()), expected);
    ASSERT_TRUE(panel.WaitForCommands(1, 5000ms));
    EXPECT_EQ(panel.Commands()[0].wire, v);
}

TEST(PanelFrames, CommandFramesMatchTheConsolesKnownBytes)
{
    // The sum 0x30 + 0x47 + 0x33 + 0x00 = 0xAA, so the sum byte itself is doubled before the
    // closing AA 02.
    EXPECT_EQ(testsupport::FrameCommand('G', {0x33, 0x00}),
              (Bytes{0xAA, 0x01, 0x30, 0x47, 0x33, 0x00, 0xAA, 0xAA, 0xAA, 0x02}));
    EXPECT_EQ(testsupport::FrameCommand('T', {0x03, 0x05, 0x09, 0x0E, 0x0C, 0x1A}),
              (Bytes{0xAA, 0x01, 0x30, 0x54, 0x03, 0x05, 0x09, 0x0E, 0x0C, 0x1A, 0xC9, 0xAA, 0x02}));
    // This date is expected to give the largest 32-bit value, which shows the conversion does not
    // wrap before it.
    EXPECT_EQ(testsupport::PanelTimeOf(2133, 8, 18, 6, 28, 15), 0xFFFFFFFFu);
}

TEST(PanelFrames, ReaderDropsAStrayPairAndAnOverlongBody)
{
    testsupport::CommandReader reader;
    std::optional<testsupport::ReceivedCommand> got;
    // After the stray pair AA 05 the bytes up to the next marker are dropped,
    // and that marker's AA is a body byte, as on the console's side.
    for (uint8_t b : Bytes{0xAA, 0x01, 0x30, 0x56, 0xAA, 0x05, 0x12, 0x34, 0xAA, 0x30, 0xAA, 0x02})
        if (auto c = reader.Feed(b))
            got = c;
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->valid);  // 30 + 56 + AA = 130: sum 30
    EXPECT_EQ(got->letter, 0x56);
    EXPECT_EQ(got->data, (Bytes{0xAA}));

    // Reset so that only a command from the second run can set got.
    got.reset();
    for (uint8_t b : Bytes{0xAA, 0x01})
        reader.Feed(b);
    // 4098 body bytes are more than the reader keeps, so the closing AA 02 must yield no command.
    for (int i = 0; i < 4098; ++i)
        if (auto c = reader.Feed(0x11))
            got = c;
    for (uint8_t b : Bytes{0xAA, 0x02})
        if (auto c = reader.Feed(b))
            got = c;
    EXPECT_FALSE(got);
}

} // namespace
