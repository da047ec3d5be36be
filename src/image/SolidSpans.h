// A solid colour's coverage painted through the plain (not premultiplied) RGBA blender, pixel
// for pixel as agg's solid scanline renderer paints it, at a fraction of its cost: a map's or a
// chart's fills spent most of their time blending one pixel at a time.
#ifndef JX_IMAGE_SOLIDSPANS_H
#define JX_IMAGE_SOLIDSPANS_H

#include "agg_basics.h"
#include "agg_color_rgba.h"
#include "agg_scanline_u.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace jx_canvas {

// Blends already made: the pixel after blending, by its value before, the cover and the
// colour (a new colour starts a new generation, which leaves the others unread). Blending is a
// function of these alone, so a pixel found here is the one the blender would make.
struct SolidBlends {
    struct Entry {
        uint64_t key = 0; // pixel | cover << 32 | generation << 40; generation 0 is never used
        uint32_t result = 0;
    };
    static constexpr int kBits = 10;
    static constexpr uint64_t kGenerations = uint64_t(1) << 24;
    std::vector<Entry> entries;
    uint32_t colour = 0;
    uint64_t generation = 0;

    // Makes the blends of the colour (its four bytes in memory order) the current ones.
    void use(uint32_t rgba) {
        if (entries.empty()) {
            entries.resize(size_t(1) << kBits);
        } else if (generation != 0 && rgba == colour) {
            return;
        }
        colour = rgba;
        if (++generation == kGenerations) {
            std::fill(entries.begin(), entries.end(), Entry{});
            generation = 1;
        }
    }
    static size_t slot(uint32_t pixel, unsigned cover) {
        return ((pixel ^ (cover * 0x9E3779B1u)) * 0x85EBCA6Bu) >> (32 - kBits);
    }
};

inline bool coversFull8(const agg::int8u* covers) {
    uint64_t eight;
    std::memcpy(&eight, covers, sizeof eight);
    return eight == ~uint64_t(0);
}

// Renders the scanlines of src in color on base, a renderer over a plain-blending RGBA pixel
// format of four bytes a pixel: runs of whole cover in an opaque colour are filled at once,
// and every other pixel is blended by the pixel format itself unless an equal blend is known.
template <class Source, class Base>
void renderSolidPlain(Source& src, agg::scanline_u8& sl, Base& base, const agg::rgba8& color,
                      SolidBlends& blends) {
    if (!src.rewind_scanlines())
        return;
    auto& pixels = base.ren();
    const agg::int8u bytes[4] = {color.r, color.g, color.b, color.a};
    uint32_t rgba;
    std::memcpy(&rgba, bytes, sizeof rgba);
    blends.use(rgba);
    SolidBlends::Entry* const known = blends.entries.data();
    const uint64_t generation = blends.generation << 40;
    // An opaque colour over a whole pixel replaces it.
    const bool opaque = color.a == agg::rgba8::base_mask;
    sl.reset(src.min_x(), src.max_x());
    while (src.sweep_scanline(sl)) {
        const int y = sl.y();
        if (y < base.ymin() || y > base.ymax())
            continue;
        unsigned spans = sl.num_spans();
        for (auto span = sl.begin(); spans > 0; --spans, ++span) {
            int x = span->x;
            int len = span->len;
            const agg::int8u* covers = span->covers;
            if (len < 0) {
                // One cover throughout, which an unpacked scanline does not make.
                base.blend_hline(x, y, x - len - 1, color, *covers);
                continue;
            }
            if (x < base.xmin()) {
                len -= base.xmin() - x;
                covers += base.xmin() - x;
                x = base.xmin();
            }
            if (x + len - 1 > base.xmax())
                len = base.xmax() - x + 1;
            if (len <= 0)
                continue;
            agg::int8u* row = pixels.pix_ptr(x, y);
            for (int k = 0; k < len;) {
                if (opaque) {
                    int end = k;
                    while (end + 8 <= len && coversFull8(covers + end))
                        end += 8;
                    while (end < len && covers[end] == agg::cover_full)
                        ++end;
                    if (end > k) {
                        for (int i = k; i < end; ++i)
                            std::memcpy(row + 4 * size_t(i), &rgba, sizeof rgba);
                        k = end;
                        if (k == len)
                            break;
                    }
                }
                agg::int8u* p = row + 4 * size_t(k);
                uint32_t before;
                std::memcpy(&before, p, sizeof before);
                const unsigned cover = covers[k];
                SolidBlends::Entry& entry = known[SolidBlends::slot(before, cover)];
                const uint64_t key = before | uint64_t(cover) << 32 | generation;
                if (entry.key == key) {
                    std::memcpy(p, &entry.result, sizeof entry.result);
                } else {
                    pixels.blend_solid_hspan(x + k, y, 1, color, covers + k);
                    entry.key = key;
                    std::memcpy(&entry.result, p, sizeof entry.result);
                }
                ++k;
            }
        }
    }
}

} // namespace jx_canvas

#endif
