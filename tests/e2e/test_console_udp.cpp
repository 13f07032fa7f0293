// The built console polling a fake panel over UDP.  The console binds port
// 1501 on every local address, so the panel cannot share its network: the
// console runs in a network namespace this test makes and the panel in
// another, joined by a veth pair with link-local addresses, out of the way
// of whatever holds 1501 on the host.  The console sends its commands in the
// datagram form to the panel's port 1501, the panel answers to the console's
// port 1501, the console downloads the events into its reports, ignores a
// stranger's datagrams and shuts down in order.
//
// Needs root, the `ip` tool and a machine that lets it make network
// namespaces and a veth pair (skipped without them, with the reason); the
// namespaces and the pair go at the end whatever happened.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/PanelFrames.h"

namespace {

using testsupport::Bytes;

QString IpTool()
{
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty())
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return ip;
}

sockaddr_in At(const std::string& address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

std::string Dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// A datagram socket bound to address:port, made in the calling thread's
// network namespace; -1 when it cannot be bound.
int BoundSocket(const std::string& address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = At(address, port);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The panel's network namespace joined to the console's by a veth pair: one
// address of a link-local /30 at each end.  Both namespaces are the test's
// own, so the fixed names and addresses meet nothing else, and the pair goes
// with them whatever happens.
class PanelLink {
public:
    static constexpr const char* kConsoleAddress = "169.254.77.1";
    static constexpr const char* kPanelAddress = "169.254.77.2";

    PanelLink(const testsupport::NetNamespace& console, const testsupport::NetNamespace& panel)
    {
        // A kernel or container without veth pairs cannot join them: the
        // machine, not the console, then stops the test.
        if (!Ip(console, {"link", "add", "kvc", "type", "veth", "peer", "name", "kvp", "netns", panel.Path()})) {
            unavailable_ = true;
            return;
        }
        ok_ = Ip(console, {"addr", "add", std::string(kConsoleAddress) + "/30", "dev", "kvc"}) &&
              Ip(console, {"link", "set", "kvc", "up"}) &&
              Ip(panel, {"addr", "add", std::string(kPanelAddress) + "/30", "dev", "kvp"}) &&
              Ip(panel, {"link", "set", "kvp", "up"});
    }

    bool Ok() const { return ok_; }
    bool Unavailable() const { return unavailable_; }
    const std::string& Failure() const { return failure_; }

private:
    // The ip tool run inside the namespace.
    bool Ip(const testsupport::NetNamespace& ns, const std::vector<std::string>& args)
    {
        QStringList list;
        for (const auto& a : args)
            list << QString::fromStdString(a);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setChildProcessModifier([&ns] {
            if (!ns.Enter())
                ::_exit(97);
        });
        p.start(IpTool(), list);
        const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && failure_.empty())
            failure_ = "ip " + list.join(' ').toStdString() + ": " + p.readAll().toStdString();
        return ok;
    }

    bool unavailable_ = false;
    bool ok_ = false;
    std::string failure_;
};

// The panel's end of the UDP link: commands in the datagram form (01,
// address, letter, data, sum, 02), replies as a start byte and the reply
// body, with or without its sum and an end byte after it.  Served from the
// test's event loop.
class UdpPanel {
public:
    struct Command {
        Bytes bytes;
        sockaddr_in from{};
        uint32_t tick = 0;
        uint8_t Letter() const { return bytes.size() > 2 ? bytes[2] : 0; }
    };

    UdpPanel(int fd, testsupport::PanelModel model, testsupport::DatagramForm form)
        : fd_(fd), model_(std::move(model)), form_(form)
    {
    }
    ~UdpPanel()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UdpPanel(const UdpPanel&) = delete;
    UdpPanel& operator=(const UdpPanel&) = delete;

    void AddEvent(const testsupport::PanelEvent& e)
    {
        events_[model_.ringEnd] = e;
        model_.ringEnd = uint16_t((model_.ringEnd + 1) % model_.ringCapacity);
    }

    // Answers every command waiting.
    void Serve()
    {
        for (;;) {
            Command c;
            c.bytes.resize(4200);
            socklen_t len = sizeof c.from;
            const ssize_t n = ::recvfrom(fd_, c.bytes.data(), c.bytes.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&c.from), &len);
            if (n < 0)
                return;
            c.bytes.resize(std::size_t(n));
            c.tick = platform::SystemClock().TickCount();
            commands_.push_back(c);
            if (const Bytes body = Answer(c); !body.empty())
                Send(c.from, body);
        }
    }
    const std::vector<Command>& Commands() const { return commands_; }
    std::vector<Command> Commands(uint8_t letter) const
    {
        std::vector<Command> out;
        for (const auto& c : commands_)
            if (c.Letter() == letter)
                out.push_back(c);
        return out;
    }

private:
    Bytes Answer(const Command& c) const
    {
        switch (c.Letter()) {
        case 'A':
            return testsupport::StatusBody(model_);
        case 'G': {
            if (c.bytes.size() != 7)
                return {};
            const uint16_t index = uint16_t(c.bytes[3] | c.bytes[4] << 8);
            auto e = events_.find(index);
            return testsupport::EventBody(model_, index, e != events_.end() ? e->second : testsupport::PanelEvent{});
        }
        case 'U':
            return testsupport::RingEndBody(model_);
        case 'V':
            return testsupport::VersionBody(model_);
        default:
            return {};
        }
    }
    void Send(const sockaddr_in& to, const Bytes& body) const
    {
        const Bytes d = testsupport::ReplyDatagram(body, form_);
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int fd_;
    testsupport::PanelModel model_;
    testsupport::DatagramForm form_;
    std::map<uint16_t, testsupport::PanelEvent> events_;
    std::vector<Command> commands_;
};

// The console in a network namespace of the test's own, the panel in
// another.  The host's port 1501 is held meanwhile, so the test fails if the
// console ran on the host.
struct ConsoleUdp : e2e::ConsoleTest {
    testsupport::UdpPortHolder hostPort{1501};
    testsupport::NetNamespace panelNet;
    std::unique_ptr<PanelLink> link;

    void SetUp() override
    {
        if (IpTool().isEmpty())
            GTEST_SKIP() << "the ip tool is not installed";
        if (!net.Ok())
            GTEST_SKIP() << net.Failure();
        if (!panelNet.Ok())
            GTEST_SKIP() << panelNet.Failure();
        ASSERT_TRUE(hostPort.Held()) << hostPort.Failure();
        e2e::ConsoleTest::SetUp();
        link = std::make_unique<PanelLink>(net, panelNet);
        if (link->Unavailable())
            GTEST_SKIP() << "no veth pair can join two network namespaces here: " << link->Failure();
        ASSERT_TRUE(link->Ok()) << link->Failure();
    }

    // A datagram socket bound in the namespace; -1 when it cannot be bound.
    static int SocketIn(const testsupport::NetNamespace& ns, const std::string& address, uint16_t port)
    {
        int fd = -1;
        ns.RunInside([&] { fd = BoundSocket(address, port); });
        return fd;
    }
};

// Either form of the panel's reply datagrams.
class ConsoleUdpForms : public ConsoleUdp, public ::testing::WithParamInterface<testsupport::DatagramForm> {};

TEST_P(ConsoleUdpForms, PollsAPanelInItsOwnNamespaceAndDownloadsItsEvents)
{
    testsupport::PanelModel model;
    model.ringCapacity = 64;
    const int fd = SocketIn(panelNet, PanelLink::kPanelAddress, 1501);
    ASSERT_GE(fd, 0) << "no socket at " << PanelLink::kPanelAddress << ":1501 in the panel's namespace";
    UdpPanel panel(fd, model, GetParam());
    for (int i = 0; i < 3; ++i)
        panel.AddEvent({model.masterId, uint8_t(3 + i), 0, 1, testsupport::PanelTimeOf(2026, 12, 14, 9, 5, i)});

    // A serial port that opens, so the showing reaches the UDP link; the
    // polls go out as datagrams and the pty hears nothing.
    testsupport::FakePanel serial(platform::SystemClock());
    UsePanel(serial, std::string("[General]\r\nUDP=1\r\nIP=") + PanelLink::kPanelAddress + "\r\n");
    Start();

    ASSERT_TRUE(qttest::RunUntil(
        [&] {
            panel.Serve();
            return !panel.Commands('A').empty();
        },
        10000));
    const UdpPanel::Command first = panel.Commands('A').front();
    EXPECT_EQ(first.bytes, (Bytes{0x01, 0x30, 0x41, 0x71, 0x02}));
    EXPECT_EQ(Dotted(first.from), PanelLink::kConsoleAddress);
    EXPECT_EQ(ntohs(first.from.sin_port), 1501);
    EXPECT_GE(first.tick - startTick, 1000u);  // a second after the window was shown

    // A stranger on the console's loopback sends a status record of another
    // panel to the console's port: not the peer, so nothing of it counts.
    testsupport::PanelModel strangerModel = model;
    strangerModel.masterId = 0xFEDCBA987654ull;
    const int stranger = SocketIn(net, "127.0.0.5", 0);
    ASSERT_GE(stranger, 0);
    {
        const Bytes d = testsupport::ReplyDatagram(testsupport::StatusBody(strangerModel));
        const sockaddr_in console = At("127.0.0.1", 1501);
        ASSERT_EQ(::sendto(stranger, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&console),
                           sizeof console),
                  ssize_t(d.size()));
    }
    ::close(stranger);

    ASSERT_TRUE(qttest::RunUntil(
        [&] {
            panel.Serve();
            return panel.Commands('A').size() >= 4;
        },
        15000));
    std::vector<uint8_t> asked;
    for (const auto& c : panel.Commands('G')) {
        ASSERT_EQ(c.bytes.size(), 7u);
        EXPECT_EQ(c.bytes[4], 0);
        asked.push_back(c.bytes[3]);
    }
    EXPECT_EQ(asked, (std::vector<uint8_t>{0, 1, 2}));
    EXPECT_TRUE(serial.Commands().empty()) << "a command went to the serial port";

    Terminate();
    // The close's second: replies are still answered meanwhile.
    ASSERT_TRUE(qttest::RunUntil(
        [&] {
            panel.Serve();
            return proc.state() == QProcess::NotRunning;
        },
        10000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);

    platform::IniFile vz2(Path("VZ2.ini"));
    EXPECT_EQ(vz2.ReadString("General", "UDP", ""), "1");
    EXPECT_EQ(vz2.ReadString("General", "IP", ""), PanelLink::kPanelAddress);
    EXPECT_EQ(vz2.ReadString("Zar0", "index", ""), "3");
    EXPECT_EQ(vz2.ReadString("General", "PocetZar", ""), "1") << "the stranger's panel was registered";
    EXPECT_EQ(vz2.ReadString("Zar1", "id", "<none>"), "<none>");

    // Each record once, between the banners.
    const std::vector<std::string> udal = ReportLines("ReportUdal");
    ASSERT_EQ(udal.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(udal[std::size_t(1 + i)].rfind("ind=  " + std::to_string(i) + ";", 0), 0u) << udal[std::size_t(1 + i)];
    EXPECT_NE(udal.front().find("******* Rep Start *******"), std::string::npos);
    EXPECT_NE(udal.back().find("******* Rep End *******"), std::string::npos);
    // A data line per poll answered; the last may have been answered after
    // reception ended.
    const std::vector<std::string> data = ReportLines("ReportData");
    ASSERT_GE(data.size(), panel.Commands('A').size() + 1);
    EXPECT_NE(data.back().find("******* Rep End *******"), std::string::npos);
    for (const auto& line : data)
        EXPECT_EQ(line.find("FEDCBA987654"), std::string::npos) << line;

    // The console's port is free again.
    const int after = SocketIn(net, "0.0.0.0", 1501);
    EXPECT_GE(after, 0);
    if (after >= 0)
        ::close(after);
}

INSTANTIATE_TEST_SUITE_P(Datagrams, ConsoleUdpForms,
                         ::testing::Values(testsupport::DatagramForm::Bare, testsupport::DatagramForm::Summed),
                         [](const ::testing::TestParamInfo<testsupport::DatagramForm>& info) {
                             return info.param == testsupport::DatagramForm::Bare ? "Bare" : "Summed";
                         });

} // namespace
