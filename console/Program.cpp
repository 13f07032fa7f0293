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
                 common::WaitPump pump)
    : Clock(clock), TimerW(clock, std::move(pump)), RepData(programDir, clock), RepUdal(programDir, clock)
{
    // The stopwatch exists (TimerW above).  Then the sockets library; a
    // failure ends the program before any report is started.
    if (startSockets)
        startSockets();
    RepData.RepDataUnitInitialization();
    RepUdal.RepUdalUnitInitialization();
    Link.CommandUnitInitialization();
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
    RepUdal.RepUdalUnitFinalization();
    RepData.RepDataUnitFinalization();
}

} // namespace kelvora
