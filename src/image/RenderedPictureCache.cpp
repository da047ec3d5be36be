/*
 * Keeps rendered pictures in memory under the full bytes of their key. The hash only narrows the
 * search, and equal key bytes decide a match. Lookups and additions hash before taking the one
 * lock that guards the entries, their order and the byte total. Past capacity the earliest added
 * go first, since a lookup does not renew an entry.
 */
#include "image/internal/RenderedPictureCache.h"

namespace jx_image {

void PictureKey::addPath(const agg::path_storage& p) {
    // The count goes in first, so that whatever follows the path in the key cannot pass for more
    // vertices.
    add(p.total_vertices());
    for (unsigned i = 0; i < p.total_vertices(); ++i) {
        double x, y;
        unsigned cmd = p.vertex(i, &x, &y);
        add(cmd);
        add(x);
        add(y);
    }
}

RenderedPictureCache& RenderedPictureCache::shared() {
    static RenderedPictureCache cache;
    return cache;
}

uint64_t RenderedPictureCache::hashOf(const std::vector<unsigned char>& key) {
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = key.size() * k;
    size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, key.data() + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    uint64_t tail = 0;
    // The last 0 to 7 bytes, padded with zeros: a 20-byte key gives two words and 4 bytes here.
    std::memcpy(&tail, key.data() + i, key.size() - i);
    h = (h ^ tail) * k;
    return h ^ (h >> 29);
}

RenderedPictureCache::Bytes RenderedPictureCache::find(const PictureKey& key) const {
    const uint64_t hash = hashOf(key.data());
    std::lock_guard<std::mutex> guard(lock);
    auto range = entries.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.key == key.data())
            return it->second.png;
    return nullptr;
}

void RenderedPictureCache::add(const PictureKey& key, Bytes png) {
    if (!png || !worthKeeping(key) || key.size() + png->size() > capacity)
        return;
    const uint64_t hash = hashOf(key.data());
    std::lock_guard<std::mutex> guard(lock);
    auto range = entries.equal_range(hash);
    // Another thread may have added the same key since the caller's lookup.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second.key == key.data())
            return;
    auto added = entries.emplace(hash, Entry{key.data(), std::move(png)});
    held += sizeOf(added->second);
    order.emplace_back(hash, &added->second);
    while (held > capacity && !order.empty()) {
        auto oldest = order.front();
        order.pop_front();
        auto same = entries.equal_range(oldest.first);
        for (auto it = same.first; it != same.second; ++it) {
            // Entries can share a hash, so the address picks out the oldest.
            if (&it->second == oldest.second) {
                held -= sizeOf(it->second);
                entries.erase(it);
                break;
            }
        }
    }
}

} // namespace jx_image
