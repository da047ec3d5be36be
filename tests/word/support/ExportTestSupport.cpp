/*
 * Builds small PDFs in memory, runs them through the converter and returns the results as plain
 * values that tests can compare. One route runs the command line tool on files and reads back what
 * it wrote. The other works in process: withPageParser opens the bytes and lends a parser to a
 * callback, and parsePage, turnedTextLines and withLaidOutPage build on it, while parseImages
 * repeats that setup around a fixed set of PDF objects. Pages live only as long as their parser's
 * scope, so results are copied out before it ends. The in-process route shares the global parser
 * configuration and the autorelease pool.
 */
#include "ExportTestSupport.h"

#include "../../pdf/support/PdfBuilder.h"
#include "../../testsupport/RunCommand.h"
#include "WordTestSupport.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "image/ImageLoaders.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxPageSection.h"
#include "word/JXDocxParagraph.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxTextBoxParagraph.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace exporttest {

// mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a literal.
// If it fails, path_ stays empty, and the destructor takes that as nothing to delete.
TempFolder::TempFolder() {
    char pattern[] = "/tmp/jx_word_XXXXXX";
    if (mkdtemp(pattern))
        path_ = pattern;
}

TempFolder::~TempFolder() {
    if (!path_.empty())
        JXFileManagerDeleteItem(path_.c_str());
}

// readdir gives names in no fixed order, so they are sorted to let tests compare whole lists. A
// folder that can't be opened gives an empty list.
std::vector<std::string> TempFolder::entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Objects are numbered by their place in the list: 1 is the catalog, 2 the page tree, 3 the font,
// and page i takes 4 + 2i with its content in 5 + 2i. Two pages thus give the kids "4 0 R 6 0 R"
// and contents 5 and 7. An object added before the pages would shift all these references.
// pageExtra and mediaBox go into the page dictionary as they stand, so they must be valid PDF
// syntax.
std::string makePdf(const std::vector<std::string>& contents, const std::string& pageExtra,
                    const std::string& mediaBox, const std::string& baseFont) {
    int n = (int)contents.size();
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < n; i++)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + baseFont +
                      " /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < n; i++) {
        // Each page offers its content the font as /F1 and a graphics state /Faint, whose fill
        // opacity of 0.005 leaves text all but invisible.
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " " + pageExtra +
                          " /Resources << /Font << /F1 3 0 R >> /ExtGState << /Faint << /ca "
                          "0.005 >> >> >> /Contents " +
                          std::to_string(5 + 2 * i) + " 0 R >>");
        objects.push_back(PdfBuilder::streamText("", contents[i]));
    }
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

std::string converterPath() {
    return std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
}

// The shell's own lookup decides: command -v exits with 0 only when it finds the name.
bool haveCommand(const char* name) {
    return jx_test::run(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

int convertPdf(const std::string& pdf, const std::string& out, const char* format,
               const std::string& options) {
    using jx_test::quote;
    // The paths are quoted as single arguments, but options is left bare so that one string can
    // carry several switches. The tool's output is dropped, so the exit status is all that a
    // caller learns here.
    return jx_test::run(quote(converterPath()) + " -a VAD2Ivivi -i " + quote(pdf) + " -f " +
                        format + " -o " + quote(out) + " " + options + " >/dev/null 2>&1")
        .status;
}

std::string documentXmlOf(const std::string& docx) {
    return jx_test::run("unzip -p " + jx_test::quote(docx) + " word/document.xml").out;
}

// Each piece includes both markers. The search resumes one character past the last opening marker,
// so nested pieces are found too: "<a><a></a>" with "<a>" and "</a>" gives "<a><a></a>" and then
// "<a></a>".
std::vector<std::string> allBetween(const std::string& text, const std::string& open,
                                    const std::string& close) {
    std::vector<std::string> found;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        size_t end = text.find(close, at);
        // With no closing marker from here on, a later opening marker can't have one either, so
        // the search ends.
        if (end == std::string::npos)
            break;
        found.push_back(text.substr(at, end + close.size() - at));
    }
    return found;
}

// Success is judged by whether the PDF can be read, not by the exit status, and an empty string
// means failure. The suite gets a profile inside outFolder, which keeps its state apart from the
// user's own profile and from runs that use other folders.
std::string renderWithOfficeSuite(const std::string& document, const std::string& outFolder) {
    using jx_test::quote;
    // The limit is on processor time, which a loaded machine does not eat into: a suite that
    // never settles a page spins at full speed. The clock's limit only catches one that waits.
    jx_test::run("ulimit -t 60; exec timeout -k 5 600 soffice -env:UserInstallation=file://" +
                 outFolder + "/profile --headless --norestore --convert-to pdf --outdir " +
                 quote(outFolder) + " " + quote(document) + " >/dev/null 2>&1");
    // The suite names its output after the input: "/tmp/a/x.docx" becomes "x.docx", then "x", then
    // outFolder + "/x.pdf". Without a slash, rfind gives npos, and adding 1 wraps to 0, so the
    // whole string is the name.
    std::string name = document.substr(document.rfind('/') + 1);
    std::string pdf = outFolder + "/" + name.substr(0, name.rfind('.')) + ".pdf";
    return access(pdf.c_str(), R_OK) == 0 ? pdf : "";
}

// Binary mode keeps the bytes as given, which matters for PDF data with its byte offsets. The
// stream's destructor flushes and closes the file, so it is complete on return.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A file that is missing or can't be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads the character map configuration once per process. The in-process helpers call this before
// they open a document; later calls return at once.
void setUpParserConfiguration() {
    static bool done = false;
    if (done)
        return;
    std::string cfg =
        std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
    GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    done = true;
}

// The text of the page's lines as laid out: each section's turned lines, then its columns'
// paragraphs line by line; a page the layout did not take keeps its simple lines.
// Writes the page's HTML to the file, checking that every element it opened is closed.
static void writePageHTML(JXDocxPage* page, const std::string& name) {
    auto* htmlPath = new JXString(-1L, name.c_str());
    auto* w = new JXHTMLFileWriter(htmlPath, false);
    page->writePageWithWriter_HTML(w, false);
    // The check comes before writeEndDocument, so it sees the element names just as the page
    // writer left them.
    EXPECT_TRUE(w->elementNames.empty()) << "elements left open";
    w->writeEndDocument();
    w->release();
    htmlPath->release();
}

static std::vector<std::string> laidOutLines(JXDocxPage* page) {
    std::vector<std::string> lines;
    bool laidOut = false;
    for (JXDocxPageSection* s : page->pageSectionArray) {
        // These are indexes into the page's simple lines, the same numbering that the fallback
        // below walks from end to end.
        for (int i : s->lines)
            lines.push_back(JXDocxLineText(page, i));
        for (long c = 0; s->columnParagraphArray && c < s->columnParagraphArray->count; c++) {
            laidOut = true;
            auto* column = static_cast<JXArray*>(s->columnParagraphArray->objectAtIndex((int)c));
            for (long k = 0; k < column->count; k++) {
                // A column can hold things other than paragraphs. The cast turns those into null,
                // and the loop condition then skips them.
                auto* p = dynamic_cast<JXDocxParagraph*>(column->objectAtIndex((int)k));
                for (long l = 0; p && p->runTextLineArray && l < p->runTextLineArray->count; l++)
                    lines.push_back(JXDocxTextLineText(static_cast<JXDocxRunTextLine*>(
                        p->runTextLineArray->objectAtIndex((int)l))));
            }
        }
    }
    // One column in any section, even an empty one, counts as laid out. Otherwise the lines
    // gathered from the sections are dropped first, because the pass over all simple lines would
    // list them a second time.
    if (!laidOut) {
        lines.clear();
        for (int i = 0; i < (int)page->textLines->count; i++)
            lines.push_back(JXDocxLineText(page, i));
    }
    return lines;
}

// The callback gets a document and parser that are gone when this returns, so it must copy out
// what it wants to keep. It runs even when the document failed to open, since EXPECT_TRUE records
// a failure and carries on.
void withPageParser(const std::string& pdfBytes, const char* format,
                    const std::function<void(PDXDocument&, JXDocxPDFPageParser&)>& use) {
    setUpParserConfiguration();
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(pdf, pdfBytes);
    // The inner block makes the parser, the Word document and the PDF document go, in that order,
    // before the pool ends. The folder is declared outside, so the input file outlives them all.
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    {
        auto* path = new JXString(-1L, pdf.c_str());
        PDXDocument doc(path, nullptr, nullptr, nullptr);
        path->release();
        EXPECT_TRUE(doc.isOpenSuccess());
        auto* kind = new JXString(-1L, format);
        auto* output = new JXString(-1L, folder.file("out").c_str());
        JXDocxDocument document(kind, output, 1);
        kind->release();
        output->release();
        // Declared before the parser, which is given its address, so that it is destroyed after
        // it.
        std::atomic<bool> stop{false};
        JXDocxPDFPageParser parser(&document, &stop);
        use(doc, parser);
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// The size, crop box and rotation come from the parser itself and are copied even when there is no
// current page; only the lines then stay empty.
ParsedPage parsePage(const std::string& pdfBytes, int pageNumber) {
    ParsedPage result;
    withPageParser(pdfBytes, "txt", [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
        EXPECT_TRUE(parser.convertPDFPage(doc.getPage(pageNumber), 1, true, true, true));
        if (JXDocxPage* page = parser.currentPage) {
            result.lines = laidOutLines(page);
        }
        result.width = parser.currentPageCropBox.size.width;
        result.height = parser.currentPageCropBox.size.height;
        result.rotation = parser.currentPageRotationAngle;
    });
    return result;
}

// One string for each paragraph with text in the page's text boxes, with its runs put together and
// their spacing evened out.
std::vector<std::string> turnedTextLines(const std::string& pdfBytes) {
    std::vector<std::string> lines;
    withPageParser(pdfBytes, "docx", [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
        EXPECT_TRUE(parser.convertPDFPage(doc.getPage(1), 1, true, true, false));
        JXDocxPage* page = parser.currentPage;
        for (long b = 0; page != nullptr && b < page->allRunTextBoxArray->count; b++) {
            auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[b]);
            for (long k = 0; k < box->paragraphs->count; k++) {
                JXArray* runs = static_cast<JXDocxTextBoxParagraph*>(box->paragraphs->slots[k])->runs;
                std::string words;
                for (long r = 0; r < runs->count; r++)
                    for (const char* c = static_cast<JXDocxRunText*>(runs->slots[r])->text->UTF8String();
                         *c != '\0'; c++)
                        if (*c != ' ' || (!words.empty() && words.back() != ' '))
                            words += *c;
                if (!words.empty() && words.back() == ' ')
                    words.pop_back();
                if (!words.empty())
                    lines.push_back(words);
            }
        }
    });
    return lines;
}

// Lays out page 1 under a set of options and lends both to the callback. The page may be null, so
// callbacks have to check it, as layOutPage does.
void withLaidOutPage(const std::string& pdfBytes, bool forWord,
                     const std::function<void(JXDocxPage*, JXPDFOptions&)>& use) {
    withPageParser(
        pdfBytes, forWord ? "docx" : "txt", [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
            // The command line's Word options: lines merge into paragraphs. The
            // page's pipeline lays the page out.
            JXPDFOptions options;
            options.wordOptions = new JXDED2IdirOptions();
            // The shared manager holds the address of a local variable. It has to be set before
            // the conversion, which lays the page out, and cleared below before options goes out
            // of scope, or the next user of the manager would follow a dangling pointer.
            JXDocxManager::SharedInstance()->options = &options;
            if (doc.isOpenSuccess()) {
                EXPECT_TRUE(parser.convertPDFPage(doc.getPage(1), 1, true, true, !forWord));
            }
            use(parser.currentPage, options);
            JXDocxManager::SharedInstance()->options = nullptr;
        });
}

// Returns one entry for each section of page 1, in page order. A null page gives an empty list and
// leaves html untouched; passing null for html skips the HTML.
std::vector<LaidOutSection> layOutPage(const std::string& pdfBytes, std::string* html, int layout,
                                       int paragraphMode) {
    std::vector<LaidOutSection> result;
    withLaidOutPage(pdfBytes, false, [&](JXDocxPage* page, JXPDFOptions& options) {
        if (page == nullptr)
            return;
        if (html != nullptr) {
            // The page's HTML under the layout and paragraph mode asked for.
            options.wordOptions->htmlLayoutMode = layout;
            options.wordOptions->htmlTextFlowParagraph = paragraphMode;
            TempFolder folder;
            std::string name = folder.file("page.html");
            writePageHTML(page, name);
            *html = readFile(name);
        }
        for (JXDocxPageSection* s : page->pageSectionArray) {
            LaidOutSection out;
            // A count of 0 or 1 is reported as 1, so sections with no column setting compare equal
            // to single-column ones; 3 stays 3.
            out.wordColumns = s->sectProperty.cols.num > 1 ? (long)s->sectProperty.cols.num : 1;
            for (long c = 0; s->columnParagraphArray && c < s->columnParagraphArray->count; c++) {
                auto* column =
                    static_cast<JXArray*>(s->columnParagraphArray->objectAtIndex((int)c));
                std::vector<std::string> texts;
                for (long i = 0; i < column->count; i++) {
                    auto* p = dynamic_cast<JXDocxParagraph*>(column->objectAtIndex((int)i));
                    if (p && p->paragraphText && p->paragraphText->byteLength > 0)
                        texts.push_back(p->paragraphText->UTF8String());
                }
                // A column without text is still added, as an empty list, so the positions in
                // out.columns match the section's column array.
                out.columns.push_back(texts);
            }
            result.push_back(out);
        }
    });
    return result;
}

// Loads a picture as four bytes per pixel. An empty path or a failed load gives a result without
// pixels.
PicturePixels picturePixels(const std::string& path) {
    PicturePixels out;
    agg::rendering_buffer image;
    if (path.empty() || !agg_load_image_rgba32(path.c_str(), image, 0))
        return out;
    out.width = (int)image.width();
    out.height = (int)image.height();
    // The rows are copied as one block, so 3 x 2 pixels take 24 bytes. The cast widens the product
    // before it can overflow an int.
    out.rgba.assign(image.buf(), image.buf() + (size_t)out.width * out.height * 4);
    // The rendering buffer only points at the pixels and does not free them, so they are freed
    // here once copied.
    free(image.buf());
    return out;
}

// Converts one page that can draw on ready-made images, shadings, patterns and graphics states,
// and reports all that was placed on it. content is the page's content stream and picks these
// resources by name, such as /Im1 Do or /Half gs.
ParsedImages parseImages(const std::string& content, const std::string& pageExtra, bool withHTML,
                         const std::vector<std::string>& extraObjects) {
    setUpParserConfiguration();
    // The references rely on this order: 4 is the page, 5 its content, 6 the image, 7 and 8 the
    // axial and radial shadings, 9 and 10 the tiling patterns. The image is 8 x 8 with one byte
    // per pixel, hence 64 bytes of data.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageExtra +
            " /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 6 0 R >> /ExtGState << /Half << "
            "/ca 0.5 /CA 0.5 >> /Mul << /BM /Multiply >> /Scr << /BM /Screen >> /Norm << /BM "
            "/Normal >> >> "
            "/Shading << /Ax 7 0 R /Rad 8 0 R >> /Pattern << /PAx << /PatternType 2 /Shading 7 0 "
            "R >> /PRad << /PatternType 2 /Shading 8 0 R >> /PCell 9 0 R /PImage 10 0 R >> >> "
            "/Contents 5 0 R >>",
        PdfBuilder::streamText("", content),
        PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                               "/ColorSpace /DeviceGray /BitsPerComponent 8",
                               std::string(64, '\x80')),
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [300 400 0 300 400 200] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
        PdfBuilder::streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                               "/XStep 10 /YStep 10 /Resources << >>",
                               "0 0 m 10 10 l S"),
        PdfBuilder::streamText("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] "
                               "/XStep 8 /YStep 8 /Resources << /XObject << /I 6 0 R >> >>",
                               "8 0 0 8 0 0 cm /I Do"),
    };
    // Extra objects are numbered from 11, and pageExtra or content can refer to them by those
    // numbers.
    objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
    std::string bytes = PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(pdf, bytes);
    ParsedImages result;
    // As in withPageParser, the block below ends before the pool does, and result, declared
    // outside, holds only copies.
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    {
        auto* path = new JXString(-1L, pdf.c_str());
        PDXDocument doc(path, nullptr, nullptr, nullptr);
        path->release();
        EXPECT_TRUE(doc.isOpenSuccess());
        // A page bound for HTML is laid out as the HTML writers expect it.
        auto* format = new JXString(-1L, withHTML ? "html" : "docx");
        auto* output = new JXString(-1L, folder.file(withHTML ? "out.html" : "out.docx").c_str());
        JXDocxDocument document(format, output, 1);
        format->release();
        output->release();
        std::atomic<bool> stop{false};
        JXDocxPDFPageParser parser(&document, &stop);
        EXPECT_TRUE(parser.convertPDFPage(doc.getPage(1), 1, true, true, false));
        if (JXDocxPage* page = parser.currentPage) {
            for (long i = 0; i < page->allRunImageArray->count; i++) {
                auto* run =
                    static_cast<JXDocxRunImage*>(page->allRunImageArray->objectAtIndex((int)i));
                JXDocxImageInfo* info = run->imageInfo;
                PlacedImage placed{
                    info->displayX, info->displayY, info->displayWidth, info->displayHeight,
                    info->rotation, info->flipY,    run->isShading,     {}};
                // The pixels are read now, while the page and the temporary folder still exist. A
                // run without an image path gets no pixels.
                placed.pixels = picturePixels(run->imagePath ? run->imagePath->UTF8String() : "");
                result.images.push_back(placed);
            }
            for (long i = 0; i < page->allRunPathArray->count; i++) {
                auto* run =
                    static_cast<JXDocxRunPath*>(page->allRunPathArray->objectAtIndex((int)i));
                JXRect box = run->displayRect();
                JXDocxPathInfo* info = run->getPathInfo();
                // A path without a clip array is reported with a clip count of 0.
                result.paths.push_back({box.origin.x, box.origin.y, box.size.width, box.size.height,
                                        run->runLineType, info->filled, info->stroked,
                                        info->strokeweight,
                                        run->clipPathArray() ? (int)run->clipPathArray()->count : 0,
                                        run->getRunJXPath()->elementCount, run->pdfScanIndex});
            }
            for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
                auto* box =
                    static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->objectAtIndex((int)i));
                JXDocxTextBoxInfo* info = box->textBoxInfo;
                // Text boxes are given a fixed false for the flip, whereas text paths further down
                // copy theirs from their info.
                PlacedTurnedText placed{info->displayX,
                                        info->displayY,
                                        info->displayWidth,
                                        info->displayHeight,
                                        info->rotation,
                                        false,
                                        {},
                                        box->pdfScanIndex};
                for (long k = 0; k < box->paragraphs->count; k++) {
                    auto* p = static_cast<JXDocxTextBoxParagraph*>(box->paragraphs->slots[k]);
                    std::string text;
                    // The bar goes before each run but the first, so the runs "Hello" and "world"
                    // give "Hello|world" and a test can see where runs split.
                    for (long r = 0; r < p->runs->count; r++)
                        text += std::string(r > 0 ? "|" : "") +
                                static_cast<JXDocxRunText*>(p->runs->slots[r])->text->UTF8String();
                    placed.paragraphs.push_back(text);
                }
                // A laid-out box: the paragraphs with text of its sections, their runs
                // joined by "|".
                for (long k = 0; k < box->pageSections->count; k++) {
                    auto* s = static_cast<JXDocxPageSection*>(box->pageSections->slots[k]);
                    for (long c = 0; s->columnParagraphArray && c < s->columnParagraphArray->count;
                         c++) {
                        auto* column = static_cast<JXArray*>(s->columnParagraphArray->slots[c]);
                        for (long i = 0; i < column->count; i++) {
                            auto* p = dynamic_cast<JXDocxParagraph*>(column->slots[i]);
                            // Entries that are not paragraphs and paragraphs with blank text are
                            // left out here, unlike in the loop over box->paragraphs, which keeps
                            // empty ones. Both loops add to the same list, the direct paragraphs
                            // first.
                            if (p == nullptr || p->isParagraphBlankText())
                                continue;
                            JXArray* runs = p->collectAllRunTextArray();
                            std::string text;
                            for (long r = 0; r < runs->count; r++)
                                text +=
                                    std::string(r > 0 ? "|" : "") +
                                    static_cast<JXDocxRunText*>(runs->slots[r])->text->UTF8String();
                            placed.paragraphs.push_back(text);
                        }
                    }
                }
                result.textBoxes.push_back(placed);
            }
            for (long i = 0; i < page->allRunTextPathArray->count; i++) {
                auto* path = static_cast<JXDocxRunTextPath*>(
                    page->allRunTextPathArray->objectAtIndex((int)i));
                JXDocxTextPathInfo* info = path->textPathInfo;
                // A text path has a single text, so its list of paragraphs holds exactly one
                // string.
                result.textPaths.push_back({info->displayX,
                                            info->displayY,
                                            info->displayWidth,
                                            info->displayHeight,
                                            info->rotation,
                                            info->flipY,
                                            {path->text->UTF8String()},
                                            path->pdfScanIndex});
            }
            result.lines = laidOutLines(page);
            // The same parsed page is written out as XML, plain text and, if asked for, HTML, so a
            // test can compare the formats without converting again.
            result.xml = wordtest::xmlOf(
                [&](JXXMLFileWriter* w) { page->writePageWithXMLWriter(w, false); });
            result.txt = wordtest::txtOf(
                [&](JXTextFileWriter* w) { page->writePageWithWriter_TXT(w, false); });
            if (withHTML) {
                std::string name = folder.file("page.html");
                writePageHTML(page, name);
                result.html = readFile(name);
            }
        }
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return result;
}

} // namespace exporttest
