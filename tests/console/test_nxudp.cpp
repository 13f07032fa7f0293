// The datagram socket (destination texts, bind, receive with sender) and the
// UDP worker: datagrams handed to the GUI thread synchronously, the status
// texts, an exception ending the worker, a failed bind, a new local port on a
// running worker, and the worker's end.  Loopback and ephemeral ports only.
#include "console/NxTcpIpcUdp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"
#include "tests/platform/winsock_fakes.h"

using kelvora::TBaseThread;
using kelvora::TNxSocketInterface;
using kelvora::TNxUdp;
using kelvora::TNxUdpSocket;

namespace {

using wstest::Dotted;
using wstest::Raised;

// Fixture shared by the socket and worker tests. The fake sockets in ws answer name lookups from
// resolver, and peer is a real datagram socket on loopback that sends to the code under test and
// receives from it. Handles a test opens for itself go into fds, so TearDown closes them even when
// an assertion ends the test early.
struct Udp : ::testing::Test, qttest::AppFirst {
    wstest::TableResolver resolver;
    // ws is built on resolver, so the host and service names SetUp adds are the ones the sockets
    // under test can look up.
    wstest::FaultySockets ws{resolver};
    // peer is already bound to loopback. Tests read its port through PeerPort, both as a
    // destination and as the sender port they expect to see.
    int peer = wstest::BoundLoopback(SOCK_DGRAM);
    std::vector<int> fds;

    void SetUp() override
    {
        resolver.hosts["panel.test"] = {"127.0.0.9"};
        resolver.services["panel-link"] = 1501;
    }
    void TearDown() override
    {
        ::close(peer);
        for (int fd : fds)
            ::close(fd);
    }
    // Sends the bytes to the loopback port as one datagram and asserts that the whole length went
    // out. An ASSERT here returns only from this helper, not from the test.
    void PeerSendsTo(uint16_t port, const std::string& bytes)
    {
        sockaddr_in to = wstest::Loopback(port);
        ASSERT_EQ(::sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }
    // Reads one datagram of at most 256 bytes, blocking until it arrives. A failed recv gives
    // "(failed)", so the comparison fails visibly instead of building a string from a negative
    // length.
    std::string PeerReceives()
    {
        char buf[256];
        ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        return n >= 0 ? std::string(buf, std::size_t(n)) : std::string("(failed)");
    }
    uint16_t PeerPort() const { return wstest::LocalPort(peer); }
};

// --- the datagram socket on its own -------------------------------------

struct UdpSocket : Udp {
    // sock works on the fake sockets ws, so errors injected through ws reach it.
    TNxUdpSocket sock{ws, nullptr};
    std::vector<std::string> logged;
    void SetUp() override
    {
        Udp::SetUp();
        // Every log text is kept, so a test can check which failures were logged and in what
        // order.
        sock.OnLog = [this](const std::string& t) { logged.push_back(t); };
    }
    // Gives sock a fresh datagram handle with port "0", so the bind picks an ephemeral port.
    // Returns the port actually bound, read back from the handle.
    uint16_t Bound()
    {
        sock.SetSocket(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        sock.SetPort("0");
        sock.SetActive(true);
        EXPECT_TRUE(sock.GetIsActive());
        return wstest::LocalPort(sock.GetSocket());
    }
};

// On a fresh socket the host texts and the destination port read "<unset>", but the sender port
// reads as an empty string. Connect returns 0 even though there is no handle.
TEST_F(UdpSocket, StartsWithoutDestinationOrSender)
{
    EXPECT_EQ(sock.GetRemoteHostText(), "<unset>");
    EXPECT_EQ(sock.GetRemotePortText(), "<unset>");
    EXPECT_EQ(sock.GetFromHostText(), "<unset>");
    EXPECT_EQ(sock.GetFromPortText(), "");
    EXPECT_FALSE(sock.GetIsActive());
    EXPECT_EQ(sock.Connect(), 0);
}

TEST_F(UdpSocket, DestinationHostTexts)
{
    struct Case {
        const char* host;
        // hostText is the text the socket reports and address is the dotted form of sin_addr. A
        // null hostText marks a case expected to raise "Invalid address: " followed by the input.
        const char* hostText;  // nullptr: raises
        const char* address;
    } cases[] = {
        {"  127.0.0.5 ", "127.0.0.5", "127.0.0.5"},
        {"0x7f.0.0.6", "0x7f.0.0.6", "127.0.0.6"},
        {"panel.test", "127.0.0.9", "127.0.0.9"},
        {" \t", "127.0.0.2", "127.0.0.2"},  // blank: unchanged
        {"nosuch.test", nullptr, nullptr},
        {"255.255.255.255", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        TNxUdpSocket s(ws, nullptr);
        s.SetRemoteHost("127.0.0.2");
        if (!c.hostText) {
            EXPECT_EQ(Raised([&] { s.SetRemoteHost(c.host); }), std::string("Invalid address: ") + c.host);
            EXPECT_EQ(s.GetRemoteHostText(), "127.0.0.2");
            EXPECT_EQ(Dotted(s.GetRemoteAddr().sin_addr.s_addr), "127.0.0.2");
            continue;
        }
        s.SetRemoteHost(c.host);
        EXPECT_EQ(s.GetRemoteHostText(), c.hostText) << c.host;
        EXPECT_EQ(Dotted(s.GetRemoteAddr().sin_addr.s_addr), c.address) << c.host;
        EXPECT_EQ(s.GetRemoteAddr().sin_family, AF_INET);
    }
    EXPECT_EQ(resolver.AskedNames(), (std::vector<std::string>{"panel.test", "nosuch.test", "255.255.255.255"}));
}

// Each case starts from port 77. A trimmed number, zero and the service name (1501 through the
// resolver) are taken. An empty text keeps 77. 65536 and a non-numeric text raise with their own
// messages and also keep 77.
TEST_F(UdpSocket, DestinationPortTexts)
{
    struct Case {
        const char* port;
        const char* portText;
        int value;
        const char* raised;
    } cases[] = {
        {" 1501 ", "1501", 1501, nullptr},
        {"0", "0", 0, nullptr},
        {"panel-link", "1501", 1501, nullptr},
        {"", "77", 77, nullptr},
        {"65536", nullptr, 0, "Port number out of range: 65536"},
        {"x1", nullptr, 0, "Invalid port: x1"},
    };
    for (const auto& c : cases) {
        TNxUdpSocket s(ws, nullptr);
        s.SetRemotePort("77");
        if (!c.portText) {
            EXPECT_EQ(Raised([&] { s.SetRemotePort(c.port); }), c.raised);
            EXPECT_EQ(s.GetRemotePortText(), "77");
            EXPECT_EQ(ntohs(s.GetRemoteAddr().sin_port), 77);
            continue;
        }
        s.SetRemotePort(c.port);
        EXPECT_EQ(s.GetRemotePortText(), c.portText) << c.port;
        EXPECT_EQ(ntohs(s.GetRemoteAddr().sin_port), c.value) << c.port;
        EXPECT_EQ(s.GetRemoteAddr().sin_family, 0);  // only the host sets it
    }
}

// Activating before any SetPort raises and leaves the socket inactive.
TEST_F(UdpSocket, BindNeedsAPort)
{
    sock.SetSocket(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    EXPECT_EQ(Raised([&] { sock.SetActive(true); }), "UDP Server-port not set");
    EXPECT_FALSE(sock.GetIsActive());
}

// Activating binds the held handle, so its local port becomes nonzero. A second activation changes
// nothing. Deactivating closes the handle, drops it and clears the port text.
TEST_F(UdpSocket, BoundSocketAndItsClose)
{
    int handle = ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sock.SetSocket(handle);
    sock.SetPort("0");  // a datagram socket is not disconnected by it
    EXPECT_EQ(sock.GetSocket(), handle);
    sock.SetActive(true);
    EXPECT_TRUE(sock.GetIsActive());
    EXPECT_NE(wstest::LocalPort(handle), 0);
    EXPECT_EQ(sock.GetPort(), "<unset>");  // bound to address 0
    EXPECT_EQ(sock.GetHost(), "<unset>");
    sock.SetActive(true);  // already: nothing
    EXPECT_TRUE(sock.GetIsActive());

    sock.SetActive(false);
    EXPECT_FALSE(sock.GetIsActive());
    EXPECT_EQ(sock.GetSocket(), platform::INVALID_SOCKET);
    EXPECT_EQ(sock.GetPortText(), "<unset>");
    // FdOpen being false shows the descriptor was really closed, not just forgotten.
    EXPECT_FALSE(wstest::FdOpen(handle));
}

// Disconnect on a datagram socket keeps the handle, and GetIsConnected stays true. first is put in
// fds so it is closed even if an assertion ends the test before Close.
TEST_F(UdpSocket, DisconnectLeavesTheHandle)
{
    int first = ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    fds.push_back(first);
    sock.SetSocket(first);
    sock.Disconnect();
    EXPECT_EQ(sock.GetSocket(), first);
    EXPECT_TRUE(sock.GetIsConnected());
    sock.SetSocket(platform::INVALID_SOCKET);  // adopts nothing, keeps the held one
    EXPECT_EQ(sock.GetSocket(), first);
    sock.Close();
    // Close has already released first, so it is removed from fds. TearDown would otherwise close
    // that number again, possibly after it was reused.
    fds.clear();
}

// The socket is used through its TNxSocketInterface pointer. Without a handle SendBuf returns
// false. Once a handle and a destination are set, the five bytes arrive unchanged as a single
// datagram. Connect gives 0 and the port text stays "<unset>" because the socket was never bound.
TEST_F(UdpSocket, SendsThroughTheInterfaceAsOneDatagram)
{
    auto owned = std::make_shared<TNxUdpSocket>(ws, nullptr);
    std::shared_ptr<TNxSocketInterface> intf = owned;
    const uint8_t bytes[] = {0x01, '0', 'A', 0x71, 0x02};
    EXPECT_FALSE(intf->SendBuf(bytes, 5));  // no handle: the send fails
    intf->SetSocket(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    owned->SetRemoteHost("127.0.0.1");
    owned->SetRemotePort(std::to_string(PeerPort()));
    EXPECT_TRUE(intf->SendBuf(bytes, 5));
    EXPECT_EQ(PeerReceives(), std::string("\x01" "0A\x71\x02", 5));
    EXPECT_EQ(intf->Connect(), 0);
    EXPECT_EQ(intf->GetPort(), "<unset>");
}

// Queued datagrams are read one per ReceiveBuf, in the order sent, and each sets the sender texts
// to the peer. An empty datagram gives nullptr, sets len to 0 (from 9) and logs nothing.
TEST_F(UdpSocket, ReceivesOneDatagramWithItsSender)
{
    uint16_t port = Bound();
    PeerSendsTo(port, "first");
    PeerSendsTo(port, "2nd");
    int32_t len = 0;
    uint8_t* data = sock.ReceiveBuf(len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), std::size_t(len)), "first");
    EXPECT_EQ(sock.GetFromHostText(), "127.0.0.1");
    EXPECT_EQ(sock.GetFromPortText(), std::to_string(PeerPort()));
    data = sock.ReceiveBuf(len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), std::size_t(len)), "2nd");

    PeerSendsTo(port, "");
    len = 9;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_TRUE(logged.empty());
}

// A failing ioctl gives nullptr and logs its errno text behind the "Ioctl went wrong" prefix. A
// failing recvfrom gives nullptr, sets len to -1 and logs only the errno text.
TEST_F(UdpSocket, ReceiveFailuresAreLogged)
{
    uint16_t port = Bound();
    PeerSendsTo(port, "abc");
    ws.ioctlErrno = EBADF;
    int32_t len = 5;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    ws.ioctlErrno = 0;
    ws.recvfromErrno = ECONNREFUSED;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(logged, (std::vector<std::string>{"Ioctl went wrong, message: Bad file number", "Connection refused"}));
}

// --- the worker ---------------------------------------------------------

struct Received {
    std::string data;
    std::string fromHost, fromPort;
    bool onGuiThread;
};

struct Worker : Udp {
    std::unique_ptr<TNxUdp> udp;
    std::vector<Received> received;
    std::vector<std::string> status;
    // Runs inside OnReceive after the record has been added, so a test can act while the handler
    // is still running.
    std::function<void()> duringReceive;
    std::thread::id gui = std::this_thread::get_id();

    void SetUp() override
    {
        Udp::SetUp();
        udp = std::make_unique<TNxUdp>(ws);
        udp->OnStatus = [this](const std::string& t) { status.push_back(t); };
        udp->OnReceive = [this](const uint8_t* d, int32_t n, const std::string& h, const std::string& p) {
            received.push_back({std::string(reinterpret_cast<const char*>(d), std::size_t(n)), h, p,
                                std::this_thread::get_id() == gui});
            if (duringReceive)
                duringReceive();
        };
    }
    // udp is destroyed first, so its worker ends before peer and the handles in fds are closed.
    void TearDown() override
    {
        udp.reset();
        Udp::TearDown();
    }
    // The local port of the worker's current handle, which is 0 while it is unbound.
    uint16_t Port() { return wstest::LocalPort(udp->Socket().GetSocket()); }
    // Binding to "0" takes an ephemeral port and resumes the worker. Returns the bound port.
    uint16_t Running()
    {
        udp->SetLocalPort("0");
        EXPECT_FALSE(udp->Suspended());
        return Port();
    }
    // Runs the event loop until count records exist and returns RunUntil's result, so the
    // assertion fails if they never arrive.
    bool Receives(std::size_t count) { return qttest::RunUntil([&] { return received.size() >= count; }); }
};

// A new worker already holds a handle, but it is unbound, the worker is suspended and both
// destination texts are unset.
TEST_F(Worker, CreatedSuspendedWithAnUnboundSocket)
{
    EXPECT_TRUE(udp->Suspended());
    EXPECT_NE(udp->Socket().GetSocket(), platform::INVALID_SOCKET);
    EXPECT_EQ(Port(), 0);
    EXPECT_EQ(udp->GetRemoteHost(), "<unset>");
    EXPECT_EQ(udp->GetRemotePort(), "<unset>");
}

// The fake socket() fails with EMFILE, so the constructor raises with that errno text. A local
// port name the resolver does not know raises "Invalid port".
TEST_F(Worker, NoSocketNoWorker)
{
    ws.socketErrno = EMFILE;
    EXPECT_EQ(Raised([&] { TNxUdp failing(ws); }), "Invalid udp-socket returned, message: Too many open files");
    ws.socketErrno = 0;
    EXPECT_EQ(Raised([&] { udp->SetLocalPort("nosuch"); }), "Invalid port: nosuch");
}

// Sending needs both halves of the destination: a missing host and a missing port raise different
// messages.
TEST_F(Worker, SendNeedsTheDestination)
{
    const uint8_t b[] = {1};
    udp->SetRemotePort("1501");
    EXPECT_EQ(Raised([&] { udp->SendBuf(b, 1); }), "Destination-address not set.");
    TNxUdp other(ws);
    other.SetRemoteHost("127.0.0.1");
    EXPECT_EQ(Raised([&] { other.SendBuf(b, 1); }), "Destination-port not set");
}

// The datagram is handed to OnReceive on the fixture's thread, with the peer as its sender. The
// local port text keeps the "0" that was set, not the port that was bound.
TEST_F(Worker, DatagramsReachOnReceiveOnTheGuiThread)
{
    uint16_t port = Running();
    EXPECT_EQ(udp->GetLocalPortText(), "0");
    PeerSendsTo(port, std::string("\x01" "0A\x05", 4));
    ASSERT_TRUE(Receives(1));
    EXPECT_EQ(received[0].data, std::string("\x01" "0A\x05", 4));
    EXPECT_EQ(received[0].fromHost, "127.0.0.1");
    EXPECT_EQ(received[0].fromPort, std::to_string(PeerPort()));
    EXPECT_TRUE(received[0].onGuiThread);

    udp->SetRemoteHost("127.0.0.1");
    udp->SetRemotePort(std::to_string(PeerPort()));
    const uint8_t frame[] = {0x01, '0', 'A', 0x71, 0x02};
    EXPECT_TRUE(udp->SendBuf(frame, 5));
    EXPECT_EQ(PeerReceives(), std::string("\x01" "0A\x71\x02", 5));
}

// The handler sends a second datagram and pumps the event loop until FIONREAD reports its 6 bytes
// waiting. It then checks that there is still only one record, which shows the worker reads
// nothing more until the handler returns.
TEST_F(Worker, TheWorkerWaitsWhileOnReceiveRuns)
{
    uint16_t port = Running();
    // While the handler runs, the next datagram is already waiting, yet it is
    // not received before the handler has returned.
    duringReceive = [&] {
        // Only the first call acts; the call for "second" returns at once.
        if (received.size() != 1)
            return;
        PeerSendsTo(port, "second");
        ASSERT_TRUE(qttest::RunUntil([&] {
            int waiting = 0;
            ::ioctl(udp->Socket().GetSocket(), FIONREAD, &waiting);
            return waiting == 6;
        }));
        EXPECT_EQ(received.size(), 1u);
        EXPECT_EQ(udp->GetFromPort(), std::to_string(PeerPort()));
    };
    PeerSendsTo(port, "first");
    ASSERT_TRUE(Receives(2));
    EXPECT_EQ(received[1].data, "second");
}

// The empty datagram comes first, yet only "x" reaches OnReceive. RunFor(30) leaves time for any
// extra call before the count is checked.
TEST_F(Worker, AnEmptyDatagramGivesNoOnReceive)
{
    uint16_t port = Running();
    PeerSendsTo(port, "");
    PeerSendsTo(port, "x");
    ASSERT_TRUE(Receives(1));
    qttest::RunFor(30);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, "x");
}

// An exception from OnReceive ends the worker, and its text is reported once through OnStatus and
// kept as the status text. Afterwards "two" stays in the socket: FIONREAD shows its 3 bytes, and
// RunFor(30) leaves time for any delivery that might still come.
TEST_F(Worker, AnExceptionInOnReceiveEndsTheWorker)
{
    uint16_t port = Running();
    duringReceive = [] { throw platform::Exception("boom"); };
    PeerSendsTo(port, "one");
    ASSERT_TRUE(qttest::RunUntil([&] { return udp->Finished(); }));
    EXPECT_EQ(status, std::vector<std::string>{"Exception: boom"});
    EXPECT_EQ(udp->GetStatusText(), "Exception: boom");

    PeerSendsTo(port, "two");
    ASSERT_TRUE(qttest::RunUntil([&] {
        int waiting = 0;
        ::ioctl(udp->Socket().GetSocket(), FIONREAD, &waiting);
        return waiting == 3;
    }));
    qttest::RunFor(30);
    EXPECT_EQ(received.size(), 1u);  // the second stays in the socket
}

// A recvfrom failure is reported through OnStatus and "lost" is never delivered. An ioctl failure
// is reported with its prefix, but its datagram stays queued and is handed over once ioctl works
// again. The worker does not finish.
TEST_F(Worker, ReceiveErrorsGoToOnStatusAndTheWorkerGoesOn)
{
    uint16_t port = Running();
    ws.recvfromErrno = ECONNREFUSED;
    PeerSendsTo(port, "lost");
    ASSERT_TRUE(qttest::RunUntil([&] { return !status.empty(); }));
    EXPECT_EQ(status, std::vector<std::string>{"Connection refused"});
    ws.recvfromErrno = 0;
    ws.ioctlErrno = EINVAL;
    PeerSendsTo(port, "kept");
    ASSERT_TRUE(qttest::RunUntil([&] { return status.size() >= 2; }));
    EXPECT_EQ(status[1], "Ioctl went wrong, message: Invalid argument");
    ws.ioctlErrno = 0;  // the datagram is still waiting
    ASSERT_TRUE(Receives(1));
    EXPECT_EQ(received[0].data, "kept");
    EXPECT_FALSE(udp->Finished());
}

// holder occupies a loopback port, so binding the worker to that port fails. holder goes into fds
// so TearDown closes it.
TEST_F(Worker, AFailedBindIsReportedAtOnceAndLeavesTheWorkerSuspended)
{
    int holder = wstest::BoundLoopback(SOCK_DGRAM);
    fds.push_back(holder);
    udp->SetLocalPort(std::to_string(wstest::LocalPort(holder)));
    // Reported inside the call, on the GUI thread, without the event loop.
    EXPECT_EQ(status, std::vector<std::string>{"Address already in use"});
    EXPECT_TRUE(udp->Suspended());
    EXPECT_FALSE(udp->Socket().GetIsActive());
}

// Rebinding a running worker to "0" keeps it running on a new port, and datagrams sent there are
// delivered. A fresh socket can then bind the first port, which shows the old handle was closed.
TEST_F(Worker, ANewLocalPortOnARunningWorker)
{
    uint16_t first = Running();
    udp->SetLocalPort("0");
    EXPECT_FALSE(udp->Suspended());
    uint16_t second = Port();
    EXPECT_NE(udp->Socket().GetSocket(), -1);
    PeerSendsTo(second, "new");
    ASSERT_TRUE(Receives(1));
    EXPECT_EQ(received[0].data, "new");
    // The old port is free again.
    int again = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    fds.push_back(again);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(first);
    EXPECT_EQ(::bind(again, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}

// The unbound handle made by the constructor is closed when binding replaces it.
TEST_F(Worker, TheUnboundHandleOfTheStartIsReleasedWhenReplaced)
{
    int unbound = udp->Socket().GetSocket();
    Running();
    EXPECT_NE(udp->Socket().GetSocket(), unbound);
    EXPECT_FALSE(wstest::FdOpen(unbound));
}

// Stop finishes the worker before it returns. The status text becomes "ended", but nothing goes
// through OnStatus. A second Stop has no effect.
TEST_F(Worker, StopEndsTheWorkerWithoutReport)
{
    Running();
    udp->Stop();
    EXPECT_TRUE(udp->Finished());
    EXPECT_EQ(udp->GetStatusText(), "ended");
    EXPECT_TRUE(status.empty());
    udp->Stop();  // again: nothing
}

TEST_F(Worker, NothingIsHandedOverOnceStopped)
{
    uint16_t port = Running();
    PeerSendsTo(port, "late");
    // No event loop has run: the worker may be waiting for the GUI thread
    // right now.  Stop must serve it, without giving the datagram to OnReceive.
    udp->Stop();
    // The worker has finished by the time Stop returns. RunFor then gives any pending handover the
    // chance to run, and none reaches OnReceive.
    EXPECT_TRUE(udp->Finished());
    qttest::RunFor(30);
    EXPECT_TRUE(received.empty());
}

// A worker that never ran is destroyed while it has a destination set. Returning from reset at all
// is the test.
TEST_F(Worker, ANeverStartedWorkerIsDestroyedAtOnce)
{
    udp->SetRemoteHost("127.0.0.1");
    udp.reset();
    SUCCEED();
}

// --- the thread base ----------------------------------------------------

class Steps : public TBaseThread {
public:
    // The derived members are destroyed before the base destructor runs. Waiting here ends the
    // thread while step and count still exist.
    ~Steps() override { TerminateAndWait(); }
    std::function<void(Steps&)> step;
    // The worker thread increments count and the test thread reads it, hence the atomic.
    std::atomic<int> count{0};

protected:
    // Counts each call and then runs step. The tests show Work being called again and again until
    // Terminate or an exception ends the loop.
    void Work() override
    {
        ++count;
        if (step)
            step(*this);
    }
};

struct BaseThread : ::testing::Test, qttest::AppFirst {
    Steps t;
    std::vector<std::string> status;
    void SetUp() override
    {
        t.OnStatus = [this](const std::string& s) { status.push_back(s); };
    }
};

// A Terminate before Resume still lets Work run once. The thread then ends with the status text
// "ended" and no OnStatus call.
TEST_F(BaseThread, WorkRunsOnceEvenWhenTerminatedBeforeTheStart)
{
    t.Terminate();
    t.Resume();
    t.WaitFor();
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.GetStatusText(), "ended");
    EXPECT_TRUE(status.empty());
}

// DoStatus from the worker returns only after OnStatus has run on the event loop, so seenAfter
// holds 1 and then 2. The third call, with count 3, terminates without reporting.
TEST_F(BaseThread, StatusFromTheWorkerWaitsForOnStatus)
{
    std::vector<int> seenAfter;
    t.step = [&](Steps& s) {
        if (s.count > 2) {
            s.Terminate();
            return;
        }
        s.DoStatus("step " + std::to_string(s.count));
        seenAfter.push_back(int(status.size()));  // OnStatus has run
    };
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.Finished(); }));
    EXPECT_EQ(status, (std::vector<std::string>{"step 1", "step 2"}));
    EXPECT_EQ(seenAfter, (std::vector<int>{1, 2}));
    EXPECT_EQ(t.GetStatusText(), "ended");
}

// The OnStatus failure on "tick" ends the loop after one Work. Its text is then reported through
// OnStatus as well, and that report does not throw.
TEST_F(BaseThread, WhatOnStatusRaisesEndsTheLoop)
{
    t.OnStatus = [this](const std::string& s) {
        status.push_back(s);
        if (s == "tick")
            throw platform::Exception("refused");
    };
    t.step = [](Steps& s) { s.DoStatus("tick"); };
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.Finished(); }));
    EXPECT_EQ(status, (std::vector<std::string>{"tick", "Exception: refused"}));
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.GetStatusText(), "Exception: refused");
}

// A std::runtime_error from the third Work gets the same "Exception: " prefix and becomes the only
// status report.
TEST_F(BaseThread, AnExceptionInWorkIsTheLastStatus)
{
    t.step = [](Steps& s) {
        if (s.count == 3)
            throw std::runtime_error("third");
    };
    t.Resume();
    ASSERT_TRUE(qttest::RunUntil([&] { return t.Finished(); }));
    EXPECT_EQ(status, std::vector<std::string>{"Exception: third"});
    EXPECT_EQ(t.count, 3);
}

} // namespace
