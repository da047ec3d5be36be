// Small blocks for the object model.
//
// A page makes an object for every glyph and frees them all when it ends; through the C
// allocator that cost about a sixth of a conversion. Blocks of up to kJXSmallAllocMax bytes
// come instead from 64 KiB pages of one size class each (16-byte steps), owned by the thread
// that carved them: allocating and freeing on that thread take no lock and no atomic.
//
// A page whose blocks have all come back is carved from its start again, or passed to another
// class: the next page of the document gets its objects in the order it makes them, as from a
// fresh heap, instead of scattered over the holes of the last one. A block freed on another
// thread goes to its owner's return list (a lock-free push) and is taken back on the
// owner's next slow path. A thread keeps at most kJXSmallPoolThreadLimit bytes of empty pages;
// the rest, and all its empty pages when it ends, go to a shared pool under a lock, from which
// threads take pages before they reserve new memory. A thread's pages that still hold blocks
// when it ends pass to the next thread that starts. Memory is reused, never given back, so what
// is held stays bounded by the peak of what was in use at once.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// AddressSanitizer must see every object's own allocation to report use after free and leaks.
#if defined(__SANITIZE_ADDRESS__)
#define JX_SMALL_POOL_ROUTED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JX_SMALL_POOL_ROUTED 0
#endif
#endif
#ifndef JX_SMALL_POOL_ROUTED
#define JX_SMALL_POOL_ROUTED 1
#endif

// Requests above this size go straight to the C allocator.
constexpr size_t kJXSmallAllocMax = 1024;
// Bytes of empty pages a thread keeps before it hands pages to the shared pool.
constexpr size_t kJXSmallPoolThreadLimit = size_t(4) << 20;

// The cache itself, in every build: jx_small_alloc uses it outside the sanitizer builds, and
// the tests drive it directly. A block of at least size bytes, aligned to 16; throws
// std::bad_alloc when memory runs out. It is freed with the same size, from any thread; null is
// ignored.
void* jx_small_pool_alloc(size_t size);
void jx_small_pool_free(void* block, size_t size);

// What the object model and the containers use: the cache, except in sanitizer builds, which
// send every request to the C allocator so that use after free and leaks are still caught.
#if JX_SMALL_POOL_ROUTED
inline void* jx_small_alloc(size_t size) {
    return jx_small_pool_alloc(size);
}
inline void jx_small_free(void* block, size_t size) {
    jx_small_pool_free(block, size);
}
#else
inline void* jx_small_alloc(size_t size) {
    void* p = malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
inline void jx_small_free(void* block, size_t) {
    free(block);
}
#endif
// A block of newSize holding the first min(oldSize, newSize) bytes of block (null: a fresh
// block); block is freed. Throws std::bad_alloc, leaving block as it was.
void* jx_small_realloc(void* block, size_t oldSize, size_t newSize);

struct JXSmallPoolStats {
    // Memory taken from the C allocator so far; it is reused, never given back.
    size_t reservedBytes;
    // Empty pages the calling thread keeps.
    size_t threadEmptyBytes;
    // Empty pages waiting in the shared pool.
    size_t sharedEmptyBytes;
};
JXSmallPoolStats jx_small_pool_stats();
