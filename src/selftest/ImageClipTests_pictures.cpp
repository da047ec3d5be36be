/*
 * Paints pictures and solid colours through shapes on a canvas held in the caller's buffer. The
 * entry points wrap that buffer in a renderer, feed paths into a rasterizer and render what it
 * holds, either in one colour or through a span generator that samples a loaded picture. The
 * rasterizer keeps its shape after a render, which lets one shape be painted twice from different
 * sources. Affine placements run from picture to canvas and are inverted before sampling. Two of
 * the functions do not clear the canvas, so its earlier content stays around their shapes.
 */
#include "agg_bounding_rect.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_ellipse.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgb.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rounded_rect.h"
#include "agg_scanline_u.h"
#include "agg_span_allocator.h"
#include "agg_span_image_filter_rgb.h"
#include "agg_span_image_filter_rgba.h"
#include "agg_span_interpolator_linear.h"
#include "agg_span_interpolator_persp.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "selftest/BooleanAdaptors.h"
#include "selftest/ImageClipTests.h"
#include "selftest/internal/SelfTestScene.h"

#include <cstdlib>
#include <vector>

namespace {

using selftest::Picture;

// The loaded picture is saved again beside the pictures read.
void resave(const Picture& pic, const std::string& folder) {
    // An unusable picture is not saved, so a copy from an earlier run stays in the folder as it
    // was.
    if (pic.usable())
        agg_save_png((folder + "/rbuf_img.png").c_str(), pic.rbuf);
}

using Interp = agg::span_interpolator_linear<>;
using RgbaBase = agg::renderer_base<agg::pixfmt_rgba32>;

// AGG applies the left matrix of a product first, so a point turns about the origin and then
// shifts. With (150, 50), the point (100, 0) turns to about (70.7, 70.7) and lands at (220.7,
// 120.7). Swapping the factors would turn the shift too.
agg::trans_affine m45(double tx, double ty) {
    return agg::trans_affine_rotation(agg::pi / 4) * agg::trans_affine_translation(tx, ty);
}

// Halving comes first, so the shift stays a full 40: picture point (200, 100) lands on canvas
// point (140, 90).
agg::trans_affine halfAt40() {
    return agg::trans_affine_scaling(0.5) * agg::trans_affine_translation(40, 40);
}

// Paints what the rasterizer holds with a picture placed by `place`.
void paintPicture(agg::rasterizer_scanline_aa<>& ras, RgbaBase& ren,
                  const agg::rendering_buffer& pic, agg::trans_affine place,
                  const agg::rgba8& background) {
    // The span generator needs the picture point under a canvas pixel, so the placement is
    // reversed: with halfAt40, canvas (140, 90) leads back to picture (200, 100). `place` is a
    // copy, so the caller's matrix keeps its value.
    place.invert();
    // The interpolator keeps a pointer to the matrix, so `place` has to live until the render is
    // done.
    Interp interp(place);
    agg::pixfmt_rgba32 fmt(const_cast<agg::rendering_buffer&>(pic));
    // Canvas pixels that map outside the picture take `background`: alpha 0 leaves the canvas as
    // it was, alpha 255 covers it.
    agg::span_image_filter_rgba_bilinear_clip<agg::pixfmt_rgba32, Interp> span(fmt, background,
                                                                               interp);
    agg::span_allocator<agg::rgba8> alloc;
    agg::scanline_u8 sl;
    agg::render_scanlines_aa(ras, sl, ren, alloc, span);
}

} // namespace

// Fills an ellipse and then its outline through a perspective interpolator. The canvas is RGB24
// and is not cleared; the early return comes before any drawing, so an unusable picture leaves the
// buffer untouched.
void agg_testImageClip1(unsigned char* buffer, unsigned width, unsigned height,
                        const std::string& pictureFolder) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 3));
    agg::pixfmt_rgb24 pixf(rbuf);
    agg::renderer_base<agg::pixfmt_rgb24> ren(pixf);
    Picture pic(pictureFolder + "/png-rgb.png", Picture::PngRgb24);
    const double iw = pic.rbuf.width(), ih = pic.rbuf.height();
    const double src[8] = {0, 0, 0.1 * iw, 0, 0.1 * iw, 0.1 * ih, 0, 0.1 * ih};
    const double W = width, H = height;
    const double dst[8] = {0, -180, W, -180, W, H - 180, 0, H - 180};
    using Persp = agg::span_interpolator_persp_lerp<>;
    Persp interp(src, dst);
    // An empty picture gives a degenerate quadrilateral: nothing to map.
    if (!pic.usable() || !interp.is_valid())
        return;
    agg::pixfmt_rgb24 picFmt(pic.rbuf);
    agg::span_image_filter_rgb_bilinear_clip<agg::pixfmt_rgb24, Persp> picSpan(
        picFmt, agg::rgba8(255, 255, 255, 255), interp);
    // The centre (0, 50) moves to (150, 200); with radii 120 and 190 the shape covers x 30 to 270
    // and y 10 to 390.
    agg::ellipse ell(0, 50, 120, 190);
    agg::trans_affine move = agg::trans_affine_translation(150, 150);
    agg::conv_transform<agg::ellipse> shape(ell, move);
    agg::conv_stroke<agg::conv_transform<agg::ellipse>> outline(shape);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::span_allocator<agg::rgba8> alloc;
    ras.add_path(shape);
    agg::render_scanlines_aa(ras, sl, ren, alloc, picSpan);
    ras.reset();
    ras.add_path(outline);
    agg::render_scanlines_aa(ras, sl, ren, alloc, picSpan);
}

// Strokes a turned square in red on the canvas, then strokes the same outline into the loaded
// picture's own memory.
void agg_testDrawImage_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                              const std::string& pictureFolder) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 4));
    agg::pixfmt_rgba32 pixf(rbuf);
    RgbaBase ren(pixf);
    ren.clear(agg::rgba8(255, 255, 255, 255));
    agg::path_storage rect;
    selftest::closedPolygon(rect, {{100, 0}, {100, 200}, {300, 200}, {300, 0}});
    agg::conv_stroke<agg::path_storage> stroke(rect);
    agg::trans_affine mtx = m45(150, 50);
    agg::conv_transform<decltype(stroke)> turned(stroke, mtx);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    ras.add_path(turned);
    agg::render_scanlines_aa_solid(ras, sl, ren, agg::rgba8(255, 0, 0, 255));

    Picture pic(pictureFolder + "/png-rgba.png", Picture::PngRgba32);
    // Saved before the outline is drawn into the picture, so the file holds the picture as loaded.
    resave(pic, pictureFolder);
    if (pic.usable()) {
        agg::pixfmt_rgba32 picFmt(pic.rbuf);
        RgbaBase picRen(picFmt);
        // The rasterizer still holds the outline in canvas coordinates; the renderer clips it to
        // the picture's size.
        agg::render_scanlines_aa_solid(ras, sl, picRen, agg::rgba8(255, 0, 0, 255));
    }
}

void agg_testImagePathClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                  const std::string& pictureFolder) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 4));
    agg::pixfmt_rgba32 pixf(rbuf);
    RgbaBase ren(pixf);
    ren.clear(agg::rgba8(255, 255, 255, 255));
    agg::path_storage c;
    // Both polygons run in the same direction, so under the rasterizer's default non-zero rule
    // their overlap, x 100 to 250 and y 100 to 200, is filled instead of becoming a hole.
    selftest::closedPolygon(c, {{100, 0}, {100, 200}, {300, 200}, {300, 0}});
    selftest::closedPolygon(c, {{100, 100}, {100, 250}, {250, 250}, {250, 100}});
    agg::trans_affine mtx = m45(150, 50);
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;

    agg::conv_stroke<agg::path_storage> stroke(c);
    agg::conv_transform<decltype(stroke)> turnedStroke(stroke, mtx);
    ras.add_path(turnedStroke);
    agg::render_scanlines_aa_solid(ras, sl, ren, agg::rgba8(0, 0, 255, 255));

    agg::conv_transform<agg::path_storage> turned(c, mtx);
    ras.reset();
    ras.add_path(turned);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Measured on the turned shape, so the box is already in canvas coordinates and must not go
    // through `mtx` again.
    agg::bounding_rect_single(turned, 0, &x1, &y1, &x2, &y2);
    agg::path_storage box;
    selftest::closedPolygon(box, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
    agg::conv_dash<agg::path_storage> dash(box);
    dash.add_dash(15, 15);
    agg::conv_stroke<decltype(dash)> dashStroke(dash);
    // There is no reset before this: the dashed box joins the turned shape, and one render paints
    // both.
    ras.add_path(dashStroke);
    agg::render_scanlines_aa_solid(ras, sl, ren, agg::rgba8(0, 0, 0, 255));

    Picture pic(pictureFolder + "/png-rgba.png", Picture::PngRgba32);
    resave(pic, pictureFolder);
    // The same shapes, the dashed box included, painted once more with the picture.
    paintPicture(ras, ren, pic.rbuf, halfAt40() * mtx, agg::rgba8(0, 255, 0, 0));
}

void agg_testImageClip_rgb24(unsigned char* buffer, unsigned width, unsigned height,
                             const std::string& pictureFolder) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 4));
    agg::pixfmt_rgba32 pixf(rbuf);
    RgbaBase ren(pixf);
    Picture pic(pictureFolder + "/png-rgba.png", Picture::PngRgb24);
    resave(pic, pictureFolder);
    agg::trans_affine place = halfAt40();
    place.invert();
    Interp interp(place);
    agg::pixfmt_rgb24 fmt(pic.rbuf);
    // The filter reads 3 bytes a pixel but yields rgba8 colours, which is why its spans can go to
    // a 4-byte canvas.
    agg::span_image_filter_rgb_bilinear_clip<agg::pixfmt_rgb24, Interp> span(
        fmt, agg::rgba8(0, 255, 0, 0), interp);
    agg::span_allocator<agg::rgba8> alloc;
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    // The circle covers 0 to 200 both ways, but the picture starts at (40, 40); the part above and
    // to the left gets the alpha 0 background and keeps its old pixels.
    agg::ellipse circle(100, 100, 100, 100);
    ras.add_path(circle);
    agg::render_scanlines_aa(ras, sl, ren, alloc, span);
}

// Shows an off-screen bitmap through the turned intersection of two squares. `ras` receives the
// intersection before the off-screen drawing starts and must keep it until the bitmap is painted,
// so the off-screen shapes go through `offRas`.
void agg_testBitmapPathClip_rgba32(unsigned char* buffer, unsigned width, unsigned height,
                                   const std::string& pictureFolder) {
    agg::rendering_buffer rbuf(buffer, width, height, int(width * 4));
    agg::pixfmt_rgba32 pixf(rbuf);
    RgbaBase ren(pixf);
    ren.clear(agg::rgba8(255, 255, 255, 255));
    agg::trans_affine m = m45(200, 50);

    agg::path_storage a, b;
    selftest::closedPolygon(a, {{0, 0}, {0, 250}, {250, 250}, {250, 0}});
    selftest::closedPolygon(b, {{100, 100}, {100, 300}, {300, 300}, {300, 100}});
    // The squares 0 to 250 and 100 to 300 share 100 to 250 in both directions.
    agg::conv_gpc<agg::path_storage, agg::path_storage> both(a, b, agg::gpc_and);
    agg::path_storage c;
    both.rewind(0);
    double x, y;
    unsigned cmd;
    // Copies the intersection into a plain path for the stroke, the fill and the box. Move-to is
    // tested first because is_vertex accepts it too, and the end of the polygon is carried over so
    // that the stroke closes.
    while (!agg::is_stop(cmd = both.vertex(&x, &y))) {
        if (agg::is_move_to(cmd))
            c.move_to(x, y);
        else if (agg::is_vertex(cmd))
            c.line_to(x, y);
        else if (agg::is_end_poly(cmd))
            c.end_poly(agg::path_flags_close);
    }

    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;
    agg::conv_stroke<agg::path_storage> stroke(c);
    agg::conv_transform<decltype(stroke)> turnedStroke(stroke, m);
    ras.add_path(turnedStroke);
    agg::render_scanlines_aa_solid(ras, sl, ren, agg::rgba8(0, 0, 255, 255));
    agg::conv_transform<agg::path_storage> turned(c, m);
    ras.reset();
    ras.add_path(turned);

    // The off-screen bitmap shown through the intersection.
    std::vector<unsigned char> off(size_t(width) * height * 4, 255);
    // `offBuf` only points into `off`, so the vector must keep its size until the last paint.
    agg::rendering_buffer offBuf(off.data(), width, height, int(width * 4));
    agg::pixfmt_rgba32 offFmt(offBuf);
    RgbaBase offRen(offFmt);
    // Alpha 0 lets the canvas show wherever nothing is drawn on the bitmap.
    offRen.clear(agg::rgba8(255, 255, 255, 0));
    agg::rasterizer_scanline_aa<> offRas;
    Picture pic(pictureFolder + "/png-rgba.png", Picture::PngRgba32);
    resave(pic, pictureFolder);
    agg::ellipse ell(100, 50, 150, 100);
    offRas.add_path(ell);
    // Here the picture is turned before it is halved: its corner (0, 0) goes to (200, 50), then
    // (100, 25), then (140, 65).
    paintPicture(offRas, offRen, pic.rbuf, m * halfAt40(), agg::rgba8(0, 255, 0, 0));
    agg::path_storage tri;
    selftest::closedPolygon(tri, {{21, 34}, {298, 123}, {105, 202}});
    offRas.reset();
    offRas.add_path(tri);
    agg::render_scanlines_aa_solid(offRas, sl, offRen, agg::rgba8(255, 255, 0, 100));
    agg::rounded_rect rr(20, 200, 200, 280, 0);
    // The corners at y = 200 get radii of 5 by 10, those at y = 280 radii of 15 by 20.
    rr.radius(5, 10, 15, 20);
    offRas.reset();
    offRas.add_path(rr);
    agg::render_scanlines_aa_solid(offRas, sl, offRen, agg::rgba8(0, 255, 0, 100));
    agg::ellipse ring(200, 100, 100, 100);
    agg::conv_stroke<agg::ellipse> ringStroke(ring);
    ringStroke.width(2);
    ringStroke.line_cap(agg::round_cap);
    offRas.reset();
    offRas.add_path(ringStroke);
    agg::render_scanlines_aa_solid(offRas, sl, offRen, agg::rgba8(55, 155, 50, 255));

    // Bitmap and shape share the matrix `m`, so the intersection shows the bitmap's own area from
    // 100 to 250. The opaque green appears where a smaller canvas leaves the bitmap short of that.
    paintPicture(ras, ren, offBuf, m, agg::rgba8(0, 255, 0, 255));

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    agg::bounding_rect_single(turned, 0, &x1, &y1, &x2, &y2);
    agg::path_storage box;
    selftest::closedPolygon(box, {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
    agg::conv_dash<agg::path_storage> dash(box);
    dash.add_dash(15, 15);
    agg::conv_stroke<decltype(dash)> dashStroke(dash);
    ras.reset();
    ras.add_path(dashStroke);
    agg::render_scanlines_aa_solid(ras, sl, ren, agg::rgba8(0, 0, 0, 255));
}
