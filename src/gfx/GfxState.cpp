/*
 * Keeps the drawing parameters of a PDF content interpreter, one record per nesting level, chained
 * through saved. save deep-copies the record and hands the live path to the copy; restore carries
 * the path and positions back and deletes the copy, so the other parameters return by themselves.
 * Path calls build up path, clip narrows a device-space box from it, and saveClipPath puts a
 * reference-counted snapshot of it in a ring that copies share. Setters that change a matrix or
 * the fill colour draw a fresh stamp, by which readers can tell that cached results have gone
 * stale.
 */
#include "gfx/GfxState.h"

#include "gfx/Function.h"
#include "pdf/Error.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

const double matrixLimit = 1e10;

// Each thread hands out stamps from a block of its own, so none is handed out twice and no
// thread waits for another; 0 is never one.
uint64_t nextStamp() {
    // The first block yields 1 to 65535 and the next starts at 65537: end is exclusive, so the
    // last number of each block goes unused. Both counters start at 0, so a thread's first call
    // finds them equal and fetches a block.
    constexpr uint64_t kBlock = uint64_t(1) << 16;
    static std::atomic<uint64_t> blocks{0};
    thread_local uint64_t next = 0, end = 0;
    if (next == end) {
        // Relaxed order is enough: only the uniqueness of the number matters, and no other data is
        // published through it.
        next = blocks.fetch_add(kBlock, std::memory_order_relaxed) + 1;
        end = next + kBlock - 1;
    }
    return next++;
}

void clampMatrix(double* m) {
    for (int i = 0; i < 6; ++i) {
        if (m[i] > matrixLimit) {
            m[i] = matrixLimit;
        } else if (m[i] < -matrixLimit) {
            m[i] = -matrixLimit;
        }
    }
}

// m x t (m applies first) into t.
void concatOnto(double* t, double a, double b, double c, double d, double e, double f) {
    // The old linear part is saved first because the translation in t[4] and t[5] is worked out
    // from it after t[0] to t[3] have been overwritten. With a scale of 2 and a translation of 10
    // in t, putting a shift by 3 in front gives 3 * 2 + 10 = 16.
    double a1 = t[0], b1 = t[1], c1 = t[2], d1 = t[3];
    t[0] = a * a1 + b * c1;
    t[1] = a * b1 + b * d1;
    t[2] = c * a1 + d * c1;
    t[3] = c * b1 + d * d1;
    t[4] = e * a1 + f * c1 + t[4];
    t[5] = e * b1 + f * d1 + t[5];
}

void setMatrix(double* m, double a, double b, double c, double d, double e, double f) {
    m[0] = a;
    m[1] = b;
    m[2] = c;
    m[3] = d;
    m[4] = e;
    m[5] = f;
}

// Gives slot the new object, deleting the old one unless it is the same.
template <class T> void replaceOwned(T*& slot, T* value) {
    if (value != slot) {
        delete slot;
    }
    slot = value;
}

struct BlendModeName {
    const char* name;
    GfxBlendMode mode;
};

// Compatible is an alias, so both names map to the same mode and the name cannot be recovered from
// the mode.
const BlendModeName blendModeNames[] = {
    {"Normal", gfxBlendNormal},         {"Compatible", gfxBlendNormal},
    {"Multiply", gfxBlendMultiply},     {"Screen", gfxBlendScreen},
    {"Overlay", gfxBlendOverlay},       {"Darken", gfxBlendDarken},
    {"Lighten", gfxBlendLighten},       {"ColorDodge", gfxBlendColorDodge},
    {"ColorBurn", gfxBlendColorBurn},   {"HardLight", gfxBlendHardLight},
    {"SoftLight", gfxBlendSoftLight},   {"Difference", gfxBlendDifference},
    {"Exclusion", gfxBlendExclusion},   {"Hue", gfxBlendHue},
    {"Saturation", gfxBlendSaturation}, {"Color", gfxBlendColor},
    {"Luminosity", gfxBlendLuminosity},
};

// The comparison is case-sensitive. On failure mode is left untouched, which parseBlendMode relies
// on while it tries one name after another.
bool lookupBlendMode(const char* name, GfxBlendMode* mode) {
    for (const BlendModeName& entry : blendModeNames) {
        if (!strcmp(entry.name, name)) {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

} // namespace

GfxState::GfxState(double hDPIA, double vDPIA, PDFRectangle* pageBox, int rotateA, int upsideDown) {
    (void)hDPIA;
    (void)vDPIA;
    (void)upsideDown;
    memset(formName, 0, sizeof(formName));
    formDepth = 0;
    formAlpha = 1.0f;
    groupAlpha = 1.0f;
    inSoftMask = 0;
    softMasked = false;
    softMask = -1;
    softMaskSource = nullptr;
    inType3Glyph = false;
    paintsGlyphs = false;
    type3Paint = -1;
    knockoutGroup = 0;
    knocksOut = false;
    hDPI = 72;
    vDPI = 72;
    setMatrix(ctm, 1, 0, 0, 1, 0, 0);
    // A null page box gives a page, and so a clip box, of zero size.
    px1 = pageBox ? pageBox->x1 : 0;
    py1 = pageBox ? pageBox->y1 : 0;
    px2 = pageBox ? pageBox->x2 : 0;
    py2 = pageBox ? pageBox->y2 : 0;
    rotate = rotateA;
    // Only exactly 90 and 270 swap the sides: a 612 by 792 box turned by 90 gives a page 792 wide
    // and 612 high. The CTM does not change.
    if (rotate == 90 || rotate == 270) {
        pageWidth = py2 - py1;
        pageHeight = px2 - px1;
    } else {
        pageWidth = px2 - px1;
        pageHeight = py2 - py1;
    }

    // Must run before the first owned object is created, or its pointer would be overwritten with
    // null and lost. It also nulls the clip slots, which the destructor walks in full whatever the
    // count.
    clearOwned();
    memset(&fillColor, 0, sizeof(fillColor));
    memset(&strokeColor, 0, sizeof(strokeColor));
    // The colour getters use the colour spaces without a null check, so a state starts with real
    // ones. Together with the zeroed components they give black.
    fillColorSpace = new GfxDeviceGrayColorSpace();
    strokeColorSpace = new GfxDeviceGrayColorSpace();
    blendMode = gfxBlendNormal;
    fillOpacity = 1;
    fillStamp = nextStamp();
    strokeOpacity = 1;
    fillOverprint = 0;
    strokeOverprint = 0;
    overprintMode = 0;
    renderingIntent = gfxRenderingIntentRelativeColorimetric;

    lineWidth = 1;
    lineDashLength = 0;
    lineDashStart = 0;
    flatness = 1;
    lineJoin = 0;
    lineCap = 0;
    miterLimit = 10;
    strokeAdjust = 0;

    font = nullptr;
    fontSize = 0;
    setMatrix(textMat, 1, 0, 0, 1, 0, 0);
    matrixStamp = nextStamp();
    charSpace = 0;
    wordSpace = 0;
    horizScaling = 1;
    leading = 0;
    rise = 0;
    render = 0;

    // The path-building methods use path without a null check, so a state needs one from the
    // start, even if empty.
    path = new GfxPath();
    curX = curY = 0;
    lineX = lineY = 0;

    clipPathCount = 0;
    clipXMin = 0;
    clipYMin = 0;
    clipXMax = pageWidth;
    clipYMax = pageHeight;

    ignoreColorOps = 0;
    saved = nullptr;
    textRenderMode = 0;
    objectFlag = 0;
    inAnnotation = 0;
    annotationIndex = 0;
    beginTextCount = 0;
    showTextCount = 0;
    textObject = 0;
    textClip = 0;
}

GfxState::GfxState(GfxState* state, int copyPath) {
    // Plain fields first; every owned pointer is cleared before any copy can throw, so the
    // destructor of a half-built copy frees only what this copy made.
    memcpy(formName, state->formName, sizeof(formName));
    formDepth = state->formDepth;
    formAlpha = state->formAlpha;
    groupAlpha = state->groupAlpha;
    inSoftMask = state->inSoftMask;
    softMasked = state->softMasked;
    softMask = state->softMask;
    softMaskSource = state->softMaskSource;
    // The copied pointer needs a reference of its own, since the destructor of each state releases
    // one.
    gfxRetainSoftMaskSource(softMaskSource);
    inType3Glyph = state->inType3Glyph;
    paintsGlyphs = state->paintsGlyphs;
    type3Paint = state->type3Paint;
    knockoutGroup = state->knockoutGroup;
    knocksOut = state->knocksOut;
    hDPI = state->hDPI;
    vDPI = state->vDPI;
    memcpy(ctm, state->ctm, sizeof(ctm));
    px1 = state->px1;
    py1 = state->py1;
    px2 = state->px2;
    py2 = state->py2;
    pageWidth = state->pageWidth;
    pageHeight = state->pageHeight;
    rotate = state->rotate;
    fillColor = state->fillColor;
    strokeColor = state->strokeColor;
    blendMode = state->blendMode;
    fillOpacity = state->fillOpacity;
    // The copy has the same fill values, so it keeps the stamp, and results cached under it still
    // hold. The same goes for matrixStamp below.
    fillStamp = state->fillStamp;
    strokeOpacity = state->strokeOpacity;
    fillOverprint = state->fillOverprint;
    strokeOverprint = state->strokeOverprint;
    overprintMode = state->overprintMode;
    renderingIntent = state->renderingIntent;
    lineWidth = state->lineWidth;
    // Stays 0 until the array has been copied, so the length never promises elements that are not
    // there. clipPathCount is held back for the same reason.
    lineDashLength = 0;
    lineDashStart = state->lineDashStart;
    flatness = state->flatness;
    lineJoin = state->lineJoin;
    lineCap = state->lineCap;
    miterLimit = state->miterLimit;
    strokeAdjust = state->strokeAdjust;
    font = state->font;
    fontSize = state->fontSize;
    memcpy(textMat, state->textMat, sizeof(textMat));
    matrixStamp = state->matrixStamp;
    charSpace = state->charSpace;
    wordSpace = state->wordSpace;
    horizScaling = state->horizScaling;
    leading = state->leading;
    rise = state->rise;
    render = state->render;
    curX = state->curX;
    curY = state->curY;
    lineX = state->lineX;
    lineY = state->lineY;
    clipPathCount = 0;
    clipXMin = state->clipXMin;
    clipYMin = state->clipYMin;
    clipXMax = state->clipXMax;
    clipYMax = state->clipYMax;
    ignoreColorOps = state->ignoreColorOps;
    saved = nullptr;
    textRenderMode = state->textRenderMode;
    objectFlag = state->objectFlag;
    inAnnotation = state->inAnnotation;
    annotationIndex = state->annotationIndex;
    beginTextCount = state->beginTextCount;
    showTextCount = state->showTextCount;
    textObject = state->textObject;
    textClip = state->textClip;

    // Leaves softMaskSource alone: its reference has already been taken above, and nulling it here
    // would lose the release.
    clearOwned();

    try {
        fillColorSpace = state->fillColorSpace ? state->fillColorSpace->copy() : nullptr;
        strokeColorSpace = state->strokeColorSpace ? state->strokeColorSpace->copy() : nullptr;
        fillPattern = state->fillPattern ? state->fillPattern->copy() : nullptr;
        strokePattern = state->strokePattern ? state->strokePattern->copy() : nullptr;
        // With {A, A, B, A} in the source, slot 0 gets a copy of A, slots 1 and 3 find slot 0 and
        // reuse that copy, and slot 2 gets a copy of B. A null that matches an earlier null simply
        // carries the null over.
        for (int i = 0; i < 4; ++i) {
            // A function serving several channels stays shared in the copy.
            int j = 0;
            while (j < i && state->transfer[j] != state->transfer[i]) {
                ++j;
            }
            if (j < i) {
                transfer[i] = transfer[j];
            } else if (state->transfer[i]) {
                transfer[i] = state->transfer[i]->copy();
            }
        }
        if (state->lineDashLength > 0 && state->lineDash) {
            // Allocated with gmem because the destructor and setLineDash free it with gfree.
            lineDash = (double*)gmallocn(state->lineDashLength, sizeof(double));
            memcpy(lineDash, state->lineDash, state->lineDashLength * sizeof(double));
            lineDashLength = state->lineDashLength;
        }
        path = (copyPath && state->path) ? state->path->copy() : new GfxPath();
        // All slots are retained, not just those below the count, because the destructor releases
        // all of them and slots past the count can still hold clips once the ring has wrapped.
        for (int i = 0; i < gfxClipPathRingSize; ++i) {
            clipPathArray[i] = retainClipPath(state->clipPathArray[i]);
        }
        clipPathCount = state->clipPathCount;
    } catch (...) {
        // C++ does not run the destructor of an object whose constructor throws, so it is called
        // by hand to free the part already copied. What was not reached is null and is skipped.
        this->~GfxState();
        throw;
    }
}

void GfxState::clearOwned() {
    fillColorSpace = nullptr;
    strokeColorSpace = nullptr;
    fillPattern = nullptr;
    strokePattern = nullptr;
    path = nullptr;
    lineDash = nullptr;
    for (int i = 0; i < 4; ++i) {
        transfer[i] = nullptr;
    }
    for (int i = 0; i < gfxClipPathRingSize; ++i) {
        clipPathArray[i] = nullptr;
    }
}

// The saved chain is not followed: whoever drops a state with saves still open has to walk
// getSaved and delete each level.
GfxState::~GfxState() {
    delete fillColorSpace;
    delete strokeColorSpace;
    delete fillPattern;
    delete strokePattern;
    deleteTransfer();
    gfree(lineDash);
    delete path;
    clipPathCount = 0;
    for (int i = 0; i < gfxClipPathRingSize; ++i) {
        releaseClipPath(clipPathArray[i]);
    }
    gfxReleaseSoftMaskSource(softMaskSource);
    softMaskSource = nullptr;
    clearOwned();
}

GfxState::SharedClipPath* GfxState::retainClipPath(SharedClipPath* clip) {
    if (clip) {
        // Relaxed order will do, as the caller already holds a reference that keeps the clip
        // alive.
        clip->refs.fetch_add(1, std::memory_order_relaxed);
    }
    return clip;
}

void GfxState::releaseClipPath(SharedClipPath* clip) {
    // fetch_sub returns the count before the decrement, so 1 means this was the last holder. The
    // acquire-release order makes what other threads did with the clip visible before it is
    // deleted.
    if (clip && clip->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete clip->path;
        delete clip;
    }
}

GfxState* GfxState::save() {
    // The current path goes on with the new state and Q hands it back, so the saved state's
    // own copy would never be read: move it instead of copying it.
    GfxState* newState = copy(0);
    // The swap comes after the copy, so if copying throws, this state still has its path. The
    // saved state is left with the empty path rather than null.
    GfxPath* empty = newState->path;
    newState->path = path;
    path = empty;
    newState->saved = this;
    return newState;
}

// The CTM, colours, clip box and clip ring need no work: the older record still holds them as they
// were at save, with the stamps that belong to them. The caller must go on with the returned
// pointer, since this object is gone whenever a saved state existed.
GfxState* GfxState::restore() {
    if (!saved) {
        return this;
    }
    GfxState* oldState = saved;
    // The path and the current and text positions are not part of what Q restores.
    if (oldState->path != path) {
        delete oldState->path;
    }
    oldState->path = path;
    oldState->curX = curX;
    oldState->curY = curY;
    oldState->lineX = lineX;
    oldState->lineY = lineY;
    // The path now belongs to the older state; left here, it would be freed by the delete below.
    path = nullptr;
    saved = nullptr;
    delete this;
    return oldState;
}

void GfxState::setCTM(double a, double b, double c, double d, double e, double f) {
    setMatrix(ctm, a, b, c, d, e, f);
    clampMatrix(ctm);
    matrixStamp = nextStamp();
}

// The new matrix acts on a point before the old CTM does, as the PDF cm operator requires.
// Clamping after each product keeps repeated scaling from growing without limit.
void GfxState::concatCTM(double a, double b, double c, double d, double e, double f) {
    concatOnto(ctm, a, b, c, d, e, f);
    clampMatrix(ctm);
    matrixStamp = nextStamp();
}

void GfxState::shiftCTM(double tx, double ty) {
    ctm[4] += tx;
    ctm[5] += ty;
    matrixStamp = nextStamp();
    // The clip box is kept in device space, so it must move with the origin to go on covering the
    // same content.
    clipXMin += tx;
    clipYMin += ty;
    clipXMax += tx;
    clipYMax += ty;
}

void GfxState::setTextMat(double a, double b, double c, double d, double e, double f) {
    setMatrix(textMat, a, b, c, d, e, f);
    matrixStamp = nextStamp();
}

void GfxState::concatTextMat(double a, double b, double c, double d, double e, double f) {
    concatOnto(textMat, a, b, c, d, e, f);
    clampMatrix(textMat);
    matrixStamp = nextStamp();
}

void GfxState::CurTransformDelta_wend(double x1, double y1, double* x2, double* y2) {
    // The product of the two linear parts, text matrix first. Translations are left out because a
    // vector has a length and direction but no position: scales of 2 and 3 take (1, 0) to (6, 0).
    double p0 = textMat[0] * ctm[0] + textMat[1] * ctm[2];
    double p1 = textMat[0] * ctm[1] + textMat[1] * ctm[3];
    double p2 = textMat[2] * ctm[0] + textMat[3] * ctm[2];
    double p3 = textMat[2] * ctm[1] + textMat[3] * ctm[3];
    *x2 = p0 * x1 + p2 * y1;
    *y2 = p1 * x1 + p3 * y1;
}

// Maps the diagonal (1, 1) and divides its length by the root of 2, which gives one average scale
// for a matrix that may stretch x and y differently. A uniform scale of 2 gives sqrt((4 + 4) *
// 0.5) = 2; scales of 3 and 4 give about 3.54.
double GfxState::transformWidth(double w) {
    double sx = ctm[0] + ctm[2];
    double sy = ctm[1] + ctm[3];
    return w * sqrt((sx * sx + sy * sy) * 0.5);
}

// Measures the vertical vector (0, fontSize) after the text matrix and the CTM. Being a length, it
// is not negative even for a negative font size: size 12 under a plain CTM scale of 2 gives 24.
double GfxState::getTransformedFontSize() {
    double x1 = textMat[2] * fontSize;
    double y1 = textMat[3] * fontSize;
    double x2 = ctm[0] * x1 + ctm[2] * y1;
    double y2 = ctm[1] * x1 + ctm[3] * y1;
    return sqrt(x2 * x2 + y2 * y2);
}

void GfxState::getFontTransMat(double* m11, double* m12, double* m21, double* m22) {
    *m11 = (textMat[0] * ctm[0] + textMat[1] * ctm[2]) * fontSize;
    *m12 = (textMat[0] * ctm[1] + textMat[1] * ctm[3]) * fontSize;
    *m21 = (textMat[2] * ctm[0] + textMat[3] * ctm[2]) * fontSize;
    *m22 = (textMat[2] * ctm[1] + textMat[3] * ctm[3]) * fontSize;
}

// The components in fillColor stay as they were, so a caller changing the space normally sets a
// matching colour next.
void GfxState::setFillColorSpace(GfxColorSpace* colorSpace) {
    replaceOwned(fillColorSpace, colorSpace);
    fillStamp = nextStamp();
}

// Signs cancel in pairs: size 12 with matrix element 1 becomes -12 with -1, and the product, as in
// getFontTransMat, is still 12. Line position, rise and spacing are multiplied by the matrix but
// not by the size, so they need a flip of their own. textMat[4] and textMat[5] stay, as the origin
// does not move. A caller turning back can pass the stamp it read before the first turn, since the
// matrices are then the same again.
void GfxState::turnTextHalfway(uint64_t stamp) {
    fontSize = -fontSize;
    for (int i = 0; i < 4; ++i)
        textMat[i] = -textMat[i];
    lineX = -lineX;
    lineY = -lineY;
    rise = -rise;
    charSpace = -charSpace;
    wordSpace = -wordSpace;
    matrixStamp = stamp;
}

// Gives the inline setters in the header access to the counter, which is local to this source
// file.
uint64_t GfxState::NextStamp() {
    return nextStamp();
}

void GfxState::setStrokeColorSpace(GfxColorSpace* colorSpace) {
    replaceOwned(strokeColorSpace, colorSpace);
}

// Does not renew fillStamp, which stands for the colour space, colour and opacity but not for the
// pattern.
void GfxState::setFillPattern(GfxPattern* pattern) {
    replaceOwned(fillPattern, pattern);
}

void GfxState::setStrokePattern(GfxPattern* pattern) {
    replaceOwned(strokePattern, pattern);
}

// One function may serve several channels: each distinct one is deleted once, and none that
// the new set still holds.
void GfxState::deleteTransfer(Function** keep) {
    for (int i = 0; i < 4; ++i) {
        Function* f = transfer[i];
        bool skip = !f;
        // Looks for the same pointer in earlier slots, which must therefore still hold their
        // values; that is why nulling waits for a loop of its own. With {A, A, B, B} and B in
        // keep, A is deleted once and B not at all.
        for (int j = 0; j < i && !skip; ++j) {
            skip = transfer[j] == f;
        }
        for (int j = 0; keep && j < 4 && !skip; ++j) {
            skip = keep[j] == f;
        }
        if (!skip) {
            delete f;
        }
    }
    for (int i = 0; i < 4; ++i) {
        transfer[i] = nullptr;
    }
}

// Null clears all four. funcs must not be the array getTransfer returns, because deleteTransfer
// nulls that one before it is read here.
void GfxState::setTransfer(Function** funcs) {
    deleteTransfer(funcs);
    for (int i = 0; i < 4; ++i) {
        transfer[i] = funcs ? funcs[i] : nullptr;
    }
}

void GfxState::setLineDash(double* dash, int length, double start) {
    // Passing the array already held changes only its length and start, without freeing it.
    if (dash != lineDash) {
        gfree(lineDash);
    }
    lineDash = dash;
    // A null dash forces the length to 0, so readers of getLineDash never see a length without an
    // array.
    lineDashLength = dash ? length : 0;
    lineDashStart = start;
}

void GfxState::setPath(GfxPath* pathA) {
    if (pathA == path) {
        return;
    }
    delete path;
    // Null becomes an empty path, so the building methods can go on using path unchecked.
    path = pathA ? pathA : new GfxPath();
}

void GfxState::moveTo(double x, double y) {
    curX = x;
    curY = y;
    path->moveTo(x, y);
}

// Only the end point becomes the current point; the two control points just shape the curve.
void GfxState::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    curX = x3;
    curY = y3;
    path->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxState::closePath() {
    path->close();
    // Closing leads back to the start of the subpath, so the current point is read from the path
    // again instead of being kept from the last segment.
    if (path->isPath()) {
        curX = path->getLastX();
        curY = path->getLastY();
    }
}

void GfxState::clearPath() {
    if (path != nullptr) {
        path->clear();
    } else {
        path = new GfxPath();
    }
}

namespace {

// Device bounding box of every point of the path; (0, 0, 0, 0) without subpaths.
void pathDeviceBox(GfxState* state, GfxPath* path, double* xMin, double* yMin, double* xMax,
                   double* yMax) {
    *xMin = *yMin = *xMax = *yMax = 0;
    // The first point seeds the box. Starting from the zeros above would pull in the origin: a
    // path from (100, 100) to (200, 200) would get a minimum of 0.
    bool first = true;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        // Control points count as well. A Bezier curve stays within the hull of its points, so the
        // box may be larger than the curve but never cuts into it.
        for (int j = 0; j < sub->getNumPoints(); ++j) {
            double x, y;
            state->transform(sub->getX(j), sub->getY(j), &x, &y);
            if (first) {
                *xMin = *xMax = x;
                *yMin = *yMax = y;
                first = false;
                continue;
            }
            if (x < *xMin) {
                *xMin = x;
            } else if (x > *xMax) {
                *xMax = x;
            }
            if (y < *yMin) {
                *yMin = y;
            } else if (y > *yMax) {
                *yMax = y;
            }
        }
    }
}

// Whether the path, mapped by the state's CTM, encloses no area: it has no subpath, or the
// points of each subpath (control points too, which hold its curves) lie on one line. A point
// that is not a finite number counts as enclosing an area.
bool enclosesNothing(GfxState* state, GfxPath* path) {
    // A millionth of a point off the line: the rounding of a turned rectangle of no width.
    const double kOffLine = 1e-6;
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        GfxSubpath* sub = path->getSubpath(i);
        const int n = sub->getNumPoints();
        double x0, y0;
        state->transform(sub->getX(0), sub->getY(0), &x0, &y0);
        if (!std::isfinite(x0) || !std::isfinite(y0)) {
            return false;
        }
        // The line runs from the first point to the point farthest from it.
        double fx = x0, fy = y0, farthest = 0;
        // The farthest point gives the steadiest direction; the second point could coincide with
        // the first and give none at all.
        for (int j = 1; j < n; ++j) {
            double x, y;
            state->transform(sub->getX(j), sub->getY(j), &x, &y);
            if (!std::isfinite(x) || !std::isfinite(y)) {
                return false;
            }
            const double d = (x - x0) * (x - x0) + (y - y0) * (y - y0);
            if (d > farthest) {
                farthest = d;
                fx = x;
                fy = y;
            }
        }
        const double length = std::sqrt(farthest);
        // All points lie practically on one spot, so the subpath has no area. Skipping it also
        // avoids dividing by a zero length below.
        if (!(length > kOffLine)) {
            continue;
        }
        for (int j = 1; j < n; ++j) {
            double x, y;
            state->transform(sub->getX(j), sub->getY(j), &x, &y);
            // The cross product divided by the length is the distance from the line. With the line
            // from (0, 0) to (10, 0), the point (5, 0.5) gives 5 / 10 = 0.5, far above the
            // tolerance.
            const double off = std::fabs((x - x0) * (fy - y0) - (y - y0) * (fx - x0)) / length;
            // Written as a negation so that a NaN, which can arise when huge coordinates overflow,
            // counts as off the line.
            if (!(off <= kOffLine)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Each side can only move inwards. Boxes that do not overlap leave the minimum above the maximum:
// 0 to 100 cut with 200 to 300 gives 200 to 100, and later calls cannot turn that back into a
// non-empty box.
void GfxState::intersectClip(double xMin, double yMin, double xMax, double yMax) {
    if (xMin > clipXMin) {
        clipXMin = xMin;
    }
    if (yMin > clipYMin) {
        clipYMin = yMin;
    }
    if (xMax < clipXMax) {
        clipXMax = xMax;
    }
    if (yMax < clipYMax) {
        clipYMax = yMax;
    }
}

// Narrows the box only; the outline itself is kept by saveClipPath, and the path stays in place
// for painting. A path without points yields the box (0, 0, 0, 0).
void GfxState::clip() {
    double xMin, yMin, xMax, yMax;
    pathDeviceBox(this, path, &xMin, &yMin, &xMax, &yMax);
    intersectClip(xMin, yMin, xMax, yMax);
}

void GfxState::clipToStrokePath() {
    double xMin, yMin, xMax, yMax;
    pathDeviceBox(this, path, &xMin, &yMin, &xMax, &yMax);
    double h = 0.5 * lineWidth;
    // Takes the larger of the two factors that feed device x, so that a quarter turn, where ctm[0]
    // is 0, still widens the box. A line width of 4 under a scale of 2 adds 2 * 2 = 4 on each
    // side.
    double tx = fabs(ctm[0]) > fabs(ctm[2]) ? fabs(ctm[0]) : fabs(ctm[2]);
    xMin -= tx * h;
    xMax += tx * h;
    double ty = fabs(ctm[0]) > fabs(ctm[3]) ? fabs(ctm[0]) : fabs(ctm[3]);
    yMin -= ty * h;
    yMax += ty * h;
    intersectClip(xMin, yMin, xMax, yMax);
}

// All four corners are mapped because under a rotation any of them can be the outermost. A quarter
// turn taking (x, y) to (-y, x) maps 0 to 10 by 0 to 20 onto x from -20 to 0 and y from 0 to 10.
// The corners may be given in either order, as the extremes are sorted out afterwards.
void GfxState::clipToRect(double xMin, double yMin, double xMax, double yMax) {
    double xs[4], ys[4];
    transform(xMin, yMin, &xs[0], &ys[0]);
    transform(xMax, yMin, &xs[1], &ys[1]);
    transform(xMax, yMax, &xs[2], &ys[2]);
    transform(xMin, yMax, &xs[3], &ys[3]);
    double bx0 = xs[0], by0 = ys[0], bx1 = xs[0], by1 = ys[0];
    for (int i = 1; i < 4; ++i) {
        bx0 = xs[i] < bx0 ? xs[i] : bx0;
        by0 = ys[i] < by0 ? ys[i] : by0;
        bx1 = xs[i] > bx1 ? xs[i] : bx1;
        by1 = ys[i] > by1 ? ys[i] : by1;
    }
    intersectClip(bx0, by0, bx1, by1);
}

void GfxState::getUserClipBBox(double* xMin, double* yMin, double* xMax, double* yMax) {
    double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    if (det == 0 || !std::isfinite(det)) {
        // Nothing maps back through a singular CTM: report the device box unchanged.
        getClipBBox(xMin, yMin, xMax, yMax);
        return;
    }
    double ictm[6];
    // The inverse of the CTM, including its translation. With a scale of 2 and a shift of 10,
    // device x from 10 to 110 maps back to 0 to 50.
    ictm[0] = ctm[3] / det;
    ictm[1] = -ctm[1] / det;
    ictm[2] = -ctm[2] / det;
    ictm[3] = ctm[0] / det;
    ictm[4] = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) / det;
    ictm[5] = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) / det;
    const double cx[4] = {clipXMin, clipXMax, clipXMax, clipXMin};
    const double cy[4] = {clipYMin, clipYMin, clipYMax, clipYMax};
    // The first corner seeds the outputs, so the caller need not initialise them. Under a rotation
    // the result is the box around a tilted box and covers more than the clip itself.
    for (int i = 0; i < 4; ++i) {
        double x = ictm[0] * cx[i] + ictm[2] * cy[i] + ictm[4];
        double y = ictm[1] * cx[i] + ictm[3] * cy[i] + ictm[5];
        if (i == 0 || x < *xMin) {
            *xMin = x;
        }
        if (i == 0 || x > *xMax) {
            *xMax = x;
        }
        if (i == 0 || y < *yMin) {
            *yMin = y;
        }
        if (i == 0 || y > *yMax) {
            *yMax = y;
        }
    }
}

void GfxState::saveClipPath(GfxClipType clipType) {
    if (clipType == clipNone) {
        return;
    }
    if (!path) {
        error(catSyntaxError, -1, "clip path is null.");
        return;
    }
    // The matrix and type are set on the live path before it is copied, so that the snapshot
    // carries them and later CTM changes do not affect it.
    path->setClipCTM(ctm);
    path->setClipType(clipType);
    // W n with no path, or after a lone m, clips to nothing: what is painted under it is
    // hidden until the level is restored, so the clip is stored like any other.
    if (!path->isPath()) {
        error(catSyntaxError, -1, "clip path is empty.");
    }
    // Held by a unique_ptr so that the copy is freed if allocating the shared record throws.
    std::unique_ptr<GfxPath> copyPath(path->copy());
    SharedClipPath* clip = new SharedClipPath;
    clip->path = copyPath.release();
    // The single reference is the ring slot's; copies of this state add theirs through
    // retainClipPath.
    clip->refs.store(1, std::memory_order_relaxed);
    clip->enclosesNothing = enclosesNothing(this, path);
    int slot = clipPathCount;
    // With 32 clips stored, the next one goes to slot 0 and the count restarts at 1. The other
    // slots hold on to their clips until they are overwritten or the state is destroyed.
    if (slot > gfxClipPathRingSize - 1) {
        slot = 0;
        clipPathCount = 0;
    }
    // Drops only this state's reference; a saved state that shares the old clip keeps it alive.
    releaseClipPath(clipPathArray[slot]);
    clipPathArray[slot] = clip;
    clipPathCount = slot + 1;
}

bool GfxState::parseBlendMode(Object* obj, GfxBlendMode* mode) {
    if (obj->isName()) {
        return lookupBlendMode(obj->getName(), mode);
    }
    if (obj->isArray()) {
        // The first known name wins, so an unknown name followed by Multiply gives Multiply. An
        // element that is not a name ends the search with false and leaves mode untouched.
        for (int i = 0; i < obj->arrayGetLength(); ++i) {
            Object elem;
            obj->arrayGet(i, &elem);
            if (!elem.isName()) {
                elem.free();
                return false;
            }
            bool found = lookupBlendMode(elem.getName(), mode);
            // Freed only after the lookup, which reads the name held by elem; the early return
            // above frees it for itself.
            elem.free();
            if (found) {
                return true;
            }
        }
        *mode = gfxBlendNormal;
        // An array without a known name, even an empty one, counts as Normal and succeeds, whereas
        // a single unknown name returns false.
        return true;
    }
    return false;
}
