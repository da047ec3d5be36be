/*
 * Draws pictures and shapes whose visible part is limited by an alpha mask, a polygon, a circle or
 * a clip box. In the image tests the rasterized outline decides which canvas pixels are painted,
 * and an inverted matrix decides which picture pixel each of them shows. Most tests draw through a
 * Scene on the caller's buffer; agg_testRenderMask sets up its own renderer, and agg_testImageMask
 * goes from files to a file through memory of its own.
 */
#include "selftest/ImageClipTests.h"

#include "agg_alpha_mask_u8.h"
#include "agg_conv_clip_polygon.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_ellipse.h"
#include "agg_image_accessors.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_amask_adaptor.h"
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
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "selftest/internal/SelfTestScene.h"

#include <cstdlib>
#include <vector>

namespace {

using selftest::Picture;
using selftest::Scene;

using Rgb = Scene<agg::pixfmt_rgb24, 3>;
using Rgba = Scene<agg::pixfmt_rgba32, 4>;

} // namespace

void agg_testRenderMask(unsigned char* buffer, unsigned width, unsigned height) {
    if (width == 0 || height == 0)
        return;
    std::vector<agg::int8u> mask(size_t(width) * height);
    // The mask grows from 0 in the top row downwards: with a height of 100, row 50 gets 127 and
    // the last row 252. The 64-bit product cannot overflow on tall canvases.
    for (unsigned y = 0; y < height; ++y)
        std::fill_n(&mask[size_t(y) * width], width, agg::int8u(uint64_t(y) * 255 / height));
    agg::rendering_buffer maskBuf(mask.data(), width, height, int(width));
    // This mask type does no bounds checks, so the mask must cover every pixel drawn; it has the
    // canvas's size for that reason.
    agg::amask_no_clip_gray8 amask(maskBuf);

    std::fill_n(buffer, size_t(width) * height * 3, 255);
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 3));
    agg::pixfmt_rgb24 pixf(rbuf);
    // The adaptor multiplies the coverage of each pixel by its mask value before blending, so the
    // top row stays white and a row with mask 127 is about half spectrum, half white.
    agg::pixfmt_amask_adaptor<agg::pixfmt_rgb24, agg::amask_no_clip_gray8> masked(pixf, amask);

    std::vector<agg::rgba8> colors(width);
    for (unsigned x = 0; x < width; ++x) {
        agg::rgba c = agg::rgba::from_wavelength(380.0 + 400.0 * x / width, 0.8);
        colors[x] = agg::rgba8(c);
        colors[x].a = 255;
    }
    // Full coverage: the mask alone decides how strongly each row is blended.
    std::vector<agg::int8u> covers(width, 255);
    for (unsigned y = 0; y < height; ++y)
        masked.blend_color_hspan(0, int(y), width, colors.data(), covers.data(), agg::cover_full);
}

int agg_testImageMask(const char* picturePath, const char* maskPath, const char* outputPath) {
    Picture pic(picturePath ? picturePath : "", Picture::PngRgba32);
    Picture mask(maskPath ? maskPath : "", Picture::PngRgba32);
    // Returns 0 before anything is allocated or written.
    if (!pic.usable() || !mask.usable() || !outputPath)
        return 0;
    const unsigned w = pic.rbuf.width(), h = pic.rbuf.height();
    // The output takes its size from the picture, not from the mask.
    std::vector<unsigned char> out(size_t(w) * h * 4, 255);
    agg::rendering_buffer outBuf(out.data(), w, h, int(w * 4));
    agg_apply_image_mask_buffer_rgba32(pic.rbuf, mask.rbuf, outBuf);
    return png_utils_save_buffer_to_png(outputPath, out.data(), int(w), int(h), 3);
}

void agg_testImageClip(unsigned char* buffer, unsigned width, unsigned height,
                       const std::string& pictureFolder) {
    Rgb scene(buffer, width, height);
    Picture pic(pictureFolder + "/png-rgb.png", Picture::PngRgb24);
    // Edge pixels repeat, so an empty picture has nothing to repeat.
    if (!pic.usable())
        return;
    const double iw = pic.rbuf.width(), ih = pic.rbuf.height();
    // Each step is applied after the ones before it: the picture's centre moves to the origin, the
    // picture turns by 20 degrees about it, then moves back with an offset of (10, 50). The centre
    // of a 200 × 100 picture thus goes from (100, 50) to (110, 100). Rotating first would swing
    // the picture around its corner.
    agg::trans_affine mtx = agg::trans_affine_translation(-iw / 2, -ih / 2);
    mtx *= agg::trans_affine(0.9396926207859084, 0.3420201433256687, -0.3420201433256687,
                             0.9396926207859084, 0, 0);
    mtx *= agg::trans_affine_translation(iw / 2 + 10, ih / 2 + 50);
    // From here on the matrix leads from canvas to picture, as the interpolator needs.
    mtx.invert();
    using Interp = agg::span_interpolator_linear<>;
    Interp interp(mtx);
    agg::pixfmt_rgb24 picFmt(pic.rbuf);
    using Source = agg::image_accessor_clone<agg::pixfmt_rgb24>;
    Source source(picFmt);
    agg::span_image_filter_rgb_nn<Source, Interp> span(source, interp);
    agg::span_allocator<agg::rgba8> alloc;
    // Integer coordinates are in 1/256 pixel: the rectangle is iw/256 × ih/256 pixels.
    scene.ras.reset();
    scene.ras.move_to(0, 0);
    // A picture 512 pixels wide therefore gives an outline 2 canvas pixels wide.
    scene.ras.line_to(int(iw), 0);
    scene.ras.line_to(int(iw), int(ih));
    scene.ras.line_to(0, int(ih));
    scene.ras.close_polygon();
    agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, alloc, span);
}

void agg_testImageClip2(unsigned char* buffer, unsigned width, unsigned height) {
    Rgb scene(buffer, width, height);
    agg::path_storage tri;
    selftest::closedPolygon(tri, {{100, 100}, {200, 200}, {100, 200}});
    // Halves the triangle, turns it by 30 degrees about the origin and then moves it: the corner
    // (100, 100) goes to (50, 50), then about (18.3, 68.3), and ends at (168.3, 218.3).
    agg::trans_affine mtx = agg::trans_affine_scaling(0.5);
    mtx *= agg::trans_affine(0.8660254037844387, 0.5, -0.5, 0.8660254037844387, 0, 0);
    mtx *= agg::trans_affine_translation(150, 150);
    agg::conv_transform<agg::path_storage> turned(tri, mtx);
    scene.fill(turned, agg::rgba8(255, 0, 0, 255));
}

void agg_testImageClip3(unsigned char* buffer, unsigned width, unsigned height) {
    Rgb scene(buffer, width, height);
    agg::path_storage tri;
    selftest::closedPolygon(tri, {{200, 200}, {600, 200}, {400, 400}});
    // The triangle starts at x = 200 and y = 200, wholly outside the box from (0, 0) to (1, 1), so
    // the clipped outline encloses no area.
    agg::conv_clip_polygon<agg::path_storage> clip(tri); // AGG's default unit box
    scene.fill(clip, agg::rgba8(255, 0, 0, 255));
}

void agg_testImageClipbox_rgba32(unsigned char* buffer, unsigned width, unsigned height) {
    Rgba scene(buffer, width, height);
    scene.ren.clear(agg::rgba8(255, 255, 255, 255));
    agg::path_storage square;
    selftest::closedPolygon(square, {{0, 0}, {0, 200}, {200, 200}, {200, 0}});
    agg::conv_stroke<agg::path_storage> squareStroke(square);
    scene.fill(squareStroke, agg::rgba8(0, 255, 0, 255));

    agg::path_storage tri;
    selftest::closedPolygon(tri, {{21, 34}, {598, 123}, {165, 302}});
    // Dashing comes before stroking: it cuts the outline into pieces 10 long with gaps of 10, and
    // the stroke then gives each piece its width.
    agg::conv_dash<agg::path_storage> dash(tri);
    dash.add_dash(10, 10);
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> dashStroke(dash);
    scene.fill(dashStroke, agg::rgba8(255, 0, 0, 255));

    // Set only after both strokes, so these are not cut by it. The triangle reaches x = 598 and y
    // = 302, and its fill stops at 200 in both directions, covering the inner side of the dashes
    // there.
    scene.ras.clip_box(0, 0, 200, 200);
    scene.fill(tri, agg::rgba8(255, 255, 60, 255));
}

void agg_testImageClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                              const std::string& pictureFolder) {
    Rgba scene(buffer, width, height);
    scene.ren.clear(agg::rgba8(0, 0, 0, 0));
    Picture pic(pictureFolder + "/png-rgba.png", Picture::PngRgba32);
    if (pic.usable())
        agg_save_png((pictureFolder + "/rbuf_img.png").c_str(), pic.rbuf);
    // The picture is halved and its corner put at (40, 40). After the inversion, canvas pixel
    // (100, 100) reads the picture at (120, 120), since (100 - 40) / 0.5 = 120.
    agg::trans_affine mtx = agg::trans_affine_scaling(0.5);
    mtx *= agg::trans_affine_translation(40, 40);
    mtx.invert();
    using Interp = agg::span_interpolator_linear<>;
    Interp interp(mtx);
    agg::pixfmt_rgba32 picFmt(pic.rbuf);
    // Positions outside the picture take this colour instead of a repeated edge pixel. Its alpha
    // of 0 leaves the canvas as it is there; along the picture's border the filter mixes the two.
    agg::span_image_filter_rgba_bilinear_clip<agg::pixfmt_rgba32, Interp> span(
        picFmt, agg::rgba8(0, 255, 0, 0), interp);
    agg::span_allocator<agg::rgba8> alloc;
    // The circle, not the picture's rectangle, bounds the painted area: centre (100, 100), radius
    // 100.
    agg::ellipse circle(100, 100, 100, 100);
    scene.ras.reset();
    scene.ras.add_path(circle);
    agg::render_scanlines_aa(scene.ras, scene.sl, scene.ren, alloc, span);
}
