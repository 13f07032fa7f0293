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

// ---- SeriesData ------------------------------------------------------------

namespace {

template <class Summaries>
std::size_t FirstReaching(const Summaries& level, double x, std::size_t from, std::size_t to)
{
    const auto first = level.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = level.begin() + static_cast<std::ptrdiff_t>(to);
    const auto it = std::partition_point(first, last, [x](const auto& s) { return s.lastX < x; });
    return static_cast<std::size_t>(it - level.begin());
}

} // namespace

void SeriesData::Add(double x, double y)
{
    if (count_ == 0 || x >= At(count_ - 1).x) {
        Append(x, y);
        return;
    }
    // After the points with the same x, like an append at that time.
    Insert(LowerBound(std::nextafter(x, std::numeric_limits<double>::infinity()), 0), x, y);
}

void SeriesData::Append(double x, double y)
{
    if (count_ % kChunk == 0)
        chunks_.push_back(std::make_unique_for_overwrite<Point[]>(kChunk));
    const std::size_t i = count_++;
    At(i) = {x, y};
    if (levels_.empty())
        levels_.emplace_back();
    // The new point ends the last entry of every level.
    for (std::size_t k = 0, span = kFan;; ++k, span *= kFan) {
        std::vector<Summary>& level = levels_[k];
        const std::size_t e = i / span;
        if (e == level.size()) {
            // Grown by half, not doubled: the room the summaries keep spare
            // stays small against the points.
            if (level.size() == level.capacity())
                level.reserve(level.size() + level.size() / 2 + kFan);
            level.push_back({x, y, y});
        } else {
            Summary& s = level[e];
            s.lastX = x;
            s.min = std::min(s.min, y);
            s.max = std::max(s.max, y);
        }
        if (level.size() == 1)
            break;
        if (k + 1 == levels_.size()) {
            // The second entry of the top level: a level above it, whose
            // first entry sums up both.
            const Summary top{level[1].lastX, std::min(level[0].min, level[1].min),
                              std::max(level[0].max, level[1].max)};
            levels_.push_back({top});
            break;
        }
    }
}

void SeriesData::Insert(std::size_t at, double x, double y)
{
    const Point last = At(count_ - 1);
    Append(last.x, last.y);   // room at the end
    for (std::size_t i = count_ - 2; i > at; --i)
        At(i) = At(i - 1);
    At(at) = {x, y};
    Resummarise(at);
}

void SeriesData::Resummarise(std::size_t from)
{
    // Level 0 from the points, every level above from the one below.
    std::size_t below = count_;
    std::size_t first = from / kFan;
    for (std::size_t k = 0;; ++k) {
        if (k == levels_.size())
            levels_.emplace_back();
        std::vector<Summary>& level = levels_[k];
        level.resize((below + kFan - 1) / kFan);
        for (std::size_t e = first; e < level.size(); ++e) {
            const std::size_t a = e * kFan, b = std::min(below, a + kFan);
            Summary s{};
            if (k == 0) {
                s = {At(b - 1).x, At(a).y, At(a).y};
                for (std::size_t i = a + 1; i < b; ++i) {
                    s.min = std::min(s.min, At(i).y);
                    s.max = std::max(s.max, At(i).y);
                }
            } else {
                const std::vector<Summary>& lower = levels_[k - 1];
                s = {lower[b - 1].lastX, lower[a].min, lower[a].max};
                for (std::size_t i = a + 1; i < b; ++i) {
                    s.min = std::min(s.min, lower[i].min);
                    s.max = std::max(s.max, lower[i].max);
                }
            }
            level[e] = s;
        }
        if (level.size() == 1)
            break;
        below = level.size();
        first /= kFan;
    }
}

std::size_t SeriesData::LowerBoundInBlock(double x, std::size_t from, std::size_t to) const
{
    const Point* const p = &At(from);
    const Point* const it =
        std::partition_point(p, p + (to - from), [x](const Point& q) { return q.x < x; });
    return from + static_cast<std::size_t>(it - p);
}

std::size_t SeriesData::LowerBound(double x, std::size_t from) const
{
    if (from >= count_)
        return count_;
    std::size_t e = from / kFan;
    if (levels_[0][e].lastX >= x)
        return LowerBoundInBlock(x, from, std::min(count_, (e + 1) * kFan));
    // Up from the block of `from` until a later entry reaches x: the search
    // costs what the distance it goes needs, not what the series holds.
    std::size_t k = 0;
    for (;; ++k) {
        const std::vector<Summary>& level = levels_[k];
        const std::size_t end = std::min(level.size(), (e / kFan + 1) * kFan);
        const std::size_t f = FirstReaching(level, x, e + 1, end);
        if (f < end) {
            e = f;
            break;
        }
        if (k + 1 == levels_.size())
            return count_;
        e /= kFan;
    }
    // Down again into the first entry below it that reaches x.
    while (k > 0) {
        const std::vector<Summary>& level = levels_[--k];
        const std::size_t a = e * kFan;
        e = FirstReaching(level, x, a, std::min(level.size(), a + kFan));
    }
    return LowerBoundInBlock(x, e * kFan, std::min(count_, (e + 1) * kFan));
}

void SeriesData::Prefetch(std::size_t i) const
{
    // What the sweep reads at an edge near point i: its block of points and,
    // at every level, the group of entries around it.
    if (i >= count_)
        return;
    constexpr std::size_t kLine = 64;
    const char* block = reinterpret_cast<const char*>(&At(i - i % kFan));
    for (std::size_t b = 0; b < kFan * sizeof(Point); b += kLine)
        __builtin_prefetch(block + b);
    std::size_t e = i / kFan;
    for (const std::vector<Summary>& level : levels_) {
        const std::size_t g = e - e % kFan;
        const char* group = reinterpret_cast<const char*>(level.data() + g);
        const std::size_t bytes = std::min(kFan, level.size() - g) * sizeof(Summary);
        for (std::size_t b = 0; b < bytes; b += kLine)
            __builtin_prefetch(group + b);
        e /= kFan;
    }
}

void SeriesData::Decimate(double x0, double x1, int columns, QVector<double>& keys, QVector<double>& values) const
{
    keys.clear();
    values.clear();
    const std::size_t n = count_;
    if (n == 0 || columns < 1 || !(x1 >= x0))
        return;
    auto push = [&](double k, double v) {
        keys.push_back(k);
        values.push_back(v);
    };
    const double top = std::nextafter(x1, std::numeric_limits<double>::infinity());
    const std::size_t a = LowerBound(x0, 0);
    const std::size_t b = LowerBound(top, a);
    const std::size_t from = a > 0 ? a - 1 : 0;
    const std::size_t to = b < n ? b + 1 : n;
    if (to - from <= 2 * static_cast<std::size_t>(columns)) {
        for (std::size_t i = from; i < to; ++i)
            push(At(i).x, At(i).y);
        return;
    }
    keys.reserve(2 * columns + 2);
    values.reserve(2 * columns + 2);
    if (from < a)
        push(At(from).x, At(from).y);

    // One sweep from a to b: a column takes the largest whole entries that
    // end before its right edge, and single points only where an entry
    // spans the edge, so the points are read only in the blocks at the
    // column edges.
    const double dx = (x1 - x0) / columns;
    auto edge = [&](int c) { return c == columns - 1 ? top : std::min(x0 + (c + 1) * dx, top); };
    int c = 0;
    double right = edge(0);
    std::size_t first = a;   // the column's first point
    MinMax m{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    auto close = [&](std::size_t end) {
        if (end - first <= 2) {
            for (std::size_t k = first; k < end; ++k)
                push(At(k).x, At(k).y);
        } else {
            const double xc = x0 + (c + 0.5) * dx;
            // In the order the line runs, so the column joins its neighbours.
            const bool rising = At(first).y <= At(end - 1).y;
            push(xc, rising ? m.min : m.max);
            push(xc, rising ? m.max : m.min);
        }
    };
    // level < 0: single points; otherwise entries of that level, each of
    // span points.  Up a level where an entry of it starts, down into an
    // entry that spans the edge.
    std::size_t p = a;
    int level = -1;
    std::size_t span = 1;
    while (p < b) {
        if (level < 0) {
            const Point& q = At(p);
            if (q.x < right) {
                m.min = std::min(m.min, q.y);
                m.max = std::max(m.max, q.y);
                if (++p % kFan == 0) {
                    level = 0;
                    span = kFan;
                }
                continue;
            }
            // q is the first point right of the edge.
            close(p);
            Prefetch(p + 2 * (p - first));
            first = p;
            m = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
            right = edge(++c);
            continue;
        }
        const Summary& e = levels_[static_cast<std::size_t>(level)][p / span];
        if (e.lastX < right) {
            m.min = std::min(m.min, e.min);
            m.max = std::max(m.max, e.max);
            p = std::min(n, p + span);
            if (p % (span * kFan) == 0 && static_cast<std::size_t>(level) + 1 < levels_.size()) {
                ++level;
                span *= kFan;
            }
            continue;
        }
        --level;
        span /= kFan;
    }
    close(b);
    if (b < to)
        push(At(b).x, At(b).y);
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

TChart::TChart(QWidget* parent, const char* name, Clock& clock) : QCustomPlot(parent), clock_(clock)
{
    setObjectName(QString::fromLatin1(name));
    legend->setVisible(false);
    // No fast-polyline hint: with at most two points a column the lines are
    // drawn as one polyline per series, which is quicker here than a line
    // per segment and paints the same pixels.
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
    int columns = axisRect()->width();
    if (columns <= 0 || columns > width())
        columns = std::max(1, width());
    QVector<double> keys, values;
    for (const auto& s : series_) {
        s->Data().Decimate(lo, hi, columns, keys, values);
        s->Graph()->setData(keys, values, true);
    }
    if (isVisible())
        repaint();   // lays the chart out and draws it
    else
        updateLayout();   // its ticks and margins; drawn once it is shown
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
