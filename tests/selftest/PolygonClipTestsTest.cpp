/*
 * Draws polygon clipping scenes into white RGBA buffers and checks where the strong result colour
 * lands. The expected regions are computed separately with plain geometry, by distance to a line,
 * point in polygon and bounding boxes, and handed to checkStrongPixels as a predicate. Where the
 * same scene is drawn through both GPC and Clipper, the two pictures are also compared with each
 * other. The last test leaves pixels aside and measures the areas that the adaptors' vertices
 * enclose.
 */
#include "selftest/PolygonClipTests.h"

#include "agg_path_storage.h"
#include "selftest/BooleanAdaptors.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Pt {
    double x, y;
};

struct Buffer {
    unsigned w, h;
    std::vector<unsigned char> px;
    Buffer(unsigned width, unsigned height)
        : w(width), h(height), px(size_t(width) * height * 4, 255) {}
    const unsigned char* at(unsigned x, unsigned y) const { return &px[(size_t(y) * w + x) * 4]; }
    // Compares with the initial 255 fill, alpha included, so even a faint antialiased trace
    // counts.
    bool changed(unsigned x, unsigned y) const {
        const unsigned char* p = at(x, y);
        return p[0] != 255 || p[1] != 255 || p[2] != 255 || p[3] != 255;
    }
    // The result colour (0.25, 0.9, 0.25, 0.65) darkens red far below any faint input.
    bool strong(unsigned x, unsigned y) const { return at(x, y)[0] < 160; }
};

// Projects p onto the line through a and b and clamps the position t to the segment. With a = (0,
// 0), b = (10, 0) and p = (13, 4), t is 1.3, becomes 1, and the distance is 5. When a equals b, t
// stays 0, which avoids a division by zero and measures to that point.
double segmentDistance(Pt p, Pt a, Pt b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Fewer than two points leave the result at 1e300, farther than any tolerance used here. The
// closing edge needs three points, since with two it would only repeat the single segment.
double polylineDistance(Pt p, const std::vector<Pt>& line, bool closed) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, segmentDistance(p, line[i], line[i + 1]));
    if (closed && line.size() > 2)
        best = std::min(best, segmentDistance(p, line.back(), line.front()));
    return best;
}

// Even-odd test: each edge that a ray from p towards larger x crosses flips the result. The first
// condition holds only when the two ends differ in y, so the division behind it never meets zero.
// An empty polygon gives false, as the loop does not run.
bool insidePolygon(Pt p, const std::vector<Pt>& poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    }
    return in;
}

// Centre line of the spiral (220, 200, 10, 150, 30): 4 degrees and 1/3 unit a vertex.
std::vector<Pt> spiralLine() {
    std::vector<Pt> pts;
    double angle = 0;
    // The radius grows by 30 over each turn of 90 vertices, so 10 to 150 takes about 420 steps, or
    // four and two thirds turns.
    for (double r = 10; r <= 150; r += 30.0 / 90.0, angle += 4.0 * M_PI / 180.0)
        pts.push_back({220 + std::cos(angle) * r, 200 + std::sin(angle) * r});
    return pts;
}

// Counts strong pixels, failing for any that `allowed` rejects.
int checkStrongPixels(const Buffer& b, const std::function<bool(Pt)>& allowed) {
    // Misplaced pixels are only counted in the loop and reported once, so a shifted shape gives
    // one failure rather than thousands. They remain part of the returned total.
    int strong = 0, misplaced = 0;
    for (unsigned y = 0; y < b.h; ++y) {
        for (unsigned x = 0; x < b.w; ++x) {
            if (!b.strong(x, y))
                continue;
            ++strong;
            // Pixel (x, y) covers a unit square, so its centre is what gets compared with the
            // geometry.
            if (!allowed({x + 0.5, y + 0.5}))
                ++misplaced;
        }
    }
    EXPECT_EQ(misplaced, 0);
    return strong;
}

} // namespace

TEST(PolygonClipTests, PolylineIsClippedToTheBoxAndDashed) {
    Buffer b(500, 500);
    agg_test_conv_clip_polyline(b.px.data(), b.w, b.h);
    int red = 0;
    for (unsigned y = 0; y < b.h; ++y) {
        for (unsigned x = 0; x < b.w; ++x) {
            if (x >= 403 || y >= 403) {
                ASSERT_FALSE(b.changed(x, y)) << x << "," << y;
            }
            // White has green 255 and a red line has little, so low green picks out the dashes;
            // the comparison adds 0 or 1.
            red += b.at(x, y)[1] < 128;
        }
    }
    EXPECT_GT(red, 300);
    // First dash starts at (10, 40); the gap 10 to 20 units along the first segment is empty.
    EXPECT_TRUE(b.changed(11, 44));
    // (15, 54) lies about 15 units from the start (10, 40), in the middle of the gap, while (11,
    // 44) lies about 4 units from it, on the dash.
    EXPECT_FALSE(b.changed(15, 54));
    // Where the polyline leaves the box its line ends: nothing runs along the top edge.
    for (unsigned x = 205; x < 230; ++x)
        EXPECT_FALSE(b.changed(x, 399)) << x;
}

TEST(PolygonClipTests, PolygonInTheDefaultUnitBoxDrawsNothing) {
    Buffer b(600, 600);
    agg_test_conv_clip_polygon(b.px.data(), b.w, b.h);
    // Comparing the whole buffer makes a single faint pixel fail the test.
    EXPECT_EQ(b.px, std::vector<unsigned char>(b.px.size(), 255));
}

TEST(PolygonClipTests, SpiralAndGlyphIntersectionsLieOnTheOverlap) {
    const std::vector<Pt> spiral = spiralLine();
    // The letter a spans x 3.56..44.19 and y -0.93..46.04, scaled by 4 and moved by (220, 200).
    auto onOverlap = [&spiral](Pt p) {
        // The scaled letter spans x 234.24 to 396.76 and y 196.28 to 384.16; the limits add
        // between one and two pixels for antialiasing.
        bool inGlyphBox = p.x > 233 && p.x < 398 && p.y > 195 && p.y < 386;
        // 7.5 is the distance allowed for the stroke on either side of the centre line, and 1.5 is
        // slack for its edge pixels.
        return inGlyphBox && polylineDistance(p, spiral, false) <= 7.5 + 1.5;
    };
    Buffer gpc(500, 450), clipper(500, 450);
    agg_test_conv_gpc_curve(gpc.px.data(), gpc.w, gpc.h);
    agg_test_conv_clipper_curve(clipper.px.data(), clipper.w, clipper.h);
    int strongGpc = checkStrongPixels(gpc, onOverlap);
    int strongClipper = checkStrongPixels(clipper, onOverlap);
    EXPECT_GT(strongGpc, 1000);
    // The two counts may differ by 2 %, for instance by 20 when GPC gives 1000.
    EXPECT_NEAR(strongGpc, strongClipper, strongGpc / 50);

    // Faint inputs show outside the overlap: the spiral's centre and the glyph's stem.
    EXPECT_FALSE(gpc.strong(230, 200));
    EXPECT_TRUE(gpc.changed(230, 200));
    // Both pictures agree up to Clipper's rounding at the edges.
    int differ = 0;
    // This counts colour channels, not pixels, so one differing pixel can add more than 1 towards
    // the limit of 5 %.
    for (size_t i = 0; i < gpc.px.size(); ++i)
        differ += std::abs(int(gpc.px[i]) - int(clipper.px[i])) > 40;
    EXPECT_LT(differ, strongGpc / 20);
}

TEST(PolygonClipTests, ChainedIntersectionStaysInsideAllThreeShapes) {
    Buffer b(400, 600);
    agg_test_conv_gpc_mul_clip(b.px.data(), b.w, b.h);
    // Necessary bounds only: the balloon is reduced to its range of y, so the check proves that
    // nothing strays, and the minimum count that something is drawn. (150, 400) passes all three,
    // being about 71 from the centre (140, 330).
    auto inAll = [](Pt p) {
        double dx = p.x - 140, dy = p.y - 330;
        bool inRect = p.x > 68.5 && p.x < 179 && p.y > 114 && p.y < 486;
        bool inEllipse = std::sqrt(dx * dx + dy * dy) < 101;
        bool inBalloonBand = p.y > 336 && p.y < 449;
        return inRect && inEllipse && inBalloonBand;
    };
    EXPECT_GT(checkStrongPixels(b, inAll), 2000);
    EXPECT_TRUE(b.strong(150, 400));
    // In the rectangle and the ellipse but below the balloon: faint only.
    EXPECT_FALSE(b.strong(100, 300));
    EXPECT_TRUE(b.changed(100, 300));
}

TEST(PolygonClipTests, ClipperIntersectionLiesInsideBothPolygons) {
    const std::vector<Pt> a2 = {{132, 177}, {573, 363}, {451, 390}, {454, 474}};
    Buffer b(600, 500);
    agg_test_conv_clipper(b.px.data(), b.w, b.h);
    auto inBoth = [&a2](Pt p) {
        // The 1.5 admits edge pixels whose centres fall just outside A2 but which the polygon
        // still partly covers.
        bool nearA2 = insidePolygon(p, a2) || polylineDistance(p, a2, true) < 1.5;
        bool inA1Box = p.x > 111 && p.x < 394 && p.y > 23 && p.y < 312;
        return nearA2 && inA1Box;
    };
    EXPECT_GT(checkStrongPixels(b, inBoth), 1000);
    // The contour after the first close meets A2 around (220, 230).
    EXPECT_TRUE(b.strong(220, 230));
    // Inside A2 only.
    EXPECT_FALSE(b.strong(500, 370));
    // x = 500 is past the right limit 394 of the other polygon, so only the faint fill of A2 may
    // show.
    EXPECT_TRUE(b.changed(500, 370));
}

TEST(PolygonClipTests, SmallBufferClipsEverything) {
    Buffer b(120, 60);
    // These scenes have coordinates in the hundreds, far past 120 × 60, so the drawing has to be
    // cut at the buffer's edges.
    agg_test_conv_clip_polyline(b.px.data(), b.w, b.h);
    agg_test_conv_gpc_mul_clip(b.px.data(), b.w, b.h);
    agg_test_conv_clipper(b.px.data(), b.w, b.h);
    agg_test_conv_clipper_curve(b.px.data(), b.w, b.h);
    EXPECT_TRUE(b.changed(11, 44)); // the first dash, where the other tests drew nothing
}

TEST(BooleanAdaptors, OperationsOnTwoSquares) {
    agg::path_storage a, c;
    a.move_to(0, 0);
    a.line_to(10, 0);
    a.line_to(10, 10);
    a.line_to(0, 10);
    a.close_polygon();
    c.move_to(5, 5);
    c.line_to(15, 5);
    c.line_to(15, 15);
    c.line_to(5, 15);
    c.close_polygon();
    // Shoelace formula: sums the cross product of each vertex with the one before it and halves
    // the total. Signs are kept until the end, so a hole wound against its outline is subtracted.
    auto area = [](auto& vs) {
        double total = 0, x, y, sx = 0, sy = 0, px = 0, py = 0;
        vs.rewind(0);
        unsigned cmd;
        while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
            // This has to come before is_vertex, which also accepts a move_to and would add an
            // edge joining two contours.
            if (agg::is_move_to(cmd)) {
                sx = px = x;
                sy = py = y;
            } else if (agg::is_vertex(cmd)) {
                total += px * y - x * py;
                px = x;
                py = y;
            } else if (agg::is_end_poly(cmd)) {
                // Adds the edge back to the contour's start, for which the source sends no vertex
                // of its own.
                total += px * sy - sx * py;
            }
        }
        return std::fabs(total) / 2;
    };
    // The squares have area 100 each and share the 5 × 5 corner: the union is 200 - 25 = 175, the
    // exclusive or 175 - 25 = 150 and each difference 100 - 25 = 75.
    struct Case {
        agg::gpc_op_e gop;
        agg::clipper_op_e cop;
        double area;
    } cases[] = {
        {agg::gpc_or, agg::clipper_or, 175},
        {agg::gpc_and, agg::clipper_and, 25},
        {agg::gpc_xor, agg::clipper_xor, 150},
        {agg::gpc_a_minus_b, agg::clipper_a_minus_b, 75},
        {agg::gpc_b_minus_a, agg::clipper_b_minus_a, 75},
    };
    for (const Case& k : cases) {
        agg::conv_gpc<agg::path_storage, agg::path_storage> g(a, c, k.gop);
        agg::conv_clipper<agg::path_storage, agg::path_storage> cl(
            a, c, k.cop, agg::clipper_non_zero, agg::clipper_non_zero, 2);
        EXPECT_NEAR(area(g), k.area, 1e-6) << k.gop;
        EXPECT_NEAR(area(cl), k.area, 1e-6) << k.cop;
    }
    // Disjoint shapes intersect to nothing.
    agg::path_storage far;
    far.move_to(100, 100);
    far.line_to(101, 100);
    far.line_to(101, 101);
    far.close_polygon();
    agg::conv_gpc<agg::path_storage, agg::path_storage> none(a, far, agg::gpc_and);
    double x, y;
    none.rewind(0);
    // An empty result must answer with stop at the first call, without a stray move_to.
    EXPECT_EQ(none.vertex(&x, &y), unsigned(agg::path_cmd_stop));
}
