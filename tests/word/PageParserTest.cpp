// The Word page parser on generated pages: page geometry, which glyphs become text, word
// spaces, hidden and duplicated text, and turned pages.
#include "../pdf/support/PdfBuilder.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "testsupport/Fonts.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace exporttest;
using wordtest::countOf;
using wordtest::joined;

TEST(PageParser, PageGeometry) {
    struct Case {
        const char* mediaBox;
        const char* extra;
        int rotation;
        float width, height;
    } cases[] = {
        {"[0 0 612 792]", "/Rotate 90", 90, 792, 612},
        {"[0 0 612 792]", "/Rotate -90", 270, 792, 612},
        {"[0 0 612 792]", "/Rotate 450", 90, 792, 612},
        // Larger than 1583 is scaled down to it, smaller than 7 up to it; the limits stay.
        {"[0 0 3000 2000]", "", 0, 1583, 2000 * 1583.0f / 3000},
        {"[0 0 1583 500]", "", 0, 1583, 500},
        {"[0 0 5 400]", "", 0, 7, 560},
        {"[0 0 5 1500]", "", 0, 7, 2100},
        // A crop box with a negative origin keeps its size.
        {"[-50 -50 250 350]", "/CropBox [-50 -50 250 350]", 0, 300, 400},
    };
    for (const auto& c : cases) {
        ParsedPage p = parsePage(makePdf({"BT ET"}, c.extra, c.mediaBox));
        EXPECT_EQ(p.rotation, c.rotation) << c.mediaBox << c.extra;
        EXPECT_NEAR(p.width, c.width, 0.01) << c.mediaBox << c.extra;
        EXPECT_NEAR(p.height, c.height, 0.01) << c.mediaBox << c.extra;
    }
}

TEST(PageParser, WhichGlyphsBecomeText) {
    struct Case {
        const char* content;
        const char* text; // the page's lines, each ending in a line break
    } cases[] = {
        {"BT /F1 12 Tf 72 700 Td (Hello World) Tj ET", "Hello World\n"},
        // A wide TJ gap is a word space, a small kern is not.
        {"BT /F1 12 Tf 72 700 Td [(Hello) -300 (World)] TJ ET", "Hello World\n"},
        {"BT /F1 12 Tf 72 700 Td [(Wo) -20 (rld)] TJ ET", "World\n"},
        // Invisible (render mode 3) text is dropped; clipping text (mode 7) is seen where the
        // page paints through it, and only there.
        {"BT /F1 12 Tf 3 Tr 72 700 Td (Hidden) Tj ET", ""},
        {"BT /F1 12 Tf 7 Tr 72 700 Td (Clip) Tj ET", ""},
        {"BT /F1 12 Tf 7 Tr 72 700 Td (Clip) Tj ET 0 0 612 792 re f", "Clip\n"},
        // Nearly transparent fill.
        {"/Faint gs BT /F1 12 Tf 72 700 Td (Faint) Tj ET", ""},
        // White text on the bare page is dropped; after a painted area it is kept.
        {"1 1 1 rg BT /F1 12 Tf 72 700 Td (White) Tj ET", ""},
        {"0 0 1 rg 0 0 10 10 re f 1 1 1 rg BT /F1 12 Tf 72 700 Td (White) Tj ET", "White\n"},
        // Leading blanks of a page go; later ones stay.
        {"BT /F1 12 Tf 72 700 Td (   Lead) Tj ET", "Lead\n"},
        // Too small to read: a display em width under a point. A drawing's stamp at 2 points
        // is read.
        {"BT /F1 0.9 Tf 72 700 Td (Tiny) Tj ET", ""},
        {"BT /F1 2 Tf 72 700 Td (Tiny) Tj ET", "Tiny\n"},
        // Off the page.
        {"BT /F1 12 Tf -400 700 Td (Gone) Tj ET", ""},
        // Two lines in drawing order.
        {"BT /F1 12 Tf 72 700 Td (First) Tj 0 -20 Td (Second) Tj ET", "First\nSecond\n"},
        // Text outside its clip is not seen; inside it is.
        {"q 100 600 200 200 re W n BT /F1 12 Tf 150 700 Td (Inside) Tj ET Q", "Inside\n"},
        {"q 100 600 200 200 re W n BT /F1 12 Tf 400 300 Td (Outside) Tj ET Q", ""},
        {"q 2 0 0 2 0 0 cm 50 300 100 100 re W n BT /F1 12 Tf 75 350 Td (Scaled) Tj ET Q",
         "Scaled\n"},
        // A superscript stays on its line.
        {"BT /F1 12 Tf 72 700 Td (E = mc) Tj /F1 7 Tf 4 Ts (2) Tj ET", "E = mc2\n"},
    };
    for (const auto& c : cases) {
        ParsedPage p = parsePage(makePdf({c.content}));
        EXPECT_EQ(joined(p.lines), c.text) << c.content;
    }
    // The copy kept of text drawn twice (or thrice) is bold; text drawn once is not.
    struct Bold {
        const char* content;
        bool bold;
    } bolds[] = {
        {"BT /F1 12 Tf 72 700 Td (Bold) Tj ET BT /F1 12 Tf 72.4 700 Td (Bold) Tj ET", true},
        {"BT /F1 12 Tf 72 700 Td (Bold) Tj ET BT /F1 12 Tf 72.3 700 Td (Bold) Tj ET "
         "BT /F1 12 Tf 72.6 700 Td (Bold) Tj ET",
         true},
        {"BT /F1 12 Tf 72 700 Td (Bold) Tj ET", false},
    };
    for (const auto& c : bolds) {
        ParsedImages p = parseImages(c.content);
        EXPECT_EQ(p.lines, std::vector<std::string>{"Bold"}) << c.content;
        EXPECT_EQ(p.xml.find("<w:b/>") != std::string::npos, c.bold) << c.content << p.xml;
    }
}

// A glyph is seen while any of its box (ascent to descent of a one-em tall box, to where the
// pen goes next) lies on the page; Helvetica's box is 0.776 em above the baseline and 0.224 em
// below, its X 0.667 em wide. Each edge is tried with the glyph 0.5 pt inside and 0.5 pt out.
TEST(PageParser, GlyphsAtThePageEdgesAreKeptWhilePartOfThemShows) {
    struct Case {
        const char* content;
        bool turned;
        bool kept;
    } cases[] = {
        // Below the bottom edge: the top of the box at 0.5 pt and at -0.5 pt.
        {"BT /F1 10 Tf 100 -7.26 Td (X) Tj ET", false, true},
        {"BT /F1 10 Tf 100 -8.26 Td (X) Tj ET", false, false},
        // Above the top edge: the box's bottom at 199.5 and 200.5.
        {"BT /F1 10 Tf 100 201.74 Td (X) Tj ET", false, true},
        {"BT /F1 10 Tf 100 202.74 Td (X) Tj ET", false, false},
        // Beyond the left edge, the pen's next place 0.5 pt on the page or off it.
        {"BT /F1 10 Tf -6.17 100 Td (X) Tj ET", false, true},
        {"BT /F1 10 Tf -7.17 100 Td (X) Tj ET", false, false},
        // Beyond the right edge.
        {"BT /F1 10 Tf 299.5 100 Td (X) Tj ET", false, true},
        {"BT /F1 10 Tf 300.5 100 Td (X) Tj ET", false, false},
        // Axis numerals whose baseline is under the page: their upper part shows.
        {"BT /F1 9 Tf 100 -2.5 Td (10) Tj ET", false, true},
        // A label turned a quarter that starts below the page: its first glyph ends 0.5 pt on
        // the page, or 0.5 pt short of it.
        {"BT /F1 10 Tf 0 1 -1 0 150 -6.17 Tm (X) Tj ET", true, true},
        {"BT /F1 10 Tf 0 1 -1 0 150 -7.17 Tm (X) Tj ET", true, false},
    };
    for (const auto& c : cases) {
        std::string pdf = makePdf({c.content}, "", "[0 0 300 200]");
        std::string text = c.turned ? joined(turnedTextLines(pdf)) : joined(parsePage(pdf).lines);
        EXPECT_EQ(text.find_first_of("X10") != std::string::npos, c.kept) << c.content << text;
    }
    // The crop box is the page: a label in the trim area below it is not seen, one reaching
    // 0.5 pt into it is.
    const std::string crop = "/CropBox [0 30 300 200]";
    EXPECT_EQ(joined(parsePage(makePdf({"BT /F1 8 Tf 40 15 Td (Slug) Tj ET"}, crop,
                                       "[0 0 300 200]"))
                         .lines),
              "");
    EXPECT_EQ(joined(parsePage(makePdf({"BT /F1 10 Tf 40 22.74 Td (Slug) Tj ET"}, crop,
                                       "[0 0 300 200]"))
                         .lines),
              "Slug\n");
}

TEST(PageParser, HiddenAndDuplicatedText) {
    struct Case {
        const char* content;
        const char* text;
    } cases[] = {
        // An opaque rectangle drawn over text hides what lies wholly beneath it.
        {"BT /F1 12 Tf 72 700 Td (Covered) Tj ET 1 1 1 rg 60 680 200 50 re f", ""},
        // Each glyph is its own run: the one whose ink sticks out by a point stays (half a
        // point is the C's own side bearing, which shows nothing).
        {"BT /F1 12 Tf 72 700 Td (Covered) Tj ET 1 1 1 rg 73.5 680 200 50 re f", "C\n"},
        // Too small for the parser's cover test, but the page still finds the text hidden
        // under an opaque rectangle; one drawn before the text hides nothing.
        {"BT /F1 12 Tf 72 700 Td (Hi) Tj ET 1 1 1 rg 70 695 20 20 re f", ""},
        {"0.9 0.9 0.9 rg 60 680 200 50 re f 0 g BT /F1 12 Tf 72 700 Td (Above) Tj ET", "Above\n"},
        // Text drawn twice at almost the same place (fake bold) is kept once.
        {"BT /F1 12 Tf 72 700 Td (Bold) Tj ET BT /F1 12 Tf 72.4 700 Td (Bold) Tj ET", "Bold\n"},
        // Repeated text at another place is not a duplicate.
        {"BT /F1 12 Tf 72 700 Td (Bold) Tj ET BT /F1 12 Tf 72 600 Td (Bold) Tj ET", "Bold\nBold\n"},
    };
    for (const auto& c : cases) {
        ParsedPage p = parsePage(makePdf({c.content}));
        EXPECT_EQ(joined(p.lines), c.text) << c.content;
    }
}

// Whatever the page's rotation, its text reads upright as main text, and text turned on the
// page still comes out.
TEST(PageParser, TurnedPagesAndText) {
    // A turned page turns back when more runs lie in its turned boxes than upright, and at
    // least three.
    for (const char* extra : {"/Rotate 90", "/Rotate 180", "/Rotate 270"}) {
        ParsedPage p = parsePage(makePdf({"BT /F1 12 Tf 72 700 Td (Upright text) Tj ET "
                                          "BT /F1 12 Tf 72 680 Td (Second line) Tj ET "
                                          "BT /F1 12 Tf 72 660 Td (Third line) Tj ET"},
                                         extra));
        EXPECT_EQ(joined(p.lines), "Upright text\nSecond line\nThird line\n") << extra;
    }
    // One turned line alone is a turned text box on an upright page.
    ParsedPage turned = parsePage(makePdf({"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Going up) Tj ET"}));
    EXPECT_EQ(turned.rotation, 0);
    EXPECT_EQ(joined(turned.lines), "");
}

TEST(PageParser, PicturesArePlacedOnThePage) {
    struct Case {
        const char* ctm;
        PlacedImage expected;
    } cases[] = {
        {"200 0 0 100 50 600", {50, 92, 200, 100, 0, false, false, {}}},
        // Drawn upside down: its picture is written turned, and placed unmirrored.
        {"200 0 0 -100 50 700", {50, 92, 200, 100, 0, false, false, {}}},
        // Mirrored left to right: the turned picture is turned half round.
        {"-200 0 0 100 250 600", {50, 92, 200, 100, 180, false, false, {}}},
        // A quarter turn counter-clockwise on the page: the unturned box about the centre.
        {"0 200 -100 0 300 100", {150, 542, 200, 100, 270, false, false, {}}},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(std::string("q ") + c.ctm + " cm /Im1 Do Q");
        ASSERT_EQ(p.images.size(), 1u) << c.ctm;
        const PlacedImage& got = p.images[0];
        EXPECT_NEAR(got.x, c.expected.x, 0.01) << c.ctm;
        EXPECT_NEAR(got.y, c.expected.y, 0.01) << c.ctm;
        EXPECT_NEAR(got.width, c.expected.width, 0.01) << c.ctm;
        EXPECT_NEAR(got.height, c.expected.height, 0.01) << c.ctm;
        EXPECT_NEAR(got.rotation, c.expected.rotation, 0.01) << c.ctm;
        EXPECT_EQ(got.flipY, c.expected.flipY) << c.ctm;
    }
    // A clip lets part of the picture through: the picture becomes that part; a clip beside
    // it lets nothing through.
    ParsedImages clipped = parseImages("q 50 600 100 50 re W n 200 0 0 100 50 600 cm /Im1 Do Q");
    ASSERT_EQ(clipped.images.size(), 1u);
    EXPECT_NEAR(clipped.images[0].x, 50, 1);
    EXPECT_NEAR(clipped.images[0].y, 142, 1);
    EXPECT_NEAR(clipped.images[0].width, 100, 1);
    EXPECT_NEAR(clipped.images[0].height, 50, 1);
    EXPECT_TRUE(
        parseImages("q 400 100 50 50 re W n 200 0 0 100 50 600 cm /Im1 Do Q").images.empty());
    // Off the page: no picture. A picture that may be transparent (not a JPEG) hides nothing.
    EXPECT_TRUE(parseImages("q 100 0 0 100 700 100 cm /Im1 Do Q").images.empty());
    ParsedImages over =
        parseImages("BT /F1 12 Tf 72 700 Td (Below) Tj ET q 300 0 0 100 50 650 cm /Im1 Do Q");
    EXPECT_EQ(over.lines, std::vector<std::string>{"Below"});
}

TEST(PageParser, PathsBecomeShapes) {
    // Path boxes in display space (y down on a 612 x 792 page).
    struct Case {
        const char* content;
        int count;
        PlacedPath expected; // of the first path when count > 0
    } cases[] = {
        // A lone move, and a zero-length line, give nothing.
        {"72 700 m S", 0, {}},
        {"72 700 m 72 700 l S", 0, {}},
        // A hairline is as high as the least line width, centred on the line.
        {"0 w 72 700 m 272 700 l S", 1, {72, 91.95f, 200, 0.1f, 1, false, true, 0.1f, 0, 0}},
        {"2 w 72 700 m 272 700 l S", 1, {72, 91, 200, 2, 1, false, true, 2, 0, 0}},
        {"2 0 0 2 0 0 cm 1 w 100 100 m 100 200 l S",
         1,
         {199, 392, 2, 200, 2, false, true, 2, 0, 0}},
        {"100 500 200 100 re f", 1, {100, 192, 200, 100, 6, true, false, 1, 0, 0}},
        {"100 500 200 100 re B", 1, {100, 192, 200, 100, 6, true, true, 1, 0, 0}},
        // Wholly off the page.
        {"700 100 50 50 re f", 0, {}},
        // A rectangular clip around a filled rectangle is settled: no clip remains, and a
        // smaller one leaves the overlap.
        {"q 50 450 300 300 re W n 100 500 200 100 re f Q",
         1,
         {100, 192, 200, 100, 6, true, false, 1, 0, 0}},
        {"q 150 520 100 50 re W n 100 500 200 100 re f Q",
         1,
         {150, 222, 100, 50, 6, true, false, 1, 0, 0}},
        // Wholly outside its clip.
        {"q 400 100 50 50 re W n 100 500 200 100 re f Q", 0, {}},
        // A rounded clip of the rectangle's bounds becomes the shape itself.
        {"110 500 m 290 500 l 295.5 500 300 504.5 300 510 c 300 590 l 300 595.5 295.5 600 290 "
         "600 c 110 600 l 104.5 600 100 595.5 100 590 c 100 510 l 100 504.5 104.5 500 110 500 c "
         "h W n 100 500 200 100 re f",
         1,
         {100, 192, 200, 100, 0, true, false, 1, 0, 10}},
        // A line cut by a triangular clip is drawn through it into a picture (see below).
        {"q 100 100 m 300 100 l 200 300 l h W n 0 0 m 400 400 l S Q", 0, {}},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(c.content);
        ASSERT_EQ((int)p.paths.size(), c.count) << c.content;
        if (c.count == 0)
            continue;
        const PlacedPath& got = p.paths[0];
        const PlacedPath& want = c.expected;
        EXPECT_NEAR(got.x, want.x, 0.01) << c.content;
        EXPECT_NEAR(got.y, want.y, 0.01) << c.content;
        EXPECT_NEAR(got.width, want.width, 0.01) << c.content;
        EXPECT_NEAR(got.height, want.height, 0.01) << c.content;
        EXPECT_EQ(got.lineType, want.lineType) << c.content;
        EXPECT_EQ(got.filled, want.filled) << c.content;
        EXPECT_EQ(got.stroked, want.stroked) << c.content;
        EXPECT_NEAR(got.weight, want.weight, 0.01) << c.content;
        EXPECT_EQ(got.clipCount, want.clipCount) << c.content;
        if (want.elementCount > 0) {
            EXPECT_EQ(got.elementCount, want.elementCount) << c.content;
        }
    }
}

// A path that its clip cuts into is drawn through the clip: one picture over the part of the
// page the clip leaves open (the triangle's box), not over the whole line.
TEST(PageParser, APathCutByItsClipBecomesAPictureOfTheClipsBox) {
    ParsedImages p = parseImages("q 100 100 m 300 100 l 200 300 l h W n 0 0 m 400 400 l S Q");
    EXPECT_TRUE(p.paths.empty());
    ASSERT_EQ(p.images.size(), 1u);
    EXPECT_NEAR(p.images[0].x, 100, 1);
    EXPECT_NEAR(p.images[0].y, 492, 1);
    EXPECT_NEAR(p.images[0].width, 200, 1);
    EXPECT_NEAR(p.images[0].height, 200, 1);
}

TEST(PageParser, OpaqueRectanglesHideWhatIsBeneath) {
    // The blue shape has a curve: a square there would make a ruled table with the line and
    // the frame, which takes the paths and the text out of the page's own lists.
    const std::string earlier = "0 0 1 rg 100 600 m 150 600 l 150 650 125 660 100 650 c f "
                                "0 0 0 RG 100 650 m 200 650 l S "
                                "BT /F1 12 Tf 72 700 Td (Covered) Tj ET ";
    struct Case {
        const char* cover;
        size_t paths;
        size_t lines;
    } cases[] = {
        // Everything drawn before and lying inside goes; then the white cover hides nothing
        // on the white page and goes as well.
        {"1 1 1 rg 60 580 200 150 re f", 0, 0},
        // Too small, half transparent, or merely stroked: nothing goes.
        {"1 1 1 rg 110 610 20 20 re f", 3, 1},
        {"/Half gs 1 1 1 rg 60 580 200 150 re f", 3, 1},
        {"60 580 200 150 re S", 3, 1},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(earlier + c.cover);
        EXPECT_EQ(p.paths.size(), c.paths) << c.cover;
        EXPECT_EQ(p.lines.size(), c.lines) << c.cover;
    }
    // Drawn first, a page-sized background hides nothing.
    ParsedImages background = parseImages("1 1 0.8 rg 0 0 612 792 re f " + earlier);
    EXPECT_EQ(background.paths.size(), 3u);
    EXPECT_EQ(background.lines.size(), 1u);
}

// Shapes are placed on the page with ids no other page repeats; one that something is drawn
// over stays behind the text, one with nothing over it may stand in front.
TEST(PageParser, ShapesAreWrittenBehindTheText) {
    ParsedImages p = parseImages("0.9 0.9 0.9 rg 0 0 612 792 re f 2 w 72 690 m 272 690 l S "
                                 "0 g BT /F1 12 Tf 72 700 Td (Text) Tj ET");
    ASSERT_EQ(p.paths.size(), 2u);
    EXPECT_EQ(countOf(p.xml, "<v:shape "), 2);
    EXPECT_NE(p.xml.find("v:shapetype id=\"Shape_2_1\""), std::string::npos) << p.xml;
    EXPECT_NE(p.xml.find("type=\"#Shape_2_1\""), std::string::npos);
    EXPECT_NE(p.xml.find("v:shapetype id=\"Shape_2_2\""), std::string::npos);
    // Both are anchored in the paragraph beside them and placed from its top (72).
    EXPECT_NE(p.xml.find("mso-position-vertical-relative:paragraph;margin-top:-73.00pt;"
                         "z-index:-251657498"),
              std::string::npos)
        << p.xml;
    EXPECT_NE(p.xml.find("margin-left:71.00pt;mso-position-vertical-relative:paragraph;"
                         "margin-top:28.00pt;z-index:3815"),
              std::string::npos)
        << p.xml;
    EXPECT_NE(p.xml.find(">Text<"), std::string::npos);
}

// Shadings and pattern-painted paths (a cell of a picture or of lines) become pictures where
// their clip or path lies; what the picture canvas cannot paint gives no picture rather than an
// empty one.
TEST(PageParser, PatternsAndShadingsBecomePictures) {
    struct Case {
        const char* content;
        bool painted;
    } cases[] = {
        {"q 100 500 200 100 re W n /Ax sh Q", true},
        {"/Pattern cs /PAx scn 100 500 200 100 re f", true},
        {"/Pattern cs /PImage scn 100 500 200 100 re f", true},
        {"/Pattern CS /PAx SCN 10 w 100 500 200 100 re S", true},
        {"q 100 500 200 100 re W n /Rad sh Q", true},
        {"/Pattern cs /PRad scn 100 500 200 100 re f", true},
        {"/Pattern cs /PCell scn 100 500 200 100 re f", true},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(c.content);
        ASSERT_EQ(p.images.size(), c.painted ? 1u : 0u) << c.content;
        if (!c.painted)
            continue;
        const PlacedImage& got = p.images[0];
        EXPECT_TRUE(got.isShading) << c.content;
        EXPECT_EQ(got.rotation, 0) << c.content;
        // Within the stroke's reach of the path's box (display y = 792 - 600 = 192).
        EXPECT_NEAR(got.x, 100, 6) << c.content;
        EXPECT_NEAR(got.y, 192, 6) << c.content;
        EXPECT_NEAR(got.width, 200, 11) << c.content;
        EXPECT_NEAR(got.height, 100, 11) << c.content;
        EXPECT_NE(p.xml.find("<v:imagedata"), std::string::npos) << c.content;
    }
    // A shading under a flat CTM has no area to paint, and is no fault.
    EXPECT_TRUE(parseImages("q 0 0 0 0 0 0 cm /Ax sh Q").images.empty());
}

// A radial gradient keeps its colours: red at its centre, blue at its rim and nothing beyond
// the rim, as it does not extend; drawn by the sh operator or as pattern paint.
TEST(PageParser, RadialShadingKeepsItsColours) {
    for (const char* content :
         {"q 100 200 400 400 re W n /Rad sh Q", "/Pattern cs /PRad scn 100 200 400 400 re f"}) {
        ParsedImages p = parseImages(content);
        ASSERT_EQ(p.images.size(), 1u) << content;
        const PicturePixels& px = p.images[0].pixels;
        ASSERT_GT(px.width, 0) << content;
        // The picture spans the square: its middle is the centre (300, 400).
        const unsigned char* centre = px.at(0.5f, 0.5f);
        EXPECT_GT(centre[0], 230) << content;
        EXPECT_LT(centre[2], 25) << content;
        EXPECT_EQ(centre[3], 255) << content;
        // 190 points right of the centre: almost the rim's blue.
        const unsigned char* rim = px.at(0.975f, 0.5f);
        EXPECT_GT(rim[2], 200) << content;
        EXPECT_LT(rim[0], 55) << content;
        // Halfway out, half and half.
        const unsigned char* half = px.at(0.75f, 0.5f);
        EXPECT_NEAR(half[0], 128, 20) << content;
        EXPECT_NEAR(half[2], 128, 20) << content;
        // A corner lies beyond the rim.
        EXPECT_EQ(px.at(0.02f, 0.02f)[3], 0) << content;
    }
}

namespace {

// Enough upright text that the page is not turned for the turned text beside it.
const std::string kMainText = "BT /F1 12 Tf 72 740 Td (Main text of the page, long enough to "
                              "stay upright) Tj ET ";

} // namespace

TEST(PageParser, TurnedTextBecomesTextBoxes) {
    struct Case {
        const char* content;
        std::vector<std::vector<std::string>> boxes; // each box's paragraphs
    } cases[] = {
        // Going down the page: a quarter turn.
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Side) Tj ET", {{"Side"}}},
        {"BT /F1 12 Tf -1 0 0 -1 300 500 Tm (Upside) Tj ET", {{"Upside"}}},
        // A gap of 2.5 space widths becomes two spaces; from 4.5 on the box ends. The space
        // measure here is 0.222 em (2.664 points).
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm [(Ab) -555 (Cd)] TJ ET", {{"Ab  Cd"}}},
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm [(Ab) -1100 (Cd)] TJ ET", {{"Ab"}, {"Cd"}}},
        {"BT /F1 12 Tf 0 1 -1 0 300 300 Tm [(Ab) -555 (Cd)] TJ ET", {{"Ab  Cd"}}},
        // Upside down the line runs to the left, and its gaps are measured so.
        {"BT /F1 12 Tf -1 0 0 -1 300 500 Tm [(Ab) -555 (Cd)] TJ ET", {{"Ab  Cd"}}},
        {"BT /F1 12 Tf -1 0 0 -1 300 500 Tm [(Ab) -1100 (Cd)] TJ ET", {{"Ab"}, {"Cd"}}},
        // Another font size starts another run of the same line.
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Ab) Tj /F1 14 Tf (Cd) Tj ET", {{"Ab|Cd"}}},
        // A lone space or control character opens no box.
        {"BT /F1 12 Tf 0 -1 1 0 300 500 Tm ( ) Tj ET", {}},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(kMainText + c.content);
        ASSERT_EQ(p.textBoxes.size(), c.boxes.size()) << c.content;
        for (size_t i = 0; i < c.boxes.size(); i++)
            EXPECT_EQ(p.textBoxes[i].paragraphs, c.boxes[i]) << c.content;
        EXPECT_TRUE(p.textPaths.empty()) << c.content;
        EXPECT_EQ(p.lines.size(), 1u) << c.content;
    }
    // The box of a quarter turn is twice as wide as its line height, room readers need to
    // draw the glyphs of a turned line; its ascent side stays where the glyphs' is. It is
    // written as a box of paragraphs and as plain lines.
    ParsedImages side = parseImages(kMainText + "BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Side) Tj ET");
    ASSERT_EQ(side.textBoxes.size(), 1u);
    const PlacedTurnedText& box = side.textBoxes[0];
    EXPECT_EQ(box.rotation, 90);
    EXPECT_NEAR(box.width, 24, 0.5);
    // Upside down, the box grows on both sides of its line.
    ParsedImages upside = parseImages(kMainText + "BT /F1 12 Tf -1 0 0 -1 300 500 Tm (Up) Tj ET");
    ASSERT_EQ(upside.textBoxes.size(), 1u);
    EXPECT_NEAR(upside.textBoxes[0].height, 24, 0.5);
    EXPECT_NE(upside.xml.find("v-text-anchor:middle"), std::string::npos) << upside.xml;
    EXPECT_NE(side.xml.find("<w:txbxContent>"), std::string::npos) << side.xml;
    EXPECT_NE(side.xml.find(">Side</w:t>"), std::string::npos) << side.xml;
    // In plain text the box stands on a line of its own, after the text above it.
    EXPECT_NE(side.txt.find("stay upright\nSide"), std::string::npos) << side.txt;
}

// The box of a quarter turn is as long as its line, as a reader sets it in the face of
// Helvetica's widths, plus 10.
TEST(PageParser, TurnedBoxIsAsLongAsItsLineInTheReadersFace) {
    JX_REQUIRE_FACES("Liberation Sans");
    ParsedImages side = parseImages(kMainText + "BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Side) Tj ET");
    ASSERT_EQ(side.textBoxes.size(), 1u);
    EXPECT_NEAR(side.textBoxes[0].height, 12 * (0.667 + 0.556 + 0.222 + 0.556) + 10, 0.5);
    // Squeezed glyphs (Tz 25) are set at their full width by a reader: the box holds that
    // width, or the line would wrap to a hidden second line.
    ParsedImages squeezed =
        parseImages(kMainText + "BT /F1 12 Tf 25 Tz 0 -1 1 0 300 500 Tm (Sideways) Tj ET");
    ASSERT_EQ(squeezed.textBoxes.size(), 1u);
    EXPECT_GE(squeezed.textBoxes[0].height,
              12 * (0.667 + 0.222 + 0.556 + 0.556 + 0.722 + 0.556 + 0.5 + 0.5) + 10 - 1);
}

TEST(PageParser, TextAtOtherAnglesBecomesTextPaths) {
    // 45 degrees up the page is 315 on the page seen from above.
    ParsedImages slant = parseImages(
        kMainText + "BT /F1 12 Tf 0.7071 0.7071 -0.7071 0.7071 300 300 Tm (Slant) Tj ET");
    ASSERT_EQ(slant.textPaths.size(), 1u);
    EXPECT_EQ(slant.textPaths[0].paragraphs, std::vector<std::string>{"Slant"});
    EXPECT_NEAR(slant.textPaths[0].rotation, 315, 0.5);
    EXPECT_FALSE(slant.textPaths[0].flipY);
    EXPECT_NE(slant.xml.find("rotation:315;"), std::string::npos) << slant.xml;
    EXPECT_NE(slant.xml.find(">Slant</w:t>"), std::string::npos) << slant.xml;
    EXPECT_NE(slant.txt.find("stay upright\nSlant"), std::string::npos) << slant.txt;

    ParsedImages mirrored =
        parseImages(kMainText + "BT /F1 12 Tf -1 0 0 1 300 500 Tm (Mirror) Tj ET");
    ASSERT_EQ(mirrored.textPaths.size(), 1u);
    EXPECT_TRUE(mirrored.textPaths[0].flipY);

    // A glyph that turns further, or a path drawn in between, ends the text path.
    ParsedImages turning =
        parseImages(kMainText + "BT /F1 12 Tf 0.7071 0.7071 -0.7071 0.7071 300 300 Tm "
                                "(Sl) Tj 0.5 0.866 -0.866 0.5 330 330 Tm (ant) Tj ET");
    ASSERT_EQ(turning.textPaths.size(), 2u);
    EXPECT_EQ(turning.textPaths[1].paragraphs, std::vector<std::string>{"ant"});
    ParsedImages interrupted =
        parseImages(kMainText + "BT /F1 12 Tf 0.7071 0.7071 -0.7071 0.7071 300 300 Tm (Sl) Tj ET "
                                "0 0 m 100 100 l S "
                                "BT /F1 12 Tf 0.7071 0.7071 -0.7071 0.7071 312 312 Tm (ant) Tj ET");
    ASSERT_EQ(interrupted.textPaths.size(), 2u);
    ASSERT_EQ(interrupted.paths.size(), 1u);
    EXPECT_LT(interrupted.textPaths[0].scanIndex, interrupted.paths[0].scanIndex);
    EXPECT_LT(interrupted.paths[0].scanIndex, interrupted.textPaths[1].scanIndex);
}

// A page whose text is all skewed keeps its words: the spaces inside a text path are no
// leading blanks of the page, a gap set by positioning reads as a space, turned upright
// glyphs are not italic, and sheared text stays main text.
TEST(PageParser, SkewedTextKeepsItsWords) {
    const std::string turn20 = "0.9397 0.3420 -0.3420 0.9397 100 300 Tm ";
    struct Case {
        const char* name;
        std::string content;
        const char* text; // the text path's text, or the page's text for main text
        bool path;
    } cases[] = {
        {"turned 20 degrees", "BT /F1 14 Tf " + turn20 + "(the quick brown fox) Tj ET",
         "the quick brown fox", true},
        {"word gaps set by TJ", "BT /F1 14 Tf " + turn20 + "[(the) -300 (quick) -20 (er)] TJ ET",
         "the quicker", true},
        {"sheared", "BT /F1 14 Tf 1 0 0.35 1 100 300 Tm (the quick brown fox) Tj ET",
         "the quick brown fox", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedImages p = parseImages(c.content);
        if (c.path) {
            ASSERT_EQ(p.textPaths.size(), 1u);
            EXPECT_EQ(p.textPaths[0].paragraphs, std::vector<std::string>{c.text});
            EXPECT_NEAR(p.textPaths[0].rotation, 340, 0.5);
            EXPECT_EQ(p.xml.find("italic"), std::string::npos) << p.xml;
        } else {
            EXPECT_TRUE(p.textPaths.empty());
            // The words, however wide the gaps the slant leaves between them.
            std::string words;
            for (char ch : p.txt) {
                bool blank = ch == ' ' || ch == '\n';
                if (!blank)
                    words += ch;
                else if (!words.empty() && words.back() != ' ')
                    words += ' ';
            }
            EXPECT_EQ(words, std::string(c.text) + " ") << p.txt;
            // One space between words, in one run: the slant does not widen the gaps.
            EXPECT_NE(p.txt.find(c.text), std::string::npos) << p.txt;
            EXPECT_NE(p.xml.find(std::string(c.text) + "</w:t>"), std::string::npos) << p.xml;
        }
    }
}

// A shading painted in the middle of a turned line leaves its text box open; a picture ends it.
TEST(PageParser, ShadingsKeepTextBoxesOpenPicturesCloseThem) {
    const std::string first = "BT /F1 12 Tf 0 -1 1 0 300 500 Tm (Ab) Tj ET ";
    // Where the line goes on: "Ab" is 14.676 points long.
    const std::string second = "BT /F1 12 Tf 0 -1 1 0 300 485.324 Tm (Cd) Tj ET";
    struct Case {
        const char* between;
        std::vector<std::vector<std::string>> boxes;
    } cases[] = {
        {"", {{"AbCd"}}},
        {"q 0 0 10 10 re W n /Ax sh Q ", {{"AbCd"}}},
        {"q 8 0 0 8 0 0 cm /Im1 Do Q ", {{"Ab"}, {"Cd"}}},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(kMainText + first + c.between + second);
        ASSERT_EQ(p.textBoxes.size(), c.boxes.size()) << c.between;
        for (size_t i = 0; i < c.boxes.size(); i++)
            EXPECT_EQ(p.textBoxes[i].paragraphs, c.boxes[i]) << c.between;
    }
}

// Glyphs of right-to-left letters come in visual order, and each stretch of them is mirrored
// into reading order; a page whose letters beyond ASCII all read from the left, or whose only
// right-to-left letter comes after others beyond ASCII, is read as before. The font maps
// a, b and c to Hebrew letters and e to an accented Latin one.
TEST(PageParser, RightToLeftStretchesAreMirroredIntoReadingOrder) {
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                             "/CMapName /Test def 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 4 beginbfchar <61> <05D0> <62> <05D1> "
                             "<63> <05D2> <65> <00E9> endbfchar endcmap CMapName currentdict "
                             "/CMap defineresource pop end end";
    auto pdf = [&](const std::string& content) {
        return PdfBuilder::fromObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
             "/ToUnicode 6 0 R >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 "
             "3 0 R >> >> /Contents 5 0 R >>",
             PdfBuilder::streamText("", content), PdfBuilder::streamText("", cmap)},
            "%PDF-1.4\n");
    };
    struct Case {
        const char* name;
        const char* content;
        std::vector<std::string> lines;
    } cases[] = {
        {"right to left", "BT /F1 12 Tf 72 700 Td (abc) Tj ET", {"\u05D2\u05D1\u05D0"}},
        {"left to right beyond ASCII", "BT /F1 12 Tf 72 700 Td (xey) Tj ET", {"x\u00E9y"}},
        {"right to left after Latin",
         "BT /F1 12 Tf 72 700 Td (xe) Tj 0 -20 Td (ab) Tj ET",
         {"x\u00E9", "\u05D1\u05D0"}},
    };
    for (const Case& c : cases) {
        ParsedPage p = parsePage(pdf(c.content));
        EXPECT_EQ(p.lines, c.lines) << c.name;
    }
}

// Paths drawn under one clip with drawing under another clip in between become separate
// pictures, so that what was drawn between them stays between them; a page that alternates its
// clips many times keeps one picture for each clip.
TEST(PageParser, ClippedPicturesKeepTheOrderTheyWereDrawnIn) {
    // Triangles, which no path is cut to in its geometry.
    const std::string clipA = "q 100 100 m 400 100 l 250 400 l h W n ";
    const std::string clipB = "q 150 150 m 450 150 l 300 450 l h W n ";
    const std::string a = clipA + "0.8 g 0 0 612 792 re f Q ";
    const std::string b = clipB + "0 G 2 w 0 0 m 612 792 l S Q ";
    const std::string aAgain = clipA + "0 G 1 w 0 250 m 612 250 l S Q ";
    std::string alternating;
    for (int i = 0; i < 12; ++i)
        alternating += a + b;
    struct Case {
        std::string content;
        size_t pictures;
    } cases[] = {
        {a + aAgain, 1},
        {a + b + aAgain, 3},
        {alternating, 2},
    };
    for (const auto& c : cases) {
        ParsedImages p = parseImages(c.content);
        EXPECT_TRUE(p.paths.empty()) << c.content;
        EXPECT_EQ(p.images.size(), c.pictures) << c.content;
    }
}
