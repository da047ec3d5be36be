// The page's clean-up steps before and after the layout: hidden text, invisible paths, merged
// pictures, underlines, strike-through and highlights drawn as paths, drawings drawn into
// pictures, and which floating runs may stand in front of the text.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "gfx/GfxState.h"
#include "image/ImageSavers.h"
#include "scan/JXPDFOptions.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace wordtest;

namespace {

constexpr JXDocx_Color kBlack = {0, 0, 0, 255};
constexpr JXDocx_Color kBlue = {0, 0, 255, 255};

// Width of each glyph run the tests make (points).
constexpr float kGlyph = 6;

class PageCleanupTest : public WordTest {
protected:
    void SetUp() override {
        WordTest::SetUp();
        page = newPage();
    }
    void TearDown() override {
        page->release();
        WordTest::TearDown();
    }

    static JXDocxPage* newPage() {
        return new JXDocxPage(JXSize{612, 792}, JXTransformIdentity, 1, 1, true, true, nullptr);
    }

    // One glyph run per character, kGlyph wide, on the baseline y; the glyph box reaches
    // 0.75 em above the baseline and 0.25 em below it.
    void addText(JXDocxPage* p, const char* text, float x, float y, JXDocx_Color color = kBlack,
                 float em = 12) {
        for (const char* c = text; *c; c++, x += kGlyph) {
            JXDocxRunText* run = wordtest::makeGlyph(c, x, y, kGlyph, em);
            run->rProperty.color = color;
            run->setPdfScanIndex(p->nextPdfScanIndex++);
            p->allRunTextArray->addObject(run);
            run->release();
        }
    }
    void addText(const char* text, float x, float y, JXDocx_Color color = kBlack, float em = 12) {
        addText(page, text, x, y, color, em);
    }

    // Takes the run into the page, drawn next.
    JXDocxRunPath* addPath(JXDocxPage* p, JXDocxRunPath* run) {
        run->setPdfScanIndex(p->nextPdfScanIndex++);
        run->pictZIndex = p->nextPictZIndex++;
        p->allRunPathArray->addObject(run);
        run->release();
        return run;
    }
    JXDocxRunPath* addPath(JXDocxRunPath* run) { return addPath(page, run); }

    JXDocxRunImage* addImage(JXDocxPage* p, float x, float y, float w, float h,
                             const std::string& file = "picture.jpg", float alpha = 1) {
        auto* info = new JXDocxImageInfo();
        info->displayX = x;
        info->displayY = y;
        info->displayWidth = w;
        info->displayHeight = h;
        info->transform = JXTransform{w, 0, 0, h, x, y};
        info->alpha = alpha;
        info->width = info->height = 4;
        auto* run = new JXDocxRunImage();
        run->setImageInfo(info);
        info->release();
        run->imagePath = new JXString(-1, file.c_str());
        run->runImageTitle = new JXString(-1, "picture");
        run->setPdfScanIndex(p->nextPdfScanIndex++);
        run->pictZIndex = p->nextPictZIndex++;
        p->allRunImageArray->addObject(run);
        run->release();
        return run;
    }
    JXDocxRunImage* addImage(float x, float y, float w, float h,
                             const std::string& file = "picture.jpg", float alpha = 1) {
        return addImage(page, x, y, w, h, file, alpha);
    }

    static JXDocxRunText* textAt(JXDocxPage* p, long i) {
        return static_cast<JXDocxRunText*>(p->allRunTextArray->slots[i]);
    }
    // The texts of the page's main runs, in the list's order.
    static std::string textLeft(JXDocxPage* p) {
        std::string left;
        for (long i = 0; i < p->allRunTextArray->count; i++)
            left += textAt(p, i)->text->UTF8String();
        return left;
    }

    JXDocxPage* page = nullptr;
};

// A folder for pictures, removed with its files.
struct MediaFolder {
    MediaFolder() {
        char pattern[] = "/tmp/jxcleanupXXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~MediaFolder() {
        std::string cmd = "rm -rf '" + path + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << path;
    }
    std::string path;
};

bool isFile(JXString* path) {
    struct stat st;
    return path != nullptr && stat(path->buffer, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Text drawn before an opaque picture or filled rectangle that wholly covers it is not seen,
// beside text the page shows; a translucent highlight, a PNG, a cover drawn first or one that
// covers the text only in part leaves it.
TEST_F(PageCleanupTest, HiddenTextGoesOnlyUnderAnOpaqueCover) {
    struct Case {
        const char* name;
        bool image;
        const char* file;
        float alpha;
        float x; // the cover spans x .. x + 60 over text at 100 .. 124
        bool coverFirst;
        bool annotation;
        long kept;
    } cases[] = {
        {"opaque jpeg", true, "p.jpg", 1, 95, false, false, 4},
        {"png", true, "p.PNG", 1, 95, false, false, 8},
        {"faint jpeg", true, "p.jpg", 0.85f, 95, false, false, 8},
        {"jpeg over all but half a glyph", true, "p.jpg", 1, 103, false, false, 5},
        {"jpeg drawn first", true, "p.jpg", 1, 95, true, false, 8},
        {"opaque rectangle", false, "", 1, 95, false, false, 4},
        {"translucent highlight", false, "", 0.4f, 95, false, false, 8},
        {"invisible rectangle", false, "", 0, 95, false, false, 8},
        {"annotation rectangle", false, "", 1, 95, false, true, 8},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        addText(p, "Seen", 300, 500);
        auto cover = [&] {
            if (c.image) {
                addImage(p, c.x, 180, 60, 40, c.file, c.alpha);
            } else {
                JXDocxRunPath* r =
                    addPath(p, makeRect(c.x, 180, 60, 40, filledWith(255, 255, 0), 0));
                r->pathInfo->setFillAlpha(c.alpha);
                r->isInAnnotation = c.annotation;
            }
        };
        if (c.coverFirst)
            cover();
        addText(p, "Text", 100, 200);
        if (!c.coverFirst)
            cover();
        p->filterAllRunTextArray();
        EXPECT_EQ(p->allRunTextArray->count, c.kept) << c.name;
        p->release();
    }
}

// A rectangle painted in a blend mode hides the text under it when the rectangle over the text
// and over what lies beside it come out of the blend alike, within a tenth of the full contrast
// in each component: what a normal fill at 0.9 opacity leaves. The page is an isolated group
// laid on the paper, so over bare paper the rectangle shows its own colour, while a band of
// colour or a picture drawn before the text (of any colour) blends with it. The colours are
// compared, not their lightness: black text under red in Luminosity shows grey on red. In a
// knockout group the rectangle covers what the group drew before it, whatever its mode. White
// text on bare paper that such a rectangle brings out takes the colour it shows (the scanner
// leaves out the rest, in every format).
TEST_F(PageCleanupTest, BlendedCoversHideTextOnlyWhereTheBlendEvensItOut) {
    const JXDocx_Color white = {255, 255, 255, 255};
    enum Under { paper, darkBand, whiteBand, picture };
    enum Group { none, knockoutHoldingText, knockoutAfterText };
    struct Case {
        const char* name;
        GfxBlendMode mode;
        int r, g, b; // the cover's colour
        JXDocx_Color text;
        Under under;
        bool hidden;
        Group group = none; // the knockout group the cover is painted in
        bool onPaper = false;     // the text is white text on bare paper
        JXDocx_Color shownAs = {}; // the colour it then comes out in
    } cases[] = {
        {"black in Multiply", gfxBlendMultiply, 0, 0, 0, kBlack, paper, true},
        {"white in Screen", gfxBlendScreen, 255, 255, 255, kBlack, paper, true},
        {"yellow highlighter in Multiply", gfxBlendMultiply, 255, 255, 0, kBlack, paper, false},
        {"grey of 0.09 in Multiply", gfxBlendMultiply, 23, 23, 23, kBlack, paper, true},
        {"grey of 0.12 in Multiply", gfxBlendMultiply, 31, 31, 31, kBlack, paper, false},
        {"black in Screen", gfxBlendScreen, 0, 0, 0, kBlack, paper, true},
        {"grey in Screen", gfxBlendScreen, 128, 128, 128, kBlack, paper, true},
        {"yellow in Lighten", gfxBlendLighten, 255, 255, 0, kBlack, paper, true},
        {"black in Difference", gfxBlendDifference, 0, 0, 0, kBlack, paper, true},
        {"black in Overlay", gfxBlendOverlay, 0, 0, 0, kBlack, paper, true},
        {"white in Darken", gfxBlendDarken, 255, 255, 255, kBlack, paper, false},
        {"black in Screen on a white band", gfxBlendScreen, 0, 0, 0, kBlack, whiteBand, false},
        {"grey in Screen on a picture", gfxBlendScreen, 128, 128, 128, kBlack, picture, false},
        {"black in Normal", gfxBlendNormal, 0, 0, 0, kBlack, paper, true},
        {"white in Luminosity", gfxBlendLuminosity, 255, 255, 255, kBlack, paper, true},
        {"grey in Luminosity", gfxBlendLuminosity, 128, 128, 128, kBlack, paper, true},
        {"red in Luminosity", gfxBlendLuminosity, 255, 0, 0, kBlack, paper, false},
        {"white text under white in Difference, knocked out", gfxBlendDifference, 255, 255, 255,
         white, paper, true, knockoutHoldingText},
        {"yellow highlighter in Multiply, knocked out", gfxBlendMultiply, 255, 255, 0, kBlack,
         paper, true, knockoutHoldingText},
        {"yellow highlighter in Multiply, in a knockout group begun after the text",
         gfxBlendMultiply, 255, 255, 0, kBlack, paper, false, knockoutAfterText},
        {"blue text under yellow in Darken", gfxBlendDarken, 255, 255, 0, kBlue, paper, false},
        {"white text on a dark band under yellow in Multiply", gfxBlendMultiply, 255, 255, 0, white,
         darkBand, false},
        {"white text on a dark band under black in Multiply", gfxBlendMultiply, 0, 0, 0, white,
         darkBand, true},
        {"white text on a picture under yellow in Multiply", gfxBlendMultiply, 255, 255, 0, white,
         picture, false},
        {"white text on paper under white in Difference", gfxBlendDifference, 255, 255, 255, white,
         paper, false, none, true, kBlack},
        {"white text on paper under blue in Lighten", gfxBlendLighten, 0, 0, 255, white, paper,
         false, none, true, white},
        {"white text on paper under yellow in Multiply", gfxBlendMultiply, 255, 255, 0, white,
         paper, true, none, true},
        {"white text on paper under white in Difference, knocked out", gfxBlendDifference, 255,
         255, 255, white, paper, true, knockoutHoldingText, true},
        {"white text on paper under white in Normal", gfxBlendNormal, 255, 255, 255, white, paper,
         true, none, true},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        if (c.under == darkBand)
            addPath(p, makeRect(80, 170, 200, 60, filledWith(40, 40, 40), 0));
        else if (c.under == whiteBand)
            addPath(p, makeRect(80, 170, 200, 60, filledWith(255, 255, 255), 0));
        else if (c.under == picture)
            addImage(p, 80, 170, 200, 60, "p.PNG");
        const int textFrom = p->nextPdfScanIndex;
        addText(p, "Text", 100, 200, c.text);
        for (long i = 0; i < p->allRunTextArray->count; i++)
            textAt(p, i)->onBarePaper = c.onPaper;
        JXDocxRunPath* cover = addPath(p, makeRect(95, 180, 60, 40, filledWith(c.r, c.g, c.b), 0));
        cover->pathInfo->blendMode = c.mode;
        if (c.group != none)
            cover->pathInfo->knockoutFrom =
                c.group == knockoutHoldingText ? textFrom : cover->pdfScanIndex;
        p->filterAllRunTextArray();
        EXPECT_EQ(textLeft(p), c.hidden ? "" : "Text") << c.name;
        if (c.onPaper && !c.hidden && p->allRunTextArray->count > 0) {
            EXPECT_TRUE(IsEqualColor(textAt(p, 0)->rProperty.color, c.shownAs)) << c.name;
        }
        p->release();
    }
}

// A page that shows no text but what its pictures cover is a scan over its recognised text:
// that text is kept as the page's transparent text layer. Beside shown text a picture still
// hides what it covers, though never a layer run (unseen anyway); an opaque rectangle, a
// redaction, hides the layer too. Covers met as the page is drawn count like the rest.
TEST_F(PageCleanupTest, TextUnderPicturesIsTheLayerOfAScan) {
    struct Case {
        const char* name;
        bool layer;      // "Text" is a layer run already
        bool seen;       // the page shows "Seen" beside it
        bool rectangle;  // the cover is a filled rectangle, not a JPEG
        bool whileDrawn; // the cover is met as the page is drawn
        long kept;
        bool transparent; // what "Text" is, when kept
    } cases[] = {
        {"only text, under a scan", false, false, false, false, 8, true},
        {"only text, under a scan met while drawn", false, false, false, true, 8, true},
        {"beside shown text", false, true, false, false, 4, false},
        {"beside shown text, met while drawn", false, true, false, true, 4, false},
        {"a layer beside shown text", true, true, false, false, 12, true},
        {"a layer met while drawn", true, true, false, true, 12, true},
        {"a layer under a redaction", true, false, true, false, 0, false},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        addText(p, "Text", 100, 200);
        addText(p, "Text", 100, 300);
        for (long i = 0; i < p->allRunTextArray->count; i++)
            textAt(p, i)->rProperty.transparent = c.layer;
        if (c.seen)
            addText(p, "Seen", 300, 500);
        JXRect cover{{95, 180}, {60, 140}};
        // As the parser does: what a new cover hides goes before the cover joins the page.
        if (c.whileDrawn)
            p->removeAllObjectsHiddenBehindInRect(cover, !c.rectangle);
        if (c.rectangle)
            addPath(p, makeRect(cover.origin.x, cover.origin.y, cover.size.width, cover.size.height,
                                filledWith(0, 0, 0), 0));
        else
            addImage(p, cover.origin.x, cover.origin.y, cover.size.width, cover.size.height);
        p->filterAllRunTextArray();
        EXPECT_EQ(p->allRunTextArray->count, c.kept) << c.name;
        for (long i = 0; i < p->allRunTextArray->count; i++) {
            JXDocxRunText* run = textAt(p, i);
            bool under = run->ctmInfo.xLeft < 200;
            EXPECT_EQ(run->rProperty.transparent, under && c.transparent)
                << c.name << " " << run->text->UTF8String();
        }
        p->release();
    }
}

// Several covers in turn: one over nothing leaves every run, and each later one takes its own
// text from what the earlier ones left, in drawing order.
TEST_F(PageCleanupTest, SuccessiveCoversEachTakeTheirText) {
    JXDocxPage* p = newPage();
    addText(p, "Text", 100, 200);
    addText(p, "More", 300, 200);
    addText(p, "Last", 500, 200);
    addImage(p, 95, 400, 60, 40, "p.jpg", 1);
    addPath(p, makeRect(295, 180, 60, 40, filledWith(255, 255, 0), 0));
    addImage(p, 95, 180, 60, 40, "p.jpg", 1);
    p->filterAllRunTextArray();
    EXPECT_EQ(textLeft(p), "Last");
    p->release();
}

// Runs listed out of their drawing order are each held against the rectangles drawn after
// them, as runs in order are.
TEST_F(PageCleanupTest, HiddenTextIsFoundAlsoAmongRunsOutOfDrawingOrder) {
    for (bool listedInOrder : {true, false}) {
        SCOPED_TRACE(listedInOrder ? "in order" : "out of order");
        JXDocxPage* p = newPage();
        addText(p, "Text", 100, 200);
        addPath(p, makeRect(95, 180, 60, 40, filledWith(255, 255, 0), 0));
        addText(p, "Late", 100, 200);
        if (!listedInOrder) {
            // The runs drawn over the rectangle come second in the list.
            JXArray* runs = p->allRunTextArray;
            for (int i = 0; i < 4; i++) {
                JXObject* run = runs->lastObject()->retain();
                runs->removeObjectAtIndex(runs->count - 1);
                runs->insertObjectAtIndex(1, run);
                run->release();
            }
        }
        p->filterAllRunTextArray();
        EXPECT_EQ(textLeft(p), "Late");
        p->release();
    }
}

// Renumbering gives the runs 0 up in drawing order, each covering one index, and keeps the
// first index a run was given. Runs numbered so already keep their indexes, also out of the
// list's order; a gap, an index held twice, a run covering more than one, or a run never
// numbered through the setter are renumbered.
TEST_F(PageCleanupTest, RenumberingLeavesNumberedRunsAsTheyAre) {
    struct Case {
        const char* name;
        int index[3], length[3];
        bool setter;
        int expected[3];
    } cases[] = {
        {"numbered", {0, 1, 2}, {1, 1, 1}, true, {0, 1, 2}},
        {"out of list order", {2, 0, 1}, {1, 1, 1}, true, {2, 0, 1}},
        {"gap", {0, 2, 5}, {1, 1, 1}, true, {0, 1, 2}},
        {"held twice", {1, 0, 1}, {1, 1, 1}, true, {1, 0, 2}},
        {"covering three", {0, 1, 2}, {1, 3, 1}, true, {0, 1, 2}},
        {"never set", {0, 1, 2}, {1, 1, 1}, false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPage* p = newPage();
        for (int i = 0; i < 3; i++) {
            JXDocxRunText* run = wordtest::makeGlyph("a", 10.0f * (float)i, 50, kGlyph, 12);
            if (c.setter)
                run->setPdfScanIndex(c.index[i]);
            else
                run->pdfScanIndex = c.index[i];
            run->pdfScanLength = c.length[i];
            p->allRunTextArray->addObject(run);
            run->release();
        }
        p->updateAllPDFScanIndex();
        for (int i = 0; i < 3; i++) {
            JXDocxRunText* run = textAt(p, i);
            EXPECT_EQ(run->pdfScanIndex, c.expected[i]) << "run " << i;
            EXPECT_EQ(run->pdfScanLength, 1) << "run " << i;
            EXPECT_EQ(run->pdfScanIndex_original, c.setter ? c.index[i] : c.expected[i])
                << "run " << i;
        }
        p->release();
    }
}

// Before anything measures the text, each run gets a size Word can show (whole or half points)
// and keeps the space width the page drew it with, which the word-gap rules read.
// A glyph drawn again on itself (a bold effect) goes, also across the whole-point buckets the
// search is made in; a glyph moved further, or another letter, stays.
TEST_F(PageCleanupTest, RepeatedGlyphsGo) {
    struct Case {
        const char* second;
        float dx, dy;
        long kept;
    } cases[] = {
        {"A", 0, 0, 1},        {"A", 1.0f, 0.9f, 1}, {"A", 1.4f, -1.0f, 1},
        {"A", -1.2f, 0.6f, 1}, {"A", 2.0f, 0, 2},    {"A", 0, 1.3f, 2},
        {"A", 0, -2.5f, 2},    {"B", 0, 0, 2},       {"A", 6.0f, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.second) + " moved by " + std::to_string(c.dx) + ", " +
                     std::to_string(c.dy));
        JXDocxPage* p = newPage();
        addText(p, "A", 72.2f, 100.5f);
        addText(p, c.second, 72.2f + c.dx, 100.5f + c.dy);
        addText(p, "Z", 300, 100.5f);
        p->removeDuplicateRunTexts();
        EXPECT_EQ(p->allRunTextArray->count, c.kept + 1);
        EXPECT_EQ(textAt(p, 0)->ctmInfo.xLeft, 72.2f); // the first drawing stays
        p->release();
    }
    // Three drawings of one glyph leave the first.
    addText("AAA", 50, 50);
    addText("A", 50, 50);
    addText("A", 50.5f, 50.2f);
    page->removeDuplicateRunTexts();
    EXPECT_EQ(page->allRunTextArray->count, 3);
    // Baselines within a point across 0 lie two whole points apart and are still copies.
    JXDocxPage* q = newPage();
    addText(q, "A", 72.2f, 1.0f);
    addText(q, "A", 72.2f, -1e-10f);
    q->removeDuplicateRunTexts();
    EXPECT_EQ(q->allRunTextArray->count, 1);
    q->release();
}

// A string drawn again over itself in another colour (grey, then black) is written once, in
// the colour on top and not bold; a string drawing each glyph twice itself is a bold effect.
// A word drawn over another word stays, though some of their glyphs meet at their places.
TEST_F(PageCleanupTest, CopiesAreWholeStringsInAnyColour) {
    const JXDocx_Color grey = {190, 190, 190, 255};
    // Each run added from the index on is of the given string (text object, shown string).
    auto string = [&](JXDocxPage* p, long from, int object) {
        for (long i = from; i < p->allRunTextArray->count; i++) {
            textAt(p, i)->textObject = object;
            textAt(p, i)->ShowTextIndex = 1;
        }
    };
    struct Case {
        const char* name;
        const char* first;
        JXDocx_Color firstColour;
        const char* second;
        JXDocx_Color secondColour;
        // The runs kept, and the first run's colour and boldness after.
        long kept;
        JXDocx_Color colour;
        bool bold;
    } cases[] = {
        {"grey, then black", "AB", grey, "AB", kBlack, 2, kBlack, false},
        {"black, then blue", "AB", kBlack, "AB", kBlue, 2, kBlue, false},
        {"a bold effect", "AB", kBlack, "AB", kBlack, 2, kBlack, true},
        {"a word over another word", "Page", kBlack, "page3", kBlack, 9, kBlack, false},
        {"in another colour too", "Page", grey, "page3", kBlack, 9, grey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPage* p = newPage();
        addText(p, c.first, 72, 100, c.firstColour);
        string(p, 0, 1);
        long second = p->allRunTextArray->count;
        addText(p, c.second, 72, 100, c.secondColour);
        string(p, second, 2);
        p->removeDuplicateRunTexts();
        EXPECT_EQ(p->allRunTextArray->count, c.kept);
        EXPECT_EQ(memcmp(&textAt(p, 0)->rProperty.color, &c.colour, sizeof c.colour), 0);
        EXPECT_EQ(textAt(p, 0)->rProperty.bold, c.bold);
        p->release();
    }
    // One string drawing each glyph twice: the copies go, the glyphs turn bold.
    addText(page, "A", 72, 100);
    addText(page, "A", 72.3f, 100);
    addText(page, "B", 78, 100);
    addText(page, "B", 78.3f, 100);
    string(page, 0, 1);
    page->removeDuplicateRunTexts();
    ASSERT_EQ(page->allRunTextArray->count, 2);
    EXPECT_TRUE(textAt(page, 0)->rProperty.bold);
    EXPECT_TRUE(textAt(page, 1)->rProperty.bold);
}

// Crowded copies (equal places, chains of copies, rows drawn out of order) against the rule
// itself: a run goes when an earlier run still kept is a copy of it, and the first such run,
// by row, then left edge, then drawing order, turns bold. A baseline far down the page makes
// the buckets searched rather than counted; runs moved across 0 take the whole points below
// negative places.
TEST_F(PageCleanupTest, RepeatedGlyphsMatchTheFirstCopyInBucketOrder) {
    const float steps[] = {0, 0.5f, 1.0f, 1.4f, 2.0f, 6.0f};
    const char* letters[] = {"A", "B"};
    std::mt19937 random(7);
    for (int trial = 0; trial < 60; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        JXDocxPage* p = newPage();
        int count = 2 + (int)(random() % 40);
        float shiftX = trial % 3 == 2 ? -106.3f : 0, shiftY = trial % 3 == 2 ? -214.7f : 0;
        for (int i = 0; i < count; i++) {
            float x = 100 + shiftX + steps[random() % 6] + (float)(random() % 3) * 6;
            float y = 200 + shiftY - steps[random() % 5] + (float)(random() % 3) * 14;
            addText(p, letters[random() % 2], x, y);
        }
        if (trial % 2 == 1)
            addText(p, "Z", 100, 1.0e7f);
        std::vector<JXDocxRunText*> runs;
        for (long i = 0; i < p->allRunTextArray->count; i++) {
            runs.push_back(textAt(p, i));
            runs.back()->retain();
        }
        std::vector<bool> gone(runs.size()), bold(runs.size());
        for (size_t i = 0; i < runs.size(); i++) {
            std::vector<size_t> earlier;
            auto bucket = [&](size_t k) {
                return std::make_pair(std::floor(runs[k]->ctmInfo.yBase),
                                      std::floor(runs[k]->ctmInfo.xLeft));
            };
            for (size_t j = 0; j < i; j++)
                if (!gone[j] && std::fabs(bucket(j).first - bucket(i).first) <= 2 &&
                    std::fabs(bucket(j).second - bucket(i).second) <= 1)
                    earlier.push_back(j);
            std::stable_sort(earlier.begin(), earlier.end(),
                             [&](size_t a, size_t b) { return bucket(a) < bucket(b); });
            for (size_t j : earlier)
                if (runs[i]->isDuplicateRunText(runs[j])) {
                    gone[i] = true;
                    bold[j] = true;
                    break;
                }
        }
        p->removeDuplicateRunTexts();
        std::vector<JXDocxRunText*> kept;
        for (size_t i = 0; i < runs.size(); i++)
            if (!gone[i])
                kept.push_back(runs[i]);
        ASSERT_EQ(p->allRunTextArray->count, (long)kept.size());
        for (size_t i = 0; i < kept.size(); i++)
            EXPECT_EQ(textAt(p, (long)i), kept[i]) << "place " << i;
        for (size_t i = 0; i < runs.size(); i++) {
            EXPECT_EQ(runs[i]->rProperty.bold, bold[i]) << "run " << i;
            runs[i]->release();
        }
        p->release();
    }
}

TEST_F(PageCleanupTest, RunsAreFittedBeforeTheLayout) {
    addText("Ab", 72, 100);
    for (long i = 0; i < page->allRunTextArray->count; i++) {
        textAt(page, i)->rProperty.sz = 10.3f;
        textAt(page, i)->spaceWidth = 2.5f;
    }
    page->processPDFPage(true);
    ASSERT_EQ(page->allRunTextArray->count, 2);
    for (long i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(textAt(page, i)->rProperty.sz, 10.5f);
        EXPECT_GT(textAt(page, i)->pdfSpaceWidth, 0.0f);
    }
}

// The column layout makes its own lines of upright text and takes only the turned lines from
// the page's; a page whose upright text it cannot lay out, blanks alone, is written line by
// line, its upright lines with the turned ones.
TEST_F(PageCleanupTest, PageLinesHoldUprightTextOnlyWhenTheLayoutTakesNone) {
    struct Case {
        const char* upright;
        std::vector<std::string> sectionLines;
    } cases[] = {{"Upright", {"T"}}, {"   ", {"   ", "T"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.upright + "'");
        JXDocxPage* p = newPage();
        addText(p, c.upright, 72, 100);
        JXDocxRunText* turned = wordtest::makeGlyph("T", 300, 400, kGlyph, 12);
        turned->ctmInfo.rotation = 90;
        turned->setPdfScanIndex(p->nextPdfScanIndex++);
        p->allRunTextArray->addObject(turned);
        turned->release();
        p->processPDFPage(true);
        std::vector<std::string> written;
        for (JXDocxPageSection* s : p->pageSectionArray)
            for (int i : s->lines)
                written.push_back(JXDocxLineText(p, i));
        EXPECT_EQ(written, c.sectionLines);
        EXPECT_EQ(p->textLines->count, (long)c.sectionLines.size());
        p->release();
    }
}

TEST_F(PageCleanupTest, InvisiblePathsGoAndPiecesJoin) {
    // A white page-sized background, a dot, a white box on it hiding nothing, a white box over
    // a picture, a grey box, and a rule drawn in two pieces that touch.
    JXDocxRunPath* background = addPath(makeRect(0, 0, 612, 792, filledWith(255, 255, 255), 0));
    JXDocxRunPath* dot = addPath(makeRect(300, 300, 0.5f, 0.5f, filledWith(0, 0, 0), 0));
    JXDocxRunPath* blank = addPath(makeRect(100, 100, 50, 50, filledWith(255, 255, 255), 0));
    addImage(300, 500, 100, 100);
    JXDocxRunPath* over = addPath(makeRect(320, 520, 30, 30, filledWith(255, 255, 255), 0));
    JXDocxRunPath* grey = addPath(makeRect(100, 300, 50, 50, filledWith(128, 128, 128), 0));
    JXDocxRunPath* left = addPath(makeLine(100, 700, 200, 700, strokedWith(1), 0));
    addPath(makeLine(200, 700, 300, 700, strokedWith(1), 0));
    // A white rule between shaded cells is seen although it overlaps them by less than a point.
    JXDocxRunPath* cell = addPath(makeRect(300, 400, 150, 15, filledWith(68, 114, 196), 0));
    JXDocxRunPath* rule =
        addPath(makeLine(300, 407, 450, 407, strokedWith(0.5f, 255, 255, 255), 0));
    page->filterAllRunPathArray();
    JXArray* paths = page->allRunPathArray;
    EXPECT_FALSE(paths->containObject(background));
    EXPECT_FALSE(paths->containObject(dot));
    EXPECT_FALSE(paths->containObject(blank));
    EXPECT_TRUE(paths->containObject(over)) << "it hides part of the picture";
    EXPECT_TRUE(paths->containObject(grey));
    EXPECT_TRUE(paths->containObject(cell));
    EXPECT_TRUE(paths->containObject(rule));
    ASSERT_EQ(paths->count, 5);
    EXPECT_TRUE(paths->containObject(left));
    EXPECT_FLOAT_EQ(left->displayRect().size.width, 200) << "the two pieces are one rule";

    // On a page whose background is a picture nothing is taken to be invisible.
    JXDocxPage* photo = newPage();
    addImage(photo, 0, 0, 612, 792);
    JXDocxRunPath* white = addPath(photo, makeRect(100, 100, 50, 50, filledWith(255, 255, 255), 0));
    photo->filterAllRunPathArray();
    EXPECT_TRUE(photo->allRunPathArray->containObject(white));
    photo->release();
}

TEST_F(PageCleanupTest, OverlappingImagesGroup) {
    JXDocxRunImage* a = addImage(100, 100, 100, 100);
    JXDocxRunImage* far = addImage(400, 600, 100, 100);
    JXDocxRunImage* b = addImage(120, 110, 100, 100);
    // Drawing order: a, far, b; b overlaps a and is a's neighbour only through far, so with the
    // flag b stays apart from a; without it they group.
    struct Case {
        bool flag;
        std::vector<std::vector<JXDocxRunImage*>> groups;
    } cases[] = {{true, {{a}, {far}, {b}}}, {false, {{a, b}, {far}}}};
    for (const Case& c : cases) {
        JXArray* groups = page->findIntersectImagesGroups(page->allRunImageArray, c.flag);
        ASSERT_EQ(groups->count, (long)c.groups.size()) << c.flag;
        for (size_t g = 0; g < c.groups.size(); g++) {
            auto* group = static_cast<JXArray*>(groups->slots[g]);
            ASSERT_EQ(group->count, (long)c.groups[g].size()) << c.flag << " group " << g;
            for (size_t i = 0; i < c.groups[g].size(); i++)
                EXPECT_EQ(group->slots[i], c.groups[g][i]) << c.flag << " group " << g;
        }
        groups->release();
    }

    // Neighbours in drawing order group; a shading starts a group of its own and stays alone.
    JXDocxPage* p = newPage();
    JXDocxRunImage* s = addImage(p, 100, 100, 100, 100);
    s->isShading = true;
    JXDocxRunImage* x = addImage(p, 110, 110, 100, 100);
    JXDocxRunImage* y = addImage(p, 120, 120, 100, 100);
    JXArray* groups = p->findIntersectImagesGroups(p->allRunImageArray, true);
    ASSERT_EQ(groups->count, 2);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[0])->count, 1);
    auto* pair = static_cast<JXArray*>(groups->slots[1]);
    ASSERT_EQ(pair->count, 2);
    EXPECT_EQ(pair->slots[0], x);
    EXPECT_EQ(pair->slots[1], y);
    groups->release();
    p->release();
}

// Up to 200 pictures are kept apart when merging is off; from 201 on they are always drawn into
// one, as the office suite opens a page of thousands of pictures only after minutes. The one
// keeps the blend mode of a part painted in one, which stacks it as that part would be.
TEST_F(PageCleanupTest, VeryManyImagesBecomeOne) {
    MediaFolder folder;
    std::string file = folder.path + "/dot.PNG";
    std::vector<unsigned char> pixels(4 * 4 * 3, 90);
    ASSERT_EQ(png_utils_save_buffer_to_png(file.c_str(), pixels.data(), 4, 4, 2), 1);
    JXPDFOptions options;
    options.pictureResolution = 72;
    options.wordOptions = new JXDED2IdirOptions();
    options.wordOptions->enableImagesToImage = false;
    for (int n : {200, 201}) {
        JXDocxPage* p = newPage();
        p->options = &options;
        for (int i = 0; i < n; i++)
            addImage(p, (float)(i % 50) * 12, (float)(i / 50) * 12, 4, 4, file);
        static_cast<JXDocxRunImage*>(p->allRunImageArray->slots[100])->imageInfo->blendMode =
            gfxBlendMultiply;
        p->convertImages2ImageIfNeed();
        ASSERT_EQ(p->allRunImageArray->count, n == 200 ? 200 : 1) << n;
        if (n == 201) {
            auto* merged = static_cast<JXDocxRunImage*>(p->allRunImageArray->slots[0]);
            EXPECT_TRUE(isFile(merged->imagePath));
            EXPECT_EQ(merged->imageInfo->blendMode, gfxBlendMultiply);
        }
        p->release();
    }
}

// A line under blue text "Link" (x 100 .. 124, baseline 200, glyph box 191 .. 203).
TEST_F(PageCleanupTest, LinesUnderAndThroughText) {
    struct Case {
        const char* name;
        float x1, x2, y, weight;
        JXDocx_Color color;
        bool underline, strike;
    } cases[] = {
        {"just under the baseline", 100, 124, 202, 1, kBlue, true, false},
        {"less than 1 below the glyph box", 100, 124, 203.8f, 1, kBlue, true, false},
        {"too far below", 100, 124, 205, 1, kBlue, false, false},
        {"through the text", 100, 124, 196, 1, kBlue, false, true},
        {"another colour", 100, 124, 202, 1, {255, 0, 0, 255}, false, false},
        {"10 high", 100, 124, 205, 10, kBlue, true, false},
        {"11 high", 100, 124, 205.5f, 11, kBlue, false, false},
        {"half a glyph", 100, 103, 202, 1, kBlue, false, false},
        {"much wider than the text", 80, 160, 202, 1, kBlue, false, false},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        addText(p, "Link", 100, 200, kBlue);
        Paint paint = strokedWith(c.weight, c.color.r, c.color.g, c.color.b);
        JXDocxRunPath* line = addPath(p, makeLine(c.x1, c.y, c.x2, c.y, paint, 0));
        p->convertPathsForUnderLineIfNeed();
        for (long i = 0; i < p->allRunTextArray->count; i++) {
            EXPECT_EQ(textAt(p, i)->rProperty.underline > 0, c.underline) << c.name << " " << i;
            EXPECT_EQ(textAt(p, i)->rProperty.strike > 0, c.strike) << c.name << " " << i;
        }
        EXPECT_EQ(p->allRunPathArray->containObject(line), !c.underline && !c.strike) << c.name;
        p->release();
    }
}

// Filled rectangles behind text "Mark" (x 100 .. 124); tall glyphs (em 60, glyph box 155 ..
// 215) show the height limit.
TEST_F(PageCleanupTest, RectanglesBehindTextHighlightIt) {
    struct Case {
        const char* name;
        float em;
        JXRect box;
        bool stroked;
        int frame; // 0 none, 1 a line on the top edge, 2 a line on the left edge
        bool highlight;
    } cases[] = {
        {"highlight", 12, {{99, 190}, {26, 14}}, false, 0, true},
        {"100 high", 60, {{99, 150}, {26, 100}}, false, 0, true},
        {"101 high", 60, {{99, 150}, {26, 101}}, false, 0, false},
        {"stroked", 12, {{99, 190}, {26, 14}}, true, 0, false},
        {"framed on top", 12, {{99, 190}, {26, 14}}, false, 1, false},
        {"framed on the left", 12, {{99, 190}, {26, 14}}, false, 2, false},
        {"much wider", 12, {{99, 190}, {40, 14}}, false, 0, false},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        Paint paint = filledWith(255, 255, 0);
        paint.stroked = c.stroked;
        JXRect b = c.box;
        JXDocxRunPath* rect =
            addPath(p, makeRect(b.origin.x, b.origin.y, b.size.width, b.size.height, paint, 0));
        if (c.frame == 1)
            addPath(p, makeLine(b.origin.x, b.origin.y, b.origin.x + b.size.width, b.origin.y,
                                strokedWith(0.5f), 0));
        if (c.frame == 2)
            addPath(p, makeLine(b.origin.x, b.origin.y, b.origin.x, b.origin.y + b.size.height,
                                strokedWith(0.5f), 0));
        addText(p, "Mark", 100, 200, kBlack, c.em);
        p->convertPathsForHighLightIfNeed();
        for (long i = 0; i < p->allRunTextArray->count; i++) {
            const JXDocx_RPr& r = textAt(p, i)->rProperty;
            EXPECT_EQ(r.highlight, c.highlight) << c.name << " " << i;
            if (c.highlight) {
                EXPECT_EQ(r.highlightColor.r, 255) << c.name;
                EXPECT_EQ(r.highlightColor.g, 255) << c.name;
                EXPECT_EQ(r.highlightColor.b, 0) << c.name;
            }
        }
        EXPECT_EQ(p->allRunPathArray->containObject(rect), !c.highlight) << c.name;
        p->release();
    }
}

// Whole pages through the parser and the pipeline. "HIDDEN" in Helvetica 12 at (72, 700) spans
// 46 points; its glyph boxes reach about 9.3 above and 2.7 below the baseline.
namespace {

const char* kWord = "BT /F1 12 Tf 72 700 Td (HIDDEN) Tj ET ";

} // namespace

TEST(PageCleanupPdfTest, TranslucentHighlightKeepsItsText) {
    exporttest::ParsedImages page =
        exporttest::parseImages(std::string(kWord) + "/Half gs 1 1 0 rg 72 697 46 13 re f");
    EXPECT_NE(page.txt.find("HIDDEN"), std::string::npos) << page.txt;
    EXPECT_TRUE(page.paths.empty()) << "the highlight is a run property, not a shape";
    EXPECT_TRUE(page.xml.find("<w:highlight ") != std::string::npos ||
                page.xml.find("<w:shd ") != std::string::npos)
        << page.xml;
}

// A box that blends with the page hides the words under it when the blend leaves no contrast:
// black in Multiply, white in Screen, grey in Screen (over bare paper it shows its own grey);
// a highlighter's yellow in Multiply leaves them.
TEST(PageCleanupPdfTest, BlendedBoxesHideWhatTheyBlackOrWhiteOut) {
    struct Case {
        const char* cover;
        bool hidden;
    } cases[] = {
        {"/Mul gs 0 0 0 rg 70 696 50 14 re f /Norm gs", true},
        {"/Scr gs 1 1 1 rg 70 696 50 14 re f /Norm gs", true},
        {"/Scr gs 0.5 0.5 0.5 rg 70 696 50 14 re f /Norm gs", true},
        {"/Mul gs 1 1 0 rg 70 696 50 14 re f /Norm gs", false},
    };
    for (const Case& c : cases) {
        exporttest::ParsedImages page = exporttest::parseImages(
            std::string(kWord) + c.cover + " BT /F1 12 Tf 72 650 Td (SHOWN) Tj ET");
        EXPECT_NE(page.txt.find("SHOWN"), std::string::npos) << c.cover;
        EXPECT_EQ(page.txt.find("HIDDEN") == std::string::npos, c.hidden) << c.cover << page.txt;
    }
}

// As the page draws them: black text under red in Luminosity shows grey on red, under grey it
// is gone; in a knockout group a highlighter's yellow in Multiply covers the text the group drew
// before it, while in a group that does not knock out it leaves it. A word an opaque box hid
// as the page was drawn moves none of that.
TEST(PageCleanupPdfTest, BlendedBoxesAreJudgedByTheColoursAndGroupsThePageDraws) {
    auto word = [](int y, const char* text) {
        return "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET ";
    };
    auto box = [](int y, const char* gs, const char* colour) {
        return std::string("q /") + gs + " gs " + colour + " rg 70 " + std::to_string(y - 6) +
               " 130 24 re f Q ";
    };
    const std::string resources =
        "/Resources << /Font << /F1 3 0 R >> /ExtGState << /Lum << /BM /Luminosity >> "
        "/Mul << /BM /Multiply >> >> /XObject << /Ko 6 0 R /Plain 7 0 R >> >>";
    auto group = [&](bool knockout, int y, const char* text) {
        return PdfBuilder::streamText(
            std::string("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S "
                        "/Transparency /K ") +
                (knockout ? "true" : "false") + " >> " + resources,
            word(y, text) + box(y, "Mul", "1 1 0"));
    };
    const std::string pdf = PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources +
             " /Contents 5 0 R >>",
         PdfBuilder::streamText("", word(750, "COVERED") + "70 740 130 30 re f " +
                                        word(700, "LUMREDSHOWN") + box(700, "Lum", "1 0 0") +
                                        word(650, "LUMGREYHIDDEN") +
                                        box(650, "Lum", "0.5 0.5 0.5") + "/Ko Do /Plain Do " +
                                        word(500, "ALWAYSSHOWN")),
         group(true, 600, "KNOCKEDOUT"), group(false, 550, "HIGHLIGHTED")},
        "%PDF-1.4\n");
    std::string text;
    for (const std::string& line : exporttest::parsePage(pdf).lines)
        text += line + "\n";
    for (const char* shown : {"LUMREDSHOWN", "HIGHLIGHTED", "ALWAYSSHOWN"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    for (const char* hidden : {"COVERED", "LUMGREY", "KNOCKED"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
}

// White text drawn before anything else lies on the white paper, unseen, unless a box painted
// over it in a blend mode brings it out: white in Difference shows it black, also in a group
// that does not knock out, while in a knockout group the box covers it.
TEST(PageCleanupPdfTest, WhiteTextOnThePaperShowsWhereABlendBringsItOut) {
    const std::string white = "1 1 1 rg BT /F1 12 Tf 72 700 Td (PAPERWORD) Tj ET ";
    const std::string diffBox = "/Diff gs 1 1 1 rg 70 694 130 24 re f ";
    struct Case {
        const char* name;
        std::string content, group; // the group form's content, drawn by /G Do, and its /K
        bool shown;
    } cases[] = {
        {"alone", white, "", false},
        {"under white in Difference", white + diffBox, "", true},
        {"under white in Normal", white + "1 1 1 rg 70 694 130 24 re f ", "", false},
        {"in a group under white in Difference", "/G Do", "false", true},
        {"in a knockout group under white in Difference", "/G Do", "true", false},
    };
    for (const Case& c : cases) {
        const std::string resources = "/Resources << /Font << /F1 3 0 R >> /ExtGState << /Diff "
                                      "<< /BM /Difference >> >> /XObject << /G 6 0 R >> >>";
        const std::string pdf = PdfBuilder::fromObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources +
                 " /Contents 5 0 R >>",
             PdfBuilder::streamText("", c.content),
             PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << "
                                    "/S /Transparency /K " +
                                        (c.group.empty() ? std::string("false") : c.group) +
                                        " >> " + resources,
                                    white + diffBox)},
            "%PDF-1.4\n");
        std::string text;
        for (const std::string& line : exporttest::parsePage(pdf).lines)
            text += line + "\n";
        EXPECT_EQ(text.find("PAPERWORD") != std::string::npos, c.shown) << c.name << "\n" << text;
    }
}

TEST(PageCleanupPdfTest, UnderlinedLinkAndStrikeThrough) {
    struct Case {
        const char* name;
        std::string line;
        const char* property;
    } cases[] = {
        {"underline", "72 698.5 m 118 698.5 l S", "<w:u w:val=\"single\""},
        {"strike-through", "72 703.5 m 118 703.5 l S", "<w:strike "},
    };
    for (const Case& c : cases) {
        exporttest::ParsedImages page = exporttest::parseImages(
            "0 0 1 rg 0 0 1 RG 0.75 w " + std::string(kWord) + c.line,
            "/Annots [<< /Type /Annot /Subtype /Link /Rect [72 696 118 710] /Border [0 0 0] "
            "/A << /S /URI /URI (https://example.com/) >> >>]");
        EXPECT_NE(page.txt.find("HIDDEN"), std::string::npos) << c.name;
        EXPECT_TRUE(page.paths.empty()) << c.name << ": the line is a run property";
        EXPECT_NE(page.xml.find(c.property), std::string::npos) << c.name << "\n" << page.xml;
    }
}

// A form field's border is drawn with the annotations, after the page: the page's first word
// must not be cut where the border lands in the drawing order.
TEST(PageCleanupPdfTest, FormFieldBordersLeaveThePagesFirstWordWhole) {
    exporttest::ParsedImages page = exporttest::parseImages(
        "BT /F1 12 Tf 72 700 Td (Name) Tj 0 -30 Td (Check) Tj ET", "/Annots [11 0 R 13 0 R]", false,
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [130 695 230 715] "
         "/AP << /N 12 0 R >> >>",
         PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 100 20]",
                                "1 0 0 RG 0.5 0.5 99 19 re S"),
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /Rect [130 665 150 685] "
         "/AP << /N 14 0 R >> >>",
         PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
                                "1 0 0 RG 0.5 0.5 19 19 re S")});
    EXPECT_EQ(2u, page.paths.size());
    EXPECT_NE(std::string::npos, page.xml.find(">Name</w:t>")) << page.xml;
    EXPECT_NE(std::string::npos, page.txt.find("Name")) << page.txt;
}

// The stacking value in the tag that holds the first occurrence of marker; INT_MIN when the
// tag has none (an element without one stacks beneath every one that has).
int zIndexInTag(const std::string& text, const std::string& marker) {
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return INT_MIN;
    std::string tag = text.substr(at, text.find('>', at) - at);
    if ((at = tag.find("z-index")) == std::string::npos)
        return INT_MIN;
    at = tag.find_first_of("-0123456789", at + strlen("z-index"));
    return at == std::string::npos ? INT_MIN : std::stoi(tag.substr(at));
}

// A check box's tick is drawn with the annotations, after the page's content: it lies over the
// box the page drew, in the docx and in the HTML, even where that box became a picture.
TEST(PageCleanupPdfTest, AnAnnotationsMarkLiesOverThePagesPicture) {
    const std::vector<std::string> widget = {
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (c) /V /Yes /AS /Yes /Rect [100 600 120 620] "
        "/AP << /N << /Yes 12 0 R >> >> >>",
        PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
                               "0 G 1 w 4 4 m 16 16 l 16 4 m 4 16 l S")};
    const std::string page = "q 20 0 0 20 100 600 cm /Im1 Do Q " + std::string(kWord);
    exporttest::ParsedImages docx =
        exporttest::parseImages(page, "/Annots [11 0 R]", false, widget);
    ASSERT_EQ(1u, docx.paths.size());
    ASSERT_EQ(1u, docx.images.size());
    EXPECT_GT(zIndexInTag(docx.xml, "alt=\"Shape"), zIndexInTag(docx.xml, "alt=\"Image"))
        << docx.xml;
    exporttest::ParsedImages html = exporttest::parseImages(page, "/Annots [11 0 R]", true, widget);
    EXPECT_GT(zIndexInTag(html.html, "class=\"shape\""), zIndexInTag(html.html, "class=\"image\""))
        << html.html;
}

// A highlight multiplies its band with the text through a form's graphics state; the band runs
// past the form's box, so it is drawn through that clip as a picture. The picture keeps the
// blend and stays behind the text: in front, its opaque yellow would hide the words.
TEST(PageCleanupPdfTest, AHighlightFlattenedToAPictureStaysBehindItsText) {
    exporttest::ParsedImages docx = exporttest::parseImages(
        kWord, "/Annots [11 0 R]", false,
        {"<< /Type /Annot /Subtype /Highlight /Rect [68 696 168 714] /AP << /N 12 0 R >> >>",
         PdfBuilder::streamText("/Type /XObject /Subtype /Form /BBox [0 0 100 18] /Resources << "
                                "/ExtGState << /R0 << /BM /Multiply >> >> /XObject << /F 13 0 R >> "
                                ">>",
                                "/R0 gs /F Do"),
         PdfBuilder::streamText(
             "/Type /XObject /Subtype /Form /BBox [0 0 100 18] "
             "/Group << /S /Transparency >>",
             "1 1 0 rg 2 -2 m -2 2 -2 16 2 20 c 98 20 l 102 16 102 2 98 -2 c f")});
    ASSERT_EQ(1u, docx.images.size()) << docx.xml;
    EXPECT_LT(zIndexInTag(docx.xml, "alt=\"Image"), 0) << docx.xml;
    EXPECT_NE(std::string::npos, docx.txt.find("HIDDEN")) << docx.txt;
}

// Which pictures and shapes may stand in front of the text: only those nothing is drawn over.
TEST_F(PageCleanupTest, UncoveredPicturesComeToTheFront) {
    constexpr int kSeed = -251657498;
    struct Case {
        const char* name;
        JXRect image;
        float alpha;
        int cover; // 0 none, 1 text after, 2 text before, 3 text box, 4 shape after
        JXRect coverBox;
        bool front;
    } cases[] = {
        {"alone", {{100, 100}, {50, 50}}, 1, 0, {}, true},
        {"text drawn over it", {{100, 100}, {50, 50}}, 1, 1, {{120, 120}, {10, 10}}, false},
        {"text drawn before it", {{100, 100}, {50, 50}}, 1, 2, {{120, 120}, {10, 10}}, true},
        {"a text box over it", {{100, 100}, {50, 50}}, 1, 3, {{120, 120}, {10, 10}}, false},
        {"a shape drawn over it", {{100, 100}, {50, 50}}, 1, 4, {{120, 120}, {10, 10}}, false},
        {"translucent", {{100, 100}, {50, 50}}, 0.6f, 0, {}, false},
        {"3 x 3, text off its middle", {{100, 100}, {3, 3}}, 1, 1, {{101.7f, 90}, {5, 20}}, true},
        {"3 x 3, text on its middle", {{100, 100}, {3, 3}}, 1, 1, {{101.5f, 90}, {5, 20}}, false},
        {"10 x 10, text on its border", {{100, 100}, {10, 10}}, 1, 1, {{95, 90}, {6.9f, 20}}, true},
        {"10 x 10, text inside", {{100, 100}, {10, 10}}, 1, 1, {{95, 90}, {7.5f, 20}}, false},
    };
    for (const Case& c : cases) {
        JXDocxPage* p = newPage();
        auto text = [&] {
            addText(p, "x", 0, 300);
            textAt(p, p->allRunTextArray->count - 1)->ctmInfo.frame = c.coverBox;
        };
        if (c.cover == 2)
            text();
        JXRect r = c.image;
        JXDocxRunImage* image =
            addImage(p, r.origin.x, r.origin.y, r.size.width, r.size.height, "p.jpg", c.alpha);
        int z = image->pictZIndex;
        if (c.cover == 1)
            text();
        if (c.cover == 3) {
            auto* box = new JXDocxRunTextBox();
            box->textBoxInfo = new JXDocxTextBoxInfo();
            box->textBoxInfo->displayX = c.coverBox.origin.x;
            box->textBoxInfo->displayY = c.coverBox.origin.y;
            box->textBoxInfo->displayWidth = c.coverBox.size.width;
            box->textBoxInfo->displayHeight = c.coverBox.size.height;
            box->setPdfScanIndex(0);
            p->allRunTextBoxArray->addObject(box);
            box->release();
        }
        if (c.cover == 4)
            addPath(p, makeRect(c.coverBox.origin.x, c.coverBox.origin.y, c.coverBox.size.width,
                                c.coverBox.size.height, filledWith(0, 0, 0), 0));
        p->insertAllFloatRunPicts();
        EXPECT_EQ(image->pictZIndex, c.front ? 3814 + (z - kSeed) : z) << c.name;
        p->release();
    }

    // A shape with a picture drawn over it stays behind; one alone comes forward, unless it is
    // painted in a blend mode, as a highlight over the text drawn before it: in front, its
    // fill would hide the text the page shows through it.
    JXDocxRunPath* under = addPath(makeRect(300, 300, 50, 50, filledWith(0, 0, 255), 0));
    JXDocxRunPath* alone = addPath(makeRect(400, 400, 50, 50, filledWith(0, 0, 255), 0));
    JXDocxRunPath* highlight = addPath(makeRect(500, 500, 50, 20, filledWith(255, 255, 0), 0));
    highlight->pathInfo->blendMode = gfxBlendMultiply;
    addImage(310, 310, 20, 20);
    int zUnder = under->pictZIndex, zAlone = alone->pictZIndex, zHighlight = highlight->pictZIndex;
    page->insertAllFloatRunPicts();
    EXPECT_EQ(under->pictZIndex, zUnder);
    EXPECT_EQ(alone->pictZIndex, 3814 + (zAlone - kSeed));
    EXPECT_EQ(highlight->pictZIndex, zHighlight);
}

class ShapesToPicturesTest : public PageCleanupTest {
protected:
    void SetUp() override {
        PageCleanupTest::SetUp();
        auto* format = new JXString(-1L, "docx");
        auto* output = new JXString(-1L, (folder.path + "/out.docx").c_str());
        document.reset(new JXDocxDocument(format, output, 1));
        format->release();
        output->release();
        page->document = document.get();
    }
    // The document's objects go before the leak check.
    void TearDown() override {
        document.reset();
        PageCleanupTest::TearDown();
    }

    // A zigzag of many short strokes inside the 20 x 20 box at (x, y): one complex path.
    JXDocxRunPath* zigzag(float x, float y) {
        std::vector<JXPoint> points;
        for (int i = 0; i <= 20; i++)
            points.push_back(JXPoint{x + (float)i, y + (i % 2 ? 20.0f : 0.0f)});
        return addPath(makePath(points, false, strokedWith(0.5f), 0));
    }

    MediaFolder folder;
    std::unique_ptr<JXDocxDocument> document;
};

TEST_F(ShapesToPicturesTest, FewSimplePathsStayShapes) {
    for (int i = 0; i < 30; i++)
        addPath(makeLine(50, 50 + 20.0f * (float)i, 90, 50 + 20.0f * (float)i, strokedWith(1), 0));
    page->convertShapes2ImageIfNeed();
    EXPECT_EQ(page->allRunPathArray->count, 30);
    EXPECT_EQ(page->allRunImageArray->count, 0);
}

TEST_F(ShapesToPicturesTest, DenseDrawingBecomesOnePicture) {
    // 31 crossing strokes in a 100-point box: far more elements than its size asks for.
    for (int i = 0; i < 31; i++)
        addPath(
            makeLine(100 + 3.0f * (float)i, 100, 200 - 3.0f * (float)i, 200, strokedWith(1), 0));
    page->convertShapes2ImageIfNeed();
    EXPECT_EQ(page->allRunPathArray->count, 0);
    ASSERT_EQ(page->allRunImageArray->count, 1);
    auto* picture = static_cast<JXDocxRunImage*>(page->allRunImageArray->slots[0]);
    EXPECT_TRUE(isFile(picture->imagePath));
    JXRect r = picture->displayRect();
    EXPECT_NEAR(r.origin.x, 100, 2);
    EXPECT_NEAR(r.size.width, 100, 3);
}

TEST_F(ShapesToPicturesTest, WhitePanelKeepsItsDrawingsApart) {
    addPath(makeRect(50, 50, 400, 400, filledWith(255, 255, 255), 0));
    for (int i = 0; i < 16; i++) {
        zigzag(80 + (float)i, 80);
        zigzag(300 + (float)i, 300);
    }
    page->convertShapes2ImageIfNeed();
    EXPECT_EQ(page->allRunImageArray->count, 2) << "one picture per drawing, not one for all";
    EXPECT_EQ(page->allRunPathArray->count, 1) << "the panel stays a shape";
}

// A picture drawn between two touching paths cuts their group; each part is one path, which is
// not drawn into a picture and stays a shape.
TEST_F(ShapesToPicturesTest, ImageBetweenPathsSplitsTheGroup) {
    for (int i = 0; i < 30; i++)
        addPath(
            makeLine(400, 50 + 20.0f * (float)i, 440, 50 + 20.0f * (float)i, strokedWith(1), 0));
    JXDocxRunPath* first = zigzag(100, 100);
    addImage(95, 95, 30, 30);
    JXDocxRunPath* second = zigzag(105, 105);
    JXArray* groups = page->findIntersectRunPathGroupArray(page->allRunPathArray, {-16, -16});
    ASSERT_EQ(groups->count, 2);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[0])->slots[0], first);
    EXPECT_EQ(static_cast<JXArray*>(groups->slots[1])->slots[0], second);
    groups->release();
    page->convertShapes2ImageIfNeed();
    EXPECT_TRUE(page->allRunPathArray->containObject(first));
    EXPECT_TRUE(page->allRunPathArray->containObject(second));
    EXPECT_EQ(page->allRunImageArray->count, 1);
}

TEST_F(ShapesToPicturesTest, VeryManyPathsBecomeOnePictureExceptInText) {
    auto fill = [this](JXDocxPage* p) {
        for (int i = 0; i < 2001; i++)
            addPath(p, makeLine(10 + 10.0f * (float)(i % 50), 10 + 10.0f * (float)(i / 50),
                                15 + 10.0f * (float)(i % 50), 10 + 10.0f * (float)(i / 50),
                                strokedWith(1), 0));
    };
    fill(page);
    page->convertShapes2ImageIfNeed();
    EXPECT_EQ(page->allRunPathArray->count, 0);
    ASSERT_EQ(page->allRunImageArray->count, 1);
    auto* picture = static_cast<JXDocxRunImage*>(page->allRunImageArray->slots[0]);
    EXPECT_NE(std::string(picture->imagePath->UTF8String()).find("Merge2001Paths"),
              std::string::npos);

    JXDocxPage* text = newPage();
    text->document = document.get();
    fill(text);
    text->processPDFPage(true);
    EXPECT_EQ(text->allRunPathArray->count, 2001);
    EXPECT_EQ(text->allRunImageArray->count, 0);
    text->release();
}

TEST(PageCleanupPdfTest, PageOfVeryManyPathsIsOnePicture) {
    std::string content = "0.5 w ";
    for (int i = 0; i < 2001; i++) {
        int x = 20 + 10 * (i % 50), y = 300 + 10 * (i / 50);
        content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 5) +
                   " " + std::to_string(y + 5) + " l S ";
    }
    exporttest::ParsedImages page = exporttest::parseImages(content);
    EXPECT_TRUE(page.paths.empty());
    ASSERT_EQ(page.images.size(), 1u);
    EXPECT_NEAR(page.images[0].x, 20, 2);
    EXPECT_NE(page.xml.find("<v:imagedata r:id="), std::string::npos);
}
