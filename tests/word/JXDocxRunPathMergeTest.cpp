/*
 * Checks how neighbouring pieces of a drawing are joined into fewer runs: thin boxes become lines,
 * touching line pieces become one line, and abutting or nested rectangles become one rectangle.
 * Survivors are changed in place and results come back sorted by drawing order, so the tests look
 * at the original objects after the call. Absorbed runs stay alive through the references the
 * tests hold. The last test compares the line merging with a plain pass-by-pass version on
 * generated pages, each built twice because merging alters its input.
 */
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunPathMergeTest : public WordTest {};

void expectRect(JXRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

// Drops one reference for each entry, so an object belongs in the list once for each reference the
// test still holds.
void releaseAll(std::initializer_list<JXObject*> objects) {
    for (JXObject* o : objects) {
        o->release();
    }
}

} // namespace

TEST_F(JXDocxRunPathMergeTest, ThinBoxesBecomeLines) {
    // Both thickness and proportion matter. A box of 100 by 5.01 is long enough in proportion but
    // too thick, while 10 by 3 is thin enough but too short.
    struct Case {
        float w, h;
        bool converted;
    } cases[] = {{100, 3, true}, {100, 5.01f, false}, {10, 3, false}, {3, 40, true}};
    for (const Case& c : cases) {
        JXDocxRunPath* box = makeRect(0, 10, c.w, c.h, filledWith(255, 0, 0), 0);
        JXArray* paths = arrayOf({box});
        JXArray* out = JXDocxRunPath::ConvertRect2LineIfNeed(paths);
        ASSERT_EQ(out->count, 1);
        EXPECT_EQ(out->slots[0], box);
        EXPECT_EQ(box->pathInfo->stroked, c.converted) << c.w << " x " << c.h;
        // Only the 100 by 3 row gets here, which is why the numbers are fixed. The line runs
        // through the middle of the box, at 10 + 3 / 2 = 11.5, with weight 3, so its stroke covers
        // the old area and the bounding box stays the same. The fill colour moves to the stroke.
        if (c.converted && c.w > c.h) {
            EXPECT_EQ(box->runLineType, JXDocxRunPathLineType_Horizontal);
            EXPECT_FLOAT_EQ(box->pathInfo->strokeweight, 3);
            EXPECT_FALSE(box->pathInfo->filled);
            EXPECT_EQ(box->pathInfo->strokeDocxColor.r, 255);
            EXPECT_FLOAT_EQ(box->runJXPath->boundingBox().origin.y, 11.5f);
            expectRect(box->boundingBox, 0, 10, 100, 3);
        }
        releaseAll({out, paths, box});
    }
}

TEST_F(JXDocxRunPathMergeTest, LinePieces) {
    // The first piece ends at x = 50. A second one starting at 52 leaves a gap of 2, which is
    // bridged; starting at 58 leaves 8, which is not. The other rows change one property each, and
    // any one of them is enough to keep the pieces apart.
    struct Case {
        const char* name;
        float secondX, secondY, secondWeight;
        int secondColor;
        int expectedCount;
    } cases[] = {
        {"touching pieces join", 52, 10, 1, 0, 1}, {"gap of 8 stays", 58, 10, 1, 0, 2},
        {"parallel lines stay", 0, 15, 1, 0, 2},   {"other colour stays", 52, 10, 1, 200, 2},
        {"other weight stays", 52, 10, 3, 0, 2},
    };
    for (const Case& c : cases) {
        JXDocxRunPath* a = makeLine(0, 10, 50, 10, strokedWith(1), 0);
        JXDocxRunPath* b = makeLine(c.secondX, c.secondY, 100, c.secondY,
                                    strokedWith(c.secondWeight, c.secondColor), 1);
        // The pieces go in against their drawing order, so finding the first piece in slot 0 shows
        // that the call sorts them.
        JXArray* paths = arrayOf({b, a});
        JXArray* out = JXDocxRunPath::MergeOverlapLinesIfNeed(paths);
        ASSERT_EQ(out->count, c.expectedCount) << c.name;
        EXPECT_EQ(out->slots[0], a) << c.name << ": sorted by drawing order";
        if (c.expectedCount == 1) {
            JXRect line = a->runJXPath->boundingBox();
            EXPECT_FLOAT_EQ(line.origin.x, 0) << c.name;
            EXPECT_FLOAT_EQ(line.size.width, 100) << c.name;
            EXPECT_EQ(a->runLineType, JXDocxRunPathLineType_Horizontal);
        }
        releaseAll({out, paths, a, b});
    }
}

TEST_F(JXDocxRunPathMergeTest, AbuttingRectangles) {
    JXDocxRunPath* left = makeRect(0, 0, 50, 20, filledWith(0, 0, 255), 0);
    // The two rectangles share the edge at x = 50. Joining them widens the earlier one in place,
    // both in its bounding box and in its style record, and it keeps drawing index 0.
    JXDocxRunPath* right = makeRect(50, 0, 50, 20, filledWith(0, 0, 255), 1);
    left->pictZIndex = 4;
    JXArray* paths = arrayOf({left, right});
    JXArray* out = JXDocxRunPath::MergeOverlapRectanglesIfNeed(paths, nullptr, nullptr);
    ASSERT_EQ(out->count, 1);
    EXPECT_EQ(out->slots[0], left) << "the earlier rectangle survives";
    expectRect(left->boundingBox, 0, 0, 100, 20);
    expectRect(left->pathInfo->displayRect(), 0, 0, 100, 20);
    EXPECT_EQ(left->runLineType, JXDocxRunPathLineType_Rectangle);
    EXPECT_EQ(left->pdfScanIndex, 0);
    releaseAll({out, paths, left, right});
}

TEST_F(JXDocxRunPathMergeTest, RectangleInsideAnother) {
    JXDocxRunPath* outer = makeRect(0, 0, 100, 100, filledWith(0, 128, 0), 0);
    // The inner rectangle has the same colour and adds no area, so the outer box comes back
    // unchanged.
    JXDocxRunPath* inner = makeRect(20, 20, 30, 30, filledWith(0, 128, 0), 1);
    JXArray* paths = arrayOf({outer, inner});
    JXArray* out = JXDocxRunPath::MergeOverlapRectanglesIfNeed(paths, nullptr, nullptr);
    ASSERT_EQ(out->count, 1);
    expectRect(static_cast<JXDocxRunPath*>(out->slots[0])->boundingBox, 0, 0, 100, 100);
    releaseAll({out, paths, outer, inner});
}

// The picture is drawn between the two rectangles and lies over the area of the right one. A
// merged rectangle keeps the earlier index, so joining them would move the right one from above
// the picture to below it.
TEST_F(JXDocxRunPathMergeTest, ImageBetweenKeepsRectanglesApart) {
    JXDocxRunPath* left = makeRect(0, 0, 50, 20, filledWith(0, 0, 255), 0);
    JXDocxRunPath* right = makeRect(50, 0, 50, 20, filledWith(0, 0, 255), 2);
    // Unlike in the image tests, this reference is kept to the end and released in the list below.
    auto* info = new JXDocxImageInfo();
    info->displayX = 60;
    info->displayWidth = 10;
    info->displayHeight = 10;
    auto* image = new JXDocxRunImage();
    image->setImageInfo(info);
    image->setPdfScanIndex(1);
    JXArray* paths = arrayOf({left, right});
    JXArray* images = arrayOf({image});
    JXArray* out = JXDocxRunPath::MergeOverlapRectanglesIfNeed(paths, images, nullptr);
    EXPECT_EQ(out->count, 2);
    expectRect(left->boundingBox, 0, 0, 50, 20);
    releaseAll({out, paths, images, image, info, left, right});
}

TEST_F(JXDocxRunPathMergeTest, OtherColoursAndSingleRectangles) {
    JXDocxRunPath* line = makeLine(0, 50, 100, 50, strokedWith(1), 2);
    JXDocxRunPath* box = makeRect(0, 0, 50, 20, filledWith(0, 0, 255), 1);
    // It shares the edge at x = 50 with the blue box, so the colour alone prevents the join.
    JXDocxRunPath* red = makeRect(50, 0, 50, 20, filledWith(255, 0, 0), 0);
    JXArray* one = arrayOf({line, box});
    JXArray* out = JXDocxRunPath::MergeOverlapRectanglesIfNeed(one, nullptr, nullptr);
    ASSERT_EQ(out->count, 2);
    EXPECT_EQ(out->slots[0], box) << "sorted by drawing order";
    // The variable is used again for the second call, so the first result has to be released here.
    out->release();
    JXArray* two = arrayOf({box, red});
    out = JXDocxRunPath::MergeOverlapRectanglesIfNeed(two, nullptr, nullptr);
    EXPECT_EQ(out->count, 2);
    expectRect(box->boundingBox, 0, 0, 50, 20);
    releaseAll({out, one, two, line, box, red});
}

TEST_F(JXDocxRunPathMergeTest, EmptyGroups) {
    // The two functions that build one run from a group return null when there is nothing to build
    // from. Merging an empty list gives an empty array instead, which the caller still has to
    // release.
    EXPECT_EQ(JXDocxRunPath::CreateWithOverlapLines(nullptr), nullptr);
    JXArray* empty = new JXArray();
    EXPECT_EQ(JXDocxRunPath::CreateRunPathWithOverlapRectangles(empty), nullptr);
    EXPECT_FALSE(JXDocxRunPath::IsHiddenRunPaths(empty, 0, empty));
    JXArray* lines = JXDocxRunPath::MergeOverlapLinesIfNeed(empty);
    EXPECT_EQ(lines->count, 0);
    lines->release();
    empty->release();
}

TEST_F(JXDocxRunPathMergeTest, SmallSquaresJoinLinesButNotEachOther) {
    JXDocxRunPath* line = makeLine(0, 10, 50, 10, strokedWith(1), 0);
    // The square covers 9.5 to 10.5 in height, just as the stroke of weight 1 does, and starts
    // where the line ends. The joined line therefore reaches from 0 to 52.
    JXDocxRunPath* dot = makeRect(50, 9.5f, 2, 1, filledWith(0, 0, 0), 1);
    JXArray* paths = arrayOf({line, dot});
    JXArray* out = JXDocxRunPath::MergeOverlapLinesIfNeed(paths);
    ASSERT_EQ(out->count, 1);
    EXPECT_EQ(out->slots[0], line) << "the line absorbs the square";
    EXPECT_FLOAT_EQ(line->runJXPath->boundingBox().size.width, 52);
    releaseAll({out, paths, line, dot});

    // These squares touch at x = 2 and x = 4, yet without a line among them none is joined.
    JXDocxRunPath* a = makeRect(0, 0, 2, 2, filledWith(0, 0, 0), 0);
    JXDocxRunPath* b = makeRect(2, 0, 2, 2, filledWith(0, 0, 0), 1);
    JXDocxRunPath* c = makeRect(4, 0, 2, 2, filledWith(0, 0, 0), 2);
    JXArray* dots = arrayOf({a, b, c});
    out = JXDocxRunPath::MergeOverlapLinesIfNeed(dots);
    EXPECT_EQ(out->count, 3);
    releaseAll({out, dots, a, b, c});
}

namespace {

// The line merging as passes over every piece left: each pass takes the first line left (or
// the first piece) and every piece that touches the group as it grows, in order.
JXArray* mergeLinesByPasses(JXArray* paths) {
    JXArray* out = new JXArray();
    // This sorts the caller's array itself. Groups start from the first candidates, so the order
    // has to be set before the split.
    paths->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
    JXArray* candidates = new JXArray();
    for (long i = 0; i < paths->count; i++) {
        auto* p = static_cast<JXDocxRunPath*>(paths->slots[i]);
        int t = p->runLineType;
        bool piece = t == JXDocxRunPathLineType_Horizontal ||
                     t == JXDocxRunPathLineType_Vertical || t == JXDocxRunPathLineType_SmallSquare;
        (piece ? candidates : out)->addObject(p);
    }
    // Each round makes the list shorter, so the loop ends: a group of one loses its only member,
    // and a larger group loses all but the merged run.
    while (candidates->count > 0) {
        JXArray* group = JXDocxRunPath::FindOverlapLineRunPaths(candidates);
        if (group->count <= 1) {
            out->addObject(group->slots[0]);
            candidates->removeObject(group->slots[0]);
        } else {
            // The result is one of the group's own members, now grown to cover the rest, and it
            // comes with a reference that is released below.
            JXDocxRunPath* merged = JXDocxRunPath::CreateWithOverlapLines(group);
            for (long i = 0; i < group->count; i++) {
                // The merged run stays a candidate, because its new extent may touch pieces that
                // were out of reach before.
                if (group->slots[i] != merged) {
                    candidates->removeObject(group->slots[i]);
                }
            }
            merged->release();
        }
        group->release();
    }
    candidates->release();
    // Runs were added as they were finished, behind those that are no line pieces, so the drawing
    // order has to be restored.
    out->sortUsingComparator(JXDocxRun::Comparator_SortRunByPDFScanIndex);
    return out;
}

// A page of dashes, dots, rules and boxes, close together on a few rows and columns, in two
// colours and three weights; the same page each time for a seed. With copies above 1 some
// pieces are drawn that many times over, as the same stroke repeated.
JXArray* crowdedPieces(unsigned seed, int pieces = 600, int copies = 1) {
    // The generator gives the same numbers for the same seed, which the comparison relies on, as
    // it builds each page twice. Adding, removing or moving a pick changes everything drawn after
    // it.
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Positions fall on quarter units from the start up to, but not including, start plus span:
    // coordinate(0, 12) gives 0 to 11.75.
    auto coordinate = [&](float from, float span) {
        return from + float(random() % unsigned(span * 4)) / 4;
    };
    const float weights[] = {1, 1.5f, 3};
    JXArray* page = new JXArray();
    for (int i = 0; i < pieces; i++) {
        int colour = pick(5) == 0 ? 200 : 0;
        Paint stroke = strokedWith(weights[pick(3)], colour);
        float along = coordinate(-60, 150), length = coordinate(0, 12);
        // Ten rows or columns lie 8 apart, from -40 to 32. About one piece in four is shifted by a
        // quarter, so that some neighbours are nearly but not exactly in line.
        float across = -40 + float(pick(10)) * 8 + (pick(4) == 0 ? 0.25f : 0);
        const int kind = pick(5);
        const bool box = kind > 3;
        const float side1 = box ? 1 + float(pick(3)) : 0, side2 = box ? 1 + float(pick(3)) : 0;
        // With 600 pieces and 700 possible indexes some pieces share one, so ties in the drawing
        // order occur too.
        const int index = pick(700);
        auto make = [&](int at) {
            switch (kind) {
            case 0:
            case 1:
                return makeLine(along, across, along + length, across, stroke, at);
            case 2:
            case 3:
                return makeLine(across, along, across, along + length, stroke, at);
            default:
                return makeRect(along, across, side1, side2, filledWith(colour, 0, 0), at);
            }
        };
        // With copies at 1 the third pick is skipped and one piece is made. Otherwise about a
        // third of the pieces start at copies - 1 and are drawn once, and the others are drawn
        // copies times. Only a pass with c at 0 uses the index picked above; repeats get a new one
        // and so lie scattered through the drawing order.
        for (int c = copies > 1 && pick(3) == 0 ? copies - 1 : 0; c < copies; c++) {
            JXDocxRunPath* p = make(c == 0 ? index : pick(700));
            page->addObject(p);
            p->release();
        }
    }
    return page;
}

// Dashed rules, across and down: rows of short dashes whose gaps are mostly within reach of
// one another, a few heavier, some drawn twice; a rule makes groups of tens of different
// members.
JXArray* dashedRules(unsigned seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    JXArray* page = new JXArray();
    for (int rule = 0; rule < 8; rule++) {
        // The rules lie 20 apart, and even ones run across while odd ones run down.
        const float at = float(rule) * 20 + (pick(4) == 0 ? 0.25f : 0);
        float along = 0;
        for (int dash = 0; dash < 200; dash++) {
            const float length = 1 + float(pick(8)) / 2;
            Paint stroke = strokedWith(pick(60) == 0 ? 2.5f : 1 + float(rule % 3) / 4);
            for (int c = pick(5) == 0 ? 2 : 1; c > 0; c--) {
                // Mostly drawn in order along the rule, as a dashed line is.
                const int index = pick(60) == 0 ? pick(1000) : rule * 1000 + dash;
                JXDocxRunPath* p = rule % 2 == 0
                                       ? makeLine(along, at, along + length, at, stroke, index)
                                       : makeLine(at, along, at, along + length, stroke, index);
                page->addObject(p);
                p->release();
            }
            // The gap after a dash is 0 to 3.2, so some dashes touch and others leave more than
            // the 2 that LinePieces bridges.
            along += length + float(pick(33)) / 10;
        }
    }
    return page;
}

} // namespace

TEST_F(JXDocxRunPathMergeTest, CrowdedLinePiecesMergeAsThePassesMergeThem) {
    // The piles make groups of hundreds of members, most of them alike; the dashed rules
    // (no pieces) groups of a hundred different ones.
    const struct {
        unsigned seed;
        int pieces, copies;
    } pages[] = {{1, 600, 1}, {2, 600, 1}, {3, 600, 1}, {4, 100, 12},
                 {5, 60, 40}, {6, 0, 0},   {7, 0, 0}};
    for (auto [seed, pieces, copies] : pages) {
        // Both ways of merging change the runs they are given, so each needs its own copy of the
        // page.
        JXArray* a = pieces ? crowdedPieces(seed, pieces, copies) : dashedRules(seed);
        JXArray* b = pieces ? crowdedPieces(seed, pieces, copies) : dashedRules(seed);
        JXArray* byPasses = mergeLinesByPasses(a);
        JXArray* merged = JXDocxRunPath::MergeOverlapLinesIfNeed(b);
        // Without this check two results that merged nothing would agree as well. A page of 600
        // pieces has to come down below 500.
        ASSERT_LT(merged->count, b->count * 5 / 6) << "the pieces are close enough to merge";
        ASSERT_EQ(merged->count, byPasses->count) << seed;
        for (long i = 0; i < merged->count; i++) {
            auto* got = static_cast<JXDocxRunPath*>(merged->slots[i]);
            auto* want = static_cast<JXDocxRunPath*>(byPasses->slots[i]);
            // The helper reports its own position on failure, so the trace is what tells which
            // page and run went wrong.
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", run " << i);
            ASSERT_EQ(got->pdfScanIndex, want->pdfScanIndex);
            ASSERT_EQ(got->runLineType, want->runLineType);
            expectRect(got->boundingBox, want->boundingBox.origin.x, want->boundingBox.origin.y,
                       want->boundingBox.size.width, want->boundingBox.size.height);
            // The run's box includes the stroke weight and the path's box does not, so both are
            // compared: an error in the weight could otherwise hide one in the geometry.
            JXRect line = want->runJXPath->boundingBox();
            expectRect(got->runJXPath->boundingBox(), line.origin.x, line.origin.y,
                       line.size.width, line.size.height);
            EXPECT_FLOAT_EQ(got->pathInfo->strokeweight, want->pathInfo->strokeweight);
        }
        releaseAll({byPasses, merged, a, b});
    }
}
