/*
 * Checks the bitmap operations in memory on bitmaps small enough to work out each expected byte by
 * hand. Copying and cutting return a new bitmap, while pasting, blending, flipping, resizing,
 * recolouring and rotating change the one they are given. Most tests start from a bitmap whose
 * colours encode positions, so a moved pixel tells where it came from. Where the old state is
 * needed later, the bitmap is first copied by value, which works only if a CBmp copy has pixels of
 * its own.
 */
#include "selftest/libbmp/BmpTools.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A bitmap whose pixel (x, y) is (x, y, x + y) so positions can be read back from colours.
CBmp coordinates(unsigned w, unsigned h) {
    CBmp bmp;
    bmp.Init(w, h);
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = bmp.PixelAt(x, y);
            // Positions can be read back only while x + y stays below 256; the largest bitmap used
            // here, 20 × 20, reaches 38.
            p[0] = (unsigned char)x;
            p[1] = (unsigned char)y;
            p[2] = (unsigned char)(x + y);
        }
    }
    return bmp;
}

void setPixel(CBmp& bmp, unsigned x, unsigned y, unsigned char b, unsigned char g,
              unsigned char r) {
    unsigned char* p = bmp.PixelAt(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

std::vector<int> bytes(CBmp& bmp, unsigned x, unsigned y) {
    unsigned char* p = bmp.PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

// Sizes are compared first, so no row is read that one of the bitmaps lacks. Rows are compared one
// at a time over width × 3 bytes, which leaves any padding between rows out of the result.
bool samePixels(CBmp& a, CBmp& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (unsigned y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.PixelAt(0, y), b.PixelAt(0, y), a.Width() * 3) != 0)
            return false;
    return true;
}

// Three different values, so swapped channels would show.
const TagRGB kFill{1, 2, 3};

} // namespace

TEST(BmpTools, CopyCutAndPaste) {
    CBmp src = coordinates(4, 3);
    // Copy pixel (x, y) comes from source (x + 2, y + 1), so (1, 1) holds the colour of (3, 2),
    // and column 2 would need source column 4, which a width of 4 does not have.
    CBmp copy = BmpCopy(src, {2, 1}, 3, 2);
    ASSERT_EQ(copy.Width(), 3u);
    EXPECT_EQ(bytes(copy, 0, 0), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(bytes(copy, 1, 1), (std::vector<int>{3, 2, 5}));
    EXPECT_EQ(bytes(copy, 2, 0), (std::vector<int>{0, 0, 0})); // past the right edge: black

    // The pixels have to be taken before the source is filled, otherwise the cut piece would hold
    // the fill colour.
    CBmp cut = BmpCut(src, {1, 1}, 2, 2, kFill);
    EXPECT_EQ(bytes(cut, 0, 0), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(bytes(cut, 1, 1), (std::vector<int>{2, 2, 4}));
    for (unsigned y = 1; y < 3; ++y)
        for (unsigned x = 1; x < 3; ++x)
            EXPECT_EQ(bytes(src, x, y), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(bytes(src, 0, 0), (std::vector<int>{0, 0, 0}));

    CBmp dst;
    dst.Init(3, 3);
    BmpPaste(dst, cut, {2, 2}); // only the corner pixel fits
    EXPECT_EQ(bytes(dst, 2, 2), (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(bytes(dst, 1, 1), (std::vector<int>{0, 0, 0}));
}

TEST(BmpTools, TransparentBlendsByWeight) {
    CBmp target, blended;
    target.Init(2, 1);
    blended.Init(1, 1);
    setPixel(target, 1, 0, 100, 0, 255);
    setPixel(blended, 0, 0, 201, 255, 0);
    // A weight outside 0 to 1 is refused and the target pixel stays as it was.
    EXPECT_FALSE(BmpTransparent(target, blended, 1.5, {1, 0}));
    EXPECT_FALSE(BmpTransparent(target, blended, -0.1, {1, 0}));
    EXPECT_EQ(bytes(target, 1, 0), (std::vector<int>{100, 0, 255}));
    EXPECT_TRUE(BmpTransparent(target, blended, 0.5, {1, 0}));
    // 150.5 rounds away from zero; 127.5 likewise.
    EXPECT_EQ(bytes(target, 1, 0), (std::vector<int>{151, 128, 128}));
    EXPECT_EQ(bytes(target, 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST(BmpTools, FlipsAndResize) {
    CBmp bmp = coordinates(3, 2);
    // The two flips build on each other: the first brings the colour of (2, 1) to (0, 1), the
    // second moves it on to (0, 0).
    BmpHorFlip(bmp);
    EXPECT_EQ(bytes(bmp, 0, 1), (std::vector<int>{2, 1, 3}));
    BmpVerFlip(bmp);
    EXPECT_EQ(bytes(bmp, 0, 0), (std::vector<int>{2, 1, 3}));

    CBmp row = coordinates(3, 1);
    BmpResize(row, 5, 1);
    ASSERT_EQ(row.Width(), 5u);
    ASSERT_EQ(row.Height(), 1u);
    // The values fit five evenly spaced positions from column 0 to column 2: 0, 0.5, 1, 1.5 and 2,
    // with halves rounded up.
    int want[] = {0, 1, 1, 2, 2};
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(row.PixelAt(i, 0)[0], want[i]) << i;

    CBmp one = coordinates(4, 4);
    BmpResize(one, 1, 1); // column 0 and row 0
    EXPECT_EQ(bytes(one, 0, 0), (std::vector<int>{0, 0, 0}));
    CBmp keep = coordinates(2, 2);
    // A zero size leaves the bitmap unchanged.
    BmpResize(keep, 0, 3);
    EXPECT_EQ(keep.Width(), 2u);
}

TEST(BmpTools, ColourAdjustments) {
    // The result is in × gain + offset, held to 0 to 255: 2 × 200 + 10 = 410 gives 255, and 10 -
    // 20 = -10 gives 0.
    struct Case {
        double gain, offset;
        int in, out;
    } cases[] = {
        {2, 10, 100, 210},
        {2, 10, 200, 255},
        {1, -20, 10, 0},
        {0.5, 0, 3, 2}, // 1.5 rounds away from zero
    };
    for (const Case& c : cases) {
        CBmp bmp;
        bmp.Init(1, 1);
        setPixel(bmp, 0, 0, (unsigned char)c.in, (unsigned char)c.in, (unsigned char)c.in);
        BmpAdjustBr(bmp, c.gain, c.offset);
        EXPECT_EQ(bmp.PixelAt(0, 0)[0], c.out) << c.gain << " " << c.offset << " " << c.in;
    }

    CBmp two;
    two.Init(2, 1);
    setPixel(two, 0, 0, 30, 60, 90);
    // The second pixel is still black from Init, so the average is (30 + 60 + 90) / 6 = 30. A
    // bitmap without pixels has nothing to divide by and gives 0.
    EXPECT_EQ(BmpCalcAvgColor(two), 30u);
    EXPECT_EQ(BmpCalcAvgColor(CBmp()), 0u);

    CBmp grey = two;
    BmpTransNoColor(grey);
    EXPECT_EQ(bytes(grey, 0, 0), (std::vector<int>{60, 60, 60}));
    BmpReverseColor(grey);
    EXPECT_EQ(bytes(grey, 0, 0), (std::vector<int>{195, 195, 195}));
    EXPECT_EQ(bytes(grey, 1, 0), (std::vector<int>{255, 255, 255}));

    // Average 30: grey level 60 is above it, 0 is not; a pixel at the average turns black.
    CBmp bw = two;
    BmpTransBlackWhite(bw, 1.0);
    EXPECT_EQ(bytes(bw, 0, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(bytes(bw, 1, 0), (std::vector<int>{0, 0, 0}));
    CBmp flat;
    flat.Init(1, 1);
    setPixel(flat, 0, 0, 40, 40, 40);
    BmpTransBlackWhite(flat, 1.0);
    EXPECT_EQ(bytes(flat, 0, 0), (std::vector<int>{0, 0, 0}));
}

TEST(BmpTools, RotatePoint) {
    TagPoint out{7, 7};
    // A quarter turn takes an offset (x, y) from the centre to (y, -x). So (10, 0) would land at
    // (0, -10), which is refused with the output untouched, while (0, 10) lands at (10, 0).
    EXPECT_FALSE(BmpRotatePoint({0, 0}, M_PI / 2, {10, 0}, out));
    EXPECT_EQ(out, (TagPoint{7, 7}));
    EXPECT_TRUE(BmpRotatePoint({0, 0}, M_PI / 2, {0, 10}, out));
    EXPECT_EQ(out, (TagPoint{10, 0}));
    EXPECT_TRUE(BmpRotatePoint({5, 5}, M_PI, {7, 5}, out));
    EXPECT_EQ(out, (TagPoint{3, 5}));
}

TEST(BmpTools, RotateRectangle) {
    CBmp bmp = coordinates(12, 12);
    CBmp before = bmp;
    // At angle 0 the turned rectangle covers the old one completely, so no fill colour may appear.
    BmpRotate(bmp, {5, 5}, 0, {3, 3}, 4, 4, kFill);
    EXPECT_TRUE(samePixels(bmp, before));

    // A half turn about the rectangle's middle pixel maps (x, y) to (10 - x, 10 - y).
    BmpRotate(bmp, {5, 5}, M_PI, {3, 3}, 5, 5, kFill);
    for (unsigned y = 3; y < 8; ++y)
        for (unsigned x = 3; x < 8; ++x)
            EXPECT_EQ(bytes(bmp, x, y), bytes(before, 10 - x, 10 - y)) << x << "," << y;
    EXPECT_EQ(bytes(bmp, 0, 0), bytes(before, 0, 0));
    EXPECT_EQ(bytes(bmp, 9, 9), bytes(before, 9, 9));

    // A quarter turn leaves no pixel outside the rectangle's turned square changed except
    // by the turn, and fills the old rectangle's uncovered parts.
    CBmp quarter = coordinates(20, 20);
    // The rectangle spans columns 8 to 12 and rows 6 to 14; turned about (10, 10) it spans columns
    // 6 to 14 and rows 8 to 12. Pixel (8, 6) is in the old area only and therefore gets the fill.
    BmpRotate(quarter, {10, 10}, M_PI / 2, {8, 6}, 5, 9, kFill);
    // The turned (10, 6) lands at (6, 10) and keeps the colour of (10, 6).
    EXPECT_EQ(bytes(quarter, 6, 10), (std::vector<int>{10, 6, 16}));
    EXPECT_EQ(bytes(quarter, 8, 6), (std::vector<int>{1, 2, 3}));

    CBmp empty;
    BmpRotate(empty, {0, 0}, 1, {0, 0}, 2, 2, kFill);
    EXPECT_EQ(empty.Width(), 0u);
}
