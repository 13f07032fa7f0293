#pragma once
// The console's end of the UDP link to the panel.  It owns the console's one
// datagram worker (TNxUdp), starts it when the window is shown, and turns
// every datagram from the panel into a reply in the command link's RxBuf,
// dispatched by its reply letter to the same handlers as a serial reply.
// Commands go out through the same worker (Send, which the window's
// UdpSend forwards to for SendCommand's datagram form).
//
// Reply datagram: byte 0 is skipped; bytes 1 on are the unescaped address,
// reply letter and data, stored from RxBuf[0] on, with or without a sum and
// an end byte after them: nothing after the reply is read or tested.  A
// reply is dispatched once the datagram holds its whole layout (the rule
// beside the table of lengths, shared/ReplyLengths.h).  Only datagrams from
// the address the link sends to are handled (the sender's port is not
// compared), and never one the link's own socket sent: the console's socket
// is bound on every local address, so a command to one of the host's own
// addresses comes back to it, and would pass that test when the destination
// is the host itself.
// RxCount and the serial receive state are left alone: both receive paths
// are live and fill the same RxBuf.
//
// Everything here runs on the GUI thread; the worker hands each datagram
// over and waits until it has been handled.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "console/NxTcpIpcUdp.h"
#include "console/prik_232.h"
#include "platform/HostAddresses.h"

namespace kelvora {

struct UdpLinkSettings {
    // The destination, and so the one sender whose datagrams are handled,
    // until the first UDP command names another.  A loopback address, so
    // nothing leaves the machine before the user says so.
    std::string DefaultPanelAddress = "127.0.0.3";
    // The local port the link binds on every local address.  Tests of the
    // link on its own bind "0" (a port the system chooses).
    std::string LocalPort = kPanelUdpPort;
};

// The link's handlers and its worker.
class tPult {
public:
    // Byte 0 and the 4097 bytes of RxBuf.
    static constexpr int32_t kMaxDatagram = int32_t(common::kRxBufSize) + 1;
    // The shortest datagram that carries a reply letter (byte 0, address,
    // letter).
    static constexpr int32_t kMinDatagram = 3;

    explicit tPult(CommandLink& link) : link_(link) {}
    tPult(const tPult&) = delete;
    tPult& operator=(const tPult&) = delete;

    // The worker; nil until StartUdpLink has created it (and when that
    // failed).
    std::unique_ptr<TNxUdp> Udp;
    // The host's own addresses, for telling the link's own datagrams.
    platform::HostAddresses OwnAddresses;

    // The worker's and its socket's status texts: dropped.
    void UdpStatus(const std::string& Text);
    // One datagram, on the GUI thread.  Lets nothing out: a failing reply
    // handler ends the handling of this datagram only, and the worker (whose
    // loop an exception would end) goes on receiving.
    void UdpReceive(const uint8_t* Data, int32_t Len, const std::string& FromHost,
                    const std::string& FromPort) noexcept;

private:
    // The sender is the address the link currently sends to.
    bool FromPeer(const std::string& FromHost) const;
    // Sent by the link's own socket: from its own port and from one of the
    // host's own addresses.
    bool FromSelf(const std::string& FromHost, const std::string& FromPort);

    CommandLink& link_;
};

// The unit's state: Pult, nil until StartUdpLink, then kept until the
// program ends.
class UUdp {
public:
    // The sockets library must outlive this object; it is used first by
    // StartUdpLink.
    UUdp(platform::WinSock& sockets, CommandLink& link, UdpLinkSettings settings = {});
    ~UUdp();
    UUdp(const UUdp&) = delete;
    UUdp& operator=(const UUdp&) = delete;

    // The last step of showing the window: the worker, its handlers, the
    // destination DefaultPanelAddress at port 1501, the local port bound and
    // the worker running.  What creating the worker or setting the
    // destination raises is raised.  A local port that cannot be bound is
    // raised too, after the worker has been started all the same: the
    // commands then go out from a port the system chooses at the first send,
    // and only replies sent back to that port come in, not those sent to
    // the fixed port.  Once only: a second call does nothing.
    void StartUdpLink();

    // One datagram: destination port, then host (a blank host keeps the
    // destination in force), then the send.  Raises "The UDP link is not
    // started" before StartUdpLink has made a worker, and what setting the
    // destination raises.  A send that fails is not raised: the panel simply
    // does not answer, and the next poll tries again.
    void Send(const std::string& portText, const std::string& hostText, const uint8_t* data, std::size_t len);

    // Ends reception for good: from this call on no datagram is handled and
    // the worker has ended.  Not from inside the link's own handlers.
    void EndReception();
    // EndReception and the worker released; the program's end, while the
    // application still exists.
    void UdpUnitFinalization();

    const UdpLinkSettings& Settings() const { return settings_; }

    std::unique_ptr<tPult> Pult;

private:
    platform::WinSock& sockets_;
    CommandLink& link_;
    UdpLinkSettings settings_;
};

} // namespace kelvora
