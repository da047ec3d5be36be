#include "selftest/PathStorageUtils.h"

#include <cstdio>

namespace {

bool isStop(unsigned cmd) {
    return cmd == agg::path_cmd_stop;
}

// Reads the `count` vertices that follow; false when the storage ends first.
bool readCurvePoints(agg::path_storage* src, unsigned count, double* xs, double* ys) {
    for (unsigned i = 0; i < count; ++i) {
        if (isStop(src->vertex(&xs[i], &ys[i])))
            return false;
    }
    return true;
}

void closeIfOpen(agg::path_storage& dst) {
    double x, y;
    if (agg::is_vertex(dst.last_vertex(&x, &y)))
        dst.end_poly(agg::path_flags_close);
}

// AGG stores a quadratic curve as two vertices tagged 3 (control, end) and a cubic one as
// three tagged 4, so the tagged vertex already read is the first control point. A curve cut
// short by the end of the storage adds nothing.
void copyCurve(unsigned cmd, double x, double y, agg::path_storage* src, agg::path_storage& dst) {
    double xs[2], ys[2];
    if (cmd == agg::path_cmd_curve3) {
        if (readCurvePoints(src, 1, xs, ys))
            dst.curve3(x, y, xs[0], ys[0]);
    } else if (readCurvePoints(src, 2, xs, ys)) {
        dst.curve4(x, y, xs[0], ys[0], xs[1], ys[1]);
    }
}

void appendPath(agg::path_storage* src, agg::path_storage& dst, bool warnUnknown) {
    src->rewind(0);
    double x = 0, y = 0;
    unsigned cmd;
    while (!isStop(cmd = src->vertex(&x, &y))) {
        if (cmd == agg::path_cmd_move_to)
            dst.move_to(x, y);
        else if (cmd == agg::path_cmd_line_to)
            dst.line_to(x, y);
        else if (agg::is_end_poly(cmd))
            closeIfOpen(dst);
        else if (cmd == agg::path_cmd_curve3 || cmd == agg::path_cmd_curve4)
            copyCurve(cmd, x, y, src, dst);
        else if (warnUnknown)
            std::fputs("Warning: Unsupported path command encountered.\n", stderr);
    }
}

} // namespace

extern "C" agg::rect_d agg_path_storage_bounds(agg::path_storage* path) {
    agg::rect_d box(1e300, 1e300, -1e300, -1e300);
    if (!path)
        return box;
    double x = 0, y = 0;
    unsigned cmd;
    while (!isStop(cmd = path->vertex(&x, &y))) {
        // Curve vertices are points of the outline in AGG's layout, like move-to and line-to.
        if (cmd >= agg::path_cmd_move_to && cmd <= agg::path_cmd_curve4) {
            if (x < box.x1)
                box.x1 = x;
            if (y < box.y1)
                box.y1 = y;
            if (x > box.x2)
                box.x2 = x;
            if (y > box.y2)
                box.y2 = y;
        }
    }
    return box;
}

extern "C" void agg_copy_path_storage(agg::path_storage* src, agg::path_storage* dst) {
    if (src && dst)
        appendPath(src, *dst, true);
}

agg::path_storage agg_merge_path_storages(agg::path_storage* paths, int count) {
    agg::path_storage result;
    for (int i = 0; paths && i < count; ++i)
        appendPath(&paths[i], result, false);
    return result;
}

agg::path_storage agg_merge_path_storages(std::vector<agg::path_storage>& paths) {
    return agg_merge_path_storages(paths.data(), int(paths.size()));
}
