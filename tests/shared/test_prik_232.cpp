// The shared frame writers, the serial frame builder and the receive step.
#include "shared/prik_232.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Exception.h"

using common::LinkBuffers;
using common::RxResult;
using common::TRxState;
using Bytes = std::vector<uint8_t>;

namespace {

// Tests of common::LinkBuffers: TxPutRaw and TxPutEscaped write into TxBuf, advancing TxLen and,
// for escaped bytes, Checksum; BuildSerialFrame lays out a whole frame from a letter and data;
// RxStep takes received bytes one at a time and RxFrameDone ends a handled frame. Sent copies the
// first TxLen bytes of TxBuf so that whole frames compare as vectors.
Bytes Sent(const LinkBuffers& l) { return Bytes(l.TxBuf.begin(), l.TxBuf.begin() + l.TxLen); }

TEST(FrameWriters, RawAppendsOnceAndLeavesTheSumAlone)
{
    LinkBuffers l;
    // Preset so that a raw byte adding to the sum would show.
    l.Checksum = 5;
    l.TxPutRaw(0xAA);
    l.TxPutRaw(0x01);
    EXPECT_EQ(Sent(l), (Bytes{0xAA, 0x01}));
    EXPECT_EQ(l.Checksum, 5);
}

TEST(FrameWriters, EscapedDoublesAaAndCountsItOnce)
{
    LinkBuffers l;
    l.TxPutEscaped(0x30);
    // 0xAA goes out twice but is summed once: 0x30 + 0xAA + 0x80 = 0x15A, kept as 0x5A.
    l.TxPutEscaped(0xAA);
    l.TxPutEscaped(0x80);
    EXPECT_EQ(Sent(l), (Bytes{0x30, 0xAA, 0xAA, 0x80}));
    EXPECT_EQ(l.Checksum, static_cast<uint8_t>(0x30 + 0xAA + 0x80));  // wraps modulo 256
}

TEST(FrameWriters, NoByteBeyondTheBuffer)
{
    LinkBuffers l;
    // One place is left: the buffer holds 4097 bytes.
    l.TxLen = 4096;
    l.TxPutRaw(1);  // the last place
    EXPECT_EQ(l.TxLen, 4097);
    // Refused writes leave TxLen where it was.
    EXPECT_THROW(l.TxPutRaw(2), platform::Exception);
    EXPECT_THROW(l.TxPutEscaped(2), platform::Exception);
    EXPECT_EQ(l.TxLen, 4097);

    // A doubled AA needs two places: with one left nothing is written.
    l.TxLen = 4096;
    l.Checksum = 0;
    // Room for both copies is checked before either is written, so neither TxLen nor Checksum
    // moves.
    EXPECT_THROW(l.TxPutEscaped(0xAA), platform::Exception);
    EXPECT_EQ(l.TxLen, 4096);
    EXPECT_EQ(l.Checksum, 0);
}

TEST(SerialFrame, AaInDataAndInTheSumGoesOutTwice)
{
    LinkBuffers l;
    const uint8_t g170[] = {0xAA, 0x00};
    // Sum of 0x30, 'G' (0x47), 0xAA and 0x00 is 0x121, sent as 0x21 between the doubled data AA
    // and the closing AA 02.
    l.BuildSerialFrame('G', g170, 2);
    EXPECT_EQ(Sent(l), (Bytes{0xAA, 0x01, 0x30, 0x47, 0xAA, 0xAA, 0x00, 0x21, 0xAA, 0x02}));
    EXPECT_EQ(LinkBuffers::SerialFrameSize('G', g170, 2), 10u);

    // Here 0x30 + 0x47 + 0x33 = 0xAA, so the sum byte itself goes out doubled; both frames are 10
    // bytes.
    const uint8_t g51[] = {0x33, 0x00};
    l.BuildSerialFrame('G', g51, 2);
    EXPECT_EQ(Sent(l), (Bytes{0xAA, 0x01, 0x30, 0x47, 0x33, 0x00, 0xAA, 0xAA, 0xAA, 0x02}));
    EXPECT_EQ(LinkBuffers::SerialFrameSize('G', g51, 2), 10u);
}

TEST(SerialFrame, TooLongFailsBeforeAnythingIsWritten)
{
    LinkBuffers l;
    // A small frame first, so that a failed build that wrote anything would change Sent.
    l.BuildSerialFrame('V', nullptr, 0);
    const Bytes before = Sent(l);

    Bytes many(2050, 0);
    EXPECT_THROW(l.BuildSerialFrame('G', many.data(), many.size()), platform::Exception);
    // 2049 AA bytes double to 4098, beyond the 4097 places before any framing is added.
    Bytes allAa(2049, 0xAA);
    EXPECT_THROW(l.BuildSerialFrame('G', allAa.data(), allAa.size()), platform::Exception);
    EXPECT_EQ(Sent(l), before);
}

// Feeds bytes and returns what the last one did.
RxResult Feed(LinkBuffers& l, const Bytes& bytes)
{
    // None when no byte is fed.
    RxResult r = RxResult::None;
    for (uint8_t b : bytes)
        r = l.RxStep(b);
    return r;
}

TEST(RxStep, AGoodFrameWaitsInRsEndUntilItIsDone)
{
    LinkBuffers l;
    // Sum 0x30 + 0x56 = 0x86 matches; three bytes lie between the opening AA 03 and the closing AA
    // 02.
    EXPECT_EQ(Feed(l, {0xAA, 0x03, 0x30, 0x56, 0x86, 0xAA, 0x02}), RxResult::Frame);
    EXPECT_EQ(l.RxState, TRxState::rsEnd);
    EXPECT_EQ(l.RxCount, 3);
    EXPECT_EQ(l.Checksum, 0x86);
    // While a frame waits in rsEnd, further bytes are only reported and the state stays.
    EXPECT_EQ(l.RxStep(0xAA), RxResult::ByteInEnd);  // not taken into any frame
    EXPECT_EQ(l.RxState, TRxState::rsEnd);
    // Only RxFrameDone returns to idle.
    l.RxFrameDone();
    EXPECT_EQ(l.RxState, TRxState::rsIdle);
}

TEST(RxStep, BadOrEmptyOrLetterlessBodiesReturnToIdleAtOnce)
{
    // 0x30 + 0x61 = 0x91, so 0x92 is wrong; the last frame has the right sum and is still refused
    // for lacking its block.
    for (const Bytes& frame : {Bytes{0xAA, 0x03, 0x30, 0x61, 0x92, 0xAA, 0x02},   // wrong sum
                               Bytes{0xAA, 0x03, 0xAA, 0x02},                     // empty
                               Bytes{0xAA, 0x03, 0x00, 0xAA, 0x02},               // no letter
                               Bytes{0xAA, 0x03, 0x30, 0x61, 0x91, 0xAA, 0x02}}) {  // 'a' without its block
        LinkBuffers l;
        // A stale letter left here must not make an empty or letterless frame pass.
        l.RxBuf[1] = 'A';  // an earlier frame's letter
        EXPECT_EQ(Feed(l, frame), RxResult::None);
        EXPECT_EQ(l.RxState, TRxState::rsIdle);
    }
}

} // namespace
