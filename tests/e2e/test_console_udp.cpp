// The built console polling a fake panel over UDP.  The console binds port
// 1501 on every local address of the host, so the panel cannot sit on the
// host too: it lives in a network namespace this test makes, joined to the
// host by a veth pair with link-local addresses.  The console sends its
// commands in the datagram form to the panel's port 1501, the panel answers
// to the console's port 1501, the console downloads the events into its
// reports, ignores a stranger's datagrams and shuts down in order.
//
// Needs root, the `ip` tool and a machine that lets it make a named network
// namespace (skipped without them, with the reason); the namespace and the
// veth pair are deleted at the end whatever happened.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/FakePanel.h"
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

// A network namespace of its own, joined to the host by a veth pair: the
// host end and the namespace end each with one address of a link-local /30.
// The names and the /30 come from the process id, so runs side by side do
// not meet.  Everything made is deleted by the destructor.
class PanelNetwork {
public:
    PanelNetwork()
    {
        const unsigned pid = unsigned(::getpid());
        const unsigned n = pid % (254u * 64u);
        const std::string net = "169.254." + std::to_string(1 + n / 64) + ".";
        HostAddress = net + std::to_string((n % 64) * 4 + 1);
        PanelAddress = net + std::to_string((n % 64) * 4 + 2);
        Name = "kelvora-udp-e2e-" + std::to_string(pid);
        hostIf_ = "kvh" + std::to_string(pid);
        const std::string panelIf = "kvp" + std::to_string(pid);

        // A container without the right, or a root that is no mount point
        // (where /run/netns cannot be made shared), cannot make or join a
        // namespace: the machine, not the console, then stops the test.
        made_ = Ip({"netns", "add", Name});
        if (!made_ || !Ip({"link", "add", hostIf_, "type", "veth", "peer", "name", panelIf, "netns", Name})) {
            unavailable_ = true;
            return;
        }
        ok_ = Ip({"addr", "add", HostAddress + "/30", "dev", hostIf_}) && Ip({"link", "set", hostIf_, "up"}) &&
              Ip({"-n", Name, "addr", "add", PanelAddress + "/30", "dev", panelIf}) &&
              Ip({"-n", Name, "link", "set", panelIf, "up"}) && Ip({"-n", Name, "link", "set", "lo", "up"});
    }
    ~PanelNetwork()
    {
        // The namespace's end goes with the host's end, and with the
        // namespace.
        Ip({"link", "del", hostIf_});
        if (made_)
            Ip({"netns", "del", Name});
    }
    PanelNetwork(const PanelNetwork&) = delete;
    PanelNetwork& operator=(const PanelNetwork&) = delete;

    bool Ok() const { return ok_; }
    // The machine cannot make the namespace or join it to the host.
    bool Unavailable() const { return unavailable_; }
    const std::string& Failure() const { return failure_; }

    // A datagram socket bound inside the namespace: made by a thread that
    // enters it (the socket stays there whichever thread uses it).
    int SocketInside(const std::string& address, uint16_t port) const
    {
        int fd = -1;
        std::thread([&] {
            const int ns = ::open(("/run/netns/" + Name).c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0)
                return;
            if (::setns(ns, CLONE_NEWNET) == 0)
                fd = BoundSocket(address, port);
            ::close(ns);
        }).join();
        return fd;
    }

    std::string Name, HostAddress, PanelAddress;

private:
    bool Ip(const std::vector<std::string>& args)
    {
        QStringList list;
        for (const auto& a : args)
            list << QString::fromStdString(a);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(IpTool(), list);
        const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && failure_.empty())
            failure_ = "ip " + list.join(' ').toStdString() + ": " + p.readAll().toStdString();
        return ok;
    }

    std::string hostIf_;
    bool made_ = false;
    bool unavailable_ = false;
    bool ok_ = false;
    std::string failure_;
};

// The panel's end of the UDP link: commands in the datagram form (01,
// address, letter, data, sum, 02), replies as a start byte, the reply body,
// its sum and an end byte.  Served from the test's event loop.
class UdpPanel {
public:
    struct Command {
        Bytes bytes;
        sockaddr_in from{};
        uint32_t tick = 0;
        uint8_t Letter() const { return bytes.size() > 2 ? bytes[2] : 0; }
    };

    UdpPanel(int fd, testsupport::PanelModel model) : fd_(fd), model_(std::move(model)) {}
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
        Bytes d{0x03};
        d.insert(d.end(), body.begin(), body.end());
        d.push_back(testsupport::Sum8(body));
        d.push_back(0x02);
        ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    int fd_;
    testsupport::PanelModel model_;
    std::map<uint16_t, testsupport::PanelEvent> events_;
    std::vector<Command> commands_;
};

struct ConsoleUdp : ::testing::Test, qttest::AppFirst {
    std::unique_ptr<PanelNetwork> network;
    QTemporaryDir tmp;
    std::string dir = tmp.path().toStdString();
    QProcess proc;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a network namespace needs root";
        if (IpTool().isEmpty())
            GTEST_SKIP() << "the ip tool is not installed";
        const QString exe = QStringLiteral(KELVORA_BINARY_DIR "/Kelvora");
        ASSERT_TRUE(QFile::exists(exe)) << "build the Kelvora target first";
        ASSERT_TRUE(QFile::copy(exe, tmp.filePath("Kelvora")));
        network = std::make_unique<PanelNetwork>();
        if (network->Unavailable())
            GTEST_SKIP() << "no network namespace can be made here: " << network->Failure();
        ASSERT_TRUE(network->Ok()) << network->Failure();
    }
    void TearDown() override
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        network.reset();
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void WriteFile(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::vector<std::string> Lines(const char* folder) const
    {
        const QStringList files = QDir(tmp.filePath(folder)).entryList(QDir::Files);
        std::vector<std::string> out;
        if (files.size() != 1)
            return out;
        std::ifstream f(Path(std::string(folder) + "/" + files[0].toStdString()), std::ios::binary);
        for (std::string l; std::getline(f, l);) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            out.push_back(l);
        }
        return out;
    }
    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(tmp.path());
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
        proc.start(tmp.filePath("Kelvora"), {});
        ASSERT_TRUE(proc.waitForStarted(5000));
    }
    bool CatchesSigterm() const
    {
        std::ifstream f("/proc/" + std::to_string(proc.processId()) + "/status");
        for (std::string l; std::getline(f, l);) {
            if (l.rfind("SigCgt:", 0) == 0)
                return (std::stoull(l.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        return false;
    }
};

TEST_F(ConsoleUdp, PollsAPanelInItsOwnNamespaceAndDownloadsItsEvents)
{
    // The console must get the host's port 1501; another program holding it
    // would leave the link deaf.
    const int probe = BoundSocket("0.0.0.0", 1501);
    ASSERT_GE(probe, 0) << "port 1501 is held by another program on this host";
    ::close(probe);

    testsupport::PanelModel model;
    model.ringCapacity = 64;
    const int fd = network->SocketInside(network->PanelAddress, 1501);
    ASSERT_GE(fd, 0) << "no socket at " << network->PanelAddress << ":1501 in " << network->Name;
    UdpPanel panel(fd, model);
    for (int i = 0; i < 3; ++i)
        panel.AddEvent({model.masterId, uint8_t(3 + i), 0, 1, testsupport::PanelTimeOf(2026, 12, 14, 9, 5, i)});

    // A serial port that opens, so the showing reaches the UDP link; the
    // polls go out as datagrams and the pty hears nothing.
    testsupport::FakePanel serial(platform::SystemClock());
    WriteFile("VZ2.ini", "[General]\r\nUDP=1\r\nIP=" + network->PanelAddress + "\r\n");
    WriteFile("ComPort.ini", "[ComPort1]\r\nPort=" + serial.SlavePath() + "\r\n");
    const uint32_t startTick = platform::SystemClock().TickCount();
    Start();

    ASSERT_TRUE(qttest::RunUntil(
        [&] {
            panel.Serve();
            return !panel.Commands('A').empty();
        },
        10000));
    const UdpPanel::Command first = panel.Commands('A').front();
    EXPECT_EQ(first.bytes, (Bytes{0x01, 0x30, 0x41, 0x71, 0x02}));
    EXPECT_EQ(Dotted(first.from), network->HostAddress);
    EXPECT_EQ(ntohs(first.from.sin_port), 1501);
    EXPECT_GE(first.tick - startTick, 1000u);  // a second after the window was shown

    // A stranger on the host's loopback sends a status record of another
    // panel to the console's port: not the peer, so nothing of it counts.
    testsupport::PanelModel strangerModel = model;
    strangerModel.masterId = 0xFEDCBA987654ull;
    const int stranger = BoundSocket("127.0.0.5", 0);
    ASSERT_GE(stranger, 0);
    {
        const Bytes body = testsupport::StatusBody(strangerModel);
        Bytes d{0x03};
        d.insert(d.end(), body.begin(), body.end());
        d.push_back(testsupport::Sum8(body));
        d.push_back(0x02);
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

    ASSERT_TRUE(qttest::RunUntil([&] { return CatchesSigterm(); }, 10000));
    ::kill(static_cast<pid_t>(proc.processId()), SIGTERM);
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
    EXPECT_EQ(vz2.ReadString("General", "IP", ""), network->PanelAddress);
    EXPECT_EQ(vz2.ReadString("Zar0", "index", ""), "3");
    EXPECT_EQ(vz2.ReadString("General", "PocetZar", ""), "1") << "the stranger's panel was registered";
    EXPECT_EQ(vz2.ReadString("Zar1", "id", "<none>"), "<none>");

    const std::vector<std::string> udal = Lines("ReportUdal");
    ASSERT_EQ(udal.size(), 5u);
    EXPECT_NE(udal.front().find("******* Rep Start *******"), std::string::npos);
    EXPECT_NE(udal.back().find("******* Rep End *******"), std::string::npos);
    const std::vector<std::string> data = Lines("ReportData");
    ASSERT_GE(data.size(), panel.Commands('A').size() + 1);
    EXPECT_NE(data.back().find("******* Rep End *******"), std::string::npos);
    for (const auto& line : data)
        EXPECT_EQ(line.find("FEDCBA987654"), std::string::npos) << line;

    // The console's port is free again.
    const int after = BoundSocket("0.0.0.0", 1501);
    EXPECT_GE(after, 0);
    if (after >= 0)
        ::close(after);
}

} // namespace
