// The page scanner over generated pages: fonts, glyph text, OCR layers, Type 3 sizes, text
// drawn as a clip, negative sizes, path filtering and splitting.
#include "../pdf/support/PdfBuilder.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxState.h"
#include "pdf/GString.h"
#include "pdf/Page.h"
#include "scan/PDXDocument.h"
#include "scan/PDXScanner.h"

#include <cstdio>
#include <functional>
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

// Each glyph as the delegate saw it.
struct Glyph {
    std::string text;
    bool layer;
    int render;
    double fillOpacity;
};

struct GlyphRecorder : PDXScannerDelegate {
    std::vector<Glyph> glyphs;
    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize) override {
        glyphs.push_back(Glyph{text->UTF8String() ? text->UTF8String() : "",
                               scanner->isHandingLayerText(), state->getRender(),
                               state->getFillOpacity()});
    }
};

// Each glyph as "<text><render mode>[+ for a layer glyph][r for a red fill] ", and the
// number of paths.
struct Seen : PDXScannerDelegate {
    std::string glyphs;
    int paths = 0;
    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize) override {
        GfxRGB rgb;
        state->getFillRGB(&rgb);
        glyphs += std::string(text->UTF8String()) + std::to_string(state->getRender()) +
                  (scanner->isHandingLayerText() ? "+" : "") +
                  (rgb.r == gfxColorComp1 && rgb.g == 0 ? "r" : "") + " ";
    }
    void PDXScannerDelegate_didScanPath(PDXScanner*, GfxState*, JXPath*, bool, bool,
                                        bool) override {
        paths++;
    }
};

class ScannerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string cfg =
            std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
        GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    }

    // Opens one generated page and hands it and a work folder to use. Pictures are noted but
    // not exported (use scans skipping images), so the folder stays empty.
    void withPage(const std::string& content, const std::function<void(Page*, JXString*)>& use) {
        char path[] = "/tmp/jx_scan_XXXXXX.pdf";
        int fd = mkstemps(path, 4);
        std::string data = makePage(content, kHelvetica);
        EXPECT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
        close(fd);
        char folder[] = "/tmp/jx_scan_dir_XXXXXX";
        EXPECT_NE(mkdtemp(folder), nullptr);
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        {
            auto* p = new JXString(-1L, path);
            PDXDocument doc(p, nullptr, nullptr, nullptr);
            p->release();
            EXPECT_TRUE(doc.isOpenSuccess());
            auto* tmp = new JXString(-1L, folder);
            use(doc.getPage(1), tmp);
            tmp->release();
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        unlink(path);
        // The media folder comes with the first picture: these pages have none.
        std::string media = std::string(folder) + "/tempMedia";
        struct stat st {};
        EXPECT_NE(stat(media.c_str(), &st), 0);
        rmdir(media.c_str());
        rmdir(folder);
    }

    // Scans one generated page and returns what the delegate saw.
    Recorder scan(const std::string& content, bool* ok = nullptr, bool take = false) {
        Recorder rec;
        rec.take = take;
        withPage(content, [&](Page* page, JXString* folder) {
            std::atomic<bool> stop{false};
            PDXScanner scanner(&rec, folder, &stop);
            EXPECT_EQ(scanner.scanPageAtIndex(nullptr, 1, false, true), -1);
            int r = scanner.scanPageAtIndex(page, 1, false, true);
            if (ok)
                *ok = r == -3;
        });
        return rec;
    }

    // Scans the page as a parser does: once, then, when that found an OCR layer, again with
    // the layer kept, after forget() has cleared what the delegate saw. The layer the first
    // scan found.
    PDXOCRLayer scanAsParser(const std::string& content, PDXScannerDelegate* delegate,
                             const std::function<void()>& forget) {
        PDXOCRLayer found;
        withPage(content, [&](Page* page, JXString* folder) {
            std::atomic<bool> stop{false};
            PDXScanner first(delegate, folder, &stop);
            first.scanPageAtIndex(page, 1, true, true);
            found = first.ocrLayer();
            if (!found.found())
                return;
            forget();
            PDXScanner second(delegate, folder, &stop);
            second.keepOCRLayer(found);
            second.scanPageAtIndex(page, 1, true, true);
            EXPECT_FALSE(second.ocrLayer().found()) << "a kept layer is found once";
        });
        return found;
    }

    // What a parser sees of each case's page (see scanAsParser).
    struct SeenCase {
        const char* name;
        std::string content;
        const char* glyphs; // as Seen gives them
        int paths;
    };
    void expectSeen(const std::vector<SeenCase>& cases) {
        for (const SeenCase& c : cases) {
            Seen seen;
            scanAsParser(c.content, &seen, [&] { seen = Seen{}; });
            EXPECT_EQ(seen.glyphs, c.glyphs) << c.name;
            EXPECT_EQ(seen.paths, c.paths) << c.name;
        }
    }

    // The glyphs of the last scan of scanAsParser, and the layer the first one found.
    std::vector<Glyph> scanKeepingLayer(const std::string& content, PDXOCRLayer* found) {
        GlyphRecorder rec;
        *found = scanAsParser(content, &rec, [&] { rec.glyphs.clear(); });
        return rec.glyphs;
    }
};

// A grey picture over the square 50..250 of the page.
const char* kPicture = "q 200 0 0 200 50 50 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q ";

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

// Text nobody sees (render mode 3 or a transparent paint) is the page's OCR layer when it lies
// on the page's pictures: on a page showing no other text all of it, lines beside the
// picture too; beside shown text, what lies on a picture. It is handed on as opaque filled
// text, marked as the layer's. Elsewhere invisible and transparent text stay out.
TEST_F(ScannerTest, OCRLayers) {
    struct Case {
        const char* name;
        std::string content;
        bool whole;
        size_t pictures;
        // Each glyph handed on by the last scan: its text, and + for a layer glyph.
        const char* glyphs;
    } cases[] = {
        {"invisible text, no picture", "BT 3 Tr /F1 12 Tf 60 100 Td (ab) Tj ET", false, 0, ""},
        {"transparent text, no picture", "/G1 gs BT /F1 12 Tf 60 100 Td (ab) Tj ET", false, 0,
         ""},
        {"invisible text on a picture",
         std::string(kPicture) + "BT 3 Tr /F1 12 Tf 60 100 Td (ab) Tj ET", true, 0, "a+b+"},
        {"transparent text on a picture",
         std::string(kPicture) + "/G1 gs BT /F1 12 Tf 60 100 Td (ab) Tj ET", true, 0, "a+b+"},
        {"invisible text drawn under its picture",
         "BT 3 Tr /F1 12 Tf 60 100 Td (ab) Tj ET " + std::string(kPicture), true, 0, "a+b+"},
        {"a line beside the picture",
         std::string(kPicture) + "BT 3 Tr /F1 12 Tf 60 100 Td (ab) Tj 0 180 Td (cd) Tj ET", true, 0,
         "a+b+c+d+"},
        {"beside shown text",
         std::string(kPicture) + "BT /F1 12 Tf 60 270 Td (xy) Tj ET "
                                 "BT 3 Tr /F1 12 Tf 60 100 Td (ab) Tj 0 180 Td (cd) Tj ET",
         false, 1, "xya+b+"},
        {"shown text, invisible text off the picture",
         std::string(kPicture) + "BT /F1 12 Tf 60 100 Td (xy) Tj ET "
                                 "BT 3 Tr /F1 12 Tf 60 280 Td (ab) Tj ET",
         false, 0, "xy"},
    };
    for (const Case& c : cases) {
        PDXOCRLayer found;
        std::vector<Glyph> glyphs = scanKeepingLayer(c.content, &found);
        EXPECT_EQ(found.whole, c.whole) << c.name;
        EXPECT_EQ(found.pictures.size(), c.pictures) << c.name;
        std::string seen;
        for (const Glyph& g : glyphs) {
            seen += g.text + (g.layer ? "+" : "");
            if (g.layer) {
                EXPECT_EQ(g.render, 0) << c.name;
                EXPECT_EQ(g.fillOpacity, 1) << c.name;
            }
        }
        EXPECT_EQ(seen, c.glyphs) << c.name;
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

// Text drawn as a clip in render mode 7 paints nothing: it is handed on only where the page
// paints through the clip it made before the level is restored, as filled text in a plain
// fill's colour; what is painted through a text clip shows only in the letters and is not
// handed on itself. Text in modes 4 to 6 paints itself as it is drawn. Clip text nothing
// paints through is invisible text: on a scan's picture, its text layer.
TEST_F(ScannerTest, ClipModeText) {
    const char* kClip = "BT /F1 12 Tf 7 Tr 60 100 Td (ab) Tj ET ";
    expectSeen({
        {"filled through", std::string("q ") + kClip + "1 0 0 rg 0 0 300 300 re f Q", "a0r b0r ",
         0},
        {"stroked through", std::string("q ") + kClip + "1 0 0 RG 0 0 300 300 re S Q", "a0r b0r ",
         0},
        {"a picture through", std::string("q ") + kClip + kPicture + "Q", "a0 b0 ", 0},
        {"painted twice", std::string("q ") + kClip + "0 0 300 300 re f 0 0 9 9 re f Q", "a0 b0 ",
         0},
        {"restored before the fill", std::string("q ") + kClip + "Q 1 0 0 rg 0 0 300 300 re f", "",
         1},
        {"a fill after the level", std::string("q ") + kClip + "0 0 300 300 re f Q 0 0 9 9 re f",
         "a0 b0 ", 1},
        {"filled and clipped", "q BT /F1 12 Tf 4 Tr 60 100 Td (ab) Tj ET 0 0 300 300 re f Q",
         "a4 b4 ", 0},
        {"clip text on a scan", std::string(kPicture) + kClip, "a0+ b0+ ", 0},
    });
}

// A clip that encloses nothing hides all that is painted under it, until the level that holds
// it is restored: neither text, clip text painted through, nor paths reach the parser. Its text
// is invisible text, so on a scan it is the text layer; a picture it hides is no scan.
TEST_F(ScannerTest, AnEmptyClipHidesEverythingUnderIt) {
    const std::string hidden = "BT /F1 12 Tf 60 100 Td (ab) Tj ET 0 0 9 9 re f "
                               "BT 7 Tr /F1 12 Tf 60 150 Td (cd) Tj ET 0 0 99 99 re f ";
    const std::string shown = "BT /F1 12 Tf 60 200 Td (xy) Tj ET 0 0 9 9 re f";
    expectSeen({
        {"no path", "q W n " + hidden + "Q " + shown, "x0 y0 ", 1},
        {"a lone move", "q 5 5 m W n " + hidden + "Q " + shown, "x0 y0 ", 1},
        {"a rectangle of no width", "q 50 50 0 200 re W n " + hidden + "Q " + shown, "x0 y0 ", 1},
        {"a slanted line", "q 0 0 m 300 300 l W* n " + hidden + "Q " + shown, "x0 y0 ", 1},
        {"after a painted path", "q 0 0 9 9 re f W n " + hidden + "Q " + shown, "x0 y0 ", 2},
        {"a rectangle", "q 50 50 200 200 re W n " + hidden + "Q", "a0 b0 c0 d0 ", 1},
        {"the layer of a scan", std::string(kPicture) + "q W n " + hidden + "Q", "a0+ b0+ c0+ d0+ ",
         0},
        {"a hidden picture", "q W n " + std::string(kPicture) + hidden + "Q", "", 0},
    });
}

// A scan that tells only the clip still leaves out what the clip hides, but records nothing
// of what covers the text: a glyph painted over is handed on and nothing is found covered.
TEST_F(ScannerTest, ClipOnlyScanTellsTheClipAlone) {
    struct Case {
        const char* name;
        std::string content;
        const char* glyphs;   // handed on, either way
        bool coveredInFull;   // what a full scan finds
    };
    const std::vector<Case> cases = {
        {"clipped out", "q 0 0 50 50 re W n BT /F1 12 Tf 60 100 Td (ab) Tj ET Q "
                        "BT /F1 12 Tf 60 200 Td (c) Tj ET",
         "c", false},
        {"painted over", "BT /F1 12 Tf 60 100 Td (ab) Tj ET 0 0 300 300 re f", "ab", true},
        {"stroked over", "BT /F1 12 Tf 60 100 Td (ab) Tj ET 40 w 0 104 m 300 104 l S", "ab",
         true},
    };
    for (const Case& c : cases) {
        for (bool clipOnly : {false, true}) {
            GlyphRecorder rec;
            bool hides = false;
            withPage(c.content, [&](Page* page, JXString* folder) {
                std::atomic<bool> stop{false};
                PDXScanner scanner(&rec, folder, &stop);
                scanner.seeClipOnly(clipOnly);
                scanner.scanPageAtIndex(page, 1, true, true);
                hides = scanner.sight().hidesAny();
            });
            std::string text;
            for (const Glyph& g : rec.glyphs)
                text += g.text;
            EXPECT_EQ(text, c.glyphs) << c.name << (clipOnly ? " (clip only)" : "");
            EXPECT_EQ(hides, c.coveredInFull && !clipOnly)
                << c.name << (clipOnly ? " (clip only)" : "");
        }
    }
}

// A negative size turns the glyphs by half a turn: the parsers see each glyph at its place,
// at the positive size under a text matrix so turned, with its advance turned too; the
// interpreter's state is as it was after each glyph.
TEST_F(ScannerTest, NegativeSizeTurnsTheTextMatrix) {
    struct Seen : PDXScannerDelegate {
        std::vector<double> sizes, matrix, x, y, advance;
        void PDXScannerDelegate_didScanText(PDXScanner*, GfxState* state, JXString*,
                                            JXSize a) override {
            sizes.push_back(state->getFontSize());
            matrix.push_back(state->getTextMat()[0]);
            double ux, uy, dx, dy;
            state->textTransform(state->getLineX(), state->getLineY() + state->getRise(), &ux, &uy);
            state->transform(ux, uy, &dx, &dy);
            x.push_back(dx);
            y.push_back(dy);
            advance.push_back(a.width);
        }
    } seen;
    withPage("BT /F1 -10 Tf 2 Ts 200 100 Td (ab) Tj /F1 10 Tf (c) Tj ET",
             [&](Page* page, JXString* folder) {
                 std::atomic<bool> stop{false};
                 PDXScanner scanner(&seen, folder, &stop);
                 scanner.scanPageAtIndex(page, 1, true, true);
             });
    ASSERT_EQ(seen.sizes.size(), 3u);
    EXPECT_EQ(seen.sizes, (std::vector<double>{10, 10, 10}));
    EXPECT_EQ(seen.matrix, (std::vector<double>{-1, -1, 1}));
    // The pen moves left by each advance, which comes positive along the turned matrix; the
    // rise lifts every glyph alike.
    EXPECT_GT(seen.advance[0], 1);
    EXPECT_NEAR(seen.x[0], 200, 1e-6);
    EXPECT_NEAR(seen.x[1], 200 - seen.advance[0], 1e-4);
    EXPECT_NEAR(seen.x[2], 200 - seen.advance[0] - seen.advance[1], 1e-4);
    EXPECT_NEAR(seen.y[0], 102, 1e-9);
    EXPECT_NEAR(seen.y[2], 102, 1e-9);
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
