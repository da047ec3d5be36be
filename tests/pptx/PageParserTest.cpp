// Pages of generated PDFs parsed into slides: page set-up, text boxes, freeforms and pictures.
#include "../pdf/support/PdfBuilder.h"
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxState.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "pdf/Page.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXFreeform.h"
#include "pptx/JXPPTXPage.h"
#include "pptx/JXPPTXShape.h"
#include "pptx/JXPPTXText.h"
#include "scan/PDXXObject.h"
#include "support/PptxTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

using namespace pptxtest;

namespace {

std::vector<JXPPTXTextbox*> textBoxes(JXPPTXPage* slide) {
    std::vector<JXPPTXTextbox*> out;
    for (JXPPTXShape* s : slide->shapes)
        if (auto* t = dynamic_cast<JXPPTXTextbox*>(s))
            out.push_back(t);
    return out;
}

template <class T> std::vector<T*> shapesOf(JXPPTXPage* slide) {
    std::vector<T*> out;
    for (JXPPTXShape* s : slide->shapes)
        if (auto* t = dynamic_cast<T*>(s))
            out.push_back(t);
    return out;
}

// The texts of a box's paragraphs that hold runs, each run's text joined.
std::vector<std::string> paragraphTexts(JXPPTXTextbox* box) {
    std::vector<std::string> out;
    for (JXPPTXParagraph* p : box->paragraphs) {
        if (p->runTexts.empty())
            continue;
        std::string t;
        for (JXPPTXRunText* r : p->runTexts)
            t += r->text ? r->text->UTF8String() : "";
        out.push_back(t);
    }
    return out;
}

} // namespace

TEST(PageParser, SlideSizeAndRotation) {
    struct Case {
        const char* mediaBox;
        const char* extra;
        float width, height;
        int angle;
    } cases[] = {
        {"[0 0 595 842]", "", 595, 842, 0},
        {"[0 0 2000 1000]", "", 1583, 791.5f, 0},
        {"[0 0 5 100]", "", 7, 140, 0},
        {"[0 0 612 792]", "/Rotate 90", 792, 612, 90},
        {"[0 0 612 792]", "/Rotate -90", 792, 612, 270},
        {"[0 0 612 792]", "/Rotate 540", 612, 792, 180},
        // a crop box reaching below the media box is cut to it
        {"[0 0 612 792]", "/CropBox [-20 -30 300 400]", 300, 400, 0},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.mediaBox = c.mediaBox;
        source.extra = c.extra;
        ParsedPage page(source);
        ASSERT_TRUE(page.converted) << c.mediaBox << c.extra;
        EXPECT_NEAR(page.parser->currentPageCropBox.size.width, c.width, 1e-3)
            << c.mediaBox << c.extra;
        EXPECT_NEAR(page.parser->currentPageCropBox.size.height, c.height, 1e-3)
            << c.mediaBox << c.extra;
        EXPECT_EQ(page.parser->currentPageRotationAngle, c.angle) << c.extra;
    }
}

TEST(PageParser, ContentLandsWhereThePageShowsIt) {
    // A 20 x 10 box at (110, 220) in page space, on pages cropped, scaled and turned. The
    // expected slide rectangles are where a viewer shows the box.
    struct Case {
        const char* mediaBox;
        const char* extra;
        JXRect slide;
    } cases[] = {
        {"[0 0 600 800]", "", {{110, 570}, {20, 10}}},
        {"[0 0 600 800]", "/CropBox [100 200 500 700]", {{10, 470}, {20, 10}}},
        {"[0 0 600 800]", "/Rotate 90", {{220, 110}, {10, 20}}},
        {"[0 0 600 800]", "/Rotate 180", {{470, 220}, {20, 10}}},
        {"[0 0 600 800]", "/Rotate 270", {{570, 470}, {10, 20}}},
        {"[0 0 600 800]", "/Rotate 90 /CropBox [100 200 500 700]", {{20, 10}, {10, 20}}},
        {"[0 0 3166 1000]", "", {{55, 385}, {10, 5}}},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.mediaBox = c.mediaBox;
        source.extra = c.extra;
        source.content = "1 0 0 rg 110 220 20 10 re f";
        ParsedPage page(source);
        auto shapes = shapesOf<JXPPTXFreeform>(page.slide());
        ASSERT_EQ(shapes.size(), 1u) << c.extra;
        JXRect r = shapes[0]->freeformInfo->displayRect();
        EXPECT_NEAR(r.origin.x, c.slide.origin.x, 0.01) << c.mediaBox << c.extra;
        EXPECT_NEAR(r.origin.y, c.slide.origin.y, 0.01) << c.mediaBox << c.extra;
        EXPECT_NEAR(r.size.width, c.slide.size.width, 0.01) << c.mediaBox << c.extra;
        EXPECT_NEAR(r.size.height, c.slide.size.height, 0.01) << c.mediaBox << c.extra;
    }
}

TEST(PageParser, TextInTwoSizesAndColours) {
    PageSource source;
    // Two lines of 12-point red Helvetica 14 points apart, then 18-point blue Times.
    source.content = "BT /F1 12 Tf 1 0 0 rg 100 700 Td (Hello World) Tj 0 -14 Td (second line) Tj "
                     "0 0 1 rg /F2 18 Tf 0 -20 Td (Big) Tj ET";
    ParsedPage page(source);
    auto boxes = textBoxes(page.slide());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(paragraphTexts(boxes[0]), (std::vector<std::string>{"Hello World", "second line"}));
    EXPECT_EQ(paragraphTexts(boxes[1]), (std::vector<std::string>{"Big"}));
    JXPPTXRunText* first = boxes[0]->paragraphs[1]->runTexts[0];
    EXPECT_FLOAT_EQ(first->rProperty.sz, 12);
    EXPECT_STREQ(first->rProperty.color, "FF0000");
    EXPECT_GE(boxes[0]->paragraphs[2]->pProperty.lnSpc, 14);
    JXPPTXRunText* big = boxes[1]->paragraphs[1]->runTexts[0];
    EXPECT_FLOAT_EQ(big->rProperty.sz, 18);
    EXPECT_STREQ(big->rProperty.color, "0000FF");
    EXPECT_TRUE(big->rProperty.b);
    // The box starts at the first glyph's ascent line, in slide space.
    EXPECT_NEAR(boxes[0]->textBoxInfo->x, 100, 0.01);
    EXPECT_NEAR(boxes[0]->textBoxInfo->y, 92 - 12 * 0.718, 1.5);
    // Ids follow the order of the shapes.
    EXPECT_EQ(boxes[0]->shapeId(), 2);
    EXPECT_EQ(boxes[1]->shapeId(), 3);
}

TEST(PageParser, GapsLinesAndTransparency) {
    struct Case {
        const char* content;
        std::vector<std::vector<std::string>> boxes;
    } cases[] = {
        // A gap of three and a half space widths (Helvetica's space is 0.278 em) gives three.
        {"BT /F1 10 Tf 100 700 Td (A) Tj 16.4 0 Td (B) Tj ET", {{"A   B"}}},
        // The same along turned lines, whose advance runs down, up or leftwards on the slide.
        {"BT /F1 10 Tf 0 -1 1 0 300 500 Tm (A) Tj 16.4 0 Td (B) Tj ET", {{"A   B"}}},
        {"BT /F1 10 Tf 0 1 -1 0 300 300 Tm (A) Tj 16.4 0 Td (B) Tj ET", {{"A   B"}}},
        {"BT /F1 10 Tf -1 0 0 -1 300 300 Tm (A) Tj 16.4 0 Td (B) Tj ET", {{"A   B"}}},
        // A line 40 points below a 12-point line opens a new box.
        {"BT /F1 12 Tf 100 700 Td (one) Tj 0 -40 Td (two) Tj ET", {{"one"}, {"two"}}},
        // Cells of a row drawn right to left keep their words, each in its own box.
        {"BT /F1 10 Tf 200 700 Td (right cell) Tj -100 0 Td (left cell) Tj ET",
         {{"right cell"}, {"left cell"}}},
        // A lone space opens no box.
        {"BT /F1 12 Tf 100 700 Td ( ) Tj ET", {}},
        // An upside-down line stays one run.
        {"BT /F1 12 Tf -1 0 0 -1 300 300 Tm (Upside down) Tj ET", {{"Upside down"}}},
        // A line turned by a quarter stays one box, its letters one run.
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Down) Tj ET", {{"Down"}}},
        // A turned line leaves its box at a gap the office suite's own space widths would
        // misplace.
        {"BT /F1 10 Tf 0 -1 1 0 300 500 Tm (A) Tj 60 0 Td (B) Tj ET", {{"A"}, {"B"}}},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.content = c.content;
        ParsedPage page(source);
        auto boxes = textBoxes(page.slide());
        std::vector<std::vector<std::string>> got;
        for (JXPPTXTextbox* b : boxes)
            got.push_back(paragraphTexts(b));
        EXPECT_EQ(got, c.boxes) << c.content;
    }
    // Sizes that would be written alike keep one run.
    PageSource noisy;
    noisy.content = "BT /F1 12 Tf 100 700 Td (A) Tj /F1 12.0004 Tf (B) Tj /F1 12.3 Tf (C) Tj ET";
    ParsedPage sizes(noisy);
    auto sized = textBoxes(sizes.slide());
    ASSERT_EQ(sized.size(), 1u);
    ASSERT_EQ(sized[0]->paragraphs[1]->runTexts.size(), 2u);
    EXPECT_STREQ(sized[0]->paragraphs[1]->runTexts[0]->text->UTF8String(), "AB");

    PageSource faint;
    faint.resources = "/ExtGState << /G1 << /ca 0.1 >> >>";
    faint.content = "/G1 gs BT /F1 12 Tf 100 700 Td (faint) Tj ET";
    ParsedPage page(faint);
    auto boxes = textBoxes(page.slide());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0]->paragraphs[1]->runTexts[0]->rProperty.color, "E6E6E6");
}

// Letters of a slanted face set one by one: the gap a slanted letter leaves before a letter of
// its face, up to 0.165 em and under two thirds of the face's word space (not the narrowest
// glyph's width), is no word gap; a wider one and an upright letter's gap are.
TEST(PageParser, SlantedLettersSetOneByOne) {
    struct Case {
        const char* face;
        int afterP;
        const char* text;
    } cases[] = {
        {"F3", 138, "and POS(w"},
        {"F3", 160, "and POS(w"},
        {"F3", 170, "and P OS(w"},
        {"F4", 138, "and P OS(w"},
        // Helvetica's i is narrower than its space: the gap before it is still measured by
        // the space.
        {"F5", 160, "and first(w"},
    };
    // Italic words set whole keep their gaps: no letter before them was set on its own.
    PageSource words;
    words.fonts = "/F3 6 0 R";
    words.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>"};
    words.content = "BT /F3 10.9 Tf 100 700 Td [(This)-130(is)-130(an)-130(italic)] TJ ET";
    ParsedPage italic(words);
    auto lines = textBoxes(italic.slide());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(paragraphTexts(lines[0]), (std::vector<std::string>{"This is an italic"}));
    for (const Case& c : cases) {
        PageSource source;
        source.fonts = "/F3 6 0 R /F4 7 0 R /F5 8 0 R";
        source.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Italic >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Oblique >>"};
        std::string gap = "-" + std::to_string(c.afterP);
        std::string word = strcmp(c.face, "F5") == 0
                               ? "(f)" + gap + "(i)" + gap + "(r)" + gap + "(s)" + gap + "(t)"
                               : "(P)" + gap + "(O)-28(S)-57";
        source.content = std::string("BT /F4 10.9 Tf 100 700 Td [(and)-340] TJ /") + c.face +
                         " 10.9 Tf [" + word + "] TJ /F4 10.9 Tf [(\\(w)] TJ ET";
        ParsedPage page(source);
        auto boxes = textBoxes(page.slide());
        ASSERT_EQ(boxes.size(), 1u) << c.afterP;
        EXPECT_EQ(paragraphTexts(boxes[0]), (std::vector<std::string>{c.text})) << c.afterP;
    }
}

// Hangul vowel and final jamo drawn without an advance stay with their consonant, composed
// into the syllable where Unicode composes them, kept as jamo where none holds them.
TEST(PageParser, HangulJamoJoinTheirConsonant) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 beginbfrange <1100> <11FF> <1100> endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    PageSource source;
    source.fonts = "/F3 6 0 R";
    source.objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Batang /Encoding /Identity-H "
        "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Batang /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 /W [4448 4607 0] >>",
        "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
            "\nendstream"};
    // ᄀ ᅡ ᆨ, a word gap, ᄅ ᆞ ᆷ.
    source.content = "BT /F3 12 Tf 100 700 Td [<1100116111A8> -300 <1105119E11B7>] TJ ET";
    ParsedPage page(source);
    auto boxes = textBoxes(page.slide());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(paragraphTexts(boxes[0]), (std::vector<std::string>{"\uAC01 \u1105\u119E\u11B7"}));
}

TEST(PageParser, RaisedSmallRunsAreSuperscripts) {
    struct Case {
        const char* name;
        const char* content;
        float size;   // the mark's written size
        int baseline; // its shift, thousandths of a percent
    } cases[] = {
        // An author's mark set by its own matrix, 3 points above the line: 30 % of 10 points.
        {"placed above", "BT /F1 10 Tf 100 700 Td (Smith) Tj /F1 6 Tf 24 3 Td (*) Tj ET", 10,
         30000},
        {"lifted by the text rise", "BT /F1 10 Tf 100 700 Td (Smith) Tj /F1 6 Tf 3 Ts (*) Tj ET",
         10, 30000},
        {"a note's number before its text",
         "BT /F1 6 Tf 100 703 Td (1) Tj /F1 10 Tf 4 -3 Td (Note) Tj ET", 10, 30000},
        {"lowered", "BT /F1 10 Tf 100 700 Td (H) Tj /F1 6 Tf 7.2 -2 Td (2) Tj ET", 10, -20000},
        {"too small to be set at the line's size",
         "BT /F1 10 Tf 100 700 Td (Smith) Tj /F1 4 Tf 2 Ts (*) Tj ET", 4, 50000},
        // Neither smaller and raised nor only raised is a script.
        {"small on the line", "BT /F1 10 Tf 100 700 Td (Smith) Tj /F1 6 Tf (*) Tj ET", 6, 0},
        {"raised at its size", "BT /F1 10 Tf 100 700 Td (Smith) Tj 3 Ts (*) Tj ET", 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageSource source;
        source.content = c.content;
        ParsedPage page(source);
        auto boxes = textBoxes(page.slide());
        ASSERT_EQ(boxes.size(), 1u);
        JXPPTXRunText* mark = nullptr;
        for (JXPPTXParagraph* p : boxes[0]->paragraphs)
            for (JXPPTXRunText* r : p->runTexts) {
                std::string t = r->text ? r->text->UTF8String() : "";
                if (t.find_first_of("*12") != std::string::npos)
                    mark = r;
            }
        ASSERT_NE(mark, nullptr);
        EXPECT_FLOAT_EQ(mark->rProperty.sz, c.size);
        EXPECT_EQ(mark->rProperty.baseline, c.baseline);
    }
    PageSource source;
    source.content = cases[0].content;
    ParsedPage page(source);
    EXPECT_NE(page.slideXml().find("baseline=\"30000\""), std::string::npos);
}

TEST(PageParser, BoxesHoldTheirLineAsReadersSetIt) {
    // Squeezed glyphs (Tz 25) are set at their full width by a reader: a box as long as the
    // page's glyphs would wrap its line (a turned one across the page). Helvetica's "Sideways"
    // is 4.279 em.
    const float full = 12 * 4.279f;
    struct Case {
        const char* content;
        float along; // the box's extent along the line, at least
    } cases[] = {
        {"BT /F1 12 Tf 25 Tz 0 -1 1 0 300 500 Tm (Sideways) Tj ET", full},
        {"BT /F1 12 Tf 25 Tz 0 1 -1 0 300 300 Tm (Sideways) Tj ET", full},
        {"BT /F1 12 Tf 25 Tz -1 0 0 -1 300 500 Tm (Sideways) Tj ET", full},
        // An upright box too: a narrower one would wrap the line over the lines below.
        {"BT /F1 12 Tf 25 Tz 100 500 Td (Sideways) Tj ET", full},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.content = c.content;
        ParsedPage page(source);
        auto boxes = textBoxes(page.slide());
        ASSERT_EQ(boxes.size(), 1u) << c.content;
        JXPPTXTextBoxInfo* info = boxes[0]->textBoxInfo;
        float along = (info->rotation == 90 || info->rotation == 270) ? info->height : info->width;
        EXPECT_GE(along, c.along) << c.content;
    }
}

TEST(PageParser, SpacingIsNoPartOfTheGlyph) {
    std::string widths;
    for (int i = 65; i <= 122; ++i)
        widths += "500 ";
    // Gaps count from the end of a glyph's own width: character and word spacing move the pen
    // on, but a reader sees the space they leave.
    struct Case {
        const char* content;
        std::vector<std::vector<std::string>> boxes;
    } cases[] = {
        // Three table cells set as one TJ: a large character spacing throws every glyph into
        // the next cell and each adjustment pulls the pen back into the cell it left.
        {"BT /F1 1 Tf 4.1107 Tc 5.76 0 0 5.76 100 700 Tm [ (02) 4125 (,) 4098 (2) 4125 (4) 4125 "
         "(81) 4125 (,) 4098 (1) 4125 (3) 4125 (5) ] TJ ET",
         {{"0"}, {"2,248"}, {"1,135"}}},
        // Two cells two glyphs apart: not one number.
        {"BT /F1 10 Tf 20 Tc 100 700 Td (01) Tj ET", {{"0"}, {"1"}}},
        // Spacing below a space width keeps the word; above it, the letters stand apart.
        {"BT /F1 10 Tf 1 Tc 100 700 Td (Hello) Tj ET", {{"Hello"}}},
        {"BT /F1 10 Tf 3 Tc 100 700 Td (Hello) Tj ET", {{"H e l l o"}}},
        // Tight negative spacing measures from the pen, as before.
        {"BT /F1 10 Tf -1 Tc 100 700 Td (Hello) Tj ET", {{"Hello"}}},
        // Word spacing widens the gap after a space glyph only.
        {"BT /F1 10 Tf 3 Tw 100 700 Td (ab cd) Tj ET", {{"ab  cd"}}},
        // A narrow font without a space glyph: the blank width is its narrowest glyph so far (0.5
        // em
        // for "r"), and word gaps of 0.33 em set by TJ are still spaces.
        {"BT /F3 10 Tf 100 700 Td [(Your) -330 (Name) -330 (is) -330 (here)] TJ ET",
         {{"Your Name is here"}}},
        // Kerning-sized gaps in the same font glue no spaces in.
        {"BT /F3 10 Tf 100 700 Td [(W) -40 (ord)] TJ ET", {{"Word"}}},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.content = c.content;
        // F3: every glyph 0.5 em wide, and no width for the space (code 32).
        source.fonts = "/F3 6 0 R";
        source.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Narrow /FirstChar 65 "
                          "/LastChar 122 /Widths [" +
                          widths + "] >>"};
        ParsedPage page(source);
        std::vector<std::vector<std::string>> got;
        for (JXPPTXTextbox* b : textBoxes(page.slide()))
            got.push_back(paragraphTexts(b));
        EXPECT_EQ(got, c.boxes) << c.content;
    }
}

TEST(PageParser, PathsBecomeFreeforms) {
    PageSource source;
    // A stroked line, then text, then a filled and stroked dashed rectangle drawn at twice the
    // scale, then a rectangle off the slide and a lone point.
    source.content = "1 w 100 100 m 300 100 l S "
                     "BT /F1 12 Tf 100 600 Td (label) Tj ET "
                     "q 2 0 0 2 0 0 cm [3 2] 0 d 0 1 0 rg 50 50 100 50 re B Q "
                     "-50 -50 40 40 re f 5 5 m S";
    ParsedPage page(source);
    JXPPTXPage* slide = page.slide();
    ASSERT_EQ(slide->shapes.size(), 3u);
    auto* line = dynamic_cast<JXPPTXFreeform*>(slide->shapes[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->freeformInfo->displayRect().size.height, 1, 1e-3);
    EXPECT_FALSE(line->freeformInfo->hasFill);
    // The text box closed before the rectangle came, so it keeps the lower id.
    ASSERT_NE(dynamic_cast<JXPPTXTextbox*>(slide->shapes[1]), nullptr);
    auto* rect = dynamic_cast<JXPPTXFreeform*>(slide->shapes[2]);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->shapeId(), 4);
    EXPECT_TRUE(rect->freeformInfo->hasFill && rect->freeformInfo->hasStroke);
    EXPECT_EQ(rect->freeformInfo->strokeDashPattern, (std::vector<double>{6, 4}));
    EXPECT_NEAR(rect->freeformInfo->displayRect().size.width, 200, 0.01);
}

TEST(PageParser, DashFollowsTheWholeTransform) {
    // A quarter turn keeps the dash lengths; only the scale changes them.
    struct Case {
        const char* cm;
        std::vector<double> dash;
    } cases[] = {
        {"0 1 -1 0 400 100 cm", {3, 2}},
        {"0 3 -3 0 400 100 cm", {9, 6}},
        {"1 0 0 1 0 0 cm", {3, 2}},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.content = std::string("q ") + c.cm + " [3 2] 0 d 0 0 m 50 0 l S Q";
        ParsedPage page(source);
        auto shapes = shapesOf<JXPPTXFreeform>(page.slide());
        ASSERT_EQ(shapes.size(), 1u) << c.cm;
        const auto& got = shapes[0]->freeformInfo->strokeDashPattern;
        ASSERT_EQ(got.size(), c.dash.size()) << c.cm;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.dash[i], 1e-4) << c.cm;
    }
}

TEST(PageParser, ClippedRectangles) {
    // A rounded rectangle 100 100 200 100 with corners of radius 10, as a clip.
    const std::string rounded =
        "110 100 m 290 100 l 296 100 300 104 300 110 c 300 190 l 300 196 296 200 290 200 c "
        "110 200 l 104 200 100 196 100 190 c 100 110 l 100 104 104 100 110 100 c h ";
    struct Case {
        std::string content;
        size_t shapes;
        float width;
        bool curved;
        size_t pictures = 0;
    } cases[] = {
        // the clip covers the left half: the rectangle is cut to it
        {"100 100 100 100 re W n 100 100 200 100 re f", 1, 100, false},
        // the clip holds all of it: unchanged
        {"0 0 600 600 re W n 100 100 200 100 re f", 1, 200, false},
        // wholly outside the clip: nothing
        {"400 400 50 50 re W n 100 100 200 100 re f", 0, 0, false},
        // a rounded clip of the rectangle's bounds: the shape takes the rounded outline
        {rounded + "W n 100 100 200 100 re f", 1, 200, true},
        // the same clip with the even-odd rule is not taken over: the rectangle is drawn
        // through it into a picture
        {rounded + "W* n 100 100 200 100 re f", 0, 0, false, 1},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.content = c.content;
        ParsedPage page(source);
        auto shapes = shapesOf<JXPPTXFreeform>(page.slide());
        ASSERT_EQ(shapes.size(), c.shapes) << c.content;
        EXPECT_EQ(shapesOf<JXPPTXPicture>(page.slide()).size(), c.pictures) << c.content;
        if (c.shapes) {
            EXPECT_NEAR(shapes[0]->freeformInfo->displayRect().size.width, c.width, 0.01);
            EXPECT_EQ(shapes[0]->path->isHasCurve(), c.curved) << c.content;
        }
    }
}

namespace {

// A 2 x 2 RGB image with a 2 x 2 grey soft mask, drawn as /Im1 from object 7 (mask 6).
PageSource maskedImagePage(const std::string& drawing) {
    PageSource source;
    source.objects = {
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 4 >>\nstream\n\x00\x80\xc0\xff\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /SMask 6 0 R /Length 12 >>\nstream\n"
        "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff\nendstream",
    };
    source.resources = "/XObject << /Im1 7 0 R >> /Shading << /Sh1 << /ShadingType 2 "
                       "/ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                       "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> "
                       "/Pattern << /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
                       "/DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
                       "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>";
    source.content = drawing;
    return source;
}

} // namespace

TEST(PageParser, ImagesAndShadingsBecomePictures) {
    struct Case {
        const char* content;
        size_t pictures;
    } cases[] = {
        {"q 200 0 0 100 50 50 cm /Im1 Do Q", 1},
        // wholly left of the slide
        {"q 200 0 0 100 -400 50 cm /Im1 Do Q", 0},
        // a shading fill under a clip, and one without a clip
        {"q 100 100 200 100 re W n /Sh1 sh Q", 1},
        {"/Sh1 sh", 0},
        // under a transform without an inverse nothing is drawn and nothing fails
        {"q 100 100 200 100 re W n 1 0 0 0 0 0 cm /Sh1 sh Q", 0},
        // a path painted with an axial shading pattern
        {"/Pattern cs /P1 scn 100 100 200 100 re f", 1},
    };
    for (const Case& c : cases) {
        ParsedPage page(maskedImagePage(c.content));
        ASSERT_TRUE(page.converted) << c.content;
        auto pictures = shapesOf<JXPPTXPicture>(page.slide());
        ASSERT_EQ(pictures.size(), c.pictures) << c.content;
        for (JXPPTXPicture* p : pictures) {
            ASSERT_NE(p->relationshipID, nullptr);
            EXPECT_EQ(std::string(p->relationshipID->UTF8String()).rfind("rId_", 0), 0u);
            EXPECT_FLOAT_EQ(p->imageInfo->alpha, 1);
        }
    }
    // The masked image is placed where it is drawn and keeps its transparency in a PNG.
    ParsedPage page(maskedImagePage("q 200 0 0 100 50 50 cm /Im1 Do Q"));
    auto pictures = shapesOf<JXPPTXPicture>(page.slide());
    ASSERT_EQ(pictures.size(), 1u);
    JXRect r = pictures[0]->imageInfo->displayRect();
    EXPECT_NEAR(r.origin.x, 50, 0.01);
    EXPECT_NEAR(r.origin.y, 792 - 150, 0.01);
    EXPECT_NEAR(r.size.width, 200, 0.01);
    std::string header = readFile(pictures[0]->imagePath->UTF8String()).substr(0, 8);
    EXPECT_EQ(header, "\x89PNG\r\n\x1a\n");
    std::string xml = page.slideXml();
    EXPECT_NE(xml.find("<p:pic>"), std::string::npos);
}

// A radial gradient becomes a picture in its own colours: red at the centre, blue at the
// rim, nothing beyond it.
TEST(PageParser, RadialShadingKeepsItsColours) {
    PageSource source;
    source.resources = "/Shading << /Rad << /ShadingType 3 /ColorSpace /DeviceRGB "
                       "/Coords [300 400 0 300 400 200] /Function << /FunctionType 2 "
                       "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    source.content = "q 100 200 400 400 re W n /Rad sh Q";
    ParsedPage page(source);
    ASSERT_TRUE(page.converted);
    auto pictures = shapesOf<JXPPTXPicture>(page.slide());
    ASSERT_EQ(pictures.size(), 1u);
    agg::rendering_buffer image;
    ASSERT_TRUE(agg_load_image_rgba32(pictures[0]->imagePath->UTF8String(), image, 0));
    auto at = [&](float fx, float fy) {
        return image.row_ptr((int)(fy * (image.height() - 1))) +
               4 * (int)(fx * (image.width() - 1));
    };
    const unsigned char* centre = at(0.5f, 0.5f);
    EXPECT_GT(centre[0], 230);
    EXPECT_LT(centre[2], 25);
    EXPECT_EQ(centre[3], 255);
    const unsigned char* rim = at(0.975f, 0.5f);
    EXPECT_GT(rim[2], 200);
    EXPECT_LT(rim[0], 55);
    EXPECT_EQ(at(0.02f, 0.02f)[3], 0);
    free(image.buf());
}

TEST(PageParser, SoftMaskImagesWaitForTheNextImage) {
    // Images drawn under a soft mask are held back; the next ordinary image takes the latest.
    PageSource empty;
    ParsedPage page(empty);
    ASSERT_TRUE(page.converted);
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::vector<PDXXObjectImage*> images;
    for (const char* name : {"mask1", "mask2", "photo"}) {
        std::string file = page.dir->path + "/" + name + ".png";
        ASSERT_EQ(png_utils_save_buffer_to_png(file.c_str(), pixels, 2, 2, 2), 1);
        auto* image = new PDXXObjectImage();
        auto* path = new JXString(-1L, file.c_str());
        image->setFilePath(path);
        path->release();
        image->setName(name);
        images.push_back(image);
    }
    PDFRectangle box(0, 0, 612, 792);
    GfxState state(72, 72, &box, 0, 0);
    state.setCTM(100, 0, 0, 100, 50, 50);
    state.inSoftMask = 1;
    page.parser->PDXScannerDelegate_didScanImage(nullptr, &state, images[0]);
    page.parser->PDXScannerDelegate_didScanImage(nullptr, &state, images[1]);
    JXPPTXPage* slide = page.slide();
    EXPECT_TRUE(slide->shapes.empty());
    ASSERT_EQ(slide->softMaskPictures.size(), 2u);
    state.inSoftMask = 0;
    page.parser->PDXScannerDelegate_didScanImage(nullptr, &state, images[2]);
    ASSERT_EQ(slide->shapes.size(), 1u);
    ASSERT_EQ(slide->softMaskPictures.size(), 1u);
    EXPECT_NE(std::string(slide->softMaskPictures[0]->imagePath->UTF8String()).find("mask1"),
              std::string::npos);
    auto* picture = dynamic_cast<JXPPTXPicture*>(slide->shapes[0]);
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(picture->relationshipID, nullptr);
    for (PDXXObjectImage* i : images)
        i->release();
}

namespace {

// A CID font of the collection, not embedded, with a descriptor of the name.
std::vector<std::string> cidFontObjects(const std::string& name, const std::string& ordering,
                                        const std::string& cmap) {
    return {"<< /Type /Font /Subtype /Type0 /BaseFont /" + name + "-" + cmap + " /Encoding /" +
                cmap + " /DescendantFonts [7 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + name +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
                ") /Supplement 5 >> /FontDescriptor 8 0 R /DW 1000 >>",
            "<< /Type /FontDescriptor /FontName /" + name +
                " /Flags 4 /FontBBox [-100 -200 1100 900] /ItalicAngle 0 /Ascent 880 /Descent "
                "-120 /CapHeight 700 /StemV 80 >>"};
}

std::string utf16Hex(const std::u16string& text) {
    std::string hex = "<";
    char digits[8];
    for (char16_t c : text) {
        snprintf(digits, sizeof digits, "%04X", (unsigned)c);
        hex += digits;
    }
    return hex + ">";
}

} // namespace

TEST(PageParser, EastAsianRunsNameAFaceOfTheirScript) {
    // The a:ea typeface does not depend on the converting machine: the Windows face the font
    // names, else the face Word's platforms install for its script and kind where readers
    // lacking it keep the kind, never a name only the PDF knows; the Latin letters of the font
    // are set in the face they are measured in.
    struct Case {
        const char* font;
        const char* ordering;
        const char* cmap;
        std::u16string text;
        const char* face;
        const char* latin;
        bool bold;
    } cases[] = {
        // Hiragino's weight W6 is its bold; a Traditional Chinese face would draw other forms.
        {"HiraKakuPro-W6", "Japan1", "UniJIS-UTF16-H", u"日本語の太字", "Yu Gothic",
         "Noto Sans CJK JP", true},
        {"HiraKakuPro-W3", "Japan1", "UniJIS-UTF16-H", u"普通の文字", "Yu Gothic",
         "Noto Sans CJK JP", false},
        {"HiraMinPro-W3", "Japan1", "UniJIS-UTF16-H", u"明朝の文字", "ＭＳ 明朝",
         "Noto Serif CJK JP", false},
        {"STSong-Light", "GB1", "UniGB-UTF16-H", u"中文字体", "SimSun", "Noto Serif CJK SC", false},
        {"SimSun", "GB1", "UniGB-UTF16-H", u"中文字体", "SimSun", "SimSun", false},
        {"MS-Gothic", "Japan1", "UniJIS-UTF16-H", u"日本語", "MS Gothic", "MS Gothic", false},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.fonts = "/F3 6 0 R";
        source.objects = cidFontObjects(c.font, c.ordering, c.cmap);
        source.content = "BT /F3 24 Tf 72 650 Td " + utf16Hex(c.text) + " Tj ET";
        ParsedPage page(source);
        std::string xml = page.slideXml();
        size_t run = xml.find("<a:rPr");
        ASSERT_NE(run, std::string::npos) << c.font;
        EXPECT_EQ(attrAfter(xml, run, "b"), c.bold ? "1" : "0") << c.font;
        size_t ea = xml.find("<a:ea ", run);
        ASSERT_NE(ea, std::string::npos) << c.font;
        EXPECT_EQ(attrAfter(xml, ea, "typeface"), c.face) << c.font;
        EXPECT_EQ(attrAfter(xml, xml.find("<a:latin", run), "typeface"), c.latin) << c.font;
        // The schema's order: latin, ea, cs.
        EXPECT_LT(xml.find("<a:latin", run), ea);
        EXPECT_LT(ea, xml.find("<a:cs", run));
    }
    // Latin text names no East Asian face.
    PageSource latin;
    latin.content = "BT /F1 12 Tf 72 650 Td (Latin) Tj ET";
    ParsedPage page(latin);
    EXPECT_EQ(count(page.slideXml(), "<a:ea "), 0);
}

TEST(PageParser, BoxHoldsItsLineInTheReadersFace) {
    // A TeX typewriter face, 0.525 em a glyph, written as Courier New, whose glyphs are 0.6 em:
    // the box must hold the line as the reader sets it, or the line wraps over the next.
    JXString* courier = new JXString(-1L, "Courier New");
    bool measurable = JXPDFFontUtilities::SystemFont_IsFontNameExist(courier, true) ||
                      JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(courier);
    courier->release();
    if (!measurable)
        GTEST_SKIP() << "no face metric-compatible with Courier New is installed";
    std::string widths;
    for (int i = 32; i <= 126; ++i)
        widths += "525 ";
    const std::string mail = "bob.longname-team@mozilla.com";
    PageSource source;
    source.fonts = "/F3 6 0 R";
    source.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /CMTT10 /FirstChar 32 /LastChar "
                      "126 /Widths [" +
                          widths + "] /FontDescriptor 7 0 R >>",
                      "<< /Type /FontDescriptor /FontName /CMTT10 /Flags 1 /FontBBox [-4 -233 537 "
                      "696] /ItalicAngle 0 /Ascent 611 /Descent -222 /CapHeight 611 /StemV 69 >>"};
    source.content = "BT /F3 9 Tf 200 600 Td (" + mail + ") Tj ET";
    ParsedPage page(source);
    auto boxes = textBoxes(page.slide());
    ASSERT_EQ(boxes.size(), 1u);
    JXPPTXRunText* run = boxes[0]->paragraphs[1]->runTexts[0];
    EXPECT_STREQ(run->rProperty.latin.typeface, "Courier New");
    EXPECT_GE(boxes[0]->textBoxInfo->width, mail.size() * 0.6f * 9 - 0.5f);
}

TEST(PageParser, RightToLeftLinesEndWhereThePageEndsThem) {
    // Hebrew from Helvetica's A B C D (2.778 em) squeezed to a quarter: a reader sets the line
    // wider than the page draws it, and a right-aligned line must still end where the page
    // line ends, its start (the drawn right end) in reading order. Each case: the matrix and
    // where the line's drawn right end lies on the slide along the line (x upright and upside
    // down, y turned by a quarter); the far end of the box's reading frame must lie there.
    const float drawn = 12 * 2.778f * 0.25f;
    struct Case {
        const char* matrix;
        int rotation;
        float end;
    } cases[] = {
        {"1 0 0 1 100 500", 0, 100 + drawn},
        {"0 -1 1 0 300 500", 90, 792 - 500 + drawn},
        {"-1 0 0 -1 300 500", 180, 300 - drawn},
        {"0 1 -1 0 300 300", 270, 792 - 300 - drawn},
    };
    for (const Case& c : cases) {
        PageSource source;
        source.fonts = "/F3 6 0 R";
        source.objects = {
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
            PdfBuilder::streamText(
                "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 "
                    "begincodespacerange <00> <FF> endcodespacerange 4 beginbfchar <41> <05E9> "
                    "<42> <05DC> <43> <05D5> <44> <05DD> endbfchar endcmap CMapName currentdict "
                    "/CMap defineresource pop end end")};
        source.content = std::string("BT /F3 12 Tf 25 Tz ") + c.matrix + " Tm (DCBA) Tj ET";
        ParsedPage page(source);
        auto boxes = textBoxes(page.slide());
        ASSERT_EQ(boxes.size(), 1u) << c.matrix;
        JXPPTXTextBoxInfo* info = boxes[0]->textBoxInfo;
        ASSERT_EQ(info->rotation, c.rotation);
        EXPECT_TRUE(boxes[0]->paragraphs[1]->isRightToLeft());
        float along = c.rotation == 90 || c.rotation == 270 ? info->height : info->width;
        EXPECT_GT(along, drawn + 1) << c.matrix;
        float end = c.rotation == 0     ? info->x + info->width
                    : c.rotation == 90  ? info->y + info->height
                    : c.rotation == 180 ? info->x - info->width
                                        : info->y - info->height;
        EXPECT_NEAR(end, c.end, 0.05) << c.matrix;
    }
}

// A bitmap font's glyph that has no text is drawn as a picture within its line, and the line's
// text goes on in the same box: a page set in such a font no longer becomes a box for every word.
TEST(PageParser, AGlyphPictureKeepsItsLineInOneBox) {
    PageSource source;
    source.fonts = "/F3 6 0 R";
    const std::string glyph = "600 0 0 0 500 700 d1 q 500 0 0 700 0 0 cm BI /IM true /W 2 /H 2 "
                              "/BPC 1 /D [1 0] ID \xc0\xc0 EI Q";
    // Codes 1 (a name that gives no text) and 65 (A), 600 units wide; none between.
    std::string widths = "600 ";
    for (int code = 2; code < 65; ++code)
        widths += "0 ";
    source.objects = {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 7 0 R /uni0001x 8 0 R >> /Encoding << /Type /Encoding /Differences "
        "[1 /uni0001x 65 /A] >> /FirstChar 1 /LastChar 65 /Widths [" +
            widths + "600] /Resources << >> >>",
        PdfBuilder::streamText("", glyph), PdfBuilder::streamText("", glyph)};
    source.content = "BT /F3 12 Tf 72 700 Td <4141410141414101414141> Tj ET";
    ParsedPage page(source);
    EXPECT_EQ(shapesOf<JXPPTXPicture>(page.slide()).size(), 2u);
    auto boxes = textBoxes(page.slide());
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_FALSE(paragraphTexts(boxes[0]).empty());
    EXPECT_EQ(paragraphTexts(boxes[0])[0].substr(0, 3), "AAA");
}

// A slide's freeforms of more points than the office suite opens in good time become one
// picture; just under the bound they stay shapes.
TEST(PageParser, ASlideOfManyPointsGetsItsDrawingAsOnePicture) {
    for (int segments : {3400, 4100}) {
        PageSource source;
        for (int path = 0; path < 2; ++path) {
            source.content += "1 w 50 " + std::to_string(100 + path * 300) + " m ";
            for (int i = 1; i <= segments; ++i)
                source.content += std::to_string(50 + (i % 500)) + " " +
                                  std::to_string(100 + path * 300 + (i % 7) * 20) + " l ";
            source.content += "S ";
        }
        ParsedPage page(source);
        size_t freeforms = shapesOf<JXPPTXFreeform>(page.slide()).size();
        size_t pictures = shapesOf<JXPPTXPicture>(page.slide()).size();
        if (segments < 4000) {
            EXPECT_EQ(freeforms, 2u);
            EXPECT_EQ(pictures, 0u);
        } else {
            EXPECT_EQ(freeforms, 0u);
            EXPECT_EQ(pictures, 1u);
        }
    }
}

namespace {

// A page in F3, a composite font whose two-byte codes are the Unicode values of Arabic and
// Hebrew letters, Latin letters and digits and the blank, every glyph half an em wide but
// the vowel marks and superscript alef, which do not advance; F4 is F3 with digits 0.556 em
// wide, as many faces draw them.
PageSource rightToLeftPage(const std::string& content) {
    const std::string toUnicode =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "4 beginbfrange <0020> <0020> <0020> <0030> <007A> <0030> <0500> <05FF> <0500> "
        "<0600> <06FF> <0600> "
        "endbfrange\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    PageSource source;
    source.fonts = "/F3 6 0 R /F4 9 0 R";
    source.objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /Identity-H "
        "/DescendantFonts [7 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1456 1474 0 "
        "1611 1618 0 1648 [0]] >>",
        "<< /Length " + std::to_string(toUnicode.size()) + " >>\nstream\n" + toUnicode +
            "\nendstream",
        "<< /Type /Font /Subtype /Type0 /BaseFont /ArialUnicodeMS /Encoding /Identity-H "
        "/DescendantFonts [10 0 R] /ToUnicode 8 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ArialUnicodeMS /CIDSystemInfo "
        "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [48 57 556 "
        "1456 1474 0 1611 1618 0 1648 [0]] >>"};
    source.content = content;
    return source;
}

std::vector<uint32_t> codePoints(const std::string& utf8) {
    std::vector<uint32_t> cps;
    for (const char* p = utf8.c_str(); *p != '\0';)
        cps.push_back(jx_decode_utf8(&p));
    return cps;
}

std::string hexCode(uint32_t cp) {
    char code[8];
    snprintf(code, sizeof code, "<%04X>", (unsigned)cp);
    return code;
}

// The texts of the slide's boxes as written, each box's runs joined.
std::vector<std::string> writtenBoxTexts(ParsedPage& page) {
    std::string xml = page.slideXml();
    std::vector<std::string> boxes;
    for (size_t at = xml.find("<p:sp>"); at != std::string::npos; at = xml.find("<p:sp>", at + 1)) {
        size_t end = xml.find("</p:sp>", at);
        std::string text;
        for (size_t t = xml.find("<a:t>", at); t != std::string::npos && t < end;
             t = xml.find("<a:t>", t + 1))
            text += xml.substr(t + 5, xml.find("</a:t>", t) - t - 5);
        if (!text.empty())
            boxes.push_back(text);
    }
    return boxes;
}

const std::string kBaba = "\xD8\xA8\xD8\xA7\xD8\xA8\xD8\xA7";   // بابا
const std::string kWalad = "\xD9\x88\xD9\x84\xD8\xAF";          // ولد
const std::string kKitab = "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8";  // كتاب
const std::string kShalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // שלום
const std::string kOlam = "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";   // עולם
const std::string kTov = "\xD7\x98\xD7\x95\xD7\x91";            // טוב
// Words of letters that join none after them.
const std::string kDar = "\xD8\xAF\xD8\xA7\xD8\xB1";  // دار
const std::string kZad = "\xD8\xB2\xD8\xA7\xD8\xAF";  // زاد
const std::string kWard = "\xD9\x88\xD8\xB1\xD8\xAF"; // ورد

} // namespace

// Right-to-left text set glyph by glyph from the right, each glyph its own string: the glyphs
// make one box, in reading order, their word gaps read from the gaps left or the blanks drawn.
// The Latin words and digits among them, drawn from the right too, join the line as its words.
TEST(PageParser, RightToLeftGlyphsDrawnFromTheRight) {
    struct Case {
        std::vector<std::string> words; // from the right
        bool blank;       // a blank glyph drawn between the words, else a gap of a quarter em
        std::string text; // empty: the words in drawing order
    } cases[] = {
        {{kBaba, kWalad, kKitab}, false, ""},
        {{kShalom, kOlam}, true, ""},
        {{kShalom, "ABC", kOlam, kTov}, false, ""},
        {{kShalom, "ABC", kOlam, kTov}, true, ""},
        {{kShalom, kOlam, "2024", kTov}, true, ""},
        // Beside each other they read left to right, as one run.
        {{kShalom, "123", "AB", kOlam, kTov}, false, kShalom + " AB 123 " + kOlam + " " + kTov},
        // A line whose first words from the right are Latin or digits.
        {{"2024", kShalom, kOlam, kTov}, true, ""},
        // Numbers apart read from the right among themselves, each from the left.
        {{kShalom, "12", "34"}, true, ""},
        {{kShalom, "12", "34"}, false, ""},
        {{kShalom, "4", "5", "7"}, true, ""},
    };
    for (const Case& c : cases) {
        std::string content = "BT /F3 12 Tf\n", expected;
        float x = 400;
        for (size_t i = 0; i < c.words.size(); i++) {
            if (i > 0) {
                x -= c.blank ? 6 : 3;
                if (c.blank)
                    content += "1 0 0 1 " + std::to_string(x) + " 700 Tm <0020> Tj\n";
            }
            std::vector<uint32_t> cps = codePoints(c.words[i]);
            if (cps[0] < 0x80)
                std::reverse(cps.begin(), cps.end());
            for (uint32_t cp : cps) {
                x -= 6;
                content += "1 0 0 1 " + std::to_string(x) + " 700 Tm " + hexCode(cp) + " Tj\n";
            }
            expected += (i > 0 ? " " : "") + c.words[i];
        }
        ParsedPage page(rightToLeftPage(content + "ET"));
        EXPECT_EQ(writtenBoxTexts(page),
                  std::vector<std::string>{c.text.empty() ? expected : c.text})
            << content;
    }
    // A Latin string drawn whole from its left end, among glyphs drawn from the right, keeps
    // its letters in order.
    std::string content = "BT /F3 12 Tf\n";
    float x = 400;
    for (uint32_t cp : codePoints(kShalom)) {
        x -= 6;
        content += "1 0 0 1 " + std::to_string(x) + " 700 Tm " + hexCode(cp) + " Tj\n";
    }
    x -= 3 + 18;
    content += "1 0 0 1 " + std::to_string(x) + " 700 Tm <003100320033> Tj\n";
    for (uint32_t cp : codePoints(kOlam)) {
        x -= 6;
        content += "1 0 0 1 " + std::to_string(x) + " 700 Tm " + hexCode(cp) + " Tj\n";
    }
    ParsedPage page(rightToLeftPage(content + "ET"));
    std::string all;
    for (const std::string& box : writtenBoxTexts(page))
        all += box + " ";
    EXPECT_NE(all.find(" 123 "), std::string::npos) << all;
    EXPECT_EQ(all.find("321"), std::string::npos) << all;
    // A blank drawn back over a dash, then text on to the right (a table's cells): nothing
    // drawn from the right, one box.
    PageSource cells;
    cells.fonts = "/F1 6 0 R";
    cells.objects = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    cells.content = "BT /F1 14 Tf 1 0 0 1 100 700 Tm (-) Tj 1 0 0 1 98.2 700 Tm ( ) Tj "
                    "1 0 0 1 108 700 Tm (\\)) Tj 1 0 0 1 116 700 Tm (%) Tj ET";
    ParsedPage table(cells);
    EXPECT_EQ(textBoxes(table.slide()).size(), 1u);
}

// A right-to-left line parted by gaps alone, drawn from the left: where its words' letters
// touch, its gaps of a tenth of an em or more are word gaps however few, and narrower ones are
// not; a kerning gap after alef clearly below the line's word gaps stays in its word, and
// letters each set apart (a tracked word) read as one word, a Latin word or number among them
// too.
TEST(PageParser, RightToLeftWordsPartedByGapsAlone) {
    // A kern falls between the word's second and third letters.
    auto drawn = [](const std::string& word, int tracking, int kern = 0) {
        std::vector<uint32_t> cps = codePoints(word);
        // A Latin word or a number is drawn as it reads.
        if (cps[0] < 0x80)
            std::reverse(cps.begin(), cps.end());
        std::string out;
        for (size_t k = cps.size(); k-- > 0;)
            out += hexCode(cps[k]) +
                   (k > 0 && tracking > 0 ? " -" + std::to_string(tracking) : "") +
                   (k == 2 && kern > 0 ? " -" + std::to_string(kern) : "") + " ";
        return out;
    };
    struct Case {
        std::vector<std::string> words; // reading order
        int gap, tracking;
        std::string text;
        int kern = 0; // inside the first word
    } cases[] = {
        {{kBaba, kWalad}, 100, 0, kBaba + " " + kWalad},
        {{kBaba, kWalad}, 80, 0, kBaba + kWalad},
        {{kBaba, kWalad, kKitab}, 160, 0, kBaba + " " + kWalad + " " + kKitab},
        {{kShalom, kOlam}, 120, 0, kShalom + " " + kOlam},
        {{kShalom}, 0, 150, kShalom},
        {{kShalom, kOlam, kTov}, 750, 0, kShalom + " " + kOlam + " " + kTov, 300},
        // Letters spaced exactly alike: word gaps 1.4 times as wide part, 1.2 times do not.
        {{kShalom, kOlam, kTov}, 140, 100, kShalom + " " + kOlam + " " + kTov},
        {{kShalom, kOlam, kTov}, 120, 100, kShalom + kOlam + kTov},
        {{kShalom, kOlam, kTov}, 500, 320, kShalom + " " + kOlam + " " + kTov},
        {{kDar, kZad, kWard}, 140, 100, kDar + " " + kZad + " " + kWard},
        // One gap above them parts words only from a quarter em: a word kerned wider once.
        {{kShalom, kOlam}, 190, 110, kShalom + kOlam},
        {{kShalom, kOlam}, 260, 110, kShalom + " " + kOlam},
        // A Latin word and a number among such letters, spaced alike, part as the words do.
        {{kShalom, "ABC", kOlam, "123", kTov},
         200,
         100,
         kShalom + " ABC " + kOlam + " 123 " + kTov},
        // Tracked wider than the face's half space: the number's and the Latin word's letters
        // stay together as the words' do, and one-digit numbers a word gap apart stay apart.
        {{kShalom, kOlam, "2024"}, 600, 250, kShalom + " " + kOlam + " 2024"},
        {{kBaba, kWalad, "PDF", kKitab}, 700, 320, kBaba + " " + kWalad + " PDF " + kKitab},
        {{kShalom, "1", kOlam, "2", kTov}, 600, 250, kShalom + " 1 " + kOlam + " 2 " + kTov},
        {{kShalom, "12", "34"}, 250, 0, kShalom + " 12 34"},
        {{kShalom, "1:50", "12:30"}, 250, 0, kShalom + " 1:50 12:30"},
    };
    for (const Case& c : cases) {
        std::string content = "BT /F3 10.9 Tf 200 700 Td [";
        for (size_t i = c.words.size(); i-- > 0;)
            content += drawn(c.words[i], c.tracking, i == 0 ? c.kern : 0) +
                       (i > 0 ? "-" + std::to_string(c.gap) + " " : "");
        ParsedPage page(rightToLeftPage(content + "] TJ ET"));
        EXPECT_EQ(writtenBoxTexts(page), std::vector<std::string>{c.text}) << content;
    }
    // Tracked by half an em, the words an em apart: the words read whole. A row of one-letter
    // words in pairs that runs through the alphabet keeps every letter apart.
    auto collapsed = [](std::string text) {
        for (size_t at; (at = text.find("  ")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    {
        std::string content = "BT /F3 10.9 Tf 200 700 Td [";
        const std::vector<std::string> words = {kShalom, kOlam, kTov};
        for (size_t i = words.size(); i-- > 0;)
            content += drawn(words[i], 500) + (i > 0 ? "-1000 " : "");
        ParsedPage page(rightToLeftPage(content + "] TJ ET"));
        std::vector<std::string> boxes = writtenBoxTexts(page);
        ASSERT_EQ(boxes.size(), 1u) << content;
        EXPECT_EQ(collapsed(boxes[0]), kShalom + " " + kOlam + " " + kTov) << content;
        const std::vector<std::string> letters = {"\xD7\x90", "\xD7\x91", "\xD7\x92",
                                                  "\xD7\x93", "\xD7\x94", "\xD7\x95"};
        content = "BT /F3 10.9 Tf 200 700 Td [";
        for (size_t i = letters.size(); i-- > 0;)
            content += drawn(letters[i], 0) + (i > 0 ? (i % 2 == 0 ? "-600 " : "-300 ") : "");
        ParsedPage row(rightToLeftPage(content + "] TJ ET"));
        boxes = writtenBoxTexts(row);
        ASSERT_EQ(boxes.size(), 1u) << content;
        EXPECT_EQ(collapsed(boxes[0]), "\xD7\x90 \xD7\x91 \xD7\x92 \xD7\x93 \xD7\x94 \xD7\x95")
            << content;
        // Words whose letters step to the next letter most of the way, not all of it, read
        // whole: מלך ים, من ملك.
        const std::vector<std::vector<std::string>> stepping = {
            {"\xD7\x9E\xD7\x9C\xD7\x9A", "\xD7\x99\xD7\x9D"},
            {"\xD9\x85\xD9\x86", "\xD9\x85\xD9\x84\xD9\x83"}};
        for (const std::vector<std::string>& phrase : stepping) {
            content = "BT /F3 10.9 Tf 200 700 Td [";
            for (size_t i = phrase.size(); i-- > 0;)
                content += drawn(phrase[i], 300) + (i > 0 ? "-900 " : "");
            ParsedPage page(rightToLeftPage(content + "] TJ ET"));
            boxes = writtenBoxTexts(page);
            ASSERT_EQ(boxes.size(), 1u) << content;
            EXPECT_EQ(collapsed(boxes[0]), phrase[0] + " " + phrase[1]) << content;
        }
    }
    // Digits wider than the letters (F4), set as far apart as the letters are: the gaps after
    // them differ from the letters' by rounding, and the number reads whole.
    for (auto [size, tracking] : {std::pair{10, 300}, std::pair{12, 280}}) {
        std::string content = "BT /F4 " + std::to_string(size) + " Tf 80 200 Td [" +
                              drawn("1987", tracking) + "-" + std::to_string(tracking * 5 / 2) +
                              " " + drawn(kOlam, tracking) + "] TJ ET";
        ParsedPage page(rightToLeftPage(content));
        EXPECT_EQ(writtenBoxTexts(page), std::vector<std::string>{kOlam + " 1987"}) << content;
    }
    // A contents line: words drawn whole, 0.17 em apart, and the page's number further off. The
    // wider gap before the number is no word gap that would join the words.
    ParsedPage contents(rightToLeftPage("BT /F3 10.9 Tf 200 700 Td [" + drawn("12", 0) + "-600 " +
                                        drawn(kTov, 0) + "-170 " + drawn(kOlam, 0) + "-170 " +
                                        drawn(kShalom, 0) + "] TJ ET"));
    std::vector<std::string> boxes = writtenBoxTexts(contents);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(kShalom + " " + kOlam + " " + kTov), std::string::npos) << boxes[0];
    // كتا ب beside ولد: 0.11 em after alef, 0.25 em after dal.
    ParsedPage page(rightToLeftPage("BT /F3 10.9 Tf 200 700 Td [" + drawn("\xD8\xA8", 0) + "-110 " +
                                    drawn("\xD9\x83\xD8\xAA\xD8\xA7", 0) + "-250 " +
                                    drawn(kWalad, 0) + "] TJ ET"));
    EXPECT_EQ(writtenBoxTexts(page), std::vector<std::string>{kWalad + " " + kKitab});
}

// Vowel marks drawn without an advance stay with the letter they stand over however the line is
// drawn: from the right, each mark after its letter where it starts, or before it, where it
// starts or centred over it; from the left, each mark before its letter as a shaper draws it,
// or after it, raised near where it starts, as a word processor does. A mark ending a word leaves
// the word gap (0.12 em) to part the words. A kasra and a shadda over one letter, drawn one after
// the other, both stay.
TEST(PageParser, RightToLeftMarksStayWithTheirLetter) {
    const std::vector<std::string> words = {
        "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90", // بِسْمِ
        "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x8E", // كَتَبَ
        "\xD8\xB1\xD9\x8E\xD8\xA8\xD9\x90\xD9\x91"};        // رَبِّ
    struct Drawn {
        bool fromRight;
        bool marksFirst;
        float at, rise; // the marks' place over their letter (6 points wide)
    } cases[] = {
        {true, false, 0, 0}, {true, true, 0, 0},   {true, true, 3, 2},
        {false, true, 0, 0}, {false, false, 1, 2},
    };
    for (const Drawn& c : cases) {
        std::vector<std::pair<float, std::vector<uint32_t>>> placed;
        float x = 400;
        for (size_t i = 0; i < words.size(); i++) {
            x -= i > 0 ? 1.44f : 0;
            for (uint32_t cp : codePoints(words[i])) {
                if (cp >= 0x064B && cp <= 0x0652) {
                    placed.back().second.push_back(cp);
                    continue;
                }
                x -= 6;
                placed.push_back({x, {cp}});
            }
        }
        if (!c.fromRight)
            std::reverse(placed.begin(), placed.end());
        std::string content = "BT /F3 12 Tf\n";
        for (const auto& [at, cluster] : placed) {
            std::string letter = "1 0 0 1 " + std::to_string(at) + " 700 Tm " +
                                 hexCode(cluster[0]) + " Tj\n",
                        marks;
            for (size_t k = 1; k < cluster.size(); k++)
                marks += "1 0 0 1 " + std::to_string(at + c.at) + " " +
                         std::to_string(700 + c.rise) + " Tm " + hexCode(cluster[k]) + " Tj\n";
            content += c.marksFirst ? marks + letter : letter + marks;
        }
        ParsedPage page(rightToLeftPage(content + "ET"));
        EXPECT_EQ(writtenBoxTexts(page),
                  std::vector<std::string>{words[0] + " " + words[1] + " " + words[2]})
            << content;
    }
}

// The lines of a box of mainly right-to-left text are the lines of one paragraph: a line of a
// Latin word beside a right-to-left one reads from the right as they do, and is marked so; a
// Latin phrase keeps its own direction. In a box of mainly Latin text such a line reads from
// the left.
TEST(PageParser, LinesReadInTheirBoxsDirection) {
    // Each line drawn from the left as it shows: a line starting with a right-to-left word
    // from its last word, the right-to-left words in reverse.
    auto shown = [](const std::vector<std::string>& words) {
        std::string codes;
        const bool fromLast = codePoints(words[0])[0] >= 0x80;
        for (size_t k = 0; k < words.size(); k++) {
            size_t i = fromLast ? words.size() - 1 - k : k;
            std::vector<uint32_t> cps = codePoints(words[i]);
            if (cps[0] >= 0x80)
                std::reverse(cps.begin(), cps.end());
            for (uint32_t cp : cps)
                codes += hexCode(cp).substr(1, 4);
            codes += k + 1 < words.size() ? "0020" : "";
        }
        return "<" + codes + "> Tj\n";
    };
    const std::string waw = "\xD9\x88";
    struct Case {
        std::vector<std::vector<std::string>> lines; // reading order
        std::vector<std::string> written;            // the paragraphs as written
        std::vector<bool> rightToLeft;
    } cases[] = {
        {{{kBaba, kWalad, kKitab}, {waw, "PDF"}},
         {kBaba + " " + kWalad + " " + kKitab, waw + " PDF"},
         {true, true}},
        {{{kBaba, kWalad, kKitab, kBaba}, {"Send", "mail", waw}},
         {kBaba + " " + kWalad + " " + kKitab + " " + kBaba, "Send mail " + waw},
         {true, false}},
        {{{"The", "files", "are", "here"}, {waw, "PDF"}},
         {"The files are here", "PDF " + waw},
         {false, false}},
    };
    for (const Case& c : cases) {
        std::string content = "BT /F3 12 Tf 14 TL 100 700 Td\n";
        for (const auto& line : c.lines)
            content += shown(line) + "T*\n";
        ParsedPage page(rightToLeftPage(content + "ET"));
        std::string xml = page.slideXml();
        std::vector<std::string> written;
        std::vector<bool> rightToLeft;
        for (size_t at = xml.find("<a:p>"); at != std::string::npos;
             at = xml.find("<a:p>", at + 1)) {
            std::string p = xml.substr(at, xml.find("</a:p>", at) - at), text;
            for (size_t t = p.find("<a:t>"); t != std::string::npos; t = p.find("<a:t>", t + 1))
                text += p.substr(t + 5, p.find("</a:t>", t) - t - 5);
            if (text.empty())
                continue;
            written.push_back(text);
            rightToLeft.push_back(p.find("rtl=\"1\"") != std::string::npos);
        }
        EXPECT_EQ(written, c.written) << content;
        EXPECT_EQ(rightToLeft, c.rightToLeft) << content;
    }
}

// Letters all set apart by character spacing, one pair kerned 0.036 em wider: one word.
TEST(PageParser, TrackedRightToLeftWordWithOneWiderPair) {
    ParsedPage page(rightToLeftPage("BT /F3 12 Tf 1.2 Tc 200 700 Td [<05D4> <05E7> <05D9> -36 "
                                    "<05D8> <05DE> <05EA> <05DE>] TJ ET"));
    EXPECT_EQ(writtenBoxTexts(page),
              std::vector<std::string>{"\xD7\x9E\xD7\xAA\xD7\x9E\xD7\x98\xD7\x99\xD7\xA7\xD7\x94"});
}
