#pragma once
// The console's command link to the panel: builds every command as a frame,
// sends it on the transport chosen at that moment (serial port or datagram),
// and turns received serial bytes into reply frames dispatched by their reply
// letter.  The object also holds the panel state that the reply handlers keep
// between replies (lamp words, event ring position, current panel).
//
// Everything here runs on the GUI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/prik_232.h"

namespace kelvora {

using common::TRxState;

// Local and remote port of the UDP link.
inline constexpr const char* kPanelUdpPort = "1501";

// What the link needs from the console window and the UDP link.
class CommandLinkHost {
public:
    virtual ~CommandLinkHost() = default;
    // CheckBoxUDP: checked sends the datagram form, unchecked the serial form.
    virtual bool UdpChecked() = 0;
    // The current text of EditIP: the UDP destination address.
    virtual std::string EditIPText() = 0;
    // One write of the buffer to ComPort1; raises the port's error when the
    // port is not open or the write fails.
    virtual void ComPortWrite(const uint8_t* data, std::size_t len) = 0;
    // On Pult.Udp: SetRemotePort(portText), SetRemoteHost(hostText), then
    // SendBuf(data, len).  Raises what those raise, and raises when there is
    // no UDP link.
    virtual void UdpSend(const std::string& portText, const std::string& hostText, const uint8_t* data,
                         std::size_t len) = 0;
    // Adds one line of 8-bit text to Memo1 directly (not through the log
    // device), as plain text: panel texts are never read as markup.
    virtual void MemoAddLine(const std::string& line) = 0;
};

// The handlers of the replies the console understands.  Each reads the
// reply from RxBuf; a failure it raises ends the handling of that reply.
class ReplyHandlers {
public:
    virtual ~ReplyHandlers() = default;
    virtual void HandleReplyA() = 0;  // status
    virtual void HandleReplyG() = 0;  // one event record
    virtual void HandleReplyU() = 0;  // ring position
    virtual void HandleReplyV() = 0;  // software version
};

class CommandLink : public common::LinkBuffers {
public:
    explicit CommandLink(CommandLinkHost& host) : host_(host) {}
    CommandLink(const CommandLink&) = delete;
    CommandLink& operator=(const CommandLink&) = delete;

    void SetReplyHandlers(ReplyHandlers* handlers) { handlers_ = handlers; }

    // Program start: no current panel.
    void CommandUnitInitialization()
    {
        CurrentDeviceId = 0;
        HasCurrentDevice = false;
    }

    // Builds one command frame of Cmd and Data[0..Len) and sends it on the
    // transport chosen now.  More than 2049 data bytes, or a frame that would
    // not fit TxBuf, raises before anything is written or sent; send failures
    // are raised too.  Never waits for a reply.
    void SendCommand(uint8_t Cmd, const uint8_t* Data, uint16_t Len);

    // Writers of the datagram form: once, without and with the sum.
    void TxPutUdpRaw(uint8_t b) { TxPutRaw(b); }
    void TxPutUdpSummed(uint8_t b)
    {
        TxPutRaw(b);
        Checksum = static_cast<uint8_t>(Checksum + b);
    }

    // One received serial byte.  A good frame is dispatched before it
    // returns; nothing raised by a handler leaves it.
    void RxByte(uint8_t b) noexcept
    {
        const common::RxResult r = RxStep(b);
        if (r != common::RxResult::None)
            RxEvent(r, b);
    }

    // Calls the handler of the reply letter RxBuf[1]; letters without a
    // handler call nothing.  length: the bytes of the reply just received,
    // from RxBuf[0] on (the serial body before its sum, the datagram after
    // its skipped byte); past them RxBuf holds what earlier replies left,
    // which no handler may read as this reply's.  Raises what the handler
    // raises.  Used by RxByte and by the datagram receive path.  Does
    // nothing once reception ended.
    void DispatchReply(std::size_t length);
    // The length given to the dispatch running now (or to the last one).
    std::size_t ReplyLength() const { return replyLength_; }

    // From now on no received frame or datagram reaches a reply handler
    // (the window's close, before the settings object goes).
    void EndReception() { receptionEnded_ = true; }
    bool ReceptionEnded() const { return receptionEnded_; }

    // Lamp words of the last status reply.  LedSlave0/1 are indexed by the
    // slave number 1..4; entry 0 is not used.
    uint32_t LedMaster0 = 0;
    uint32_t LedMaster1 = 0;
    std::array<uint32_t, 5> LedSlave0{};
    std::array<uint32_t, 5> LedSlave1{};

    // Event ring: the next position to read, and the ring's size from the
    // last status reply.
    uint16_t EventIndex = 0;
    uint16_t EventCapacity = 0;

    // Current panel of the registry: its ID, its section number Zar<n>, and
    // the registered panel count as last read or written.  CurrentDeviceId 0
    // is also the value of an all-zero ID, so HasCurrentDevice tells whether
    // CurrentDeviceNo names a section at all (not before the first panel).
    int64_t CurrentDeviceId = 0;
    int32_t CurrentDeviceNo = 0;
    int32_t DeviceCount = 0;
    bool HasCurrentDevice = false;

private:
    void RxEvent(common::RxResult r, uint8_t b) noexcept;

    CommandLinkHost& host_;
    ReplyHandlers* handlers_ = nullptr;
    std::size_t replyLength_ = 0;
    bool receptionEnded_ = false;
};

} // namespace kelvora
