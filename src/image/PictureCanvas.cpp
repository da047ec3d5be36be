/*
 * Works out which pixels of a scaled page a picture needs, draws on a canvas of just those and
 * writes them as a PNG. The free functions and ClipBounds do the sizing without a canvas, so their
 * results can be passed to create or createBanded, one of which must succeed before anything is
 * drawn. Both record the geometry that toPixels turns into the canvas transform. A plain canvas is
 * drawn on directly, while a banded one is painted inside drawInBands, which moves each band into
 * packed rows. Finally save reads either the buffer or those rows.
 */
#include "image/PictureCanvas.h"

#include "agg_conv_curve.h"
#include "agg_conv_transform.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "foundation/PixelBuffer.h"
#include "image/ImageLimits.h"
#include "image/ImageSavers.h"
#include "image/internal/EncodedPngCache.h"
#include "image/internal/PngBands.h"
#include "image/internal/VertexBounds.h"
#include "image/internal/VisiblePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace jx_image {

bool scaledContextSize(JXSize contextSize, JXTransform scale, float* wp, float* hp, int* ws,
                       int* hs) {
    *wp = std::ceil(contextSize.width);
    *hp = std::ceil(contextSize.height);
    // The context is rounded up before scaling: 100.2 by 50 units at scale 2 become 101 by 50,
    // then 202 by 100 pixels.
    double w = std::ceil((double)*wp * scale.a + (double)*hp * scale.c);
    double h = std::ceil((double)*wp * scale.b + (double)*hp * scale.d);
    // The negated tests also refuse NaN, and a negative size from a flipping scale fails here too.
    // By then wp and hp are already written, but ws and hs are not.
    if (!(w >= 1) || !(h >= 1) || w > 1e6 || h > 1e6) {
        return false;
    }
    *ws = (int)w;
    *hs = (int)h;
    return true;
}

JXRect pixelRectOf(JXRect pageRect, JXTransform scale) {
    return JXRectIntegral(JXRectApplyAffineTransform(pageRect, scale));
}

bool partOfCanvas(JXRect r, int ws, int hs, int part[4]) {
    if (!(r.size.width > 0)) {
        return false;
    }
    // The casts drop fractions, so r should already be integral, as pixelRectOf returns it.
    long long left = (long long)r.origin.x, top = (long long)r.origin.y;
    long long right = (long long)(r.origin.x + r.size.width);
    long long bottom = (long long)(r.origin.y + r.size.height);
    if (left < 0 || top < 0 || left > ws || top > hs) {
        return false;
    }
    // On a 200 by 100 canvas, a rectangle at (10, 10) of 300 by 50 keeps x 10 to 200, giving the
    // part (10, 10, 190, 50).
    right = std::min<long long>(right, ws);
    bottom = std::min<long long>(bottom, hs);
    if (right <= left || bottom <= top) {
        return false;
    }
    part[0] = (int)left;
    part[1] = (int)top;
    part[2] = (int)(right - left);
    part[3] = (int)(bottom - top);
    return true;
}

void ClipBounds::add(agg::path_storage& p, const agg::trans_affine& m) {
    // Only the part within the box can narrow it: curves beyond it, which may be huge, are
    // not flattened.
    agg::path_storage visible;
    const jx_canvas::PixelBox box = {x1 - 2, y1 - 2, x2 + 2, y2 + 2};
    // Once the bounds are empty, or when visibleFillPath returns false, the whole path is measured
    // instead.
    agg::path_storage& shape =
        x1 <= x2 && y1 <= y2 && jx_canvas::visibleFillPath(p, m, box, visible) ? visible : p;
    agg::conv_curve<agg::path_storage> curve(shape);
    // Curves are flattened before they are mapped, so the flattening must be told how much m will
    // enlarge them.
    curve.approximation_scale(JXCanvas::curveApproximationScale(m));
    agg::trans_affine toPixels = m;
    agg::conv_transform<agg::conv_curve<agg::path_storage>> mapped(curve, toPixels);
    jx_canvas::intersectVertexBounds(mapped, x1, y1, x2, y2);
}

bool ClipBounds::addClipPaths(JXArray* clipPaths, const agg::trans_affine& m,
                              const JXTransform* extra) {
    bool applied = false;
    // The fill rule is ignored because only the box of the vertices counts here.
    forEachClipPath(clipPaths, extra, [&](agg::path_storage& p, bool) {
        add(p, m);
        applied = true;
    });
    return applied;
}

JXRect ClipBounds::box(JXTransform scale) const {
    // With bounds from x 15 to 46 at scale 2, the page box starts at 7.5, rounded to 8, and its
    // width 15.5 becomes 16.
    JXRect r = JXRect{{(float)x1, (float)y1}, {(float)(x2 - x1), (float)(y2 - y1)}};
    r = JXRectApplyAffineTransform(r, JXTransformInvert(scale));
    return JXRect{{std::round(r.origin.x), std::round(r.origin.y)},
                  {std::ceil(r.size.width), std::ceil(r.size.height)}};
}

PictureCanvas::~PictureCanvas() {
    // Neither create nor createBanded frees a buffer already held, so each object should be set up
    // only once.
    freeClearPixels(buf, bytes);
}

agg::trans_affine PictureCanvas::toPixels() const {
    agg::trans_affine m;
    // Premultiplying puts the scaling first and the shift last: at scale 2 with left 5, page x 10
    // maps to 20 and then to pixel 15.
    m.premultiply(agg::trans_affine_translation(-left, -top));
    m.premultiply(AGGMatrixFromJXTransform(scaling));
    return m;
}

void PictureCanvas::attachCanvas() {
    canvas.attach(buf, (unsigned)ws, (unsigned)hs, upward ? -4 * ws : 4 * ws);
    canvas.setTransformCTM(toPixels());
}

void PictureCanvas::place(int x, int y, int w, int h, bool bottomUp, JXTransform scale) {
    ws = w;
    hs = h;
    left = x;
    top = y;
    upward = bottomUp;
    scaling = scale;
}

bool PictureCanvas::create(int x, int y, int w, int h, bool bottomUp, JXTransform scale) {
    place(x, y, w, h, bottomUp, scale);
    bytes = imageBytes((size_t)w, (size_t)h, 4);
    buf = allocateClearPixels(bytes);
    if (!buf) {
        return false;
    }
    attachCanvas();
    return true;
}

bool PictureCanvas::createBanded(int x, int y, int w, int h, JXTransform scale,
                                 size_t bandBytes) {
    place(x, y, w, h, false, scale);
    banded = true;
    const size_t stride = 4 * (size_t)w;
    // At least one row is held, however wide the picture. A width of 1000 takes 4000 bytes a row,
    // so 1048576 band bytes give 262 rows. The width must not be zero.
    bandRows = (int)std::max<size_t>(1, std::min<size_t>(bandBytes / stride, (size_t)h));
    bytes = imageBytes((size_t)w, (size_t)bandRows, 4);
    buf = allocateClearPixels(bytes);
    if (!buf) {
        return false;
    }
    try {
        packed = std::make_unique<PackedRows>(ws, hs);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A stop request ends the loop early yet still returns true; save tests for the request again and
// compares the packed height with hs.
bool PictureCanvas::drawInBands(const std::function<void(int top, int bottom)>& draw) {
    if (!buf || !packed) {
        return false;
    }
    const size_t stride = 4 * (size_t)ws;
    bool ok = true;
    canvas.clearKeptEdges();
    for (int first = 0; ok && first < hs && !JXWorkStopRequested(); first += bandRows) {
        const int end = std::min(hs, first + bandRows);
        // The buffer still holds the previous band's pixels, which would otherwise show through.
        std::memset(buf, 0, (size_t)(end - first) * stride);
        // Every band starts from the canvas as create leaves it, as drawing the whole does.
        canvas.attachBand(buf, (unsigned)ws, (unsigned)hs, first, (unsigned)(end - first),
                          (int)stride);
        // The map is the same for every band, so draw uses whole-picture coordinates throughout.
        canvas.setTransformCTM(toPixels());
        draw(first, end);
        for (int y = first; ok && y < end; ++y) {
            ok = packed->add(buf + (size_t)(y - first) * stride);
        }
    }
    canvas.clearKeptEdges();
    if (!ok) {
        // Dropping the incomplete rows makes a later save return null.
        packed.reset();
    }
    return ok;
}

bool PictureCanvas::clipWith(JXArray* clipPaths, const JXTransform* extra) {
    bool applied = false;
    forEachClipPath(clipPaths, extra, [&](agg::path_storage& p, bool evenOdd) {
        // Without the reset, each clip would also contain the paths before it. For a banded
        // picture, clip inside draw, since every band starts afresh.
        canvas.resetPath();
        canvas.addPath(p);
        // A frame clipped by the even-odd rule shows its border, not its middle.
        canvas.clip(evenOdd ? JXCanvas::EvenOddRule : JXCanvas::NonZeroRule);
        applied = true;
    });
    return applied;
}

bool PictureCanvas::isBlank() const {
    if (!buf || banded) {
        // With no buffer there is nothing painted, so the answer is true even if create failed.
        return !buf;
    }
    const size_t pixels = (size_t)ws * (size_t)hs;
    for (size_t i = 0; i < pixels; ++i) {
        if (buf[4 * i + 3] != 0) {
            return false;
        }
    }
    return true;
}

void PictureCanvas::demultiply() {
    if (!buf || banded) {
        return;
    }
    // Each pixel is converted on its own, so the row direction does not matter. Call this once,
    // before save, as a second pass would divide the colours by alpha again.
    JXCanvas::Image whole(buf, (unsigned)ws, (unsigned)hs, 4 * ws);
    whole.demultiply();
}

JXString* PictureCanvas::save(JXString* path,
                              std::shared_ptr<const std::vector<unsigned char>>* kept,
                              bool smooth) {
    // A stop request throws the picture away unsaved.
    if (!path || !buf || JXWorkStopRequested()) {
        return nullptr;
    }
    if (banded) {
        // A partly drawn picture has fewer packed rows than hs and is not written.
        const bool saved = packed && packed->height() == hs &&
                           savePackedPngKeeping(path->UTF8String(), *packed, kept, smooth);
        return saved ? path : nullptr;
    }
    // Memory holds the upright picture either way: top-down rows for a top-down canvas, and
    // the highest canvas row first for a bottom-up one.
    agg::rendering_buffer whole(buf, (unsigned)ws, (unsigned)hs, 4 * ws);
    int saved = smooth ? saveSmoothPngKeeping(path->UTF8String(), whole, kept)
                       : savePngKeeping(path->UTF8String(), whole, kept);
    return saved ? path : nullptr;
}

} // namespace jx_image
