#include "word/KDScanLine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

KDLine seg(float x1, float y1, float x2, float y2) {
    KDLine l;
    l.start = {1, x1, y1};
    l.end = {1, x2, y2};
    return l;
}

std::string show(const std::vector<KDPoint>& points) {
    std::ostringstream out;
    for (const KDPoint& p : points) {
        out << int(p.code) << "@(" << p.x << "," << p.y << ") ";
    }
    return out.str();
}

struct Case {
    const char* name;
    std::vector<KDLine> lines;
    std::vector<KDPoint> expected; // in list order
};

} // namespace

TEST(KDScanLineTest, PointLists) {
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
    };
    for (const Case& c : cases) {
        KDScanLine scan(c.lines, 15);
        EXPECT_EQ(scan.FindIntersection(), 1);
        const std::vector<KDPoint>& got = scan.GetAllPoint();
        SCOPED_TRACE(std::string(c.name) + ": " + show(got));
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
    for (float x : {180.f, 20.f, 100.f, 60.f, 140.f}) {
        lines.push_back(seg(x, 0, x, 100));
    }
    KDScanLine scan(lines, 15);
    scan.FindIntersection();
    std::vector<float> crossingsX;
    for (const KDPoint& p : scan.GetAllPoint()) {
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
    EXPECT_TRUE(scan.GetAllPoint().empty()) << show(scan.GetAllPoint());
}

TEST(KDScanLineTest, CoordinatesBeyondIntegersAddNoGridPoint) {
    KDScanLine scan({seg(0, 0, 3e30f, 0), seg(0, 0, 0, 100)}, 15);
    scan.FindIntersection();
    for (const KDPoint& p : scan.GetAllPoint()) {
        EXPECT_NE(p.code, 4) << show(scan.GetAllPoint());
    }
}
