#include "foundation/jx_small_alloc.h"

#include "foundation/JXSystem.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace jx_small_detail {

#if defined(__GNUC__)
__thread HeapFront* tHeap __attribute__((tls_model("initial-exec")));
#else
thread_local HeapFront* tHeap;
#endif

} // namespace jx_small_detail

using jx_small_detail::HeapFront;
using jx_small_detail::kClasses;
using jx_small_detail::kGrain;
using jx_small_detail::kPageBytes;
using jx_small_detail::Page;
using jx_small_detail::pageOf;

namespace {

using Heap = jx_small_detail::Heap;
constexpr size_t kSegmentBytes = size_t(1) << 20;
constexpr size_t kPageHeader = 64;
constexpr size_t kHeapEmptyPages = kJXSmallPoolThreadLimit / kPageBytes;

inline int classOf(size_t size) {
    return static_cast<int>((size - 1) / kGrain);
}

inline size_t classSize(int c) {
    return (static_cast<size_t>(c) + 1) * kGrain;
}

inline void*& nextOf(void* block) {
    return *static_cast<void**>(block);
}

// Memory the system refused: noted, so that a run whose caller goes on without the block still
// fails as out of memory.
[[noreturn]] void refused() {
    jx_note_memory_ran_out();
    throw std::bad_alloc();
}

void* cAlloc(size_t size) {
    void* p = malloc(size ? size : 1);
    if (!p)
        refused();
    return p;
}

static_assert(sizeof(Page) <= kPageHeader, "page head");

// Stands for "no page yet" in a heap's current slots, so the fast path needs no null test.
Page gNoPage = {};

} // namespace

// What one thread allocates from. Heaps are never destroyed: a thread's heap is handed to the
// next new thread when it ends, so pages that still hold live blocks stay owned.
struct jx_small_detail::Heap : HeapFront {
    // Other pages of each class with room, linked through next and prev.
    Page* partial[kClasses];
    // Empty pages of any class, linked through next.
    Page* empty;
    size_t emptyCount;
    // Blocks that other threads freed into this heap's pages, linked through their first word.
    std::atomic<void*> remote;
    Heap* nextAbandoned;
};

namespace {

void initHeap(Heap* h) {
    for (int c = 0; c < kClasses; c++) {
        h->current[c] = &gNoPage;
        h->partial[c] = nullptr;
    }
    h->empty = nullptr;
    h->emptyCount = 0;
    h->remote.store(nullptr, std::memory_order_relaxed);
    h->nextAbandoned = nullptr;
}

struct Shared {
    std::mutex mutex;
    Page* pool = nullptr; // empty pages handed back by heaps
    size_t poolCount = 0;
    // The fewest pages the pool held since the current round of units began: as many as that
    // sat unwanted through the whole round.
    size_t poolLow = 0;
    // Units ended in the current round; a round is over when every live heap could have ended
    // kJXSmallPoolRoundUnits of them, so that each worker's coming units have had their chance
    // to take pages back.
    size_t roundCalls = 0;
    size_t liveHeaps = 0;
    // Empty pages whose memory is with the system, taken after those above.
    Page* releasedPool = nullptr;
    size_t releasedCount = 0;
    Heap* abandoned = nullptr;
    void** segments = nullptr; // every segment, so that all memory stays reachable
    size_t segmentCount = 0;
    size_t segmentCapacity = 0;
    std::atomic<size_t> reserved{0};
    // Serves threads whose own heap has ended; used under lockedMutex only.
    std::mutex lockedMutex;
    Heap lockedHeap;
    Shared() { initHeap(&lockedHeap); }
};

// Never destroyed: blocks are still freed while static objects die at exit.
Shared& shared() {
    static Shared* s = new Shared;
    return *s;
}

#if defined(__GNUC__)
#define JX_TLS_FAST __attribute__((tls_model("initial-exec")))
#else
#define JX_TLS_FAST
#endif

enum : uint8_t { kUnused = 0, kLive = 1, kEnded = 2 };
JX_TLS_FAST thread_local uint8_t tState;

// The calling thread's heap, which the inline paths see through its front.
inline Heap* threadHeap() {
    return static_cast<Heap*>(jx_small_detail::tHeap);
}

void threadEnded();

// Its destructor hands the thread's heap on; made when the thread takes a heap.
struct ThreadReaper {
    bool armed = false;
    ~ThreadReaper() {
        if (armed)
            threadEnded();
    }
};
thread_local ThreadReaper tReaper;

bool hasRoom(Page* p, int c) {
    return p->free != nullptr || static_cast<size_t>(p->end - p->carve) >= classSize(c);
}

void* takeFrom(Page* p, int c) {
    void* b = p->free;
    if (b) {
        p->free = nextOf(b);
    } else {
        b = p->carve;
        p->carve += classSize(c);
    }
    p->used++;
    return b;
}

void initPage(Page* p, Heap* h, int c) {
    p->heap = h;
    p->free = nullptr;
    p->carve = reinterpret_cast<char*>(p) + kPageHeader;
    p->end = reinterpret_cast<char*>(p) + kPageBytes;
    p->used = 0;
    p->cls = static_cast<uint16_t>(c);
    p->listed = true;
    p->next = p->prev = nullptr;
}

void unlinkPartial(Heap* h, Page* p) {
    if (p->prev)
        p->prev->next = p->next;
    else
        h->partial[p->cls] = p->next;
    if (p->next)
        p->next->prev = p->prev;
    p->next = p->prev = nullptr;
}

void pushPartial(Heap* h, Page* p) {
    p->prev = nullptr;
    p->next = h->partial[p->cls];
    if (p->next)
        p->next->prev = p;
    h->partial[p->cls] = p;
}

// Called with shared().mutex held.
void toPoolLocked(Shared& s, Page* p) {
    p->heap = nullptr;
    p->next = s.pool;
    s.pool = p;
    s.poolCount++;
}

void pageEmptied(Heap* h, Page* p) {
    int c = p->cls;
    // The current page starts over from its beginning: the next blocks of its class are
    // carved in order again instead of scattered over what was freed.
    p->free = nullptr;
    p->carve = reinterpret_cast<char*>(p) + kPageHeader;
    if (h->current[c] == p)
        return;
    if (p->listed)
        unlinkPartial(h, p);
    p->listed = false;
    p->next = h->empty;
    h->empty = p;
    if (++h->emptyCount <= kHeapEmptyPages)
        return;
    // Too many idle pages: half go where other threads find them.
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    while (h->emptyCount > kHeapEmptyPages / 2) {
        Page* q = h->empty;
        h->empty = q->next;
        h->emptyCount--;
        toPoolLocked(s, q);
    }
}

// Returns a block to its page in heap h, which owns that page.
inline void freeLocal(Heap* h, Page* p, void* block) {
    nextOf(block) = p->free;
    p->free = block;
    if (__builtin_expect(--p->used == 0, 0)) {
        pageEmptied(h, p);
    } else if (__builtin_expect(!p->listed, 0)) {
        p->listed = true;
        pushPartial(h, p);
    }
}

void freeRemote(Page* p, void* block) {
    Heap* owner = p->heap;
    void* head = owner->remote.load(std::memory_order_relaxed);
    do {
        nextOf(block) = head;
    } while (!owner->remote.compare_exchange_weak(head, block, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

void drainRemote(Heap* h) {
    if (h->remote.load(std::memory_order_relaxed) == nullptr)
        return;
    void* b = h->remote.exchange(nullptr, std::memory_order_acquire);
    while (b) {
        void* n = nextOf(b);
        freeLocal(h, pageOf(b), b);
        b = n;
    }
}

// Called with shared().mutex held.
Page* newSegmentLocked(Shared& s) {
    if (s.segmentCount == s.segmentCapacity) {
        size_t grown = s.segmentCapacity ? s.segmentCapacity * 2 : 64;
        auto* more = static_cast<void**>(
            jx_allocation_fails() ? nullptr : realloc(s.segments, grown * sizeof(void*)));
        if (!more)
            refused();
        s.segments = more;
        s.segmentCapacity = grown;
    }
    char* segment = static_cast<char*>(
        jx_allocation_fails() ? nullptr : aligned_alloc(kPageBytes, kSegmentBytes));
    if (!segment)
        refused();
    s.segments[s.segmentCount++] = segment;
    s.reserved.fetch_add(kSegmentBytes, std::memory_order_relaxed);
    // All but the first page wait in the pool.
    for (size_t off = kSegmentBytes - kPageBytes; off > 0; off -= kPageBytes)
        toPoolLocked(s, reinterpret_cast<Page*>(segment + off));
    return reinterpret_cast<Page*>(segment);
}

Page* emptyPage(Heap* h) {
    if (Page* p = h->empty) {
        h->empty = p->next;
        h->emptyCount--;
        return p;
    }
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (Page* p = s.pool) {
        s.pool = p->next;
        s.poolCount--;
        if (s.poolCount < s.poolLow)
            s.poolLow = s.poolCount;
        return p;
    }
    if (Page* p = s.releasedPool) {
        s.releasedPool = p->next;
        s.releasedCount--;
        return p;
    }
    return newSegmentLocked(s);
}

void* allocFromHeap(Heap* h, int c) {
    drainRemote(h);
    Page* full = h->current[c];
    if (full != &gNoPage && hasRoom(full, c))
        return takeFrom(full, c);
    // The next page is found before the full one changes state: when no memory is left for
    // it, the full page stays current and listed, as it was. Marked unlisted while still
    // current, a block freed into it would put it in the partial list as well, and the page
    // could later be made current again with no room, its blocks carved past its end.
    Page* p = h->partial[c];
    if (p) {
        unlinkPartial(h, p);
    } else {
        p = emptyPage(h);
        initPage(p, h, c);
    }
    if (full != &gNoPage)
        full->listed = false; // full: listed again when a block comes back
    p->listed = true;
    h->current[c] = p;
    return takeFrom(p, c);
}

Heap* adoptHeap() {
    Shared& s = shared();
    Heap* h;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        h = s.abandoned;
        if (h)
            s.abandoned = h->nextAbandoned;
    }
    if (!h) {
        h = static_cast<Heap*>(jx_allocation_fails() ? nullptr : malloc(sizeof(Heap)));
        if (!h)
            refused();
        new (h) Heap;
        initHeap(h);
    }
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.liveHeaps++;
    }
    h->nextAbandoned = nullptr;
    tReaper.armed = true;
    jx_small_detail::tHeap = h;
    tState = kLive;
    return h;
}

void* allocSlow(int c) {
    Heap* h = threadHeap();
    if (!h) {
        if (tState == kEnded) {
            Shared& s = shared();
            std::lock_guard<std::mutex> lock(s.lockedMutex);
            return allocFromHeap(&s.lockedHeap, c);
        }
        h = adoptHeap();
    }
    return allocFromHeap(h, c);
}

void threadEnded() {
    Heap* h = threadHeap();
    jx_small_detail::tHeap = nullptr;
    tState = kEnded;
    if (!h)
        return;
    drainRemote(h);
    Shared& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Idle memory goes to the pool; pages that still hold blocks stay with the heap, which the
    // next new thread takes on.
    for (int c = 0; c < kClasses; c++) {
        Page* p = h->current[c];
        if (p != &gNoPage && p->used == 0) {
            h->current[c] = &gNoPage;
            toPoolLocked(s, p);
        }
    }
    while (Page* p = h->empty) {
        h->empty = p->next;
        toPoolLocked(s, p);
    }
    h->emptyCount = 0;
    h->nextAbandoned = s.abandoned;
    s.abandoned = h;
    s.liveHeaps--;
}

} // namespace

void* jx_small_detail::allocSlowPath(size_t size) {
    if (size - 1 >= kJXSmallAllocMax)
        return cAlloc(size);
    int c = classOf(size);
    if (Heap* h = threadHeap()) {
        Page* p = h->current[c];
        if (p->free != nullptr || static_cast<size_t>(p->end - p->carve) >= classSize(c))
            return takeFrom(p, c);
    }
    return allocSlow(c);
}

void jx_small_detail::freeSlowPath(void* block, size_t size) {
    if (!block)
        return;
    if (size - 1 >= kJXSmallAllocMax) {
        free(block);
        return;
    }
    Page* p = pageOf(block);
    Heap* h = threadHeap();
    if (p->heap == h)
        freeLocal(h, p, block);
    else
        freeRemote(p, block);
}

void jx_small_detail::freedToListedState(Page* p) {
    // The block is already on the page's list and counted off: only the page's place among
    // its heap's lists is left to settle.
    if (p->used == 0) {
        pageEmptied(p->heap, p);
    } else if (!p->listed) {
        p->listed = true;
        pushPartial(p->heap, p);
    }
}

JXSmallPoolStats jx_small_pool_stats() {
    Shared& s = shared();
    JXSmallPoolStats stats{};
    stats.reservedBytes = s.reserved.load(std::memory_order_relaxed);
    if (Heap* h = threadHeap())
        stats.threadEmptyBytes = h->emptyCount * kPageBytes;
    std::lock_guard<std::mutex> lock(s.mutex);
    stats.sharedEmptyBytes = (s.poolCount + s.releasedCount) * kPageBytes;
    stats.releasedBytes = s.releasedCount * kPageBytes;
    return stats;
}

void jx_small_pool_release_idle() {
    // The head stays: it links the page in the pool. The rest goes in whole system pages.
    static const size_t kept = [] {
        size_t unit = JXSystemPageBytes();
        return (kPageHeader + unit - 1) / unit * unit;
    }();
    if (kept >= kPageBytes)
        return;
    Shared& s = shared();
    Heap* h = threadHeap();
    if (h)
        drainRemote(h);
    Page* chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        size_t idle = s.poolCount + (h ? h->emptyCount : 0);
        if (h && idle * kPageBytes > kJXSmallPoolIdleLimit) {
            while (h->emptyCount > kJXSmallPoolKeptAfterRelease / kPageBytes) {
                Page* q = h->empty;
                h->empty = q->next;
                h->emptyCount--;
                toPoolLocked(s, q);
            }
        }
        // Only pages that no unit wanted through a whole round go: giving back what the next
        // units take again costs every worker its page faults and the system's flushes of the
        // other threads' address caches, which took more time than the pages' work.
        if (++s.roundCalls < kJXSmallPoolRoundUnits * (s.liveHeaps > 0 ? s.liveHeaps : 1))
            return;
        size_t unwanted = s.poolLow < s.poolCount ? s.poolLow : s.poolCount;
        size_t reserve = kJXSmallPoolSharedReserve / kPageBytes;
        if (unwanted * kPageBytes > kJXSmallPoolIdleLimit) {
            for (size_t taken = 0; taken < unwanted - reserve; taken++) {
                Page* q = s.pool;
                s.pool = q->next;
                s.poolCount--;
                q->next = chosen;
                chosen = q;
            }
        }
        s.roundCalls = 0;
        s.poolLow = s.poolCount;
    }
    if (chosen == nullptr)
        return;
    // Outside the lock: the pages are in no list meanwhile, so nobody else touches them.
    Page* last = chosen;
    size_t count = 0;
    for (Page* q = chosen; q; q = q->next) {
        // The system hands the memory in again, zeroed, when the page is carved.
        madvise(reinterpret_cast<char*>(q) + kept, kPageBytes - kept, MADV_DONTNEED);
        last = q;
        count++;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    last->next = s.releasedPool;
    s.releasedPool = chosen;
    s.releasedCount += count;
}

void* jx_small_realloc(void* block, size_t oldSize, size_t newSize) {
#if JX_SMALL_POOL_ROUTED
    if (!block)
        return jx_small_pool_alloc(newSize);
    bool oldSmall = oldSize - 1 < kJXSmallAllocMax;
    bool newSmall = newSize - 1 < kJXSmallAllocMax;
    // Both beyond the cache: the C allocator may grow the block in place.
    if (!oldSmall && !newSmall) {
        void* p = jx_allocation_fails() ? nullptr : realloc(block, newSize ? newSize : 1);
        if (!p)
            refused();
        return p;
    }
    if (oldSmall && newSmall && classOf(oldSize) == classOf(newSize))
        return block;
    void* p = jx_small_pool_alloc(newSize);
    memcpy(p, block, oldSize < newSize ? oldSize : newSize);
    jx_small_pool_free(block, oldSize);
    return p;
#else
    (void)oldSize;
    void* p = jx_allocation_fails() ? nullptr : realloc(block, newSize ? newSize : 1);
    if (!p)
        refused();
    return p;
#endif
}
