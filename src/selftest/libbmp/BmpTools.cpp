/*
 * Changes 24-bit bitmaps through pointers to their three-byte pixels. Operations that take a
 * caller's position go through a bounds-checked lookup that gives null outside the bitmap, and
 * they skip such pixels; whole-bitmap colour edits walk the pixels directly. Flips, resizing and
 * rotation read from one bitmap and write to another, so no pixel is read after it was
 * overwritten. Rotation combines the others: it cuts the rectangle, turns its corners, has the
 * drawing tools list the covered pixels and fetches each from the saved picture.
 */
#include "selftest/libbmp/BmpTools.h"

#include "selftest/libbmp/BmpDrawTools.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Nearest integer, halves away from zero.
int64_t roundAway(double v) {
    return int64_t(std::llround(v));
}

// Coordinates are 64-bit so that a corner plus an offset cannot wrap back into the bitmap:
// 4294967295 + 1 stays 4294967296 and gives null.
unsigned char* pixel(CBmp& bmp, uint64_t x, uint64_t y) {
    if (x >= bmp.Width() || y >= bmp.Height())
        return nullptr;
    return bmp.PixelAt(unsigned(x), unsigned(y));
}

// Shares the bounds check above; the cast is confined here, as callers get a pointer to const.
const unsigned char* pixel(const CBmp& bmp, uint64_t x, uint64_t y) {
    return pixel(const_cast<CBmp&>(bmp), x, y);
}

// Rounds down: 10, 20 and 31 give 61 / 3 = 20. The largest sum, 765, gives 255, so the result fits
// a byte.
unsigned grey(const unsigned char* p) {
    return (unsigned(p[0]) + p[1] + p[2]) / 3;
}

template <class Fn> void forEachPixel(CBmp& bmp, Fn fn) {
    for (unsigned y = 0; y < bmp.Height(); ++y)
        for (unsigned x = 0; x < bmp.Width(); ++x)
            fn(bmp.PixelAt(x, y));
}

void paint(unsigned char* p, const TagRGB& c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

CBmp copyRect(CBmp& src, const TagPoint& corner, unsigned width, unsigned height,
              const TagRGB* fill) {
    CBmp out;
    if (width == 0 || height == 0)
        return out;
    out.Init(width, height);
    for (unsigned x = 0; x < width; ++x) {
        for (unsigned y = 0; y < height; ++y) {
            unsigned char* s = pixel(src, uint64_t(corner.x) + x, uint64_t(corner.y) + y);
            if (!s)
                continue;
            // The copy must come before the painting, or the result would receive the fill colour.
            std::memcpy(out.PixelAt(x, y), s, 3);
            if (fill)
                paint(s, *fill);
        }
    }
    return out;
}

} // namespace

CBmp BmpCopy(CBmp& src, const TagPoint& corner, unsigned width, unsigned height) {
    return copyRect(src, corner, width, height, nullptr);
}

CBmp BmpCut(CBmp& src, const TagPoint& corner, unsigned width, unsigned height,
            const TagRGB& fill) {
    return copyRect(src, corner, width, height, &fill);
}

void BmpPaste(CBmp& dst, const CBmp& pasted, const TagPoint& corner) {
    for (unsigned y = 0; y < pasted.Height(); ++y) {
        for (unsigned x = 0; x < pasted.Width(); ++x) {
            unsigned char* d = pixel(dst, uint64_t(corner.x) + x, uint64_t(corner.y) + y);
            if (d)
                std::memcpy(d, pixel(pasted, x, y), 3);
        }
    }
}

bool BmpTransparent(CBmp& dst, const CBmp& blended, double weight, const TagPoint& corner) {
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(weight >= 0 && weight <= 1))
        return false;
    for (unsigned y = 0; y < blended.Height(); ++y) {
        for (unsigned x = 0; x < blended.Width(); ++x) {
            unsigned char* d = pixel(dst, uint64_t(corner.x) + x, uint64_t(corner.y) + y);
            if (!d)
                continue;
            const unsigned char* s = pixel(blended, x, y);
            // The two shares add up to 1, so the result stays within a byte: 100 under 200 at
            // weight 0.25 gives 25 + 150 = 175.
            for (int i = 0; i < 3; ++i)
                d[i] = (unsigned char)roundAway(d[i] * weight + s[i] * (1 - weight));
        }
    }
    return true;
}

void BmpHorFlip(CBmp& bmp) {
    // The left half is overwritten before the right half needs it, so the reads come from the
    // copy.
    const CBmp copy(bmp);
    const unsigned w = bmp.Width();
    for (unsigned y = 0; y < bmp.Height(); ++y)
        for (unsigned x = 0; x < w; ++x)
            std::memcpy(bmp.PixelAt(x, y), pixel(copy, w - 1 - x, y), 3);
}

void BmpVerFlip(CBmp& bmp) {
    const CBmp copy(bmp);
    const unsigned h = bmp.Height();
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < bmp.Width(); ++x)
            std::memcpy(bmp.PixelAt(x, y), pixel(copy, x, h - 1 - y), 3);
}

void BmpResize(CBmp& bmp, unsigned width, unsigned height) {
    // A zero size has no pixel to sample into, and an empty source none to sample from.
    if (width == 0 || height == 0 || bmp.Width() == 0 || bmp.Height() == 0)
        return;
    CBmp out;
    out.Init(width, height);
    // The step maps the last target column to the last source column: 5 columns to 3 gives 4 / 2 =
    // 2, sampling 0, 2 and 4. A single column would divide by zero, so its step is 0 and it
    // samples column 0.
    const double sx = width > 1 ? double(bmp.Width() - 1) / double(width - 1) : 0;
    const double sy = height > 1 ? double(bmp.Height() - 1) / double(height - 1) : 0;
    for (unsigned j = 0; j < height; ++j) {
        for (unsigned i = 0; i < width; ++i) {
            const unsigned char* s =
                pixel(bmp, uint64_t(roundAway(sx * i)), uint64_t(roundAway(sy * j)));
            if (s)
                std::memcpy(out.PixelAt(i, j), s, 3);
        }
    }
    bmp = out;
}

// With centre (10, 10) and an angle of π/2, (15, 10) goes to (10, 5). Results above UINT32_MAX are
// refused as well.
bool BmpRotatePoint(const TagPoint& centre, double angle, const TagPoint& point, TagPoint& out) {
    const double dx = double(point.x) - double(centre.x);
    const double dy = double(point.y) - double(centre.y);
    const int64_t x = roundAway(centre.x + dx * std::cos(angle) + dy * std::sin(angle));
    if (x < 0 || x > int64_t(UINT32_MAX))
        return false;
    const int64_t y = roundAway(centre.y + dy * std::cos(angle) - dx * std::sin(angle));
    if (y < 0 || y > int64_t(UINT32_MAX))
        return false;
    out = {uint32_t(x), uint32_t(y)};
    return true;
}

void BmpTransNoColor(CBmp& bmp) {
    forEachPixel(bmp, [](unsigned char* p) { p[0] = p[1] = p[2] = (unsigned char)grey(p); });
}

unsigned BmpCalcAvgColor(const CBmp& bmp) {
    const uint64_t w = bmp.Width(), h = bmp.Height();
    if (w == 0 || h == 0)
        return 0;
    uint64_t sum = 0;
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t x = 0; x < w; ++x) {
            const unsigned char* p = pixel(bmp, x, y);
            sum += uint64_t(p[0]) + p[1] + p[2];
        }
    }
    // Dividing in turn gives the same rounded-down value as dividing by w × h × 3, without forming
    // that product.
    return unsigned(sum / w / h / 3);
}

void BmpTransBlackWhite(CBmp& bmp, double factor) {
    // Taken before any pixel changes. An average of 100 and a factor of 1.5 give 150: grey 150
    // turns black, 151 white.
    const double limit = double(BmpCalcAvgColor(bmp)) * factor;
    forEachPixel(bmp, [limit](unsigned char* p) {
        unsigned char v = double(grey(p)) > limit ? 255 : 0;
        p[0] = p[1] = p[2] = v;
    });
}

void BmpReverseColor(CBmp& bmp) {
    forEachPixel(bmp, [](unsigned char* p) {
        for (int i = 0; i < 3; ++i)
            p[i] = (unsigned char)(255 - p[i]);
    });
}

void BmpAdjustBr(CBmp& bmp, double gain, double offset) {
    forEachPixel(bmp, [gain, offset](unsigned char* p) {
        for (int i = 0; i < 3; ++i) {
            double v = gain * p[i] + offset;
            // Clamped before the conversion, since a byte cannot hold the excess: gain 2 and
            // offset 10 turn 200 into 410, stored as 255.
            p[i] = v < 0 ? 0 : (v > 255 ? 255 : (unsigned char)roundAway(v));
        }
    });
}

void BmpRotate(CBmp& bmp, const TagPoint& centre, double angle, const TagPoint& corner,
               unsigned width, unsigned height, const TagRGB& fill) {
    if (width == 0 || height == 0 || bmp.Width() == 0 || bmp.Height() == 0)
        return;
    const CBmp kept(bmp);
    // Called only for painting the source rectangle; the pixels come from the copy kept above.
    BmpCut(bmp, corner, width, height, fill);

    const uint32_t x = corner.x, y = corner.y;
    const TagPoint corners[4] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    double d = 0;
    for (const TagPoint& c : corners)
        d = std::max(d, PointCalcDist(centre, c));
    // No turned corner lies farther from the centre than d, so shifting by m keeps the unsigned
    // coordinates above 0, with 10 pixels to spare.
    const uint32_t m = uint32_t(roundAway(d)) + 10;

    const TagPoint movedCentre{centre.x + m, centre.y + m};
    std::vector<TagPoint> turned;
    for (const TagPoint& c : corners) {
        TagPoint t{0, 0};
        BmpRotatePoint(movedCentre, angle, {c.x + m, c.y + m}, t);
        turned.push_back(t);
    }
    std::vector<TagPoint> outline = BmpGetPolygonPoint(turned);
    TagPoint seed{0, 0};
    BmpRotatePoint(movedCentre, angle, {x + m + 1, y + m + 1}, seed);
    // The turned shape reaches at most d beyond the shifted centre, which lies inside these
    // limits.
    std::vector<TagPoint> targets =
        BmpGetAreaPoint(outline, seed, centre.x + 2 * m, centre.y + 2 * m);
    // A point in both lists does no harm: it is copied twice from the same kept pixel.
    targets.insert(targets.end(), outline.begin(), outline.end());

    const double c = std::cos(angle), s = std::sin(angle);
    // Each target is turned back to its source, the inverse of BmpRotatePoint, so rounding leaves
    // no holes: (10, 5) about (10, 10) at π/2 reads (15, 10).
    for (const TagPoint& t : targets) {
        // These lie left of or above the bitmap, and the unsigned subtraction below would wrap.
        if (t.x < m || t.y < m)
            continue;
        const double X = double(t.x - m), Y = double(t.y - m);
        const int64_t sx = roundAway(centre.x + (X - centre.x) * c - (Y - centre.y) * s);
        const int64_t sy = roundAway(centre.y + (Y - centre.y) * c + (X - centre.x) * s);
        if (sx < 0 || sy < 0)
            continue;
        const unsigned char* from = pixel(kept, uint64_t(sx), uint64_t(sy));
        unsigned char* to = pixel(bmp, uint64_t(X), uint64_t(Y));
        if (from && to)
            std::memcpy(to, from, 3);
    }
}
