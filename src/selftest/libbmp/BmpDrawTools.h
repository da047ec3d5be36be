// Shapes drawn into 24-bit BMP bitmaps: each "get" function lists a shape's pixels, each
// "draw" function paints them. Points outside the bitmap are reported on standard output
// and skipped.
#pragma once

#include "image/CBmp.h"
#include "selftest/libbmp/Point.h"

#include <vector>

void BmpDrawPoint(CBmp& bmp, const TagPoint& point, const TagRGB& color);
void BmpDrawPoints(CBmp& bmp, std::vector<TagPoint> points, const TagRGB& color);

// Empty for a radius of 0; may hold a point twice; mirror images below 0 are not made.
std::vector<TagPoint> BmpGetCirclePoint(const TagPoint& center, unsigned radius);
void BmpDrawCircle(CBmp& bmp, const TagPoint& center, unsigned radius, const TagRGB& color);

std::vector<TagPoint> BmpGetLinePoint(const TagPoint& a, const TagPoint& b);
void BmpDrawLine(CBmp& bmp, const TagPoint& a, const TagPoint& b, const TagRGB& color);

// Sorted, each point once; empty for no vertices.
std::vector<TagPoint> BmpGetPolygonPoint(std::vector<TagPoint> vertices);
void BmpDrawPolygon(CBmp& bmp, std::vector<TagPoint> vertices, const TagRGB& color);

// Empty for a width or height of 0.
std::vector<TagPoint> BmpGetRectPoint(const TagPoint& corner, unsigned width, unsigned height);
void BmpDrawRect(CBmp& bmp, const TagPoint& corner, unsigned width, unsigned height,
                 const TagRGB& color);

// Four-connected fill from the seed, bounded by the boundary and by width × height. Sorted;
// holds the seed. Empty when the seed is not inside width × height.
std::vector<TagPoint> BmpGetAreaPoint(std::vector<TagPoint> boundary, const TagPoint& seed,
                                      unsigned width, unsigned height);
void BmpDrawArea(CBmp& bmp, std::vector<TagPoint> boundary, const TagPoint& seed,
                 const TagRGB& color);
