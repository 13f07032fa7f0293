#pragma once
// The network settings of a device as command 'a' and its reply carry them,
// and the rules between that block and the texts of the window's ten edits.
//
// Block layout (26 bytes, no gaps, little-endian):
//   0  Mode       4  32-bit: 0 read the device's settings, 1 write them
//   4  SelfIp     4  first dotted number at the lowest offset
//   8  GatewayIp  4
//  12  NetMask    4
//  16  ServerIp   4
//  20  Mac1 .. Mac6, one byte each
// The window shows the MAC bytes left to right as Mac6 .. Mac1, so the block
// carries them in the reverse of the on-screen order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class WinSock;
}

namespace kelvoraip {

using IpBytes = std::array<uint8_t, 4>;

struct NetSettingsBlock {
    static constexpr std::size_t Size = 26;
    static constexpr uint32_t ModeRead = 0;
    static constexpr uint32_t ModeWrite = 1;

    uint32_t Mode = ModeRead;
    IpBytes SelfIp{};
    IpBytes GatewayIp{};
    IpBytes NetMask{};
    IpBytes ServerIp{};
    // Mac[0] is Mac1 (offset 20) ... Mac[5] is Mac6 (offset 25).
    std::array<uint8_t, 6> Mac{};

    std::array<uint8_t, Size> Bytes() const;
    // Reads the block from Size bytes at data.
    static NetSettingsBlock FromBytes(const uint8_t* data);

    bool operator==(const NetSettingsBlock&) const = default;
};

// The texts of the window's edits, 8-bit strings.
struct NetSettingsTexts {
    std::string SelfIp;     // EditIPS
    std::string GatewayIp;  // EditIPG
    std::string NetMask;    // EditMask
    std::string ServerIp;   // EditIPP
    // Mac[0] is EditMac1 (rightmost on screen) ... Mac[5] is EditMac6 (leftmost).
    std::array<std::string, 6> Mac;

    bool operator==(const NetSettingsTexts&) const = default;
};

// An address text: four decimal numbers 0 to 255 separated by dots, leading
// zeros read as decimal ("192.168.001.010" is 192.168.1.10); blanks and tabs
// around the text are dropped.  Any other text is no address: nothing.
std::optional<IpBytes> AddressBytes(std::string_view text);
// Four decimal numbers without leading zeros joined by dots (inet_ntoa).
std::string AddressText(const IpBytes& bytes, platform::WinSock& ws);

// "$" + text read as a hexadecimal number: the leading hexadecimal digits
// make the value, reading stops at the first other character, no digits at
// all give 0; the low 8 bits are kept.  Never fails.
uint8_t MacByte(const std::string& text);
// Exactly two upper-case hexadecimal digits.
std::string MacText(uint8_t b);

// The block a button sends, or why it is not sent.
struct NetSettingsFill {
    // Mode as given, the rest from the edits' texts; none when an address
    // edit holds no address.
    std::optional<NetSettingsBlock> Block;
    // For each address edit that holds no address, top to bottom, the memo
    // line that names it and its text.
    std::vector<std::string> Refusals;
};
NetSettingsFill FillNetSettingsBlock(uint32_t mode, const NetSettingsTexts& texts);
// The texts a reply shows in the ten edits; Mode is not shown.
NetSettingsTexts NetSettingsTextsOf(const NetSettingsBlock& block, platform::WinSock& ws);

} // namespace kelvoraip
