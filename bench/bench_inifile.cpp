// The INI store with a registry of many panels: a whole search of the
// registry (what a change of panel costs), one lookup, and one write (every
// write replaces the whole file and syncs it).
#include "platform/IniFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class Registry {
public:
    explicit Registry(int panels) {
        std::string t = (fs::temp_directory_path() / "bench-ini-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        dir_ = t;
        path_ = (dir_ / "VZ2.ini").string();
        std::ofstream out(path_, std::ios::binary);
        out << "[General]\r\nAdr=2\r\nUDP=1\r\nIP=127.0.0.2\r\nPocetZar=" << panels << "\r\n";
        char id[16];
        for (int n = 0; n < panels; ++n) {
            std::snprintf(id, sizeof id, "%012X", 0x100000 + n);
            out << "[Zar" << n << "]\r\nindex=" << (n % 65536) << "\r\nid=" << id << "\r\n";
        }
    }
    ~Registry() { std::error_code ec; fs::remove_all(dir_, ec); }
    const std::string& Path() const { return path_; }

private:
    fs::path dir_;
    std::string path_;
};

// The registry's search for a panel that is not registered: every section's
// id is read once.
void BM_RegistrySearch(benchmark::State& state) {
    Registry reg(int(state.range(0)));
    platform::IniFile ini(reg.Path());
    ini.ReadInteger("General", "PocetZar", 0);  // the first parse is not part of a search
    for (auto _ : state) {
        int count = ini.ReadInteger("General", "PocetZar", 0);
        unsigned long long hits = 0;
        for (int n = 0; n < count; ++n)
            hits += std::strtoull(ini.ReadString("Zar" + std::to_string(n), "id", "0").c_str(), nullptr, 16) ==
                    0xFFFFFFFFFFFFull;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegistrySearch)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Lookup(benchmark::State& state) {
    Registry reg(int(state.range(0)));
    platform::IniFile ini(reg.Path());
    const std::string section = "Zar" + std::to_string(state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(ini.ReadInteger(section, "index", 0));
}
BENCHMARK(BM_Lookup)->Arg(10)->Arg(1000)->Arg(10000);

// The first read of a file: parse and index.
void BM_Parse(benchmark::State& state) {
    Registry reg(int(state.range(0)));
    for (auto _ : state) {
        platform::IniFile ini(reg.Path());
        benchmark::DoNotOptimize(ini.SectionCount());
    }
}
BENCHMARK(BM_Parse)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The event download's write of `index` after each accepted event.
void BM_WriteIndex(benchmark::State& state) {
    Registry reg(int(state.range(0)));
    platform::IniFile ini(reg.Path());
    const std::string section = "Zar" + std::to_string(state.range(0) - 1);
    int i = 0;
    for (auto _ : state) ini.WriteInteger(section, "index", ++i & 0xFFFF);
}
BENCHMARK(BM_WriteIndex)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
