#pragma once
// A chart with line series whose points are only ever added, for long runs:
// every point is kept (about 16 bytes per point), and a redraw draws at most
// the minimum and maximum of each pixel column of the visible range, so its
// cost hardly grows with the number of points.  The chart redraws only while
// it is shown: points added while it is hidden are drawn when it is shown.
#include <QColor>
#include <QVector>
#include <cstddef>
#include <deque>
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
    void Add(double x, double y);
    std::size_t Count() const { return points_.size(); }
    double X(std::size_t i) const { return points_[i].x; }
    double Y(std::size_t i) const { return points_[i].y; }

    // The points to draw for [x0, x1] on `columns` pixel columns: every point
    // when there are few, otherwise per column its minimum and maximum at
    // the column's centre; one neighbour outside the range on each side.
    void Decimate(double x0, double x1, int columns, QVector<double>& keys, QVector<double>& values) const;

private:
    struct Point {
        double x, y;
    };
    struct MinMax {
        double min, max;
    };
    static constexpr std::size_t kBlock = 64;   // points per min/max summary

    void Summarise(std::size_t fromBlock);
    MinMax RangeMinMax(std::size_t from, std::size_t to) const;   // [from, to), non-empty
    std::size_t LowerBound(double x, std::size_t from, std::size_t to) const;

    std::deque<Point> points_;    // blocks of 512 bytes: no reallocation, no doubling
    std::vector<MinMax> blocks_;  // per kBlock points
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
    TChart(QWidget* parent, const char* name);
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
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ScheduleRedraw();

    std::vector<std::unique_ptr<TChartSeries>> series_;
    bool dirty_ = false;
    bool scheduled_ = false;
    int redraws_ = 0;
};

} // namespace platform
