#include "console/prik_232.h"

#include <algorithm>
#include <string>

#include "platform/Exception.h"

namespace kelvora {

void CommandLink::SendCommand(uint8_t Cmd, const uint8_t* Data, uint16_t Len)
{
    if (Len > common::kMaxDataLen)
        throw platform::Exception("Too many data bytes for one command: " + std::to_string(Len) + " (at most " +
                                  std::to_string(common::kMaxDataLen) + ")");
    if (Len > 0 && Data == nullptr)
        throw platform::Exception("Command data missing");

    const auto count = [this] { return static_cast<std::size_t>(TxLen); };
    if (host_.UdpChecked()) {
        // Datagram form: 01, address, letter, data, sum, 02; nothing escaped.
        // At most 2054 bytes, so it always fits TxBuf.
        TxLen = 0;
        TxPutUdpRaw(common::kCommandStart);
        Checksum = 0;
        TxPutUdpSummed(common::DeviceAddress);
        TxPutUdpSummed(Cmd);
        for (uint16_t i = 0; i < Len; ++i)
            TxPutUdpSummed(Data[i]);
        TxPutUdpRaw(Checksum);
        TxPutUdpRaw(common::kFrameEnd);
        host_.UdpSend(kPanelUdpPort, host_.EditIPText(), TxBuf.data(), count());
    } else {
        BuildSerialFrame(Cmd, Data, Len);
        host_.ComPortWrite(TxBuf.data(), count());
    }
}

void CommandLink::DispatchReply(std::size_t length)
{
    if (receptionEnded_ || handlers_ == nullptr)
        return;
    replyLength_ = std::min(length, RxBuf.size());
    switch (RxBuf[1]) {
    case 'A':
        handlers_->HandleReplyA();
        break;
    case 'G':
        handlers_->HandleReplyG();
        break;
    case 'U':
        handlers_->HandleReplyU();
        break;
    case 'V':
        handlers_->HandleReplyV();
        break;
    default:
        break;  // 'S', 'T' and every other letter have no handler
    }
}

void CommandLink::RxEvent(common::RxResult r, uint8_t b) noexcept
{
    if (r == common::RxResult::Frame) {
        try {
            DispatchReply(RxCount - 1u);  // the body before its sum
        } catch (...) {
            // A failing handler ends the handling of its own frame only; the
            // failure is not shown and reception goes on.
        }
        RxFrameDone();
        return;
    }
    // A byte that arrived while a frame was being handled.
    try {
        host_.MemoAddLine("4 " + std::to_string(b));
    } catch (...) {
    }
}

} // namespace kelvora
