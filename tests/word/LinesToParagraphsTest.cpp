/*
 * Builds columns of text lines from plain boxes, lays them out as a page section and checks the
 * paragraphs, blanks, breaks and write list that come out. Boxes become lines in lineOf, lines
 * become columns in columnsOf, and Laid hands the columns to a JXDocxPageSection together with its
 * band. The layout tests then compare heights summed by heightOf with the height of the band. One
 * test leaves the section aside and compares two ways of merging side by side lines, and the last
 * one looks at the order of the written objects.
 */
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class LinesToParagraphsTest : public WordTest {};

// Goes up by 2 with each line made and is not reset between tests. As a run has a scan length of
// 1, two runs made one after the other differ in scan index but are not adjacent: 0, then 2, then
// 4.
int gl_scan = 0;

// x1 is a right edge but h is a height, so {50, 300, 100, 10} spans 50 to 300 across and 100 to
// 110 down, y growing downwards.
struct Box {
    float x0, x1, y, h;
};

// Makes a line of a single run. The local references are released once handed on, and the caller
// owns the line returned. The baseline lies at 0.8 of the height: a box at 100, 10 high, has it at
// 108. The size in ctmInfo follows the box height, while rProperty.sz is 10 whatever the box.
JXDocxRunTextLine* lineOf(Box b) {
    auto* r = new JXDocxRunText();
    auto* s = new JXString(-1L, "words");
    r->setRunText(s);
    s->release();
    r->ctmInfo.xLeft = b.x0;
    r->ctmInfo.xRight = b.x1;
    r->ctmInfo.yTop = b.y;
    r->ctmInfo.yBottom = b.y + b.h;
    r->ctmInfo.yBase = b.y + b.h * 0.8f;
    r->ctmInfo.frame = JXRect{{b.x0, b.y}, {b.x1 - b.x0, b.h}};
    r->ctmInfo.fontSize = JXSize{b.h, b.h};
    r->textWidth = b.x1 - b.x0;
    r->rProperty.sz = 10;
    r->rProperty.fontNames[0] = "NoSuchFontAnywhere";
    r->setPdfScanIndex(gl_scan);
    r->pdfScanLength = 1;
    r->textScanIndex = gl_scan * 10;
    r->textScanLength = 1;
    gl_scan += 2;
    auto* runs = new JXArray();
    runs->addObject(r);
    r->release();
    auto* line = new JXDocxRunTextLine(runs);
    runs->release();
    return line;
}

// Gives an array of arrays, which the caller releases. A column without boxes still gets its own
// empty array, so column numbers stay those of the argument.
JXArray* columnsOf(const std::vector<std::vector<Box>>& columns) {
    auto* cols = new JXArray();
    for (const auto& c : columns) {
        auto* col = new JXArray();
        for (Box b : c) {
            JXDocxRunTextLine* l = lineOf(b);
            col->addObject(l);
            l->release();
        }
        cols->addObject(col);
        col->release();
    }
    return cols;
}

// A section of a 600-wide page with 50 margins whose band is given; the column group frame is
// the union of the lines.
struct Laid {
    JXDocxPageSection section;
    explicit Laid(const std::vector<std::vector<Box>>& columns, JXRect band)
        : section(nullptr, sectionProperty()) {
        // The band and the group frame are set around the hand-over of the lines, which comes
        // last: the tests read the paragraphs straight after construction, with no further call.
        section.sectionFrame = band;
        JXArray* cols = columnsOf(columns);
        JXRect frame{};
        // Tells whether a frame was taken yet, so that the zero rectangle the loop starts with is
        // not joined to the first column's frame.
        bool any = false;
        for (long c = 0; c < cols->count; c++) {
            JXArray* col = static_cast<JXArray*>(cols->objectAtIndex((int)c));
            if (col->count == 0)
                continue;
            JXRect f = JXDocxRunTextLine::FrameOfLineArray(col);
            frame = any ? JXRectUnion(frame, f) : f;
            any = true;
        }
        // With no line in any column there is nothing to unite, and the band stands in for the
        // group frame.
        section.columnGroupFrame = any ? frame : band;
        section.setColumnGroupArray(cols);
        cols->release();
    }
    // Margins of 50 on a page of 600 leave 500 for text, the same left edge and width as the bands
    // the tests give.
    static JXDocx_SectPr sectionProperty() {
        JXDocx_SectPr s = JXDocxUtilities::defaultSectPropertyHidden();
        s.pgSz.width = 600;
        s.pgSz.height = 800;
        s.pgMar.left = 50;
        s.pgMar.right = 50;
        return s;
    }
    // The arrays and paragraphs handed out belong to the section, so they are not released by the
    // tests and last no longer than the Laid.
    JXArray* column(int j) {
        return static_cast<JXArray*>(section.columnParagraphArray->objectAtIndex(j));
    }
    JXDocxParagraph* paragraph(int j, int i) {
        return static_cast<JXDocxParagraph*>(column(j)->objectAtIndex(i));
    }
};

// Counts the space before and after a paragraph as well as its height, so space moved from a
// paragraph's spacing into a blank paragraph leaves the sum as it was.
float heightOf(JXArray* paragraphs) {
    float sum = 0;
    for (long i = 0; i < paragraphs->count; i++) {
        auto* p = static_cast<JXDocxParagraph*>(paragraphs->objectAtIndex((int)i));
        sum += p->yBefore + p->yHeight + p->yAfter;
    }
    return sum;
}

} // namespace

TEST_F(LinesToParagraphsTest, SpaceBelowALine) {
    struct Case {
        float nextTop;
        long paragraphs;
        float after;
    };
    // A 10-high line whose next line starts 40 below: 20 after it and a 10-point blank; at 28
    // below, 18 after and no blank.
    for (Case c : {Case{140, 3, 20}, Case{128, 2, 18}}) {
        SCOPED_TRACE(c.nextTop);
        // The band ends at the bottom of the second line, nextTop + 10, and starts at 100, hence
        // nextTop - 90. For 140 that is 50: 10 of line, 20 after it, a blank of 10 and 10 of line.
        // For 128 it is 38: 10, 18 and 10.
        Laid laid({{{50, 300, 100, 10}, {50, 300, c.nextTop, 10}}}, JXRect{{50, 100}, {500, c.nextTop - 90}});
        ASSERT_EQ(laid.column(0)->count, c.paragraphs);
        EXPECT_FLOAT_EQ(laid.paragraph(0, 0)->yAfter, c.after);
        if (c.paragraphs == 3) {
            EXPECT_FLOAT_EQ(laid.paragraph(0, 1)->yHeight, 10);
        }
        // The vertical space of the band is kept whole.
        EXPECT_FLOAT_EQ(heightOf(laid.column(0)), c.nextTop - 90);
    }
}

TEST_F(LinesToParagraphsTest, HeadSpaceAndEmptyColumns) {
    struct Case {
        float gap;
        float headHeight;
    };
    // 3 points above a 12-high first line stay in the group; of 30, 12 go into the group and
    // 18 become head blank paragraphs.
    for (Case c : {Case{3, 0}, Case{30, 18}}) {
        SCOPED_TRACE(c.gap);
        // With a gap of 30 the band is 42 high: 18 go to the head blanks and 24 stay in the
        // column, 12 of space and 12 of line. With a gap of 3 the column holds all 15.
        Laid laid({{{50, 300, 100 + c.gap, 12}}}, JXRect{{50, 100}, {500, c.gap + 12}});
        EXPECT_FLOAT_EQ(heightOf(laid.section.headBlankParagraphArray), c.headHeight);
        EXPECT_FLOAT_EQ(heightOf(laid.column(0)) + c.headHeight, c.gap + 12);
    }

    // An empty column still holds blank paragraphs, 24 high.
    Laid empty({{}}, JXRect{{50, 100}, {500, 200}});
    ASSERT_EQ(empty.section.columnParagraphArray->count, 1);
    EXPECT_GE(empty.column(0)->count, 1);
    // The group frame is the whole band here, yet the blanks add up to 24 and not to the band's
    // 200.
    EXPECT_FLOAT_EQ(heightOf(empty.column(0)), 24);
}

TEST_F(LinesToParagraphsTest, ColumnsAndOverlappingLines) {
    Laid two({{{50, 250, 100, 10}, {50, 250, 112, 10}}, {{300, 500, 100, 10}, {300, 500, 112, 10}}},
             JXRect{{50, 100}, {500, 22}});
    ASSERT_EQ(two.section.columnParagraphArray->count, 2);
    EXPECT_EQ(two.section.sectProperty.cols.num, 2u);
    EXPECT_FALSE(two.paragraph(0, 0)->columnBreak);
    // The break is carried by the first paragraph of the second column, not by the last of the
    // first.
    EXPECT_TRUE(two.paragraph(1, 0)->columnBreak);
    EXPECT_FLOAT_EQ(two.paragraph(1, 0)->columnFrame.origin.x,
                    50 + two.section.sectProperty.cols.cols[0].w + two.section.sectProperty.cols.cols[0].space);

    // Two lines overlapping each other each keep their paragraph, with a positive height.
    Laid overlap({{{50, 300, 100, 20}, {50, 300, 105, 10}}}, JXRect{{50, 100}, {500, 20}});
    // The second line, 105 to 115, lies inside the first, 100 to 120. The distance from the first
    // one's bottom to the second one's top is -15, which must not end up as a paragraph's height.
    ASSERT_EQ(overlap.column(0)->count, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_GT(overlap.paragraph(0, i)->yHeight, 0);
}

// The lines of a column that draw one visual line, found among the rest sorted once by
// baseline, are those found by sorting the rest again after each line taken out: side by side
// pairs out of baseline order, a line alone before the one the search starts from, and a
// baseline that does not compare.
TEST_F(LinesToParagraphsTest, VisualLinesFromOneSortMatchRepeatedSorts) {
    // The reference result: searches the remaining lines anew after each removal, on a copy of the
    // column so that the caller's array keeps its lines.
    auto repeated = [](JXArray* columns) {
        auto* result = new JXArray();
        for (long c = 0; c < columns->count; c++) {
            auto* remaining = new JXArray(static_cast<JXArray*>(columns->objectAtIndex((int)c)));
            auto* out = new JXArray();
            while (remaining->count > 0) {
                JXObject* first = remaining->firstObject();
                JXArray* one =
                    remaining->count >= 2
                        ? JXDocxRunTextLine::FindRunTextLineArrayAs1Line(remaining, false)
                        : new JXArray();
                // A group found need not hold the first remaining line, which then waits for a
                // later round. When no group is found, that first line goes out alone, so the loop
                // always gets shorter.
                if (one->count >= 2) {
                    JXDocxRunTextLine* merged = JXDocxRunTextLine::MergeRunTextLineArray(one);
                    remaining->removeObjectsInArray(one);
                    out->addObject(merged);
                    merged->release();
                } else {
                    out->addObject(first);
                    remaining->removeObjectAtIndex(0);
                }
                one->release();
            }
            JXArray* sorted = JXDocxRunTextLine::SortRunTextLineArrayByTopY(out);
            result->addObject(sorted);
            sorted->release();
            out->release();
            remaining->release();
        }
        return result;
    };
    // Writes column, left, top, width and number of runs of each line. A merged pair shows by its
    // run count; scan indices are left out, as they differ between two builds of the same boxes.
    auto describe = [](JXArray* columns) {
        std::string d;
        for (long c = 0; c < columns->count; c++) {
            auto* column = static_cast<JXArray*>(columns->objectAtIndex((int)c));
            for (long i = 0; i < column->count; i++) {
                auto* l = static_cast<JXDocxRunTextLine*>(column->objectAtIndex((int)i));
                JXRect f = l->lineFrame;
                d += std::to_string(c) + ":" + std::to_string(f.origin.x) + "," +
                     std::to_string(f.origin.y) + "," + std::to_string(f.size.width) + "x" +
                     std::to_string(l->runTextArray->count) + " ";
            }
        }
        return d;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Box>> columns;
        // Counted within the first column.
        int noBaseline; // the line whose baseline is not a number, or -1
    };
    // In the first case the lines at 0 and 3 share top 30, those at 1 and 2 share top 0, and the
    // one at 60 has no partner. In the second, two lone lines come before the pair at 30. In the
    // last, the line without a baseline is the right half of the pair at 30.
    const Case cases[] = {
        {"pairs out of order",
         {{{50, 140, 30, 10},
           {50, 140, 0, 10},
           {160, 250, 0, 10},
           {160, 250, 30, 10},
           {50, 140, 60, 10}}},
         -1},
        {"lines alone first",
         {{{50, 140, 60, 10}, {50, 140, 0, 10}, {50, 140, 30, 10}, {160, 250, 30, 10}}},
         -1},
        {"two columns", {{{50, 140, 12, 10}, {50, 140, 0, 10}}, {{300, 390, 0, 10}}}, -1},
        {"no baseline",
         {{{50, 140, 30, 10}, {50, 140, 0, 10}, {160, 250, 0, 10}, {160, 250, 30, 10}}},
         3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        JXArray* want = nullptr;
        std::string got;
        for (int pass = 0; pass < 2; pass++) {
            // Built afresh for each pass, so neither way of merging meets lines the other has
            // already handled.
            JXArray* columns = columnsOf(k.columns);
            if (k.noBaseline >= 0)
                static_cast<JXDocxRunTextLine*>(
                    static_cast<JXArray*>(columns->objectAtIndex(0))->objectAtIndex(k.noBaseline))
                    ->yBase = std::nanf("");
            JXArray* found = pass == 0
                                 ? repeated(columns)
                                 : JXDocxPageSection::MergeRunTextLineWithColumGroupArray(columns);
            if (pass == 0)
                want = found;
            else
                got = describe(found);
            // The reference is kept until the comparison below, while the second result is already
            // described as text and can go.
            if (pass == 1)
                found->release();
            columns->release();
        }
        EXPECT_EQ(got, describe(want));
        want->release();
    }
}

namespace {

// The write list as class names, separators by their type.
std::string writeList(JXDocxPageSection& s) {
    // The write list is filled by this call, so flags such as isPageFootSection have to be set
    // before it.
    s.createXMLObjects();
    std::string out;
    for (long i = 0; i < s.writeObjectArray->count; i++) {
        JXObject* o = s.writeObjectArray->objectAtIndex((int)i);
        if (auto* sep = dynamic_cast<JXDocxSeparator*>(o))
            out += "S" + std::to_string((int)sep->separatorType) + " ";
        else if (auto* prop = dynamic_cast<JXDocxProperty*>(o))
            out += std::string(prop->propertyType == 1 ? "sectPr" : "break") + " ";
        else
            out += "p ";
    }
    return out;
}

} // namespace

TEST_F(LinesToParagraphsTest, WriteLists) {
    struct Case {
        const char* name;
        bool head, foot, lastPage;
        const char* list;
    };
    const Case cases[] = {
        {"foot section of a page", true, true, false, "S1 p p break S2 "},
        {"middle section", false, false, false, "S1 p p S2 "},
        {"end of the document", true, true, true, "S1 p p sectPr S2 "},
    };
    // The same two lines are written under different flags: a foot section adds a break after its
    // paragraphs, the document's last page a sectPr in that place, and a middle section neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laid laid({{{50, 300, 100, 10}, {50, 300, 112, 10}}}, JXRect{{50, 100}, {500, 22}});
        laid.section.isPageHeadSection = c.head;
        laid.section.isPageFootSection = c.foot;
        laid.section.isDocumentLastPage = c.lastPage;
        laid.section.isDocumentFirstPage = true;
        EXPECT_EQ(writeList(laid.section), c.list);
    }
    // Columns sit between column markers and end with a section break carrying w:cols.
    Laid two({{{50, 250, 100, 10}, {50, 250, 112, 10}}, {{300, 500, 100, 10}, {300, 500, 112, 10}}},
             JXRect{{50, 100}, {500, 22}});
    two.section.isDocumentFirstPage = true;
    // The four paragraphs are two from each column, with no separator where the columns meet; that
    // place is marked by columnBreak on the paragraph.
    EXPECT_EQ(writeList(two.section), "S1 S3 p p p p S4 break S2 ");
}
