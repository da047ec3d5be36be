/*
 * Gives the straight-line distance between two points, subtracting as doubles because unsigned
 * differences would wrap.
 */
#include "selftest/libbmp/Point.h"

#include <cmath>

double PointCalcDist(const TagPoint& a, const TagPoint& b) {
    double dx = double(a.x) - double(b.x);
    double dy = double(a.y) - double(b.y);
    return std::sqrt(dx * dx + dy * dy);
}
