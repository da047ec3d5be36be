// The Word page parser on generated pages: page geometry, which glyphs become text, word
// spaces, hidden and duplicated text, and turned pages.
#include "support/ExportTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace exporttest;

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines)
        all += l + "\n";
    return all;
}

} // namespace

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
        // Invisible (render mode 3) text is dropped; clipping text (mode 7) is kept.
        {"BT /F1 12 Tf 3 Tr 72 700 Td (Hidden) Tj ET", ""},
        {"BT /F1 12 Tf 7 Tr 72 700 Td (Clip) Tj ET", "Clip\n"},
        // Nearly transparent fill.
        {"/Faint gs BT /F1 12 Tf 72 700 Td (Faint) Tj ET", ""},
        // White text on the bare page is dropped; after a painted area it is kept.
        {"1 1 1 rg BT /F1 12 Tf 72 700 Td (White) Tj ET", ""},
        {"0 0 1 rg 0 0 10 10 re f 1 1 1 rg BT /F1 12 Tf 72 700 Td (White) Tj ET", "White\n"},
        // Leading blanks of a page go; later ones stay.
        {"BT /F1 12 Tf 72 700 Td (   Lead) Tj ET", "Lead\n"},
        // Too small to read: a display em width under 3 points.
        {"BT /F1 2.9 Tf 72 700 Td (Tiny) Tj ET", ""},
        {"BT /F1 3 Tf 72 700 Td (Tiny) Tj ET", "Tiny\n"},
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
}

TEST(PageParser, HiddenAndDuplicatedText) {
    struct Case {
        const char* content;
        const char* text;
    } cases[] = {
        // An opaque rectangle drawn over text hides what lies wholly beneath it.
        {"BT /F1 12 Tf 72 700 Td (Covered) Tj ET 1 1 1 rg 60 680 200 50 re f", ""},
        // Each glyph is its own run: the one sticking out by half a point stays.
        {"BT /F1 12 Tf 72 700 Td (Covered) Tj ET 1 1 1 rg 72.5 680 200 50 re f", "C\n"},
        // Too small to count as a cover, or drawn before the text.
        {"BT /F1 12 Tf 72 700 Td (Hi) Tj ET 1 1 1 rg 70 695 20 20 re f", "Hi\n"},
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
    for (const char* extra : {"/Rotate 90", "/Rotate 180", "/Rotate 270"}) {
        ParsedPage p = parsePage(makePdf({"BT /F1 12 Tf 72 700 Td (Upright text) Tj ET"}, extra));
        EXPECT_EQ(joined(p.lines), "Upright text\n") << extra;
    }
    ParsedPage turned = parsePage(makePdf({"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Going up) Tj ET"}));
    EXPECT_EQ(joined(turned.lines), "Going up\n");
}

TEST(PageParser, PicturesArePlacedOnThePage) {
    struct Case {
        const char* ctm;
        PlacedImage expected;
    } cases[] = {
        {"200 0 0 100 50 600", {50, 92, 200, 100, 0, false}},
        // Drawn upside down: mirrored.
        {"200 0 0 -100 50 700", {50, 92, 200, 100, 0, true}},
        // A quarter turn counter-clockwise on the page: the unturned box about the centre.
        {"0 200 -100 0 300 100", {150, 542, 200, 100, 270, false}},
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
