#include "shared/prik_232.h"

#include <string>

#include "platform/Exception.h"
#include "shared/ReplyLengths.h"

namespace common {

namespace {
[[noreturn]] void TxFull()
{
    throw platform::Exception("Frame does not fit the send buffer (" + std::to_string(kTxBufSize) + " bytes)");
}
} // namespace

void LinkBuffers::TxPutRaw(uint8_t b)
{
    if (TxLen < 0 || static_cast<std::size_t>(TxLen) >= kTxBufSize)
        TxFull();
    TxBuf[static_cast<std::size_t>(TxLen++)] = b;
}

void LinkBuffers::TxPutEscaped(uint8_t b)
{
    const std::size_t need = b == kMarker ? 2 : 1;
    if (TxLen < 0 || static_cast<std::size_t>(TxLen) + need > kTxBufSize)
        TxFull();
    TxBuf[static_cast<std::size_t>(TxLen++)] = b;
    if (b == kMarker)
        TxBuf[static_cast<std::size_t>(TxLen++)] = b;
    Checksum = static_cast<uint8_t>(Checksum + b);
}

std::size_t LinkBuffers::SerialFrameSize(uint8_t Cmd, const uint8_t* Data, std::size_t Len)
{
    auto width = [](uint8_t b) -> std::size_t { return b == kMarker ? 2 : 1; };
    uint8_t sum = static_cast<uint8_t>(DeviceAddress + Cmd);
    std::size_t size = 2 + width(DeviceAddress) + width(Cmd) + 2;
    for (std::size_t i = 0; i < Len; ++i) {
        size += width(Data[i]);
        sum = static_cast<uint8_t>(sum + Data[i]);
    }
    return size + width(sum);
}

void LinkBuffers::BuildSerialFrame(uint8_t Cmd, const uint8_t* Data, std::size_t Len)
{
    if (Len > kMaxDataLen)
        throw platform::Exception("Too many data bytes for one command: " + std::to_string(Len) + " (at most " +
                                  std::to_string(kMaxDataLen) + ")");
    if (SerialFrameSize(Cmd, Data, Len) > kTxBufSize)
        TxFull();
    TxLen = 0;
    TxPutRaw(kMarker);
    TxPutRaw(kCommandStart);
    Checksum = 0;
    TxPutEscaped(DeviceAddress);
    TxPutEscaped(Cmd);
    for (std::size_t i = 0; i < Len; ++i)
        TxPutEscaped(Data[i]);
    TxPutEscaped(Checksum);
    TxPutRaw(kMarker);
    TxPutRaw(kFrameEnd);
}

RxResult LinkBuffers::FrameEnd()
{
    RxState = TRxState::rsEnd;
    if (RxCount == 0) {
        RxState = TRxState::rsIdle;
        return RxResult::None;
    }
    uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < RxCount; ++i)
        sum = static_cast<uint8_t>(sum + RxBuf[i]);
    Checksum = sum;
    // A one-byte body passes the sum test when it is 0 but carries no reply
    // letter: RxBuf[1] would still hold the letter of an earlier frame and
    // run that frame's handler again.  It is discarded like a bad frame, and
    // so is a body (the sum after the layout) whose length is not its
    // letter's: a damaged frame that the 8-bit sum let through.
    if (RxCount < 2 || Checksum != RxBuf[RxCount - 1u] || !SerialReplyFits(RxBuf[1], RxCount - 1u)) {
        RxState = TRxState::rsIdle;
        return RxResult::None;
    }
    return RxResult::Frame;
}

} // namespace common
