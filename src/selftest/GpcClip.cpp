/*
 * Runs boolean operations on polygons by converting them to Clipper's integer paths, executing the
 * operation into a tree and copying the tree's contours back into malloc'd arrays. The tree is
 * what tells outer contours from holes. While the result is filled, its contour count covers
 * finished contours only, so gpc_free_polygon can release it at any point of failure.
 */
#include "selftest/GpcClip.h"

#include "clipper.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Clipper works on integers: 0.1234567 becomes 123457 and comes back as 0.123457.
const double kScale = 1e6;

// A null polygon gives no paths, and contours of fewer than three vertices are dropped. The hole
// flags are not read, since the even-odd rule finds holes from nesting.
ClipperLib::Paths toPaths(const gpc_polygon* p) {
    ClipperLib::Paths paths;
    for (int c = 0; p && c < p->num_contours; ++c) {
        const gpc_vertex_list& list = p->contour[c];
        ClipperLib::Path path;
        for (int v = 0; v < list.num_vertices; ++v)
            path.emplace_back(ClipperLib::cInt(std::llround(list.vertex[v].x * kScale)),
                              ClipperLib::cInt(std::llround(list.vertex[v].y * kScale)));
        if (path.size() > 2)
            paths.push_back(path);
    }
    return paths;
}

ClipperLib::ClipType clipType(gpc_op op) {
    switch (op) {
    case GPC_DIFF:
        return ClipperLib::ctDifference;
    case GPC_INT:
        return ClipperLib::ctIntersection;
    case GPC_XOR:
        return ClipperLib::ctXor;
    default:
        return ClipperLib::ctUnion;
    }
}

} // namespace

// Frees what the struct points to, not the struct itself.
extern "C" void gpc_free_polygon(gpc_polygon* polygon) {
    if (!polygon)
        return;
    for (int c = 0; polygon->contour && c < polygon->num_contours; ++c)
        std::free(polygon->contour[c].vertex);
    std::free(polygon->contour);
    std::free(polygon->hole);
    polygon->contour = nullptr;
    polygon->hole = nullptr;
    polygon->num_contours = 0;
}

extern "C" void gpc_polygon_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip,
                                 gpc_polygon* result) {
    if (!result)
        return;
    // Earlier contents are overwritten without being freed. The result must also be a separate
    // struct from both operands, which are read only after this reset.
    result->num_contours = 0;
    result->hole = nullptr;
    result->contour = nullptr;
    ClipperLib::Clipper clipper;
    clipper.AddPaths(toPaths(subject), ClipperLib::ptSubject, true);
    clipper.AddPaths(toPaths(clip), ClipperLib::ptClip, true);
    ClipperLib::PolyTree tree;
    clipper.Execute(clipType(op), tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);

    std::vector<const ClipperLib::PolyNode*> nodes;
    // GetNext walks the whole tree, nested contours included, as a flat list.
    for (const ClipperLib::PolyNode* n = tree.GetFirst(); n; n = n->GetNext())
        if (n->Contour.size() > 2)
            nodes.push_back(n);
    if (nodes.empty())
        return;
    result->contour =
        static_cast<gpc_vertex_list*>(std::calloc(nodes.size(), sizeof(gpc_vertex_list)));
    result->hole = static_cast<int*>(std::calloc(nodes.size(), sizeof(int)));
    if (!result->contour || !result->hole) {
        gpc_free_polygon(result);
        return;
    }
    for (const ClipperLib::PolyNode* n : nodes) {
        gpc_vertex_list& list = result->contour[result->num_contours];
        list.vertex = static_cast<gpc_vertex*>(std::malloc(n->Contour.size() * sizeof(gpc_vertex)));
        if (!list.vertex) {
            // The failed contour is not counted yet and has no vertices, so only the finished ones
            // are freed.
            gpc_free_polygon(result);
            return;
        }
        list.num_vertices = int(n->Contour.size());
        for (size_t v = 0; v < n->Contour.size(); ++v) {
            list.vertex[v].x = double(n->Contour[v].X) / kScale;
            list.vertex[v].y = double(n->Contour[v].Y) / kScale;
        }
        // Nesting alternates: an outer contour gives 0, a hole in it 1, an island in that hole 0
        // again.
        result->hole[result->num_contours] = n->IsHole() ? 1 : 0;
        ++result->num_contours;
    }
}
