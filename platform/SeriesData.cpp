#include "platform/SeriesData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

template <class Summaries>
std::size_t FirstReaching(const Summaries& level, double x, std::size_t from, std::size_t to)
{
    const auto first = level.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = level.begin() + static_cast<std::ptrdiff_t>(to);
    const auto it = std::partition_point(first, last, [x](const auto& s) { return s.lastX < x; });
    return static_cast<std::size_t>(it - level.begin());
}

// Asks for the cache lines of [p, p + bytes) ahead of their use.
void PrefetchBytes(const void* p, std::size_t bytes)
{
    constexpr std::size_t kLine = 64;
    const char* c = static_cast<const char*>(p);
    for (std::size_t b = 0; b < bytes; b += kLine)
        __builtin_prefetch(c + b);
    __builtin_prefetch(c + bytes - 1);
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
    ++generation_;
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

void SeriesData::FindEdges(const std::vector<double>& limits, std::size_t a, std::size_t b,
                           std::vector<std::size_t>& edges) const
{
    // Level -1 are the points themselves; level k >= 0 the summaries.
    auto size = [&](int k) { return k < 0 ? count_ : levels_[static_cast<std::size_t>(k)].size(); };
    auto lastX = [&](int k, std::size_t e) {
        return k < 0 ? At(e).x : levels_[static_cast<std::size_t>(k)][e].lastX;
    };
    const std::size_t m = limits.size();
    edges.resize(m);

    // One forward pass over the lowest level with at most a few entries per
    // limit over [a, b): the entry each limit falls in.
    int level = -1;
    std::size_t span = 1;
    while (static_cast<std::size_t>(level + 1) < levels_.size() && (b - a) / span > 4 * m) {
        ++level;
        span *= kFan;
    }
    constexpr std::size_t kBeyond = std::numeric_limits<std::size_t>::max();   // no point before b reaches it
    const std::size_t last = (b - 1) / span;
    std::size_t e = a / span;
    for (std::size_t k = 0; k < m; ++k) {
        while (e <= last && lastX(level, e) < limits[k])
            ++e;
        edges[k] = e <= last ? e : kBeyond;
    }

    // Down one level at a time for every limit together: first ask for the
    // entries below each one's entry, then search them, so the memory is
    // read for all limits at once rather than one limit after the other.
    for (; level >= 0; --level) {
        const int below = level - 1;
        const std::size_t belowSize = size(below);
        for (std::size_t k = 0; k < m; ++k) {
            if (edges[k] == kBeyond || (k > 0 && edges[k] == edges[k - 1]))
                continue;
            const std::size_t first = edges[k] * kFan;
            const std::size_t n = std::min(kFan, belowSize - first);
            if (below < 0)
                PrefetchBytes(&At(first), n * sizeof(Point));
            else
                PrefetchBytes(&levels_[static_cast<std::size_t>(below)][first], n * sizeof(Summary));
        }
        // The entry's last x reaches the limit, so one below it does.
        for (std::size_t k = 0; k < m; ++k) {
            if (edges[k] == kBeyond)
                continue;
            const std::size_t first = edges[k] * kFan;
            const std::size_t n = std::min(kFan, belowSize - first);
            std::size_t before = 0;   // entries below that end before the limit
            for (std::size_t i = 0; i < n; ++i)
                before += lastX(below, first + i) < limits[k];
            edges[k] = first + before;
        }
    }
    for (std::size_t& edge : edges)
        edge = edge == kBeyond ? b : std::clamp(edge, a, b);
}

SeriesData::MinMax SeriesData::RangeOf(std::size_t from, std::size_t to) const
{
    MinMax m{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    auto points = [&](std::size_t p, std::size_t q) {   // within one block
        if (p >= q)
            return;
        const Point* const base = &At(p);
        for (std::size_t i = 0; i < q - p; ++i) {
            m.min = std::min(m.min, base[i].y);
            m.max = std::max(m.max, base[i].y);
        }
    };
    auto entries = [&](const std::vector<Summary>& level, std::size_t p, std::size_t q) {
        for (std::size_t i = p; i < q; ++i) {
            m.min = std::min(m.min, level[i].min);
            m.max = std::max(m.max, level[i].max);
        }
    };
    if (from / kFan == (to - 1) / kFan) {
        points(from, to);
        return m;
    }
    // The points up to the first whole block and after the last, then at
    // every level the entries up to the first whole entry of the level
    // above and after its last, until no whole entry is left above.
    std::size_t l = (from + kFan - 1) / kFan, h = to / kFan;
    points(from, l * kFan);
    points(h * kFan, to);
    for (std::size_t k = 0; l < h; ++k) {
        const std::vector<Summary>& level = levels_[k];
        const std::size_t gl = (l + kFan - 1) / kFan, gh = h / kFan;
        if (gl >= gh || k + 1 == levels_.size()) {
            entries(level, l, h);
            break;
        }
        entries(level, l, gl * kFan);
        entries(level, gh * kFan, h);
        l = gl;
        h = gh;
    }
    return m;
}

void SeriesData::BuildColumns(double x0, double top, double dx, std::size_t a, std::size_t b) const
{
    std::vector<Column>& columns = last_.columns;
    const std::size_t c = columns.size();
    // Column k holds the points from its left edge up to before its right
    // edge x0 + (k + 1) * dx; the last one up to x1.
    limits_.resize(c - 1);
    for (std::size_t k = 0; k + 1 < c; ++k)
        limits_[k] = std::min(x0 + static_cast<double>(k + 1) * dx, top);
    FindEdges(limits_, a, b, edges_);
    for (std::size_t k = 0; k < c; ++k) {
        Column& column = columns[k];
        column.first = k == 0 ? a : edges_[k - 1];
        const std::size_t end = k + 1 == c ? b : edges_[k];
        column.stale = false;
        if (column.first == end)
            continue;
        column.range = RangeOf(column.first, end);
        column.firstX = At(column.first).x;
        column.firstY = At(column.first).y;
        column.lastX = At(end - 1).x;
        column.lastY = At(end - 1).y;
    }
}

bool SeriesData::MoveEdges(double x0, double top, double dx, std::size_t b) const
{
    std::vector<Column>& columns = last_.columns;
    const std::size_t c = columns.size();
    std::size_t budget = 4 * c;
    auto join = [](Column& column, bool empty, const Point& p) {
        if (empty) {
            column.range = {p.y, p.y};
            column.firstX = p.x;
            column.firstY = p.y;
        } else {
            column.range.min = std::min(column.range.min, p.y);
            column.range.max = std::max(column.range.max, p.y);
        }
        column.lastX = p.x;
        column.lastY = p.y;
    };
    // The points added after the range's old end join the last column.
    for (std::size_t i = last_.b; i < b; ++i) {
        if (budget-- == 0)
            return false;
        join(columns[c - 1], i == columns[c - 1].first, At(i));
    }
    // Every edge moves right, the last first: the points before its new
    // place leave the column right of it for the one left of it.
    for (std::size_t k = c - 1; k >= 1; --k) {
        Column& left = columns[k - 1];
        Column& right = columns[k];
        const std::size_t end = k + 1 < c ? columns[k + 1].first : b;
        const double limit = std::min(x0 + static_cast<double>(k) * dx, top);
        while (right.first < end && right.firstX < limit) {
            if (budget-- == 0)
                return false;
            const Point p{right.firstX, right.firstY};
            join(left, left.first == right.first, p);
            if (++right.first < end) {
                const Point& next = At(right.first);
                right.firstX = next.x;
                right.firstY = next.y;
                right.stale = right.stale || p.y == right.range.min || p.y == right.range.max;
            } else {
                right.stale = false;
            }
        }
    }
    for (std::size_t k = 0; k < c; ++k) {
        Column& column = columns[k];
        if (column.stale) {
            column.range = RangeOf(column.first, k + 1 < c ? columns[k + 1].first : b);
            column.stale = false;
        }
    }
    return true;
}

void SeriesData::Decimate(double x0, double x1, int columns, QVector<double>& keys, QVector<double>& values) const
{
    keys.clear();
    values.clear();
    const std::size_t n = count_;
    if (n == 0 || columns < 1 || !(x1 >= x0))
        return;
    auto push = [&](std::size_t i) {
        keys.push_back(At(i).x);
        values.push_back(At(i).y);
    };
    const double top = std::nextafter(x1, std::numeric_limits<double>::infinity());
    const std::size_t a = LowerBound(x0, 0);
    const std::size_t b = LowerBound(top, a);
    const std::size_t from = a > 0 ? a - 1 : 0;
    const std::size_t to = b < n ? b + 1 : n;
    const auto c = static_cast<std::size_t>(columns);
    if (to - from <= 2 * c) {
        for (std::size_t i = from; i < to; ++i)
            push(i);
        last_.valid = false;
        return;
    }
    keys.reserve(static_cast<qsizetype>(4 * c + 2));
    values.reserve(static_cast<qsizetype>(4 * c + 2));

    const double dx = (x1 - x0) / columns;
    const bool follows = last_.valid && last_.columns.size() == c && last_.x0 == x0 && x1 >= last_.x1 &&
                         last_.a == a && b >= last_.b && last_.generation == generation_;
    if (!follows || !MoveEdges(x0, top, dx, b)) {
        last_.columns.resize(c);
        BuildColumns(x0, top, dx, a, b);
    }
    last_ = {true, x0, x1, a, b, generation_, std::move(last_.columns)};

    if (from < a)
        push(from);
    for (std::size_t k = 0; k < c; ++k) {
        const Column& column = last_.columns[k];
        const std::size_t end = k + 1 == c ? b : last_.columns[k + 1].first;
        if (end - column.first <= 4) {
            for (std::size_t i = column.first; i < end; ++i)
                push(i);
            continue;
        }
        // The first and the last point where they are, so the lines to the
        // columns beside it are those through the points (across a gap, the
        // one from the last point before it); between them the extremes the
        // two do not reach, at the column's centre but never outside them.
        keys.push_back(column.firstX);
        values.push_back(column.firstY);
        const double xc = std::clamp(x0 + (static_cast<double>(k) + 0.5) * dx, column.firstX, column.lastX);
        const bool rising = column.firstY <= column.lastY;
        for (const double y : {rising ? column.range.min : column.range.max, rising ? column.range.max : column.range.min})
            if (y != column.firstY && y != column.lastY) {
                keys.push_back(xc);
                values.push_back(y);
            }
        keys.push_back(column.lastX);
        values.push_back(column.lastY);
    }
    if (b < to)
        push(b);
}

} // namespace platform
