/*
 * Checks how the path helpers measure, copy and merge AGG paths. Expected results are written as
 * lists of command and coordinates, and expectVertices compares them with the stored vertices one
 * by one. Bounds are read from the path's current position, so those tests rewind first, whereas
 * the comparison reads by index.
 */
#include "selftest/PathStorageUtils.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Vertex {
    unsigned cmd;
    double x, y;
};

// Reads by index, which leaves the path's read position alone, so a path can be listed without
// disturbing a later sequential read.
std::vector<Vertex> vertices(agg::path_storage& p) {
    std::vector<Vertex> out;
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        Vertex v;
        v.cmd = p.vertex(i, &v.x, &v.y);
        out.push_back(v);
    }
    return out;
}

void expectVertices(agg::path_storage& p, const std::vector<Vertex>& want) {
    std::vector<Vertex> got = vertices(p);
    // Stops this helper before got is indexed past its end; the calling test itself carries on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].cmd, want[i].cmd) << "vertex " << i;
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << "vertex " << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << "vertex " << i;
    }
}

// AGG's end_poly command 0x0F combined with its close flag 0x40.
const unsigned kClose = 0x4F;

} // namespace

TEST(PathStorageUtils, BoundsOfEmptyConsumedAndEndOnlyPaths) {
    agg::path_storage empty;
    agg::rect_d box = agg_path_storage_bounds(&empty);
    // With no vertex the box stays inside out, x1 above x2, so a caller can tell it from a real
    // box, even one of zero size.
    EXPECT_EQ(box.x1, 1e300);
    EXPECT_EQ(box.y1, 1e300);
    EXPECT_EQ(box.x2, -1e300);
    EXPECT_EQ(box.y2, -1e300);

    agg::path_storage ends;
    ends.end_poly(agg::path_flags_close);
    ends.end_poly(agg::path_flags_none);
    EXPECT_EQ(agg_path_storage_bounds(&ends).x1, 1e300);

    // Bounds read from the current position: a second call on the same path finds nothing.
    agg::path_storage tri;
    tri.move_to(1, 2);
    tri.line_to(5, -3);
    tri.line_to(-4, 7);
    tri.rewind(0);
    box = agg_path_storage_bounds(&tri);
    EXPECT_EQ(box.x1, -4);
    EXPECT_EQ(box.y1, -3);
    EXPECT_EQ(box.x2, 5);
    EXPECT_EQ(box.y2, 7);
    EXPECT_EQ(agg_path_storage_bounds(&tri).x1, 1e300);
}

TEST(PathStorageUtils, BoundsIncludeEveryCurveVertex) {
    agg::path_storage p;
    p.move_to(0, 0);
    p.curve3(10, 20, 4, 4);
    p.curve4(-5, 1, 2, 30, 3, 3);
    p.rewind(0);
    // Control points count like end points, so the box may be larger than the drawn curve. Here -5
    // and 30 come from the two control points of curve4, and 10 from the control point of curve3.
    agg::rect_d box = agg_path_storage_bounds(&p);
    EXPECT_EQ(box.x1, -5);
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.x2, 10);
    EXPECT_EQ(box.y2, 30);
}

TEST(PathStorageUtils, CopyAppendsAndClosesOnce) {
    agg::path_storage src;
    src.move_to(1, 1);
    src.line_to(2, 1);
    src.end_poly(agg::path_flags_none);  // open end becomes a closing one
    src.end_poly(agg::path_flags_close); // a second end adds nothing
    agg::path_storage dst;
    // This vertex was there before the copy and has to stay first, which shows that the copy
    // appends.
    dst.move_to(9, 9);
    agg_copy_path_storage(&src, &dst);
    expectVertices(dst, {{agg::path_cmd_move_to, 9, 9},
                         {agg::path_cmd_move_to, 1, 1},
                         {agg::path_cmd_line_to, 2, 1},
                         {kClose, 0, 0}});
}

TEST(PathStorageUtils, CopyKeepsCurvesWhole) {
    // Curves keep AGG's layout: the tagged vertices are the control and end points.
    agg::path_storage src;
    src.move_to(0, 0);
    src.curve3(1, 2, 3, 4);
    src.curve4(5, 6, 7, 8, 9, 10);
    src.line_to(11, 12);
    agg::path_storage dst;
    agg_copy_path_storage(&src, &dst);
    // src has no end command and the copy adds none, so both hold the same 1 + 2 + 3 + 1 = 7
    // vertices.
    expectVertices(dst, vertices(src));
}

TEST(PathStorageUtils, MergeClosesEachPolygon) {
    std::vector<agg::path_storage> paths(2);
    paths[0].move_to(0, 0);
    paths[0].line_to(4, 0);
    paths[0].line_to(2, 3);
    paths[0].end_poly(agg::path_flags_none);
    paths[1].move_to(10, 10);
    paths[1].line_to(12, 10);
    paths[1].line_to(12, 12);
    paths[1].line_to(10, 12);
    paths[1].end_poly(agg::path_flags_close);
    paths[1].end_poly(agg::path_flags_close);
    // The triangle was ended without the close flag and the square was ended twice, yet each gets
    // exactly one closing command: 4 + 5 = 9 vertices.
    agg::path_storage merged = agg_merge_path_storages(paths);
    expectVertices(merged, {{agg::path_cmd_move_to, 0, 0},
                            {agg::path_cmd_line_to, 4, 0},
                            {agg::path_cmd_line_to, 2, 3},
                            {kClose, 0, 0},
                            {agg::path_cmd_move_to, 10, 10},
                            {agg::path_cmd_line_to, 12, 10},
                            {agg::path_cmd_line_to, 12, 12},
                            {agg::path_cmd_line_to, 10, 12},
                            {kClose, 0, 0}});

    // A count of zero, a negative count and a null array each give an empty path, as does an empty
    // vector.
    EXPECT_EQ(agg_merge_path_storages(paths.data(), 0).total_vertices(), 0u);
    EXPECT_EQ(agg_merge_path_storages(paths.data(), -3).total_vertices(), 0u);
    EXPECT_EQ(agg_merge_path_storages(nullptr, 2).total_vertices(), 0u);
    std::vector<agg::path_storage> none;
    EXPECT_EQ(agg_merge_path_storages(none).total_vertices(), 0u);
}
