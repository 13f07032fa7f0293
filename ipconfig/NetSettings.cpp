/*
 * Converts network settings between the 26-byte block of command and reply 'a' and the texts of
 * the window's edits. Bytes and FromBytes place the fields at fixed offsets, with Mode
 * little-endian and the addresses and MAC bytes copied in order. FillNetSettingsBlock goes from
 * texts to a block: AddressBytes can refuse an address, but MacByte never refuses.
 * NetSettingsTextsOf goes back through AddressText and MacText. Mode travels only in the block and
 * is never turned into text.
 */
#include "ipconfig/NetSettings.h"

#include <algorithm>
#include <cstring>
#include <netinet/in.h>

#include "platform/WinSock.h"

namespace kelvoraip {

namespace {

// Byte offsets in the block: Mode takes bytes 0 to 3, each address four bytes, and the MAC the
// last six (20 to 25).
constexpr std::size_t kSelfIpAt = 4;
constexpr std::size_t kGatewayIpAt = 8;
constexpr std::size_t kNetMaskAt = 12;
constexpr std::size_t kServerIpAt = 16;
constexpr std::size_t kMacAt = 20;

void PutIp(std::array<uint8_t, NetSettingsBlock::Size>& out, std::size_t at, const IpBytes& ip)
{
    std::memcpy(out.data() + at, ip.data(), ip.size());
}

IpBytes GetIp(const uint8_t* data, std::size_t at)
{
    IpBytes ip;
    std::memcpy(ip.data(), data + at, ip.size());
    return ip;
}

// Value of one hexadecimal digit of either case, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Only space and tab count as blanks; a newline or other white space stays and makes the text no
// address.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The four address edits, top to bottom as the window shows them, each named
// as its label names it.
struct AddressField {
    const char* name;
    // Member pointers let one loop read each edit's text and write the matching block field.
    std::string NetSettingsTexts::*text;
    IpBytes NetSettingsBlock::*bytes;
};
constexpr AddressField kAddressFields[] = {
    {"Self IP", &NetSettingsTexts::SelfIp, &NetSettingsBlock::SelfIp},
    {"Gateway IP", &NetSettingsTexts::GatewayIp, &NetSettingsBlock::GatewayIp},
    {"Mask", &NetSettingsTexts::NetMask, &NetSettingsBlock::NetMask},
    {"Server IP", &NetSettingsTexts::ServerIp, &NetSettingsBlock::ServerIp},
};

} // namespace

std::array<uint8_t, NetSettingsBlock::Size> NetSettingsBlock::Bytes() const
{
    std::array<uint8_t, Size> out{};
    // Low byte first: Mode 1 gives 01 00 00 00.
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(Mode >> (8 * i));
    PutIp(out, kSelfIpAt, SelfIp);
    PutIp(out, kGatewayIpAt, GatewayIp);
    PutIp(out, kNetMaskAt, NetMask);
    PutIp(out, kServerIpAt, ServerIp);
    std::memcpy(out.data() + kMacAt, Mac.data(), Mac.size());
    return out;
}

NetSettingsBlock NetSettingsBlock::FromBytes(const uint8_t* data)
{
    // Reads all Size bytes at data; the caller must supply them.
    NetSettingsBlock b;
    b.Mode = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
             static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    b.SelfIp = GetIp(data, kSelfIpAt);
    b.GatewayIp = GetIp(data, kGatewayIpAt);
    b.NetMask = GetIp(data, kNetMaskAt);
    b.ServerIp = GetIp(data, kServerIpAt);
    std::memcpy(b.Mac.data(), data + kMacAt, b.Mac.size());
    return b;
}

std::optional<IpBytes> AddressBytes(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    IpBytes ip{};
    std::size_t at = 0;
    for (std::size_t n = 0; n < ip.size(); ++n) {
        if (n > 0) {
            if (at == text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        // Any number of leading zeros; the value is capped so that a long
        // run of digits cannot wrap back into range.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            value = std::min(value * 10 + static_cast<unsigned>(text[at] - '0'), 256u);
        // No digits, or the capped value 256, refuses the text; a sign as in "+1" counts as no
        // digits.
        if (at == first || value > 255)
            return std::nullopt;
        ip[n] = static_cast<uint8_t>(value);
    }
    if (at != text.size())
        return std::nullopt;
    return ip;
}

std::string AddressText(const IpBytes& bytes, platform::WinSock& ws)
{
    in_addr a{};
    // The bytes go into s_addr in memory order, so byte 0 becomes the first dotted number: {192,
    // 168, 1, 10} prints as 192.168.1.10.
    std::memcpy(&a.s_addr, bytes.data(), bytes.size());
    return ws.inet_ntoa(a);
}

uint8_t MacByte(const std::string& text)
{
    // Only the low 8 bits of the value are kept, and those depend on the
    // last two digits alone, so the sum may wrap as it goes.
    uint8_t value = 0;
    // "1F" gives 0x1F and "123" gives 0x23, while "G1" and an empty text give 0.
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            break;
        value = static_cast<uint8_t>(value * 16 + d);
    }
    return value;
}

std::string MacText(uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High nibble first: 10 gives "0A".
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

NetSettingsFill FillNetSettingsBlock(uint32_t mode, const NetSettingsTexts& texts)
{
    NetSettingsBlock b;
    b.Mode = mode;
    std::vector<std::string> refusals;
    // Every address edit is tried before any refusal returns, so the memo lists all bad edits, not
    // just the first. A Mask of "255.255.255" yields the line: Mask "255.255.255" is not an
    // address.
    for (const AddressField& f : kAddressFields) {
        const std::string& text = texts.*f.text;
        if (const std::optional<IpBytes> ip = AddressBytes(text))
            b.*f.bytes = *ip;
        else
            refusals.push_back(std::string(f.name) + " \"" + text + "\" is not an address");
    }
    if (!refusals.empty())
        return {std::nullopt, std::move(refusals)};
    // MAC bytes are filled only once all four addresses passed, and their texts never refuse.
    for (std::size_t i = 0; i < b.Mac.size(); ++i)
        b.Mac[i] = MacByte(texts.Mac[i]);
    return {b, {}};
}

NetSettingsTexts NetSettingsTextsOf(const NetSettingsBlock& block, platform::WinSock& ws)
{
    NetSettingsTexts t;
    t.SelfIp = AddressText(block.SelfIp, ws);
    t.GatewayIp = AddressText(block.GatewayIp, ws);
    t.NetMask = AddressText(block.NetMask, ws);
    t.ServerIp = AddressText(block.ServerIp, ws);
    // Text i comes from MAC byte i, keeping block order; the block's reversal of the on-screen
    // order is left to the window.
    for (std::size_t i = 0; i < block.Mac.size(); ++i)
        t.Mac[i] = MacText(block.Mac[i]);
    return t;
}

} // namespace kelvoraip
