// The page parser of the presentation converter: receives one page's scanner events and
// builds one slide of text boxes, freeforms and pictures in slide space (points, origin at
// the top left of the rotated page, y down).
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXTextCTM.h"
#include "foundation/JXTransform.h"
#include "pptx/JXPPTXUtilities.h"
#include "scan/PDXImageStore.h"
#include "scan/PDXScanner.h"

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

class GfxFont;
class JXArray;
class JXPDFOptions;
class JXPPTXShape;
class JXPPTXDocument;
class JXPPTXPage;
class JXPPTXParagraph;
class JXString;
class Page;

// Largest slide side kept; a larger page is scaled down to it.
constexpr float kJXPPTXPageSideMax = 1583;
// Smallest slide side kept; a smaller page is scaled up to it.
constexpr float kJXPPTXPageSideMin = 7;
// Smallest run size, points.
constexpr float kJXPPTXRunSizeMin = 3;
// Text whose fill alpha (0-255) is at most this is written light white.
constexpr unsigned kJXPPTXTransparentTextAlpha = 29;
// Slant ratios |a + c| / |b + d| of the glyph matrix outside which a glyph counts as italic.
constexpr float kJXPPTXSlantHigh = 1.1f;
constexpr float kJXPPTXSlantLow = 0.9f;
// Half-widths of the rotation classes, degrees.
constexpr float kJXPPTXRotationUprightLimit = 5;
constexpr float kJXPPTXRotationClassHalfWidth = 5;
// Grouping of glyphs into lines and boxes (multiples of heights, sizes and space widths).
constexpr float kJXPPTXUpTolerance = 0.67f;
constexpr float kJXPPTXLeftOfBoxLines = 1.0f;
constexpr float kJXPPTXRightOfBoxLines = 0.5f;
constexpr float kJXPPTXSizeJumpMax = 2;
constexpr float kJXPPTXParagraphSizeMin = 8;
constexpr float kJXPPTXParagraphGapSizes = 2.5f;
constexpr float kJXPPTXBackStepLines = 0.6f;
constexpr float kJXPPTXWideGapSpaces = 4;
// A turned line leaves its box at a gap of this many glyph heights: the office suite sets the
// spaces that would fill it in its own widths, and a mixed-direction line then starts far
// from where the page draws it.
constexpr float kJXPPTXTurnedGapHeights = 2;
constexpr int kJXPPTXInsertedSpacesMax = 255;
// A gap of at least this many blank widths holds at least one space.
constexpr float kJXPPTXSingleSpaceGapMin = 0.5f;
// Right-to-left glyphs drawn one by one from the right: a glyph ending within this share of the
// em past the start of the one before (kerning narrows a gap by 0.15 em at most), and starting
// this share of the em before it, continues its line leftward.
constexpr float kJXPPTXLeftwardOverlapEm = 0.15f;
constexpr float kJXPPTXLeftwardStepEm = 0.1f;
// A Latin letter or digit continues such a line only across this share of the em at most, a
// word space; the next letter of a Latin string drawn whole lies a letter further back.
constexpr float kJXPPTXLeftwardLatinGapEm = 0.4f;
// Latin letters are not kerned into the letter drawn before: a glyph over it by more than this
// share of the em (a blank drawn over a dash) stands on its own.
constexpr float kJXPPTXLeftwardLatinOverlapEm = 0.05f;
// A slanted letter leans into the gap after it: letters of one slanted face set one by one (a
// formula's letters) stand up to this share of the em apart inside a word (0.09 to 0.16 em
// after an italic f, P or y), and less than kJXPPTXSlantGapSpaceShare of the face's space,
// which its word gaps are set by (0.16 em is 0.64 of a Times italic space).
constexpr float kJXPPTXSlantGapEm = 0.165f;
constexpr float kJXPPTXSlantGapSpaceShare = 0.67f;
// A glyph this share of the em or more from the one before it was set apart from it.
constexpr float kJXPPTXSetApartEm = 0.02f;
// A face whose descriptor leans by at least this many degrees is slanted, whatever its style.
constexpr float kJXPPTXLeaningAngleMin = 5.0f;
constexpr float kJXPPTXBoxWidthPadding = 10;
// Path acceptance, slide points.
constexpr float kJXPPTXLineWidthMin = 0.1f;
constexpr float kJXPPTXRectangleTolerance = 0.1f;
constexpr float kJXPPTXClipMatchTolerance = 10;
constexpr float kJXPPTXHairlineLimit = 0.0001f;
constexpr float kJXPPTXShapeSizeMin = 0.001f;
// Pictures are rendered at 300 dots per inch of slide space.
constexpr float kJXPPTXRenderScale = 300.0f / 72.0f;
// A slide whose freeforms exceed either count is given them as one picture instead: the office
// suite takes seconds per thousand freeforms to open a slide, and maps and plots of tens of
// thousands of points made slides it could not open at all.
constexpr int kJXPPTXSlideFreeformsMax = 1000;
constexpr long kJXPPTXSlidePointsMax = 8000;
// Past this many pictures on a slide its small ones (each under a hundredth of the slide) are
// drawn into one picture: a bitmap font's glyphs or a score's stems and staff lines, drawn as
// images of a few pixels each, gave slides of thousands of pictures.
constexpr int kJXPPTXSlidePicturesMax = 200;
constexpr float kJXPPTXSmallPictureShare = 0.01f;
constexpr float kJXPPTXClipJPEGQuality = 0.92f;
// The scanner's answer for a page whose interpretation threw.
constexpr int kJXPPTXScanFailed = -4;

struct JXPPTXNextGlyph {
    float fontSize = 1;
    JXTransform transform = {1, 0, 0, 1, 0, 0};
    JXPDFCTMInfo info{};
    // The font of the glyph before where it is slanted (italic) and was set apart from the
    // glyph before it, as a formula's letters are set one by one; else null.
    const void* slantedFont = nullptr;
    // The glyph being added stands apart from the one before it (or starts a box).
    bool apart = true;
    // Where the glyph before starts along an upright line (slide x): glyphs drawn from the right
    // end where it starts. A mark drawn over it leaves it where its letter starts.
    float startX = 0;
    bool keepStart = false;
};

class JXPPTPDXPageParser : public PDXScannerDelegate {
public:
    JXPPTPDXPageParser(JXPPTXDocument* document, std::atomic<bool>* stop);
    virtual ~JXPPTPDXPageParser();
    JXPPTPDXPageParser(const JXPPTPDXPageParser&) = delete;
    JXPPTPDXPageParser& operator=(const JXPPTPDXPageParser&) = delete;

    bool convertPDFPage(Page* page, int index, bool firstPage, bool lastPage, bool skipImages);
    void setUpCurrentPageInfo(Page* page, int extraRotation);
    void _reScanPDFPageContent(Page* page, int index, bool skipImages);
    bool isContentCurrentEmpty();

    void PDXScannerDelegate_didScanText(PDXScanner* scanner, GfxState* state, JXString* text,
                                        JXSize advance) override;
    void PDXScannerDelegate_didScanImage(PDXScanner* scanner, GfxState* state,
                                         PDXXObjectImage* image) override;
    bool PDXScannerDelegate_imageCutAtEdge(PDXScanner* scanner, GfxState* state, JXRect* crop,
                                           int* quality) override;
    void PDXScannerDelegate_didScanPath(PDXScanner* scanner, GfxState* state, JXPath* path,
                                        bool stroke, bool fill, bool evenOdd) override;
    void PDXScannerDelegate_didScanPathPattern(PDXScanner* scanner, GfxState* state, JXPath* path,
                                               bool stroke, bool fill, bool evenOdd) override;
    void PDXScannerDelegate_didScanShadingFill(PDXScanner* scanner, GfxState* state,
                                               GfxShading* shading) override;

    // Display-space placement of the current glyph (see the text layout notes in the .cpp).
    JXTransform currentDisplayTextTransform();
    JXTransform nextDisplayTextTransform(JXSize advance);
    // How far an advance of the width along the line moves the pen on the slide, across and
    // down.
    JXSize convertToDisplaySpaceWidth(float width);

    JXPPTX_RunPr currentRProperty();
    void newPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr);
    void usingPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr);
    void appendPPTXTextBox(JXString* text, JXSize advance, JXPPTX_RunPr* rpr, float insertedWidth);
    void endTextBoxWritingIfNeed();

    JXSize slideSize() const { return currentPageCropBox.size; }

    JXPPTXPage* currentPage = nullptr;
    GfxState* currentState = nullptr;
    PDXScanner* pageScanner = nullptr;
    JXRect currentPageMediaBox{};
    JXRect currentPageCropBox{};
    JXPDFOptions* pdfOptions = nullptr;
    std::atomic<bool>* stopFlag = nullptr;
    int currentPageRotationAngle = 0;
    JXTransform currentPageTransform = {1, 0, 0, 1, 0, 0};
    int pdfScanIndex = 0;
    JXPPTXNextGlyph nextGlyph;
    // The last scan ended in an exception.
    bool scanFailed = false;
    // The page's OCR layer (see PDXOCRLayer): the one the scan keeps, the one the last scan
    // found.
    PDXOCRLayer keptLayer;
    PDXOCRLayer foundLayer;
    // The glyphs paint covers, found by one scan (see PDXSight::covered) and left out of the
    // next scan of the page.
    std::vector<char> keptCovered;
    std::vector<char> foundCovered;
    JXPPTXDocument* pptxDocument = nullptr;
    // The pictures cut for the images the scan shows in part.
    PDXCutPictures pictureCuts;

private:
    bool stopped() const { return stopFlag && stopFlag->load(); }
    JXPDFCTMInfo glyphInfo(JXTransform displayTransform);
    JXString* mediaFolder() const;
    // The face a run of the font names for East Asian text: the written face of an East Asian
    // font (ownFace), else the readers' face of the script the font's characters are in; ""
    // for a font of no East Asian script. Kept per font for the scan.
    std::string eastAsianTypeface(GfxFont* font, const std::string& ownFace);
    std::unordered_map<GfxFont*, std::string> eastAsianFaces;
    // Registers a rendered or clipped picture file and appends the picture to the slide.
    void addRenderedPicture(JXString* file, JXRect rect, JXSize pixels,
                            class JXPPTXImageInfo* info);
    // Makes the picture shape of a pattern or shading rendered into file.
    void addRenderedShape(JXString* file, JXRect outRect, JXSize outSize, const JXTransform& T,
                          float fillOpacity);
    // The picture shape of a rendered file (one reference, the caller's), registered with the
    // document.
    JXPPTXShape* renderedPicture(JXString* file, JXRect outRect, JXSize outSize,
                                 const JXTransform& T, float fillOpacity);
    // Every shape joins the slide here: the clipped paths waiting before it go first.
    void addSlideShape(JXPPTXShape* shape);

    // Paths a clip cuts into wait here (PDXShapePath items, slide space) for the paths under the
    // same clip that follow them, and are drawn through it into one picture before anything
    // else joins the slide: a freeform has no clip, and whole such paths run across the slide.
    JXArray* clippedGroup_ = nullptr;
    JXArray* clippedClips_ = nullptr;
    // Queues the path with its style under the clip paths K (user space, each with its matrix).
    void queueClippedPath(JXPath* path, class JXPPTXFreeformInfo* info, JXArray* K);
    void flushClippedGroup();
    // The shape items drawn into one picture of their boxes (slide space, 300 dpi); null when
    // nothing could be drawn.
    JXString* drawShapeItems(JXArray* items, const char* name, JXRect* rect, JXSize* size);
    void dropClippedGroup();
    // Draws the slide's freeforms into one picture when they run past the slide's bounds, and
    // its small pictures when they do.
    void boundSlideDrawing();
    void boundSlidePictures();
};
