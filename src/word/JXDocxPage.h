// The model of one PDF page on its way to Word or text: the parser fills its glyph runs, the
// pipeline cleans them and lays them out, and the writers turn the result into the page's
// WordprocessingML or plain text. A page belongs to one worker thread.
#pragma once

#include "driver/JXDocxValueTypes.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

#include <atomic>
#include <string>
#include <vector>

class JXString;
class JXXMLFileWriter;
class JXTextFileWriter;
class JXDocxDocument;
class JXDocxPageSection;

// One glyph of main text, in display space (points, origin top-left, y down).
struct JXDocxGlyphRun {
    std::string text;
    float xLeft = 0;
    float xRight = 0; // where the next glyph is expected
    float yBase = 0;
    float yTop = 0;
    float yBottom = 0;
    float emHeight = 0;
    float spaceWidth = 0;
    // Glyph origin and the origin expected for the glyph after it.
    JXPoint origin{0, 0};
    JXPoint next{0, 0};
    float rotation = 0;
    // Text at an angle or mirrored: kept apart from the upright main text.
    bool sideText = false;
    int pdfScanIndex = 0;
    int styleIndex = 0; // into JXDocxPage::runStyles
    bool removed = false;
    JXRect displayRect() const { return JXRect{{xLeft, yTop}, {xRight - xLeft, yBottom - yTop}}; }
};

// A painted area that covers what was drawn before it (an opaque rectangle or picture).
struct JXDocxCoverRun {
    JXRect rect;
    int pdfScanIndex = 0;
};

// Glyphs that read as one line, left to right.
struct JXDocxTextLine {
    std::vector<int> glyphs; // indexes into JXDocxPage::glyphRuns
    float left = 0, right = 0, top = 0, bottom = 0, base = 0;
    int firstScanIndex = 0;
};

class JXDocxPage : public JXObject {
public:
    JXDocxPage(JXSize size, JXTransform pageTransform, int pageNumber, int pageIndex,
               bool isDocumentFirstPage, bool isDocumentLastPage, std::atomic<bool>* stopFlag);
    ~JXDocxPage() override;
    JXDocxPage(const JXDocxPage&) = delete;
    JXDocxPage& operator=(const JXDocxPage&) = delete;

    JXObject* copy() override;
    JXDocxPage* retain() override;
    const char* idClassName() override { return "P10JXDocxPage"; }
    const char* className() override { return "JXDocxPage"; }
    const char* descriptionN(int) override { return idClassName(); }

    JXSize pageSize() const { return JXSize{sectProperty.pgSz.width, sectProperty.pgSz.height}; }

    // The style of a new glyph: equal to the last one handed out, or a new entry.
    int styleIndexForRProperty(const JXDocx_RPr& rPr);
    // Hidden content: removes every run drawn before that lies wholly inside the rectangle.
    void removeAllObjectsHiddenBehindInRect(JXRect rect);
    // Runs of all kinds made so far; the parser's white-text filter compares it with
    // nextPdfScanIndex.
    int textRunCount() const;

    int autoRotationOfPDFPage();
    // The pipeline; each step runs only while no stop is requested.
    void processPDFPage(bool isOnlyText);
    bool isStopped() const { return stopFlag != nullptr && stopFlag->load(); }

    // Pipeline steps. The list in processPDFPage grows as the layout does.
    void updateAllPDFScanIndex();
    void filterAllRunTextArray();
    void createTextLines();
    void createPageWithColumn();
    void createPageXMLObjects();

    void writePageBegin() {}
    void writePageEnd() {}
    void writePDFPageBookmark(JXXMLFileWriter* writer);
    void writePageWithXMLWriter(JXXMLFileWriter* writer, bool flag);
    void writePageWithWriter_TXT(JXTextFileWriter* writer, bool flag);

    JXDocxDocument* document = nullptr;
    JXDocx_SectPr sectProperty;
    std::vector<JXDocxGlyphRun> glyphRuns;
    std::vector<JXDocx_RPr> runStyles;
    std::vector<JXDocxCoverRun> coverRuns;
    std::vector<JXDocxTextLine> textLines;
    std::vector<JXDocxPageSection*> pageSectionArray; // owned
    int nextPdfScanIndex = 0;
    int nextPictZIndex = -251657498;
    int nextTextBoxZIndex = 1;
    float defaultFontSize = 12.0f;
    JXTransform pageTransform;
    int pageNumber = 0;
    int pageIndex = 0;
    bool isDocumentFirstPage = false;
    bool isDocumentLastPage = false;
    bool sectionStartWritten = false;
    std::atomic<bool>* stopFlag = nullptr;
};
