// The built console under a flood of datagrams: valid status replies sent as
// fast as loopback carries them for 10 s, from the peer and, in a second
// run, from a stranger.  The console and the flood live in a network
// namespace the test makes, so nothing of it reaches the host's port 1501.
//
// From the peer: every reply handled adds its chart points and one data
// line, and apart from those points the resident memory stays flat; from a
// stranger nothing is handled and nothing grows.  In both, SIGTERM during
// the flood still ends the program within 3 s, with both reports whole.
// Bounds are functional, with generous margins; the rates and latencies are
// measured in bench/bench_udp.
//
// The host's port 1501 is held meanwhile, so the test fails if the console
// ran on the host.  Skipped, with the reason, where the machine cannot make
// a namespace.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IniFile.h"
#include "tests/e2e/ConsoleProcess.h"
#include "tests/support/NetNamespace.h"
#include "tests/support/PanelFrames.h"

namespace {

// AddressSanitizer keeps every freed block in its quarantine (256 MB by
// default), so resident memory grows with each short-lived allocation and
// says nothing about what the console keeps; there only the other outcomes
// are checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentMemoryTellsGrowth = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentMemoryTellsGrowth = false;
#else
constexpr bool kResidentMemoryTellsGrowth = true;
#endif
#else
constexpr bool kResidentMemoryTellsGrowth = true;
#endif

using testsupport::Bytes;

// Resident memory of a process, in bytes.
long long ResidentBytes(qint64 pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string l; std::getline(f, l);) {
        if (l.rfind("VmRSS:", 0) == 0)
            return std::stoll(l.substr(6)) * 1024;
    }
    return -1;
}

// The process itself holds a datagram socket on local port 1501 of its
// namespace: one of the namespace's sockets on 1501 is among its files (a
// socket of another program there does not count).
bool Listens1501(qint64 pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream f(proc + "/net/udp");
    std::vector<std::string> sockets;
    for (std::string l; std::getline(f, l);) {
        std::istringstream fields(l);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (local.size() > 5 && local.compare(local.size() - 5, 5, ":05DD") == 0)
            sockets.push_back("socket:[" + inode + "]");
    }
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (std::find(sockets.begin(), sockets.end(), target) != sockets.end())
            return true;
    }
    return false;
}

struct Flood : e2e::ConsoleTest {
    testsupport::UdpPortHolder hostPort{1501};
    testsupport::PanelModel model;
    std::unique_ptr<testsupport::FakePanel> serial;

    static constexpr const char* kPeer = "127.0.0.3";
    static constexpr int kFloodMs = 10000;
    static constexpr int kCloseMs = 3000;

    void SetUp() override
    {
        if (!net.Ok())
            GTEST_SKIP() << net.Failure();
        ASSERT_TRUE(hostPort.Held()) << hostPort.Failure();
        e2e::ConsoleTest::SetUp();
        // A serial port that opens, so the showing reaches the UDP link.
        serial = std::make_unique<testsupport::FakePanel>(platform::SystemClock(), model);
        UsePanel(*serial, std::string("[General]\r\nUDP=1\r\nIP=") + kPeer + "\r\n");
    }

    struct Outcome {
        long long sent = 0;
        long long growth = 0;  // resident bytes, end of the flood against its start
        qint64 closeMs = 0;
    };

    // Status replies from `from` to the console's port while the console
    // runs; SIGTERM at the end of the flood, which goes on until the
    // console has ended.
    Outcome Run(const char* from)
    {
        Outcome out;
        Start();
        const qint64 pid = proc.processId();
        EXPECT_TRUE(e2e::WaitFor([&] { return Listens1501(pid); }, 10000)) << "the console never bound 1501";
        EXPECT_TRUE(e2e::WaitFor([&] { return CatchesSigterm(); }, 10000));

        int fd = -1;
        net.RunInside([&] {
            fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            inet_pton(AF_INET, from, &a.sin_addr);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                fd = -1;
            }
        });
        EXPECT_GE(fd, 0) << "no socket at " << from;
        if (fd < 0)
            return out;
        const Bytes d = testsupport::ReplyDatagram(testsupport::StatusBody(model));
        sockaddr_in console{};
        console.sin_family = AF_INET;
        console.sin_port = htons(1501);
        console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

        std::atomic<bool> flooding{true};
        std::atomic<long long> sent{0};
        std::thread sender([&] {
            while (flooding) {
                if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&console), sizeof console) > 0)
                    ++sent;
            }
        });
        // The first second warms up (pages, the chart's first blocks).
        qttest::RunFor(1000);
        const long long before = ResidentBytes(pid);
        qttest::RunFor(kFloodMs - 1000);
        out.growth = ResidentBytes(pid) - before;

        QElapsedTimer closing;
        closing.start();
        Signal(SIGTERM);
        const bool ended = e2e::WaitFor([&] { return proc.state() == QProcess::NotRunning; }, 10000);
        out.closeMs = closing.elapsed();
        flooding = false;
        sender.join();
        ::close(fd);
        out.sent = sent;
        EXPECT_TRUE(ended);
        EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(proc.exitCode(), 0);
        return out;
    }

    // Lines of a report: its start banner, then what comes, its end banner
    // last; every line ended by CR LF.
    std::vector<std::string> WholeReport(const char* folder)
    {
        const std::string name = Report(folder);
        EXPECT_FALSE(name.empty()) << folder;
        const std::string text = ReadFile(name);
        EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) << folder << ": cut short";
        std::vector<std::string> lines = Lines(name);
        EXPECT_GE(lines.size(), 2u) << folder;
        if (lines.size() < 2)
            return {};
        EXPECT_NE(lines.front().find("******* Rep Start *******"), std::string::npos) << folder;
        EXPECT_NE(lines.back().find("******* Rep End *******"), std::string::npos) << folder;
        return {lines.begin() + 1, lines.end() - 1};
    }
};

TEST_F(Flood, FromThePeerOnlyTheChartGrowsAndTheCloseStillEndsIt)
{
    const Outcome o = Run(kPeer);
    ASSERT_GT(o.sent, 0);
    EXPECT_LE(o.closeMs, kCloseMs);

    // One data line per reply handled, every one whole and the same after
    // its stamp (the same record every time).
    const std::vector<std::string> data = WholeReport("ReportData");
    ASSERT_FALSE(data.empty()) << "no reply was handled";
    const std::string first = data.front().substr(e2e::kReportStampSize);
    for (const std::string& l : data) {
        ASSERT_TRUE(e2e::HasReportStamp(l)) << l;
        ASSERT_EQ(l.substr(e2e::kReportStampSize), first);
    }
    EXPECT_TRUE(WholeReport("ReportUdal").empty());

    // Three chart points per reply, at most 32 bytes each counting the
    // store's doubling, plus a margin for the allocator.
    const long long handled = static_cast<long long>(data.size());
    const long long budget = handled * 3 * 32 + (8ll << 20);
    if (kResidentMemoryTellsGrowth) {
        EXPECT_LE(o.growth, budget) << handled << " handled of " << o.sent << " sent";
    }
    std::printf("peer flood: %lld sent, %lld handled, resident +%lld KiB, close %lld ms\n", o.sent, handled,
                o.growth / 1024, static_cast<long long>(o.closeMs));
}

TEST_F(Flood, FromAStrangerNothingIsHandledAndNothingGrows)
{
    const Outcome o = Run("127.0.0.5");
    ASSERT_GT(o.sent, 0);
    EXPECT_LE(o.closeMs, kCloseMs);
    EXPECT_TRUE(WholeReport("ReportData").empty());
    EXPECT_TRUE(WholeReport("ReportUdal").empty());
    EXPECT_EQ(platform::IniFile(Path("VZ2.ini")).ReadString("General", "PocetZar", "<none>"), "<none>");
    if (kResidentMemoryTellsGrowth) {
        EXPECT_LE(o.growth, 8ll << 20);
    }
    std::printf("stranger flood: %lld sent, resident +%lld KiB, close %lld ms\n", o.sent, o.growth / 1024,
                static_cast<long long>(o.closeMs));
}

} // namespace
