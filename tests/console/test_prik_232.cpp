// The console's command link: frames sent on both transports, the receive
// state machine, its limits and the dispatch to the reply handlers.
#include "console/prik_232.h"
#include "shared/ReplyLengths.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/console/link_fakes.h"

using namespace linkfakes;
using kelvora::CommandLink;
using kelvora::TRxState;

namespace {

struct Link : ::testing::Test {
    FakeHost host;
    CommandLink link{host};
    RecordingHandlers handlers{link};
    void SetUp() override { link.SetReplyHandlers(&handlers); }
};

// ---- sending --------------------------------------------------------------

struct SendCase {
    const char* name;
    uint8_t cmd;
    Bytes data;
    Bytes serial;
    Bytes udp;  // empty: the plain form, derived below
};

Bytes PlainUdp(const Bytes& serial)
{
    // Without escaping the UDP form is the serial form without the markers.
    Bytes u{0x01};
    for (std::size_t i = 2; i + 2 < serial.size(); ++i) {
        u.push_back(serial[i]);
        if (serial[i] == 0xAA)
            ++i;
    }
    u.push_back(0x02);
    return u;
}

const SendCase kSendCases[] = {
    {"poll", 'A', {}, {0xAA, 0x01, 0x30, 0x41, 0x71, 0xAA, 0x02}, {0x01, 0x30, 0x41, 0x71, 0x02}},
    {"version", 'V', {}, {0xAA, 0x01, 0x30, 0x56, 0x86, 0xAA, 0x02}, {}},
    {"ring_position", 'U', {}, {0xAA, 0x01, 0x30, 0x55, 0x85, 0xAA, 0x02}, {}},
    {"event_150", 'G', {0x96, 0x00}, {0xAA, 0x01, 0x30, 0x47, 0x96, 0x00, 0x0D, 0xAA, 0x02}, {}},
    {"event_170_data_aa", 'G', {0xAA, 0x00}, {0xAA, 0x01, 0x30, 0x47, 0xAA, 0xAA, 0x00, 0x21, 0xAA, 0x02},
     {0x01, 0x30, 0x47, 0xAA, 0x00, 0x21, 0x02}},
    {"event_51_sum_aa", 'G', {0x33, 0x00}, {0xAA, 0x01, 0x30, 0x47, 0x33, 0x00, 0xAA, 0xAA, 0xAA, 0x02},
     {0x01, 0x30, 0x47, 0x33, 0x00, 0xAA, 0x02}},
    {"slaves_2", 'S', {0x02}, {0xAA, 0x01, 0x30, 0x53, 0x02, 0x85, 0xAA, 0x02}, {}},
    {"slaves_3", 'S', {0x03}, {0xAA, 0x01, 0x30, 0x53, 0x03, 0x86, 0xAA, 0x02}, {}},
    {"time_09_05_03_2026_12_14", 'T', {0x03, 0x05, 0x09, 0x0E, 0x0C, 0x1A},
     {0xAA, 0x01, 0x30, 0x54, 0x03, 0x05, 0x09, 0x0E, 0x0C, 0x1A, 0xC9, 0xAA, 0x02}, {}},
    {"time_23_59_59_2026_12_31", 'T', {0x3B, 0x3B, 0x17, 0x1F, 0x0C, 0x1A},
     {0xAA, 0x01, 0x30, 0x54, 0x3B, 0x3B, 0x17, 0x1F, 0x0C, 0x1A, 0x56, 0xAA, 0x02}, {}},
};

TEST_F(Link, SendsEveryFrameByteForByteOnBothTransports)
{
    for (const SendCase& c : kSendCases) {
        SCOPED_TRACE(c.name);
        host.udp = false;
        link.SendCommand(c.cmd, c.data.data(), static_cast<uint16_t>(c.data.size()));
        ASSERT_FALSE(host.serialWrites.empty());
        EXPECT_EQ(host.serialWrites.back(), c.serial);
        EXPECT_EQ(Bytes(link.TxBuf.begin(), link.TxBuf.begin() + link.TxLen), c.serial);

        host.udp = true;
        link.SendCommand(c.cmd, c.data.data(), static_cast<uint16_t>(c.data.size()));
        ASSERT_FALSE(host.datagrams.empty());
        EXPECT_EQ(host.datagrams.back(), (UdpDatagram{"1501", host.editIp, c.udp.empty() ? PlainUdp(c.serial) : c.udp}));
    }
    EXPECT_EQ(host.serialWrites.size(), std::size(kSendCases));  // one write per frame
    EXPECT_EQ(host.datagrams.size(), std::size(kSendCases));     // one datagram per frame
}

TEST_F(Link, TransportAndDestinationAreReadForEveryFrame)
{
    host.udp = true;
    host.editIp = "127.0.0.5";
    link.SendCommand('A', nullptr, 0);
    host.editIp = "127.0.0.6";
    link.SendCommand('A', nullptr, 0);
    host.udp = false;
    link.SendCommand('A', nullptr, 0);
    ASSERT_EQ(host.datagrams.size(), 2u);
    EXPECT_EQ(host.datagrams[0].host, "127.0.0.5");
    EXPECT_EQ(host.datagrams[1].host, "127.0.0.6");
    EXPECT_EQ(host.serialWrites.size(), 1u);
}

// Data of n bytes with `aa` of them AA and a sum that is not AA, so the
// serial frame is 4 + 2 + n + aa + 1 bytes long.
Bytes DataWithAa(std::size_t n, std::size_t aa)
{
    Bytes d(n, 0x01);
    std::fill(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(aa), 0xAA);
    uint8_t sum = 0x30 + 'G';
    for (uint8_t b : d)
        sum = static_cast<uint8_t>(sum + b);
    if (sum == 0xAA)
        d.back() = 0x02;
    return d;
}

TEST_F(Link, LimitsOfOneCommand)
{
    Bytes d2049(2049, 0);
    link.SendCommand('G', d2049.data(), 2049);
    EXPECT_EQ(link.TxLen, 2056);

    const Bytes fits = DataWithAa(2049, 2041);  // exactly 4097 bytes
    link.SendCommand('G', fits.data(), 2049);
    EXPECT_EQ(link.TxLen, 4097);
    EXPECT_EQ(host.serialWrites.back().size(), 4097u);
    const Bytes lastFrame = host.serialWrites.back();

    const Bytes tooWide = DataWithAa(2049, 2042);  // 4098 bytes
    Bytes d2050(2050, 0);
    for (bool udp : {false, true}) {
        host.udp = udp;
        EXPECT_THROW(link.SendCommand('G', d2050.data(), 2050), platform::Exception);
        if (!udp) {
            EXPECT_THROW(link.SendCommand('G', tooWide.data(), 2049), platform::Exception);
        }
    }
    // Nothing written, nothing sent: TxBuf still holds the last frame built.
    EXPECT_EQ(host.serialWrites.size(), 2u);
    EXPECT_TRUE(host.datagrams.empty());
    EXPECT_EQ(Bytes(link.TxBuf.begin(), link.TxBuf.begin() + link.TxLen), lastFrame);

    // The datagram form escapes nothing, so the same data fits there.
    host.udp = true;
    link.SendCommand('G', tooWide.data(), 2049);
    EXPECT_EQ(host.datagrams.back().bytes.size(), 2054u);
}

TEST_F(Link, SendFailuresReachTheCallerAndKeepTheFrame)
{
    host.failSerial = true;
    EXPECT_THROW(link.SendCommand('V', nullptr, 0), platform::Exception);
    EXPECT_EQ(Bytes(link.TxBuf.begin(), link.TxBuf.begin() + link.TxLen), kSendCases[1].serial);

    host.udp = true;
    host.failUdp = true;
    EXPECT_THROW(link.SendCommand('A', nullptr, 0), platform::Exception);
    EXPECT_EQ(link.TxLen, 5);
}

// ---- receiving ------------------------------------------------------------

struct RxCase {
    const char* name;
    Bytes bytes;
    std::vector<Call> calls;
};

const Bytes kVersionBody{0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x17};

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const Bytes kVersionFrame{0xAA, 0x03, 0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x17, 0xAA, 0x02};

// A body of n bytes (address, letter, data; no sum) of the letter.
Bytes Body(char letter, std::size_t n)
{
    Bytes body(n, 0x11);
    body[0] = 0x30;
    body[1] = static_cast<uint8_t>(letter);
    return body;
}

// The body with its sum, as the handler sees it in RxBuf.
Bytes Summed(Bytes body)
{
    uint8_t sum = 0;
    for (uint8_t b : body)
        sum = static_cast<uint8_t>(sum + b);
    body.push_back(sum);
    return body;
}

// Status, event record and ring replies of their layouts' lengths.
const Bytes kStatus = Body('A', 285), kEvent = Body('G', 16), kRing = Body('U', 6);

const RxCase kRxCases[] = {
    {"version_reply", kVersionFrame, {{'V', kVersionBody}}},
    {"wrong_sum", {0xAA, 0x03, 0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x18, 0xAA, 0x02}, {}},
    {"bytes_before_start", Cat({{0x00, 0x12, 0x03, 0x02, 0xFF}, kVersionFrame}), {{'V', kVersionBody}}},
    {"several_aa_before_03", Cat({{0xAA, 0xAA}, kVersionFrame}), {{'V', kVersionBody}}},
    {"start_then_other_byte", Cat({{0xAA, 0x05, 0x03}, kVersionFrame}), {{'V', kVersionBody}}},
    {"command_start_opens_no_frame", Cat({{0xAA, 0x01, 0x30, 0x56, 0x86, 0xAA, 0x02}, kVersionFrame}),
     {{'V', kVersionBody}}},
    {"restart_inside_frame", Cat({{0xAA, 0x03, 0x30, 0x41}, kVersionFrame}), {{'V', kVersionBody}}},
    {"stray_pair_drops_until_02", {0xAA, 0x03, 0x30, 0x56, 0xAA, 0x05, 0x12, 0x34, 0x02}, {}},
    {"stray_pair_good_body_before_it", {0xAA, 0x03, 0x30, 0x56, 0x86, 0xAA, 0x05, 0x12, 0x02},
     {{'V', {0x30, 0x56, 0x86}}}},
    // Still escaped after a stray pair: a lone 03 restarts the frame.
    {"stray_pair_then_03", Cat({{0xAA, 0x03, 0x30, 0x41, 0xAA, 0x05, 0x12},
                                Bytes(kVersionFrame.begin() + 1, kVersionFrame.end())}),
     {{'V', kVersionBody}}},
    // After a stray pair a doubled AA is a body byte and the body goes on.
    {"stray_pair_then_aa", {0xAA, 0x03, 0x30, 0x56, 0xAA, 0x05, 0x12, 0xAA, 0x31, 0x00, 0x61, 0xAA, 0x02},
     {{'V', {0x30, 0x56, 0xAA, 0x31, 0x00, 0x61}}}},
    {"escaped_aa_in_body", ReplyFrame({0x30, 0x56, 0xAA, 0x00}), {{'V', {0x30, 0x56, 0xAA, 0x00, 0x30}}}},
    {"empty_frame_then_next", Cat({{0xAA, 0x03, 0xAA, 0x02}, kVersionFrame}), {{'V', kVersionBody}}},
    {"letter_S_no_handler", ReplyFrame({0x30, 'S', 0x02}), {}},
    {"letter_T_no_handler", ReplyFrame({0x30, 'T'}), {}},
    {"letter_a_no_handler", ReplyFrame({0x30, 'a', 0x00}), {}},
    {"any_address", ReplyFrame({0x31, 'V', 0x00}), {{'V', {0x31, 'V', 0x00, 0x87}}}},
    {"letters_A_G_U", Cat({ReplyFrame(kStatus), ReplyFrame(kEvent), ReplyFrame(kRing)}),
     {{'A', Summed(kStatus)}, {'G', Summed(kEvent)}, {'U', Summed(kRing)}}},
    // A one-byte body carries no letter: it does not rerun the last reply's handler.
    {"one_byte_body_after_status", Cat({ReplyFrame(kStatus), {0xAA, 0x03, 0x00, 0xAA, 0x02}}),
     {{'A', Summed(kStatus)}}},
    // A status, event or ring body of another length is no such reply.
    {"lengths_not_the_layouts",
     Cat({ReplyFrame(Body('A', 284)), ReplyFrame(Body('A', 286)), ReplyFrame(Body('G', 15)),
          ReplyFrame(Body('G', 17)), ReplyFrame(Body('U', 5)), ReplyFrame(Body('U', 7)), ReplyFrame({0x30, 'A'})}),
     {}},
    {"end_without_frame", {0xAA, 0x02, 0x02, 0xAA, 0xAA, 0x02}, {}},
};

TEST_F(Link, ReceiveTable)
{
    for (const RxCase& c : kRxCases) {
        SCOPED_TRACE(c.name);
        FakeHost h;
        CommandLink l{h};
        RecordingHandlers rec{l};
        l.SetReplyHandlers(&rec);
        Feed(l, c.bytes);
        EXPECT_EQ(rec.calls, c.calls);
        EXPECT_EQ(l.RxState, TRxState::rsIdle);
        EXPECT_TRUE(h.memo.empty());
    }
}

TEST_F(Link, StrayPairThenAaTwoKeepsTheFrameOpen)
{
    // After a stray pair an AA is a body byte, so the AA 02 that follows is
    // body, not the end: the frame stays open until the next start.
    Feed(link, {0xAA, 0x03, 0x30, 0x56, 0xAA, 0x05, 0x12, 0x34, 0xAA, 0x02});
    EXPECT_EQ(link.RxState, TRxState::rsData);
    EXPECT_EQ(Bytes(link.RxBuf.begin(), link.RxBuf.begin() + link.RxCount), (Bytes{0x30, 0x56, 0xAA, 0x02}));
    Feed(link, kVersionFrame);
    EXPECT_EQ(handlers.calls, (std::vector<Call>{{'V', kVersionBody}}));
}

TEST_F(Link, FrameSplitAcrossReceiveEventsWithASendBetween)
{
    // The sum is shared with the frame builder; a command sent while a reply
    // is half received must not disturb its test.
    Feed(link, Bytes(kVersionFrame.begin(), kVersionFrame.begin() + 5));
    link.SendCommand('G', Bytes{0x33, 0x00}.data(), 2);
    Feed(link, Bytes(kVersionFrame.begin() + 5, kVersionFrame.end()));
    EXPECT_EQ(handlers.calls, (std::vector<Call>{{'V', kVersionBody}}));
}

// A version reply, of no fixed length, whose body with its sum is n bytes.
Bytes BodyOf(std::size_t n) { return Body('V', n - 1); }

TEST_F(Link, BodyOf4097BytesIsStoredWhole)
{
    const Bytes frame = ReplyFrame(BodyOf(4097));
    Feed(link, frame);
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].body.size(), 4097u);
    EXPECT_EQ(link.RxCount, 4097);
}

TEST_F(Link, The4098thBodyByteDiscardsTheFrame)
{
    const Bytes frame = ReplyFrame(BodyOf(4098));
    // Up to the byte that does not fit: the frame is given up there.
    Feed(link, Bytes(frame.begin(), frame.begin() + 2 + 4098));
    EXPECT_EQ(link.RxState, TRxState::rsIdle);
    EXPECT_EQ(link.RxCount, 0);
    Feed(link, Bytes(frame.begin() + 2 + 4098, frame.end()));  // its end marker, read outside a frame
    EXPECT_TRUE(handlers.calls.empty());
    Feed(link, kVersionFrame);
    EXPECT_EQ(handlers.calls, (std::vector<Call>{{'V', kVersionBody}}));
}

TEST_F(Link, FailingHandlerEndsOnlyItsOwnFrame)
{
    int thrown = 0;
    handlers.during = [&](char letter) {
        if (letter != 'A')
            return;
        if (++thrown == 1)
            throw platform::Exception("Unable to write to VZ2.ini");
        throw 42;  // anything at all stays inside RxByte
    };
    const Bytes status = ReplyFrame(kStatus);
    Feed(link, Cat({status, kVersionFrame, status, kVersionFrame}));
    EXPECT_EQ(thrown, 2);
    ASSERT_EQ(handlers.calls.size(), 4u);
    EXPECT_EQ(handlers.calls[1].letter, 'V');
    EXPECT_EQ(handlers.calls[3].letter, 'V');
    EXPECT_EQ(link.RxState, TRxState::rsIdle);
    EXPECT_TRUE(host.memo.empty());
}

TEST_F(Link, ByteArrivingWhileAFrameIsHandledIsOnlyLogged)
{
    // A handler that let received bytes in (a nested message loop) would
    // meet the frame still being handled.
    handlers.during = [&](char letter) {
        if (letter == 'V')
            Feed(link, {0xAA, 0x03, 0x07});
    };
    Feed(link, Cat({kVersionFrame, ReplyFrame(kRing)}));
    EXPECT_EQ(host.memo, (std::vector<std::string>{"4 170", "4 3", "4 7"}));
    ASSERT_EQ(handlers.calls.size(), 2u);
    EXPECT_EQ(handlers.calls[1].letter, 'U');
}

TEST_F(Link, MemoFailureDuringEndStaysInside)
{
    struct : FakeHost {
        void MemoAddLine(const std::string&) override { throw std::runtime_error("memo gone"); }
    } badHost;
    CommandLink l{badHost};
    RecordingHandlers rec{l};
    l.SetReplyHandlers(&rec);
    rec.during = [&](char) { l.RxByte(0x55); };
    Feed(l, kVersionFrame);
    EXPECT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(l.RxState, TRxState::rsIdle);
}

TEST_F(Link, NothingIsDispatchedOnceReceptionEnded)
{
    link.EndReception();
    Feed(link, kVersionFrame);
    link.RxBuf[1] = 'A';
    link.DispatchReply(common::ReplyLayoutLength('A'));
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_EQ(link.RxState, TRxState::rsIdle);
}

TEST_F(Link, StartState)
{
    link.CurrentDeviceId = 77;
    link.CommandUnitInitialization();
    EXPECT_EQ(link.CurrentDeviceId, 0);
    CommandLink fresh{host};
    EXPECT_EQ(fresh.RxState, TRxState::rsIdle);
    EXPECT_EQ(fresh.RxCount, 0);
    EXPECT_EQ(fresh.TxLen, 0);
    EXPECT_EQ(fresh.EventIndex, 0);
    EXPECT_EQ(fresh.LedSlave1.at(4), 0u);
    for (uint8_t b : fresh.RxBuf)
        ASSERT_EQ(b, 0);
}

} // namespace
