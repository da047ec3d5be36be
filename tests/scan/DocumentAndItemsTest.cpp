// The document wrapper's conversions, the page-box helpers and the page items.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "gfx/GfxColorSpace.h"
#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXDocument.h"
#include "scan/PDXItem.h"
#include "scan/PDXXObject.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

TEST(DocumentWrapper, TextAndColourConversions) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    // The bytes are handed over with their length, so the case with an embedded NUL really passes
    // five bytes; the comparison sees only the "ab" before it. The "%s" case shows that the text
    // is not taken as a format, and the lone 0xE9 bytes are not valid UTF-8.
    struct Case {
        std::string bytes;
        const char* expected; // null: no string
    } cases[] = {
        {"%s", "%s"},
        {"\xE9t\xE9", ""},
        {"", nullptr},
        {std::string("ab\0cd", 5), "ab"},
        {"\xC3\xA9", "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        GString g(c.bytes.data(), (int)c.bytes.size());
        JXString* s = JXStringFromGString(&g);
        if (!c.expected) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        // A string object without UTF-8 text passes as "", so this case accepts a null pointer as
        // well as empty text. Only empty input has to give no object at all.
        EXPECT_STREQ(s->UTF8String() ? s->UTF8String() : "", c.expected);
    }
    EXPECT_EQ(JXStringFromGString(nullptr), nullptr);

    // Checks only that a colour gives an object and null gives null; the components are not
    // compared.
    GfxRGB rgb{0, 32768, 65536};
    JXColor* color = JXColorFromGfxRGB(&rgb);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(JXColorFromGfxRGB(nullptr), nullptr);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// A document that failed to open must still answer questions: no pages, a null page, and a copy
// that is an object of its own but not open either. One constructed without a path behaves the
// same.
TEST(DocumentWrapper, FailedOpenAndCopies) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto* path = new JXString(-1L, "/nonexistent/x.pdf");
    auto* empty = new JXString(-1L, "");
    PDXDocument doc(path, nullptr, empty, nullptr);
    EXPECT_FALSE(doc.isOpenSuccess());
    EXPECT_FALSE(doc.isHavePassword());
    EXPECT_EQ(doc.pageCount(), 0);
    EXPECT_EQ(doc.getPage(1), nullptr);
    PDXDocument* copy = doc.copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isOpenSuccess());
    delete copy;
    PDXDocument none;
    EXPECT_FALSE(none.isOpenSuccess());
    EXPECT_EQ(none.pageCount(), 0);
    path->release();
    empty->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// Every worker's copy of a document uses the one index of its form fields.
TEST(DocumentWrapper, CopiesShareTheFormFieldIndex) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    PdfBuilder b;
    // Object 4 is both the form's field and the page's annotation, so the form has one field to
    // index.
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>");
    b.addObject(4, "<< /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /V (x) >>");
    std::string file = PdfBuilder::writeTempFile(b.finish(), ".pdf");
    auto* path = new JXString(-1L, file.c_str());
    PDXDocument doc(path, nullptr, nullptr, nullptr);
    path->release();
    ASSERT_TRUE(doc.isOpenSuccess());
    PDXDocument* one = doc.copy(2);
    PDXDocument* two = doc.copy(2);
    ASSERT_TRUE(one && two && one->isOpenSuccess() && two->isOpenSuccess());
    Page* a = one->getPage(1);
    Page* c = two->getPage(1);
    ASSERT_TRUE(a && c);
    // The first check proves that the copies hold separate documents; without it, equal index
    // pointers would prove nothing.
    EXPECT_NE(a->getDoc(), c->getDoc());
    EXPECT_EQ(a->getDoc()->getCatalog()->getFormFieldIndex(),
              c->getDoc()->getCatalog()->getFormFieldIndex());
    delete one;
    delete two;
    unlink(file.c_str());
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// A page's weight counts, from the dictionaries alone, its content bytes, the stored bytes of
// the forms it draws and, in turn, theirs, and each image's samples once, however often it is
// named or a form names itself, and of a dictionary that names more than one XObject only those
// the page draws.
TEST(DocumentWrapper, PageWeightCountsFormsAndImagesOnce) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    // Samples are turned into content bytes by dividing by this constant, so the expected weights
    // below follow it if it changes.
    const long long perByte = PDXDocument::kImageSamplesPerContentByte;
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>");
    // 1: content only.
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 10 0 R >>");
    // 2: one RGB photograph under two names.
    b.addObject(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << "
                   "/XObject << /A 11 0 R /B 11 0 R >> >> >>");
    // 3: a form holding a grey ICC image with a soft mask, and naming itself.
    b.addObject(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 20 0 R "
                   "/Resources << /XObject << /F 12 0 R >> >> >>");
    const std::string drawsForm = "/F Do";
    b.addStream(20, "", drawsForm);
    // 4: a mask and an image whose size makes no sense.
    b.addObject(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [21 0 R] "
                   "/Resources << /XObject << /M 15 0 R /Bad 16 0 R >> >> >>");
    const std::string drawsBoth = "/M Do\n/Bad Do";
    b.addStream(21, "", drawsBoth);
    // 5: a dictionary of all pictures, of which the content draws the small one, its name
    // escaped.
    b.addObject(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 18 0 R "
                   "/Resources << /XObject << /Sm 19 0 R /Big 11 0 R >> >> >>");
    // #6d is the PDF escape for the letter m, so the content draws /Sm. Comparing the raw text
    // with the dictionary's names would miss it.
    const std::string drawsSmall = "q 10 0 0 10 0 0 cm /S#6d Do Q";
    b.addStream(18, "", drawsSmall);
    b.addStream(19, "/Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray", "");
    b.addStream(10, "", std::string(1000, ' '));
    // The image streams are empty, so a weight can come only from the dictionary: 4000 x 1000
    // pixels with 3 components make 12,000,000 samples, counted once for the names A and B on page
    // 2.
    b.addStream(11, "/Subtype /Image /Width 4000 /Height 1000 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8",
                "");
    // Following /Self must come to an end and add the 500 bytes only once. The content is all
    // spaces and draws nothing, yet the expected weight includes the image /I that the form names.
    b.addStream(12, "/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /I 13 0 R "
                    "/Self 12 0 R >> >>",
                std::string(500, ' '));
    // The profile's /N 1 means one component, so the image has 640,000 samples and its soft mask
    // as many again, hence the factor 2 in the expected weight.
    b.addStream(13, "/Subtype /Image /Width 800 /Height 800 /ColorSpace [/ICCBased 14 0 R] "
                    "/BitsPerComponent 8 /SMask 17 0 R",
                "");
    b.addStream(14, "/N 1", "");
    // A mask has no colour space and counts one sample per pixel, 64,000,000 here.
    b.addStream(15, "/Subtype /Image /Width 8000 /Height 8000 /ImageMask true", "");
    // The negative width must add nothing; multiplied out, it would lower the page's weight.
    b.addStream(16, "/Subtype /Image /Width -5 /Height 100000 /ColorSpace /DeviceCMYK", "");
    b.addStream(17, "/Subtype /Image /Width 800 /Height 800 /ColorSpace /DeviceGray", "");
    std::string file = PdfBuilder::writeTempFile(b.finish(), ".pdf");
    auto* path = new JXString(-1L, file.c_str());
    PDXDocument doc(path, nullptr, nullptr, nullptr);
    path->release();
    ASSERT_TRUE(doc.isOpenSuccess());
    // Page 9 is past the last of the five pages and weighs 0 instead of failing.
    struct Case {
        int page;
        long long weight;
    } cases[] = {
        {1, 1000},
        {2, 4000LL * 1000 * 3 / perByte},
        {3, (long long)drawsForm.size() + 500 + 2 * 800LL * 800 / perByte},
        {4, (long long)drawsBoth.size() + 8000LL * 8000 / perByte},
        {5, (long long)drawsSmall.size() + 100 * 100 / perByte},
        {9, 0},
    };
    // The second argument decides whether the content is consulted. At 100000, page 5 is charged
    // only for the small image it draws; at 1 << 40, the large one it merely names counts too.
    for (const auto& c : cases)
        EXPECT_EQ(doc.pageWeight(c.page, 100000), c.weight) << "page " << c.page;
    // Where all it names stays light, the content is not read again.
    EXPECT_EQ(doc.pageWeight(5, 1ll << 40), (long long)drawsSmall.size() + 100 * 100 / perByte +
                                     4000LL * 1000 * 3 / perByte);
    unlink(file.c_str());
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

TEST(ExporterBases, OverlapMeasuresAndPageSize) {
    // The squares share 5 x 5 of 10 x 10, which gives 25 / 100 = 0.25 of the area, 10 - 5 = 5 of
    // width outside the overlap and 5 / 10 = 0.5 of the height. The third rectangle only meets the
    // edge at x = 10, and that counts as no overlap.
    JXRect a{{0, 0}, {10, 10}}, b{{5, 5}, {10, 10}}, touching{{10, 0}, {5, 5}};
    EXPECT_FLOAT_EQ(VIVIZOzovavariUtilities::PecentAreaOfIntersectRect(a, b), 0.25f);
    EXPECT_FLOAT_EQ(VIVIZOzovavariUtilities::WidthOfNoneIntersectRect(a, b), 5);
    EXPECT_FLOAT_EQ(VIVIZOzovavariUtilities::PecentHeightOfIntersectRect(a, b), 0.5f);
    EXPECT_EQ(VIVIZOzovavariUtilities::PecentAreaOfIntersectRect(a, touching), 0);
    // Without an overlap the result is 0, not the full width of 10, so a caller cannot read 0 as
    // complete coverage.
    EXPECT_EQ(VIVIZOzovavariUtilities::WidthOfNoneIntersectRect(a, touching), 0);
    EXPECT_EQ(VIVIZOzovavariUtilities::PecentHeightOfIntersectRect(a, touching), 0);

    JXPDFOutputWriter writer;
    // Width and height grow separately, so a portrait and a landscape page together give 842 x
    // 792, a size that neither page has.
    writer.updateDocumentPageSize({612, 792});
    writer.updateDocumentPageSize({842, 595});
    EXPECT_EQ(writer.documentPageSize.width, 842);
    EXPECT_EQ(writer.documentPageSize.height, 792);

    // Types are given without a dot and match in any case.
    for (const char* yes : {"JPG", "jfif", "tiff"})
        EXPECT_TRUE(JXImagePDFExporter::isSupportImageType(yes)) << yes;
    for (const char* no : {"", "docx", "pdf"})
        EXPECT_FALSE(JXImagePDFExporter::isSupportImageType(no)) << no;
    EXPECT_FALSE(JXImagePDFExporter::isSupportImageType(nullptr));
}

TEST(PageItems, CopiesAndSetters) {
    auto* shape = new PDXShapePath();
    // A null dash clears the lengths but still stores the phase.
    shape->setStrokeDash(nullptr, 0, 3);
    EXPECT_EQ(shape->dashLengths, nullptr);
    EXPECT_EQ(shape->dashPhase, 3);
    // A null fill colour still leaves the shape with a colour object, not a null pointer.
    shape->setFillcolor(nullptr);
    EXPECT_NE(shape->fillColor, nullptr);
    double dash[] = {2, 1};
    shape->setStrokeDash(dash, 2, 0.5);
    ASSERT_NE(shape->dashLengths, nullptr);
    shape->filled = shape->stroked = true;
    shape->transform.tx = 9;
    shape->strokeWeight = 2;
    // A copy takes over the style, that is the stroke weight and dash, but starts unpainted and
    // with its transform reset. The dash pointer is the same one, not a duplicate of the lengths.
    auto* copy = static_cast<PDXShapePath*>(shape->copy());
    EXPECT_FALSE(copy->filled);
    EXPECT_FALSE(copy->stroked);
    EXPECT_EQ(copy->transform.tx, 0);
    EXPECT_EQ(copy->strokeWeight, 2);
    EXPECT_EQ(copy->dashLengths, shape->dashLengths);
    EXPECT_EQ(copy->dashPhase, 0.5);
    copy->release();
    shape->release();

    auto* image = new PDXXObjectImage();
    // A name of 300 characters is cut to 255, so longer names that differ only after that point
    // become equal.
    std::string key(300, 'k');
    image->setName(key.c_str());
    EXPECT_EQ(strlen(image->name), 255u);
    EXPECT_STREQ(image->className(), "PDXXObjectImage");
    image->release();

    auto* path = new JXString(-1L, "/tmp/a.png");
    auto* file = new PDXImageFile(path);
    file->rotation = 90;
    file->displaySize = {4, 5};
    // The copy gets a path object of its own with the same text and keeps the rotation, but not
    // the display size. The test never sets resolutionX, which is 72 in the copy.
    auto* fileCopy = static_cast<PDXImageFile*>(file->copy());
    EXPECT_STREQ(fileCopy->filePath->UTF8String(), "/tmp/a.png");
    EXPECT_NE(fileCopy->filePath, path);
    EXPECT_EQ(fileCopy->rotation, 90);
    EXPECT_EQ(fileCopy->displaySize.width, 0);
    EXPECT_EQ(fileCopy->resolutionX, 72);
    fileCopy->release();
    file->release();
    path->release();
}

namespace {

// A one-page PDF with the given page dictionary entries, offsets computed.
std::string writePagePDF(const std::string& entries) {
    // The order matters: the entries refer to each other as objects 1 to 3, by their place in the
    // list. The caller has to unlink the file.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + entries + " >>",
    };
    std::string out = PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
    char path[] = "/tmp/jx_box_XXXXXX.pdf";
    int fd = mkstemps(path, 4);
    EXPECT_EQ(write(fd, out.data(), out.size()), (ssize_t)out.size());
    close(fd);
    return path;
}

} // namespace

TEST(ExporterBases, PageBoxesAfterRotation) {
    // A quarter turn swaps the sides, and -270 is the same turn as 90. A box without area is
    // replaced by 595 x 842, which is then rotated too. In the last case the origin swaps as well,
    // from 100, 50 to 50, 100, and the sides are 300 - 100 and 250 - 50.
    struct Case {
        const char* entries;
        float x, y, w, h;
    } cases[] = {
        {"/MediaBox [0 0 612 792] /Rotate 90", 0, 0, 792, 612},
        {"/MediaBox [0 0 612 792] /Rotate -270", 0, 0, 792, 612},
        {"/MediaBox [0 0 612 792] /Rotate 180", 0, 0, 612, 792},
        {"/MediaBox [10 20 10 20]", 0, 0, 595, 842},
        {"/MediaBox [10 20 10 20] /Rotate 90", 0, 0, 842, 595},
        {"/MediaBox [100 50 300 250] /Rotate 270", 50, 100, 200, 200},
    };
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    for (const auto& c : cases) {
        std::string file = writePagePDF(c.entries);
        auto* path = new JXString(-1L, file.c_str());
        PDXDocument doc(path, nullptr, nullptr, nullptr);
        path->release();
        Page* page = doc.getPage(1);
        ASSERT_NE(page, nullptr) << c.entries;
        JXRect r = JXPDFUtilities::MediaBoxOfPDFPageRotated(page);
        EXPECT_EQ(r.origin.x, c.x) << c.entries;
        EXPECT_EQ(r.origin.y, c.y) << c.entries;
        EXPECT_EQ(r.size.width, c.w) << c.entries;
        EXPECT_EQ(r.size.height, c.h) << c.entries;
        // The document is still open here; on POSIX systems unlink removes only the name, and open
        // descriptors stay valid.
        unlink(file.c_str());
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// A picture file is a JPEG by the suffix its exporter gave it, in any case; the Word and the
// PowerPoint page parsers keep a JPEG's bytes by this one test.
TEST(PageItems, JpegFilesAreToldByTheirSuffix) {
    // Only the end of the path counts: a .jpg in a folder name or before another suffix does not,
    // nor does "jpg" without its dot. A null path is no JPEG either.
    const struct {
        const char* path;
        bool jpeg;
    } cases[] = {
        {"/media/image-4-0-i.jpeg", true},
        {"IMG_Im1_Cut_X.JPEG", true},
        {"a.Jpg", true},
        {"/media/page1-image1.png", false},
        {"/media.jpg/picture", false},
        {"jpg", false},
        {"a.jpg.png", false},
        {"a.jpe", false},
    };
    for (const auto& c : cases) {
        JXString* path = new JXString(-1L, c.path);
        EXPECT_EQ(PDXIsJPEGFile(path), c.jpeg) << c.path;
        path->release();
    }
    EXPECT_FALSE(PDXIsJPEGFile(nullptr));
}
