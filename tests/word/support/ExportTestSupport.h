// Helpers of the Word exporter tests: one-page PDFs written to private temporary files, a
// parser run over them, and small file utilities.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

class JXDocxPage;
class JXDocxPDFPageParser;
class PDXDocument;
class JXPDFOptions;

namespace exporttest {

// A private temporary folder, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in the folder, hidden ones included, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// The PDF bytes of pages with the given contents; each page has the standard font (Helvetica
// unless named) as F1 and the extra page-dictionary entries (e.g. "/Rotate 90"). mediaBox is
// the PDF array text.
std::string makePdf(const std::vector<std::string>& contents, const std::string& pageExtra = "",
                    const std::string& mediaBox = "[0 0 612 792]",
                    const std::string& baseFont = "Helvetica");
void writeFile(const std::string& path, const std::string& data);

// The converter program of the build, and whether a command is on the PATH.
std::string converterPath();
bool haveCommand(const char* name);
// The program's exit status converting the PDF to the format, its messages discarded; options
// are more arguments for the shell ("-t 4 -p 2").
int convertPdf(const std::string& pdf, const std::string& out, const char* format = "docx",
               const std::string& options = "");
// The main part (word/document.xml) of a docx; "" when it cannot be read.
std::string documentXmlOf(const std::string& docx);
// Every piece of the text from an occurrence of open to the end of the next close after it.
std::vector<std::string> allBetween(const std::string& text, const std::string& open,
                                    const std::string& close);

// Has the office suite render the document as a PDF into outFolder (made when missing; the
// suite's profile goes there too); the PDF's path, or "" when none came within 60 seconds of
// processor time (a guard against a suite that never settles a page, not a measure of speed).
std::string renderWithOfficeSuite(const std::string& document, const std::string& outFolder);
std::string readFile(const std::string& path);
void setUpParserConfiguration();

// Opens the PDF and hands it, with a Word page parser for an output of the format ("docx",
// "txt", ...), to use; the parser's pages are gone once use returns.
void withPageParser(const std::string& pdfBytes, const char* format,
                    const std::function<void(PDXDocument&, JXDocxPDFPageParser&)>& use);

// One page parsed for text output; holds what the parser made.
struct ParsedPage {
    std::vector<std::string> lines; // the page's text lines
    float width = 0, height = 0;
    int rotation = 0;
};
ParsedPage parsePage(const std::string& pdfBytes, int pageNumber = 1);

// The lines of the first page's turned text as its text boxes hold them: each paragraph's runs'
// texts joined, the blanks of a gap (a box puts a space per space's width) read as one, none
// at its ends.
std::vector<std::string> turnedTextLines(const std::string& pdfBytes);

// Converts the first page of the PDF for Word (or for plain text) under the command line's
// Word options and hands the laid-out page (null when it failed) and the options to use.
void withLaidOutPage(const std::string& pdfBytes, bool forWord,
                     const std::function<void(JXDocxPage*, JXPDFOptions&)>& use);

// A page laid out in sections of columns and paragraphs: per section its Word column count
// and per column the texts of its paragraphs with text. With html, also the page's HTML in
// the given layout (-l) and paragraph mode (-e).
struct LaidOutSection {
    long wordColumns = 0;
    std::vector<std::vector<std::string>> columns;
};
std::vector<LaidOutSection> layOutPage(const std::string& pdfBytes, std::string* html = nullptr,
                                       int layout = 0, int paragraphMode = 0);

// The pixels of a picture file, top row first, RGBA; empty when it cannot be read.
struct PicturePixels {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    // The pixel at the fractions (0..1) of the width and height from the top-left.
    const unsigned char* at(float fx, float fy) const {
        int x = std::min(width - 1, std::max(0, (int)(fx * width)));
        int y = std::min(height - 1, std::max(0, (int)(fy * height)));
        return &rgba[((size_t)y * width + x) * 4];
    }
};
PicturePixels picturePixels(const std::string& path);

// The pictures a page parsed for Word output places, and its text.
struct PlacedImage {
    float x, y, width, height, rotation;
    bool flipY;
    bool isShading = false;
    PicturePixels pixels;
};
// A path run the parser made: its display box, classification, style and remaining clips.
struct PlacedPath {
    float x, y, width, height;
    int lineType;
    bool filled, stroked;
    float weight;
    int clipCount;
    int elementCount;
    int scanIndex = 0;
};
// Turned text: a text box with its paragraphs (each its runs' texts joined by "|") or a text
// path, each with its display box and drawing order.
struct PlacedTurnedText {
    float x, y, width, height, rotation;
    bool flipY;
    std::vector<std::string> paragraphs; // a text path's text as its one paragraph
    int scanIndex;
};
struct ParsedImages {
    std::vector<PlacedImage> images;
    std::vector<PlacedPath> paths;
    std::vector<PlacedTurnedText> textBoxes, textPaths;
    std::vector<std::string> lines;
    std::string xml;  // the page's WordprocessingML
    std::string txt;  // the page's plain text
    std::string html; // the page's HTML under the Word options in force, when asked for
};
// The page has an 8 x 8 grey image XObject named /Im1, the graphics state /Half (opacity 0.5),
// an axial shading /Ax and a radial one /Rad, and the patterns /PAx and /PRad of these, /PCell
// (a tiling drawn with a line) and /PImage (a tiling of the image) besides the font.
// pageExtra adds entries to the page dictionary (e.g. "/Annots [...]"); extraObjects follow
// the page's objects as objects 11, 12 and so on.
ParsedImages parseImages(const std::string& content, const std::string& pageExtra = "",
                         bool withHTML = false, const std::vector<std::string>& extraObjects = {});

} // namespace exporttest
