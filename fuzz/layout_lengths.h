#pragma once
// What the oracles expect of a reply's length: the layouts as the panel and
// the network device send them, written out here apart from the link's own
// table so that the targets check it.  Counted from the address byte through
// the data, without the sum.
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// 0: the letter has no layout of a fixed length.
constexpr std::size_t LayoutLength(uint8_t letter)
{
    switch (letter) {
    case 'A':
        return 2 + 63 + 4 * 55;  // address, letter, master block, four slave blocks
    case 'G':
        return 2 + 2 + 6 + 1 + 1 + 4;  // index, panel ID, code, device and loop, time
    case 'U':
        return 2 + 2 + 2;  // ring start and end
    case 'a':
        return 2 + 26;  // the network-settings block
    default:
        return 0;
    }
}

// Which console handler runs for a serial reply whose body before the sum
// (address, letter, data) takes `length` bytes: a status, event or ring reply
// only at exactly its layout's length; 0: none.
constexpr char SerialHandler(uint8_t letter, std::size_t length)
{
    if (letter == 'V')
        return 'V';
    if (letter == 'A' || letter == 'G' || letter == 'U')
        return length == LayoutLength(letter) ? static_cast<char>(letter) : 0;
    return 0;
}

// The same for a datagram whose bytes after the first take `length` bytes:
// the panel may send its sum and an end byte after the reply or nothing, so
// a reply of a layout is handled once it is all there, whatever follows; a
// version text once there are six bytes (a datagram of seven).
constexpr char DatagramHandler(uint8_t letter, std::size_t length)
{
    if (letter == 'V')
        return length >= 6 ? 'V' : 0;
    if (letter == 'A' || letter == 'G' || letter == 'U')
        return length >= LayoutLength(letter) ? static_cast<char>(letter) : 0;
    return 0;
}

// A version reply of `length` bytes shows its text when a 0 ends it inside
// both the 128-byte text field and the reply itself; after the reply the
// receive buffer holds what earlier replies left.
template <typename Buffer>
bool VersionShown(const Buffer& rx, std::size_t length)
{
    for (std::size_t i = 2; i < 2 + 128 && i < length && i < rx.size(); ++i)
        if (rx[i] == 0)
            return true;
    return false;
}

} // namespace fuzzsupport
