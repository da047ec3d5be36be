#include "image/internal/PackedRows.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jx_image {

namespace {

// A run shorter than this costs more as a run than among the pixels around it.
constexpr int kMinRun = 3;
// Rows are packed into blocks of at least this size, so that holding them never copies them.
constexpr size_t kBlockBytes = size_t(256) << 10;

uint32_t pixelAt(const unsigned char* rgba, int x) {
    uint32_t p;
    std::memcpy(&p, rgba + 4 * size_t(x), 4);
    return p;
}

// The first pixel from x on (up to end) that is not p. Runs are most of a drawn picture, so
// they are compared four pixels at a time where the processor can.
int runEnd(const unsigned char* rgba, int x, int end, uint32_t p) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32((int)p);
    for (; x + 4 <= end; x += 4) {
        const __m128i got = _mm_loadu_si128((const __m128i*)(rgba + 4 * size_t(x)));
        const int same = _mm_movemask_epi8(_mm_cmpeq_epi32(got, want));
        if (same != 0xFFFF) {
            return x + __builtin_ctz(~same & 0xFFFF) / 4;
        }
    }
#endif
    while (x < end && pixelAt(rgba, x) == p) {
        ++x;
    }
    return x;
}

// Each stretch starts with a word: its pixel count times two, plus one for a run, whose pixel
// follows; the pixels of any other stretch follow as they stand.
unsigned char* putWord(unsigned char* at, uint32_t word) {
    std::memcpy(at, &word, 4);
    return at + 4;
}

} // namespace

PackedRows::PackedRows(int width, int height) : pixels(width > 0 ? width : 0) {
    places.reserve(height > 0 ? size_t(height) : 0);
}

size_t PackedRows::pack(const unsigned char* rgba) {
    // A stretch's word, then at most its pixels: never more than twice the row.
    const size_t most = 8 * size_t(pixels);
    if (packing.size() < most) {
        packing.resize(most);
    }
    unsigned char* out = packing.data();
    auto stretch = [&](int from, int to) {
        if (to > from) {
            out = putWord(out, uint32_t(to - from) << 1);
            std::memcpy(out, rgba + 4 * size_t(from), 4 * size_t(to - from));
            out += 4 * size_t(to - from);
        }
    };
    int x = 0, loose = 0;
    while (x < pixels) {
        const uint32_t p = pixelAt(rgba, x);
        allOpaque = allOpaque && rgba[4 * size_t(x) + 3] == 255;
        const int end = runEnd(rgba, x + 1, pixels, p);
        if (end - x >= kMinRun) {
            stretch(loose, x);
            out = putWord(out, uint32_t(end - x) << 1 | 1u);
            std::memcpy(out, &p, 4);
            out += 4;
            loose = end;
        }
        x = end;
    }
    stretch(loose, pixels);
    return size_t(out - packing.data());
}

bool PackedRows::add(const unsigned char* rgba) {
    const bool wasOpaque = allOpaque;
    try {
        const size_t rowBytes = 4 * size_t(pixels);
        const size_t packed = pack(rgba);
        const bool raw = packed >= rowBytes;
        const size_t length = raw ? rowBytes : packed;
        if (places.size() == places.capacity()) {
            places.reserve(places.size() * 2 + 64);
        }
        if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < length) {
            Bytes block;
            block.reserve(std::max(kBlockBytes, rowBytes));
            blocks.push_back(std::move(block));
            held += blocks.back().capacity();
        }
        // Nothing below allocates: the block has room and the place is reserved.
        Bytes& block = blocks.back();
        const size_t offset = block.size();
        const unsigned char* from = raw ? rgba : packing.data();
        block.insert(block.end(), from, from + length);
        places.push_back(
            Place{uint32_t(blocks.size() - 1), uint32_t(offset), uint32_t(length), raw});
        return true;
    } catch (const std::bad_alloc&) {
        allOpaque = wasOpaque;
        return false;
    }
}

const unsigned char* PackedRows::row(int y, unsigned char* out) const {
    const Place& place = places[size_t(y)];
    const unsigned char* in = blocks[place.block].data() + place.offset;
    if (place.raw) {
        std::memcpy(out, in, place.length);
        return out;
    }
    const unsigned char* end = in + place.length;
    unsigned char* at = out;
    while (in < end) {
        uint32_t word;
        std::memcpy(&word, in, 4);
        in += 4;
        const size_t count = word >> 1;
        if (word & 1u) {
            uint32_t p;
            std::memcpy(&p, in, 4);
            in += 4;
            if (p == 0) {
                std::memset(at, 0, 4 * count);
            } else {
                for (size_t i = 0; i < count; ++i) {
                    std::memcpy(at + 4 * i, &p, 4);
                }
            }
        } else {
            std::memcpy(at, in, 4 * count);
            in += 4 * count;
        }
        at += 4 * count;
    }
    return out;
}

} // namespace jx_image
