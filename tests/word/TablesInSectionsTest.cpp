// Tables joining the text flow of a laid-out section: the spacing that neighbouring paragraphs
// lend or take, and the tables and blank paragraphs that replace a blank area.
#include "foundation/JXArray.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class TablesInSectionsTest : public WordTest {};

// One blank paragraph of the given spacing, 12-point text.
JXDocxParagraph* blankParagraph(float before, float line, float after) {
    // The array comes back owned, so the paragraph is retained before the array is released;
    // otherwise it could go with it. The caller owes the paragraph one release.
    JXArray* made = JXDocxParagraph::BlankParagraphs(
        line, line, 0, 0, JXDocx_PPr_JC_Left, JXDocxUtilities::defaultRProperty(),
        JXDocxUtilities::defaultSectPropertyHidden(), 0, JXRect{{0, 0}, {500, 800}});
    auto* p = static_cast<JXDocxParagraph*>(made->objectAtIndex(0));
    p->retain();
    made->release();
    // This replaces whatever spacing the paragraph was made with. The struct takes before, after,
    // line, while this helper takes before, line, after, so a swap here would compile and quietly
    // change every expected number below.
    p->pProperty.spacing = JXDocx_Spacing{before, after, line, {}};
    p->rProperty.sz = 12;
    return p;
}

// A table of one row of two cells over the box.
JXDocxTable* tableAt(float x, float y, float width, float height) {
    // Two rows of three points bound one row of two cells: tableAt(60, 120, 300, 50) puts points
    // at x 60, 210 and 360, on y 120 and again on y 170. The caller owns the table returned.
    auto* area = new JXDocxTableArea();
    area->bounds = JXRect{{x, y}, {width, height}};
    area->tablePointRows = new JXArray();
    for (float rowY : {y, y + height}) {
        auto* row = new JXArray();
        for (float px : {x, x + width / 2, x + width}) {
            auto* p = new JXDocxTablePoint();
            p->point = JXPoint{px, rowY};
            row->addObject(p);
            p->release();
        }
        area->tablePointRows->addObject(row);
        row->release();
    }
    JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, nullptr);
    area->release();
    table->convertToXMLProperty();
    return table;
}

// Both must hold: a table with no horizontal anchor could still sit in a floating text box, and
// then it would not move with the text.
bool inFlow(JXDocxTable* t) {
    return t->tblProperty.tblpPr.horzAnchor == JXDocx_Anchor_Type_None && !t->isInFloatTextBox;
}

} // namespace

TEST_F(TablesInSectionsTest, ParagraphsLendTheirSpacing) {
    // The overlap is negative, and the fields ending in 2 are the spacing left after the loan. A
    // loan takes a tenth more than the overlap, so -3 costs 3.1: 5 after leaves 1.9, 2 + 2 leaves
    // 0.9 (kept as spacing before), and a line of 12 leaves 8.9. A line of 2 cannot pay 3.1, so
    // nothing is lent and nothing changes.
    struct Case {
        const char* name;
        float before, line, after, overlap;
        bool fromAfter, lends;
        float before2, line2, after2;
    } cases[] = {
        {"spacing after alone", 0, 12, 5, -3, true, true, 0, 12, 1.9f},
        {"spacing before alone", 5, 12, 0, -3, false, true, 1.9f, 12, 0},
        {"both spacings together", 2, 12, 2, -3, true, true, 0.9f, 12, 0},
        {"a blank paragraph's line", 0, 12, 0, -3, true, true, 0, 8.9f, 0},
        {"too little anywhere", 0, 2, 0, -3, true, false, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxParagraph* p = blankParagraph(c.before, c.line, c.after);
        // The last argument chooses between asking (false) and taking (true). Both calls must give
        // the same answer, and the asking call has to come first, since the taking call uses up
        // the spacing.
        EXPECT_EQ(JXDocxPageSection::BorrowParagraph(p, c.overlap, c.fromAfter, false), c.lends);
        EXPECT_FLOAT_EQ(p->pProperty.spacing.after, c.after) << "asking changes nothing";
        EXPECT_EQ(JXDocxPageSection::BorrowParagraph(p, c.overlap, c.fromAfter, true), c.lends);
        EXPECT_NEAR(p->pProperty.spacing.before, c.before2, 1e-4);
        EXPECT_NEAR(p->pProperty.spacing.line, c.line2, 1e-4);
        EXPECT_NEAR(p->pProperty.spacing.after, c.after2, 1e-4);
        p->release();
    }
    // A column lends from the paragraph nearest the table that can.
    JXDocxParagraph* dry = blankParagraph(0, 2, 0);
    JXDocxParagraph* wet = blankParagraph(0, 12, 6);
    auto* column = new JXArray();
    column->addObject(wet);
    column->addObject(dry);
    // The dry paragraph is last in the column but has only 2 to give, short of 3.1, so the loan
    // falls to the wet one before it: 6 - 3.1 = 2.9.
    EXPECT_TRUE(JXDocxPageSection::BorrowParagraphColumn(column, -3, true, true));
    EXPECT_NEAR(wet->pProperty.spacing.after, 2.9f, 1e-4);
    // A negative amount is refused. The 4 given next goes in full to the spacing before the
    // column's first paragraph, with no extra tenth.
    EXPECT_FALSE(JXDocxPageSection::GiveYSpaceByColumn(-1, true, column));
    EXPECT_TRUE(JXDocxPageSection::GiveYSpaceByColumn(4, true, column));
    EXPECT_FLOAT_EQ(wet->pProperty.spacing.before, 4);
    column->release();
    dry->release();
    wet->release();
}

TEST_F(TablesInSectionsTest, TablesReplaceABlankArea) {
    JXDocxParagraph* reference = blankParagraph(0, 12, 0);
    // The area runs from y 100 to y 200, so a table at 120 that is 50 high leaves 20 above it and
    // 30 below.
    const JXRect area{{50, 100}, {400, 100}};
    struct Case {
        const char* name;
        float tableY, tableHeight;
        bool blank;
        std::vector<const char*> kinds; // "table" or "blank", in order
        float spaceBefore, spaceAfter;
    } cases[] = {
        // 20 points above become blank paragraphs, the 30 below as well.
        {"room around", 120, 50, true, {"blank", "table", "blank"}, 0, 0},
        // A gap of 2 above and 3 below is the table's own spacing.
        {"close fit", 102, 95, true, {"table"}, 2, 3},
        {"over text", 120, 50, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxTable* table = tableAt(60, c.tableY, 300, c.tableHeight);
        auto* tables = new JXArray();
        // The reference from tableAt is kept until the end of the round, so the table can still be
        // examined when the call has dropped it from the array.
        tables->addObject(table);
        JXArray* out = JXDocxPageSection::CreateParagraphsAndTables(tables, c.blank, area,
                                                                    reference, nullptr, nullptr);
        std::vector<const char*> kinds;
        for (long i = 0; i < out->count; i++) {
            const char* kind = out->objectAtIndex((int)i) == table ? "table" : "blank";
            // A run of blank paragraphs counts once, as their number is not what is tested, but
            // each table counts, so a table placed twice would show.
            if (kinds.empty() || std::string(kinds.back()) != kind || std::string(kind) == "table")
                kinds.push_back(kind);
        }
        EXPECT_EQ(kinds.size(), c.kinds.size());
        // A wrong length is reported above without ending the test, so the loop stops at the
        // shorter list and does not read past either.
        for (size_t i = 0; i < std::min(kinds.size(), c.kinds.size()); i++)
            EXPECT_STREQ(kinds[i], c.kinds[i]);
        EXPECT_EQ(tables->count, c.blank ? 1 : 0) << "an unplaced table leaves the array";
        EXPECT_EQ(inFlow(table), c.blank);
        if (c.blank) {
            EXPECT_NEAR(table->spaceBefore, c.spaceBefore, 1e-3);
            EXPECT_NEAR(table->spaceAfter, c.spaceAfter, 1e-3);
            // The blank paragraphs fill the height the table leaves.
            float filled = 0;
            // The cast skips the table in the output, whose height and spacing are added below. In
            // the close fit no blank paragraph is made and the sum is 0 + 95 + 2 + 3 = 100.
            for (long i = 0; i < out->count; i++)
                if (auto* p = dynamic_cast<JXDocxParagraph*>(out->objectAtIndex((int)i)))
                    filled += p->pProperty.spacing.before + p->pProperty.spacing.line +
                              p->pProperty.spacing.after;
            EXPECT_NEAR(filled + table->bounds.size.height + table->spaceBefore +
                            table->spaceAfter,
                        area.size.height, 0.5);
        }
        out->release();
        tables->release();
        table->release();
    }
    reference->release();
}
