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

// Which console handler runs for a reply of `letter` whose address, letter
// and data take `length` bytes, as its letter; 0: none.  The version text is
// of any length (the datagram path asks for more, see its target).
constexpr char ConsoleHandler(uint8_t letter, std::size_t length)
{
    if (letter == 'V')
        return 'V';
    if (letter == 'A' || letter == 'G' || letter == 'U')
        return length == LayoutLength(letter) ? static_cast<char>(letter) : 0;
    return 0;
}

} // namespace fuzzsupport
