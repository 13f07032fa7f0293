#pragma once
// The points of one chart series, kept for the whole run (about 18 bytes a
// point), with summaries of blocks of points so that the points to draw for
// a range of pixel columns are found without reading the points inside the
// columns: only the blocks at the column edges.
#include <QVector>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// x ascending.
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
    // when there are few, otherwise per column its first point, its minimum
    // and maximum at the column's centre, and its last point; one neighbour
    // outside the range on each side.
    // The columns are kept for the next call: when it asks for the same x0
    // and columns and an x1 no smaller, with points only appended since,
    // only the points that cross a column edge are read.  For one thread.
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
    std::size_t LowerBoundInBlock(double x, std::size_t from, std::size_t to) const;

    // For ascending limits, the first index of the points [a, b) whose x
    // is >= each limit (b where none is), found for all limits together.
    void FindEdges(const std::vector<double>& limits, std::size_t a, std::size_t b, std::vector<std::size_t>& edges) const;
    // The y range of the points [from, to), from < to.
    MinMax RangeOf(std::size_t from, std::size_t to) const;

    // A pixel column of the last decimation: its points are [first, the
    // next column's first), the last column's up to the range's end.
    struct Column {
        std::size_t first;
        double firstX, firstY, lastX, lastY;   // of its first and last point, when it has one
        MinMax range;
        bool stale;   // a point at its minimum or maximum has left it
    };
    struct Columns {
        bool valid = false;
        double x0, x1;
        std::size_t a, b;   // the points of [x0, x1]
        std::size_t generation;
        std::vector<Column> columns;
    };
    void BuildColumns(double x0, double top, double dx, std::size_t a, std::size_t b) const;
    // Moves the column edges to a larger x1; false when more points would
    // cross an edge than building the columns anew reads.
    bool MoveEdges(double x0, double top, double dx, std::size_t b) const;

    std::vector<std::unique_ptr<Point[]>> chunks_;
    std::size_t count_ = 0;
    // levels_[k][e] sums up the points [e * kFan^(k+1), (e + 1) * kFan^(k+1));
    // there is a level above each level of more than one entry.
    std::vector<std::vector<Summary>> levels_;
    std::size_t generation_ = 0;   // counts the insertions
    mutable Columns last_;
    // Room for building the columns, kept between redraws.
    mutable std::vector<double> limits_;
    mutable std::vector<std::size_t> edges_;
};

} // namespace platform
