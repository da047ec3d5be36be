#include "selftest/GradientTests.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Shader = void (*)(unsigned char*, unsigned, unsigned);

struct Rgba {
    unsigned w, h;
    std::vector<unsigned char> px;
    Rgba(unsigned width, unsigned height)
        : w(width), h(height), px(size_t(width) * height * 4, 7) {}
    std::vector<int> at(unsigned x, unsigned y) const {
        const unsigned char* p = &px[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

void expectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance,
                const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

} // namespace

TEST(GradientTests, ShadingColoursAtKnownPlaces) {
    struct Case {
        const char* what;
        Shader shader;
        unsigned x, y;
        std::vector<int> want;
        int tolerance;
    } cases[] = {
        // Gradient centre (150, 120) takes entry 0; outwards come the red and green stops.
        {"radial centre",
         agg_testShading_rgba32_gradient_radial_focus,
         150,
         120,
         {255, 255, 255, 255},
         12},
        {"radial red ring",
         agg_testShading_rgba32_gradient_radial_focus,
         110,
         120,
         {255, 24, 24, 255},
         30},
        {"radial green ring",
         agg_testShading_rgba32_gradient_radial_focus,
         60,
         120,
         {0, 240, 14, 255},
         30},
        // Gradient x <= 0 is the first stop; x = 125 is half way along the ramp.
        {"x before start", agg_testShading_rgba32_gradient_x, 60, 100, {182, 237, 190, 255}, 0},
        {"x half way", agg_testShading_rgba32_gradient_x, 231, 207, {142, 215, 153, 255}, 3},
        // The mixed-axis ramp starts red on the right and darkens towards blue on the left.
        {"linear right", agg_testShading_rgba32_gradient_linear, 320, 125, {255, 0, 0, 255}, 0},
        {"linear green stop",
         agg_testShading_rgba32_gradient_linear,
         260,
         125,
         {0, 255, 0, 255},
         0},
        {"linear blue stop", agg_testShading_rgba32_gradient_linear, 200, 125, {0, 0, 255, 255}, 0},
        {"outside shapes", agg_testShading_rgba32_gradient_linear, 390, 5, {255, 255, 255, 255}, 0},
    };
    for (const Case& c : cases) {
        Rgba pic(400, 400);
        c.shader(pic.px.data(), pic.w, pic.h);
        expectNear(pic.at(c.x, c.y), c.want, c.tolerance, c.what);
    }
}

TEST(GradientTests, LinearRampRunsMostlyAlongX) {
    Rgba pic(400, 400);
    agg_testShading_rgba32_gradient_linear(pic.px.data(), pic.w, pic.h);
    // d = 5/6 (4000 - 16 x) + 1/6 (16 y) with x, y relative to (50, 20): a step in y moves
    // the ramp a fifth as much as the same step in x, so columns differ far more than rows.
    auto blue = [&pic](unsigned x, unsigned y) { return pic.at(x, y)[2]; };
    auto green = [&pic](unsigned x, unsigned y) { return pic.at(x, y)[1]; };
    EXPECT_GT(green(250, 150), 150); // d about 1000, near the green stop
    EXPECT_GT(blue(170, 250), 120);  // d about 2000, past the blue stop, darkening
    EXPECT_LT(blue(170, 250), blue(170, 130));
    int dx = std::abs(green(240, 150) - green(250, 150));
    int dy = std::abs(green(250, 140) - green(250, 150));
    EXPECT_GT(dx, 2 * dy);
}

TEST(GradientTests, ClipVariantAndSmallBuffersMatch) {
    Rgba a(320, 320), b(320, 320);
    agg_testShading_rgba32_gradient_linear(a.px.data(), a.w, a.h);
    agg_testShading_rgba32_gradient_linear_clip(b.px.data(), b.w, b.h);
    EXPECT_EQ(a.px, b.px);

    // A smaller buffer shows the same colours at the same places.
    for (Shader shader :
         {agg_testShading_rgba32_gradient_radial_focus, agg_testShading_rgba32_gradient_x}) {
        Rgba big(320, 320), small(90, 70);
        shader(big.px.data(), big.w, big.h);
        shader(small.px.data(), small.w, small.h);
        for (unsigned y = 0; y < small.h; ++y)
            ASSERT_EQ(0,
                      std::memcmp(&small.px[y * small.w * 4], &big.px[y * big.w * 4], small.w * 4))
                << y;
    }
    // Zero width draws nothing and reads nothing.
    agg_testShading_rgba32_gradient_x(nullptr, 0, 10);
    agg_testRainbow(nullptr, 0, 10);
    agg_testRenderBlend(nullptr, 0, 10);
}

TEST(GradientTests, SpectrumRows) {
    const unsigned w = 400, h = 3;
    std::vector<unsigned char> px(w * h * 3, 9);
    std::vector<unsigned char> before = px;
    agg_testRenderBlend(px.data(), w, h);
    EXPECT_EQ(px, before);

    agg_testRainbow(px.data(), w, h);
    struct Case {
        unsigned column;
        int r, g, b;
    } cases[] = {
        {0, 97, 0, 97},     // 380 nm: violet at intensity 0.3
        {120, 0, 255, 146}, // 500 nm: g 1, b 0.5 ^ 0.8
        {170, 163, 255, 0}, // 550 nm
        {265, 255, 0, 0},   // 645 nm
        {399, 100, 0, 0},   // 779 nm: red at intensity 0.30875
    };
    for (const Case& c : cases) {
        for (unsigned y = 0; y < h; ++y) {
            const unsigned char* p = &px[(y * w + c.column) * 3];
            EXPECT_EQ(p[0], c.r) << c.column;
            EXPECT_EQ(p[1], c.g) << c.column;
            EXPECT_EQ(p[2], c.b) << c.column;
        }
    }
    std::vector<agg::rgba8> colors = agg_spectrum_colors(w);
    ASSERT_EQ(colors.size(), w);
    EXPECT_EQ(colors[0].a, 255);
}
