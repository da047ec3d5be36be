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
// when it ends pass to the next thread that starts. Memory is reused, and what waits idle in
// the shared pool through a round of units of work, beyond a small reserve, is given back to the
// system (jx_small_pool_release_idle), so that what stays resident follows what is in use.
#pragma once

#include "foundation/jx_alloc.h"

#include <cstddef>
#include <cstdint>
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

// The cache's fast paths are inline below: an object's allocation or release is a few loads
// and stores, and with the size known where the object is made, its class is worked out when
// compiling. Everything else (other threads' blocks, full or emptied pages, large sizes) is
// in jx_small_alloc.cpp.
namespace jx_small_detail {

constexpr size_t kGrain = 16;
constexpr int kClasses = static_cast<int>(kJXSmallAllocMax / kGrain);
constexpr size_t kPageBytes = size_t(64) << 10;

struct Heap;

// The head of every page. A page serves one size class at a time and belongs to one heap; it
// changes class or heap only while empty, when no block of it can be in anyone's hands.
struct Page {
    Heap* heap;
    void* free;  // blocks freed back here, handed out first
    char* carve; // the rest of the page, never handed out yet
    char* end;
    uint32_t used; // blocks out, counting those freed on other threads and not yet taken back
    uint16_t cls;
    // In its heap's lists (current or partial); a full page is in none until a block returns.
    bool listed;
    Page* next;
    Page* prev;
};

// The part of a thread's heap the fast paths read: the page each class allocates from (a
// stand-in page without room before the first).
struct HeapFront {
    Page* current[kClasses];
};

// The calling thread's heap; null before its first allocation and after it ends.
#if defined(__GNUC__)
extern __thread HeapFront* tHeap __attribute__((tls_model("initial-exec")));
#else
extern thread_local HeapFront* tHeap;
#endif

inline Page* pageOf(void* block) {
    return reinterpret_cast<Page*>(reinterpret_cast<uintptr_t>(block) & ~(kPageBytes - 1));
}

// What the fast paths leave to the rest: any size, and a block whose return needs its page
// relisted or emptied.
void* allocSlowPath(size_t size);
void freeSlowPath(void* block, size_t size);
void freedToListedState(Page* page);

} // namespace jx_small_detail

// The cache itself, in every build: jx_small_alloc uses it outside the sanitizer builds, and
// the tests drive it directly. A block of at least size bytes, aligned to 16; throws
// std::bad_alloc when memory runs out, noted as jx_note_memory_ran_out says. It is freed with
// the same size, from any thread; null is ignored.
inline void* jx_small_pool_alloc(size_t size) {
    namespace d = jx_small_detail;
    if (jx_allocation_fails()) {
        jx_note_memory_ran_out();
        throw std::bad_alloc();
    }
    // size 0 wraps around and goes with the large sizes.
    if (__builtin_expect(size - 1 < kJXSmallAllocMax, 1)) {
        if (d::HeapFront* h = d::tHeap) {
            size_t c = (size - 1) / d::kGrain;
            d::Page* p = h->current[c];
            void* b = p->free;
            if (__builtin_expect(b != nullptr, 1)) {
                void* next = *static_cast<void**>(b);
                p->free = next;
                p->used++;
                // Freed blocks are cold: the next allocation of this class would wait for its
                // block's link. Fetched now, it arrives while this block is being filled.
                __builtin_prefetch(next, 1);
                return b;
            }
            size_t bytes = (c + 1) * d::kGrain;
            if (static_cast<size_t>(p->end - p->carve) >= bytes) {
                b = p->carve;
                p->carve += bytes;
                p->used++;
                return b;
            }
        }
    }
    return d::allocSlowPath(size);
}

inline void jx_small_pool_free(void* block, size_t size) {
    namespace d = jx_small_detail;
    if (__builtin_expect(block != nullptr && size - 1 < kJXSmallAllocMax, 1)) {
        d::Page* p = d::pageOf(block);
        if (__builtin_expect(static_cast<void*>(p->heap) == static_cast<void*>(d::tHeap), 1)) {
            *static_cast<void**>(block) = p->free;
            p->free = block;
            if (__builtin_expect(--p->used == 0 || !p->listed, 0))
                d::freedToListedState(p);
            return;
        }
    }
    d::freeSlowPath(block, size);
}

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
    void* p = jx_allocation_fails() ? nullptr : malloc(size ? size : 1);
    if (!p) {
        jx_note_memory_ran_out();
        throw std::bad_alloc();
    }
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
    // Memory taken from the C allocator so far; it is reused, never freed.
    size_t reservedBytes;
    // Empty pages the calling thread keeps.
    size_t threadEmptyBytes;
    // Empty pages waiting in the shared pool, those given back to the system included.
    size_t sharedEmptyBytes;
    // Of those, the pages whose memory is with the system.
    size_t releasedBytes;
};
JXSmallPoolStats jx_small_pool_stats();

// Meant for the end of a unit of work (a page). The calling thread's empty pages beyond
// kJXSmallPoolKeptAfterRelease go to the shared pool once more than kJXSmallPoolIdleLimit waits
// idle. A round ends when kJXSmallPoolRoundUnits units for each thread that holds a heap have
// ended; then the pages that stayed in the shared pool through the whole round, bar
// kJXSmallPoolSharedReserve, are given back to the system if more than kJXSmallPoolIdleLimit of
// them did. They stay reserved and are carved again on demand. A heavy page's objects thus do
// not stay resident for the rest of the run, while memory that the coming pages take again is
// not handed in afresh for each of them: faulting it in again cost more than the pages' work.
void jx_small_pool_release_idle();
constexpr size_t kJXSmallPoolIdleLimit = size_t(8) << 20;
constexpr size_t kJXSmallPoolKeptAfterRelease = size_t(1) << 20;
constexpr size_t kJXSmallPoolSharedReserve = size_t(2) << 20;
constexpr size_t kJXSmallPoolRoundUnits = 32;
