/*
 * Holds the canvas state that later drawing reads: target buffer, clip box, open rows, transform,
 * paints, line style and blending. Attaching comes first, since it puts most of these settings
 * back to defaults. Four base renderers look at one shared buffer and are kept on the same clip
 * box. Path vertices run from currentPath through curve flattening, then through stroking or
 * dashing where a line is drawn, and last through the transform, so a change of transform also
 * updates the flattening precision. A gradient takes in the transform in force when it is set, so
 * the transform has to be set before it.
 */
#include "image/JXCanvas.h"

#include "agg_trans_viewport.h"

#include <cmath>
#include <cstring>

namespace {

// One over the square root of 2. A scalar is measured along the diagonal (s, s), whose length is s
// times that root, and this factor brings it back to s.
const double kScalarFactor = 0.7071068;

// Maps the rasterizer's coverage through a precomputed 256-entry table.
struct TableGamma {
    // Borrowed, not copied: the table needs to live only as long as the gamma() call that reads
    // it.
    const agg::int8u* table;
    double operator()(double x) const {
        // Rounds to the nearest entry. The rasterizer asks for i / 255.0, and plain truncation
        // could land on i - 1 when the product comes out just below i.
        int i = int(x * 255.0 + 0.5);
        i = i < 0 ? 0 : (i > 255 ? 255 : i);
        return table[i] / 255.0;
    }
};

// Leaves coverage as it is, which is what master alpha 1 and gamma 1 amount to.
struct IdentityGamma {
    double operator()(double x) const { return x; }
};

} // namespace

// The views point at renderingBuffer, the renderers at the views, and the converters at
// currentPath and currentTransform. Attaching a buffer, adding to the path or changing the matrix
// therefore reaches them without rebuilding anything. It also ties the chain to this object's
// address. The stroke is outlined in user space and transformed afterwards, so line width grows
// with the matrix.
JXCanvas::JXCanvas()
    : pixelView(renderingBuffer), compositingPixelView(renderingBuffer, agg::comp_op_src_over),
      premultipliedPixelView(renderingBuffer),
      premultipliedCompositingPixelView(renderingBuffer, agg::comp_op_src_over),
      baseRenderer(pixelView), compositingBaseRenderer(compositingPixelView),
      premultipliedBaseRenderer(premultipliedPixelView),
      premultipliedCompositingBaseRenderer(premultipliedCompositingPixelView),
      solidRenderer(baseRenderer), compositingSolidRenderer(compositingBaseRenderer),
      clipBoxRect(0, 0, 0, 0), pathBlendMode(PlainAlphaBlend), storedImageBlendMode(BlendDst),
      storedImageBlendColor(0, 0, 0, 255), masterAlphaValue(1.0), antiAliasGammaValue(1.0),
      fillSolidColor(255, 255, 255, 255), strokeSolidColor(0, 0, 0, 255), lineCapStyle(RoundCap),
      lineJoinStyle(RoundJoin), fillPaintKind(0), strokePaintKind(0), fillGradientStart(0.0),
      strokeGradientStart(0.0), fillGradientEnd(100.0), strokeGradientEnd(100.0), textRotation(0.0),
      textAlignHorizontal(AlignLeft), textAlignVertical(AlignLeft), textHinting(false),
      currentFontHeight(0.0), currentFontAscent(0.0), currentFontDescent(0.0),
      currentFontCacheType(RasterFontCache), imageFilterKind(Bilinear),
      imageResampleKind(ResampleAlways), imageFilterTable(agg::image_filter_bilinear(), true),
      fillGradientSpan(fillGradientTransform), strokeGradientSpan(strokeGradientTransform),
      strokeWidth(1.0), evenOddFill(false), curveConverter(currentPath),
      pathTransformer(curveConverter, currentTransform), strokeConverter(curveConverter),
      strokeTransformer(strokeConverter, currentTransform), dashConverter(curveConverter),
      dashStrokeConverter(dashConverter),
      dashStrokeTransformer(dashStrokeConverter, currentTransform), dashPairCount(0),
      dashPeriod(0.0), clipBounds(0, 0, 0, 0), clipActive(false), glyphEngine(32),
      glyphCache(glyphEngine, 32), glyphMetrics(glyphEngine, 32) {
    // The radial setters without colours use the tables as they stand, so they start as an opaque
    // black ramp rather than unset memory.
    for (unsigned i = 0; i < 256; ++i) {
        fillGradientTable[i] = Color(0, 0, 0, 255);
        strokeGradientTable[i] = Color(0, 0, 0, 255);
    }
    pathRasterizer.gamma(IdentityGamma());
    clipRasterizer.gamma(IdentityGamma());
    strokeConverter.width(1.0);
    dashStrokeConverter.width(1.0);
    glyphEngine.flip_y(false);
}

JXCanvas::~JXCanvas() = default;

// Takes the whole buffer as the picture. The caller keeps the memory alive for as long as the
// canvas draws on it.
void JXCanvas::attach(unsigned char* buf, unsigned width, unsigned height, int stride) {
    renderingBuffer.attach(buf, width, height, stride);
    attachSettings(width, height);
}

// The settings are made for the whole picture, not the band, so coordinates and clipping match a
// picture drawn whole. With first = 200 and held = 100, only rows 200 to 299 are painted.
void JXCanvas::attachBand(unsigned char* buf, unsigned width, unsigned height, int first,
                          unsigned held, int stride) {
    renderingBuffer.attachBand(buf, width, height, first, held, stride);
    attachSettings(width, height);
    // Each band starts without a clip, as a new canvas does: the last band's region is
    // forgotten.
    clipRasterizer.reset();
    // An empty store means "no clip" only while clipActive is false; with the flag set it would
    // block all drawing. The two are therefore reset together.
    clipCoverage().prepare();
    clipActive = false;
    // Comes last because attachSettings lifts any row limit and reopens the clip boxes.
    limitRows(first, first + int(held));
}

// Shared by both ways of attaching. The dash pattern, fill rule, current path and image blend
// settings are not touched and carry over from the last buffer.
void JXCanvas::attachSettings(unsigned width, unsigned height) {
    // Cleared before setClipBox below, which would otherwise apply the previous buffer's row limit
    // to the new one.
    rowsLimited = false;
    baseRenderer.reset_clipping(true);
    compositingBaseRenderer.reset_clipping(true);
    premultipliedBaseRenderer.reset_clipping(true);
    premultipliedCompositingBaseRenderer.reset_clipping(true);
    resetTransformCTM();
    setLineWidth(1.0);
    fillSolidColor = Color(255, 255, 255, 255);
    strokeSolidColor = Color(0, 0, 0, 255);
    fillPaintKind = 0;
    strokePaintKind = 0;
    textAlignHorizontal = AlignLeft;
    textAlignVertical = AlignLeft;
    setClipBox(0, 0, width, height);
    setLineCap(RoundCap);
    setLineJoin(RoundJoin);
    glyphEngine.flip_y(false);
    setImageFilter(Bilinear);
    // Differs from the constructor, which starts with ResampleAlways: once a buffer is attached,
    // resampling is off until setImageResample.
    imageResampleKind = NoResample;
    setBlendMode(PlainAlphaBlend);
    masterAlphaValue = 1.0;
    antiAliasGammaValue = 1.0;
    // The rasterizer keeps its own gamma table, so resetting the two values above would not by
    // itself undo an earlier master alpha or gamma.
    pathRasterizer.gamma(IdentityGamma());
    clipBounds = Rect(0, 0, width, height);
}

// The canvas draws into the image's own pixels. Passing buf() with the signed stride keeps a
// bottom-up image bottom-up.
void JXCanvas::attach(Image& img) {
    attach(img.renBuf.buf(), img.renBuf.width(), img.renBuf.height(), img.renBuf.stride());
}

// Overwrites every held row without blending and ignores the clip box, the open rows and the clip
// region. Rows are counted in picture numbers, so a band starts at firstRow(), not 0.
void JXCanvas::clearAll(Color c) {
    const unsigned w = renderingBuffer.width();
    const int first = renderingBuffer.firstRow();
    for (int y = first; y < first + int(renderingBuffer.heldRows()); ++y) {
        agg::int8u* row = renderingBuffer.row_ptr(y);
        for (unsigned x = 0; x < w; ++x) {
            row[4 * x] = c.r;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.b;
            row[4 * x + 3] = c.a;
        }
    }
}

void JXCanvas::clearAll(unsigned r, unsigned g, unsigned b, unsigned a) {
    // Keeps only the low byte of each channel: 256 becomes 0 and 300 becomes 44, with no clamping
    // to 255.
    clearAll(Color(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF));
}

// Overwrites without blending, like clearAll, but only inside the renderers' box, which already
// takes in the row limit. The anti-aliased clip region is not consulted.
void JXCanvas::clearClipBox(Color c) {
    if (renderingBuffer.width() == 0 || renderingBuffer.height() == 0) {
        return;
    }
    agg::rect_i box = baseRenderer.clip_box();
    const int first = renderingBuffer.firstRow();
    // Cuts the box to rows that are really in memory. An empty box stays inverted after the cut,
    // so clip() returns false and nothing is written.
    if (!box.clip(agg::rect_i(0, first, int(renderingBuffer.width()) - 1,
                              first + int(renderingBuffer.heldRows()) - 1))) {
        return;
    }
    for (int y = box.y1; y <= box.y2; ++y) {
        agg::int8u* row = renderingBuffer.row_ptr(y);
        for (int x = box.x1; x <= box.x2; ++x) {
            row[4 * x] = c.r;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.b;
            row[4 * x + 3] = c.a;
        }
    }
}

void JXCanvas::clearClipBox(unsigned r, unsigned g, unsigned b, unsigned a) {
    clearClipBox(Color(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF));
}

void JXCanvas::setClipBox(double x1, double y1, double x2, double y2) {
    clipBoxRect = Rect(x1, y1, x2, y2);
    // The renderers take whole pixels with both ends included, so a box from 10 to 20 opens 11
    // columns. AGG cuts the box to the picture, which makes passing the full width harmless.
    const int ix1 = int(x1), iy1 = int(y1), ix2 = int(x2), iy2 = int(y2);
    baseRenderer.clip_box(ix1, iy1, ix2, iy2);
    compositingBaseRenderer.clip_box(ix1, iy1, ix2, iy2);
    premultipliedBaseRenderer.clip_box(ix1, iy1, ix2, iy2);
    premultipliedCompositingBaseRenderer.clip_box(ix1, iy1, ix2, iy2);
    // Drops cells gathered under the old box before the rasterizer gets the new one, here in
    // unrounded coordinates.
    pathRasterizer.reset();
    pathRasterizer.clip_box(x1, y1, x2, y2);
    // Clip coverage outside the buffer can never show.
    clipRasterizer.clip_box(0, 0, renderingBuffer.width(), renderingBuffer.height());
    // The clip_box calls above replaced the narrowed boxes, so the row limit has to be put back.
    applyRowLimit();
}

// Works on top of the current clip box, and the boxes are only narrowed. To open rows that an
// earlier limit closed, set the clip box again or attach after which the limit is given anew.
void JXCanvas::limitRows(int top, int bottom) {
    rowsLimited = true;
    openTop = top;
    openBottom = bottom;
    applyRowLimit();
    // Bands go down the picture: edges that end above these rows are not needed again.
    for (auto it = keptEdges.begin(); it != keptEdges.end();) {
        if (it->second.lowest < top - 1) {
            // The running total has to fall with each erased entry, and before the erase, which
            // destroys the edges being counted.
            keptEdgeCount -= it->second.edges.size();
            it = keptEdges.erase(it);
        } else {
            ++it;
        }
    }
}

// Intersects each renderer's box with the open rows; bottom is exclusive, the box inclusive. Rows
// [40, 60) and a box over rows 0 to 49 leave 40 to 49. A box over rows 0 to 30 would give the
// inverted 40 to 30 and is emptied instead.
void JXCanvas::applyRowLimit() {
    if (!rowsLimited) {
        return;
    }
    auto limit = [this](auto& renderer) {
        agg::rect_i box = renderer.clip_box();
        box.y1 = std::max(box.y1, openTop);
        box.y2 = std::min(box.y2, openBottom - 1);
        if (box.x1 > box.x2 || box.y1 > box.y2) {
            // clip_box would turn an inverted box round; one off the buffer leaves it empty.
            renderer.clip_box(-2, -2, -1, -1);
        } else {
            renderer.clip_box(box.x1, box.y1, box.x2, box.y2);
        }
    };
    limit(baseRenderer);
    limit(compositingBaseRenderer);
    limit(premultipliedBaseRenderer);
    limit(premultipliedCompositingBaseRenderer);
}

// ---- Blending, alpha, gamma ------------------------------------------------------------------

void JXCanvas::setBlendMode(BlendMode m) {
    // Drawing picks its renderer by this value: fillPathShaded uses the compositing one only when
    // the mode is not PlainAlphaBlend. Both compositing views get the operator so that straight
    // and premultiplied drawing agree.
    pathBlendMode = m;
    compositingPixelView.comp_op(unsigned(m));
    premultipliedCompositingPixelView.comp_op(unsigned(m));
}

// Works through the coverage table, not the colours, so it fades what pathRasterizer produces,
// whatever the paint.
void JXCanvas::setMasterAlpha(double a) {
    masterAlphaValue = a;
    updateRasterizerGamma();
}

void JXCanvas::setAntiAliasGamma(double g) {
    antiAliasGammaValue = g;
    updateRasterizerGamma();
}

// Folds gamma and master alpha into one table of coverage. With alpha 0.5 and gamma 1, full
// coverage 255 becomes floor(127.5 + 0.5) = 128, and values above 1 stop at 255.
void JXCanvas::updateRasterizerGamma() {
    agg::int8u table[256];
    for (int i = 0; i < 256; ++i) {
        const double v = masterAlphaValue * std::pow(i / 255.0, antiAliasGammaValue);
        table[i] = v > 1.0 ? 255 : agg::int8u(std::floor(v * 255.0 + 0.5));
    }
    // gamma() evaluates the functor at once and stores the results, so the local table may go out
    // of scope afterwards.
    pathRasterizer.gamma(TableGamma{table});
}

// The flag is kept besides the rasterizer's own rule because fillPathShaded sets the rule again
// from it before each fill.
void JXCanvas::setFillEvenOdd(bool evenOdd) {
    evenOddFill = evenOdd;
    pathRasterizer.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
}

// ---- Coordinates
// ---------------------------------------------------------------------------------

void JXCanvas::worldToScreen(double& x, double& y) const {
    currentTransform.transform(&x, &y);
}

void JXCanvas::screenToWorld(double& x, double& y) const {
    // Needs an invertible matrix. AGG divides by the determinant, so a zero scale gives non-finite
    // coordinates.
    currentTransform.inverse_transform(&x, &y);
}

// Gives an average scale, exact for uniform scaling and rotation. Scaling by 2 sends 10 to the
// diagonal (20, 20), length 28.28, and so to 20. With scales 3 and 1 a length of 1 becomes about
// 2.24. Translation cancels in the difference, and the result is not negative.
double JXCanvas::worldToScreen(double scalar) const {
    double x1 = 0, y1 = 0, x2 = scalar, y2 = scalar;
    worldToScreen(x1, y1);
    worldToScreen(x2, y2);
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kScalarFactor;
}

double JXCanvas::screenToWorld(double scalar) const {
    double x1 = 0, y1 = 0, x2 = scalar, y2 = scalar;
    screenToWorld(x1, y1);
    screenToWorld(x2, y2);
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kScalarFactor;
}

// Moves a user-space point to the centre of the pixel it falls in: a screen x of 12.3 becomes
// 12.5. It goes through the inverse matrix, so the matrix must be invertible.
void JXCanvas::alignPoint(double& x, double& y) const {
    worldToScreen(x, y);
    x = std::floor(x) + 0.5;
    y = std::floor(y) + 0.5;
    screenToWorld(x, y);
}

bool JXCanvas::inBox(double worldX, double worldY) const {
    worldToScreen(worldX, worldY);
    // The box is already narrowed by limitRows, so a point in the picture but outside the open
    // rows gives false.
    return baseRenderer.inbox(int(worldX), int(worldY));
}

// ---- CTM
// -----------------------------------------------------------------------------------------

double JXCanvas::curveApproximationScale(const agg::trans_affine& m) {
    double x1 = 0, y1 = 0, x2 = 1.0, y2 = 1.0;
    m.transform(&x1, &y1);
    m.transform(&x2, &y2);
    // Twice the average scale, so the identity gives 2. Larger values make AGG split curves into
    // shorter pieces.
    return 2.0 * std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1)) * kScalarFactor;
}

// Must follow every change of currentTransform. Curves are flattened and round joins built before
// the matrix applies, so a stale scale would show as corners when enlarged.
void JXCanvas::updateApproximationScale() {
    const double s = curveApproximationScale(currentTransform);
    curveConverter.approximation_scale(s);
    strokeConverter.approximation_scale(s);
    dashStrokeConverter.approximation_scale(s);
}

void JXCanvas::resetTransformCTM() {
    currentTransform.reset();
    updateApproximationScale();
}

void JXCanvas::setTransformCTM(const Matrix& m) {
    // AGG's constructor takes shy before shx; swapping them would turn rotations the other way.
    currentTransform = agg::trans_affine(m.sx, m.shy, m.shx, m.sy, m.tx, m.ty);
    updateApproximationScale();
}

void JXCanvas::setTransformCTM(const agg::trans_affine& m) {
    currentTransform = m;
    updateApproximationScale();
}

JXCanvas::Matrix JXCanvas::matrixCTM() const {
    Matrix m;
    m.sx = currentTransform.sx;
    m.shy = currentTransform.shy;
    m.shx = currentTransform.shx;
    m.sy = currentTransform.sy;
    m.tx = currentTransform.tx;
    m.ty = currentTransform.ty;
    return m;
}

void JXCanvas::concatTransformCTM(const agg::trans_affine& m) {
    // Premultiplying makes m act on points first. After translating by (10, 0) and then scaling by
    // 2, the point (1, 1) goes to (2, 2) and then to (12, 2).
    currentTransform.premultiply(m);
    updateApproximationScale();
}

void JXCanvas::concatTransformCTM(const Matrix& m) {
    concatTransformCTM(agg::trans_affine(m.sx, m.shy, m.shx, m.sy, m.tx, m.ty));
}

void JXCanvas::rotateTransformCTM(double angle) {
    // The angle is in radians, as AGG's rotation expects.
    concatTransformCTM(agg::trans_affine_rotation(angle));
}

void JXCanvas::scaleTransformCTM(double sx, double sy) {
    concatTransformCTM(agg::trans_affine_scaling(sx, sy));
}

void JXCanvas::translateTransformCTM(double tx, double ty) {
    concatTransformCTM(agg::trans_affine_translation(tx, ty));
}

void JXCanvas::skewTransformCTM(double ax, double ay) {
    concatTransformCTM(agg::trans_affine_skewing(ax, ay));
}

void JXCanvas::parallelogramTransformCTM(double x1, double y1, double x2, double y2,
                                         const double* para) {
    // para holds three corners as six doubles, the images of (x1, y1), (x2, y1) and (x2, y2); the
    // fourth corner follows from them. A rectangle without width or height cannot be mapped.
    concatTransformCTM(agg::trans_affine(x1, y1, x2, y2, para));
}

void JXCanvas::setViewport(double wx1, double wy1, double wx2, double wy2, double sx1, double sy1,
                           double sx2, double sy2, ViewportOption opt) {
    // Indexed by ViewportOption: the share of the spare room put before the picture in x and y.
    // Row 0 only fills the place of StretchToFit. Fitting a 100 x 100 world into 200 x 100 with
    // XMidYMid keeps scale 1 and shifts x by 0.5 * 100 = 50.
    static const double kAlign[10][2] = {{0, 0},     {0, 0},   {0.5, 0}, {1, 0},   {0, 0.5},
                                         {0.5, 0.5}, {1, 0.5}, {0, 1},   {0.5, 1}, {1, 1}};
    agg::trans_viewport vp;
    const unsigned o = unsigned(opt);
    // The unsigned cast sends negative values, like those above 9, to stretching, so the table is
    // never read out of range.
    if (o >= 1 && o <= 9) {
        vp.preserve_aspect_ratio(kAlign[o][0], kAlign[o][1], agg::aspect_ratio_meet);
    } else {
        vp.preserve_aspect_ratio(0.0, 0.0, agg::aspect_ratio_stretch);
    }
    vp.world_viewport(wx1, wy1, wx2, wy2);
    vp.device_viewport(sx1, sy1, sx2, sy2);
    concatTransformCTM(vp.to_affine());
}

// ---- Paint and lines ---------------------------------------------------------------------------

void JXCanvas::setFillColor(Color c) {
    fillSolidColor = c;
    // Paint kinds are 0 solid, 1 linear gradient, 2 radial gradient and 3 pattern. The last setter
    // called for a side decides.
    fillPaintKind = 0;
}

void JXCanvas::setFillColor(unsigned r, unsigned g, unsigned b, unsigned a) {
    setFillColor(Color(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF));
}

void JXCanvas::setStrokeColor(Color c) {
    strokeSolidColor = c;
    strokePaintKind = 0;
}

void JXCanvas::setStrokeColor(unsigned r, unsigned g, unsigned b, unsigned a) {
    setStrokeColor(Color(r & 0xFF, g & 0xFF, b & 0xFF, a & 0xFF));
}

// profile is the share of the table the ramp takes, centred on entry 128. At 1.0 it runs from
// entry 1 to 255; at 0.5 from 65 to 191; at 0 the colours change abruptly after entry 128.
void JXCanvas::makeGradientTable(GradientArray& table, Color c1, Color c2, double profile) {
    // A profile outside 0..1 would push the ramp beyond the table.
    if (!(profile >= 0.0)) {
        profile = 0.0;
    } else if (profile > 1.0) {
        profile = 1.0;
    }
    const int d = int(profile * 127.0);
    const int start = 128 - d;
    int end = 128 + d;
    // Profile 0 gives start = end = 128; one entry of width keeps the division below finite.
    if (end <= start) {
        end = start + 1;
    }
    const double k = 1.0 / double(end - start);
    for (int i = 0; i < 256; ++i) {
        if (i < start) {
            table[i] = c1;
        } else if (i < end) {
            table[i] = c1.gradient(c2, (i - start) * k);
        } else {
            table[i] = c2;
        }
    }
}

// The middle colour stands at both entry 127 and entry 128, so the two halves meet without a jump
// and both end colours are reached exactly.
void JXCanvas::makeGradientTable3(GradientArray& table, Color c1, Color c2, Color c3) {
    for (int i = 0; i < 128; ++i) {
        table[i] = c1.gradient(c2, i / 127.0);
    }
    for (int i = 128; i < 256; ++i) {
        table[i] = c2.gradient(c3, (i - 128) / 127.0);
    }
}

// Builds the map from gradient space, with the axis along x from 0, to device pixels, and inverts
// it, since spans ask which gradient position a pixel has. For an axis from (10, 0) to (110, 0)
// under the identity, pixel x = 60 maps to 50, halfway along.
void JXCanvas::linearGradient(bool fill, double x1, double y1, double x2, double y2, Color c1,
                              Color c2, double profile) {
    agg::trans_affine& m = fill ? fillGradientTransform : strokeGradientTransform;
    makeGradientTable(fill ? fillGradientTable : strokeGradientTable, c1, c2, profile);
    const double angle = std::atan2(y2 - y1, x2 - x1);
    m.reset();
    m *= agg::trans_affine_rotation(angle);
    m *= agg::trans_affine_translation(x1, y1);
    m *= currentTransform;
    m.invert();
    const double len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (fill) {
        fillGradientStart = 0.0;
        fillGradientEnd = len;
        fillSolidColor = Color(0, 0, 0, 255);
        fillPaintKind = 1;
    } else {
        strokeGradientStart = 0.0;
        strokeGradientEnd = len;
        strokeSolidColor = Color(0, 0, 0, 255);
        strokePaintKind = 1;
    }
    // Comes last: it reads the finished table and matrix, and may replace the end, the colour
    // table or the paint kind set above.
    fitLinearGradient(fill, len);
}

// Four corners are enough, because an affine map keeps every pixel between the images of the
// corners. The extra pixel in width and height leaves a margin.
bool JXCanvas::sourceMappingFits(const agg::trans_affine& deviceToSource, double limit) const {
    const double w = renderingBuffer.width() + 1.0, h = renderingBuffer.height() + 1.0;
    const double xs[4] = {0.0, w, 0.0, w}, ys[4] = {0.0, 0.0, h, h};
    for (int k = 0; k < 4; ++k) {
        double x = xs[k], y = ys[k];
        deviceToSource.transform(&x, &y);
        if (!(std::fabs(x) < limit && std::fabs(y) < limit)) {
            return false; // also for NaN
        }
    }
    return true;
}

namespace {

// Gradient coordinates times 16 (subpixels) times 256 (table entries) must fit in int.
const double kMaxGradientCoord = 131072.0;

} // namespace

// Finds the stretch [a, b] of the axis the canvas sees and spreads the table over it. On an axis
// 1,000,000 long, seen from 400,000 to 400,100 and at most 50 across, the scale is 65536 / 100 =
// 655.36 and the new length 65536.
void JXCanvas::fitLinearGradient(bool fill, double length) {
    agg::trans_affine& m = fill ? fillGradientTransform : strokeGradientTransform;
    // The span holds the axis length in int too.
    if (sourceMappingFits(m, kMaxGradientCoord) && length < kMaxGradientCoord) {
        return;
    }
    GradientArray& table = fill ? fillGradientTable : strokeGradientTable;
    // The canvas's extent along the axis (x) and across it (y).
    const double w = renderingBuffer.width() + 1.0, h = renderingBuffer.height() + 1.0;
    const double xs[4] = {0.0, w, 0.0, w}, ys[4] = {0.0, 0.0, h, h};
    double gx0 = 0.0, gx1 = 0.0, gy = 0.0;
    bool finite = true;
    for (int k = 0; k < 4; ++k) {
        double x = xs[k], y = ys[k];
        m.transform(&x, &y);
        // Minimum and maximum are unreliable once a NaN takes part, so finiteness is tracked apart
        // and checked before a or b is trusted.
        finite = finite && std::isfinite(x) && std::isfinite(y);
        gx0 = k == 0 ? x : std::min(gx0, x);
        gx1 = k == 0 ? x : std::max(gx1, x);
        gy = std::max(gy, std::fabs(y));
    }
    // Table entry for a distance along the axis. The end itself gives 256 and is held to 255; a
    // zero length gives entry 0 instead of a division by zero.
    auto entry = [&](double t) {
        const double i = length > 0.0 ? std::floor(t / length * 256.0) : 0.0;
        return int(i < 0.0 ? 0.0 : i > 255.0 ? 255.0 : i);
    };
    // Clamped to the axis, so a canvas wholly before or beyond it gets a = b and ends up with the
    // solid end colour.
    const double a = std::max(0.0, std::min(gx0, length));
    const double b = std::max(0.0, std::min(gx1, length));
    // Measured from a, because a becomes the new origin below. The position across the axis counts
    // too, as it goes through the same integer arithmetic.
    const double extent = std::max(std::max(std::fabs(gx0 - a), std::fabs(gx1 - a)), gy);
    Color& solid = fill ? fillSolidColor : strokeSolidColor;
    int& kind = fill ? fillPaintKind : strokePaintKind;
    // Aims at half the limit, which leaves room to spare. The last condition below asks that the
    // visible part still be at least one of the 16 subpixel steps long.
    const double scale = extent > 0.0 ? (kMaxGradientCoord / 2) / extent : 0.0;
    if (!finite || !(length > 0.0) || !((b - a) * scale * 16.0 >= 1.0)) {
        // The canvas sees one colour of the ramp (or the mapping is degenerate).
        solid = table[entry(finite ? a : 0.0)];
        kind = 0;
        return;
    }
    // A separate array, since the entries read differ from the one being written and would
    // otherwise already be overwritten.
    GradientArray part;
    for (int i = 0; i < 256; ++i) {
        // Samples the middle of each of the 256 equal parts of [a, b].
        part[i] = table[entry(a + (b - a) * (i + 0.5) / 256.0)];
    }
    for (int i = 0; i < 256; ++i) {
        table[i] = part[i];
    }
    // The matrix maps device to gradient space, so these steps act after it: first a moves to 0,
    // then the axis is stretched. The gradient start can stay 0.
    m *= agg::trans_affine_translation(-a, 0.0);
    m *= agg::trans_affine_scaling(scale);
    if (fill) {
        fillGradientEnd = (b - a) * scale;
    } else {
        strokeGradientEnd = (b - a) * scale;
    }
}

void JXCanvas::setFillColorLinearGradient(double x1, double y1, double x2, double y2, Color c1,
                                          Color c2, double profile) {
    linearGradient(true, x1, y1, x2, y2, c1, c2, profile);
}

void JXCanvas::setStrokeColorLinearGradient(double x1, double y1, double x2, double y2, Color c1,
                                            Color c2, double profile) {
    linearGradient(false, x1, y1, x2, y2, c1, c2, profile);
}

// The inverted matrix puts the centre at the origin of gradient space. The colour table is left
// alone, so the callers fill it.
void JXCanvas::radialGeometry(bool fill, double x, double y, double r) {
    agg::trans_affine& m = fill ? fillGradientTransform : strokeGradientTransform;
    const double d2 = worldToScreen(r);
    m = agg::trans_affine_translation(x, y);
    m *= currentTransform;
    m.invert();
    if (fill) {
        fillGradientStart = 0.0;
        fillGradientEnd = d2;
        fillPaintKind = 2;
    } else {
        strokeGradientStart = 0.0;
        strokeGradientEnd = d2;
        strokePaintKind = 2;
    }
}

void JXCanvas::setFillColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                          double profile) {
    makeGradientTable(fillGradientTable, c1, c2, profile);
    radialGeometry(true, x, y, r);
    fillSolidColor = Color(0, 0, 0, 255);
}

void JXCanvas::setFillColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                          Color c3) {
    makeGradientTable3(fillGradientTable, c1, c2, c3);
    radialGeometry(true, x, y, r);
    fillSolidColor = Color(0, 0, 0, 255);
}

// Places a new circle but keeps the colours the fill table already holds, whichever gradient put
// them there.
void JXCanvas::setFillColorRadialGradient(double x, double y, double r) {
    radialGeometry(true, x, y, r);
}

void JXCanvas::setStrokeColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                            double profile) {
    makeGradientTable(strokeGradientTable, c1, c2, profile);
    radialGeometry(false, x, y, r);
    strokeSolidColor = Color(0, 0, 0, 255);
}

void JXCanvas::setStrokeColorRadialGradient(double x, double y, double r, Color c1, Color c2,
                                            Color c3) {
    makeGradientTable3(strokeGradientTable, c1, c2, c3);
    radialGeometry(false, x, y, r);
    strokeSolidColor = Color(0, 0, 0, 255);
}

void JXCanvas::setStrokeColorRadialGradient(double x, double y, double r) {
    radialGeometry(false, x, y, r);
}

void JXCanvas::setFillColorPattern(const Pattern& p) {
    // Copies the record but not the tile's pixels, which must stay alive while this paint is drawn
    // with.
    fillPatternPaint = p;
    fillPaintKind = 3;
}

void JXCanvas::setStrokeColorPattern(const Pattern& p) {
    strokePatternPaint = p;
    strokePaintKind = 3;
}

// Both converters get each line setting, because plain and dashed strokes run through different
// ones and should look alike. The width is in user units.
void JXCanvas::setLineWidth(double w) {
    strokeWidth = w;
    strokeConverter.width(w);
    dashStrokeConverter.width(w);
}

void JXCanvas::setLineCap(LineCap cap) {
    lineCapStyle = cap;
    // The cast relies on LineCap having the same numbers as AGG's line_cap_e; the same holds for
    // LineJoin below.
    strokeConverter.line_cap(agg::line_cap_e(cap));
    dashStrokeConverter.line_cap(agg::line_cap_e(cap));
}

void JXCanvas::setLineJoin(LineJoin join) {
    lineJoinStyle = join;
    strokeConverter.line_join(agg::line_join_e(join));
    dashStrokeConverter.line_join(agg::line_join_e(join));
}

void JXCanvas::addLineDash(double dash, double gap) {
    if (dashPairCount >= 16) {
        return;
    }
    dashConverter.add_dash(dash, gap);
    ++dashPairCount;
    const bool drawable = std::isfinite(dash) && std::isfinite(gap) && dash >= 0 && gap >= 0;
    // One bad pair makes the period NaN, and later good pairs cannot repair it, since NaN plus a
    // number stays NaN; only removing all dashes does. Pairs 5, 3 and 2, 1 give 11.
    dashPeriod = drawable ? dashPeriod + dash + gap : NAN;
}

void JXCanvas::setLineDash(double dash, double gap) {
    // Adding alone would append to the old pattern, so the count, the period and the converter's
    // list are emptied first.
    removeAllLineDashes();
    addLineDash(dash, gap);
}

void JXCanvas::removeAllLineDashes() {
    dashConverter.remove_all_dashes();
    dashPairCount = 0;
    dashPeriod = 0.0;
}
