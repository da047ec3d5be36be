#include "word/JXDocxParagraph.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"
#include "testsupport/Fonts.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxParagraphTest : public WordTest {};

int gl_scan = 0;

// A run from x0 to x1 with its top at y and the given height; a space is 2.5 wide. Runs made
// one after another continue in the text but are never merged.
JXDocxRunText* run(const char* text, float x0, float x1, float y = 100, float height = 12) {
    return makeTextRun(text, x0, x1, y, height, "NoSuchFontAnywhere", 2.5f, &gl_scan);
}

// An unprocessed line of the runs (released here): the runs stay as made.
JXDocxRunTextLine* line(std::initializer_list<JXDocxRunText*> runs) {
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

JXDocxParagraph* paragraph(JXArray* ls, float before, float height, float after,
                           JXDocx_PPr_JC jc = JXDocx_PPr_JC_Left,
                           JXRect column = {{0, 0}, {500, 800}}) {
    JXDocxParagraph* p = new JXDocxParagraph(ls, before, height, after, column, jc,
                                             JXDocxUtilities::defaultSectPropertyHidden());
    ls->release();
    return p;
}

std::string xml(JXDocxParagraph* p) {
    return xmlOf([p](JXXMLFileWriter* w) { p->writeWithXMLWriter(w); });
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string txt(JXDocxParagraph* p) {
    return txtOf([p](JXTextFileWriter* w) { p->writeWithWriter_TXT(w, false); });
}

JXArray* group(JXDocxParagraph* p, int i) {
    return static_cast<JXArray*>(p->writeRunGroupArray->objectAtIndex(i));
}

} // namespace

TEST_F(JXDocxParagraphTest, SpacingOfOneLine) {
    struct Case {
        float before, height, after, lineHeight;
        float wantBefore, wantAfter, wantLine;
    };
    const Case cases[] = {
        {2, 10, 4, 12, 2, 2, 12},     // loose, the missing height taken from after
        {2, 14, 4, 12, 4, 4, 12},     // loose, the extra height goes before
        {0.2f, 0.5f, 3, 12, 0, 0, 1}, // almost nothing
        {1, 8, 2, 12, 1, 2, 8},       // compact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        JXDocxParagraph* p = paragraph(lines({line({run("Word", 20, 60, 100, c.lineHeight)})}),
                                       c.before, c.height, c.after);
        EXPECT_FLOAT_EQ(p->pProperty.spacing.before, c.wantBefore);
        EXPECT_FLOAT_EQ(p->pProperty.spacing.after, c.wantAfter);
        EXPECT_FLOAT_EQ(p->pProperty.spacing.line, c.wantLine);
        EXPECT_STREQ(p->pProperty.spacing.lineRule, "exact");
        EXPECT_FLOAT_EQ(p->pProperty.ind.left, 20);
        p->release();
    }
}

// A paragraph of text set over the one before it, its line spacing almost nothing, still starts
// a line of its own in plain text, as it does in Word; a blank one that low adds none (see
// BlankParagraphs).
TEST_F(JXDocxParagraphTest, LowParagraphOfTextStartsALine) {
    JXDocxParagraph* p = paragraph(lines({line({run("Word", 20, 60, 100, 12)})}), 0.2f, 0.5f, 3);
    ASSERT_FLOAT_EQ(p->pProperty.spacing.line, 1);
    std::string text = txt(p);
    EXPECT_EQ(text.substr(0, 1), "\n");
    EXPECT_TRUE(contains(text, "Word")) << text;
    p->release();
}

TEST_F(JXDocxParagraphTest, SpacingOfSeveralLines) {
    // Bottoms 14 apart, b = 30: line 14, 2 left over before.
    JXDocxParagraph* p = paragraph(
        lines({line({run("one", 0, 40, 100, 12)}), line({run("two", 0, 40, 114, 12)})}), 0, 30, 3);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.line, 14);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.before, 2);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.after, 3);
    p->release();
    // Bottoms at 100, 114 and 130: the mean step is 15.
    p = paragraph(lines({line({run("a", 0, 40, 88, 12)}), line({run("b", 0, 40, 102, 12)}),
                         line({run("c", 0, 40, 118, 12)})}),
                  0, 45, 0);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.line, 15);
    p->release();
}

TEST_F(JXDocxParagraphTest, BlankParagraphs) {
    JXDocx_RPr mark = JXDocxUtilities::defaultRProperty();
    mark.sz = 12;
    struct Case {
        float height;
        long count;
        float line, before;
    };
    for (Case c : {Case{30, 2, 12, 3}, Case{15, 1, 15, 0}}) {
        JXArray* blanks = JXDocxParagraph::BlankParagraphs(
            c.height, 10, 0, 0, JXDocx_PPr_JC_Left, mark,
            JXDocxUtilities::defaultSectPropertyHidden(), 100, JXRect{{0, 0}, {500, 800}});
        ASSERT_EQ(blanks->count, c.count);
        auto* first = static_cast<JXDocxParagraph*>(blanks->firstObject());
        EXPECT_FLOAT_EQ(first->pProperty.spacing.line, c.line);
        EXPECT_FLOAT_EQ(first->pProperty.spacing.before, c.before);
        EXPECT_TRUE(first->isCanIgnore() == false);
        blanks->release();
    }
    auto* p = new JXDocxParagraph();
    p->setSpaceLine(1);
    EXPECT_TRUE(p->isCanIgnore());
    p->sectProperty.enabled = true;
    EXPECT_FALSE(p->isCanIgnore());
    EXPECT_EQ(txt(p), p->pProperty.spacing.line > 5 ? "\n" : "");
    p->release();
}

TEST_F(JXDocxParagraphTest, GapsBecomeSpacingSpacesTabsOrMerges) {
    // 0.5 apart: each side takes half the gap, no space in the text.
    JXDocxRunText* a = run("ab", 0, 10);
    JXDocxRunText* b = run("cd", 10.5f, 20);
    JXDocxParagraph* p = paragraph(lines({line({a, b})}), 0, 12, 0);
    EXPECT_STREQ(p->paragraphText->UTF8String(), "abcd");
    EXPECT_FLOAT_EQ(a->outsideSpacing, 0.25f);
    EXPECT_FLOAT_EQ(b->outsideSpacing, 0.25f);
    p->release();

    // 3 apart without blanks: a space is appended to the left run.
    a = run("ab", 0, 10);
    p = paragraph(lines({line({a, run("cd", 13, 20)})}), 0, 12, 0);
    EXPECT_STREQ(p->paragraphText->UTF8String(), "ab cd");
    EXPECT_STREQ(a->text->UTF8String(), "ab ");
    EXPECT_FLOAT_EQ(a->outsideSpacing, 3 - 2.5f);
    p->release();

    // 40 apart: a tab in a one-line paragraph, a space in a two-line one.
    p = paragraph(lines({line({run("ab", 0, 10), run("cd", 50, 60)})}), 0, 12, 0);
    EXPECT_STREQ(p->paragraphText->UTF8String(), "ab\tcd");
    EXPECT_TRUE(p->haveRunTab());
    EXPECT_NE(xml(p).find("w:val=\"left\" w:pos=\"1000\""), std::string::npos) << xml(p);
    // Plain text writes the texts and the tab (two blanks) between them in their order.
    EXPECT_NE(txt(p).find("ab  cd"), std::string::npos) << txt(p);
    p->release();
    p = paragraph(
        lines({line({run("ab", 0, 10), run("cd", 50, 60)}), line({run("ef", 0, 10, 114)})}), 0, 26,
        0);
    EXPECT_FALSE(p->haveRunTab());
    EXPECT_EQ(std::string(p->paragraphText->UTF8String()).substr(0, 5), "ab cd");
    EXPECT_NE(txt(p).find("ab cdef"), std::string::npos) << txt(p);
    p->release();

    // A bullet in a symbol font far before its item: a tab on a line of its own, a space in
    // a paragraph of several lines, never glued to the item.
    JXDocxRunText* bullet = run("!", 0, 5);
    bullet->rProperty.fontNames[0] = "Wingdings";
    p = paragraph(lines({line({bullet, run("Title", 33, 60)}), line({run("more", 0, 20, 114)})}), 0,
                  26, 0);
    EXPECT_EQ(std::string(p->paragraphText->UTF8String()).substr(0, 7), "! Title");
    p->release();

    // Lines converted again, as merged paragraphs do: the space given the first time is
    // the only one.
    JXArray* again =
        lines({line({run("ab", 0, 10), run("cd", 20, 30)}), line({run("ef", 0, 10, 114)})});
    again->retain();
    paragraph(again, 0, 26, 0)->release();
    p = paragraph(again, 0, 26, 0);
    EXPECT_EQ(std::string(p->paragraphText->UTF8String()).find("ab cd"), 0u);
    EXPECT_NE(txt(p).find("ab cd"), std::string::npos) << txt(p);
    EXPECT_EQ(txt(p).find("ab  cd"), std::string::npos) << txt(p);
    p->release();

    // A gap narrower than the spacing inside the left run is a gap inside a word where that
    // spacing is the page's own (letters set apart), and a word gap where it only makes up
    // for the face the run is written in, narrower than the page's (a justified line in a
    // stand-in).
    for (bool face : {false, true}) {
        SCOPED_TRACE(face ? "the face's spacing" : "the page's spacing");
        JXDocxRunText* word = run("europaeischen", 0, 60);
        word->insideSpacing = 2;
        word->faceSpacing = face ? 2 : 0;
        p = paragraph(lines({line({word, run("Sprachen", 61.6f, 100)})}), 0, 12, 0);
        EXPECT_STREQ(p->paragraphText->UTF8String(),
                     face ? "europaeischen Sprachen" : "europaeischenSprachen");
        p->release();
    }

    // The second run starts 20 before a 20-wide first one ends: merged.
    a = run("abcd", 0, 20);
    p = paragraph(lines({line({a, run("ef", 0, 20)})}), 0, 12, 0);
    ASSERT_EQ(group(p, 0)->count, 1);
    EXPECT_STREQ(a->text->UTF8String(), "abcdef");
    p->release();
}

TEST_F(JXDocxParagraphTest, LeadersUnderTypedText) {
    JXDocxRunText* leader = run("________", 0, 80);
    JXDocxRunText* typed = run("Jane", 10, 40, 99);
    typed->rProperty.bold = true; // typed in by hand, so never merged with the leader
    JXDocxParagraph* p = paragraph(lines({line({leader, typed})}), 0, 12, 0);
    p->fixOutsideSpacingError();
    EXPECT_STREQ(leader->text->UTF8String(), " ");
    EXPECT_EQ(typed->rProperty.underline, 1);
    p->release();

    JXDocxRunText* plain = run("Jane", 10, 40);
    p = paragraph(lines({line({plain})}), 0, 12, 0);
    float before = plain->outsideSpacing;
    p->fixOutsideSpacingError();
    EXPECT_EQ(plain->rProperty.underline, 0);
    EXPECT_FLOAT_EQ(plain->outsideSpacing, before);
    p->release();
}

// A contents entry ends its line with its page number whatever widths the reader's faces give
// its title: its dot leader is written as a tab to a right stop where the number ends, the
// jump filled with dots. Text output keeps the dots.
TEST_F(JXDocxParagraphTest, AContentsEntryEndsItsLineWithItsNumber) {
    struct Case {
        const char* why;
        std::vector<const char*> texts; // runs, 40 wide each from x 50, on a line of their own
        const char* title;
        const char* number;
    } cases[] = {
        {"leader of its own",
         {"1.1 The environment ", ". . . . . . . ", "12"},
         "1.1 The environment",
         "12"},
        {"leader inside the runs", {"Introduction .......", "..... vii"}, "Introduction", "vii"},
        {"one run", {"Preface . . 8"}, "Preface", "8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* runs = new JXDocxRunTextLine();
        auto* array = new JXArray();
        float x = 50;
        for (const char* t : c.texts) {
            JXDocxRunText* r = run(t, x, x + 40);
            array->addObject(r);
            r->release();
            x += 40;
        }
        runs->setRunTextArray(array);
        array->release();
        JXDocxParagraph* p =
            paragraph(lines({runs}), 0, 12, 0, JXDocx_PPr_JC_Both, {{20, 0}, {500, 800}});
        std::string plain = txt(p);
        std::string x1 = xml(p);
        // One right stop with dots where the number ends (x - 20 points, in twips).
        EXPECT_TRUE(contains(x1, "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"" +
                                     std::to_string((int)(x - 20) * 20) + "\"/>"))
            << x1;
        std::string title = std::string(">") + c.title + "</w:t></w:r>";
        size_t at = x1.find(title);
        ASSERT_NE(at, std::string::npos) << x1;
        size_t tab = x1.find("<w:tab/>", at);
        size_t number = x1.find(std::string(">") + c.number + "</w:t>", at);
        EXPECT_LT(tab, number);
        EXPECT_EQ(x1.find("<w:tab/>", tab + 1), std::string::npos);
        EXPECT_FALSE(contains(x1, ". ."));
        EXPECT_FALSE(contains(x1, "...."));
        EXPECT_TRUE(contains(x1, "<w:jc w:val=\"left\"/>"));
        EXPECT_TRUE(contains(plain, c.title));
        EXPECT_TRUE(contains(plain, c.number));
        EXPECT_TRUE(contains(plain, "..") || contains(plain, ". ."));
        p->release();
    }
    // A right-to-left entry, its number at the left of the page: read from the right, its
    // title, a stop measured from the right where the number's left end is, the number.
    {
        // "12", a leader, an Arabic title and its section number, as the page shows them.
        const char* title = "\xD8\xB9\xD9\x86\xD9\x88\xD8\xA7\xD9\x86";
        auto* array = new JXArray();
        float x = 60;
        for (const char* t : {"\xDB\xB1\xDB\xB2", " .  .  .  .  .  . ", title, " 1.1"}) {
            JXDocxRunText* r = run(t, x, x + 40);
            array->addObject(r);
            r->release();
            x += 40;
        }
        auto* runs = new JXDocxRunTextLine();
        runs->setRunTextArray(array);
        array->release();
        JXDocxParagraph* p =
            paragraph(lines({runs}), 0, 12, 0, JXDocx_PPr_JC_Right, {{20, 0}, {500, 800}});
        std::string x1 = xml(p);
        EXPECT_TRUE(contains(x1, "<w:bidi/>")) << x1;
        // From the column's right end (520) to the number's left end (60).
        EXPECT_TRUE(contains(x1, "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"9200\"/>")) << x1;
        size_t t = x1.find(title), tab = x1.find("<w:tab/>"),
               number = x1.find("\xDB\xB1\xDB\xB2</w:t>");
        ASSERT_NE(t, std::string::npos) << x1;
        EXPECT_LT(t, tab);
        EXPECT_LT(tab, number);
        EXPECT_NE(number, std::string::npos);
        EXPECT_FALSE(contains(x1, ". .")) << x1;
        p->release();
    }
    // A line with dots and no number after them, or an ellipsis in prose, is no entry.
    for (const char* text : {"Chapter one . . . . . . .", "and so on... 12"}) {
        SCOPED_TRACE(text);
        JXDocxParagraph* p = paragraph(lines({line({run(text, 50, 300)})}), 0, 12, 0);
        std::string x1 = xml(p);
        EXPECT_FALSE(contains(x1, "w:leader")) << x1;
        EXPECT_FALSE(contains(x1, "<w:tab/>")) << x1;
        p->release();
    }
}

// A line of text smaller than the least line spacing is written at that spacing; the height
// it adds comes out of the space before it, so that a column of such lines keeps its height.
TEST_F(JXDocxParagraphTest, SmallTextKeepsItsHeight) {
    struct Case {
        float before;
        const char* spacing;
    };
    for (Case c : {Case{3, "<w:spacing w:before=\"40\" w:line=\"100\" w:lineRule=\"exact\"/>"},
                   Case{0.6f, "<w:spacing w:line=\"100\" w:lineRule=\"exact\"/>"}}) {
        SCOPED_TRACE(c.before);
        JXDocxParagraph* p =
            paragraph(lines({line({run("Tiny", 20, 40, 100, 4)})}), c.before, 4, 0);
        std::string out = xml(p);
        EXPECT_TRUE(contains(out, c.spacing)) << out;
        p->release();
    }
}

TEST_F(JXDocxParagraphTest, IndentsOfAlignedSingleLines) {
    struct Case {
        JXDocx_PPr_JC jc;
        float x0, x1;
        const char* ind;
        const char* jcText;
    };
    const Case cases[] = {
        {JXDocx_PPr_JC_Center, 200, 300, "<w:ind w:firstLine=\"1\" w:left=\"0\"/>", "center"},
        {JXDocx_PPr_JC_Center, 250, 350, "w:left=\"1960\"/>", "center"}, // 100 -> 98
        {JXDocx_PPr_JC_Right, 300, 400, "w:firstLine=\"1\" w:left=\"0\" w:right=\"1940\"",
         "right"}, // 99 -> 97
        {JXDocx_PPr_JC_Both, 300, 400, "", "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jcText);
        JXDocxRunText* r = run("Centre", c.x0, c.x1);
        r->rProperty.sz = 12;
        JXDocxParagraph* p = paragraph(lines({line({r})}), 0, 12, 0, c.jc);
        std::string out = xml(p);
        if (c.ind[0]) {
            EXPECT_NE(out.find(c.ind), std::string::npos) << out;
        }
        if (strcmp(c.jcText, "left") != 0)
            EXPECT_NE(out.find(std::string("<w:jc w:val=\"") + c.jcText), std::string::npos) << out;
        else
            EXPECT_EQ(out.find("w:val=\"both\""), std::string::npos) << out;
        p->release();
    }
}

TEST_F(JXDocxParagraphTest, WrittenMarkup) {
    // Ends 1 before the column's edge: Word is told not to add space that would wrap it.
    JXDocxParagraph* p = paragraph(lines({line({run("Full", 0, 499)})}), 0, 12, 0);
    p->columnBreak = true;
    std::string out = xml(p);
    EXPECT_NE(out.find("<w:autoSpaceDE w:val=\"0\"/>"), std::string::npos) << out;
    EXPECT_NE(out.find("<w:autoSpaceDN w:val=\"0\"/>"), std::string::npos) << out;
    size_t pPr = out.find("</w:pPr>"), br = out.find("<w:br w:type=\"column\"/>"),
           text = out.find(">Full<");
    ASSERT_NE(br, std::string::npos) << out;
    EXPECT_LT(pPr, br);
    EXPECT_LT(br, text);
    p->release();

    struct Case {
        float left;
        const char* lead;
    };
    for (Case c : {Case{50, "\n    Word"}, Case{25, "\n  Word"}}) {
        p = paragraph(lines({line({run("Word", c.left, c.left + 30)})}), 0, 12, 0);
        EXPECT_EQ(txt(p), c.lead);
        p->release();
    }
}

// A line of words in one font is one run: the words and the spaces between them in one w:t,
// and the spacing the runs added spread over all its characters, so the line keeps its width.
TEST_F(JXDocxParagraphTest, ALineOfWordsInOneFontIsOneRun) {
    JXDocxParagraph* p = paragraph(
        lines({line({run("one", 0, 20), run("two", 23, 40), run("three", 43, 70)})}), 0, 12, 0);
    double spacing = 0;
    long length = 0;
    for (long i = 0; i < group(p, 0)->count; i++) {
        auto* r = static_cast<JXDocxRunText*>(group(p, 0)->objectAtIndex((int)i));
        spacing += r->outsideSpacing;
        length += r->text->length();
    }
    ASSERT_EQ(length, 13);
    ASSERT_NE(spacing, 0);
    std::string out = xml(p);
    EXPECT_EQ(countOf(out, "<w:r>"), 1) << out;
    EXPECT_TRUE(contains(out, "<w:t xml:space=\"preserve\">one two three</w:t>")) << out;
    std::string want =
        "<w:spacing w:val=\"" + std::to_string(std::lround(spacing / length * 19.8125)) + "\"/>";
    EXPECT_TRUE(contains(out, want)) << want << "\n" << out;
    p->release();
}

// Runs that would be written with other properties stay apart, in their order; a tab run
// between two runs of one look keeps them apart too.
TEST_F(JXDocxParagraphTest, RunsOfAnotherLookStayApart) {
    struct Case {
        const char* what;
        void (*change)(JXDocxRunText*);
    } cases[] = {
        {"size", [](JXDocxRunText* r) { r->rProperty.sz = 14; }},
        {"bold", [](JXDocxRunText* r) { r->rProperty.bold = true; }},
        {"colour", [](JXDocxRunText* r) { r->rProperty.color.r = 200; }},
        {"font", [](JXDocxRunText* r) { r->rProperty.fontNames[0] = "OtherFont"; }},
        {"underline",
         [](JXDocxRunText* r) { r->rProperty.underline = (JXDocx_RPr_UnderlineStyle)1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JXDocxRunText* middle = run("two", 23, 40);
        c.change(middle);
        JXDocxParagraph* p =
            paragraph(lines({line({run("one", 0, 20), middle, run("three", 43, 70)}),
                             line({run("next", 0, 20, 114)})}),
                      0, 26, 0);
        std::string out = xml(p);
        EXPECT_EQ(countOf(out, "<w:r>"), 4) << out;
        size_t one = out.find(">one <"), two = out.find(">two <"), three = out.find(">three<");
        ASSERT_NE(two, std::string::npos) << out;
        EXPECT_LT(one, two);
        EXPECT_LT(two, three);
        p->release();
    }

    JXDocxParagraph* p =
        paragraph(lines({line({run("left", 0, 30), run("right", 300, 340)})}), 0, 12, 0);
    std::string out = xml(p);
    EXPECT_EQ(countOf(out, "<w:tab/>"), 1) << out;
    EXPECT_LT(out.find(">left<"), out.find("<w:tab/>"));
    EXPECT_LT(out.find("<w:tab/>"), out.find(">right<"));
    p->release();
}

// The next paragraph's first word decides whether a line was full; a word no installed font
// measures takes the width the page gave it.
TEST_F(JXDocxParagraphTest, FirstWordWidthWithoutAnInstalledFont) {
    JXDocxRunTextLine* l = line({run("Word", 20, 60), run("next", 63, 80)});
    l->lineText->release();
    l->lineText = new JXString(-1L, "Word next");
    JXDocxParagraph* p = paragraph(lines({l}), 0, 12, 0);
    EXPECT_TRUE(p->getFirstWord() != nullptr && p->getFirstWord()->isEqualToChars("Word"));
    EXPECT_FLOAT_EQ(p->getFirstWordWidth(), 40);
    p->release();
}

// First words are measured once per font, size and word: the same word in another font or
// size, asked in between, measures anew.
TEST_F(JXDocxParagraphTest, FirstWordWidthFollowsFontAndSize) {
    JX_REQUIRE_FACES("Liberation Sans", "Liberation Mono");
    struct Case {
        const char* font;
        float size;
    };
    const Case cases[] = {{"Liberation Sans", 10},
                          {"Liberation Sans", 20},
                          {"Liberation Mono", 10},
                          {"Liberation Sans", 10}};
    std::vector<float> widths;
    for (const Case& c : cases) {
        JXDocxRunText* first = makeTextRun("Word", 20, 60, 100, 12, c.font, 2.5f, &gl_scan);
        first->rProperty.sz = c.size;
        JXDocxRunTextLine* l = line({first, run("next", 63, 80)});
        l->lineText->release();
        l->lineText = new JXString(-1L, "Word next");
        auto* word = new JXString(-1L, "Word");
        float measured = l->getTextWidth(word);
        word->release();
        EXPECT_GT(measured, 0) << c.font;
        JXDocxParagraph* p = paragraph(lines({l}), 0, 12, 0);
        EXPECT_FLOAT_EQ(p->getFirstWordWidth(), measured) << c.font << " " << c.size;
        widths.push_back(p->getFirstWordWidth());
        p->release();
    }
    EXPECT_FLOAT_EQ(widths[3], widths[0]);
    EXPECT_NE(widths[1], widths[0]);
    EXPECT_NE(widths[2], widths[0]);
}

namespace {

// The paragraph's HTML under the command line's Word options.
class JXDocxParagraphHTMLTest : public HTMLWriterTest {
protected:
    void setParagraphMode(int mode) { options_.wordOptions->htmlTextFlowParagraph = mode; }
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Where the first p element starts (paths start with "<p" too).
size_t paragraphStart(const std::string& html) {
    return std::min(html.find("<p "), html.find("<p>"));
}

JXDocxRunText* firstRun(JXDocxParagraph* p) {
    for (long g = 0; g < p->writeRunGroupArray->count; g++)
        for (long i = 0; i < group(p, (int)g)->count; i++)
            if (auto* r = dynamic_cast<JXDocxRunText*>(group(p, (int)g)->objectAtIndex((int)i)))
                return r;
    return nullptr;
}

} // namespace

// One p per paragraph: its line-break class by paragraph mode and place on the page, its
// spacing by layout, the text in spans; no run keeps the writer's working properties.
TEST_F(JXDocxParagraphHTMLTest, ParagraphElementByLayoutAndMode) {
    struct Case {
        int layout, mode;
        bool last;
        bool lineBreak, lineHeight;
    } cases[] = {
        {0, 0, false, true, true},  {0, 0, true, false, true},   {0, 1, false, false, true},
        {1, 0, false, true, false}, {1, 1, false, false, false}, {2, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "-l " << c.layout << " -e " << c.mode << " last " << c.last);
        setLayout(c.layout);
        setParagraphMode(c.mode);
        JXDocxParagraph* p =
            paragraph(lines({line({run("Hello<", 10, 60), run("world", 80, 120)})}), 0, 12, 0);
        std::string out = htmlOf(p, c.last);
        EXPECT_NE(paragraphStart(out), std::string::npos) << out;
        EXPECT_EQ(has(out, "class=\"lineBreak\""), c.lineBreak) << out;
        EXPECT_EQ(has(out, "line-height: 1.200rem;"), c.lineHeight) << out;
        // A single line keeps its one line on the page.
        EXPECT_EQ(has(out, "white-space: pre;"), c.layout == 0) << out;
        EXPECT_TRUE(has(out, "Hello&lt;")) << out;
        EXPECT_TRUE(has(out, "world")) << out;
        EXPECT_EQ(countOf(out, "</p>"), 1) << out;
        EXPECT_EQ(firstRun(p)->paragraphProperty, nullptr);
        p->release();
    }
}

// Lines of a paragraph are evened out by letter spacing, tabs of such paragraphs are dropped;
// text flow writes no letter spacing. A right-aligned line is measured on its left, free side.
TEST_F(JXDocxParagraphHTMLTest, SeveralLinesSpreadTheirShortLines) {
    struct Case {
        JXDocx_PPr_JC jc;
        float x0, x1; // the second, shorter line
    } cases[] = {
        {JXDocx_PPr_JC_Both, 10, 300},
        {JXDocx_PPr_JC_Right, 200, 490},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((int)c.jc);
        setLayout(0);
        JXDocxParagraph* p =
            paragraph(lines({line({run("first", 10, 100), run("tabbed", 300, 490)}),
                             line({run("second", c.x0, c.x1, 114)})}),
                      0, 26, 0, c.jc);
        std::string out = htmlOf(p);
        EXPECT_FALSE(has(out, "class=\"tab\"")) << out;
        auto* second = static_cast<JXDocxRunText*>(group(p, 1)->objectAtIndex(0));
        EXPECT_GT(second->htmlSpacing, 0.0f);
        EXPECT_TRUE(has(out, "letter-spacing:")) << out;
        EXPECT_FALSE(has(out, "white-space")) << out;
        p->release();

        setLayout(1);
        p = paragraph(
            lines({line({run("first", 10, 490)}), line({run("second", c.x0, c.x1, 114)})}), 0, 26,
            0, c.jc);
        out = htmlOf(p);
        EXPECT_FALSE(has(out, "letter-spacing")) << out;
        p->release();
    }
}

// A one-line paragraph keeps its tab, which turns the alignment to left; a paragraph without
// text (a picture's) of a small line spacing is written at 5 points.
TEST_F(JXDocxParagraphHTMLTest, TabsAndEmptyParagraphs) {
    setLayout(0);
    JXDocxParagraph* p = paragraph(lines({line({run("left", 10, 60), run("right", 300, 400)})}), 0,
                                   12, 0, JXDocx_PPr_JC_Center);
    std::string out = htmlOf(p);
    EXPECT_TRUE(has(out, "class=\"tab\"")) << out;
    EXPECT_FALSE(has(out, "text-align")) << out;
    EXPECT_EQ(p->pProperty.jc, JXDocx_PPr_JC_Left);
    p->release();

    auto* empty = new JXDocxParagraph();
    empty->rProperty.sz = 12;
    empty->pProperty.spacing.line = 3;
    JXDocxRunPath* shape = makeRect(20, 20, 40, 40, filledWith(200, 0, 0), 7);
    empty->insertFloatRunPict(shape);
    out = htmlOf(empty);
    EXPECT_TRUE(has(out, "font-size: 0.500rem;")) << out;
    shape->release();
    empty->release();
}

// Neighbouring runs whose spans would have the same style share one span; a run of another
// look gets its own.
TEST_F(JXDocxParagraphHTMLTest, RunsOfOneStyleShareASpan) {
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        setLayout(layout);
        JXDocxParagraph* p =
            paragraph(lines({line({run("one", 0, 20), run("two<", 23, 40), run("three", 43, 70)})}),
                      0, 12, 0);
        std::string out = htmlOf(p);
        EXPECT_EQ(countOf(out, "<span"), 1) << out;
        EXPECT_TRUE(has(out, ">one two&lt; three</span>")) << out;
        p->release();

        JXDocxRunText* middle = run("two", 23, 40);
        middle->rProperty.bold = true;
        p = paragraph(lines({line({run("one", 0, 20), middle, run("three", 43, 70)})}), 0, 12, 0);
        out = htmlOf(p);
        EXPECT_EQ(countOf(out, "<span"), 3) << out;
        EXPECT_LT(out.find(">one <"), out.find(">two <"));
        EXPECT_LT(out.find(">two <"), out.find(">three<"));
        p->release();
    }
}

// Pictures of a paragraph go in one div, before the text when the text sits right of the
// middle or the picture starts above the text; in text flow a paragraph of pictures alone
// writes no p.
TEST_F(JXDocxParagraphHTMLTest, PicturesBeforeOrAfterTheText) {
    struct Case {
        int layout;
        bool withText;
        float leftIndent;
        const char* order;    // "dp": div then p; "pd": p then div; "d": the div alone
        float shapeAbove = 0; // how far the picture starts above the text
    } cases[] = {
        {0, true, 0, "pd"},  {0, true, 300, "dp"},   {1, false, 0, "d"},
        {0, false, 0, "pd"}, {1, true, 0, "dp", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "-l " << c.layout << " text " << c.withText << " indent " << c.leftIndent);
        setLayout(c.layout);
        JXDocxParagraph* p = c.withText
                                 ? paragraph(lines({line({run("words", 310, 360)})}), 0, 12, 0)
                                 : new JXDocxParagraph();
        p->pProperty.ind.left = c.leftIndent;
        JXDocxRunPath* shape =
            makeRect(20, p->contentFrame.origin.y - c.shapeAbove, 40, 40, filledWith(200, 0, 0), 7);
        p->insertFloatRunPict(shape);
        std::string out = htmlOf(p);
        size_t div = out.find("class=\"paragraph-pict\""), para = paragraphStart(out);
        ASSERT_NE(div, std::string::npos) << out;
        EXPECT_EQ(countOf(out, "class=\"shape\""), 1) << out;
        std::string order = c.order;
        if (order == "d") {
            EXPECT_EQ(para, std::string::npos) << out;
        } else if (order == "dp") {
            EXPECT_LT(div, para) << out;
        } else {
            EXPECT_LT(para, div) << out;
        }
        shape->release();
        p->release();
    }
}

// A contents line whose dots the page draws one by one, the gaps between them tabs: the page
// layout writes the leader as one element of the jump's width holding the dots, between the
// title and the number; text flow keeps them as they are. A run of dots and title together is
// one span already and stays so.
TEST_F(JXDocxParagraphHTMLTest, AContentsLineWritesItsLeaderAsOneElement) {
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        setLayout(layout);
        std::vector<JXDocxRunText*> runs{run("Getting started", 50, 150)};
        float x = 160;
        for (int i = 0; i < 30; i++, x += 7.5f)
            runs.push_back(run(".", x, x + 2.5f));
        runs.push_back(run("5", 420, 425));
        auto* l = new JXDocxRunTextLine();
        auto* array = new JXArray();
        for (JXDocxRunText* r : runs) {
            array->addObject(r);
            r->release();
        }
        l->setRunTextArray(array);
        array->release();
        JXDocxParagraph* p = paragraph(lines({l}), 0, 12, 0);
        std::string out = htmlOf(p);
        EXPECT_TRUE(has(out, "Getting started")) << out;
        if (layout == 0) {
            EXPECT_EQ(countOf(out, "class=\"tab leader\""), 1) << out;
            EXPECT_EQ(countOf(out, "class=\"tab\""), 0) << out;
            EXPECT_EQ(countOf(out, "<span"), 3) << out;
            // From the title's end to the number's start.
            EXPECT_TRUE(has(out, "jx-pdf-width=\"270.00px\"")) << out;
            // The dots as the page's text gives them, apart from the title and the number.
            size_t title = out.find("Getting started"), leader = out.find("tab leader"),
                   number = out.find(">5</span>");
            EXPECT_LT(title, leader) << out;
            EXPECT_LT(leader, number) << out;
            EXPECT_NE(number, std::string::npos) << out;
            size_t from = out.find('>', leader) + 1;
            std::string dots = out.substr(from, out.find("</span>", from) - from);
            EXPECT_EQ(countOf(dots, "."), 30) << dots;
            EXPECT_EQ(countOf(dots, ". ."), 15) << dots; // apart, as the gaps set them
            EXPECT_EQ(dots.front(), ' ') << dots;
            EXPECT_EQ(dots.back(), ' ') << dots;
            EXPECT_TRUE(has(out, "letter-spacing:")) << out;
        } else {
            EXPECT_FALSE(has(out, "tab leader")) << out;
        }
        p->release();
    }
    setLayout(0);
    JXDocxParagraph* p = paragraph(
        lines({line({run("Preface . . . . . . 8", 50, 300)})}), 0, 12, 0);
    std::string out = htmlOf(p);
    EXPECT_FALSE(has(out, "tab leader")) << out;
    EXPECT_TRUE(has(out, "Preface . . . . . . 8")) << out;
    p->release();
}
