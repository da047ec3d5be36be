// Bounds, copy and merge of AGG path storages for the canvas self-tests.
#pragma once

#include "agg_basics.h"
#include "agg_path_storage.h"

#include <vector>

extern "C" {
// Box of the vertices from the path's current read position (no rewind) to its end or a
// stop; (1e300, 1e300, -1e300, -1e300) when no point was read. The read position is moved.
agg::rect_d agg_path_storage_bounds(agg::path_storage* path);
// Appends the source's vertices to the destination, which is not cleared.
void agg_copy_path_storage(agg::path_storage* src, agg::path_storage* dst);
}

// One path holding every source's polygons in order, each end-of-polygon closing; an empty
// path for a null array or a count of 0 or less.
agg::path_storage agg_merge_path_storages(agg::path_storage* paths, int count);
agg::path_storage agg_merge_path_storages(std::vector<agg::path_storage>& paths);
