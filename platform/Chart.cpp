#include "platform/Chart.h"

#include <QDate>
#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Cp1250.h"
#include "platform/FloatFormat.h"

namespace platform {

namespace {

// Tick labels through the float formatter of the system's texts.
class FormatTicker : public QCPAxisTicker {
public:
    explicit FormatTicker(std::string format) : format_(std::move(format)) {}

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        // A tick that should be 0 may come out as -1e-16.
        if (std::fabs(tick) < 1e-12)
            tick = 0;
        return FromCp1250(FormatFloat(format_, tick, FormatSettings::System()));
    }

private:
    std::string format_;
};

// Date-time labels that read exactly the time of their tick.  The labels show
// whole seconds, so a step is never below a second nor of two and a half
// seconds or minutes (labels would repeat or read another time than their
// tick's).  The keys are wall-clock times counted as UTC, so days and months
// are laid out in UTC too, never in the machine's time zone: a tick of a day
// stays at midnight across daylight-saving changes.
class TimeTicker : public QCPAxisTickerDateTime {
public:
    TimeTicker() { setDateTimeSpec(Qt::UTC); }

protected:
    static constexpr double kDay = 86400;
    static constexpr double kMonth = kDay * 30.4375;   // on average

    double getTickStep(const QCPRange& range) override
    {
        // The base chooses steps of a day and more and how to place them.
        const double step = QCPAxisTickerDateTime::getTickStep(range);
        if (step >= kDay - 1)
            return step;
        static const QVector<double> kSteps = {1,    2,    5,    10,   15,    30,    60,    120,  300,
                                               600,  900,  1800, 3600, 7200, 10800, 21600, 43200};
        return pickClosest(range.size() / (mTickCount + 1e-10), kSteps);
    }

    QVector<double> createTickVector(double step, const QCPRange& range) override
    {
        if (mDateStrategy != dsUniformDayInMonth)
            return QCPAxisTicker::createTickVector(step, range);   // whole seconds, whole days
        // The first of every n-th month, counted from January 1970.
        const int months = std::max(1, qRound(step / kMonth));
        const QDate epoch(1970, 1, 1);
        const QDate lower = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(range.lower)) * 1000, Qt::UTC).date();
        int index = (lower.year() - 1970) * 12 + lower.month() - 1;
        index -= ((index % months) + months) % months;
        QVector<double> ticks;
        for (;; index += months) {
            const QDate d = epoch.addMonths(index);
            ticks.push_back(static_cast<double>(epoch.daysTo(d)) * kDay);
            if (ticks.back() > range.upper)
                break;
        }
        return ticks;
    }
};

} // namespace

// ---- TChartSeries ----------------------------------------------------------

TChartSeries::TChartSeries(TChart& chart, QCPGraph* graph, std::string name, bool xDateTime)
    : chart_(chart), graph_(graph), name_(std::move(name)), xDateTime_(xDateTime)
{
}

QColor TChartSeries::Color() const { return graph_->pen().color(); }

void TChartSeries::AddXY(double x, double y)
{
    data_.Add(x, y);
    chart_.PointsAdded();
}

// ---- TChart ----------------------------------------------------------------

TChart::TChart(QWidget* parent, const char* name, Clock& clock) : QCustomPlot(parent), clock_(clock)
{
    setObjectName(QString::fromLatin1(name));
    legend->setVisible(false);
    // No fast-polyline hint: with at most four points a column the lines are
    // drawn as one polyline per series, which is quicker here than a line
    // per segment and paints the same pixels.
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    // Every drawing lays the chart out first; when that gives the plot area
    // another width than the columns were made for (after a resize, at the
    // first showing), the columns are made again before anything is drawn.
    connect(this, &QCustomPlot::afterLayout, this, [this] {
        if (columns_ > 0 && PlotColumns() != columns_)
            Decimate();
    });
}

TChart::~TChart() = default;

TChartSeries& TChart::AddSeries(const char* name, const QColor& color, bool xDateTime)
{
    QCPGraph* g = addGraph(xAxis, yAxis);
    g->setName(QString::fromLatin1(name));
    g->setPen(QPen(color));
    g->setLineStyle(QCPGraph::lsLine);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    g->setAdaptiveSampling(false);   // the series hands over what is to be drawn
    series_.push_back(std::make_unique<TChartSeries>(*this, g, name, xDateTime));
    return *series_.back();
}

void TChart::SetBottomDateTime(const QString& format)
{
    QSharedPointer<QCPAxisTickerDateTime> t(new TimeTicker);
    t->setDateTimeFormat(format);
    xAxis->setTicker(t);
}

void TChart::SetLeftAxisFixed(double min, double max, const std::string& format)
{
    yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new FormatTicker(format)));
    yAxis->setRange(min, max);
}

void TChart::SetRightAxisFixed(double min, double max)
{
    yAxis2->setVisible(true);
    yAxis2->setRange(min, max);
}

double TChart::DateTimeKey(const DateTime& t)
{
    const qint64 days = QDate(t.year, t.month, t.day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return static_cast<double>(days) * 86400.0 + t.hour * 3600.0 + t.minute * 60.0 + t.second +
           t.msec / 1000.0;
}

void TChart::Redraw()
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const auto& s : series_) {
        const SeriesData& d = s->Data();
        if (d.Count() == 0)
            continue;
        lo = std::min(lo, d.X(0));
        hi = std::max(hi, d.X(d.Count() - 1));
    }
    if (lo > hi) {
        // No point yet: the minute up to now, where the first one will come.
        hi = DateTimeKey(clock_.Now());
        lo = hi - 60;
    } else if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    xAxis->setRange(lo, hi);
    if (isVisible()) {
        Decimate();
        repaint();
    } else {
        // No resize event sets the viewport of a chart not shown.
        setViewport(rect());
        updateLayout();   // its ticks and margins; drawn once it is shown
        Decimate();
    }
    ++redraws_;
    dirty_ = false;
}

int TChart::PlotColumns() const
{
    const int columns = axisRect()->width();
    return columns > 0 && columns <= width() ? columns : std::max(1, width());
}

void TChart::Decimate()
{
    columns_ = PlotColumns();
    const QCPRange range = xAxis->range();
    QVector<double> keys, values;
    for (const auto& s : series_) {
        s->Data().Decimate(range.lower, range.upper, columns_, keys, values);
        s->Graph()->setData(keys, values, true);
    }
}

void TChart::PointsAdded()
{
    dirty_ = true;
    ScheduleRedraw();
}

void TChart::ScheduleRedraw()
{
    if (scheduled_ || !isVisible())
        return;
    // One redraw for all the points a reply adds.
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && isVisible())
            Redraw();
    });
}

void TChart::paintEvent(QPaintEvent*)
{
    QCPPainter painter(this);
    if (!painter.isActive())
        return;
    if (mBackgroundBrush.style() != Qt::NoBrush)
        painter.fillRect(mViewport, mBackgroundBrush);
    draw(&painter);   // lays the chart out for its size, then every layer
}

void TChart::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (dirty_)
        Redraw();
}

void TChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setViewport(rect());   // no replot into the buffer: the redraw paints
    dirty_ = true;
    ScheduleRedraw();
}

} // namespace platform
