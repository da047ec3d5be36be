/*
 * Checks what processing makes of a line's runs: they are ordered left to right, merged where they
 * continue each other, joined into the line's text and separated by gap objects. Most tests build
 * runs with known positions and indices, let the line constructor process them, then read the runs
 * and gaps back. Word heights, script removal and copying are tested on lines that only had their
 * run array set.
 */
#include "word/JXDocxRunTextLine.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunText.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace wordtest;

namespace {

class JXDocxRunTextLineTest : public WordTest {};

// A run of text on baseline 100 from x, 5 per character, drawn at scanIndex; its text follows
// textIndex. The font is one no system has, so fitting the font leaves the widths alone.
JXDocxRunText* run(const char* text, float x, int scanIndex, int textIndex, float base = 100) {
    auto* r = new JXDocxRunText();
    auto* s = new JXString(-1L, text);
    r->setRunText(s);
    s->release();
    // Widths follow from the length alone: "word" at x 40 is 20 wide and ends at 60.
    float width = 5.0f * (float)strlen(text);
    r->ctmInfo.xLeft = x;
    r->ctmInfo.xRight = x + width;
    r->ctmInfo.yBase = base;
    r->ctmInfo.yTop = base - 10;
    r->ctmInfo.yBottom = base + 2;
    // The frame reaches from 10 above the baseline to 2 below it, so it agrees with yTop and
    // yBottom and is 12 high.
    r->ctmInfo.frame = JXRect{{x, base - 10}, {width, 12}};
    r->ctmInfo.fontSize = JXSize{10, 10};
    r->textWidth = width;
    r->spaceWidth = 3;
    r->rProperty.sz = 10;
    r->rProperty.fontNames[0] = "NoSuchFontAnywhere";
    r->rProperty.replaceFontNames[0] = "";
    // The drawing index and the text index are set separately, so a test can break one order and
    // keep the other.
    r->setPdfScanIndex(scanIndex);
    r->pdfScanLength = 1;
    r->textScanIndex = textIndex;
    r->textScanLength = 1;
    return r;
}

// The processed line of the runs; the runs are released.
JXDocxRunTextLine* lineOf(std::initializer_list<JXDocxRunText*> runs) {
    auto* array = new JXArray();
    for (JXDocxRunText* r : runs) {
        array->addObject(r);
        r->release();
    }
    // This constructor processes the runs at once, so order, merges, text and gaps can be read as
    // soon as the helper returns.
    auto* line = new JXDocxRunTextLine(array);
    array->release();
    return line;
}

// The index counts runs after sorting and merging, not in the order they were passed. The pointer
// is borrowed from the line and must not be used after the line is released.
JXDocxRunText* runOf(JXDocxRunTextLine* line, int i) {
    return static_cast<JXDocxRunText*>(line->runTextArray->objectAtIndex(i));
}

// Gap 0 lies before the first run and the last gap after the last run.
JXDocxRunTextLineSpace* gapOf(JXDocxRunTextLine* line, int i) {
    return static_cast<JXDocxRunTextLineSpace*>(line->lineSpaceArray->objectAtIndex(i));
}

} // namespace

TEST_F(JXDocxRunTextLineTest, TouchingRunsOfOneOperationMerge) {
    // "ab" ends at 10; "cd" starts 0.5 later, drawn next, same baseline and properties.
    JXDocxRunTextLine* line = lineOf({run("ab", 0, 0, 0), run("cd", 10.5f, 1, 1)});
    ASSERT_EQ(line->runTextArray->count, 1);
    JXDocxRunText* r = runOf(line, 0);
    EXPECT_STREQ(r->text->UTF8String(), "abcd");
    // The merged frame includes the space between the runs: 10 + 0.5 + 10. That 0.5 is kept as
    // insideSpacing.
    EXPECT_FLOAT_EQ(r->ctmInfo.frame.size.width, 20.5f);
    EXPECT_FLOAT_EQ(r->ctmInfo.xRight, 20.5f);
    EXPECT_FLOAT_EQ(r->insideSpacing, 0.5f);
    EXPECT_EQ(r->pdfScanLength, 2);
    EXPECT_EQ(r->textScanLength, 2);
    EXPECT_STREQ(line->lineText->UTF8String(), "abcd");
    // Only the two outer gaps remain, as a merged run has no neighbour to be separated from.
    EXPECT_EQ(line->lineSpaceArray->count, 2);
    EXPECT_EQ(line->pdfScanIndexStart, 0);
    // The end is one past the last index: start 0 plus the merged length of 2.
    EXPECT_EQ(line->pdfScanIndexEnd, 2);
    line->release();
}

// Runs that stay apart: how lineText joins them and whether a gap is recorded between them.
TEST_F(JXDocxRunTextLineTest, LineTextAndGapsOfSeparateRuns) {
    // gaps includes the two outer ones, so 3 means that one was also recorded between the runs.
    struct Case {
        const char* name;
        float secondX;
        int secondScan, secondText;
        const char* text;
        long gaps;
    };
    // The first run ends at 10, so secondX less 10 is the distance. A tab needs both a shared
    // drawing index and enough distance: 5 apart gives a tab and 3 a space, while 6 apart in
    // separate operations is still a space.
    const Case cases[] = {
        {"continuing 1.2 apart", 11.2f, 1, 1, "ab cd", 2},
        {"continuing 6 apart", 16, 1, 1, "ab cd", 2},
        {"continuing, one operation, 3 apart", 13, 0, 1, "ab cd", 2},
        {"continuing, one operation, 5 apart", 15, 0, 1, "ab\tcd", 2},
        {"not continuing", 30, 1, 7, "ab | cd", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxRunTextLine* line = lineOf({run("ab", 0, 0, 0), run("cd", c.secondX, c.secondScan, c.secondText)});
        EXPECT_EQ(line->runTextArray->count, 2);
        EXPECT_STREQ(line->lineText->UTF8String(), c.text);
        EXPECT_EQ(line->lineSpaceArray->count, c.gaps);
        line->release();
    }
}

TEST_F(JXDocxRunTextLineTest, GapRectangles) {
    // Not continuing and overlapping by 3: a 0.2 gap centred on the right run's left edge.
    JXDocxRunTextLine* line = lineOf({run("ab", 0, 0, 0), run("cd", 7, 2, 5)});
    ASSERT_EQ(line->lineSpaceArray->count, 3);
    JXRect middle = gapOf(line, 1)->spaceRect;
    EXPECT_FLOAT_EQ(middle.origin.x, 6.9f);
    EXPECT_FLOAT_EQ(middle.size.width, 0.2f);
    EXPECT_EQ(gapOf(line, 1)->leftRunText, runOf(line, 0));
    EXPECT_EQ(gapOf(line, 1)->rightRunText, runOf(line, 1));
    line->release();

    // One run: from x 0 up to it, and from its end onwards.
    line = lineOf({run("word", 40, 0, 0)});
    ASSERT_EQ(line->lineSpaceArray->count, 2);
    JXRect before = gapOf(line, 0)->spaceRect, after = gapOf(line, 1)->spaceRect;
    EXPECT_FLOAT_EQ(before.origin.x, 0);
    EXPECT_FLOAT_EQ(before.size.width, 40);
    // The leading gap has no run on its left, so code that walks the gaps must expect null there.
    EXPECT_EQ(gapOf(line, 0)->leftRunText, nullptr);
    EXPECT_FLOAT_EQ(after.origin.x, 60);
    EXPECT_FLOAT_EQ(after.size.width, kJXDocxLineSpaceOpenWidth);
    // The gap takes its vertical extent from the run: baseline 100 less 10, and 12 high.
    EXPECT_FLOAT_EQ(after.origin.y, 90);
    EXPECT_FLOAT_EQ(after.size.height, 12);
    // With no run on either side there is nothing to place a gap by, so the result is null, not an
    // empty gap.
    EXPECT_EQ(JXDocxRunTextLineSpace::NewRunTextLineSpaceWithLeftRunText(nullptr, nullptr), nullptr);
    line->release();
}

TEST_F(JXDocxRunTextLineTest, OrderMergeLimitsAndWidths) {
    // Drawn later but placed first: ordered left to right. A run on a baseline 1 lower, or
    // with other properties, or drawn out of turn does not merge.
    JXDocxRunText* bold = run("e", 30, 3, 3);
    bold->rProperty.bold = true;
    // The runs touch except for the 5 between "x" and "e", so distance alone does not keep them
    // apart. "cd" is drawn before "ab", "x" stands on baseline 101, "e" is bold, and "f" is drawn
    // two steps after "e".
    JXDocxRunTextLine* line = lineOf({run("cd", 10, 0, 0), run("ab", 0, 1, 9),
                                      run("x", 20, 2, 1, 101), bold, run("f", 35, 5, 4)});
    ASSERT_EQ(line->runTextArray->count, 5);
    const char* order[] = {"ab", "cd", "x", "e", "f"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(runOf(line, i)->text->UTF8String(), order[i]);
    // Four runs stand on 100 and one on 101, and the line takes the larger value.
    EXPECT_FLOAT_EQ(line->yBase, 101);
    EXPECT_FLOAT_EQ(line->lineFrame.origin.x, 0);
    EXPECT_FLOAT_EQ(line->lineFrame.size.width, 40);
    // The height of the tallest single run. The union of the frames would be 13, from 90 to 103.
    EXPECT_FLOAT_EQ(line->maxRunHeight, 12);
    // Widest gap: "x" ends at 25, "e" starts at 30.
    EXPECT_FLOAT_EQ(line->getMaxSpaceWidth(), 5);
    line->release();

    // The runs are 490 apart, yet this distance is not reported as a space width and the result is
    // 0.
    line = lineOf({run("ab", 0, 0, 0), run("cd", 500, 1, 9)});
    EXPECT_FLOAT_EQ(line->getMaxSpaceWidth(), 0);
    line->release();
}

TEST_F(JXDocxRunTextLineTest, WordHeightsScriptsAndCopies) {
    JXDocxRunText* a = run("ab", 0, 0, 0);
    JXDocxRunText* b = run("cd", 50, 1, 9);
    a->wordLineHeight = 14;
    b->wordLineHeight = 0.5f;
    auto* array = arrayOf({a, b});
    auto* line = new JXDocxRunTextLine();
    line->setRunTextArray(array);
    // The single height is filled only for a line of one run. With two it is 0, and wordLineHeight
    // holds the larger of 14 and 0.5.
    EXPECT_FLOAT_EQ(line->wordSingleLineHeight, 0);
    EXPECT_FLOAT_EQ(line->wordLineHeight, 14);
    auto* single = arrayOf({b});
    // Setting another array works the heights out again, with no call to processRunTextArray.
    line->setRunTextArray(single);
    EXPECT_FLOAT_EQ(line->wordSingleLineHeight, 0.5f);

    line->setRunTextArray(array);
    EXPECT_FALSE(JXDocxRunTextLine::IsScriptLine(line));
    a->rProperty.script = JXDocx_RPr_Script_Superscript;
    b->rProperty.script = JXDocx_RPr_Script_Superscript;
    EXPECT_TRUE(JXDocxRunTextLine::IsScriptLine(line));
    // The new size comes from this font height, not from the old sz of 10, and lands on a half
    // point: 9.7 gives 9.5.
    a->ctmInfo.fontSize.height = 9.7f;
    line->removeScript();
    EXPECT_FALSE(JXDocxRunTextLine::IsScriptLine(line));
    EXPECT_FLOAT_EQ(a->rProperty.sz, 9.5f);
    // The baseline started 2 above the bottom of the run and must now coincide with it.
    EXPECT_FLOAT_EQ(a->ctmInfo.yBase, a->ctmInfo.yBottom);

    auto* copy = static_cast<JXDocxRunTextLine*>(line->copy());
    EXPECT_EQ(copy->runTextArray->count, 2);
    // The copy needs an array of its own, so that adding or removing runs in one line leaves the
    // other alone.
    EXPECT_NE(copy->runTextArray, line->runTextArray);
    EXPECT_FLOAT_EQ(copy->lineFrame.size.width, line->lineFrame.size.width);
    copy->release();

    // Processing a line that never got a run array must work: no gaps, not a script line, and a
    // run height of 5 with nothing to measure.
    auto* empty = new JXDocxRunTextLine();
    empty->processRunTextArray();
    EXPECT_EQ(empty->lineSpaceArray->count, 0);
    EXPECT_FALSE(JXDocxRunTextLine::IsScriptLine(empty));
    EXPECT_FLOAT_EQ(empty->maxRunHeight, 5);
    empty->release();

    line->release();
    single->release();
    array->release();
    a->release();
    b->release();
}
