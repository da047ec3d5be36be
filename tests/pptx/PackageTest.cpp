// Whole conversions through the driver: the package parts, their relationships and content
// types, the slide size, and failures that must leave no output behind.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXDocument.h"
#include "scan/PDXDocument.h"
#include "support/PptxTestSupport.h"
#include "testsupport/Files.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

using namespace pptxtest;
using jx_test::folderEntries;

namespace {

PageSource textPage(const char* text, const char* mediaBox = "[0 0 612 792]") {
    PageSource p;
    p.mediaBox = mediaBox;
    p.content =
        std::string("BT /F1 12 Tf 72 700 Td (") + text + ") Tj ET 1 0 0 rg 72 600 100 50 re f";
    return p;
}

} // namespace

TEST(Package, ThreePagesMakeAValidPresentation) {
    PdfFile pdf({textPage("one"), textPage("two"), textPage("three")});
    ScratchDir dir;
    std::string out = dir.path + "/deck.pptx";
    std::string message;
    // The third slide is the page requested third, whatever its number.
    ASSERT_TRUE(convert(pdf.path, out, {3, 1, 2}, &message)) << message;
    // Only the output remains beside it: the work folder is gone.
    EXPECT_EQ(folderEntries(dir.path), (std::vector<std::string>{"deck.pptx"}));

    std::string types = zipPart(out, "[Content_Types].xml");
    EXPECT_NE(types.find("Extension=\"jpg\" ContentType=\"image/jpeg\""), std::string::npos);
    EXPECT_NE(types.find("Extension=\"jpeg\" ContentType=\"image/jpeg\""), std::string::npos);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(types.find("/ppt/slides/slide" + std::to_string(i) + ".xml"), std::string::npos);
    EXPECT_EQ(types.find("slide4.xml"), std::string::npos);

    std::string pres = zipPart(out, "ppt/presentation.xml");
    EXPECT_NE(pres.find("<p:sldId id=\"256\" r:id=\"rId6\"/>"), std::string::npos) << pres;
    EXPECT_NE(pres.find("<p:sldId id=\"258\" r:id=\"rId8\"/>"), std::string::npos);
    EXPECT_NE(pres.find("<p:sldSz cx=\"7772400\" cy=\"10058400\""), std::string::npos);
    std::string rels = zipPart(out, "ppt/_rels/presentation.xml.rels");
    EXPECT_NE(rels.find("Id=\"rId8\""), std::string::npos);
    EXPECT_NE(rels.find("Target=\"slides/slide3.xml\""), std::string::npos);

    std::string slide3 = zipPart(out, "ppt/slides/slide3.xml");
    EXPECT_NE(slide3.find("<a:t>two</a:t>"), std::string::npos) << slide3;
    std::string slideRels = zipPart(out, "ppt/slides/_rels/slide3.xml.rels");
    EXPECT_NE(slideRels.find("Id=\"rId_1\""), std::string::npos);

    std::string app = zipPart(out, "docProps/app.xml");
    EXPECT_NE(app.find("<Application>VIVIZOzovavari</Application>"), std::string::npos) << app;
    EXPECT_NE(app.find("<Slides>3</Slides>"), std::string::npos);
    EXPECT_EQ(app.find("Microsoft"), std::string::npos);
    std::string core = zipPart(out, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>deck.pptx</dc:title>"), std::string::npos) << core;
    EXPECT_TRUE(std::regex_search(core, std::regex("<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
                                                   "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ<")))
        << core;

    // Every part the relationships name is in the package, and nothing is left of the
    // conversion's temporary media.
    std::vector<std::string> entries = zipEntries(out);
    for (const char* part :
         {"docProps/thumbnail.jpeg", "ppt/theme/theme1.xml", "ppt/slideMasters/slideMaster1.xml",
          "ppt/slideLayouts/slideLayout1.xml", "ppt/slideLayouts/slideLayout11.xml",
          "ppt/slideLayouts/_rels/slideLayout11.xml.rels", "ppt/presProps.xml", "ppt/viewProps.xml",
          "ppt/tableStyles.xml", "_rels/.rels"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), part), entries.end()) << part;
    for (const std::string& e : entries)
        EXPECT_EQ(e.find("tempMedia"), std::string::npos) << e;
}

// The document's own title, from the Info dictionary, stands in place of the file name.
TEST(Package, CorePropertiesCarryTheDocumentTitle) {
    PdfBuilder b;
    b.addObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    b.addObject("<< /Title (Q&A <deck>) >>");
    ScratchDir dir;
    std::string pdf = dir.path + "/titled.pdf", out = dir.path + "/titled.pptx";
    FILE* f = fopen(pdf.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string data = b.finish("/Root 1 0 R /Info 4 0 R");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    std::string message;
    ASSERT_TRUE(convert(pdf, out, {1}, &message)) << message;
    std::string core = zipPart(out, "docProps/core.xml");
    EXPECT_NE(core.find("<dc:title>Q&amp;A &lt;deck&gt;</dc:title>"), std::string::npos) << core;
}

TEST(Package, SlideSizeIsHeldToWhatThePresentationAllows) {
    struct Case {
        const char* mediaBox;
        const char* cx;
        const char* cy;
    } cases[] = {
        {"[0 0 720 540]", "9144000", "6858000"},
        // a tiny page is scaled up to 7 points and then written at the smallest slide side
        {"[0 0 5 100]", "914400", "1778000"},
        {"[0 0 50 50]", "914400", "914400"},
        {"[0 0 3000 4000]", "15078075", "20104100"},
    };
    for (const Case& c : cases) {
        PdfFile pdf(textPage("x", c.mediaBox));
        ScratchDir dir;
        std::string out = dir.path + "/s.pptx";
        ASSERT_TRUE(convert(pdf.path, out, {1})) << c.mediaBox;
        std::string pres = zipPart(out, "ppt/presentation.xml");
        EXPECT_NE(pres.find(std::string("<p:sldSz cx=\"") + c.cx + "\" cy=\"" + c.cy + "\""),
                  std::string::npos)
            << c.mediaBox << "\n"
            << pres;
    }
}

TEST(Package, PicturesShareNoRelationshipAcrossSlides) {
    // The same image on two pages: each slide refers to it through its own relationship.
    PageSource page;
    page.objects = {"<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                    "/BitsPerComponent 8 /Length 3 >>\nstream\n\x10\x80\xf0\nendstream"};
    page.resources = "/XObject << /Im1 6 0 R >>";
    page.content = "q 100 0 0 100 50 50 cm /Im1 Do Q q 50 0 0 50 300 300 cm /Im1 Do Q";
    PdfFile pdf({page, page});
    ScratchDir dir;
    std::string out = dir.path + "/pics.pptx";
    ASSERT_TRUE(convert(pdf.path, out, {1, 2}));
    std::vector<std::string> entries = zipEntries(out);
    for (int s = 1; s <= 2; ++s) {
        std::string slide = zipPart(out, "ppt/slides/slide" + std::to_string(s) + ".xml");
        std::string rels = zipPart(out, "ppt/slides/_rels/slide" + std::to_string(s) + ".xml.rels");
        EXPECT_EQ(count(slide, "<p:pic>"), 2) << slide;
        // Drawn twice, named once; the shape ids differ.
        EXPECT_EQ(count(rels, "relationships/image"), 1) << rels;
        EXPECT_NE(slide.find("<p:cNvPr id=\"2\" name=\"Picture 2\"/>"), std::string::npos);
        EXPECT_NE(slide.find("<p:cNvPr id=\"3\" name=\"Picture 3\"/>"), std::string::npos);
        size_t at = slide.find("r:embed=");
        std::string id = attrAfter(slide, at - 1, "r:embed");
        EXPECT_NE(rels.find("Id=\"" + id + "\""), std::string::npos) << id << "\n" << rels;
        std::string target = attrAfter(rels, rels.find("relationships/image"), "Target");
        ASSERT_EQ(target.rfind("../media/", 0), 0u) << rels;
        std::string media = "ppt/media/" + target.substr(9);
        EXPECT_NE(std::find(entries.begin(), entries.end(), media), entries.end()) << media;
    }
}

TEST(Package, FailuresLeaveNoOutput) {
    PdfFile pdf(textPage("x"));
    ScratchDir dir;
    // The output's folder does not exist: no work folder can be made.
    EXPECT_FALSE(convert(pdf.path, dir.path + "/missing/out.pptx", {1}));
    // The output path is a folder: the zip cannot replace it.
    std::string blocked = dir.path + "/blocked.pptx";
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    std::string message;
    EXPECT_FALSE(convert(pdf.path, blocked, {1}, &message));
    EXPECT_FALSE(message.empty());
    // Nothing but the blocking folder: no package, no work folder.
    EXPECT_EQ(folderEntries(dir.path), (std::vector<std::string>{"blocked.pptx"}));
    EXPECT_TRUE(folderEntries(blocked).empty());

    // A run stopped after its first page writes no package.
    PdfFile three({textPage("1"), textPage("2"), textPage("3")});
    ScratchDir stopped;
    EXPECT_FALSE(convert(three.path, stopped.path + "/stopped.pptx", {1, 2, 3}, &message, 1));
    EXPECT_TRUE(folderEntries(stopped.path).empty());
}

TEST(Package, AnEmptyPageIsAnEmptySlide) {
    PageSource empty;
    PdfFile pdf(empty);
    ScratchDir dir;
    std::string out = dir.path + "/empty.pptx";
    ASSERT_TRUE(convert(pdf.path, out, {1}));
    std::string slide = zipPart(out, "ppt/slides/slide1.xml");
    EXPECT_NE(slide.find("<p:nvGrpSpPr>"), std::string::npos) << slide;
    EXPECT_NE(slide.find("<a:masterClrMapping/>"), std::string::npos);
    EXPECT_EQ(slide.find("<p:sp>"), std::string::npos);
    std::string rels = zipPart(out, "ppt/slides/_rels/slide1.xml.rels");
    EXPECT_EQ(count(rels, "<Relationship "), 1) << rels;
    EXPECT_NE(rels.find("Id=\"rId_1\""), std::string::npos);
    EXPECT_NE(rels.find("Target=\"../slideLayouts/slideLayout1.xml\""), std::string::npos);
}

TEST(Package, WorkFolderIsPrivateAndRemoved) {
    ScratchDir dir;
    auto* out = new JXString("%s/deck.pptx", dir.path.c_str());
    std::string first, second;
    {
        JXPPTXDocument a(nullptr, out, 1), b(nullptr, out, 1);
        ASSERT_TRUE(a.isOk() && b.isOk());
        first = a.workFolder->UTF8String();
        second = b.workFolder->UTF8String();
        // Hidden beside the output, one per document, for this user only.
        EXPECT_EQ(first.rfind(dir.path + "/.deck.pptx.jxwork-", 0), 0u) << first;
        EXPECT_NE(first, second);
        struct stat st {};
        ASSERT_EQ(stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    out->release();
    EXPECT_TRUE(folderEntries(dir.path).empty());
}

// Slides share one part for pictures they made apart of the same bytes, named after the first
// slide that has them whatever slide was converted first; ids and names come from the slide, so
// the package is the same on any number of threads. Pictures whose hashes are the same but whose
// bytes differ stay two parts.
TEST(Package, SlidesSharePicturesByTheirBytesInSlideOrder) {
    setUpParser();
    // A grey pixel on each page, an inline image (exported for each page on its own), another
    // grey on page 2 when the hashes collide.
    const std::string pixel = "q 100 0 0 100 50 50 cm BI /W 1 /H 1 /CS /G /BPC 8 ID ";
    for (bool collide : {false, true}) {
        SCOPED_TRACE(collide ? "hashes collide" : "same bytes");
        PageSource one, two;
        one.content = pixel + "\x40 EI Q";
        two.content = pixel + (collide ? "\x80" : "\x40") + " EI Q";
        PdfFile pdf({one, two});
        ScratchDir dir;
        std::string out = dir.path + "/deck.pptx";
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        {
            auto* p = new JXString(-1L, pdf.path.c_str());
            PDXDocument document(p, nullptr, nullptr, nullptr);
            p->release();
            ASSERT_TRUE(document.isOpenSuccess());
            auto* o = new JXString(-1L, out.c_str());
            JXPPTXDocument output(nullptr, o, 2);
            o->release();
            output.writeDocumentBegin();
            if (collide)
                output.imageStore->setHashMaskForTesting(0);
            for (int order : {2, 1}) {
                JXPPTPDXPageParser parser(&output, nullptr);
                ASSERT_TRUE(parser.convertPDFPage(document.getPage(order), order, order == 1,
                                                  order == 2, false));
                ASSERT_TRUE(output.writeDocumentPage(parser.currentPage));
            }
            ASSERT_TRUE(output.packetZipFileIfNeed(nullptr));
        }
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        std::vector<std::string> media;
        for (const std::string& e : zipEntries(out))
            if (e.rfind("ppt/media/", 0) == 0)
                media.push_back(e.substr(10));
        std::vector<std::string> expected = {"slide1-image1.png"};
        if (collide)
            expected.push_back("slide2-image1.png");
        std::sort(media.begin(), media.end());
        EXPECT_EQ(media, expected);
        if (collide) {
            EXPECT_EQ(zipPart(out, "ppt/media/" + expected[0]).size(),
                      zipPart(out, "ppt/media/" + expected[1]).size());
        }
        std::string rels = zipPart(out, "ppt/slides/_rels/slide2.xml.rels");
        EXPECT_NE(rels.find("Id=\"rId_0001\""), std::string::npos) << rels;
        EXPECT_NE(rels.find("Target=\"../media/" + expected.back() + "\""), std::string::npos)
            << rels;
    }
}
