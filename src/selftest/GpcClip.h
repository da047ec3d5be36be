// The polygon clipper kit's C interface, computed by the Clipper library: even-odd fill for
// both operands, coordinates kept to 1e-6 units. Results are malloc'd; release them with
// gpc_free_polygon.
#pragma once

extern "C" {

typedef enum { GPC_DIFF, GPC_INT, GPC_XOR, GPC_UNION } gpc_op;

typedef struct {
    double x;
    double y;
} gpc_vertex;

typedef struct {
    int num_vertices;
    gpc_vertex* vertex;
} gpc_vertex_list;

typedef struct {
    int num_contours;
    int* hole;
    gpc_vertex_list* contour;
} gpc_polygon;

// Subject op clip into result (overwritten, owned by the caller). An allocation failure or
// a null argument leaves an empty result.
void gpc_polygon_clip(gpc_op op, gpc_polygon* subject, gpc_polygon* clip, gpc_polygon* result);
// Frees the contours and resets the polygon to empty; safe on an empty polygon.
void gpc_free_polygon(gpc_polygon* polygon);
}
