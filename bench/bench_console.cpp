// The built console program against the fake panel, offscreen:
// - StartToWindowShown: from the process's start to the window's showing.
//   The first poll goes out exactly one poll interval (1000 ms) after the
//   showing, so the figure is the first poll's arrival minus 1000 ms.
// - IdleCpuPolling1000ms: the console's CPU use over 30 s of polling at
//   1000 ms with the panel answering, from /proc/<pid>/stat.
//
// Run: build/bench/bench_console [--benchmark_filter=...]
// The program is taken from the build folder (the parent of this program's
// folder) unless KELVORA_EXE names another.  The console binds its UDP port
// 1501 even on the serial transport; as root the consoles run in a network
// namespace of this program's own, otherwise on the host's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bench/BenchMain.h"
#include "platform/Clock.h"
#include "platform/Exception.h"
#include "tests/support/FakePanel.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path KelvoraExe()
{
    if (const char* e = std::getenv("KELVORA_EXE"))
        return e;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Kelvora";
}

// A copy of the console in a fresh folder, set to poll the panel's pty on
// the serial transport, started offscreen; SIGTERM and reaped at the end.
class ConsoleRun {
public:
    explicit ConsoleRun(const std::string& port)
    {
        char tmpl[] = "/tmp/kelvora-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            throw platform::Exception("mkdtemp failed");
        dir_ = tmpl;
        const fs::path exe = dir_ / "Kelvora";
        fs::copy_file(KelvoraExe(), exe);
        fs::permissions(exe, fs::perms::owner_all);
        std::ofstream(dir_ / "VZ2.ini", std::ios::binary) << "[General]\r\nUDP=0\r\n";
        std::ofstream(dir_ / "ComPort.ini", std::ios::binary) << "[ComPort1]\r\nPort=" << port << "\r\n";

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.emplace_back(*e);
        }
        env.emplace_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = exe.string();
        char* argv[] = {path.data(), nullptr};
        startTick = platform::SystemClock().TickCount();
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            throw platform::Exception("cannot start " + path);
    }
    ~ConsoleRun()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // User plus system time of the console so far, in seconds.
    double CpuSeconds() const
    {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::istringstream rest(all.substr(all.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15; ++i) {  // fields 3..15: state .. stime
            rest >> field;
            if (i == 14)
                utime = std::stoull(field);
            if (i == 15)
                stime = std::stoull(field);
        }
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }

    uint32_t startTick = 0;

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// The arrival tick of the n-th poll ('A'), waiting up to timeout.
bool PollTick(const testsupport::FakePanel& panel, std::size_t n, std::chrono::milliseconds timeout,
              uint32_t& tick)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t seen = 0;
        for (const auto& c : panel.Commands()) {
            if (c.letter == 'A' && ++seen == n) {
                tick = c.tick;
                return true;
            }
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

void StartToWindowShown(benchmark::State& state)
{
    testsupport::FakePanel panel(platform::SystemClock());
    for (auto _ : state) {
        panel.ClearCommands();
        ConsoleRun run(panel.SlavePath());
        uint32_t first = 0;
        if (!PollTick(panel, 1, 10s, first)) {
            state.SkipWithError("no poll arrived");
            return;
        }
        const double shownMs = double(int32_t(first - run.startTick)) - 1000.0;
        state.SetIterationTime(shownMs / 1000.0);
    }
}
BENCHMARK(StartToWindowShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void IdleCpuPolling1000ms(benchmark::State& state)
{
    testsupport::FakePanel panel(platform::SystemClock());
    for (auto _ : state) {
        panel.ClearCommands();
        ConsoleRun run(panel.SlavePath());
        uint32_t first = 0;
        if (!PollTick(panel, 1, 10s, first)) {
            state.SkipWithError("no poll arrived");
            return;
        }
        const double cpu0 = run.CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(30s);
        const double cpu1 = run.CpuSeconds();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * (cpu1 - cpu0) / wall;
        std::size_t polls = 0;
        for (const auto& c : panel.Commands())
            polls += c.letter == 'A';
        state.counters["polls"] = double(polls);
    }
}
BENCHMARK(IdleCpuPolling1000ms)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchsupport::OwnNetworkWhenRoot();
    return benchsupport::RunBenchmarks(argc, argv);
}
