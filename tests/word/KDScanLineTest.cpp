/*
 * Tests the sweep that turns line segments into a list of points: crossings, the ends of lines
 * that cross, and extra points that complete the grid. Each test builds segments, constructs a
 * KDScanLine with a tolerance of 15, runs FindIntersection and then reads GetAllPoint. Small
 * layouts are compared with lists written by hand, and a crowded random page is compared with a
 * brute-force model of the same rules. The order of the list is part of what is checked.
 */
#include "word/KDScanLine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both ends carry code 1, the code of a plain line end. In the results, 3 marks a crossing and 4 a
// point added to complete the grid.
KDLine seg(float x1, float y1, float x2, float y2) {
    KDLine l;
    l.start = {1, x1, y1};
    l.end = {1, x2, y2};
    return l;
}

std::string show(const std::vector<KDPoint>& points) {
    std::ostringstream out;
    for (const KDPoint& p : points) {
        // The cast prints the code as a number; a value of type uint8_t would come out as a
        // character.
        out << int(p.code) << "@(" << p.x << "," << p.y << ") ";
    }
    return out.str();
}

struct Case {
    const char* name;
    std::vector<KDLine> lines;
    // Crossings come first, by falling y and then rising x. The line ends follow in input order,
    // and the grid points last, by rising x and then rising y.
    std::vector<KDPoint> expected; // in list order
};

} // namespace

TEST(KDScanLineTest, PointLists) {
    // Segments are lengthened by 15 at both ends before crossing. A vertical ending at y = 40 thus
    // reaches 55 and meets y = 50, while one ending at 10 stops at 25. Ends less than 15 from a
    // crossing are absorbed, and crossings less than 4 apart merge. For dashes in one row the
    // crossing lies where the second begins after lengthening: 100 - 15 = 85.
    const Case cases[] = {
        {"an L corner: one crossing, the far ends, and the fourth corner of the grid",
         {seg(0, 0, 100, 0), seg(0, 0, 0, 100)},
         {{3, 0, 0}, {1, 100, 0}, {1, 0, 100}, {4, 100, 100}}},
        {"a vertical ending 10 above a horizontal still crosses it",
         {seg(50, 0, 50, 40), seg(0, 50, 100, 50)},
         {{3, 50, 50}, {1, 50, 0}, {1, 0, 50}, {1, 100, 50}, {4, 0, 0}, {4, 100, 0}}},
        {"one ending 40 away crosses nothing and adds no point",
         {seg(50, 0, 50, 10), seg(0, 50, 100, 50)},
         {}},
        {"an end 10 from a crossing is absorbed by it; crossings 3 apart merge",
         {seg(0, 50, 100, 50), seg(90, 0, 90, 50), seg(93, 20, 93, 50)},
         {{3, 90, 50}, {1, 0, 50}, {1, 90, 0}, {1, 93, 20}, {4, 0, 0}, {4, 0, 20}}},
        {"crossings 5 apart stay two",
         {seg(0, 50, 100, 50), seg(50, 40, 50, 60), seg(55, 40, 55, 60)},
         {{3, 50, 50}, {3, 55, 50}, {1, 0, 50}, {1, 100, 50}}},
        {"collinear overlapping pieces cross where the sweep meets the second; an end exactly "
         "15 away stays apart",
         {seg(50, 0, 50, 60), seg(50, 40, 50, 100)},
         {{3, 50, 75}, {1, 50, 0}, {1, 50, 60}, {1, 50, 40}, {1, 50, 100}}},
        {"a full 3 x 2 grid needs no completion",
         {seg(0, 0, 100, 0), seg(0, 50, 100, 50), seg(0, 100, 100, 100), seg(0, 0, 0, 100),
          seg(100, 0, 100, 100)},
         {{3, 0, 100}, {3, 100, 100}, {3, 0, 50}, {3, 100, 50}, {3, 0, 0}, {3, 100, 0}}},
        {"short lines leave gaps that completion fills at truncated positions",
         {seg(0, 0, 100.7f, 0), seg(0, 50, 100.7f, 50), seg(0, 100, 50, 100), seg(0, 0, 0, 100),
          seg(100.7f, 0, 100.7f, 60)},
         {{3, 0, 100},
          {3, 0, 50},
          {3, 100.7f, 50},
          {3, 0, 0},
          {3, 100.7f, 0},
          {1, 50, 100},
          {4, 50, 0},
          {4, 50, 50},
          {4, 100, 100}}},
        {"dashes of one row meet however far apart, where the sweep meets the second; a dash "
         "a point below meets neither",
         {seg(0, 0, 10, 0), seg(100, 0, 110, 0), seg(0, 1, 10, 1)},
         {{3, 85, 0}, {1, 0, 0}, {1, 10, 0}, {1, 100, 0}, {1, 110, 0}}},
        {"dashes of one column likewise",
         {seg(300, 0, 300, 10), seg(300, 100, 300, 110), seg(301, 0, 301, 10)},
         {{3, 300, 25}, {1, 300, 0}, {1, 300, 10}, {1, 300, 100}, {1, 300, 110}}},
    };
    for (const Case& c : cases) {
        KDScanLine scan(c.lines, 15);
        // The result is 1 even for the case whose lines do not cross, so it does not tell whether
        // any points were found.
        EXPECT_EQ(scan.FindIntersection(), 1);
        const std::vector<KDPoint>& got = scan.GetAllPoint();
        SCOPED_TRACE(std::string(c.name) + ": " + show(got));
        // Stops this test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, c.expected[i].code) << i;
            EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-3) << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-3) << i;
        }
    }
}

TEST(KDScanLineTest, FiveCrossingsAlongOneLine) {
    std::vector<KDLine> lines{seg(0, 50, 200, 50)};
    // The verticals are given out of order on purpose; the crossings must still come out sorted by
    // x.
    for (float x : {180.f, 20.f, 100.f, 60.f, 140.f}) {
        lines.push_back(seg(x, 0, x, 100));
    }
    KDScanLine scan(lines, 15);
    scan.FindIntersection();
    std::vector<float> crossingsX;
    for (const KDPoint& p : scan.GetAllPoint()) {
        // Skips the ends of the lines, which are in the same list with code 1.
        if (p.code == 3) {
            EXPECT_FLOAT_EQ(p.y, 50);
            crossingsX.push_back(p.x);
        }
    }
    EXPECT_EQ(crossingsX, (std::vector<float>{20, 60, 100, 140, 180}));
}

TEST(KDScanLineTest, NearlyHorizontalLineIsLengthenedAlongItself) {
    // A y difference of 0.05 must not stretch the line by 15 times its slope in x.
    KDScanLine scan({seg(0, 100, 200, 100.05f), seg(300, 0, 300, 200)}, 15);
    scan.FindIntersection();
    // Lengthened by 15 along its own direction, the line ends near x = 215 and stays short of the
    // vertical at 300. Nothing crosses, so not even the line ends are listed.
    EXPECT_TRUE(scan.GetAllPoint().empty()) << show(scan.GetAllPoint());
}

TEST(KDScanLineTest, CoordinatesBeyondIntegersAddNoGridPoint) {
    // 3e30 does not fit into an int, and converting such a float is undefined in C++. Grid
    // positions are whole numbers, so no completion point may be derived from this line.
    KDScanLine scan({seg(0, 0, 3e30f, 0), seg(0, 0, 0, 100)}, 15);
    scan.FindIntersection();
    for (const KDPoint& p : scan.GetAllPoint()) {
        EXPECT_NE(p.code, 4) << show(scan.GetAllPoint());
    }
}

namespace {

// The squared distance, to be compared with squared limits: 225 stands for 15 and 16 for 4.
float dist2(const KDPoint& p, float x, float y) {
    float dx = p.x - x, dy = p.y - y;
    return dx * dx + dy * dy;
}

// The point list of horizontal segments at distinct y and vertical ones at distinct x, built
// by looking at every point: a horizontal and a vertical segment, both lengthened by 15, cross
// at the vertical's x and the horizontal's y.
std::vector<KDPoint> pointsByLookingAtAll(const std::vector<KDLine>& lines) {
    struct Crossing {
        float x, y;
    };
    std::vector<Crossing> crossings;
    // Indices of the lines with at least one crossing. The set keeps them sorted, so their ends
    // are added in input order; lines that cross nothing add no points.
    std::set<size_t> crossing;
    for (size_t i = 0; i < lines.size(); ++i) {
        for (size_t j = 0; j < lines.size(); ++j) {
            const KDLine& h = lines[i];
            const KDLine& v = lines[j];
            // Keeps just the pairs where i is horizontal and j is vertical, so each crossing is
            // found once. Parallel lines are not compared, which is why the input must have
            // distinct positions.
            if (h.start.y != h.end.y || v.start.x != v.end.x) {
                continue;
            }
            float x = v.start.x, y = h.start.y;
            if (x >= std::min(h.start.x, h.end.x) - 15 && x <= std::max(h.start.x, h.end.x) + 15 &&
                y >= std::min(v.start.y, v.end.y) - 15 && y <= std::max(v.start.y, v.end.y) + 15) {
                crossings.push_back({x, y});
                crossing.insert(i);
                crossing.insert(j);
            }
        }
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
        return a.y != b.y ? a.y > b.y : a.x < b.x;
    });
    std::vector<KDPoint> points;
    // The first point in the list within reach wins: it keeps its position and takes over the code
    // bits of the new one. The order of insertion therefore decides the result.
    auto insert = [&](KDPoint p) {
        for (KDPoint& q : points) {
            bool oneCrossing = ((p.code & 2) != 0) != ((q.code & 2) != 0);
            bool grid = ((p.code | q.code) & 4) != 0;
            // A crossing and a line end merge below a distance of 15, two points of the same kind
            // below 4. The comparison is strict, so an end exactly 15 away stays separate.
            if (dist2(q, p.x, p.y) < (!grid && oneCrossing ? 225.0f : 16.0f)) {
                q.code = uint8_t(q.code | p.code);
                return;
            }
        }
        points.push_back(p);
    };
    for (const Crossing& c : crossings) {
        insert({3, c.x, c.y});
    }
    for (size_t i : crossing) {
        insert({1, lines[i].start.x, lines[i].start.y});
        insert({1, lines[i].end.x, lines[i].end.y});
    }
    // The grid coordinates are truncated toward zero and collected before any grid point is added,
    // so completion does not feed on itself.
    std::set<int> xs, ys;
    for (const KDPoint& p : points) {
        xs.insert(int(p.x));
        ys.insert(int(p.y));
    }
    for (int gx : xs) {
        for (int gy : ys) {
            // Grid points added earlier in this loop count as well, so two neighbouring positions
            // less than 4 apart do not both get a point.
            bool covered = std::any_of(points.begin(), points.end(), [&](const KDPoint& q) {
                return dist2(q, float(gx), float(gy)) < 16.0f;
            });
            if (!covered) {
                points.push_back({4, float(gx), float(gy)});
            }
        }
    }
    return points;
}

} // namespace

// Thousands of points close together, about the origin: every merge and every grid position
// finds the same first point as a look at all of them does.
TEST(KDScanLineTest, CrowdedPageGivesThePointsOfALookAtEveryPoint) {
    // A fixed seed makes the page repeatable with a given standard library. The expected list is
    // computed from the same lines, so the test does not depend on particular values.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-150, 150), length(2, 40);
    // In eighths, so that the sweep's arithmetic on them is exact.
    auto eighths = [&](float v) { return std::round(v * 8) / 8; };
    std::vector<float> ys, xs;
    for (int i = 0; i < 90; ++i) {
        // Steps of 3.3 with a shift of at most 0.75 either way keep neighbours at least about 1.7
        // apart after rounding. The positions stay distinct, as the model requires, yet are often
        // closer than the merge distance of 4.
        ys.push_back(eighths(-150 + i * 3.3f + place(random) / 200));
        xs.push_back(eighths(-150 + i * 3.3f + place(random) / 200));
    }
    // Shuffling separates input order from position, so a sweep that relied on sorted input would
    // be noticed.
    std::shuffle(ys.begin(), ys.end(), random);
    std::shuffle(xs.begin(), xs.end(), random);
    std::vector<KDLine> lines;
    for (int i = 0; i < 90; ++i) {
        float x = eighths(place(random)), y = eighths(place(random));
        lines.push_back(seg(x, ys[i], eighths(x + length(random)), ys[i]));
        lines.push_back(seg(xs[i], y, xs[i], eighths(y + length(random))));
    }
    KDScanLine scan(lines, 15);
    scan.FindIntersection();
    std::vector<KDPoint> expected = pointsByLookingAtAll(lines);
    const std::vector<KDPoint>& got = scan.GetAllPoint();
    // Makes sure the page really is crowded; a nearly empty list would match without proving much.
    ASSERT_GT(expected.size(), 500u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].code, expected[i].code) << i;
        // Exact equality is justified by the rounding to eighths, and it also shows that the same
        // point survived each merge, not merely one close by.
        ASSERT_EQ(got[i].x, expected[i].x) << i;
        ASSERT_EQ(got[i].y, expected[i].y) << i;
    }
}
