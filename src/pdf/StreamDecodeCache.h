// Decoded bytes of the streams that a document reads more than once: a font program, its
// ToUnicode map or a form is decoded again for every page that uses it. One cache per open
// file, shared by its FileStreams, or one for the openings of a file by several threads, so
// its bounds hold for them all; any thread.
#ifndef JX_PDF_STREAMDECODECACHE_H
#define JX_PDF_STREAMDECODECACHE_H

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

class FileBlockCache;
class Stream;

class StreamDecodeCache {
public:
    using Data = std::shared_ptr<const std::vector<unsigned char>>;
    // A decoding filter's place: the file window at the bottom of its chain and the number
    // of streams between that window and the filter. The same place always decodes to the
    // same bytes.
    using Key = std::tuple<unsigned int, unsigned int, int>;

    // Bounds: one entry, and all entries together. Memory stays bounded whatever the number
    // of pages. What pages read again within the reuse window is small: on a long mixed
    // document no entry reached a megabyte, and a bound of 2 MB kept every stream that 8 MB
    // kept; the cache stays full all the same, so its bound adds to what the run holds
    // throughout, at one thread about a fifteenth of its peak.
    static constexpr size_t maxEntryBytes = 6u << 20;
    static constexpr size_t maxTotalBytes = 6u << 20;
    // Streams remembered as decoded once.
    static constexpr size_t maxSeenKeys = 100000;
    // A stream decoded again within this many decodes of any stream is kept. One decoded
    // again from further back (a document that repeats itself hundreds of pages later) would
    // only fill the cache with streams pushed out before their next use.
    static constexpr unsigned long reuseWindow = 1024;

    StreamDecodeCache();
    ~StreamDecodeCache();
    StreamDecodeCache(const StreamDecodeCache&) = delete;
    StreamDecodeCache& operator=(const StreamDecodeCache&) = delete;

    // The key of a filter reading `input`, or false when the chain below does not end in a
    // file window that has a cache (memory, an enclosing stream's continuation).
    static bool keyFor(Stream* input, StreamDecodeCache** cache, Key* key);

    // While one lives on a thread, the content streams (ContentOpening) that thread decodes in
    // full for the first time are kept for their next read, as far as the bounds leave room
    // without pushing anything out: a page surveyed before it converts reads its contents
    // twice, and a content stream is mostly read by no one else. Fonts are not kept: the
    // pages reuse the font made of them.
    class KeepForNextRead {
    public:
        KeepForNextRead() { ++keepDepth; }
        ~KeepForNextRead() { --keepDepth; }
        KeepForNextRead(const KeepForNextRead&) = delete;
        KeepForNextRead& operator=(const KeepForNextRead&) = delete;
    };
    static bool keepingForNextRead() { return keepDepth > 0; }
    // Marks the reset of a content stream on this thread while it lives.
    class ContentOpening {
    public:
        ContentOpening() : was(opening) { opening = true; }
        ~ContentOpening() { opening = was; }
        ContentOpening(const ContentOpening&) = delete;
        ContentOpening& operator=(const ContentOpening&) = delete;

    private:
        bool was;
    };
    // Whether the decode starting now is to be kept for its next read.
    static bool keepsThisDecode() { return keepDepth > 0 && opening; }

    // The decoded bytes, or null when not cached. A hit makes the entry the most recent; an
    // entry kept for the next read is handed out and dropped, unless this thread keeps for
    // the next read itself (it is not the read the entry waits for).
    Data lookup(const Key& key);
    // Notes a full decode starting at `key`; true when one was noted within reuseWindow
    // decodes before, so that the bytes are worth keeping. Streams read once (most content
    // streams and images) are never copied. On true, *length is the decoded length seen
    // before, or 0 when unknown.
    bool noteDecode(const Key& key, size_t* length = nullptr);
    // Remembers the decoded length of a stream noted once, so that keeping its bytes on the
    // next decode takes one allocation of the right size.
    void noteLength(const Key& key, size_t length);
    // Never keeps the bytes of the filters in the chain that ends in `top`: their reader
    // keeps what it made of them (an object stream's parsed objects), and a copy per open
    // file would grow with the document.
    static void excludeChain(Stream* top);
    // Keeps `data` (taken over) under `key`, dropping the least recently used entries beyond
    // the bounds; data above maxEntryBytes is not kept.
    void store(const Key& key, std::vector<unsigned char>&& data);
    // The bytes an entry kept for the next read may have: what the bounds leave free.
    size_t roomForNextRead();
    // Keeps `data` (taken over) under `key` for the next read (see KeepForNextRead) when it
    // fits the room left; pushes nothing out.
    void storeForNextRead(const Key& key, std::vector<unsigned char>&& data);

    // The file's last blocks read, kept with its decoded streams since both serve the same
    // windows of the same file.
    FileBlockCache& fileBlocks() { return *blocks; }

    size_t totalBytes() {
        std::lock_guard<std::mutex> lock(mutex);
        return total;
    }
    // Streams noted as decoded and still remembered.
    size_t seenKeys() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }

private:
    struct Entry {
        Key key;
        Data data;
        bool forNextRead; // handed out once, then dropped
    };
    static thread_local int keepDepth;
    static thread_local bool opening;
    std::mutex mutex;
    std::list<Entry> entries; // most recently used first
    std::map<Key, std::list<Entry>::iterator> index;
    struct Seen {
        size_t length; // 0 when unknown
        unsigned long at; // decodes counts when it was last noted
    };
    std::map<Key, Seen> seen;
    unsigned long decodes = 0;
    std::set<Key> excluded;
    size_t total = 0;
    std::unique_ptr<FileBlockCache> blocks;
};

#endif
