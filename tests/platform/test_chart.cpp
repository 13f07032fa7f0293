#include "platform/Chart.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/FloatFormat.h"
#include "tests/platform/QtTestApp.h"

using platform::SeriesData;
using platform::TChart;

namespace {

struct Column {
    double lo, hi;   // value range of the points drawn, or of the data, in the column
    int n = 0;
};

// Per pixel column of [x0, x1]: the value range of the data points, and of
// the points Decimate hands over for drawing.
void CheckDecimation(const SeriesData& d, double x0, double x1, int columns)
{
    QVector<double> keys, values;
    d.Decimate(x0, x1, columns, keys, values);
    ASSERT_EQ(keys.size(), values.size());
    ASSERT_TRUE(std::is_sorted(keys.begin(), keys.end()));

    const double dx = (x1 - x0) / columns;
    auto columnOf = [&](double x) {
        if (x < x0 || x > x1)
            return -1;
        int c = 0;
        while (c < columns - 1 && !(x < x0 + (c + 1) * dx))
            ++c;
        return c;
    };
    std::vector<Column> data(static_cast<std::size_t>(columns)), drawn(static_cast<std::size_t>(columns));
    auto take = [](Column& col, double v) {
        col.lo = col.n ? std::min(col.lo, v) : v;
        col.hi = col.n ? std::max(col.hi, v) : v;
        ++col.n;
    };
    std::size_t inRange = 0;
    for (std::size_t i = 0; i < d.Count(); ++i)
        if (int c = columnOf(d.X(i)); c >= 0) {
            take(data[static_cast<std::size_t>(c)], d.Y(i));
            ++inRange;
        }
    int outside = 0;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int c = columnOf(keys[i]);
        if (c < 0)
            ++outside;
        else
            take(drawn[static_cast<std::size_t>(c)], values[i]);
    }
    EXPECT_LE(outside, 2);   // one neighbour on each side at most
    for (int c = 0; c < columns; ++c) {
        const Column& a = data[static_cast<std::size_t>(c)];
        const Column& b = drawn[static_cast<std::size_t>(c)];
        ASSERT_EQ(a.n > 0, b.n > 0) << "column " << c;
        if (a.n == 0)
            continue;
        EXPECT_EQ(a.lo, b.lo) << "column " << c;
        EXPECT_EQ(a.hi, b.hi) << "column " << c;
        EXPECT_LE(b.n, std::max(a.n, 2)) << "column " << c;
    }
    if (inRange > 2 * static_cast<std::size_t>(columns)) {
        EXPECT_LE(keys.size(), 2 * columns + 2);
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

// A shown chart redraws once for the points added together; a hidden chart
// not at all, until it is shown.
TEST(TChart, RedrawsOnlyWhileShown)
{
    qttest::App();
    QWidget window;
    window.resize(600, 400);
    auto* c = new TChart(&window, "Chart1");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(c);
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

TEST(TChart, ALongRunIsDrawnFromItsColumns)
{
    qttest::App();
    TChart c(nullptr, "Chart1");
    c.resize(1000, 560);
    c.SetBottomDateTime("hh:mm:ss\ndd.MM.yy");
    c.SetLeftAxisFixed(0, 30, "##.##  ");
    c.SetRightAxisFixed(0, 24);
    platform::TChartSeries& mains = c.AddSeries("Series1", Qt::red, true);
    platform::TChartSeries& battery = c.AddSeries("Series2", Qt::black, true);
    const double t0 = TChart::DateTimeKey({2026, 12, 14, 0, 0, 0, 0});
    for (int i = 0; i < 300000; ++i) {
        mains.AddXY(t0 + i * 0.25, 13.8 + std::sin(i / 3000.0) + (i % 997 == 0 ? 5 : 0));
        battery.AddXY(t0 + i * 0.25, 12.5 - (i / 300000.0));
    }
    c.Redraw();
    EXPECT_LE(mains.Graph()->dataCount(), 2 * 1000 + 2);
    EXPECT_GT(mains.Graph()->dataCount(), 500);
    EXPECT_TRUE(c.toPixmap(1000, 560).save(KELVORA_BINARY_DIR "/chart-long-run.png"));
}

} // namespace
