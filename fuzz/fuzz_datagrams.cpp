// Arbitrary datagrams from arbitrary senders into the console's UDP link, as
// its worker hands them over (OnReceive on the GUI thread): the sender test,
// the link's own datagrams, the length limits and the shifted store, with
// the real reply handlers behind them.  Nothing is ever sent: the handlers'
// commands go to a counting host, and the link's socket only listens on a
// port the system chooses.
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
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/UUdp.h"
#include "fuzz/panel_handlers.h"
#include "platform/WinSock.h"

namespace {

// Names never resolve: no name server is asked.
class NoNames : public platform::Resolver {
public:
    HostResult LookUpHost(const std::string&) const override { return {HOST_NOT_FOUND, {}, {}}; }
    std::optional<uint16_t> LookUpService(const std::string&) const override { return std::nullopt; }
};

constexpr const char* kHostAddress = "10.1.2.3";

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    std::string Address()
    {
        char text[INET_ADDRSTRLEN];
        const unsigned a = Byte(), b = Byte(), c = Byte(), d = Byte();
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", a, b, c, d);
        return text;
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
    kelvora::UUdp unit(sockets, panel.link, kelvora::UdpLinkSettings{"127.0.0.3", "0"});
    unit.StartUdpLink();
    kelvora::tPult& pult = *unit.Pult;
    kelvora::TNxUdp& udp = *pult.Udp;
    pult.OwnAddresses = platform::HostAddresses([] { return std::vector<in_addr_t>{inet_addr(kHostAddress)}; },
                                                std::chrono::hours(1));
    const std::string ownPort = std::to_string(udp.Socket().GetLocalPort());

    Reader in(data, size);
    while (in.More()) {
        const uint8_t kind = in.Byte();
        std::string from;
        switch (kind & 3) {
        case 0:
            from = udp.GetRemoteHost();
            break;
        case 1:
            from = in.Address();
            break;
        case 2:
            if (kind & 4) {
                from = kHostAddress;
            } else {
                const unsigned b = in.Byte(), c = in.Byte(), d = in.Byte();
                from = "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
            }
            break;
        default: {
            const std::string before = udp.GetRemoteHost();
            const std::string text = (kind & 4) ? std::string("  ") : in.Address();
            try {
                udp.SetRemoteHost(text);
            } catch (const std::exception&) {
                // 255.255.255.255 is no dotted address to the conversion and
                // no name either: refused, the destination kept.
                if (udp.GetRemoteHost() != before)
                    __builtin_trap();
            }
            continue;
        }
        }
        const bool fromOwnPort = (kind & 8) != 0;
        const std::string port = fromOwnPort ? ownPort : std::to_string(in.U16());
        const std::string datagram = in.Bytes(in.U16());

        const common::RxBuffer before = panel.link.RxBuf;
        const uint16_t rxCount = panel.link.RxCount;
        const kelvora::TRxState rxState = panel.link.RxState;
        in_addr sender{};
        const bool peer = inet_pton(AF_INET, from.c_str(), &sender) == 1 && udp.GetRemoteHost() != "<unset>" &&
                          sender.s_addr == udp.Socket().GetRemoteAddr().sin_addr.s_addr;
        const bool own = fromOwnPort && (kind & 3) != 0 && (from.rfind("127.", 0) == 0 || from == kHostAddress);

        udp.OnReceive(reinterpret_cast<const uint8_t*>(datagram.data()), static_cast<int32_t>(datagram.size()),
                      from, port);

        // The datagram path leaves the serial receiver alone.
        if (panel.link.RxCount != rxCount || panel.link.RxState != rxState)
            __builtin_trap();
        // Only the peer's datagrams that fit and are not the link's own are
        // stored.
        const bool mayStore = peer && !own && datagram.size() <= size_t(kelvora::tPult::kMaxDatagram);
        if (!mayStore && panel.link.RxBuf != before)
            __builtin_trap();
        if (!panel.RegistryConsistent())
            __builtin_trap();
    }
    unit.UdpUnitFinalization();
    return 0;
}
