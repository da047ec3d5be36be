// Boolean operations on two AGG vertex sources, over the Clipper library. AGG as packaged
// lacks both adaptors, so they are ours: conv_clipper takes the fill rules and a decimal
// scaling exponent; conv_gpc follows the even-odd reading of the polygon clipper kit and
// works at a fine fixed scale. The output is a vertex source of closed contours, each a
// move, lines and a closing end-of-polygon; nothing when the result is empty.
#pragma once

#include "agg_basics.h"
#include "clipper.hpp"

#include <cmath>
#include <vector>

namespace agg {

enum clipper_op_e { clipper_or, clipper_and, clipper_xor, clipper_a_minus_b, clipper_b_minus_a };
enum clipper_PolyFillType {
    clipper_even_odd,
    clipper_non_zero,
    clipper_positive,
    clipper_negative
};
enum gpc_op_e { gpc_or, gpc_and, gpc_xor, gpc_a_minus_b, gpc_b_minus_a };

namespace boolean_detail {

// Contours of a vertex source. Curve vertices count as line ends (callers flatten first);
// a line after a close starts a new contour at the closed one's first point, as AGG's
// rasterizer reads it; open contours count as closed.
template <class VertexSource> ClipperLib::Paths readContours(VertexSource& src, double scale) {
    ClipperLib::Paths paths;
    ClipperLib::Path current;
    ClipperLib::IntPoint start{0, 0};
    bool closed = true;
    auto flush = [&]() {
        if (current.size() > 2)
            paths.push_back(current);
        current.clear();
    };
    auto toInt = [scale](double x, double y) {
        return ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * scale)),
                                    ClipperLib::cInt(std::llround(y * scale)));
    };
    src.rewind(0);
    double x = 0, y = 0;
    unsigned cmd;
    while (!is_stop(cmd = src.vertex(&x, &y))) {
        if (is_move_to(cmd)) {
            flush();
            start = toInt(x, y);
            current.push_back(start);
            closed = false;
        } else if (is_vertex(cmd)) {
            if (closed) {
                flush();
                current.push_back(start);
                closed = false;
            }
            current.push_back(toInt(x, y));
        } else if (is_end_poly(cmd) && is_closed(cmd)) {
            flush();
            closed = true;
        }
    }
    flush();
    return paths;
}

inline ClipperLib::ClipType clipType(int op) {
    switch (op) {
    case 1:
        return ClipperLib::ctIntersection;
    case 2:
        return ClipperLib::ctXor;
    case 3:
    case 4:
        return ClipperLib::ctDifference;
    default:
        return ClipperLib::ctUnion;
    }
}

// Runs one operation (clipper_op_e order) and keeps the result as closed contours.
class result_source {
public:
    template <class A, class B>
    void compute(A& a, B& b, int op, ClipperLib::PolyFillType fillA, ClipperLib::PolyFillType fillB,
                 double scale) {
        m_scale = scale;
        m_result.clear();
        ClipperLib::Paths pa = readContours(a, scale);
        ClipperLib::Paths pb = readContours(b, scale);
        bool swap = op == 4; // b minus a
        ClipperLib::Clipper clipper;
        clipper.AddPaths(swap ? pb : pa, ClipperLib::ptSubject, true);
        clipper.AddPaths(swap ? pa : pb, ClipperLib::ptClip, true);
        clipper.Execute(clipType(op), m_result, swap ? fillB : fillA, swap ? fillA : fillB);
        m_contour = 0;
        m_point = 0;
    }

    unsigned vertex(double* x, double* y) {
        while (m_contour < m_result.size()) {
            const ClipperLib::Path& path = m_result[m_contour];
            if (m_point < path.size()) {
                *x = double(path[m_point].X) / m_scale;
                *y = double(path[m_point].Y) / m_scale;
                return m_point++ == 0 ? path_cmd_move_to : path_cmd_line_to;
            }
            ++m_contour;
            m_point = 0;
            if (!path.empty()) {
                *x = *y = 0;
                return unsigned(path_cmd_end_poly) | unsigned(path_flags_close);
            }
        }
        return path_cmd_stop;
    }

private:
    ClipperLib::Paths m_result;
    double m_scale = 1;
    size_t m_contour = 0;
    size_t m_point = 0;
};

inline ClipperLib::PolyFillType fillType(clipper_PolyFillType t) {
    return ClipperLib::PolyFillType(int(t));
}

} // namespace boolean_detail

template <class VSA, class VSB> class conv_clipper {
public:
    // scaling_factor is a decimal exponent: coordinates are multiplied by 10^n and rounded.
    conv_clipper(VSA& a, VSB& b, clipper_op_e op = clipper_or,
                 clipper_PolyFillType subjFill = clipper_even_odd,
                 clipper_PolyFillType clipFill = clipper_even_odd, int scaling_factor = 0)
        : m_a(a), m_b(b), m_op(op), m_subjFill(subjFill), m_clipFill(clipFill),
          m_scale(
              std::pow(10.0, scaling_factor < 0 ? 0 : (scaling_factor > 6 ? 6 : scaling_factor))) {}

    void operation(clipper_op_e op) { m_op = op; }
    void rewind(unsigned) {
        m_out.compute(m_a, m_b, int(m_op), boolean_detail::fillType(m_subjFill),
                      boolean_detail::fillType(m_clipFill), m_scale);
    }
    unsigned vertex(double* x, double* y) { return m_out.vertex(x, y); }

private:
    VSA& m_a;
    VSB& m_b;
    clipper_op_e m_op;
    clipper_PolyFillType m_subjFill;
    clipper_PolyFillType m_clipFill;
    double m_scale;
    boolean_detail::result_source m_out;
};

template <class VSA, class VSB> class conv_gpc {
public:
    conv_gpc(VSA& a, VSB& b, gpc_op_e op = gpc_or) : m_a(a), m_b(b), m_op(op) {}

    void operation(gpc_op_e op) { m_op = op; }
    void rewind(unsigned) {
        // 1e-6 units keeps double input exact enough for drawing.
        m_out.compute(m_a, m_b, int(m_op), ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd, 1e6);
    }
    unsigned vertex(double* x, double* y) { return m_out.vertex(x, y); }

private:
    VSA& m_a;
    VSB& m_b;
    gpc_op_e m_op;
    boolean_detail::result_source m_out;
};

} // namespace agg
