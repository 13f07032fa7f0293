// Arbitrary datagrams from arbitrary senders into the console's UDP link, as
// its worker hands them over (OnReceive on the GUI thread), with the real
// reply handlers behind them.  For every datagram a model of the link's
// rules (the sender test, the drop of the link's own datagrams, the length
// limits, the shifted store and the dispatch by letter, a reply of a fixed
// layout once its layout is all there, a version text only where it ends
// inside the datagram) says whether it is stored, what the receive buffer
// then holds, which handler runs and whether a version is shown; any
// difference traps.  Nothing is ever sent: the handlers' commands go to a
// counting host, and the link's socket only listens on a port the system
// chooses.
//
// Input: a sequence of records, each a kind byte and its operands:
//   kind & 3 == 0  a datagram from the peer (the current destination)
//   kind & 3 == 1  a datagram from the address in the next 4 bytes
//   kind & 3 == 2  a datagram from one of the host's own addresses
//                  (10.1.2.3, or 127.x.y.z with the next 3 bytes)
//   kind & 3 == 3  the destination set to the address in the next 4 bytes
//                  (kind & 4: a blank text, which keeps the destination)
// A datagram's sender port is the link's own when kind & 8 is set, else the
// next 2 bytes; then a 16-bit little-endian length and that many bytes (cut
// at the input's end).
#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/UUdp.h"
#include "fuzz/layout_lengths.h"
#include "fuzz/panel_handlers.h"
#include "platform/WinSock.h"

namespace {

// Names never resolve: no name server is asked.
class NoNames : public platform::Resolver {
public:
    HostResult LookUpHost(const std::string&) const override { return {HOST_NOT_FOUND, {}, {}}; }
    std::optional<uint16_t> LookUpService(const std::string&) const override { return std::nullopt; }
};

// An IPv4 address as a number (a.b.c.d is a << 24 | ... | d) and as the
// dotted text the worker gives.
struct Address {
    uint32_t value;
    std::string Text() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", unsigned(value >> 24), unsigned(value >> 16 & 255),
                      unsigned(value >> 8 & 255), unsigned(value & 255));
        return text;
    }
};

constexpr Address kHostAddress{10u << 24 | 1u << 16 | 2u << 8 | 3u};
constexpr Address kDefaultPeer{127u << 24 | 3u};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    // An address of the leading bytes given and n bytes of input after
    // them: Addr(0, 4) is a.b.c.d, Addr(127, 3) is 127.b.c.d.
    Address Addr(uint32_t leading, int n)
    {
        uint32_t v = leading;
        for (int i = 0; i < n; ++i)
            v = v << 8 | Byte();
        return {v};
    }
    // Up to n bytes, as many as are left.
    std::string Bytes(size_t n)
    {
        n = std::min<size_t>(n, static_cast<size_t>(end_ - p_));
        std::string out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// What the link must do with one datagram, by its rules alone.
struct Expected {
    bool stored = false;
    char handler = 0;  // the letter whose handler runs; 0: none
};

Expected Predict(Address sender, bool fromOwnPort, Address destination, const std::string& datagram)
{
    // The host's own addresses: its interface's and all of 127.0.0.0/8.
    const bool ownAddress = sender.value >> 24 == 127 || sender.value == kHostAddress.value;
    // Only the destination's datagrams are handled, whatever their port,
    // except those the link's own socket sent (own address AND own port).
    const bool handled = sender.value == destination.value && !(ownAddress && fromOwnPort);
    // Byte 0, the address and the letter at least (a shorter one has no
    // letter of its own and is ignored whole); byte 0 and a full receive
    // buffer at most.
    Expected e;
    e.stored = handled && datagram.size() >= 3 && datagram.size() <= 1 + common::kRxBufSize;
    if (!e.stored)
        return e;
    // The panel's datagram: a start byte and the reply, with or without
    // its sum and an end byte after it.
    e.handler = fuzzsupport::DatagramHandler(static_cast<uint8_t>(datagram[2]), datagram.size() - 1);
    return e;
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "fuzz_datagrams";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    App();
    static NoNames names;
    static platform::WinSock sockets(names);
    fuzzsupport::PanelHandlers panel("fuzz-datagrams");
    fuzzsupport::DispatchRecorder recorder(panel.handlers, panel.link.RxBuf);
    panel.link.SetReplyHandlers(&recorder);
    kelvora::UUdp unit(sockets, panel.link, kelvora::UdpLinkSettings{kDefaultPeer.Text(), "0"});
    unit.StartUdpLink();
    kelvora::tPult& pult = *unit.Pult;
    kelvora::TNxUdp& udp = *pult.Udp;
    pult.OwnAddresses = platform::HostAddresses([] { return std::vector<in_addr_t>{htonl(kHostAddress.value)}; },
                                                std::chrono::hours(1));
    const std::string ownPort = std::to_string(udp.Socket().GetLocalPort());
    Address destination = kDefaultPeer;

    Reader in(data, size);
    while (in.More()) {
        const uint8_t kind = in.Byte();
        Address from{};
        switch (kind & 3) {
        case 0:
            from = destination;
            break;
        case 1:
            from = in.Addr(0, 4);
            break;
        case 2:
            from = (kind & 4) ? kHostAddress : in.Addr(127, 3);
            break;
        default: {
            // A blank text keeps the destination; 255.255.255.255 is no
            // dotted address to the conversion and no name either: refused,
            // the destination kept.
            const bool blank = kind & 4;
            const Address to = blank ? destination : in.Addr(0, 4);
            const bool refused = !blank && to.value == 0xFFFFFFFFu;
            bool raised = false;
            try {
                udp.SetRemoteHost(blank ? std::string("  ") : to.Text());
            } catch (const std::exception&) {
                raised = true;
            }
            if (raised != refused)
                __builtin_trap();
            if (!refused)
                destination = to;
            if (udp.Socket().GetRemoteAddr().sin_addr.s_addr != htonl(destination.value))
                __builtin_trap();
            continue;
        }
        }
        const bool fromOwnPort = (kind & 8) != 0;
        const std::string port = fromOwnPort ? ownPort : std::to_string(in.U16());
        const std::string datagram = in.Bytes(in.U16());

        const Expected want = Predict(from, port == ownPort, destination, datagram);
        common::RxBuffer expected = panel.link.RxBuf;
        if (want.stored)
            std::copy(datagram.begin() + 1, datagram.end(), expected.begin());
        const uint16_t rxCount = panel.link.RxCount;
        const kelvora::TRxState rxState = panel.link.RxState;
        recorder.Expect(expected);

        const std::size_t linesBefore = panel.reports.plainLines;
        udp.OnReceive(reinterpret_cast<const uint8_t*>(datagram.data()), static_cast<int32_t>(datagram.size()),
                      from.Text(), port);
        // A version text ends inside the datagram or is not shown.
        if (want.handler == 'V' &&
            (panel.reports.plainLines != linesBefore) != fuzzsupport::VersionShown(expected, datagram.size() - 1))
            __builtin_trap();

        if (recorder.ran != (want.handler ? std::string(1, want.handler) : std::string()))
            __builtin_trap();
        if (!recorder.bufferRight || panel.link.RxBuf != expected)
            __builtin_trap();
        // The datagram path leaves the serial receiver alone.
        if (panel.link.RxCount != rxCount || panel.link.RxState != rxState)
            __builtin_trap();
        if (!panel.RegistryConsistent())
            __builtin_trap();
    }
    unit.UdpUnitFinalization();
    return 0;
}
