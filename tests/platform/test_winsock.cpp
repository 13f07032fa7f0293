// The sockets stand-in: the start, the error numbers behind failures, look-ups
// through the resolver handed in, and the waits and transfers over loopback.
#include "platform/WinSock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tests/platform/winsock_fakes.h"

using platform::FdAdd;
using platform::FdIsSet;
using platform::FdSet;
using platform::WinSock;
using platform::WSAData;

namespace {

// resolver is declared before ws, so it is built before ws is given it at construction; every
// handle passed to Keep is closed in TearDown.
struct Sockets : ::testing::Test {
    wstest::TableResolver resolver;
    WinSock ws{resolver};
    std::vector<int> fds;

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
    int BoundUdp() { return Keep(wstest::BoundLoopback(SOCK_DGRAM)); }
    // Sends with the plain POSIX call, so only the receiving side goes through ws; a failed ASSERT
    // here ends this helper, not the test.
    void SendTo(int from, int to, const std::string& bytes)
    {
        sockaddr_in a = wstest::Loopback(wstest::LocalPort(to));
        ASSERT_EQ(::sendto(from, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
                  ssize_t(bytes.size()));
    }
    // Selects with fd as the only read handle and a timeout of whole seconds; the result is the
    // number of ready handles, or -1 on failure.
    int WaitReadable(int fd, long seconds)
    {
        FdSet set;
        FdAdd(fd, set);
        timeval t{seconds, 0};
        return ws.select(&set, nullptr, nullptr, &t);
    }
    // A connected TCP pair over loopback: {client made by ws, accepted}.
    std::pair<int, int> TcpPair()
    {
        // A backlog of 1 is enough: the client's connect completes against the listen queue before
        // accept is called, so the blocking accept returns at once.
        int listener = Keep(wstest::BoundLoopback(SOCK_STREAM));
        ::listen(listener, 1);
        int client = Keep(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in to = wstest::Loopback(wstest::LocalPort(listener));
        EXPECT_EQ(ws.connect(client, &to, sizeof to), 0);
        int server = Keep(::accept(listener, nullptr, nullptr));
        return {client, server};
    }
};

// The table shows 1.1 and 2.2 served as asked, 3.0 answered with 2.2, and 1.0 and 0.9 refused with
// wVersion 0.
TEST_F(Sockets, StartServesVersionsFromOneOne)
{
    struct Case {
        uint16_t requested;
        int result;
        uint16_t version;
    } cases[] = {
        {platform::MakeWord(1, 1), 0, platform::MakeWord(1, 1)},
        {platform::MakeWord(2, 2), 0, platform::MakeWord(2, 2)},
        {platform::MakeWord(3, 0), 0, platform::MakeWord(2, 2)},
        {platform::MakeWord(1, 0), WinSock::WSAVERNOTSUPPORTED, 0},
        {platform::MakeWord(0, 9), WinSock::WSAVERNOTSUPPORTED, 0},
    };
    for (const auto& c : cases) {
        WSAData data;
        EXPECT_EQ(ws.WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
        EXPECT_EQ(data.wVersion, c.version) << std::hex << c.requested;
    }
}

TEST_F(Sockets, LastErrorMapsErrnoFirstThenHErrno)
{
    struct Case {
        int errnoValue;
        int hErrno;
        int wsa;
    } cases[] = {
        {0, 0, 0},
        {EINTR, 0, 10004},
        {EBADF, 0, 10009},
        {EACCES, 0, 10013},
        {EINVAL, 0, 10022},
        {EAGAIN, 0, 10035},
        {ENOTSOCK, 0, 10038},
        {EMSGSIZE, 0, 10040},
        {EADDRINUSE, 0, 10048},
        {ECONNRESET, 0, 10054},
        {ENOTCONN, 0, 10057},
        {EPIPE, 0, 10058},
        {ECONNREFUSED, 0, 10061},
        {EREMOTE, 0, 10071},
        {ENOENT, 0, WinSock::WSASYSCALLFAILURE},
        {ECONNREFUSED, HOST_NOT_FOUND, 10061},
        {0, HOST_NOT_FOUND, 11001},
        {0, TRY_AGAIN, 11002},
        {0, NO_RECOVERY, 11003},
        {0, NO_DATA, 11004},
    };
    // errno wins when it is set: ECONNREFUSED with HOST_NOT_FOUND still gives 10061; h_errno
    // decides only the rows where errno is 0, and an errno with no entry, such as ENOENT, gives
    // WSASYSCALLFAILURE.
    for (const auto& c : cases) {
        h_errno = c.hErrno;
        errno = c.errnoValue;
        EXPECT_EQ(ws.WSAGetLastError(), c.wsa) << c.errnoValue << " " << c.hErrno;
    }
}

TEST_F(Sockets, FailedCallsLeaveTheirNumber)
{
    // The second socket asks for the port the first holds, so bind fails with EADDRINUSE, 10048.
    int taken = BoundUdp();
    int second = Keep(ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in same = wstest::Loopback(wstest::LocalPort(taken));
    EXPECT_EQ(ws.bind(second, &same, sizeof same), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10048);

    // A bound TCP socket that does not listen refuses connections.
    int closed = Keep(wstest::BoundLoopback(SOCK_STREAM));
    int client = Keep(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in to = wstest::Loopback(wstest::LocalPort(closed));
    EXPECT_EQ(ws.connect(client, &to, sizeof to), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10061);

    // lone is never connected, so getpeername fails with 10057, and an unknown ioctlsocket command
    // gives 10022.
    int lone = Keep(ws.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in peer{};
    int len = sizeof peer;
    EXPECT_EQ(ws.getpeername(lone, &peer, &len), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10057);

    uint32_t value = 0;
    EXPECT_EQ(ws.ioctlsocket(lone, 0x1234, &value), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10022);
}

TEST_F(Sockets, DottedTextsConvertAndOthersGiveNoAddress)
{
    struct Case {
        const char* text;
        in_addr_t address;
    } cases[] = {
        {"127.0.0.1", htonl(0x7F000001)},
        {"0x7f.1", htonl(0x7F000001)},
        {"10.20.30.40", htonl(0x0A141E28)},
        {"255.255.255.255", INADDR_NONE},
        {"1.2.3.256", INADDR_NONE},
        {"panel", INADDR_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ws.inet_addr(c.text), c.address) << c.text;
    EXPECT_EQ(ws.inet_ntoa(in_addr{htonl(0x0A141E28)}), "10.20.30.40");
}

TEST_F(Sockets, NamesGoToTheResolverHandedIn)
{
    // The fake answers from these tables: a name in neither hosts nor hostErrors fails with 11001,
    // TRY_AGAIN gives 11002, and an unknown service 11004.
    resolver.hosts["panel.test"] = {"127.0.0.7", "127.0.0.8"};
    resolver.hostErrors["busy.test"] = TRY_AGAIN;
    resolver.services["panel-link"] = 1501;

    auto host = ws.gethostbyname("panel.test");
    ASSERT_TRUE(host);
    ASSERT_EQ(host->h_addr_list.size(), 2u);
    EXPECT_EQ(ws.inet_ntoa(host->h_addr_list[0]), "127.0.0.7");

    EXPECT_FALSE(ws.gethostbyname("nosuch.test"));
    EXPECT_EQ(ws.WSAGetLastError(), 11001);
    EXPECT_FALSE(ws.gethostbyname("busy.test"));
    EXPECT_EQ(ws.WSAGetLastError(), 11002);

    auto service = ws.getservbyname("panel-link");
    ASSERT_TRUE(service);
    EXPECT_EQ(ntohs(service->s_port), 1501);
    EXPECT_FALSE(ws.getservbyname("nosuch"));
    EXPECT_EQ(ws.WSAGetLastError(), 11004);

    // Every name asked reaches the resolver once, in order, failures included.
    EXPECT_EQ(resolver.AskedNames(),
              (std::vector<std::string>{"panel.test", "nosuch.test", "busy.test", "panel-link", "nosuch"}));
}

TEST_F(Sockets, SystemResolverFindsLocalhost)
{
    platform::SystemResolver system;
    auto r = system.LookUpHost("localhost");
    ASSERT_EQ(r.error, 0);
    ASSERT_FALSE(r.addresses.empty());
    EXPECT_EQ(ntohl(r.addresses[0].s_addr) >> 24, 127u);
}

TEST_F(Sockets, SelectRefusesWhatIsNoWaitAtAll)
{
    // An INVALID_SOCKET entry fails with 10038, an empty set with 10022 despite the five-second
    // timeout, and a negative timeout with 10022.
    FdSet set;
    FdAdd(platform::INVALID_SOCKET, set);
    timeval t{5, 0};
    EXPECT_EQ(ws.select(&set, nullptr, nullptr, &t), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10038);

    FdSet empty;
    EXPECT_EQ(ws.select(&empty, nullptr, nullptr, &t), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10022);

    int fd = BoundUdp();
    FdSet one;
    FdAdd(fd, one);
    timeval negative{-1, 0};
    EXPECT_EQ(ws.select(&one, nullptr, nullptr, &negative), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10022);
}

TEST_F(Sockets, SelectKeepsOnlyTheReadyHandles)
{
    int a = BoundUdp(), b = BoundUdp(), sender = BoundUdp();
    FdSet set;
    FdAdd(a, set);
    FdAdd(b, set);
    // FdAdd skips a handle already present, so the count stays 2.
    FdAdd(a, set);  // once only
    EXPECT_EQ(set.fd_count, 2u);
    timeval now{0, 0};
    // With a zero timeout nothing is ready and select empties the set, so it has to be refilled
    // with FdZero and FdAdd before the next call.
    EXPECT_EQ(ws.select(&set, nullptr, nullptr, &now), 0);
    EXPECT_EQ(set.fd_count, 0u);

    SendTo(sender, b, "x");
    FdZero(set);
    FdAdd(a, set);
    FdAdd(b, set);
    FdSet writable;
    FdAdd(a, writable);
    timeval second{1, 0};
    // 2 counts b, readable after the datagram, and a, writable at once as an unconnected UDP
    // socket; a is dropped from the read set.
    EXPECT_EQ(ws.select(&set, &writable, nullptr, &second), 2);
    EXPECT_FALSE(FdIsSet(a, set));
    EXPECT_TRUE(FdIsSet(b, set));
    EXPECT_TRUE(FdIsSet(a, writable));
}

TEST_F(Sockets, DatagramsWithTheirSizeAndSender)
{
    int receiver = BoundUdp(), sender = BoundUdp();
    SendTo(sender, receiver, "hello");
    SendTo(sender, receiver, "abc");
    ASSERT_EQ(WaitReadable(receiver, 1), 1);
    uint32_t waiting = 0;
    ASSERT_EQ(ws.ioctlsocket(receiver, FIONREAD, &waiting), 0);
    // Eight bytes wait in two datagrams; FIONREAD reports the 5 of 'hello'.
    EXPECT_EQ(waiting, 5u);  // the next datagram, not all that is queued

    uint8_t buf[16] = {};
    sockaddr_in from{};
    int fromLen = sizeof from;
    ASSERT_EQ(ws.recvfrom(receiver, buf, int(waiting), 0, &from, &fromLen), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    EXPECT_EQ(ws.inet_ntoa(from.sin_addr), "127.0.0.1");
    EXPECT_EQ(ntohs(from.sin_port), wstest::LocalPort(sender));

    // A zero-length datagram goes after 'abc': once 'abc' is read it still makes the socket
    // readable with FIONREAD 0, and a recvfrom with no buffer and length 0 takes it and returns 0.
    SendTo(sender, receiver, "");
    ASSERT_EQ(ws.recvfrom(receiver, buf, sizeof buf, 0, &from, &fromLen), 3);
    ASSERT_EQ(WaitReadable(receiver, 1), 1);
    ASSERT_EQ(ws.ioctlsocket(receiver, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(ws.recvfrom(receiver, nullptr, 0, 0, &from, &fromLen), 0);

    sockaddr_in to = wstest::Loopback(wstest::LocalPort(receiver));
    const uint8_t bytes[] = {1, 2};
    EXPECT_EQ(ws.sendto(sender, bytes, 2, 0, &to, sizeof to), 2);
    // A negative length fails with 10022.
    EXPECT_EQ(ws.sendto(sender, bytes, -1, 0, &to, sizeof to), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10022);
}

TEST_F(Sockets, ShutdownEndsTheStreamForThePeer)
{
    auto [client, server] = TcpPair();
    const uint8_t bytes[] = {'a', 'b'};
    EXPECT_EQ(ws.send(client, bytes, 2, 0), 2);
    // SD_BOTH ends the client's sending; the 2 bytes already sent still reach the server, and the
    // next recv returns 0, the end of the stream.
    EXPECT_EQ(ws.shutdown(client, platform::SD_BOTH), 0);
    uint8_t buf[4];
    EXPECT_EQ(ws.recv(server, buf, sizeof buf, 0), 2);
    EXPECT_EQ(ws.recv(server, buf, sizeof buf, 0), 0);
}

TEST_F(Sockets, SendToAResetConnectionFailsWithoutSignal)
{
    auto [client, server] = TcpPair();
    // An abortive close: the peer answers what follows with a reset.
    linger abort{1, 0};
    ::setsockopt(server, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(server);
    // server is closed here, so it leaves fds and TearDown does not close its number again, which
    // by then may belong to another handle.
    fds.erase(std::find(fds.begin(), fds.end(), server));
    ASSERT_EQ(WaitReadable(client, 1), 1);
    const uint8_t bytes[] = {'x'};
    int rc = 0;
    // Sends are repeated, up to 100 times, since the first may be accepted before the reset
    // reaches the client; the loop stops at the first failure.
    for (int i = 0; i < 100 && rc >= 0; ++i)
        rc = ws.send(client, bytes, 1, 0);
    ASSERT_EQ(rc, -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10054);
    // The connection is gone now: a send fails as after a shutdown, where the
    // plain POSIX call would raise SIGPIPE and end the program.
    EXPECT_EQ(ws.send(client, bytes, 1, 0), -1);
    EXPECT_EQ(ws.WSAGetLastError(), 10058);
}

TEST_F(Sockets, ClosedHandleIsReleased)
{
    int fd = ws.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ws.closesocket(fd), 0);
    // closesocket leaves nothing open, so fd is not passed to Keep; closing INVALID_SOCKET fails
    // with -1.
    EXPECT_FALSE(wstest::FdOpen(fd));
    EXPECT_EQ(ws.closesocket(platform::INVALID_SOCKET), -1);
}

} // namespace
