/*
 * Draws fixed test scenes with AGG into a pixel buffer the caller owns, which must fit the scene's
 * format: 3 bytes a pixel for Bgr, 4 for Rgba. Shapes pass through a chain of converters (contour,
 * dash, stroke, transform) to the scene, which rasterizes and colours them. The converters refer
 * to their source instead of copying it, so sources must outlive them, and a setting changed later
 * shows in the next fill. Later fills paint over earlier ones, so their order is part of the
 * picture.
 */
#include "selftest/DrawingTests.h"

#include "agg_arc.h"
#include "agg_arrowhead.h"
#include "agg_bezier_arc.h"
#include "agg_conv_contour.h"
#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_curves.h"
#include "agg_ellipse.h"
#include "agg_gamma_functions.h"
#include "agg_pixfmt_rgb.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rounded_rect.h"
#include "agg_scanline_u.h"
#include "selftest/internal/SelfTestScene.h"

#include <cstring>

namespace {

using selftest::Scene;

using Bgr = Scene<agg::pixfmt_bgr24, 3>;
using Rgba = Scene<agg::pixfmt_rgba32, 4>;

const agg::rgba8 kRed(255, 0, 0, 255);
const agg::rgba8 kBlack(0, 0, 0, 255);
const agg::rgba8 kWhite(255, 255, 255, 255);

// Appends a contour to whatever the path already holds, so several polygons can share one path.
// Needs n of at least 1, since the first point is read without a check.
void closedPolygon(agg::path_storage& ps, const double (*pts)[2], int n) {
    ps.move_to(pts[0][0], pts[0][1]);
    for (int i = 1; i < n; ++i)
        ps.line_to(pts[i][0], pts[i][1]);
    ps.close_polygon();
}

// Five rings of a contour at widths 0, 20, ... 80 around the given shape.
template <class SceneT, class Source, class ColorOf>
void contourRings(SceneT& scene, Source& shape, bool dashed, ColorOf colorOf) {
    // Both chains read the same contour object, so the width set in the loop reaches whichever of
    // them is drawn.
    agg::conv_contour<Source> contour(shape);
    agg::conv_stroke<agg::conv_contour<Source>> solid(contour);
    agg::conv_dash<agg::conv_contour<Source>> dash(contour);
    dash.add_dash(5, 5);
    agg::conv_stroke<agg::conv_dash<agg::conv_contour<Source>>> dashedStroke(dash);
    solid.width(1.0);
    dashedStroke.width(1.0);
    for (int k = 0; k < 5; ++k) {
        // AGG moves the outline by half this width, outward for a counter-clockwise shape such as
        // its ellipse: a circle of radius 50 gives rings of radius 50, 60, 70, 80 and 90.
        contour.width(20.0 * k);
        if (dashed)
            scene.fill(dashedStroke, colorOf(k));
        else
            scene.fill(solid, colorOf(k));
    }
}

} // namespace

void generate_circles(agg::path_storage& path, double x0, double y0, double x1, double y1,
                      double x2, double y2, double x3, double y3, unsigned count, double radius) {
    path.remove_all();
    const double xs[4] = {x0, x1, x2, x3}, ys[4] = {y0, y1, y2, y3};
    for (int i = 0; i < 4; ++i) {
        const int n = (i + 1) % 4;
        for (unsigned j = 0; j < count; ++j) {
            // t stays below 1, so a corner is drawn by the side that starts there and not again by
            // the side that ends there. With count 4, t is 0, 0.25, 0.5 and 0.75, giving 16
            // circles in all; count 0 leaves the path empty.
            const double t = double(j) / double(count);
            agg::ellipse e(xs[i] + (xs[n] - xs[i]) * t, ys[i] + (ys[n] - ys[i]) * t, radius, radius,
                           100);
            path.concat_path(e);
        }
    }
}

void agg_testRectTransformCTM(unsigned char* buffer, unsigned width, unsigned height) {
    Rgba scene(buffer, width, height);
    agg::path_storage rect;
    const double pts[4][2] = {{-150.646393, 143.023254},
                              {-150.646393, -452.325562},
                              {532.969482, -452.325562},
                              {532.969482, 143.023254}};
    closedPolygon(rect, pts, 4);
    // The matrix swaps the axes and fits the rectangle to a 1024 by 768 box: corner (-150.65,
    // 143.02) lands at about (0, 0), since 246 - 1.72 * 143.02 is 0, and the opposite corner at
    // about (1024, 768). The scaling is multiplied on afterwards, so it doubles the offsets too,
    // giving 2048 by 1536.
    agg::trans_affine mtx(0, 1.123438, -1.72, 0, 246, 169.241882);
    mtx *= agg::trans_affine_scaling(2.0);
    agg::conv_stroke<agg::path_storage> stroke(rect);
    stroke.width(10.0);
    stroke.line_cap(agg::round_cap);
    // The stroke is made before the transform, so its width of 10 is stretched unevenly: 10 * 1.72
    // * 2 = 34.4 across the upright sides of the result, about 22.5 across the level ones.
    agg::conv_transform<agg::conv_stroke<agg::path_storage>> trans(stroke, mtx);
    scene.fill(trans, agg::rgba8(50, 155, 50, 255));
}

void agg_testBlackBorden(unsigned char* buffer, unsigned width, unsigned height) {
    Bgr scene(buffer, width, height);

    agg::path_storage line;
    line.move_to(200, 200);
    line.line_to(300, 300);
    agg::conv_stroke<agg::path_storage> thick(line);
    thick.width(50.0);
    thick.line_cap(agg::round_cap);
    scene.fill(thick, kRed);

    agg::ellipse ell(230, 230, 140, 150);
    agg::conv_stroke<agg::ellipse> ring(ell);
    ring.width(30.0);
    ring.shorten(30.0);
    agg::path_storage top;
    top.move_to(20, 30);
    top.line_to(440, 30);
    agg::conv_stroke<agg::path_storage> topStroke(top);
    topStroke.width(30.0);
    // AGG shortens a path from its end, so this line stops at x 340 instead of 440.
    topStroke.shorten(100.0);
    // Both outlines are gathered before one render call, so a pixel under both is painted once.
    scene.ras.reset();
    scene.ras.add_path(ring);
    scene.ras.add_path(topStroke);
    scene.render(kRed);

    agg::path_storage diagonal;
    diagonal.move_to(30, 40);
    diagonal.line_to(600, 800);
    agg::conv_dash<agg::path_storage> dash(diagonal);
    // 10 units drawn and 30 skipped: the diagonal is 950 long, which gives 24 dashes.
    dash.add_dash(10, 30);
    agg::conv_stroke<agg::conv_dash<agg::path_storage>> dashStroke(dash);
    dashStroke.width(1.0);
    // From here on every edge is aliased: half coverage or more becomes full.
    scene.ras.gamma(agg::gamma_threshold(0.5));
    scene.fill(dashStroke, kRed);

    agg::path_storage bars;
    const double flipped[4][2] = {{40, 350}, {80, 350}, {80, 670}, {40, 670}};
    closedPolygon(bars, flipped, 4);
    // Flipping maps y to 350 + 450 - y, so this bar moves from 350..670 to 130..450. It changes
    // every vertex already in the path, so the upright bar must be added after it.
    bars.flip_y(350, 450);
    const double upright[4][2] = {{140, 350}, {180, 350}, {180, 670}, {140, 670}};
    closedPolygon(bars, upright, 4);
    scene.fill(bars, kRed);

    agg::path_storage corner;
    corner.move_to(200, 200);
    corner.line_to(400, 200);
    corner.line_to(400, 400);
    agg::conv_stroke<agg::path_storage> cornerStroke(corner);
    cornerStroke.width(1.0);
    scene.fill(cornerStroke, kRed);

    agg::path_storage triangle;
    const double tri[3][2] = {{200, 200}, {400, 200}, {400, 400}};
    closedPolygon(triangle, tri, 3);
    scene.fill(triangle, kRed);

    agg::curve3 curve(20, 20, 130, 130, 600, 240);
    agg::conv_stroke<agg::curve3> curveStroke(curve);
    curveStroke.width(1.0);
    scene.fill(curveStroke, kRed);

    // Half size, turned by 40 degrees, then moved by (100, 100): the entries are 0.5 * cos 40 and
    // 0.5 * sin 40. Corner (200, 200) goes to about (112.3, 240.9).
    agg::trans_affine mtx(0.383022221559489, 0.3213938048432696, -0.3213938048432696,
                          0.383022221559489, 100, 100);
    agg::conv_transform<agg::path_storage> turned(triangle, mtx);
    scene.fill(turned, kRed);
}

void agg_testMuitlGraph_rgba32(unsigned char* buffer, unsigned width, unsigned height) {
    Rgba scene(buffer, width, height);
    scene.ren.clear(kWhite);

    agg::ellipse ell(100, 100, 80, 50, 51);
    scene.fill(ell, kRed);

    // AGG's default rounded rectangle leaves its radii unset; square corners keep it defined.
    agg::rounded_rect square(200, 100, 280, 180, 0);
    scene.fill(square, agg::rgba8(0, 255, 0, 255));

    agg::rounded_rect rounded(320, 100, 400, 180, 0);
    // AGG takes these as two pairs of x and y radii: 5 by 10 for the corners at y 100, 15 by 20
    // for those at y 180.
    rounded.radius(5, 10, 15, 20);
    scene.fill(rounded, agg::rgba8(255, 255, 0, 255));

    agg::path_storage pie;
    pie.move_to(450, 100);
    agg::arc quarter(450, 100, 100, 100, 0, 1.57, true);
    // concat_path keeps the arc's own starting move, so the contour begins on the arc; the line
    // back to the centre is what makes it a wedge.
    pie.concat_path(quarter);
    pie.line_to(450, 100);
    pie.close_polygon();
    scene.fill(pie, kWhite);

    agg::arc segment(580, 100, 100, 100, 0, 1.57, true);
    // With no line to the centre, the rasterizer closes the open arc straight from end to start,
    // which fills a segment instead of a wedge.
    scene.fill(segment, kBlack);

    agg::path_storage bezierPie;
    bezierPie.move_to(100, 250);
    agg::bezier_arc barc(100, 250, 100, 100, 0, 2.356194490192345);
    // bezier_arc yields cubic control points. They must become line segments here, or the
    // rasterizer would join the control points themselves with straight lines.
    agg::conv_curve<agg::bezier_arc> flat(barc);
    bezierPie.concat_path(flat);
    bezierPie.line_to(100, 250);
    bezierPie.close_polygon();
    scene.fill(bezierPie, agg::rgba8(238, 15, 240, 255));

    agg::arrowhead arrow;
    arrow.head(80, 50, 20, 20);
    arrow.tail(100, 10, 30, 10);
    agg::path_storage tail;
    // Path 0 of an AGG arrowhead is the tail and path 1 the head, so this takes the tail's
    // outline, built around the origin and then moved into place.
    tail.join_path(arrow, 0);
    tail.translate_all_paths(100, 400);
    scene.fill(tail, agg::rgba8(170, 238, 15, 255));
}

void agg_testTransform(unsigned char* buffer, unsigned width, unsigned height, bool dashed) {
    Bgr scene(buffer, width, height);
    agg::ellipse ell(0, 0, 80, 80, 56);
    agg::trans_affine mtx(0.5000000000000001, 0.8660254037844386, -0.5196152422706631,
                          0.30000000000000004, 150, 150);
    // The contour is applied after this transform, so the rings are evenly spaced around the
    // slanted ellipse instead of being stretched with it. The determinant, 0.15 + 0.45 = 0.6, is
    // positive, so the direction of the outline is kept and the rings still grow outward.
    agg::conv_transform<agg::ellipse> shape(ell, mtx);
    contourRings(scene, shape, dashed, [](int k) { return agg::rgba8(50 * k, 40, 23, 255); });
}

void agg_drawColorCircles(unsigned char* buffer, unsigned width, unsigned height) {
    Bgr scene(buffer, width, height);
    scene.ren.clear(kWhite);
    agg::ellipse ell(100, 100, 50, 50, 44);
    contourRings(scene, ell, false, [](int k) { return agg::rgba8(50 * k, 0, 0, 255); });
}

void agg_testChinaCircle(unsigned char* buffer, unsigned width, unsigned height) {
    Bgr scene(buffer, width, height);
    // The last argument chooses the way round between the same two angles: false passes through
    // angle 0 and fills the half right of x 400, true passes through pi and fills the left half.
    agg::arc right(400, 100, 100, 100, 1.57, -1.57, false);
    scene.fill(right, kWhite);
    agg::arc left(400, 100, 100, 100, 1.57, -1.57, true);
    scene.fill(left, kBlack);
    // The small half discs must follow the large ones: the white one at y 50 covers part of the
    // black half, the black one at y 150 part of the white half, which bends the straight border
    // into an S.
    agg::arc upper(400, 50, 50, 50, 1.57, -1.57, true);
    scene.fill(upper, kWhite);
    agg::arc lower(400, 150, 50, 50, 1.57, -1.57, false);
    scene.fill(lower, kBlack);
    agg::ellipse upperDot(400, 50, 10, 10, 20);
    scene.fill(upperDot, kBlack);
    agg::ellipse lowerDot(400, 150, 10, 10, 20);
    scene.fill(lowerDot, kWhite);
    // Drawn last so that the 2-unit rim covers the outer edges of both halves.
    agg::ellipse rim(400, 100, 100, 100, 63);
    agg::conv_stroke<agg::ellipse> rimStroke(rim);
    rimStroke.width(2.0);
    rimStroke.line_cap(agg::round_cap);
    scene.fill(rimStroke, agg::rgba8(55, 155, 50, 255));
}
