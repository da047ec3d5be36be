// Path construction, painting, clipping, and pattern and shading fills.
#include "gfx/Gfx.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxResources.h"
#include "gfx/GfxShading.h"
#include "pdf/Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A cell is a small drawing repeated; one larger than this is not kept (the pattern is then
// left undrawn, as before the cell was read).
constexpr size_t kMaxCellPaints = 4096;
// The limit covers all the paints of one cell together, not each path by itself. A total of
// exactly 200000 points is still kept; 200001 is not.
constexpr size_t kMaxCellPoints = 200000;

} // namespace

void Gfx::opMoveTo(Object args[], int) {
    state->moveTo(args[0].getNum(), args[1].getNum());
}

// A line needs a point to start from. Without one the operator is reported and dropped, leaving
// the path as it was, and the curve and closepath operators follow the same rule.
void Gfx::opLineTo(Object args[], int) {
    if (!state->isCurPt()) {
        error(catSyntaxError, getPos(), "No current point in lineto");
        return;
    }
    state->lineTo(args[0].getNum(), args[1].getNum());
}

void Gfx::opCurveTo(Object args[], int) {
    if (!state->isCurPt()) {
        error(catSyntaxError, getPos(), "No current point in curveto");
        return;
    }
    state->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                   args[4].getNum(), args[5].getNum());
}

// The first control point is the current point, so only four operands are read. With the current
// point at (0,0), operands 1 2 3 4 give curveTo(0,0, 1,2, 3,4).
void Gfx::opCurveTo1(Object args[], int) {
    if (!state->isCurPt()) {
        error(catSyntaxError, getPos(), "No current point in curveto1");
        return;
    }
    state->curveTo(state->getCurX(), state->getCurY(), args[0].getNum(), args[1].getNum(),
                   args[2].getNum(), args[3].getNum());
}

// The end point doubles as the second control point. Operands 1 2 3 4 give curveTo(1,2, 3,4, 3,4).
void Gfx::opCurveTo2(Object args[], int) {
    if (!state->isCurPt()) {
        error(catSyntaxError, getPos(), "No current point in curveto2");
        return;
    }
    double x3 = args[2].getNum(), y3 = args[3].getNum();
    state->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
}

// The rectangle starts with its own moveTo, so no current point is needed. Operands 10 20 30 40
// visit (10,20), (40,20), (40,60) and (10,60) before closing. A negative width or height is not
// normalised; it only reverses the direction in which the corners are visited.
void Gfx::opRectangle(Object args[], int) {
    double x = args[0].getNum(), y = args[1].getNum();
    double w = args[2].getNum(), h = args[3].getNum();
    state->moveTo(x, y);
    state->lineTo(x + w, y);
    state->lineTo(x + w, y + h);
    state->lineTo(x, y + h);
    state->closePath();
}

void Gfx::opClosePath(Object[], int) {
    if (!state->isCurPt()) {
        error(catSyntaxError, getPos(), "No current point in closepath");
        return;
    }
    state->closePath();
}

// Only the rule is noted here. The clip takes effect in doEndPath, after the path has been
// painted, so the path's own painting is not cut by it. A second clip operator before then
// replaces the first.
void Gfx::opClip(Object[], int) {
    pendingClip = clipNonZero;
}

void Gfx::opEOClip(Object[], int) {
    pendingClip = clipEvenOdd;
}

// Every painting operator that has a current point finishes here, as does opEndPath. The clip must
// be taken while the path still exists, so clearPath comes last, and pendingClip is reset so that
// it cannot carry over to the next path.
void Gfx::doEndPath() {
    if (state->isCurPt() && pendingClip != clipNone) {
        state->clip();
    }
    pendingClip = clipNone;
    state->clearPath();
}

void Gfx::opEndPath(Object[], int) {
    // This has to come before doEndPath, which resets pendingClip to clipNone and clears the path.
    state->saveClipPath(pendingClip);
    doEndPath();
}

// All the painting operators come through here and differ only in the four flags. The order is
// close, draw, then end the path. Hidden content skips the drawing alone: doEndPath still runs, so
// a pending clip applies and the path does not leak into the next one.
void Gfx::paintPath(bool close, bool stroke, bool fill, bool eoFill) {
    if (!state->isCurPt()) {
        return;
    }
    if (close && state->isPath()) {
        state->closePath();
    }
    if (state->isPath() && contentVisible) {
        // doDrawPath takes a writable char pointer, which a string literal cannot supply, so the
        // name is held in a local array.
        char name[] = "Pattern";
        doDrawPath(stroke, fill, eoFill, name);
    }
    doEndPath();
}

void Gfx::opStroke(Object[], int) {
    paintPath(false, true, false, false);
}

void Gfx::opCloseStroke(Object[], int) {
    paintPath(true, true, false, false);
}

void Gfx::opFill(Object[], int) {
    paintPath(false, false, true, false);
}

void Gfx::opEOFill(Object[], int) {
    paintPath(false, false, true, true);
}

void Gfx::opFillStroke(Object[], int) {
    paintPath(false, true, true, false);
}

void Gfx::opCloseFillStroke(Object[], int) {
    paintPath(true, true, true, false);
}

void Gfx::opEOFillStroke(Object[], int) {
    paintPath(false, true, true, true);
}

void Gfx::opCloseEOFillStroke(Object[], int) {
    paintPath(true, true, true, true);
}

// Stroke and fill are sorted separately into plain colour and pattern, since one operator can mix
// them. A fill and stroke with a pattern fill and an RGB stroke sends didScanPath for the stroke
// alone, then didScanPathPattern for the fill alone. While a tiling cell is being read, nothing is
// sent and the paint goes to recordCellPaint instead.
void Gfx::doDrawPath(bool stroke, bool fill, bool eoFill, char* name) {
    bool patStroke = stroke && state->getStrokeColorSpace()->getMode() == csPattern;
    bool patFill = fill && state->getFillColorSpace()->getMode() == csPattern;
    bool plainStroke = stroke && !patStroke;
    bool plainFill = fill && !patFill;
    state->getPath()->clipType = eoFill ? clipEvenOdd : clipNonZero;
    if (cellRecording != nullptr) {
        // A cell whose own painting uses a pattern is given up as a whole. Returning from this
        // branch also keeps prepareTilingPattern from being entered again while a cell is being
        // recorded.
        if (patStroke || patFill) {
            cellRecording->drawable = false;
        } else {
            recordCellPaint(stroke, fill, eoFill);
        }
        return;
    }
    // Tiling patterns are prepared before the events go out, so that the state's pattern already
    // carries its space and cell when the callback runs. The type test is what makes the cast
    // valid. A missing pattern is not prepared, but the pattern event is still sent.
    if (patFill && state->getFillPattern() && state->getFillPattern()->getType() == 1) {
        prepareTilingPattern(static_cast<GfxTilingPattern*>(state->getFillPattern()), false);
    }
    if (patStroke && state->getStrokePattern() && state->getStrokePattern()->getType() == 1) {
        prepareTilingPattern(static_cast<GfxTilingPattern*>(state->getStrokePattern()), true);
    }
    if (plainStroke || plainFill) {
        sendCallback_didScanPath(state, plainStroke, plainFill, eoFill);
    }
    if (patStroke || patFill) {
        sendCallback_didScanPathPattern(state, patStroke, patFill, eoFill, name);
    }
}

// Adds one paint to the cell, with a copy of the path and the state values it was painted with.
// Both limits are checked before anything is copied. Once the cell is marked undrawable, later
// paints return at once.
void Gfx::recordCellPaint(bool stroke, bool fill, bool eoFill) {
    GfxTilingCell* cell = cellRecording;
    if (!cell->drawable) {
        return;
    }
    GfxPath* path = state->getPath();
    size_t points = 0;
    for (const GfxTilingCellPaint& paint : cell->paints) {
        for (int i = 0; i < paint.path->getNumSubpaths(); ++i) {
            points += (size_t)paint.path->getSubpath(i)->getNumPoints();
        }
    }
    // The new path is counted with those already kept. For example, 150000 points held and 60000
    // more make 210000, over the limit, so the cell is dropped whole rather than kept in part.
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
        points += (size_t)path->getSubpath(i)->getNumPoints();
    }
    if (cell->paints.size() >= kMaxCellPaints || points > kMaxCellPoints) {
        cell->drawable = false;
        cell->paints.clear();
        return;
    }
    GfxTilingCellPaint paint;
    // The path is copied because doEndPath clears the state's own path right after the paint.
    paint.path.reset(path->copy());
    // The cell starts from an identity CTM, so the matrix stored here holds just the
    // transformations the cell has applied itself by this paint. Each paint keeps its own, since
    // the cell may change it in between.
    memcpy(paint.ctm, state->getCTM(), sizeof(paint.ctm));
    paint.fill = fill;
    paint.stroke = stroke;
    paint.eoFill = eoFill;
    if (fill) {
        state->getFillRGB(&paint.fillRGB);
    }
    if (stroke) {
        state->getStrokeRGB(&paint.strokeRGB);
    }
    paint.fillOpacity = state->getFillOpacity();
    paint.strokeOpacity = state->getStrokeOpacity();
    paint.lineWidth = state->getLineWidth();
    paint.miterLimit = state->getMiterLimit();
    paint.lineCap = state->getLineCap();
    paint.lineJoin = state->getLineJoin();
    cell->paints.push_back(std::move(paint));
}

// Computes m = ptm x baseCTM x inverse(CTM), which takes pattern space to current user space, so
// that applying the CTM afterwards lands on the base space again. With ptm and baseCTM identity
// and a CTM of [2 0 0 2 10 20], m is [0.5 0 0 0.5 -5 -10]: pattern point (30,40) maps to (10,10),
// which the CTM returns to (30,40).
bool Gfx::patternSpace(const double* ptm, double* m) {
    // The pattern matrix lies on the base space of the page or form being run.
    double* ctm = state->getCTM();
    double* btm = baseCTM;
    double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
    // A CTM with no inverse makes the method return false with m unwritten, so callers must test
    // the result before reading m.
    if (det == 0 || !std::isfinite(det)) {
        return false;
    }
    double ictm[6];
    det = 1 / det;
    ictm[0] = ctm[3] * det;
    ictm[1] = -ctm[1] * det;
    ictm[2] = -ctm[2] * det;
    ictm[3] = ctm[0] * det;
    ictm[4] = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) * det;
    ictm[5] = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) * det;
    double m1[6];
    m1[0] = ptm[0] * btm[0] + ptm[1] * btm[2];
    m1[1] = ptm[0] * btm[1] + ptm[1] * btm[3];
    m1[2] = ptm[2] * btm[0] + ptm[3] * btm[2];
    m1[3] = ptm[2] * btm[1] + ptm[3] * btm[3];
    m1[4] = ptm[4] * btm[0] + ptm[5] * btm[2] + btm[4];
    m1[5] = ptm[4] * btm[1] + ptm[5] * btm[3] + btm[5];
    m[0] = m1[0] * ictm[0] + m1[1] * ictm[2];
    m[1] = m1[0] * ictm[1] + m1[1] * ictm[3];
    m[2] = m1[2] * ictm[0] + m1[3] * ictm[2];
    m[3] = m1[2] * ictm[1] + m1[3] * ictm[3];
    m[4] = m1[4] * ictm[0] + m1[5] * ictm[2] + ictm[4];
    m[5] = m1[4] * ictm[1] + m1[5] * ictm[3] + ictm[5];
    return true;
}

// Gives the pattern its space for the current CTM and, on first use, its cell. The content stream
// is run through display with cellRecording set, which turns its path painting into cell paints.
// The cell is then attached to the pattern, so later uses skip the reading.
void Gfx::prepareTilingPattern(GfxTilingPattern* pattern, bool stroke) {
    double space[6];
    // The space depends on the CTM at this use, so it is refreshed even when the cell is already
    // there. A finite determinant does not rule out overflow in the products, hence the check on
    // all six values.
    if (patternSpace(pattern->getMatrix(), space) &&
        std::all_of(space, space + 6, [](double v) { return std::isfinite(v); })) {
        pattern->setSpace(space);
    }
    // An abort leaves the pattern without a cell, so a later use can still read it.
    if (pattern->getCell() != nullptr || checkAbort()) {
        return;
    }
    auto cell = std::make_shared<GfxTilingCell>();
    Object* content = pattern->getContentStream();
    if (!content->isStream()) {
        // The undrawable cell is attached all the same, which keeps later uses from examining the
        // bad content again.
        cell->drawable = false;
        pattern->setCell(cell);
        return;
    }
    // The cell is read in pattern space with the state a page starts with; an uncoloured
    // cell paints in the colour the pattern was set with, whatever colours it sets itself.
    GfxState* savedState = saveStateStack();
    state->setCTM(1, 0, 0, 1, 0, 0);
    state->clearPath();
    state->setFillPattern(nullptr);
    state->setStrokePattern(nullptr);
    state->setLineWidth(1);
    state->setLineDash(nullptr, 0, 0);
    state->setLineCap(0);
    state->setLineJoin(0);
    state->setMiterLimit(10);
    state->setFillOpacity(1);
    state->setStrokeOpacity(1);
    GfxColorSpace* under = nullptr;
    GfxColorSpace* own =
        stroke ? savedState->getStrokeColorSpace() : savedState->getFillColorSpace();
    // Only an uncoloured pattern (paint type 2) takes a colour from outside, and that colour is
    // expressed in the space under the Pattern space of the stroke or the fill, whichever is being
    // prepared.
    if (pattern->getPaintType() == 2 && own->getMode() == csPattern) {
        under = ((GfxPatternColorSpace*)own)->getUnder();
    }
    GfxColor colour = stroke ? *savedState->getStrokeColor() : *savedState->getFillColor();
    if (under != nullptr) {
        state->setFillColorSpace(under->copy());
        state->setStrokeColorSpace(under->copy());
        // From here colorOpsIgnored turns away the colour operators that consult it while the cell
        // runs. The flag is set on the working state, which finish replaces with the saved one.
        state->setIgnoreColorOps(1);
    } else {
        state->setFillColorSpace(new GfxDeviceGrayColorSpace());
        state->setStrokeColorSpace(new GfxDeviceGrayColorSpace());
        // Zero in DeviceGray is black, the colour a page starts with.
        memset(&colour, 0, sizeof(colour));
    }
    state->setFillColor(&colour);
    state->setStrokeColor(&colour);

    pushResources(pattern->getResDict());
    Parser* oldParser = parser;
    double oldBaseMatrix[6];
    memcpy(oldBaseMatrix, baseCTM, sizeof(baseCTM));
    // The CTM is identity at this point, so patterns met inside the cell are placed relative to
    // the cell's own space and not the page's.
    memcpy(baseCTM, state->getCTM(), sizeof(baseCTM));
    // Nothing the cell draws reaches the page's scanner, nor counts as the page's damage.
    PDXScannerCallbacks* oldScanner = pageScanner;
    const bool oldScannerKnown = pageScannerKnown;
    const char* oldUnclosed = topLevelUnclosed;
    const bool oldInlineUnclosed = inlineImageUnclosed;
    // Nor does it number the page's inline images or groups.
    const int oldInlineImages = inlineImageCount;
    const int oldKnockoutGroups = knockoutGroups;
    pageScanner = nullptr;
    pageScannerKnown = true;
    cellRecording = cell.get();
    // Runs on both the normal and the throwing way out. It must clear cellRecording, a bare
    // pointer into a cell that the shared pointer frees if the exception leaves this method.
    auto finish = [&]() {
        cellRecording = nullptr;
        pageScanner = oldScanner;
        pageScannerKnown = oldScannerKnown;
        topLevelUnclosed = oldUnclosed;
        inlineImageUnclosed = oldInlineUnclosed;
        inlineImageCount = oldInlineImages;
        knockoutGroups = oldKnockoutGroups;
        memcpy(baseCTM, oldBaseMatrix, sizeof(baseCTM));
        parser = oldParser;
        restoreStateStack(savedState);
        popResources();
    };
    try {
        display(content, 0);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // A cell that recorded no path has nothing to repeat.
    if (cell->paints.empty()) {
        cell->drawable = false;
    }
    pattern->setCell(cell);
}

// Replaces whatever path is current with a closed rectangle. Any corners may be given, not just
// those of the unit square; the shading code passes bounding boxes.
void Gfx::setUnitPathRect(double x0, double y0, double x1, double y1) {
    state->clearPath();
    state->moveTo(x0, y0);
    state->lineTo(x1, y0);
    state->lineTo(x1, y1);
    state->lineTo(x0, y1);
    state->closePath();
}

void Gfx::opShFill(Object args[], int) {
    if (!contentVisible) {
        return;
    }
    // Borrowed from the resources, which keep it parsed for the next use.
    GfxShading* shading = resources->lookupShading(args[0].getName());
    if (!shading) {
        return;
    }
    // The bounding-box clip and the colour space below belong to this one fill, so they are set
    // between saveStateStack and restoreStateStack.
    GfxState* savedState = saveStateStack();
    if (shading->getHasBBox()) {
        double xMin, yMin, xMax, yMax;
        shading->getBBox(&xMin, &yMin, &xMax, &yMax);
        setUnitPathRect(xMin, yMin, xMax, yMax);
        state->clip();
        state->saveClipPath(clipNonZero);
        state->clearPath();
    }
    // The state takes ownership of the space it is given, while the shading is borrowed, so it
    // gets a copy.
    state->setFillColorSpace(shading->getColorSpace()->copy());
    sendCallback_didScanShadingFill(state, shading, shading->name);
    restoreStateStack(savedState);
}

// Type 1 is a tiling pattern and type 2 a shading pattern, and the type decides the cast. No
// pattern means nothing to do, as after a Pattern space was selected and no pattern found by name.
void Gfx::doPatternFill(int eoFill) {
    GfxPattern* pattern = state->getFillPattern();
    if (!pattern) {
        return;
    }
    if (pattern->getType() == 1) {
        doTilingPatternFill((GfxTilingPattern*)pattern, 0, eoFill, 0);
    } else if (pattern->getType() == 2) {
        doShadingPatternFill((GfxShadingPattern*)pattern, 0, eoFill, 0);
    } else {
        error(catSyntaxError, getPos(), "Unknown pattern type ({0:d}) in fill", pattern->getType());
    }
}

void Gfx::doPatternStroke() {
    GfxPattern* pattern = state->getStrokePattern();
    if (!pattern) {
        return;
    }
    if (pattern->getType() == 1) {
        doTilingPatternFill((GfxTilingPattern*)pattern, 1, 0, 0);
    } else if (pattern->getType() == 2) {
        doShadingPatternFill((GfxShadingPattern*)pattern, 1, 0, 0);
    } else {
        error(catSyntaxError, getPos(), "Unknown pattern type ({0:d}) in stroke",
              pattern->getType());
    }
}

// Text is painted with the fill pattern. The last argument tells the fill methods not to clip to
// the current path, which does not hold the glyph shapes.
void Gfx::doPatternText() {
    GfxPattern* pattern = state->getFillPattern();
    if (!pattern) {
        return;
    }
    if (pattern->getType() == 1) {
        doTilingPatternFill((GfxTilingPattern*)pattern, 0, 0, 1);
    } else if (pattern->getType() == 2) {
        doShadingPatternFill((GfxShadingPattern*)pattern, 0, 0, 1);
    } else {
        error(catSyntaxError, getPos(), "Unknown pattern type ({0:d}) in fill", pattern->getType());
    }
}

// PDF places an image on the unit square of user space, so the fill pattern is run over (0,0) to
// (1,1) inside a saved state.
void Gfx::doPatternImageMask(Object*, Stream*, int, int, int, int) {
    saveState();
    setUnitPathRect(0, 0, 1, 1);
    doPatternFill(0);
    restoreState();
}

void Gfx::doTilingPatternFill(GfxTilingPattern* tPat, int stroke, int, int text) {
    // Works on a discarded copy: tiling patterns reach the scanner only through the state's
    // patterns and the pattern-path events.
    GfxState* savedState = saveStateStack();
    state->setFillPattern(nullptr);
    state->setStrokePattern(nullptr);
    GfxColorSpace* cs = nullptr;
    if (tPat->getPaintType() == 2) {
        GfxColorSpace* fcs = savedState->getFillColorSpace();
        if (fcs->getMode() == csPattern && ((GfxPatternColorSpace*)fcs)->getUnder()) {
            cs = ((GfxPatternColorSpace*)fcs)->getUnder()->copy();
            state->setIgnoreColorOps(1);
        }
    }
    if (!cs) {
        cs = new GfxDeviceGrayColorSpace();
    }
    // Each setter takes ownership, so stroke and fill need separate objects: the stroke gets a
    // copy, made before the original is handed to the fill.
    state->setStrokeColorSpace(cs->copy());
    state->setFillColorSpace(cs);
    if (stroke) {
        state->clipToStrokePath();
    } else if (!text) {
        state->setLineWidth(0);
        state->clip();
    }
    state->clearPath();
    restoreStateStack(savedState);
}

// The order matters. The painted area is clipped under the page's CTM, and only then is the CTM
// moved to pattern space, where the bounding box and the shading itself are defined. Moving it
// first would clip a stroke with the pattern's scale.
void Gfx::doShadingPatternFill(GfxShadingPattern* sPat, int stroke, int, int text) {
    GfxShading* shading = sPat->getShading();
    if (!shading) {
        return;
    }
    GfxState* savedState = saveStateStack();
    if (stroke) {
        state->clipToStrokePath();
    } else if (!text) {
        state->clip();
    }
    state->clearPath();

    // Pattern space: the pattern matrix under the base CTM of the page or form being run.
    double m[6];
    // If the CTM cannot be inverted, m holds nothing usable and the CTM is left as it is.
    if (patternSpace(sPat->getMatrix(), m)) {
        state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    if (shading->getHasBBox()) {
        double xMin, yMin, xMax, yMax;
        shading->getBBox(&xMin, &yMin, &xMax, &yMax);
        setUnitPathRect(xMin, yMin, xMax, yMax);
        state->clip();
        state->saveClipPath(clipNonZero);
        state->clearPath();
    }
    state->setFillColorSpace(shading->getColorSpace()->copy());
    // The background's components are in the shading's colour space, so they are set after that
    // space.
    if (shading->getHasBackground()) {
        state->setFillColor(shading->getBackground());
    }
    sendCallback_didScanShadingFill(state, shading, shading->name);
    restoreStateStack(savedState);
}
