#pragma once
// A device that answers the network-settings command 'a' on a
// pseudo-terminal, for tests of the IP configuration window.
//
// The device holds the master side of the pty; the window opens Path() as its
// serial port.  The slave side is kept open in raw mode by the device, so
// every byte passes unchanged and the master never reads a hang-up while the
// window's port is shut.  The device answers from the test's own event loop
// (a socket notifier on the master), so it also answers inside the nested
// loops of the window: its close's wait, an error box.
//
// Answers: a valid 'a' frame with 26 data bytes and mode 1 stores the block's
// settings; every valid 'a' of 26 data bytes is answered with reply 'a'
// carrying the stored settings (mode 0).  Nothing else is answered.  Every
// complete command frame is recorded.
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/Exception.h"
#include "tests/support/PanelFrames.h"

namespace ipconfigtest {

using testsupport::Bytes;
using testsupport::ReceivedCommand;

class NetDevice {
public:
    NetDevice()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw platform::Exception("no pseudo-terminal");
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = ::ptsname(master_);
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0)
            throw platform::Exception("cannot open " + path_);
        termios t{};
        ::tcgetattr(slave_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_, TCSANOW, &t);
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Pump(); });
    }
    ~NetDevice()
    {
        notifier_.reset();
        ::close(slave_);
        ::close(master_);
    }
    NetDevice(const NetDevice&) = delete;
    NetDevice& operator=(const NetDevice&) = delete;

    const std::string& Path() const { return path_; }
    // The slave side, for looking at the line settings the window's port made.
    int SlaveFd() const { return slave_; }

    // The settings the device reports: bytes 4 to 25 of a block.
    std::array<uint8_t, 26> Settings{};
    // false: commands are recorded, never answered.
    bool Answering = true;
    std::vector<ReceivedCommand> Commands;

    // Bytes for the window that no command asked for.
    void Send(const Bytes& bytes) const
    {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw platform::Exception("pty write failed");
    }
    // Reply 'a' with the body given (address, letter, payload; the sum is added).
    void Reply(const Bytes& body) const { Send(testsupport::FrameReply(body)); }
    Bytes ReplyBody() const
    {
        Bytes body(2 + Settings.size(), 0);
        body[0] = 0x30;
        body[1] = 'a';
        std::copy(Settings.begin() + 4, Settings.end(), body.begin() + 6);  // mode 0
        return body;
    }

    // Reads what is waiting on the master and answers it.
    void Pump()
    {
        uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t i = 0; i < n; ++i) {
                if (auto c = reader_.Feed(buf[i]))
                    Handle(*c);
            }
        }
    }

private:
    void Handle(const ReceivedCommand& c)
    {
        Commands.push_back(c);
        if (!Answering || !c.valid || c.letter != 'a' || c.data.size() != 26)
            return;
        if (c.data[0] == 1)
            std::copy(c.data.begin() + 4, c.data.end(), Settings.begin() + 4);
        Reply(ReplyBody());
    }

    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    testsupport::CommandReader reader_;
};

} // namespace ipconfigtest
