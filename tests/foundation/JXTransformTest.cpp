/*
 * Pins the conventions of the affine transform functions with small worked cases. Apply and
 * ExpectTransform serve as the yardstick: one maps a point by the six fields, the other compares
 * two transforms field by field. The tests go from the order of concatenation through inverses and
 * rectangles to page rotations and the printed form.
 */
#include "foundation/JXTransform.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Points are row vectors: a and b weigh x, c and d weigh y, and the translation is added last.
JXPoint Apply(JXTransform t, float x, float y) {
    return JXPoint{t.a * x + t.c * y + t.tx, t.b * x + t.d * y + t.ty};
}

void ExpectTransform(JXTransform t, JXTransform e) {
    EXPECT_FLOAT_EQ(t.a, e.a);
    EXPECT_FLOAT_EQ(t.b, e.b);
    EXPECT_FLOAT_EQ(t.c, e.c);
    EXPECT_FLOAT_EQ(t.d, e.d);
    EXPECT_FLOAT_EQ(t.tx, e.tx);
    EXPECT_FLOAT_EQ(t.ty, e.ty);
}

TEST(JXTransformTest, ConcatAppliesItsFirstArgumentFirst) {
    JXTransform move = JXTransformMakeTranslation(10, 0);
    JXTransform scale = JXTransformMakeScale(2, 2);
    // Moving first gives (1 + 10) * 2 = 22. With the arguments swapped below, scaling comes first
    // and gives 1 * 2 + 10 = 12.
    JXPoint p = Apply(JXTransformConcat(move, scale), 1, 0);
    EXPECT_FLOAT_EQ(p.x, 22);
    EXPECT_FLOAT_EQ(p.y, 0);
    p = Apply(JXTransformConcat(scale, move), 1, 0);
    EXPECT_FLOAT_EQ(p.x, 12);

    // The operations that modify a transform put their step before it.
    JXTransform t = JXTransformMakeScale(2, 3);
    ExpectTransform(JXTransformTranslate(t, 1, 1),
                    JXTransformConcat(JXTransformMakeTranslation(1, 1), t));
    ExpectTransform(JXTransformScale(t, 4, 5), JXTransformConcat(JXTransformMakeScale(4, 5), t));
    ExpectTransform(JXTransformRotate(t, 0.5f),
                    JXTransformConcat(JXTransformMakeRotation(0.5f), t));
}

TEST(JXTransformTest, InverseUndoesTheTransform) {
    ExpectTransform(JXTransformInvert(JXTransformMakeScale(2, 4)),
                    JXTransformMakeScale(0.5f, 0.25f));
    ExpectTransform(JXTransformInvert(JXTransformMakeTranslation(3, 4)),
                    JXTransformMakeTranslation(-3, -4));
    // The determinant is 1 * 0.5 - 2 * -3 = 6.5, so this skewed transform has an inverse.
    JXTransform t = {1, 2, -3, 0.5f, 7, -9};
    JXTransform round = JXTransformConcat(t, JXTransformInvert(t));
    EXPECT_NEAR(round.a, 1, 1e-5);
    EXPECT_NEAR(round.b, 0, 1e-5);
    EXPECT_NEAR(round.tx, 0, 1e-5);
    EXPECT_NEAR(round.ty, 0, 1e-5);
    // A zero scale has determinant 0. Inverting it is not refused but gives fields that are not
    // finite, so callers have to test for that themselves.
    JXTransform singular = JXTransformInvert(JXTransformMakeScale(0, 1));
    EXPECT_TRUE(std::isinf(singular.a) || std::isnan(singular.a));

    EXPECT_TRUE(JXTransformIsIdentity(JXTransformIdentity));
    // The identity test has no tolerance: even a shift of 1e-7 counts.
    EXPECT_FALSE(JXTransformIsIdentity(JXTransformMakeTranslation(0, 1e-7f)));
    EXPECT_TRUE(JXTransformEqualToTransform(t, t));
}

TEST(JXTransformTest, RectanglesAndCTMs) {
    // A quarter turn sends (x, y) to (-y, x), so the corner (10, 20) lands on (-20, 10). The
    // result is the upright box around the turned corners, with width and height exchanged.
    JXRect r = JXRectApplyAffineTransform(JXRect{{0, 0}, {10, 20}},
                                          JXTransformMakeRotation(static_cast<float>(M_PI / 2)));
    EXPECT_NEAR(r.origin.x, -20, 1e-4);
    EXPECT_NEAR(r.origin.y, 0, 1e-4);
    EXPECT_NEAR(r.size.width, 20, 1e-4);
    EXPECT_NEAR(r.size.height, 10, 1e-4);

    JXTransform fit = JXTransformFromRect(JXRect{{1, 1}, {2, 4}}, JXRect{{10, 20}, {4, 2}});
    // The point (3, 5) is the far corner of the source and must reach the far corner of the
    // target, (10 + 4, 20 + 2).
    JXPoint p = Apply(fit, 3, 5);
    EXPECT_FLOAT_EQ(p.x, 14);
    EXPECT_FLOAT_EQ(p.y, 22);

    double m[6] = {1.5, 0, 0, -1.5, 100.25, 0.1};
    JXTransform fromCTM = JXTransformFromCTM(m);
    EXPECT_EQ(fromCTM.d, -1.5f);
    EXPECT_EQ(fromCTM.ty, 0.1f);
}

TEST(JXTransformTest, PageRotations) {
    JXSize letter{612, 792};
    JXPoint p = Apply(FTransfromFromSizeRotated(letter, 0), 0, 0);
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 792);
    // Whole turns count as none, and so does 45, which is no quarter turn.
    for (int same : {360, -360, 45, 720}) {
        EXPECT_TRUE(JXTransformEqualToTransform(FTransfromFromSizeRotated(letter, same),
                                                FTransfromFromSizeRotated(letter, 0)));
    }
    EXPECT_TRUE(JXTransformEqualToTransform(FTransfromFromSizeRotated(letter, -90),
                                            FTransfromFromSizeRotated(letter, 270)));
    EXPECT_TRUE(JXTransformEqualToTransform(FTransfromFromSizeRotated(letter, 450),
                                            FTransfromFromSizeRotated(letter, 90)));
    struct {
        int rotation;
        float x, y;
    } cases[] = {{90, 20, 10}, {180, 602, 20}, {270, 592, 782}};
    // For (10, 20), 90 exchanges the coordinates, 180 gives 612 - 10 and leaves y, and 270 gives
    // 612 - 20 and 792 - 10.
    for (auto const& c : cases) {
        JXPoint q = Apply(FTransfromFromSizeRotated(letter, c.rotation), 10, 20);
        EXPECT_NEAR(q.x, c.x, 1e-3) << c.rotation;
        EXPECT_NEAR(q.y, c.y, 1e-3) << c.rotation;
    }
    // This field is compared exactly with a tiny nonzero float. Writing a plain 0 for a quarter
    // turn would pass the tolerant checks above and fail here.
    EXPECT_EQ(FTransfromFromSizeRotated(letter, 90).a, -4.371139e-8f);
}

TEST(JXTransformTest, TextForm) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    EXPECT_STREQ(JXStringFromJXTransform(JXTransformIdentity)->buffer,
                 "[1.000000, 0.000000, 0.000000, 1.000000, 0.000000, 0.000000]");
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

} // namespace
