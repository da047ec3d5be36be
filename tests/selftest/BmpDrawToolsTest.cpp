#include "selftest/libbmp/BmpDrawTools.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Points = std::vector<TagPoint>;

std::string str(const Points& pts) {
    std::string s;
    for (const TagPoint& p : pts)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

const TagRGB kRed{0, 0, 255};

} // namespace

TEST(BmpDrawTools, CirclePoints) {
    struct Case {
        TagPoint centre;
        unsigned radius;
        const char* want;
    } cases[] = {
        {{0, 0}, 0, ""},
        // Mirror images at negative positions are not made.
        {{0, 0}, 1, "(0,1)(1,0)"},
        {{5, 5}, 1, "(5,6)(6,5)(4,5)(5,4)"},
        // (12,11) is the gap fill, which moved right once.
        {{10, 10}, 2, "(10,12)(11,12)(12,11)(12,10)(9,12)(8,11)(8,10)(10,8)(11,8)(12,9)(9,8)(8,9)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(BmpGetCirclePoint(c.centre, c.radius)), c.want) << c.radius;
}

TEST(BmpDrawTools, LinePoints) {
    struct Case {
        TagPoint a, b;
        const char* want;
    } cases[] = {
        {{0, 0}, {3, 1}, "(0,0)(1,0)(2,1)(3,1)"},
        {{0, 0}, {1, 3}, "(0,0)(0,1)(0,2)(1,3)"},
        // A vertical line runs from the second point to the first.
        {{2, 5}, {2, 1}, "(2,1)(2,2)(2,3)(2,4)(2,5)"},
        {{2, 1}, {2, 3}, "(2,3)(2,2)(2,1)"},
        // Falling line from the right-hand end: ordered by x, no diagonal gaps.
        {{3, 0}, {0, 3}, "(0,3)(1,2)(2,1)(3,0)"},
        {{0, 4}, {1, 0}, "(0,4)(0,3)(0,2)(0,1)(1,0)"},
        {{7, 7}, {7, 7}, "(7,7)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(BmpGetLinePoint(c.a, c.b)), c.want) << str({c.a, c.b});
}

TEST(BmpDrawTools, PolygonAndRectAreSortedOutlines) {
    EXPECT_EQ(str(BmpGetPolygonPoint({{3, 3}})), "(3,3)");
    EXPECT_EQ(str(BmpGetPolygonPoint({})), "");
    EXPECT_EQ(str(BmpGetRectPoint({1, 1}, 3, 2)), "(1,1)(1,2)(2,1)(2,2)(3,1)(3,2)");
    EXPECT_EQ(str(BmpGetRectPoint({1, 1}, 0, 2)), "");
    EXPECT_EQ(str(BmpGetRectPoint({1, 1}, 2, 0)), "");
    EXPECT_EQ(BmpGetRectPoint({0, 0}, 5, 5).size(), 16u);
}

TEST(BmpDrawTools, AreaFillStopsAtBoundaryAndEdges) {
    Points outline = BmpGetRectPoint({0, 0}, 5, 5);
    EXPECT_EQ(str(BmpGetAreaPoint(outline, {2, 2}, 10, 10)),
              "(1,1)(1,2)(1,3)(2,1)(2,2)(2,3)(3,1)(3,2)(3,3)");
    // Outside the outline the fill covers the rest of the bitmap.
    EXPECT_EQ(BmpGetAreaPoint(outline, {7, 7}, 10, 10).size(), 100u - 25u);
    // A boundary seed is kept.
    EXPECT_EQ(str(BmpGetAreaPoint({{0, 0}, {1, 0}}, {0, 0}, 2, 1)), "(0,0)");
    // A seed outside the bitmap gives nothing instead of an unbounded fill.
    EXPECT_TRUE(BmpGetAreaPoint(outline, {10, 2}, 10, 10).empty());
    EXPECT_TRUE(BmpGetAreaPoint(outline, {2, 50}, 10, 10).empty());
    EXPECT_TRUE(BmpGetAreaPoint({}, {0, 0}, 0, 0).empty());
}

TEST(BmpDrawTools, DrawingPaintsInsideAndReportsOutside) {
    CBmp bmp;
    bmp.Init(4, 3);
    testing::internal::CaptureStdout();
    BmpDrawPoints(bmp, {{1, 2}, {4, 0}, {9, 9}}, kRed);
    BmpDrawPoint(bmp, {0, 3}, kRed);
    BmpDrawCircle(bmp, {1, 1}, 0, kRed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Width is over!\nWidth is over!\nHeight is over!\n");
    const unsigned char* px = bmp.PixelAt(1, 2);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 255);
    int painted = 0;
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 4; ++x)
            painted += bmp.PixelAt(x, y)[2] == 255;
    EXPECT_EQ(painted, 1);

    // Filling inside a drawn rectangle paints the inside only.
    CBmp box;
    box.Init(6, 6);
    const TagRGB green{0, 255, 0};
    BmpDrawRect(box, {0, 0}, 5, 5, kRed);
    BmpDrawArea(box, BmpGetRectPoint({0, 0}, 5, 5), {2, 2}, green);
    EXPECT_EQ(box.PixelAt(0, 0)[2], 255);
    EXPECT_EQ(box.PixelAt(2, 2)[1], 255);
    EXPECT_EQ(box.PixelAt(3, 3)[1], 255);
    EXPECT_EQ(box.PixelAt(4, 4)[1], 0);
    EXPECT_EQ(box.PixelAt(5, 5)[1], 0);

    // A bitmap without pixel rows reports every point and paints nothing.
    CBmp none;
    testing::internal::CaptureStdout();
    BmpDrawLine(none, {0, 0}, {1, 0}, kRed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Width is over!\nWidth is over!\n");
}

TEST(BmpDrawTools, PointDistance) {
    EXPECT_DOUBLE_EQ(PointCalcDist({0, 0}, {3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(PointCalcDist({3, 4}, {0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(PointCalcDist({7, 7}, {7, 7}), 0.0);
}
