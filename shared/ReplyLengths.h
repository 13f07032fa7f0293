#pragma once
// The length of each reply whose layout is fixed, by reply letter, counted
// from the reply's address byte through its data, without the sum.  The
// frame sum is 8 bits, so a damaged frame passes it about once in 256; a
// passing frame whose length is not its letter's layout is such a frame,
// and is dropped like one with a wrong sum.  Each receive path adds its own
// framing to these lengths in one place.
//
// One table for both programs: the console's status, event record and ring
// replies, and the IP tool's network-settings reply.  The version reply 'V'
// is a text of its own length and, like a letter without a handler, has no
// entry.
#include <cstddef>
#include <cstdint>

namespace common {

struct ReplyLayout {
    uint8_t letter;
    std::size_t length;
};

inline constexpr ReplyLayout kReplyLayouts[] = {
    {'A', 285},  // status: address, letter, master block, four slave blocks
    {'G', 16},   // one event record
    {'U', 6},    // ring start and end
    {'a', 28},   // address, letter, the 26-byte network-settings block
};

// The layout length of the reply letter; 0 when its length is not fixed.
constexpr std::size_t ReplyLayoutLength(uint8_t letter)
{
    for (const ReplyLayout& l : kReplyLayouts)
        if (l.letter == letter)
            return l.length;
    return 0;
}

// A reply of `letter` whose address, letter and data take `length` bytes
// has the length of its layout, or the letter has no fixed one.
constexpr bool ReplyLengthFits(uint8_t letter, std::size_t length)
{
    const std::size_t fixed = ReplyLayoutLength(letter);
    return fixed == 0 || fixed == length;
}

} // namespace common
