// The in-memory PDF writer: exact object texts, true cross-reference offsets, metadata strings
// and page geometry over the paper, orientation and scaling choices.
#include "tools/JXJpeg2PDF.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

// Stands in for JPEG data: the writer embeds the bytes without reading them.
const unsigned char kFakeJpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};

// Closes the document and returns the finished PDF as bytes. The cleanup call ends the document's
// life, so a test must read fields such as pageCount before it calls this and must not touch doc
// afterwards. The one-letter defaults are searched for by the metadata test.
std::string finish(JXJpeg2PDFDocument* doc, const char* title = "T", const char* author = "A",
                   const char* keywords = "K", const char* subject = "S",
                   const char* creator = "C") {
    // This must be a writable array, because ending the document rewrites the date in place: the
    // 25 characters of the ISO form become the 21 of the PDF form, so the result fits.
    char date[] = "2026-03-01T09:05:00+01:00";
    EXPECT_GT(JXJpeg2PDF_EndDocument(doc, date, title, author, keywords, subject, creator), 0);
    EXPECT_STREQ("20260301090500+01'00'", date);
    FILE* f = tmpfile();
    EXPECT_EQ(0, JXJpeg2PDF_GetFinalDocumentAndCleanup(doc, f));
    std::string out;
    // The writer leaves the stream at its end. Without going back to the start the loop below
    // would read nothing.
    rewind(f);
    char buf[4096];
    size_t n;
    // Appending by count rather than as a C string keeps zero bytes, so the offsets in the
    // returned string equal those in the file.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Every table entry and startxref must name the first byte of its object or of "xref".
void expectTrueOffsets(const std::string& pdf, int expectedSize) {
    // The search runs from the end, so that the same word inside embedded data cannot be taken for
    // the real one. The 10 added below is the length of "startxref" and its newline.
    size_t sx = pdf.rfind("startxref\n");
    ASSERT_NE(std::string::npos, sx);
    long long x = atoll(pdf.c_str() + sx + 10);
    // A fatal assertion in this helper returns from the helper alone; the calling test carries on
    // with its next statement.
    ASSERT_EQ(0, pdf.compare(static_cast<size_t>(x), 5, "xref\n"));
    int first = 0, count = 0;
    ASSERT_EQ(2, sscanf(pdf.c_str() + x, "xref\n%d %d\n", &first, &count));
    EXPECT_EQ(expectedSize, count);
    // Skips the five bytes of "xref" and its newline, then the line with the first number and the
    // count, so pos is the first byte of entry 0.
    size_t pos = pdf.find('\n', static_cast<size_t>(x) + 5) + 1;
    // Entry 0 is the head of the free list and belongs to no object. Entries are exactly 20 bytes
    // long, which is why entry i can be found at pos + 20 * i.
    EXPECT_EQ("0000000000 65535 f \n", pdf.substr(pos, 20));
    for (int i = 1; i < count; ++i) {
        std::string entry = pdf.substr(pos + 20 * static_cast<size_t>(i), 20);
        // The last ten bytes of an entry hold the generation, the in-use letter and a two-byte
        // line end. The first ten are the offset, padded with zeros.
        ASSERT_EQ(" 00000 n \n", entry.substr(10)) << i;
        size_t off = std::stoull(entry.substr(0, 10));
        // The text at the offset has to start with the object's own number, such as "3 0 obj" for
        // entry 3. An offset one byte early would meet the preceding newline and fail.
        std::string head = std::to_string(i) + " 0 obj";
        EXPECT_EQ(head, pdf.substr(off, head.size())) << "object " << i;
    }
    // The trailer follows the last entry directly. The catalogue is the highest object and the
    // information dictionary the one before it, so a count of 10 gives Root 9 and Info 8.
    std::string trailer = pdf.substr(pos + 20 * static_cast<size_t>(count));
    EXPECT_EQ(0u, trailer.find("trailer\n<</Root " + std::to_string(count - 1) + " 0 R /Info " +
                               std::to_string(count - 2) + " 0 R /Size " + std::to_string(count) +
                               ">>\n"));
}

TEST(JXJpeg2PDFWriter, WideImageOnA4TurnsThePageAndCentres) {
    JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(8.27, 11.69, 0);
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(0, JXJpeg2PDF_AddJpeg(doc, 600, 400, sizeof kFakeJpeg, kFakeJpeg, 1,
                                    JXPageOrientationAuto, JXScaleMethodFit, 300, 300, 0, 0));
    std::string pdf = finish(doc);
    EXPECT_EQ(0u, pdf.find("%PDF-1.4\n%\xFFRerez2IVO by Tarnwick\xFF\n"));
    // The length of 4 is the size of the fake data, and those four bytes must stand unchanged
    // between the stream keywords.
    EXPECT_NE(std::string::npos,
              pdf.find("\n2 0 obj\n<</Type/XObject/Subtype/Image/Name/Im0/Filter/"
                       "DCTDecode/BitsPerComponent 8/ColorSpace/DeviceRGB/"
                       "Width 600/Height 400/Length 4>>\nstream\n\xFF\xD8\xFF\xD9"
                       "\nendstream\nendobj\n"));
    EXPECT_NE(std::string::npos,
              pdf.find("3 0 obj\n<</Type/Page/Parent 1 0 R/MediaBox[0 0 841.00 595.00]/Contents 4 "
                       "0 R/Resources 6 0 R>>\nendobj\n"));
    // An image is drawn into a unit square, so the second matrix scales it to its size in points
    // and the first moves it to its corner. The pair of q and Q keeps both from outliving the
    // drawing.
    const std::string content = "q\n1 0 0 1 0.00 17.17 cm\n841.00 0 0 560.67 0 0 cm\n/Im0 Do\nQ\n";
    EXPECT_NE(std::string::npos,
              pdf.find("4 0 obj\n<</Length 5 0 R>>stream\n" + content + "endstream\nendobj\n"));
    // The content stream names object 5 as its length, so the number there must equal the size of
    // the text from "q" to the newline after "Q".
    EXPECT_NE(std::string::npos,
              pdf.find("5 0 obj\n" + std::to_string(content.size()) + "\nendobj\n"));
    EXPECT_NE(std::string::npos,
              pdf.find("6 0 obj\n<</ProcSet[/PDF/ImageC]/XObject<</Im0 2 0 R>>>>\nendobj\n"));
    EXPECT_NE(std::string::npos,
              pdf.find("9 0 obj\n<</Type/Catalog /Pages 1 0 R /Metadata 7 0 R>>"));
    EXPECT_NE(std::string::npos,
              pdf.find("1 0 obj\n<</Type/Pages /Kids [3 0 R] /Count 1>>\nendobj\n"));
    EXPECT_NE(std::string::npos, pdf.find("/CreationDate (D:20260301090500+01'00')"));
    // A page takes five objects: image, page, contents, length and resources. The free entry, page
    // tree, metadata, information and catalogue make five more, so one page gives 10.
    expectTrueOffsets(pdf, 10);
    // The marker is six bytes with its newline, so this position means that nothing follows it.
    EXPECT_EQ(pdf.size() - 6, pdf.rfind("%%EOF\n"));
}

// Five pages mix both ways of adding an image with the colour spaces. Page k, counted from 0, owns
// objects 2 + 5k to 6 + 5k, so a slip in one page's numbering or length shows in the pages after
// it.
TEST(JXJpeg2PDFWriter, MixedPagesKeepOffsetsAndColourSpaces) {
    JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(4, 4, 0.25);
    ASSERT_NE(nullptr, doc);
    // Raw samples go in without a filter, so the stream length is simply 2 * 2 * 3 = 12 bytes.
    const unsigned char rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    const unsigned char grey[3] = {0, 128, 255};
    ASSERT_EQ(0, JXJpeg2PDF_AddJpeg(doc, 10, 20, sizeof kFakeJpeg, kFakeJpeg, JXJpeg2PDFColourGray,
                                    JXPageOrientationAuto, JXScaleMethodFit, 72, 72, 0, 0));
    ASSERT_EQ(0, JXJpeg2PDF_AddBmp(doc, 2, 2, sizeof rgb, rgb, JXJpeg2PDFColourRGB,
                                   JXPageOrientationPortrait, JXScaleMethodNone, 72, 72, 0, 0));
    // This page and the next differ in the colour value alone. The inverted one must gain a Decode
    // array that flips its four channels, and the plain one must not.
    ASSERT_EQ(0, JXJpeg2PDF_AddJpeg(doc, 10, 20, sizeof kFakeJpeg, kFakeJpeg,
                                    JXJpeg2PDFColourCMYKInverted, JXPageOrientationAuto,
                                    JXScaleMethodFit, 72, 72, 0, 0));
    ASSERT_EQ(0, JXJpeg2PDF_AddJpeg(doc, 10, 20, sizeof kFakeJpeg, kFakeJpeg, JXJpeg2PDFColourCMYK,
                                    JXPageOrientationAuto, JXScaleMethodFit, 72, 72, 0, 0));
    ASSERT_EQ(0, JXJpeg2PDF_AddBmp(doc, 3, 1, sizeof grey, grey, JXJpeg2PDFColourGray,
                                   JXPageOrientationPortrait, JXScaleMethodNone, 72, 72, 0, 0));
    std::string pdf = finish(doc);
    EXPECT_NE(std::string::npos, pdf.find("/ColorSpace/DeviceGray/Width 10/Height 20/Length 4>>"));
    EXPECT_NE(std::string::npos,
              pdf.find("/Name /Im1\n/Filter []\n/BitsPerComponent 8\n"
                       "/ColorSpace /DeviceRGB\n/Width 2\n/Height 2\n/Length 12>>"));
    EXPECT_NE(std::string::npos,
              pdf.find("/ColorSpace/DeviceCMYK/Decode[1 0 1 0 1 0 1 0]/Width 10/Height 20"));
    // The Decode array would stand between the colour space and the width, so this text can match
    // the page that is not inverted and no other.
    EXPECT_NE(std::string::npos, pdf.find("/ColorSpace/DeviceCMYK/Width 10/Height 20"));
    EXPECT_NE(std::string::npos, pdf.find("<</ProcSet[/PDF/ImageB]/XObject<</Im0 2 0 R>>>>"));
    // The third page has k = 2, so its image is object 2 + 5 * 2 = 12 and its name is Im2.
    EXPECT_NE(std::string::npos, pdf.find("<</ProcSet[/PDF/ImageC]/XObject<</Im2 12 0 R>>>>"));
    EXPECT_NE(std::string::npos,
              pdf.find("<</Type/Pages /Kids [3 0 R 8 0 R 13 0 R 18 0 R 23 0 R] /Count 5>>"));
    expectTrueOffsets(pdf, 5 * 5 + 5);
}

TEST(JXJpeg2PDFWriter, InfoAndMetadataTextsAreEscaped) {
    // Plain ASCII stays in parentheses with brackets and backslashes escaped. Other text becomes
    // hexadecimal UTF-16 with a byte order mark: U+1F600 needs the surrogate pair D83D DE00, and a
    // byte that is not valid UTF-8 becomes FFFD. The title with "e" on its own line is split
    // because the letter would otherwise be read as part of the hexadecimal escape before it.
    struct Case {
        const char* title;
        const char* info;
    } cases[] = {
        {"a(b)\\c", "/Title (a\\(b\\)\\\\c)"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "/Title <FEFF0047007200FC00DF0065>"},
        {"\xF0\x9F\x98\x80", "/Title <FEFFD83DDE00>"},
        {"bad\xFF", "/Title <FEFF006200610064FFFD>"},
        {"", "/Title ()"},
    };
    for (const Case& c : cases) {
        JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(2, 2, 0);
        ASSERT_NE(nullptr, doc);
        // Angle brackets and the ampersand mean nothing inside a PDF string in parentheses, so the
        // author must appear there unchanged.
        std::string pdf = finish(doc, c.title, "x<&>y");
        EXPECT_NE(std::string::npos, pdf.find(std::string(c.info) + "\n/Author (x<&>y)\n"))
            << c.info;
        EXPECT_NE(std::string::npos, pdf.find("<dc:creator>C</dc:creator>"));
        // The packet's length must cover it exactly.
        size_t m = pdf.find("/Length ", pdf.find("/Type/Metadata"));
        // The 8 skips "/Length " itself, and the conversion stops at the first character that is
        // not a digit.
        size_t len = std::stoul(pdf.substr(m + 8));
        size_t start = pdf.find("stream\n", m) + 7;
        // The end keyword must start right at start + len, so a length that is one too long or too
        // short fails.
        EXPECT_EQ("endstream", pdf.substr(start + len, 9));
        // An empty document still has its page tree.
        EXPECT_NE(std::string::npos, pdf.find("<</Type/Pages /Kids [] /Count 0>>"));
        // With no pages the five fixed entries remain, 0 to 4.
        expectTrueOffsets(pdf, 5);
    }
    JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(2, 2, 0);
    std::string pdf = finish(doc, "T", "x<&>y");
    EXPECT_NE(std::string::npos, pdf.find("<pdf:Keywords>K</pdf:Keywords>"));
    // Markup characters as the title and empty strings elsewhere must still give a document that
    // can be written out.
    doc = JXJpeg2PDF_BeginDocument(2, 2, 0);
    char date[] = "2026-03-01T09:05:00+01:00";
    JXJpeg2PDF_EndDocument(doc, date, "<&>", "", "", "", "");
    EXPECT_EQ(0, JXJpeg2PDF_GetFinalDocumentAndCleanup(doc, tmpfile()));
}

TEST(JXJpeg2PDFWriter, RefusalsLeaveTheDocumentUsable) {
    // A margin of half the page or more leaves no content box.
    EXPECT_EQ(nullptr, JXJpeg2PDF_BeginDocument(8, 10, 4));
    EXPECT_EQ(nullptr, JXJpeg2PDF_BeginDocument(0, 10, 0));
    // The accepted side of the limit: 3.9 inches on both sides of an 8 inch page leave 0.2 inches,
    // or 14.4 points.
    JXJpeg2PDFDocument* ok = JXJpeg2PDF_BeginDocument(8, 10, 3.9);
    ASSERT_NE(nullptr, ok);
    // The functions that add an image return 1 when they refuse and 0 when they accept. Here a
    // missing document, a width of zero and a resolution of zero are each refused.
    EXPECT_EQ(1, JXJpeg2PDF_AddJpeg(nullptr, 1, 1, 4, kFakeJpeg, 1, JXPageOrientationAuto,
                                    JXScaleMethodFit, 72, 72, 0, 0));
    EXPECT_EQ(1, JXJpeg2PDF_AddJpeg(ok, 0, 1, 4, kFakeJpeg, 1, JXPageOrientationAuto,
                                    JXScaleMethodFit, 72, 72, 0, 0));
    EXPECT_EQ(1, JXJpeg2PDF_AddJpeg(ok, 1, 1, 4, kFakeJpeg, 1, JXPageOrientationAuto,
                                    JXScaleMethodFit, 0, 72, 0, 0));
    EXPECT_EQ(0u, ok->pageCount);
    // Ending a document returns a positive number on success, so 0 is its failure value. The
    // cleanup call below is the other way round, with 0 for success and 1 for failure.
    EXPECT_EQ(0, JXJpeg2PDF_EndDocument(nullptr, nullptr, "", "", "", "", ""));
    EXPECT_EQ(1, JXJpeg2PDF_GetFinalDocumentAndCleanup(nullptr, stdout));
    std::string pdf = finish(ok);
    // Five entries are those of an empty document, so the refused images left no objects behind.
    expectTrueOffsets(pdf, 5);
}

TEST(JXJpeg2PDFWriter, PageLimitSkipsFurtherImages) {
    JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(1, 1, 0);
    ASSERT_NE(nullptr, doc);
    for (uint64_t i = 0; i < JXJpeg2PDFMaxPages; ++i)
        ASSERT_EQ(0, JXJpeg2PDF_AddJpeg(doc, 1, 1, sizeof kFakeJpeg, kFakeJpeg, 0,
                                        JXPageOrientationAuto, JXScaleMethodFit, 72, 72, 0, 0));
    // Capturing starts once the document is full, so the text compared below comes from the
    // refused image alone.
    testing::internal::CaptureStderr();
    // The limit was reached with JPEG pages, and one raw image more is refused too, so both ways
    // of adding share one count.
    EXPECT_EQ(1, JXJpeg2PDF_AddBmp(doc, 1, 1, 1, kFakeJpeg, 0, JXPageOrientationAuto,
                                   JXScaleMethodFit, 72, 72, 0, 0));
    EXPECT_EQ("Add JPEG into PDF Skipped. Reason: Reached Max Page Number (15256) in single PDF.\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(JXJpeg2PDFMaxPages, doc->pageCount);
    std::string pdf = finish(doc);
    // For 15256 pages this is 5 * 15256 + 5 = 76285 entries, so the offsets are checked far into a
    // large file.
    expectTrueOffsets(pdf, static_cast<int>(5 * JXJpeg2PDFMaxPages + 5));
}

// One worked placement. The resolution serves both axes, and the flags, when not zero, take that
// side of the page from the image instead of the paper. The placed size may exceed the page: 1296
// x 864 points reduced by height alone to 841 becomes 1261.5 wide on a page of 595.
struct Geometry {
    const char* what;
    double paperW, paperH, margin; // inches
    unsigned long w, h;            // pixels
    double dpi;
    JXPageOrientation orientation;
    JXScaleMethod scale;
    int heightFromImage, widthFromImage;
    double pageW, pageH, placedW, placedH; // points
};

// Hand-worked placements: 8 x 6 in = 576 x 432 pt; 18 x 12 in = 1296 x 864 pt; 1 x 0.67 in.
const Geometry kGeometry[] = {
    {"fit on Letter portrait", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationPortrait,
     JXScaleMethodFit, 0, 0, 612, 792, 612, 459},
    {"fit width", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationPortrait, JXScaleMethodFitWidth, 0,
     0, 612, 792, 612, 459},
    {"fit height overflows", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationPortrait,
     JXScaleMethodFitHeight, 0, 0, 612, 792, 1056, 792},
    {"reduce keeps a small image", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationPortrait,
     JXScaleMethodReduce, 0, 0, 612, 792, 576, 432},
    {"none", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationPortrait, JXScaleMethodNone, 0, 0, 612,
     792, 576, 432},
    {"landscape fit", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationLandscape, JXScaleMethodFit, 0,
     0, 792, 612, 792, 594},
    {"landscape fit height", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationLandscape,
     JXScaleMethodFitHeight, 0, 0, 792, 612, 816, 612},
    {"auto turns a wide image", 8.5, 11, 0, 1200, 900, 150, JXPageOrientationAuto, JXScaleMethodFit,
     0, 0, 792, 612, 792, 594},
    {"reduce a large image", 8.27, 11.69, 0, 1800, 1200, 100, JXPageOrientationPortrait,
     JXScaleMethodReduce, 0, 0, 595, 841, 595, 396.67},
    {"reduce width", 8.27, 11.69, 0, 1800, 1200, 100, JXPageOrientationPortrait,
     JXScaleMethodReduceWidth, 0, 0, 595, 841, 595, 396.67},
    {"reduce height", 8.27, 11.69, 0, 1800, 1200, 100, JXPageOrientationPortrait,
     JXScaleMethodReduceHeight, 0, 0, 595, 841, 1261.5, 841},
    {"auto none keeps a small wide image upright", 8.27, 11.69, 0, 300, 200, 300,
     JXPageOrientationAuto, JXScaleMethodNone, 0, 0, 595, 841, 72, 48},
    {"page from image adds the margin number", 8.5, 11, 0.5, 1200, 900, 150,
     JXPageOrientationPortrait, JXScaleMethodFit, 1, 1, 540.5, 405.5, 540, 405},
};

TEST(JXJpeg2PDFWriter, PlacementTable) {
    for (const Geometry& g : kGeometry) {
        JXJpeg2PDFDocument* doc = JXJpeg2PDF_BeginDocument(g.paperW, g.paperH, g.margin);
        ASSERT_NE(nullptr, doc);
        // This computes the layout without adding a page, but it needs the document because the
        // paper and margin are kept there.
        JXJpeg2PDFPlacement p =
            JXJpeg2PDF_ComputePlacement(doc, g.w, g.h, g.orientation, g.scale, g.dpi, g.dpi,
                                        g.heightFromImage, g.widthFromImage);
        // The table gives sizes to two decimals, as in 396.67, so the comparison allows a
        // hundredth of a point.
        EXPECT_NEAR(g.pageW, p.pageWidth, 0.01) << g.what;
        EXPECT_NEAR(g.pageH, p.pageHeight, 0.01) << g.what;
        EXPECT_NEAR(g.placedW, p.placedWidth, 0.01) << g.what;
        EXPECT_NEAR(g.placedH, p.placedHeight, 0.01) << g.what;
        JXJpeg2PDF_GetFinalDocumentAndCleanup(doc, nullptr);
    }
}

// Every paper of the command line, with every orientation and scaling mode: the page is the
// paper, upright or turned as the orientation rule says, and the fitting modes keep the image
// inside the page with its aspect.
TEST(JXJpeg2PDFWriter, EveryPaperOrientationAndScale) {
    // Sizes are in inches, width first. Junior and Ledger are listed wider than tall, so "turned"
    // below means that the listed sides are swapped, not that the page is landscape.
    const std::map<std::string, std::pair<double, double>> papers = {
        {"A0", {33.11, 46.81}}, {"A1", {23.39, 33.11}}, {"A2", {16.54, 23.39}},
        {"A3", {11.69, 16.54}}, {"A4", {8.27, 11.69}},  {"A5", {5.83, 8.27}},
        {"A6", {4.13, 5.83}},   {"A7", {2.91, 4.13}},   {"A8", {2.05, 2.91}},
        {"A9", {1.46, 2.05}},   {"A10", {1.02, 1.46}},  {"3x5", {3, 5}},
        {"4x6", {4, 6}},        {"5x7", {5, 7}},        {"Letter", {8.5, 11}},
        {"Legal", {8.5, 14}},   {"Junior", {8.5, 5}},   {"Ledger", {17, 11}},
        {"Tabloid", {11, 17}}};
    // A wide, a tall and a small image. At 72 dots per inch a pixel is a point, and 30 x 20 fits
    // even A10, which is 73 x 105 points.
    const struct { unsigned long w, h; } images[] = {{400, 300}, {300, 400}, {30, 20}};
    for (const auto& paper : papers) {
        // Page sides are whole points, rounded down, which is why they can be compared exactly
        // further on.
        const double pw = std::floor(paper.second.first * 72);
        const double ph = std::floor(paper.second.second * 72);
        // The loops cast plain numbers, so they rely on the order of the enum values. Reordering
        // either enum would change what the conditions on o and s below test.
        for (int o = 0; o <= 2; ++o) {
            for (int s = 0; s <= 6; ++s) {
                for (const auto& im : images) {
                    JXJpeg2PDFDocument* doc =
                        JXJpeg2PDF_BeginDocument(paper.second.first, paper.second.second, 0);
                    ASSERT_NE(nullptr, doc);
                    const auto orientation = static_cast<JXPageOrientation>(o);
                    const auto scale = static_cast<JXScaleMethod>(s);
                    JXJpeg2PDFPlacement p = JXJpeg2PDF_ComputePlacement(
                        doc, im.w, im.h, orientation, scale, 72, 72, 0, 0);
                    const double u = im.w, t = im.h;
                    // Orientation 2 turns the page regardless of the image. Orientation 0 turns it
                    // for a wide image, except in mode 6 when the image already fits the upright
                    // paper: 30 x 20 leaves A4 upright, while 400 x 300 turns A10.
                    bool turned = o == 2 || (o == 0 && u > t && !(s == 6 && u <= pw && t <= ph));
                    std::string what = paper.first + " o" + std::to_string(o) + " s" +
                                       std::to_string(s) + " " + std::to_string(im.w);
                    EXPECT_EQ(turned ? ph : pw, p.pageWidth) << what;
                    EXPECT_EQ(turned ? pw : ph, p.pageHeight) << what;
                    EXPECT_NEAR(u / t, p.placedWidth / p.placedHeight, 1e-9) << what;
                    if (s == 0 || s == 3) {
                        EXPECT_LE(p.placedWidth, p.pageWidth + 1e-9) << what;
                        EXPECT_LE(p.placedHeight, p.pageHeight + 1e-9) << what;
                        bool touches = std::fabs(p.placedWidth - p.pageWidth) < 1e-9 ||
                                       std::fabs(p.placedHeight - p.pageHeight) < 1e-9;
                        bool natural = p.placedWidth == u && p.placedHeight == t;
                        // Mode 0 enlarges or shrinks until a side meets the page. Mode 3 only
                        // shrinks, so a small image may keep its natural size: on A4, 30 x 20
                        // stays 30 x 20 in mode 3.
                        EXPECT_TRUE(s == 0 ? touches : (touches || natural)) << what;
                    }
                    if (s == 6) {
                        EXPECT_EQ(u, p.placedWidth) << what;
                    }
                    JXJpeg2PDF_GetFinalDocumentAndCleanup(doc, nullptr);
                }
            }
        }
    }
}

} // namespace
