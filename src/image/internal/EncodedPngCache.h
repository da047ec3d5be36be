// The PNG files of recently saved pictures, found again by their pixels. A picture drawn again
// (a logo on every page, a shading repeated on every slide) is then written from the bytes kept
// instead of being filtered and deflated anew; deflating is most of what saving a picture costs.
// A hit is never taken on the hash alone: the kept file is inflated and compared with the
// pixels row by row, which costs a fraction of encoding them. Safe to use from several threads.
#ifndef JX_IMAGE_INTERNAL_ENCODEDPNGCACHE_H
#define JX_IMAGE_INTERNAL_ENCODEDPNGCACHE_H

#include "agg_rendering_buffer.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace jx_image {

// Rows that are not held whole in memory: each is made again when asked for. Any number of
// threads may ask at once.
class PngRowSource {
public:
    virtual ~PngRowSource() = default;
    // Row y, bytesPerPixel times width bytes, written into out, which is returned.
    virtual const unsigned char* row(int y, unsigned char* out) const = 0;
};

// The rows given to the PNG encoder and how it writes them.
struct PngRows {
    const unsigned char* rows; // null when source gives them
    size_t stride;
    int width;
    int height;
    int bytesPerPixel; // of the rows: 1, 3 or 4
    int colorType;     // libpng's colour type of the file
    bool dropAlpha;    // RGBA rows written as RGB (every alpha is 255)
    // Grey levels or palette indexes of fewer bits come packed in the rows, from the high bits
    // of each byte; the cache keeps files of 8 bits only.
    int bitDepth = 8;
    // The entries of a palette file: red, green, blue and alpha each.
    const unsigned char* palette = nullptr;
    int paletteCount = 0;
    const PngRowSource* source = nullptr;
};

// Row y of the rows, read in place or made into scratch (bytesPerPixel times width bytes).
inline const unsigned char* pngRow(const PngRows& r, int y, unsigned char* scratch) {
    return r.source ? r.source->row(y, scratch) : r.rows + size_t(y) * r.stride;
}

class EncodedPngCache {
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;

    // Both limits in bytes of kept files. A smaller limit suits tests.
    explicit EncodedPngCache(size_t capacity = kCapacity, size_t largest = kLargest)
        : capacity(capacity), largest(largest) {}

    // The one the savers use.
    static EncodedPngCache& shared();

    // False for pixels too few to be worth a look up: encoding them costs little more than the
    // check.
    static bool worthKeeping(const PngRows& rows);
    // The key of find and add.
    static uint64_t hashOf(const PngRows& rows);

    // Files larger than this are not kept.
    size_t largestKept() const { return largest; }

    // The file encoded earlier from exactly these pixels, written the same way; null if none.
    Bytes find(const PngRows& rows, uint64_t hash) const;
    // Keeps the file encoded from these pixels, dropping the oldest beyond the capacity. A file
    // larger than the largest kept is ignored.
    void add(const PngRows& rows, uint64_t hash, Bytes png);

private:
    static constexpr size_t kCapacity = 4u << 20;
    static constexpr size_t kLargest = 1u << 20;
    static constexpr size_t kSmallest = 1u << 10; // bytes of pixels

    struct Entry {
        int width, height, colorType;
        bool dropAlpha;
        Bytes png;
    };

    const size_t capacity;
    const size_t largest;
    mutable std::mutex lock;
    std::unordered_multimap<uint64_t, Entry> entries;
    std::deque<std::pair<uint64_t, const std::vector<unsigned char>*>> order; // oldest first
    size_t held = 0;
};

// True when png decodes to exactly these rows.
bool pngMatchesRows(const std::vector<unsigned char>& png, const PngRows& rows);

// agg_save_png, handing the file's bytes to kept when they were kept in memory (null when the
// picture was too small or too large to keep, or the save failed). 1 or 0.
int savePngKeeping(const char* path, const agg::rendering_buffer& image,
                   EncodedPngCache::Bytes* kept);
// Writes png, a whole file kept from an earlier save, at path; a failed write leaves no file.
// 1 or 0.
int writeKeptPng(const char* path, const std::vector<unsigned char>& png);

} // namespace jx_image

#endif
