// Throughput of the receive state machine and of the frame builder.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "console/prik_232.h"
#include "tests/console/link_fakes.h"

namespace {

// Sums the lengths handed to both transports in written, so neither write path can be dropped as
// unused; udp is what UdpChecked reports.
class NullHost : public kelvora::CommandLinkHost {
public:
    bool udp = false;
    std::size_t written = 0;
    bool UdpChecked() override { return udp; }
    std::string EditIPText() override { return "127.0.0.2"; }
    void ComPortWrite(const uint8_t*, std::size_t len) override { written += len; }
    void UdpSend(const std::string&, const std::string&, const uint8_t*, std::size_t len) override { written += len; }
    void MemoAddLine(const std::string&) override {}
};

// Each of the four reply kinds bumps the same count, so count is the total of replies dispatched,
// whatever their letter.
class CountingHandlers : public kelvora::ReplyHandlers {
public:
    std::size_t count = 0;
    void HandleReplyA() override { ++count; }
    void HandleReplyG() override { ++count; }
    void HandleReplyU() override { ++count; }
    void HandleReplyV() override { ++count; }
};

// A serial status reply: 285-byte body (address, 'A', record) with an AA
// byte every 23 bytes, escaped, with its sum.
std::vector<uint8_t> StatusFrame(std::mt19937& rng)
{
    // With i from 2, the indices 23, 46, ..., 276 get 0xAA: 12 such bytes in the 285.
    std::vector<uint8_t> body(285);
    body[0] = 0x30;
    body[1] = 'A';
    for (std::size_t i = 2; i < body.size(); ++i)
        body[i] = i % 23 == 0 ? 0xAA : static_cast<uint8_t>(rng());
    return linkfakes::ReplyFrame(body);
}

// The link and handlers live across all iterations, so count accumulates over the whole run and
// kIsRate turns it into frames per second.
void Run(benchmark::State& state, const std::vector<uint8_t>& stream)
{
    NullHost host;
    kelvora::CommandLink link(host);
    CountingHandlers handlers;
    link.SetReplyHandlers(&handlers);
    for (auto _ : state) {
        for (uint8_t b : stream)
            link.RxByte(b);
        // Keeps the byte loop from being optimised away, since its only effect is inside the link.
        benchmark::DoNotOptimize(link.RxCount);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["frames"] = benchmark::Counter(static_cast<double>(handlers.count), benchmark::Counter::kIsRate);
}

void BM_RxByte_StatusFrames(benchmark::State& state)
{
    // A fixed seed gives the same stream on every run.
    std::mt19937 rng(1);
    std::vector<uint8_t> stream;
    // Appends whole frames until at least 1 MiB (1048576 bytes), so the stream never ends
    // mid-frame and may overshoot by under one frame.
    while (stream.size() < (1u << 20)) {
        const auto f = StatusFrame(rng);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    Run(state, stream);
}
BENCHMARK(BM_RxByte_StatusFrames);

void BM_RxByte_RandomBytes(benchmark::State& state)
{
    std::mt19937 rng(2);
    std::vector<uint8_t> stream(1u << 20);
    for (auto& b : stream)
        b = static_cast<uint8_t>(rng());
    Run(state, stream);
}
BENCHMARK(BM_RxByte_RandomBytes);

void BM_SendCommand(benchmark::State& state)
{
    NullHost host;
    // The benchmark argument picks the host's answer to UdpChecked: 0 gives false, 1 gives true.
    host.udp = state.range(0) != 0;
    kelvora::CommandLink link(host);
    const uint8_t index[2] = {0xAA, 0x00};
    for (auto _ : state) {
        link.SendCommand('A', nullptr, 0);
        link.SendCommand('G', index, 2);
    }
    benchmark::DoNotOptimize(host.written);
    // Each iteration sends two commands, so items processed counts frames built.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);  // frames
}
BENCHMARK(BM_SendCommand)->Arg(0)->Arg(1)->ArgName("udp");

} // namespace
