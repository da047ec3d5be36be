// The glyph runs the Word page parser makes while it scans a page, before any layout: where
// each glyph sits and the size and slant of its run, as the text state changes between glyphs
// of one text object.
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "pdf/Page.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"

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

// The main-text runs of the first page, one per glyph, in drawing order.
std::vector<Glyph> scannedGlyphs(const std::string& content) {
    std::vector<Glyph> glyphs;
    withPageParser(makePdf({content}), "docx", [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
        if (!doc.isOpenSuccess())
            return;
        Page* page = doc.getPage(1);
        parser.setUpCurrentPageInfo(page, 0);
        parser._reScanPDFPageContent(page, 1, true, true, false);
        JXArray* runs = parser.currentPage ? parser.currentPage->allRunTextArray : nullptr;
        for (long i = 0; runs && i < runs->count; i++) {
            auto* r = static_cast<JXDocxRunText*>(runs->slots[i]);
            const JXPDFCTMInfo& b = r->ctmInfo;
            glyphs.push_back(Glyph{r->text->UTF8String(), b.xLeft, b.xRight, b.yBase, b.yTop,
                                   b.yBottom, r->rProperty.sz, r->spaceWidth, r->rProperty.italic});
        }
    });
    return glyphs;
}

} // namespace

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
