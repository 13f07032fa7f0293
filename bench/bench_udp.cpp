// The console's UDP receive path under load: the console window offscreen
// with its real link, worker, hand-over, reply handlers and displays; the
// peer a socket on 127.0.0.3 that sends status replies (16 records that
// differ in their measurements, so the displays change).
// - DatagramToHandlerEnd: from just before the peer's send to the end of the
//   handling on the GUI thread, one datagram at a time; median and 99th
//   percentile.
// - FloodFromThePeer: the peer sends as fast as loopback carries for 3 s:
//   the datagrams handled per second, and the lamp timer's period (200 ms)
//   meanwhile, mean and longest.  Arg 0: the page shown at start; arg 1: the
//   chart's page shown, so every reply also redraws the chart.
//
// Run: build/bench/bench_udp.  As root the program runs in a network
// namespace of its own (its polls then reach nothing); otherwise on the
// host's loopback.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "console/Program.h"
#include "console/SocketRoutines.h"
#include "console/UServisMorv.h"
#include "platform/IniFile.h"
#include "tests/support/AwaitShowing.h"
#include "tests/support/FakePanel.h"
#include "tests/support/PanelFrames.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Bytes;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

class Console {
public:
    static constexpr const char* kPeer = "127.0.0.3";

    Console()
    {
        app_.SetTitle("Tarnex2");
        app_.SetExeDir(dir_);
        app_.SetErrorBox([](const std::string&, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
        platform::IniFile vz2(dir_ + "/VZ2.ini");
        vz2.WriteString("General", "UDP", "1");
        vz2.WriteString("General", "IP", kPeer);
        platform::IniFile com(dir_ + "/ComPort.ini");
        com.WriteString("ComPort1", "Port", serial_.SlavePath());
        program_ = std::make_unique<kelvora::Program>(platform::SystemClock(), dir_,
                                                      [this] { kelvora::StartWinSock(ws_); }, common::DefaultWaitPump(),
                                                      &ws_, kelvora::UdpLinkSettings{kPeer, "0"});
        form_ = std::make_unique<kelvora::TForm1>(app_, *program_);
        // The showing starts the link; nothing of it exists before.
        if (!testsupport::ShowAndAwaitShowing(*form_)) {
            std::fprintf(stderr, "the window's showing did not run\n");
            std::abort();
        }
        form_->SpinEditRefresh->SetValue(10000);

        kelvora::TNxUdp& udp = *program_->UdpLink->Pult->Udp;
        const kelvora::TUdpReceiveEvent inner = udp.OnReceive;
        udp.OnReceive = [this, inner](const uint8_t* d, int32_t n, const std::string& host, const std::string& port) {
            inner(d, n, host, port);
            ++handled;
            handledAt = Clock::now();
        };
        platform::TTimer& lampTimer = *form_->LampSet().TimerLed;
        const platform::Handler tick = lampTimer.OnTimer;
        lampTimer.OnTimer = [this, tick] {
            lampTicks.push_back(Clock::now());
            tick();
        };

        peer_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, kPeer, &a.sin_addr);
        ::bind(peer_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        console_.sin_family = AF_INET;
        console_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        console_.sin_port = htons(udp.Socket().GetLocalPort());

        testsupport::PanelModel model;
        for (uint16_t i = 0; i < 16; ++i) {
            model.measurements.fill(static_cast<uint16_t>(1000 + 37 * i));
            const Bytes body = testsupport::StatusBody(model);
            Bytes d{0x03};
            d.insert(d.end(), body.begin(), body.end());
            d.push_back(testsupport::Sum8(body));
            d.push_back(0x02);
            replies_.push_back(d);
        }
    }
    ~Console()
    {
        form_.reset();
        program_.reset();
        ::close(peer_);
    }

    void ShowChart() { form_->PageControl1->SetActivePage(form_->TabSheet3); }

    void Send(std::size_t i) const
    {
        const Bytes& d = replies_[i % replies_.size()];
        ::sendto(peer_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&console_), sizeof console_);
    }
    static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5); }

    long long handled = 0;
    Clock::time_point handledAt;
    std::vector<Clock::time_point> lampTicks;

private:
    QTemporaryDir tmp_;
    std::string dir_ = tmp_.path().toStdString();
    platform::WinSock ws_;
    testsupport::PanelModel serialModel_;
    testsupport::FakePanel serial_{platform::SystemClock(), serialModel_};
    platform::Application app_;
    std::unique_ptr<kelvora::Program> program_;
    std::unique_ptr<kelvora::TForm1> form_;
    int peer_ = -1;
    sockaddr_in console_{};
    std::vector<Bytes> replies_;
};

void BM_DatagramToHandlerEnd(benchmark::State& state)
{
    Console c;
    std::vector<double> ms;
    std::size_t i = 0;
    for (auto _ : state) {
        const long long before = c.handled;
        const Clock::time_point sent = Clock::now();
        c.Send(i++);
        while (c.handled == before)
            Console::Pump();
        const double took = Ms(c.handledAt - sent);
        ms.push_back(took);
        state.SetIterationTime(took / 1000.0);
    }
    state.counters["median_us"] = Percentile(ms, 0.5) * 1000.0;
    state.counters["p99_us"] = Percentile(ms, 0.99) * 1000.0;
}
BENCHMARK(BM_DatagramToHandlerEnd)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_FloodFromThePeer(benchmark::State& state)
{
    constexpr auto kFlood = std::chrono::seconds(3);
    Console c;
    if (state.range(0) == 1)
        c.ShowChart();
    for (auto _ : state) {
        std::atomic<bool> flooding{true};
        std::atomic<long long> offered{0};
        std::thread sender([&] {
            for (std::size_t i = 0; flooding; ++i) {
                c.Send(i);
                ++offered;
            }
        });
        const long long before = c.handled;
        c.lampTicks.clear();
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < kFlood)
            Console::Pump();
        const double seconds = Ms(Clock::now() - start) / 1000.0;
        flooding = false;
        sender.join();
        std::vector<double> periods;
        for (std::size_t k = 1; k < c.lampTicks.size(); ++k)
            periods.push_back(Ms(c.lampTicks[k] - c.lampTicks[k - 1]));
        state.counters["handled_per_s"] = static_cast<double>(c.handled - before) / seconds;
        state.counters["offered_per_s"] = static_cast<double>(offered) / seconds;
        double sum = 0;
        for (double p : periods)
            sum += p;
        state.counters["lamp_tick_mean_ms"] = periods.empty() ? 0 : sum / static_cast<double>(periods.size());
        state.counters["lamp_tick_max_ms"] = periods.empty() ? 0 : *std::max_element(periods.begin(), periods.end());
    }
}
BENCHMARK(BM_FloodFromThePeer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchsupport::OwnNetworkWhenRoot();
    return benchsupport::RunQtBenchmarks(argc, argv);
}
