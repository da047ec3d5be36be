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
class GfxShading;
class JXArray;
class JXPath;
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
// Display line widths below this are drawn this wide (points).
constexpr float kJXDocxMinLineWidth = 0.1f;
// A stroked path's box thinner than this takes the line width as its thickness (points).
constexpr float kJXDocxFlatSide = 0.0001f;
// Paths whose box is narrower or lower than this are not kept (points).
constexpr float kJXDocxPathSideMin = 0.001f;
// A rounded clip replaces the filled rectangle it clips when their boxes agree this closely.
constexpr float kJXDocxClipShapeTolerance = 10.0f;
// Dash arrays are kept to this many entries.
constexpr int kJXDocxDashEntriesMax = 20;
// Tolerance of the rectangle test of a covering path (points).
constexpr float kJXDocxRectangleTolerance = 0.1f;
// An opaque JPEG picture hides what lies beneath it when drawn at more than this opacity and
// turned by less than kJXDocxCoverRotationMax degrees.
constexpr float kJXDocxCoverImageOpacityMin = 0.65f;
constexpr float kJXDocxCoverRotationMax = 10.0f;
// Clipped pictures are drawn at the options' resolution within these limits (dots per inch).
constexpr int kJXDocxPictureResolutionMin = 72;
constexpr int kJXDocxPictureResolutionMax = 600;
// Patterns and shadings are rendered at this resolution (dots per inch).
constexpr float kJXDocxPatternResolution = 300.0f;
// A transform whose determinant is smaller than this is not inverted.
constexpr float kJXDocxSingularDeterminant = 1e-12f;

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
    void PDXScannerDelegate_didScanPathPattern(PDXScanner* scanner, GfxState* state, JXPath* path,
                                               bool stroke, bool fill, bool eoFill) override;
    void PDXScannerDelegate_didScanShadingFill(PDXScanner* scanner, GfxState* state,
                                               GfxShading* shading) override;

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
    void addRenderedPicture(GfxState* state, JXString* file, const char* name, JXRect display,
                            JXSize pixels);
    // A filled rectangle under clip paths: the shape the clip gives it (a new path the caller
    // releases) or null when it stays; *clipsRemain turns false when the clips are settled.
    JXPath* settleRectangleClip(JXPath* path, JXPath* display, JXArray* clips, JXRect clipRect,
                                bool* clipsRemain);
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
