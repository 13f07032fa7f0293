/*
 * Acts as the device end of a pseudo-terminal. The constructor opens the master, puts the slave in
 * raw mode and attaches a read notifier that calls Pump. Pump drains the master through a
 * CommandReader, and Handle records each frame. A valid 'a' frame with 26 data bytes is answered
 * from Settings, and if it is mode 1, Settings is updated first.
 */
#include "tests/support/NetDevice.h"

#include <QSocketNotifier>

#include <algorithm>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Exception.h"

namespace testsupport {

NetDevice::NetDevice()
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

NetDevice::~NetDevice()
{
    // The notifier is dropped before the master closes, so it never watches a closed descriptor.
    notifier_.reset();
    ::close(slave_);
    ::close(master_);
}

void NetDevice::Send(const Bytes& bytes) const
{
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw platform::Exception("pty write failed");
}

Bytes NetDevice::ReplyBody() const
{
    // The body is 28 bytes: address, letter and 26 data bytes. Data bytes 0 to 3 (body 2 to 5)
    // stay 0, so the mode byte reads 0.
    Bytes body(2 + Settings.size(), 0);
    body[0] = 0x30;
    body[1] = 'a';
    // Settings[4..25] (22 bytes) lands at body[6..27]. Settings[0..3] is never sent.
    std::copy(Settings.begin() + 4, Settings.end(), body.begin() + 6);  // mode 0
    return body;
}

void NetDevice::Pump()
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

void NetDevice::Handle(const ReceivedCommand& c)
{
    Commands.push_back(c);
    if (!Answering || !c.valid || c.letter != 'a' || c.data.size() != 26)
        return;
    // Only data bytes 4 to 25 are stored, so Settings[0..3] keeps whatever a test set.
    if (c.data[0] == 1)
        std::copy(c.data.begin() + 4, c.data.end(), Settings.begin() + 4);
    Reply(ReplyBody());
}

} // namespace testsupport
