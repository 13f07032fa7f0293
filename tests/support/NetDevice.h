#pragma once
// A device that answers the network-settings command 'a' on a
// pseudo-terminal, for tests of the IP configuration tool and, standalone
// (fake_net_device_main), for trying the tool by hand.
//
// The device holds the master side of the pty; the tool opens Path() as its
// serial port.  The slave side is kept open in raw mode by the device, so
// every byte passes unchanged and the master never reads a hang-up while the
// tool's port is shut.  The device answers from the event loop of its
// thread (a socket notifier on the master), so in a test it also answers
// inside the nested loops of the window: its close's wait, an error box.
//
// Answers: a valid 'a' frame with 26 data bytes and mode 1 stores the block's
// settings; every valid 'a' of 26 data bytes is answered with reply 'a'
// carrying the stored settings (mode 0).  Nothing else is answered.  Every
// complete command frame is recorded.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/PanelFrames.h"

class QSocketNotifier;

namespace testsupport {

class NetDevice {
public:
    // Opens the pty; raises platform::Exception when no pty can be had.
    NetDevice();
    ~NetDevice();
    NetDevice(const NetDevice&) = delete;
    NetDevice& operator=(const NetDevice&) = delete;

    const std::string& Path() const { return path_; }
    // The slave side, for looking at the line settings the tool's port made.
    int SlaveFd() const { return slave_; }

    // The settings the device reports: bytes 4 to 25 of a block.
    std::array<uint8_t, 26> Settings{};
    // false: commands are recorded, never answered.
    bool Answering = true;
    std::vector<ReceivedCommand> Commands;

    // Bytes for the tool that no command asked for.
    void Send(const Bytes& bytes) const;
    // Reply 'a' with the body given (address, letter, payload; the sum is added).
    void Reply(const Bytes& body) const { Send(FrameReply(body)); }
    // Reply 'a' with the stored settings, mode 0.
    Bytes ReplyBody() const;

    // Reads what is waiting on the master and answers it.
    void Pump();

private:
    void Handle(const ReceivedCommand& c);

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    CommandReader reader_;
};

} // namespace testsupport
