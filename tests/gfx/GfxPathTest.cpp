/*
 * Checks how a path is built up from drawing operators, and how it behaves when copied, cleared,
 * appended, shifted or given clip settings. Most tests feed a short operator list through run,
 * which replays it as calls on the path, and then compare the text that describe makes of the
 * resulting subpaths. A move on its own adds no subpath, so several tests look at that pending
 * state through isCurPt, isPath or getJustMoved instead of the text.
 */
#include "gfx/GfxPath.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A path as text: one "[...]" per subpath with its points, "c" after a curve point and a
// trailing "z" when closed.
std::string describe(GfxPath* path) {
    std::string out;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        out += "[";
        for (int j = 0; j < sub->getNumPoints(); ++j) {
            // The casts drop fractions, so 1.9 would print as 1; the expected strings are exact
            // because the tests use whole coordinates.
            out += (j ? " " : "") + std::to_string((int)sub->getX(j)) + "," +
                   std::to_string((int)sub->getY(j)) + (sub->getCurve(j) ? "c" : "");
        }
        out += sub->isClosed() ? "]z" : "]";
    }
    return out;
}

// Coordinates left out of an initializer become zero: {'l', {3, 3}} fills v[0] and v[1], and {'h',
// {}} needs none.
struct Op {
    char kind; // m, l, c, h
    double v[6];
};

// Operators are applied in list order to whatever state the path already has, so a test can call
// this repeatedly on one path. An unknown kind is skipped silently.
void run(GfxPath* path, const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case 'm':
            path->moveTo(op.v[0], op.v[1]);
            break;
        case 'l':
            path->lineTo(op.v[0], op.v[1]);
            break;
        case 'c':
            path->curveTo(op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
            break;
        case 'h':
            path->close();
            break;
        }
    }
}

} // namespace

TEST(GfxPathTest, BuildsSubpathsFromOperators) {
    struct Case {
        const char* what;
        std::vector<Op> ops;
        const char* expected;
    };
    const Case cases[] = {
        {"a second moveTo replaces the pending point",
         {{'m', {1, 1}}, {'m', {2, 2}}, {'l', {3, 3}}},
         "[2,2 3,3]"},
        {"after a close a new subpath starts at the closed one's last point",
         {{'m', {0, 0}}, {'l', {10, 0}}, {'h', {}}, {'l', {10, 10}}},
         "[0,0 10,0]z[10,0 10,10]"},
        {"close on a lone moveTo makes a one-point subpath", {{'m', {5, 5}}, {'h', {}}}, "[5,5]z"},
        {"a lone moveTo leaves no subpath", {{'m', {5, 5}}}, ""},
        {"curve points are flagged",
         {{'m', {0, 0}}, {'c', {1, 2, 3, 4, 5, 6}}},
         "[0,0 1,2c 3,4c 5,6]"},
        {"drawing without a current point does nothing", {{'l', {1, 1}}, {'h', {}}}, ""},
    };
    for (const Case& c : cases) {
        // A fresh path per case keeps a pending move or current point from leaking into the next
        // one.
        GfxPath path;
        run(&path, c.ops);
        EXPECT_EQ(describe(&path), c.expected) << c.what;
    }
}

TEST(GfxPathTest, CurrentPointAndPendingMove) {
    GfxPath path;
    path.moveTo(4, 5);
    EXPECT_TRUE(path.isCurPt());
    EXPECT_FALSE(path.isPath());

    // A copy keeps the pending move: its first line starts there.
    GfxPath* copy = path.copy();
    copy->lineTo(6, 7);
    EXPECT_EQ(describe(copy), "[4,5 6,7]");
    EXPECT_EQ(describe(&path), "");
    // The caller owns what copy() returns.
    delete copy;
}

TEST(GfxPathTest, GrowsPointAndSubpathArrays) {
    GfxPath path;
    path.moveTo(0, 0);
    for (int i = 1; i <= 16; ++i) {
        path.lineTo(i, 0);
    }
    // The move supplies the first point and the 16 lines the rest. ASSERT ends the test here on a
    // mismatch, before later checks rely on the count.
    ASSERT_EQ(path.getSubpath(0)->getNumPoints(), 17);
    EXPECT_EQ(path.getSubpath(0)->getLastX(), 16);

    // 17 subpaths, each with a curve appended to 14 points (the curve must grow it first).
    GfxPath many;
    for (int s = 0; s < 17; ++s) {
        many.moveTo(s, 0);
        for (int i = 1; i < 14; ++i) {
            many.lineTo(s, i);
        }
        // The move and 13 lines fill indices 0 to 13, so the curve lands at 14, 15 and 16: two
        // flagged control points, then an unflagged end point.
        many.curveTo(1, 1, 2, 2, 3, 3);
    }
    ASSERT_EQ(many.getNumSubpaths(), 17);
    GfxSubpath* last = many.getSubpath(16);
    ASSERT_EQ(last->getNumPoints(), 17);
    EXPECT_EQ(last->getX(0), 16);
    // The points from before the growth keep their places.
    EXPECT_EQ(last->getY(13), 13);
    EXPECT_EQ(last->getCurve(13), 0);
    EXPECT_EQ(last->getLastY(), 3);
    EXPECT_EQ(last->getCurve(14), 1);
    EXPECT_EQ(last->getCurve(16), 0);
}

TEST(GfxPathTest, ClipTypeAndMatrixMarkExistingSubpathsOnly) {
    GfxPath path;
    run(&path, {{'m', {0, 0}}, {'l', {1, 0}}});
    const double m[6] = {2, 0, 0, 2, 5, 5};
    path.setClipType(clipEvenOdd);
    path.setClipCTM(m);
    // This subpath begins after the clip calls, so it must show the defaults, no clip type and an
    // identity matrix, although the path itself keeps clipEvenOdd.
    path.moveTo(3, 3);
    path.lineTo(4, 4);
    ASSERT_EQ(path.getNumSubpaths(), 2);
    EXPECT_EQ(path.clipType, clipEvenOdd);
    EXPECT_EQ(path.getSubpath(0)->clipType, clipEvenOdd);
    EXPECT_EQ(path.getSubpath(0)->clipMatrix[4], 5);
    EXPECT_EQ(path.getSubpath(1)->clipType, clipNone);
    EXPECT_EQ(path.getSubpath(1)->clipMatrix[0], 1);
    EXPECT_EQ(path.getSubpath(1)->clipMatrix[4], 0);
}

// The interpreter clears its one path after each paint and builds the next in it.
TEST(GfxPathTest, AClearedPathIsANewOne) {
    GfxPath path;
    for (int s = 0; s < 40; ++s)
        run(&path, {{'m', {(double)s, 0}}, {'l', {1, 1}}, {'h', {}}});
    const double m[6] = {2, 0, 0, 2, 5, 5};
    path.setClipType(clipEvenOdd);
    path.setClipCTM(m);
    // Leaves a move pending, so clear() has to drop that as well as the 40 finished subpaths.
    path.moveTo(7, 7);
    path.clear();
    EXPECT_FALSE(path.isCurPt());
    EXPECT_EQ(path.getNumSubpaths(), 0);
    EXPECT_EQ(path.clipType, clipNone);
    EXPECT_EQ(path.clipMatrix[0], 1);
    EXPECT_EQ(path.clipMatrix[4], 0);
    // A line with no move before it draws nothing, as on a new path.
    path.lineTo(3, 3);
    EXPECT_EQ(describe(&path), "");
    run(&path, {{'m', {1, 2}}, {'l', {3, 4}}});
    EXPECT_EQ(path.getSubpath(0)->clipType, clipNone);
    GfxPath* copy = path.copy();
    EXPECT_EQ(describe(copy), "[1,2 3,4]");
    delete copy;
}

TEST(GfxPathTest, AppendCopiesAndOffsetMoves) {
    GfxPath a, b;
    run(&a, {{'m', {0, 0}}, {'l', {1, 1}}});
    run(&b, {{'m', {5, 5}}, {'l', {6, 6}}, {'h', {}}});
    b.setClipType(clipNonZero);
    a.moveTo(9, 9);
    a.append(&b);
    // Appending a path to itself must copy just the subpaths present at the start: two become
    // four. The pending 9,9 appears nowhere in the result.
    a.append(&a);
    // Each copy needs its own points. If the repeated subpaths shared storage, they would shift
    // twice and start at 20,0 instead of 10,0.
    a.offset(10, 0);
    EXPECT_EQ(describe(&a), "[10,0 11,1][15,5 16,6]z[10,0 11,1][15,5 16,6]z");
    EXPECT_EQ(a.getSubpath(1)->clipType, clipNonZero);
    EXPECT_FALSE(a.getJustMoved());
    // b is untouched by a's changes.
    EXPECT_EQ(describe(&b), "[5,5 6,6]z");
}
