#pragma once
// The part of the command link that both programs compile in: the frame
// buffers, the escaped frame byte writers and the serial receive state
// machine.  Each program holds its own LinkBuffers object.
//
// Serial command frame: AA 01, escaped body (address, letter, data, sum), AA 02.
// Serial reply frame:   AA 03, escaped body (address, letter, data, sum), AA 02.
// Inside the markers an AA byte goes out twice; the 8-bit sum counts it once.
#include <array>
#include <cstddef>
#include <cstdint>

namespace common {

// States of the serial receive state machine.
enum class TRxState : uint8_t {
    rsIdle = 0,    // outside a frame, waiting for AA
    rsStart = 1,   // outside a frame, after AA: 03 starts a frame
    rsData = 2,    // inside a frame: bytes are body bytes
    rsEscape = 3,  // inside a frame, after AA: 03 restarts, 02 ends, AA is a body byte
    rsEnd = 4,     // a complete frame is being tested and handled
};

// The address byte of every command frame.
constexpr uint8_t DeviceAddress = 0x30;

constexpr uint8_t kMarker = 0xAA;
constexpr uint8_t kCommandStart = 0x01;
constexpr uint8_t kReplyStart = 0x03;
constexpr uint8_t kFrameEnd = 0x02;

constexpr std::size_t kTxBufSize = 4097;
constexpr std::size_t kRxBufSize = 4097;
// Data bytes a command may carry.
constexpr std::size_t kMaxDataLen = 2049;

using TxBuffer = std::array<uint8_t, kTxBufSize>;
using RxBuffer = std::array<uint8_t, kRxBufSize>;

// What one received byte did.
enum class RxResult : uint8_t {
    None,       // nothing for the caller to do
    Frame,      // a body with a correct sum, a reply letter and that letter's length
                // (ReplyLengths.h) is in RxBuf[0..RxCount);
                // RxState is rsEnd until the caller calls RxFrameDone()
    ByteInEnd,  // the byte arrived while a frame was being handled (rsEnd) and was not taken
};

class LinkBuffers {
public:
    // The frame being built; its first TxLen bytes are sent.
    TxBuffer TxBuf{};
    int32_t TxLen = 0;
    // Running 8-bit sum of the frame builder and of the frame-end test.
    uint8_t Checksum = 0;
    // The unescaped body of the last frame (address, letter, data, sum).
    RxBuffer RxBuf{};
    uint16_t RxCount = 0;
    TRxState RxState = TRxState::rsIdle;

    // Appends b once.  Raises platform::Exception when TxBuf is full.
    void TxPutRaw(uint8_t b);
    // Appends b (twice when it is AA) and adds it to Checksum once.  Raises
    // platform::Exception when TxBuf cannot take it; nothing is then appended.
    void TxPutEscaped(uint8_t b);

    // Bytes of the serial frame of Cmd and Data[0..Len), markers included.
    static std::size_t SerialFrameSize(uint8_t Cmd, const uint8_t* Data, std::size_t Len);
    // Builds the serial command frame in TxBuf.  A frame with more than
    // kMaxDataLen data bytes, or one that would not fit TxBuf, raises
    // platform::Exception before anything is written.
    void BuildSerialFrame(uint8_t Cmd, const uint8_t* Data, std::size_t Len);

    // Advances the serial receive state machine by one byte.
    RxResult RxStep(uint8_t b)
    {
        switch (RxState) {
        case TRxState::rsIdle:
            if (b == kMarker)
                RxState = TRxState::rsStart;
            return RxResult::None;
        case TRxState::rsStart:
            if (b == kReplyStart) {
                RxCount = 0;
                RxState = TRxState::rsData;
            } else if (b != kMarker) {
                RxState = TRxState::rsIdle;
            }
            return RxResult::None;
        case TRxState::rsData:
            if (b == kMarker)
                RxState = TRxState::rsEscape;
            else
                StoreBodyByte(b);
            return RxResult::None;
        case TRxState::rsEscape:
            switch (b) {
            case kReplyStart:
                RxCount = 0;
                RxState = TRxState::rsData;
                return RxResult::None;
            case kFrameEnd:
                return FrameEnd();
            case kMarker:
                RxState = TRxState::rsData;
                StoreBodyByte(b);
                return RxResult::None;
            default:
                return RxResult::None;  // stray pair: dropped, still escaped
            }
        case TRxState::rsEnd:
            return RxResult::ByteInEnd;
        }
        return RxResult::None;
    }

    // Ends the handling of the frame that RxStep reported.
    void RxFrameDone() { RxState = TRxState::rsIdle; }

private:
    void StoreBodyByte(uint8_t b)
    {
        if (RxCount < kRxBufSize) {
            RxBuf[RxCount++] = b;
        } else {
            // A body longer than RxBuf: the frame is given up and its
            // remaining bytes are read as bytes outside a frame.
            RxCount = 0;
            RxState = TRxState::rsIdle;
        }
    }
    RxResult FrameEnd();
};

} // namespace common
