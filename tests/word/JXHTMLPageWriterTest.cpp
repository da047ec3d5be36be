#include "word/JXHTMLPageWriter.h"

#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxWriteItems.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace wordtest;
using P = JXHTMLPageWriter;

namespace {

class JXHTMLPageWriterTest : public WordTest {};

JXDED2IdirOptions layout(int mode) {
    JXDED2IdirOptions o;
    o.htmlLayoutMode = mode;
    return o;
}

// The markup the body writes, tabs and line breaks removed.
std::string htmlOf(const std::function<void(JXHTMLFileWriter*)>& body) {
    // mkstemp overwrites the X characters in place, so the name must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/jx-page-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // Only the unique name is needed from here on; the writer is given the path, not this
    // descriptor.
    close(fd);
    JXString* path = new JXString(-1, name);
    auto* w = new JXHTMLFileWriter(path, false);
    body(w);
    // Checked before the document is ended, so that a body which leaves an element open is
    // reported here and not merely as a text difference.
    EXPECT_TRUE(w->elementNames.empty()) << "elements left open";
    w->writeEndDocument();
    // The writer is released before the file is read back, so that no output can still be waiting
    // in it.
    w->release();
    path->release();
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    unlink(name);
    // Spaces are kept, so the expected strings must match them exactly, down to the blank before a
    // semicolon in some gap declarations.
    std::string flat;
    for (char c : all.str()) {
        if (c != '\n' && c != '\t') {
            flat += c;
        }
    }
    return flat;
}

// Margins are given in the order top, right, bottom, left. The columns stay at their initial
// value; tests that need them set cols afterwards.
JXDocx_SectPr page(float width, float height, JXDocx_PgMar margins) {
    JXDocx_SectPr s{};
    s.pgSz = {width, height};
    s.pgMar = margins;
    return s;
}

JXRect rect(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

// A write-list object that writes its name and whether it was the last, and keeps the frame
// it was given.
class Item : public JXDocxObject {
public:
    Item(const char* name, bool paragraph) : name(name), paragraph(paragraph) {}
    // Writes a comment rather than an element, so an item shows its place in the output without
    // adding to the open elements. The frame is copied at this moment because the section writer
    // gives an item its containerFrame before writing it.
    void writeWithWriter_HTML(JXHTMLFileWriter* w, bool last) override {
        w->writeCommentFormat("%s%s", name.c_str(), last ? " last" : "");
        written = containerFrame;
    }
    std::string name;
    bool paragraph;
    bool ignorable = false;
    bool newColumn = false;
    bool ownSectPr = false;
    // A negative size marks an item that was never written. It differs from the empty frame, width
    // 0, that a written item can get.
    JXRect written{{-1, -1}, {-1, -1}};
};

JXHTMLParagraphTests itemTests() {
    JXHTMLParagraphTests t;
    // The dynamic cast is needed because a write list also holds JXDocxSeparator markers, which
    // are not Items and must answer false.
    t.isParagraph = [](JXDocxObject* o) {
        auto* i = dynamic_cast<Item*>(o);
        return i != nullptr && i->paragraph;
    };
    // This and the next two callbacks cast without a check, so they may be asked only about
    // objects known to be Items, such as those isParagraph has accepted.
    t.canIgnore = [](JXDocxObject* o) { return static_cast<Item*>(o)->ignorable; };
    t.startsNewColumn = [](JXDocxObject* o) { return static_cast<Item*>(o)->newColumn; };
    t.hasOwnSectProperty = [](JXDocxObject* o) { return static_cast<Item*>(o)->ownSectPr; };
    return t;
}

} // namespace

// In mode 1 the side margins become shares of the page width: 40 / 420 is 9.52% and 20 / 420 is
// 4.76%. With a width of 0 the divisor is 596, so 29.8 gives 5.00% and 59.6 gives 10.00%. The
// jx-pdf attributes stay in points in both modes.
TEST_F(JXHTMLPageWriterTest, PageBoxByLayout) {
    // Margins all differ, so a swapped side shows.
    const JXDocx_SectPr a5 = page(420, 595, {10, 20, 30, 40, 0, 0, 0});
    struct Case {
        int layout;
        JXDocx_SectPr section;
        std::string expected;
    } cases[] = {
        {0, a5,
         "<!--Page 3--><div class=\"jx-pdf-page\" id=\"jx-pdf-page-3\" jx-pdf-width=\"420.00\" "
         "jx-pdf-height=\"595.00\" jx-pdf-padding-top=\"10.00\" jx-pdf-padding-right=\"20.00\" "
         "jx-pdf-padding-bottom=\"30.00\" jx-pdf-padding-left=\"40.00\" style=\"width: "
         "42.000rem; height: 59.500rem;\"><div class=\"jx-pdf-page-content\" style=\"padding: "
         "1.00rem 2.00rem 3.00rem 4.00rem;\"></div></div>"},
        {1, a5,
         "<!--Page 3--><div class=\"jx-pdf-page\" id=\"jx-pdf-page-3\" jx-pdf-width=\"420.00\" "
         "jx-pdf-height=\"595.00\" jx-pdf-padding-top=\"10.00\" jx-pdf-padding-right=\"20.00\" "
         "jx-pdf-padding-bottom=\"30.00\" jx-pdf-padding-left=\"40.00\"><div "
         "class=\"jx-pdf-page-content\" style=\"padding-left: 9.52%; padding-right: "
         "4.76%;\"></div></div>"},
        // No width: the percentages stay finite.
        {1, page(0, 0, {0, 59.6f, 0, 29.8f, 0, 0, 0}),
         "<!--Page 3--><div class=\"jx-pdf-page\" id=\"jx-pdf-page-3\" jx-pdf-width=\"0.00\" "
         "jx-pdf-height=\"0.00\" jx-pdf-padding-top=\"0.00\" jx-pdf-padding-right=\"59.60\" "
         "jx-pdf-padding-bottom=\"0.00\" jx-pdf-padding-left=\"29.80\"><div "
         "class=\"jx-pdf-page-content\" style=\"padding-left: 5.00%; padding-right: "
         "10.00%;\"></div></div>"},
        {2, a5, "<!--Page 3-->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        JXDED2IdirOptions o = layout(c.layout);
        // Start and end get the same options because the end must close just what the start
        // opened. In mode 2 the start opens no element, so an end that closed one would be wrong.
        EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                      P::WritePageStart(&o, w, 3, c.section);
                      P::WritePageEnd(&o, w);
                  }),
                  c.expected);
    }
}

TEST_F(JXHTMLPageWriterTest, ColumnGridStyle) {
    // Each entry is a column's width followed by the space after it. The last space is 0 and adds
    // no gap.
    JXDocx_Col two[] = {{150, 12}, {150, 0}};
    JXDocx_Col three[] = {{100, 10}, {120, 20}, {80, 0}};
    JXDocx_Col four[] = {{100, 10}, {120, 20}, {80, 30}, {50, 0}};
    // An equal width of 0 makes the style take its widths and gaps from the column list. The page
    // is 600 wide with side margins of 38, which leaves a text width of 524: in text flow 150
    // becomes 28.63% and a space of 12 becomes 2.29%.
    auto section = [](uint64_t num, float equal, float space, JXDocx_Col* cols) {
        JXDocx_SectPr s = page(600, 800, {36, 38, 36, 38, 0, 0, 0});
        s.cols = {num, false, space, equal, cols};
        return s;
    };
    const JXRect frame = rect(38, 40, 524, 700);
    // Starts one point right of frame, which is where the padding-left of 0.10rem comes from.
    const JXRect inset = rect(39, 40, 522, 700);
    struct Case {
        const char* name;
        int layout;
        JXDocx_SectPr section;
        JXRect group;
        std::string expected;
    } cases[] = {
        {"equal columns", 0, section(2, 150, 12, two), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: repeat(2, 15.00rem);"
         "gap: 1.20rem;"},
        {"equal columns without space, group inset", 0, section(2, 150, 0, two), inset,
         "width: 100%;padding-left: 0.10rem;box-sizing: border-box;"
         "grid-template-columns: repeat(2, 15.00rem);"},
        {"unequal, one gap", 0, section(2, 0, 0, two), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: 15.00rem 15.00rem;"
         "gap: 1.20rem ;"},
        {"unequal, two gaps kept", 0, section(3, 0, 0, three), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: 10.00rem 12.00rem 8.00rem;"
         "gap: 1.00rem  2.00rem ;"},
        {"more gaps than CSS takes: the first", 0, section(4, 0, 0, four), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: 10.00rem 12.00rem 8.00rem "
         "5.00rem;gap: 1.00rem ;"},
        {"no columns", 0, section(0, 0, 0, nullptr), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns:;gap:;"},
        {"a count without its column list", 0, section(3, 0, 0, nullptr), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns:;gap:;"},
        {"text flow, equal, in percent of the text width", 1, section(2, 150, 12, two), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: repeat(2, 28.63%);"
         "gap: 2.29%;"},
        {"text flow, unequal", 1, section(4, 0, 0, four), frame,
         "width: 100%;box-sizing: border-box;grid-template-columns: 19.08% 22.90% 15.27% "
         "9.54%;gap: 1.91% ;"},
        {"other layout", 2, section(2, 150, 12, two), inset, "width: 100%;padding-left: 0.10rem;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDED2IdirOptions o = layout(c.layout);
        EXPECT_EQ(P::ColumnGridStyle(&o, c.section, frame, c.group), c.expected);
    }

    // Without a usable page width text flow measures against an A4 text width (524 points).
    JXDocx_SectPr narrow = section(2, 131, 0, two);
    // 131 is a quarter of 524, hence the 25.00%. The space is 0, so no gap is declared.
    narrow.pgSz.width = 0;
    JXDED2IdirOptions flow = layout(1);
    EXPECT_EQ(P::ColumnGridStyle(&flow, narrow, frame, frame),
              "width: 100%;box-sizing: border-box;grid-template-columns: repeat(2, 25.00%);");
}

TEST_F(JXHTMLPageWriterTest, GridMarkupAndColumnFrames) {
    JXDocx_Col cols[] = {{100, 10}, {120, 20}, {80, 0}};
    JXDocx_SectPr s = page(600, 800, {36, 38, 36, 38, 0, 0, 0});
    s.cols = {3, false, 0, 0, cols};
    // The width is the sum of the columns and their gaps: 100 + 10 + 120 + 20 + 80 = 330.
    const JXRect group = rect(38, 40, 330, 700);
    JXDED2IdirOptions exact = layout(0);
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                  P::WriteColumnGridStart(&exact, w, s, group, group);
                  // The index counts from zero while the comment in the markup counts from one, so
                  // 1 of 3 reads "Column 2 / 3".
                  P::WriteColumnStart(w, 1, 3);
                  // The two start calls leave their elements open for the caller: this closes the
                  // column, the next call the grid.
                  w->writeEndElement(false);
                  w->writeEndElement(false);
              }),
              "<div class=\"column\" style=\"width: 100%;box-sizing: border-box;"
              "grid-template-columns: 10.00rem 12.00rem 8.00rem;gap: 1.00rem  2.00rem ;\">"
              "<!--Column 2 / 3--><div class=\"col\" style=\"box-sizing: border-box;\">"
              "</div></div>");

    // A column starts after the widths and gaps before it: 38 + 100 + 10 = 148, then 148 + 120 +
    // 20 = 288. An index past the end or below zero gives the group's left edge with width 0. Top
    // and height are the group's in each case.
    struct Case {
        long index;
        float x, width;
    } unequal[] = {{0, 38, 100}, {1, 148, 120}, {2, 288, 80}, {3, 38, 0}, {-1, 38, 0}};
    for (const Case& c : unequal) {
        SCOPED_TRACE(c.index);
        JXRect f = P::ColumnFrame(s, group, c.index);
        EXPECT_FLOAT_EQ(f.origin.x, c.x);
        EXPECT_FLOAT_EQ(f.size.width, c.width);
        EXPECT_FLOAT_EQ(f.origin.y, 40);
        EXPECT_FLOAT_EQ(f.size.height, 700);
    }
    // The list still holds unequal widths, but a non-zero equal width wins: the second column
    // starts one step of 150 + 12 = 162 further right.
    s.cols = {2, false, 12, 150, cols};
    JXRect second = P::ColumnFrame(s, group, 1);
    EXPECT_FLOAT_EQ(second.origin.x, 38 + 162);
    EXPECT_FLOAT_EQ(second.size.width, 150);
}

// With one column no grid markup is written and items get the section frame. The last flag goes to
// b although two items follow it, since a paragraph with its own section properties and a table do
// not count, and it is given only in the last section.
TEST_F(JXHTMLPageWriterTest, SectionInOneColumn) {
    JXDocx_SectPr sectPr = page(600, 800, {36, 38, 36, 38, 0, 0, 0});
    JXHTMLSectionInfo info;
    info.sectProperty = &sectPr;
    info.sectionFrame = rect(38, 36, 524, 300);
    info.columnArrayCount = 1;
    auto* a = new Item("a", true);
    auto* skipped = new Item("skipped", true);
    skipped->ignorable = true;
    auto* b = new Item("b", true);
    auto* withSectPr = new Item("sect", true);
    withSectPr->ownSectPr = true;
    auto* table = new Item("table", false);
    JXArray* list = arrayOf({a, skipped, b, withSectPr, table});
    JXDED2IdirOptions exact = layout(0);
    for (bool lastSection : {false, true}) {
        SCOPED_TRACE(lastSection);
        std::string expected = lastSection ? "<!--a--><!--b last--><!--sect--><!--table-->"
                                           : "<!--a--><!--b--><!--sect--><!--table-->";
        EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                      P::WriteSection(&exact, w, list, info, lastSection, itemTests());
                  }),
                  expected);
    }
    EXPECT_FLOAT_EQ(b->written.size.width, 524);
    // The section properties are handed over even to a paragraph that is then left out.
    EXPECT_EQ(skipped->sectProperty, &sectPr);
    EXPECT_FLOAT_EQ(skipped->written.size.width, -1) << "an ignored paragraph is not written";
    for (JXObject* o :
         {static_cast<JXObject*>(a), static_cast<JXObject*>(skipped), static_cast<JXObject*>(b),
          static_cast<JXObject*>(withSectPr), static_cast<JXObject*>(table)}) {
        o->release();
    }
    list->release();

    // An empty list and a null list both write nothing, even for the last section.
    JXArray* empty = arrayOf({});
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                  P::WriteSection(&exact, w, empty, info, true, itemTests());
                  P::WriteSection(&exact, w, nullptr, info, true, itemTests());
              }),
              "");
    empty->release();
}

TEST_F(JXHTMLPageWriterTest, SectionInColumns) {
    JXDocx_SectPr sectPr = page(600, 800, {36, 38, 36, 38, 0, 0, 0});
    // No column list is needed here, because the equal width and space are enough to place the
    // columns.
    sectPr.cols = {2, false, 12, 150, nullptr};
    JXHTMLSectionInfo info;
    info.sectProperty = &sectPr;
    info.sectionFrame = rect(38, 36, 524, 300);
    // The group is 150 + 12 + 150 = 312 wide and starts below the section's top, at 60 instead of
    // 36, so a frame taken from the wrong rectangle shows in the checks on origin.y.
    info.columnGroupFrame = rect(38, 60, 312, 276);
    info.columnArrayCount = 2;
    JXDED2IdirOptions exact = layout(0);

    // The start marker opens the grid and its first column; a new-column paragraph then closes the
    // open column and starts the next.
    auto* start = JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsStart);
    auto* end = JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_ColumnsEnd);
    auto* left = new Item("left", true);
    auto* right = new Item("right", true);
    right->newColumn = true;
    auto* foot = new Item("foot", true);
    JXArray* list = arrayOf({start, left, right, end, foot});
    // The foot paragraph after the end marker stays in the last column.
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                  P::WriteSection(&exact, w, list, info, true, itemTests());
              }),
              "<div class=\"column\" style=\"width: 100%;box-sizing: border-box;"
              "grid-template-columns: repeat(2, 15.00rem);gap: 1.20rem;\"><!--Column 1 / 2-->"
              "<div class=\"col\" style=\"box-sizing: border-box;\"><!--left--></div>"
              "<!--Column 2 / 2--><div class=\"col\" style=\"box-sizing: border-box;\">"
              "<!--right--><!--foot last--></div></div>");
    EXPECT_FLOAT_EQ(left->written.origin.x, 38);
    EXPECT_FLOAT_EQ(right->written.origin.x, 38 + 162);
    EXPECT_FLOAT_EQ(foot->written.size.width, 150);
    EXPECT_FLOAT_EQ(foot->written.origin.y, 60);
    // The items outlive this list, since the test keeps its own references: start and left go into
    // the next list and are released at the end.
    list->release();

    // Without its end marker the grid is still closed; a new-column paragraph before any
    // grid opens no column.
    auto* early = new Item("early", true);
    early->newColumn = true;
    JXArray* unclosed = arrayOf({early, start, left});
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                  P::WriteSection(&exact, w, unclosed, info, false, itemTests());
              }),
              "<!--early--><div class=\"column\" style=\"width: 100%;box-sizing: border-box;"
              "grid-template-columns: repeat(2, 15.00rem);gap: 1.20rem;\"><!--Column 1 / 2-->"
              "<div class=\"col\" style=\"box-sizing: border-box;\"><!--left--></div></div>");
    EXPECT_FLOAT_EQ(early->written.size.width, 0) << "before the grid the frame is empty";
    unclosed->release();
    for (JXObject* o : {static_cast<JXObject*>(start), static_cast<JXObject*>(end),
                        static_cast<JXObject*>(left), static_cast<JXObject*>(right),
                        static_cast<JXObject*>(foot), static_cast<JXObject*>(early)}) {
        o->release();
    }
}
