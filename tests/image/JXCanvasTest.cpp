#include "image/JXCanvas.h"

#include "foundation/JXWorkStop.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "support/ImageTestSupport.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// An RGBA buffer with an attached canvas, cleared to transparent.
struct Picture {
    unsigned w, h;
    std::vector<unsigned char> pixels;
    JXCanvas canvas;

    Picture(unsigned width, unsigned height) : w(width), h(height), pixels(width * height * 4) {
        canvas.attachBuffer(pixels.data(), w, h, int(w * 4));
        canvas.clearAll(0, 0, 0, 0);
    }
    const unsigned char* at(unsigned x, unsigned y) const { return &pixels[(y * w + x) * 4]; }
    unsigned alpha(unsigned x, unsigned y) const { return at(x, y)[3]; }
    // Fills the whole buffer with an opaque colour through the canvas.
    void fillAll(unsigned r, unsigned g, unsigned b) {
        canvas.setFillColor(r, g, b, 255);
        canvas.addRectangle(0, 0, w, h);
        canvas.drawPath(JXCanvas::FillOnly, false);
    }
};

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool fileMissing(const char* path) {
    return !jx_test::fileExists(path);
}

} // namespace

// A circle clip over a filled rectangle: only the disc shows, its rim is anti-aliased in plain
// (straight) alpha, and the picture survives a PNG round trip pixel for pixel.
TEST(JXCanvasTest, CircleClipOverRectangleSavedAsPng) {
    Picture pic(40, 40);
    pic.canvas.addEllipse(20, 20, 10, 10);
    pic.canvas.clip(JXCanvas::NonZeroRule);
    pic.canvas.setFillColor(255, 0, 0, 255);
    pic.canvas.addRectangle(0, 0, 40, 40);
    pic.canvas.drawPath(JXCanvas::FillOnly, false);

    const unsigned char* centre = pic.at(20, 20);
    EXPECT_EQ(255, centre[0]);
    EXPECT_EQ(0, centre[1]);
    EXPECT_EQ(255, centre[3]);
    EXPECT_EQ(0u, pic.alpha(2, 2));
    EXPECT_EQ(0u, pic.alpha(20, 5));
    // The rim pixel straddling the circle at x = 30 is partly covered, its colour still pure red.
    const unsigned rim = pic.alpha(29, 20);
    EXPECT_GT(rim, 0u);
    EXPECT_LT(rim, 255u);
    EXPECT_EQ(255, pic.at(29, 20)[0]);

    JXCanvas::Rect box = pic.canvas.clipBoundingBox();
    EXPECT_NEAR(10.0, box.x1, 0.01);
    EXPECT_NEAR(10.0, box.y1, 0.01);
    EXPECT_NEAR(30.0, box.x2, 0.01);
    EXPECT_NEAR(30.0, box.y2, 0.01);

    jx_test::TempDir dir;
    const std::string file = dir.path("circle.png");
    agg::rendering_buffer rb(pic.pixels.data(), pic.w, pic.h, int(pic.w * 4));
    ASSERT_EQ(1, agg_save_png(file.c_str(), rb));
    agg::rendering_buffer loaded;
    ASSERT_EQ(1, agg_load_png_rgba32(file.c_str(), loaded, 0));
    ASSERT_EQ(pic.w, loaded.width());
    ASSERT_EQ(pic.h, loaded.height());
    for (unsigned y = 0; y < pic.h; ++y) {
        ASSERT_EQ(0, std::memcmp(loaded.row_ptr(int(y)), pic.at(0, y), pic.w * 4)) << "row " << y;
    }
    std::free(loaded.buf());
}

TEST(JXCanvasTest, PremultiplyAndDemultiply) {
    struct Case {
        unsigned char in[4];
        unsigned char pre[4];
        unsigned char back[4];
    };
    const Case cases[] = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}, {199, 100, 50, 128}},
        {{255, 255, 255, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},          // fully transparent
        {{10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}}, // opaque stays
        {{255, 0, 1, 1}, {1, 0, 0, 1}, {255, 0, 0, 1}},            // c >= a saturates
    };
    for (const Case& c : cases) {
        unsigned char px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        JXCanvas::Image img(px, 1, 1, 4);
        img.premultiply();
        EXPECT_EQ(0, std::memcmp(px, c.pre, 4)) << int(c.in[0]) << "," << int(c.in[3]);
        img.demultiply();
        EXPECT_EQ(0, std::memcmp(px, c.back, 4)) << int(c.in[0]) << "," << int(c.in[3]);
    }
}

// New matrices apply before the old CTM; scalar lengths use the diagonal.
TEST(JXCanvasTest, TransformsApplyBeforeTheOldCtm) {
    JXCanvas c;
    c.translateTransformCTM(10, 0);
    c.scaleTransformCTM(2, 3);
    double x = 1, y = 1;
    c.worldToScreen(x, y);
    EXPECT_DOUBLE_EQ(12.0, x); // scaled first, then translated
    EXPECT_DOUBLE_EQ(3.0, y);
    c.screenToWorld(x, y);
    EXPECT_NEAR(1.0, x, 1e-12);
    EXPECT_NEAR(1.0, y, 1e-12);

    c.resetTransformCTM();
    c.scaleTransformCTM(2, 1);
    EXPECT_NEAR(std::sqrt(5.0) * 0.7071068, c.worldToScreen(1.0), 1e-12);

    // Option 12 is not an aspect option and stretches like option 0.
    JXCanvas a, b;
    a.setViewport(0, 0, 10, 20, 0, 0, 100, 100, JXCanvas::StretchToFit);
    b.setViewport(0, 0, 10, 20, 0, 0, 100, 100, JXCanvas::ViewportOption(12));
    EXPECT_TRUE(a.transformCTM() == b.transformCTM());
    EXPECT_DOUBLE_EQ(10.0, a.transformCTM().sx);
    EXPECT_DOUBLE_EQ(5.0, a.transformCTM().sy);
    JXCanvas m;
    m.setViewport(0, 0, 10, 20, 0, 0, 100, 100, JXCanvas::XMidYMid);
    EXPECT_DOUBLE_EQ(5.0, m.transformCTM().sx);
    EXPECT_DOUBLE_EQ(25.0, m.transformCTM().tx); // 50 wide, centred in 100
}

TEST(JXCanvasTest, DrawingFollowsTheCtm) {
    Picture pic(20, 20);
    pic.canvas.concatTransformCTM(agg::trans_affine_translation(10, 10));
    pic.canvas.concatTransformCTM(agg::trans_affine_scaling(2, 2));
    pic.canvas.setFillColor(0, 0, 255, 255);
    pic.canvas.addRectangle(0, 0, 2, 2); // device 10..14
    pic.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_EQ(255u, pic.alpha(10, 10));
    EXPECT_EQ(255u, pic.alpha(13, 13));
    EXPECT_EQ(0u, pic.alpha(14, 14));
    EXPECT_EQ(0u, pic.alpha(9, 10));
}

TEST(JXCanvasTest, GradientTables) {
    JXCanvas c;
    const JXCanvas::Color red(255, 0, 0, 255), blue(0, 0, 255, 255);
    c.setFillColorLinearGradient(0, 0, 100, 0, red, blue, 0.0);
    const JXCanvas::Color* t = c.fillGradientColors();
    EXPECT_EQ(255, t[127].r); // profile 0: a one-entry ramp at 128, a hard edge
    EXPECT_EQ(0, t[129].r);
    EXPECT_EQ(255, t[129].b);
    EXPECT_EQ(1, c.fillPaint());
    EXPECT_EQ(255, c.fillColor().a);
    EXPECT_EQ(0, c.fillColor().r);

    c.setFillColorLinearGradient(0, 0, 100, 0, red, blue, 1.0);
    EXPECT_EQ(255, t[0].r);
    EXPECT_EQ(255, t[1].r); // the ramp starts at entry 1
    EXPECT_LT(t[128].r, 255);
    EXPECT_GT(t[128].r, 0);
    EXPECT_EQ(255, t[255].b);

    // Out-of-range profiles stay inside the table.
    c.setFillColorLinearGradient(0, 0, 100, 0, red, blue, 5.0);
    c.setFillColorLinearGradient(0, 0, 100, 0, red, blue, -5.0);
    EXPECT_EQ(255, t[127].r);

    c.setFillColor(1, 2, 3, 4);
    EXPECT_EQ(0, c.fillPaint());
    c.setFillColorRadialGradient(5, 5, 10); // geometry only: the table stays
    EXPECT_EQ(2, c.fillPaint());
    EXPECT_EQ(4, c.fillColor().a);
}

TEST(JXCanvasTest, LinearAndRadialGradientsRender) {
    Picture pic(100, 10);
    pic.canvas.setFillColorLinearGradient(0, 0, 100, 0, JXCanvas::Color(0, 0, 0, 255),
                                          JXCanvas::Color(255, 255, 255, 255), 1.0);
    pic.canvas.addRectangle(0, 0, 100, 10);
    pic.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_LT(pic.at(2, 5)[0], 20);
    EXPECT_GT(pic.at(97, 5)[0], 235);
    for (unsigned x = 1; x < 100; ++x) {
        ASSERT_GE(pic.at(x, 5)[0], pic.at(x - 1, 5)[0]) << x;
    }

    Picture disc(40, 40);
    disc.canvas.setFillColorRadialGradient(20, 20, 20, JXCanvas::Color(255, 0, 0, 255),
                                           JXCanvas::Color(0, 0, 255, 255), 1.0);
    disc.canvas.addRectangle(0, 0, 40, 40);
    disc.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_GT(disc.at(20, 20)[0], 200);
    EXPECT_GT(disc.at(1, 1)[2], 250); // beyond the radius: the last entry
}

TEST(JXCanvasTest, ClipRegions) {
    struct Case {
        const char* name;
        double r1[4]; // first clip rectangle x, y, w, h
        double r2[4]; // second clip rectangle, or w = 0 for none
        unsigned inside[2];
        unsigned outside[2];
        bool boundsEmpty;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 30, 30}, {10, 10, 30, 30}, {20, 20}, {5, 5}, false},
        {"single", {5, 5, 10, 10}, {0, 0, 0, 0}, {10, 10}, {20, 20}, false},
        // Disjoint clips leave nothing visible rather than lifting the clip.
        {"disjoint", {0, 0, 10, 10}, {20, 20, 10, 10}, {40, 40}, {5, 5}, true},
    };
    for (const Case& c : cases) {
        Picture pic(40, 40);
        pic.canvas.clipToRect(c.r1[0], c.r1[1], c.r1[2], c.r1[3]);
        if (c.r2[2] > 0) {
            pic.canvas.clipToRect(c.r2[0], c.r2[1], c.r2[2], c.r2[3]);
        }
        pic.fillAll(0, 255, 0);
        if (c.inside[0] < 40) {
            EXPECT_EQ(255u, pic.alpha(c.inside[0], c.inside[1])) << c.name;
        }
        EXPECT_EQ(0u, pic.alpha(c.outside[0], c.outside[1])) << c.name;
        JXCanvas::Rect b = pic.canvas.clipBoundingBox();
        EXPECT_EQ(c.boundsEmpty, b.x1 >= b.x2 || b.y1 >= b.y2) << c.name;
        if (c.boundsEmpty) {
            for (size_t i = 3; i < pic.pixels.size(); i += 4) {
                ASSERT_EQ(0, pic.pixels[i]) << c.name;
            }
        }
    }

    Picture pic(40, 40);
    pic.canvas.clipToRect(0, 0, 30, 30);
    pic.canvas.clipToRect(10, 10, 30, 30);
    JXCanvas::Rect b = pic.canvas.clipBoundingBox();
    EXPECT_DOUBLE_EQ(10, b.x1);
    EXPECT_DOUBLE_EQ(30, b.x2);
    EXPECT_DOUBLE_EQ(10, b.y1);
    EXPECT_DOUBLE_EQ(30, b.y2);

    // An empty path gives an empty box (x1 >= 1, x2 <= 0) and blocks drawing.
    Picture empty(10, 10);
    empty.canvas.clip(JXCanvas::NonZeroRule);
    b = empty.canvas.clipBoundingBox();
    EXPECT_GE(b.x1, 1.0);
    EXPECT_LE(b.x2, 0.0);
    empty.fillAll(1, 2, 3);
    EXPECT_EQ(0u, empty.alpha(5, 5));
    // resetClip makes the whole buffer visible again.
    empty.canvas.resetClip();
    empty.fillAll(1, 2, 3);
    EXPECT_EQ(255u, empty.alpha(5, 5));
    EXPECT_EQ(255u, empty.alpha(9, 9));
}

// A second attach resets paint, CTM and clip bounds but keeps the clip region and the dashes.
TEST(JXCanvasTest, SecondAttachKeepsClipRegionAndDashes) {
    std::vector<unsigned char> first(20 * 20 * 4), second(20 * 20 * 4, 0);
    JXCanvas c;
    c.attachBuffer(first.data(), 20, 20, 80);
    c.clipToRect(0, 0, 5, 5);
    c.setLineDash(2, 2);
    c.scaleTransformCTM(3, 3);
    c.setFillColor(9, 9, 9, 9);
    c.attachBuffer(second.data(), 20, 20, 80);
    EXPECT_TRUE(c.transformCTM().is_identity());
    EXPECT_EQ(255, c.fillColor().r);
    EXPECT_EQ(0, c.strokeColor().r);
    EXPECT_EQ(255, c.strokeColor().a);
    EXPECT_EQ(1u, c.lineDashCount());
    JXCanvas::Rect b = c.clipBoundingBox();
    EXPECT_DOUBLE_EQ(20, b.x2);
    c.setFillColor(0, 0, 0, 255);
    c.addRectangle(0, 0, 20, 20);
    c.drawPath(JXCanvas::FillOnly, false);
    EXPECT_EQ(255, second[(2 * 20 + 2) * 4 + 3]);
    EXPECT_EQ(0, second[(10 * 20 + 10) * 4 + 3]);
}

TEST(JXCanvasTest, StrokesDashesAndPathLifetime) {
    Picture pic(40, 10);
    pic.canvas.setLineWidth(2);
    pic.canvas.setLineCap(JXCanvas::ButtCap);
    pic.canvas.setLineDash(4, 4);
    for (int i = 0; i < 20; ++i) {
        pic.canvas.addLineDash(1, 1);
    }
    EXPECT_EQ(16u, pic.canvas.lineDashCount());
    pic.canvas.setLineDash(4, 4);
    pic.canvas.moveTo(0, 5);
    pic.canvas.lineTo(40, 5);
    pic.canvas.drawPath(JXCanvas::StrokeOnly, false);
    EXPECT_EQ(255u, pic.alpha(2, 5));
    EXPECT_EQ(0u, pic.alpha(6, 5)); // a gap
    EXPECT_EQ(255u, pic.alpha(10, 5));

    // drawPath cleared the path: drawing again paints nothing.
    pic.canvas.removeAllLineDashes();
    pic.canvas.drawPath(JXCanvas::StrokeOnly, false);
    EXPECT_EQ(0u, pic.alpha(6, 5));
    // Solid again after removing the dashes.
    pic.canvas.moveTo(0, 5);
    pic.canvas.lineTo(40, 5);
    pic.canvas.drawPath(JXCanvas::StrokeOnly, false);
    EXPECT_EQ(255u, pic.alpha(6, 5));

    // A transparent stroke or a zero width draws nothing.
    Picture none(20, 20);
    none.canvas.setStrokeColorTransparent();
    none.canvas.setStrokeColorRadialGradient(10, 10, 5);
    none.canvas.addRectangle(2, 2, 18, 18);
    none.canvas.drawPath(JXCanvas::StrokeOnly, false);
    none.canvas.setStrokeColor(0, 0, 0, 255);
    none.canvas.setLineWidth(0);
    none.canvas.addRectangle(2, 2, 18, 18);
    none.canvas.drawPath(JXCanvas::StrokeOnly, false);
    for (size_t i = 3; i < none.pixels.size(); i += 4) {
        ASSERT_EQ(0, none.pixels[i]);
    }
}

// A dash pattern that would make absurdly many dashes where the path can show, or repeat
// within a fraction of a pixel, draws the stroke solid instead of dashing it for hours; others
// dash as ever, however far the path runs beyond the picture. A damaged pattern (negative, not
// finite, all zeros) draws solid too.
TEST(JXCanvasTest, DashesBeyondReasonDrawSolid) {
    const struct {
        double dash, gap, scale, length;
        int rows; // subpaths, each on a row of its own and dashed afresh
        bool dashed;
    } cases[] = {
        {4, 4, 1, 1e6, 1, true},          // 125 000 dashes, nearly all beyond the picture
        {4, 4, 1, 1e9, 1, true},          // 125 million, a handful in the picture
        {0.4, 0.4, 10, 40, 1, true},      // 8 pixels a repeat
        {0.01, 0.01, 10, 40, 1, false},   // a fifth of a pixel a repeat
        {0.15, 0.15, 1, 40, 8000, false}, // 1 066 666 dashes in the picture
        {0.15, 0.15, 1, 40, 7000, true},  //   933 333
        {4, -4, 1, 40, 1, false},         {4, NAN, 1, 40, 1, false}, {0, 0, 1, 40, 1, false},
    };
    for (const auto& c : cases) {
        Picture pic(40, 10 + 3 * (c.rows - 1));
        pic.canvas.setLineWidth(2 / c.scale);
        pic.canvas.setLineCap(JXCanvas::ButtCap);
        pic.canvas.scaleTransformCTM(c.scale, c.scale);
        pic.canvas.setLineDash(c.dash, c.gap);
        for (int i = 0; i < c.rows; ++i) {
            pic.canvas.moveTo(0, (5 + 3 * i) / c.scale);
            pic.canvas.lineTo(c.length, (5 + 3 * i) / c.scale);
        }
        pic.canvas.drawPath(JXCanvas::StrokeOnly, false);
        SCOPED_TRACE(std::to_string(c.dash) + " " + std::to_string(c.length) + " x" +
                     std::to_string(c.rows));
        if (c.dash * c.scale >= 1 || !c.dashed) {
            EXPECT_EQ(255u, pic.alpha(2, 5)); // in the first dash
        }
        // Pixel 6 lies in the first gap of every pattern dashed here, or half in gaps.
        if (c.dashed) {
            EXPECT_LT(pic.alpha(6, 5), 192u);
        } else {
            EXPECT_EQ(255u, pic.alpha(6, 5));
        }
    }
}

// Curves far larger than the picture (points damaged into huge numbers) are drawn as the part
// that crosses it, without flattening the rest: a circle of radius 10^15 whose top passes
// through the picture fills below that line and strokes along it, dashed or not.
TEST(JXCanvasTest, HugeCurvesDrawTheirVisiblePart) {
    const double r = 1e15;
    for (JXCanvas::DrawPathFlag flag : {JXCanvas::FillOnly, JXCanvas::StrokeOnly}) {
        for (bool dashed : {false, true}) {
            for (bool clipped : {false, true}) {
                Picture pic(120, 40);
                JXCanvas& cv = pic.canvas;
                if (clipped) { // by another circle of that size, with its top at row 5
                    cv.addEllipse(60, 5 + r, r, r);
                    cv.clip(JXCanvas::NonZeroRule);
                }
                cv.setFillColor(0, 0, 0, 255);
                cv.setStrokeColor(0, 0, 0, 255);
                cv.setLineWidth(2);
                cv.setLineCap(JXCanvas::ButtCap);
                if (dashed) {
                    cv.setLineDash(6, 4);
                }
                cv.addEllipse(60, 20 + r, r, r);
                cv.drawPath(flag, false);
                SCOPED_TRACE(std::string(flag == JXCanvas::FillOnly ? "fill" : "stroke") +
                             (dashed ? ", dashed" : "") + (clipped ? ", clipped" : ""));
                unsigned onRow = 0;
                for (unsigned x = 0; x < 120; ++x) {
                    EXPECT_EQ(0u, pic.alpha(x, 10)) << x;
                    onRow += pic.alpha(x, 20) > 0;
                    if (flag == JXCanvas::FillOnly) {
                        EXPECT_EQ(255u, pic.alpha(x, 30)) << x;
                    } else {
                        EXPECT_EQ(0u, pic.alpha(x, 30)) << x;
                    }
                }
                if (dashed && flag == JXCanvas::StrokeOnly) {
                    EXPECT_GT(onRow, 40u);
                    EXPECT_LT(onRow, 100u);
                } else {
                    EXPECT_EQ(120u, onRow);
                }
            }
        }
    }
}

// A stop request ends a path of many vertices part way: what a worker draws when the run is
// asked to stop is thrown away, and it is not finished first.
TEST(JXCanvasTest, StopRequestEndsAPathPartWay) {
    for (bool stop : {false, true}) {
        std::atomic<bool> flag{stop};
        JXWorkStopWatch(&flag);
        Picture pic(100, 10);
        pic.canvas.setLineWidth(2);
        pic.canvas.moveTo(0, 5);
        for (int i = 1; i <= 50000; ++i)
            pic.canvas.lineTo(i * 100.0 / 50000, i % 2 ? 4 : 6);
        pic.canvas.drawPath(JXCanvas::StrokeOnly, false);
        JXWorkStopWatch(nullptr);
        EXPECT_EQ(stop ? 0u : 255u, pic.alpha(98, 5)) << stop;
    }
}

TEST(JXCanvasTest, ShapeBuilders) {
    JXCanvas c;
    c.addStar(0, 0, 10, 20, 0, 5);
    agg::path_storage p = c.copyPath();
    std::vector<double> radii;
    double x, y;
    unsigned cmd;
    p.rewind(0);
    bool closed = false;
    while (!agg::is_stop(cmd = p.vertex(&x, &y))) {
        if (agg::is_vertex(cmd)) {
            radii.push_back(std::sqrt(x * x + y * y));
        } else if (agg::is_close(cmd)) {
            closed = true;
        }
    }
    ASSERT_EQ(10u, radii.size());
    for (size_t i = 0; i < radii.size(); ++i) {
        EXPECT_NEAR(i % 2 == 0 ? 20.0 : 10.0, radii[i], 1e-9) << i;
    }
    EXPECT_TRUE(closed);

    // Two ellipses traced in opposite senses make a ring under the non-zero rule.
    Picture ring(40, 40);
    ring.canvas.setFillColor(0, 0, 0, 255);
    ring.canvas.addEllipse(20, 20, 18, 18, JXCanvas::PositiveSweep);
    ring.canvas.addEllipse(20, 20, 8, 8, JXCanvas::NegativeSweep);
    ring.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_EQ(0u, ring.alpha(20, 20));
    EXPECT_EQ(255u, ring.alpha(20, 6));

    // Smooth quadratic segments add nothing to an empty path.
    JXCanvas e;
    e.quadricCurveTo(5, 5);
    EXPECT_EQ(0u, e.copyPath().total_vertices());
}

TEST(JXCanvasTest, MasterAlphaScalesCoverage) {
    Picture pic(10, 10);
    pic.canvas.setMasterAlpha(0.5);
    pic.fillAll(255, 255, 255);
    EXPECT_EQ(128u, pic.alpha(5, 5));
}

// A 2x2 image with four colours drawn on a 20x20 square, through the CTM and the clip.
TEST(JXCanvasTest, DrawImage) {
    unsigned char src[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255};
    JXCanvas::Image img(src, 2, 2, 8);
    for (int filter : {0, 1}) {
        Picture pic(40, 40);
        pic.canvas.setImageFilter(JXCanvas::ImageFilter(filter));
        pic.canvas.setImageResample(JXCanvas::ResampleAlways);
        pic.canvas.concatTransformCTM(agg::trans_affine_translation(10, 10));
        pic.canvas.drawImage(img, JXCanvas::Rect(0, 0, 20, 20));
        EXPECT_EQ(0u, pic.alpha(5, 5)) << filter;
        EXPECT_EQ(255, pic.at(12, 12)[0]) << filter; // row 0 at the y1 edge
        EXPECT_EQ(255, pic.at(27, 12)[1]) << filter;
        EXPECT_EQ(255, pic.at(12, 27)[2]) << filter;
        EXPECT_EQ(255u, pic.alpha(20, 20)) << filter;

        // The destination rectangle stays as the current path.
        pic.canvas.setFillColor(1, 1, 1, 255);
        pic.canvas.drawPath(JXCanvas::FillOnly, false);
        EXPECT_EQ(1, pic.at(12, 12)[0]) << filter;
    }

    Picture clipped(40, 40);
    clipped.canvas.clipToRect(0, 0, 20, 40);
    clipped.canvas.drawImage(img, 0.0, 0.0, 40.0, 40.0);
    EXPECT_EQ(255u, clipped.alpha(10, 10));
    EXPECT_EQ(0u, clipped.alpha(30, 10));
}

TEST(JXCanvasTest, PatternPaintTilesFillAndStroke) {
    // 2x2 checker tile of red and blue (with transparent alpha, which the pattern ignores).
    unsigned char tile[16] = {255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    JXCanvas::Pattern pat(0, 0, 2, 2, agg::trans_affine_scaling(4, 4), agg::point_d(2, 2), 1,
                          false);
    pat.attach(JXCanvas::RenderingBuffer(tile, 2, 2, 8));
    Picture pic(32, 32);
    pic.canvas.setFillColorPattern(pat);
    pic.canvas.addRectangle(0, 0, 32, 32);
    pic.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_EQ(255u, pic.alpha(1, 1));
    EXPECT_GT(pic.at(1, 1)[0], 200); // tile pixel (0,0): red
    EXPECT_GT(pic.at(5, 1)[2], 200); // tile pixel (1,0): blue
    EXPECT_GT(pic.at(9, 1)[0], 200); // repeats
    EXPECT_GT(pic.at(1, 5)[2], 200);

    Picture stroke(32, 32);
    stroke.canvas.setStrokeColorPattern(pat);
    stroke.canvas.setLineWidth(2);
    stroke.canvas.addRectangle(4, 4, 28, 28);
    stroke.canvas.drawPath(JXCanvas::StrokeOnly, false);
    EXPECT_EQ(255u, stroke.alpha(4, 16));
    EXPECT_EQ(0u, stroke.alpha(16, 16));
}

TEST(JXCanvasTest, Utf8ToUtf16) {
    struct Case {
        const char* in;
        std::vector<unsigned short> out;
    };
    const Case cases[] = {
        {"abc", {0x61, 0x62, 0x63}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"ab\xFF"
         "cd",
         {0x61, 0x62}},    // a bad lead byte ends the text
        {"a\xC3", {0x61}}, // a truncated sequence too
        {"", {}},
    };
    for (const Case& c : cases) {
        unsigned short* out = nullptr;
        ASSERT_EQ(int(c.out.size()), agg_utf8_to_utf16(c.in, &out)) << c.in;
        for (size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(c.out[i], out[i]) << c.in << " unit " << i;
        }
        EXPECT_EQ(0, out[c.out.size()]);
        std::free(out);
    }
    std::string longText;
    for (int i = 0; i < 100; ++i) {
        longText += char('a' + i % 26);
    }
    unsigned short* out = nullptr;
    ASSERT_EQ(100, agg_utf8_to_utf16(longText.c_str(), &out));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(longText[size_t(i)], out[i]);
    }
    EXPECT_EQ(0, out[100]);
    std::free(out);
    out = nullptr;
    EXPECT_EQ(-1, agg_utf8_to_utf16(nullptr, &out));
    EXPECT_EQ(nullptr, out);
}

// Measuring works on a canvas that was never attached.
TEST(JXCanvasTest, TextWidthWithKerning) {
    if (fileMissing(kSans)) {
        GTEST_SKIP() << "missing " << kSans;
    }
    JXCanvas c;
    EXPECT_FALSE(c.setFont("/nonexistent/font.ttf", 12));
    ASSERT_TRUE(c.setFont(kSans, 100, false, false, 0, JXCanvas::RasterFontCache, 0));
    const double a = c.textWidth("A");
    const double v = c.textWidth("V");
    const double av = c.textWidth("AV");
    EXPECT_GT(a, 50.0); // about 68 units at size 100
    EXPECT_LT(a, 90.0);
    EXPECT_GT(av, 0.0);
    EXPECT_LT(av, a + v - 1.0); // DejaVu kerns A and V
    EXPECT_DOUBLE_EQ(0.0, c.textWidth(""));
    EXPECT_DOUBLE_EQ(0.0, c.textWidth(nullptr));
    // A character the font lacks zeroes the whole width.
    EXPECT_DOUBLE_EQ(0.0, c.textWidth("A\xEE\x80\x80"));
    // Outline glyphs measure in world units and agree with the raster width.
    ASSERT_TRUE(c.setFont(kSans, 100, false, false, 0, JXCanvas::VectorFontCache, 0));
    EXPECT_NEAR(av, c.textWidth("AV"), 0.5);
    EXPECT_NEAR(av, c.textWidth_old("AV"), 0.5);
    // The width of unrendered advances is the width the rendered glyphs give, to the bit.
    for (JXCanvas::FontCacheType cache : {JXCanvas::RasterFontCache, JXCanvas::VectorFontCache}) {
        for (double size : {7.5, 12.0, 100.0}) {
            ASSERT_TRUE(c.setFont(kSans, size, false, false, 0, cache, 0));
            const char* text = "AVATAR Wavy, kerned type.";
            EXPECT_EQ(c.textWidth_old(text), c.textWidth(text)) << cache << " " << size;
        }
    }
}

// One canvas that sets fonts one after another measures each as a fresh canvas does: a repeated
// setFont keeps the loaded face, and any change of face, size, hinting, cache or scale loads
// anew.
TEST(JXCanvasTest, SetFontAgainMeasuresAsAFreshCanvas) {
    const char* serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    if (fileMissing(kSans) || fileMissing(serif)) {
        GTEST_SKIP() << "missing DejaVu fonts";
    }
    struct Step {
        const char* file;
        double size;
        JXCanvas::FontCacheType cache;
        bool hints;
        double scale; // of the CTM, which raster sizes follow
    };
    const JXCanvas::FontCacheType raster = JXCanvas::RasterFontCache;
    const Step steps[] = {
        {kSans, 12, raster, false, 1},
        {kSans, 12, raster, false, 1}, // the same font again
        {serif, 12, raster, false, 1}, // another face
        {kSans, 12, raster, false, 1}, // back to the first
        {kSans, 13, raster, false, 1},
        {kSans, 13, raster, true, 1},
        {kSans, 13, JXCanvas::VectorFontCache, true, 1},
        {kSans, 13, raster, true, 1},
        {kSans, 13, raster, true, 3},
        {"/nonexistent/font.ttf", 13, raster, true, 3},
        {kSans, 13, raster, true, 3}, // after a failed load
    };
    JXCanvas reused;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        JXCanvas fresh;
        for (JXCanvas* c : {&reused, &fresh}) {
            c->resetTransformCTM();
            c->concatTransformCTM(agg::trans_affine_scaling(s.scale));
            c->textHints(s.hints);
        }
        const bool opened = fresh.setFont(s.file, s.size, false, false, 0, s.cache, 0);
        ASSERT_EQ(opened, reused.setFont(s.file, s.size, false, false, 0, s.cache, 0)) << i;
        if (opened) {
            EXPECT_EQ(fresh.textWidth("Wavy AV text"), reused.textWidth("Wavy AV text")) << i;
        }
    }
}

// The glyphs and kerning pairs a canvas keeps answer as a fresh canvas does: every pair of
// letters (more pairs than the first kerning table holds), measured twice, agrees with the
// rendered glyphs, and texts beyond Latin-1, with a missing glyph and with a character of two
// UTF-16 units agree with a canvas that measures them for the first time.
TEST(JXCanvasTest, KeptGlyphsAndKerningsMeasureAsFresh) {
    if (fileMissing(kSans)) {
        GTEST_SKIP() << "missing " << kSans;
    }
    std::string letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters += c;
        letters += char(c - 'A' + 'a');
    }
    for (JXCanvas::FontCacheType cache : {JXCanvas::RasterFontCache, JXCanvas::VectorFontCache}) {
        JXCanvas kept;
        ASSERT_TRUE(kept.setFont(kSans, 11.5, false, false, 0, cache, 0));
        for (int round = 0; round < 2; ++round) {
            for (char a : letters) {
                for (char b : letters) {
                    const char pair[] = {a, b, '\0'};
                    ASSERT_EQ(kept.textWidth_old(pair), kept.textWidth(pair))
                        << pair << " " << cache << " round " << round;
                }
            }
        }
        const char* texts[] = {"\xE2\x82\xAC" "AV\xCE\xA9" "To",      // euro, omega
                               "Wa\xC3\xA9\xC3\xA9" "V\xE2\x82\xAC", // e acute
                               "A\xEE\x80\x80V",                        // lacking U+E000
                               "V\xF0\x9F\x98\x80" "A",                 // two units
                               "ab\xFF" "AV"};                          // cut at a bad byte
        for (int round = 0; round < 2; ++round) {
            for (const char* text : texts) {
                JXCanvas fresh;
                ASSERT_TRUE(fresh.setFont(kSans, 11.5, false, false, 0, cache, 0));
                EXPECT_EQ(fresh.textWidth(text), kept.textWidth(text)) << text << " " << cache;
            }
        }
    }
}

TEST(JXCanvasTest, DrawTextPaintsGlyphs) {
    if (fileMissing(kSans)) {
        GTEST_SKIP() << "missing " << kSans;
    }
    struct Case {
        JXCanvas::FontCacheType cache;
        bool gradient;
    };
    const Case cases[] = {
        {JXCanvas::RasterFontCache, false},
        {JXCanvas::RasterFontCache, true},
        {JXCanvas::VectorFontCache, false},
    };
    for (const Case& c : cases) {
        Picture pic(60, 40);
        pic.canvas.setFontFlipY(true);
        ASSERT_TRUE(pic.canvas.setFont(kSans, 1.2, false, false, 0, c.cache, 0));
        if (c.gradient) {
            pic.canvas.setFillColorLinearGradient(0, 0, 60, 0, JXCanvas::Color(255, 0, 0, 255),
                                                  JXCanvas::Color(0, 0, 255, 255), 1.0);
        } else {
            pic.canvas.setFillColor(0, 0, 0, 255);
        }
        pic.canvas.setStrokeColorTransparent();
        pic.canvas.drawText(2, 30, "H");
        unsigned painted = 0, above = 0;
        for (unsigned y = 0; y < 40; ++y) {
            for (unsigned x = 0; x < 60; ++x) {
                painted += pic.alpha(x, y) != 0;
                above += y < 30 && pic.alpha(x, y) != 0;
            }
        }
        EXPECT_GT(painted, 10u) << c.cache << c.gradient;
        EXPECT_GT(above * 10, painted * 9) << c.cache << c.gradient; // upright above the baseline
        if (c.gradient) {
            EXPECT_EQ(0, pic.at(4, 25)[1]);
        }
    }
}

// Blend modes over an opaque white background, drawing opaque red.
TEST(JXCanvasTest, BlendModes) {
    struct Case {
        JXCanvas::BlendMode mode;
        unsigned char expect[4];
    };
    const Case cases[] = {
        {JXCanvas::PlainAlphaBlend, {255, 0, 0, 255}},
        {JXCanvas::BlendSrcOver, {255, 0, 0, 255}},
        {JXCanvas::BlendClear, {0, 0, 0, 0}},
        {JXCanvas::BlendDst, {255, 255, 255, 255}},
        {JXCanvas::BlendMultiply, {255, 0, 0, 255}},
        {JXCanvas::BlendScreen, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Picture pic(8, 8);
        pic.canvas.clearAll(255, 255, 255, 255);
        pic.canvas.setBlendMode(c.mode);
        pic.fillAll(255, 0, 0);
        EXPECT_EQ(0, std::memcmp(pic.at(4, 4), c.expect, 4)) << int(c.mode);
    }
}

// drawGradient fills a band from p1 to p2 that is wide enough for any picture.
TEST(JXCanvasTest, DrawGradientBand) {
    Picture pic(50, 50);
    pic.canvas.setFillColorLinearGradient(0, 0, 0, 50, JXCanvas::Color(0, 0, 0, 255),
                                          JXCanvas::Color(0, 0, 255, 255), 1.0);
    pic.canvas.drawGradient(agg::point_d(0, 0), agg::point_d(0, 50), JXCanvas::GradientNoOptions,
                            JXCanvas::FillOnly, false);
    for (unsigned x : {0u, 25u, 49u}) {
        EXPECT_EQ(255u, pic.alpha(x, 1));
        EXPECT_EQ(255u, pic.alpha(x, 48));
    }
    EXPECT_LT(pic.at(25, 2)[2], pic.at(25, 47)[2]);

    agg::point_d corners[4];
    calculateRotatedRectangleNew(agg::point_d(0, 0), agg::point_d(10, 0), 5120, corners);
    EXPECT_DOUBLE_EQ(5120, corners[0].y);
    EXPECT_DOUBLE_EQ(-5120, corners[1].y);
    EXPECT_DOUBLE_EQ(10, corners[2].x);
    calculateRotatedRectangleNew(agg::point_d(3, 3), agg::point_d(3, 3), 5120, corners);
    EXPECT_DOUBLE_EQ(3 - 5120, corners[0].x);
    EXPECT_DOUBLE_EQ(3 + 5120, corners[2].y);
}

TEST(JXCanvasTest, CopyBlendAndDegenerateImages) {
    unsigned char src[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    JXCanvas::Image img(src, 2, 2, 8);
    Picture pic(8, 8);
    pic.canvas.translateTransformCTM(3, 4);
    pic.canvas.copyImage(img, 0.0, 0.0);
    EXPECT_EQ(0, std::memcmp(pic.at(3, 4), src, 4));
    EXPECT_EQ(0, std::memcmp(pic.at(4, 5), src + 12, 4));
    EXPECT_EQ(0u, pic.alpha(2, 4));
    // Copies are clipped to the buffer, not written past it.
    pic.canvas.copyImage(img, 4.0, 3.0);
    EXPECT_EQ(0, std::memcmp(pic.at(7, 7), src, 4));

    Picture blend(4, 4);
    blend.canvas.setBlendImage(img, 0.0, 0.0, 128);
    EXPECT_NEAR(128, int(blend.alpha(0, 0)), 1);
    EXPECT_NEAR(5, int(blend.at(0, 0)[0]), 1);

    // A collapsed source rectangle or destination draws nothing and does not crash.
    Picture none(8, 8);
    none.canvas.drawImage(img, 1, 1, 1, 2, 0.0, 0.0, 8.0, 8.0);
    none.canvas.drawImage(img, 0.0, 0.0, 0.0, 8.0);
    JXCanvas::Image empty;
    none.canvas.drawImage(empty, 0.0, 0.0, 8.0, 8.0);
    for (size_t i = 3; i < none.pixels.size(); i += 4) {
        ASSERT_EQ(0, none.pixels[i]);
    }
}

// Page coordinates far outside the picture are clipped before they reach the cell arithmetic.
TEST(JXCanvasTest, HugeCoordinates) {
    Picture pic(16, 16);
    pic.canvas.addRectangle(-1e12, -1e12, 1e12, 1e12);
    pic.canvas.clip(JXCanvas::NonZeroRule);
    pic.canvas.setFillColor(0, 0, 0, 255);
    pic.canvas.addTriangle(-1e11, -1e11, 3e11, -1e11, -1e11, 3e11);
    pic.canvas.drawPath(JXCanvas::FillOnly, false);
    EXPECT_EQ(255u, pic.alpha(0, 0));
    EXPECT_EQ(255u, pic.alpha(15, 15));
    JXCanvas::Rect b = pic.canvas.clipBoundingBox();
    EXPECT_DOUBLE_EQ(0, b.x1);
    EXPECT_DOUBLE_EQ(16, b.x2);
}

TEST(JXCanvasTest, GradientLinearMix) {
    struct Case {
        double h;
        int x, y, d2;
        int expect;
    };
    const Case cases[] = {
        {1.0, 37, 99, 160, 37},   // along x
        {0.0, 37, 99, 160, 99},   // along y
        {-1.0, 37, 99, 160, 123}, // along x reversed: d2 - x
        {0.5, 3, 4, 160, 4},      // 3.5 rounds away from zero
        {0.5, -3, -4, 160, -4},   // -3.5 too
        {-0.5, 10, 20, 100, 55},  // 0.5 * 90 + 0.5 * 20
    };
    for (const Case& c : cases) {
        agg::gradient_linear g(c.h);
        EXPECT_EQ(c.expect, g.calculate(c.x, c.y, c.d2)) << c.h << " " << c.x;
    }
}

// Image rectangles end before their second corner, as in drawImage.
TEST(JXCanvasTest, CopyImagePart) {
    unsigned char src[16] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255};
    JXCanvas::Image img(src, 2, 2, 8);
    Picture pic(4, 4);
    pic.canvas.copyImage(img, 1, 0, 2, 1, 0.0, 0.0); // the single pixel (1, 0)
    EXPECT_EQ(0, std::memcmp(pic.at(0, 0), src + 4, 4));
    EXPECT_EQ(0u, pic.alpha(1, 0));
    EXPECT_EQ(0u, pic.alpha(0, 1));
}

// Fill red, stroke blue (width 4) on the square 8..32; the centre and the edge show which paint
// each flag uses.
TEST(JXCanvasTest, DrawPathFlags) {
    struct Case {
        int flag;
        unsigned char centre[4];
        unsigned char edge[4];
    };
    const Case cases[] = {
        {JXCanvas::FillOnly, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {JXCanvas::StrokeOnly, {0, 0, 0, 0}, {0, 0, 255, 255}},
        {JXCanvas::FillThenStroke, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {JXCanvas::FillWithStrokePaint, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {7, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Picture pic(40, 40);
        pic.canvas.setFillColor(255, 0, 0, 255);
        pic.canvas.setStrokeColor(0, 0, 255, 255);
        pic.canvas.setLineWidth(4);
        pic.canvas.addRectangle(8, 8, 32, 32);
        pic.canvas.drawPath(JXCanvas::DrawPathFlag(c.flag), false);
        EXPECT_EQ(0, std::memcmp(pic.at(20, 20), c.centre, 4)) << c.flag;
        EXPECT_EQ(0, std::memcmp(pic.at(9, 20), c.edge, 4)) << c.flag;
    }
}

// A path of many vertices is rasterized in bands of rows, each band from the edges that reach
// it: the pixels must be those of the path rasterized whole. The same zigzag (long edges that
// leave the buffer on every side) is drawn once with each vertex once, few enough to be drawn
// whole, and once with each vertex twice, which changes no edge but is enough to be banded:
// half of it as a closed polygon, half as an open one.
// The picture is small enough for the whole path's cells to stay within the rasterizer's limit.
TEST(JXCanvasTest, PathOfManyVerticesDrawsAsWhole) {
    const unsigned w = 140, h = 300;
    const int points = 8500;
    std::vector<double> once, twice;
    unsigned seed = 12345;
    auto next = [&seed](double lo, double hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * double((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int i = 0; i < points; ++i) {
        double x = next(-40, w + 40), y = next(-40, h + 40);
        once.insert(once.end(), {x, y});
        twice.insert(twice.end(), {x, y, x, y});
    }
    enum Paint { Fill, EvenOddFill, Stroke, DashedStroke, GradientFill };
    const struct {
        Paint paint;
        bool clipped;
    } cases[] = {{Fill, false},        {Fill, true},         {EvenOddFill, false},
                 {Stroke, false},      {Stroke, true},       {DashedStroke, false},
                 {GradientFill, true}};
    for (const auto& c : cases) {
        auto draw = [&](const std::vector<double>& xy) {
            auto pic = std::make_unique<Picture>(w, h);
            JXCanvas& cv = pic->canvas;
            // Something under the path, so that blending a pixel twice would show.
            cv.setFillColor(0, 0, 255, 128);
            cv.addRectangle(0, 0, w, h);
            cv.drawPath(JXCanvas::FillOnly, false);
            if (c.clipped) {
                cv.addEllipse(w / 2.0, h / 2.0, w / 2.5, h / 3.0);
                cv.clip(JXCanvas::NonZeroRule);
            }
            cv.setFillColor(200, 30, 10, 200);
            cv.setStrokeColor(10, 160, 40, 220);
            cv.setLineWidth(1.5);
            if (c.paint == DashedStroke) {
                cv.setLineDash(7, 3);
            }
            if (c.paint == GradientFill) {
                cv.setFillColorLinearGradient(0, 0, w, h, JXCanvas::Color(255, 0, 0, 255),
                                              JXCanvas::Color(0, 255, 0, 160), 1.0);
            }
            // A closed polygon, then an open one that the rasterizer closes at the end.
            const int n = int(xy.size() / 2), half = n / 2;
            cv.addPolygon(xy.data(), half);
            cv.moveTo(xy[2 * half], xy[2 * half + 1]);
            for (int i = half + 1; i < n; ++i) {
                cv.lineTo(xy[2 * i], xy[2 * i + 1]);
            }
            bool stroke = c.paint == Stroke || c.paint == DashedStroke;
            cv.drawPath(stroke ? JXCanvas::StrokeOnly : JXCanvas::FillOnly,
                        c.paint == EvenOddFill);
            return pic;
        };
        auto whole = draw(once);
        auto banded = draw(twice);
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < whole->pixels.size(); ++i) {
            if (whole->pixels[i] != banded->pixels[i] && differing++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(0u, differing) << "paint " << c.paint << (c.clipped ? " clipped" : "")
                                 << ", first at pixel (" << first / 4 % w << ", "
                                 << first / 4 / w << ")";
    }
}
