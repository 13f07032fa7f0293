// The status reply handler without displays, with and without the real
// reports, and the registry step at a change of panel against registries of
// growing size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/ReplyHandlers.h"
#include "console/URepData.h"
#include "console/URepUdal.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

class NullHost : public kelvora::CommandLinkHost {
public:
    bool UdpChecked() override { return false; }
    std::string EditIPText() override { return "127.0.0.2"; }
    void ComPortWrite(const uint8_t*, std::size_t) override {}
    void UdpSend(const std::string&, const std::string&, const uint8_t*, std::size_t) override {}
    void MemoAddLine(const std::string&) override {}
};

class NullView : public kelvora::StatusView {
public:
    void ShowIdTexts(const kelvora::StatusReply&) override {}
    void ShowNumbers(const kelvora::StatusReply&) override {}
    void AddChartPoints(const kelvora::StatusReply&, const platform::DateTime&) override {}
    void ShowRadioGroups(const kelvora::StatusReply&) override {}
    void ShowExtinguishingTime(const kelvora::StatusReply&) override {}
    void ShowRelays(const kelvora::StatusReply&) override {}
    void ShowSlavePages(const kelvora::StatusReply&) override {}
    void ShowRingEdits(const kelvora::StatusReply&) override {}
};

class NullReports : public kelvora::ReplyReports {
public:
    std::size_t bytes = 0;
    void RepUdalWriteLn(const std::string& line) override { bytes += line.size(); }
    bool RepUdalWriteLnDurably(const std::string& line) override
    {
        bytes += line.size();
        return true;
    }
    std::vector<std::string> RepUdalTakeNotices() override { return {}; }
    std::vector<std::string> RepDataTakeNotices() override { return {}; }
    void RepDataLog(const std::string& line) override { bytes += line.size(); }
};

class FixedClock : public platform::Clock {
public:
    platform::DateTime Now() override { return {2026, 12, 14, 9, 5, 3, 0}; }
    uint32_t TickCount() override { return 0; }
};

class Folder {
public:
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "bench-replya-XXXXXX").string();
        if (::mkdtemp(t.data()) == nullptr)
            std::abort();
        path_ = t;
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string IdText(uint64_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%012llX", static_cast<unsigned long long>(v));
    return buf;
}

// A settings file of n registered panels with IDs 1..n.
void WriteRegistry(const std::string& path, int n)
{
    std::ofstream out(path, std::ios::binary);
    out << "[General]\r\nAdr=2\r\nUDP=1\r\nIP=127.0.0.2\r\nPocetZar=" << n << "\r\n";
    for (int i = 0; i < n; ++i)
        out << "[Zar" << i << "]\r\nindex=" << (i % 500) << "\r\nid=" << IdText(static_cast<uint64_t>(i) + 1) << "\r\n";
}

// Status replies of panel 5, registered, whose ring end equals its read
// position, to the given reports.
void StatusReplies(benchmark::State& state, const Folder& folder, kelvora::ReplyReports& reports)
{
    const std::string path = folder.File("VZ2.ini");
    WriteRegistry(path, 10);
    platform::IniFile ini(path);
    NullHost host;
    kelvora::CommandLink link(host);
    kelvora::Registry registry(link);
    registry.SetIniFile(&ini);
    NullView view;
    FixedClock clock;
    kelvora::PanelReplyHandlers handlers(link, host, view, registry, reports, clock, ':');

    link.RxBuf[0] = 0x30;
    link.RxBuf[1] = 'A';
    for (std::size_t i = 2; i < kelvora::status::kLength; ++i)
        link.RxBuf[i] = static_cast<uint8_t>(i * 7);
    for (std::size_t i = 0; i < 6; ++i)
        link.RxBuf[kelvora::status::MasterId + i] = i == 0 ? 5 : 0;
    link.RxBuf[kelvora::status::RingEnd] = 4;
    link.RxBuf[kelvora::status::RingEnd + 1] = 0;
    handlers.HandleReplyA();  // registers the panel: later replies carry the same ID
    for (auto _ : state)
        handlers.HandleReplyA();
}

void BM_HandleReplyA_SameId(benchmark::State& state)
{
    Folder folder;
    NullReports reports;
    StatusReplies(state, folder, reports);
    benchmark::DoNotOptimize(reports.bytes);
}
BENCHMARK(BM_HandleReplyA_SameId)->Unit(benchmark::kMicrosecond);

// The same with the real daily reports in the folder: 0, the data report
// written; 1, its folder a plain file for the whole run, so every status
// line tries the open again and fails.
void BM_HandleReplyA_DataReport(benchmark::State& state)
{
    Folder folder;
    if (state.range(0) != 0)
        std::ofstream(folder.File("ReportData")) << "in the way";
    FixedClock clock;
    kelvora::URepData data(folder.File(""), clock, ':');
    kelvora::URepUdal udal(folder.File(""), clock, ':');
    data.RepDataUnitInitialization();
    udal.RepUdalUnitInitialization();
    if (data.RepDataOpened() == (state.range(0) != 0))
        state.SkipWithError("the data report is not as the case says");
    kelvora::DailyReplyReports reports(udal, data);
    StatusReplies(state, folder, reports);
    udal.RepUdalUnitFinalization();
    data.RepDataUnitFinalization();
}
BENCHMARK(BM_HandleReplyA_DataReport)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The step alternates between the last two registered panels, so every call
// is a change of panel that searches the whole registry.
void BM_RegistryStep_FoundAtTheEnd(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Folder folder;
    const std::string path = folder.File("VZ2.ini");
    WriteRegistry(path, n);
    platform::IniFile ini(path);
    NullHost host;
    kelvora::CommandLink link(host);
    kelvora::Registry registry(link);
    registry.SetIniFile(&ini);
    const std::string a = IdText(static_cast<uint64_t>(n)), b = IdText(static_cast<uint64_t>(n) - 1);
    bool flip = false;
    for (auto _ : state) {
        registry.RegistryStep((flip = !flip) ? a : b);
        benchmark::DoNotOptimize(link.EventIndex);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_RegistryStep_FoundAtTheEnd)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

// A panel met for the first time: the whole registry searched, then three
// writes through to the file and the flush.
void BM_RegistryStep_NewPanel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Folder folder;
    const std::string path = folder.File("VZ2.ini");
    WriteRegistry(path, n);
    platform::IniFile ini(path);
    NullHost host;
    kelvora::CommandLink link(host);
    kelvora::Registry registry(link);
    registry.SetIniFile(&ini);
    uint64_t next = 0x100000000;
    for (auto _ : state) {
        registry.RegistryStep(IdText(next++));
        // Keep the registry at n panels: the next one overwrites the same section.
        state.PauseTiming();
        ini.WriteInteger("General", "PocetZar", n);
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_RegistryStep_NewPanel)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
