/*
 * Paints gradients and the visible spectrum into caller-owned buffers. The shading tests differ
 * only in their matrices, gradient function and colour stops, which they hand to shade; it clears
 * the canvas and fills an ellipse and a rounded rectangle from one span generator. The spectrum
 * tests take one colour per column from agg_spectrum_colors, which agg_testRainbow repeats on
 * every row.
 */
#include "selftest/GradientTests.h"

#include "agg_conv_transform.h"
#include "agg_ellipse.h"
#include "agg_gradient_lut.h"
#include "agg_pixfmt_rgb.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rounded_rect.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_gradient.h"
#include "agg_span_interpolator_linear.h"
#include "image/AggGradientLinear.h"

#include <cmath>

namespace {

using PixFmt = agg::pixfmt_rgba32;
using ColorFunc = agg::gradient_lut<agg::color_interpolator<agg::rgba8>, 256>;

struct Stop {
    double offset;
    agg::rgba8 color;
};

// Cosine and sine of 15 degrees: the point (100, 0) turns to about (96.6, 25.9).
const agg::trans_affine kRotate15(0.9659258262890683, 0.25881904510252074, -0.25881904510252074,
                                  0.9659258262890683, 0, 0);

// Fills the ellipse and the rounded rectangle with one gradient.
template <class GradientF>
void shade(unsigned char* buffer, unsigned width, unsigned height, agg::trans_affine shape,
           const agg::trans_affine& gradient, GradientF func, const Stop* stops, int stopCount,
           bool moveEllipse) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 4));
    PixFmt pixf(rbuf);
    agg::renderer_base<PixFmt> ren(pixf);
    ren.clear(agg::rgba8(255, 255, 255, 255));

    // The span generator starts from a canvas pixel and needs its place in the gradient, the
    // opposite direction to the matrix passed in.
    agg::trans_affine inverse = gradient;
    inverse.invert();
    using Interp = agg::span_interpolator_linear<>;
    Interp interp(inverse);
    ColorFunc colors;
    colors.remove_all();
    for (int i = 0; i < stopCount; ++i)
        colors.add_color(stops[i].offset, stops[i].color);
    // The table is built from the stops, so it must come after the last add_color. Entries past
    // the last stop keep its colour: with a last stop at 0.8, that is from entry 205 of 256 on.
    colors.build_lut();
    agg::span_allocator<agg::rgba8> alloc;
    // Gradient values 0 to 250 spread over the 256 table entries, so 125 reads entry 128; values
    // outside the range are clamped to the first or last entry.
    agg::span_gradient<agg::rgba8, Interp, GradientF, ColorFunc> span(interp, func, colors, 0, 250);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;

    agg::ellipse ell(100, 100, 100, 100);
    agg::conv_transform<agg::ellipse> movedEll(ell, shape);
    // When the flag is false the ellipse stays centred on (100, 100), while the rectangle and the
    // gradient still follow their matrices.
    if (moveEllipse)
        ras.add_path(movedEll);
    else
        ras.add_path(ell);
    agg::render_scanlines_aa(ras, sl, ren, alloc, span);

    agg::rounded_rect rr(120, 100, 300, 280, 30);
    agg::conv_transform<agg::rounded_rect> movedRect(rr, shape);
    ras.reset();
    ras.add_path(movedRect);
    // The same span generator serves both shapes, so the colours depend on the canvas position and
    // run on from one shape to the other.
    agg::render_scanlines_aa(ras, sl, ren, alloc, span);
}

// Expects component × s within 0 to 1. The exponent 0.8 lifts the middle tones: 0.5 gives 146
// rather than 128, while 0 and 1 stay 0 and 255.
unsigned char spectrumByte(double component, double s) {
    return (unsigned char)std::floor(255.0 * std::pow(component * s, 0.8) + 0.5);
}

} // namespace

void agg_testShading_rgba32_gradient_radial_focus(unsigned char* buffer, unsigned width,
                                                  unsigned height) {
    agg::trans_affine shape = kRotate15 * agg::trans_affine_translation(50, 20);
    // Products apply from left to right: rotate, move by (50, 20), then by (100, 100), which puts
    // the gradient's origin at (150, 120).
    agg::trans_affine gradient = shape * agg::trans_affine_translation(100, 100);
    // The focus must lie inside the circle; here 0.125² + 0.5² is about 0.27, below the squared
    // radius of 1.
    agg::gradient_radial_focus func(1, 0.125, 0.5);
    const Stop stops[] = {{0.0, agg::rgba8(255, 255, 255, 255)},
                          {0.2, agg::rgba8(255, 0, 0, 255)},
                          {0.4, agg::rgba8(0, 255, 0, 255)},
                          {0.8, agg::rgba8(0, 0, 255, 255)}};
    shade(buffer, width, height, shape, gradient, func, stops, 4, false);
}

void agg_testShading_rgba32_gradient_x(unsigned char* buffer, unsigned width, unsigned height) {
    agg::trans_affine shape = kRotate15 * agg::trans_affine_translation(50, 20);
    // The gradient starts at (150, 30) and turns with the rectangle, so its bands run parallel to
    // the rectangle's sides.
    agg::trans_affine gradient = shape * agg::trans_affine_translation(100, 10);
    agg::gradient_x func;
    const Stop stops[] = {{0.0, agg::rgba8(182, 237, 190, 255)},
                          {1.0, agg::rgba8(103, 193, 116, 255)}};
    shade(buffer, width, height, shape, gradient, func, stops, 2, false);
}

void agg_testShading_rgba32_gradient_linear(unsigned char* buffer, unsigned width,
                                            unsigned height) {
    agg::trans_affine shape = agg::trans_affine_translation(50, 20);
    agg::gradient_linear func(-0.8333333333333334);
    const Stop stops[] = {{0.0, agg::rgba8(255, 0, 0, 255)},
                          {0.2, agg::rgba8(0, 255, 0, 255)},
                          {0.4, agg::rgba8(0, 0, 255, 255)},
                          {0.8, agg::rgba8(0, 0, 0, 255)}};
    // One matrix serves as shape and gradient, and the ellipse moves too, so its centre lands on
    // (150, 120).
    shade(buffer, width, height, shape, shape, func, stops, 4, true);
}

void agg_testShading_rgba32_gradient_linear_clip(unsigned char* buffer, unsigned width,
                                                 unsigned height) {
    // Gives the same pixels as the linear test, so a change there alters both.
    agg_testShading_rgba32_gradient_linear(buffer, width, height);
}

std::vector<agg::rgba8> agg_spectrum_colors(unsigned width) {
    std::vector<agg::rgba8> out;
    out.reserve(width);
    for (unsigned i = 0; i < width; ++i) {
        // The last column stays just short of 780 nm. With a width of 400 each column is 1 nm, so
        // column 200 is 580 nm. A zero width never gets here.
        const double wl = double(i) * 400.0 / double(width) + 380.0;
        double r = 0, g = 0, b = 0;
        // Neighbouring bands share their end point and agree on its colour, so the order of the
        // tests leaves no seam: at 580 nm both give red 1 and green 1. Inside a band one component
        // ramps, as at 545 nm, where red is 35 / 70 = 0.5.
        if (wl >= 380 && wl <= 440) {
            r = (440 - wl) / 60;
            b = 1;
        } else if (wl >= 440 && wl <= 490) {
            g = (wl - 440) / 50;
            b = 1;
        } else if (wl >= 490 && wl <= 510) {
            g = 1;
            b = (510 - wl) / 20;
        } else if (wl >= 510 && wl <= 580) {
            r = (wl - 510) / 70;
            g = 1;
        } else if (wl >= 580 && wl <= 645) {
            r = 1;
            g = (645 - wl) / 65;
        } else if (wl >= 645 && wl <= 780) {
            r = 1;
        }
        // Brightness fades to 0.3 at both ends of the spectrum; 400 nm and 740 nm both give 0.65.
        double s = 1;
        if (wl > 700)
            s = 0.3 + 0.7 * (780 - wl) / 80;
        else if (wl < 420)
            s = 0.3 + 0.7 * (wl - 380) / 40;
        out.push_back(agg::rgba8(spectrumByte(r, s), spectrumByte(g, s), spectrumByte(b, s), 255));
    }
    return out;
}

void agg_testRainbow(unsigned char* buffer, unsigned width, unsigned height) {
    // An empty canvas has no first pixel to hand to the span call.
    if (width == 0 || height == 0)
        return;
    std::vector<agg::rgba8> spectrum = agg_spectrum_colors(width);
    // Full coverage: the opaque spectrum is copied unchanged into every row.
    std::vector<agg::int8u> covers(width, 255);
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 3));
    agg::pixfmt_rgb24 pixf(rbuf);
    for (unsigned y = 0; y < height; ++y)
        pixf.blend_color_hspan(0, int(y), width, spectrum.data(), covers.data(), agg::cover_full);
}

void agg_testRenderBlend(unsigned char*, unsigned width, unsigned) {
    std::vector<agg::rgba8> spectrum = agg_spectrum_colors(width);
    (void)spectrum;
}
