// The content interpreter: runs the content streams of a page, of its form XObjects and of its
// annotation appearances, keeps the graphics state and the resource stack, and reports every
// glyph, painted path, image and shading to the page scanner. It paints nothing.
#ifndef JX_GFX_GFX_H
#define JX_GFX_GFX_H

#include "gfx/GfxState.h"
#include "gfx/PDXScannerCallbacks.h"
#include "pdf/Object.h"

#include <string>
#include <vector>

class PDFDoc;
class PDFRectangle;
class XRef;
class Dict;
class Parser;
class GList;
class GString;
class GfxFont;
class GfxFontCache;
class GfxFontDict;
class GfxResources;
class GfxShading;
class GfxPattern;
class GfxTilingPattern;
struct GfxTilingCell;
class GfxShadingPattern;
class GfxImageColorMap;
class AnnotBorderStyle;
class Function;
class PDXScannerCallbacks;
class Gfx;

enum TchkType {
    argBool = 0,
    argInt = 1,
    argNum = 2,
    argString = 3,
    argName = 4,
    argArray = 5,
    argProps = 6,
    argSCN = 7,
    argNone = 8
};

#define maxOperands 33

struct GfxOperator {
    char name[4];
    int argCount;
    TchkType argTypes[maxOperands];
    void (Gfx::*handler)(Object args[], int numArgs);
};

enum GfxMarkedContentKind { mcOptionalContent = 0, mcActualText = 1, mcOther = 2 };

class GfxMarkedContent {
public:
    GfxMarkedContent(GfxMarkedContentKind kindA, int visibleA, int outerVisibleA = 1)
        : kind(kindA), visible(visibleA), outerVisible(outerVisibleA) {}
    ~GfxMarkedContent() {}

    GfxMarkedContentKind kind;
    // Visibility right after the entry was opened.
    int visible;
    // Visibility before it was opened, put back by its EMC.
    int outerVisible;
    // An ActualText span's replacement text (UTF-16 units), and whether the span's glyphs
    // have taken it: it stands for the glyphs of the text object whose glyph took it (a span
    // left open does not swallow the text of the rest of the page) and is reported once.
    std::vector<unsigned int> actualText;
    bool actualTextTaken = false;
    int actualTextObject = 0;
};

class Gfx {
public:
    // A page run: the page's resources (may be null), the page box, the crop box (may be
    // null) and the abort callback, which must not be null.
    Gfx(PDFDoc* docA, int pageNumA, Dict* resDict, double hDPI, double vDPI, PDFRectangle* box,
        PDFRectangle* cropBox, int rotate, int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA);
    // A run without a page: 72 DPI, no rotation, no page number.
    Gfx(PDFDoc* docA, Dict* resDict, PDFRectangle* box, PDFRectangle* cropBox,
        int (*abortCheckCbkA)(void*), void* abortCheckCbkDataA);
    ~Gfx();
    Gfx(const Gfx&) = delete;
    Gfx& operator=(const Gfx&) = delete;

    // Runs a content stream or an array of content streams.
    void display(Object* obj, int topLevel = 1);

    // How the top-level content (the page's own, not its forms' or annotations') ended: read
    // through, read from a stream whose data could not be decoded to its end, or unreadable:
    // more of its operators failed than ran (garbage, not a stray operator), or broken off
    // inside a string, array or dictionary (its kind in unclosedContent).
    enum class ContentEnd { Read, DecodeDamaged, Unreadable, Unclosed };
    ContentEnd contentEnd() const;
    const char* unclosedContent() const { return topLevelUnclosed; }
    // The first font the run set whose own data was damaged (its name, without a subset
    // prefix), which part and how (GfxFont::getDamage); null when none was.
    const char* damagedFontWhat() const { return fontDamage; }
    const char* damagedFontHow() const { return fontDamageHow; }
    const std::string& damagedFontName() const { return fontDamageName; }
    // An annotation's appearance fitted into its rectangle, then its border.
    void drawAnnot(Object* str, AnnotBorderStyle* borderStyle, double xMin, double yMin,
                   double xMax, double yMax, char* name);

    GfxState* saveState();
    void restoreState();
    GfxState* getState() { return state; }
    PDFDoc* getDoc() { return doc; }
    int getPageNum() const { return pageNum; }
    // True when the abort callback asks to stop.
    bool checkAbort() {
        if (stopFlag != nullptr)
            return stopFlag->load(std::memory_order_acquire);
        return abortCheck && abortCheck(abortCheckData);
    }

    void pushResources(Dict* resDict);
    void popResources();

    static GfxOperator opTab[];
    static const int numOps;

private:
    void init(PDFDoc* docA, Dict* resDict, PDFRectangle* cropBox);
    void go(int topLevel);
    // False when the operator failed its checks (unknown, too few operands, wrong types).
    bool execOp(Object* cmd, Object args[], int numArgs);
    GfxOperator* findOp(char* name);
    // Whether arg is of a kind the type allows: one bit test, as every operand of a content
    // stream is checked.
    static bool checkArg(Object* arg, TchkType type) {
        static constexpr unsigned int bit = 1;
        static constexpr unsigned int allowedKinds[9] = {
            bit << kindBool,                                                  // argBool
            bit << kindInt,                                                   // argInt
            (bit << kindInt) | (bit << kindReal),                             // argNum
            bit << kindString,                                                // argString
            bit << kindName,                                                  // argName
            bit << kindArray,                                                 // argArray
            (bit << kindDict) | (bit << kindName),                            // argProps
            (bit << kindInt) | (bit << kindReal) | (bit << kindName),         // argSCN
            0,                                                                // argNone
        };
        unsigned int t = (unsigned int)type;
        return t < 9 && ((allowedKinds[t] >> (unsigned int)arg->getType()) & 1) != 0;
    }
    int getPos();
    GfxState* saveStateStack();
    void restoreStateStack(GfxState* oldState);

    // The page's scanner, or null when nothing listens. Looked up once: the page holds the
    // same scanner while it is displayed, and every glyph asks.
    PDXScannerCallbacks* getScanner() { return pageScannerKnown ? pageScanner : findScanner(); }
    PDXScannerCallbacks* findScanner();
    // Fills key (1024 bytes) for an event.
    void buildKey(char* key, const char* pattern, const char* resName);
    // The page's scanner, or null when nothing listens or the abort callback asks to stop.
    PDXScannerCallbacks* getListeningScanner() { return checkAbort() ? nullptr : getScanner(); }
    // As getListeningScanner, with key (1024 bytes) filled by buildKey when there is one.
    PDXScannerCallbacks* getKeyedScanner(char* key, const char* pattern, const char* resName);

public:
    void sendCallback_didScanText(GfxState* st, unsigned int* u, int uLen, double dx, double dy);
    void sendCallback_didScanFont(GfxState* st, GfxFont* font, float size);
    void sendCallback_didScanPath(GfxState* st, bool stroke, bool fill, bool eoFill);
    void sendCallback_didScanPathPattern(GfxState* st, bool stroke, bool fill, bool eoFill,
                                         char* name);
    void sendCallback_didScanShadingFill(GfxState* st, GfxShading* shading, char* name);
    void sendCallback_didScanImage(GfxState* st, Object* ref, Stream* str, int width, int height,
                                   GfxImageColorMap* colorMap, int* maskColors, int inlineImg,
                                   char* name);
    void sendCallback_didScanImageMasked(GfxState* st, Object* ref, Stream* str, int width,
                                         int height, GfxImageColorMap* colorMap, Stream* maskStr,
                                         int maskWidth, int maskHeight,
                                         GfxImageColorMap* maskColorMap, int maskInvert,
                                         char* name);
    void sendCallback_didScanImageMaskedSoft(GfxState* st, Object* ref, Stream* str, int width,
                                             int height, GfxImageColorMap* colorMap,
                                             Stream* maskStr, int maskWidth, int maskHeight,
                                             GfxImageColorMap* maskColorMap, double* matte,
                                             char* name);
    void sendCallback_didScanImageMask(GfxState* st, Object* ref, Stream* str, int width,
                                       int height, GfxImageColorMap* colorMap, int invert,
                                       int inlineImg, GfxRGB rgb, char* name);

private:
    // graphics state and colour
    void opSave(Object args[], int numArgs);
    void opRestore(Object args[], int numArgs);
    void opConcat(Object args[], int numArgs);
    void opSetDash(Object args[], int numArgs);
    void opSetFlat(Object args[], int numArgs);
    void opSetLineJoin(Object args[], int numArgs);
    void opSetLineCap(Object args[], int numArgs);
    void opSetMiterLimit(Object args[], int numArgs);
    void opSetLineWidth(Object args[], int numArgs);
    void opSetExtGState(Object args[], int numArgs);
    void opSetRenderingIntent(Object args[], int numArgs);
    void opSetFillGray(Object args[], int numArgs);
    void opSetStrokeGray(Object args[], int numArgs);
    void opSetFillCMYKColor(Object args[], int numArgs);
    void opSetStrokeCMYKColor(Object args[], int numArgs);
    void opSetFillRGBColor(Object args[], int numArgs);
    void opSetStrokeRGBColor(Object args[], int numArgs);
    void opSetFillColorSpace(Object args[], int numArgs);
    void opSetStrokeColorSpace(Object args[], int numArgs);
    void opSetFillColor(Object args[], int numArgs);
    void opSetStrokeColor(Object args[], int numArgs);
    void opSetFillColorN(Object args[], int numArgs);
    void opSetStrokeColorN(Object args[], int numArgs);
    // g, rg and k and their stroking forms: the device space of nComps (1, 3 or 4) components.
    void setDeviceColor(Object args[], int nComps, bool stroke);
    void setColorSpace(Object args[], bool stroke);
    void setColorN(Object args[], int numArgs, bool stroke);
    bool colorOpsIgnored();
    GfxRenderingIntent parseRenderingIntent(const char* name);
    void readDash(Array* arr, double** dash, int* length);

    // paths
    void opMoveTo(Object args[], int numArgs);
    void opLineTo(Object args[], int numArgs);
    void opCurveTo(Object args[], int numArgs);
    void opCurveTo1(Object args[], int numArgs);
    void opCurveTo2(Object args[], int numArgs);
    void opRectangle(Object args[], int numArgs);
    void opClosePath(Object args[], int numArgs);
    void opEndPath(Object args[], int numArgs);
    void opStroke(Object args[], int numArgs);
    void opCloseStroke(Object args[], int numArgs);
    void opFill(Object args[], int numArgs);
    void opEOFill(Object args[], int numArgs);
    void opFillStroke(Object args[], int numArgs);
    void opCloseFillStroke(Object args[], int numArgs);
    void opEOFillStroke(Object args[], int numArgs);
    void opCloseEOFillStroke(Object args[], int numArgs);
    void opShFill(Object args[], int numArgs);
    void opClip(Object args[], int numArgs);
    void opEOClip(Object args[], int numArgs);
    void paintPath(bool close, bool stroke, bool fill, bool eoFill);
    void doDrawPath(bool stroke, bool fill, bool eoFill, char* name);
    void doEndPath();
    void setUnitPathRect(double x0, double y0, double x1, double y1);
    void doPatternFill(int eoFill);
    void doPatternStroke();
    void doPatternText();
    void doPatternImageMask(Object* ref, Stream* str, int width, int height, int invert,
                            int inlineImg);
    void doTilingPatternFill(GfxTilingPattern* tPat, int stroke, int eoFill, int text);
    // Reads the cell of a tiling pattern about to paint a path (once for each pattern set) and
    // sets the pattern's space for that path, so that the page's scanner can draw it.
    void prepareTilingPattern(GfxTilingPattern* pattern, bool stroke);
    // Keeps the state's current path as a paint of the cell being read.
    void recordCellPaint(bool stroke, bool fill, bool eoFill);
    // The map from pattern space (matrix) to the current user space; false when the current
    // transform has no inverse.
    bool patternSpace(const double* matrix, double* out);
    void doShadingPatternFill(GfxShadingPattern* sPat, int stroke, int eoFill, int text);

    // text
    void opBeginText(Object args[], int numArgs);
    void opEndText(Object args[], int numArgs);
    void opSetCharSpacing(Object args[], int numArgs);
    void opSetFont(Object args[], int numArgs);
    void noteFontDamage(GfxFont* font);
    void opSetTextLeading(Object args[], int numArgs);
    void opSetTextRender(Object args[], int numArgs);
    void opSetTextRise(Object args[], int numArgs);
    void opSetWordSpacing(Object args[], int numArgs);
    void opSetHorizScaling(Object args[], int numArgs);
    void opTextMove(Object args[], int numArgs);
    void opTextMoveSet(Object args[], int numArgs);
    void opSetTextMatrix(Object args[], int numArgs);
    void opTextNextLine(Object args[], int numArgs);
    void opShowText(Object args[], int numArgs);
    void opMoveShowText(Object args[], int numArgs);
    void opMoveSetShowText(Object args[], int numArgs);
    void opShowSpaceText(Object args[], int numArgs);
    void opSetCharWidth(Object args[], int numArgs);
    void opSetCacheDevice(Object args[], int numArgs);
    void opBeginMarkedContent(Object args[], int numArgs);
    void opEndMarkedContent(Object args[], int numArgs);
    void opMarkPoint(Object args[], int numArgs);
    void doShowText(GString* s);
    // True when some value is a character a reader sees (not a control code).
    static bool hasReadableText(const unsigned int* u, int uLen);
    // Takes the private-use characters out of a glyph's UTF-16 units: they name no character
    // outside the font that draws them. U+F020 to U+F0FF stay for fonts other than Type 3:
    // symbol fonts are encoded there, and readers set them in the font the output names.
    static void dropPrivateUse(unsigned int* u, int* uLen, bool type3);
    // Reports a glyph: with the text of the ActualText span it is the first glyph of (unless
    // it is drawn as a picture, which then stands for the span), with no text when an earlier
    // glyph took the span's text, else with its own text. To the scanner of the string's
    // glyphs, taken once per string; nothing for null.
    void reportGlyph(PDXScannerCallbacks* scanner, unsigned int* u, int uLen, double dx, double dy,
                     bool drawn);
    // Runs the current Type 3 font's procedure for code at the pen.
    void drawType3Glyph(unsigned int code);
    // The colours the code's glyph procedure paints in (a GfxType3Paint), read once per font.
    int type3GlyphPaint(unsigned int code);

    // XObjects, forms and images
    void opXObject(Object args[], int numArgs);
    void doForm(Object* str, char* name);
    void drawForm(Object* str, Dict* resDict, double* matrix, double* bbox, int transpGroup);
    void opBeginImage(Object args[], int numArgs);
    Stream* buildImageStream();
    void opImageData(Object args[], int numArgs);
    void opEndImage(Object args[], int numArgs);
    void doImage(Object* ref, Stream* str, int inlineImg, char* name);
    void skipImageData(Stream* str, long long nBytes);
    void opBeginIgnoreUndef(Object args[], int numArgs);
    void opEndIgnoreUndef(Object args[], int numArgs);
    void drawAnnotBorder(AnnotBorderStyle* borderStyle, double xMin, double yMin, double xMax,
                         double yMax);

    PDFDoc* doc;
    // The document's kept fonts (not owned); null without a document.
    GfxFontCache* fontCache;
    XRef* xref;
    int printCommands;
    GfxResources* resources;
    int workCount;
    GfxState* state;
    GfxClipType pendingClip;
    int compatDepth;
    double baseCTM[6];
    int formDepth;
    // Knockout groups opened so far: each gets the next number.
    int knockoutGroups = 0;
    // The top-level content's operators that ran and that failed, and how it ended.
    int topLevelOpsRun = 0;
    int topLevelOpsFailed = 0;
    bool topLevelUnreadable = false;
    bool topLevelDecodeDamaged = false;
    const char* topLevelUnclosed = nullptr; // a static text
    // An inline image whose data ran to the end of its content without an EI.
    bool inlineImageUnclosed = false;
    const char* fontDamage = nullptr; // static texts
    const char* fontDamageHow = nullptr;
    std::string fontDamageName;
    int contentVisible;
    GList* markedContentStack;
    // The outermost open ActualText span, or null: looked up for every glyph.
    GfxMarkedContent* outerActualText = nullptr;
    // The span's text stands for all the glyphs one show operator draws of it (an old Hangul
    // syllable drawn as a tone mark and a letter, say): it is held from the first glyph's
    // place and reported, as wide as all of them, once the operator's glyphs are measured.
    struct HeldSpanText {
        bool open = false;
        double x = 0, y = 0, dx = 0, dy = 0;
        PDXScannerCallbacks* scanner = nullptr;
    } heldSpanText;
    // Whether a show operator's array is being shown: its strings share one held span text.
    bool showingTextArray = false;
    void reportHeldSpanText();
    // Text objects begun (BT), never restored by Q.
    int textObjects = 0;
    // Whether the open text object showed glyphs in a clipping render mode (4 to 7).
    bool clippingGlyphsShown = false;
    Parser* parser;
    int (*abortCheck)(void*);
    void* abortCheckData;
    // The flag behind PDXAbortCheck_stopFlag, read in place; null for any other callback.
    const std::atomic<bool>* stopFlag = nullptr;
    int pageNum;
    PDXScannerCallbacks* pageScanner = nullptr;
    bool pageScannerKnown = false;
    // The tiling cell being read, whose paths are kept instead of being reported; null when
    // none is.
    GfxTilingCell* cellRecording = nullptr;
    // Counts inline images so that each gets a key of its own.
    int inlineImageCount;
    // Forms on the current drawing chain (object number and generation); a form that is
    // already running is refused.
    std::vector<Ref> formChain;
    // The reference of the form that opXObject hands to doForm.
    Ref formRef;
    bool drawingType3Glyph = false;
    // A soft mask set by gs, kept for the scanner when one listens (null otherwise); it takes
    // the transfer function over. mask is the soft mask dictionary, form its group, ref the
    // group's reference (or null).
    GfxSoftMaskSource* keepSoftMask(Object* mask, Object* form, Object* ref, Function* transfer);
    // Before text is shown under a kept mask: its group drawn once, the scanner's number for it
    // in the state's softMask.
    void seeSoftMask();
    // Draws the group for the scanner to tell what the mask lets through: the scanner's number
    // for it, or -1.
    int drawSoftMask(GfxSoftMaskSource* source);
    // Soft masks drawn for the scanner on this page; past a bound, what they let through is
    // not told.
    int softMasksSeen = 0;
    // The groups of masks the scanner could not tell: the same group is not drawn again (a
    // slide's shadow set on every box).
    std::vector<Ref> untoldSoftMasks;
    // Masks the scanner told, by their group and where it was drawn (its matrix and the clip
    // then in force): the same group set again in the same place (a shadow's gs in every q of
    // a slide) is not drawn again. The clips are held so their addresses stay theirs.
    struct ToldSoftMask {
        Ref group;
        bool luminosity;
        double backdrop;
        std::vector<float> transfer;
        double ctm[6];
        std::vector<GfxState::SharedClipPath*> clips;
        double clipBox[4];
        int told;
    };
    std::vector<ToldSoftMask> toldSoftMasks;
    // The stand-in for a font that an annotation's face names and no resources hold: made at
    // the first such name, owned here.
    GfxFontDict* standInFonts = nullptr;
    GfxFont* annotationStandInFont(const char* name);
    // While a glyph is drawn: the key its inline images share on every draw of that glyph in
    // that colour, so a repeated glyph's picture is written once; empty otherwise.
    char glyphImageKey[96] = "";
    int glyphImageCount = 0;
};

#endif
