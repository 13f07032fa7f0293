#include "platform/Chart.h"

#include <QDate>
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

} // namespace

// ---- SeriesData ------------------------------------------------------------

void SeriesData::Add(double x, double y)
{
    if (points_.empty() || x >= points_.back().x) {
        points_.push_back({x, y});
        if ((points_.size() - 1) % kBlock == 0) {
            blocks_.push_back({y, y});
        } else {
            MinMax& b = blocks_.back();
            b.min = std::min(b.min, y);
            b.max = std::max(b.max, y);
        }
        return;
    }
    const auto at = std::upper_bound(points_.begin(), points_.end(), x,
                                     [](double v, const Point& p) { return v < p.x; });
    const std::size_t pos = static_cast<std::size_t>(at - points_.begin());
    points_.insert(at, {x, y});
    Summarise(pos / kBlock);
}

void SeriesData::Summarise(std::size_t fromBlock)
{
    const std::size_t n = points_.size();
    blocks_.resize((n + kBlock - 1) / kBlock);
    for (std::size_t b = fromBlock; b < blocks_.size(); ++b) {
        const std::size_t end = std::min(n, (b + 1) * kBlock);
        MinMax m{points_[b * kBlock].y, points_[b * kBlock].y};
        for (std::size_t i = b * kBlock + 1; i < end; ++i) {
            m.min = std::min(m.min, points_[i].y);
            m.max = std::max(m.max, points_[i].y);
        }
        blocks_[b] = m;
    }
}

SeriesData::MinMax SeriesData::RangeMinMax(std::size_t from, std::size_t to) const
{
    MinMax m{points_[from].y, points_[from].y};
    auto take = [&m](double lo, double hi) {
        m.min = std::min(m.min, lo);
        m.max = std::max(m.max, hi);
    };
    std::size_t i = from;
    for (; i < to && i % kBlock != 0; ++i)
        take(points_[i].y, points_[i].y);
    for (; i + kBlock <= to; i += kBlock)
        take(blocks_[i / kBlock].min, blocks_[i / kBlock].max);
    for (; i < to; ++i)
        take(points_[i].y, points_[i].y);
    return m;
}

std::size_t SeriesData::LowerBound(double x, std::size_t from, std::size_t to) const
{
    const auto first = points_.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = points_.begin() + static_cast<std::ptrdiff_t>(to);
    const auto it = std::lower_bound(first, last, x, [](const Point& p, double v) { return p.x < v; });
    return static_cast<std::size_t>(it - points_.begin());
}

void SeriesData::Decimate(double x0, double x1, int columns, QVector<double>& keys, QVector<double>& values) const
{
    keys.clear();
    values.clear();
    const std::size_t n = points_.size();
    if (n == 0 || columns < 1 || !(x1 >= x0))
        return;
    auto push = [&](double k, double v) {
        keys.push_back(k);
        values.push_back(v);
    };
    const std::size_t a = LowerBound(x0, 0, n);
    const std::size_t b = LowerBound(std::nextafter(x1, std::numeric_limits<double>::infinity()), a, n);
    const std::size_t from = a > 0 ? a - 1 : 0;
    const std::size_t to = b < n ? b + 1 : n;
    if (to - from <= 2 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = from; i < to; ++i)
            push(points_[i].x, points_[i].y);
        return;
    }
    if (from < a)
        push(points_[from].x, points_[from].y);
    const double dx = (x1 - x0) / columns;
    std::size_t i = a;
    for (int c = 0; c < columns && i < b; ++c) {
        const std::size_t j = c == columns - 1 ? b : LowerBound(x0 + (c + 1) * dx, i, b);
        if (j - i <= 2) {
            for (std::size_t k = i; k < j; ++k)
                push(points_[k].x, points_[k].y);
        } else {
            const MinMax m = RangeMinMax(i, j);
            const double xc = x0 + (c + 0.5) * dx;
            // In the order the line runs, so the column joins its neighbours.
            if (points_[i].y <= points_[j - 1].y) {
                push(xc, m.min);
                push(xc, m.max);
            } else {
                push(xc, m.max);
                push(xc, m.min);
            }
        }
        i = j;
    }
    if (b < to)
        push(points_[b].x, points_[b].y);
}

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

TChart::TChart(QWidget* parent, const char* name) : QCustomPlot(parent)
{
    setObjectName(QString::fromLatin1(name));
    legend->setVisible(false);
    setPlottingHints(plottingHints() | QCP::phFastPolylines);
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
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
    QSharedPointer<QCPAxisTickerDateTime> t(new QCPAxisTickerDateTime);
    t->setDateTimeFormat(format);
    t->setDateTimeSpec(Qt::UTC);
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
        lo = xAxis->range().lower;
        hi = xAxis->range().upper;
    } else if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    xAxis->setRange(lo, hi);
    int columns = axisRect()->width();
    if (columns <= 0 || columns > width())
        columns = std::max(1, width());
    QVector<double> keys, values;
    for (const auto& s : series_) {
        s->Data().Decimate(lo, hi, columns, keys, values);
        s->Graph()->setData(keys, values, true);
    }
    replot(rpImmediateRefresh);
    ++redraws_;
    dirty_ = false;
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

void TChart::showEvent(QShowEvent* event)
{
    QCustomPlot::showEvent(event);
    if (dirty_)
        Redraw();
}

void TChart::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    dirty_ = true;
    ScheduleRedraw();
}

} // namespace platform
