/*
 * Runs paths through AGG's clipping converters and through two polygon boolean adaptors, and
 * paints what comes out. Shapes are chains of vertex sources: a stage pulls vertices from the one
 * before it after a consumer rewinds it, so a chain can be filled first and then read again as a
 * boolean operand. The boolean tests paint their operands faintly, intersect them, gather the
 * result in a path storage with copyInto and paint it more strongly on top. The two curve tests
 * share one routine and differ only in the adaptor they hand to it.
 */
#include "selftest/PolygonClipTests.h"

#include "agg_conv_clip_polygon.h"
#include "agg_conv_clip_polyline.h"
#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_ellipse.h"
#include "agg_path_storage.h"
#include "agg_pixfmt_rgba.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rounded_rect.h"
#include "agg_scanline_u.h"
#include "selftest/BooleanAdaptors.h"
#include "selftest/internal/SelfTestScene.h"

#include <cmath>

namespace agg {

// Open spiral from radius r1 to r2, 4 degrees and step / 90 of radius a vertex.
class spiral {
public:
    // One turn takes 90 vertices, so the radius grows by step a turn: 10 to 150 with step 30 gives
    // about 420 vertices over roughly 4.7 turns. While r1 is not above r2, step must be positive,
    // or the radius never passes r2 and the source never ends.
    spiral(double x, double y, double r1, double r2, double step, double start_angle = 0)
        : m_x(x), m_y(y), m_r1(r1), m_r2(r2), m_step(step), m_start_angle(start_angle),
          m_angle(start_angle), m_da(deg2rad(4.0)), m_dr(m_step / 90.0) {}

    // Has to run before the first vertex(), since only here does the radius take its starting
    // value r1; a new object holds 0.
    void rewind(unsigned) {
        m_angle = m_start_angle;
        m_curr_r = m_r1;
        m_start = true;
    }

    unsigned vertex(double* x, double* y) {
        if (m_curr_r > m_r2)
            return path_cmd_stop;
        *x = m_x + std::cos(m_angle) * m_curr_r;
        *y = m_y + std::sin(m_angle) * m_curr_r;
        m_curr_r += m_dr;
        m_angle += m_da;
        if (m_start) {
            m_start = false;
            return path_cmd_move_to;
        }
        return path_cmd_line_to;
    }

private:
    double m_x, m_y, m_r1, m_r2, m_step, m_start_angle;
    double m_angle;
    double m_curr_r = 0;
    double m_da, m_dr;
    bool m_start = true;
};

} // namespace agg

namespace {

using PixFmt = agg::pixfmt_alpha_blend_rgba<agg::blender_rgba<agg::rgba8, agg::order_rgba>,
                                            agg::rendering_buffer>;

using Scene = selftest::Scene<PixFmt, 4>;

// An alpha of 0.1 keeps the operands faint, while the result at 0.65 stands out over them.
const agg::rgba kFirst(0, 0, 0, 0.1);
const agg::rgba kSecond(0, 0.6, 0, 0.1);
const agg::rgba kThird(0.6, 0.6, 0, 0.1);
const agg::rgba kResult(0.25, 0.9, 0.25, 0.65);

// Boolean results are copied into a path storage before drawing.
template <class VertexSource> void copyInto(VertexSource& vs, agg::path_storage& out) {
    // The output is emptied before the source is rewound, so out must not be a path that vs reads
    // from: it would be cleared before being read.
    out.remove_all();
    vs.rewind(0);
    double x, y;
    unsigned cmd;
    while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
        // is_vertex is true for a move as well, so moves have to be tested first, or separate
        // contours would be joined by a line.
        if (agg::is_move_to(cmd))
            out.move_to(x, y);
        else if (agg::is_vertex(cmd))
            out.line_to(x, y);
        else if (agg::is_end_poly(cmd))
            out.end_poly(agg::path_flags_close);
    }
}

// The two closed contours, the outer shape and the counter within it, run in opposite directions,
// so non-zero winding leaves the counter open. In curve3 the first pair is the control point and
// the second the end point; a conv_curve has to flatten them before filling, or the control points
// become corners.
void makeGlyphA(agg::path_storage& ps) {
    ps.remove_all();
    ps.move_to(28.47, 6.45);
    ps.curve3(21.58, 1.12, 19.82, 0.29);
    ps.curve3(17.19, -0.93, 14.21, -0.93);
    ps.curve3(9.57, -0.93, 6.57, 2.25);
    ps.curve3(3.56, 5.42, 3.56, 10.6);
    ps.curve3(3.56, 13.87, 5.03, 16.26);
    ps.curve3(7.03, 19.58, 11.99, 22.51);
    ps.curve3(16.94, 25.44, 28.47, 29.64);
    ps.line_to(28.47, 31.4);
    ps.curve3(28.47, 38.09, 26.34, 40.58);
    ps.curve3(24.22, 43.07, 20.17, 43.07);
    ps.curve3(17.09, 43.07, 15.28, 41.41);
    ps.curve3(13.43, 39.75, 13.43, 37.6);
    ps.line_to(13.53, 34.77);
    ps.curve3(13.53, 32.52, 12.38, 31.3);
    ps.curve3(11.23, 30.08, 9.38, 30.08);
    ps.curve3(7.57, 30.08, 6.42, 31.35);
    ps.curve3(5.27, 32.62, 5.27, 34.81);
    ps.curve3(5.27, 39.01, 9.57, 42.53);
    ps.curve3(13.87, 46.04, 21.63, 46.04);
    ps.curve3(27.59, 46.04, 31.4, 44.04);
    ps.curve3(34.28, 42.53, 35.64, 39.31);
    ps.curve3(36.52, 37.21, 36.52, 30.71);
    ps.line_to(36.52, 15.53);
    ps.curve3(36.52, 9.13, 36.77, 7.69);
    ps.curve3(37.01, 6.25, 37.57, 5.76);
    ps.curve3(38.13, 5.27, 38.87, 5.27);
    ps.curve3(39.65, 5.27, 40.23, 5.62);
    ps.curve3(41.26, 6.25, 44.19, 9.18);
    ps.line_to(44.19, 6.45);
    ps.curve3(38.72, -0.88, 33.74, -0.88);
    ps.curve3(31.35, -0.88, 29.93, 0.78);
    ps.curve3(28.52, 2.44, 28.47, 6.45);
    ps.close_polygon();

    ps.move_to(28.47, 9.62);
    ps.line_to(28.47, 26.66);
    ps.curve3(21.09, 23.73, 18.95, 22.51);
    ps.curve3(15.09, 20.36, 13.43, 18.02);
    ps.curve3(11.77, 15.67, 11.77, 12.89);
    ps.curve3(11.77, 9.38, 13.87, 7.06);
    ps.curve3(15.97, 4.74, 18.7, 4.74);
    ps.curve3(22.41, 4.74, 28.47, 9.62);
    ps.close_polygon();
}

// Spiral stroke against the letter a, intersected by the given adaptor.
template <template <class, class> class Boolean, class MakeOp>
void spiralAgainstGlyph(unsigned char* buffer, unsigned width, unsigned height, MakeOp makeOp) {
    Scene scene(buffer, width, height);
    agg::spiral sp(220, 200, 10, 150, 30, 0);
    agg::conv_stroke<agg::spiral> stroke(sp);
    // Neighbouring turns lie 30 apart, so a stroke 15 wide leaves a gap of 15 between them.
    stroke.width(15.0);

    agg::path_storage glyph;
    makeGlyphA(glyph);
    // Scales first, then moves: the glyph lands at about x 234 to 397 and y 196 to 384. In the
    // reverse order the offset would be scaled too, to (880, 800).
    agg::trans_affine mtx =
        agg::trans_affine_scaling(4.0) * agg::trans_affine_translation(220, 200);
    agg::conv_transform<agg::path_storage> trans(glyph, mtx);
    // Flattening after the transform picks the curve steps at canvas size, not at the four times
    // smaller glyph size.
    agg::conv_curve<agg::conv_transform<agg::path_storage>> curve(trans);

    scene.fill(stroke, kFirst);
    scene.fill(curve, kSecond);

    using StrokeT = agg::conv_stroke<agg::spiral>;
    using CurveT = agg::conv_curve<agg::conv_transform<agg::path_storage>>;
    Boolean<StrokeT, CurveT> op = makeOp(stroke, curve);
    agg::path_storage result;
    copyInto(op, result);
    scene.fill(result, kResult);
}

// These aliases give spiralAgainstGlyph templates with exactly two type parameters, as its Boolean
// parameter asks for.
template <class A, class B> using Gpc = agg::conv_gpc<A, B>;
template <class A, class B> using Clip = agg::conv_clipper<A, B>;

} // namespace

void agg_test_conv_clip_polyline(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);
    agg::path_storage p1;
    p1.move_to(10, 40);
    p1.line_to(168.889, 471.429);
    p1.line_to(237.778, 402.857);
    p1.line_to(106.667, 134.286);
    p1.line_to(651.111, -8.57143);
    p1.line_to(720, -700);
    p1.line_to(200, 400);
    p1.close_polygon();

    // Clipping comes before dashing, so dashes are made only for what lies inside the 400 by 400
    // box; the leg from (651.111, -8.57143) to (720, -700) lies wholly outside and yields none.
    agg::conv_clip_polyline<agg::path_storage> clip(p1);
    clip.clip_box(0, 0, 400, 400);
    agg::conv_dash<agg::conv_clip_polyline<agg::path_storage>> dash(clip);
    dash.add_dash(10, 10);
    agg::conv_stroke<decltype(dash)> stroke(dash);
    stroke.width(2.0);
    scene.fill(stroke, agg::rgba8(255, 0, 0, 255));
}

void agg_test_conv_clip_polygon(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);
    agg::path_storage square;
    square.move_to(100, 100);
    square.line_to(500, 100);
    square.line_to(500, 500);
    square.line_to(100, 500);
    square.close_polygon();
    // The clip box stays at AGG's default unit box, so nothing visible remains.
    agg::conv_clip_polygon<agg::path_storage> clip(square);
    scene.fill(clip, agg::rgba8(255, 0, 0, 255));
}

void agg_test_conv_gpc_curve(unsigned char* buffer, unsigned width, unsigned height) {
    spiralAgainstGlyph<Gpc>(buffer, width, height, [](auto& a, auto& b) {
        // decltype of an auto& parameter is a reference type, so the reference is stripped to name
        // the source classes themselves.
        return agg::conv_gpc<std::remove_reference_t<decltype(a)>,
                             std::remove_reference_t<decltype(b)>>(a, b, agg::gpc_and);
    });
}

void agg_test_conv_clipper_curve(unsigned char* buffer, unsigned width, unsigned height) {
    spiralAgainstGlyph<Clip>(buffer, width, height, [](auto& a, auto& b) {
        return agg::conv_clipper<std::remove_reference_t<decltype(a)>,
                                 std::remove_reference_t<decltype(b)>>(
            a, b, agg::clipper_and, agg::clipper_non_zero, agg::clipper_non_zero, 2);
    });
}

void agg_test_conv_gpc_mul_clip(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);

    // AGG's default rounded rectangle leaves its radii unset; square corners keep it defined.
    agg::rounded_rect rr(0, 0, 0, 0, 0);
    // rect() sorts the corners itself, so the larger y may come first.
    rr.rect(69.5799, 484.914, 177.92, 115.344);
    rr.radius(0);
    agg::conv_curve<agg::rounded_rect> rCurve(rr);

    agg::path_storage balloon;
    balloon.move_to(163.5, 597.758);
    balloon.curve4(118.489, 597.758, 82, 573.044, 82, 542.57);
    balloon.curve4(82, 531.405, 86.9223, 521.037, 95.3438, 512.352);
    balloon.line_to(75, 490.008);
    balloon.line_to(113.031, 499.321);
    balloon.curve4(126.918, 491.886, 144.422, 487.414, 163.5, 487.414);
    balloon.curve4(208.511, 487.414, 245, 512.097, 245, 542.571);
    balloon.curve4(245, 573.044, 208.511, 597.758, 163.5, 597.758);
    balloon.close_polygon();
    agg::trans_affine bMtx = agg::trans_affine_translation(20, -150);
    agg::conv_transform<agg::path_storage> bTrans(balloon, bMtx);
    agg::conv_curve<decltype(bTrans)> bCurve(bTrans);

    agg::ellipse ell(100, 100, 100, 100);
    agg::trans_affine eMtx = agg::trans_affine_translation(40, 230);
    agg::conv_transform<agg::ellipse> eTrans(ell, eMtx);
    agg::conv_curve<decltype(eTrans)> eCurve(eTrans);

    scene.fill(rCurve, kFirst);
    scene.fill(bCurve, kSecond);
    scene.fill(eCurve, kThird);

    // An adaptor takes two operands, so three shapes need two passes: rectangle with balloon into
    // t, then t with the ellipse into t2.
    agg::conv_gpc<decltype(rCurve), decltype(bCurve)> first(rCurve, bCurve, agg::gpc_and);
    agg::path_storage t;
    copyInto(first, t);
    agg::conv_gpc<agg::path_storage, decltype(eCurve)> second(t, eCurve, agg::gpc_and);
    // A separate path is needed because copyInto empties its output first, and second still has to
    // read t.
    agg::path_storage t2;
    copyInto(second, t2);
    t = t2;
    scene.fill(t, kResult);
}

void agg_test_conv_clipper(unsigned char* buffer, unsigned width, unsigned height) {
    Scene scene(buffer, width, height);
    agg::path_storage a1;
    a1.move_to(170, 125);
    a1.line_to(255, 24);
    a1.line_to(326, 199);
    a1.close_polygon();
    // Lines after a close, with no move: each consumer reads them by AGG's own rules.
    a1.line_to(256, 269);
    a1.line_to(112, 272);
    // The three contours from here on nest, the last two running against the first. Non-zero
    // winding counts 1, 0 and -1 going inward: a filled ring, a hole and a filled core.
    a1.move_to(250, 202);
    a1.line_to(393, 229);
    a1.line_to(295, 311);
    a1.move_to(272, 223);
    a1.line_to(298, 289);
    a1.line_to(355, 241);
    a1.move_to(289, 239);
    a1.line_to(303, 268);
    a1.line_to(328, 246);

    agg::path_storage a2;
    // Left open; the rasterizer closes the contour itself when it is filled.
    a2.move_to(132, 177);
    a2.line_to(573, 363);
    a2.line_to(451, 390);
    a2.line_to(454, 474);

    scene.fill(a1, kFirst);
    scene.fill(a2, kSecond);

    agg::conv_clipper<agg::path_storage, agg::path_storage> op(
        a1, a2, agg::clipper_and, agg::clipper_non_zero, agg::clipper_non_zero, 2);
    agg::path_storage result;
    copyInto(op, result);
    scene.fill(result, kResult);
}
