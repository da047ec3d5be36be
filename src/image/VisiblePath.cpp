// Paths cut down to what a box of the picture can show.
#include "image/internal/VisiblePath.h"

#include "agg_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace jx_canvas {

namespace {

// A curve whose hull spans more pixels than this and crosses the box is halved until its
// pieces are this small or lie wholly inside or outside: flattening a curve costs about the
// square root of its size in pixels, and one of huge points would cost billions of vertices.
const double kWholeCurvePixels = 16384;
// Halvings of one curve at most. A piece still larger than kWholeCurvePixels after them spans
// more pixels than any page has points; one crossing the box is then taken as its chord.
const int kMostHalvings = 64;
// A curve passed over is measured (for the dash pattern's place after it) as it is flattened
// up to this size, and from its halved control polygons beyond it.
const double kFlattenedLengthPixels = 1 << 20;
const int kLengthHalvings = 10;

struct Point {
    double x, y;
};

Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double distanceOf(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// One segment of a subpath, from the end of the one before: a line to p[0], a quadratic curve
// (control p[0], end p[1]) or a cubic (controls p[0], p[1], end p[2]).
struct Segment {
    unsigned cmd; // agg::path_cmd_line_to, _curve3 or _curve4
    Point p[3];
    int points() const {
        return cmd == agg::path_cmd_line_to ? 1 : cmd == agg::path_cmd_curve3 ? 2 : 3;
    }
    Point end() const { return p[points() - 1]; }
};

struct Subpath {
    Point start;
    unsigned first, end; // the vertices of its segments
    bool closed;
};

// Reads a path one subpath at a time, so that a path of a million points needs no copy of
// them: each subpath's segments are read again as often as they are wanted. The path must be
// moves, lines, curves and closes in that order, with finite points.
class SubpathReader {
public:
    explicit SubpathReader(const agg::path_storage& path) : path(path), n(path.total_vertices()) {}

    // The next subpath; false at the end and when the path cannot be read (then malformed).
    bool next(Subpath* sp) {
        double x, y;
        unsigned cmd = agg::path_cmd_stop;
        // Stops, and closes with no subpath open, mean nothing.
        while (at < n && !agg::is_vertex(cmd = path.vertex(at, &x, &y)))
            ++at;
        if (at == n)
            return false;
        if (!agg::is_move_to(cmd) || !std::isfinite(x) || !std::isfinite(y)) {
            malformed = true; // a segment with no move before it
            return false;
        }
        sp->start = {x, y};
        sp->first = ++at;
        sp->closed = false;
        while (at < n) {
            cmd = path.vertex(at, &x, &y);
            if (agg::is_move_to(cmd))
                break;
            if (agg::is_end_poly(cmd)) {
                sp->end = at++;
                sp->closed = agg::is_closed(cmd);
                return true;
            }
            if (agg::is_stop(cmd)) {
                ++at;
                continue;
            }
            Segment s;
            if (!segmentAt(&at, &s)) {
                malformed = true;
                return false;
            }
        }
        sp->end = at;
        return true;
    }

    // The segment at vertex i, moving i past it; false when the vertices there are not one.
    bool segmentAt(unsigned* i, Segment* s) const {
        double x, y;
        const unsigned cmd = path.vertex(*i, &x, &y);
        if (cmd != agg::path_cmd_line_to && cmd != agg::path_cmd_curve3 &&
            cmd != agg::path_cmd_curve4)
            return false;
        s->cmd = cmd;
        const int k = s->points();
        if (*i + k > n)
            return false;
        for (int j = 0; j < k; ++j) {
            if (path.vertex(*i + j, &x, &y) != cmd || !std::isfinite(x) || !std::isfinite(y))
                return false;
            s->p[j] = {x, y};
        }
        *i += k;
        return true;
    }

    // Calls fn with each segment of the subpath, in order (stops between them aside).
    template <class Fn> void forEachSegment(const Subpath& sp, Fn&& fn) const {
        Segment s;
        for (unsigned i = sp.first; i < sp.end;) {
            if (agg::is_stop(path.command(i))) {
                ++i;
            } else if (segmentAt(&i, &s)) {
                fn(s);
            } else {
                ++i; // not reached: next() read the subpath through
            }
        }
    }

    bool malformed = false;

private:
    const agg::path_storage& path;
    const unsigned n;
    unsigned at = 0;
};

enum Place { Outside, Inside, Across };

// Maps points into pixels and places hulls against the box.
class Mapping {
public:
    Mapping(const agg::trans_affine& m, const PixelBox& box) : m(m), box(box) {}

    Point map(Point p) const {
        m.transform(&p.x, &p.y);
        return p;
    }

    // Where the hull of the points lies, and its larger side in pixels.
    Place place(const Point* pts, int count, double* extent) const {
        double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
        for (int i = 0; i < count; ++i) {
            Point d = map(pts[i]);
            x1 = std::min(x1, d.x);
            y1 = std::min(y1, d.y);
            x2 = std::max(x2, d.x);
            y2 = std::max(y2, d.y);
        }
        *extent = std::max(x2 - x1, y2 - y1);
        if (x2 < box.x1 || x1 > box.x2 || y2 < box.y1 || y1 > box.y2)
            return Outside;
        if (x1 >= box.x1 && x2 <= box.x2 && y1 >= box.y1 && y2 <= box.y2)
            return Inside;
        return Across;
    }

    // Whether every point of the path lies in the box (and is finite), and whether it has a
    // curve.
    void survey(const agg::path_storage& path, bool* held, bool* curved) const {
        *held = true;
        *curved = false;
        const unsigned n = path.total_vertices();
        for (unsigned i = 0; i < n; ++i) {
            double x, y;
            const unsigned cmd = path.vertex(i, &x, &y);
            if (!agg::is_vertex(cmd))
                continue;
            *curved = *curved || agg::is_curve(cmd);
            m.transform(&x, &y);
            *held = *held && x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2;
        }
    }

    // The part [t0, t1] of the line a-b (in path units) that lies in the box; false when none.
    bool clipLine(Point a, Point b, double* t0, double* t1) const {
        const Point da = map(a), db = map(b);
        const double dx = db.x - da.x, dy = db.y - da.y;
        double lo = 0, hi = 1;
        // p * t <= q on the line
        auto edge = [&](double p, double q) {
            if (p == 0)
                return q >= 0;
            const double r = q / p;
            if (p < 0) {
                if (r > hi)
                    return false;
                lo = std::max(lo, r);
            } else {
                if (r < lo)
                    return false;
                hi = std::min(hi, r);
            }
            return true;
        };
        if (!(edge(-dx, da.x - box.x1) && edge(dx, box.x2 - da.x) && edge(-dy, da.y - box.y1) &&
              edge(dy, box.y2 - da.y)))
            return false;
        *t0 = lo;
        *t1 = hi;
        return true;
    }

    const agg::trans_affine& m;
    const PixelBox& box;
};

// The cubic of a quadratic, exactly.
void cubicOf(Point from, const Segment& s, Point c[4]) {
    c[0] = from;
    if (s.cmd == agg::path_cmd_curve3) {
        c[1] = lerp(from, s.p[0], 2.0 / 3);
        c[2] = lerp(s.p[1], s.p[0], 2.0 / 3);
        c[3] = s.p[1];
    } else {
        c[1] = s.p[0];
        c[2] = s.p[1];
        c[3] = s.p[2];
    }
}

void halve(const Point c[4], Point l[4], Point r[4]) {
    const Point ab = lerp(c[0], c[1], 0.5), bc = lerp(c[1], c[2], 0.5), cd = lerp(c[2], c[3], 0.5);
    const Point abc = lerp(ab, bc, 0.5), bcd = lerp(bc, cd, 0.5), mid = lerp(abc, bcd, 0.5);
    l[0] = c[0];
    l[1] = ab;
    l[2] = abc;
    l[3] = mid;
    r[0] = mid;
    r[1] = bcd;
    r[2] = cd;
    r[3] = c[3];
}

// The length of a cubic from its control polygon and chord, halved a few times.
double estimatedLength(const Point c[4], int halvings) {
    const double chord = distanceOf(c[0], c[3]);
    const double polygon = distanceOf(c[0], c[1]) + distanceOf(c[1], c[2]) + distanceOf(c[2], c[3]);
    if (halvings == 0 || polygon - chord <= 1e-9 * polygon)
        return (chord + polygon) / 2;
    Point l[4], r[4];
    halve(c, l, r);
    return estimatedLength(l, halvings - 1) + estimatedLength(r, halvings - 1);
}

// The length of a curve segment from `from`, as the dash generator sees it once flattened.
double curveLength(const Mapping& map, Point from, const Segment& s, double approximationScale) {
    Point hull[4] = {from, s.p[0], s.p[1], s.p[2]};
    double extent = 0;
    map.place(hull, 1 + s.points(), &extent);
    if (!(extent <= kFlattenedLengthPixels)) {
        Point c[4];
        cubicOf(from, s, c);
        return estimatedLength(c, kLengthHalvings);
    }
    double length = 0, x, y, lx = from.x, ly = from.y;
    auto walk = [&](auto& curve) {
        curve.rewind(0);
        unsigned cmd;
        while (!agg::is_stop(cmd = curve.vertex(&x, &y))) {
            length += std::hypot(x - lx, y - ly);
            lx = x;
            ly = y;
        }
    };
    if (s.cmd == agg::path_cmd_curve3) {
        agg::curve3 curve;
        curve.approximation_scale(approximationScale);
        curve.init(from.x, from.y, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y);
        walk(curve);
    } else {
        agg::curve4 curve;
        curve.approximation_scale(approximationScale);
        curve.init(from.x, from.y, s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
        walk(curve);
    }
    return length;
}

void addSegment(agg::path_storage& out, const Segment& s) {
    if (s.cmd == agg::path_cmd_line_to) {
        out.line_to(s.p[0].x, s.p[0].y);
    } else if (s.cmd == agg::path_cmd_curve3) {
        out.curve3(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y);
    } else {
        out.curve4(s.p[0].x, s.p[0].y, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y);
    }
}

void addCubic(agg::path_storage& out, const Point c[4]) {
    out.curve4(c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y);
}

// ---- Filling ---------------------------------------------------------------------------------

class FillWriter {
public:
    FillWriter(const Mapping& map, agg::path_storage& out) : map(map), out(out) {}

    void curve(Point from, const Segment& s) {
        Point hull[4] = {from, s.p[0], s.p[1], s.p[2]};
        double extent = 0;
        const Place place = map.place(hull, 1 + s.points(), &extent);
        if (place == Inside || (place == Across && extent <= kWholeCurvePixels)) {
            addSegment(out, s);
            return;
        }
        changed = true;
        if (place == Outside) {
            const Point e = s.end();
            out.line_to(e.x, e.y);
            return;
        }
        Point c[4];
        cubicOf(from, s, c);
        cubic(c, 0);
    }

    bool changed = false;

private:
    void cubic(const Point c[4], int depth) {
        double extent = 0;
        const Place place = map.place(c, 4, &extent);
        if (place == Inside || (place == Across && extent <= kWholeCurvePixels)) {
            addCubic(out, c);
        } else if (place == Outside || depth >= kMostHalvings) {
            out.line_to(c[3].x, c[3].y);
        } else {
            Point l[4], r[4];
            halve(c, l, r);
            cubic(l, depth + 1);
            cubic(r, depth + 1);
        }
    }

    const Mapping& map;
    agg::path_storage& out;
};

// ---- Stroking --------------------------------------------------------------------------------

// Commands gathered for the subpaths of one source subpath before they are written.
struct Command {
    unsigned cmd;
    Point p[3];
};

class StrokeWriter {
public:
    StrokeWriter(const Mapping& map, const agg::trans_affine& inverse, double dashPeriod,
                 double approximationScale)
        : map(map), inverse(inverse), period(dashPeriod), scale(approximationScale) {}

    // Cuts one subpath down to its stretches in the box and writes them to out.
    void subpath(const Subpath& sp, const SubpathReader& reader, agg::path_storage& out) {
        commands.clear();
        pieces.clear();
        start = current = sp.start;
        walked = 0;
        inside = false;
        untouched = true;
        firstAtStart = false;
        reader.forEachSegment(sp, [this](const Segment& s) { segment(s); });
        if (sp.closed) {
            Segment back;
            back.cmd = agg::path_cmd_line_to;
            back.p[0] = start;
            segment(back);
        }
        write(sp.closed && firstAtStart && inside, out);
    }

private:
    void segment(const Segment& s) {
        if (s.cmd == agg::path_cmd_line_to) {
            line(s.p[0]);
            return;
        }
        Point hull[4] = {current, s.p[0], s.p[1], s.p[2]};
        double extent = 0;
        const Place place = map.place(hull, 1 + s.points(), &extent);
        if (place == Inside || (place == Across && extent <= kWholeCurvePixels)) {
            if (!inside)
                begin(current, walked, untouched);
            commands.push_back({s.cmd, {s.p[0], s.p[1], s.p[2]}});
            inside = true;
            passed(s.end(), period > 0 ? curveLength(map, current, s, scale) : 0);
        } else if (place == Outside) {
            inside = false;
            passed(s.end(), period > 0 ? curveLength(map, current, s, scale) : 0);
        } else {
            Point c[4];
            cubicOf(current, s, c);
            cubic(c, 0);
        }
    }

    void cubic(const Point c[4], int depth) {
        double extent = 0;
        const Place place = map.place(c, 4, &extent);
        auto length = [&] { return period > 0 ? estimatedLength(c, kLengthHalvings) : 0; };
        if (place == Inside || (place == Across && extent <= kWholeCurvePixels)) {
            if (!inside)
                begin(current, walked, untouched);
            commands.push_back({agg::path_cmd_curve4, {c[1], c[2], c[3]}});
            inside = true;
            passed(c[3], length());
        } else if (place == Outside) {
            inside = false;
            passed(c[3], length());
        } else if (depth >= kMostHalvings) {
            line(c[3]);
        } else {
            Point l[4], r[4];
            halve(c, l, r);
            cubic(l, depth + 1);
            cubic(r, depth + 1);
        }
    }

    void line(Point to) {
        const double length = distanceOf(current, to);
        double t0, t1;
        if (map.clipLine(current, to, &t0, &t1)) {
            // A stretch under way goes on from the current point.
            if (!inside)
                begin(t0 > 0 ? lerp(current, to, t0) : current, walked + t0 * length,
                      untouched && !(t0 > 0));
            const Point end = t1 >= 1 ? to : lerp(current, to, t1);
            commands.push_back({agg::path_cmd_line_to, {end, end, end}});
            inside = t1 >= 1;
        } else {
            inside = false;
        }
        passed(to, length);
    }

    void passed(Point to, double length) {
        current = to;
        walked += length;
        untouched = false;
    }

    // A stretch starting at e, where the pattern has run for `at`; atStart when e is the
    // subpath's start.
    void begin(Point e, double at, bool atStart) {
        if (atStart)
            firstAtStart = true;
        pieces.push_back(commands.size());
        const double lead = period > 0 ? std::fmod(at, period) : 0;
        Point from;
        if (lead > 0 && outwardFrom(e, lead, &from)) {
            commands.push_back({agg::path_cmd_move_to, {from, from, from}});
            commands.push_back({agg::path_cmd_line_to, {e, e, e}});
        } else {
            commands.push_back({agg::path_cmd_move_to, {e, e, e}});
        }
    }

    // The point `length` path units from e straight away from the box, whose pixels then all
    // lie outside it (e lies on or outside its edge).
    bool outwardFrom(Point e, double length, Point* from) const {
        const Point d = map.map(e);
        const PixelBox& b = map.box;
        double nx = d.x - std::clamp(d.x, b.x1, b.x2), ny = d.y - std::clamp(d.y, b.y1, b.y2);
        if (nx == 0 && ny == 0) {
            // On the edge: away through the nearest side.
            const double left = d.x - b.x1, right = b.x2 - d.x, top = d.y - b.y1,
                         bottom = b.y2 - d.y;
            const double least = std::min({left, right, top, bottom});
            nx = least == left ? -1 : least == right ? 1 : 0;
            ny = nx != 0 ? 0 : least == top ? -1 : 1;
        }
        inverse.transform_2x2(&nx, &ny);
        const double norm = std::hypot(nx, ny);
        if (!(norm > 0) || !std::isfinite(norm))
            return false;
        *from = {e.x + nx / norm * length, e.y + ny / norm * length};
        return std::isfinite(from->x) && std::isfinite(from->y);
    }

    // Writes the stretches; roundTrip when the last one ends where the first began, at the
    // subpath's start: a solid stroke joins them there, as the closed subpath did.
    void write(bool roundTrip, agg::path_storage& out) {
        const size_t n = pieces.size();
        auto emit = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                const Command& c = commands[i];
                if (c.cmd == agg::path_cmd_move_to) {
                    out.move_to(c.p[0].x, c.p[0].y);
                } else {
                    Segment s{c.cmd, {c.p[0], c.p[1], c.p[2]}};
                    addSegment(out, s);
                }
            }
        };
        auto pieceEnd = [&](size_t k) { return k + 1 < n ? pieces[k + 1] : commands.size(); };
        if (roundTrip && n == 1 && period <= 0) {
            emit(0, commands.size());
            out.close_polygon();
            return;
        }
        if (roundTrip && n > 1 && period <= 0) {
            emit(pieces[n - 1], commands.size());
            emit(pieces[0] + 1, pieceEnd(0)); // the first stretch's move is where the last ends
            for (size_t k = 1; k + 1 < n; ++k)
                emit(pieces[k], pieceEnd(k));
            return;
        }
        emit(0, commands.size());
    }

    const Mapping& map;
    const agg::trans_affine& inverse;
    double period;
    double scale;
    std::vector<Command> commands;
    std::vector<size_t> pieces; // where each stretch starts in commands
    Point start{0, 0}, current{0, 0};
    double walked = 0;     // along the subpath, in path units
    bool inside = false;   // the current point ends a stretch being drawn
    bool untouched = true; // nothing of the subpath walked yet
    bool firstAtStart = false;
};

bool invertible(const agg::trans_affine& m, agg::trans_affine* inverse) {
    const double det = m.determinant();
    if (!std::isfinite(det) || det == 0)
        return false;
    *inverse = m;
    inverse->invert();
    return inverse->is_valid(0) && std::isfinite(inverse->sx) && std::isfinite(inverse->shx) &&
           std::isfinite(inverse->shy) && std::isfinite(inverse->sy);
}

} // namespace

bool visibleFillPath(const agg::path_storage& path, const agg::trans_affine& m, const PixelBox& box,
                     agg::path_storage& out) {
    Mapping map(m, box);
    bool held, curved;
    map.survey(path, &held, &curved);
    if (held || !curved)
        return false; // lines reach the rasterizer's own clipping at no cost
    SubpathReader reader(path);
    agg::path_storage made;
    FillWriter writer(map, made);
    Subpath sp;
    while (reader.next(&sp)) {
        made.move_to(sp.start.x, sp.start.y);
        Point from = sp.start;
        reader.forEachSegment(sp, [&](const Segment& s) {
            if (s.cmd == agg::path_cmd_line_to)
                addSegment(made, s);
            else
                writer.curve(from, s);
            from = s.end();
        });
        if (sp.closed)
            made.close_polygon();
    }
    if (reader.malformed)
        return false;
    if (!writer.changed)
        return false;
    out = made;
    return true;
}

bool visibleStrokePath(const agg::path_storage& path, const agg::trans_affine& m,
                       const PixelBox& box, double dashPeriod, double approximationScale,
                       agg::path_storage& out) {
    Mapping map(m, box);
    bool held, curved;
    map.survey(path, &held, &curved);
    agg::trans_affine inverse;
    // A solid stroke of lines costs the same whatever their length.
    if (held || !(curved || dashPeriod > 0) || !invertible(m, &inverse))
        return false;
    SubpathReader reader(path);
    agg::path_storage made;
    StrokeWriter writer(map, inverse, dashPeriod, approximationScale);
    Subpath sp;
    while (reader.next(&sp)) {
        // A subpath wholly in the box is drawn as it is.
        double extent;
        bool held = map.place(&sp.start, 1, &extent) == Inside;
        reader.forEachSegment(sp, [&](const Segment& s) {
            held = held && map.place(s.p, s.points(), &extent) == Inside;
        });
        if (!held) {
            writer.subpath(sp, reader, made);
            continue;
        }
        made.move_to(sp.start.x, sp.start.y);
        reader.forEachSegment(sp, [&](const Segment& s) { addSegment(made, s); });
        if (sp.closed)
            made.close_polygon();
    }
    if (reader.malformed)
        return false;
    out = made;
    return true;
}

bool rectangleHolds(const agg::path_storage& path, const agg::trans_affine& m,
                    const PixelBox& box) {
    // A move, three or four lines (the fourth back to the start), a close at most.
    Point corner[5];
    int corners = 0;
    bool closed = false;
    const unsigned n = path.total_vertices();
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        const unsigned cmd = path.vertex(i, &x, &y);
        if (agg::is_end_poly(cmd) && corners > 0 && !closed) {
            closed = true;
            continue;
        }
        const bool expected = corners == 0 ? agg::is_move_to(cmd) : cmd == agg::path_cmd_line_to;
        if (closed || !expected || corners == 5)
            return false;
        m.transform(&x, &y);
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        corner[corners++] = {x, y};
    }
    if (corners == 5) {
        if (corner[4].x != corner[0].x || corner[4].y != corner[0].y)
            return false;
        corners = 4;
    }
    if (corners != 4)
        return false;
    const double slack = 1e-6;
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    for (int i = 0; i < 4; ++i) {
        const Point a = corner[i], b = corner[(i + 1) % 4];
        if (std::fabs(a.x - b.x) > slack && std::fabs(a.y - b.y) > slack)
            return false; // a side across the axes
        x1 = std::min(x1, a.x);
        y1 = std::min(y1, a.y);
        x2 = std::max(x2, a.x);
        y2 = std::max(y2, a.y);
    }
    // Sides along the axes, alternately: each corner then lies on the box of the four.
    for (int i = 0; i < 4; ++i) {
        const Point a = corner[i];
        const bool onX = std::fabs(a.x - x1) <= slack || std::fabs(a.x - x2) <= slack;
        const bool onY = std::fabs(a.y - y1) <= slack || std::fabs(a.y - y2) <= slack;
        if (!onX || !onY)
            return false;
    }
    return x1 <= box.x1 && y1 <= box.y1 && x2 >= box.x2 && y2 >= box.y2;
}

} // namespace jx_canvas
