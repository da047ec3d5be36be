#include "scan/internal/ThinMarks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using jx_scan::thinMarkWidths;
using jx_scan::ThinPiece;

// Which pieces count as a mark's neighbours: parallel ones beside it along a stretch of their
// length, at any direction, and within reach; not those on its own line, those beyond its ends
// or beside it for a short stretch only, or crossing ones. A mark of several pieces (hatching
// drawn as one path) is its own neighbour. A mark with a close neighbour keeps its own width
// where it has one.
TEST(ThinMarks, AMarkIsNarrowedOnlyByParallelNeighboursBesideIt) {
    const double upTo = 0.5, share = 0.3;
    const double c = std::cos(std::acos(-1.0) / 6), sn = std::sin(std::acos(-1.0) / 6);
    struct Case {
        const char* what;
        std::vector<ThinPiece> pieces;
        size_t marks;
        std::vector<double> widths;
        std::vector<double> own = {};
    } cases[] = {
        {"one line", {{0, 0, 100, 0, 0}}, 1, {0.5}},
        {"lines 0.6 apart", {{0, 0, 100, 0, 0}, {0, 0.6, 100, 0.6, 1}}, 2, {0.18, 0.18}},
        {"lines 4 apart, beyond reach", {{0, 0, 100, 0, 0}, {0, 4, 100, 4, 1}}, 2, {0.5, 0.5}},
        {"the nearest of two neighbours counts",
         {{0, 0, 100, 0, 0}, {0, 1, 100, 1, 1}, {0, -0.5, 100, -0.5, 2}},
         3,
         {0.15, 0.3, 0.15}},
        {"a line drawn in two parts, and twice",
         {{0, 0, 50, 0, 0}, {50, 0, 100, 0, 0}, {0, 0.01, 100, 0.01, 1}},
         2,
         {0.5, 0.5}},
        {"parallel, but past its end", {{0, 0, 40, 0, 0}, {50, 0.6, 100, 0.6, 1}}, 2, {0.5, 0.5}},
        {"crossing lines", {{0, 0, 100, 0, 0}, {50, -50, 50, 50, 1}}, 2, {0.5, 0.5}},
        {"drawn the other way round", {{0, 0, 100, 0, 0}, {100, 0.6, 0, 0.6, 1}}, 2, {0.18, 0.18}},
        {"hatching at 30 degrees, 0.6 apart",
         {{0, 0, 100 * c, 100 * sn, 0},
          {-0.6 * sn, 0.6 * c, 100 * c - 0.6 * sn, 100 * sn + 0.6 * c, 1}},
         2,
         {0.18, 0.18}},
        {"one path of hatching", {{0, 0, 0, 100, 0}, {0.6, 0, 0.6, 100, 0}}, 1, {0.18}},
        {"a mark without pieces", {{0, 0, 0, 100, 0}}, 2, {0.5, 0.5}},
        {"the zigzags of a traced line, side by side for a point",
         {{0, 0, 1, 0, 0}, {0, 0.1, 1, 0.1, 0}, {0, 0.2, 1, 0.2, 0}},
         1,
         {0.5}},
        {"hatching of lines with their own widths",
         {{0, 0, 100, 0, 0}, {0, 0.6, 100, 0.6, 1}, {0, 1.2, 100, 1.2, 2}, {0, 5, 100, 5, 3}},
         4,
         {0.1, 0.2, 0.18, 0.48},
         {0.1, 0.2, 0, 0.1}},
        // Sparser hatching gains a tenth of its room at most, so it keeps near the page's grey;
        // short strokes side by side and staff lines 6 apart are drawn whole.
        {"hatching of 0.15 lines 2 apart",
         {{0, 0, 100, 0, 0}, {0, 2, 100, 2, 1}},
         2,
         {0.35, 0.35},
         {0.15, 0.15}},
        {"a row of short stems 2.4 apart",
         {{0, 0, 0, 22, 0}, {2.4, 0, 2.4, 22, 1}},
         2,
         {0.5, 0.5},
         {0.1, 0.1}},
        {"staff lines 6 apart", {{0, 0, 100, 0, 0}, {0, 6, 100, 6, 1}}, 2, {0.5, 0.5}, {0.1, 0.1}},
        {"hairlines 3 apart", {{0, 0, 100, 0, 0}, {0, 3, 100, 3, 1}}, 2, {0.5, 0.5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<double> w =
            thinMarkWidths(k.pieces, k.marks, upTo, share, k.own.empty() ? nullptr : &k.own);
        ASSERT_EQ(w.size(), k.widths.size());
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(w[i], k.widths[i], 1e-6) << i;
        }
    }
}
