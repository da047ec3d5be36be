/*
 * Makes table lines from plain coordinates and checks the steps that work on them: orientation and
 * stroke box, merging of parallel pieces, gathering of touching lines, finding an outer frame,
 * spotting chart bars and choosing an edge's style. Lines that are not merged come back as the
 * same objects, so many checks compare pointers with the input array. The arrays returned belong
 * to the caller, who releases them apart from the input.
 */
#include "word/JXDocxTableLine.h"

#include "foundation/JXArray.h"
#include "support/TableTestSupport.h"
#include "word/internal/JXDocxTableHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxTableLineTest : public WordTest {};

struct Seg {
    float x1, y1, x2, y2;
    float weight = 1;
};

// A new array of new lines, each held by the array alone.
JXArray* linesOf(const std::vector<Seg>& segs) {
    auto* lines = new JXArray();
    for (const Seg& s : segs) {
        JXDocxTableLine* l = makeTableLine(s.x1, s.y1, s.x2, s.y2, strokedWith(s.weight));
        lines->addObject(l);
        l->release();
    }
    return lines;
}

// Borrowed from the array: do not release it, and keep i below the count.
JXDocxTableLine* lineAt(JXArray* a, long i) {
    return static_cast<JXDocxTableLine*>(a->slots[i]);
}

} // namespace

TEST_F(JXDocxTableLineTest, OrientationAndStrokeBox) {
    JXDocxTableLine* square = makeTableLine(0, 0, 10, 10);
    EXPECT_TRUE(square->isHorizontalLine) << "equal extents count as horizontal";
    square->release();

    JXDocxTableLine* thick = makeTableLine(5, 20, 5, 80, strokedWith(4));
    EXPECT_FALSE(thick->isHorizontalLine);
    EXPECT_FLOAT_EQ(thick->lineLength, 60);
    // The stroke lies half to each side of the line: x 5 with weight 4 gives a box from 3 to 7.
    // The length of 60 runs between the end points and takes no account of the weight.
    EXPECT_FLOAT_EQ(thick->lineRect.origin.x, 3);
    EXPECT_FLOAT_EQ(thick->lineRect.size.width, 4);
    thick->release();

    Paint bar = filledWith(0, 0, 0);
    // The weight is set to show that it is ignored for a filled line: the box stays 0.1 high, from
    // 49.95 to 50.05.
    bar.weight = 5;
    JXDocxTableLine* filled = makeTableLine(0, 50, 100, 50, bar);
    EXPECT_FLOAT_EQ(filled->lineRect.size.height, 0.1f) << "whatever the line width";
    EXPECT_FLOAT_EQ(filled->lineRect.origin.y, 49.95f);
    EXPECT_TRUE(filled->isFilled());
    EXPECT_FALSE(filled->isStroked());
    filled->release();
}

// Gaps are measured between stroke edges, not centres: strokes of weight 1 at y 100 and 108 lie 7
// apart. In the band case neighbours are 5 apart and could all chain, but the first three already
// span 99.5 to 112.5, and the fourth would stretch that to 19, over 15.1. Along the line a gap of
// 200 does not matter.
TEST_F(JXDocxTableLineTest, ParallelPiecesMerge) {
    struct Case {
        const char* name;
        std::vector<Seg> pieces;
        // Resulting lines; the first spans first.x1..first.x2 at first.y.
        long count;
        float x1, x2, y;
    } cases[] = {
        {"collinear pieces 200 apart", {{0, 100, 50, 100}, {250, 100, 300, 100}}, 1, 0, 300, 100},
        {"strokes 7 apart merge at the higher one",
         {{0, 108, 100, 108}, {0, 100, 80, 100}},
         1,
         0,
         100,
         100},
        {"strokes 7.2 apart stay apart",
         {{0, 100, 100, 100}, {0, 108.2f, 80, 108.2f}},
         2,
         0,
         100,
         100},
        {"a band wider than 15.1 starts a new group",
         {{0, 100, 100, 100}, {0, 106, 100, 106}, {0, 112, 100, 112}, {0, 118, 100, 118}},
         2,
         0,
         100,
         100},
        {"a piece shorter than 7.1 never joins",
         {{0, 100, 100, 100}, {0, 103, 7, 103}},
         2,
         0,
         100,
         100},
        {"drawn right to left, merged lines run left to right",
         {{300, 100, 100, 100}, {90, 101, 20, 101}},
         1,
         20,
         300,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* pieces = linesOf(c.pieces);
        JXArray* merged = JXDocxTableLine::MergeParallelLinesIfNeed(pieces, 12);
        ASSERT_EQ(merged->count, c.count);
        JXDocxTableLine* first = lineAt(merged, 0);
        EXPECT_FLOAT_EQ(first->startPoint.x, c.x1);
        EXPECT_FLOAT_EQ(first->endPoint.x, c.x2);
        EXPECT_FLOAT_EQ(first->startPoint.y, c.y);
        EXPECT_FLOAT_EQ(first->endPoint.y, c.y);
        // A merged line stands for several pieces, so it has no single path of its own and lists
        // one run path for each piece instead. A line left alone has no pieces and skips these
        // checks.
        if (first->tableLines->count > 0) {
            EXPECT_EQ(first->initRunPath, nullptr);
            EXPECT_EQ(first->runPaths->count, first->tableLines->count);
        }
        merged->release();
        pieces->release();
    }
}

// Lines are grouped off one list of those left: a line that stays alone leaves it, and every
// entry of a grouped line leaves with it.
TEST_F(JXDocxTableLineTest, MergeTakesEachLineOnce) {
    JXArray* twice = linesOf({{0, 100, 100, 100}, {0, 300, 100, 300}});
    // The array now has three entries but two different lines.
    twice->addObject(twice->slots[0]);
    JXArray* merged = JXDocxTableLine::MergeParallelLinesIfNeed(twice, 12);
    ASSERT_EQ(merged->count, 2) << "a line listed twice comes out once";
    EXPECT_TRUE(merged->containObject(twice->slots[0])) << "alone, it is not merged with itself";
    EXPECT_TRUE(merged->containObject(twice->slots[1]));
    merged->release();
    twice->release();

    // Alone, alone, a pair, alone: the pair between lone strokes merges and nothing is lost.
    JXArray* strokes = linesOf(
        {{0, 0, 100, 0}, {0, 20, 100, 20}, {0, 40, 100, 40}, {0, 46, 100, 46}, {0, 80, 100, 80}});
    merged = JXDocxTableLine::MergeParallelLinesIfNeed(strokes, 12);
    ASSERT_EQ(merged->count, 4);
    long pairs = 0;
    for (long i = 0; i < merged->count; ++i) {
        // Strokes at 40 and 46 are 5 apart edge to edge and merge; the others are at least 19 from
        // their neighbours. Five lines thus become four, one of them made of two pieces.
        if (lineAt(merged, i)->tableLines->count == 2) {
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 1);
    merged->release();
    strokes->release();
}

TEST_F(JXDocxTableLineTest, TouchingLinesGroupAndLonePairsAreInvalid) {
    JXArray* lines = linesOf({
        // a box with a middle line, far from the rest
        {0, 0, 100, 0},
        {0, 50, 100, 50},
        {0, 100, 100, 100},
        {0, 0, 0, 100},
        {100, 0, 100, 100},
        // an L of two lines, ending 3 short of each other
        {300, 300, 400, 300},
        {403, 300, 403, 400},
        // a second grid, touching only through end points within 3.1
        {500, 0, 600, 0},
        {500, 60, 600, 60},
        {502, 3, 502, 60},
        {598, 2, 598, 58},
    });
    std::atomic<bool> stop{false};
    JXArray* groups = JXDocxTableLine::FindIntersectLinesGroups(lines, 12, &stop);
    // The L does touch within the tolerance, but a group of two lines is dropped and its lines are
    // marked invalid. In the second grid the top line at y 0 is reached only across gaps of 3 and
    // 2, so without the tolerance it would fall out of the group of four.
    ASSERT_EQ(groups->count, 2);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[0])->count, 5);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[1])->count, 4);
    EXPECT_TRUE(lineAt(lines, 5)->isInvalid);
    EXPECT_TRUE(lineAt(lines, 6)->isInvalid);
    EXPECT_FALSE(lineAt(lines, 0)->isInvalid);
    groups->release();

    // A stopped call still returns an array, empty but not null, which has to be released.
    stop = true;
    groups = JXDocxTableLine::FindIntersectLinesGroups(lines, 12, &stop);
    EXPECT_EQ(groups->count, 0) << "a stopped run gathers nothing";
    groups->release();
    lines->release();
}

TEST_F(JXDocxTableLineTest, TouchingGroupsAreTheGroupsGrownOneAfterAnother) {
    // Thousands of short strokes scattered over a page, chains of them within the touch
    // tolerance, two long rules over many of them, a diagonal whose box covers a quarter of
    // the page, and then a line from a point that is not a number (it touches every line
    // across its height, wherever that lies): each group, and the order of its lines, is what
    // growing them one at a time from the first line left gives.
    std::vector<Seg> segs;
    unsigned seed = 11;
    // A small generator with a fixed seed gives the same strokes on each run. The multiplication
    // is meant to overflow, which is well defined for unsigned. The results are whole numbers from
    // 0 to 32767.
    auto next = [&] { return float((seed = seed * 1103515245 + 12345) >> 16 & 0x7fff); };
    for (int i = 0; i < 3000; ++i) {
        const float x = std::fmod(next(), 600), y = std::fmod(next(), 800);
        // Lengths are whole numbers from 1 to 6.
        const float len = 1 + std::fmod(next(), 6);
        if (i % 2 == 0)
            segs.push_back({x, y, x + len, y});
        else
            segs.push_back({x, y, x, y + len});
    }
    segs.push_back({0, 400, 600, 400});
    segs.push_back({300, 0, 300, 800});
    segs.push_back({100, 100, 400, 500});
    // Copied before the line with the NaN is added, so the comparison runs once on 3003 ordinary
    // lines and once on 3004 with that line among them.
    const std::vector<Seg> scattered = segs;
    segs.push_back({std::nanf(""), 10, 20, 10});
    // The cast gives both pointers the same const type, without which the braced list has no type
    // to deduce.
    for (const std::vector<Seg>* field : {&scattered, static_cast<const std::vector<Seg>*>(&segs)}) {
        SCOPED_TRACE(field->size());
        JXArray* lines = linesOf(*field);
        std::atomic<bool> stop{false};
        JXArray* groups = jxtable::touchingGroups(lines, &stop);
        // A second list over the same lines, which the loop can empty while the original order in
        // lines stays as it was.
        auto* left = new JXArray(lines);
        long g = 0;
        for (; left->count > 0; ++g) {
            // The reference answer: one group grown from the first line left. Its lines are then
            // taken off the list, so the next round starts from the first line not yet grouped.
            JXArray* expected = JXDocxTableLine::FindIntersectLines(left, &stop);
            // Stops before a read past the last group if touchingGroups found too few; the check
            // after the loop catches too many.
            ASSERT_LT(g, groups->count);
            auto* got = static_cast<JXArray*>(groups->slots[g]);
            ASSERT_EQ(expected->count, got->count) << "group " << g;
            for (long i = 0; i < expected->count; ++i)
                ASSERT_EQ(expected->slots[i], got->slots[i]) << "group " << g << ", line " << i;
            for (long i = 0; i < expected->count; ++i)
                left->removeObject(expected->slots[i]);
            expected->release();
        }
        EXPECT_EQ(g, groups->count);
        // Keeps the comparison meaningful: if everything fell into one big group, the order of the
        // groups would go untested.
        EXPECT_GT(g, 100) << "the strokes fall into many groups";
        left->release();
        groups->release();
        lines->release();
    }
}

// In the one accepted case the inner grid stays at least 50 away from each side. The others fail
// for uneven strokes (1 against 1.3), a second frame 3 inside the first, and a line that ends on
// the bottom side and 2 short of the top one.
TEST_F(JXDocxTableLineTest, FrameAroundEverything) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        bool frame;
    } cases[] = {
        {"a frame around a grid well inside it",
         {{0, 0, 300, 0},
          {0, 0, 0, 300},
          {300, 0, 300, 300},
          {0, 300, 300, 300},
          {50, 50, 250, 50},
          {50, 150, 250, 150},
          {50, 50, 50, 150}},
         true},
        {"top and left strokes differ by 0.3",
         {{0, 0, 300, 0, 1},
          {0, 0, 0, 300, 1.3f},
          {300, 0, 300, 300},
          {0, 300, 300, 300},
          {50, 50, 250, 50}},
         false},
        {"an evenly spaced double frame",
         {{0, 0, 300, 0},
          {0, 0, 0, 300},
          {300, 0, 300, 300},
          {0, 300, 300, 300},
          {3, 3, 297, 3},
          {3, 3, 3, 297},
          {297, 3, 297, 297},
          {3, 297, 297, 297}},
         false},
        {"lines running into the frame make it part of the grid",
         {{0, 0, 300, 0},
          {0, 0, 0, 300},
          {300, 0, 300, 300},
          {0, 300, 300, 300},
          {150, 2, 150, 300}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* lines = linesOf(c.lines);
        JXArray* frame = JXDocxTableLine::FindRemoveFrameLinesIfNeed(lines);
        // No frame gives null, not an empty array, so the result must be tested before it is read
        // or released.
        EXPECT_EQ(frame != nullptr, c.frame);
        if (frame != nullptr) {
            ASSERT_EQ(frame->count, 4);
            for (long i = 0; i < 4; ++i) {
                // The cases list the frame lines first and in this order. The lookup also shows
                // that the input array still has them in their places afterwards.
                EXPECT_EQ(frame->slots[i], lines->slots[i]) << "top, left, right, bottom";
            }
            frame->release();
        }
        lines->release();
    }
}

TEST_F(JXDocxTableLineTest, BarsShareTheirBase) {
    Paint bar = filledWith(0, 0, 255);
    auto barLines = [&](std::initializer_list<Seg> segs) {
        auto* lines = new JXArray();
        for (const Seg& s : segs) {
            JXDocxTableLine* l = makeTableLine(s.x1, s.y1, s.x2, s.y2, bar);
            lines->addObject(l);
            l->release();
        }
        return lines;
    };
    // Bar sides drawn up and down from a base at y 200.
    JXArray* chart = barLines({{10, 200, 10, 50}, {30, 120, 30, 200}, {50, 200, 50, 90}});
    // The middle line ends at y 200 while the other two start there, so either end may lie on the
    // shared base.
    EXPECT_TRUE(JXDocxTableLine::IsHaveSameStartLines(chart));
    chart->release();
    // Here the ends nearest the base lie at 200, 190 and 210, too far apart to be one base.
    JXArray* scattered = barLines({{10, 200, 10, 50}, {30, 120, 30, 190}, {50, 210, 50, 90}});
    EXPECT_FALSE(JXDocxTableLine::IsHaveSameStartLines(scattered));
    scattered->release();
    // These two do share y 200, so being stroked is the one thing that rules them out.
    JXArray* stroked = linesOf({{10, 200, 10, 50}, {30, 120, 30, 200}});
    EXPECT_FALSE(JXDocxTableLine::IsHaveSameStartLines(stroked)) << "only filled pieces count";
    stroked->release();
}

TEST_F(JXDocxTableLineTest, EdgeStyles) {
    JXArray* same =
        linesOf({{0, 10, 100, 10, 0.5f}, {0, 10.1f, 100, 10.1f, 2}, {0, 10, 50, 10, 1}});
    JXArray* kept = JXDocxTableLine::FilterParalleStylelLines(same);
    // The three strokes lie within 0.1 of each other and count as one edge, even though the last
    // covers just half of it.
    ASSERT_EQ(kept->count, 1);
    EXPECT_EQ(kept->slots[0], same->slots[1]) << "the widest stroke stays";
    kept->release();
    same->release();

    // The colour is the cell's background: a black stroke on white draws a border.
    JXDocx_Color white{255, 255, 255, 255};
    // A value no stroke can have, to show below whether the call wrote a width.
    float width = -1;
    // Null is accepted as "no lines" and has a style of its own, 1, against 2 for a single visible
    // stroke.
    EXPECT_EQ(JXDocxTableLine::BorderStyleForTableLines(nullptr, {0, 10}, {100, 10}, white, &width),
              1);
    JXArray* one = linesOf({{0, 10, 100, 10}});
    EXPECT_EQ(JXDocxTableLine::BorderStyleForTableLines(one, {0, 10}, {100, 10}, white, &width), 2);
    EXPECT_FLOAT_EQ(width, -1) << "a single line writes no width";
    one->release();
}
