/*
 * Fixes the exact results of the geometry functions, including conventions that differ from what a
 * reader may expect. Plain rectangles and points are passed by value, so those tests need no
 * fixture; the text forms and object wrappers use the pooled one. Most checks are tables of inputs
 * with expected results, where the edge cases are the point: negative sizes, touching edges, null
 * rectangles, short buffers and collinear points.
 */
#include "foundation/JXGeometry.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <cfloat>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

JXRect R(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// Comparing field by field with a few units of float rounding allowed also names the field that
// differs.
void ExpectRect(JXRect actual, JXRect expected) {
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width);
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height);
}

TEST(JXGeometryTest, EdgesAndTestsOfNegativeSizes) {
    JXRect r = R(10, 10, -4, -6);
    // A negative width extends to the left of the origin: 10 with -4 covers 6 to 10. The width
    // getter still returns the raw -4.
    EXPECT_EQ(JXRectGetMinX(r), 6);
    EXPECT_EQ(JXRectGetMaxX(r), 10);
    EXPECT_EQ(JXRectGetMinY(r), 4);
    EXPECT_EQ(JXRectGetMaxY(r), 10);
    EXPECT_EQ(JXRectGetMidX(r), 8);
    EXPECT_EQ(JXRectGetWidth(r), -4);

    struct {
        JXRect r;
        // The flags are independent. In the rows with written sizes, empty means a side is exactly
        // zero and null means neither side is positive, so 5 by -1 is neither.
        bool empty, null, infinite;
    } cases[] = {
        {R(10, 10, -4, -6), false, true, false},   {JXRectNull, false, true, false},
        {R(0, 0, 5, -1), false, false, false},     {R(0, 0, 0, 5), true, false, false},
        {JXRectZero, true, true, false},           {JXRectInfinite, false, false, true},
        {R(FLT_MAX, 0, 1, 1), false, false, true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(JXRectIsEmpty(c.r), c.empty);
        EXPECT_EQ(JXRectIsNull(c.r), c.null);
        EXPECT_EQ(JXRectIsInfinite(c.r), c.infinite);
    }
    EXPECT_TRUE(JXRectContainsPoint(r, JXPoint{6, 4})); // edges included
    EXPECT_FALSE(JXRectContainsPoint(r, JXPoint{5.9f, 4}));
}

TEST(JXGeometryTest, SetOperations) {
    ExpectRect(JXRectUnion(R(0, 0, 10, 10), R(20, 20, 5, 5)), R(0, 0, 25, 25));
    // The null rectangle is not skipped in a union. It pulls the corner to -1, and reaching 6 from
    // there takes a side of 7.
    ExpectRect(JXRectUnion(R(5, 5, 1, 1), JXRectNull), R(-1, -1, 7, 7));
    ExpectRect(JXRectIntersection(R(0, 0, 10, 10), R(20, 20, 5, 5)), JXRectZero);
    // The second rectangle is normalised to x 6 to 12 and y 4 to 8 before the overlap is taken.
    ExpectRect(JXRectIntersection(R(0, 0, 10, 10), R(12, 8, -6, -4)), R(6, 4, 4, 4));
    ExpectRect(JXRectIntersection(R(0, 0, 10, 10), R(10, 0, 5, 5)), JXRectZero); // touching

    struct {
        JXRect a, b;
        // The order of arguments matters for rectangles that only touch: they intersect when the
        // second one's origin lies on or in the first.
        bool intersects, contains;
    } cases[] = {
        {R(0, 0, 10, 10), R(10, 0, 10, 10), true, false},  // b's origin on a's edge
        {R(10, 0, 10, 10), R(0, 5, 10, 10), false, false}, // touching, no origin inside
        {R(0, 0, 10, 10), R(2, 2, 3, 3), true, true},
        {R(0, 0, 10, 10), R(-5, 5, 20, 1), true, false}, // a cross: only the overlap counts
        {R(0, 0, 10, 10), R(0, 0, 10, 10), true, true},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(JXRectIntersectsRect(c.a, c.b), c.intersects);
        EXPECT_EQ(JXRectContainsRect(c.a, c.b), c.contains);
    }

    // Insetting by 6 on both sides would leave a width of -2, which is held at 0, while the origin
    // still moves by the full 6.
    ExpectRect(JXRectInset(R(0, 0, 10, 10), 6, 1), R(6, 1, 0, 8));
    ExpectRect(JXRectInset(R(0, 0, 10, 10), -1, -1), R(-1, -1, 12, 12));
    ExpectRect(JXRectOffset(R(1, 2, 3, 4), 1, -2), R(2, 0, 3, 4));
    // Each field is rounded by itself with halves away from zero, so the result need not cover the
    // original: the height 2.4 becomes 2.
    ExpectRect(JXRectIntegral(R(0.5f, -0.5f, 2.5f, 2.4f)), R(1, -1, 3, 2));
    // Only the signs of the size change. The origin stays, so the area covered moves from x 2 to 3
    // over to x 3 to 4, unlike with the edge functions above.
    ExpectRect(JXRectStandardize(R(3, 4, -1, -2)), R(3, 4, 1, 2));
    EXPECT_TRUE(IsAlmostEqualRect(R(0, 0, 1, 1), R(0.1f, 0, 1, 1.1f), 0.11f));
    EXPECT_FALSE(IsAlmostEqualRect(R(0, 0, 1, 1), R(0, 0, 1, 1.2f), 0.11f));
    // The tolerance is inclusive: a difference of exactly 0.5 passes.
    EXPECT_TRUE(IsAlmostEqualPoint(JXPoint{1, 1}, JXPoint{1.5f, 0.5f}, 0.5f));
    EXPECT_EQ(JXMinF(2, 1), 1);
    EXPECT_EQ(JXMaxF(2, 1), 2);
}

TEST(JXGeometryTest, UnitsAndTheirTexts) {
    struct {
        int unit;
        const char* text;
    } cases[] = {{0, "123.46px"}, {1, "123.46pt"}, {2, "12.35rem"}, {5, ""}};
    for (auto const& c : cases) {
        char buffer[32];
        // Filling the buffer first makes a missing terminator visible and proves that an unknown
        // unit writes an empty text.
        memset(buffer, 'x', sizeof buffer);
        JXPixel2UnitString(123.456, static_cast<JXUnitType>(c.unit), buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text);
    }
    char small[4];
    // As with snprintf, the return value is the full length of "12.35rem", not the three
    // characters that fit.
    EXPECT_EQ(JXPixel2RemString(123.456, small, sizeof small), 8); // cut, still terminated
    EXPECT_STREQ(small, "12.");
    EXPECT_EQ(JXPixel2UnitString(1, JXUnitTypePx, nullptr, 10), 0);
    EXPECT_FLOAT_EQ(JXPixel2UnitType(25, JXUnitTypeRem), 2.5f);
    // Points keep the pixel number here, whereas rem divides it by 10.
    EXPECT_FLOAT_EQ(JXPixel2UnitType(25, JXUnitTypePt), 25);
    EXPECT_DOUBLE_EQ(JXPixel2Point(144, 144), 72);
    EXPECT_DOUBLE_EQ(JXPixel2Rem(30, 3), 10);
    // A zero divisor gives 0 instead of infinity.
    EXPECT_DOUBLE_EQ(JXPixel2Rem(30, 0), 0);
    EXPECT_STREQ(JXUnitTypeStringArray[JXUnitTypeRem], "rem");
}

TEST(JXGeometryTest, Triangles) {
    JXPoint a{0, 0}, b{3, 0}, c{0, 4};
    EXPECT_FALSE(JXIsTriangle(a, b, c, 4)); // first side 3 < 4
    EXPECT_TRUE(JXIsTriangle(a, b, c, 0));
    // Sides of 1, 1 and 2 pass, so the test does not reject flat triangles; callers that need an
    // area must check for themselves.
    EXPECT_TRUE(JXIsTriangle(a, JXPoint{1, 0}, JXPoint{2, 0}, 0)); // collinear passes
    EXPECT_FALSE(JXIsTriangle(a, JXPoint{1, 0}, JXPoint{0, 0.5f}, 2));

    JXPoint open[] = {{0, 0}, {3, 0}, {0, 4}};
    EXPECT_TRUE(JXIsContainTriangle(open, 3, 0, false));
    EXPECT_FALSE(JXIsContainTriangle(open, 2, 0, false));
    JXPoint closedNear[] = {{0, 0}, {3, 0}, {0, 4}, {0.005f, 0}};
    JXPoint closedFar[] = {{0, 0}, {3, 0}, {0, 4}, {0.02f, 0}};
    // A closed outline repeats its first point at the end. A gap of 0.005 is accepted as closed
    // and 0.02 is not.
    EXPECT_TRUE(JXIsContainTriangle(closedNear, 4, 0, true));
    EXPECT_FALSE(JXIsContainTriangle(closedFar, 4, 0, true));
    EXPECT_FALSE(JXIsContainTriangle(open, 3, 0, true));
}

class JXGeometryObjectTest : public jx_test::PooledTest {};

TEST_F(JXGeometryObjectTest, TextFormsAndWrappers) {
    EXPECT_STREQ(JXStringFromJXRect(R(1, 2, 3, 4))->buffer,
                 "{{1.000000, 2.000000}, {3.000000, 4.000000}}");
    EXPECT_STREQ(JXStringFromJXPoint(JXPoint{0.5f, -1})->buffer, "{0.500000, -1.000000}");
    EXPECT_STREQ(JXStringFromJXSize(JXSize{1, 2})->buffer, "{1.000000, 2.000000}");
    EXPECT_STREQ(JXStringFromJXEdgeInsets(JXEdgeInsets{1, 2, 3, 4})->buffer,
                 "{1.000000, 2.000000, 3.000000, 4.000000}");

    JXRectClass* r = new JXRectClass(1, 2, 3, 4);
    EXPECT_EQ(r->Girth(), 14);
    EXPECT_EQ(r->Area(), 12);
    JXRectClass* copy = static_cast<JXRectClass*>(r->copy());
    EXPECT_NE(copy, r);
    EXPECT_EQ(copy->retainCount(), 1);
    EXPECT_EQ(copy->rect.size.height, 4);
    std::string text = copy->descriptionN(1);
    // Depth 1 indents by four spaces. The type appears as the mangled name of a pointer to an
    // 11-letter class, and the address after it varies, so only the start and the tail are
    // compared.
    EXPECT_EQ(text.rfind("    <P11JXRectClass 0x", 0), 0u) << text;
    EXPECT_NE(text.find(">{{1.000000, 2.000000}, {3.000000, 4.000000}}"), std::string::npos);
    JXPointClass* p = new JXPointClass(JXPoint{5, 6});
    EXPECT_STREQ(p->className(), "JXPointClass");
    EXPECT_NE(std::string(p->descriptionN(0)).find(">{5.000000, 6.000000}"), std::string::npos);
    r->release(true);
    copy->release(true);
    p->release(true);
}

} // namespace
