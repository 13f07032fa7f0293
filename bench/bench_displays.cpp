// The status displays: one display pass of a status reply over the whole
// window, one chart redraw, one lamp tick, at 10^3 and 10^6 chart points per
// series (the chart's own figures, memory included, are in bench_chart).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdlib>
#include <memory>

#include "bench/BenchMain.h"
#include "console/Lamps.h"
#include "console/StatusPages.h"
#include "tests/support/StatusPageSet.h"

namespace {

using namespace kelvora;

constexpr platform::DateTime kPassStart{2026, 12, 15, 0, 0, 0, 0};
const QDateTime kPassStartQt(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);

// The console window's pages, shown offscreen, with its lamps.
struct BenchWindow : testsupport::StatusPageSet {
    uint32_t LedMaster0 = 0, LedMaster1 = 0;
    std::array<uint32_t, 5> LedSlave0{}, LedSlave1{};
    Lamps lamps{&tabs, components, LedMaster0, LedMaster1, LedSlave0, LedSlave1};

    BenchWindow(std::size_t points, bool chartShown)
    {
        lamps.TimerLed->SetEnabled(false);   // ticks are driven by the bench
        lamps.FillLedTable(components, {});
        // One point a second up to the start of the passes.
        const double end = platform::TChart::DateTimeKey(kPassStart);
        for (std::size_t i = 0; i < points; ++i) {
            const double y = 12 + (i % 100) / 50.0;
            for (int s = 0; s < 3; ++s)
                pages.Chart1().Series(s).AddXY(end - static_cast<double>(points - i), y + s);
        }
        tabs.setCurrentWidget(chartShown ? static_cast<QWidget*>(chart) : master);
        tabs.show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

// Two status records that differ in every displayed field, so each pass
// rewrites every display, group, box and page.
std::array<RxBuffer, 2> Records()
{
    std::array<RxBuffer, 2> recs{};
    for (std::size_t k = 0; k < 2; ++k)
        for (std::size_t i = 2; i < status::kLength; ++i)
            recs[k][i] = static_cast<uint8_t>((i * 37 + k * 101) & 0xFF);
    recs[0][status::SlavePresent] = 0x0F;
    recs[1][status::SlavePresent] = 0x05;
    return recs;
}

void BM_DisplayPass(benchmark::State& state)
{
    BenchWindow w(static_cast<std::size_t>(state.range(0)), false);
    const std::array<RxBuffer, 2> recs = Records();
    std::size_t k = 0;
    int seconds = 0;   // one pass a second after the start
    for (auto _ : state) {
        const StatusReply r(recs[k]);
        w.pages.ShowIdTexts(r);
        w.pages.ShowNumbers(r);
        const QDateTime t = kPassStartQt.addSecs(seconds);
        const platform::DateTime now{t.date().year(), t.date().month(), t.date().day(),
                                     t.time().hour(),  t.time().minute(), t.time().second(), 0};
        w.pages.AddChartPoints(r, now);
        w.pages.ShowRadioGroups(r);
        w.pages.ShowExtinguishingTime(r);
        w.pages.ShowRelays(r);
        w.pages.ShowSlavePages(r);
        w.pages.ShowRingEdits(r);
        k ^= 1;
        ++seconds;
        if ((state.iterations() & 63) == 0) {
            // Let the repaints the passes asked for happen outside the timing.
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["points_per_series"] = static_cast<double>(w.pages.Series1().Count());
}
BENCHMARK(BM_DisplayPass)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ChartRedraw(benchmark::State& state)
{
    BenchWindow w(static_cast<std::size_t>(state.range(0)), true);
    for (auto _ : state)
        w.pages.Chart1().Redraw();
    state.counters["drawn_points_series1"] = static_cast<double>(w.pages.Series1().Graph()->dataCount());
}
BENCHMARK(BM_ChartRedraw)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LampTick(benchmark::State& state)
{
    BenchWindow w(1000, false);
    // Every lamp changes its look at every tick: half of them blink fast.
    w.LedMaster1 = 0x7FFFFF;
    for (std::size_t k = 1; k <= 4; ++k)
        w.LedSlave1[k] = 0x7FFFFF;
    for (auto _ : state)
        w.lamps.TimerLedTimer();
}
BENCHMARK(BM_LampTick)->Unit(benchmark::kMicrosecond);


} // namespace

int main(int argc, char** argv) { return benchsupport::RunQtBenchmarks(argc, argv); }
