#include "console/Program.h"

#include "platform/Exception.h"

namespace kelvora {

namespace {
constexpr const char* kNoWindow = "The console window does not exist";
}

bool LinkHostRelay::UdpChecked() { return host_ != nullptr && host_->UdpChecked(); }

std::string LinkHostRelay::EditIPText() { return host_ != nullptr ? host_->EditIPText() : std::string(); }

void LinkHostRelay::ComPortWrite(const uint8_t* data, std::size_t len)
{
    if (host_ == nullptr)
        throw platform::Exception(kNoWindow);
    host_->ComPortWrite(data, len);
}

void LinkHostRelay::UdpSend(const std::string& portText, const std::string& hostText, const uint8_t* data,
                            std::size_t len)
{
    if (host_ == nullptr)
        throw platform::Exception(kNoWindow);
    host_->UdpSend(portText, hostText, data, len);
}

void LinkHostRelay::MemoAddLine(const std::string& line)
{
    if (host_ != nullptr)
        host_->MemoAddLine(line);
}

Program::Program(platform::Clock& clock, const std::string& programDir, std::function<void()> startSockets,
                 common::WaitPump pump, platform::WinSock* sockets, UdpLinkSettings udp)
    : Clock(clock), TimerW(clock, std::move(pump)), RepData(programDir, clock), RepUdal(programDir, clock)
{
    // The stopwatch exists (TimerW above).  Then the sockets library; a
    // failure ends the program before any report is started.
    if (startSockets)
        startSockets();
    RepData.RepDataUnitInitialization();
    RepUdal.RepUdalUnitInitialization();
    Link.CommandUnitInitialization();
    if (sockets != nullptr)
        UdpLink = std::make_unique<UUdp>(*sockets, Link, std::move(udp));
}

Program::~Program()
{
    try {
        Finalize();
    } catch (...) {
        // Ending a report never raises; nothing may leave a destructor.
    }
}

void Program::Finalize()
{
    if (finalized_)
        return;
    finalized_ = true;
    // The worker goes first, while the application it hands over to still
    // exists; nothing received can reach a handler once the reports end.
    if (UdpLink) {
        try {
            UdpLink->UdpUnitFinalization();
        } catch (...) {
            // The reports end all the same.
        }
    }
    RepUdal.RepUdalUnitFinalization();
    RepData.RepDataUnitFinalization();
}

} // namespace kelvora
