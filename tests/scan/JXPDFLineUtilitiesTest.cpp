/*
 * Checks geometry helpers that judge points, segments, rectangles and point lists against a
 * tolerance, and one that turns a path into a list of points. The inputs sit on either side of
 * each limit, so a changed threshold or a lost guard in a helper shows up as a failed expectation.
 * Two tests loop over a table whose text label is printed on failure. The path test alone handles
 * reference-counted objects, so it runs inside an autorelease pool and releases what it creates
 * and receives.
 */
#include "scan/JXPDFLineUtilities.h"

#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXPath.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
JXPoint P(float x, float y) {
    return JXPoint{x, y};
}
JXRect R(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}
} // namespace

TEST(LineUtilities, PointAndSegmentTests) {
    // The slack of 1 fits the sum of the distances from p to both ends, less the segment's length.
    // For (5, 2) that is 10.77 - 10 = 0.77, accepted though the point lies 2 off the line. For
    // (10.9, 0) it is 11.8 - 10 = 1.8, so tol has to decide, and 0.9 past b is more than 0.5.
    struct Case {
        const char* what;
        JXPoint p, a, b;
        float tol;
        bool expected;
    } cases[] = {
        {"on the segment, slack 1 whatever tol", P(5, 2), P(0, 0), P(10, 0), 0.01f, true},
        {"near the segment", P(5, 0.5f), P(0, 0), P(10, 0), 0.01f, true},
        {"beyond b within tol", P(12, 0), P(0, 0), P(10, 0), 3, true},
        {"beyond b past tol", P(10.9f, 0), P(0, 0), P(10, 0), 0.5f, false},
        {"beyond a within tol", P(-2, 0), P(0, 0), P(10, 0), 3, true},
        {"beyond a past tol", P(-5, 0), P(0, 0), P(10, 0), 3, false},
        {"far off the line", P(5, 20), P(0, 0), P(10, 0), 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAlmostPointOnRange(c.p, c.a, c.b, c.tol), c.expected) << c.what;
    }
    // Beyond the slack of 1, the tolerance decides.
    EXPECT_FALSE(IsAlmostPointOnRange(P(11.6f, 0), P(0, 0), P(10, 0), 1.5f));
    EXPECT_TRUE(IsAlmostPointOnRange(P(11.4f, 0), P(0, 0), P(10, 0), 1.5f));

    // A small drift across the line's direction is allowed: 0.05 in x for a vertical line, 0.09 in
    // y for a horizontal one.
    EXPECT_TRUE(isHVLine(P(0, 0), P(0.05f, 9)));
    EXPECT_TRUE(isHVLine(P(0, 0), P(9, 0.09f)));
    EXPECT_FALSE(isHVLine(P(0, 0), P(1, 1)));
    EXPECT_FLOAT_EQ(PointsDistance(P(0, 0), P(3, 4)), 5);
    EXPECT_TRUE(CGFloatEqual(1, 1.05f, 0.1f));
    // As floats, 1.1f - 1 is slightly more than 0.1f, so this does not tell whether the limit
    // itself counts as equal.
    EXPECT_FALSE(CGFloatEqual(1, 1.1f, 0.1f));
}

TEST(LineUtilities, RectanglesAndOverlaps) {
    EXPECT_TRUE(IsEqualRect(R(1, 2, 3, 4), R(1, 2, 3, 4), 0));
    EXPECT_FALSE(IsEqualRect(R(1, 2, 3, 4), R(1, 2, 3, 4.001f), 0));
    // The x values differ by exactly 0.5, so the tolerance is inclusive; with 0, identical
    // rectangles still match.
    EXPECT_TRUE(IsEqualRect(R(1, 2, 3, 4), R(1.5f, 2, 3, 4), 0.5f));

    // The expected length is the shared stretch along the common direction: y 0 to 10 and 5 to 20
    // share 5. The gap across, 0.5 here, must fit tol. Separate segments give 0, not a negative
    // length, and no tol makes perpendicular ones overlap.
    struct Case {
        const char* what;
        JXPoint p1, p2, q1, q2;
        float tol, expected;
    } cases[] = {
        {"vertical, close", P(10, 0), P(10, 10), P(10.5f, 5), P(10.5f, 20), 1, 5},
        {"vertical, too far", P(10, 0), P(10, 10), P(10.5f, 5), P(10.5f, 20), 0.4f, 0},
        {"vertical, ends reversed", P(10, 10), P(10, 0), P(10, 20), P(10, 5), 1, 5},
        {"horizontal", P(0, 3), P(8, 3), P(4, 3.2f), P(20, 3.2f), 1, 4},
        {"touching ends", P(0, 3), P(8, 3), P(8, 3), P(20, 3), 1, 0},
        {"not parallel", P(0, 0), P(10, 0), P(5, -5), P(5, 5), 100, 0},
        {"disjoint", P(0, 0), P(0, 5), P(0, 6), P(0, 9), 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ParallelLineOverlapLength(c.p1, c.p2, c.q1, c.q2, c.tol), c.expected)
            << c.what;
    }
}

TEST(LineUtilities, LineWidthApplyTransform) {
    JXTransform rot90 = {0, 1, -1, 0, 30, 40};
    JXTransform scale2 = {2, 0, 0, 2, 0, 0};
    EXPECT_FLOAT_EQ(JXPDFLineUtilities::LineWidthApplyTransform(1, JXTransformIdentity), 1);
    // Widths have a floor: 0.01 comes back as 0.1.
    EXPECT_FLOAT_EQ(JXPDFLineUtilities::LineWidthApplyTransform(0.01f, JXTransformIdentity), 0.1f);
    EXPECT_FLOAT_EQ(JXPDFLineUtilities::LineWidthApplyTransform(0.5f, scale2), 1);
    // A quarter turn has zeros in the first and last scale entries, so the width must also draw on
    // the other two; the translation has no effect.
    EXPECT_FLOAT_EQ(JXPDFLineUtilities::LineWidthApplyTransform(1, rot90), 1);
}

TEST(LineUtilities, PointListShapes) {
    JXPoint vertical[] = {P(5, 0), P(5.05f, 10), P(4.95f, 20)};
    JXPoint horizontal[] = {P(0, 5), P(10, 5.05f)};
    JXPoint slanted[] = {P(0, 0), P(1000, 1), P(2000, 2)};
    JXPoint bent[] = {P(0, 0), P(1000, 1), P(2000, 2.1f)};
    EXPECT_TRUE(JXPDFLineUtilities::IsVerticalLine(vertical, 3));
    // A single point is no line, and a null list is refused whatever its count.
    EXPECT_FALSE(JXPDFLineUtilities::IsVerticalLine(vertical, 1));
    EXPECT_FALSE(JXPDFLineUtilities::IsVerticalLine(nullptr, 3));
    EXPECT_FALSE(JXPDFLineUtilities::IsHorizontalLine(vertical, 3));
    EXPECT_TRUE(JXPDFLineUtilities::IsHorizontalLine(horizontal, 2));
    EXPECT_TRUE(JXPDFLineUtilities::IsItaliclLine(slanted, 3));
    // The second step rises 1.1 over 1000 where the first rises 1, which is enough to fail. With a
    // count of 2 the third point is not looked at.
    EXPECT_FALSE(JXPDFLineUtilities::IsItaliclLine(bent, 3));
    EXPECT_TRUE(JXPDFLineUtilities::IsItaliclLine(bent, 2));

    JXPoint rect[8] = {P(0, 0), P(10, 0), P(10, 5), P(0, 5), P(0, 0), P(0, 0), P(0, 0), P(0, 0)};
    JXPoint rectV[4] = {P(0, 0), P(0, 5), P(10, 5), P(10, 0)};
    JXPoint skew[4] = {P(0, 0), P(10, 1), P(10, 5), P(0, 5)};
    EXPECT_TRUE(JXPDFLineUtilities::IsHorizontalRectangle(rect, 5, 0.1f));
    EXPECT_TRUE(JXPDFLineUtilities::IsHorizontalRectangle(rect, 4, 0.1f));
    // Four corners pass, as does a fifth point that repeats the first, but eight points fail even
    // though the extra ones all repeat the start.
    EXPECT_FALSE(JXPDFLineUtilities::IsHorizontalRectangle(rect, 8, 0.1f));
    EXPECT_FALSE(JXPDFLineUtilities::IsHorizontalRectangle(rect, 3, 0.1f));
    EXPECT_TRUE(JXPDFLineUtilities::IsHorizontalRectangle(rectV, 4, 0.1f));
    EXPECT_FALSE(JXPDFLineUtilities::IsHorizontalRectangle(skew, 4, 0.1f));
}

TEST(LineUtilities, PointArrayFromPath) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    JXPath* lines = new JXPath();
    lines->moveTo(0, 0);
    lines->lineTo(10, 0);
    lines->lineTo(10, 10);
    lines->close(true);
    lines->moveTo(20, 20);
    lines->lineTo(30, 20);
    JXArray* points = JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(lines);
    ASSERT_NE(points, nullptr);
    // Three points come from the first subpath and two from the second: close adds none, so index
    // 3 is the second moveTo.
    ASSERT_EQ(points->count, 5);
    JXPointClass* third = static_cast<JXPointClass*>(points->objectAtIndex(2));
    EXPECT_FLOAT_EQ(third->point.x, 10);
    EXPECT_FLOAT_EQ(third->point.y, 10);
    EXPECT_FLOAT_EQ(static_cast<JXPointClass*>(points->objectAtIndex(3))->point.x, 20);
    points->release();

    JXPath* curved = new JXPath();
    curved->moveTo(0, 0);
    curved->lineTo(5, 0);
    curved->curveTo(6, 1, 7, 2, 8, 3);
    curved->lineTo(9, 9);
    JXArray* none = JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(curved);
    ASSERT_NE(none, nullptr);
    // One curve empties the whole result, including the points before it, yet the caller still
    // gets an array to release.
    EXPECT_EQ(none->count, 0);
    none->release();
    lines->release();
    curved->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
