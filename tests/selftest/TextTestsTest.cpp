/*
 * Draws text with the built-in vector font and with FreeType into white 24-bit buffers, then
 * judges it by where ink of a given colour lies. boxOf turns a colour predicate into a bounding
 * box and a pixel count, and the tests compare those boxes with baselines, with each other or with
 * a circle. The tests that need glyphs from DejaVu Sans skip when its file is absent.
 */
#include "selftest/TextTests.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The buffer stores blue first, and rgb reverses the bytes so that the predicates can all work in
// red, green, blue order.
struct Bgr {
    unsigned w, h;
    std::vector<unsigned char> px;
    Bgr(unsigned width, unsigned height)
        : w(width), h(height), px(size_t(width) * height * 3, 255) {}
    // Red, green, blue.
    std::vector<int> rgb(unsigned x, unsigned y) const {
        const unsigned char* p = &px[(size_t(y) * w + x) * 3];
        return {p[2], p[1], p[0]};
    }
};

struct Box {
    // An empty box has its minimum above its maximum, so the first pixel found sets all four
    // sides. The extents mean nothing while count is 0, which is why the tests check the count
    // first.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1, count = 0;
};

Box boxOf(const Bgr& b, const std::function<bool(const std::vector<int>&)>& pick) {
    Box box;
    for (unsigned y = 0; y < b.h; ++y) {
        for (unsigned x = 0; x < b.w; ++x) {
            if (!pick(b.rgb(x, y)))
                continue;
            box.x1 = std::min(box.x1, int(x));
            box.y1 = std::min(box.y1, int(y));
            box.x2 = std::max(box.x2, int(x));
            box.y2 = std::max(box.y2, int(y));
            ++box.count;
        }
    }
    return box;
}

// The margin of 60 rejects white, grey and black as well as very pale edges: red at half coverage
// on white, (255, 127, 127), passes, while at a fifth, (255, 204, 204), it fails.
bool reddish(const std::vector<int>& c) {
    return c[0] > c[2] + 60 && c[0] > c[1] + 60;
}
bool bluish(const std::vector<int>& c) {
    return c[2] > c[0] + 60 && c[2] > c[1] + 60;
}
bool inked(const std::vector<int>& c) {
    return c != std::vector<int>{255, 255, 255};
}

bool haveFont() {
    return std::filesystem::exists(kFont);
}

} // namespace

TEST(TextTests, GsvTextRunsLeftToRightAboveTheBaseline) {
    Bgr b(400, 150);
    agg_drawText_Gsv(b.px.data(), b.w, b.h);
    Box red = boxOf(b, reddish), blue = boxOf(b, bluish);
    ASSERT_GT(red.count, 20);
    ASSERT_GT(blue.count, 50);
    EXPECT_GE(red.x1, 18);
    EXPECT_LT(red.x2, blue.x1 + 3); // "gsv drawText" starts where "Gsv" ends
    EXPECT_GE(red.y1, 75);
    EXPECT_LE(red.y2, 106);
    EXPECT_LE(blue.y2, 106);

    // Drawing again darkens the antialiased edges: nothing is cleared between calls.
    const long before = std::accumulate(b.px.begin(), b.px.end(), 0L);
    agg_drawText_Gsv(b.px.data(), b.w, b.h);
    EXPECT_LT(std::accumulate(b.px.begin(), b.px.end(), 0L), before);
}

TEST(TextTests, GsvTextBentAlongTheCircle) {
    Bgr b(400, 400);
    agg_drawText_Gsv_outline(b.px.data(), b.w, b.h);
    Box red = boxOf(b, reddish), blue = boxOf(b, bluish);
    EXPECT_GT(red.count, 20);
    EXPECT_GT(blue.count, 100);
    for (unsigned y = 0; y < b.h; ++y) {
        for (unsigned x = 0; x < b.w; ++x) {
            if (!inked(b.rgb(x, y)))
                continue;
            // Measured from the centre (200, 200) to the pixel's centre. Every inked pixel must
            // lie in the ring between 70 and 130, whichever colour it has.
            double d = std::hypot(x + 0.5 - 200, y + 0.5 - 200);
            ASSERT_TRUE(d > 70 && d < 130) << x << "," << y << " at " << d;
        }
    }
}

TEST(TextTests, FreeTypeOutlinesSkipMissingGlyphs) {
    if (!haveFont())
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Bgr b(400, 150);
    agg_drawText_freeType(b.px.data(), b.w, b.h, kFont);
    Box blue = boxOf(b, bluish);
    ASSERT_GT(blue.count, 200);
    // The two CJK code points have no glyph here and do not move the pen from x = 20.
    EXPECT_GE(blue.x1, 20);
    EXPECT_LE(blue.x1, 26);
    EXPECT_GE(blue.y1, 60);
    EXPECT_LE(blue.y2, 110); // descenders of y and p reach below the baseline at 100

    Bgr none(100, 100);
    agg_drawText_freeType(none.px.data(), none.w, none.h, "/nonexistent/font.ttf");
    agg_drawText_freeType_cache(none.px.data(), none.w, none.h, "/nonexistent/font.ttf");
    agg_drawText_freeType_cache_outline(none.px.data(), none.w, none.h, nullptr);
    // All three calls share one buffer, so it stays white only if neither a missing file nor a
    // null path leads to any drawing.
    EXPECT_EQ(none.px, std::vector<unsigned char>(none.px.size(), 255));
}

TEST(TextTests, CachedTextGetsABoxAndACross) {
    if (!haveFont())
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Bgr b(500, 120);
    agg_drawText_freeType_cache(b.px.data(), b.w, b.h, kFont);
    // Each arm of the cross is 21 pixels long and centred on (50, 50). Exact red is expected,
    // without antialiasing or text on top.
    for (int i = 40; i <= 60; ++i) {
        EXPECT_EQ(b.rgb(unsigned(i), 50), (std::vector<int>{255, 0, 0})) << i;
        EXPECT_EQ(b.rgb(50, unsigned(i)), (std::vector<int>{255, 0, 0})) << i;
    }
    // The box tints white to (204, 204, 255) exactly over the black text's extent.
    auto tint = [](const std::vector<int>& c) {
        return std::abs(c[0] - 204) <= 1 && std::abs(c[1] - 204) <= 1 && c[2] == 255;
    };
    // Blue is left out, so that black ink carrying the blue tint still counts as text.
    auto dark = [](const std::vector<int>& c) { return c[0] < 100 && c[1] < 100; };
    Box box = boxOf(b, tint), text = boxOf(b, dark);
    ASSERT_GT(box.count, 500);
    ASSERT_GT(text.count, 100);
    EXPECT_GE(box.x1, 50);
    // The slack of 2 covers pale edge pixels of the text that are too light to count as dark.
    EXPECT_LE(std::abs(box.x1 - text.x1), 2);
    EXPECT_LE(std::abs(box.x2 - text.x2), 2);
    EXPECT_LE(box.y2, 55);

    // A small buffer keeps only the cross pixels inside it.
    Bgr small(55, 55);
    agg_drawText_freeType_cache(small.px.data(), small.w, small.h, kFont);
    // 54 is the last column and row of this buffer, so both arms must reach its edge although they
    // would run on to 60.
    EXPECT_EQ(small.rgb(54, 50), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(small.rgb(50, 54), (std::vector<int>{255, 0, 0}));
}

TEST(TextTests, RotatedOutlineTextClimbsAlongItsBaseline) {
    if (!haveFont())
        GTEST_SKIP() << "DejaVu fonts are not installed";
    Bgr b(1400, 300);
    agg_drawText_freeType_cache_outline(b.px.data(), b.w, b.h, kFont);
    // Equal red and blue keep only neutral ink, and the limit of 128 drops the lighter half of the
    // antialiased edges.
    auto black = [](const std::vector<int>& c) { return c[0] < 128 && c[0] == c[2]; };
    Box all = boxOf(b, black);
    ASSERT_GT(all.count, 1000);
    EXPECT_GE(all.x1, 10);
    // Rotated by 4 degrees, the baseline moves by about 0.07 per unit of x: the ink at the
    // right end sits lower (larger y) than at the left end.
    int leftY = -1, rightY = -1;
    // Finds the topmost inked row among columns 10 to 59; both loops end once leftY is set. The
    // next pair does the same for the last 51 columns of ink.
    for (unsigned y = 0; y < b.h && leftY < 0; ++y)
        for (unsigned x = 10; x < 60 && leftY < 0; ++x)
            if (black(b.rgb(x, y)))
                leftY = int(y);
    for (unsigned y = 0; y < b.h && rightY < 0; ++y)
        for (unsigned x = unsigned(all.x2) - 50; x <= unsigned(all.x2) && rightY < 0; ++x)
            if (black(b.rgb(x, y)))
                rightY = int(y);
    ASSERT_GE(leftY, 0);
    ASSERT_GE(rightY, 0);
    // At 0.07 a unit, a drop of 30 rows takes some 430 units of text, far more than differing
    // letter heights could produce.
    EXPECT_GT(rightY - leftY, 30);
}
