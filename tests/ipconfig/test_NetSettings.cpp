// The network-settings block and the conversions between it and the texts
// of the window's edits.
#include "ipconfig/NetSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/WinSock.h"

using kelvoraip::IpBytes;
using kelvoraip::NetSettingsBlock;
using kelvoraip::NetSettingsTexts;
using Bytes = std::vector<uint8_t>;

namespace {

// The form's initial texts.
NetSettingsTexts DesignTexts()
{
    NetSettingsTexts t;
    // Each group is written with three digits; leading zeros are read as decimal, so "001" gives
    // 0x01 and "101" gives 0x65.
    t.SelfIp = "192.168.001.101";
    t.GatewayIp = "192.168.001.001";
    t.NetMask = "255.255.255.000";
    t.ServerIp = "192.168.001.002";
    t.Mac = {"01", "02", "03", "04", "05", "06"};  // EditMac1 .. EditMac6
    return t;
}

// Copies the fixed-size array into a vector, so EXPECT_EQ can compare it with a Bytes literal and
// print both contents when they differ.
Bytes Of(const std::array<uint8_t, NetSettingsBlock::Size>& a) { return Bytes(a.begin(), a.end()); }

struct AddressCase {
    const char* text;
    // The optional is compared as a whole: a text that parses when none is expected fails, and so
    // does the reverse.
    std::optional<IpBytes> bytes;  // nullopt: no address, nothing is sent
};

TEST(IpConfigNetSettingsAddress, FourDecimalNumbersOrNothing)
{
    const std::optional<IpBytes> none;
    // Valid texts come first. A text is rejected if it has out-of-range numbers, fewer or more
    // than four numbers, empty parts, signs, other separators, hex, or anything inside or after
    // the numbers.
    const AddressCase cases[] = {
        // The form's initial texts.
        {"192.168.001.101", IpBytes{0xC0, 0xA8, 0x01, 0x65}},
        {"192.168.001.001", IpBytes{0xC0, 0xA8, 0x01, 0x01}},
        {"255.255.255.000", IpBytes{0xFF, 0xFF, 0xFF, 0x00}},
        {"192.168.001.002", IpBytes{0xC0, 0xA8, 0x01, 0x02}},
        // Leading zeros are decimal, never octal.
        {"192.168.001.010", IpBytes{0xC0, 0xA8, 0x01, 0x0A}},
        {"192.168.001.008", IpBytes{0xC0, 0xA8, 0x01, 0x08}},
        {"192.168.001.009", IpBytes{0xC0, 0xA8, 0x01, 0x09}},
        {"010.0000.00255.1", IpBytes{0x0A, 0x00, 0xFF, 0x01}},
        {"192.168.10.1", IpBytes{0xC0, 0xA8, 0x0A, 0x01}},
        {"192.168.1.170", IpBytes{0xC0, 0xA8, 0x01, 0xAA}},
        {"0.0.0.0", IpBytes{0x00, 0x00, 0x00, 0x00}},
        {"255.255.255.255", IpBytes{0xFF, 0xFF, 0xFF, 0xFF}},
        {" \t10.0.0.1 \t", IpBytes{0x0A, 0x00, 0x00, 0x01}},  // blanks around are dropped
        // Anything else is no address.
        {"192.168.1.256", none},
        {"300.1.1.1", none},
        {"192.168.1.4294967297", none},  // would wrap to 1 in 32 bits
        {"192.168.1.00000000000000000000256", none},
        {"0x7f.0.0.1", none},
        {"10.1.513", none},    // fewer than four numbers, the last too large
        {"192.168.1", none},   // fewer than four numbers, each in range
        {"10.1", none},
        {"10", none},
        {"3232235777", none},
        {"1.2.3.4.5", none},
        {"1.2.3.", none},
        {".1.2.3", none},
        {"1..2.3", none},
        {"192.168. 1.1", none},  // a blank inside
        {"192.168.1.1 x", none},
        {"192.168.1.1\n", none},
        {"+1.2.3.4", none},
        {"1.2.3.-4", none},
        {"1,2,3,4", none},
        {"router", none},
        {"", none},
        {" ", none},
    };
    // Quoting the text in the failure message makes blanks and tabs visible.
    for (const auto& c : cases)
        EXPECT_EQ(kelvoraip::AddressBytes(c.text), c.bytes) << "'" << c.text << "'";
}

TEST(IpConfigNetSettingsAddress, DottedTextHasNoLeadingZeros)
{
    platform::WinSock ws;
    // Bytes become text without zero padding, so 0x01 gives "1" and not "001". The design texts
    // therefore come back looking different but with the same bytes.
    EXPECT_EQ(kelvoraip::AddressText({0xC0, 0xA8, 0x01, 0x65}, ws), "192.168.1.101");
    EXPECT_EQ(kelvoraip::AddressText({0x00, 0x00, 0x00, 0x00}, ws), "0.0.0.0");
    EXPECT_EQ(kelvoraip::AddressText({0xFF, 0xFF, 0xFF, 0x00}, ws), "255.255.255.0");
}

TEST(IpConfigNetSettingsMac, LeadingHexDigitsMakeTheValue)
{
    // MacByte reads hex digits until the first one that isn't hex. "5G" stops at G and gives 5,
    // while " 5" and "$5" stop at once and give 0. "1FF" parses as 0x1FF and keeps its low 8 bits,
    // 0xFF.
    const std::pair<const char*, uint8_t> cases[] = {
        {"", 0x00},   {"7", 0x07},  {"aB", 0xAB}, {"G5", 0x00}, {"5G", 0x05},
        {"ff", 0xFF}, {"0A", 0x0A}, {" 5", 0x00}, {"$5", 0x00}, {"1FF", 0xFF},  // low 8 bits
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(kelvoraip::MacByte(text), value) << "'" << text << "'";
}

TEST(IpConfigNetSettingsMac, AlwaysTwoUpperCaseDigits)
{
    // The result is always padded to two upper-case digits, so 0x0A gives "0A".
    EXPECT_EQ(kelvoraip::MacText(0x0A), "0A");
    EXPECT_EQ(kelvoraip::MacText(0xFF), "FF");
    EXPECT_EQ(kelvoraip::MacText(0x00), "00");
    EXPECT_EQ(kelvoraip::MacText(0xab), "AB");
}

TEST(IpConfigNetSettingsBlock, DesignTextsGiveTheDocumentedBytes)
{
    // The 26 bytes are: 4 bytes of mode (0 for read), then 4 bytes each for self IP, gateway, mask
    // and server, then 6 MAC bytes.
    const Bytes read = {0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x65, 0xC0, 0xA8, 0x01, 0x01, 0xFF,
                        0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(Of(kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeRead, DesignTexts()).Block.value().Bytes()),
              read);
    Bytes write = read;
    // Mode is little-endian, so ModeWrite changes only byte 0, the low byte of mode, to 1.
    write[0] = 0x01;
    EXPECT_EQ(Of(kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeWrite, DesignTexts()).Block.value().Bytes()),
              write);
}

TEST(IpConfigNetSettingsBlock, BytesAndBackAreTheSameBlock)
{
    NetSettingsBlock b;
    // The mode's four bytes are distinct, so a little-endian store shows as 01 02 03 04 in bytes 0
    // to 3 and any other order would fail.
    b.Mode = 0x04030201;
    b.SelfIp = {1, 2, 3, 4};
    b.GatewayIp = {5, 6, 7, 8};
    b.NetMask = {9, 10, 11, 12};
    b.ServerIp = {13, 14, 15, 16};
    b.Mac = {17, 18, 19, 20, 21, 22};
    const auto bytes = b.Bytes();
    Bytes expected(26);
    for (std::size_t i = 0; i < 26; ++i)
        expected[i] = static_cast<uint8_t>(i < 4 ? i + 1 : i - 3);  // mode little-endian, then 1 .. 22
    EXPECT_EQ(Of(bytes), expected);
    // FromBytes reads the same 26 bytes back. Equality shows that no field is lost or moved in the
    // round trip.
    EXPECT_EQ(NetSettingsBlock::FromBytes(bytes.data()), b);
}

TEST(IpConfigNetSettingsBlock, TextsOfABlockAreWhatTheEditsShow)
{
    platform::WinSock ws;
    NetSettingsBlock b;
    b.SelfIp = {0xC0, 0xA8, 0x01, 0x65};
    b.GatewayIp = {0x0A, 0x00, 0x00, 0x01};
    b.NetMask = {0xFF, 0xFF, 0xFE, 0x00};
    b.ServerIp = {0x7F, 0x00, 0x00, 0x01};
    b.Mac = {0x01, 0x0A, 0xFF, 0x00, 0xAB, 0x06};
    const NetSettingsTexts t = kelvoraip::NetSettingsTextsOf(b, ws);
    EXPECT_EQ(t.SelfIp, "192.168.1.101");
    EXPECT_EQ(t.GatewayIp, "10.0.0.1");
    EXPECT_EQ(t.NetMask, "255.255.254.0");
    EXPECT_EQ(t.ServerIp, "127.0.0.1");
    EXPECT_EQ(t.Mac, (std::array<std::string, 6>{"01", "0A", "FF", "00", "AB", "06"}));
    // And the texts give the block back.
    const kelvoraip::NetSettingsFill fill = kelvoraip::FillNetSettingsBlock(0, t);
    EXPECT_EQ(fill.Block, b);
    EXPECT_TRUE(fill.Refusals.empty());
}

TEST(IpConfigNetSettingsBlock, NoBlockWhileAnAddressEditHoldsNoAddress)
{
    // Each edit that holds no address is named with its text, top to bottom;
    // MAC texts are never refused.
    NetSettingsTexts t = DesignTexts();
    // Two address edits are made invalid here: an empty text and a number above 255.
    t.ServerIp = "";
    t.SelfIp = "192.168.001.300";
    // A MAC text like "zz" only yields 0x00 through MacByte, so it adds no refusal.
    t.Mac[0] = "zz";
    const kelvoraip::NetSettingsFill fill = kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeWrite, t);
    EXPECT_FALSE(fill.Block.has_value());
    // Refusals follow edit order, Self IP before Server IP, not the order in which the texts were
    // set above. Any refusal leaves Block empty.
    EXPECT_EQ(fill.Refusals, (std::vector<std::string>{"Self IP \"192.168.001.300\" is not an address",
                                                       "Server IP \"\" is not an address"}));
    t = DesignTexts();
    // A leading blank is allowed, but the trailing "x" is not, and "0x" after the last number also
    // refuses the mask.
    t.GatewayIp = " 10.0.0.1 x";
    t.NetMask = "255.255.255.0x";
    EXPECT_EQ(kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeRead, t).Refusals,
              (std::vector<std::string>{"Gateway IP \" 10.0.0.1 x\" is not an address",
                                        "Mask \"255.255.255.0x\" is not an address"}));
}

} // namespace
