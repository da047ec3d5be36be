/*
 * Paints pictures as the fill of shapes: in perspective, as plain repeated tiles, and as tiles
 * under an affine matrix. A test wraps the caller's buffer in a Scene, loads a Picture, adds a
 * path to the scene's rasterizer and renders it through a span generator that asks an accessor for
 * picture pixels. The tiling tests first paint the shape in half-transparent green, so that is
 * what remains when no usable picture was loaded. Accessors read the picture's own pixels, so the
 * Picture must outlive the rendering.
 */
#include "selftest/PatternTests.h"

#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_ellipse.h"
#include "agg_image_accessors.h"
#include "agg_image_filters.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgb.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_image_filter_rgb.h"
#include "agg_span_image_filter_rgba.h"
#include "agg_span_interpolator_linear.h"
#include "agg_span_interpolator_persp.h"
#include "agg_span_pattern_rgba.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "selftest/internal/SelfTestScene.h"

#include <cstdlib>

namespace {

using PixFmt = agg::pixfmt_rgba32;
using RenBase = agg::renderer_base<PixFmt>;

using selftest::Picture;

// pixf refers to rbuf and ren refers to pixf, and members are built in declaration order, so these
// three must stay in this order.
struct Scene {
    agg::rendering_buffer rbuf;
    PixFmt pixf;
    RenBase ren;
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::span_allocator<agg::rgba8> alloc;

    Scene(unsigned char* buffer, unsigned width, unsigned height)
        : rbuf(buffer, width, height, int(width * 4)), pixf(rbuf), ren(pixf) {
        ren.clear(agg::rgba8(255, 255, 255, 255));
    }
};

void rectangle(agg::path_storage& ps, double x1, double y1, double x2, double y2) {
    ps.move_to(x1, y1);
    ps.line_to(x2, y1);
    ps.line_to(x2, y2);
    ps.line_to(x1, y2);
    ps.close_polygon();
}

// The slash is added whatever the folder holds: an empty folder gives "/tiger.png", a path from
// the root.
std::string in(const std::string& folder, const char* name) {
    return folder + "/" + name;
}

} // namespace

void agg_testPattern_Tiling_rgba32_AGG2D(unsigned char*, unsigned, unsigned) {}

void agg_testPattern_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                            const std::string& pictureFolder) {
    Scene scene(buffer, width, height);
    Picture pic(in(pictureFolder, "tiger.png"), Picture::PngRgba32);
    if (pic.usable())
        agg_save_png(in(pictureFolder, "tiger-resave.png").c_str(), pic.rbuf);
}

void agg_testPatternSpan_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                const std::string& pictureFolder) {
    Scene scene(buffer, width, height);
    Picture pic(in(pictureFolder, "tiger.png"), Picture::PngRgba32);
    // Centred on the origin and then moved by 150, the ellipse spans x from -70 to 370 and y from
    // -40 to 340; the renderer clips what lies outside the canvas.
    agg::ellipse ell(0, 0, 220, 190);
    agg::trans_affine move = agg::trans_affine_translation(150, 150);
    agg::conv_transform<agg::ellipse> shape(ell, move);
    if (pic.usable()) {
        const double iw = pic.rbuf.width(), ih = pic.rbuf.height();
        const double W = width, H = height;
        // The interpolator carries canvas points from the first quad to the second, so src is
        // measured on the canvas and dst in the picture. Canvas row y reads picture row y * H /
        // (0.8 * ih) - 380: with ih equal to H, canvas rows 0 to 303 fall before the picture's
        // first row and get the accessor's yellow.
        const double src[8] = {0, 0, 0.8 * iw, 0, 0.8 * iw, 0.8 * ih, 0, 0.8 * ih};
        const double dst[8] = {0, -380, W, -380, W, H - 380, 0, H - 380};
        using Interp = agg::span_interpolator_persp_lerp<>;
        Interp interp(src, dst);
        if (interp.is_valid()) {
            // The picture holds 4 bytes a pixel, so the RGBA filter reads it as it is.
            PixFmt picFmt(pic.rbuf);
            using Source = agg::image_accessor_clip<PixFmt>;
            Source source(picFmt, agg::rgba8(255, 255, 0, 255));
            agg::span_image_filter_rgba_bilinear<Source, Interp> span(source, interp);
            scene.ras.add_path(shape);
            agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, scene.alloc, span);
        }
    }
    agg::conv_stroke<agg::conv_transform<agg::ellipse>> outline(shape);
    scene.ras.reset();
    scene.ras.add_path(outline);
    agg::render_scanlines_aa_solid(scene.ras, scene.sl, scene.ren, agg::rgba8(77, 59, 102, 255));
}

void agg_testPattern_Tiling_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                   const std::string& pictureFolder) {
    Scene scene(buffer, width, height);
    Picture pic(in(pictureFolder, "tiger-128.png"), Picture::PngRgba32);
    agg::path_storage rect;
    rectangle(rect, 40, 180, 590, 430);
    scene.ras.add_path(rect);
    // Rendering leaves the rasterized cells in place, so the pattern pass below covers exactly
    // this shape without adding the path again.
    agg::render_scanlines_aa_solid(scene.ras, scene.sl, scene.ren, agg::rgba8(0, 255, 0, 128));
    if (!pic.usable())
        return;
    PixFmt picFmt(pic.rbuf);
    using Source = agg::image_accessor_wrap<PixFmt, agg::wrap_mode_repeat, agg::wrap_mode_repeat>;
    Source source(picFmt);
    // An offset of (-40, -180) puts pattern pixel (0, 0) on canvas pixel (40, 180); whole
    // tiles are added so the unsigned offsets stay positive.
    const unsigned iw = pic.rbuf.width(), ih = pic.rbuf.height();
    // For a picture 128 pixels a side, offX is 128 * 1 - 40 = 88 and offY is 128 * 2 - 180 = 76,
    // so canvas pixel (40, 180) reads (128, 256), which wraps to (0, 0). The usable() test above
    // keeps zero sizes away from these divisions.
    const unsigned offX = iw * (40 / iw + 1) - 40, offY = ih * (180 / ih + 1) - 180;
    agg::span_pattern_rgba<Source> span(source, offX, offY);
    agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, scene.alloc, span);
}

void agg_testPattern_Tiling_Transform_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                             const std::string& pictureFolder) {
    Scene scene(buffer, width, height);
    Picture pic(in(pictureFolder, "tiger-128.png"), Picture::PngRgba32);
    agg::path_storage rect;
    rectangle(rect, 150, 150, 1048, 536);
    scene.ras.add_path(rect);
    agg::render_scanlines_aa_solid(scene.ras, scene.sl, scene.ren, agg::rgba8(0, 255, 0, 128));
    if (!pic.usable())
        return;
    // The bilinear filter has a radius of 1, which fits the 2x2 generator below; true normalizes
    // the table so that the weights at each subpixel step add up to one.
    agg::image_filter_lut filter(agg::image_filter_bilinear(), true);
    agg::trans_affine mtx = agg::trans_affine_translation(150, 150);
    // The matrix places the picture on the canvas, but spans are looked up from canvas to picture.
    // Inverted, it sends canvas (150, 150) to picture (0, 0), and canvas x 300 to 150, which a
    // 128-pixel tile wraps to 22.
    mtx.invert();
    using Interp = agg::span_interpolator_linear<>;
    Interp interp(mtx);
    PixFmt picFmt(pic.rbuf);
    using Source = agg::image_accessor_wrap<PixFmt, agg::wrap_mode_repeat, agg::wrap_mode_repeat>;
    Source source(picFmt);
    agg::span_image_filter_rgba_2x2<Source, Interp> span(source, interp, filter);
    agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, scene.alloc, span);
}

void agg_testPattern_Tiling_PDF_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                       const std::string& pictureFolder) {
    Scene scene(buffer, width, height);
    Picture pic(in(pictureFolder, "Pattern.jpeg"), Picture::JpegRgba32);
    agg::path_storage frame;
    frame.move_to(23.825001, 367.540009);
    frame.curve4(23.825001, 397.880005, 48.418999, 422.480011, 78.757004, 422.480011);
    frame.line_to(410.220001, 422.480011);
    frame.curve4(440.559998, 422.480011, 465.149994, 397.880005, 465.149994, 367.540009);
    frame.line_to(465.149994, 147.820007);
    frame.curve4(465.149994, 117.480003, 440.559998, 92.890999, 410.220001, 92.890999);
    frame.line_to(78.757004, 92.890999);
    frame.curve4(48.418999, 92.890999, 23.825001, 117.480003, 23.825001, 147.820007);
    frame.line_to(23.825001, 367.540009);
    frame.close_polygon();
    // Added unflattened: the control points become corners of the polygon.
    scene.ras.add_path(frame);
    agg::render_scanlines_aa_solid(scene.ras, scene.sl, scene.ren, agg::rgba8(0, 255, 0, 128));
    if (!pic.usable())
        return;
    agg::image_filter_lut filter(agg::image_filter_hanning(), true);
    // Scales the picture to about 0.57 and puts its origin at the frame's left edge and largest y.
    // After the inversion the frame covers about 776 by 582 picture pixels, with rows from -582 to
    // 0 that the repeat mode wraps.
    agg::trans_affine mtx(0.5687199831008911, 0, 0, 0.5662999749183655, 23.825000762939453,
                          422.4800109863281);
    mtx.invert();
    using Interp = agg::span_interpolator_linear<>;
    Interp interp(mtx);
    PixFmt picFmt(pic.rbuf);
    using Source = agg::image_accessor_wrap<PixFmt, agg::wrap_mode_repeat, agg::wrap_mode_repeat>;
    Source source(picFmt);
    // One canvas pixel covers about 1.76 picture pixels a side, so this generator widens the
    // filter by the matrix scale.
    agg::span_image_resample_rgba_affine<Source> span(source, interp, filter);
    agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, scene.alloc, span);
}
