/*
 * Draws short lines of text into a BGR canvas by several routes. The FreeType tests turn code
 * points into glyph outlines, place them at a pen position, flatten the curves and rasterize them,
 * then move the pen by the glyph's advance; a glyph that cannot be produced is skipped and leaves
 * the pen where it was. One test reads outlines from the engine directly, two go through the
 * caching manager. The Gsv tests stroke AGG's built-in line font, one of them along a circle.
 */
#include "selftest/TextTests.h"

#include "agg_conv_contour.h"
#include "agg_conv_curve.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_gsv_text.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgb.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_u.h"
#include "agg_trans_single_path.h"
#include "image/FontEngineFreeType.h"
#include "selftest/internal/SelfTestScene.h"

#include <cmath>
#include <vector>

namespace {

using PixFmt = agg::pixfmt_bgr24;

using Scene = selftest::Scene<PixFmt, 3>;

// U+6D4B U+8BD5 followed by ASCII, as 32-bit code points ending in 0.
std::vector<unsigned> codePoints(const char* ascii) {
    std::vector<unsigned> cps = {0x6D4B, 0x8BD5};
    // Bytes widen through unsigned char so that values above 127 do not turn into huge code
    // points; an empty string still yields the two leading characters and the 0.
    for (const char* p = ascii; *p; ++p)
        cps.push_back((unsigned char)*p);
    cps.push_back(0);
    return cps;
}

bool openFont(agg::font_engine_freetype_base& engine, const char* path, double h, double w) {
    if (!path || !engine.load_font(path, 0, agg::glyph_ren_outline))
        return false;
    engine.height(h);
    engine.width(w);
    engine.flip_y(true);
    engine.hinting(true);
    return true;
}

using Manager = agg::font_cache_manager<agg::font_engine_freetype_int32>;

} // namespace

void agg_drawText_freeType(unsigned char* buffer, unsigned width, unsigned height,
                           const char* fontPath) {
    Scene scene(buffer, width, height);
    agg::font_engine_freetype_int16 engine(32);
    if (!openFont(engine, fontPath, 36, 0))
        return;
    double x = 20, y = 100;
    std::vector<agg::int8u> data;
    for (unsigned cp : codePoints("FreeType")) {
        if (!cp)
            break;
        if (!engine.prepare_glyph(cp))
            continue;
        // The buffer is sized before the engine writes into it, and the path below reads from it
        // in place, so it must stay unchanged until add_path has consumed the curve.
        data.resize(engine.data_size());
        engine.write_glyph_to(data.data());
        // The coordinate type has to match the int16 engine that wrote the data. With 6 fraction
        // bits, 64 stored units make one pixel.
        agg::serialized_integer_path_adaptor<agg::int16, 6> path;
        path.init(data.data(), data.size(), x, y, 1.0);
        agg::conv_curve<decltype(path)> curve(path);
        scene.ras.reset();
        scene.ras.add_path(curve);
        scene.render(agg::rgba(0, 0, 1, 1));
        // Keeps the pen on whole pixels: an advance of 17.6 from 20 leads to 37, and the lost
        // fraction is not carried over.
        x = std::trunc(x + engine.advance_x());
        y = std::trunc(y + engine.advance_y());
    }
}

void agg_drawText_freeType_cache(unsigned char* buffer, unsigned width, unsigned height,
                                 const char* fontPath) {
    Scene scene(buffer, width, height);
    agg::font_engine_freetype_int32 engine(32);
    if (!openFont(engine, fontPath, 30, 25))
        return;
    Manager manager(engine);
    double x = 50, y = 50;
    using Curve = agg::conv_curve<Manager::path_adaptor_type>;
    // Curve and contour are built once over the manager's adaptor, which init_embedded_adaptors
    // points at another glyph and pen position on each pass.
    Curve curve(manager.path_adaptor());
    agg::conv_contour<Curve> contour(curve);
    contour.width(1.0);
    bool drew = false;
    for (unsigned cp : codePoints("FreeType font manager")) {
        if (!cp)
            break;
        const agg::glyph_cache* glyph = manager.glyph(cp);
        if (!glyph)
            continue;
        manager.init_embedded_adaptors(glyph, x, y);
        // There is no reset between glyphs: the whole line gathers in one rasterizer, so one
        // render paints it and its bounds give the box around the text.
        scene.ras.add_path(contour);
        drew = true;
        x = std::trunc(x + glyph->advance_x);
        y = std::trunc(y + glyph->advance_y);
    }
    scene.render(agg::rgba(0, 0, 0, 1));
    // Without a glyph the rasterizer has no bounds to box.
    if (drew && scene.ras.min_x() <= scene.ras.max_x()) {
        // The bounds survive the render but not the reset, so they are read first.
        const int x1 = scene.ras.min_x(), y1 = scene.ras.min_y();
        const int x2 = scene.ras.max_x(), y2 = scene.ras.max_y();
        scene.ras.reset();
        scene.ras.move_to_d(x1, y1);
        scene.ras.line_to_d(x1, y2);
        scene.ras.line_to_d(x2, y2);
        scene.ras.line_to_d(x2, y1);
        scene.render(agg::rgba(0, 0, 1, 0.2));
    }
    const agg::rgba8 red(255, 0, 0, 255);
    // A cross of 21 pixels each way marks (50, 50), the pen's starting point; the two must change
    // together.
    for (int i = 40; i <= 60; ++i) {
        scene.ren.copy_pixel(i, 50, red); // clipped to the buffer
        scene.ren.copy_pixel(50, i, red);
    }
}

void agg_drawText_freeType_cache_outline(unsigned char* buffer, unsigned width, unsigned height,
                                         const char* fontPath) {
    Scene scene(buffer, width, height);
    agg::font_engine_freetype_int32 engine(32);
    if (!openFont(engine, fontPath, 72, 0))
        return;
    // The values are the cosine and sine of 4 degrees, a pure rotation.
    engine.transform(agg::trans_affine(0.9975640502598242, 0.0697564737441253, -0.0697564737441253,
                                       0.9975640502598242, 0, 0));
    Manager manager(engine);
    double x = 10, y = 72;
    for (unsigned cp : codePoints("FreeType font manager outline")) {
        if (!cp)
            break;
        const agg::glyph_cache* glyph = manager.glyph(cp);
        if (!glyph)
            continue;
        manager.init_embedded_adaptors(glyph, x, y);
        agg::conv_curve<Manager::path_adaptor_type> curve(manager.path_adaptor());
        agg::conv_stroke<decltype(curve)> stroke(curve);
        agg::rasterizer_scanline_aa<> ras;
        agg::scanline_u8 sl;
        ras.add_path(stroke);
        agg::render_scanlines_aa_solid(ras, sl, scene.ren, agg::rgba8(0, 0, 0, 255));
        // Unlike in the other FreeType tests, fractions are kept here, so the small y part of a
        // turned advance is not cut away at each glyph.
        x += glyph->advance_x;
        y += glyph->advance_y;
    }
}

void agg_drawText_Gsv(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);
    agg::gsv_text text;
    text.flip(true);
    text.size(18, 0);
    // The font consists of bare lines with no area, so it has to be stroked before the rasterizer
    // can fill it.
    agg::conv_stroke<agg::gsv_text> stroke(text);
    text.start_point(20, 100);
    text.text("Gsv");
    scene.ras.add_path(stroke);
    scene.render(agg::rgba(1, 0, 0, 1));
    // Measured while the text is still "Gsv", so that the second part can start where the first
    // one ends.
    const double w = text.text_width();
    text.start_point(20 + w, 100);
    text.text("gsv drawText");
    scene.ras.reset();
    scene.ras.add_path(stroke);
    scene.render(agg::rgba(0, 0, 1, 1));
}

void agg_drawText_Gsv_outline(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);
    agg::path_storage circle;
    for (int i = 0; i < 63; ++i) {
        // The 63 points step by about 5.7 degrees and stop one step short of the start, so the
        // path stays open, about 618 pixels long.
        const double a = double(i) / 63.0 * 2.0 * M_PI;
        const double px = 200 + 100 * std::cos(a), py = 200 + 100 * std::sin(a);
        if (i == 0)
            circle.move_to(px, py);
        else
            circle.line_to(px, py);
    }
    agg::trans_single_path along;
    along.add_path(circle);
    agg::gsv_text text;
    text.flip(true);
    text.size(24, 0);
    agg::conv_stroke<agg::gsv_text> stroke(text);
    // Turns x into distance along the circle and y into offset from it, so text starting at (w, 0)
    // follows text starting at (0, 0) around the curve.
    agg::conv_transform<decltype(stroke), agg::trans_single_path> bent(stroke, along);
    text.start_point(0, 0);
    text.text("Gsv");
    scene.ras.add_path(bent);
    scene.render(agg::rgba(1, 0, 0, 1));
    const double w = text.text_width();
    text.start_point(w, 0);
    text.text("gsv drawText outline");
    scene.ras.reset();
    scene.ras.add_path(bent);
    scene.render(agg::rgba(0, 0, 1, 1));
}
