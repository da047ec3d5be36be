#include "word/KDScanLine.h"

#include "internal/JXDocxCellGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

namespace {

// Squared merge radii: a crossing absorbs an end point within 15, anything else within 4.
constexpr float kCrossingToEndRadius2 = 225.0f;
constexpr float kNearRadius2 = 16.0f;
// A grid position needs a point closer than 4.
constexpr float kGridRadius2 = 16.0f;

float distance2(const KDPoint& p, float x, float y) {
    float dx = p.x - x;
    float dy = p.y - y;
    return dx * dx + dy * dy;
}

bool fitsInt(float v) {
    return v > -2147483648.0f && v < 2147483648.0f; // false for NaN too
}

// Sweep order of events: larger y first, then smaller x.
bool sweepsBefore(float ax, float ay, float bx, float by) {
    if (ay != by) {
        return ay > by;
    }
    return ax < bx;
}

} // namespace

// The point list's indexes by cells wider than the largest merge radius, so that the points
// within a radius of a position lie in its cell or the eight around it.
class KDScanLine::PointCells {
public:
    void add(const KDPoint& p, int index) {
        jxtable::CellGrid::Cell c;
        if (grid.cellOf(p.x, p.y, &c)) {
            grid.add(c, index);
        }
    }

    // The smallest index whose point near(index) accepts among those around (x, y), or -1.
    // near must be false for every point 16 or more away in x or y: a coordinate that is not
    // finite is within no distance of anything.
    template <class Near> int firstNear(float x, float y, Near near) const {
        jxtable::CellGrid::Cell c;
        if (!grid.cellOf(x, y, &c)) {
            return -1;
        }
        int first = -1;
        for (int64_t dx = -1; dx <= 1; ++dx) {
            for (int64_t dy = -1; dy <= 1; ++dy) {
                const std::vector<int>* cell = grid.find({c.x + dx, c.y + dy});
                for (size_t k = 0; cell && k < cell->size(); ++k) {
                    int index = (*cell)[k];
                    if (first >= 0 && index > first) {
                        break;
                    }
                    if (near(index)) {
                        first = index;
                        break;
                    }
                }
            }
        }
        return first;
    }

    // Whether near accepts some point around (x, y), under the same rule as firstNear. The
    // grid positions of a chart's dashed rules are tens of thousands, nearly all covered: the
    // position's own cell, looked at first, nearly always answers.
    template <class Near> bool anyNear(float x, float y, Near near) const {
        jxtable::CellGrid::Cell c;
        if (!grid.cellOf(x, y, &c)) {
            return false;
        }
        static const int64_t kOrder[9][2] = {{0, 0},  {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                             {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& d : kOrder) {
            const std::vector<int>* cell = grid.find({c.x + d[0], c.y + d[1]});
            for (size_t k = 0; cell && k < cell->size(); ++k) {
                if (near((*cell)[k])) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    jxtable::CellGrid grid{16.0};
};

KDScanLine::KDScanLine(const std::vector<KDLine>& lines, int extension) {
    const float e = static_cast<float>(extension);
    segments.reserve(lines.size());
    for (const KDLine& line : lines) {
        KDSLine s{};
        s.startCode = line.startCode;
        s.endCode = line.endCode;
        s.osx = line.start.x;
        s.osy = line.start.y;
        s.oex = line.end.x;
        s.oey = line.end.y;
        float x1 = line.start.x, y1 = line.start.y, x2 = line.end.x, y2 = line.end.y;
        // Lengthen along the dominant direction. A segment that is nearly horizontal (a y
        // difference of a few hundredths from rounding) would otherwise be stretched by e in
        // y and so by e times its huge slope in x.
        s.horizontal = std::fabs(x1 - x2) > std::fabs(y1 - y2);
        if (s.horizontal) {
            float slope = (x1 != x2) ? (y1 - y2) / (x1 - x2) : 0.0f;
            bool firstIsRight = x1 > x2;
            float rx = firstIsRight ? x1 : x2, ry = firstIsRight ? y1 : y2;
            float lx = firstIsRight ? x2 : x1, ly = firstIsRight ? y2 : y1;
            float nrx = rx + e, nlx = lx - e;
            float nry = ry + slope * e, nly = ly - slope * e;
            if (firstIsRight) {
                s.sx = nrx, s.sy = nry, s.ex = nlx, s.ey = nly;
            } else {
                s.sx = nlx, s.sy = nly, s.ex = nrx, s.ey = nry;
            }
            // Events of a horizontal segment run from its left end to its right end.
            s.evStartX = nlx, s.evStartY = nly, s.evEndX = nrx, s.evEndY = nry;
        } else {
            float k = (y1 != y2) ? (x1 - x2) / (y1 - y2) : 0.0f;
            float b = (y1 != y2) ? (y1 * x2 - x1 * y2) / (y1 - y2) : x1;
            bool firstIsLower = y1 > y2; // larger y is lower on the page
            float ny1 = firstIsLower ? y1 + e : y1 - e;
            float ny2 = firstIsLower ? y2 - e : y2 + e;
            s.sx = k * ny1 + b, s.sy = ny1, s.ex = k * ny2 + b, s.ey = ny2;
            // The sweep meets the end with the larger y first.
            if (firstIsLower) {
                s.evStartX = s.sx, s.evStartY = s.sy, s.evEndX = s.ex, s.evEndY = s.ey;
            } else {
                s.evStartX = s.ex, s.evStartY = s.ey, s.evEndX = s.sx, s.evEndY = s.sy;
            }
        }
        if (s.sy != s.ey) {
            s.k = (s.sx - s.ex) / (s.sy - s.ey);
            s.b = (s.sy * s.ex - s.sx * s.ey) / (s.sy - s.ey);
        } else {
            s.k = -1;
            s.b = -s.sy;
        }
        setAxis(s);
        segments.push_back(s);
    }
}

namespace {

enum : uint8_t { kAxisRow = 1, kAxisColumn = 2 };
// Below these, the rounding of intePt's products cannot change their signs (setAxis).
constexpr float kAxisFarthest = 1048576.0f; // 2^20
constexpr float kAxisShortest = 1.0f;
constexpr float kAxisNearest = 1e-3f;

bool within(float v) {
    return std::fabs(v) < kAxisFarthest; // false for NaN too
}

} // namespace

// A segment exactly on one y (x) and another on a different one: in intePt every product
// pairs one coordinate difference D across the two lines with differences along them, so l
// and m are each D times the span of a segment, rounded. With coordinates under 2^20 the
// rounding errs by less than an eighth of D per product, spans of at least 1 keep both
// products apart by more than that, and l and m come out of D's sign, non-zero, so their
// product is positive and the test fails. Dashed rules are hundreds of such segments: most
// pairs are then settled without the test.
void KDScanLine::setAxis(KDSLine& s) {
    s.axis = 0;
    s.axisAt = 0;
    if (!within(s.evStartX) || !within(s.evStartY) || !within(s.evEndX) || !within(s.evEndY)) {
        return;
    }
    if (s.horizontal && s.evStartY == s.evEndY && s.evEndX - s.evStartX >= kAxisShortest) {
        s.axis = kAxisRow;
        s.axisAt = s.evStartY;
    } else if (!s.horizontal && s.evStartX == s.evEndX &&
               s.evStartY - s.evEndY >= kAxisShortest) {
        s.axis = kAxisColumn;
        s.axisAt = s.evStartX;
    }
}

bool KDScanLine::apartOnOneAxis(const KDSLine& a, const KDSLine& b) {
    return a.axis != 0 && a.axis == b.axis && std::fabs(a.axisAt - b.axisAt) >= kAxisNearest;
}

bool KDScanLine::intePt(const KDSLine& a, const KDSLine& b, float x0, float y0, float* x,
                        float* y) {
    const float a1x = a.evStartX, a1y = a.evStartY, a2x = a.evEndX, a2y = a.evEndY;
    const float b1x = b.evStartX, b1y = b.evStartY, b2x = b.evEndX, b2y = b.evEndY;
    // Straddle test: touching ends and collinear overlaps pass (products of 0).
    float l = (b2x - a2x) * (b1y - a2y) - (b1x - a2x) * (b2y - a2y);
    float m = (b2x - a1x) * (b1y - a1y) - (b1x - a1x) * (b2y - a1y);
    float o = (a1x - b2x) * (a2y - b2y) - (a2x - b2x) * (a1y - b2y);
    if (!(l * m <= 0 && (m - l + o) * o <= 0)) {
        return false;
    }
    bool aVertical = a2x == a1x;
    bool bVertical = b2x == b1x;
    if (aVertical) {
        *x = a2x;
        *y = bVertical ? y0 : (*x - b1x) * ((b2y - b1y) / (b2x - b1x)) + b1y;
    } else {
        float sA = (a2y - a1y) / (a2x - a1x);
        if (bVertical) {
            *x = b1x;
        } else {
            float sB = (b2y - b1y) / (b2x - b1x);
            *x = (sA != sB) ? (a1x * sA - b1x * sB - a1y + b1y) / (sA - sB) : x0;
        }
        *y = (*x - a1x) * sA + a1y;
    }
    return true;
}

float KDScanLine::xAt(const KDSLine& s, float y) const {
    if (s.horizontal || s.sy == s.ey) {
        return s.evStartX;
    }
    return s.k * y + s.b;
}

int KDScanLine::FindIntersection() {
    crossings.clear();
    const int n = static_cast<int>(segments.size());
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const KDSLine& si = segments[i];
            const KDSLine& sj = segments[j];
            if (apartOnOneAxis(si, sj)) {
                continue;
            }
            // The pair is compared where the sweep meets the later of the two starts.
            bool iFirst = sweepsBefore(si.evStartX, si.evStartY, sj.evStartX, sj.evStartY);
            float x0 = iFirst ? sj.evStartX : si.evStartX;
            float y0 = iFirst ? sj.evStartY : si.evStartY;
            // The segment further left at that position is the first of the pair.
            bool iLeft = xAt(si, y0) < xAt(sj, y0);
            const KDSLine& a = iLeft ? si : sj;
            const KDSLine& b = iLeft ? sj : si;
            float x = 0, y = 0;
            if (intePt(a, b, x0, y0, &x, &y)) {
                crossings.push_back({iLeft ? i : j, iLeft ? j : i, x, y});
            }
        }
    }
    // Crossings in the order the sweep passes them; ties keep pair order.
    std::stable_sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) {
        return sweepsBefore(p.x, p.y, q.x, q.y);
    });
    OperateInterPoint();
    return 1;
}

void KDScanLine::InsertPoint(KDPoint p, PointCells& cells) {
    int q = cells.firstNear(p.x, p.y, [&](int i) {
        const KDPoint& near = points[static_cast<size_t>(i)];
        bool grid = ((p.code | near.code) & KDPointCode_GridPoint) != 0;
        bool oneCrossing = ((p.code & 2) != 0) != ((near.code & 2) != 0);
        float r2 = (!grid && oneCrossing) ? kCrossingToEndRadius2 : kNearRadius2;
        return distance2(near, p.x, p.y) < r2;
    });
    if (q >= 0) {
        KDPoint& absorber = points[static_cast<size_t>(q)];
        absorber.code = static_cast<uint8_t>(absorber.code | p.code);
        return;
    }
    appendPoint(p, cells);
}

void KDScanLine::appendPoint(KDPoint p, PointCells& cells) {
    cells.add(p, static_cast<int>(points.size()));
    points.push_back(p);
}

void KDScanLine::OperateInterPoint() {
    points.clear();
    PointCells cells;
    std::set<int> crossingSegments;
    for (const Crossing& c : crossings) {
        InsertPoint({KDPointCode_Crossing, c.x, c.y}, cells);
        crossingSegments.insert(c.i);
        crossingSegments.insert(c.j);
    }
    for (int index : crossingSegments) {
        const KDSLine& s = segments[index];
        InsertPoint({s.startCode, s.osx, s.osy}, cells);
        InsertPoint({s.endCode, s.oex, s.oey}, cells);
    }
    // Grid completion over the truncated coordinates of the points found so far.
    std::set<int> xs, ys;
    for (const KDPoint& p : points) {
        // A coordinate no int holds has no grid position (converting it would be undefined).
        if (fitsInt(p.x)) {
            xs.insert(static_cast<int>(p.x));
        }
        if (fitsInt(p.y)) {
            ys.insert(static_cast<int>(p.y));
        }
    }
    for (int gx : xs) {
        for (int gy : ys) {
            float fx = static_cast<float>(gx), fy = static_cast<float>(gy);
            bool covered = cells.anyNear(fx, fy, [&](int i) {
                return distance2(points[static_cast<size_t>(i)], fx, fy) < kGridRadius2;
            });
            if (!covered) {
                appendPoint({KDPointCode_GridPoint, fx, fy}, cells);
            }
        }
    }
}
