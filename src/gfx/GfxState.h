// The graphics state of the content interpreter: transformation, colours and colour spaces,
// patterns, opacity and blend mode, line and text parameters, the current path, the device
// clip box and a ring of saved clip paths. One record per save level: q pushes a copy
// (save), Q pops it (restore). Page parsers read the public fields and getters directly.
//
// "Device space" here is the page's default user space (1/72 inch, y up): a new state has
// the identity CTM for every rotation. Nothing is drawn; the clip is only a device bounding
// box plus copies of the clip paths (with clip type and matrix) that consumers rebuild.
#ifndef JX_GFX_GFXSTATE_H
#define JX_GFX_GFXSTATE_H

#include "gfx/GfxColorSpace.h"
#include "gfx/GfxImageColorMap.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"

#include <atomic>
#include <cstdint>

class PDFRectangle;
class GfxFont;
class Function;

enum GfxBlendMode {
    gfxBlendNormal = 0,
    gfxBlendMultiply = 1,
    gfxBlendScreen = 2,
    gfxBlendOverlay = 3,
    gfxBlendDarken = 4,
    gfxBlendLighten = 5,
    gfxBlendColorDodge = 6,
    gfxBlendColorBurn = 7,
    gfxBlendHardLight = 8,
    gfxBlendSoftLight = 9,
    gfxBlendDifference = 10,
    gfxBlendExclusion = 11,
    gfxBlendHue = 12,
    gfxBlendSaturation = 13,
    gfxBlendColor = 14,
    gfxBlendLuminosity = 15
};

enum GfxRenderingIntent {
    gfxRenderingIntentAbsoluteColorimetric = 0,
    gfxRenderingIntentRelativeColorimetric = 1,
    gfxRenderingIntentSaturation = 2,
    gfxRenderingIntentPerceptual = 3
};

#define gfxClipPathRingSize 32

// A soft mask a gs set, kept (shared by the states that hold it, counted) until text is shown
// under it: only then is its group drawn for the scanner.
struct GfxSoftMaskSource;
void gfxRetainSoftMaskSource(GfxSoftMaskSource* source);
void gfxReleaseSoftMaskSource(GfxSoftMaskSource* source);

// The colours a Type 3 glyph's procedure paints in: its own (it sets colours, draws pictures
// or shadings, or could not be read), or the text's fill colour alone, or the text's fill and
// stroke colours.
enum GfxType3Paint { gfxType3OwnColours = 0, gfxType3FillColour = 1, gfxType3FillAndStroke = 2 };

class GfxState {
public:
    // Name of the form XObject or annotation appearance being drawn; empty at page level.
    char formName[256];
    int formDepth;
    // Opacity factor of the form being drawn.
    float formAlpha;
    // The opacity the transparency groups being drawn give their paint, as the page composes
    // it (formAlpha also lightens transparency groups for the writers, and counts forms without
    // a group, whose paint takes the opacity in force when it paints).
    float groupAlpha;
    int inSoftMask;
    // An ExtGState soft mask is in force: what is painted may show only in part, however
    // opaque its own paint.
    bool softMasked;
    // The soft mask in force as the page's scanner knows it (its number for the page), -1
    // when none is, it is not drawn yet, or the scanner could not tell what it lets through.
    int softMask;
    // The soft mask in force, not drawn yet or drawn (null when none is or no scanner listens).
    GfxSoftMaskSource* softMaskSource;
    // True while a Type 3 glyph procedure is drawn: its stencil masks are glyph shapes.
    bool inType3Glyph;
    // True while a pattern fills the glyphs just shown: the paint is the glyphs' own colour,
    // not paint laid over what lies under them.
    bool paintsGlyphs;
    // For the Type 3 glyph being shown: the colours its procedure paints in (see
    // GfxType3Paint); -1 for other glyphs.
    int type3Paint;
    // The knockout transparency group the drawing lies in (at any depth of the forms and
    // groups it holds), numbered from 1 in the order the page opens them; 0 outside any.
    int knockoutGroup;
    // Whether that group is the innermost group: what is painted then covers what the group
    // painted before it, instead of blending with it.
    bool knocksOut;

    // The DPI arguments and upsideDown are not used: the CTM starts as the identity and the
    // rotation is only recorded (width and height swapped for 90 and 270).
    GfxState(double hDPIA, double vDPIA, PDFRectangle* pageBox, int rotateA, int upsideDown);
    // Deep copy of everything the source owns; saved becomes null. With copyPath false the
    // copy gets an empty path of its own.
    GfxState(GfxState* state, int copyPath);
    // Deletes what it owns; neither saved nor font.
    ~GfxState();
    GfxState(const GfxState&) = delete;
    GfxState& operator=(const GfxState&) = delete;

    GfxState* copy(int copyPath = 1) { return new GfxState(this, copyPath); }

    // A copy whose saved is this state; the caller continues with the copy.
    GfxState* save();
    // The saved state, which takes over the path, the current point and the text position;
    // this state is deleted. Without a saved state, this state unchanged.
    GfxState* restore();
    bool hasSaves() { return saved != nullptr; }

    double getHDPI() { return hDPI; }
    double getVDPI() { return vDPI; }
    double* getCTM() { return ctm; }
    double getX1() { return px1; }
    double getY1() { return py1; }
    double getX2() { return px2; }
    double getY2() { return py2; }
    double getPageWidth() { return pageWidth; }
    double getPageHeight() { return pageHeight; }
    int getRotate() { return rotate; }
    GfxColor* getFillColor() { return &fillColor; }
    GfxColor* getStrokeColor() { return &strokeColor; }
    void getFillGray(GfxGray* gray) { fillColorSpace->getGray(&fillColor, gray); }
    void getStrokeGray(GfxGray* gray) { strokeColorSpace->getGray(&strokeColor, gray); }
    void getFillRGB(GfxRGB* rgb) { fillColorSpace->getRGB(&fillColor, rgb); }
    void getStrokeRGB(GfxRGB* rgb) { strokeColorSpace->getRGB(&strokeColor, rgb); }
    void getFillCMYK(GfxCMYK* cmyk) { fillColorSpace->getCMYK(&fillColor, cmyk); }
    void getStrokeCMYK(GfxCMYK* cmyk) { strokeColorSpace->getCMYK(&strokeColor, cmyk); }
    GfxColorSpace* getFillColorSpace() { return fillColorSpace; }
    GfxColorSpace* getStrokeColorSpace() { return strokeColorSpace; }
    GfxPattern* getFillPattern() { return fillPattern; }
    GfxPattern* getStrokePattern() { return strokePattern; }
    GfxBlendMode getBlendMode() { return blendMode; }
    double getFillOpacity() { return fillOpacity; }
    double getStrokeOpacity() { return strokeOpacity; }
    int getFillOverprint() { return fillOverprint; }
    int getStrokeOverprint() { return strokeOverprint; }
    int getOverprintMode() { return overprintMode; }
    GfxRenderingIntent getRenderingIntent() { return renderingIntent; }
    // The four transfer functions (entries may be null).
    Function** getTransfer() { return transfer; }
    int getIgnoreColorOps() { return ignoreColorOps; }
    double getLineWidth() { return lineWidth; }
    void getLineDash(double** dash, int* length, double* start) {
        *dash = lineDash;
        *length = lineDashLength;
        *start = lineDashStart;
    }
    int getFlatness() { return flatness; }
    int getLineJoin() { return lineJoin; }
    int getLineCap() { return lineCap; }
    double getMiterLimit() { return miterLimit; }
    int getStrokeAdjust() { return strokeAdjust; }
    GfxFont* getFont() { return font; }
    double getFontSize() { return fontSize; }
    double* getTextMat() { return textMat; }
    // Names the values of the CTM and the text matrix together: renewed whenever either is
    // set, and a saved copy keeps its source's. No two states of any thread share one unless
    // the one is a copy of the other, so a reader that keeps what it worked out from the two
    // matrices knows at once, per glyph, that it still holds.
    uint64_t getMatrixStamp() const { return matrixStamp; }
    // The same for the fill: its colour space, colour and opacity.
    uint64_t getFillStamp() const { return fillStamp; }
    double getCharSpace() { return charSpace; }
    double getWordSpace() { return wordSpace; }
    double getHorizScaling() { return horizScaling; }
    double getLeading() { return leading; }
    double getRise() { return rise; }
    int getRender() { return render; }
    GfxPath* getPath() { return path; }
    double getCurX() { return curX; }
    double getCurY() { return curY; }
    double getLineX() { return lineX; }
    double getLineY() { return lineY; }
    void getClipBBox(double* xMin, double* yMin, double* xMax, double* yMax) {
        *xMin = clipXMin;
        *yMin = clipYMin;
        *xMax = clipXMax;
        *yMax = clipYMax;
    }
    // The clip box mapped back into user space; a singular CTM gives the device box.
    void getUserClipBBox(double* xMin, double* yMin, double* xMax, double* yMax);
    // Saved clip paths: entries 0 .. getClipPathCount() - 1 are valid.
    int getClipPathCount() { return clipPathCount; }
    // Shared with the states saved from this one: read it, never change it.
    GfxPath* getClipPath(int i) {
        return (i >= 0 && i < clipPathCount) ? clipPathArray[i]->path : nullptr;
    }
    // Whether a saved clip path encloses no area (it has no subpath, or each of its subpaths
    // lies on one line), so that nothing painted under the clip shows.
    bool isClipEmpty() {
        for (int i = 0; i < clipPathCount; ++i) {
            if (clipPathArray[i]->enclosesNothing) {
                return true;
            }
        }
        return false;
    }
    GfxState* getSaved() { return saved; }

    void transform(double x1, double y1, double* x2, double* y2) {
        *x2 = ctm[0] * x1 + ctm[2] * y1 + ctm[4];
        *y2 = ctm[1] * x1 + ctm[3] * y1 + ctm[5];
    }
    void transformDelta(double x1, double y1, double* x2, double* y2) {
        *x2 = ctm[0] * x1 + ctm[2] * y1;
        *y2 = ctm[1] * x1 + ctm[3] * y1;
    }
    void textTransform(double x1, double y1, double* x2, double* y2) {
        *x2 = textMat[0] * x1 + textMat[2] * y1 + textMat[4];
        *y2 = textMat[1] * x1 + textMat[3] * y1 + textMat[5];
    }
    void textTransformDelta(double x1, double y1, double* x2, double* y2) {
        *x2 = textMat[0] * x1 + textMat[2] * y1;
        *y2 = textMat[1] * x1 + textMat[3] * y1;
    }
    // A vector through the text matrix and then the CTM.
    void CurTransformDelta_wend(double x1, double y1, double* x2, double* y2);
    double transformWidth(double w);
    double getTransformedLineWidth() { return transformWidth(lineWidth); }
    double getTransformedFontSize();
    // Text matrix times CTM, scaled by the font size (no horizontal scaling or rise).
    void getFontTransMat(double* m11, double* m12, double* m21, double* m22);

    // Both clamp every element to +-1e10.
    void setCTM(double a, double b, double c, double d, double e, double f);
    void concatCTM(double a, double b, double c, double d, double e, double f);
    // Adds (tx, ty) to the translation and to both corners of the clip box.
    void shiftCTM(double tx, double ty);
    // Setters of owned objects take the argument over and delete the previous one.
    void setFillColorSpace(GfxColorSpace* colorSpace);
    void setStrokeColorSpace(GfxColorSpace* colorSpace);
    // All 32 components are copied.
    void setFillColor(GfxColor* color) {
        fillColor = *color;
        fillStamp = NextStamp();
    }
    void setStrokeColor(GfxColor* color) { strokeColor = *color; }
    // For a fill colour whose components were written in place, through getFillColor: what
    // setFillColor does besides the copy.
    void fillColorWritten() { fillStamp = NextStamp(); }
    void setFillPattern(GfxPattern* pattern);
    void setStrokePattern(GfxPattern* pattern);
    void setBlendMode(GfxBlendMode mode) { blendMode = mode; }
    void setFillOpacity(double opac) {
        fillOpacity = opac;
        fillStamp = NextStamp();
    }
    void setStrokeOpacity(double opac) { strokeOpacity = opac; }
    void setFillOverprint(int op) { fillOverprint = op; }
    void setStrokeOverprint(int op) { strokeOverprint = op; }
    void setOverprintMode(int opm) { overprintMode = opm; }
    void setRenderingIntent(GfxRenderingIntent ri) { renderingIntent = ri; }
    // Takes the four functions over (entries may be null).
    void setTransfer(Function** funcs);
    void setLineWidth(double width) { lineWidth = width; }
    // Takes dash over (a gmem array of length doubles, or null).
    void setLineDash(double* dash, int length, double start);
    void setFlatness(int flatness1) { flatness = flatness1; }
    void setLineJoin(int lineJoin1) { lineJoin = lineJoin1; }
    void setLineCap(int lineCap1) { lineCap = lineCap1; }
    void setMiterLimit(double limit) { miterLimit = limit; }
    void setStrokeAdjust(int sa) { strokeAdjust = sa; }
    // The font is not owned.
    void setFont(GfxFont* fontA, double fontSizeA) {
        font = fontA;
        fontSize = fontSizeA;
    }
    void setTextMat(double a, double b, double c, double d, double e, double f);
    void concatTextMat(double a, double b, double c, double d, double e, double f);
    void setCharSpace(double space) { charSpace = space; }
    void setWordSpace(double space) { wordSpace = space; }
    // From Tz: 100 (percent) becomes 1.0.
    void setHorizScaling(double scale) { horizScaling = 0.01 * scale; }
    void setLeading(double leadingA) { leading = leadingA; }
    void setRise(double riseA) { rise = riseA; }
    void setRender(int renderA) { render = renderA; }
    void setIgnoreColorOps(int ignore) { ignoreColorOps = ignore; }
    // Takes pathA over.
    void setPath(GfxPath* pathA);

    // Path building in user space; lineTo, curveTo and closePath need isCurPt().
    void moveTo(double x, double y);
    void lineTo(double x, double y) {
        curX = x;
        curY = y;
        path->lineTo(x, y);
    }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void closePath();
    void clearPath();
    bool isCurPt() { return path->isCurPt(); }
    bool isPath() { return path->isPath(); }

    // Intersect the clip box with the device box of the current path (widened for the line
    // width) or of a user-space rectangle.
    void clip();
    void clipToStrokePath();
    void clipToRect(double xMin, double yMin, double xMax, double yMax);
    // Stores a copy of the current path, stamped with the clip type and the CTM, in the ring;
    // a path without a subpath is stored too, as a clip that shows nothing.
    void saveClipPath(GfxClipType clipType);

    // Turns the text by half a turn without moving a glyph: the font size, the text matrix's
    // linear part, the position within the line, the rise and the character and word
    // spacing change sign, and the matrices take the given stamp. Done twice, each value is
    // back (the stamp is the one given).
    void turnTextHalfway(uint64_t stamp);

    void textMoveTo(double tx, double ty) {
        lineX = tx;
        lineY = ty;
    }
    void textShift(double tx, double ty) {
        lineX += tx;
        lineY += ty;
    }
    void shift(double dx, double dy) {
        lineX += dx;
        lineY += dy;
    }

    // A blend-mode name or array of names; false when nothing usable is found.
    static bool parseBlendMode(Object* obj, GfxBlendMode* mode);

private:
    void deleteTransfer(Function** keep = nullptr);
    // Sets every owned pointer to null without deleting anything.
    void clearOwned();
    // Narrows the device clip box to its overlap with the given box.
    void intersectClip(double xMin, double yMin, double xMax, double yMax);

public:
    // Fields below are read directly by page parsers; treat them as read-only.
    double hDPI, vDPI;
    double ctm[6];
    double px1, py1, px2, py2;
    double pageWidth, pageHeight;
    int rotate;

    GfxColorSpace* fillColorSpace;
    GfxColorSpace* strokeColorSpace;
    GfxColor fillColor;
    GfxColor strokeColor;
    GfxPattern* fillPattern;
    GfxPattern* strokePattern;
    GfxBlendMode blendMode;
    double fillOpacity;
    double strokeOpacity;
    int fillOverprint;
    int strokeOverprint;
    int overprintMode;
    GfxRenderingIntent renderingIntent;
    Function* transfer[4];

    double lineWidth;
    double* lineDash;
    int lineDashLength;
    double lineDashStart;
    int flatness;
    int lineJoin;
    int lineCap;
    double miterLimit;
    int strokeAdjust;

    GfxFont* font;
    double fontSize;
    double textMat[6];
    uint64_t matrixStamp;
    uint64_t fillStamp;
    // A stamp no state of any thread has had.
    static uint64_t NextStamp();
    double charSpace;
    double wordSpace;
    double horizScaling;
    double leading;
    double rise;
    int render;

    GfxPath* path;
    double curX, curY;
    double lineX, lineY;

    // A stored clip path never changes, so the states saved from the one that stored it share
    // it instead of copying the whole ring at every q.
    struct SharedClipPath {
        GfxPath* path;
        std::atomic<int> refs;
        // Worked out once, when the path is stored: asked for every glyph under the clip.
        bool enclosesNothing;
    };
    static SharedClipPath* retainClipPath(SharedClipPath* clip);
    static void releaseClipPath(SharedClipPath* clip);
    SharedClipPath* clipPathArray[gfxClipPathRingSize];
    int clipPathCount;
    double clipXMin, clipYMin, clipXMax, clipYMax;

    int ignoreColorOps;
    GfxState* saved;
    int textRenderMode;
    int objectFlag;
    // 1 while the page's annotations are drawn.
    int inAnnotation;
    int annotationIndex;
    int beginTextCount;
    int showTextCount;
    // The interpreter's number of the text object being shown (from 1, never reused on a
    // page), and of the text object whose glyphs the clip holds, 0 for none: text shown in
    // a clipping render mode (4 to 7) joins the clip when its text object ends, until the
    // level is restored. What is painted then shows only through those glyphs.
    int textObject;
    int textClip;
};

#endif
