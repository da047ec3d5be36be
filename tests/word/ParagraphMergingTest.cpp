#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class ParagraphMergingTest : public WordTest {};

int gl_scan = 0;
const JXRect kColumn{{50, 0}, {400, 800}};

struct Cell {
    const char* text;
    float x0, x1;
};

struct Row {
    const char* text;
    float x0, x1;
    // A raised mark before the text (a footnote's number), or null.
    const char* note = nullptr;
    // More cells of a table row, each after a gap.
    std::vector<Cell> cells = {};
};

JXDocxRunText* runOf(const char* text, float x0, float x1, float y) {
    return makeTextRun(text, x0, x1, y, 12, "DejaVu Sans", 2.8f, &gl_scan);
}

// One-line paragraphs 14 apart (12 high, 2 below each), set in an installed font so their
// first words have a width.
JXArray* paragraphsOf(const std::vector<Row>& rows) {
    auto* out = new JXArray();
    float y = 100;
    for (const Row& row : rows) {
        auto* runs = new JXArray();
        float x0 = row.x0;
        if (row.note != nullptr) {
            JXDocxRunText* mark = runOf(row.note, x0, x0 + 4, y);
            mark->rProperty.script = JXDocx_RPr_Script_Superscript;
            runs->addObject(mark);
            mark->release();
            x0 += 5;
        }
        JXDocxRunText* r = runOf(row.text, x0, row.x1, y);
        runs->addObject(r);
        r->release();
        for (const Cell& cell : row.cells) {
            JXDocxRunText* c = runOf(cell.text, cell.x0, cell.x1, y);
            runs->addObject(c);
            c->release();
        }
        auto* line = new JXDocxRunTextLine(runs);
        runs->release();
        auto* lines = new JXArray();
        lines->addObject(line);
        line->release();
        auto* p = new JXDocxParagraph(lines, 0, 12, 2, kColumn, JXDocx_PPr_JC_Left,
                                      JXDocxUtilities::defaultSectPropertyHidden());
        lines->release();
        out->addObject(p);
        p->release();
        y += 14;
    }
    return out;
}

struct Section {
    JXDocxPageSection section{nullptr, JXDocxUtilities::defaultSectPropertyHidden()};
    explicit Section(JXArray* column) {
        section.columnParagraphArray = new JXArray();
        section.columnParagraphArray->addObject(column);
        column->release();
    }
    JXArray* column() {
        return static_cast<JXArray*>(section.columnParagraphArray->objectAtIndex(0));
    }
    JXDocxParagraph* paragraph(int i) {
        return static_cast<JXDocxParagraph*>(column()->objectAtIndex(i));
    }
};

} // namespace

TEST_F(ParagraphMergingTest, LinesThatReadAsOneParagraph) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<long> linesPerParagraph;
    };
    const Case cases[] = {
        {"body text",
         {{"Lorem ipsum dolor", 50, 450},
          {"sit amet consectetur", 50, 450},
          {"adipiscing elit.", 50, 200}},
         {3}},
        {"a colon ends the paragraph",
         {{"Lorem ipsum dolor", 50, 450},
          {"the following:", 50, 450},
          {"Sed do eiusmod", 50, 450},
          {"tempor", 50, 200}},
         {2, 2}},
        {"a bullet starts one",
         {{"Lorem ipsum dolor", 50, 450}, {"\xE2\x80\xA2 item one", 50, 300}},
         {1, 1}},
        {"contents line", {{"Chapter one ........ 3", 50, 450}, {"Chapter two", 50, 300}}, {1, 1}},
        {"indented second line",
         {{"Lorem ipsum dolor", 50, 450}, {"indented quote", 60, 300}},
         {1, 1}},
        {"first-line indent",
         {{"Lorem ipsum dolor", 80, 450}, {"sit amet consectetur", 50, 450}, {"elit", 50, 120}},
         {3}},
        {"numbered items stay apart",
         {{"1. Lorem ipsum dolor", 50, 450},
          {"2. sit amet consectetur", 50, 450},
          {"10) adipiscing", 50, 200}},
         {1, 1, 1}},
        {"a number going on a sentence",
         {{"Lorem ipsum dolor", 50, 450}, {"2.5 sit amet", 50, 200}},
         {2}},
        // notes of equal length would read as full lines of one paragraph
        {"a raised mark starts a note",
         {{"2021 estimate", 50, 450, "1"},
          {"2020 estimate", 50, 450, "2"},
          {"2020 estimate", 50, 450, "3"}},
         {1, 1, 1}},
        // a header whose gap reads as a wide space must not take in the row below
        {"table rows stay apart",
         {{"Country", 50, 90, nullptr, {{"Population", 125, 190}, {"Capital", 220, 450}}},
          {"Austria", 50, 90, nullptr, {{"8.9", 200, 215}, {"Vienna", 330, 370}}},
          {"Belgium", 50, 90, nullptr, {{"11.5", 200, 218}, {"Brussels", 330, 380}}}},
         {1, 1, 1}},
        {"the same lines without marks",
         {{"2021 estimate", 50, 450}, {"2020 estimate", 50, 450}, {"2020 estimate", 50, 450}},
         {3}},
        // Chinese is joined without a space: full lines flow on, ten points a character
        {"Chinese body text",
         {{"\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57"
           "\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57",
           50, 250},
          {"\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57"
           "\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57\u6c49\u5b57",
           50, 250},
          {"\u6c49\u5b57\u6c49\u5b57", 50, 90}},
         {3}},
        // but the next line's first character would fit on a centred line in the room the
        // written paragraph has, and a reader would set it there
        {"centred Chinese lines with room left",
         {{"\u5b66\u751f\uff1a\u6768\u656c\u8f69", 200, 260},
          {"\u5bfc\u5e08\uff1aXX\u6559\u6388", 196, 264}},
         {1, 1}},
        // as would a character narrower than that room after a line as wide as the rest
        {"small Chinese items of one width",
         {{"\u7814\u7a76\u5de5\u4f5c\u4e00", 52, 72},
          {"\u7814\u7a76\u5de5\u4f5c\u4e8c", 52, 72},
          {"\u7814\u7a76\u5de5\u4f5c\u4e09", 52, 72}},
         {1, 1, 1}},
        // leaders set apart by blanks, as Texinfo sets them: each entry ends its line
        {"spaced contents lines",
         {{"1.1 The R environment . . . . . . . 2", 50, 450},
          {"1.2 Related software . . . . . . . . 2", 50, 450},
          {"1.3 R and statistics . . . . . . . . 3", 50, 450}},
         {1, 1, 1}},
        // three dots set apart are an ellipsis
        {"prose with a spaced ellipsis",
         {{"Lorem ipsum . . . dolor sit", 50, 450},
          {"amet consectetur", 50, 450},
          {"adipiscing elit.", 50, 200}},
         {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Section s(paragraphsOf(c.rows));
        s.section.optimizeParagraphs(true);
        ASSERT_EQ(s.column()->count, (long)c.linesPerParagraph.size());
        for (size_t i = 0; i < c.linesPerParagraph.size(); i++)
            EXPECT_EQ(s.paragraph((int)i)->runTextLineArray->count, c.linesPerParagraph[i]);
    }

    Section body(paragraphsOf(cases[0].rows));
    body.section.optimizeParagraphs(true);
    JXDocxParagraph* p = body.paragraph(0);
    EXPECT_EQ(p->pProperty.jc, JXDocx_PPr_JC_Both);
    // Latin lines are joined by one space.
    EXPECT_STREQ(p->paragraphText->UTF8String(),
                 "Lorem ipsum dolor sit amet consectetur adipiscing elit.");

    // A line that ends in an accented letter is no full-width text: the space stays.
    Section accented(paragraphsOf({{"Lorem ipsum caf\xC3\xA9", 50, 450},
                                   {"sit amet consectetur", 50, 450},
                                   {"adipiscing elit.", 50, 200}}));
    accented.section.optimizeParagraphs(true);
    EXPECT_STREQ(accented.paragraph(0)->paragraphText->UTF8String(),
                 "Lorem ipsum caf\xC3\xA9 sit amet consectetur adipiscing elit.");

    Section indented(paragraphsOf(cases[5].rows));
    indented.section.optimizeParagraphs(true);
    EXPECT_FLOAT_EQ(indented.paragraph(0)->pProperty.ind.firstLine, 30);

    // Without merging every line stays its own paragraph.
    Section kept(paragraphsOf(cases[0].rows));
    kept.section.optimizeParagraphs(false);
    EXPECT_EQ(kept.column()->count, 3);
}

TEST_F(ParagraphMergingTest, SpacingHandedOver) {
    JXArray* column = paragraphsOf({{"Heading", 50, 150}, {"Body", 50, 120}});
    Section s(column);
    s.section.optimizeParagraphs(false);
    // The 2 below the first line becomes the second one's space before.
    EXPECT_FLOAT_EQ(s.paragraph(0)->pProperty.spacing.after, 0);
    EXPECT_FLOAT_EQ(s.paragraph(1)->pProperty.spacing.before, 2);

    // A blank 30 high after a line 12 high: 12 move into the line's space after.
    JXArray* withBlank = paragraphsOf({{"Heading", 50, 150}});
    auto* first = static_cast<JXDocxParagraph*>(withBlank->firstObject());
    first->setSpaceLineAfter(0);
    JXArray* blank = JXDocxParagraph::BlankParagraphs(
        30, 30, 0, 0, JXDocx_PPr_JC_Left, JXDocxUtilities::defaultRProperty(),
        JXDocxUtilities::defaultSectPropertyHidden(), 120, kColumn);
    withBlank->addObjectsFromArray(blank);
    blank->release();
    Section b(withBlank);
    b.section.optimizeParagraphs(false);
    ASSERT_EQ(b.column()->count, 2);
    EXPECT_FLOAT_EQ(b.paragraph(0)->pProperty.spacing.after, 12);
    EXPECT_FLOAT_EQ(b.paragraph(1)->pProperty.spacing.line, 18);
}
