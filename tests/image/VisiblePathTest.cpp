/*
 * Draws each path whole and cut down through the same AGG pipeline into 8-bit grey buffers, and
 * compares the two pixel by pixel inside the visible box. The cutting functions get a box widened
 * by a margin, so whatever happens at the cut ends stays out of the compared area. A second test
 * draws nothing and checks only the returned bool, which tells whether a shorter path was
 * produced.
 */
#include "image/internal/VisiblePath.h"

#include "agg_conv_curve.h"
#include "agg_conv_dash.h"
#include "agg_conv_stroke.h"
#include "agg_conv_transform.h"
#include "agg_pixfmt_gray.h"
#include "agg_rasterizer_scanline_aa.h"
#include "agg_renderer_base.h"
#include "agg_renderer_scanline.h"
#include "agg_rendering_buffer.h"
#include "agg_scanline_u.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using jx_canvas::PixelBox;

const unsigned kW = 120, kH = 90;
// The same value goes to the cutter and to the curves and strokes drawn here. Dashes are measured
// along the flattened curve, so flattening differently on one side could shift them.
const double kScale = 1.0; // curve flattening precision, as the canvas sets it at 72 dpi

// Lengths are in the path's own units, before the matrix applies. The dashes list alternates dash
// and gap, so it needs an even length; an empty list means a solid line.
struct Stroke {
    double width;
    std::vector<double> dashes;
    agg::line_cap_e cap;
    agg::line_join_e join;
};

// The path's coverage as AGG draws it whole: a fill, or a stroke (dashed when it has dashes).
std::vector<unsigned char> coverage(agg::path_storage& path, agg::trans_affine m,
                                    const Stroke* stroke) {
    std::vector<unsigned char> px(kW * kH, 0);
    agg::rendering_buffer rb(px.data(), kW, kH, int(kW));
    agg::pixfmt_gray8 format(rb);
    agg::renderer_base<agg::pixfmt_gray8> base(format);
    agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_gray8>> ren(base);
    ren.color(agg::gray8(255));
    agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> ras;
    ras.clip_box(0, 0, kW, kH);
    agg::scanline_u8 sl;
    agg::conv_curve<agg::path_storage> curve(path);
    curve.approximation_scale(kScale);
    // The source is either the curve or the dash generator, hence a generic lambda, and the
    // reference must be stripped from its type before it can be a template argument. The stroke
    // comes before the transform, so a matrix that squashes the path squashes the line width too.
    // The converters only refer to their sources and produce vertices while add_path pulls them,
    // so they must outlive that call.
    auto strokeOf = [&](auto& source) {
        agg::conv_stroke<std::remove_reference_t<decltype(source)>> s(source);
        s.width(stroke->width);
        s.line_cap(stroke->cap);
        s.line_join(stroke->join);
        s.approximation_scale(kScale);
        agg::conv_transform<decltype(s)> t(s, m);
        ras.add_path(t);
    };
    if (!stroke) {
        agg::conv_transform<decltype(curve)> t(curve, m);
        ras.add_path(t);
    } else if (stroke->dashes.empty()) {
        strokeOf(curve);
    } else {
        agg::conv_dash<decltype(curve)> dash(curve);
        // Takes the list in pairs: {5, 2, 1, 2} gives 5 on, 2 off, 1 on, 2 off. An unpaired last
        // entry would be ignored here but still counted by periodOf.
        for (size_t i = 0; i + 1 < stroke->dashes.size(); i += 2) {
            dash.add_dash(stroke->dashes[i], stroke->dashes[i + 1]);
        }
        strokeOf(dash);
    }
    agg::render_scanlines(ras, sl, ren);
    return px;
}

// The length after which the dashes repeat: {5, 2, 1, 2} gives 10. An empty list gives 0, which is
// how the stroke cutter is told that the line is solid.
double periodOf(const Stroke& s) {
    double p = 0;
    for (double d : s.dashes) {
        p += d;
    }
    return p;
}

enum Shape { Zigzag, Star, Curves, Ellipse, Rings };

// Paths reaching far beyond a 120 x 90 picture, in and out of it, in picture units.
agg::path_storage shapeOf(Shape shape) {
    agg::path_storage p;
    switch (shape) {
    case Zigzag: // in and out, once through a corner
        p.move_to(-300, 10);
        p.line_to(60, 40);
        p.line_to(-20, 70);
        p.line_to(500, 75);
        p.line_to(130, 100);
        p.line_to(110, -200);
        p.line_to(30, 20);
        break;
    case Star: // closed, starting inside, with a curve across and one beyond
        p.move_to(50, 40);
        p.line_to(400, 60);
        p.line_to(70, 60);
        p.curve4(90, 400, -300, 200, 20, 50);
        p.line_to(-350, 30);
        p.curve3(-600, 600, -250, 200);
        // The closing edge runs from (-250, 200) to (50, 40) and enters the picture at about (0,
        // 67), so it has to survive the cutting. Closing also puts a join rather than two caps at
        // the visible start point.
        p.close_polygon();
        break;
    case Curves: // curves beyond, across and within
        p.move_to(-400, -100);
        p.curve4(100, 500, -100, -300, 60, 45);
        p.curve3(500, 20, 200, 300);
        p.curve4(300, -300, -100, 60, 500, 500);
        p.curve4(-900, -800, 900, -900, 700, -700);
        p.curve3(900, 900, 800, 100);
        break;
    case Ellipse: { // closed, mostly beyond, starting inside
        // The factor k is the usual one for approximating a quarter ellipse by a cubic curve. The
        // rightmost point is at -150 + 260 = 110, so untransformed only the arc from about x = 91
        // to 110 shows in the picture.
        const double cx = -150, cy = 45, rx = 260, ry = 120, k = 0.5522847498;
        p.move_to(cx + rx, cy);
        p.curve4(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        p.curve4(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        p.curve4(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        p.curve4(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
        p.close_polygon();
        break;
    }
    case Rings: // subpaths wholly inside, wholly beyond and across
        p.move_to(10, 10);
        p.line_to(50, 12);
        p.line_to(30, 40);
        p.close_polygon();
        p.move_to(-500, -500);
        p.line_to(-200, -520);
        p.curve3(-100, -100, -600, -300);
        p.close_polygon();
        p.move_to(100, 80);
        p.curve4(300, 80, 300, 200, 60, 150);
        p.line_to(80, 60);
        break;
    }
    return p;
}

} // namespace

// The cut-down path strokes every pixel of the box as the whole path does, each dash where
// the whole path puts it, with the joins and caps beside the box's edge; and it fills every
// pixel alike. AGG drawing the whole path is the reference.
TEST(VisiblePathTest, DrawsThePixelsInTheBoxAsTheWholePath) {
    using agg::trans_affine;
    // Matrix arguments run sx, shy, shx, sy, tx, ty: the squashed case maps x to 0.5x + 30 and y
    // to 2y - 40. The zigzag appears only dashed, because a solid stroke made of lines alone is
    // left uncut and would fail the assertion that the path changed.
    const struct {
        const char* name;
        Shape shape;
        Stroke stroke; // width 0: a fill
        trans_affine m;
        bool inner; // the box a clip's (20, 15)-(90, 65), not the picture's
    } cases[] = {
        {"dashed zigzag",
         Zigzag,
         {3, {7, 3}, agg::butt_cap, agg::miter_join},
         trans_affine(),
         false},
        {"dashed zigzag, two pairs, squashed",
         Zigzag,
         {3, {5, 2, 1, 2}, agg::square_cap, agg::bevel_join},
         trans_affine(0.5, 0, 0, 2, 30, -40),
         false},
        {"dashed zigzag in a clip",
         Zigzag,
         {3, {6, 4}, agg::round_cap, agg::round_join},
         trans_affine(),
         true},
        {"turned dashed zigzag",
         Zigzag,
         {2, {4, 3}, agg::butt_cap, agg::miter_join},
         agg::trans_affine_rotation(0.3) * agg::trans_affine_translation(10, -20),
         false},
        {"star", Star, {3, {}, agg::butt_cap, agg::miter_join}, trans_affine(), false},
        {"dashed star", Star, {3, {9, 4}, agg::butt_cap, agg::miter_join}, trans_affine(), false},
        {"curves", Curves, {3, {}, agg::round_cap, agg::round_join}, trans_affine(), false},
        {"dashed curves",
         Curves,
         {3, {8, 3}, agg::butt_cap, agg::miter_join},
         trans_affine(),
         false},
        {"ellipse", Ellipse, {4, {}, agg::butt_cap, agg::miter_join}, trans_affine(), false},
        {"dashed ellipse in a clip",
         Ellipse,
         {3, {10, 5}, agg::butt_cap, agg::miter_join},
         trans_affine(1.5, 0, 0, 0.4, 0, 55),
         true},
        {"rings", Rings, {2, {}, agg::round_cap, agg::miter_join}, trans_affine(), false},
        {"dashed rings", Rings, {2, {3, 3}, agg::butt_cap, agg::round_join}, trans_affine(), false},
        {"star filled", Star, {0, {}, agg::butt_cap, agg::miter_join}, trans_affine(), false},
        {"curves filled", Curves, {0, {}, agg::butt_cap, agg::miter_join}, trans_affine(), true},
        {"ellipse filled",
         Ellipse,
         {0, {}, agg::butt_cap, agg::miter_join},
         trans_affine(1, 0.2, 0, 1, 0, 0),
         false},
        {"rings filled", Rings, {0, {}, agg::butt_cap, agg::miter_join}, trans_affine(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fill = c.stroke.width == 0;
        const PixelBox seen = c.inner ? PixelBox{20, 15, 90, 65} : PixelBox{0, 0, kW, kH};
        const trans_affine& m = c.m;
        // The sum of the absolute matrix entries is an upper bound on how far a unit step along
        // either axis can move a point in x or y.
        const double spread =
            std::fabs(m.sx) + std::fabs(m.shx) + std::fabs(m.shy) + std::fabs(m.sy);
        // AGG's default miter limit of 4 half widths is 2 widths, and the 2 extra pixels leave
        // room for antialiasing. A width of 3 under the identity matrix has a spread of 2 and so a
        // margin of 14, which widens the clip's box to (6, 1)-(104, 79).
        const double margin = fill ? 2 : 2 * c.stroke.width * spread + 2;
        const PixelBox box{seen.x1 - margin, seen.y1 - margin, seen.x2 + margin, seen.y2 + margin};
        agg::path_storage whole = shapeOf(c.shape), cut;
        const bool changed =
            fill ? jx_canvas::visibleFillPath(whole, m, box, cut)
                 : jx_canvas::visibleStrokePath(whole, m, box, periodOf(c.stroke), kScale, cut);
        ASSERT_TRUE(changed);
        const std::vector<unsigned char> want = coverage(whole, m, fill ? nullptr : &c.stroke);
        const std::vector<unsigned char> got = coverage(cut, m, fill ? nullptr : &c.stroke);
        size_t painted = 0, differing = 0;
        std::string first;
        for (unsigned y = unsigned(seen.y1); y < unsigned(seen.y2); ++y) {
            for (unsigned x = unsigned(seen.x1); x < unsigned(seen.x2); ++x) {
                const unsigned char a = want[y * kW + x], b = got[y * kW + x];
                painted += a != 0;
                // The count rises only for unequal pixels, and the first of them is kept for the
                // message, with the wanted value before the one found.
                if (a != b && differing++ == 0) {
                    first = std::to_string(x) + ", " + std::to_string(y) + ": " +
                            std::to_string(a) + " for " + std::to_string(b);
                }
            }
        }
        // Guards against a case that passes because both pictures are blank.
        EXPECT_GT(painted, 60u);
        EXPECT_EQ(0u, differing) << "first at " << first;
    }
}

// Nothing to leave out: a path inside the box, a fill or solid stroke of lines (which cost
// the same however far they run), a path that is not moves, lines and curves.
TEST(VisiblePathTest, LeavesAloneWhatNeedsNoCutting) {
    const PixelBox box{0, 0, 100, 100};
    const agg::trans_affine none;
    // The output path is shared by all the calls below and not cleared between them, since only
    // the returned values are checked.
    agg::path_storage inside, lines, curve, lineFirst, notFinite, out;
    inside.move_to(10, 10);
    inside.curve4(20, 90, 80, 90, 90, 10);
    lines.move_to(-1e9, 50);
    lines.line_to(1e9, 50);
    curve.move_to(-1e9, 50);
    curve.curve3(0, 1e9, 1e9, 50);
    // Has the coordinates of the curve path above but no opening move_to, and is refused both as a
    // fill and as a dashed stroke.
    lineFirst.line_to(-1e9, 50);
    lineFirst.curve3(0, 1e9, 1e9, 50);
    notFinite.move_to(-1e9, 50);
    notFinite.curve3(0, NAN, 1e9, 50);
    // Sends every y to 0, so the determinant is 1 * 0 - 0 * 0 = 0. The same curve is cut under the
    // identity matrix, which leaves the matrix as the reason for the refusal.
    const agg::trans_affine flat(1, 0, 0, 0, 0, 0);
    EXPECT_FALSE(jx_canvas::visibleFillPath(inside, none, box, out));
    EXPECT_FALSE(jx_canvas::visibleStrokePath(inside, none, box, 5, 1, out));
    EXPECT_FALSE(jx_canvas::visibleFillPath(lines, none, box, out));
    EXPECT_FALSE(jx_canvas::visibleStrokePath(lines, none, box, 0, 1, out));
    // The same lines are cut once they are dashed: 2e9 units at a period of 5 would make 400
    // million repeats.
    EXPECT_TRUE(jx_canvas::visibleStrokePath(lines, none, box, 5, 1, out));
    EXPECT_TRUE(jx_canvas::visibleFillPath(curve, none, box, out));
    EXPECT_TRUE(jx_canvas::visibleStrokePath(curve, none, box, 0, 1, out));
    EXPECT_FALSE(jx_canvas::visibleStrokePath(curve, flat, box, 0, 1, out)); // no inverse
    EXPECT_FALSE(jx_canvas::visibleFillPath(lineFirst, none, box, out));
    EXPECT_FALSE(jx_canvas::visibleStrokePath(lineFirst, none, box, 5, 1, out));
    EXPECT_FALSE(jx_canvas::visibleFillPath(notFinite, none, box, out));
    EXPECT_FALSE(jx_canvas::visibleStrokePath(notFinite, none, box, 5, 1, out));
}
