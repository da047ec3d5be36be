/*
 * Builds input PDFs for the presentation tests and reads back what the code makes of them. Page
 * sources are written to a PDF in /tmp; a test then either parses page 1 into a slide in memory or
 * sends the file through the conversion driver and inspects the package with small Python
 * commands. Both routes set up the parser first and work inside an autorelease pool. One driver
 * and delegate serve all conversions, so these must run one after another.
 */
#include "PptxTestSupport.h"

#include "../../pdf/support/PdfBuilder.h"
#include "driver/JXPDF2AllConverter.h"
#include "driver/VIVIZOzovavariMultiThread.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXDocument.h"
#include "pptx/JXPPTXPage.h"
#include "scan/JXPDFExporter.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "testsupport/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace pptxtest {

namespace {

// Only a quote in the text needs care inside single quotes: it closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string run(const std::string& cmd) {
    return jx_test::run(cmd).out;
}

class Delegate : public VIVIZOzovavariMultiThreadDelegate {
public:
    bool success = false;
    std::string message;
    // Zero means no stop, and the pages are then not counted. The equality test asks the driver to
    // stop once, at the page that reaches the number.
    int stopAfter = 0;
    int ended = 0;
    void VIVIZOzovavariMultiThreadDelegate_didEndPageIndex(VIVIZOzovavariMultiThread* driver, int,
                                                           int, bool, const char*) override {
        if (stopAfter > 0 && ++ended == stopAfter)
            driver->stopConversionIfNeed();
    }
    void VIVIZOzovavariMultiThreadDelegate_didEndConversion(VIVIZOzovavariMultiThread*, bool ok,
                                                            const char* text) override {
        success = ok;
        message = text ? text : "";
    }
    void VIVIZOzovavariMultiThreadDelegate_catchException(VIVIZOzovavariMultiThread*,
                                                          void*) override {}
};

} // namespace

void setUpParser() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string cfg =
            std::string(JX_BIN_DIR) + "/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile";
        GlobalParams::PDXSetupGlobalParams(cfg.c_str());
    });
}

// Numbers are given out in order: a first page with two objects gets 6 and 7 for them, 8 for
// itself and 9 for its contents, and the second page goes on from 10. A reference such as "6 0 R"
// in a source must allow for the pages before it.
PdfFile::PdfFile(const std::vector<PageSource>& pages) {
    PdfBuilder b("%PDF-1.4\n");
    const int n = (int)pages.size();
    // 1 catalog, 2 pages, 3 Helvetica, 4 Times-Bold, 5 unused; then each page's own objects
    // from 6, then each page and its contents.
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.addObject(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
    int next = 6;
    std::string kids;
    for (const PageSource& p : pages) {
        for (const std::string& o : p.objects)
            b.addObject(next++, o);
        int page = next++, contents = next++;
        kids += std::to_string(page) + " 0 R ";
        b.addObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + p.mediaBox + " " + p.extra +
                              " /Contents " + std::to_string(contents) +
                              " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R " + p.fonts +
                              " >> " + p.resources + " >> >>");
        b.addStream(contents, "", p.content);
    }
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
    std::string data = b.finish();
    // mkstemps fills in the X's in place, so the name must be a writable array; 4 is the length of
    // the suffix it leaves alone.
    char name[] = "/tmp/jx_pptx_XXXXXX.pdf";
    int fd = mkstemps(name, 4);
    EXPECT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
    close(fd);
    path = name;
}

PdfFile::~PdfFile() {
    unlink(path.c_str());
}

ScratchDir::ScratchDir() {
    char name[] = "/tmp/jx_pptx_dir_XXXXXX";
    path = mkdtemp(name) ? name : "/tmp";
}

ScratchDir::~ScratchDir() {
    run("rm -rf " + quote(path));
}

// The parser is created even when the PDF fails to open, because slide() reads through it;
// converted then stays false.
ParsedPage::ParsedPage(const PageSource& source) : pdf(new PdfFile(source)), dir(new ScratchDir()) {
    setUpParser();
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto* p = new JXString(-1L, pdf->path.c_str());
    document = new PDXDocument(p, nullptr, nullptr, nullptr);
    p->release();
    auto* out = new JXString("%s/deck.pptx", dir->path.c_str());
    output = new JXPPTXDocument(nullptr, out, 1);
    out->release();
    output->writeDocumentBegin();
    parser = new JXPPTPDXPageParser(output, nullptr);
    if (document->isOpenSuccess())
        converted = parser->convertPDFPage(document->getPage(1), 1, true, true, false);
}

// The parser was given the output, so it goes first. The temporary file and directory outlast this
// body, as the unique_ptr members are destroyed after it.
ParsedPage::~ParsedPage() {
    delete parser;
    delete output;
    delete document;
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

JXPPTXPage* ParsedPage::slide() const {
    return parser->currentPage;
}

// Writes the slide on request and reads it from the work folder, not from a finished package. No
// slide or a failed write gives "".
std::string ParsedPage::slideXml() {
    if (!slide() || !output->writeDocumentPage(slide()))
        return "";
    return readFile(std::string(output->workFolder->UTF8String()) + "/ppt/slides/slide1.xml");
}

bool convert(const std::string& pdf, const std::string& out, std::vector<int> pages,
             std::string* message, int stopAfter) {
    setUpParser();
    static VIVIZOzovavariMultiThread* driver = nullptr;
    static Delegate* delegate = nullptr;
    if (!driver) {
        delegate = new Delegate();
        driver = new VIVIZOzovavariMultiThread(delegate);
    }
    // The delegate still holds the last run's result, so it is cleared; a run that never reports
    // its end then counts as failed.
    delegate->success = false;
    delegate->message.clear();
    delegate->stopAfter = stopAfter;
    delegate->ended = 0;
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    JXPDFOptions options;
    options.threadCount = 2;
    auto* array = new JXArray();
    for (int p : pages) {
        auto* n = new JXNumber(p);
        array->addObject(n);
        n->release();
    }
    auto* path = new JXString(-1L, pdf.c_str());
    auto* format = new JXString(-1L, "pptx");
    auto* output = new JXString(-1L, out.c_str());
    // Through the converter's exporter table, as the command line gets it.
    JXPDFExporter* exporter = JXPDF2AllConverterCreateExporter("pptx", &options);
    exporter->options = &options;
    driver->convertPDFAtPath(exporter, path, nullptr, array, format, output, &options);
    delete exporter;
    for (JXObject* o : std::initializer_list<JXObject*>{array, path, format, output})
        o->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    if (message)
        *message = delegate->message;
    return delegate->success;
}

// The names go in as arguments, not as Python source. An unreadable archive also gives "", since
// Python's error goes to /dev/null.
std::string zipPart(const std::string& zip, const std::string& name) {
    return run(
        "python3 -c 'import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
        "n = sys.argv[2]\nsys.stdout.buffer.write(z.read(n) if n in z.namelist() else b\"\")' " +
        quote(zip) + " " + quote(name) + " 2>/dev/null");
}

std::vector<std::string> zipEntries(const std::string& zip) {
    std::string out =
        run("python3 -c 'import sys, "
            "zipfile\nprint(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
            quote(zip) + " 2>/dev/null");
    std::vector<std::string> names;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one character after each match, so overlapping ones count: "aa" occurs twice
// in "aaa".
int count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// The leading space keeps "id" from matching inside "r:id". In <a x="5"/> the match for x is at 2,
// and adding 1 + 3 for the space, equals sign and quote gives 6, where the value starts.
std::string attrAfter(const std::string& xml, size_t from, const std::string& attribute) {
    size_t at = xml.find(" " + attribute + "=\"", from);
    if (at == std::string::npos)
        return "";
    at += attribute.size() + 3;
    return xml.substr(at, xml.find('"', at) - at);
}

} // namespace pptxtest
