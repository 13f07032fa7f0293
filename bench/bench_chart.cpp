// The chart side by side with a plain chart of the same library: the console's
// chart (three series, its axes, its size) against three graphs of a
// QCustomPlot left at its default settings (adaptive sampling), holding the
// same points, both shown offscreen in a page of the console's size.
//
// Each round times one operation on both charts, the order rotated every
// round (whichever runs first after event processing is the faster), and the
// counters give the median of each chart and their ratio:
//   redraw             the chart draws what it holds
//   append_and_redraw  one point more per series, then the redraw
// at 10^3 to 10^7 points per series.  Also: the decimation of one series
// alone, warm and cold, and the heap bytes a stored point takes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <optional>
#include <vector>

#include "bench/BenchMain.h"
#include "console/StatusTables.h"
#include "platform/Chart.h"
#include "platform/PageControl.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::array<QColor, 3> kColours = {Qt::red, Qt::black, Qt::yellow};

// One point a second; mains, battery and line supply voltages with four
// slow swings over the run and some noise, so both charts have real columns
// to reduce and every size draws the same picture: a column of more points
// is not a taller line to draw.
double Value(int series, std::size_t i, std::size_t run)
{
    const double base[] = {13.8, 12.5, 24.0};
    const double noise = static_cast<double>((i * 2654435761u) % 1000) / 5000.0;
    const double swing = 8 * 3.14159265358979 * static_cast<double>(i) / static_cast<double>(run);
    return base[series] + 0.5 * std::sin(swing) + noise;
}

// A page of the console's page control, shown offscreen, holding one chart.
struct Page {
    platform::TPageControl tabs{nullptr, "PageControl1", 0, 0, 1012, 619};
    platform::TTabSheet* sheet = new platform::TTabSheet(tabs, "TabSheet3", "Chart");

    void Hold(QWidget* chart)
    {
        auto* layout = new QVBoxLayout(sheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chart);
        tabs.show();
    }
};

// The console's chart, set up as its window sets it up.
struct ProjectChart {
    Page page;
    platform::TChart* chart = new platform::TChart(page.sheet, "Chart1");
    std::size_t run;
    std::size_t next = 0;

    explicit ProjectChart(std::size_t points) : run(points)
    {
        for (int s = 0; s < 3; ++s)
            chart->AddSeries(s == 0 ? "Series1" : s == 1 ? "Series2" : "Series3", kColours[s], s < 2);
        chart->SetBottomDateTime(QStringLiteral("hh:mm:ss\ndd.MM.yy"));
        chart->SetLeftAxisFixed(kelvora::kChartLeftMin, kelvora::kChartLeftMax, kelvora::kChartLeftAxisFormat);
        chart->SetRightAxisFixed(kelvora::kChartRightMin, kelvora::kChartRightMax);
        page.Hold(chart);
        for (; next < points; ++next)
            Append();
    }
    void Append()
    {
        for (int s = 0; s < 3; ++s)
            chart->Series(s).AddXY(static_cast<double>(next), Value(s, next, run));
    }
    void Redraw() { chart->Redraw(); }
    void AppendAndRedraw()
    {
        Append();
        ++next;
        Redraw();
    }
};

// Three graphs of a QCustomPlot at its default settings: the range follows
// the points as the console's does, the value axis is the same 0..30.
struct PlainChart {
    Page page;
    QCustomPlot* plot = new QCustomPlot(page.sheet);
    std::size_t run;
    std::size_t next = 0;

    explicit PlainChart(std::size_t points) : run(points)
    {
        QVector<double> keys(static_cast<qsizetype>(points)), values(static_cast<qsizetype>(points));
        for (int s = 0; s < 3; ++s) {
            QCPGraph* g = plot->addGraph();
            g->setPen(QPen(kColours[s]));
            for (std::size_t i = 0; i < points; ++i) {
                keys[static_cast<qsizetype>(i)] = static_cast<double>(i);
                values[static_cast<qsizetype>(i)] = Value(s, i, run);
            }
            g->setData(keys, values, true);
        }
        next = points;
        plot->yAxis->setRange(0, 30);
        page.Hold(plot);
    }
    void Redraw()
    {
        plot->xAxis->setRange(0, std::max(1.0, static_cast<double>(next) - 1));
        plot->replot(QCustomPlot::rpImmediateRefresh);
    }
    void AppendAndRedraw()
    {
        for (int s = 0; s < 3; ++s)
            plot->graph(s)->addData(static_cast<double>(next), Value(s, next, run));
        ++next;
        Redraw();
    }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds per size: the plain chart takes about 0.15 s a redraw at 10^7.
std::size_t Rounds(std::size_t points)
{
    return points <= 10000 ? 400 : points <= 100000 ? 150 : points <= 1000000 ? 50 : 15;
}

template <void (ProjectChart::*ProjectOp)(), void (PlainChart::*PlainOp)()>
void SideBySide(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    ProjectChart project(points);
    PlainChart plain(points);
    const std::array<std::function<void()>, 2> ops = {[&] { (project.*ProjectOp)(); },
                                                       [&] { (plain.*PlainOp)(); }};
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::array<std::vector<double>, 2> ms;
    for (auto _ : state) {
        for (std::size_t round = 0; round < Rounds(points); ++round) {
            QCoreApplication::processEvents();
            for (std::size_t k = 0; k < 2; ++k) {
                const std::size_t which = (round + k) % 2;
                const auto t0 = Clock::now();
                ops[which]();
                ms[which].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }
    }
    const double mine = Median(ms[0]), theirs = Median(ms[1]);
    state.counters["project_ms"] = mine;
    state.counters["plain_ms"] = theirs;
    state.counters["ratio"] = mine / theirs;
    state.counters["rounds"] = static_cast<double>(ms[0].size());
}

// One iteration of many rounds: the counters are the figures, the time is
// the whole batch with both charts.
void Sizes(benchmark::internal::Benchmark* b)
{
    for (const long points : {1000, 10000, 100000, 1000000, 10000000})
        b->Arg(points);
    b->Iterations(1)->Unit(benchmark::kMillisecond);
}

void BM_ChartRedraw(benchmark::State& state)
{
    SideBySide<&ProjectChart::Redraw, &PlainChart::Redraw>(state);
}
BENCHMARK(BM_ChartRedraw)->Apply(Sizes);

void BM_ChartAppendAndRedraw(benchmark::State& state)
{
    SideBySide<&ProjectChart::AppendAndRedraw, &PlainChart::AppendAndRedraw>(state);
}
BENCHMARK(BM_ChartAppendAndRedraw)->Apply(Sizes);

// Reads 512 MB, as the plain chart's redraw at 10^7 points does: after it
// no cache holds anything of the chart, of its drawing or of the window.
struct CacheFlush {
    std::vector<double> other = std::vector<double>(std::size_t{64} << 20, 1.0);
    double sink = 0;
    void operator()()
    {
        for (std::size_t i = 0; i < other.size(); i += 8)
            sink += other[i];
        benchmark::DoNotOptimize(sink);
    }
};

// The console's chart alone, every size under the same conditions: warm
// (redraw after redraw) and cold (the caches flushed before every redraw).
// In the side-by-side run the chart is warm at the small sizes and cold at
// the large ones, where the plain chart's redraw flushes the caches.
template <void (ProjectChart::*Op)()>
void Alone(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    const bool cold = state.range(1) != 0;
    ProjectChart project(points);
    CacheFlush flush;
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    std::vector<double> ms;
    for (auto _ : state) {
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (cold)
                flush();
            const auto t0 = Clock::now();
            (project.*Op)();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    state.counters["project_ms"] = Median(ms);
}

void AloneSizes(benchmark::internal::Benchmark* b)
{
    for (const long cold : {0, 1})
        for (const long points : {10000, 100000, 1000000, 10000000})
            b->Args({points, cold});
    b->ArgNames({"points", "cold"})->Iterations(1)->Unit(benchmark::kMillisecond);
}

void BM_ChartAloneRedraw(benchmark::State& state) { Alone<&ProjectChart::Redraw>(state); }
BENCHMARK(BM_ChartAloneRedraw)->Apply(AloneSizes);

void BM_ChartAloneAppendAndRedraw(benchmark::State& state) { Alone<&ProjectChart::AppendAndRedraw>(state); }
BENCHMARK(BM_ChartAloneAppendAndRedraw)->Apply(AloneSizes);

// The decimation alone, one series over its whole range on the columns of
// the console's chart:
//   built      the columns built anew (the width changes every time)
//   follows    one point more, then the columns carried from the last time
// each also with the caches cold.
template <bool kFollow, bool kCold>
void SeriesDecimate(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    platform::SeriesData d;
    std::size_t next = 0;
    for (; next < points; ++next)
        d.Add(static_cast<double>(next), Value(0, next, points));
    std::optional<CacheFlush> flush;
    if (kCold)
        flush.emplace();
    int columns = 937;
    QVector<double> keys, values;
    d.Decimate(0, static_cast<double>(next - 1), columns, keys, values);
    for (auto _ : state) {
        if (kCold) {
            state.PauseTiming();
            (*flush)();
            state.ResumeTiming();
        }
        if (kFollow) {
            d.Add(static_cast<double>(next), Value(0, next, points));
            ++next;
        } else {
            columns = columns == 937 ? 936 : 937;
        }
        d.Decimate(0, static_cast<double>(next - 1), columns, keys, values);
    }
    state.counters["drawn_points"] = static_cast<double>(keys.size());
}
void BM_SeriesDecimateBuilt(benchmark::State& state) { SeriesDecimate<false, false>(state); }
void BM_SeriesDecimateBuiltCold(benchmark::State& state) { SeriesDecimate<false, true>(state); }
void BM_SeriesDecimateFollows(benchmark::State& state) { SeriesDecimate<true, false>(state); }
void BM_SeriesDecimateFollowsCold(benchmark::State& state) { SeriesDecimate<true, true>(state); }
BENCHMARK(BM_SeriesDecimateBuilt)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeriesDecimateBuiltCold)->RangeMultiplier(10)->Range(10000, 10000000)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeriesDecimateFollows)->RangeMultiplier(10)->Range(1000, 10000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SeriesDecimateFollowsCold)->RangeMultiplier(10)->Range(10000, 10000000)->Iterations(30)->Unit(benchmark::kMicrosecond);

// Heap bytes per stored point and series, three series; the point chunks
// are large enough to be mapped on their own, so both heap counts are read.
// Just past 2^20 points the summaries have just doubled their room.
std::size_t HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_ChartMemoryPerPoint(benchmark::State& state)
{
    const auto points = static_cast<std::size_t>(state.range(0));
    double perPoint = 0;
    for (auto _ : state) {
        platform::TChart chart(nullptr, "Chart1");
        for (int s = 0; s < 3; ++s)
            chart.AddSeries("Series", Qt::red, true);
        const std::size_t before = HeapBytes();
        for (std::size_t i = 0; i < points; ++i)
            for (int s = 0; s < 3; ++s)
                chart.Series(s).AddXY(static_cast<double>(i), 12.5);
        perPoint = static_cast<double>(HeapBytes() - before) / (3.0 * static_cast<double>(points));
    }
    state.counters["bytes_per_point_per_series"] = perPoint;
}
BENCHMARK(BM_ChartMemoryPerPoint)->Arg(1000000)->Arg(1048600)->Arg(10000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchsupport::RunQtBenchmarks(argc, argv); }
