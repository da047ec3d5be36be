/*
 * Checks how Page reads boxes, rotation and other entries, how it computes the area to draw, and
 * when it draws annotations. onePage builds a file with one Pages node and one page, so a test can
 * place an entry at either level and see whether it is inherited or overridden. openPdf reads that
 * file, and the page is fetched through the catalog by a number that starts at 1. The page is only
 * borrowed, so each test keeps the opened document alive while using it. The display test also
 * swaps the global parameters and captures standard output.
 */
#include "pdf/Page.h"

#include "fonts/GlobalParams.h"
#include "pdf/Catalog.h"
#include "support/PdfFileBuilder.h"

#include <gtest/gtest.h>

namespace {

struct Box {
    double x1, y1, x2, y2;
};

// Compares exactly, which works because the expected corners are whole numbers that a double holds
// without rounding. A mismatch does not stop the other corners from being checked.
void expectBox(PDFRectangle* r, Box b, const char* what, const char* name) {
    EXPECT_EQ(r->x1, b.x1) << name << " " << what;
    EXPECT_EQ(r->y1, b.y1) << name << " " << what;
    EXPECT_EQ(r->x2, b.x2) << name << " " << what;
    EXPECT_EQ(r->y2, b.y2) << name << " " << what;
}

// A one-page file: `rootExtra` in the root Pages node, `pageExtra` in the page.
std::string onePage(const std::string& rootExtra, const std::string& pageExtra,
                    std::vector<PdfObj> more = {}) {
    std::vector<PdfObj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + rootExtra + " >>"},
        {3, "<< /Type /Page /Parent 2 0 R " + pageExtra + " >>"},
    };
    // Objects 1 to 3 are taken, so extra ones must be numbered from 4.
    objs.insert(objs.end(), more.begin(), more.end());
    return buildPdf(objs, "/Root 1 0 R");
}

// A non-zero answer asks for a stop, so drawing ends the first time it inquires.
int abortAlways(void*) {
    return 1;
}

} // namespace

TEST(PageTest, BoxesAndRotationAreInheritedAndNormalised) {
    struct {
        const char* name;
        std::string root, page;
        // Clipping moves each coordinate into the media box: 500 500 becomes 200 300 in a 200 by
        // 300 page. A crop box at 200 to 300 beside a media box ending at 100 has all its corners
        // pulled to 100, leaving an empty box.
        Box media, crop;
        // Only the range is adjusted, by whole turns: -90 + 360 = 270 and 450 - 360 = 90, while 45
        // is kept although it is no quarter turn. A real number does not count as an entry, so the
        // inherited 180 stands.
        int rotate;
        // Stays true for a crop box that collapsed to nothing, but is false for a malformed one,
        // which counts as absent.
        bool cropped;
    } cases[] = {
        {"no MediaBox anywhere", "", "", {0, 0, 612, 792}, {0, 0, 612, 792}, 0, false},
        {"swapped corners",
         "",
         "/MediaBox [612 792 0 0]",
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         0,
         false},
        {"inherited media box and rotation",
         "/MediaBox [0 0 300 400] /Rotate 90",
         "",
         {0, 0, 300, 400},
         {0, 0, 300, 400},
         90,
         false},
        {"Rotate -90", "", "/Rotate -90", {0, 0, 612, 792}, {0, 0, 612, 792}, 270, false},
        {"Rotate 450", "", "/Rotate 450", {0, 0, 612, 792}, {0, 0, 612, 792}, 90, false},
        {"Rotate 45 stays", "", "/Rotate 45", {0, 0, 612, 792}, {0, 0, 612, 792}, 45, false},
        {"real Rotate is ignored",
         "/Rotate 180",
         "/Rotate 90.0",
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         180,
         false},
        {"inherited crop box clipped to the page's media box",
         "/CropBox [10 10 500 500]",
         "/MediaBox [0 0 200 300]",
         {0, 0, 200, 300},
         {10, 10, 200, 300},
         0,
         true},
        {"crop box wholly outside collapses onto the edges",
         "",
         "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]",
         {0, 0, 100, 100},
         {100, 100, 100, 100},
         0,
         true},
        {"malformed boxes leave the defaults",
         "/MediaBox [0 0 300]",
         "/CropBox [0 0 (a) 5]",
         {0, 0, 612, 792},
         {0, 0, 612, 792},
         0,
         false},
    };
    for (auto& c : cases) {
        auto opened = openPdf(onePage(c.root, c.page));
        ASSERT_TRUE(opened->doc->isOk()) << c.name;
        Page* p = opened->doc->getCatalog()->getPage(1);
        ASSERT_NE(p, nullptr) << c.name;
        expectBox(p->getMediaBox(), c.media, "media", c.name);
        expectBox(p->getCropBox(), c.crop, "crop", c.name);
        EXPECT_EQ(p->getRotate(), c.rotate) << c.name;
        EXPECT_EQ(p->isCropped(), c.cropped) << c.name;
    }
}

TEST(PageTest, ResourcesAndOtherEntries) {
    auto opened = openPdf(onePage("/Resources << /Font << >> >>",
                                  "/LastModified (D:2024) /Group << /S /Transparency >> "
                                  "/BleedBox [0 0 5 5]"));
    Page* p = opened->doc->getCatalog()->getPage(1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getResourceDict(), nullptr); // inherited from the root
    ASSERT_NE(p->getLastModified(), nullptr);
    EXPECT_NE(p->getGroup(), nullptr);
    EXPECT_EQ(p->getMetadata(), nullptr);
    expectBox(p->getBleedBox(), {0, 0, 5, 5}, "bleed", "entries");
    // The page names no TrimBox, and no media or crop box either, so the default page size comes
    // through.
    expectBox(p->getTrimBox(), {0, 0, 612, 792}, "trim", "entries");
}

TEST(PageTest, WrongTypesGiveAnEmptyPage) {
    struct {
        const char* name;
        std::string page;
        const char* message;
    } cases[] = {
        {"Annots is a number", "/Annots 5 /MediaBox [0 0 9 9]",
         "Page annotations object (page 1) is wrong type (Integer)"},
        {"Contents is a name", "/Contents /X /MediaBox [0 0 9 9]",
         "Page contents object (page 1) is wrong type (Name)"},
    };
    for (auto& c : cases) {
        ErrorCapture errors;
        auto opened = openPdf(onePage("", c.page));
        Page* p = opened->doc->getCatalog()->getPage(1);
        ASSERT_NE(p, nullptr) << c.name;
        // The file asks for 9 by 9, so 50 shows that the page's own box was dropped along with the
        // bad entry. The page object itself still exists and the document stays usable.
        EXPECT_EQ(p->getMediaWidth(), 50) << c.name;
        EXPECT_EQ(p->getCropHeight(), 50) << c.name;
        EXPECT_EQ(errors.count(c.message), 1) << c.name;
    }
}

TEST(PageTest, MakeBoxWithoutSlice) {
    auto opened = openPdf(onePage("", "/MediaBox [0 0 400 400] /CropBox [10 20 300 200]"));
    Page* p = opened->doc->getCatalog()->getPage(1);
    PDFRectangle box;
    int crop = 1;
    // The four -1 values mean that no slice is wanted. The 0 before them, after the resolution and
    // rotation, selects the crop box, and the next call passes 1 there for the media box.
    p->makeBox(72, 72, 0, 0, 1, -1, -1, -1, -1, &box, &crop);
    expectBox(&box, {10, 20, 300, 200}, "box", "crop box");
    EXPECT_EQ(crop, 0);
    // The flag is both input and output: the call above cleared it because the box already equals
    // the crop box, so it must be set again.
    crop = 1;
    p->makeBox(72, 72, 0, 1, 1, -1, -1, -1, -1, &box, &crop);
    expectBox(&box, {0, 0, 400, 400}, "box", "media box");
    EXPECT_EQ(crop, 1);
    // A slice at 144 dpi, rotation 0, upside down: measured from the top of the crop box.
    p->makeBox(144, 144, 0, 0, 1, 20, 40, 100, 60, &box, &crop);
    // At 144 dpi a pixel is half a point. Across, 10 + 20 / 2 = 20 and 10 + 120 / 2 = 70. Down
    // from the top at 200, 200 - 40 / 2 = 180 and 200 - 100 / 2 = 150.
    expectBox(&box, {20, 150, 70, 180}, "box", "slice");
}

TEST(PageTest, DisplayDrawsAnnotationsOnlyWhenAskedAndNotAfterAbort) {
    GlobalParams params;
    // Makes display print what it handles to standard output, which is the text the checks search.
    params.setPrintCommands(1);
    GlobalParams* saved = globalParams;
    globalParams = &params;

    std::string withContents =
        onePage("", "/Contents 4 0 R /Annots [<< /Subtype /Text /Rect [0 0 1 1] >>]",
                {{4, pdfStream("", "0 0 m")}});
    // The file has no object 9, so the reference resolves to null. That must count as an empty
    // page and not as contents of the wrong type.
    std::string nullContents =
        onePage("", "/Contents 9 0 R /Annots [<< /Subtype /Text /Rect [0 0 1 1] >>]");
    struct {
        const char* name;
        std::string pdf;
        int drawAnnots;
        int (*abortCheck)(void*);
        bool annotationsDrawn;
    } cases[] = {
        {"annotations drawn", withContents, 1, nullptr, true},
        {"drawAnnots off", withContents, 0, nullptr, false},
        {"content stopped by the abort callback", withContents, 1, abortAlways, false},
        {"contents resolving to null still draw annotations", nullContents, 1, nullptr, true},
    };
    for (auto& c : cases) {
        auto opened = openPdf(c.pdf);
        Page* p = opened->doc->getCatalog()->getPage(1);
        ASSERT_NE(p, nullptr) << c.name;
        testing::internal::CaptureStdout();
        p->display(72, 72, 0, 0, 1, 0, c.abortCheck, nullptr, c.drawAnnots);
        std::string out = testing::internal::GetCapturedStdout();
        // The box line is expected even when drawing is aborted. It proves that printing works, so
        // a missing annotations line really means they were not drawn.
        EXPECT_NE(out.find("***** MediaBox = ll:0,0 ur:612,792"), std::string::npos) << c.name;
        EXPECT_EQ(out.find("***** Annotations") != std::string::npos, c.annotationsDrawn) << c.name;
    }
    // params is a local object, so the global pointer must not keep its address after the test
    // returns.
    globalParams = saved;
}
