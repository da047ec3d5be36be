// AGG glue shared by the canvas's rendering files.
#ifndef JX_IMAGE_INTERNAL_JXCANVASRENDERER_H
#define JX_IMAGE_INTERNAL_JXCANVASRENDERER_H

#include "agg_image_accessors.h"
#include "agg_pixfmt_rgb.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_boolean_algebra.h"
#include "agg_span_image_filter_rgb.h"
#include "agg_span_image_filter_rgba.h"
#include "foundation/JXWorkStop.h"
#include "image/JXCanvas.h"

#include <cmath>
#include <type_traits>

// Farthest source coordinate (image or tile pixels) that a span's interpolator may reach: it
// holds them in int at 1/256 pixel.
const double kMaxSpanSourceCoord = 4194304.0;

// The scanlines of a source that end early when a stop is asked: sampling a large picture
// onto a large canvas takes seconds, and a stopped run throws the canvas away.
template <class Source> class JXStoppingScanlines {
public:
    explicit JXStoppingScanlines(Source& source) : source(source) {}
    bool rewind_scanlines() { return source.rewind_scanlines(); }
    int min_x() const { return source.min_x(); }
    int max_x() const { return source.max_x(); }
    template <class Scanline> bool sweep_scanline(Scanline& sl) {
        if ((++swept & 15) == 0 && JXWorkStopRequested())
            return false;
        return source.sweep_scanline(sl);
    }

private:
    Source& source;
    unsigned swept = 0;
};

// Rendering templates that need the canvas's private state.
class JXCanvasRenderer {
public:
    typedef agg::pixfmt_rgba32 ImageSourceFormat;
    typedef agg::image_accessor_clone<ImageSourceFormat> ImageSource;
    typedef agg::span_interpolator_linear<> ImageInterpolator;

    // Samples the image for the scanlines of src with the canvas's filter and resampling choice.
    template <class Base, class ScanlineSource>
    static void renderImage(JXCanvas& canvas, const JXCanvas::Image& img, Base& base,
                            ImageInterpolator& interpolator, ScanlineSource& scanlines,
                            const agg::trans_affine& imageMatrix) {
        JXStoppingScanlines<ScanlineSource> src(scanlines);
        agg::rendering_buffer rb(img.renBuf);
        ImageSourceFormat pf(rb);
        ImageSource source(pf);
        agg::scanline_u8& sl = canvas.scanlineBuffer;
        JXCanvas::SpanAllocator& alloc = canvas.spanAllocator;
        double sx = 1.0, sy = 1.0;
        sx = std::sqrt(imageMatrix.sx * imageMatrix.sx + imageMatrix.shx * imageMatrix.shx);
        sy = std::sqrt(imageMatrix.shy * imageMatrix.shy + imageMatrix.sy * imageMatrix.sy);
        const bool resample =
            canvas.imageResampleKind == JXCanvas::ResampleAlways ||
            (canvas.imageResampleKind == JXCanvas::ResampleOnZoomOut && (sx > 1.125 || sy > 1.125));
        if (canvas.imageFilterKind == JXCanvas::NoFilter) {
            agg::span_image_filter_rgba_nn<ImageSource, ImageInterpolator> sg(source, interpolator);
            agg::render_scanlines_aa(src, sl, base, alloc, sg);
        } else if (resample) {
            agg::span_image_resample_rgba_affine<ImageSource> sg(source, interpolator,
                                                                 canvas.imageFilterTable);
            agg::render_scanlines_aa(src, sl, base, alloc, sg);
        } else if (canvas.imageFilterKind == JXCanvas::Bilinear) {
            agg::span_image_filter_rgba_bilinear<ImageSource, ImageInterpolator> sg(source,
                                                                                    interpolator);
            agg::render_scanlines_aa(src, sl, base, alloc, sg);
        } else if (canvas.imageFilterTable.diameter() == 2) {
            agg::span_image_filter_rgba_2x2<ImageSource, ImageInterpolator> sg(
                source, interpolator, canvas.imageFilterTable);
            agg::render_scanlines_aa(src, sl, base, alloc, sg);
        } else {
            agg::span_image_filter_rgba<ImageSource, ImageInterpolator> sg(source, interpolator,
                                                                           canvas.imageFilterTable);
            agg::render_scanlines_aa(src, sl, base, alloc, sg);
        }
    }

    // Renders a glyph coverage with the fill paint (gradients through their span, any other
    // paint with the solid fill colour).
    template <class Base, class Solid, class ScanlineAdaptor, class Scanline>
    static void renderText(JXCanvas& canvas, Base& base, Solid& solid, ScanlineAdaptor& sa,
                           Scanline& sl) {
        if (canvas.fillPaintKind == 1 || canvas.fillPaintKind == 2) {
            canvas.renderPaintOn(sa, sl, base, true);
        } else {
            solid.color(canvas.fillSolidColor);
            agg::render_scanlines(sa, sl, solid);
        }
    }
};

template <class Source, class Scanline, class Base>
void JXCanvas::renderPaintOn(Source& src, Scanline& sl, Base& base, bool fill) {
    const int kind = fill ? fillPaintKind : strokePaintKind;
    if (kind == 1 || kind == 2) {
        Interpolator& inter = fill ? fillGradientSpan : strokeGradientSpan;
        GradientArray& table = fill ? fillGradientTable : strokeGradientTable;
        const double d1 = fill ? fillGradientStart : strokeGradientStart;
        const double d2 = fill ? fillGradientEnd : strokeGradientEnd;
        if (kind == 1) {
            agg::span_gradient<Color, Interpolator, agg::gradient_linear, GradientArray> sg(
                inter, linearGradientShape, table, d1, d2);
            agg::render_scanlines_aa(src, sl, base, spanAllocator, sg);
        } else {
            agg::span_gradient<Color, Interpolator, agg::gradient_circle, GradientArray> sg(
                inter, radialGradientShape, table, d1, d2);
            agg::render_scanlines_aa(src, sl, base, spanAllocator, sg);
        }
        return;
    }
    if (kind == 3) {
        Pattern& p = fill ? fillPatternPaint : strokePatternPaint;
        if (p.tile.width() == 0 || p.tile.height() == 0 || p.tile.buf() == nullptr) {
            return;
        }
        agg::trans_affine m = p.matrix;
        m *= currentTransform;
        m.invert();
        // The tile repeats every width and height: whole periods are taken off so that the
        // canvas maps near the tile's origin, and a tile too small to reach the integer span
        // coordinates (a cell far below a pixel) is not painted.
        double cx = renderingBuffer.width() / 2.0, cy = renderingBuffer.height() / 2.0;
        m.transform(&cx, &cy);
        const double tw = p.tile.width(), th = p.tile.height();
        if (std::isfinite(cx) && std::isfinite(cy)) {
            m *=
                agg::trans_affine_translation(-std::floor(cx / tw) * tw, -std::floor(cy / th) * th);
        }
        if (!sourceMappingFits(m, kMaxSpanSourceCoord)) {
            return;
        }
        Interpolator inter(m);
        agg::image_filter_lut hanning(agg::image_filter_hanning(), true);
        agg::rendering_buffer rb(p.tile);
        if (p.translucent) {
            typedef agg::image_accessor_wrap<agg::pixfmt_rgba32, agg::wrap_mode_repeat_auto_pow2,
                                             agg::wrap_mode_repeat_auto_pow2>
                PatternSource;
            agg::pixfmt_rgba32 pf(rb);
            PatternSource source(pf);
            // Bilinear: the filters with a kernel take the colours as premultiplied and clamp
            // them to the alpha, which darkens a straight colour's edges.
            agg::span_image_filter_rgba_bilinear<PatternSource, Interpolator> sg(source, inter);
            agg::render_scanlines_aa(src, sl, base, spanAllocator, sg);
            return;
        }
        // Otherwise the tile is read as RGB (its fourth byte skipped): the pattern paints
        // opaque.
        typedef agg::image_accessor_wrap<agg::pixfmt_rgbx32, agg::wrap_mode_repeat_auto_pow2,
                                         agg::wrap_mode_repeat_auto_pow2>
            PatternSource;
        agg::pixfmt_rgbx32 pf(rb);
        PatternSource source(pf);
        agg::span_image_filter_rgb_2x2<PatternSource, Interpolator> sg(source, inter, hanning);
        agg::render_scanlines_aa(src, sl, base, spanAllocator, sg);
        return;
    }
    const Color& solid = fill ? fillSolidColor : strokeSolidColor;
    if constexpr (std::is_same_v<Base, RendererBase> && std::is_same_v<Scanline, agg::scanline_u8>) {
        jx_canvas::renderSolidPlain(src, sl, base, solid, solidBlends);
    } else {
        agg::render_scanlines_aa_solid(src, sl, base, solid);
    }
}

template <class Source> void JXCanvas::renderWithPaint(Source& src, bool fill) {
    if (pathBlendMode == PlainAlphaBlend) {
        renderPaintOn(src, scanlineBuffer, baseRenderer, fill);
    } else {
        renderPaintOn(src, scanlineBuffer, compositingBaseRenderer, fill);
    }
}

#endif
