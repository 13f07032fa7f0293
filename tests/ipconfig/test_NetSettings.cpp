// The network-settings block and the conversions between it and the texts
// of the window's edits.
#include "ipconfig/NetSettings.h"

#include <gtest/gtest.h>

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
    t.SelfIp = "192.168.001.101";
    t.GatewayIp = "192.168.001.001";
    t.NetMask = "255.255.255.000";
    t.ServerIp = "192.168.001.002";
    t.Mac = {"01", "02", "03", "04", "05", "06"};  // EditMac1 .. EditMac6
    return t;
}

Bytes Of(const std::array<uint8_t, NetSettingsBlock::Size>& a) { return Bytes(a.begin(), a.end()); }

struct AddressCase {
    const char* text;
    IpBytes bytes;
};

TEST(IpConfigNetSettingsAddress, TextsThroughInetAddr)
{
    platform::WinSock ws;
    const IpBytes none{0xFF, 0xFF, 0xFF, 0xFF};
    const AddressCase cases[] = {
        {"192.168.001.101", {0xC0, 0xA8, 0x01, 0x65}},  // zero-filled numbers keep their value
        {"255.255.255.000", {0xFF, 0xFF, 0xFF, 0x00}},
        {"192.168.010.1", {0xC0, 0xA8, 0x08, 0x01}},    // 010 is octal
        {"192.168.10.1", {0xC0, 0xA8, 0x0A, 0x01}},
        {"0x7f.0X1.0.1", {0x7F, 0x01, 0x00, 0x01}},     // hexadecimal
        {"10.1.513", {0x0A, 0x01, 0x02, 0x01}},         // a.b.c: c fills 16 bits
        {"10.65537", {0x0A, 0x01, 0x00, 0x01}},         // a.b: b fills 24 bits
        {"3232235777", {0xC0, 0xA8, 0x01, 0x01}},       // a alone: 32 bits
        {"192.168.1.170", {0xC0, 0xA8, 0x01, 0xAA}},
        {"192.168.1.256", none},                        // too large for its place
        {"08.1.1.1", none},                             // no octal digit
        {"1.2.3.4.5", none},
        {"router", none},
        {"", none},
        {"255.255.255.255", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvoraip::AddressBytes(c.text, ws), c.bytes) << "'" << c.text << "'";
}

TEST(IpConfigNetSettingsAddress, DottedTextHasNoLeadingZeros)
{
    platform::WinSock ws;
    EXPECT_EQ(kelvoraip::AddressText({0xC0, 0xA8, 0x01, 0x65}, ws), "192.168.1.101");
    EXPECT_EQ(kelvoraip::AddressText({0x00, 0x00, 0x00, 0x00}, ws), "0.0.0.0");
    EXPECT_EQ(kelvoraip::AddressText({0xFF, 0xFF, 0xFF, 0x00}, ws), "255.255.255.0");
}

TEST(IpConfigNetSettingsMac, LeadingHexDigitsMakeTheValue)
{
    const std::pair<const char*, uint8_t> cases[] = {
        {"", 0x00},   {"7", 0x07},  {"aB", 0xAB}, {"G5", 0x00}, {"5G", 0x05},
        {"ff", 0xFF}, {"0A", 0x0A}, {" 5", 0x00}, {"$5", 0x00}, {"1FF", 0xFF},  // low 8 bits
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(kelvoraip::MacByte(text), value) << "'" << text << "'";
}

TEST(IpConfigNetSettingsMac, AlwaysTwoUpperCaseDigits)
{
    EXPECT_EQ(kelvoraip::MacText(0x0A), "0A");
    EXPECT_EQ(kelvoraip::MacText(0xFF), "FF");
    EXPECT_EQ(kelvoraip::MacText(0x00), "00");
    EXPECT_EQ(kelvoraip::MacText(0xab), "AB");
}

TEST(IpConfigNetSettingsBlock, DesignTextsGiveTheDocumentedBytes)
{
    platform::WinSock ws;
    const Bytes read = {0x00, 0x00, 0x00, 0x00, 0xC0, 0xA8, 0x01, 0x65, 0xC0, 0xA8, 0x01, 0x01, 0xFF,
                        0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    EXPECT_EQ(Of(kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeRead, DesignTexts(), ws).Bytes()), read);
    Bytes write = read;
    write[0] = 0x01;
    EXPECT_EQ(Of(kelvoraip::FillNetSettingsBlock(NetSettingsBlock::ModeWrite, DesignTexts(), ws).Bytes()), write);
}

TEST(IpConfigNetSettingsBlock, BytesAndBackAreTheSameBlock)
{
    NetSettingsBlock b;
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
    EXPECT_EQ(kelvoraip::FillNetSettingsBlock(0, t, ws), b);
}

} // namespace
