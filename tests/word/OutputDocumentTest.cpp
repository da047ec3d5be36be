// The output document: ordered merge of page files, counters, the txt and docx outputs, and
// that a failed or unfinished run leaves nothing behind.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXPageFragments.h"
#include "foundation/JXString.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxUtilities.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace exporttest;

namespace {

// A processed page whose one line reads text (no line for an empty text).
JXDocxPage* pageWithText(int index, int count, const std::string& text,
                         const char* font = nullptr) {
    auto* page = new JXDocxPage(JXSize{612, 792}, JXTransform{1, 0, 0, 1, 0, 0}, index, index,
                                index == 1, index == count, nullptr);
    float x = 72;
    for (char c : text) {
        auto* run = new JXDocxRunText();
        auto* letter = new JXString(1L, &c);
        run->setRunText(letter);
        letter->release();
        run->rProperty = JXDocxUtilities::defaultRProperty();
        if (font != nullptr)
            run->rProperty.fontNames[0] = font;
        run->ctmInfo.xLeft = x;
        run->ctmInfo.xRight = x + 6;
        run->ctmInfo.yTop = 100;
        run->ctmInfo.yBase = 110;
        run->ctmInfo.yBottom = 112;
        run->ctmInfo.frame = JXRect{{x, 100}, {6, 12}};
        run->ctmInfo.fontSize = JXSize{12, 12};
        run->spaceWidth = 3;
        run->setPdfScanIndex(page->nextPdfScanIndex++);
        page->allRunTextArray->addObject(run);
        run->release();
        x += 6;
    }
    page->processPDFPage(false);
    return page;
}

struct DocumentRun {
    explicit DocumentRun(const char* format, const std::string& output, int pages) {
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        auto* f = new JXString(-1L, format);
        auto* o = new JXString(-1L, output.c_str());
        document.reset(new JXDocxDocument(f, o, pages));
        f->release();
        o->release();
        document->writeDocumentBegin();
    }
    ~DocumentRun() {
        document.reset();
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    }
    bool write(int index, int count, const std::string& text, const char* font = nullptr) {
        JXDocxPage* page = pageWithText(index, count, text, font);
        bool ok = document->writeDocumentPage2TempFile(page);
        page->release();
        return ok;
    }
    std::unique_ptr<JXDocxDocument> document;
};

// The main part of a written docx; empty when it cannot be read (unzip missing).
std::string mainPartOf(const std::string& docx) {
    jx_test::RunResult unzipped =
        jx_test::run("unzip -p " + jx_test::quote(docx) + " word/document.xml 2>/dev/null");
    return unzipped.status == 0 ? unzipped.out : std::string();
}

} // namespace

TEST(OutputDocument, PagesAreMergedInRequestOrder) {
    TempFolder folder;
    std::string output = folder.file("out.txt");
    {
        DocumentRun run("txt", output, 3);
        // Page 3 finishes first and waits; page 1 goes in alone; page 2 brings 3 along.
        ASSERT_TRUE(run.write(3, 3, "three"));
        EXPECT_FALSE(run.document->mergeDocumentPageTempFileInOrderIfReady());
        EXPECT_EQ(run.document->getMergePagesCount(), 0);
        ASSERT_TRUE(run.write(1, 3, "one"));
        EXPECT_TRUE(run.document->mergeDocumentPageTempFileInOrderIfReady());
        EXPECT_EQ(run.document->getMergePagesCount(), 1);
        ASSERT_TRUE(run.write(2, 3, "two"));
        EXPECT_TRUE(run.document->mergeDocumentPageTempFileInOrderIfReady());
        EXPECT_EQ(run.document->getMergePagesCount(), 3);
        EXPECT_EQ(run.document->getWritePagesCount(), 3);
        // The text is assembled in the work folder: nothing at the output yet.
        EXPECT_EQ(folder.entries().size(), 1u);
        EXPECT_FALSE(run.document->mergeDocumentPageTempFileInOrderIfReady());
        run.document->writeDocumentEnd();
        EXPECT_TRUE(run.document->packetZipFileIfNeed(nullptr));
    }
    // Each paragraph starts its own line, the first one without an empty line before it; a page
    // ends with the break of its section.
    EXPECT_EQ(readFile(output), "\xEF\xBB\xBFone\n\n\ntwo\n\n\nthree\n");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.txt"});
}

// A page without text gives only line breaks: the text still starts with the next page's
// first paragraph, not with empty lines.
TEST(OutputDocument, PlainTextStartsWithTheFirstTextAfterEmptyPages) {
    TempFolder folder;
    std::string output = folder.file("out.txt");
    {
        DocumentRun run("txt", output, 3);
        ASSERT_TRUE(run.write(1, 3, ""));
        ASSERT_TRUE(run.write(2, 3, "two"));
        ASSERT_TRUE(run.write(3, 3, "three"));
        EXPECT_TRUE(run.document->mergeDocumentPageTempFileInOrderIfReady());
        run.document->writeDocumentEnd();
        EXPECT_TRUE(run.document->packetZipFileIfNeed(nullptr));
    }
    EXPECT_EQ(readFile(output), "\xEF\xBB\xBFtwo\n\n\nthree\n");
}

// Pages finishing out of order wait for their turn in memory, or in files once too much waits:
// either way the output is the same, and no waiting file outlives the run.
TEST(OutputDocument, PagesWaitingInMemoryOrInFilesGiveTheSameOutput) {
    for (const char* format : {"txt", "docx", "html"}) {
        std::string outputs[3];
        const size_t budgets[] = {JXPageFragmentQueue::kDefaultMemoryBudget, 0, 40};
        for (int b = 0; b < 3; b++) {
            TempFolder folder;
            std::string output = folder.file(std::string("out.") + format);
            {
                DocumentRun run(format, output, 4);
                run.document->pageFragments.reset(new JXPageFragmentQueue(budgets[b]));
                for (int page : {3, 4, 1, 2}) {
                    ASSERT_TRUE(run.write(page, 4, "page" + std::to_string(page) + "<&>"))
                        << format << " " << page;
                    run.document->mergeDocumentPageTempFileInOrderIfReady();
                }
                EXPECT_EQ(run.document->getMergePagesCount(), 4) << format;
                if (budgets[b] == 0 && strcmp(format, "html") == 0) {
                    EXPECT_TRUE(run.document->pageFragments->waitsInFile(4));
                }
                run.document->writeDocumentEnd();
                ASSERT_TRUE(run.document->packetZipFileIfNeed(nullptr)) << format << b;
            }
            if (strcmp(format, "docx") == 0)
                outputs[b] = mainPartOf(output);
            else if (strcmp(format, "txt") == 0)
                outputs[b] = readFile(output);
            else if (strcmp(format, "html") == 0)
                outputs[b] = readFile(output + "/index.html");
            std::vector<std::string> left = folder.entries();
            EXPECT_EQ(left, std::vector<std::string>{std::string("out.") + format}) << b;
        }
        size_t first = outputs[0].find("page1");
        ASSERT_NE(first, std::string::npos) << format << outputs[0];
        EXPECT_LT(first, outputs[0].find("page2")) << format;
        EXPECT_LT(outputs[0].find("page2"), outputs[0].find("page3")) << format;
        EXPECT_LT(outputs[0].find("page3"), outputs[0].find("page4")) << format;
        EXPECT_EQ(outputs[1], outputs[0]) << format;
        EXPECT_EQ(outputs[2], outputs[0]) << format;
    }
}

// A page whose waiting file cannot be written fails, and so does the document.
TEST(OutputDocument, AWaitingFileThatCannotBeWrittenFailsThePage) {
    TempFolder folder;
    std::string output = folder.file("out.txt");
    {
        DocumentRun run("txt", output, 3);
        run.document->pageFragments.reset(new JXPageFragmentQueue(0));
        std::string work = run.document->savedWorkFolder->UTF8String();
        ASSERT_EQ(mkdir((work + "/page-2.txt").c_str(), 0700), 0);
        ASSERT_TRUE(run.write(3, 3, "three"));
        EXPECT_FALSE(run.write(2, 3, "two"));
        ASSERT_TRUE(run.write(1, 3, "one"));
        run.document->mergeDocumentPageTempFileInOrderIfReady();
        EXPECT_EQ(run.document->getWritePagesCount(), 2);
        EXPECT_EQ(run.document->getMergePagesCount(), 1);
        run.document->writeDocumentEnd();
        EXPECT_FALSE(run.document->packetZipFileIfNeed(nullptr));
    }
    EXPECT_TRUE(folder.entries().empty());
}

// A page's picture folder is made by its first picture and goes with the page's parser; a
// page without pictures makes none.
TEST(OutputDocument, PictureFolderOnlyForPagesWithPictures) {
    setUpParserConfiguration();
    struct Case {
        std::string content;
        bool pictures;
    } cases[] = {
        {"BT /F1 12 Tf 72 700 Td (Text only) Tj ET", false},
        {"q 100 0 0 100 72 600 cm BI /W 2 /H 2 /CS /G /BPC 8 ID " +
             std::string("\x10\x80\xF0\x40", 4) + " EI Q",
         true},
    };
    for (const auto& c : cases) {
        const std::string& content = c.content;
        TempFolder folder;
        std::string pdf = folder.file("in.pdf");
        writeFile(pdf, makePdf({content}));
        DocumentRun run("docx", folder.file("out.docx"), 1);
        std::string pages = std::string(run.document->savedWorkFolder->UTF8String()) + "/pages";
        auto* path = new JXString(-1L, pdf.c_str());
        PDXDocument doc(path, nullptr, nullptr, nullptr);
        path->release();
        ASSERT_TRUE(doc.isOpenSuccess());
        struct stat st;
        {
            std::atomic<bool> stop{false};
            JXDocxPDFPageParser parser(run.document.get(), &stop);
            EXPECT_TRUE(parser.convertPDFPage(doc.getPage(1), 1, true, true, false));
            EXPECT_EQ(parser.currentPage->allRunImageArray->count > 0, c.pictures) << c.content;
            EXPECT_EQ(stat((pages + "/1/tempMedia").c_str(), &st) == 0, c.pictures) << c.content;
            if (!c.pictures) {
                EXPECT_NE(stat(pages.c_str(), &st), 0);
            }
        }
        EXPECT_NE(stat((pages + "/1").c_str(), &st), 0) << c.content;
    }
}

// A merged page's pictures go into the package at once; a work file stays, as the first of its
// bytes, for later pictures of the same hash to be compared with, until the work folder goes. A
// picture gone by then fails the output, and nothing is left.
TEST(OutputDocument, MergedPagePicturesGoStraightIntoThePackage) {
    setUpParserConfiguration();
    for (bool lose : {false, true}) {
        TempFolder folder;
        std::string pdf = folder.file("in.pdf");
        writeFile(pdf, makePdf({"q 100 0 0 100 72 600 cm BI /W 2 /H 2 /CS /G /BPC 8 ID " +
                                std::string("\x10\x80\xF0\x40", 4) + " EI Q"}));
        std::string output = folder.file("out.docx");
        {
            DocumentRun run("docx", output, 1);
            std::string media = std::string(run.document->savedWorkFolder->UTF8String()) +
                                "/tempMedia/page1-image1.png";
            auto* path = new JXString(-1L, pdf.c_str());
            PDXDocument doc(path, nullptr, nullptr, nullptr);
            path->release();
            ASSERT_TRUE(doc.isOpenSuccess());
            std::atomic<bool> stop{false};
            JXDocxPDFPageParser parser(run.document.get(), &stop);
            ASSERT_TRUE(parser.convertPDFPage(doc.getPage(1), 1, true, true, false));
            ASSERT_TRUE(run.document->writeDocumentPage2TempFile(parser.currentPage));
            struct stat st;
            ASSERT_EQ(stat(media.c_str(), &st), 0);
            if (lose)
                unlink(media.c_str());
            EXPECT_TRUE(run.document->mergeDocumentPageTempFileInOrderIfReady());
            EXPECT_EQ(stat(media.c_str(), &st) == 0, !lose);
            run.document->writeDocumentEnd();
            EXPECT_EQ(run.document->packetZipFileIfNeed(nullptr), !lose);
        }
        if (lose) {
            EXPECT_TRUE(folder.entries() == std::vector<std::string>{"in.pdf"});
            continue;
        }
        EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.pdf", "out.docx"}));
        jx_test::RunResult png =
            jx_test::run("unzip -p " + jx_test::quote(output) + " word/media/page1-image1.png");
        if (png.status != 0)
            GTEST_SKIP() << "unzip is missing";
        EXPECT_EQ(png.out.substr(0, 4), "\x89PNG");
        EXPECT_NE(mainPartOf(output).find("rIdP1I1"), std::string::npos);
    }
}

TEST(OutputDocument, AHoleFailsTheOutputAndNothingIsLeft) {
    for (const char* format : {"txt", "docx"}) {
        TempFolder folder;
        std::string output = folder.file(std::string("out.") + format);
        {
            DocumentRun run(format, output, 3);
            ASSERT_TRUE(run.write(1, 3, "one"));
            ASSERT_TRUE(run.write(3, 3, "three"));
            run.document->mergeDocumentPageTempFileInOrderIfReady();
            EXPECT_EQ(run.document->getMergePagesCount(), 1) << format;
            run.document->writeDocumentEnd();
            EXPECT_FALSE(run.document->packetZipFileIfNeed(nullptr)) << format;
        }
        EXPECT_TRUE(folder.entries().empty()) << format;
    }
}

TEST(OutputDocument, AnUnfinishedDocumentRemovesOnlyItsWorkFolder) {
    TempFolder folder;
    std::string output = folder.file("report.docx");
    // Something of the old work folder's name and an earlier output are never touched.
    writeFile(folder.file(".report.docx"), "keep");
    writeFile(output, "old");
    {
        DocumentRun run("docx", output, 2);
        ASSERT_TRUE(run.write(1, 2, "one"));
        // The work folder and the package being written beside the output.
        EXPECT_EQ(folder.entries().size(), 4u);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{".report.docx", "report.docx"}));
    EXPECT_EQ(readFile(output), "old");
}

TEST(OutputDocument, DocxBodyAndPackage) {
    TempFolder folder;
    std::string output = folder.file("out.docx");
    std::string documentXml;
    {
        DocumentRun run("docx", output, 2);
        // Text that XML forbids is dropped, markup is escaped.
        ASSERT_TRUE(run.write(1, 2, std::string("a<b&c\x01") + "d"));
        ASSERT_TRUE(run.write(2, 2, "last"));
        run.document->mergeDocumentPageTempFileInOrderIfReady();
        run.document->writeDocumentEnd();
        EXPECT_TRUE(run.document->packetZipFileIfNeed(nullptr));
    }
    documentXml = mainPartOf(output);
    if (documentXml.empty())
        GTEST_SKIP() << "unzip is missing";
    EXPECT_EQ(documentXml.find("w:docPr"), std::string::npos);
    EXPECT_NE(documentXml.find("a&lt;b&amp;cd"), std::string::npos) << documentXml;
    EXPECT_LT(documentXml.find("a&lt;b"), documentXml.find("last"));
    // The first page ends its section in a paragraph, the last closes the body with its own.
    size_t lastSect = documentXml.rfind("<w:sectPr>");
    EXPECT_LT(documentXml.find("<w:sectPr>"), lastSect);
    EXPECT_LT(documentXml.rfind("</w:p>"), lastSect);
    EXPECT_NE(documentXml.find("</w:body>"), std::string::npos);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.docx"});
    std::string zip = readFile(output);
    ASSERT_GT(zip.size(), 4u);
    EXPECT_EQ(zip.substr(0, 2), "PK");
    for (const char* part :
         {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
          "word/document.xml", "word/styles.xml", "word/settings.xml", "word/fontTable.xml",
          "word/webSettings.xml", "word/theme/theme1.xml", "word/_rels/document.xml.rels"})
        EXPECT_NE(zip.find(part), std::string::npos) << part;
}

// The main part carries no layout whitespace between elements, keeps its text, and every
// character style a run names is in the styles part, which also holds the run defaults the
// runs leave out.
TEST(OutputDocument, DocxMainPartIsCompactAndItsStylesAreComplete) {
    TempFolder folder;
    std::string output = folder.file("out.docx");
    std::string documentXml, stylesXml;
    {
        // The first page has no text: the defaults come from the second.
        DocumentRun run("docx", output, 4);
        ASSERT_TRUE(run.write(1, 4, ""));
        ASSERT_TRUE(run.write(2, 4, "first line"));
        ASSERT_TRUE(run.write(3, 4, "a  b", "Courier New"));
        ASSERT_TRUE(run.write(4, 4, "end"));
        run.document->mergeDocumentPageTempFileInOrderIfReady();
        run.document->writeDocumentEnd();
        ASSERT_TRUE(run.document->packetZipFileIfNeed(nullptr));
    }
    documentXml = mainPartOf(output);
    jx_test::RunResult unzipped =
        jx_test::run("unzip -p " + jx_test::quote(output) + " word/styles.xml 2>/dev/null");
    if (unzipped.status != 0)
        GTEST_SKIP() << "unzip is missing";
    for (char c : unzipped.out)
        if (c != '\n' && c != '\t')
            stylesXml += c;
    ASSERT_FALSE(documentXml.empty());
    EXPECT_EQ(documentXml.find('\n'), std::string::npos) << documentXml;
    EXPECT_EQ(documentXml.find('\t'), std::string::npos) << documentXml;
    EXPECT_EQ(documentXml.find("> <"), std::string::npos) << documentXml;
    std::string text;
    for (size_t at = 0; (at = documentXml.find("<w:t", at)) != std::string::npos;) {
        size_t open = documentXml.find('>', at) + 1;
        if (documentXml[at + 4] != '>' && documentXml[at + 4] != ' ') {
            at = open;
            continue;
        }
        size_t close = documentXml.find("</w:t>", open);
        text += documentXml.substr(open, close - open);
        at = close;
    }
    // The test pages lay out letters only: the spaces are not drawn.
    EXPECT_EQ(text, "firstlineabend");

    // The font and size most runs of that page use are the run defaults', named by no run.
    EXPECT_NE(stylesXml.find("<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\""),
              std::string::npos)
        << stylesXml;
    EXPECT_EQ(documentXml.find(JXDocxUtilities::FontStyleId("Times New Roman")), std::string::npos);
    EXPECT_EQ(documentXml.find("<w:sz w:val=\"24\"/>"), std::string::npos);
    EXPECT_EQ(documentXml.find("<w:rPr></w:rPr>"), std::string::npos);
    for (const char* d : {"<w:noProof/>", "<w:color w:val=\"000000\"/>", "<w:sz w:val=\"24\"/>"})
        EXPECT_NE(stylesXml.find(d), std::string::npos) << d;
    EXPECT_NE(stylesXml.find("w:styleId=\"TableGrid\""), std::string::npos);
    // Any other font is named through a character style of the styles part.
    size_t named = 0;
    for (size_t at = 0; (at = documentXml.find("<w:rStyle w:val=\"", at)) != std::string::npos;) {
        at += strlen("<w:rStyle w:val=\"");
        std::string id = documentXml.substr(at, documentXml.find('"', at) - at);
        EXPECT_EQ(id, JXDocxUtilities::FontStyleId("Courier New"));
        EXPECT_NE(stylesXml.find("w:styleId=\"" + id + "\""), std::string::npos) << id;
        named++;
    }
    EXPECT_GT(named, 0u);
}

// The pasted page loses the default style and size of its runs, then the w:rPr left empty:
// each removal as if made over the whole page one after the other.
TEST(OutputDocument, RunDefaultsLeaveThePastedPageAsSuccessiveRemovalsWould) {
    const std::string usual = JXDocxUtilities::FontStyleId("Courier New");
    const std::string other = JXDocxUtilities::FontStyleId("Arial");
    auto style = [](const std::string& id) { return "<w:rStyle w:val=\"" + id + "\"/>"; };
    const std::string size = "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>";
    auto run = [](const std::string& props, const char* text) {
        return "<w:r><w:rPr>" + props + "</w:rPr><w:t>" + text + "</w:t></w:r>";
    };
    std::string page = "<w:p>" + run(style(usual) + size, "a") + run(style(usual) + size, "b") +
                       run(style(other) + size, "c") + run(style(usual) + "<w:b/>", "d") +
                       // a pair of two sizes is no default; nor is a style of another font
                       run(style(usual) + "<w:sz w:val=\"24\"/><w:szCs w:val=\"20\"/>", "e") +
                       run("", "&lt;w:rPr&gt;&lt;/w:rPr&gt;") + run(size, "f") +
                       // nested: one pass takes the inner pair only
                       "<w:rPr><w:rPr>" + size + "</w:rPr></w:rPr>" + run(size + size, "g") +
                       "</w:p>";
    auto removeEach = [](std::string text, const std::string& piece) {
        std::string out;
        size_t in = 0;
        for (size_t hit; (hit = text.find(piece, in)) != std::string::npos; in = hit + piece.size())
            out += text.substr(in, hit - in);
        return out + text.substr(in);
    };
    std::string expected =
        removeEach(removeEach(removeEach(page, style(usual)), size), "<w:rPr></w:rPr>");
    ASSERT_NE(expected.find("<w:r><w:t>a</w:t></w:r>"), std::string::npos) << expected;
    ASSERT_NE(expected.find("<w:rPr></w:rPr><w:r><w:t>g"), std::string::npos) << expected;

    TempFolder folder;
    std::string output = folder.file("out.docx");
    DocumentRun docx("docx", output, 1);
    JXFragmentBuffer fragment;
    FILE* stream = fragment.open();
    ASSERT_NE(stream, nullptr);
    fwrite(page.data(), 1, page.size(), stream);
    ASSERT_EQ(fclose(stream), 0);
    ASSERT_TRUE(docx.document->pageFragments->put(1, std::move(fragment), folder.file("p1.xml")));
    EXPECT_TRUE(docx.document->mergeDocumentPageTempFileInOrderIfReady());
    docx.document->writeDocumentEnd();
    ASSERT_TRUE(docx.document->packetZipFileIfNeed(nullptr));
    std::string documentXml = mainPartOf(output);
    if (documentXml.empty())
        GTEST_SKIP() << "unzip is missing";
    EXPECT_NE(documentXml.find(expected), std::string::npos) << documentXml;
}

TEST(OutputDocument, ImageRelationshipsHaveUniqueIds) {
    TempFolder folder;
    DocumentRun run("docx", folder.file("out.docx"), 1);
    auto* image = new JXString(-1L, folder.file("a.png").c_str());
    JXString* first = run.document->collectImageWithPath(image, false);
    JXString* second = run.document->collectImageWithPath(image, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(first->UTF8String(), second->UTF8String());
    // Reuse finds the existing relationship instead of adding one.
    JXString* reused = run.document->collectImageWithPath(image, true);
    EXPECT_STREQ(reused->UTF8String(), first->UTF8String());
    auto* other = new JXString(-1L, folder.file("b.png").c_str());
    auto* wrongId = new JXString(-1L, "rId999");
    EXPECT_EQ(run.document->updateImageWithPath(image, wrongId, other), nullptr);
    other->release();
    wrongId->release();
    image->release();
}

// The font table's entries, one line each.
static std::string fontTableText(JXDocxDocument* document) {
    JXArray* snapshot = document->fontTableSnapshot();
    std::string text;
    for (long i = 0; i < snapshot->count; i++) {
        auto* entry = dynamic_cast<JXDictionary*>(snapshot->objectAtIndex((int)i));
        for (const char* key : {"altName", "panose1", "family", "pitch"}) {
            auto* value = entry ? dynamic_cast<JXString*>(entry->objectForKey(key)) : nullptr;
            text += std::string(key) + "=" + (value ? value->UTF8String() : "") + ";";
        }
        text += "\n";
    }
    snapshot->release();
    return text;
}

// Pages note their fonts from several threads: the font table must not depend on which page
// came first, for a family noted with different classes (a stand-in's note, another weight).
TEST(OutputDocument, FontTableDoesNotDependOnTheOrderFontsWereNoted) {
    auto table = [](bool reversed) {
        TempFolder folder;
        DocumentRun run("docx", folder.file("out.docx"), 1);
        JXOutputFontFamily mono;
        mono.name = "Courier Like";
        mono.familyClass = "modern";
        mono.fixedPitch = true;
        JXOutputFontFamily sans = mono;
        sans.familyClass = "swiss";
        sans.fixedPitch = false;
        const std::string panose = "02070309020205020404";
        if (reversed) {
            run.document->noteFontFamily(sans, "");
            run.document->noteFontFamily(mono, panose);
        } else {
            run.document->noteFontFamily(mono, panose);
            run.document->noteFontFamily(sans, "");
        }
        return fontTableText(run.document.get());
    };
    std::string first = table(false);
    EXPECT_EQ(first, table(true));
    EXPECT_NE(first.find("altName=Courier Like;panose1=02070309020205020404;family=modern;"
                         "pitch=fixed;"),
              std::string::npos)
        << first;
}

// A naming is made once per document and kept in place, and its families are noted once:
// every page noting them again, around other notes of the same families, leaves the table
// as noting each time would.
TEST(OutputDocument, FontNamingIsKeptAndItsFamiliesNotedOnce) {
    JXOutputFontFamily mono;
    mono.name = "Courier Like";
    mono.familyClass = "modern";
    mono.fixedPitch = true;
    JXOutputFontFamily standIn = mono;
    standIn.name = "Courier Stand";
    JXOutputFontFamily sans = mono;
    sans.familyClass = "swiss";
    sans.fixedPitch = false;
    const std::string panose = "02070309020205020404";

    TempFolder folder;
    DocumentRun kept("docx", folder.file("kept.docx"), 1);
    int made = 0;
    auto make = [&] {
        ++made;
        JXDocxDocument::FontNaming naming;
        naming.family = sans;
        naming.standIn = standIn;
        naming.italicName = true;
        naming.named.paragraphFontName = "Courier Like";
        return naming;
    };
    const JXDocxDocument::FontNaming& naming = kept.document->fontNaming("names", make);
    const JXDocxDocument::FontNaming& again = kept.document->fontNaming("names", make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(&naming, &again);
    EXPECT_TRUE(again.italicName);
    EXPECT_STREQ(again.named.paragraphFontName.c_str(), "Courier Like");
    kept.document->fontNaming("other names", make);
    EXPECT_EQ(made, 2);

    DocumentRun plain("docx", folder.file("plain.docx"), 1);
    for (int page = 0; page < 3; page++) {
        kept.document->noteFontNamingFamilies(naming);
        plain.document->noteFontFamily(sans, "");
        plain.document->noteFontFamily(standIn, "");
        // Another page's program of the family, with its digits, and another class.
        kept.document->noteFontFamily(mono, page == 1 ? panose : "");
        plain.document->noteFontFamily(mono, page == 1 ? panose : "");
    }
    std::string table = fontTableText(kept.document.get());
    EXPECT_EQ(table, fontTableText(plain.document.get()));
    EXPECT_NE(table.find("altName=Courier Stand;"), std::string::npos) << table;
    EXPECT_NE(table.find("altName=Courier Like;panose1=02070309020205020404;"), std::string::npos)
        << table;
}

// Pictures of the same bytes that pages made apart are one file, named after the first page
// that has them whatever page was converted first; pictures whose hashes are the same but whose
// bytes differ stay two, in the package and in the viewer's folder alike.
TEST(OutputDocument, PagesSharePicturesByTheirBytesInPageOrder) {
    setUpParserConfiguration();
    const std::string pixel = "q 100 0 0 100 72 600 cm BI /W 1 /H 1 /CS /G /BPC 8 ID ";
    for (const char* format : {"docx", "html"}) {
        for (bool collide : {false, true}) {
            SCOPED_TRACE(std::string(format) + (collide ? ", hashes collide" : ""));
            TempFolder folder;
            std::string pdf = folder.file("in.pdf");
            // One grey pixel on each page, another grey on page 2 when the hashes collide: its
            // file has the same length.
            writeFile(
                pdf, makePdf({pixel + "\x40 EI Q", pixel + (collide ? "\x80" : "\x40") + " EI Q"}));
            std::string output = folder.file(std::string("out.") + format);
            {
                DocumentRun run(format, output, 2);
                if (collide)
                    run.document->imageStore->setHashMaskForTesting(0);
                auto* path = new JXString(-1L, pdf.c_str());
                PDXDocument doc(path, nullptr, nullptr, nullptr);
                path->release();
                ASSERT_TRUE(doc.isOpenSuccess());
                // Page 2 is converted and handed in first.
                for (int order : {2, 1}) {
                    std::atomic<bool> stop{false};
                    JXDocxPDFPageParser parser(run.document.get(), &stop);
                    ASSERT_TRUE(parser.convertPDFPage(doc.getPage(order), order, order == 1,
                                                      order == 2, false));
                    ASSERT_TRUE(run.document->writeDocumentPage2TempFile(parser.currentPage));
                }
                EXPECT_TRUE(run.document->mergeDocumentPageTempFileInOrderIfReady());
                run.document->writeDocumentEnd();
                ASSERT_TRUE(run.document->packetZipFileIfNeed(nullptr));
            }
            std::vector<std::string> pictures = {"page1-image1.png"};
            if (collide)
                pictures.push_back("page2-image1.png");
            std::string links;
            if (std::string(format) == "html") {
                EXPECT_EQ(jx_test::folderEntries(output + "/images"), pictures);
                links = readFile(output + "/index.html");
                // Of one length, so that only their bytes tell them apart.
                if (collide)
                    EXPECT_EQ(readFile(output + "/images/" + pictures[0]).size(),
                              readFile(output + "/images/" + pictures[1]).size());
            } else {
                jx_test::RunResult media = jx_test::run("unzip -Z1 " + jx_test::quote(output));
                if (media.status != 0)
                    GTEST_SKIP() << "unzip is missing";
                std::vector<std::string> parts;
                const std::string prefix = "word/media/";
                size_t start = 0;
                for (size_t end; (end = media.out.find('\n', start)) != std::string::npos;
                     start = end + 1)
                    if (media.out.compare(start, prefix.size(), prefix) == 0)
                        parts.push_back(
                            media.out.substr(start + prefix.size(), end - start - prefix.size()));
                EXPECT_EQ(parts, pictures) << media.out;
                links = jx_test::run("unzip -p " + jx_test::quote(output) +
                                     " word/_rels/document.xml.rels")
                            .out;
            }
            // Both pages link the first page's picture, or each its own.
            size_t first = 0;
            for (size_t at = links.find("page1-image1.png"); at != std::string::npos;
                 at = links.find("page1-image1.png", at + 1))
                ++first;
            EXPECT_EQ(first, collide ? 1u : 2u) << links;
        }
    }
}
