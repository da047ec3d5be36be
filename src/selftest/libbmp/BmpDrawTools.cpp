/*
 * Works out the pixels of circles, lines, polygons, rectangles and flood fills, and paints them
 * into a bitmap. Outlines are first turned into lists of points without regard to the bitmap's
 * size, and painting ends in BmpDrawPoint, which rejects points outside it, so a list may run past
 * the right or lower edge. Rectangles are built as polygons and polygons from lines, so a change
 * to the line routine reaches all three. The fill differs: it needs the area's size to know where
 * to stop.
 */
#include "selftest/libbmp/BmpDrawTools.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace {

// Nearest integer, halves away from zero; 0 for negative values.
uint32_t roundNonNegative(double v) {
    if (v <= 0)
        return 0;
    return uint32_t(std::floor(v + 0.5));
}

double distFromOrigin(double x, double y) {
    return std::sqrt(x * x + y * y);
}

// Gives the side neighbours only, fewer at an edge: (0, 0) in a 3 by 3 area has (0, 1) and (1, 0).
std::vector<TagPoint> BmpDrawGetNeighborPoint(const TagPoint& p, unsigned width, unsigned height) {
    std::vector<TagPoint> out;
    if (p.y + 1 != height)
        out.push_back({p.x, p.y + 1});
    if (p.y != 0)
        out.push_back({p.x, p.y - 1});
    if (p.x != 0)
        out.push_back({p.x - 1, p.y});
    if (p.x + 1 != width)
        out.push_back({p.x + 1, p.y});
    return out;
}

void insertLine(std::set<TagPoint>& set, const TagPoint& a, const TagPoint& b) {
    for (const TagPoint& p : BmpGetLinePoint(a, b))
        set.insert(p);
}

} // namespace

void BmpDrawPoint(CBmp& bmp, const TagPoint& point, const TagRGB& color) {
    // A message is printed for each rejected point, so a shape that leaves the bitmap can print
    // many.
    if (point.x >= bmp.Width()) {
        std::puts("Width is over!");
        return;
    }
    if (point.y >= bmp.Height()) {
        std::puts("Height is over!");
        return;
    }
    unsigned char* px = bmp.PixelAt(point.x, point.y);
    if (!px)
        return;
    px[0] = color.b;
    px[1] = color.g;
    px[2] = color.r;
}

void BmpDrawPoints(CBmp& bmp, std::vector<TagPoint> points, const TagRGB& color) {
    for (const TagPoint& p : points)
        BmpDrawPoint(bmp, p, color);
}

// Builds the quarter right of and below the centre, then mirrors it left and then up. Radius 2
// gives (0, 2), (1, 2), (2, 1), (2, 0) relative to the centre, and 12 points after mirroring when
// nothing falls below 0.
std::vector<TagPoint> BmpGetCirclePoint(const TagPoint& center, unsigned radius) {
    std::vector<TagPoint> pts;
    if (radius == 0)
        return pts;
    // Held in 64 bits because the square of a radius of 70000 already exceeds 32.
    const uint64_t r = radius;
    auto arcY = [r](uint64_t i) { return roundNonNegative(std::sqrt(double(r * r - i * i))); };
    for (uint64_t i = 0; i <= r; ++i) {
        uint32_t y = arcY(i);
        pts.push_back({uint32_t(i), y});
        // Going on to arcY(i + 1) would make the unsigned r * r - i * i wrap below 0.
        if (i == r)
            break;
        uint32_t yNext = arcY(i + 1);
        if (y < yNext + 2)
            continue;
        TagPoint p{uint32_t(i), y};
        bool moved = false;
        // Fills the rows skipped between two columns, stepping down one at a time and moving right
        // at most once, when the next column is no farther from the true circle. For radius 2,
        // column 1 drops from row 2 to 0 and gains (2, 1).
        for (uint32_t step = 0; step + 1 < y - yNext; ++step) {
            double stay = std::fabs(distFromOrigin(p.x, double(p.y) - 1) - double(r));
            double right = std::fabs(distFromOrigin(double(p.x) + 1, double(p.y) - 1) - double(r));
            if (stay >= right && !moved) {
                ++p.x;
                moved = true;
            }
            --p.y;
            pts.push_back(p);
        }
    }
    for (TagPoint& p : pts) {
        p.x += center.x;
        p.y += center.y;
    }
    size_t n = pts.size();
    // n is fixed before the loop, so mirrored points are not mirrored again. Points on the axis
    // would be duplicates and ones left of 0 would wrap, so both are left out.
    for (size_t k = 0; k < n; ++k) {
        uint32_t dx = pts[k].x - center.x;
        if (dx != 0 && dx <= center.x)
            pts.push_back({center.x - dx, pts[k].y});
    }
    n = pts.size();
    for (size_t k = 0; k < n; ++k) {
        uint32_t dy = pts[k].y - center.y;
        if (dy != 0 && dy <= center.y)
            pts.push_back({pts[k].x, center.y - dy});
    }
    return pts;
}

void BmpDrawCircle(CBmp& bmp, const TagPoint& center, unsigned radius, const TagRGB& color) {
    BmpDrawPoints(bmp, BmpGetCirclePoint(center, radius), color);
}

std::vector<TagPoint> BmpGetLinePoint(const TagPoint& a, const TagPoint& b) {
    std::vector<TagPoint> pts;
    if (a.x == b.x) {
        // From the second end to the first, one step at a time in either direction.
        int64_t step = a.y >= b.y ? 1 : -1;
        for (int64_t y = b.y;; y += step) {
            pts.push_back({a.x, uint32_t(y)});
            if (y == int64_t(a.y))
                break;
        }
        return pts;
    }
    const TagPoint& s = a.x < b.x ? a : b;
    const TagPoint& e = a.x < b.x ? b : a;
    const uint32_t n = e.x - s.x;
    const double sy = s.y, ey = e.y;
    // A column gets its own point and then the rows short of the next column's. From (0, 0) to (2,
    // 6) the slope is 3: column 0 gets rows 0 to 2, column 1 rows 3 to 5 and column 2 row 6, while
    // its rows 7 and 8 fail the range check below.
    for (uint64_t k = 0; k <= n; ++k) {
        uint32_t x = uint32_t(s.x + k);
        if (s.y < e.y) {
            double m = (ey - sy) / n;
            int64_t y0 = roundNonNegative(sy + m * double(k));
            int64_t y1 = roundNonNegative(sy + m * double(k + 1));
            pts.push_back({x, uint32_t(y0)});
            for (int64_t y = y0 + 1; y <= y1 - 1; ++y) {
                if (y >= int64_t(s.y) && y <= int64_t(e.y))
                    pts.push_back({x, uint32_t(y)});
            }
        } else {
            double m = (sy - ey) / n;
            int64_t y0 = roundNonNegative(sy - m * double(k));
            int64_t y1 = roundNonNegative(sy - m * double(k + 1));
            pts.push_back({x, uint32_t(y0)});
            for (int64_t y = y0 - 1; y >= y1 + 1; --y) {
                if (y >= int64_t(e.y) && y <= int64_t(s.y))
                    pts.push_back({x, uint32_t(y)});
            }
        }
    }
    return pts;
}

void BmpDrawLine(CBmp& bmp, const TagPoint& a, const TagPoint& b, const TagRGB& color) {
    BmpDrawPoints(bmp, BmpGetLinePoint(a, b), color);
}

std::vector<TagPoint> BmpGetPolygonPoint(std::vector<TagPoint> vertices) {
    if (vertices.empty())
        return {};
    // The set keeps corners shared by two edges once, and the result comes in the set's order, not
    // along the outline.
    std::set<TagPoint> set;
    for (size_t i = 0; i + 1 < vertices.size(); ++i)
        insertLine(set, vertices[i], vertices[i + 1]);
    // Closes the outline; with a single vertex both ends are the same and one point results.
    insertLine(set, vertices.front(), vertices.back());
    return std::vector<TagPoint>(set.begin(), set.end());
}

void BmpDrawPolygon(CBmp& bmp, std::vector<TagPoint> vertices, const TagRGB& color) {
    BmpDrawPoints(bmp, BmpGetPolygonPoint(std::move(vertices)), color);
}

std::vector<TagPoint> BmpGetRectPoint(const TagPoint& corner, unsigned width, unsigned height) {
    // A zero size would wrap the far corner below 0 into a huge outline.
    if (width == 0 || height == 0)
        return {};
    // The far corner is inclusive: width 3 at x 5 ends at x 7.
    uint32_t x2 = corner.x + width - 1, y2 = corner.y + height - 1;
    return BmpGetPolygonPoint({corner, {x2, corner.y}, {x2, y2}, {corner.x, y2}});
}

void BmpDrawRect(CBmp& bmp, const TagPoint& corner, unsigned width, unsigned height,
                 const TagRGB& color) {
    BmpDrawPoints(bmp, BmpGetRectPoint(corner, width, height), color);
}

std::vector<TagPoint> BmpGetAreaPoint(std::vector<TagPoint> boundary, const TagPoint& seed,
                                      unsigned width, unsigned height) {
    // Outside the area the neighbour test never meets the far edge, so the fill would run
    // over the whole 32-bit plane.
    if (seed.x >= width || seed.y >= height)
        return {};
    std::set<TagPoint> bounds(boundary.begin(), boundary.end());
    // The seed belongs to the result even when it lies on the boundary, while other boundary
    // points are not added. The set also marks points already seen, so none enters work twice and
    // the loop ends.
    std::set<TagPoint> result{seed};
    std::set<TagPoint> work{seed};
    while (!work.empty()) {
        TagPoint p = *work.begin();
        // Steps to the side alone cannot slip through a boundary whose points touch only at
        // corners.
        for (const TagPoint& q : BmpDrawGetNeighborPoint(p, width, height)) {
            if (!result.count(q) && !bounds.count(q)) {
                work.insert(q);
                result.insert(q);
            }
        }
        // Insertions may have changed which element comes first, so p is erased by value.
        work.erase(p);
    }
    return std::vector<TagPoint>(result.begin(), result.end());
}

void BmpDrawArea(CBmp& bmp, std::vector<TagPoint> boundary, const TagPoint& seed,
                 const TagRGB& color) {
    BmpDrawPoints(bmp, BmpGetAreaPoint(std::move(boundary), seed, bmp.Width(), bmp.Height()),
                  color);
}
