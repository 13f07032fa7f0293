#pragma once
// The IP configuration tool's command link: its own frame buffers and receive
// state, the serial command frame of the network-settings command 'a', and
// the receive state machine that handles reply 'a' alone.
//
// Command 'a': AA 01, escaped 30 61, the 26 block bytes and the sum, AA 02.
// Reply 'a': AA 03, escaped body AA 02; body position 0 the address (not
// tested), 1 the letter 'a', 2 to 27 a NetSettingsBlock, 28 the sum.
//
// Everything here runs on the GUI thread.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipconfig/NetSettings.h"
#include "shared/ReplyLengths.h"
#include "shared/prik_232.h"

namespace platform {
class WinSock;
}

namespace kelvoraip {

using common::TRxState;

// The letter of the network-settings command and of its reply.
inline constexpr uint8_t kNetSettingsLetter = 'a';

// What the link needs of the window.
class IpConfigLinkHost {
public:
    virtual ~IpConfigLinkHost() = default;
    // One write of the buffer to ComPort1; raises the port's error when the
    // port is not open or the write fails.
    virtual void ComPortWrite(const uint8_t* data, std::size_t len) = 0;
    // A reply's settings into the ten edits, all at once.
    virtual void ShowNetSettingsTexts(const NetSettingsTexts& texts) = 0;
    // ButtonWrite enabled.
    virtual void EnableWrite() = 0;
    // One line added to Memo1 directly, not through the log device.
    virtual void MemoAddLine(const std::string& line) = 0;
};

class IpConfigLink : public common::LinkBuffers {
public:
    // Body bytes of a complete reply 'a': address, letter, block, sum.
    static constexpr std::size_t kReplyBodySize = 2 + NetSettingsBlock::Size + 1;
    static_assert(kReplyBodySize == common::ReplyLayoutLength(kNetSettingsLetter) + 1);

    explicit IpConfigLink(platform::WinSock& ws) : ws_(ws) {}
    IpConfigLink(const IpConfigLink&) = delete;
    IpConfigLink& operator=(const IpConfigLink&) = delete;

    // The window, from its creation to its destruction; without one a send
    // fails and a reply changes nothing.
    void SetHost(IpConfigLinkHost* host) { host_ = host; }

    // Builds the serial command frame of Cmd and Data[0..Len) in TxBuf and
    // writes its TxLen bytes to the port in one write.  More than 2049 data
    // bytes, or a frame that would not fit TxBuf, raises before anything is
    // written; the port's failure is raised too.  Never waits for a reply.
    void IpConfigSendCommand(uint8_t Cmd, const uint8_t* Data, uint16_t Len);

    // One received serial byte.  A good reply 'a' is shown before it
    // returns; every other letter, a frame with a wrong sum and a reply 'a'
    // that is not a whole block are dropped silently.  Nothing leaves it.
    void IpConfigRxByte(uint8_t b) noexcept;

    // Shows the reply 'a' that RxBuf holds: the ten edits, Write enabled,
    // the line "Read OK".
    void ShowNetSettings();

private:
    IpConfigLinkHost* host_ = nullptr;
    platform::WinSock& ws_;
};

} // namespace kelvoraip
