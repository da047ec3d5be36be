// Pixel positions and colours of the BMP drawing tools.
#pragma once

#include <cstdint>

struct TagPoint {
    uint32_t x;
    uint32_t y;
    // Ordered by x, then by y: the order of every point set of the BMP tools.
    bool operator<(const TagPoint& o) const { return x != o.x ? x < o.x : y < o.y; }
    bool operator==(const TagPoint& o) const { return x == o.x && y == o.y; }
};

// Blue, green, red: the byte order of a 24-bit BMP pixel.
struct TagRGB {
    uint8_t b;
    uint8_t g;
    uint8_t r;
};

double PointCalcDist(const TagPoint& a, const TagPoint& b);
