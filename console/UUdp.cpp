#include "console/UUdp.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/Exception.h"
#include "shared/ReplyLengths.h"

namespace kelvora {

// ---- tPult ----------------------------------------------------------------

void tPult::UdpStatus(const std::string& /*Text*/) {}

bool tPult::FromPeer(const std::string& FromHost) const
{
    if (!Udp || Udp->GetRemoteHost() == "<unset>")
        return false;
    // Compared as addresses, not as texts: the destination may have been
    // given as a host name or in another dotted form.
    in_addr from{};
    if (inet_pton(AF_INET, FromHost.c_str(), &from) != 1)
        return false;
    return from.s_addr == Udp->Socket().GetRemoteAddr().sin_addr.s_addr;
}

bool tPult::FromSelf(const std::string& FromHost, const std::string& FromPort)
{
    unsigned port = 0;
    const char* end = FromPort.data() + FromPort.size();
    const auto [at, error] = std::from_chars(FromPort.data(), end, port);
    if (error != std::errc() || at != end || port == 0 || port != Udp->Socket().GetLocalPort())
        return false;
    in_addr from{};
    return inet_pton(AF_INET, FromHost.c_str(), &from) == 1 && OwnAddresses.IsOwn(from.s_addr);
}

void tPult::UdpReceive(const uint8_t* Data, int32_t Len, const std::string& FromHost,
                       const std::string& FromPort) noexcept
{
    try {
        if (Data == nullptr || Len < 1 || link_.ReceptionEnded())
            return;
        if (!FromPeer(FromHost) || FromSelf(FromHost, FromPort))
            return;
        if (Len > kMaxDatagram)
            return;  // longer than RxBuf: discarded whole, RxBuf kept
        // A datagram of one or two bytes carries no reply letter; dispatching
        // it would run the handler of whatever letter an earlier reply left
        // in RxBuf[1] on that reply's stale contents.
        if (Len < kMinDatagram)
            return;
        std::copy(Data + 1, Data + Len, link_.RxBuf.begin());
        const std::size_t length = std::size_t(Len) - 1;
        if (!common::DatagramReplyFits(link_.RxBuf[1], length))
            return;
        link_.DispatchReply(length);
    } catch (...) {
        // The handling of this datagram ends here, unshown; the next one is
        // handled as usual.
    }
}

// ---- UUdp -------------------------------------------------------------------

UUdp::UUdp(platform::WinSock& sockets, CommandLink& link, UdpLinkSettings settings)
    : sockets_(sockets), link_(link), settings_(std::move(settings))
{
}

UUdp::~UUdp()
{
    try {
        UdpUnitFinalization();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

void UUdp::StartUdpLink()
{
    if (Pult)
        return;
    Pult = std::make_unique<tPult>(link_);
    Pult->Udp = std::make_unique<TNxUdp>(sockets_);
    TNxUdp& udp = *Pult->Udp;
    tPult* pult = Pult.get();
    udp.OnStatus = [pult](const std::string& Text) { pult->UdpStatus(Text); };
    udp.OnReceive = [pult](const uint8_t* Data, int32_t Len, const std::string& FromHost,
                           const std::string& FromPort) { pult->UdpReceive(Data, Len, FromHost, FromPort); };
    udp.SetRemoteHost(settings_.DefaultPanelAddress);
    udp.SetRemotePort(kPanelUdpPort);
    udp.SetLocalPort(settings_.LocalPort);
    // A failed bind has reported its reason as the worker's status text, on
    // this thread, before the worker runs.
    const bool bound = udp.Socket().GetIsActive();
    const std::string reason = udp.GetStatusText();
    udp.Resume();
    if (!bound)
        throw platform::Exception("The UDP link cannot listen on port " + settings_.LocalPort + " (" + reason +
                                  "): commands go out from a port the system chooses, and only replies sent "
                                  "back to that port arrive");
}

void UUdp::Send(const std::string& portText, const std::string& hostText, const uint8_t* data, std::size_t len)
{
    if (!Pult || !Pult->Udp)
        throw platform::Exception("The UDP link is not started");
    if (len > std::size_t(std::numeric_limits<int32_t>::max()))
        throw platform::Exception("Datagram too long: " + std::to_string(len) + " bytes");
    TNxUdp& udp = *Pult->Udp;
    udp.SetRemotePort(portText);
    udp.SetRemoteHost(hostText);
    udp.SendBuf(data, int32_t(len));
}

void UUdp::EndReception()
{
    if (Pult && Pult->Udp)
        Pult->Udp->Stop();
}

void UUdp::UdpUnitFinalization()
{
    EndReception();
    Pult.reset();
}

} // namespace kelvora
