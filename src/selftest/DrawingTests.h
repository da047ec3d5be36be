// Canvas self-tests of strokes, fills, arcs, contours and transforms. BGR buffers hold 3
// bytes a pixel at a stride of width × 3, RGBA buffers 4 at width × 4; the caller owns them.
#pragma once

#include "agg_path_storage.h"

void agg_testRectTransformCTM(unsigned char* buffer, unsigned width, unsigned height); // RGBA
void agg_testBlackBorden(unsigned char* buffer, unsigned width, unsigned height);      // BGR
void agg_testMuitlGraph_rgba32(unsigned char* buffer, unsigned width, unsigned height);
void agg_testTransform(unsigned char* buffer, unsigned width, unsigned height, bool dashed);
void agg_drawColorCircles(unsigned char* buffer, unsigned width, unsigned height); // BGR
void agg_testChinaCircle(unsigned char* buffer, unsigned width, unsigned height);  // BGR

// Replaces the path with `count` circles of the radius along each side of the quadrilateral.
void generate_circles(agg::path_storage& path, double x0, double y0, double x1, double y1,
                      double x2, double y2, double x3, double y3, unsigned count, double radius);
