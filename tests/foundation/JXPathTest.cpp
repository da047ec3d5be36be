/*
 * Checks JXPath from its builder calls through shape tests, direction, subpaths, text output,
 * bounding box, copies and curve helpers. Tests build a path by hand or with polygon, then compare
 * return values and the element array, counts and caches directly, so a change to the storage
 * layout shows here as well as a change in results. Paths, arrays and strings are reference
 * counted and released by hand. The fixture compares the number of live objects before and after a
 * test, so a result left unreleased fails the test even when its other checks pass.
 */
#include "foundation/JXPath.h"

#include "foundation/JXArray.h"
#include "foundation/JXObject.h"
#include "foundation/JXString.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pt {
    float x, y;
};

// A path through the points: a move to the first, lines to the others, closed when asked.
JXPath* polygon(std::vector<Pt> pts, bool closed) {
    JXPath* p = new JXPath();
    // The first point is read without a check, so the list must hold at least one. The caller owns
    // the path that comes back and has to release it.
    p->moveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) {
        p->lineTo(pts[i].x, pts[i].y);
    }
    if (closed) {
        p->close(true);
    }
    return p;
}

// Takes over the caller's reference: the bytes are copied out first, because the buffer may go
// with the string on release. A null buffer reads as empty text, and the length comes from
// byteLength, not from a terminator.
std::string text(JXString* s) {
    std::string r = s->buffer != nullptr ? std::string(s->buffer, s->byteLength) : "";
    s->release(true);
    return r;
}

// The pointer is borrowed from the array. Tests release the array alone and must not use the
// subpath after that.
JXPath* subPath(JXArray* a, int i) {
    return static_cast<JXPath*>(a->objectAtIndex(i));
}

// The count is taken before the body and compared after it, so whatever a test creates must be
// released by its end, and threads that hold objects must be joined by then.
class JXPathTest : public ::testing::Test {
protected:
    void SetUp() override { live_ = JXObjectLiveCount(); }
    void TearDown() override { EXPECT_EQ(JXObjectLiveCount(), live_) << "a JX object leaked"; }
    int64_t live_ = 0;
};

TEST_F(JXPathTest, BuilderRules) {
    JXPath* p = new JXPath();
    EXPECT_FALSE(p->lineTo(1, 1)); // nothing to draw from
    EXPECT_FALSE(p->close(true));
    EXPECT_TRUE(p->moveTo(0, 0));
    EXPECT_FALSE(p->moveTo(5, 5)); // second move dropped, the first stays
    EXPECT_TRUE(p->lineTo(10, 0));
    EXPECT_TRUE(p->close(true));
    EXPECT_TRUE(p->close(true));    // adds nothing
    EXPECT_TRUE(p->lineTo(10, 10)); // a line may follow a close
    EXPECT_TRUE(p->quadCurveTo(12, 12, 14, 10));
    // Move, line, one close, line and quadratic: the refused calls and the repeated close left no
    // element behind.
    ASSERT_EQ(p->elementCount, 5);
    EXPECT_EQ(p->elements[0].points[0].x, 0.0f);
    EXPECT_EQ(p->elements[2].type, kJXPathElementTypeCloseSubpath);
    EXPECT_EQ(p->elements[2].points[0].x, 10.0f); // copy of the element before
    EXPECT_TRUE(p->isHasCurve());
    EXPECT_EQ(p->elementCapacity, 8); // a small first block, doubled as it fills

    for (int i = 0; i < 40; ++i) {
        p->lineTo(static_cast<float>(i), 0);
    }
    // There are 45 elements now, so the capacity went from 8 through 16 and 32 to 64.
    EXPECT_EQ(p->elementCapacity, 64);

    // addRect keeps a pending move's point and adds no close.
    JXPath* r = new JXPath();
    r->moveTo(1, 1);
    EXPECT_EQ(r->addRect(JXRect{{5, 5}, {10, 20}}), 4);
    EXPECT_EQ(r->elements[0].points[0].x, 1.0f);
    // The origin's y of 5 plus the height of 20.
    EXPECT_EQ(r->elements[3].points[0].y, 25.0f);

    JXPath* empty = new JXPath();
    r->append(empty); // nothing to append: the move rule stays intact
    EXPECT_TRUE(r->lineTo(0, 0));
    r->append(p);
    EXPECT_EQ(r->elementCount, 5 + p->elementCount);
    // The rectangle's four elements and the line fill indexes 0 to 4, so the only move of p lands
    // at 5. The index has to be shifted on append, not copied as 0.
    EXPECT_EQ(r->lastMoveToIndex, 5);
    empty->release(true);
    r->release(true);
    p->release(true);
}

TEST_F(JXPathTest, RectangleTest) {
    // All cases run with a tolerance of 1.0. The wobbly corners stray by at most 0.4 and pass,
    // while the slanted sides are off by 5 and fail. The nine-point outline must fail even though
    // its points all lie on the edge of a 3 by 1 rectangle.
    struct Case {
        const char* what;
        std::vector<Pt> pts;
        bool closed;
        bool rectangle;
    } cases[] = {
        {"clockwise", {{0, 0}, {0, 10}, {20, 10}, {20, 0}}, true, true},
        {"counter-clockwise", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true, true},
        {"open", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, false, true},
        {"wobbly corners", {{0, 0}, {20, 0.4f}, {20.3f, 10}, {0.2f, 10}}, true, true},
        {"slanted", {{0, 0}, {20, 5}, {20, 15}, {0, 10}}, true, false},
        {"triangle", {{0, 0}, {20, 0}, {10, 10}}, true, false},
        {"too many elements",
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 0.5f}},
         false,
         false},
    };
    for (const Case& c : cases) {
        JXPath* p = polygon(c.pts, c.closed);
        EXPECT_EQ(p->isRectangle(1.0f), c.rectangle) << c.what;
        p->release(true);
    }
    // The curve ends at (0, 10), the missing fourth corner, so the end points alone would pass as
    // a rectangle. Only the kind of the last element tells them apart.
    JXPath* curved = polygon({{0, 0}, {20, 0}, {20, 10}}, false);
    curved->curveTo(10, 12, 5, 12, 0, 10);
    EXPECT_FALSE(curved->isRectangle(1.0f));
    curved->release(true);
    // Two open rectangles side by side: their first four corners line up as one, but the
    // clip they make leaves the gap between them out.
    JXPath* pair = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, false);
    pair->moveTo(40, 0);
    pair->lineTo(60, 0);
    pair->lineTo(60, 10);
    EXPECT_FALSE(pair->isRectangle(1.0f));
    pair->release(true);
    // A last move that draws nothing leaves one rectangle.
    JXPath* moved = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true);
    moved->moveTo(40, 0);
    EXPECT_TRUE(moved->isRectangle(1.0f));
    moved->release(true);
}

TEST_F(JXPathTest, ShapeCacheAndDirectionCache) {
    JXPath* p = polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    EXPECT_TRUE(p->isRectangle(0.5f));
    EXPECT_EQ(p->shapeCache, 5);
    EXPECT_FALSE(p->isTriangle(0, 0.5f)); // answered from the cache
    // Asking fills directionCache. It has to happen before the line is added, so that the checks
    // below can show the line clearing shapeCache but leaving the direction alone.
    int direction = p->getPathDirection();
    p->lineTo(5, 20);
    EXPECT_EQ(p->shapeCache, 0);
    EXPECT_EQ(p->directionCache, direction); // only a new path recomputes the direction
    p->release(true);

    JXPath* t = polygon({{0, 0}, {10, 0}, {5, 8}}, true);
    EXPECT_TRUE(t->isTriangle(1.0f, 0.5f));
    EXPECT_FALSE(t->isRectangle(0.5f));
    t->release(true);
}

TEST_F(JXPathTest, Direction) {
    // The shoelace sum gives this square an area of +100 and the smaller one below -36, so the
    // names hold for a y axis that points up.
    std::vector<Pt> ccw = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<Pt> cw = {{2, 2}, {2, 8}, {8, 8}, {8, 2}};
    JXPath* a = polygon(ccw, true);
    EXPECT_EQ(a->getPathDirection(), 2);
    JXPath* b = polygon(cw, true);
    EXPECT_EQ(b->getPathDirection(), 1);

    // Added together, the areas would give +64 and look counter-clockwise. The expected 3 shows
    // that subpaths turning opposite ways are reported as mixed. Appending leaves b intact, which
    // is why it is used again below and released on its own.
    JXPath* mixed = polygon(ccw, true);
    mixed->append(b);
    EXPECT_EQ(mixed->getPathDirection(), 3);
    JXPath* same = polygon(cw, true);
    same->append(b);
    EXPECT_EQ(same->getPathDirection(), 1);
    JXPath* empty = new JXPath();
    EXPECT_EQ(empty->getPathDirection(), 2);
    for (JXPath* p : {a, b, mixed, same, empty}) {
        p->release(true);
    }
}

TEST_F(JXPathTest, SubPaths) {
    JXPath* p = polygon({{0, 0}, {10, 0}, {10, 10}}, false);
    p->moveTo(20, 0);
    p->lineTo(30, 0);
    p->lineTo(30, 10);
    p->fillMode = 1;

    JXArray* right = p->getSubPathsByRightAngle(true);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(right->count, 2);
    EXPECT_EQ(subPath(right, 0)->elementCount, 4); // closed when the next one began
    EXPECT_EQ(subPath(right, 0)->elements[3].type, kJXPathElementTypeCloseSubpath);
    EXPECT_EQ(subPath(right, 1)->elementCount, 3); // the last stays open
    EXPECT_EQ(subPath(right, 1)->fillMode, 1);
    right->release(true);

    p->quadCurveTo(35, 15, 40, 10);
    // A curve rules the whole path out: the result is null, not an array of the parts that would
    // fit, and there is nothing to release.
    EXPECT_EQ(p->getSubPathsByRightAngle(false), nullptr);
    JXArray* all = p->getSubPaths();
    ASSERT_EQ(all->count, 2);
    // The reference points into the subpath's own elements, so it is valid only until the array is
    // released. The cubic takes the quadratic's control point first and its end point twice, hence
    // 35, 40, 40.
    const JXPathElement& curve = subPath(all, 1)->elements[3];
    EXPECT_EQ(curve.type, kJXPathElementTypeAddCurveToPoint); // quadratic made cubic
    EXPECT_EQ(curve.points[0].x, 35.0f);
    EXPECT_EQ(curve.points[1].x, 40.0f);
    EXPECT_EQ(curve.points[2].x, 40.0f);
    // A page of vector art makes hundreds of thousands of these: a short one takes little room.
    EXPECT_LE(subPath(all, 0)->elementCapacity, 8);
    all->release(true);
    p->release(true);

    JXPath* slanted = polygon({{0, 0}, {10, 0}, {12, 10}}, false);
    // The last side runs 2 across while it goes 10 up, so it is neither horizontal nor vertical.
    EXPECT_EQ(slanted->getSubPathsByRightAngle(true), nullptr);
    slanted->release(true);
    JXPath* empty = new JXPath();
    JXArray* none = empty->getSubPathsByRightAngle(true);
    // An empty path gives an empty array, where an unfit one gives null. Callers have to tell the
    // two apart.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    none->release(true);
    empty->release(true);
}

TEST_F(JXPathTest, TextForms) {
    JXPath* p = new JXPath();
    p->moveTo(0, 0);
    p->curveTo(1, 2, 3, 4, 5, 6);
    p->lineTo(10.5f, 0);
    p->close(true);
    p->moveTo(7, 7); // nothing drawn after it: not written
    EXPECT_EQ(text(p->svgString(1.0f)),
              "M 0.0000 0.0000C 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 L 10.5000 0.0000 Z ");
    // The argument scales the coordinates, so 10.5 comes out as 21. The closing element is written
    // as x.
    EXPECT_EQ(text(p->textString(2.0f)), "m0,0c2,4,6,8,10,12l21,0x");

    JXPath* q = new JXPath();
    q->moveTo(1, 1);
    q->quadCurveTo(2.4f, 3.6f, 5, 5);
    // The quadratic's numbers are rounded to whole ones, 2.4 to 2 and 3.6 to 4, while the move
    // keeps four decimals.
    EXPECT_EQ(text(q->svgString(1.0f)), "M 1.0000 1.0000 Q 2 4 5 5 ");
    // A quadratic shares the letter c with the cubic above; only its four numbers instead of six
    // tell a reader which it is.
    EXPECT_EQ(text(q->textString(1.0f)), "m1,1c2,4,5,5");
    q->release(true);
    p->release(true);
}

TEST_F(JXPathTest, GeometryAndTransforms) {
    JXPath* p = new JXPath();
    EXPECT_EQ(p->boundingBox().size.width, 0.0f);
    p->moveTo(0, 0);
    p->curveTo(-5, 20, 15, 20, 10, 0); // bulges beyond its end points
    // The box spans the control points, not the drawn curve: x runs from -5 to 15, and y reaches
    // 20 although the curve itself rises only to 15.
    JXRect box = p->boundingBox();
    EXPECT_EQ(box.origin.x, -5.0f);
    EXPECT_EQ(box.size.width, 20.0f);
    EXPECT_EQ(box.size.height, 20.0f);
    p->lineTo(NAN, 3); // NaN is ignored
    EXPECT_EQ(p->boundingBox().size.width, 20.0f);
    // With or without a NaN first point, each edge is what fminf and fmaxf give over the points
    // in order, down to the sign of a zero edge. Read at run time: the compiler folds constants
    // by its own rule for zeros.
    volatile float plus = 0.0f, minus = -0.0f, two = 2.0f;
    for (bool nanFirst : {true, false}) {
        SCOPED_TRACE(nanFirst ? "NaN first" : "zero first");
        JXPath* z = new JXPath();
        const JXPoint points[] = {{plus, minus}, {minus, plus}, {plus, two}, {minus, minus}};
        if (nanFirst)
            z->moveTo(NAN, NAN);
        // fminf and fmaxf return the other operand when one is NaN, so starting from NaN lets the
        // first real point set all four edges.
        float minX = NAN, maxX = NAN, minY = NAN, maxY = NAN;
        for (const JXPoint& q : points) {
            if (z->elementCount == 0)
                z->moveTo(q);
            else
                z->lineTo(q);
            minX = fminf(minX, q.x);
            maxX = fmaxf(maxX, q.x);
            minY = fminf(minY, q.y);
            maxY = fmaxf(maxY, q.y);
        }
        JXRect b = z->boundingBox();
        EXPECT_EQ(b.origin.x, minX);
        // Positive and negative zero compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(b.origin.x), std::signbit(minX));
        EXPECT_EQ(std::signbit(b.origin.y), std::signbit(minY));
        EXPECT_EQ(b.size.width, maxX - minX);
        EXPECT_EQ(b.size.height, maxY - minY);
        z->release(true);
    }

    // The result is a separate path: -5 and 10 become 95 and 110 there, while p still holds 10.
    JXPath* moved = p->copyPathByApplyTransform(JXTransformMakeTranslation(100, 0));
    EXPECT_EQ(moved->elements[1].points[0].x, 95.0f);
    EXPECT_EQ(moved->elements[1].points[2].x, 110.0f);
    EXPECT_EQ(p->elements[1].points[2].x, 10.0f);
    JXPath* copy = static_cast<JXPath*>(p->copy());
    EXPECT_EQ(copy->elementCount, p->elementCount);
    EXPECT_NE(copy->elements, p->elements);
    // A copy takes the room of its elements only, and grows when it is extended.
    EXPECT_EQ(copy->elementCapacity, copy->elementCount);
    // The copy is full at 3 elements, so the first line already forces a larger block. The checks
    // after the loop see that the old elements came along and that p's count did not change.
    for (int i = 0; i < 40; ++i) {
        copy->lineTo(static_cast<float>(i), 7);
    }
    ASSERT_EQ(copy->elementCount, p->elementCount + 40);
    EXPECT_EQ(copy->elements[1].points[2].x, 10.0f);
    EXPECT_EQ(copy->elements[copy->elementCount - 1].points[0].x, 39.0f);
    copy->release(true);
    JXPath* empty = new JXPath();
    JXPath* emptyCopy = new JXPath(empty);
    // The copy of an empty path has no block at all, so the first move must allocate one instead
    // of enlarging what is there.
    EXPECT_EQ(emptyCopy->elements, nullptr);
    emptyCopy->moveTo(1, 2);
    EXPECT_EQ(emptyCopy->elementCount, 1);
    emptyCopy->release(true);
    empty->release(true);
    moved->release(true);
    p->release(true);
}

TEST_F(JXPathTest, BezierHelpers) {
    JXPoint p0 = {0, 0}, p1 = {5, 10}, p2 = {10, 0}, p3 = {10, 10};
    // At 0.5 the weights are 0.25, 0.5 and 0.25, so x is 2.5 + 2.5 and y is half of 10. At 1 the
    // cubic below must land on its last point.
    JXPoint mid = GeneratePoint2(p0, p1, p2, 0.5f);
    EXPECT_FLOAT_EQ(mid.x, 5);
    EXPECT_FLOAT_EQ(mid.y, 5);
    JXPoint end = GeneratePoint3(p0, p1, p2, p3, 1.0f);
    EXPECT_FLOAT_EQ(end.x, 10);
    EXPECT_FLOAT_EQ(end.y, 10);
    EXPECT_FLOAT_EQ(GetCurveLenght(p0, JXPoint{5, 0}, p2), 10); // straight
    // The parabola through (0,0), (5,5), (10,0): a sampled polyline gives its length.
    double sampled = 0;
    // Each chord is no longer than the arc it spans, so the sum nears the true length from below,
    // and 10000 steps bring it well within the tolerance.
    JXPoint prev = p0;
    for (int i = 1; i <= 10000; ++i) {
        JXPoint q = GeneratePoint2(p0, p1, p2, i / 10000.0f);
        sampled += std::hypot(q.x - prev.x, q.y - prev.y);
        prev = q;
    }
    EXPECT_NEAR(GetCurveLenght(p0, p1, p2), sampled, 1e-2);
}

TEST_F(JXPathTest, TriangleAndRoundCorners) {
    // The two answers overlap: both triangles also report a round corner, while the chamfer, a
    // slanted side from (20, 0) to (25, 5), reports the corner alone. No shape here has a curve,
    // so straight sides are enough for it. A line back to the start counts the same as a close.
    struct Case {
        const char* what;
        std::vector<Pt> pts;
        bool closed;
        bool triangle;
        bool roundCorner;
    } cases[] = {
        {"closed triangle", {{0, 0}, {20, 0}, {10, 15}}, true, true, true},
        {"triangle drawn back to start", {{0, 0}, {20, 0}, {10, 15}, {0, 0}}, false, true, true},
        {"rectangle", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, true, false, false},
        {"chamfered corner", {{0, 0}, {20, 0}, {25, 5}, {25, 20}}, false, false, true},
        {"two points", {{0, 0}, {20, 0}}, false, false, false},
    };
    for (const Case& c : cases) {
        JXPath* p = polygon(c.pts, c.closed);
        EXPECT_EQ(p->isContainTriangle(1.5f), c.triangle) << c.what;
        EXPECT_EQ(p->isHasRoundCorner(3.0f), c.roundCorner) << c.what;
        p->release(true);
    }
}

TEST_F(JXPathTest, DescriptionIsPerThread) {
    JXPath* empty = new JXPath();
    EXPECT_EQ(std::string(empty->pathDescription()),
              "(null path) fillMode(Normal) boundingBox(0.000000, 0.000000, 0.000000, 0.000000)");
    empty->release(true);

    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value because the loop goes on changing it. The vector already
        // has its four strings, so it never moves them, and each thread writes only its own.
        threads.emplace_back([i, &seen] {
            JXPath* p = polygon({{static_cast<float>(i), 0}, {5, 5}}, true);
            p->fillMode = 1;
            for (int k = 0; k < 200; ++k) {
                // The text is copied at once, and the next call may then reuse its storage. With
                // four threads doing this together, a buffer shared between them could show one
                // thread another's start point.
                seen[i] = p->pathDescription();
            }
            p->release(true);
        });
    }
    for (std::thread& t : threads) {
        // Joining comes before the strings are read and before the fixture counts the live
        // objects.
        t.join();
    }
    for (int i = 0; i < 4; ++i) {
        // Only x of the first point differs between threads: thread 2 must start with
        // moveTo(2.000000, 0.000000). The comparison covers just this prefix, leaving out whatever
        // follows the fill mode.
        std::string expected = "moveTo(" + std::to_string(i) +
                               ".000000, 0.000000) lineTo(5.000000, "
                               "5.000000) close() fillMode(EO)";
        EXPECT_EQ(seen[i].compare(0, expected.size(), expected), 0) << seen[i];
    }
}

} // namespace
