#include "image/SolidSpans.h"

#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

typedef agg::pixfmt_alpha_blend_rgba<agg::blender_rgba_plain<agg::rgba8, agg::order_rgba>,
                                     agg::rendering_buffer>
    Plain;
typedef agg::renderer_base<Plain> Base;
typedef agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> Rasterizer;

const int kW = 97, kH = 61;

struct Canvas {
    std::vector<unsigned char> px;
    agg::rendering_buffer rb;
    Plain format;
    Base base;
    explicit Canvas(const std::vector<unsigned char>& start)
        : px(start), rb(px.data(), kW, kH, kW * 4), format(rb), base(format) {}
};

// A background of a few pixel values (so that blends repeat) with noise in part of it.
std::vector<unsigned char> background(std::mt19937& rng) {
    const unsigned char few[3][4] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {30, 200, 90, 128}};
    std::vector<unsigned char> px(size_t(kW) * kH * 4);
    for (int i = 0; i < kW * kH; ++i) {
        bool noise = (i / kW) > kH / 2 && (i % kW) < kW / 3;
        for (int c = 0; c < 4; ++c)
            px[4 * i + c] = noise ? (unsigned char)rng() : few[(i / 7) % 3][c];
    }
    return px;
}

void addShape(Rasterizer& ras, std::mt19937& rng) {
    std::uniform_real_distribution<double> x(-20, kW + 20), y(-20, kH + 20);
    agg::path_storage path;
    path.move_to(x(rng), y(rng));
    for (int k = 0; k < 5; ++k)
        path.line_to(x(rng), y(rng));
    path.close_polygon();
    ras.reset();
    ras.add_path(path);
}

// Many shapes in many colours, each painted by agg's solid renderer on one canvas and by
// renderSolidPlain on the other, with one blend store throughout: the pixels must agree.
TEST(SolidSpans, PaintsAsAggSolidRenderer) {
    struct Case {
        const char* name;
        int alphaLow, alphaHigh; // the colours' alpha range
        bool clipped;            // a clip box inside the canvas
    };
    const Case cases[] = {
        {"opaque", 255, 255, false},
        {"translucent", 1, 254, false},
        {"mixed, clipped", 0, 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<unsigned char> start = background(rng);
        Canvas ref(start), fast(start);
        if (c.clipped) {
            ref.base.clip_box(5, 9, kW - 12, kH - 4);
            fast.base.clip_box(5, 9, kW - 12, kH - 4);
        }
        jx_canvas::SolidBlends blends;
        Rasterizer ras;
        agg::scanline_u8 sl;
        std::uniform_int_distribution<int> alpha(c.alphaLow, c.alphaHigh), channel(0, 3);
        for (int shape = 0; shape < 200; ++shape) {
            // Few channel values, so that colours come back after others.
            agg::rgba8 colour(channel(rng) * 85, channel(rng) * 85, channel(rng) * 85,
                              alpha(rng));
            addShape(ras, rng);
            agg::render_scanlines_aa_solid(ras, sl, ref.base, colour);
            jx_canvas::renderSolidPlain(ras, sl, fast.base, colour, blends);
        }
        ASSERT_EQ(ref.px, fast.px);
    }
}

TEST(SolidSpans, GenerationsWrapToAFreshStore) {
    jx_canvas::SolidBlends blends;
    blends.use(1);
    EXPECT_EQ(blends.generation, 1u);
    blends.use(1);
    EXPECT_EQ(blends.generation, 1u);
    blends.entries[3].key = 123;
    blends.generation = jx_canvas::SolidBlends::kGenerations - 1;
    blends.use(2);
    EXPECT_EQ(blends.generation, 1u);
    EXPECT_EQ(blends.entries[3].key, 0u);
}

} // namespace
