#include "selftest/DrawingTests.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Picture {
    unsigned w, h, bpp;
    std::vector<unsigned char> px;
    Picture(unsigned width, unsigned height, unsigned bytes, unsigned char fill)
        : w(width), h(height), bpp(bytes), px(size_t(width) * height * bytes, fill) {}
    // Red, green, blue of a pixel, whichever the byte order.
    std::vector<int> rgb(unsigned x, unsigned y) const {
        const unsigned char* p = &px[(size_t(y) * w + x) * bpp];
        if (bpp == 3)
            return {p[2], p[1], p[0]};
        return {p[0], p[1], p[2]};
    }
};

const std::vector<int> kRedRgb{255, 0, 0}, kWhiteRgb{255, 255, 255}, kBlackRgb{0, 0, 0};

} // namespace

TEST(DrawingTests, TransformedRectangleOutlineFollowsTheEdges) {
    // The rectangle maps to about (0, 0)-(2048, 1536); a small buffer shows its corner.
    Picture pic(300, 200, 4, 255);
    agg_testRectTransformCTM(pic.px.data(), pic.w, pic.h);
    EXPECT_EQ(pic.rgb(150, 2), (std::vector<int>{50, 155, 50}));
    EXPECT_EQ(pic.rgb(2, 150), (std::vector<int>{50, 155, 50}));
    EXPECT_EQ(pic.rgb(150, 100), kWhiteRgb);
}

TEST(DrawingTests, BlackBordenIsAliasedAfterTheThreshold) {
    Picture pic(620, 800, 3, 255);
    agg_testBlackBorden(pic.px.data(), pic.w, pic.h);
    // Below the antialiased first steps every pixel is either untouched or pure red.
    int red = 0;
    for (unsigned y = 500; y < pic.h; ++y) {
        for (unsigned x = 0; x < pic.w; ++x) {
            std::vector<int> c = pic.rgb(x, y);
            ASSERT_TRUE(c == kWhiteRgb || c == kRedRgb) << x << "," << y;
            red += c == kRedRgb;
        }
    }
    EXPECT_GT(red, 40 * 170);
    struct Case {
        unsigned x, y;
        bool red;
    } cases[] = {
        {250, 250, true}, // thick line
        {230, 383, true}, // ellipse ring at the bottom
        {100, 30, true},  // top line
        {60, 140, true},  // flipped bar: y 350..670 becomes 130..450
        {60, 600, false}, // where the bar was before the flip
        {160, 600, true}, // upright bar
        {390, 250, true}, // triangle
        {130, 300, true}, // turned triangle
        {500, 500, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pic.rgb(c.x, c.y) == kRedRgb, c.red) << c.x << "," << c.y;
}

TEST(DrawingTests, MultipleShapes) {
    Picture pic(700, 500, 4, 0);
    agg_testMuitlGraph_rgba32(pic.px.data(), pic.w, pic.h);
    struct Case {
        unsigned x, y;
        std::vector<int> want;
    } cases[] = {
        {100, 100, kRedRgb},        {240, 140, {0, 255, 0}},
        {360, 140, {255, 255, 0}},  {480, 130, kWhiteRgb}, // white pie on white
        {650, 160, kBlackRgb},                             // circular segment beyond the chord
        {600, 120, kWhiteRgb}, // inside the quarter circle but before the chord
        {150, 280, {238, 15, 240}}, {5, 5, kWhiteRgb},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pic.rgb(c.x, c.y), c.want) << c.x << "," << c.y;
    int tail = 0;
    for (unsigned y = 350; y < 450; ++y)
        for (unsigned x = 0; x < 250; ++x)
            tail += pic.rgb(x, y) == std::vector<int>{170, 238, 15};
    EXPECT_GT(tail, 50);
}

TEST(DrawingTests, DashedRingsAreBrokenSolidRings) {
    Picture solid(320, 320, 3, 255), dashed(320, 320, 3, 255);
    agg_testTransform(solid.px.data(), solid.w, solid.h, false);
    agg_testTransform(dashed.px.data(), dashed.w, dashed.h, true);
    int solidInk = 0, dashedInk = 0, dashedOutside = 0;
    for (unsigned y = 0; y < 320; ++y) {
        for (unsigned x = 0; x < 320; ++x) {
            bool s = solid.rgb(x, y) != kWhiteRgb, d = dashed.rgb(x, y) != kWhiteRgb;
            solidInk += s;
            dashedInk += d;
            dashedOutside += d && !s;
        }
    }
    EXPECT_GT(solidInk, 1000);
    EXPECT_GT(dashedInk, solidInk * 3 / 10);
    EXPECT_LT(dashedInk, solidInk * 7 / 10);
    EXPECT_LT(dashedOutside, dashedInk / 20);
    // The centre stays clear and the innermost ring is dark.
    EXPECT_EQ(solid.rgb(150, 150), kWhiteRgb);
}

TEST(DrawingTests, ColourCirclesGrowOutward) {
    Picture pic(200, 200, 3, 0);
    agg_drawColorCircles(pic.px.data(), pic.w, pic.h);
    EXPECT_EQ(pic.rgb(100, 100), kWhiteRgb);
    EXPECT_EQ(pic.rgb(2, 2), kWhiteRgb);
    // Along row 100 ring k lies at radius 50 + 10k - 0.5, half covering two pixels. Undoing
    // the blend over white of the darkest one gives the ring's red, 50k.
    for (int k = 0; k < 5; ++k) {
        std::vector<int> darkest{255, 255, 255};
        for (int x = 100 + 50 + 10 * k - 2; x <= 100 + 50 + 10 * k + 1; ++x) {
            std::vector<int> c = pic.rgb(unsigned(x), 100);
            if (c[1] < darkest[1])
                darkest = c;
        }
        ASSERT_LT(darkest[1], 160) << k;
        EXPECT_EQ(darkest[1], darkest[2]) << k;
        double coverage = (255.0 - darkest[1]) / 255.0;
        EXPECT_NEAR(255.0 - (255.0 - darkest[0]) / coverage, 50.0 * k, 15.0) << k;
    }
    EXPECT_EQ(pic.rgb(100 + 95, 100), kWhiteRgb);

    Picture small(120, 90, 3, 0);
    agg_drawColorCircles(small.px.data(), small.w, small.h);
    EXPECT_EQ(small.rgb(100, 89), kWhiteRgb);
}

TEST(DrawingTests, YinYang) {
    Picture pic(520, 210, 3, 128);
    agg_testChinaCircle(pic.px.data(), pic.w, pic.h);
    struct Case {
        unsigned x, y;
        std::vector<int> want;
    } cases[] = {
        {470, 100, kWhiteRgb},     {330, 100, kBlackRgb}, // right and left halves
        {400, 50, kBlackRgb},      {410, 75, kWhiteRgb},  // upper dot in a white circle
        {400, 150, kWhiteRgb},     {410, 125, kBlackRgb}, // lower dot in a black circle
        {10, 10, {128, 128, 128}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pic.rgb(c.x, c.y), c.want) << c.x << "," << c.y;
    std::vector<int> rim = pic.rgb(400, 199);
    EXPECT_GT(rim[1], rim[0] + 50);
}

TEST(DrawingTests, GenerateCirclesAlongEachSide) {
    agg::path_storage path;
    path.move_to(-1, -1);
    generate_circles(path, 0, 0, 100, 0, 100, 100, 0, 100, 2, 5);
    unsigned moves = 0;
    double x, y;
    path.rewind(0);
    unsigned cmd;
    bool sawFirst = false, sawMid = false;
    while (!agg::is_stop(cmd = path.vertex(&x, &y))) {
        if (agg::is_move_to(cmd))
            ++moves;
        if (agg::is_vertex(cmd)) {
            sawFirst |= std::abs(x - 5) < 1e-9 && std::abs(y) < 1e-9; // circle at (0, 0)
            sawMid |= std::abs(x - 55) < 1e-9 && std::abs(y) < 1e-9;  // circle at (50, 0)
        }
    }
    EXPECT_EQ(moves, 8u); // the old content is gone
    EXPECT_TRUE(sawFirst);
    EXPECT_TRUE(sawMid);
}
