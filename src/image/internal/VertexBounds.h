// The box of the points a path gives once curved and mapped to pixels.
#pragma once

#include "agg_basics.h"

#include <algorithm>

namespace jx_canvas {

// Narrows [x1, x2] x [y1, y2] to the box of the source's vertices. A source without vertices
// leaves an empty box, so that a clip of nothing paints nothing.
template <class VertexSource>
void intersectVertexBounds(VertexSource& source, double& x1, double& y1, double& x2, double& y2) {
    double minX = 1, minY = 1, maxX = 0, maxY = 0;
    bool any = false;
    double x, y;
    unsigned cmd;
    source.rewind(0);
    while (!agg::is_stop(cmd = source.vertex(&x, &y))) {
        if (!agg::is_vertex(cmd))
            continue;
        minX = any ? std::min(minX, x) : x;
        minY = any ? std::min(minY, y) : y;
        maxX = any ? std::max(maxX, x) : x;
        maxY = any ? std::max(maxY, y) : y;
        any = true;
    }
    x1 = std::max(x1, minX);
    y1 = std::max(y1, minY);
    x2 = std::min(x2, maxX);
    y2 = std::min(y2, maxY);
}

} // namespace jx_canvas
