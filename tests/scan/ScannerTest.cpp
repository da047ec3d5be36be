// The page scanner over generated pages: fonts, glyph text, Type 3 sizes, path filtering and
// splitting.
#include "../pdf/support/PdfBuilder.h"
#include "scan/PDXDocument.h"
#include "scan/PDXScanner.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxState.h"
#include "pdf/GString.h"
#include "pdf/Page.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One page with the given content, offsets computed: the font F1, F3 a Type 3 font whose
// letter a is drawn in a glyph space of 56 units an em under a unit matrix, and G1 a nearly
// transparent fill.
std::string makePage(const std::string& content, const std::string& fontDict) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F3 6 0 R >> /ExtGState << /G1 << /ca 0.005 >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        fontDict,
        "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 -10 40 46] "
        "/CharProcs << /a 7 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
        "/LastChar 97 /Widths [30] >>",
        "<< /Length 22 >>\nstream\n30 0 d0 0 0 30 30 re f\nendstream",
    };
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

const char* kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica-12 >>";

struct Recorder : PDXScannerDelegate {
    std::vector<std::string> texts;
    std::vector<std::string> fontNames;
    std::vector<double> fontSizes;
    std::vector<JXRect> paths;
    // With take set, the glyphs' texts are taken from the scanner and kept here.
    bool take = false;
    std::vector<JXString*> taken;
    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize) override {
        if (take) {
            auto* other = new JXString(-1L, "x");
            EXPECT_FALSE(scanner->takeScannedText(other));
            other->release();
            EXPECT_TRUE(scanner->takeScannedText(text));
            EXPECT_FALSE(scanner->takeScannedText(text)) << "given once only";
            taken.push_back(text);
        }
        texts.push_back(text->UTF8String() ? text->UTF8String() : "");
        fontSizes.push_back(state->getFontSize());
        GfxFont* font = state->getFont();
        fontNames.push_back(font && font->getName() ? font->getName()->getCString() : "");
    }
    void PDXScannerDelegate_didScanPath(PDXScanner*, GfxState*, JXPath* path, bool, bool,
                                        bool) override {
        paths.push_back(path->boundingBox());
    }
};

class ScannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string cfg =
            std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
        GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    }

    // Scans one generated page and returns what the delegate saw.
    Recorder scan(const std::string& content, bool* ok = nullptr, bool take = false) {
        char path[] = "/tmp/jx_scan_XXXXXX.pdf";
        int fd = mkstemps(path, 4);
        std::string data = makePage(content, kHelvetica);
        EXPECT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
        close(fd);
        char folder[] = "/tmp/jx_scan_dir_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        Recorder rec;
        rec.take = take;
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        {
            auto* p = new JXString(-1L, path);
            PDXDocument doc(p, nullptr, nullptr, nullptr);
            p->release();
            EXPECT_TRUE(doc.isOpenSuccess());
            auto* tmp = new JXString(-1L, folder);
            std::atomic<bool> stop{false};
            PDXScanner scanner(&rec, tmp, &stop);
            tmp->release();
            EXPECT_EQ(scanner.scanPageAtIndex(nullptr, 1, false, true), -1);
            int r = scanner.scanPageAtIndex(doc.getPage(1), 1, false, true);
            if (ok)
                *ok = r == -3;
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        unlink(path);
        // The media folder comes with the first picture: these pages have none.
        std::string media = std::string(folder) + "/tempMedia";
        struct stat st {};
        EXPECT_NE(stat(media.c_str(), &st), 0);
        rmdir(media.c_str());
        rmdir(folder);
        return rec;
    }
};

} // namespace

TEST_F(ScannerTest, TextAndFontNames) {
    bool ok = false;
    Recorder rec = scan("BT /F1 12 Tf 10 10 Td (Hi) Tj 0 Tr 3 Tz ET", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"H", "i"}));
    ASSERT_FALSE(rec.fontNames.empty());
    // Subset prefix and the trailing number are gone.
    EXPECT_EQ(rec.fontNames[0].find("ABCDEF"), std::string::npos) << rec.fontNames[0];
    EXPECT_EQ(rec.fontNames[0].find("12"), std::string::npos) << rec.fontNames[0];
}

// A delegate that takes a glyph's text holds its only reference once the scan is over; one
// that does not leaves the scanner to release it (the leak checker would see it otherwise).
TEST_F(ScannerTest, TakenTextOutlivesTheScan) {
    Recorder rec = scan("BT /F1 12 Tf 10 10 Td (Hi) Tj ET", nullptr, true);
    ASSERT_EQ(rec.taken.size(), 2u);
    EXPECT_STREQ(rec.taken[0]->UTF8String(), "H");
    EXPECT_STREQ(rec.taken[1]->UTF8String(), "i");
    for (JXString* t : rec.taken) {
        EXPECT_EQ(t->retainCount(), 1);
        t->release();
    }
}

// Parsers size a glyph by the state's font size: a Type 3 glyph drawn in a large glyph space
// and set at a fraction of a point comes with its em, the state's own size is back after it.
TEST_F(ScannerTest, Type3GlyphsComeWithTheirEm) {
    Recorder rec = scan("BT /F3 0.25 Tf 60 100 Td (aa) Tj /F1 12 Tf (b) Tj ET");
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(rec.fontSizes, (std::vector<double>{14, 14, 12}))
        << "the state's own size is back between glyphs";
}

TEST_F(ScannerTest, PathFiltersAndSplitting) {
    struct Case {
        const char* content;
        size_t pieces;
    } cases[] = {
        // two separate rectangles, 20 x 20 in all, stroked: two pieces
        {"0 0 m 8 0 l 8 8 l 0 8 l h 12 12 m 20 12 l 20 20 l 12 20 l h S", 2},
        // the same 4 units high: whole
        {"0 0 m 8 0 l 8 4 l 0 4 l h 12 0 m 20 0 l 20 4 l 12 4 l h S", 1},
        // stroked and filled at once: whole
        {"0 0 m 8 0 l 8 8 l 0 8 l h 12 12 m 20 12 l 20 20 l 12 20 l h B", 1},
        // a nearly transparent fill: nothing
        {"/G1 gs 0 0 100 100 re f", 0},
        // the same path stroked stays visible
        {"/G1 gs 0 0 100 100 re S", 1},
        // a single point: nothing
        {"5 5 m S", 0},
    };
    for (const auto& c : cases) {
        Recorder rec = scan(c.content);
        EXPECT_EQ(rec.paths.size(), c.pieces) << c.content;
    }
}
