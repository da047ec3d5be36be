// The part of a path that can show in a box of the picture. A path may run far beyond the
// picture (a line a million points long, a curve whose points are damaged into huge numbers);
// flattening, dashing and stroking all of it costs time in proportion to its length, though
// only what crosses the picture is seen. These functions leave out or simplify what lies
// beyond the box, so that drawing costs what can be seen, and keep every pixel inside it.
#pragma once

#include "agg_path_storage.h"
#include "agg_trans_affine.h"

namespace jx_canvas {

// A box in pixels, x1 <= x2 and y1 <= y2.
struct PixelBox {
    double x1, y1, x2, y2;
};

// For filling (and clipping) by the path mapped by m: each curve wholly outside box becomes
// the line between its ends, and a curve much larger than box that crosses it is cut into
// pieces of which only those crossing box stay curves. A fill changes only within the hull of
// a curve so replaced, outside box. False, with out untouched, when nothing needs changing (a
// path of lines alone: the rasterizer clips lines at no cost) or the path cannot be read that
// way (a line before any move, a point that is not finite).
bool visibleFillPath(const agg::path_storage& path, const agg::trans_affine& m, const PixelBox& box,
                     agg::path_storage& out);

// For stroking the path mapped by m: the parts outside box are left out. Each stretch that
// crosses box becomes a subpath of its own, whose ends lie on or beyond the box's edge; a
// closed subpath keeps its join where it starts when that lies inside. box must take in the
// stroke's reach (half its width times the miter limit, mapped), so that no cap or join put at
// a cut shows. With dashPeriod above 0 (the length of one repeat of the dash pattern, in path
// units; the pattern starts afresh with each subpath) each stretch is led in by a piece
// outside box as long as the pattern had run, modulo one repeat, where the stretch begins, so
// that its dashes fall where they would on the whole path. Curve lengths are measured as
// flattened with approximationScale. False, with out untouched, when nothing needs changing (a
// solid stroke of lines alone costs the same whatever their length), the path cannot be read
// or m has no inverse.
bool visibleStrokePath(const agg::path_storage& path, const agg::trans_affine& m,
                       const PixelBox& box, double dashPeriod, double approximationScale,
                       agg::path_storage& out);

// Whether the path mapped by m is one rectangle with sides along the axes (within a millionth
// of a pixel) that holds box: a clip by it leaves a region inside box as it is.
bool rectangleHolds(const agg::path_storage& path, const agg::trans_affine& m, const PixelBox& box);

} // namespace jx_canvas
