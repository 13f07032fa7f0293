// The console's UDP link: the datagram form of a reply (byte 0 skipped, the
// rest into RxBuf, the serial receiver left alone), its length conditions,
// the sender test against the current destination, dispatch and failures
// that do not stop reception; sending; the link's start and its faults; and
// the console window polling a peer over it and ending reception at the
// close.  Loopback only.  The tests that bind the fixed port 1501 run in a
// network namespace of their own where they can make one (as root), so no
// other program on the machine can hold the port (they hold the host's
// meanwhile, to show they keep off it); otherwise on the host's
// loopback, kept apart from the other programs that bind 1501 by a resource
// lock.
#include "console/UUdp.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/Program.h"
#include "console/UServisMorv.h"
#include "platform/Exception.h"
#include "platform/HostAddresses.h"
#include "platform/IniFile.h"
#include "tests/console/link_fakes.h"
#include "tests/platform/QtTestApp.h"
#include "tests/platform/winsock_fakes.h"
#include "tests/support/AwaitShowing.h"
#include "tests/support/FakePanel.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/PanelFrames.h"

using kelvora::CommandLink;
using kelvora::UdpLinkSettings;
using kelvora::UUdp;
using testsupport::Bytes;

namespace {

std::string Raised(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// Reply handlers that record each call with the whole of RxBuf as the
// handler saw it; they can be made to fail after recording.
class Recorder : public kelvora::ReplyHandlers {
public:
    struct Call {
        char letter;
        common::RxBuffer rx;
    };
    explicit Recorder(CommandLink& link) : link_(link) {}
    std::vector<Call> calls;
    bool fail = false;

    void HandleReplyA() override { Record('A'); }
    void HandleReplyG() override { Record('G'); }
    void HandleReplyU() override { Record('U'); }
    void HandleReplyV() override { Record('V'); }
    std::string Letters() const
    {
        std::string s;
        for (const auto& c : calls)
            s += c.letter;
        return s;
    }

private:
    void Record(char letter)
    {
        calls.push_back({letter, link_.RxBuf});
        if (fail)
            throw platform::Exception("The report cannot be written");
    }
    CommandLink& link_;
};

// A datagram socket on a loopback address, read without blocking.
struct Peer {
    struct Datagram {
        Bytes bytes;
        sockaddr_in from{};
    };
    int fd = -1;

    explicit Peer(const char* address, uint16_t port = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = At(address, port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Peer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    static sockaddr_in At(const char* address, uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        return a;
    }
    uint16_t Port() const { return wstest::LocalPort(fd); }
    void SendTo(const sockaddr_in& to, const Bytes& bytes) const
    {
        ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }
    std::optional<Datagram> TryReceive() const
    {
        Datagram d;
        d.bytes.resize(8192);
        socklen_t len = sizeof d.from;
        ssize_t n = ::recvfrom(fd, d.bytes.data(), d.bytes.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&d.from),
                               &len);
        if (n < 0)
            return std::nullopt;
        d.bytes.resize(std::size_t(n));
        return d;
    }
    std::optional<Datagram> Receive(int deadlineMs = 3000) const
    {
        std::optional<Datagram> d;
        qttest::RunUntil([&] { return (d = TryReceive()).has_value(); }, deadlineMs);
        return d;
    }
};

using testsupport::ReplyDatagram;

// A status reply and a ring reply in their datagram form.
const Bytes kStatusDatagram = ReplyDatagram(testsupport::StatusBody({}));
const Bytes kRingDatagram = ReplyDatagram(testsupport::RingEndBody({}));

uint16_t BoundPort(int fd) { return wstest::LocalPort(fd); }

// The calling thread (the GUI thread: the console's sockets are made there)
// in a network namespace of its own with its loopback up, from construction
// to destruction.  Sockets made meanwhile stay in it.  The host's port 1501
// is held meanwhile, so a test that reached it there fails.  Without the
// right to make one, nothing changes.
class OwnNetwork {
public:
    OwnNetwork()
    {
        if (geteuid() != 0)
            return;
        saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        hostPort_.emplace(1501);
        if (saved_ < 0 || !testsupport::EnterNewNetworkNamespace().empty())
            Restore();
        else if (!hostPort_->Held())
            ADD_FAILURE() << hostPort_->Failure();
    }
    ~OwnNetwork() { Restore(); }
    OwnNetwork(const OwnNetwork&) = delete;
    OwnNetwork& operator=(const OwnNetwork&) = delete;

private:
    void Restore()
    {
        hostPort_.reset();
        if (saved_ < 0)
            return;
        ::setns(saved_, CLONE_NEWNET);
        ::close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::optional<testsupport::UdpPortHolder> hostPort_;
};

// ---- the receive path, datagrams handed in as the worker hands them --------

struct Link : ::testing::Test, qttest::AppFirst {
    wstest::TableResolver resolver;
    wstest::FaultySockets ws{resolver};
    linkfakes::FakeHost host;
    CommandLink link{host};
    Recorder handlers{link};
    std::unique_ptr<UUdp> unit;

    void SetUp() override
    {
        resolver.hosts["panel.test"] = {"127.0.0.6"};
        link.SetReplyHandlers(&handlers);
    }
    // A link on a port the system chooses.
    void Start(const std::string& defaultAddress = "127.0.0.3")
    {
        unit = std::make_unique<UUdp>(ws, link, UdpLinkSettings{defaultAddress, "0"});
        unit->StartUdpLink();
    }
    void Datagram(const Bytes& d, const std::string& from = "127.0.0.3", const std::string& fromPort = "1501")
    {
        unit->Pult->UdpReceive(d.data(), int32_t(d.size()), from, fromPort);
    }
    uint16_t ConsolePort() const { return BoundPort(unit->Pult->Udp->Socket().GetSocket()); }
};

TEST_F(Link, StoresFromByteOneOnAndLeavesTheSerialReceiverAlone)
{
    Start();
    // Half a serial frame: RxCount 3, inside the body.
    linkfakes::Feed(link, {0xAA, 0x03, 0x30, 0x41, 0x42});
    ASSERT_EQ(link.RxCount, 3);

    // Byte 0 is no marker the link looks at; sum and end byte are not tested.
    Datagram({0x77, 0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x99});
    ASSERT_EQ(handlers.Letters(), "V");
    EXPECT_EQ(Bytes(handlers.calls[0].rx.begin(), handlers.calls[0].rx.begin() + 7),
              (Bytes{0x30, 0x56, 0x32, 0x2E, 0x31, 0x00, 0x99}));
    EXPECT_EQ(link.RxCount, 3);
    EXPECT_EQ(link.RxState, kelvora::TRxState::rsData);

    // The serial frame goes on at its own count over the datagram's bytes:
    // its body is now 30 56 32 44 and the sum of those decides.
    linkfakes::Feed(link, {0x44, 0xFC, 0xAA, 0x02});
    EXPECT_EQ(handlers.Letters(), "VV");
    EXPECT_EQ(link.RxState, kelvora::TRxState::rsIdle);
}

TEST_F(Link, LengthConditionsOfTheReplyLetters)
{
    Start();
    // A datagram of n bytes: byte 0, the address, the letter, data.
    auto D = [](char letter, std::size_t n) {
        Bytes d(n, 0x11);
        d[0] = 0x03;
        d[1] = 0x30;
        d[2] = uint8_t(letter);
        return d;
    };
    struct Row {
        Bytes datagram;
        const char* called;  // letters called
        bool stored;         // bytes 1 on are in RxBuf
    } rows[] = {
        // Status, event record and ring: the start byte and their layout
        // whole, bare or with whatever follows (a sum and an end byte);
        // a byte short of it, or far short, is no such reply.
        {D('A', 286), "A", true},
        {D('A', 288), "A", true},
        {D('A', 289), "A", true},
        {D('A', 285), "", true},
        {D('A', 3), "", true},
        {D('G', 17), "G", true},
        {D('G', 19), "G", true},
        {D('G', 16), "", true},
        {D('G', 7), "", true},
        {D('U', 7), "U", true},
        {D('U', 9), "U", true},
        {D('U', 6), "", true},
        {D('U', 3), "", true},
        // The version text has no fixed length.
        {D('V', 6), "", true},
        {D('V', 7), "V", true},
        {D('V', 400), "V", true},
        {D('S', 7), "", true},
        {D('a', 31), "", true},  // the IP tool's reply is none of the console's
        // No reply letter: not even the stale 'A' left at RxBuf[1] runs.
        {{0x03, 0x31}, "", false},
        {{0x03}, "", false},
    };
    for (const Row& r : rows) {
        link.RxBuf.fill(0xEE);
        link.RxBuf[1] = 'A';
        const common::RxBuffer before = link.RxBuf;
        handlers.calls.clear();
        Datagram(r.datagram);
        const std::string what = "datagram of " + std::to_string(r.datagram.size()) + " bytes, letter " +
                                 (r.datagram.size() > 2 ? std::string(1, char(r.datagram[2])) : "none");
        EXPECT_EQ(handlers.Letters(), r.called) << what;
        if (r.stored) {
            EXPECT_TRUE(std::equal(r.datagram.begin() + 1, r.datagram.end(), link.RxBuf.begin())) << what;
            EXPECT_EQ(link.RxBuf[r.datagram.size() - 1], 0xEE) << what << ": stored beyond its end";
        } else {
            EXPECT_EQ(link.RxBuf, before) << what;
        }
    }
}

TEST_F(Link, TheLongestDatagramFillsRxBufAndOneByteMoreIsDiscarded)
{
    Start();
    Bytes longest(4098);
    for (std::size_t i = 0; i < longest.size(); ++i)
        longest[i] = uint8_t(i * 7 + 1);
    longest[2] = 'V';
    Datagram(longest);
    ASSERT_EQ(handlers.Letters(), "V");
    EXPECT_TRUE(std::equal(longest.begin() + 1, longest.end(), link.RxBuf.begin()));
    EXPECT_EQ(link.RxBuf[4096], longest[4097]);

    const common::RxBuffer before = link.RxBuf;
    Bytes tooLong(4099, 0x55);
    tooLong[2] = 'V';
    Datagram(tooLong);
    EXPECT_EQ(handlers.Letters(), "V");
    EXPECT_EQ(link.RxBuf, before);
}

TEST_F(Link, OnlyTheDestinationAddressIsHandledWhateverThePort)
{
    Start();
    const Bytes v{0x03, 0x30, 'V', '1', 0, 0, 0};
    struct Row {
        const char* from;
        const char* port;
        bool handled;
    } before[] = {
        {"127.0.0.3", "1501", true},
        {"127.0.0.3", "40000", true},  // another port of the destination
        {"127.0.0.4", "1501", false},
        {"127.0.0.1", "1501", false},  // the console itself
        {"not an address", "1501", false},
    };
    for (const Row& r : before) {
        handlers.calls.clear();
        link.RxBuf.fill(0);
        Datagram(v, r.from, r.port);
        EXPECT_EQ(handlers.calls.size(), r.handled ? 1u : 0u) << r.from << ":" << r.port;
        EXPECT_EQ(link.RxBuf[1], r.handled ? 'V' : 0) << r.from << ": an ignored datagram is not stored";
    }

    // A command to a host name: its address is the peer now, compared as an
    // address and not as the text that named it.
    Peer named("127.0.0.6");
    unit->Send(std::to_string(named.Port()), "panel.test", v.data(), v.size());
    handlers.calls.clear();
    Datagram(v, "127.0.0.3");
    Datagram(v, "127.0.0.6");
    EXPECT_EQ(handlers.calls.size(), 1u);

    Peer other("127.0.0.5");
    unit->Send(std::to_string(other.Port()), "0x7f.0.0.5", v.data(), v.size());
    handlers.calls.clear();
    Datagram(v, "127.0.0.6");
    Datagram(v, "127.0.0.5");
    EXPECT_EQ(handlers.calls.size(), 1u);

    // A blank host keeps the destination in force.
    unit->Send(std::to_string(other.Port()), "  ", v.data(), v.size());
    handlers.calls.clear();
    Datagram(v, "127.0.0.5");
    EXPECT_EQ(handlers.calls.size(), 1u);
}

TEST_F(Link, TheLinksOwnDatagramsAreNeverReplies)
{
    // The destination is the host itself: what the console sends there comes
    // back to its own socket from the peer's address.
    Start("127.0.0.1");
    const std::string own = std::to_string(ConsolePort());
    const std::string other = std::to_string(ConsolePort() == 40000 ? 40001 : 40000);
    unit->Pult->OwnAddresses = platform::HostAddresses([] { return std::vector<in_addr_t>{inet_addr("10.1.2.3")}; },
                                                       std::chrono::milliseconds(0));
    const Bytes v{0x03, 0x30, 'V', '1', 0, 0, 0};
    struct Row {
        const char* destination;
        const char* from;
        const std::string& port;
        bool handled;
    } rows[] = {
        {"127.0.0.1", "127.0.0.1", own, false},  // its own poll
        {"127.0.0.1", "127.0.0.1", other, true},  // a peer on the same host
        {"10.1.2.3", "10.1.2.3", own, false},     // another address of the host
        {"10.1.2.3", "10.1.2.3", other, true},
        {"127.0.0.1", "127.0.0.9", own, false},   // not the peer at all
        // Another machine answering from the same port number as the
        // console's (a panel answers from 1501 to 1501).
        {"169.254.77.2", "169.254.77.2", own, true},
    };
    for (const Row& r : rows) {
        unit->Pult->Udp->SetRemoteHost(r.destination);
        handlers.calls.clear();
        link.RxBuf.fill(0);
        Datagram(v, r.from, r.port);
        EXPECT_EQ(handlers.calls.size(), r.handled ? 1u : 0u)
            << "to " << r.destination << ", from " << r.from << ":" << r.port;
        EXPECT_EQ(link.RxBuf[1], r.handled ? 'V' : 0) << r.from << ": a dropped datagram is not stored";
    }
}

TEST_F(Link, APollToTheHostItselfComesBackAndIsNotHandled)
{
    Start("127.0.0.1");
    kelvora::TNxUdp& udp = *unit->Pult->Udp;
    int handedOver = 0;
    const kelvora::TUdpReceiveEvent inner = udp.OnReceive;
    udp.OnReceive = [&](const uint8_t* d, int32_t n, const std::string& host, const std::string& port) {
        ++handedOver;
        inner(d, n, host, port);
    };
    // A status reply's letter, so a poll taken for a reply would run the
    // status handler.
    const Bytes poll{0x01, 0x30, 0x41, 0x71, 0x02};
    unit->Send(std::to_string(ConsolePort()), "127.0.0.1", poll.data(), poll.size());
    ASSERT_TRUE(qttest::RunUntil([&] { return handedOver == 1; }));
    EXPECT_EQ(handlers.Letters(), "");

    Peer panel("127.0.0.1");
    panel.SendTo(Peer::At("127.0.0.1", ConsolePort()), ReplyDatagram({0x30, 'V', 'x', 0, 0}));
    ASSERT_TRUE(qttest::RunUntil([&] { return handedOver == 2; }));
    EXPECT_EQ(handlers.Letters(), "V");
}

TEST_F(Link, WithoutADestinationNothingIsHandled)
{
    Start("   ");
    ASSERT_EQ(unit->Pult->Udp->GetRemoteHost(), "<unset>");
    // The all-zero destination must not pass for a sender of 0.0.0.0.
    for (const char* from : {"127.0.0.3", "0.0.0.0"})
        Datagram(kStatusDatagram, from);
    EXPECT_TRUE(handlers.calls.empty());
}

TEST_F(Link, AFailingHandlerEndsItsOwnDatagramOnly)
{
    Start();
    handlers.fail = true;
    EXPECT_NO_THROW(Datagram(kStatusDatagram));
    handlers.fail = false;
    Datagram({0x03, 0x30, 'V', 1, 2, 3, 4});
    EXPECT_EQ(handlers.Letters(), "AV");
    EXPECT_TRUE(host.memo.empty());
}

TEST_F(Link, NothingIsHandledOnceReceptionEnded)
{
    Start();
    link.EndReception();
    link.RxBuf.fill(0);
    Datagram(kStatusDatagram);
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_EQ(link.RxBuf[1], 0);
}

// ---- through the socket and the worker --------------------------------------

TEST_F(Link, DatagramsReachTheHandlersThroughTheWorker)
{
    Start();
    const sockaddr_in console = Peer::At("127.0.0.1", ConsolePort());
    Peer panel("127.0.0.3");
    Peer stranger("127.0.0.4");
    stranger.SendTo(console, kStatusDatagram);
    panel.SendTo(console, {0x03, 0x30, 'V', 'x', 0, 0, 0});
    ASSERT_TRUE(qttest::RunUntil([&] { return !handlers.calls.empty(); }));
    qttest::RunFor(50);
    EXPECT_EQ(handlers.Letters(), "V");

    // A handler that fails does not end the worker: the next datagram comes.
    handlers.fail = true;
    panel.SendTo(console, {0x03, 0x30, 'V', 'y', 0, 0, 0});
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 2; }));
    handlers.fail = false;
    panel.SendTo(console, kRingDatagram);
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 3; }));
    EXPECT_EQ(handlers.Letters(), "VVU");
    EXPECT_FALSE(unit->Pult->Udp->Finished());
}

TEST_F(Link, EndReceptionEndsTheWorkerAndNothingMoreIsHandled)
{
    Start();
    const sockaddr_in console = Peer::At("127.0.0.1", ConsolePort());
    Peer panel("127.0.0.3");
    panel.SendTo(console, kStatusDatagram);
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 1; }));

    unit->EndReception();
    EXPECT_TRUE(unit->Pult->Udp->Finished());
    panel.SendTo(console, kStatusDatagram);
    qttest::RunFor(200);
    EXPECT_EQ(handlers.calls.size(), 1u);
    unit->EndReception();  // again: nothing
    unit->UdpUnitFinalization();
    EXPECT_EQ(unit->Pult, nullptr);
}

// ---- sending -------------------------------------------------------------------

TEST_F(Link, SendsOneDatagramFromTheBoundPort)
{
    Start();
    Peer panel("127.0.0.3");
    const Bytes poll{0x01, 0x30, 0x41, 0x71, 0x02};
    unit->Send(std::to_string(panel.Port()), "127.0.0.3", poll.data(), poll.size());
    const auto got = panel.Receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, poll);
    // From the console's bound port, so the panel's answer reaches the worker.
    EXPECT_EQ(ntohs(got->from.sin_port), ConsolePort());

    // A reply to where the command came from goes round.
    panel.SendTo(got->from, ReplyDatagram({0x30, 'V', 'x', 0, 0}));
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 1; }));
}

TEST_F(Link, SendFailures)
{
    UUdp idle(ws, link, UdpLinkSettings{"127.0.0.3", "0"});
    const uint8_t byte = 0x01;
    EXPECT_EQ(Raised([&] { idle.Send("1501", "127.0.0.3", &byte, 1); }), "The UDP link is not started");

    Start();
    EXPECT_EQ(Raised([&] { unit->Send("1501", "nosuch.test", &byte, 1); }), "Invalid address: nosuch.test");
    EXPECT_EQ(unit->Pult->Udp->GetRemoteHost(), "127.0.0.3");
    EXPECT_EQ(Raised([&] { unit->Send("no-such-service", "127.0.0.3", &byte, 1); }),
              "Invalid port: no-such-service");
    // A send the socket refuses is not raised (nothing waits for an answer).
    ws.sendFaulty = true;
    EXPECT_NO_THROW(unit->Send("1501", "127.0.0.3", &byte, 1));
}

// ---- the start ---------------------------------------------------------------

TEST_F(Link, StartsOnceWithTheDefaultDestination)
{
    Start();
    kelvora::TNxUdp* udp = unit->Pult->Udp.get();
    EXPECT_EQ(udp->GetRemoteHost(), "127.0.0.3");
    EXPECT_EQ(udp->GetRemotePort(), "1501");
    EXPECT_TRUE(udp->Socket().GetIsActive());
    EXPECT_FALSE(udp->Suspended());
    unit->StartUdpLink();
    EXPECT_EQ(unit->Pult->Udp.get(), udp);
}

TEST_F(Link, StartFailuresAreRaised)
{
    ws.socketErrno = EMFILE;
    unit = std::make_unique<UUdp>(ws, link, UdpLinkSettings{"127.0.0.3", "0"});
    EXPECT_EQ(Raised([&] { unit->StartUdpLink(); }).rfind("Invalid udp-socket returned, message: ", 0), 0u);
    ASSERT_NE(unit->Pult, nullptr);
    EXPECT_EQ(unit->Pult->Udp, nullptr);
    const uint8_t byte = 0x01;
    EXPECT_EQ(Raised([&] { unit->Send("1501", "127.0.0.3", &byte, 1); }), "The UDP link is not started");
    EXPECT_NO_THROW(unit->EndReception());
    ws.socketErrno = 0;

    unit = std::make_unique<UUdp>(ws, link, UdpLinkSettings{"nosuch.test", "0"});
    EXPECT_EQ(Raised([&] { unit->StartUdpLink(); }), "Invalid address: nosuch.test");
}

// ---- the fixed port 1501 -------------------------------------------------------

struct Link1501 : Link {
    OwnNetwork net;
};

TEST_F(Link1501, BindsPort1501OnEveryLocalAddress)
{
    unit = std::make_unique<UUdp>(ws, link);
    unit->StartUdpLink();
    sockaddr_in local{};
    socklen_t len = sizeof local;
    ASSERT_EQ(getsockname(unit->Pult->Udp->Socket().GetSocket(), reinterpret_cast<sockaddr*>(&local), &len), 0);
    EXPECT_EQ(ntohs(local.sin_port), 1501);
    EXPECT_EQ(local.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(unit->Pult->Udp->GetRemoteHost(), "127.0.0.3");

    Peer panel("127.0.0.3");
    panel.SendTo(Peer::At("127.0.0.9", 1501), kStatusDatagram);
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 1; }));
}

TEST_F(Link1501, APortHeldElsewhereIsReportedAndSendingStillWorks)
{
    Peer holder("0.0.0.0", 1501);
    ASSERT_GE(holder.fd, 0) << "port 1501 is taken on this machine";
    unit = std::make_unique<UUdp>(ws, link);
    const std::string raised = Raised([&] { unit->StartUdpLink(); });
    EXPECT_EQ(raised, "The UDP link cannot listen on port 1501 (Address already in use): commands go out from a "
                      "port the system chooses, and only replies sent back to that port arrive");
    ASSERT_NE(unit->Pult->Udp, nullptr);
    EXPECT_FALSE(unit->Pult->Udp->Suspended());  // the worker runs all the same

    Peer panel("127.0.0.3");
    const uint8_t byte = 0x42;
    unit->Send(std::to_string(panel.Port()), "127.0.0.3", &byte, 1);
    const auto got = panel.Receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, Bytes{0x42});
    EXPECT_NE(ntohs(got->from.sin_port), 1501);

    // What the message says: a reply to port 1501 goes to the holder, one
    // sent back to where the command came from is handled.
    panel.SendTo(Peer::At("127.0.0.1", 1501), ReplyDatagram({0x30, 'V', '1', 0, 0}));
    ASSERT_TRUE(holder.Receive().has_value());
    panel.SendTo(got->from, ReplyDatagram({0x30, 'V', '2', 0, 0}));
    ASSERT_TRUE(qttest::RunUntil([&] { return handlers.calls.size() == 1; }));
    EXPECT_EQ(handlers.calls[0].rx[2], '2');
}

// ---- the console window over the link ------------------------------------------

// The window with a UDP link on a port the system chooses, polling a peer
// that holds port 1501 of a loopback address (the destination port of every
// command).  The serial port is the fake panel's pty, which must stay silent.
struct Window : ::testing::Test, qttest::AppFirst {
    OwnNetwork net;
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString();
    wstest::TableResolver resolver;
    platform::WinSock ws{resolver};
    testsupport::PanelModel model;
    testsupport::FakePanel serial{platform::SystemClock(), model};
    platform::Application app;
    std::vector<std::string> boxes;
    std::unique_ptr<kelvora::Program> program;
    std::unique_ptr<kelvora::TForm1> form;

    void SetUp() override
    {
        app.SetTitle("Tarnex2");
        app.SetExeDir(dir);
        app.SetErrorBox([this](const std::string&, const std::string& text) { boxes.push_back(text); });
    }
    void TearDown() override
    {
        form.reset();
        program.reset();
    }
    void Show(const std::string& ip, const std::string& localPort = "0")
    {
        platform::IniFile vz2(dir + "/VZ2.ini");
        vz2.WriteString("General", "UDP", "1");
        vz2.WriteString("General", "IP", ip);
        platform::IniFile com(dir + "/ComPort.ini");
        com.WriteString("ComPort1", "Port", serial.SlavePath());
        program = std::make_unique<kelvora::Program>(platform::SystemClock(), dir, [this] { kelvora::StartWinSock(ws); },
                                                     common::DefaultWaitPump(), &ws,
                                                     UdpLinkSettings{"127.0.0.3", localPort});
        form = std::make_unique<kelvora::TForm1>(app, *program);
        ASSERT_TRUE(testsupport::ShowAndAwaitShowing(*form));
        form->SpinEditRefresh->SetValue(200);
    }
    // The next command the peer receives, answered by the model.
    std::optional<Peer::Datagram> Answer(const Peer& panel)
    {
        auto got = panel.Receive(4000);
        if (!got || got->bytes.size() < 5)
            return got;
        const uint8_t letter = got->bytes[2];
        if (letter == 'A')
            panel.SendTo(got->from, ReplyDatagram(testsupport::StatusBody(model)));
        else if (letter == 'G')
            panel.SendTo(got->from,
                         ReplyDatagram(testsupport::EventBody(
                             model, uint16_t(got->bytes[3] | got->bytes[4] << 8),
                             {model.masterId, 5, 1, 2, testsupport::PanelTimeOf(2026, 12, 14, 9, 5, 3)})));
        return got;
    }
};

TEST_F(Window, PollsThePeerOverUdpAndDownloadsAnEvent)
{
    Peer panel("127.0.0.3", 1501);
    ASSERT_GE(panel.fd, 0) << "port 1501 of 127.0.0.3 is taken";
    model.ringEnd = 1;
    Show("127.0.0.3");
    ASSERT_TRUE(boxes.empty()) << boxes.front();

    const auto poll = Answer(panel);
    ASSERT_TRUE(poll.has_value());
    EXPECT_EQ(poll->bytes, (Bytes{0x01, 0x30, 0x41, 0x71, 0x02}));
    // The status reply asks for event 0 of the ring.
    const auto request = Answer(panel);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->bytes, (Bytes{0x01, 0x30, 0x47, 0x00, 0x00, 0x77, 0x02}));
    ASSERT_TRUE(qttest::RunUntil([&] { return program->Link.EventIndex == 1; }));
    EXPECT_EQ(platform::IniFile(dir + "/VZ2.ini").ReadString("Zar0", "index", ""), "1");
    EXPECT_TRUE(serial.Commands().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, TheLastUdpCommandsAddressIsThePeer)
{
    Peer first("127.0.0.3", 1501);
    Peer second("127.0.0.4", 1501);
    ASSERT_TRUE(first.fd >= 0 && second.fd >= 0) << "port 1501 of 127.0.0.3/4 is taken";
    Show("127.0.0.3");
    const auto poll = first.Receive(4000);
    ASSERT_TRUE(poll.has_value());

    form->EditIP->SetText("127.0.0.4");
    const auto next = second.Receive(4000);
    ASSERT_TRUE(next.has_value());
    // The earlier peer's status reply is not handled any more.
    const uint32_t before = program->Link.EventCapacity;
    model.ringCapacity = 77;
    first.SendTo(next->from, ReplyDatagram(testsupport::StatusBody(model)));
    qttest::RunFor(300);
    EXPECT_EQ(program->Link.EventCapacity, before);
    second.SendTo(next->from, ReplyDatagram(testsupport::StatusBody(model)));
    ASSERT_TRUE(qttest::RunUntil([&] { return program->Link.EventCapacity == 77; }));
}

TEST_F(Window, PollsToTheHostItselfRegisterNoPanel)
{
    // On the fixed port, with the host itself as the peer: every poll comes
    // back to the console's socket from 127.0.0.1.  Taken for a status reply
    // it would register a phantom panel from the poll's own bytes.
    Show("127.0.0.1", "1501");
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    kelvora::TNxUdp& udp = *program->UdpLink->Pult->Udp;
    int handedOver = 0;
    const kelvora::TUdpReceiveEvent inner = udp.OnReceive;
    udp.OnReceive = [&](const uint8_t* d, int32_t n, const std::string& host, const std::string& port) {
        ++handedOver;
        inner(d, n, host, port);
    };
    ASSERT_TRUE(qttest::RunUntil([&] { return handedOver >= 3; }, 5000));
    EXPECT_FALSE(program->Link.HasCurrentDevice);
    platform::IniFile vz2(dir + "/VZ2.ini");
    EXPECT_EQ(vz2.ReadString("General", "PocetZar", "<none>"), "<none>");
    EXPECT_EQ(vz2.ReadString("Zar0", "id", "<none>"), "<none>");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Window, TheCloseEndsReception)
{
    Peer panel("127.0.0.3", 1501);
    ASSERT_GE(panel.fd, 0) << "port 1501 of 127.0.0.3 is taken";
    Show("127.0.0.3");
    const auto poll = panel.Receive(4000);
    ASSERT_TRUE(poll.has_value());

    // Within the close's second a reply is still handled.
    model.ringCapacity = 40;
    QTimer::singleShot(300, [&] { panel.SendTo(poll->from, ReplyDatagram(testsupport::StatusBody(model))); });
    form->close();
    EXPECT_EQ(program->Link.EventCapacity, 40);
    EXPECT_TRUE(program->UdpLink->Pult->Udp->Finished());

    model.ringCapacity = 41;
    panel.SendTo(poll->from, ReplyDatagram(testsupport::StatusBody(model)));
    qttest::RunFor(200);
    EXPECT_EQ(program->Link.EventCapacity, 40);
    // No poll went out after the close request.
    while (auto d = panel.TryReceive())
        EXPECT_NE(d->bytes.size() > 2 ? d->bytes[2] : 0, 'A') << "poll after the close";
}

TEST_F(Window, WithoutASocketsLibraryThereIsNoLink)
{
    platform::IniFile com(dir + "/ComPort.ini");
    com.WriteString("ComPort1", "Port", serial.SlavePath());
    program = std::make_unique<kelvora::Program>(platform::SystemClock(), dir);
    EXPECT_EQ(program->UdpLink, nullptr);
    form = std::make_unique<kelvora::TForm1>(app, *program);
    ASSERT_TRUE(testsupport::ShowAndAwaitShowing(*form));
    EXPECT_TRUE(boxes.empty());
    form->ButtonVerse->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The UDP link is not started");
}

} // namespace
