#pragma once
// The length of each reply whose layout is fixed, by reply letter, counted
// from the reply's address byte through its data, without the sum.  The
// receive paths each take a reply by a rule of their own, named below beside
// the table.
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

// The serial line's rule: a frame whose body before the sum (address,
// letter, data) takes `length` bytes is its letter's reply only at exactly
// the layout's length, or when the letter has no fixed one.  An 8-bit sum
// lets about one damaged frame in 256 through, and the length is what keeps
// it out.
constexpr bool SerialReplyFits(uint8_t letter, std::size_t length)
{
    const std::size_t fixed = ReplyLayoutLength(letter);
    return fixed == 0 || fixed == length;
}

// The shortest reply a datagram may carry after its skipped first byte:
// address, letter and four bytes of data (a datagram of 7 bytes).  A version
// text needs no more, as its end is looked for inside the reply.
inline constexpr std::size_t kMinDatagramReply = 6;

// The datagram's rule: `length` bytes after the skipped first byte hold a
// reply of `letter` when they hold its whole layout, whatever follows it
// (the panel may send its sum and an end byte after the reply, or nothing).
// UDP carries its own checksum, so a longer datagram from the panel's
// address is no line noise; a shorter one would be read with bytes that
// earlier replies left.
constexpr bool DatagramReplyFits(uint8_t letter, std::size_t length)
{
    const std::size_t fixed = ReplyLayoutLength(letter);
    return length >= (fixed != 0 ? fixed : kMinDatagramReply);
}

} // namespace common
