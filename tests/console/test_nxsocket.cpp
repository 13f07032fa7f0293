// The socket wrapper: error texts, host and port texts, the states with and
// without a handle, the connection-oriented operations over loopback TCP,
// the failures of the platform calls, and the three log sinks.
#include "console/NxTcpIpcUdp.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tests/platform/QtTestApp.h"
#include "tests/platform/winsock_fakes.h"

using kelvora::TNxBlockSocket;
using kelvora::TNxSocketInterface;

namespace {

using wstest::Dotted;
using wstest::Raised;

// Fake platform calls resolve names from a table, count select and send calls and fail on request.
// Callbacks count disconnects and collect log texts. AppFirst, a base class, is constructed before
// every member, including sock.
struct BlockSocket : ::testing::Test, qttest::AppFirst {
    wstest::TableResolver resolver;
    wstest::FaultySockets ws{resolver};
    // With no owner, logs go to OnLog, as LogGoesToExactlyOneSink shows.
    TNxBlockSocket sock{ws, nullptr};
    int disconnects = 0;
    std::vector<std::string> logged;
    // Raw descriptors that TearDown closes. A handle that the wrapper releases must be removed
    // from this list, as AdoptingHandles does.
    std::vector<int> fds;

    void SetUp() override
    {
        // A name with two addresses; HostTexts expects the first one to be taken.
        resolver.hosts["panel.test"] = {"127.0.0.9", "127.0.0.10"};
        resolver.services["http"] = 80;
        sock.OnDisconnect = [this](TNxBlockSocket* s) {
            // The callback checks that it receives the fixture's own socket.
            EXPECT_EQ(s, &sock);
            ++disconnects;
        };
        sock.OnLog = [this](const std::string& t) { logged.push_back(t); };
    }
    void TearDown() override
    {
        for (int fd : fds)
            ::close(fd);
    }
    int Keep(int fd)
    {
        fds.push_back(fd);
        return fd;
    }
    // A listening loopback socket; its port as text.
    std::string Listen()
    {
        int l = Keep(wstest::BoundLoopback(SOCK_STREAM));
        ::listen(l, 4);
        // Kept for Connected, which accepts on it after the wrapper connects.
        listener = l;
        return std::to_string(wstest::LocalPort(l));
    }
    // sock connected to a fresh listener; the accepted end.
    int Connected()
    {
        std::string port = Listen();
        // Host, port and handle go in before Connect, which then returns 0. Over loopback the
        // connection completes into the backlog, so accept returns the peer end at once.
        sock.SetHost("127.0.0.1");
        sock.SetPort(port);
        sock.SetSocket(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        EXPECT_EQ(sock.Connect(), 0);
        return Keep(::accept(listener, nullptr, nullptr));
    }
    void PeerSends(int peer, const std::string& bytes)
    {
        // An ASSERT in a void helper ends only the helper, not the calling test.
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    }
    std::string PeerReceives(int peer)
    {
        char buf[256];
        // A single recv of up to 256 bytes. End of stream and errors both give an empty string.
        ssize_t n = ::recv(peer, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    }
    int listener = -1;
};

TEST_F(BlockSocket, ErrorTextsOfTheTableAndAroundIt)
{
    // Text for any code with no table entry.
    const char* none = "Not a WinSock error";
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {0, "No Error"},
        {10004, "Interrupted system call"},
        {10009, "Bad file number"},
        {10010, none},
        {10013, "Permission denied"},
        {10035, "Operation would block"},
        {10047, "Address family not supported by protocol family"},
        {10058, "Can't send after socket shutdown"},
        {10059, "Too many references: can't splice"},
        {10067, "Too many processes"},
        {10071, "Too many levels of remote in path"},
        {10072, none},
        {10090, none},
        {10091, "Network sub-system is unusable"},
        {10092, "WinSock DLL cannot support this application"},
        {10093, "WinSock not initialized"},
        {10094, none},
        {11000, none},
        {11001, "Host not found"},
        {11003, "Non-recoverable error"},
        {11004, ""},
        {11005, none},
        {-1, none},
        {INT_MIN, none},
        {10107, none},
    };
    // The fake reports the forced code as the last error, which GetErrorText translates. Negative
    // codes go straight to the static ErrorText. The rows probe entries, gaps between them and
    // codes past the table's ends.
    for (const auto& c : cases) {
        ws.forcedLastError = c.error;
        if (c.error < 0) {
            EXPECT_EQ(TNxBlockSocket::ErrorText(c.error), c.text) << c.error;
            continue;
        }
        EXPECT_EQ(sock.GetErrorText(), c.text) << c.error;
    }
}

TEST_F(BlockSocket, StartsWithoutSocket)
{
    // Without a handle, host and port have placeholder texts, the address is zeroed, and receiving
    // or sending raises.
    EXPECT_EQ(sock.GetSocket(), platform::INVALID_SOCKET);
    EXPECT_FALSE(sock.GetIsConnected());
    EXPECT_EQ(sock.GetHost(), "<unknown>");
    EXPECT_EQ(sock.GetPort(), "<unset>");
    EXPECT_EQ(sock.GetSockAddr().sin_family, 0);
    EXPECT_EQ(Raised([&] { int32_t len = 0; sock.ReceiveBuf(len); }), "No connection established");
    const uint8_t b[] = {1};
    EXPECT_EQ(Raised([&] { sock.SendBuf(b, 1); }), "No connection established");
}

TEST_F(BlockSocket, WaitsWithoutHandleAreFalse)
{
    // CanRead returns false without calling select. CanWrite still calls select, which fails for
    // the missing handle.
    EXPECT_FALSE(sock.CanRead(5));
    EXPECT_EQ(ws.selectCalls, 0);  // no wait at all
    EXPECT_FALSE(sock.CanWrite());
    EXPECT_EQ(ws.selectCalls, 1);  // the wait is asked for and fails
}

TEST_F(BlockSocket, HostTexts)
{
    struct Case {
        const char* host;
        const char* hostText;  // nullptr: raises
        const char* address;
    } cases[] = {
        {" 127.0.0.1 ", "127.0.0.1", "127.0.0.1"},
        {"\t0x7f.1\r\n", "0x7f.1", "127.0.0.1"},
        {"10.0.0.0", "10.0.0.0", "10.0.0.0"},
        {"panel.test", "127.0.0.9", "127.0.0.9"},
        {"nosuch.test", nullptr, nullptr},
        {"255.255.255.255", nullptr, nullptr},  // looked up as a name; the table has none
    };
    for (const auto& c : cases) {
        TNxBlockSocket s(ws, nullptr);
        s.SetHost("127.0.0.2");
        if (!c.hostText) {
            EXPECT_EQ(Raised([&] { s.SetHost(c.host); }), std::string("Invalid address: ") + c.host);
            EXPECT_EQ(s.GetHostText(), "127.0.0.2");
            EXPECT_EQ(Dotted(s.GetSockAddr().sin_addr.s_addr), "127.0.0.2");
            continue;
        }
        // Whitespace is trimmed. A text in address form keeps its own spelling as host text, so
        // "0x7f.1" stays while the address becomes 127.0.0.1. A looked-up name is replaced by its
        // address.
        s.SetHost(c.host);
        EXPECT_EQ(s.GetHostText(), c.hostText) << c.host;
        EXPECT_EQ(s.GetHost(), c.hostText) << c.host;
        EXPECT_EQ(Dotted(s.GetSockAddr().sin_addr.s_addr), c.address) << c.host;
        EXPECT_EQ(s.GetSockAddr().sin_family, AF_INET);
        EXPECT_EQ(s.GetSockAddr().sin_port, 0);
    }
    // Only texts not read as addresses reach the resolver, in the order they were set.
    auto asked = resolver.AskedNames();
    EXPECT_EQ(asked, (std::vector<std::string>{"panel.test", "nosuch.test", "255.255.255.255"}));
}

TEST_F(BlockSocket, BlankHostChangesNothing)
{
    // Blank and empty hosts are ignored, so the placeholder text and the zero family remain.
    sock.SetHost(" \t\r\n ");
    sock.SetHost("");
    EXPECT_EQ(sock.GetHostText(), "<unknown>");
    EXPECT_EQ(sock.GetSockAddr().sin_family, 0);
}

TEST_F(BlockSocket, PortTexts)
{
    struct Case {
        const char* port;
        const char* portText;  // nullptr: raises
        int value;
        const char* raised;
    } cases[] = {
        {" 80 ", "80", 80, nullptr},
        {"0", "0", 0, nullptr},
        {"65535", "65535", 65535, nullptr},
        {"00080", "00080", 80, nullptr},
        {"http", "80", 80, nullptr},
        {" \t ", "1234", 1234, nullptr},
        {"65536", nullptr, 0, "Port number out of range: 65536"},
        {"99999999999999999999", nullptr, 0, "Port number out of range: 99999999999999999999"},
        {"+80", nullptr, 0, "Invalid port: +80"},
        {"-1", nullptr, 0, "Invalid port: -1"},
        {" nosuch ", nullptr, 0, "Invalid port: nosuch"},
    };
    for (const auto& c : cases) {
        TNxBlockSocket s(ws, nullptr);
        // Preset to 1234, so a blank port can be seen to keep it and a failing port to leave it.
        s.SetPort("1234");
        if (!c.portText) {
            EXPECT_EQ(Raised([&] { s.SetPort(c.port); }), c.raised);
            EXPECT_EQ(s.GetPortText(), "1234");
            EXPECT_EQ(ntohs(s.GetSockAddr().sin_port), 1234);
            continue;
        }
        // Numeric texts are kept as typed, so "00080" stays. A service name becomes its number. An
        // over-long number is reported as out of range rather than wrapping. Signs make a text
        // non-numeric.
        s.SetPort(c.port);
        EXPECT_EQ(s.GetPortText(), c.portText) << c.port;
        EXPECT_EQ(s.GetPort(), c.portText) << c.port;
        EXPECT_EQ(ntohs(s.GetSockAddr().sin_port), c.value) << c.port;
        EXPECT_EQ(s.GetSockAddr().sin_family, 0);  // the port never sets the family
        EXPECT_EQ(s.GetSockAddr().sin_addr.s_addr, 0u);
    }
}

TEST_F(BlockSocket, SetPortDisconnectsFirstEvenWhenItChangesNothingElse)
{
    sock.SetSocket(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    // Even a blank port, which keeps the port text, disconnects the held handle first.
    sock.SetPort("   ");
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(sock.GetSocket(), platform::INVALID_SOCKET);

    sock.SetSocket(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    // The disconnect also happens before the port check raises.
    EXPECT_THROW(sock.SetPort("65536"), platform::Exception);
    EXPECT_EQ(disconnects, 2);
    EXPECT_FALSE(sock.GetIsConnected());
}

TEST_F(BlockSocket, CloseForgetsTheTextsButKeepsTheAddress)
{
    // UDP handles count as connected here, since GetIsConnected reports a held handle.
    sock.SetHost("127.0.0.3");
    sock.SetPort("4000");
    int handle = ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sock.SetSocket(handle);
    EXPECT_TRUE(sock.GetIsConnected());
    EXPECT_EQ(sock.GetSocket(), handle);
    // Close resets host and port texts to their placeholders but keeps the stored address and
    // port. It fires no disconnect callback and releases the handle.
    sock.Close();
    EXPECT_EQ(disconnects, 0);  // a direct close fires nothing
    EXPECT_EQ(sock.GetSocket(), platform::INVALID_SOCKET);
    EXPECT_FALSE(sock.GetIsConnected());
    EXPECT_EQ(sock.GetPort(), "<unset>");
    EXPECT_EQ(sock.GetHost(), "<unknown>");
    EXPECT_EQ(ntohs(sock.GetSockAddr().sin_port), 4000);
    EXPECT_EQ(Dotted(sock.GetSockAddr().sin_addr.s_addr), "127.0.0.3");
    EXPECT_FALSE(wstest::FdOpen(handle));  // released
}

TEST_F(BlockSocket, CloseAndDisconnectWithoutHandleDoNothing)
{
    // With no handle, Close and Disconnect leave even the port text alone.
    sock.SetPort("4000");
    sock.Close();
    sock.Disconnect();
    EXPECT_EQ(disconnects, 0);
    EXPECT_EQ(sock.GetPortText(), "4000");
}

TEST_F(BlockSocket, AdoptingHandles)
{
    int first = ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int second = Keep(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sock.SetSocket(first);
    // Adopting the handle already held changes nothing and keeps it open.
    sock.SetSocket(first);  // the one it holds: nothing
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(wstest::FdOpen(first));

    sock.SetSocket(second);  // replaces: the first is disconnected and released
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(wstest::FdOpen(first));
    EXPECT_EQ(sock.GetSocket(), second);
    EXPECT_TRUE(sock.GetIsConnected());

    // The invalid handle drops the current one, with a disconnect. A second invalid handle does
    // nothing.
    sock.SetSocket(platform::INVALID_SOCKET);
    fds.clear();  // released by the socket
    EXPECT_EQ(disconnects, 2);
    EXPECT_EQ(sock.GetSocket(), platform::INVALID_SOCKET);
    EXPECT_FALSE(sock.GetIsConnected());

    sock.SetSocket(platform::INVALID_SOCKET);
    EXPECT_EQ(disconnects, 2);
}

TEST_F(BlockSocket, ConnectedSessionOverLoopback)
{
    int peer = Connected();
    // Once connected, host and port come from the connected handle.
    EXPECT_EQ(sock.GetHost(), "127.0.0.1");
    EXPECT_EQ(sock.GetPort(), std::to_string(wstest::LocalPort(listener)));

    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_TRUE(sock.SendBuf(hello, 5));
    EXPECT_EQ(PeerReceives(peer), "hello");

    PeerSends(peer, "ab");
    PeerSends(peer, "cd");
    // Both blocks are waiting before the receive, which takes them at once.
    int fd = sock.GetSocket();
    // RunUntil polls until the kernel reports all 4 bytes waiting, so the single receive sees both
    // sends.
    ASSERT_TRUE(qttest::RunUntil([&] {
        int waiting = 0;
        ::ioctl(fd, FIONREAD, &waiting);
        return waiting == 4;
    }));
    int32_t len = 0;
    uint8_t* data = sock.ReceiveBuf(len);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), std::size_t(len)), "abcd");
    EXPECT_TRUE(sock.GetIsConnected());
    EXPECT_EQ(disconnects, 0);
}

TEST_F(BlockSocket, NothingWithinASecondLeavesTheLength)
{
    Connected();
    // Nothing arrives, so ReceiveBuf returns null after its wait, leaves the length at 77 and
    // keeps the connection.
    int32_t len = 77;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(len, 77);
    EXPECT_TRUE(sock.GetIsConnected());
}

TEST_F(BlockSocket, PeerClosingDisconnectsOnce)
{
    int peer = Connected();
    ::shutdown(peer, SHUT_RDWR);
    // A zero-byte read after the peer's shutdown sets the length to 0 and disconnects once without
    // logging. Afterwards receiving raises instead of disconnecting again.
    int32_t len = 5;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(sock.GetIsConnected());
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(Raised([&] { sock.ReceiveBuf(len); }), "No connection established");
    EXPECT_EQ(disconnects, 1);
}

TEST_F(BlockSocket, LastReferenceClosesTheSocket)
{
    int peer = -1;
    {
        auto owned = std::make_shared<TNxBlockSocket>(ws, nullptr);
        std::shared_ptr<TNxSocketInterface> intf = owned;
        // Only the interface pointer is left. Its release at the end of the block destroys the
        // socket, and the peer then reads end of stream.
        owned.reset();  // a plain reference would not count either
        std::string port = Listen();
        intf->SetHost("127.0.0.1");
        intf->SetPort(port);
        intf->SetSocket(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        ASSERT_EQ(intf->Connect(), 0);
        peer = Keep(::accept(listener, nullptr, nullptr));
    }
    EXPECT_EQ(PeerReceives(peer), "");  // end of stream
}

TEST_F(BlockSocket, RefusedConnectReportsAndChangesNothing)
{
    int closed = Keep(wstest::BoundLoopback(SOCK_STREAM));  // bound, not listening
    sock.SetHost("127.0.0.1");
    sock.SetPort(std::to_string(wstest::LocalPort(closed)));
    sock.SetSocket(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in before = sock.GetSockAddr();
    // A refused Connect returns -1 and leaves the error text readable. The handle stays held, and
    // the stored address is unchanged byte for byte.
    EXPECT_EQ(sock.Connect(), -1);
    EXPECT_EQ(sock.GetErrorText(), "Connection refused");
    EXPECT_TRUE(sock.GetIsConnected());
    EXPECT_EQ(std::memcmp(&before, &sock.GetSockAddr(), sizeof before), 0);
    EXPECT_TRUE(logged.empty());
}

TEST_F(BlockSocket, PeerOfAnUnconnectedSocketRaisesTheBareText)
{
    // Asking for host or port on a handle that never connected raises the platform's error text
    // without a prefix.
    sock.SetSocket(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    EXPECT_EQ(Raised([&] { sock.GetHost(); }), "Socket is not connected");
    EXPECT_EQ(Raised([&] { sock.GetPort(); }), "Socket is not connected");
}

TEST_F(BlockSocket, SendOutcomes)
{
    int peer = Connected();
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e'};

    // When select reports no room, send is never called, false is returned and the connection
    // stays.
    ws.notWritable = true;  // no room at once: nothing sent, the connection stays
    EXPECT_FALSE(sock.SendBuf(bytes, 5));
    EXPECT_EQ(ws.sendCalls, 0);
    EXPECT_TRUE(sock.GetIsConnected());
    ws.notWritable = false;

    // A zero length succeeds without failing or disconnecting.
    EXPECT_TRUE(sock.SendBuf(bytes, 0));  // nothing to send is no failure
    EXPECT_TRUE(sock.GetIsConnected());

    ws.sendFaulty = true;
    // The fake takes only 2 of 5 bytes, and SendBuf still reports success.
    ws.sendResult = 2;  // taken in part
    EXPECT_TRUE(sock.SendBuf(bytes, 5));
    EXPECT_TRUE(sock.GetIsConnected());

    // A send error disconnects once and is not logged.
    ws.sendResult = -1;
    ws.sendErrno = ECONNRESET;
    EXPECT_FALSE(sock.SendBuf(bytes, 5));
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(sock.GetIsConnected());
    EXPECT_TRUE(logged.empty());
    (void)peer;
}

TEST_F(BlockSocket, ReceiveFailures)
{
    int peer = Connected();
    PeerSends(peer, "xyz");
    // A failing ioctl returns null, logs the error text and keeps the connection.
    ws.ioctlErrno = EINVAL;
    int32_t len = 9;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(logged, std::vector<std::string>{"Ioctl went wrong, message: Invalid argument"});
    EXPECT_TRUE(sock.GetIsConnected());
    EXPECT_EQ(disconnects, 0);

    ws.ioctlErrno = 0;
    // A failing recv sets the length to -1 and disconnects without a log entry.
    ws.recvErrno = ECONNRESET;
    EXPECT_EQ(sock.ReceiveBuf(len), nullptr);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(logged.size(), 1u);  // a failed receive is not logged
}

// A thread that is never started: the owner of a socket as a log sink.
class OwnerThread : public kelvora::TBaseThread {
public:
    // The destructor calls TerminateAndWait even though the thread never starts.
    ~OwnerThread() override { TerminateAndWait(); }

protected:
    void Work() override {}
};

TEST_F(BlockSocket, LogGoesToExactlyOneSink)
{
    // The owner's status callback outranks OnLog; the owner's status text shows the logged line as
    // well.
    OwnerThread owner;
    std::vector<std::string> status;
    owner.OnStatus = [&](const std::string& t) { status.push_back(t); };
    TNxBlockSocket owned(ws, &owner);
    owned.OnLog = [&](const std::string& t) { logged.push_back(t); };
    owned.Log("to the owner");  // on the GUI thread: at once
    EXPECT_EQ(status, std::vector<std::string>{"to the owner"});
    EXPECT_EQ(owner.GetStatusText(), "to the owner");
    EXPECT_TRUE(logged.empty());

    sock.Log("to OnLog");
    EXPECT_EQ(logged, std::vector<std::string>{"to OnLog"});

    // With no owner and no OnLog, Log writes the text and a newline to standard output.
    TNxBlockSocket plain(ws, nullptr);
    ::testing::internal::CaptureStdout();
    plain.Log("to standard output");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to standard output\n");

    // Writes to /dev/full fail, and Log raises on that failure.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    plain.SetStandardOutput(full);
    EXPECT_THROW(plain.Log("lost"), platform::Exception);
    std::fclose(full);
}

TEST(SocketRoutines, IsNumeric)
{
    // IsNumeric accepts only a non-empty run of digits: no sign, space or separator. It checks no
    // range, so "65536" counts.
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {
        {"", false},   {"0", true},    {"007", true}, {"65536", true}, {"+1", false}, {"-1", false},
        {" 1", false}, {"1 ", false},  {"1a", false}, {"12.5", false}, {"x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kelvora::IsNumeric(c.text), c.numeric) << '"' << c.text << '"';
}

TEST(SocketRoutines, StartWinSock)
{
    wstest::TableResolver resolver;
    wstest::FaultySockets ws(resolver);
    EXPECT_NO_THROW(kelvora::StartWinSock(ws));
    // A nonzero startup result is raised with its code in the text.
    ws.startupResult = 10091;
    EXPECT_EQ(Raised([&] { kelvora::StartWinSock(ws); }), "WSAStartup error #10091");
}

} // namespace
