#include "pdf/StreamDecodeCache.h"

#include "pdf/Stream.h"
#include "pdf/internal/FileBlockCache.h"

thread_local int StreamDecodeCache::keepDepth = 0;
thread_local bool StreamDecodeCache::opening = false;

StreamDecodeCache::StreamDecodeCache() : blocks(std::make_unique<FileBlockCache>()) {}

StreamDecodeCache::~StreamDecodeCache() = default;

bool StreamDecodeCache::keyFor(Stream* input, StreamDecodeCache** cache, Key* key) {
    BaseStream* base = input->getBaseStream();
    if (!base) {
        return false;
    }
    StreamDecodeCache* c = base->getDecodeCache();
    if (!c) {
        return false;
    }
    int depth = 0;
    Stream* s = input;
    while (s != base) {
        s = s->getNextStream();
        // A chain that does not lead down to its base stream cannot be told apart from others.
        if (!s || ++depth > streamMaxFilters + 2) {
            return false;
        }
    }
    unsigned int length = 0;
    if (!base->getWindowLength(&length)) {
        return false;
    }
    *cache = c;
    *key = Key(base->getStart(), length, depth);
    return true;
}

StreamDecodeCache::Data StreamDecodeCache::lookup(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = index.find(key);
    if (found == index.end()) {
        return nullptr;
    }
    if (found->second->forNextRead) {
        if (keepingForNextRead()) {
            return found->second->data;
        }
        Data data = std::move(found->second->data);
        total -= data->size();
        entries.erase(found->second);
        index.erase(found);
        return data;
    }
    entries.splice(entries.begin(), entries, found->second);
    return found->second->data;
}

void StreamDecodeCache::excludeChain(Stream* top) {
    int depth = 0;
    for (Stream* s = top; s && s != s->getBaseStream() && depth <= streamMaxFilters + 2;
         s = s->getNextStream(), ++depth) {
        StreamDecodeCache* cache = nullptr;
        Key key;
        Stream* input = s->getNextStream();
        if (!input || !keyFor(input, &cache, &key)) {
            continue;
        }
        std::lock_guard<std::mutex> lock(cache->mutex);
        if (cache->excluded.size() >= maxSeenKeys) {
            cache->excluded.clear();
        }
        cache->excluded.insert(key);
    }
}

bool StreamDecodeCache::noteDecode(const Key& key, size_t* length) {
    std::lock_guard<std::mutex> lock(mutex);
    if (excluded.count(key)) {
        return false;
    }
    if (seen.size() >= maxSeenKeys) {
        // Forgetting only delays keeping a stream by one more decode.
        seen.clear();
    }
    ++decodes;
    // A stream last noted further back than the window is treated as never seen, so its
    // entry is dropped: the map then holds the window's streams, not every stream of the
    // document.
    if (decodes % reuseWindow == 0) {
        for (auto it = seen.begin(); it != seen.end();) {
            it = decodes - it->second.at > reuseWindow ? seen.erase(it) : std::next(it);
        }
    }
    auto inserted = seen.emplace(key, Seen{0, decodes});
    if (inserted.second) {
        return false;
    }
    Seen& before = inserted.first->second;
    const bool recent = decodes - before.at <= reuseWindow;
    before.at = decodes;
    if (recent && length) {
        *length = before.length;
    }
    return recent;
}

void StreamDecodeCache::noteLength(const Key& key, size_t length) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = seen.find(key);
    if (found != seen.end()) {
        found->second.length = length;
    }
}

void StreamDecodeCache::store(const Key& key, std::vector<unsigned char>&& data) {
    if (data.size() > maxEntryBytes) {
        return;
    }
    size_t size = data.size();
    // The recording grew by doubling: the slack would be held as long as the entry.
    data.shrink_to_fit();
    std::lock_guard<std::mutex> lock(mutex);
    if (index.count(key)) {
        return;
    }
    entries.push_front(
        Entry{key, std::make_shared<const std::vector<unsigned char>>(std::move(data)), false});
    index[key] = entries.begin();
    total += size;
    while (total > maxTotalBytes && !entries.empty()) {
        Entry& oldest = entries.back();
        total -= oldest.data->size();
        index.erase(oldest.key);
        entries.pop_back();
    }
}

size_t StreamDecodeCache::roomForNextRead() {
    std::lock_guard<std::mutex> lock(mutex);
    size_t room = total < maxTotalBytes ? maxTotalBytes - total : 0;
    return room < maxEntryBytes ? room : maxEntryBytes;
}

void StreamDecodeCache::storeForNextRead(const Key& key, std::vector<unsigned char>&& data) {
    // The recording was sized from the encoded length: room it left unused in a large one was
    // never touched, and a small one is cheap to copy.
    if (data.size() < (1u << 20) && data.capacity() > data.size() + data.size() / 4 + 4096)
        data.shrink_to_fit();
    auto kept = std::make_shared<const std::vector<unsigned char>>(std::move(data));
    std::lock_guard<std::mutex> lock(mutex);
    if (index.count(key) || kept->size() > maxEntryBytes || total + kept->size() > maxTotalBytes) {
        return;
    }
    total += kept->size();
    // Behind the entries kept for reuse: the first pushed out should a stream be decoded
    // again before this one's read comes.
    entries.push_back(Entry{key, std::move(kept), true});
    index[key] = std::prev(entries.end());
}
