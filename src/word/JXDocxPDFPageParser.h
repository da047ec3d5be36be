// Turns one PDF page into the Word page model: works out the page geometry, lets the scanner
// interpret the page and turns its events into glyph runs and covering areas. One parser per
// page, on the worker thread that converts the page.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXTextCTM.h"
#include "foundation/JXTransform.h"
#include "image/PDXPathConversions.h"
#include "ooxml/JXDocxValueTypes.h"
#include "scan/PDXImageStore.h"
#include "scan/PDXScanner.h"
#include "word/JXDocxDocument.h"

#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class GfxFont;
class GfxShading;
class JXArray;
class JXPath;
class GfxState;
class JXDocxDocument;
class JXDocxPage;
struct JXDocxPageFootSurvey;
class JXDocxRunText;
class JXDocxTextBoxInfo;
class JXDocxTextPathInfo;
class JXPDFOptions;
class Page;
class XRef;

// Pages larger than this are scaled down to it, smaller than the minimum scaled up (points).
constexpr float kJXDocxPageSideMax = 1583.0f;
constexpr float kJXDocxPageSideMin = 7.0f;
// Glyphs thinner than this (display em width, points) are not kept: below a point text is a
// speck, not print to read. Drawing frames and stamps are set at 2 points and are read.
constexpr float kJXDocxGlyphEmVisibleMin = 1.0f;
// Runs are written at this size at least (points).
constexpr float kJXDocxGlyphEmMin = 3.0f;
// Character spacing up to this share of the em letter-spaces a word (see trackingWidth); more
// may part columns. Tracked headings set their letters 0.1 to 0.45 em apart.
constexpr float kJXDocxTrackingEmMax = 0.5f;
// A string takes back its character spacing, which is then no letter spacing, when a gap
// keeps less than this share of it between digits (a number's groups set apart by spacing
// taken back inside them keep none of 2 points) ...
constexpr float kJXDocxTrackingKeptDigitsShare = 0.5f;
// ... or less than this share between other glyphs: a heading whose word gap is made by
// character spacing taken back after each letter keeps 0.01 of 4.1 points, while kerning in
// a tracked heading leaves a third of the spacing and more (1.1 of 3 points for a pair kerned
// by 80 units at 24 points).
constexpr float kJXDocxTrackingKeptShare = 0.2f;
// Opacity below which painted text is invisible.
constexpr double kJXDocxVisibleOpacityMin = 0.01;
// Text drawn at less than this alpha (0..255) is shown light grey.
constexpr int kJXDocxFaintAlphaMax = 30;
constexpr int kJXDocxFaintGrey = 230;
// Main text lies within this many degrees of upright; text boxes within it of a quarter turn.
constexpr float kJXDocxUprightTolerance = 5.0f;
// Upright text leans this many degrees from its baseline; outside the band it reads italic.
constexpr float kJXDocxUprightShearMin = 88.0f;
constexpr float kJXDocxUprightShearMax = 92.0f;
// A face whose descriptor gives an italic angle of at least this many degrees leans (italic
// faces lean 9 to 16 degrees), whatever its flags say.
constexpr float kJXDocxLeaningAngleMin = 5.0f;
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
// An opaque JPEG picture hides what lies beneath it when drawn at this opacity or more (as
// any paint does) and turned by less than kJXDocxCoverRotationMax degrees.
constexpr float kJXDocxCoverImageOpacityMin = 0.9f;
constexpr float kJXDocxCoverRotationMax = 10.0f;
// Clipped pictures are drawn at the options' resolution within these limits (dots per inch).
constexpr int kJXDocxPictureResolutionMin = 72;
constexpr int kJXDocxPictureResolutionMax = 600;
// Turned text opens a text box, other angles a text path: limits of the rotation classes.
// A new line of a text box further than this from the last one leaves the box (points).
constexpr float kJXDocxTextBoxLineDistanceMax = 96.0f;
// On one line of a text box: a glyph further back than this share of the line height, or
// further on than this many space widths, leaves the box; gaps become at most so many spaces.
constexpr float kJXDocxTextBoxBackShare = 0.6f;
constexpr float kJXDocxTextBoxGapSpaces = 4.5f;
constexpr int kJXDocxTextBoxSpacesMax = 255;
// A closed text box is this much wider than its widest line (points).
constexpr float kJXDocxTextBoxExtraWidth = 10.0f;
// A box of turned text is wider across its lines than their exact heights by this share of
// the last line's height: readers set the glyphs of a turned line in the full ascent and
// descent of the faces they take, and clip what leaves the box.
constexpr float kJXDocxTurnedLineRoomShare = 1.0f;
// Glyphs continue a text path while they turn by at most this many degrees and stay on the
// line from its first glyph.
constexpr float kJXDocxTextPathAngleTolerance = 5.0f;
// A gap along a text path wider than this share of the em width separates two words.
constexpr float kJXDocxTextPathWordGapEm = 0.15f;
// Patterns and shadings are rendered at this resolution (dots per inch).
constexpr float kJXDocxPatternResolution = 300.0f;
// A transform whose determinant is smaller than this is not inverted.
constexpr float kJXDocxSingularDeterminant = 1e-12f;

// The places first .. end-1 of a page's text runs that one string drew, one glyph each.
struct JXDocxDrawnString {
    long first, end;
};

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
    bool PDXScannerDelegate_imageCutAtEdge(PDXScanner* scanner, GfxState* state, JXRect* crop,
                                           int* quality) override;
    void PDXScannerDelegate_didScanPathPattern(PDXScanner* scanner, GfxState* state, JXPath* path,
                                               bool stroke, bool fill, bool eoFill) override;
    void PDXScannerDelegate_didScanShadingFill(PDXScanner* scanner, GfxState* state,
                                               GfxShading* shading) override;
    bool PDXScannerDelegate_wantsPath(PDXScanner* scanner, GfxState* state, bool stroke,
                                      bool fill) override;

    // False only for a null page.
    bool convertPDFPage(Page* page, int order, bool isFirstPage, bool isLastPage, bool isOnlyText);
    // Reads the page's upright glyphs and filled bars in its foot zone into survey, as the
    // page's conversion would place them, without building the page: what the foot of the
    // other pages is told by. False only for a null page.
    // The fonts its visible glyphs show are offered to the document with their place (the
    // page's order, then the glyph's), for the names' answers (JXDocxDocument::offerFontNaming),
    // unless offerFonts is false (a page only surveyed, never converted).
    bool surveyPDFPage(Page* page, int order, JXDocxPageFootSurvey* survey, bool offerFonts = true);
    void _reScanPDFPageContent(Page* page, int order, bool isFirstPage, bool isLastPage,
                               bool isOnlyText);
    void setUpCurrentPageInfo(Page* page, int rotation);

    JXTransform currentDisplayTextTransform();
    JXTransform nextDisplayTextTransform(JXSize advance);
    JXSize convertToDisplaySpaceWidth(float width);
    JXDocx_RPr currentRProperty(float rotation);
    // The run property of a path, picture or shading run.
    JXDocx_RPr drawingRProperty();
    void usingDocxMainText(JXString* text, JXSize advance, const JXPDFCTMInfo& box);

    GfxState* currentState = nullptr;
    PDXScanner* scanner = nullptr;
    JXDocxPage* currentPage = nullptr;
    bool noCharacterFound = true;
    JXRect currentPageMediaBox{};
    JXRect currentPageCropBox{};
    bool isOnlyText = false;
    // The page's OCR layer (see PDXOCRLayer): the one the scan keeps, the one the last scan
    // found, and whether the glyph being handled belongs to it (its runs are transparent).
    PDXOCRLayer keptLayer;
    PDXOCRLayer foundLayer;
    // The glyphs paint covers, found by one scan (see PDXSight::covered) and left out of the
    // next scan of the page.
    std::vector<char> keptCovered;
    std::vector<char> foundCovered;
    bool layerGlyph = false;
    JXPDFOptions* options = nullptr;
    std::atomic<bool>* stopFlag = nullptr;
    int currentPageRotationAngle = 0;
    JXTransform currentPageTransform{1, 0, 0, 1, 0, 0};
    JXPDFCTMInfo nextCTMInfo{};
    JXDocxDocument* document = nullptr;
    // The prediction main text made last, restored when a text box or path gives a glyph back.
    JXPDFCTMInfo mainTextNextCTMInfo{};

    // Turned text: at most one text box or one text path is open while the page is scanned.
    void newDocxTextBox(JXString* text, JXSize advance);
    void usingDocxTextBox(JXString* text, JXSize advance);
    void appendDocxTextBox(JXString* text, JXSize advance);
    void endTextBoxWritingIfNeed();
    void newDocxTextPath(JXString* text, JXSize advance);
    void usingDocxTextPath(JXString* text, JXSize advance);
    void appendDocxTextPath(JXString* text, JXSize advance);
    void endTextPathWritingIfNeed();
    bool isTextBoxWriting = false;
    bool isTextPathWriting = false;

private:
    // The survey being read (surveyPDFPage), or null while a page converts.
    JXDocxPageFootSurvey* survey_ = nullptr;
    void surveyGlyph(GfxState* state, JXString* text, JXSize advance);
    // The page being surveyed, the visible glyphs read so far, the font offered last and the
    // names offered on the page: a later glyph of the page never comes first in page order.
    struct SurveyFonts {
        int order = 0;
        bool offer = true;
        uint64_t glyph = 0;
        GfxFont* font = nullptr;
        unsigned long long namesStamp = 0;
        int styleBits = 0;
        std::string key;
        std::set<std::string> offered;
    } surveyFonts_;
    void surveyFont(GfxFont* font);
    void surveyPath(GfxState* state, JXPath* path, bool fill);
    // Whether a fill whose points lie in hull (user space) may hold a bar surveyPath keeps.
    bool surveyMayBar(GfxState* state, const double* hull) const;
    // The glyphs of the text box's line being written: the run and place its text (spaces
    // put before it included) went to, the spaces, the gap along the line before it (when
    // afterGap), its em along the line and its face's word space in ems. Noted right after
    // the glyph is appended, while the state is still its own.
    struct TurnedGlyph {
        JXDocxRunText* run;
        int64_t at;
        int spaces;
        float along, em, spaceEm;
        bool afterGap;
        std::string text;
    };
    std::vector<TurnedGlyph> turnedLine_;
    void noteTurnedGlyph(JXString* text, int spaces, float along, bool afterGap);
    // Tells the gaps of the line being written and mends its spaces; the line is done.
    void settleTurnedLine();
    // Puts the glyphs of the line being written that read from the right in reading order.
    void readTurnedLineInOrder();
    // The same for a line of several runs (faces changing along it): see
    // JXDocxPDFPageParser_turned.cpp.
    void readTurnedRunsInOrder();
    // The current glyph's box, mirrored when its determinant says so; and the rotation of its
    // line: upright glyphs that the pen moves down or up the page take the pen's direction.
    JXPDFCTMInfo currentGlyphBox();
    // Whether the glyph of the shape, placed by t, lies wholly off the page.
    bool glyphOffPage(const JXPDFGlyphBoxShape& shape, const JXTransform& t);

    // Appends combining marks and Hangul vowel and final jamo drawn without an advance to the
    // main-text run drawn just before them when they lie on it, jamo composed where they make
    // a syllable; false, changing nothing, otherwise.
    bool joinMarksToLastRun(JXString* text, const JXPDFCTMInfo& box);
    // A right-to-left mark joining the last run, alike the mark that run carried on from the
    // run before (PDXScanner::carriedMark): that one goes back to the run before.
    void handBackCarriedMark(JXArray* runs, JXDocxRunText* last, const char* mark);
    float lineRotation(const JXPDFCTMInfo& box, JXSize advance);
    void handGlyphBackToMainText(JXString* text, JXSize advance);
    void restoreMainTextPrediction();
    // The predicted box of the next glyph as main text leaves it: what it is made from, and
    // whether nextCTMInfo (mainTextNextCTMInfo) still waits to be made. Every reader of
    // nextCTMInfo settles it first.
    struct PredictedBoxInputs {
        JXTransform transform;
        float fontSize, ascent, descent, rotation;
    };
    PredictedBoxInputs mainTextBoxInputs_{};
    // The string (text object, showing operator) whose letter spacing its own offsets took
    // back; its glyphs keep none (see settleTracking).
    int64_t untrackedString_ = -1;
    // The letter spacing a glyph keeps: none when the string takes back the spacing between
    // the digit drawn just before it and this digit (text), which then loses it too, as do
    // the string's glyphs before.
    float settleTracking(float tracking, const JXPDFCTMInfo& box, JXString* text);
    // The string whose glyphs main text is taking, where its last glyph ends, and the page's
    // strings that set a glyph further from the one before than a line closes, which
    // JXDocxNoteEvenlySpacedStrings reads after the scan. noteDrawnGlyph follows each glyph
    // to the run place it takes; closeDrawnString keeps the string, ending at end, if apart.
    struct OpenString {
        int32_t textObject = 0, show = 0, lastIndex = -2;
        long first = 0;
        float right = 0;
        bool apart = false;
    } drawnString_;
    std::vector<JXDocxDrawnString> apartStrings_;
    // A glyph of a font without advances was taken on this page.
    bool placedGlyphs_ = false;
    void noteDrawnGlyph(int32_t scanIndex, float left, float right, long place);
    void closeDrawnString(long end);
    bool nextCTMInfoPending_ = false;
    bool mainTextCTMInfoPending_ = false;
    void settleNextCTMInfo();
    void predictNextGlyph(JXSize advance);
    void discardOpenText();
    JXDocxTextBoxInfo* cachedTextBoxInfo = nullptr;
    JXArray* cachedTextBoxParagraphs = nullptr;
    JXString* cachedTextPathText = nullptr;
    JXDocxTextPathInfo* cachedTextPathInfo = nullptr;

    void addRenderedPicture(GfxState* state, JXString* file, const char* name, JXRect display,
                            JXSize pixels);
    // A filled rectangle under clip paths: the shape the clip gives it (a new path the caller
    // releases) or null when it stays; *clipsRemain turns false when the clips are settled.
    JXPath* settleRectangleClip(JXPath* path, JXPath* display, JXArray* clips, JXRect clipRect,
                                bool* clipsRemain);
    bool stopped() const { return stopFlag != nullptr && stopFlag->load(); }

    // What every glyph drawn under one text matrix, CTM and page transform shares: the
    // linear part of the display transform, which the pen's position does not touch, and what
    // follows from it alone. Only the translation is worked out per glyph, in the same order
    // of operations as a full concatenation, so every value stays the same to the bit.
    struct TextStateMemo {
        // The state's matrix stamp the memo was made for.
        uint64_t stamp = 0;
        JXTransform page{1, 0, 0, 1, 0, 0};
        bool valid = false;
        JXTransform textMatrix{1, 0, 0, 1, 0, 0};
        JXTransform ctmMatrix{1, 0, 0, 1, 0, 0};
        // Linear parts of the pen's translation times the text matrix, and of the display
        // transform; their translations are unused.
        JXTransform lineLinear{1, 0, 0, 1, 0, 0};
        JXTransform displayLinear{1, 0, 0, 1, 0, 0};
        float rotation = 0;
        float uprightShear = 0;
        // The display transform mirrors: the determinant of its 2x2 matrix is positive.
        bool displayFlip = false;
    } textStateMemo_;
    // The memo for the current state: the inline test that it still holds, and its renewal.
    const TextStateMemo& textState();
    const TextStateMemo& refreshTextState();
    // The shapes of a glyph's em and box under the text state's linear part, for the font size
    // and metrics they were made with (see JXPDFGlyphEmShape): a string's glyphs, and mostly a
    // page's, share them. Renewed with the text state.
    struct GlyphShapeMemo {
        // The bits of the font size, ascent and descent.
        uint32_t key[3] = {0, 0, 0};
        bool valid = false;
        JXPDFGlyphEmShape em{};
        JXPDFGlyphBoxShape box{};
    } glyphShapeMemo_;
    // For the memo the text state returned last.
    const GlyphShapeMemo& glyphShape(const TextStateMemo& s, float fontSize, float ascent,
                                     float descent);
    // The display transform at the pen, or (move) of the pen moved on by (dx, dy) in text
    // space: currentDisplayTextTransform() and nextDisplayTextTransform().
    JXTransform displayTransformAhead(const TextStateMemo& s, bool move, float dx, float dy);
    // The same in two steps: the pen through the text matrix, the same for every move of one
    // glyph, then the move, CTM and page transform.
    struct PenPoint {
        float x, y;
    };
    PenPoint penPoint(const TextStateMemo& s);
    JXTransform displayTransformAt(const TextStateMemo& s, PenPoint pen, bool move, float dx,
                                   float dy);
    // Where the glyph of the shape, placed by t at the pen, may show: the upright box about it
    // from its start to where the advance takes the pen (an em along its baseline when the
    // advance does not take it forward), between its descent and ascent lines, at any angle.
    JXRect glyphExtent(const TextStateMemo& ts, const PenPoint& pen,
                       const JXPDFGlyphBoxShape& shape, const JXTransform& t, JXSize advance);
    JXPDFCTMInfo glyphBoxOf(const TextStateMemo& s, JXTransform t);
    JXSize spaceFrameSize(const TextStateMemo& s, JXTransform t, float width);
    // Its width alone, for the font's size and metrics as spaceFrameSize reads them, from the
    // start of the glyph's box.
    float spaceFrameWidth(const TextStateMemo& s, PenPoint pen, JXPDFFontFrameStart start,
                          float width, float fontSize);
    // The run property of the current glyph from its em and shear.
    void fillRProperty(JXDocx_RPr& rPr, GfxFont* font, JXSize em, float shear);
    // Makes fontCache_ describe the font (a new font is looked up once): the inline test of
    // whether it already does, and the look-up when it does not.
    void settleFontCache(GfxFont* font);
    void refreshFontCache(GfxFont* font);
    // What fillRProperty sets over fontCache_.named, for a settled font.
    void fillRPropertyFields(JXDocx_RPr& rPr, float emWidth, float shear);
    // What the current fill colour and opacity give a glyph, and the last answers worked out
    // for a gray or RGB space: most glyphs are drawn in the colour of the glyph before.
    struct FillColorMemo {
        // Only a gray or RGB space's answer is kept.
        bool valid = false;
        int mode = 0;
        int comps[3] = {0, 0, 0};
        double opacity = 0;
        // The run colour.
        JXDocx_Color color{0, 0, 0, 0};
        // The state's fill stamp it answers for.
        uint64_t stamp = 0;
    } fillColorMemo_;
    const FillColorMemo& fillColorAnswers();

    // The glyph being scanned: its pen, display transform and em width (its run's size; the
    // em's height is read nowhere), worked out once by didScanText for the main-text road;
    // valid only while didScanText runs. While it runs, the text state, glyph shape and fill
    // colour memos hold the glyph's answers too.
    PenPoint glyphPen_{0, 0};
    JXTransform glyphTransform_{1, 0, 0, 1, 0, 0};
    float glyphEmWidth_ = 0;
    bool glyphKnown_ = false;
    // The glyph is white text on bare paper that paint in a blend mode brings out (see
    // JXDocxRunText::onBarePaper), while didScanText runs.
    bool paperGlyph_ = false;
    // The run that carried on a mark from the run before (its drawing index and page), and the
    // mark.
    int carriedMarkIndex_ = -1;
    const void* carriedMarkPage_ = nullptr;
    std::string carriedMark_;
    // The scanner handing over the glyph's text, while didScanText runs.
    PDXScanner* glyphScanner_ = nullptr;
    // What the main-text road reads of a glyph: didScanText hands on what it measured, in
    // registers rather than through the fields above; a glyph handed back from turned text
    // has the shape and em worked out on the road.
    struct MainGlyph {
        const TextStateMemo* ts;
        const GlyphShapeMemo* shape; // null: not yet worked out
        PenPoint pen;
        JXTransform t;
        float emWidth;
        bool emKnown;
        GfxFont* font;
        float fontSize, ascent, descent;
        PDXScanner* scanner;
    };
    void mainTextGlyph(JXString* text, JXSize advance, const JXPDFCTMInfo& box, const MainGlyph& g);
    // Whether nothing of the glyph's box, from its start to where the pen goes next, lies on
    // the page.
    bool mainGlyphOffPage(const MainGlyph& g, JXSize advance);

    // The page's own picture folder; removed with the parser, once the page is written and its
    // pictures have moved into the package, so the run's end has no thousands of folders left.
    JXString* pageFolder_ = nullptr;
    // The pictures cut and turned for the images the scan shows in part or mirrored.
    PDXCutPictures pictureCuts_;

    // The drawing order of the first thing drawn in each knockout group of the page (by the
    // group's number less one), noted with every glyph, path, picture and shading; -1 for a
    // group not seen yet.
    std::vector<int> knockoutStarts_;
    void noteKnockoutGroup(GfxState* state);

    // What the run property takes from the current font, kept while the font stays.
    // The clip paths of the current clip, converted once for the glyphs drawn under it.
    JXArray* clipPathsForState(GfxState* state);
    // Their boxes on the page, worked out once for the glyphs and paths drawn under the clip.
    PDXClipBoxes& clipBoxesForState(GfxState* state);
    struct ClipCache {
        std::vector<void*> paths;
        double box[4] = {0, 0, 0, 0};
        JXArray* converted = nullptr;
        std::unique_ptr<PDXClipBoxes> boxes;
    } clipCache_;

    struct FontCache {
        GfxFont* font = nullptr;
        // The font's names stamp when they were last compared with the ones kept here.
        unsigned long long namesStamp = 0;
        bool boldName = false, italicName = false;
        // The default property with the font's names filled in.
        JXDocx_RPr named{};
        // The font's flags when settled, and what its names and flags alone say of the run:
        // bold, italic and the style flag, set once per font rather than per glyph.
        int flags = 0;
        bool boldByFont = false, italicByFont = false, styleFlag = false;
        // The advance of the font's own space glyph (see ownSpaceAdvance).
        double ownSpace = 0;
        // The file's cross-reference table, for reading embedded font programs; and the
        // PDF fonts whose program was already looked at for the font table.
        XRef* xref = nullptr;
        std::set<std::string> panoseRead;
        // The document's key of the font's answers: document, names, serif and fixed flags
        // and the font's dictionary.
        std::string key;
        // The serif and fixed-width flags the names' answers were worked out with.
        int styleBits = 0;
        // What the fields above held for the fonts used last: a page switches between a few
        // fonts many times, and a font whose names are unchanged since (the same stamp, which
        // no other font or name ever gets) and whose flags still give the same answers is
        // taken back as it was settled.
        struct Settled {
            GfxFont* font;
            unsigned long long namesStamp;
            int styleBits;
            std::string pdfName, replacement;
            bool boldName, italicName;
            JXDocx_RPr named;
            double ownSpace;
        };
        std::vector<Settled> recent;
        size_t nextRecent = 0;
        // The answers of the fonts that showed each of the page's names first, by the names'
        // key, where the pages were not surveyed; those the document does not keep are kept
        // here.
        std::unordered_map<std::string, const JXDocxDocument::FontNaming*> pageNamings;
        std::deque<JXDocxDocument::FontNaming> madeHere;
    } fontCache_;
    // Takes back a font settled before under its current names; false when none is kept.
    bool recallFontCache(GfxFont* font);
    void keepFontCache();
    // Works the font's names out against those kept for the font settled last.
    void settleFontNames(GfxFont* font);
};
