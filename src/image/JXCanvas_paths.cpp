// Paths, path rendering and the clip region of the canvas.
#include "agg_bezier_arc.h"
#include "agg_rounded_rect.h"
#include "foundation/JXWorkStop.h"
#include "image/JXCanvas.h"
#include "image/internal/JXCanvasRenderer.h"
#include "image/internal/VertexBounds.h"
#include "image/internal/VisiblePath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

const double kBandHalfWidth = 5120.0;

// The dashes one stroke may make, and the shortest repeat of its pattern in pixels. A pattern
// far finer than its path (a length damaged into a tiny number, a path damaged into a huge one)
// would make billions and keep the page drawing for hours; dashes that repeat within a fraction
// of a pixel would blur into a line anyway. Such a stroke is drawn solid. A dotted rule across
// a page makes a few hundred dashes, a map's dashed borders some tens of thousands, each a few
// pixels long; a million take a fraction of a second.
const double kMaxDashesPerStroke = 1 << 20;
const double kMinDashPeriodPixels = 0.25;
// How far anti-aliasing takes a shape's pixels beyond its outline, with a pixel to spare.
const double kEdgePixels = 2.0;

// The vertices a source gives, ended early once the run is asked to stop: a stroke of
// millions of vertices is then left unfinished instead of drawn to its end first.
template <class VertexSource> class StopPolling {
public:
    explicit StopPolling(VertexSource& source) : source(source) {}
    void rewind(unsigned id) {
        given = 0;
        source.rewind(id);
    }
    unsigned vertex(double* x, double* y) {
        if ((++given & 4095) == 0 && JXWorkStopRequested()) {
            return agg::path_cmd_stop;
        }
        return source.vertex(x, y);
    }

private:
    VertexSource& source;
    unsigned given = 0;
};

} // namespace

double distance(const agg::point_d& p1, const agg::point_d& p2) {
    return std::sqrt((p2.x - p1.x) * (p2.x - p1.x) + (p2.y - p1.y) * (p2.y - p1.y));
}

double angleBetweenVectors(const agg::point_d& a, const agg::point_d& b) {
    const double la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    return std::acos((a.x * b.x + a.y * b.y) / (la * lb));
}

void calculateRotatedRectangleNew(const agg::point_d& p1, const agg::point_d& p2, double halfWidth,
                                  agg::point_d out[4]) {
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    const double len = distance(p1, p2);
    if (len < 1e-6) {
        out[0] = agg::point_d(p1.x - halfWidth, p1.y - halfWidth);
        out[1] = agg::point_d(p1.x + halfWidth, p1.y - halfWidth);
        out[2] = agg::point_d(p1.x + halfWidth, p1.y + halfWidth);
        out[3] = agg::point_d(p1.x - halfWidth, p1.y + halfWidth);
        return;
    }
    const double nx = -dy / len * halfWidth, ny = dx / len * halfWidth;
    out[0] = agg::point_d(p1.x + nx, p1.y + ny);
    out[1] = agg::point_d(p1.x - nx, p1.y - ny);
    out[2] = agg::point_d(p2.x - nx, p2.y - ny);
    out[3] = agg::point_d(p2.x + nx, p2.y + ny);
}

namespace {

template <class Scanline, class Source>
void sweepInto(Source& ras, JXCanvas::ScanlineStorage& out) {
    Scanline sl;
    agg::render_scanlines(ras, sl, out);
}

template <class Scanline>
void combine(JXCanvas::ScanlineStorage& a, JXCanvas::ScanlineStorage& b,
             JXCanvas::ScanlineStorage& out, JXCanvas::SBoolType op) {
    Scanline sl1, sl2, sl;
    agg::sbool_combine_shapes_aa(agg::sbool_op_e(op), a, b, sl1, sl2, sl, out);
}

} // namespace

// ---- Path building ---------------------------------------------------------------------------

void JXCanvas::quadricCurveTo(double xCtrl, double yCtrl, double xTo, double yTo) {
    currentPath.curve3(xCtrl, yCtrl, xTo, yTo);
}

void JXCanvas::quadricCurveToRel(double dxCtrl, double dyCtrl, double dxTo, double dyTo) {
    currentPath.curve3_rel(dxCtrl, dyCtrl, dxTo, dyTo);
}

void JXCanvas::quadricCurveTo(double xTo, double yTo) {
    currentPath.curve3(xTo, yTo);
}

void JXCanvas::quadricCurveToRel(double dxTo, double dyTo) {
    currentPath.curve3_rel(dxTo, dyTo);
}

void JXCanvas::cubicCurveTo(double xCtrl1, double yCtrl1, double xCtrl2, double yCtrl2, double xTo,
                            double yTo) {
    currentPath.curve4(xCtrl1, yCtrl1, xCtrl2, yCtrl2, xTo, yTo);
}

void JXCanvas::cubicCurveToRel(double dxCtrl1, double dyCtrl1, double dxCtrl2, double dyCtrl2,
                               double dxTo, double dyTo) {
    currentPath.curve4_rel(dxCtrl1, dyCtrl1, dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void JXCanvas::cubicCurveTo(double xCtrl2, double yCtrl2, double xTo, double yTo) {
    currentPath.curve4(xCtrl2, yCtrl2, xTo, yTo);
}

void JXCanvas::cubicCurveToRel(double dxCtrl2, double dyCtrl2, double dxTo, double dyTo) {
    currentPath.curve4_rel(dxCtrl2, dyCtrl2, dxTo, dyTo);
}

void JXCanvas::arcTo(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag,
                     double x, double y) {
    currentPath.arc_to(rx, ry, angle, largeArcFlag, sweepFlag, x, y);
}

void JXCanvas::arcToRel(double rx, double ry, double angle, bool largeArcFlag, bool sweepFlag,
                        double dx, double dy) {
    currentPath.arc_rel(rx, ry, angle, largeArcFlag, sweepFlag, dx, dy);
}

void JXCanvas::closePolygon() {
    currentPath.close_polygon();
}

void JXCanvas::addLine(double x1, double y1, double x2, double y2) {
    currentPath.move_to(x1, y1);
    currentPath.line_to(x2, y2);
    currentPath.close_polygon();
}

void JXCanvas::addTriangle(double x1, double y1, double x2, double y2, double x3, double y3) {
    currentPath.move_to(x1, y1);
    currentPath.line_to(x2, y2);
    currentPath.line_to(x3, y3);
    currentPath.close_polygon();
}

void JXCanvas::addRectangle(double x1, double y1, double x2, double y2) {
    currentPath.move_to(x1, y1);
    currentPath.line_to(x2, y1);
    currentPath.line_to(x2, y2);
    currentPath.line_to(x1, y2);
    currentPath.close_polygon();
}

void JXCanvas::addRoundedRect(double x1, double y1, double x2, double y2, double r) {
    agg::rounded_rect rr(x1, y1, x2, y2, r);
    rr.normalize_radius();
    currentPath.concat_path(rr, 0);
    currentPath.close_polygon();
}

void JXCanvas::addRoundedRect(double x1, double y1, double x2, double y2, double rx, double ry) {
    agg::rounded_rect rr;
    rr.rect(x1, y1, x2, y2);
    rr.radius(rx, ry);
    rr.normalize_radius();
    currentPath.concat_path(rr, 0);
    currentPath.close_polygon();
}

void JXCanvas::addRoundedRect(double x1, double y1, double x2, double y2, double rxBottom,
                              double ryBottom, double rxTop, double ryTop) {
    agg::rounded_rect rr;
    rr.rect(x1, y1, x2, y2);
    rr.radius(rxBottom, ryBottom, rxTop, ryTop);
    rr.normalize_radius();
    currentPath.concat_path(rr, 0);
    currentPath.close_polygon();
}

void JXCanvas::addEllipse(double cx, double cy, double rx, double ry) {
    addEllipse(cx, cy, rx, ry, PositiveSweep);
}

void JXCanvas::addEllipse(double cx, double cy, double rx, double ry, Direction dir) {
    agg::bezier_arc arc(cx, cy, rx, ry, 0.0, dir == PositiveSweep ? 2.0 * agg::pi : -2.0 * agg::pi);
    currentPath.concat_path(arc, 0);
    currentPath.close_polygon();
}

void JXCanvas::addArc(double cx, double cy, double rx, double ry, double start, double sweep) {
    agg::bezier_arc arc(cx, cy, rx, ry, start, sweep);
    currentPath.concat_path(arc, 0);
}

void JXCanvas::addStar(double cx, double cy, double r1, double r2, double startAngle, int numRays) {
    if (numRays <= 0) {
        return;
    }
    const double step = 2.0 * agg::pi / numRays;
    for (int k = 0; k < numRays; ++k) {
        const double a = startAngle + k * step;
        const double x = cx + std::cos(a) * r2, y = cy + std::sin(a) * r2;
        if (k == 0) {
            currentPath.move_to(x, y);
        } else {
            currentPath.line_to(x, y);
        }
        currentPath.line_to(cx + std::cos(a + step / 2) * r1, cy + std::sin(a + step / 2) * r1);
    }
    currentPath.close_polygon();
}

void JXCanvas::addCurve(double x1, double y1, double x2, double y2, double x3, double y3) {
    currentPath.move_to(x1, y1);
    currentPath.curve3(x2, y2, x3, y3);
    currentPath.close_polygon();
}

void JXCanvas::addCurve(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4) {
    currentPath.move_to(x1, y1);
    currentPath.curve4(x2, y2, x3, y3, x4, y4);
    currentPath.close_polygon();
}

void JXCanvas::addPolygon(const double* xy, int numPoints) {
    if (xy == nullptr || numPoints <= 0) {
        return;
    }
    currentPath.move_to(xy[0], xy[1]);
    for (int i = 1; i < numPoints; ++i) {
        currentPath.line_to(xy[2 * i], xy[2 * i + 1]);
    }
    currentPath.close_polygon();
}

void JXCanvas::addPolyline(const double* xy, int numPoints) {
    addPolygon(xy, numPoints);
}

void JXCanvas::addPath(agg::path_storage& p) {
    currentPath.concat_path(p, 0);
}

// ---- Rendering ---------------------------------------------------------------------------------

namespace {

// A path of fewer vertices than this is rasterized whole: splitting it would cost more passes
// over it than its cells take room.
const unsigned kBandedPathVertices = 16384;
// The cells a band may take (16 bytes each, and 8 more while sorted), and the most bands.
const double kBandCells = 262144;
const int kMaxBands = 16;
const int kBandBuckets = 64;

// Calls edge(x1, y1, x2, y2) with each edge the rasterizer makes of the vertex source, in its
// order: lines, and the line back to the start that closes a polygon at a close command, at the
// next move and at the end. False when a line comes before any move, which would start where
// the rasterizer's last path left off.
template <class VertexSource, class Edge> bool forEachEdge(VertexSource& vs, Edge&& edge) {
    double sx = 0, sy = 0, cx = 0, cy = 0, x = 0, y = 0;
    bool started = false, open = false;
    vs.rewind(0);
    unsigned cmd;
    while (!agg::is_stop(cmd = vs.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            if (open) {
                edge(cx, cy, sx, sy);
            }
            sx = cx = x;
            sy = cy = y;
            started = true;
            open = false;
        } else if (agg::is_vertex(cmd)) {
            if (!started) {
                return false;
            }
            edge(cx, cy, x, y);
            cx = x;
            cy = y;
            open = true;
        } else if (agg::is_close(cmd) && open) {
            edge(cx, cy, sx, sy);
            cx = sx;
            cy = sy;
            open = false;
        }
    }
    if (open) {
        edge(cx, cy, sx, sy);
    }
    return true;
}

// Whether an edge can make cells in rows [top, bottom): a cell's row is that of a point within
// the edge's rounded ends, so a row of margin on either side is enough. NaN ends count as
// reaching every band.
bool edgeReaches(double y1, double y2, double top, double bottom) {
    double lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
    return !(hi < top - 1) && !(lo >= bottom + 1);
}

// Adds to ras those of the edges that can make cells in rows [top, bottom).
template <class Ras, class Edges>
void addEdgesReaching(Ras& ras, const Edges& edges, double top, double bottom) {
    for (const auto& e : edges) {
        if (edgeReaches(e.y1, e.y2, top, bottom)) {
            ras.edge_d(e.x1, e.y1, e.x2, e.y2);
        }
    }
}

} // namespace

template <class VertexSource> bool JXCanvas::addOpenRowEdges(VertexSource& vs, Rasterizer& ras) {
    return forEachEdge(vs, [&](double x1, double y1, double x2, double y2) {
        if (edgeReaches(y1, y2, openTop, openBottom)) {
            ras.edge_d(x1, y1, x2, y2);
        }
    });
}

bool JXCanvas::pathWithinOpenRows() {
    const agg::trans_affine& m = currentTransform;
    // A stroke's joins reach at most the miter limit (4) times its half width beyond a point.
    const double reach =
        2.0 * std::fabs(strokeWidth) * (std::fabs(m.shy) + std::fabs(m.sy)) + 2.0;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const unsigned n = currentPath.total_vertices();
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        if (!agg::is_vertex(currentPath.vertex(i, &x, &y))) {
            continue;
        }
        m.transform(&x, &y);
        if (!std::isfinite(y)) {
            return false;
        }
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    pathReachBottom = std::isfinite(reach) ? hi + reach : HUGE_VAL;
    return std::isfinite(reach) && lo - reach >= openTop && hi + reach < openBottom;
}

template <class VertexSource>
bool JXCanvas::addOpenRowEdgesKeeping(VertexSource& vs, uint64_t key) {
    // The entry stays while later bands may draw the path, whether or not its edges reach
    // them: those bands then take what is kept instead of making the path again.
    double lowest = pathReachBottom;
    bool keep = true;
    keptScratch.clear();
    const bool usable = forEachEdge(vs, [&](double x1, double y1, double x2, double y2) {
        if (edgeReaches(y1, y2, openTop, openBottom)) {
            pathRasterizer.edge_d(x1, y1, x2, y2);
        }
        // NaN ends count as reaching every band, as edgeReaches has them.
        const double low = std::isnan(y1) || std::isnan(y2) ? HUGE_VAL : std::max(y1, y2);
        if (!keep || !(low >= openBottom - 1)) {
            return; // only the edges that can reach the rows below are kept
        }
        if (keptScratch.size() == kMaxPathKeptEdges) {
            keep = false;
            return;
        }
        keptScratch.push_back({x1, y1, x2, y2});
        lowest = std::max(lowest, low);
    });
    if (!usable) {
        return false;
    }
    if (!keep) {
        unkeptPaths.insert(key);
    } else if (keptEdgeCount + keptScratch.size() <= kMaxKeptEdges) {
        // Made in the scratch store, which keeps its size from path to path, and copied at
        // its own size: growing each path's store would fault in new pages at every step.
        KeptEdges& made = keptEdges[key];
        made.edges.assign(keptScratch.begin(), keptScratch.end());
        made.lowest = lowest;
        keptEdgeCount += made.edges.size();
    }
    return true;
}

void JXCanvas::clearKeptEdges() {
    keptEdges.clear();
    unkeptPaths.clear();
    keptEdgeCount = 0;
    KeptEdges::Store().swap(keptScratch);
}

template <class VertexSource> void JXCanvas::drawCoverage(VertexSource& source, bool fill) {
    StopPolling<VertexSource> vs(source);
    const int rows = (int)renderingBuffer.height();
    // A path that stays within the open rows makes cells in them alone: it is drawn as ever.
    // One whose edges are kept reached past an earlier band's rows.
    const uint64_t key = pathKey * 2 + (fill ? 1 : 0);
    auto kept = rowsLimited ? keptEdges.find(key) : keptEdges.end();
    if (rowsLimited && !clipBlocksAll() &&
        (kept != keptEdges.end() || !pathWithinOpenRows())) {
        // Only the open rows are painted: they take the edges that reach them, as a band does.
        // A keyed path's edges are made once for all the bands it reaches, unless they are
        // too many to keep.
        bool added = true;
        if (kept != keptEdges.end()) {
            addEdgesReaching(pathRasterizer, kept->second.edges, openTop, openBottom);
        } else if (pathKey != 0 && unkeptPaths.count(key) == 0) {
            added = addOpenRowEdgesKeeping(vs, key);
        } else {
            added = addOpenRowEdges(vs, pathRasterizer);
        }
        if (added) {
            RowBand band(pathRasterizer, openTop, openBottom);
            renderThroughClip(band, false, [&](auto& coverage) { renderWithPaint(coverage, fill); });
            return;
        }
        pathRasterizer.reset();
    }
    if (currentPath.total_vertices() < kBandedPathVertices || rows < 2 * kBandBuckets ||
        clipBlocksAll()) {
        pathRasterizer.add_path(vs);
        renderPath(fill, false);
        return;
    }
    // The edges that can reach the buffer's rows, kept so that the path is made once however
    // many bands take them (a map's stroke costs more to make than to rasterize), and about
    // how many cells they make in each bucket of rows: one for each pixel an edge crosses,
    // spread evenly over the buckets it reaches. An edge wholly above or below the buffer
    // makes no cell; NaN ends are kept, for every band, as the whole path would take them.
    std::vector<PathEdge> edges;
    double cells[kBandBuckets] = {0};
    double total = 0;
    const double bucketRows = double(rows) / kBandBuckets;
    const double widest = 4.0 * rows + renderingBuffer.width();
    bool usable = forEachEdge(vs, [&](double x1, double y1, double x2, double y2) {
        double lo = std::min(y1, y2) - 1, hi = std::max(y1, y2) + 1;
        if (hi < 0 || lo >= rows) {
            return;
        }
        edges.push_back({x1, y1, x2, y2});
        if (!(lo < rows && hi >= 0)) {
            return;
        }
        int first = lo <= 0 ? 0 : std::min(kBandBuckets - 1, int(lo / bucketRows));
        int last = hi >= rows ? kBandBuckets - 1 : std::min(kBandBuckets - 1, int(hi / bucketRows));
        double crossed = std::fabs(x2 - x1) + std::fabs(y2 - y1) + 1;
        crossed = crossed < widest ? crossed : widest; // clipped to the buffer's sides
        for (int b = first; b <= last; ++b) {
            cells[b] += crossed / (last - first + 1);
        }
        total += crossed;
    });
    if (!usable) {
        pathRasterizer.add_path(vs);
        renderPath(fill, false);
        return;
    }
    // Bands only where the cells would outweigh the kept edges; the first band also takes the
    // rows above the buffer, the last those below it.
    std::vector<int> cuts; // the first row of each band after the first
    if (total > kBandCells && total >= 2.0 * edges.size()) {
        double budget = std::max(kBandCells, total / kMaxBands);
        double inBand = 0;
        for (int b = 0; b < kBandBuckets; ++b) {
            if (inBand > 0 && inBand + cells[b] > budget && (int)cuts.size() < kMaxBands - 1) {
                cuts.push_back(int(b * bucketRows));
                inBand = 0;
            }
            inBand += cells[b];
        }
    }
    for (size_t i = 0; i <= cuts.size(); ++i) {
        int top = i == 0 ? INT_MIN : cuts[i - 1];
        int bottom = i == cuts.size() ? INT_MAX : cuts[i];
        pathRasterizer.reset();
        addEdgesReaching(pathRasterizer, edges, top, bottom);
        RowBand band(pathRasterizer, top, bottom);
        renderThroughClip(band, false, [&](auto& coverage) { renderWithPaint(coverage, fill); });
    }
}

bool JXCanvas::visibleBox(double margin, jx_canvas::PixelBox* box) const {
    // The clip box's corners are inclusive pixels.
    const double x1 = std::max({0.0, clipBounds.x1, clipBoxRect.x1});
    const double y1 = std::max({0.0, clipBounds.y1, clipBoxRect.y1});
    const double x2 =
        std::min({double(renderingBuffer.width()), clipBounds.x2, clipBoxRect.x2 + 1});
    const double y2 =
        std::min({double(renderingBuffer.height()), clipBounds.y2, clipBoxRect.y2 + 1});
    if (!(x1 <= x2 && y1 <= y2) || !std::isfinite(margin)) {
        return false;
    }
    *box = {x1 - margin, y1 - margin, x2 + margin, y2 + margin};
    return true;
}

void JXCanvas::drawPath(DrawPathFlag flag, bool evenOdd) {
    pathRasterizer.reset();
    pathRasterizer.filling_rule(evenOdd ? agg::fill_even_odd : agg::fill_non_zero);
    evenOddFill = evenOdd;
    const bool fill = flag == FillOnly || flag == FillThenStroke;
    const bool stroke = flag == StrokeOnly || flag == FillThenStroke;
    const bool filling =
        (fill && fillSolidColor.a != 0) || (flag == FillWithStrokePaint && strokeSolidColor.a != 0);
    const bool stroking = stroke && strokeSolidColor.a != 0 && strokeWidth > 0.0;
    // Only what can show is flattened, dashed and stroked: the parts of the path beyond the
    // visible box are left out first (a fill's edge by anti-aliasing, a stroke by its reach).
    jx_canvas::PixelBox box;
    agg::path_storage visible, whole;
    if (filling) {
        const bool cut = visibleBox(kEdgePixels, &box) &&
                         jx_canvas::visibleFillPath(currentPath, currentTransform, box, visible);
        if (cut) {
            if (stroking) {
                whole = currentPath;
            }
            currentPath = visible;
        }
        drawCoverage(pathTransformer, fill);
        if (cut && stroking) {
            currentPath = whole;
        }
    }
    if (stroking) {
        const bool dashed = dashPairCount > 0 && dashPeriod > 0 && std::isfinite(dashPeriod);
        if (visibleBox(strokeReach(), &box) &&
            jx_canvas::visibleStrokePath(currentPath, currentTransform, box,
                                         dashed ? dashPeriod : 0.0,
                                         curveApproximationScale(currentTransform), visible)) {
            currentPath = visible;
        }
        if (dashPairCount > 0 && dashesDrawable()) {
            drawCoverage(dashStrokeTransformer, false);
        } else {
            drawCoverage(strokeTransformer, false);
        }
    }
    currentPath.remove_all();
}

double JXCanvas::strokeReach() const {
    // A join reaches at most the miter limit (4) times the half width beyond its point, a cap
    // less; the width is mapped by at most the sum of the matrix's terms.
    const agg::trans_affine& m = currentTransform;
    const double spread = std::fabs(m.sx) + std::fabs(m.shx) + std::fabs(m.shy) + std::fabs(m.sy);
    return 2.0 * std::fabs(strokeWidth) * spread + kEdgePixels;
}

bool JXCanvas::dashesDrawable() const {
    if (!(dashPeriod > 0)) {
        return false;
    }
    // The length of the path's lines and of its curves' control polygons (no less than the
    // curves'), in path units and in pixels.
    double length = 0, pixels = 0;
    double start[2] = {0, 0}, last[2] = {0, 0};
    const unsigned n = currentPath.total_vertices();
    for (unsigned i = 0; i < n; ++i) {
        double x, y;
        unsigned cmd = currentPath.vertex(i, &x, &y);
        if (agg::is_close(cmd)) {
            x = start[0];
            y = start[1];
        } else if (!agg::is_vertex(cmd)) {
            continue;
        }
        if (agg::is_move_to(cmd)) {
            start[0] = x;
            start[1] = y;
        } else {
            double dx = x - last[0], dy = y - last[1];
            length += std::hypot(dx, dy);
            currentTransform.transform_2x2(&dx, &dy);
            pixels += std::hypot(dx, dy);
        }
        last[0] = x;
        last[1] = y;
    }
    if (!(length > 0)) {
        return std::isfinite(length); // nothing long enough for a dash
    }
    return length / dashPeriod * dashPairCount <= kMaxDashesPerStroke &&
           dashPeriod * pixels / length >= kMinDashPeriodPixels;
}

void JXCanvas::renderPath(bool fill, bool noClip) {
    renderThroughClip(noClip, [&](auto& coverage) { renderWithPaint(coverage, fill); });
}

// The rasterizer's coverage, intersected with the clip region when there is one.
void JXCanvas::fillToStorage(Rasterizer& ras, ScanlineStorage& out) {
    if (hasScanlines(clipCoverage())) {
        shapeScratch.prepare();
        BooleanScanlineStroage(ras, shapeScratch, 0);
        combine<agg::scanline_p8>(clipCoverage(), shapeScratch, out, SBoolAnd);
    } else {
        BooleanScanlineStroage(ras, out, 0);
    }
}

// The same for a band's rows, as the whole rasterizer's would be made.
void JXCanvas::fillToStorage(RowBand& band, ScanlineStorage& out) {
    const bool clipped = hasScanlines(clipCoverage());
    ScanlineStorage& coverage = clipped ? shapeScratch : out;
    coverage.prepare();
    if (band.rewind_scanlines()) {
        sweepInto<agg::scanline_p8>(band, coverage);
    }
    if (clipped) {
        combine<agg::scanline_p8>(clipCoverage(), shapeScratch, out, SBoolAnd);
    }
}

void JXCanvas::drawGradient(const agg::point_d& p1, const agg::point_d& p2, GradientDrawingOptions,
                            DrawPathFlag flag, bool evenOdd) {
    agg::point_d corners[4];
    calculateRotatedRectangleNew(p1, p2, kBandHalfWidth, corners);
    currentPath.remove_all();
    currentPath.move_to(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i) {
        currentPath.line_to(corners[i].x, corners[i].y);
    }
    currentPath.close_polygon();
    drawPath(flag, evenOdd);
}

void JXCanvas::drawPattern(const Pattern& stroke, const Pattern& fill, DrawPathFlag flag,
                           bool evenOdd) {
    setStrokeColorPattern(stroke);
    setFillColorPattern(fill);
    drawPath(flag, evenOdd);
}

// ---- Clipping ----------------------------------------------------------------------------------

void JXCanvas::clip(FillRule rule) {
    // A rectangle that holds the whole region (a page's or a slide's box around a smaller
    // picture) leaves it as it is, whatever rule: nothing to make.
    const jx_canvas::PixelBox region = {
        std::max(0.0, clipBounds.x1) - kEdgePixels, std::max(0.0, clipBounds.y1) - kEdgePixels,
        std::min(double(renderingBuffer.width()), clipBounds.x2) + kEdgePixels,
        std::min(double(renderingBuffer.height()), clipBounds.y2) + kEdgePixels};
    if (region.x1 <= region.x2 && region.y1 <= region.y2 &&
        jx_canvas::rectangleHolds(currentPath, currentTransform, region)) {
        currentPath.remove_all();
        return;
    }
    // Only the clip region's part inside the present one can matter: curves beyond it need
    // not be flattened.
    jx_canvas::PixelBox box;
    agg::path_storage visible;
    if (visibleBox(kEdgePixels, &box) &&
        jx_canvas::visibleFillPath(currentPath, currentTransform, box, visible)) {
        currentPath = visible;
    }
    jx_canvas::intersectVertexBounds(pathTransformer, clipBounds.x1, clipBounds.y1, clipBounds.x2,
                                     clipBounds.y2);

    clipRasterizer.reset();
    clipRasterizer.filling_rule(rule == EvenOddRule ? agg::fill_even_odd : agg::fill_non_zero);
    // With rows limited, the region is made for the open rows only: no other row is painted.
    if (!rowsLimited || !addOpenRowEdges(pathTransformer, clipRasterizer)) {
        clipRasterizer.reset();
        clipRasterizer.add_path(pathTransformer);
    }
    ScanlineStorage& next = clipStores[1 - clipIndex];
    next.prepare();
    if (hasScanlines(clipCoverage())) {
        shapeScratch.prepare();
        BooleanScanlineStroage(clipRasterizer, shapeScratch, 0);
        combine<agg::scanline_p8>(clipCoverage(), shapeScratch, next, SBoolAnd);
    } else if (!clipActive) {
        BooleanScanlineStroage(clipRasterizer, next, 0);
    }
    // An already empty region stays empty: intersecting with nothing leaves nothing.
    clipIndex = 1 - clipIndex;
    clipActive = true;
    currentPath.remove_all();
}

void JXCanvas::clipToRect(double x, double y, double w, double h) {
    currentPath.remove_all();
    addRectangle(x, y, x + w, y + h);
    clip(NonZeroRule);
}

void JXCanvas::resetClip() {
    pathRasterizer.reset();
    clipRasterizer.reset();
    baseRenderer.reset_clipping(true);
    compositingBaseRenderer.reset_clipping(true);
    premultipliedBaseRenderer.reset_clipping(true);
    premultipliedCompositingBaseRenderer.reset_clipping(true);
    applyRowLimit();
    // No region is the whole buffer: drawing through a region of every pixel fully covered
    // gives the same pixels, and a picture whose shapes change their clips a thousand times
    // would build and copy one each time.
    clipBounds = Rect(0, 0, renderingBuffer.width(), renderingBuffer.height());
    clipCoverage().prepare();
    clipActive = false;
    currentPath.remove_all();
}

// ---- Scanline boolean algebra ------------------------------------------------------------------

void JXCanvas::BooleanScanlineStroage(Rasterizer& ras, ScanlineStorage& out, int kind) {
    if (!ras.rewind_scanlines()) {
        return;
    }
    if (kind == 0) {
        out.prepare();
        sweepInto<agg::scanline_p8>(ras, out);
    } else if (kind == 1) {
        out.prepare();
        sweepInto<agg::scanline_u8>(ras, out);
    }
}

void JXCanvas::BooleanCombineScanlineStroage(ScanlineStorage& a, Rasterizer& b,
                                             ScanlineStorage& out, SBoolType op, int kind) {
    if (int(op) <= 0 || int(op) > int(SBoolBMinusA) || (kind != 0 && kind != 1)) {
        return;
    }
    ScanlineStorage shape;
    BooleanScanlineStroage(b, shape, kind);
    if (kind == 0) {
        combine<agg::scanline_p8>(a, shape, out, op);
    } else {
        combine<agg::scanline_u8>(a, shape, out, op);
    }
}

void JXCanvas::BooleanCombineRasterizer(Rasterizer& a, Rasterizer& b, ScanlineStorage& out,
                                        SBoolType op, int kind) {
    if (int(op) <= 0 || int(op) > int(SBoolBMinusA) || (kind != 0 && kind != 1)) {
        return;
    }
    ScanlineStorage shapeA;
    BooleanScanlineStroage(a, shapeA, kind);
    BooleanCombineScanlineStroage(shapeA, b, out, op, kind);
}
