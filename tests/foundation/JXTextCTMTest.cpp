/*
 * Pins the geometry derived from text matrices: glyph boxes, rotation, em size and mirroring,
 * edits to a finished record, and the transforms of rotated pages. Most glyph cases use font size
 * 10 with ascent 0.8 and descent -0.2, so the expected numbers can be worked out by hand. The
 * tests share just a constant matrix and a comparison helper, so they can run in any order.
 */
#include "foundation/JXTextCTM.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Matrices list a, b, c, d, tx, ty, where x' = a*x + c*y + tx and y' = b*x + d*y + ty.
const JXTransform kIdentity = {1, 0, 0, 1, 0, 0};

// Leaves out yBase, xLeft, the frame's origin and isFlip; a test that depends on those must
// compare them itself.
void expectSameInfo(const JXPDFCTMInfo& a, const JXPDFCTMInfo& b) {
    EXPECT_FLOAT_EQ(a.yTop, b.yTop);
    EXPECT_FLOAT_EQ(a.yBottom, b.yBottom);
    EXPECT_FLOAT_EQ(a.xRight, b.xRight);
    EXPECT_FLOAT_EQ(a.frame.size.width, b.frame.size.width);
    EXPECT_FLOAT_EQ(a.frame.size.height, b.frame.size.height);
    EXPECT_FLOAT_EQ(a.fontSize.width, b.fontSize.width);
    EXPECT_FLOAT_EQ(a.fontSize.height, b.fontSize.height);
    EXPECT_FLOAT_EQ(a.rotation, b.rotation);
}

TEST(JXTextCTMTest, GlyphBoxFromMatrix) {
    JXPDFCTMInfo info = JXPDFTransformGetFontCTMInfo(kIdentity, 10, 0.8f, -0.2f);
    // The vertical edges are size times metric: 10 * 0.8 = 8 and 10 * -0.2 = -2, a height of 10.
    // The width is the matrix's own scale, 1, not multiplied by the font size.
    EXPECT_FLOAT_EQ(info.yTop, 8);
    EXPECT_FLOAT_EQ(info.yBase, 0);
    EXPECT_FLOAT_EQ(info.yBottom, -2);
    EXPECT_FLOAT_EQ(info.xLeft, 0);
    EXPECT_FLOAT_EQ(info.xRight, 1);
    EXPECT_FLOAT_EQ(info.frame.origin.x, 0);
    // The frame's origin is its top edge, 8, not the bottom at -2.
    EXPECT_FLOAT_EQ(info.frame.origin.y, 8);
    EXPECT_FLOAT_EQ(info.frame.size.width, 1);
    EXPECT_FLOAT_EQ(info.frame.size.height, 10);
    EXPECT_FLOAT_EQ(info.rotation, 0);
    EXPECT_FLOAT_EQ(info.fontSize.width, 10);
    EXPECT_FLOAT_EQ(info.fontSize.height, 10);
    EXPECT_FALSE(info.isFlip);

    // Metrics in thousandths give the same box.
    expectSameInfo(JXPDFTransformGetFontCTMInfo(kIdentity, 10, 800, -200), info);

    // Text turned by 90 degrees is measured along the other axis.
    JXPDFCTMInfo up = JXPDFTransformGetFontCTMInfo(JXTransform{0, 1, -1, 0, 0, 0}, 10, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(up.rotation, 90);
    // The width is the length of (a, b) = (0, 1); a alone would give 0 here.
    EXPECT_FLOAT_EQ(up.frame.size.width, 1);
    EXPECT_FLOAT_EQ(up.frame.size.height, 10);

    // Tiny glyphs still report an em of at least 3.
    JXPDFCTMInfo tiny = JXPDFTransformGetFontCTMInfo(kIdentity, 1, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(tiny.fontSize.width, 3);
}

TEST(JXTextCTMTest, EqualAscentAndDescentStayFinite) {
    // Ascent minus descent is 0 in both rounds, so the metrics give no height, and the box falls
    // back to a full em of 12.
    for (float m : {0.0f, 0.5f}) {
        JXPDFCTMInfo info = JXPDFTransformGetFontCTMInfo(kIdentity, 12, m, m);
        EXPECT_TRUE(std::isfinite(info.yTop) && std::isfinite(info.yBottom));
        EXPECT_FLOAT_EQ(info.yTop, 12); // one em above the baseline
        EXPECT_FLOAT_EQ(info.yBottom, 0);
        JXRect frame = JXPDFTransformGetFontFrame(kIdentity, kIdentity, 12, m, m);
        EXPECT_TRUE(std::isfinite(frame.origin.y) && std::isfinite(frame.size.height));
    }
}

TEST(JXTextCTMTest, RecordUpdates) {
    // The scale of 10 makes a box 10 wide starting at x = 50, so its right edge is at 60; the
    // numbers below follow from these.
    JXPDFCTMInfo info =
        JXPDFTransformGetFontCTMInfo(JXTransform{10, 0, 0, 10, 50, 100}, 1, 0.8f, -0.2f);
    JXPDFCTMInfo same = JXPDFCTMInfo_AddSpaceBehind(info, 0);
    EXPECT_FLOAT_EQ(same.frame.size.width, info.frame.size.width);
    EXPECT_FLOAT_EQ(same.xRight, info.xLeft + info.frame.size.width);

    JXPDFCTMInfo wider = JXPDFCTMInfo_AddSpaceBehind(info, 4);
    // The space is added on the right: 10 + 4 = 14 wide, ending at 50 + 14 = 64.
    EXPECT_FLOAT_EQ(wider.frame.size.width, 14);
    EXPECT_FLOAT_EQ(wider.xRight, 64);

    // Here the right edge stays at 60 and the left moves to 60 - 25 = 35. The left edge is stored
    // in several fields, which must all move together.
    JXPDFCTMInfo front = JXPDFCTMInfo_UpdateWithNewTextWidthFront(info, 25);
    EXPECT_FLOAT_EQ(front.frame.size.width, 25);
    EXPECT_FLOAT_EQ(front.xLeft, 35);
    EXPECT_FLOAT_EQ(front.frame.origin.x, 35);
    EXPECT_FLOAT_EQ(front.topLeft.x, 35);
    EXPECT_FLOAT_EQ(front.bottomLeft.x, 35);
    EXPECT_FLOAT_EQ(front.xRight, info.xRight);
}

TEST(JXTextCTMTest, FrameAndAngles) {
    // The two matrices are the pen before and after the glyph, so the width is the advance, 16 -
    // 10 = 6.
    JXTransform start = {1, 0, 0, 1, 10, 0};
    JXTransform after = {1, 0, 0, 1, 16, 0};
    JXRect frame = JXPDFTransformGetFontFrame(start, after, 10, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(frame.origin.x, 10);
    EXPECT_FLOAT_EQ(frame.origin.y, 8);
    EXPECT_FLOAT_EQ(frame.size.width, 6);
    EXPECT_FLOAT_EQ(frame.size.height, 10);
    // A negative size starts the frame at the later pen position, but the width stays positive.
    JXRect swapped = JXPDFTransformGetFontFrame(start, after, -10, 0.8f, -0.2f);
    EXPECT_FLOAT_EQ(swapped.origin.x, 16);
    EXPECT_FLOAT_EQ(swapped.size.width, 6);
    // An oblique (sheared) glyph is as wide as its advance, in either direction of slant.
    for (float shear : {0.25f, -0.25f}) {
        // Over a height of 10, a shear of 0.25 shifts the top by 2.5 against the bottom; that
        // shift must not change the width of 6.
        JXRect oblique =
            JXPDFTransformGetFontFrame(JXTransform{1, 0, shear, 1, 10, 0},
                                       JXTransform{1, 0, shear, 1, 16, 0}, 10, 0.8f, -0.2f);
        EXPECT_FLOAT_EQ(oblique.size.width, 6) << shear;
    }

    EXPECT_FLOAT_EQ(JXPDFTransformGetShear(JXTransform{1, 0, 0, -1, 0, 0}, 0, 0), 90);
    EXPECT_FLOAT_EQ(JXPDFTransformGetShear(JXTransform{1, 0, 0, 1, 0, 0}, 0, 0), 270);
    // Angles run counterclockwise from the x axis and stay non-negative: straight down is 270, not
    // -90.
    struct Angle {
        JXPoint to;
        float degrees;
    } angles[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{1, 1}, 45}};
    for (const Angle& a : angles) {
        EXPECT_FLOAT_EQ(JXPDFTwoPointDirectionAngle(JXPoint{0, 0}, a.to), a.degrees);
    }
    // The first point is placed relative to the second: 0 is below in both x and y, then 1 has the
    // larger y, 2 both larger, 3 the larger x.
    EXPECT_EQ(RectPointIndex(JXPoint{0, 0}, JXPoint{1, 1}), 0);
    EXPECT_EQ(RectPointIndex(JXPoint{0, 2}, JXPoint{1, 1}), 1);
    EXPECT_EQ(RectPointIndex(JXPoint{2, 2}, JXPoint{1, 1}), 2);
    EXPECT_EQ(RectPointIndex(JXPoint{2, 0}, JXPoint{1, 1}), 3);
}

TEST(JXTextCTMTest, RotatedPageTransforms) {
    JXSize page = {200, 100};
    auto map = [](JXTransform t, float x, float y) {
        return JXPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
    };
    JXTransform upright = JXPDFTransformGetTransfromForRotatedPage(page, 0);
    JXPoint p = map(upright, 10, 20);
    EXPECT_FLOAT_EQ(p.x, 10);
    // Even an unrotated page flips y: 100 - 20 = 80.
    EXPECT_FLOAT_EQ(p.y, 80);

    // Rotations wrap by whole turns, negative ones too (-90 + 360 = 270), and 45, no quarter turn,
    // acts as 0.
    struct Same {
        int a, b;
    } same[] = {{-90, 270}, {45, 0}, {450, 90}, {-180, 180}, {360, 0}};
    for (const Same& s : same) {
        JXTransform ta = JXPDFTransformGetTransfromForRotatedPage(page, s.a);
        JXTransform tb = JXPDFTransformGetTransfromForRotatedPage(page, s.b);
        EXPECT_FLOAT_EQ(ta.a, tb.a) << s.a;
        EXPECT_FLOAT_EQ(ta.b, tb.b) << s.a;
        EXPECT_FLOAT_EQ(ta.tx, tb.tx) << s.a;
        EXPECT_FLOAT_EQ(ta.ty, tb.ty) << s.a;
    }
    // For (10, 20), 90 swaps the coordinates, 180 gives 200 - 10 = 190 with y kept, and 270 gives
    // (200 - 20, 100 - 10).
    struct Mapped {
        int rotation;
        JXPoint expected; // image of (10, 20)
    } mapped[] = {{90, {20, 10}}, {180, {190, 20}}, {270, {180, 90}}};
    for (const Mapped& m : mapped) {
        JXPoint q = map(JXPDFTransformGetTransfromForRotatedPage(page, m.rotation), 10, 20);
        EXPECT_NEAR(q.x, m.expected.x, 1e-3) << m.rotation;
        EXPECT_NEAR(q.y, m.expected.y, 1e-3) << m.rotation;
    }
}

} // namespace

TEST(JXTextCTMTest, MirroredGlyphsAreFlipped) {
    // The expected flip matches a negative a*d - b*c: the quarter turn gives 0*0 - 1*(-1) = 1,
    // while a single mirrored axis gives -1. Mirroring both axes gives 1 again, a plain half turn,
    // so the signs of a or d alone cannot decide.
    struct Case {
        JXTransform m;
        bool flip;
    } cases[] = {
        {{1, 0, 0, 1, 0, 0}, false},   // upright
        {{0, 1, -1, 0, 5, 5}, false},  // turned, not mirrored
        {{-1, 0, 0, 1, 0, 0}, true},   // mirrored left to right
        {{1, 0, 0, -1, 0, 0}, true},   // mirrored top to bottom
        {{-1, 0, 0, -1, 0, 0}, false}, // turned by 180 degrees
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JXPDFTransformGetFontCTMInfo(c.m, 10, 0.8f, -0.2f).isFlip, c.flip)
            << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d;
    }
}
