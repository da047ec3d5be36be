// Pieces the canvas self-tests share: a picture loaded from a file, a solid-colour scene over
// a caller's buffer, and closed polygons from point lists.
#pragma once

#include "agg_path_storage.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_scanline_u.h"
#include "image/ImageLoaders.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace selftest {

// A loaded picture that frees its pixels; empty (0 × 0) when loading failed.
struct Picture {
    enum Format { PngRgb24, PngRgba32, JpegRgba32 };

    agg::rendering_buffer rbuf;

    Picture(const std::string& path, Format format) {
        int ok = 0;
        switch (format) {
        case PngRgb24:
            ok = agg_load_png_rgb24(path.c_str(), rbuf, 0);
            break;
        case PngRgba32:
            ok = agg_load_png_rgba32(path.c_str(), rbuf, 0);
            break;
        case JpegRgba32:
            ok = agg_load_jpeg_rgba32(path.c_str(), rbuf, 0);
            break;
        }
        if (!ok)
            rbuf.attach(nullptr, 0, 0, 0);
    }
    ~Picture() { std::free(rbuf.buf()); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // A wrapping accessor over no pixels would divide by a zero size.
    bool usable() const { return rbuf.buf() && rbuf.width() > 0 && rbuf.height() > 0; }
};

// A renderer over the caller's buffer (stride width × BytesPerPixel), painting solid colours.
template <class PixFmt, unsigned BytesPerPixel> struct Scene {
    agg::rendering_buffer rbuf;
    PixFmt pixf;
    agg::renderer_base<PixFmt> ren;
    agg::rasterizer_scanline_aa<> ras;
    agg::scanline_u8 sl;

    Scene(unsigned char* buffer, unsigned width, unsigned height)
        : rbuf(buffer, width, height, int(width * BytesPerPixel)), pixf(rbuf), ren(pixf) {}

    template <class VertexSource> void fill(VertexSource& vs, const agg::rgba8& color) {
        ras.reset();
        ras.add_path(vs);
        render(color);
    }

    // Renders what was added since the last reset.
    void render(const agg::rgba8& color) { agg::render_scanlines_aa_solid(ras, sl, ren, color); }
};

// Adds the points as one closed polygon.
inline void closedPolygon(agg::path_storage& ps,
                          std::initializer_list<std::pair<double, double>> pts) {
    bool first = true;
    for (const auto& p : pts) {
        if (first)
            ps.move_to(p.first, p.second);
        else
            ps.line_to(p.first, p.second);
        first = false;
    }
    ps.close_polygon();
}

} // namespace selftest
