// The glyph runs the Word page parser makes while it scans a page, before any layout: where
// each glyph sits and the size and slant of its run, as the text state changes between glyphs
// of one text object.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "pdf/Page.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace exporttest;

namespace {

struct Glyph {
    std::string text;
    float left, right, base, top, bottom, size, space;
    bool italic;
};

// Hands the main-text runs of the first page of a PDF given whole to use, while they live.
void withScannedRuns(const std::string& pdf,
                     const std::function<void(std::vector<JXDocxRunText*>&)>& use) {
    std::vector<JXDocxRunText*> runs;
    withPageParser(pdf, "docx", [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
        if (!doc.isOpenSuccess())
            return;
        Page* page = doc.getPage(1);
        parser.setUpCurrentPageInfo(page, 0);
        parser._reScanPDFPageContent(page, 1, true, true, false);
        JXArray* all = parser.currentPage ? parser.currentPage->allRunTextArray : nullptr;
        for (long i = 0; all && i < all->count; i++)
            runs.push_back(static_cast<JXDocxRunText*>(all->slots[i]));
        use(runs);
    });
}

// The main-text runs of the first page of a PDF given whole, one per glyph, in drawing order.
std::vector<Glyph> glyphsOfPdf(const std::string& pdf) {
    std::vector<Glyph> glyphs;
    withScannedRuns(pdf, [&](std::vector<JXDocxRunText*>& runs) {
        for (JXDocxRunText* r : runs) {
            const JXPDFCTMInfo& b = r->ctmInfo;
            glyphs.push_back(Glyph{r->text->UTF8String(), b.xLeft, b.xRight, b.yBase, b.yTop,
                                   b.yBottom, r->rProperty.sz, r->spaceWidth, r->rProperty.italic});
        }
    });
    return glyphs;
}

// The same for a page showing the content in Helvetica as /F1.
std::vector<Glyph> scannedGlyphs(const std::string& content) {
    return glyphsOfPdf(makePdf({content}));
}

// A page with three fonts, three opacities and an indexed colour space, showing the content.
std::string threeFontPdf(const std::string& content) {
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [6 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 "
         "R /F2 4 0 R /F3 5 0 R >> /ExtGState << /Pale << /ca 0.05 >> /Half << /ca 0.5 >> "
         "/Opaque << /ca 1 >> >> /ColorSpace << /Two [/Indexed /DeviceRGB 1 <000000FF0000>] >> "
         ">> /Contents 7 0 R >>",
         PdfBuilder::streamText("", content)},
        "%PDF-1.4\n");
}

} // namespace

// What a run takes from its font and fill is worked out once and kept while they stay: a glyph
// that switches back to a font, colour or opacity seen before gets what it would get afresh,
// never what the glyph before it had.
TEST(GlyphRuns, FontAndFillChangesBetweenGlyphs) {
    struct Expect {
        char text;
        int font; // 1 Helvetica, 2 Courier, 3 Helvetica-Bold
        int r, g, b, a;
    } want[] = {
        {'A', 1, 0, 0, 0, 255},
        {'B', 2, 0, 0, 0, 255},
        {'C', 1, 255, 0, 0, 255},
        {'D', 3, 255, 0, 0, 255},
        {'E', 2, 0, 0, 0, 255},
        {'F', 1, 128, 128, 128, 255},
        // The same components in another space.
        {'G', 1, 128, 0, 0, 255},
        {'H', 3, 128, 128, 128, 255},
        // Too faint to read: light grey, whatever the colour.
        {'I', 3, 230, 230, 230, 255},
        {'J', 1, 128, 128, 128, 127},
        // A space the colour is not kept for, then back to gray.
        {'K', 2, 255, 0, 0, 255},
        {'L', 2, 128, 128, 128, 255},
        {'M', 1, 0, 0, 0, 255},
    };
    withScannedRuns(
        threeFontPdf(
            "BT 72 700 Td /F1 10 Tf (A) Tj /F2 10 Tf (B) Tj 1 0 0 rg /F1 10 Tf "
            "(C) Tj /F3 10 Tf (D) Tj 0 g /F2 10 Tf (E) Tj 0.5 g /F1 10 Tf (F) Tj "
            "0.5 0 0 rg (G) Tj 0.5 g /F3 10 Tf (H) Tj /Pale gs (I) Tj /Half gs "
            "/F1 10 Tf (J) Tj /Opaque gs /Two cs 1 sc /F2 10 Tf (K) Tj 0.5 g (L) Tj 0 g /F1 10 "
            "Tf (M) Tj ET"),
        [&](std::vector<JXDocxRunText*>& runs) {
            ASSERT_EQ(runs.size(), sizeof(want) / sizeof(want[0]));
            // The family each font is written with, from its first glyph.
            std::string family[4];
            for (size_t i = 0; i < runs.size(); i++) {
                const JXDocx_RPr& p = runs[i]->rProperty;
                const Expect& w = want[i];
                EXPECT_EQ(runs[i]->text->UTF8String(), std::string(1, w.text)) << i;
                if (family[w.font].empty())
                    family[w.font] = p.fontNames[0].c_str();
                EXPECT_EQ(family[w.font], p.fontNames[0].c_str()) << i;
                EXPECT_EQ(p.bold, w.font == 3) << i;
                EXPECT_EQ(p.color.r, w.r) << i;
                EXPECT_EQ(p.color.g, w.g) << i;
                EXPECT_EQ(p.color.b, w.b) << i;
                EXPECT_EQ(p.color.a, w.a) << i;
            }
            EXPECT_NE(family[1], family[2]);
        });
}

// Each glyph is placed and sized by the text state it is drawn in, though the glyphs before it
// in the same text object were drawn in another: size, matrix, horizontal scaling, spacing.
TEST(GlyphRuns, TextStateChangesBetweenGlyphsOfOneTextObject) {
    // Helvetica advances (per 1000): A 667, B 667, C 722, E 667, F 611, H 722, I 278, space 278.
    std::vector<Glyph> g = scannedGlyphs("BT /F1 10 Tf 72 700 Td (AB) Tj /F1 20 Tf (C) Tj "
                                         "50 Tz (EF) Tj 100 Tz 2 Tc (H) Tj 0 Tc "
                                         "1 0 0.5 1 300 500 Tm (I) Tj "
                                         "2 0 0 2 100 400 Tm /F1 10 Tf (A) Tj ( ) Tj (B) Tj ET");
    struct Expect {
        const char* text;
        float left, right, base, size;
        bool italic;
    } want[] = {
        {"A", 72, 78.67f, 92, 10, false},
        {"B", 78.67f, 85.34f, 92, 10, false},
        // Twice the size from the pen where B ended.
        {"C", 85.34f, 99.78f, 92, 20, false},
        // Half as wide, at the same size.
        {"E", 99.78f, 106.45f, 92, 20, false},
        {"F", 106.45f, 112.56f, 92, 20, false},
        // Character spacing moves the pen on but is no part of the glyph.
        {"H", 112.56f, 127.0f, 92, 20, false},
        // A new matrix, slanted: italic, its pen at the matrix's origin.
        {"I", 300, 305.56f, 292, 20, true},
        // Upright again and scaled twice: size 20 from a 10 point font.
        {"A", 100, 113.34f, 392, 20, false},
        {" ", 113.34f, 118.9f, 392, 20, false},
        {"B", 118.9f, 132.24f, 392, 20, false},
    };
    ASSERT_EQ(g.size(), sizeof(want) / sizeof(want[0]));
    for (size_t i = 0; i < g.size(); i++) {
        const Expect& w = want[i];
        EXPECT_EQ(g[i].text, w.text) << i;
        EXPECT_NEAR(g[i].left, w.left, 0.02) << i;
        EXPECT_NEAR(g[i].right, w.right, 0.02) << i;
        EXPECT_NEAR(g[i].base, w.base, 0.02) << i;
        EXPECT_NEAR(g[i].size, w.size, 0.02) << i;
        EXPECT_EQ(g[i].italic, w.italic) << i;
        // The glyph's box spans its ascent above and descent below its own baseline.
        EXPECT_LT(g[i].top, g[i].base) << i;
        EXPECT_GT(g[i].bottom, g[i].base) << i;
    }
    // The space width follows the size and scaling of each glyph's own state.
    EXPECT_NEAR(g[0].space * 2, g[2].space, 0.02);
    EXPECT_NEAR(g[2].space, g[3].space * 2, 0.02);
    EXPECT_NEAR(g[7].space, g[2].space, 0.02);
}

// A glyph's box is measured with its own font's ascent and descent, though the glyph before it
// was drawn at the same size under the same matrix in a font of other metrics.
TEST(GlyphRuns, FontMetricsChangeBetweenGlyphsOfOneSize) {
    std::vector<Glyph> mixed = glyphsOfPdf(threeFontPdf(
        "BT 72 700 Td /F1 10 Tf (A) Tj /F2 10 Tf (B) Tj /F1 10 Tf (C) Tj /F2 10 Tf (D) Tj ET"));
    ASSERT_EQ(mixed.size(), 4u);
    const char* fonts[] = {"F1", "F2", "F1", "F2"};
    for (size_t i = 0; i < mixed.size(); i++) {
        std::string alone =
            "BT 72 700 Td /" + std::string(fonts[i]) + " 10 Tf (" + mixed[i].text + ") Tj ET";
        std::vector<Glyph> fresh = glyphsOfPdf(threeFontPdf(alone));
        ASSERT_EQ(fresh.size(), 1u) << i;
        EXPECT_NEAR(mixed[i].base - mixed[i].top, fresh[0].base - fresh[0].top, 1e-3) << i;
        EXPECT_NEAR(mixed[i].bottom - mixed[i].base, fresh[0].bottom - fresh[0].base, 1e-3) << i;
        EXPECT_NEAR(mixed[i].size, fresh[0].size, 1e-3) << i;
    }
    // The two fonts' boxes differ, or the test shows nothing.
    EXPECT_GT(std::fabs((mixed[0].base - mixed[0].top) - (mixed[1].base - mixed[1].top)), 0.1f);
}

// A line moved with Td keeps the matrix's slant, size and box shape, which the scan keeps from
// the line before while only the pen moves; a glyph under a new slant, or upright again, gets
// its own. Each glyph is measured as if drawn alone at its place.
TEST(GlyphRuns, LineMovesKeepTheMeasuresOfTheirMatrix) {
    struct Step {
        const char* shown; // the operators that draw the glyph after the one before
        const char* alone; // the same glyph drawn alone
    } steps[] = {
        {"1 0 0 1 72 700 Tm (A) Tj", "1 0 0 1 72 700 Tm (A) Tj"},
        {"0 -20 Td (B) Tj", "1 0 0 1 72 680 Tm (B) Tj"},
        {"1 0 0.5 1 300 500 Tm (C) Tj", "1 0 0.5 1 300 500 Tm (C) Tj"},
        {"0 -20 Td (D) Tj", "1 0 0.5 1 290 480 Tm (D) Tj"},
        {"2 0 0 2 100 400 Tm (E) Tj", "2 0 0 2 100 400 Tm (E) Tj"},
        {"0 -20 Td (F) Tj", "2 0 0 2 100 360 Tm (F) Tj"},
        {"1 0 0 1 72 300 Tm (G) Tj", "1 0 0 1 72 300 Tm (G) Tj"},
    };
    std::string all = "BT /F1 10 Tf";
    for (const Step& s : steps)
        all += std::string(" ") + s.shown;
    std::vector<Glyph> g = scannedGlyphs(all + " ET");
    ASSERT_EQ(g.size(), sizeof(steps) / sizeof(steps[0]));
    for (size_t i = 0; i < g.size(); i++) {
        std::vector<Glyph> fresh =
            scannedGlyphs(std::string("BT /F1 10 Tf ") + steps[i].alone + " ET");
        ASSERT_EQ(fresh.size(), 1u) << i;
        const Glyph& w = fresh[0];
        EXPECT_EQ(g[i].text, w.text) << i;
        EXPECT_NEAR(g[i].left, w.left, 1e-3) << i;
        EXPECT_NEAR(g[i].right, w.right, 1e-3) << i;
        EXPECT_NEAR(g[i].base, w.base, 1e-3) << i;
        EXPECT_NEAR(g[i].top, w.top, 1e-3) << i;
        EXPECT_NEAR(g[i].bottom, w.bottom, 1e-3) << i;
        EXPECT_NEAR(g[i].size, w.size, 1e-3) << i;
        EXPECT_NEAR(g[i].space, w.space, 1e-3) << i;
        EXPECT_EQ(g[i].italic, w.italic) << i;
    }
    // The slant and the scale show, or the test shows nothing.
    EXPECT_FALSE(g[1].italic);
    EXPECT_TRUE(g[3].italic);
    EXPECT_NEAR(g[5].size, 2 * g[1].size, 0.02);
}
