#pragma once
// A chart with line series whose points are only ever added, for long runs:
// every point is kept (about 18 bytes per point), and a redraw draws at most
// the minimum and maximum of each pixel column of the visible range, found
// from summaries of blocks of points, so its cost does not grow with the
// number of points.  The chart redraws only while it is shown: points added
// while it is hidden are drawn when it is shown.
#include <QColor>
#include <QVector>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "platform/Clock.h"

namespace platform {

// The points of one series, x ascending.
class SeriesData {
public:
    // Appends, or inserts after the points with x <= the new x when x is
    // smaller than the last one (a clock set back), so x stays ascending.
    // An append costs O(1) amortised; an insertion moves the points after
    // it and rebuilds their summaries.
    void Add(double x, double y);
    std::size_t Count() const { return count_; }
    double X(std::size_t i) const { return At(i).x; }
    double Y(std::size_t i) const { return At(i).y; }

    // The points to draw for [x0, x1] on `columns` pixel columns: every point
    // when there are few, otherwise per column its minimum and maximum at
    // the column's centre, in the order the line runs from the column's
    // first point to its last; one neighbour outside the range on each side.
    void Decimate(double x0, double x1, int columns, QVector<double>& keys, QVector<double>& values) const;

private:
    struct Point {
        double x, y;
    };
    // The points below one entry: its last x (to find where an x falls) and
    // the range of its y.
    struct Summary {
        double lastX, min, max;
    };
    struct MinMax {
        double min, max;
    };
    // Entries per summary at every level: level k sums up kFan^(k+1) points.
    // A column reads at most about 2 * kFan entries a level at its edges.
    static constexpr std::size_t kFan = 16;
    // Points per allocation: storage grows without copying or doubling.
    static constexpr std::size_t kChunk = std::size_t{1} << 15;
    static_assert(kChunk % kFan == 0, "a block of points never spans two chunks");

    const Point& At(std::size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    Point& At(std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
    void Append(double x, double y);
    void Insert(std::size_t at, double x, double y);
    void Resummarise(std::size_t from);   // every summary of the points from `from` on
    // The first index >= from whose x is >= x, or Count().
    std::size_t LowerBound(double x, std::size_t from) const;
    // Within one block of points: [from, to) in one chunk.
    std::size_t LowerBoundInBlock(double x, std::size_t from, std::size_t to) const;
    void Prefetch(std::size_t i) const;

    std::vector<std::unique_ptr<Point[]>> chunks_;
    std::size_t count_ = 0;
    // levels_[k][e] sums up the points [e * kFan^(k+1), (e + 1) * kFan^(k+1));
    // there is a level above each level of more than one entry.
    std::vector<std::vector<Summary>> levels_;
};

class TChart;

class TChartSeries {
public:
    TChartSeries(TChart& chart, QCPGraph* graph, std::string name, bool xDateTime);

    const std::string& Name() const { return name_; }
    bool XDateTime() const { return xDateTime_; }
    QColor Color() const;
    // The add-point operation: the point is kept and drawn with the others.
    void AddXY(double x, double y);
    std::size_t Count() const { return data_.Count(); }
    const SeriesData& Data() const { return data_; }
    QCPGraph* Graph() const { return graph_; }

private:
    TChart& chart_;
    QCPGraph* graph_;
    std::string name_;
    bool xDateTime_;
    SeriesData data_;
};

class TChart : public QCustomPlot {
    Q_OBJECT
public:
    // The clock gives the time axis its range before the first point.
    TChart(QWidget* parent, const char* name, Clock& clock = SystemClock());
    ~TChart() override;

    TChartSeries& AddSeries(const char* name, const QColor& color, bool xDateTime);
    int SeriesCount() const { return static_cast<int>(series_.size()); }
    TChartSeries& Series(int i) const { return *series_.at(static_cast<std::size_t>(i)); }

    // Bottom axis: date-time labels in a Qt date-time format ('\n' breaks
    // the label into lines); the range follows the points.
    void SetBottomDateTime(const QString& format);
    // Left axis fixed to [min, max], labels through FormatFloat(format).
    void SetLeftAxisFixed(double min, double max, const std::string& format);
    // Right axis shown and fixed to [min, max], no series on it.
    void SetRightAxisFixed(double min, double max);

    // Decimates every series for the current width and draws now.
    void Redraw();
    // Redraws done so far (tests check that a hidden chart does no work).
    int RedrawCount() const { return redraws_; }
    bool RedrawPending() const { return dirty_; }

    // The x value of a local date and time: its wall-clock time in seconds,
    // counted as if it were UTC, so labels show it unchanged whatever the
    // time zone and its daylight-saving changes.
    static double DateTimeKey(const DateTime& t);

    void PointsAdded();   // called by the series

protected:
    // The chart is drawn straight onto the window, not first into the
    // library's buffer and then composed over the background: that buffer
    // costs a clear and a blend of the whole chart at every redraw.
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleRedraw();

    Clock& clock_;
    std::vector<std::unique_ptr<TChartSeries>> series_;
    bool dirty_ = false;
    bool scheduled_ = false;
    int redraws_ = 0;
};

} // namespace platform
