// Turns one PDF page into the Word page model: works out the page geometry, lets the scanner
// interpret the page and turns its events into glyph runs and covering areas. One parser per
// page, on the worker thread that converts the page.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXTextCTM.h"
#include "foundation/JXTransform.h"
#include "ooxml/JXDocxValueTypes.h"
#include "scan/PDXScanner.h"

#include <atomic>
#include <string>
#include <vector>

class GfxFont;
class JXArray;
class GfxState;
class JXDocxDocument;
class JXDocxPage;
class JXPDFOptions;
class Page;

// Pages larger than this are scaled down to it, smaller than the minimum scaled up (points).
constexpr float kJXDocxPageSideMax = 1583.0f;
constexpr float kJXDocxPageSideMin = 7.0f;
// Glyphs thinner than this (display em width, points) are not kept.
constexpr float kJXDocxGlyphEmMin = 3.0f;
// Opacity below which painted text is invisible.
constexpr double kJXDocxVisibleOpacityMin = 0.01;
// White text before anything else on the page: every byte of its colour above this.
constexpr int kJXDocxWhiteByteMin = 245;
// Text drawn at less than this alpha (0..255) is shown light grey.
constexpr int kJXDocxFaintAlphaMax = 30;
constexpr int kJXDocxFaintGrey = 230;
// Main text lies within this many degrees of upright; text boxes within it of a quarter turn.
constexpr float kJXDocxUprightTolerance = 5.0f;
// Upright text leans this many degrees from its baseline; outside the band it reads italic.
constexpr float kJXDocxUprightShearMin = 88.0f;
constexpr float kJXDocxUprightShearMax = 92.0f;
// An opaque area wider and higher than this hides what was drawn beneath it (points).
constexpr float kJXDocxCoverSideMin = 20.0f;
// Fill opacity from which a rectangle counts as opaque.
constexpr double kJXDocxCoverOpacityMin = 0.9;
// Tolerance of the rectangle test of a covering path (points).
constexpr float kJXDocxRectangleTolerance = 0.1f;
// An opaque JPEG picture hides what lies beneath it when drawn at more than this opacity and
// turned by less than kJXDocxCoverRotationMax degrees.
constexpr float kJXDocxCoverImageOpacityMin = 0.65f;
constexpr float kJXDocxCoverRotationMax = 10.0f;
// Clipped pictures are drawn at the options' resolution within these limits (dots per inch).
constexpr int kJXDocxPictureResolutionMin = 72;
constexpr int kJXDocxPictureResolutionMax = 600;

class JXDocxPDFPageParser final : public PDXScannerDelegate {
public:
    JXDocxPDFPageParser(JXDocxDocument* document, std::atomic<bool>* stopFlag);
    ~JXDocxPDFPageParser();
    JXDocxPDFPageParser(const JXDocxPDFPageParser&) = delete;
    JXDocxPDFPageParser& operator=(const JXDocxPDFPageParser&) = delete;

    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize advance) override;
    void PDXScannerDelegate_didScanPath(PDXScanner* scanner, GfxState* state, JXPath* path,
                                        bool stroke, bool fill, bool eoFill) override;
    void PDXScannerDelegate_didScanImage(PDXScanner* scanner, GfxState* state,
                                         PDXXObjectImage* image) override;

    // False only for a null page.
    bool convertPDFPage(Page* page, int order, bool isFirstPage, bool isLastPage, bool isOnlyText);
    void _reScanPDFPageContent(Page* page, int order, bool isFirstPage, bool isLastPage,
                               bool isOnlyText);
    void setUpCurrentPageInfo(Page* page, int rotation);

    JXTransform currentDisplayTextTransform();
    JXTransform nextDisplayTextTransform(JXSize advance);
    JXSize convertToDisplaySpaceWidth(float width);
    JXDocx_RPr currentRProperty(float rotation);
    void usingDocxMainText(JXString* text, JXSize advance, const JXPDFCTMInfo& box);

    GfxState* currentState = nullptr;
    PDXScanner* scanner = nullptr;
    JXDocxPage* currentPage = nullptr;
    bool noCharacterFound = true;
    JXRect currentPageMediaBox{};
    JXRect currentPageCropBox{};
    bool isOnlyText = false;
    JXPDFOptions* options = nullptr;
    std::atomic<bool>* stopFlag = nullptr;
    int currentPageRotationAngle = 0;
    JXTransform currentPageTransform{1, 0, 0, 1, 0, 0};
    float nextFontSize = 1;
    JXTransform nextTextTransform{1, 0, 0, 1, 0, 0};
    JXPDFCTMInfo nextCTMInfo{};
    JXDocxDocument* document = nullptr;

private:
    bool stopped() const { return stopFlag != nullptr && stopFlag->load(); }

    // What the run property takes from the current font, kept while the font stays.
    // The clip paths of the current clip, converted once for the glyphs drawn under it.
    JXArray* clipPathsForState(GfxState* state);
    struct ClipCache {
        std::vector<void*> paths;
        double box[4] = {0, 0, 0, 0};
        JXArray* converted = nullptr;
    } clipCache_;

    struct FontCache {
        GfxFont* font = nullptr;
        std::string pdfName, replacement, name;
        bool boldName = false, italicName = false;
    } fontCache_;
};
