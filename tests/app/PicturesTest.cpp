// Which pictures a conversion stores: an image drawn on several pages is one file referenced
// from each, a JPEG is kept only where it shows the page's pixels, and a drawing cut by its clip
// is drawn through the clip instead of running across the page.
#include "../pdf/support/PdfBuilder.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"
#include "testsupport/TempFolder.h"
#include "testsupport/TestJpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using app_test::runIn;

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A circle of radius 50 about (306, 396), from four curves.
const char kCircle[] = "356 396 m 356 423.6 333.6 446 306 446 c 278.4 446 256 423.6 256 396 c "
                       "256 368.4 278.4 346 306 346 c 333.6 346 356 368.4 356 396 c h ";

// Three pages drawing one JPEG object (5 0 R); page 2 also draws a JPEG whose decode array
// inverts it (6 0 R), page 3 a blue page-sized rectangle clipped to a circle.
std::string picturesPdf() {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R 7 0 R 9 0 R] /Count 3 >>");
    const std::string resources = "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >>";
    const std::string photo = "q 100 0 0 100 72 600 cm /Im1 Do Q ";
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
                       resources + " >>");
    b.addStream(4, "", photo);
    const std::string jpeg = "/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                             "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    b.addStream(5, jpeg, jx_test::jpegBytes());
    b.addStream(6, jpeg + " /Decode [1 0 1 0 1 0]", jx_test::jpegBytes());
    b.addObject(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R " +
                       resources + " >>");
    b.addStream(8, "", photo + "q 100 0 0 100 300 600 cm /Im2 Do Q");
    b.addObject(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 10 0 R " +
                       resources + " >>");
    b.addStream(10, "", photo + "q " + kCircle + "W n 0 0 1 rg 0 0 612 792 re f Q");
    return b.finish();
}

struct Converted {
    jx_test::TempFolder root{"jx_pictures_"};
    std::string run = root.file("run"), tmp = root.file("tmp");
    std::string output;
    bool ok = false;
    // Converts the PDF on three threads, so that pages meet the same image at once.
    // An html output made with zipped set is the zip beside the output path.
    Converted(const std::string& pdf, const std::string& format, bool zipped = false) {
        mkdir(run.c_str(), 0755);
        mkdir(tmp.c_str(), 0755);
        jx_test::writeFile(run + "/in.pdf", pdf);
        output = run + "/out." + format;
        std::vector<std::string> args = {"-a",   "VAD2Ivivi", "-i",   "in.pdf", "-f",
                                         format, "-o",        output, "-t",     "3"};
        if (zipped)
            args.push_back("-z");
        app_test::Result r = runIn(run, tmp, args);
        ok = r.status == 0;
        if (zipped)
            output += ".zip";
    }
    std::string part(const std::string& name) const {
        return jx_test::run("unzip -p " + jx_test::quote(output) + " " + jx_test::quote(name)).out;
    }
    std::vector<std::string> parts() const {
        std::vector<std::string> names;
        std::string all = jx_test::run("unzip -Z1 " + jx_test::quote(output)).out;
        size_t start = 0;
        for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            names.push_back(all.substr(start, end - start));
        return names;
    }
    // The bytes of every picture file: in the images folder of an html folder, else in the
    // package's parts under prefix.
    std::vector<std::string> pictures(const std::string& prefix) const;
};

std::vector<std::string> withPrefix(const std::vector<std::string>& names,
                                    const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.compare(0, prefix.size(), prefix) == 0)
            out.push_back(n);
    return out;
}

std::vector<std::string> Converted::pictures(const std::string& prefix) const {
    std::vector<std::string> files;
    struct stat st;
    if (stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        for (const std::string& n : app_test::listing(output + "/images"))
            files.push_back(jx_test::readFile(output + "/images/" + n));
        return files;
    }
    for (const std::string& n : withPrefix(parts(), prefix))
        if (n.back() != '/')
            files.push_back(part(n));
    return files;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(Pictures, AnImageOnEveryPageIsOnePartOfTheDocx) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    Converted c(picturesPdf(), "docx");
    ASSERT_TRUE(c.ok);
    std::vector<std::string> names = c.parts();
    std::vector<std::string> media = withPrefix(names, "word/media/");
    std::vector<std::string> jpegs;
    for (const std::string& m : media)
        if (endsWith(m, ".jpeg"))
            jpegs.push_back(m);
    // The inverted JPEG is decoded: a reader of the file would show it uninverted.
    ASSERT_EQ(jpegs.size(), 1u) << testing::PrintToString(media);
    std::string rels = c.part("word/_rels/document.xml.rels");
    std::string target = "Target=\"" + jpegs[0].substr(5) + "\"";
    EXPECT_EQ(count(rels, target), 3u) << rels;
    // Every relationship names a part that is there.
    for (size_t at = rels.find("Target=\"media/"); at != std::string::npos;
         at = rels.find("Target=\"media/", at + 1)) {
        size_t end = rels.find('"', at + 8);
        std::string part = "word/" + rels.substr(at + 8, end - at - 8);
        EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
    }
    // No work file of the store went into the package.
    for (const std::string& n : names)
        EXPECT_EQ(n.find("sharedMedia"), std::string::npos) << n;
}

TEST(Pictures, AnImageOnEveryPageIsOneFileOfTheSlidesAndTheHtml) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    Converted p(picturesPdf(), "pptx");
    ASSERT_TRUE(p.ok);
    size_t jpegs = 0;
    for (const std::string& m : withPrefix(p.parts(), "ppt/media/"))
        jpegs += endsWith(m, ".jpeg") ? 1 : 0;
    EXPECT_EQ(jpegs, 1u);

    Converted h(picturesPdf(), "html");
    ASSERT_TRUE(h.ok);
    std::vector<std::string> images = app_test::listing(h.output + "/images");
    std::vector<std::string> files;
    for (const std::string& n : images)
        if (endsWith(n, ".jpeg"))
            files.push_back(n);
    ASSERT_EQ(files.size(), 1u) << testing::PrintToString(images);
    EXPECT_EQ(count(jx_test::readFile(h.output + "/index.html"), "images/" + files[0]), 3u);
    EXPECT_EQ(app_test::listing(h.output + "/sharedMedia").size(), 0u);
}

// The page-sized rectangle shows only inside its circle: a picture of the circle's box, never a
// shape over the whole page.
TEST(Pictures, ADrawingCutByItsClipIsDrawnThroughIt) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.addStream(4, "", std::string("q ") + kCircle + "W n 0 0 1 rg 0 0 612 792 re f Q");
    std::string pdf = b.finish();

    Converted d(pdf, "docx");
    ASSERT_TRUE(d.ok);
    std::string main = d.part("word/document.xml");
    EXPECT_EQ(count(main, "<v:imagedata"), 1u) << main;
    EXPECT_EQ(count(main, "<v:stroke"), 0u) << main;
    // Placed on the circle's box, 100 points across.
    EXPECT_NE(main.find("width:100."), std::string::npos) << main;

    Converted s(pdf, "pptx");
    ASSERT_TRUE(s.ok);
    std::string slide = s.part("ppt/slides/slide1.xml");
    EXPECT_EQ(count(slide, "<a:custGeom"), 0u);
    EXPECT_EQ(count(slide, "<p:pic>"), 1u);
}

// A slide of more freeforms and pictures than the office suite opens in good time gets its
// drawing as one picture and its small pictures as another; a slide within the bounds keeps
// them.
TEST(Pictures, ASlidePastItsBoundsHasItsDrawingAndSmallPicturesMerged) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    for (int n : {1001, 20}) {
        std::string content;
        for (int i = 0; i < n; ++i)
            content += std::to_string(20 + (i % 40) * 14) + " " +
                       std::to_string(40 + (i / 40) * 14) + " 8 8 re f ";
        for (int i = 0; i < n / 4; ++i)
            content += "q 6 0 0 6 " + std::to_string(30 + (i % 40) * 14) + " " +
                       std::to_string(500 + (i / 40) * 14) + " cm /Im1 Do Q ";
        PdfBuilder b("%PDF-1.4\n");
        b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                       "/Resources << /XObject << /Im1 5 0 R >> >> >>");
        b.addStream(4, "", content);
        b.addStream(5,
                    "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /Filter /DCTDecode",
                    jx_test::jpegBytes());
        Converted s(b.finish(), "pptx");
        ASSERT_TRUE(s.ok);
        std::string slide = s.part("ppt/slides/slide1.xml");
        if (n > 1000) {
            EXPECT_EQ(count(slide, "<a:custGeom"), 0u);
            EXPECT_EQ(count(slide, "<p:pic>"), 2u);
        } else {
            EXPECT_EQ(count(slide, "<a:custGeom"), (size_t)n);
            EXPECT_EQ(count(slide, "<p:pic>"), (size_t)n / 4);
        }
    }
}

// A page scanned again for its text layer meets its picture in the store a second time: the
// slide it finally writes still has the picture's relationship.
TEST(Pictures, ASlideScannedAgainKeepsItsPicturesRelationship) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    std::string scan = jx_test::readFile(std::string(JX_CORPUS_DIR) + "/scan-bad.pdf");
    if (scan.empty())
        GTEST_SKIP() << "no corpus";
    Converted s(scan, "pptx");
    ASSERT_TRUE(s.ok);
    std::string slide = s.part("ppt/slides/slide1.xml");
    std::string rels = s.part("ppt/slides/_rels/slide1.xml.rels");
    size_t at = slide.find("r:embed=\"");
    ASSERT_NE(at, std::string::npos);
    std::string id = slide.substr(at + 9, slide.find('"', at + 9) - at - 9);
    EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << rels;
}

namespace {

// Two pages. Page 1 draws a 2 x 2 image (top row red, bottom row blue) upside down; both pages
// draw a colour-managed JPEG through a rectangle that trims 1% off each side, and the 2 x 2
// image through a circle.
std::string croppedAndTurnedPdf() {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>");
    const std::string resources = "/Resources << /XObject << /Im1 5 0 R /Im2 6 0 R >> >>";
    const std::string shared = "q 74 351 196 98 re W n 200 0 0 100 72 350 cm /Im2 Do Q q " +
                               std::string(kCircle) + "W n 200 0 0 200 206 296 cm /Im1 Do Q ";
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
                       resources + " >>");
    b.addStream(4, "", "q 100 0 0 -100 72 700 cm /Im1 Do Q " + shared);
    b.addStream(5,
                "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8",
                std::string("\xff\x00\x00\xff\x00\x00\x00\x00\xff\x00\x00\xff", 12));
    b.addStream(6,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace [/ICCBased 8 0 R] "
                "/BitsPerComponent 8 /Filter /DCTDecode",
                jx_test::jpegBytes());
    b.addObject(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 9 0 R " +
                       resources + " >>");
    b.addStream(8, "/N 3 /Alternate /DeviceRGB", std::string(128, '\0'));
    b.addStream(9, "", shared);
    return b.finish();
}

// The numbers of every attribute name="...f" (or name="...") in text.
std::vector<long> attributeNumbers(const std::string& text, const std::string& name) {
    std::vector<long> numbers;
    const std::string key = " " + name + "=\"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        numbers.push_back(std::stol(text.substr(at + key.size())));
    return numbers;
}

} // namespace

// A mirrored image is written with its pixels turned, which every reader shows alike; a JPEG
// whose clip trims its margins keeps its file, cropped, on every page; pictures that pages draw
// apart with the same bytes are one part.
TEST(Pictures, MirroredPicturesAreTurnedAndCroppedJpegsAndLikePicturesStoredOnce) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::string pdf = croppedAndTurnedPdf();

    Converted d(pdf, "docx");
    ASSERT_TRUE(d.ok);
    std::string main = d.part("word/document.xml");
    EXPECT_EQ(count(main, "flip:"), 0u) << main;
    // Cut away: 1% on each side.
    for (const char* side : {"cropleft", "croptop", "cropright", "cropbottom"}) {
        std::vector<long> cut = attributeNumbers(main, side);
        ASSERT_EQ(cut.size(), 2u) << side << main;
        for (long v : cut)
            EXPECT_NEAR(v, 0.01 * 65536, 3) << side;
    }

    std::vector<std::string> names = d.parts();
    std::vector<std::string> media = withPrefix(names, "word/media/");
    // The JPEG, the turned picture and the circle's picture.
    ASSERT_EQ(media.size(), 3u) << testing::PrintToString(media);
    std::string rels = d.part("word/_rels/document.xml.rels");
    for (const std::string& m : media) {
        std::string target = "Target=\"" + m.substr(5) + "\"";
        EXPECT_EQ(count(rels, target), m.find("turned") != std::string::npos ? 1u : 2u) << m;
        if (m.find("turned") == std::string::npos)
            continue;
        jx_test::TempFolder t("jx_turned_");
        std::string file = t.file("turned.png");
        jx_test::writeFile(file, d.part(m));
        agg::rendering_buffer px;
        ASSERT_TRUE(agg_load_image_rgba32(file.c_str(), px, 0));
        EXPECT_EQ(px.row_ptr(0)[2], 255); // blue on top
        EXPECT_EQ(px.row_ptr(1)[0], 255); // red below
        free(px.buf());
    }
    for (size_t at = rels.find("Target=\"media/"); at != std::string::npos;
         at = rels.find("Target=\"media/", at + 1)) {
        size_t end = rels.find('"', at + 8);
        std::string part = "word/" + rels.substr(at + 8, end - at - 8);
        EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
    }
    // unzip takes brackets in a name as a pattern.
    std::string types = d.part("\\[Content_Types\\].xml");
    EXPECT_NE(types.find("Extension=\"jpeg\""), std::string::npos) << types;

    Converted s(pdf, "pptx");
    ASSERT_TRUE(s.ok);
    std::string slides = s.part("ppt/slides/slide1.xml") + s.part("ppt/slides/slide2.xml");
    for (const char* side : {"l", "t", "r", "b"}) {
        std::vector<long> cut = attributeNumbers(slides, side);
        ASSERT_EQ(cut.size(), 2u) << side << slides;
        for (long v : cut)
            EXPECT_NEAR(v, 1000, 5) << side;
    }
    EXPECT_EQ(count(slides, "flipV=\"1\""), 1u);
    // The JPEG, the image and the circle's picture, each once.
    EXPECT_EQ(withPrefix(s.parts(), "ppt/media/").size(), 3u) << testing::PrintToString(s.parts());

    Converted h(pdf, "html");
    ASSERT_TRUE(h.ok);
    std::vector<std::string> images = app_test::listing(h.output + "/images");
    ASSERT_EQ(images.size(), 3u) << testing::PrintToString(images);
    std::string index = jx_test::readFile(h.output + "/index.html");
    for (const std::string& n : images)
        EXPECT_EQ(count(index, "images/" + n), n.find("turned") != std::string::npos ? 1u : 2u)
            << n;
    EXPECT_EQ(count(index, "<div class=\"image\""), 2u);
}

namespace {

// A 64 x 32 JPEG of the colours of its halves (they part on an edge of its 16-pixel blocks).
std::string halvesJpeg(const unsigned char left[3], const unsigned char right[3]) {
    std::vector<unsigned char> px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            px.insert(px.end(), x < 32 ? left : right, (x < 32 ? left : right) + 3);
    jx_test::TempFolder t("jx_halves_");
    std::string file = t.file("halves.jpeg");
    if (!jpeg_utils_save_buffer_to_jpeg(file.c_str(), px.data(), 64, 32, 90, JXImagePixelFormatRGB))
        return std::string();
    return jx_test::readFile(file);
}

// Three pages: the first shows the green half of a JPEG whose other half is red; the second and
// third show a blue JPEG with 1.5% and 3% of its width clipped off its right side.
std::string clippedJpegsPdf(const std::string& halves, const std::string& blue) {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
    const std::string resources = "/Resources << /XObject << /Im1 9 0 R /Im2 10 0 R >> >>";
    const char* contents[] = {"q 100 400 100 100 re W n 200 0 0 100 100 400 cm /Im1 Do Q",
                              "q 100 400 197 100 re W n 200 0 0 100 100 400 cm /Im2 Do Q",
                              "q 100 400 194 100 re W n 200 0 0 100 100 400 cm /Im2 Do Q"};
    for (int i = 0; i < 3; ++i) {
        b.addObject(3 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                               std::to_string(6 + i) + " 0 R " + resources + " >>");
        b.addStream(6 + i, "", contents[i]);
    }
    const std::string jpeg = "/Type /XObject /Subtype /Image /Width 64 /Height 32 "
                             "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
    b.addStream(9, jpeg, halves);
    b.addStream(10, jpeg, blue);
    return b.finish();
}

} // namespace

// What a clip hides of a JPEG is in no output: a JPEG keeps its bytes, cropped by the reader,
// only where its clip trims 2% of a side or less; otherwise the part that shows is written.
TEST(Pictures, AJpegKeepsWhatItsClipHidesOnlyInAThinMargin) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const unsigned char green[3] = {0, 200, 0}, red[3] = {230, 0, 0}, blue[3] = {0, 0, 220};
    const std::string halves = halvesJpeg(green, red), blues = halvesJpeg(blue, blue);
    ASSERT_FALSE(halves.empty());
    const std::string pdf = clippedJpegsPdf(halves, blues);
    struct Output {
        const char* format;
        bool zipped;
        const char* media; // the pictures' folder in the output
    } outputs[] = {{"docx", false, "word/media/"},
                   {"pptx", false, "ppt/media/"},
                   {"html", false, "images/"},
                   {"html", true, "out.html/images/"}};
    for (const Output& o : outputs) {
        SCOPED_TRACE(std::string(o.format) + (o.zipped ? " zipped" : ""));
        Converted c(pdf, o.format, o.zipped);
        ASSERT_TRUE(c.ok);
        std::vector<std::string> files = c.pictures(o.media);
        // The green half, the blue JPEG as it is and its part without 3%.
        ASSERT_EQ(files.size(), 3u);
        int kept = 0, widths = 0;
        for (const std::string& bytes : files) {
            kept += bytes == blues ? 1 : 0;
            jx_test::TempFolder t("jx_media_");
            std::string file = t.file("picture");
            jx_test::writeFile(file, bytes);
            agg::rendering_buffer px;
            ASSERT_TRUE(agg_load_image_rgb24(file.c_str(), px, 0));
            widths += (int)px.width();
            for (unsigned y = 0; y < px.height(); ++y)
                for (unsigned x = 0; x < px.width(); ++x) {
                    const unsigned char* p = px.row_ptr((int)y) + 3 * x;
                    EXPECT_FALSE(p[0] > 150 && p[1] < 80) << x << "," << y;
                }
            free(px.buf());
        }
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(widths, 32 + 64 + 62);
    }
}

namespace {

// The 64 x 64 RGB pixels of a picture that is green but for the red 32 x 32 square in its
// middle (on the edges of its 16-pixel blocks, so that a JPEG keeps the colours apart).
std::vector<unsigned char> redMiddlePixels() {
    std::vector<unsigned char> px;
    const unsigned char green[3] = {0, 200, 0}, red[3] = {230, 0, 0};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char* c = x >= 16 && x < 48 && y >= 16 && y < 48 ? red : green;
            px.insert(px.end(), c, c + 3);
        }
    return px;
}

// A page for each clip, drawing the picture 128 points wide at (100, 400), once as a JPEG (Im1)
// and once deflated (Im2).
std::string clippedPicturesPdf(const std::string& jpeg, const std::string& flate,
                               const std::vector<std::string>& clips) {
    const int n = (int)clips.size();
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < 2 * n; ++i)
        kids += std::to_string(5 + 2 * i) + " 0 R ";
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(2 * n) + " >>");
    const std::string image = "/Type /XObject /Subtype /Image /Width 64 /Height 64 "
                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    b.addStream(3, image + "/Filter /DCTDecode", jpeg);
    b.addStream(4, image + "/Filter /FlateDecode", flate);
    for (int i = 0; i < 2 * n; ++i) {
        b.addObject(5 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                   std::to_string(6 + 2 * i) +
                                   " 0 R /Resources << /XObject << /Im1 3 0 R /Im2 4 0 R >> >> >>");
        b.addStream(6 + 2 * i, "",
                    "q " + clips[(size_t)(i % n)] + " 128 0 0 128 100 400 cm /Im" +
                        (i < n ? "1" : "2") + " Do Q");
    }
    return b.finish();
}

// The bytes in a zlib stream of stored (uncompressed) deflate blocks, as /FlateDecode reads it.
std::string storedFlate(const std::vector<unsigned char>& data) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, data.size() - at);
        out += (char)(at + n == data.size() ? 1 : 0);
        const unsigned char len[4] = {(unsigned char)(n & 0xff), (unsigned char)(n >> 8),
                                      (unsigned char)(~n & 0xff),
                                      (unsigned char)((~n >> 8) & 0xff)};
        out.append((const char*)len, 4);
        out.append((const char*)data.data() + at, n);
        at += n;
    } while (at < data.size());
    unsigned long a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    const unsigned long sum = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char)((sum >> shift) & 0xff);
    return out;
}

// The RGBA pixels of a picture file's bytes, top row first; the caller frees pic's buffer.
// False when they do not load.
bool loadPicture(const std::string& bytes, agg::rendering_buffer& pic) {
    jx_test::TempFolder m("jx_media_");
    std::string file = m.file("picture");
    jx_test::writeFile(file, bytes);
    return agg_load_image_rgba32(file.c_str(), pic, 0) != 0;
}

} // namespace

// Of a picture under a clip of any shape, only what the clip shows is written, in every
// output; a clip without width, or one that misses the picture, writes nothing of it. What
// lies beyond the page is hidden as a clip hides it.
TEST(Pictures, NothingAClipHidesOfAPictureIsWritten) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::vector<unsigned char> px = redMiddlePixels();
    jx_test::TempFolder t("jx_middle_");
    const std::string jpegFile = t.file("middle.jpeg");
    ASSERT_TRUE(jpeg_utils_save_buffer_to_jpeg(jpegFile.c_str(), px.data(), 64, 64, 95,
                                               JXImagePixelFormatRGB));
    const std::string jpeg = jx_test::readFile(jpegFile), flate = storedFlate(px);
    // Clips that show some of the picture but not its red middle: an even-odd frame, two
    // rectangles side by side, a triangle off the middle, two rectangles as open subpaths; and
    // the page's edge, past which all but the picture's first 12 points lie.
    const std::string showing = clippedPicturesPdf(
        jpeg, flate,
        {"100 400 128 128 re 132 432 64 64 re W* n", "100 400 32 128 re 196 400 32 128 re W n",
         "100 400 m 160 400 l 100 460 l h W n",
         "100 400 m 124 400 l 124 528 l 100 528 l 204 400 m 228 400 l 228 528 l 204 528 l W n",
         "1 0 0 1 500 0 cm"});
    // Clips that show nothing of it: one of no width, one of no path, one of a lone point, and
    // a frame whose hole holds the picture (its box holds the picture too).
    const std::string hiding = clippedPicturesPdf(
        jpeg, flate,
        {"164 400 0 128 re W n", "W n", "164 464 m W n", "0 0 612 792 re 90 390 148 148 re W* n"});
    struct Output {
        const char* format;
        const char* media;
    } outputs[] = {{"docx", "word/media/"}, {"pptx", "ppt/media/"}, {"html", ""}};
    for (const Output& o : outputs) {
        for (const std::string* pdf : {&showing, &hiding}) {
            SCOPED_TRACE(std::string(o.format) + (pdf == &showing ? ", showing" : ", hiding"));
            Converted c(*pdf, o.format);
            ASSERT_TRUE(c.ok);
            std::vector<std::string> files = c.pictures(o.media);
            EXPECT_EQ(files.empty(), pdf == &hiding);
            long green = 0;
            for (const std::string& bytes : files) {
                agg::rendering_buffer pic;
                ASSERT_TRUE(loadPicture(bytes, pic));
                long red = 0;
                for (unsigned y = 0; y < pic.height(); ++y)
                    for (unsigned x = 0; x < pic.width(); ++x) {
                        const unsigned char* p = pic.row_ptr((int)y) + 4 * x;
                        red += p[3] > 0 && p[0] > 200 && p[1] < 40 ? 1 : 0;
                        green += p[3] == 255 && p[1] > 150 && p[0] < 60 ? 1 : 0;
                    }
                free(pic.buf());
                EXPECT_EQ(red, 0);
            }
            EXPECT_EQ(green > 0, pdf == &showing);
        }
    }
}

// A picture the page's edge trims by a thin margin keeps its pixels, cropped where it is
// written, whatever its kind; one the edge trims further is cut, the pages that show the same
// part of it sharing one picture.
TEST(Pictures, APictureThePageTrimsThinlyIsCroppedAndOneTrimmedFurtherIsCut) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    const std::vector<unsigned char> px = redMiddlePixels();
    jx_test::TempFolder t("jx_edge_");
    const std::string jpegFile = t.file("middle.jpeg");
    ASSERT_TRUE(jpeg_utils_save_buffer_to_jpeg(jpegFile.c_str(), px.data(), 64, 64, 95,
                                               JXImagePixelFormatRGB));
    // 1.3 points (1%) past the left edge; then 32 points (a quarter) past it, on two pages.
    const std::string pdf =
        clippedPicturesPdf(jx_test::readFile(jpegFile), storedFlate(px),
                           {"1 0 0 1 -101.3 0 cm", "1 0 0 1 -132 0 cm", "1 0 0 1 -132 0 cm"});
    struct Output {
        const char* format;
        const char* media;
    } outputs[] = {{"docx", "word/media/"}, {"pptx", "ppt/media/"}, {"html", ""}};
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.format);
        Converted c(pdf, o.format);
        ASSERT_TRUE(c.ok);
        std::vector<int> widths;
        for (const std::string& bytes : c.pictures(o.media)) {
            agg::rendering_buffer pic;
            ASSERT_TRUE(loadPicture(bytes, pic));
            widths.push_back((int)pic.width());
            free(pic.buf());
        }
        std::sort(widths.begin(), widths.end());
        // Each kind whole and cut to its last 48 columns.
        EXPECT_EQ(widths, (std::vector<int>{48, 48, 64, 64}));
    }
}

// A picture the page's edge cuts is written as the part each page shows, pixel for pixel, a
// soft-masked one with its alpha, however many parts of it the pages show: pages that show the
// same part share one picture, and a page that shows it whole has it whole.
TEST(Pictures, APictureThePageCutsKeepsThePixelsEachPageShows) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    // Each pixel's colour names its place; the mask's level (two steps a column) its column.
    std::vector<unsigned char> px, mask;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char c[3] = {(unsigned char)(4 * x), (unsigned char)(4 * y), 128};
            px.insert(px.end(), c, c + 3);
            mask.push_back((unsigned char)(100 + 2 * x));
        }
    // The pictures are 128 points (64 pixels) wide, placed past the page's edges by whole
    // pixels: past the left and top, the top, the left, the right and bottom, the right and
    // top; the first part on two pages; the third page shows both whole.
    const std::vector<std::string> contents = {
        "q 128 0 0 128 -32 696 cm /Im1 Do Q q 128 0 0 128 300 696 cm /Im2 Do Q",
        "q 128 0 0 128 -32 696 cm /Im1 Do Q",
        "q 128 0 0 128 100 400 cm /Im1 Do Q q 128 0 0 128 300 400 cm /Im2 Do Q",
        "q 128 0 0 128 -64 400 cm /Im1 Do Q q 128 0 0 128 540 -40 cm /Im2 Do Q",
        "q 128 0 0 128 548 740 cm /Im1 Do Q q 128 0 0 128 -20 400 cm /Im2 Do Q"};
    const int n = (int)contents.size();
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < n; ++i)
        kids += std::to_string(10 + i) + " 0 R ";
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    const std::string image = "/Type /XObject /Subtype /Image /Width 64 /Height 64 "
                              "/BitsPerComponent 8 /Filter /FlateDecode ";
    b.addStream(3, image + "/ColorSpace /DeviceRGB", storedFlate(px));
    b.addStream(4, image + "/ColorSpace /DeviceRGB /SMask 5 0 R", storedFlate(px));
    b.addStream(5, image + "/ColorSpace /DeviceGray", storedFlate(mask));
    for (int i = 0; i < n; ++i) {
        b.addObject(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                                std::to_string(20 + i) +
                                " 0 R /Resources << /XObject << /Im1 3 0 R /Im2 4 0 R >> >> >>");
        b.addStream(20 + i, "", contents[(size_t)i]);
    }
    const std::string pdf = b.finish();
    // Each picture's first column and row in the whole one, its size and whether it has alpha.
    using Part = std::tuple<int, int, int, int, bool>;
    const std::set<Part> expected = {
        Part{16, 16, 48, 48, false}, Part{0, 0, 64, 64, false}, Part{32, 0, 32, 64, false},
        Part{0, 38, 32, 26, false},  Part{0, 16, 64, 48, true}, Part{0, 0, 64, 64, true},
        Part{0, 0, 36, 44, true},    Part{10, 0, 54, 64, true}};
    struct Output {
        const char* format;
        const char* media;
    } outputs[] = {{"docx", "word/media/"}, {"pptx", "ppt/media/"}, {"html", ""}};
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.format);
        Converted c(pdf, o.format);
        ASSERT_TRUE(c.ok);
        std::set<Part> parts;
        const std::vector<std::string> files = c.pictures(o.media);
        for (const std::string& bytes : files) {
            agg::rendering_buffer pic;
            ASSERT_TRUE(loadPicture(bytes, pic));
            const int w = (int)pic.width(), h = (int)pic.height();
            const int x0 = pic.row_ptr(0)[0] / 4, r0 = pic.row_ptr(0)[1] / 4;
            bool alpha = false;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const unsigned char* p = pic.row_ptr(y) + 4 * x;
                    ASSERT_EQ(p[0], 4 * (x0 + x)) << x << "," << y << " of " << w << "x" << h;
                    ASSERT_EQ(p[1], 4 * (r0 + y)) << x << "," << y << " of " << w << "x" << h;
                    ASSERT_EQ(p[2], 128);
                    if (p[3] != 255) {
                        // The mask's level as a luminance: within a step of it.
                        ASSERT_NEAR(p[3], 100 + 2 * (x0 + x), 1) << x << "," << y;
                        alpha = true;
                    }
                }
            parts.insert(Part{x0, r0, w, h, alpha});
            free(pic.buf());
        }
        EXPECT_EQ(files.size(), expected.size());
        EXPECT_EQ(parts, expected);
    }
}

// A stencil (an image mask) is written as the page paints it: in the fill colour where it
// paints, transparent elsewhere, its decode array followed; drawn in two colours, it is written
// once in each.
TEST(Pictures, AStencilIsWrittenInTheColourItIsPaintedIn) {
    SKIP_WITHOUT_PROGRAM();
    if (!app_test::have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    // 16 x 16 samples: 0 (painted under the default decode array) but for the first column.
    std::string rows;
    for (int y = 0; y < 16; ++y)
        rows += std::string("\x80\x00", 2);
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                   "/Resources << /XObject << /M1 5 0 R /M2 6 0 R >> >> >>");
    b.addStream(4, "",
                "q 1 0 0 rg 64 0 0 64 100 600 cm /M1 Do Q q 0 0 1 rg 64 0 0 64 300 600 cm /M1 Do Q "
                "q 0 0.5 0 rg 64 0 0 64 100 400 cm /M2 Do Q");
    const std::string mask = "/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true "
                             "/BitsPerComponent 1";
    b.addStream(5, mask, rows);
    b.addStream(6, mask + " /Decode [1 0]", rows);
    const std::string pdf = b.finish();
    struct Output {
        const char* format;
        const char* media;
    } outputs[] = {{"docx", "word/media/"}, {"pptx", "ppt/media/"}, {"html", ""}};
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.format);
        Converted c(pdf, o.format);
        ASSERT_TRUE(c.ok);
        std::vector<std::string> files = c.pictures(o.media);
        ASSERT_EQ(files.size(), 3u);
        // Each picture: its colour, and whether the first column or the rest is painted.
        std::vector<std::string> seen;
        for (const std::string& bytes : files) {
            agg::rendering_buffer pic;
            ASSERT_TRUE(loadPicture(bytes, pic));
            ASSERT_EQ(pic.width(), 16u);
            const unsigned char* first = pic.row_ptr(5);
            const unsigned char* rest = pic.row_ptr(5) + 4 * 9;
            const unsigned char* painted = first[3] == 255 ? first : rest;
            EXPECT_EQ(first[3] == 255, rest[3] == 0) << "one side painted, the other clear";
            char text[32];
            snprintf(text, sizeof text, "%02x%02x%02x %s", painted[0], painted[1], painted[2],
                     painted == first ? "first" : "rest");
            seen.push_back(text);
            free(pic.buf());
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"0000ff rest", "008000 first", "ff0000 rest"}));
    }
}
