// The IP configuration tool's command link without a window: the frames of
// command 'a' byte for byte, and the receive path that shows reply 'a' alone.
#include "ipconfig/IpConfigLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/Exception.h"
#include "platform/WinSock.h"
#include "tests/support/PanelFrames.h"

using kelvoraip::IpConfigLink;
using kelvoraip::NetSettingsBlock;
using kelvoraip::NetSettingsTexts;
using testsupport::Bytes;

namespace {

class FakeHost : public kelvoraip::IpConfigLinkHost {
public:
    void ComPortWrite(const uint8_t* data, std::size_t len) override
    {
        if (failWrite)
            throw platform::Exception("Port not open");
        writes.emplace_back(data, data + len);
    }
    void ShowNetSettingsTexts(const NetSettingsTexts& t) override { shown = t; }
    void EnableWrite() override { ++enables; }
    void MemoAddLine(const std::string& line) override { memo.push_back(line); }

    bool failWrite = false;
    std::vector<Bytes> writes;
    std::optional<NetSettingsTexts> shown;
    int enables = 0;
    std::vector<std::string> memo;
};

NetSettingsTexts DesignTexts()
{
    NetSettingsTexts t;
    t.SelfIp = "192.168.001.101";
    t.GatewayIp = "192.168.001.001";
    t.NetMask = "255.255.255.000";
    t.ServerIp = "192.168.001.002";
    t.Mac = {"01", "02", "03", "04", "05", "06"};
    return t;
}

struct IpConfigLinkTest : ::testing::Test {
    platform::WinSock ws;
    FakeHost host;
    IpConfigLink link{ws};

    void SetUp() override { link.SetHost(&host); }

    void Send(uint32_t mode, const NetSettingsTexts& texts)
    {
        const auto data = kelvoraip::FillNetSettingsBlock(mode, texts).Block.value().Bytes();
        link.IpConfigSendCommand('a', data.data(), static_cast<uint16_t>(data.size()));
    }
    void Feed(const Bytes& bytes)
    {
        for (uint8_t b : bytes)
            link.IpConfigRxByte(b);
    }
    // Body of a reply 'a': address, letter, the block.
    static Bytes ReplyBody(const NetSettingsBlock& b, uint8_t letter = 'a', uint8_t address = 0x30)
    {
        Bytes body{address, letter};
        const auto bytes = b.Bytes();
        body.insert(body.end(), bytes.begin(), bytes.end());
        return body;
    }
    static NetSettingsBlock DeviceBlock()
    {
        NetSettingsBlock b;
        b.SelfIp = {0xC0, 0xA8, 0x01, 0x65};
        b.GatewayIp = {0xC0, 0xA8, 0x01, 0x01};
        b.NetMask = {0xFF, 0xFF, 0xFF, 0x00};
        b.ServerIp = {0x0A, 0x00, 0x00, 0x02};
        b.Mac = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
        return b;
    }
    void ExpectNothingShown()
    {
        EXPECT_FALSE(host.shown.has_value());
        EXPECT_EQ(host.enables, 0);
        EXPECT_TRUE(host.memo.empty());
    }
};

// ---- command 'a' ---------------------------------------------------------------

TEST_F(IpConfigLinkTest, ReadAndWriteWithTheDesignTexts)
{
    const Bytes read = {0xAA, 0x01, 0x30, 0x61, 0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01,
                        0x65, 0xC0, 0xA8, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                        0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x46, 0xAA, 0x02};
    Send(NetSettingsBlock::ModeRead, DesignTexts());
    Send(NetSettingsBlock::ModeWrite, DesignTexts());
    ASSERT_EQ(host.writes.size(), 2u);  // one write per frame
    EXPECT_EQ(host.writes[0], read);
    Bytes write = read;
    write[4] = 0x01;
    write[30] = 0x47;
    EXPECT_EQ(host.writes[1], write);
}

TEST_F(IpConfigLinkTest, AnAaByteGoesOutTwiceAndCountsOnce)
{
    NetSettingsTexts t = DesignTexts();
    t.SelfIp = "192.168.1.170";
    Send(NetSettingsBlock::ModeRead, t);
    ASSERT_EQ(host.writes.size(), 1u);
    const Bytes& w = host.writes[0];
    ASSERT_EQ(w.size(), 34u);
    EXPECT_EQ(Bytes(w.begin() + 8, w.begin() + 13), (Bytes{0xC0, 0xA8, 0x01, 0xAA, 0xAA}));
    EXPECT_EQ(w[31], static_cast<uint8_t>(0x46 - 0x65 + 0xAA));
    // Read back by the device's own reader: the block as sent.
    testsupport::CommandReader reader;
    std::optional<testsupport::ReceivedCommand> cmd;
    for (uint8_t b : w)
        if (auto c = reader.Feed(b))
            cmd = c;
    ASSERT_TRUE(cmd && cmd->valid);
    EXPECT_EQ(cmd->letter, 'a');
    EXPECT_EQ(cmd->data[7], 0xAA);

    // A sum of AA goes out twice before the end marker.
    const uint8_t data[] = {0x19};  // 30 + 61 + 19 = AA
    link.IpConfigSendCommand('a', data, 1);
    EXPECT_EQ(host.writes[1], (Bytes{0xAA, 0x01, 0x30, 0x61, 0x19, 0xAA, 0xAA, 0xAA, 0x02}));
}

TEST_F(IpConfigLinkTest, SendFailures)
{
    // Too many data bytes: nothing is written.
    std::vector<uint8_t> big(2050, 0);
    EXPECT_THROW(link.IpConfigSendCommand('a', big.data(), 2050), platform::Exception);
    EXPECT_TRUE(host.writes.empty());
    // The port's failure reaches the caller; the frame stays in TxBuf.
    host.failWrite = true;
    EXPECT_THROW(Send(NetSettingsBlock::ModeRead, DesignTexts()), platform::Exception);
    EXPECT_EQ(link.TxLen, 33);
    // No window: the send fails.
    link.SetHost(nullptr);
    host.failWrite = false;
    EXPECT_THROW(Send(NetSettingsBlock::ModeRead, DesignTexts()), platform::Exception);
    EXPECT_TRUE(host.writes.empty());
}

// ---- reply 'a' -----------------------------------------------------------------

TEST_F(IpConfigLinkTest, AReplyFillsTheEditsEnablesWriteAndSaysReadOk)
{
    Feed(testsupport::FrameReply(ReplyBody(DeviceBlock())));
    ASSERT_TRUE(host.shown.has_value());
    EXPECT_EQ(host.shown->SelfIp, "192.168.1.101");
    EXPECT_EQ(host.shown->GatewayIp, "192.168.1.1");
    EXPECT_EQ(host.shown->NetMask, "255.255.255.0");
    EXPECT_EQ(host.shown->ServerIp, "10.0.0.2");
    EXPECT_EQ(host.shown->Mac, (std::array<std::string, 6>{"01", "02", "03", "04", "05", "06"}));
    EXPECT_EQ(host.enables, 1);
    EXPECT_EQ(host.memo, (std::vector<std::string>{"Read OK"}));
    EXPECT_EQ(link.RxState, kelvoraip::TRxState::rsIdle);
    EXPECT_EQ(link.RxCount, IpConfigLink::kReplyBodySize);
}

TEST_F(IpConfigLinkTest, ModeAndAddressOfAReplyAreNotLookedAt)
{
    NetSettingsBlock b = DeviceBlock();
    b.Mode = 1;
    b.SelfIp = {0xC0, 0xA8, 0x01, 0xAA};  // an escaped byte in the reply
    b.Mac = {0x0A, 0xFF, 0, 0, 0, 0};
    Feed(testsupport::FrameReply(ReplyBody(b, 'a', 0x7E)));
    ASSERT_TRUE(host.shown.has_value());
    EXPECT_EQ(host.shown->SelfIp, "192.168.1.170");
    EXPECT_EQ(host.shown->Mac[0], "0A");
    EXPECT_EQ(host.shown->Mac[1], "FF");
    EXPECT_EQ(host.memo.size(), 1u);
}

TEST_F(IpConfigLinkTest, OtherLettersAndWrongSumsAreDroppedSilently)
{
    const Bytes good = ReplyBody(DeviceBlock());
    for (uint8_t letter : {'A', 'G', 'U', 'V', 'b'}) {
        Bytes body = good;
        body[1] = letter;
        Feed(testsupport::FrameReply(body));
    }
    Feed(testsupport::FrameReply(good, 0x01));  // wrong sum
    Feed({0xAA, 0x03, 0xAA, 0x02});             // empty frame
    Feed({0xAA, 0x03, 0x00, 0xAA, 0x02});       // one byte, sum 0: no letter
    ExpectNothingShown();
    EXPECT_EQ(link.RxState, kelvoraip::TRxState::rsIdle);

    // Reception goes on: the next good reply is shown.
    Feed(testsupport::FrameReply(good));
    EXPECT_EQ(host.memo, (std::vector<std::string>{"Read OK"}));
}

TEST_F(IpConfigLinkTest, AReplyThatIsNotAWholeBlockIsDroppedAndTheNextIsShown)
{
    // Replies whose sum adds up but whose block does not fit its place: the
    // settings they would show are not the device's, and Write would send
    // them back into it.
    NetSettingsBlock other = DeviceBlock();
    other.SelfIp = {0x0A, 0x14, 0x1E, 0x28};
    other.Mac = {0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x99};
    const Bytes whole = ReplyBody(other);
    Bytes inside = whole;  // a byte added in front of the block shifts it on
    inside.insert(inside.begin() + 2, 0x00);
    Bytes atEnd = whole;
    atEnd.push_back(0x99);
    struct Row {
        const char* name;
        Bytes body;
    } rows[] = {
        {"one byte added inside", inside},
        {"one byte added at the end", atEnd},
        {"one byte too short", Bytes(whole.begin(), whole.end() - 1)},
        {"far too short", Bytes(whole.begin(), whole.begin() + 8)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host = FakeHost{};
        Feed(testsupport::FrameReply(r.body));
        ExpectNothingShown();
        EXPECT_EQ(link.RxState, kelvoraip::TRxState::rsIdle);

        Feed(testsupport::FrameReply(ReplyBody(DeviceBlock())));
        ASSERT_TRUE(host.shown.has_value());
        EXPECT_EQ(host.shown->SelfIp, "192.168.1.101");
        EXPECT_EQ(host.shown->Mac[5], "06");
        EXPECT_EQ(host.enables, 1);
        EXPECT_EQ(host.memo, (std::vector<std::string>{"Read OK"}));
    }
}

TEST_F(IpConfigLinkTest, AReplySplitAndRestartedIsAssembled)
{
    const Bytes frame = testsupport::FrameReply(ReplyBody(DeviceBlock()));
    // Noise, a start abandoned by a restart, then the frame in single bytes.
    Feed({0x12, 0xAA, 0x03, 0x30, 0x61, 0x05});
    for (uint8_t b : frame) {
        EXPECT_FALSE(host.shown.has_value());
        link.IpConfigRxByte(b);
    }
    ASSERT_TRUE(host.shown.has_value());
    EXPECT_EQ(host.shown->SelfIp, "192.168.1.101");
}

TEST_F(IpConfigLinkTest, WithoutAWindowAReplyChangesNothing)
{
    link.SetHost(nullptr);
    Feed(testsupport::FrameReply(ReplyBody(DeviceBlock())));
    ExpectNothingShown();
    EXPECT_EQ(link.RxState, kelvoraip::TRxState::rsIdle);
}

} // namespace
