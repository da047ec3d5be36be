/*
 * Computes one blended RGB colour from a backdrop and a source, keeping no state between calls.
 * gfxBlendRGB sends the four whole-colour modes through setSat and setLum, where sat and lum
 * measure what one colour must take over from the other; the remaining modes go to separable one
 * channel at a time. Where both steps apply, saturation comes first, since setSat pins the
 * smallest component to 0 and would undo a luminosity already set.
 */
#include "gfx/GfxBlend.h"

#include <algorithm>
#include <cmath>

namespace {

// The halves meet at s = 0.5, where both give b. Above it the backdrop is screened with 2s - 1: b
// = 0.5, s = 0.75 gives 0.5 + 0.5 - 0.25 = 0.75.
double hardLight(double b, double s) {
    return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1);
}

double softLight(double b, double s) {
    if (s <= 0.5) {
        return b - (1 - 2 * s) * b * (1 - b);
    }
    // The polynomial and the root meet at b = 0.25, where both give 0.5, so the curve has no jump.
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
}

double separable(GfxBlendMode mode, double b, double s) {
    switch (mode) {
    case gfxBlendMultiply:
        return b * s;
    case gfxBlendScreen:
        return b + s - b * s;
    case gfxBlendOverlay:
        // Overlay is hard light with the operands swapped: the backdrop decides between multiply
        // and screen.
        return hardLight(s, b);
    case gfxBlendDarken:
        return std::min(b, s);
    case gfxBlendLighten:
        return std::max(b, s);
    case gfxBlendColorDodge:
        // Tested before s, so a black backdrop stays black even at s = 1, and 1 - s is a divisor
        // only when it is above 0.
        if (b <= 0) {
            return 0;
        }
        return s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    case gfxBlendColorBurn:
        if (b >= 1) {
            return 1;
        }
        return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case gfxBlendHardLight:
        return hardLight(b, s);
    case gfxBlendSoftLight:
        return softLight(b, s);
    case gfxBlendDifference:
        return std::fabs(b - s);
    case gfxBlendExclusion:
        return b + s - 2 * b * s;
    default:
        // Normal and any mode without a case here leave the source as it is.
        return s;
    }
}

double lum(const double c[3]) {
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

double sat(const double c[3]) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// The colour moved to the luminosity l, then brought back within 0 ... 1 keeping its
// luminosity.
void setLum(const double c[3], double l, double out[3]) {
    const double d = l - lum(c);
    for (int i = 0; i < 3; ++i) {
        out[i] = c[i] + d;
    }
    const double lightness = lum(out);
    const double lo = std::min({out[0], out[1], out[2]});
    const double hi = std::max({out[0], out[1], out[2]});
    for (int i = 0; i < 3; ++i) {
        // Both limits were taken before the loop, so every channel is scaled alike towards the
        // lightness. Red {1, 0, 0} moved to 0.8 becomes {1.5, 0.5, 0.5}, then about {1, 0.714,
        // 0.714}, still of luminosity 0.8.
        if (lo < 0 && lightness - lo > 0) {
            out[i] = lightness + (out[i] - lightness) * lightness / (lightness - lo);
        }
        if (hi > 1 && hi - lightness > 0) {
            out[i] = lightness + (out[i] - lightness) * (1 - lightness) / (hi - lightness);
        }
    }
}

// The colour with its saturation set to s: its largest component s, its smallest 0.
void setSat(const double c[3], double s, double out[3]) {
    int order[3] = {0, 1, 2};
    // Indices are sorted, not values, so each result goes back to its own channel. {0.2, 0.6, 1}
    // with s = 0.4 gives {0, 0.2, 0.4}.
    std::sort(order, order + 3, [&](int a, int b) { return c[a] < c[b]; });
    const int lo = order[0], mid = order[1], hi = order[2];
    if (c[hi] > c[lo]) {
        out[mid] = (c[mid] - c[lo]) * s / (c[hi] - c[lo]);
        out[hi] = s;
    } else {
        // A grey has no spread to scale, and dividing by it would be a division by zero.
        out[mid] = out[hi] = 0;
    }
    out[lo] = 0;
}

} // namespace

void gfxBlendRGB(GfxBlendMode mode, const double backdrop[3], const double source[3],
                 double result[3]) {
    double step[3];
    switch (mode) {
    case gfxBlendHue:
        setSat(source, sat(backdrop), step);
        setLum(step, lum(backdrop), result);
        return;
    case gfxBlendSaturation:
        setSat(backdrop, sat(source), step);
        setLum(step, lum(backdrop), result);
        return;
    case gfxBlendColor:
        setLum(source, lum(backdrop), result);
        return;
    case gfxBlendLuminosity:
        setLum(backdrop, lum(source), result);
        return;
    default:
        for (int i = 0; i < 3; ++i) {
            result[i] = separable(mode, backdrop[i], source[i]);
        }
        return;
    }
}
