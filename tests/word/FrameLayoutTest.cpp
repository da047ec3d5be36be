// Text laid out inside frames (text boxes and table cells) with the page's own layout, and the
// tables a section places in its foot room or hands over to floating text boxes.
#include "foundation/JXArray.h"
#include "scan/JXPDFOptions.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxUtilities.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace exporttest;

namespace {

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        n++;
    return n;
}

std::string text(float x, float y, const std::string& t, int size = 12) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + t + ") Tj ET\n";
}

// A ruled grid: horizontal rules at ys, vertical rules at xs (PDF coordinates).
std::string grid(const std::vector<float>& xs, const std::vector<float>& ys) {
    std::string s = "1 w ";
    auto n = [](float v) { return std::to_string(v); };
    for (float y : ys)
        s += n(xs.front()) + " " + n(y) + " m " + n(xs.back()) + " " + n(y) + " l S ";
    for (float x : xs)
        s += n(x) + " " + n(ys.front()) + " m " + n(x) + " " + n(ys.back()) + " l S ";
    return s + "\n";
}

// A filled many-cornered shape, which the page turns into a text box with the text over it.
std::string drawing(float x, float y, float w, float h) {
    std::string s = "0.8 g ";
    constexpr int kCorners = 40;
    for (int i = 0; i < kCorners; i++) {
        double a = 2 * M_PI * i / kCorners;
        char point[64];
        snprintf(point, sizeof point, "%.2f %.2f %s ", x + w / 2 + w / 2 * std::cos(a),
                 y + h / 2 + h / 2 * std::sin(a), i == 0 ? "m" : "l");
        s += point;
    }
    return s + "h f 0 g ";
}

std::string between(const std::string& s, const std::string& open, const std::string& close) {
    size_t a = s.find(open);
    if (a == std::string::npos)
        return "";
    size_t b = s.find(close, a);
    return s.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The command line's Word options while the object lives: lines merge into paragraphs.
class CommandLineOptions {
public:
    CommandLineOptions() {
        options_.wordOptions = new JXDED2IdirOptions();
        JXDocxManager::SharedInstance()->options = &options_;
    }
    ~CommandLineOptions() { JXDocxManager::SharedInstance()->options = nullptr; }

private:
    JXPDFOptions options_;
};

} // namespace

// Three lines of one paragraph in a drawing become one paragraph of the box, with all their
// words, in docx, plain text and HTML alike.
TEST(FrameLayout, ATextBoxOfThreeLinesIsOneParagraph) {
    // Lines of one width, as a justified paragraph's are.
    std::string lines = text(130, 480, "the quick brown fox jumps", 10) +
                        text(130, 468, "the quick brown fox jumps", 10) +
                        text(130, 456, "over the lazy dog", 10);
    CommandLineOptions options;
    ParsedImages page =
        parseImages(text(72, 700, "Body text") + drawing(100, 420, 220, 100) + lines, "", true);
    ASSERT_EQ(1u, page.textBoxes.size());
    ASSERT_EQ(1u, page.textBoxes[0].paragraphs.size()) << page.textBoxes[0].paragraphs[0];
    std::string box = between(page.xml, "<w:txbxContent>", "</w:txbxContent>");
    EXPECT_EQ(1u, count(box, "</w:p>")) << box;
    for (const char* word : {"quick", "lazy"}) {
        EXPECT_EQ(word[0] == 'q' ? 2u : 1u, count(page.xml, word)) << word;
        EXPECT_EQ(word[0] == 'q' ? 2u : 1u, count(page.txt, word)) << word;
        EXPECT_EQ(word[0] == 'q' ? 2u : 1u, count(page.html, word)) << word;
    }
    EXPECT_NE(std::string::npos, page.txt.find("jumps the quick")) << page.txt;
}

// The text of a tall cell drawn halfway down is centred in its cell, and nearer the bottom it
// is bottom-aligned; a cell without room to spare stays top-aligned.
TEST(FrameLayout, ACellAlignsItsTextVertically) {
    struct Case {
        const char* name;
        float textY; // baseline of 10-point text in a cell from y 500 to 580
        const char* docx;
        const char* css;
    } cases[] = {
        {"centred", 536, "<w:vAlign w:val=\"center\"/>", "vertical-align: middle;"},
        {"at the bottom", 506, "<w:vAlign w:val=\"bottom\"/>", "vertical-align: bottom;"},
        {"at the top", 570, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedImages page = parseImages(
            text(100, 700, "Heading") + grid({100, 250, 400}, {500, 580}) +
                text(110, c.textY, "Middle") + text(260, 570, "Other") + text(100, 300, "After"),
            "", true);
        std::string cell = between(page.xml, "<w:tc>", "Middle");
        ASSERT_FALSE(cell.empty()) << page.xml;
        if (c.docx != nullptr) {
            EXPECT_NE(std::string::npos, cell.find(c.docx)) << cell;
            EXPECT_NE(std::string::npos, page.html.find(c.css));
        } else {
            EXPECT_EQ(std::string::npos, cell.find("w:vAlign")) << cell;
        }
        EXPECT_EQ(1u, count(page.txt, "Middle"));
    }
}

// A table in the empty room below a page's last text joins the flow after that text: no
// floating position, no text box, and Word reads it after the text.
TEST(FrameLayout, ATableInTheFootRoomJoinsTheFlow) {
    std::string body = text(72, 720, "First line of the text") + text(72, 706, "Second line") +
                       text(72, 692, "Last line of the list");
    ParsedImages page =
        parseImages(body + grid({72, 250, 430}, {400, 430, 460}) + text(80, 440, "Apples") +
                    text(260, 440, "Pears") + text(80, 410, "Plums") + text(260, 410, "Figs"));
    ASSERT_EQ(1u, count(page.xml, "<w:tbl>")) << page.xml;
    EXPECT_EQ(std::string::npos, page.xml.find("w:tblpPr"));
    EXPECT_EQ(std::string::npos, page.xml.find("<w:txbxContent>"));
    EXPECT_LT(page.xml.find("list"), page.xml.find("<w:tbl>"));
    for (const char* word : {"Apples", "Pears", "Plums", "Figs", "Last"})
        EXPECT_EQ(1u, count(page.txt, word)) << word;
    EXPECT_LT(page.txt.find("list"), page.txt.find("Apples"));
}

// A table beside text that goes on below it cannot take the place of blank paragraphs: it
// floats in a text box of its own, anchored in a paragraph, and keeps its words once.
TEST(FrameLayout, ATableLeftOverFloatsInATextBox) {
    std::string body;
    for (int i = 0; i < 12; i++)
        body += text(72, 720 - 14.0f * (float)i, "line number " + std::to_string(i) + " of text");
    ParsedImages page =
        parseImages(body + grid({300, 400, 500}, {600, 630, 660}) + text(310, 640, "Apples") +
                        text(410, 640, "Pears") + text(310, 610, "Plums") + text(410, 610, "Figs"),
                    "", true);
    ASSERT_EQ(1u, count(page.xml, "<w:tbl>")) << page.xml;
    std::string box = between(page.xml, "<w:txbxContent>", "</w:txbxContent>");
    EXPECT_NE(std::string::npos, box.find("<w:tbl>"));
    EXPECT_EQ(std::string::npos, page.xml.find("w:tblpPr"));
    // The box is a run of a paragraph: no paragraph holds another.
    std::string before = page.xml.substr(0, page.xml.find("<w:txbxContent>"));
    EXPECT_GT(count(before, "<w:p>") + count(before, "<w:p "), count(before, "</w:p>"));
    for (const char* word : {"Apples", "Pears", "Plums", "Figs"}) {
        EXPECT_EQ(1u, count(page.xml, word)) << word;
        EXPECT_EQ(1u, count(page.txt, word)) << word;
        EXPECT_EQ(1u, count(page.html, word)) << word;
    }
    EXPECT_NE(std::string::npos, page.html.find("table-container"));
}

namespace {

// A paragraph of one empty line with the given spacing.
JXDocxParagraph* spaced(float before, float after) {
    JXArray* made = JXDocxParagraph::BlankParagraphs(
        12, 12, 0, 0, JXDocx_PPr_JC_Left, JXDocxUtilities::defaultRProperty(),
        JXDocxUtilities::defaultSectPropertyHidden(), 0, JXRect{{0, 0}, {500, 800}});
    auto* p = static_cast<JXDocxParagraph*>(made->objectAtIndex(0));
    p->retain();
    made->release();
    p->pProperty.spacing.before = before;
    p->pProperty.spacing.after = after;
    return p;
}

} // namespace

// A cell's overflow comes out of every column's first spacing before and then its last
// spacing after; what none could give is returned.
TEST(FrameLayout, MovingUpTakesSpacingColumnByColumn) {
    struct Case {
        const char* name;
        float height;
        float returned, before1, after2;
    } cases[] = {
        {"from the spacing before", 3, 0, 2, 4},
        {"then from the spacing after", 7, 0, 0, 2},
        {"more than both", 20, 11, 0, 0},
        {"a negative height", -5, 0, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* section =
            new JXDocxPageSection(nullptr, JXDocxUtilities::defaultSectPropertyHidden());
        JXDocxParagraph* first = spaced(5, 1);
        JXDocxParagraph* last = spaced(1, 4);
        auto* column = new JXArray();
        column->addObject(first);
        column->addObject(last);
        section->columnParagraphArray = new JXArray();
        section->columnParagraphArray->addObject(column);
        EXPECT_FLOAT_EQ(c.returned, section->moveUpParagraphIfNeed(c.height));
        EXPECT_FLOAT_EQ(c.before1, first->pProperty.spacing.before);
        EXPECT_FLOAT_EQ(c.after2, last->pProperty.spacing.after);
        for (JXObject* o :
             {(JXObject*)first, (JXObject*)last, (JXObject*)column, (JXObject*)section})
            o->release();
    }
}

// An empty page's section: one paragraph at the top margin, the rest of the text area its
// foot room; the last paragraph search skips section breaks unless asked.
TEST(FrameLayout, BlankSectionAndLastParagraph) {
    JXDocx_SectPr s = JXDocxUtilities::defaultSectPropertyHidden();
    s.pgSz = JXDocx_PgSz{612, 792};
    s.pgMar = JXDocx_PgMar{72, 72, 72, 72, 0, 0, 0};
    JXDocxPageSection* blank = JXDocxPageSection::BlankPageSectionWithSectProperty(s, 0);
    JXDocxParagraph* p = blank->firstParagraph(false);
    ASSERT_NE(nullptr, p);
    EXPECT_FLOAT_EQ(72, p->contentFrame.origin.y);
    EXPECT_FLOAT_EQ(792 - 144 - p->pProperty.spacing.line - 1, blank->footBlankHeight);
    EXPECT_FALSE(p->sectProperty.enabled);
    auto* copy = static_cast<JXDocxPageSection*>(blank->copy());
    EXPECT_FLOAT_EQ(blank->footBlankHeight, copy->footBlankHeight);
    EXPECT_NE(blank->columnParagraphArray, copy->columnParagraphArray);

    JXDocxParagraph* plain = spaced(0, 0);
    JXDocxParagraph* breaking = spaced(0, 0);
    breaking->sectProperty.enabled = true;
    auto* objects = new JXArray();
    objects->addObject(plain);
    objects->addObject(breaking);
    EXPECT_EQ(plain, JXDocxPageSection::LastParagraph(objects, false));
    EXPECT_EQ(breaking, JXDocxPageSection::LastParagraph(objects, true));
    for (JXObject* o : {(JXObject*)objects, (JXObject*)plain, (JXObject*)breaking, (JXObject*)copy,
                        (JXObject*)blank})
        o->release();
}
