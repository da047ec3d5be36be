// Helpers of the presentation tests: generated one-page PDFs, a page parsed into a slide in
// memory, whole conversions through the driver, and package parts read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

class JXPPTPDXPageParser;
class JXPPTXDocument;
class JXPPTXPage;
class PDXDocument;

namespace pptxtest {

struct PageSource {
    std::string content;
    std::string mediaBox = "[0 0 612 792]";
    std::string extra;                // more page dictionary entries, e.g. "/Rotate 90"
    std::string resources;            // entries besides the font F1 (Helvetica) and F2 (Times-Bold)
    std::string fonts;                // more entries of the font dictionary, e.g. "/F3 6 0 R"
    std::vector<std::string> objects; // further objects, numbered from 6
};

// A temporary file holding a PDF whose pages are the sources; removed by the destructor.
struct PdfFile {
    explicit PdfFile(const std::vector<PageSource>& pages);
    explicit PdfFile(const PageSource& page) : PdfFile(std::vector<PageSource>{page}) {}
    ~PdfFile();
    std::string path;
};

struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::string path;
};

// Page 1 of a PDF converted into a slide, kept in memory for inspection.
struct ParsedPage {
    explicit ParsedPage(const PageSource& source);
    ~ParsedPage();
    JXPPTXPage* slide() const;
    // The slide part as written.
    std::string slideXml();

    std::unique_ptr<PdfFile> pdf;
    std::unique_ptr<ScratchDir> dir;
    PDXDocument* document = nullptr;
    JXPPTXDocument* output = nullptr;
    JXPPTPDXPageParser* parser = nullptr;
    bool converted = false;
};

// Sets up the parser configuration once per process.
void setUpParser();
// Converts pages of a PDF to a pptx through the driver; true when the run reported success.
// With stopAfter the run is stopped once that many pages have ended.
bool convert(const std::string& pdf, const std::string& out, std::vector<int> pages,
             std::string* message = nullptr, int stopAfter = 0);
// A part of a zip package, or "" when it is missing.
std::string zipPart(const std::string& zip, const std::string& name);
std::vector<std::string> zipEntries(const std::string& zip);
std::string readFile(const std::string& path);
// Number of occurrences of needle in text.
int count(const std::string& text, const std::string& needle);
// The attribute's value in the first element carrying it after the position, or "".
std::string attrAfter(const std::string& xml, size_t from, const std::string& attribute);

} // namespace pptxtest
