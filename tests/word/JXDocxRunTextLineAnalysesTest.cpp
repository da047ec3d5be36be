/*
 * Checks the static analyses that judge runs and lines by position and drawing order: duplicates,
 * continuity, vertical bands, script lines, large initials and text boxes. Lines are built by hand
 * and left unprocessed, so the tests choose the geometry and baselines themselves. The helpers
 * nest: runs go into a line and lines into an array, each step handing its reference on, so
 * releasing the outermost array is enough. Arrays returned by the analyses are released by the
 * tests too.
 */
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunTextLineAnalysesTest : public WordTest {};

// A run with its box from x0 to x1 and from top to top + height, baseline at 80% of it.
JXDocxRunText* box(const char* text, float x0, float x1, float top, float height, int scan,
                   float size = 10) {
    JXDocxRunText* r = makeTextRun(text, x0, x1, top, height, "NoSuchFontAnywhere", 0, &scan);
    // The font size is independent of the box height and goes into both ctmInfo and rProperty, so
    // a run 8 high can still have size 6.
    r->ctmInfo.fontSize = JXSize{size, size};
    r->rProperty.sz = size;
    return r;
}

// An unprocessed line holding the runs (released here).
JXDocxRunTextLine* line(std::initializer_list<JXDocxRunText*> runs) {
    // The array keeps the runs alive once the caller's references are dropped here, so a test that
    // needs a run later must retain it before calling.
    auto* a = new JXArray();
    for (JXDocxRunText* r : runs) {
        a->addObject(r);
        r->release();
    }
    auto* l = new JXDocxRunTextLine();
    l->setRunTextArray(a);
    a->release();
    return l;
}

JXArray* lines(std::initializer_list<JXDocxRunTextLine*> items) {
    auto* a = new JXArray();
    for (JXDocxRunTextLine* l : items) {
        a->addObject(l);
        l->release();
    }
    return a;
}

} // namespace

TEST_F(JXDocxRunTextLineAnalysesTest, DuplicatesAndDrawingOrder) {
    JXDocxRunText* a = box("ab", 0, 10, 0, 10, 0);
    JXDocxRunText* b = box("xy", 20, 30, 0, 10, 1);
    // Same text as a, shifted by 0.5 in both directions, which still counts as the same place.
    // Both runs of the pair are expected in the result, the later one second.
    JXDocxRunText* again = box("ab", 0.5f, 10.5f, 0.5f, 10, 2);
    JXArray* runs = arrayOf({a, b, again});
    JXArray* dups = JXDocxRunTextLine::FindDuplicateRunTexts(runs);
    ASSERT_EQ(dups->count, 2);
    EXPECT_EQ(dups->objectAtIndex(1), again);
    dups->release();

    // The test sorts its argument by drawing order.
    JXArray* shuffled = arrayOf({again, a, b});
    EXPECT_TRUE(JXDocxRunTextLine::IsRunTextArrayPDFTextIndexContinuous(shuffled));
    EXPECT_EQ(shuffled->objectAtIndex(0), a);
    // A text index of 7 follows neither neighbour, so the sequence is broken however the runs are
    // sorted.
    b->textScanIndex = 7;
    EXPECT_FALSE(JXDocxRunTextLine::IsRunTextArrayPDFTextIndexContinuous(shuffled));

    // One line comes back unsplit even when its runs do not continue.
    auto* one = new JXDocxRunTextLine();
    one->setRunTextArray(runs);
    // Passing the line to lines() gives up the test's reference, so it may only be compared while
    // single is alive.
    JXArray* single = lines({one});
    JXArray* split = JXDocxRunTextLine::SplitRunTextLineArrayContinuous(single);
    ASSERT_EQ(split->count, 1);
    EXPECT_EQ(split->objectAtIndex(0), one);
    split->release();
    single->release();
    shuffled->release();
    runs->release();
    // These runs went through arrayOf, not line(), so the test still holds its own references and
    // drops them last.
    for (JXDocxRunText* r : {a, b, again})
        r->release();
}

TEST_F(JXDocxRunTextLineAnalysesTest, VerticalRelations) {
    // The last line overlaps the third again but the walk stopped at the third.
    JXArray* ls =
        lines({line({box("a", 0, 90, 0, 10, 0)}), line({box("b", 100, 190, 3, 10, 1)}),
               line({box("c", 0, 90, 30, 10, 2)}), line({box("d", 100, 190, 32, 10, 3)})});
    // The first line covers 0 to 10 and the second 3 to 13, so they overlap. The third starts at
    // 30, past both, and ends the walk.
    JXArray* found = JXDocxRunTextLine::FindIntersectRunTextLineArrayY(ls);
    EXPECT_EQ(found->count, 2);
    found->release();
    ls->release();

    // Side by side: union width 200 against text widths 90 + 90; stacked: 90.
    ls = lines({line({box("a", 0, 90, 0, 10, 0)}), line({box("b", 110, 200, 0, 10, 1)})});
    EXPECT_TRUE(JXDocxRunTextLine::IsRunLineArrayMergeWidthEnough(ls));
    JXArray* as1 = JXDocxRunTextLine::FindRunTextLineArrayAs1Line(ls, false);
    EXPECT_EQ(as1->count, 2);
    as1->release();
    ls->release();
    // Stacked, the union is 90 wide while the texts add up to 180, so merging into one line would
    // not fit.
    ls = lines({line({box("a", 0, 90, 0, 10, 0)}), line({box("b", 0, 90, 12, 10, 1)})});
    EXPECT_FALSE(JXDocxRunTextLine::IsRunLineArrayMergeWidthEnough(ls));
    // Two lines have a single distance between them, so there is no other for it to differ from.
    EXPECT_TRUE(JXDocxRunTextLine::IsRunTextLineSameDistanceY(ls));
    ls->release();
}

// The bands taken from one sort are those that finding a band in what remains, again and
// again, takes: the same lines in the same order, also for tops out of order, equal tops and
// a top that does not compare.
TEST_F(JXDocxRunTextLineAnalysesTest, BandsFromOneSortMatchRepeatedSearch) {
    // The reference result: take one band, remove its lines, search again. It works on a copy
    // because removal would otherwise empty the caller's array. The loop ends only because each
    // search takes at least one line.
    auto repeated = [](JXArray* ls) {
        auto* bands = new JXArray();
        auto* remaining = new JXArray(ls);
        while (remaining->count > 0) {
            JXArray* band = JXDocxRunTextLine::FindIntersectRunTextLineArrayY(remaining);
            remaining->removeObjectsInArray(band);
            bands->addObject(band);
            band->release();
        }
        remaining->release();
        return bands;
    };
    struct Case {
        const char* name;
        // Parallel lists: entry i of both describes line i, so they must have the same length.
        std::vector<float> tops, heights;
    };
    const float nan = std::nanf("");
    // In "shuffled", 32 to 42 reaches into 40 to 50, while 60 to 68 stands alone. In "tall then
    // small", the line at 25 overlaps the tall one, 0 to 30, but not its neighbour in top order, 4
    // to 9, so comparing only with the previous line would give other bands.
    const Case cases[] = {
        {"shuffled", {40, 0, 3, 60, 30, 32, 90}, {10, 10, 10, 8, 10, 10, 20}},
        {"equal tops", {10, 10, 10, 50, 50, 0}, {10, 12, 8, 10, 10, 10}},
        {"tall then small", {0, 2, 25, 4, 26}, {30, 5, 5, 5, 10}},
        {"one line", {7}, {10}},
        {"no top", {10, nan, 0, 12}, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* ls = new JXArray();
        for (size_t i = 0; i < c.tops.size(); i++) {
            // Baselines against the tops' order, so that the band's own sort shows.
            JXDocxRunTextLine* l = line({box("w", 0, 50, c.tops[i], c.heights[i], (int)i)});
            l->yBase = 100 - (float)i;
            ls->addObject(l);
            l->release();
        }
        JXArray* want = repeated(ls);
        JXArray* got = JXDocxRunTextLine::GroupIntersectRunTextLineArrayY(ls);
        // Fatal on a mismatch, since the loop below indexes both arrays by the count of want.
        ASSERT_EQ(got->count, want->count);
        for (long b = 0; b < want->count; b++) {
            auto* w = static_cast<JXArray*>(want->objectAtIndex((int)b));
            auto* g = static_cast<JXArray*>(got->objectAtIndex((int)b));
            ASSERT_EQ(g->count, w->count) << "band " << b;
            // Compares pointers, so the very same line objects must appear in the same order, not
            // just lines with equal geometry.
            for (long i = 0; i < w->count; i++)
                EXPECT_EQ(g->objectAtIndex((int)i), w->objectAtIndex((int)i)) << b << "/" << i;
        }
        got->release();
        want->release();
        ls->release();
    }
}

TEST_F(JXDocxRunTextLineAnalysesTest, Scripts) {
    // A superscript line of height 6 whose baseline is 4 above the main line's (height 12).
    JXDocxRunTextLine* main = line({box("x", 0, 40, 2, 12, 0, 12)});
    JXDocxRunTextLine* sup = line({box("2", 41, 45, 0, 6, 1, 6)});
    // Set by hand because the boxes alone would put the baselines at 11.6 and 4.8, which is 6.8
    // apart instead of 4.
    sup->yBase = main->yBase - 4;
    JXArray* ls = lines({main, sup});
    EXPECT_TRUE(JXDocxRunTextLine::IsScriptRunTextLineArray(ls));
    ls->release();

    struct Case {
        float height, size;
    };
    // The small run starts at size 6 in both cases and only its height differs: height 5 must give
    // size 5, and height 8 must give 12.
    for (Case k : {Case{5, 5}, Case{8, 12}}) {
        JXDocxRunTextLine* big = line({box("x", 0, 40, 0, 12, 0, 12)});
        JXDocxRunText* small = box("2", 41, 45, 10, k.height, 1, 6);
        // An extra reference, because line() drops the one from box() and the run is read after
        // the setup has worked on the pair.
        small->retain();
        JXDocxRunTextLine* script = line({small});
        JXArray* pair = lines({big, script});
        JXDocxRunTextLine::SetupScriptRunTextLineArray(pair);
        EXPECT_FLOAT_EQ(small->rProperty.sz, k.size);
        // From top 10 the small run's baseline is at 14 or 16.4, lower on the page than the big
        // run's 9.6, hence a subscript.
        EXPECT_EQ(small->rProperty.script, JXDocx_RPr_Script_Subscript);
        pair->release();
        small->release();
    }
}

TEST_F(JXDocxRunTextLineAnalysesTest, LargeInitialsAndTextBoxes) {
    struct Case {
        float restWidth;
        bool found;
    };
    // The width is split evenly over the two small runs, 14.5 or 15 each, so one unit in total
    // decides whether the 30 wide "W" counts as an initial.
    for (Case k : {Case{29, false}, Case{30, true}}) {
        JXArray* ls = lines({line({box("W", 0, 30, 0, 40, 0, 40),
                                   box("ord", 35, 35 + k.restWidth / 2, 0, 10, 1, 10),
                                   box("s", 80, 80 + k.restWidth / 2, 0, 10, 2, 10)})});
        JXArray* initial = JXDocxRunTextLine::FindFirstBigFontRunTextLine(ls);
        EXPECT_EQ(initial != nullptr, k.found);
        if (initial)
            initial->release();
        ls->release();
    }
    JXArray* two = lines({line({box("a", 0, 90, 0, 10, 0)}), line({box("b", 0, 90, 5, 10, 1)})});
    EXPECT_EQ(JXDocxRunTextLine::FindSpecialRunTextLineArrayAsTextBox(two), nullptr);
    two->release();
}
