#pragma once
// A chart with line series whose points are only ever added, for long runs:
// every point is kept (about 18 bytes per point), and a redraw draws at most
// the first and last point, the minimum and the maximum of each pixel column
// of the visible range, found from summaries of blocks of points, so its cost
// does not grow with the number of points.  The chart redraws only while it is shown: points added
// while it is hidden are drawn when it is shown.
#include <QColor>
#include <QVector>
#include <memory>
#include <string>
#include <vector>

#include <qcustomplot.h>

#include "platform/Clock.h"
#include "platform/SeriesData.h"

namespace platform {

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
    // The pixel columns of the plot area as last laid out.
    int PlotColumns() const;
    // Every series for the axis' range on the plot area's columns.
    void Decimate();
    void ScheduleRedraw();

    Clock& clock_;
    std::vector<std::unique_ptr<TChartSeries>> series_;
    bool dirty_ = false;
    bool scheduled_ = false;
    int redraws_ = 0;
    int columns_ = 0;   // of the last decimation; 0 before the first
};

} // namespace platform
