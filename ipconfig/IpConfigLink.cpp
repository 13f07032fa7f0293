#include "ipconfig/IpConfigLink.h"

#include "platform/Exception.h"

namespace kelvoraip {

void IpConfigLink::IpConfigSendCommand(uint8_t Cmd, const uint8_t* Data, uint16_t Len)
{
    if (Len > 0 && Data == nullptr)
        throw platform::Exception("Command data missing");
    // AA 01, then address, letter, data and sum through the escaped writer,
    // then AA 02; the limits are tested before anything is built.
    BuildSerialFrame(Cmd, Data, Len);
    if (host_ == nullptr)
        throw platform::Exception("The IP configuration window does not exist");
    host_->ComPortWrite(TxBuf.data(), static_cast<std::size_t>(TxLen));
}

void IpConfigLink::IpConfigRxByte(uint8_t b) noexcept
{
    const common::RxResult r = RxStep(b);
    if (r == common::RxResult::Frame) {
        try {
            if (RxBuf[1] == kNetSettingsLetter)
                ShowNetSettings();
        } catch (...) {
            // Reception goes on whatever the showing did.
        }
        RxFrameDone();
    } else if (r == common::RxResult::ByteInEnd) {
        // A byte that came while a frame was being handled.
        try {
            if (host_ != nullptr)
                host_->MemoAddLine("4 " + std::to_string(b));
        } catch (...) {
        }
    }
}

void IpConfigLink::ShowNetSettings()
{
    if (host_ == nullptr)
        return;
    const NetSettingsBlock block = NetSettingsBlock::FromBytes(RxBuf.data() + 2);
    host_->ShowNetSettingsTexts(NetSettingsTextsOf(block, ws_));
    host_->EnableWrite();
    host_->MemoAddLine("Read OK");
}

} // namespace kelvoraip
