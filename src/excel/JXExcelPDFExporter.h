// Entry of the spreadsheet converter: the exporter the driver calls for "xlsx" and "csv", and
// the page parser that turns a page's glyphs into runs.
#pragma once

#include "foundation/JXTextCTM.h"
#include "foundation/JXTransform.h"
#include "scan/JXPDFExporter.h"
#include "scan/PDXScanner.h"

#include <atomic>

class JXExcelDocument;
class JXExcelPage;
class JXExcelRunText;
class JXExcelRunTextProperty;
class JXPDFOptions;
class GfxState;

class JXExcelPDFPageParser : public PDXScannerDelegate {
public:
    JXExcelPDFPageParser(JXExcelDocument* document, std::atomic<bool>* stop);
    virtual ~JXExcelPDFPageParser();
    bool convertPDFPage(Page* page, int index, bool isFirst, bool isLast, bool skipImages);
    void putRightToLeftTextInReadingOrder();
    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize advance) override;

    JXTransform currentDisplayTextTransform();
    JXTransform nextDisplayTextTransform(JXSize advance);
    JXSize convertToDisplaySpaceWidth(float width);
    static JXString* fixErrorFontName(JXString* name);
    // Joins the glyph run to the last run, or appends it (the page retains it).
    void addToAllRunTextArray(JXExcelRunText* run, float blankWidth);

    JXExcelPage* currentPage = nullptr;
    GfxState* currentState = nullptr;
    PDXScanner* pageScanner = nullptr;
    JXRect currentPageMediaBox{};
    JXPDFOptions* options = nullptr;
    std::atomic<bool>* stopFlag = nullptr;
    int currentPageRotationAngle = 0;
    JXTransform currentPageTransform = JXTransformIdentity;
    int pdfScanIndex = 0;
    struct {
        float fontSize = 1;
        JXTransform transform = JXTransformIdentity;
        JXPDFCTMInfo ctmInfo{};
    } nextGlyph;
    bool noGlyphYet = true;
    // The page's OCR layer (see PDXOCRLayer): the one the scan keeps, the one the last scan
    // found.
    PDXOCRLayer keptLayer;
    PDXOCRLayer foundLayer;
    // The glyphs paint covers, found by one scan (see PDXSight::covered) and left out of the
    // next scan of the page.
    std::vector<char> keptCovered;
    std::vector<char> foundCovered;
    JXExcelDocument* documentHandle = nullptr;

    // Glyphs seen in the last scan by the quarter-turn they show on the page (0, 90, 180,
    // 270 degrees); other tilts are not counted.
    int glyphsByQuarterTurn[4] = {0, 0, 0, 0};

private:
    bool stopped() const { return stopFlag && stopFlag->load(); }
    // Page box and transform for the page turned back by `turn` degrees besides its /Rotate.
    void setUpPageGeometry(Page* page, int turn);
    void scanPage(Page* page, int index, bool skipImages);
    // The quarter-turn that most of the page's text shows, when it outnumbers upright text.
    int dominantTextTurn() const;
    void collectRunText(JXString* text, JXSize advance);
    // Vertical writing: a glyph continues the vertical run just before it when it stands in
    // the same line right below its end, or starts the run's next line when it heads a column
    // just left of the last one, beside it (columns read from right to left); otherwise it
    // starts a run of its own.
    bool joinVerticalRun(JXExcelRunText* run);
    void addVerticalRun(JXExcelRunText* run);
    JXExcelRunText* lastVerticalRun = nullptr;    // the page holds it; only compared
    JXRect lastVerticalColumn = {{0, 0}, {0, 0}}; // the box of that run's last column
    // Text turned against the page: each straight stretch becomes a run of its own, standing
    // in the box it covers on the page.
    void addTurnedGlyph(JXExcelRunText* run, const JXPDFCTMInfo& glyph, const JXPDFCTMInfo& next);
    JXExcelRunText* lastTurnedRun = nullptr; // the page holds it; only compared
    float lastTurnedRotation = 0;
    JXPoint lastTurnedNext = {0, 0}; // where the glyph after the last turned one starts
    JXExcelRunTextProperty* currentRProperty();
};

class JXExcelPDFExporter : public JXPDFExporter {
public:
    JXExcelPDFExporter() = default;
    ~JXExcelPDFExporter() override;
    // A new exporter with a fresh settings manager for the request's spreadsheet options.
    static JXPDFExporter* Create(JXPDFOptions* options);

    int getWritePagesCount() override;
    int getMergePagesCount() override;
    bool mergeDocumentPageTempFileInOrderIfReady() override;
    // Throws std::runtime_error when the output cannot be prepared.
    void convertPDFBegin(JXString* format, JXString* outputPath, int pageTaskCount) override;
    bool convertPDFPage(Page* page, int pageNumber, int order, int total, std::atomic<bool>* stop,
                        bool flag) override;
    // Throws std::runtime_error when the output cannot be written.
    void convertPDFEnd(JXPDFInfo* info) override;
    bool convertPDFAllPages() override { return false; }
    void convertPDFCancel() override {}

    JXExcelDocument* document = nullptr;
};
