// The PNG files of recently drawn pictures, found again by everything their drawing read: the
// kind of picture, its canvas, transforms, clip and fill paths, and the colours it paints. A
// picture drawn again from the same inputs (a slide's background shading on every slide) is then
// written from the kept file without drawing it, hashing its pixels or checking them against
// the file. A hit is taken only on equal inputs, compared byte for byte, never on their hash.
// Safe to use from several threads.
#ifndef JX_IMAGE_INTERNAL_RENDEREDPICTURECACHE_H
#define JX_IMAGE_INTERNAL_RENDEREDPICTURECACHE_H

#include "agg_path_storage.h"
#include "image/internal/EncodedPngCache.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace jx_image {

// The inputs of one drawing, laid out as bytes. Numbers are written as their bytes, so that
// two keys are equal only when every input is.
class PictureKey {
public:
    void addBytes(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // One number or plain record without padding.
    template <class T> void add(const T& v) {
        static_assert(std::is_arithmetic<T>::value, "numbers only, so that no padding is keyed");
        addBytes(&v, sizeof v);
    }
    // Every vertex: its command and point.
    void addPath(const agg::path_storage& p);

    const std::vector<unsigned char>& data() const { return bytes; }
    size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

class RenderedPictureCache {
public:
    using Bytes = EncodedPngCache::Bytes;

    // In bytes of kept keys and files. A smaller limit suits tests.
    explicit RenderedPictureCache(size_t capacity = kCapacity) : capacity(capacity) {}

    // The one the picture renderers use.
    static RenderedPictureCache& shared();

    // False for keys too long to be worth keeping.
    static bool worthKeeping(const PictureKey& key) { return key.size() <= kLongestKey; }

    // The file drawn earlier from exactly these inputs; null if none.
    Bytes find(const PictureKey& key) const;
    // Keeps the file drawn from these inputs, dropping the oldest beyond the capacity.
    void add(const PictureKey& key, Bytes png);

    // Keys longer than this are not kept.
    static constexpr size_t kLongestKey = 1u << 20;

private:
    static constexpr size_t kCapacity = 8u << 20;

    struct Entry {
        std::vector<unsigned char> key;
        Bytes png;
    };

    static uint64_t hashOf(const std::vector<unsigned char>& key);
    size_t sizeOf(const Entry& e) const { return e.key.size() + e.png->size(); }

    const size_t capacity;
    mutable std::mutex lock;
    std::unordered_multimap<uint64_t, Entry> entries;
    std::deque<std::pair<uint64_t, const Entry*>> order; // oldest first
    size_t held = 0;
};

} // namespace jx_image

#endif
