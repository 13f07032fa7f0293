#include "platform/Chart.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "platform/FloatFormat.h"
#include "tests/platform/QtTestApp.h"
#include "tests/support/FakeClock.h"

using platform::SeriesData;
using platform::TChart;

namespace {

// Per pixel column of [x0, x1]: the data points that fall in it, and the
// points Decimate hands over for drawing there.
struct Column {
    std::vector<double> keys, values;
    void Take(double k, double v)
    {
        keys.push_back(k);
        values.push_back(v);
    }
};

// Checks the picture Decimate gives against the data, column by column: a
// column drawn point for point shows exactly its points; a decimated column
// shows its first point, its minimum and maximum and its last point.  At
// most one neighbour outside the range on each side.
void CheckDecimation(const SeriesData& d, double x0, double x1, int columns)
{
    SCOPED_TRACE(testing::Message() << "range " << x0 << ".." << x1 << " on " << columns << " columns");
    QVector<double> keys, values;
    d.Decimate(x0, x1, columns, keys, values);
    ASSERT_EQ(keys.size(), values.size());
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    // The same column edges as the decimation: x0 + (c + 1) * dx.
    const double dx = (x1 - x0) / columns;
    auto columnOf = [&](double x) {
        if (x < x0 || x > x1)
            return -1;
        int c = std::clamp(static_cast<int>((x - x0) / dx), 0, columns - 1);
        while (c > 0 && x < x0 + c * dx)
            --c;
        while (c < columns - 1 && !(x < x0 + (c + 1) * dx))
            ++c;
        return c;
    };
    std::vector<Column> data(static_cast<std::size_t>(columns)), drawn(static_cast<std::size_t>(columns));
    std::size_t inRange = 0;
    for (std::size_t i = 0; i < d.Count(); ++i)
        if (int c = columnOf(d.X(i)); c >= 0) {
            data[static_cast<std::size_t>(c)].Take(d.X(i), d.Y(i));
            ++inRange;
        }
    int outside = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int c = columnOf(keys[i]);
        if (c < 0)
            ++outside;
        else
            drawn[static_cast<std::size_t>(c)].Take(keys[i], values[i]);
    }
    EXPECT_LE(outside, 2);
    for (int c = 0; c < columns; ++c) {
        const Column& a = data[static_cast<std::size_t>(c)];
        const Column& b = drawn[static_cast<std::size_t>(c)];
        ASSERT_EQ(a.keys.empty(), b.keys.empty()) << "column " << c;
        if (a.keys.size() == b.keys.size()) {
            ASSERT_EQ(a.keys, b.keys) << "column " << c;
            ASSERT_EQ(a.values, b.values) << "column " << c;
            continue;
        }
        ASSERT_GE(b.values.size(), 2u) << "column " << c << " of " << a.keys.size() << " points";
        ASSERT_LE(b.values.size(), 4u) << "column " << c << " of " << a.keys.size() << " points";
        // Its first and last point as they are, so the lines to the columns
        // beside it are the ones through the points, and its range.
        EXPECT_EQ(b.keys.front(), a.keys.front()) << "column " << c;
        EXPECT_EQ(b.values.front(), a.values.front()) << "column " << c;
        EXPECT_EQ(b.keys.back(), a.keys.back()) << "column " << c;
        EXPECT_EQ(b.values.back(), a.values.back()) << "column " << c;
        const auto [lo, hi] = std::minmax_element(a.values.begin(), a.values.end());
        const auto [drawnLo, drawnHi] = std::minmax_element(b.values.begin(), b.values.end());
        EXPECT_EQ(*drawnLo, *lo) << "column " << c;
        EXPECT_EQ(*drawnHi, *hi) << "column " << c;
    }
    if (inRange > 2 * static_cast<std::size_t>(columns)) {
        EXPECT_LE(keys.size(), 4 * columns + 2);
    }
}

TEST(SeriesData, DecimationKeepsEveryColumnsRange)
{
    SeriesData d;
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1);
    for (int i = 0; i < 200000; ++i)
        d.Add(i * 0.5, 12 + 3 * std::sin(i / 5000.0) + noise(rng));
    CheckDecimation(d, 0, d.X(d.Count() - 1), 937);
    CheckDecimation(d, 1234.25, 50000, 400);     // a part: with neighbours
    CheckDecimation(d, 99999.5, 99999.5, 10);   // one point
    CheckDecimation(d, 1000, 1100, 300);         // fewer points than columns: all of them
    CheckDecimation(d, 1e7, 2e7, 100);           // nothing in range but the last point
}

// Shapes a console run gives the chart: level steps, one-point spikes, hours
// without replies and replies within the same millisecond, a clock set back.
struct Shape {
    const char* name;
    double (*x)(std::size_t i, std::size_t n);
    double (*y)(std::size_t i);
};
const Shape kShapes[] = {
    {"steps", [](std::size_t i, std::size_t) { return i * 1.0; },
     [](std::size_t i) { return 10.0 + 5.0 * static_cast<double>((i / 700) % 3); }},
    {"spikes", [](std::size_t i, std::size_t) { return i * 0.1; },
     [](std::size_t i) { return i % 997 == 0 ? 30.0 : i % 1499 == 0 ? 0.0 : 13.8 + 0.01 * static_cast<double>(i % 7); }},
    {"gaps", [](std::size_t i, std::size_t n) {
         // Two hours without a reply after every quarter; every tenth reply
         // at the time of the one before.
         const std::size_t j = i - (i % 10 == 9 ? 1 : 0);
         return static_cast<double>(j) + 7200.0 * static_cast<double>(j / (n / 4));
     },
     [](std::size_t i) { return 12.0 + static_cast<double>(i % 13) / 4.0; }},
    {"clock set back", [](std::size_t i, std::size_t n) {
         // Set back by 100.5 s half way; once, a reply stamped far back.
         if (i == n / 2 + 7)
             return static_cast<double>(n / 8) + 0.5;
         return static_cast<double>(i) - (i >= n / 2 ? 100.5 : 0.0);
     },
     [](std::size_t i) { return i % 5000 == 7 ? 29.0 : 12.5 + std::sin(static_cast<double>(i) / 50.0); }},
};

TEST(SeriesData, DecimationKeepsEveryColumnsPicture)
{
    for (const std::size_t n : {1000u, 10000u, 1000000u})
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(testing::Message() << shape.name << ", " << n << " points");
            SeriesData d;
            for (std::size_t i = 0; i < n; ++i)
                d.Add(shape.x(i, n), shape.y(i));
            ASSERT_EQ(d.Count(), n);
            for (std::size_t i = 1; i < n; ++i)
                ASSERT_LE(d.X(i - 1), d.X(i)) << i;
            const double first = d.X(0), last = d.X(n - 1);
            CheckDecimation(d, first, last, 937);
            CheckDecimation(d, first, last, 7);   // columns of many blocks of blocks
            CheckDecimation(d, d.X(n / 3) + 0.05, d.X(2 * n / 3), 400);
            CheckDecimation(d, d.X(n / 4) - 1800, d.X(n / 4) + (last - first) / 50, 611);
        }
}

// The columns of one decimation carried to the next as points come in, as
// the chart redraws a growing run: after every step the same picture as
// the columns built anew from all the points.
TEST(SeriesData, ColumnsFollowTheAddedPoints)
{
    // Points added between two redraws: one reply, a few, a long hidden
    // page (more than the carried columns take), the clock set back.
    const std::size_t steps[] = {1, 1, 2, 1, 7, 1, 100, 1, 5000, 1, 3, 40000, 1, 1};
    for (const std::size_t n : {10000u, 100000u})
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(testing::Message() << shape.name << ", " << n << " points");
            std::size_t total = n;
            for (const std::size_t step : steps)
                total += step;
            SeriesData d;
            std::size_t i = 0;
            for (; i < n; ++i)
                d.Add(shape.x(i, total), shape.y(i));
            for (const std::size_t step : steps) {
                SCOPED_TRACE(testing::Message() << "after " << i << " points");
                for (const std::size_t end = i + step; i < end; ++i)
                    d.Add(shape.x(i, total), shape.y(i));
                const double first = d.X(0), last = d.X(d.Count() - 1);
                CheckDecimation(d, first, last, 937);
                SeriesData fresh;
                for (std::size_t k = 0; k < d.Count(); ++k)
                    fresh.Add(d.X(k), d.Y(k));
                QVector<double> keys, values, freshKeys, freshValues;
                d.Decimate(first, last, 937, keys, values);
                fresh.Decimate(first, last, 937, freshKeys, freshValues);
                ASSERT_EQ(keys, freshKeys);
                ASSERT_EQ(values, freshValues);
            }
        }
}

TEST(SeriesData, FewPointsAreDrawnAsTheyAre)
{
    SeriesData d;
    for (int i = 0; i < 10; ++i)
        d.Add(i, i * i);
    QVector<double> keys, values;
    d.Decimate(2, 5, 100, keys, values);
    EXPECT_EQ(keys, (QVector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(values, (QVector<double>{1, 4, 9, 16, 25, 36}));
    SeriesData empty;
    empty.Decimate(0, 1, 10, keys, values);
    EXPECT_TRUE(keys.isEmpty());
}

TEST(SeriesData, AnEarlierXIsInsertedInOrder)
{
    SeriesData d;
    for (int i = 0; i < 1000; ++i)
        d.Add(i, 1);
    d.Add(500.5, 50);   // the clock set back
    d.Add(500.5, 60);   // equal x: after the ones already there
    d.Add(-1, -5);
    d.Add(2000, 2);
    ASSERT_EQ(d.Count(), 1004u);
    for (std::size_t i = 1; i < d.Count(); ++i)
        ASSERT_LE(d.X(i - 1), d.X(i));
    EXPECT_EQ(d.Y(0), -5);
    EXPECT_EQ(d.Y(502), 50);
    EXPECT_EQ(d.Y(503), 60);
    // The min/max summaries follow the insertions.
    CheckDecimation(d, -1, 2000, 50);

    // Far back in a long series: the points behind it move across chunks,
    // and every level of summaries behind it is built anew.
    SeriesData big;
    for (int i = 0; i < 300000; ++i)
        big.Add(i, (i + 50000) % 100000);
    big.Add(10.5, -1);
    ASSERT_EQ(big.Count(), 300001u);
    EXPECT_EQ(big.Y(11), -1);
    for (int i = 11; i < 300000; ++i)
        ASSERT_EQ(big.Y(static_cast<std::size_t>(i) + 1), (i + 50000) % 100000) << i;
    CheckDecimation(big, 0, 299999, 3);
    CheckDecimation(big, 0, 299999, 937);
}

TEST(TChart, DateTimeKeyIsTheWallClockTime)
{
    EXPECT_EQ(TChart::DateTimeKey({1970, 1, 1, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(TChart::DateTimeKey({2026, 12, 14, 9, 5, 3, 250}), 1797239103.25);
    EXPECT_EQ(TChart::DateTimeKey({2026, 3, 29, 2, 30, 0, 0}) - TChart::DateTimeKey({2026, 3, 29, 1, 30, 0, 0}),
              3600.0);
}

TEST(TChart, LeftAxisLabelsThroughTheFormatter)
{
    qttest::App();
    TChart c(nullptr, "Chart1");
    c.SetLeftAxisFixed(0, 30, "##.##  ");
    QVector<double> ticks;
    QVector<QString> labels;
    c.yAxis->ticker()->generate(QCPRange(0, 30), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    ASSERT_FALSE(ticks.isEmpty());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const std::string expected = platform::FormatFloat("##.##  ", ticks[i], platform::FormatSettings::System());
        EXPECT_EQ(labels[i].toStdString(), expected);
    }
    EXPECT_TRUE(labels.contains("25  "));
}

std::string Str(const QVector<QString>& labels) { return labels.join(" | ").replace('\n', ' ').toStdString(); }

// The bottom axis as the console sets it up, at the console's chart size.
struct TimeAxisChart : qttest::AppFirst {
    testsupport::FakeClock clock{{2026, 12, 15, 9, 5, 0, 0}};
    TChart chart{nullptr, "Chart1", clock};
    platform::TChartSeries& series = chart.AddSeries("Series1", Qt::red, true);
    TimeAxisChart()
    {
        chart.resize(1006, 590);
        chart.SetBottomDateTime("hh:mm:ss\ndd.MM.yy");
    }
    QVector<QString> Labels()
    {
        chart.Redraw();
        return chart.xAxis->tickVectorLabels();
    }
};

// The machine's time zone for one test.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        if (const char* tz = std::getenv("TZ"))
            old_ = tz;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// No two labels of the time axis read the same, from one point to days,
// and each stands at the time it reads: on a whole second, and days and
// months at midnight of the axis' own time whatever the machine's zone.
TEST(TChart, TimeAxisLabelsAreAllDifferent)
{
    const LocalZone zone("Europe/Prague");
    const double t0 = TChart::DateTimeKey({2026, 7, 15, 9, 5, 0, 0});   // summer time there
    const struct {
        const char* name;
        double span;   // from the first point to the last; < 0: one point
        double start;  // of the first point, after t0
    } rows[] = {
        {"one point", -1, 0},       {"one point, 0.4 s", -1, 0.4}, {"2 s", 2, 0},     {"2 s, 0.7 s", 2, 0.7},
        {"5 s", 5, 0.25},           {"10 s", 10, 0},              {"13 s", 13, 0.5}, {"1 min", 60, 0},
        {"2.5 min", 150, 0},        {"1 h", 3600, 0},             {"7 h", 25200, 0}, {"3 days", 3 * 86400, 0},
        {"11.5 days", 1e6, 0.5},    {"100 days", 8.64e6, 0},      {"1 year", 3.1536e7, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TimeAxisChart c;
        c.series.AddXY(t0 + row.start, 12);
        if (row.span >= 0)
            c.series.AddXY(t0 + row.start + row.span, 13);
        const QVector<QString> labels = c.Labels();
        ASSERT_GE(labels.size(), 2) << Str(labels);
        QVector<QString> sorted = labels;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << Str(labels);
        const QVector<double> ticks = c.chart.xAxis->tickVector();
        const bool days = ticks[1] - ticks[0] >= 86400;
        for (const double tick : ticks)
            EXPECT_EQ(tick, days ? std::floor(tick / 86400) * 86400 : std::floor(tick)) << Str(labels);
    }
}

// Before the first point the axis shows the minute up to now.
TEST(TChart, TimeAxisBeforeTheFirstPointShowsNow)
{
    TimeAxisChart c;
    const QVector<QString> labels = c.Labels();
    const double now = TChart::DateTimeKey(c.clock.Now());
    EXPECT_EQ(c.chart.xAxis->range().lower, now - 60);
    EXPECT_EQ(c.chart.xAxis->range().upper, now);
    ASSERT_GE(labels.size(), 2);
    EXPECT_EQ(labels.back().toStdString(), "09:05:00\n15.12.26");
    c.clock.SetNow({2026, 12, 15, 10, 0, 0, 0});
    EXPECT_EQ(c.Labels().back().toStdString(), "10:00:00\n15.12.26");
}

// The pixels inside `area` that differ between two pictures.
int DifferingPixels(const QImage& a, const QImage& b, const QRect& area)
{
    int differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// What the window shows of a chart.
QImage Shown(TChart& c) { return c.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The axes the console gives its chart.
void UseConsoleAxes(TChart& c)
{
    c.SetBottomDateTime("hh:mm:ss\ndd.MM.yy");
    c.SetLeftAxisFixed(0, 30, "##.##  ");
    c.SetRightAxisFixed(0, 24);
}

// A chart filling a window, the window not shown yet.
struct ChartWindow {
    QWidget window;
    TChart* chart;

    ChartWindow(int width, int height)
    {
        qttest::App();
        window.resize(width, height);
        chart = new TChart(&window, "Chart1");
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(chart);
    }
};

// A shown chart redraws once for the points added together; a hidden chart
// not at all, until it is shown.
TEST(TChart, RedrawsOnlyWhileShown)
{
    ChartWindow w(600, 400);
    QWidget& window = w.window;
    TChart* c = w.chart;
    platform::TChartSeries& s1 = c->AddSeries("Series1", Qt::red, true);
    platform::TChartSeries& s2 = c->AddSeries("Series2", Qt::black, true);

    for (int i = 0; i < 100; ++i) {
        s1.AddXY(i, 10);
        s2.AddXY(i, 12);
    }
    qttest::RunFor(50);
    EXPECT_EQ(c->RedrawCount(), 0);
    EXPECT_TRUE(c->RedrawPending());

    window.show();
    ASSERT_TRUE(qttest::RunUntil([&] { return c->RedrawCount() >= 1 && !c->RedrawPending(); }));
    qttest::RunFor(50);
    const int afterShow = c->RedrawCount();

    s1.AddXY(100, 11);
    s2.AddXY(100, 13);
    EXPECT_EQ(c->RedrawCount(), afterShow);   // not inside the add
    ASSERT_TRUE(qttest::RunUntil([&] { return c->RedrawCount() > afterShow; }));
    qttest::RunFor(50);
    EXPECT_EQ(c->RedrawCount(), afterShow + 1);
    EXPECT_EQ(c->xAxis->range().lower, 0);
    EXPECT_EQ(c->xAxis->range().upper, 100);
    EXPECT_EQ(s1.Graph()->dataCount(), 101);

    window.hide();
    s1.AddXY(101, 11);
    qttest::RunFor(50);
    EXPECT_EQ(c->RedrawCount(), afterShow + 1);
}

// What the window shows is the chart's own picture, drawn once onto the
// background: the same pixels as the chart exported as an image.
TEST(TChart, TheWindowShowsTheChartsPicture)
{
    ChartWindow w(1000, 560);
    TChart* c = w.chart;
    UseConsoleAxes(*c);
    const QColor colours[] = {Qt::red, Qt::black, Qt::yellow};
    std::vector<platform::TChartSeries*> series;
    for (const QColor& colour : colours)
        series.push_back(&c->AddSeries("Series", colour, true));
    const double t0 = TChart::DateTimeKey({2026, 12, 14, 8, 0, 0, 0});
    for (int i = 0; i < 5000; ++i)
        for (std::size_t s = 0; s < series.size(); ++s)
            series[s]->AddXY(t0 + i, 6.0 * static_cast<double>(s + 1) + 4 * std::sin(i / (300.0 + 50.0 * static_cast<double>(s))));
    w.window.show();
    ASSERT_TRUE(qttest::RunUntil([&] { return c->RedrawCount() >= 1 && !c->RedrawPending(); }));

    const QImage shown = Shown(*c);
    const QImage picture = c->toPixmap(c->width(), c->height()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), picture.size());
    // The export draws the tick labels uncached; the plot area, lines and
    // grid, must match to the pixel.
    const QRect area = c->axisRect()->rect();
    EXPECT_EQ(DifferingPixels(shown, picture, area), 0) << "of " << area.width() * area.height() << " pixels";
}

// What the window shows after it is first shown and after every resize,
// with no new point: the picture of a redraw for the size it has, not of
// columns made for the size before (spikes then show twice, 2 px apart).
TEST(TChart, TheWindowShowsARedrawsPictureAfterAResize)
{
    ChartWindow w(1000, 560);
    TChart* c = w.chart;
    UseConsoleAxes(*c);
    platform::TChartSeries& mains = c->AddSeries("Series1", Qt::red, true);
    platform::TChartSeries& battery = c->AddSeries("Series2", Qt::black, true);
    const double t0 = TChart::DateTimeKey({2026, 12, 14, 8, 0, 0, 0});
    for (int i = 0; i < 40000; ++i) {
        mains.AddXY(t0 + i, 13.8 + std::sin(i / 900.0) + (i % 613 == 0 ? 8 : 0));
        battery.AddXY(t0 + i, 12.5 - i / 40000.0 - (i % 1201 == 0 ? 6 : 0));
    }
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QImage shown = Shown(*c);
        const QRect area = c->axisRect()->rect();
        c->Redraw();
        ASSERT_EQ(c->axisRect()->rect(), area);
        EXPECT_EQ(DifferingPixels(shown, Shown(*c), area), 0) << "of " << area.width() * area.height() << " pixels";
    };
    w.window.show();
    ASSERT_TRUE(qttest::RunUntil([&] { return c->RedrawCount() >= 1 && !c->RedrawPending(); }));
    check("first showing");
    const QSize sizes[] = {{1300, 600}, {1301, 600}, {640, 480}, {1006, 590}, {400, 900}};
    for (const QSize& size : sizes) {
        const int before = c->RedrawCount();
        w.window.resize(size);
        ASSERT_TRUE(qttest::RunUntil([&] { return c->size() == size && c->RedrawCount() > before && !c->RedrawPending(); }));
        check(qPrintable(QStringLiteral("resized to %1x%2").arg(size.width()).arg(size.height())));
    }
}

// Across a gap in time the line runs from the last point before it to the
// first after it, as the plain library draws the same points one by one,
// also when the column at the gap holds a spike.
TEST(TChart, TheLineAcrossAGapLeavesFromTheLastPoint)
{
    const struct {
        const char* name;
        double spikeAt;          // seconds from the start; the gap is from 3000 to 12000
        double levelAfterSpike;  // from the spike on
    } rows[] = {
        {"spike just before the gap", 2995, 14},
        {"spike just after the gap", 12004, 14},
        {"spike just after the gap, the line lower after it", 12004, 13},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qttest::App();
        TChart chart(nullptr, "Chart1");
        TChart* c = &chart;
        QCustomPlot plain;
        for (QWidget* p : {static_cast<QWidget*>(c), static_cast<QWidget*>(&plain)})
            p->resize(1000, 560);
        for (QCustomPlot* p : {static_cast<QCustomPlot*>(c), &plain})
            p->yAxis->setRange(0, 30);
        platform::TChartSeries& s = c->AddSeries("Series1", Qt::red, false);
        QCPGraph* g = plain.addGraph();
        g->setPen(QPen(Qt::red));
        g->setAdaptiveSampling(false);
        for (const double start : {0.0, 12000.0})
            for (int i = 0; i < 3000; ++i) {
                const double x = start + i;
                const double y = x == row.spikeAt ? 22 : x > row.spikeAt ? row.levelAfterSpike : 14;
                s.AddXY(x, y);
                g->addData(x, y);
            }
        c->Redraw();
        plain.xAxis->setRange(c->xAxis->range());
        plain.setViewport(plain.rect());   // hidden: no resize event sets it
        plain.replot();
        ASSERT_GT(s.Count(), 2u * static_cast<unsigned>(c->axisRect()->width()));   // drawn from its columns
        ASSERT_EQ(plain.axisRect()->rect(), c->axisRect()->rect());
        // The pixel columns between the last point before the gap and the
        // first after it.
        const QRect area = c->axisRect()->rect();
        const int left = static_cast<int>(std::ceil(c->xAxis->coordToPixel(2999))) + 1;
        const int right = static_cast<int>(std::floor(c->xAxis->coordToPixel(12000))) - 1;
        ASSERT_LT(left, right);
        const QRect gap(left, area.top(), right - left + 1, area.height());
        const QImage ours = c->toPixmap(c->width(), c->height()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage theirs = plain.toPixmap(c->width(), c->height()).toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(DifferingPixels(ours, theirs, gap), 0) << "of " << gap.width() * gap.height() << " pixels in the gap";
    }
}

TEST(TChart, ALongRunIsDrawnFromItsColumns)
{
    qttest::App();
    TChart c(nullptr, "Chart1");
    c.resize(1000, 560);
    UseConsoleAxes(c);
    platform::TChartSeries& mains = c.AddSeries("Series1", Qt::red, true);
    platform::TChartSeries& battery = c.AddSeries("Series2", Qt::black, true);
    const double t0 = TChart::DateTimeKey({2026, 12, 14, 0, 0, 0, 0});
    for (int i = 0; i < 300000; ++i) {
        mains.AddXY(t0 + i * 0.25, 13.8 + std::sin(i / 3000.0) + (i % 997 == 0 ? 5 : 0));
        battery.AddXY(t0 + i * 0.25, 12.5 - (i / 300000.0));
    }
    c.Redraw();
    EXPECT_LE(mains.Graph()->dataCount(), 4 * c.axisRect()->width() + 2);
    EXPECT_GT(mains.Graph()->dataCount(), 500);
    EXPECT_TRUE(c.toPixmap(1000, 560).save(KELVORA_BINARY_DIR "/chart-long-run.png"));
}

} // namespace
