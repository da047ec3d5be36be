#include "word/JXDocxRunTextColumn.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunTextColumnTest : public WordTest {};

struct Span {
    float x0, x1;
};

int gl_nextScan = 0;

// A line of runs spanning the spans, top at y and the given height; each run's text follows
// the one before unless broken, so no gap is recorded inside a list of spans unless asked.
JXDocxRunTextLine* makeLine(std::vector<Span> spans, float y, float height = 10,
                            bool broken = true) {
    auto* runs = new JXArray();
    for (const Span& p : spans) {
        auto* r = new JXDocxRunText();
        auto* s = new JXString(-1L, "word");
        r->setRunText(s);
        s->release();
        r->ctmInfo.xLeft = p.x0;
        r->ctmInfo.xRight = p.x1;
        r->ctmInfo.yTop = y;
        r->ctmInfo.yBottom = y + height;
        r->ctmInfo.yBase = y + height * 0.8f;
        r->ctmInfo.frame = JXRect{{p.x0, y}, {p.x1 - p.x0, height}};
        r->ctmInfo.fontSize = JXSize{height, height};
        r->textWidth = p.x1 - p.x0;
        r->rProperty.sz = height;
        r->rProperty.fontNames[0] = "NoSuchFontAnywhere";
        r->setPdfScanIndex(gl_nextScan);
        r->pdfScanLength = 1;
        // Far apart in the text stream when broken, so a gap is recorded between spans.
        r->textScanIndex = broken ? gl_nextScan * 10 : gl_nextScan;
        r->textScanLength = 1;
        gl_nextScan += 2; // never merged with the next span
        runs->addObject(r);
        r->release();
    }
    auto* line = new JXDocxRunTextLine(runs);
    runs->release();
    return line;
}

JXArray* linesOf(std::initializer_list<JXDocxRunTextLine*> lines) {
    auto* a = new JXArray();
    for (JXDocxRunTextLine* l : lines) {
        a->addObject(l);
        l->release();
    }
    return a;
}

JXDocxRunTextColumn* columnOf(std::initializer_list<JXDocxRunTextLine*> lines, bool mode = true) {
    JXArray* a = linesOf(lines);
    JXDocxRunTextColumn* c = JXDocxRunTextColumn::CreateRunTextColumn(a, mode);
    a->release();
    return c;
}

// The run's drawing order: its index and length.
struct Drawn {
    int index, length;
};

// Gives the line's runs, in order, the drawing order given, and works out the line again.
void setDrawingOrder(JXDocxRunTextLine* line, const std::vector<Drawn>& drawn) {
    for (size_t i = 0; i < drawn.size(); i++) {
        auto* r = static_cast<JXDocxRunText*>(line->runTextArray->objectAtIndex((int)i));
        r->setPdfScanIndex(drawn[i].index);
        r->pdfScanLength = drawn[i].length;
    }
    line->updateLineInfo(line->runTextArray);
}

// Grows a block a line at a time from the first line, as the page does, and hands each step to
// check: the line's number, the smaller block before the step with its answer asked before the
// merge, the grown block, and the block read whole from the same lines. Releases the lines.
void growLineByLine(const std::vector<JXDocxRunTextLine*>& lines,
                    const std::function<void(size_t line, JXDocxRunTextColumn* smaller,
                                             bool smallerAnswer, JXDocxRunTextColumn* grown,
                                             JXDocxRunTextColumn* whole)>& check) {
    auto* prefix = new JXArray();
    prefix->addObject(lines[0]);
    JXDocxRunTextColumn* grown = JXDocxRunTextColumn::CreateRunTextColumn(prefix, true);
    grown->isPDFScanIndexContinuousRunTextInEveryColumn();
    for (size_t l = 1; l < lines.size(); l++) {
        SCOPED_TRACE(l);
        prefix->addObject(lines[l]);
        auto* one = new JXArray();
        one->addObject(lines[l]);
        JXDocxRunTextColumn* next = JXDocxRunTextColumn::CreateRunTextColumn(one, true);
        one->release();
        bool before = grown->isPDFScanIndexContinuousRunTextInEveryColumn();
        JXDocxRunTextColumn* merged = JXDocxRunTextColumn::CreateMergedRunTextColumn(grown, next);
        next->release();
        JXDocxRunTextColumn* whole = JXDocxRunTextColumn::CreateRunTextColumn(prefix, true);
        check(l, grown, before, merged, whole);
        whole->release();
        grown->release();
        grown = merged;
    }
    grown->release();
    prefix->release();
    for (JXDocxRunTextLine* line : lines)
        line->release();
}

JXRect spaceAt(JXDocxRunTextColumn* c, int i) {
    return static_cast<JXRectClass*>(c->columnSpaceRectArray()->objectAtIndex(i))->rect;
}

} // namespace

TEST_F(JXDocxRunTextColumnTest, SpacesOfOneBrokenLine) {
    JXDocxRunTextColumn* c = columnOf({makeLine({{50, 250}, {300, 500}}, 100)});
    ASSERT_EQ(c->columnSpaceCount(), 3);
    const float expected[3][2] = {{0, 50}, {250, 50}, {500, kJXDocxLineSpaceOpenWidth}};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(spaceAt(c, i).origin.x, expected[i][0]);
        EXPECT_FLOAT_EQ(spaceAt(c, i).size.width, expected[i][1]);
    }
    c->createColumGroup();
    ASSERT_EQ(c->columnGroupArray->count, 2);
    // Asked again, the groups stay as they are.
    JXObject* first = c->columnGroupArray->objectAtIndex(0);
    c->createColumGroup();
    EXPECT_EQ(c->columnGroupArray->objectAtIndex(0), first);
    // A single line is no block of columns.
    c->optimizeColumnSpaces();
    EXPECT_EQ(c->columnSpaceCount(), 0);
    EXPECT_EQ(c->columnGroupArray->count, 0);
    c->createColumGroup();
    EXPECT_EQ(c->columnGroupArray->count, 1);
    c->release();

    c = columnOf({makeLine({{50, 250}, {300, 500}}, 100)}, false);
    EXPECT_EQ(c->columnSpaceCount(), 0);
    c->createColumGroup();
    EXPECT_EQ(c->columnGroupArray->count, 1);
    c->release();
}

TEST_F(JXDocxRunTextColumnTest, SpacesNarrowAcrossLines) {
    struct Case {
        float secondGap;
        float x, width;
    };
    for (Case k : {Case{250, 250, 50}, Case{260, 260, 40}}) {
        JXDocxRunTextColumn* c = columnOf({makeLine({{50, 250}, {300, 500}}, 100),
                                           makeLine({{50, k.secondGap}, {k.secondGap + 50, 500}}, 115)});
        ASSERT_EQ(c->columnSpaceCount(), 3);
        EXPECT_FLOAT_EQ(spaceAt(c, 1).origin.x, k.x);
        EXPECT_FLOAT_EQ(spaceAt(c, 1).size.width, k.width);
        EXPECT_FLOAT_EQ(spaceAt(c, 1).origin.y, 100);
        EXPECT_FLOAT_EQ(spaceAt(c, 1).size.height, 25);
        c->release();
    }
}

// Runs that overlap leave gaps that overlap one another; line after line, the space they
// share stays one space instead of a copy per gap, which doubled with every line.
TEST_F(JXDocxRunTextColumnTest, OverlappingGapsStayOneSpace) {
    auto* lines = new JXArray();
    for (int i = 0; i < 16; i++) {
        JXDocxRunTextLine* l = makeLine({{50, 250}, {100, 260}, {100.05f, 270}}, 100 + 15.0f * i);
        lines->addObject(l);
        l->release();
    }
    JXDocxRunTextColumn* c = JXDocxRunTextColumn::CreateRunTextColumn(lines, true);
    lines->release();
    ASSERT_EQ(c->columnSpaceCount(), 3);
    EXPECT_NEAR(spaceAt(c, 1).origin.x, 100 - kJXDocxLineSpaceOverlapWidth / 2, 1e-4);
    EXPECT_NEAR(spaceAt(c, 1).origin.x + spaceAt(c, 1).size.width,
                100.05f + kJXDocxLineSpaceOverlapWidth / 2, 1e-4);
    c->createColumGroup();
    c->optimizeColumnSpaces();
    c->createColumGroup();
    long lineCount = 0;
    for (long g = 0; g < c->columnGroupArray->count; g++)
        lineCount += static_cast<JXArray*>(c->columnGroupArray->objectAtIndex((int)g))->count;
    EXPECT_GE(lineCount, 16);
    c->release();
}

TEST_F(JXDocxRunTextColumnTest, OptimizingKeepsRealColumnsAndEveryLine) {
    // Two columns of three rows, and a narrow inner column in a three-space block.
    JXDocxRunTextColumn* c = columnOf({makeLine({{50, 250}, {300, 500}}, 100),
                                       makeLine({{50, 250}, {300, 500}}, 115),
                                       makeLine({{50, 250}, {300, 500}}, 130)});
    c->createColumGroup();
    c->optimizeColumnSpaces();
    c->createColumGroup();
    c->optimizeColumnGroups();
    ASSERT_EQ(c->columnGroupArray->count, 2);
    EXPECT_EQ(static_cast<JXArray*>(c->columnGroupArray->objectAtIndex(0))->count, 3);
    EXPECT_EQ(static_cast<JXArray*>(c->columnGroupArray->objectAtIndex(1))->count, 3);
    c->release();

    c = columnOf({makeLine({{50, 250}, {280, 310}, {340, 500}}, 100),
                  makeLine({{50, 250}, {280, 310}, {340, 500}}, 115)});
    c->createColumGroup();
    ASSERT_EQ(c->columnGroupArray->count, 3);
    c->optimizeColumnSpaces();
    c->createColumGroup();
    ASSERT_EQ(c->columnGroupArray->count, 2);
    long lines = 0, runs = 0;
    for (long g = 0; g < c->columnGroupArray->count; g++) {
        auto* group = static_cast<JXArray*>(c->columnGroupArray->objectAtIndex((int)g));
        lines += group->count;
        for (long l = 0; l < group->count; l++)
            runs += static_cast<JXDocxRunTextLine*>(group->objectAtIndex((int)l))->runTextArray->count;
    }
    EXPECT_EQ(runs, 6); // the narrow column's runs are not lost
    EXPECT_GE(lines, 4);
    c->release();
}

TEST_F(JXDocxRunTextColumnTest, RegroupingPlacesStraddlingGroups) {
    // A group whose lines reach into a space, on a page taller than any fixed band, still
    // lands in the band it overlaps most.
    JXDocxRunTextColumn* c = columnOf({makeLine({{50, 250}, {300, 500}}, 1500),
                                       makeLine({{50, 250}, {300, 500}}, 1515)});
    c->createColumGroup();
    auto* straddling = linesOf({makeLine({{240, 280}}, 1530)});
    c->columnGroupArray->addObject(straddling);
    straddling->release();
    c->updateColumGroupArrayWhileSpaceUpdated();
    ASSERT_EQ(c->columnGroupArray->count, 2);
    long total = 0;
    for (long g = 0; g < 2; g++)
        total += static_cast<JXArray*>(c->columnGroupArray->objectAtIndex((int)g))->count;
    EXPECT_EQ(total, 5);
    EXPECT_EQ(static_cast<JXArray*>(c->columnGroupArray->objectAtIndex(0))->count, 3);
    c->release();
}

TEST_F(JXDocxRunTextColumnTest, MergingBlocksByDistanceAndSpaces) {
    struct Case {
        float gap;
        long merged;
    };
    for (Case k : {Case{12, 2}, Case{21, 1}}) {
        SCOPED_TRACE(k.gap);
        JXDocxRunTextColumn* a = columnOf({makeLine({{50, 250}, {300, 500}}, 100)});
        JXDocxRunTextColumn* b = columnOf({makeLine({{50, 250}, {300, 500}}, 110 + k.gap)});
        auto* columns = new JXArray();
        columns->addObject(a);
        columns->addObject(b);
        JXArray* found = JXDocxRunTextColumn::FindMergeRunTextColumnArray(columns);
        EXPECT_EQ(found->count, k.merged);
        found->release();
        found = JXDocxRunTextColumn::FindSingleRunTextColumnArray(columns);
        EXPECT_EQ(found->count, k.merged);
        found->release();
        columns->release();
        a->release();
        b->release();
    }
    // A block whose columns do not line up with the next one's stays apart.
    JXDocxRunTextColumn* a = columnOf({makeLine({{50, 250}, {300, 500}}, 100)});
    JXDocxRunTextColumn* b = columnOf({makeLine({{50, 500}}, 112)});
    auto* columns = new JXArray();
    columns->addObject(a);
    columns->addObject(b);
    JXArray* found = JXDocxRunTextColumn::FindMergeRunTextColumnArray(columns);
    EXPECT_EQ(found->count, 1);
    found->release();
    columns->release();
    a->release();
    b->release();
}

TEST_F(JXDocxRunTextColumnTest, BottomNeedSpace) {
    struct Case {
        float lastHeight, expected;
    };
    for (Case k : {Case{11.5f, 4}, Case{12.5f, 0}}) {
        JXDocxRunTextColumn* c = columnOf({makeLine({{50, 250}}, 100, 10), makeLine({{50, 250}}, 114, k.lastHeight)});
        c->createColumGroup();
        EXPECT_FLOAT_EQ(c->bottomNeedSpace(), k.expected);
        c->release();
    }
}

// A block grown a line at a time keeps its runs' drawing order merged in step: every answer of
// the continuity test, and the frame and index range, match the block built from all its lines
// at once, also where equal indexes (an empty run) make the order of ties count, and where a
// later line fills a gap the block had. The smaller block, whose spans the grown one took,
// still gives its own answer.
TEST_F(JXDocxRunTextColumnTest, GrownBlockMatchesBlockBuiltAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::vector<Drawn>> lines;
        bool continuous;
    };
    const std::vector<Case> cases = {
        {"in order", {{{0, 2}}, {{2, 3}}, {{5, 1}}}, true},
        {"lines drawn out of order", {{{5, 2}}, {{0, 5}}, {{7, 1}}}, true},
        {"a run missing", {{{0, 1}}, {{1, 1}}, {{3, 1}}, {{4, 1}}}, false},
        {"overlapping runs", {{{0, 4}}, {{2, 4}}}, false},
        {"empty run after its twin", {{{0, 3}}, {{3, 2}}, {{3, 0}}}, false},
        {"empty run before its twin", {{{0, 3}}, {{3, 0}}, {{3, 2}}}, true},
        {"a gap filled by a later line", {{{0, 1}}, {{2, 1}}, {{1, 1}}, {{3, 1}}}, true},
        {"a gap after continuous lines", {{{0, 1}}, {{1, 1}}, {{3, 1}}, {{4, 1}}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<JXDocxRunTextLine*> lines;
        for (size_t l = 0; l < k.lines.size(); l++) {
            std::vector<Span> spans;
            for (size_t i = 0; i < k.lines[l].size(); i++)
                spans.push_back(Span{50.0f + 60 * i, 100.0f + 60 * i + 3 * l});
            JXDocxRunTextLine* line = makeLine(spans, 100 + 12.0f * l, 10, false);
            setDrawingOrder(line, k.lines[l]);
            lines.push_back(line);
        }
        growLineByLine(lines, [&](size_t l, JXDocxRunTextColumn* smaller, bool smallerAnswer,
                                  JXDocxRunTextColumn* grown, JXDocxRunTextColumn* whole) {
            EXPECT_EQ(smaller->isPDFScanIndexContinuousRunTextInEveryColumn(), smallerAnswer);
            EXPECT_EQ(grown->isPDFScanIndexContinuousRunTextInEveryColumn(),
                      whole->isPDFScanIndexContinuousRunTextInEveryColumn());
            EXPECT_EQ(memcmp(&grown->columnGroupFrame, &whole->columnGroupFrame, sizeof(JXRect)),
                      0);
            EXPECT_EQ(grown->pdfScanIndexStart, whole->pdfScanIndexStart);
            EXPECT_EQ(grown->pdfScanIndexEnd, whole->pdfScanIndexEnd);
            if (l + 1 == lines.size()) {
                EXPECT_EQ(whole->isPDFScanIndexContinuousRunTextInEveryColumn(), k.continuous);
            }
        });
    }
}

// A block of three columns answers from its runs' bands as it does from its built groups,
// whatever order the columns were drawn in.
TEST_F(JXDocxRunTextColumnTest, ContinuityWithoutGroupsMatchesBuiltGroups) {
    const long kLines = 4, kColumns = 3;
    struct Case {
        const char* name;
        int (*index)(long line, long column);
        bool continuous;
    };
    const std::vector<Case> cases = {
        {"column after column", [](long l, long c) { return (int)(c * kLines + l); }, true},
        {"row after row", [](long l, long c) { return (int)(l * kColumns + c); }, false},
        {"a run missing in the middle column",
         [](long l, long c) { return (int)(c * kLines + l + (c == 1 && l >= 2)); }, false},
        {"two runs of one index",
         [](long l, long c) { return (int)(c * kLines + (c == 2 && l == 3 ? 2 : l)); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* lines = new JXArray();
        for (long l = 0; l < kLines; l++) {
            JXDocxRunTextLine* line =
                makeLine({{50, 100}, {150, 200}, {250, 300}}, 100 + 12.0f * l, 10);
            setDrawingOrder(line, {{k.index(l, 0), 1}, {k.index(l, 1), 1}, {k.index(l, 2), 1}});
            lines->addObject(line);
            line->release();
        }
        JXDocxRunTextColumn* probed = JXDocxRunTextColumn::CreateRunTextColumn(lines, true);
        JXDocxRunTextColumn* built = JXDocxRunTextColumn::CreateRunTextColumn(lines, true);
        ASSERT_EQ(probed->columnSpaceCount(), 4);
        built->createColumGroup();
        ASSERT_EQ(built->columnGroupArray->count, 3);
        EXPECT_EQ(probed->isPDFScanIndexContinuousRunTextInEveryColumn(), k.continuous);
        EXPECT_EQ(built->isPDFScanIndexContinuousRunTextInEveryColumn(), k.continuous);
        probed->release();
        built->release();
        lines->release();
    }
}

// A block of three columns grown a line at a time reads only each new line's runs while its
// spaces stay where they were: it answers as the same block read whole, also when a line
// comes in drawn before the lines above it, breaks a column's order, narrows a space, or
// covers one space and splits another, which moves the runs above into other bands.
TEST_F(JXDocxRunTextColumnTest, GrownColumnsMatchColumnsReadWhole) {
    const long kLines = 5, kColumns = 3;
    using Spans = std::vector<Span>;
    struct Case {
        const char* name;
        int (*index)(long line, long column);
        Spans (*spans)(long line);
    };
    auto even = [](long) { return Spans{{50, 100}, {150, 200}, {250, 300}}; };
    auto inOrder = [](long l, long c) { return (int)(c * kLines + l); };
    const std::vector<Case> cases = {
        {"column after column", inOrder, even},
        {"lines drawn bottom up", [](long l, long c) { return (int)(c * kLines + kLines - 1 - l); },
         even},
        {"row after row", [](long l, long c) { return (int)(l * kColumns + c); }, even},
        {"the last line skips an index",
         [](long l, long c) { return (int)(c * kLines + l + (c == 1 && l == kLines - 1)); }, even},
        {"the last line repeats an index",
         [](long l, long c) { return (int)(c * kLines + (c == 2 && l == kLines - 1 ? l - 1 : l)); },
         even},
        {"a line narrows a space", inOrder,
         [](long l) {
             return l == 3 ? Spans{{50, 100}, {140, 200}, {250, 300}}
                           : Spans{{50, 100}, {150, 200}, {250, 300}};
         }},
        {"a line covers a space and splits another", inOrder,
         [](long l) {
             return l == 3 ? Spans{{50, 100}, {110, 120}, {130, 300}}
                           : Spans{{50, 100}, {150, 200}, {250, 300}};
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<JXDocxRunTextLine*> lines;
        for (long l = 0; l < kLines; l++) {
            JXDocxRunTextLine* line = makeLine(k.spans(l), 100 + 12.0f * l, 10);
            setDrawingOrder(line, {{k.index(l, 0), 1}, {k.index(l, 1), 1}, {k.index(l, 2), 1}});
            lines.push_back(line);
        }
        growLineByLine(lines, [](size_t, JXDocxRunTextColumn*, bool, JXDocxRunTextColumn* grown,
                                 JXDocxRunTextColumn* whole) {
            ASSERT_EQ(grown->columnSpaceCount(), whole->columnSpaceCount());
            ASSERT_GT(whole->columnSpaceCount(), 2);
            // Asked twice: the second answer comes from what the first one kept.
            bool first = grown->isPDFScanIndexContinuousRunTextInEveryColumn();
            EXPECT_EQ(first, whole->isPDFScanIndexContinuousRunTextInEveryColumn());
            EXPECT_EQ(grown->isPDFScanIndexContinuousRunTextInEveryColumn(), first);
        });
    }
}
