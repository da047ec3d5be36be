#include "foundation/JXObject.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_small_alloc.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Sizes across every class, its edges, and past the largest one.
std::vector<size_t> someSizes() {
    std::vector<size_t> sizes;
    for (size_t s = 1; s <= kJXSmallAllocMax + 64; s += 7)
        sizes.push_back(s);
    for (size_t s : {size_t(15), size_t(16), size_t(17), kJXSmallAllocMax - 1, kJXSmallAllocMax,
                     kJXSmallAllocMax + 1, size_t(5000)})
        sizes.push_back(s);
    return sizes;
}

struct Block {
    unsigned char* p;
    size_t size;
};

unsigned char patternByte(size_t i, size_t size) {
    return static_cast<unsigned char>(i * 31 + size);
}

std::vector<Block> fill(std::vector<size_t> const& sizes, void* (*alloc)(size_t)) {
    std::vector<Block> blocks;
    for (size_t s : sizes) {
        auto* p = static_cast<unsigned char*>(alloc(s));
        for (size_t i = 0; i < s; i++)
            p[i] = patternByte(i, s);
        blocks.push_back(Block{p, s});
    }
    return blocks;
}

// Counts the blocks whose bytes changed since fill.
int damaged(std::vector<Block> const& blocks) {
    int bad = 0;
    for (Block const& b : blocks)
        for (size_t i = 0; i < b.size; i++)
            if (b.p[i] != patternByte(i, b.size)) {
                bad++;
                break;
            }
    return bad;
}

// Runs fn on a thread of its own and waits for it to end.
template <class F> void onOtherThread(F fn) {
    std::thread(fn).join();
}

TEST(JXSmallAllocTest, BlocksKeepTheirBytesAcrossThreads) {
    for (auto* alloc : {&jx_small_pool_alloc, &jx_small_alloc}) {
        void (*release)(void*, size_t) =
            alloc == &jx_small_pool_alloc ? &jx_small_pool_free : &jx_small_free;
        // Made on one thread, checked and freed on another, while a third reuses what the
        // first thread's end handed back.
        std::vector<Block> blocks;
        onOtherThread([&] { blocks = fill(someSizes(), alloc); });
        for (Block const& b : blocks)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.p) % 16, 0u) << b.size;
        std::vector<Block> others;
        onOtherThread([&] { others = fill(someSizes(), alloc); });
        EXPECT_EQ(damaged(blocks), 0);
        onOtherThread([&] {
            EXPECT_EQ(damaged(blocks), 0);
            for (Block const& b : blocks)
                release(b.p, b.size);
        });
        EXPECT_EQ(damaged(others), 0);
        for (Block const& b : others)
            release(b.p, b.size);
    }
}

TEST(JXSmallAllocTest, MakingAndFreeingReusesMemory) {
    std::vector<size_t> sizes;
    for (int i = 0; i < 4000; i++)
        sizes.push_back(16 + (i * 37) % kJXSmallAllocMax);
    size_t afterFirst = 0;
    for (int round = 0; round < 30; round++) {
        std::vector<Block> blocks = fill(sizes, &jx_small_pool_alloc);
        ASSERT_EQ(damaged(blocks), 0);
        for (Block const& b : blocks)
            jx_small_pool_free(b.p, b.size);
        if (round == 0)
            afterFirst = jx_small_pool_stats().reservedBytes;
    }
    EXPECT_EQ(jx_small_pool_stats().reservedBytes, afterFirst);
}

// One thread makes blocks and another frees them, many times what a thread may keep: the blocks
// flow back to the thread that made them, which carves them again, and nothing grows.
TEST(JXSmallAllocTest, BlocksFreedOnAnotherThreadFlowBack) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Block> handed;
    bool done = false;
    size_t producerKept = 0;
    std::thread consumer([&] {
        for (;;) {
            std::vector<Block> mine;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return done || !handed.empty(); });
                if (handed.empty() && done)
                    break;
                mine.swap(handed);
            }
            EXPECT_EQ(damaged(mine), 0);
            for (Block const& b : mine)
                jx_small_pool_free(b.p, b.size);
            changed.notify_all();
        }
    });
    std::vector<size_t> sizes;
    for (int i = 0; i < 3000; i++)
        sizes.push_back(1 + (i * 53) % kJXSmallAllocMax);
    size_t start = jx_small_pool_stats().reservedBytes;
    for (int round = 0; round < 60; round++) {
        std::vector<Block> blocks = fill(sizes, &jx_small_pool_alloc);
        size_t kept = jx_small_pool_stats().threadEmptyBytes;
        producerKept = kept > producerKept ? kept : producerKept;
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return handed.empty(); });
        handed = std::move(blocks);
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
    consumer.join();
    // About 90 MB went through; what stays reserved is a few rounds and the thread limits.
    EXPECT_LT(jx_small_pool_stats().reservedBytes - start, size_t(16) << 20);
    EXPECT_LE(producerKept, kJXSmallPoolThreadLimit);
}

// Ends units of work until one round is surely over: the calls that end it depend on how many
// threads hold a heap, which other tests and the test runner may have made.
void endIdleUnits() {
    for (int i = 0; i < 4096; i++)
        jx_small_pool_release_idle();
}

// The 64 KiB pages of the blocks.
std::vector<unsigned char*> pagesOf(std::vector<Block> const& blocks) {
    std::vector<unsigned char*> pages;
    for (Block const& b : blocks) {
        auto* page = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(b.p) &
                                                      ~uintptr_t(64 * 1024 - 1));
        if (pages.empty() || pages.back() != page)
            pages.push_back(page);
    }
    return pages;
}

// How many of the pages still have their memory past their heads.
size_t residentPages(std::vector<unsigned char*> const& pages) {
    size_t resident = 0;
    for (unsigned char* page : pages) {
        unsigned char state = 0;
        if (mincore(page + 32 * 1024, 1, &state) == 0 && (state & 1))
            resident++;
    }
    return resident;
}

// After a heavy unit of work, the memory its blocks took goes back to the system, bar a small
// reserve, once a round of units has not wanted it, and is handed in again when blocks are
// wanted anew: nothing more is reserved.
TEST(JXSmallAllocTest, IdleMemoryGoesBackToTheSystem) {
    onOtherThread([] {
        const size_t n = (size_t(24) << 20) / 512;
        std::vector<size_t> sizes(n, 512);
        std::vector<Block> blocks = fill(sizes, &jx_small_pool_alloc);
        std::vector<unsigned char*> pages = pagesOf(blocks);
        for (Block const& b : blocks)
            jx_small_pool_free(b.p, b.size);
        size_t reserved = jx_small_pool_stats().reservedBytes;
        size_t releasedBefore = jx_small_pool_stats().releasedBytes;
        endIdleUnits();
        JXSmallPoolStats after = jx_small_pool_stats();
        EXPECT_EQ(after.reservedBytes, reserved);
        EXPECT_LE(after.threadEmptyBytes, kJXSmallPoolKeptAfterRelease);
        EXPECT_GT(after.releasedBytes - releasedBefore, size_t(16) << 20);
        EXPECT_LT(residentPages(pages), pages.size() / 4);
        // Wanted again, the same pages serve, and hold what is written into them.
        blocks = fill(sizes, &jx_small_pool_alloc);
        EXPECT_EQ(damaged(blocks), 0);
        EXPECT_EQ(jx_small_pool_stats().reservedBytes, reserved);
        for (Block const& b : blocks)
            jx_small_pool_free(b.p, b.size);
        endIdleUnits();
    });
    // A little idle memory is kept as it is.
    onOtherThread([] {
        void* p = jx_small_pool_alloc(64);
        jx_small_pool_free(p, 64);
        size_t released = jx_small_pool_stats().releasedBytes;
        endIdleUnits();
        EXPECT_EQ(jx_small_pool_stats().releasedBytes, released);
    });
}

// Memory that every unit of work takes again stays with the process: handing it back after
// each unit made every page fault all its objects' memory in afresh, which cost more than the
// pages' own work.
TEST(JXSmallAllocTest, MemoryEachUnitTakesAgainStaysResident) {
    onOtherThread([] {
        endIdleUnits();
        std::vector<size_t> sizes((size_t(12) << 20) / 512, 512);
        std::vector<unsigned char*> pages;
        for (int unit = 0; unit < 256; unit++) {
            std::vector<Block> blocks = fill(sizes, &jx_small_pool_alloc);
            pages = pagesOf(blocks);
            for (Block const& b : blocks)
                jx_small_pool_free(b.p, b.size);
            jx_small_pool_release_idle();
        }
        EXPECT_GT(residentPages(pages), pages.size() * 3 / 4);
        endIdleUnits();
    });
}

TEST(JXSmallAllocTest, ResizingKeepsTheBytes) {
    struct Step {
        size_t from, to;
    } steps[] = {
        {8, 16},      // same class: the block stays
        {16, 17},     // next class
        {1000, 24},   // shrinks to a small class
        {1024, 1025}, // leaves the cache
        {2000, 3000}, // both beyond it
        {3000, 40},   // comes back
    };
    for (Step const& s : steps) {
        auto* p = static_cast<unsigned char*>(jx_small_alloc(s.from));
        for (size_t i = 0; i < s.from; i++)
            p[i] = patternByte(i, 0);
        auto* q = static_cast<unsigned char*>(jx_small_realloc(p, s.from, s.to));
        size_t kept = s.from < s.to ? s.from : s.to;
        for (size_t i = 0; i < kept; i++)
            ASSERT_EQ(q[i], patternByte(i, 0)) << s.from << " -> " << s.to << " at " << i;
        memset(q, 0, s.to); // the whole new size is usable
        jx_small_free(q, s.to);
    }
    void* fresh = jx_small_realloc(nullptr, 0, 100);
    ASSERT_NE(fresh, nullptr);
    jx_small_free(fresh, 100);
}

// Objects of many sizes, as the page model's classes are, die on another thread than the one
// that made them.
template <size_t N> class Sized : public JXObject {
public:
    explicit Sized(unsigned char seed) { memset(payload, seed, N); }
    bool intact(unsigned char seed) const {
        for (size_t i = 0; i < N; i++)
            if (payload[i] != seed)
                return false;
        return true;
    }
    unsigned char payload[N];
};

TEST(JXSmallAllocTest, ObjectsReleasedOnAnotherThread) {
    int64_t live = JXObjectLiveCount();
    Sized<1>* a = nullptr;
    Sized<200>* b = nullptr;
    Sized<900>* c = nullptr;
    Sized<3000>* d = nullptr;
    onOtherThread([&] {
        a = new Sized<1>(1);
        b = new Sized<200>(2);
        c = new Sized<900>(3);
        d = new Sized<3000>(4);
    });
    EXPECT_TRUE(a->intact(1) && b->intact(2) && c->intact(3) && d->intact(4));
    onOtherThread([&] {
        a->release();
        b->release();
        c->release();
        d->release();
    });
    EXPECT_EQ(JXObjectLiveCount(), live);
}

#if defined(__SANITIZE_ADDRESS__)
#define JX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JX_TEST_ASAN 1
#endif
#endif

// AddressSanitizer stops the process on an impossible size: a build with it has no such case,
// rather than a case that always skips.
#ifndef JX_TEST_ASAN
TEST(JXSmallAllocTest, ExhaustedMemoryThrows) {
    EXPECT_THROW(jx_small_alloc(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_THROW(jx_small_realloc(nullptr, 0, SIZE_MAX / 2), std::bad_alloc);
}
#endif

#if JX_ALLOCATION_FAULTS
// A thread whose pages of one size are all full, with no empty page anywhere, needs a new
// segment for its next block. When that is refused, the full page must stay as it was: a block
// freed into it later, and the blocks made after, all lie inside their pages and apart.
TEST(JXSmallAllocTest, RefusedPageLeavesTheFullPageUsable) {
    onOtherThread([] {
        const size_t size = kJXSmallAllocMax;
        const size_t perPage = (jx_small_detail::kPageBytes - 64) / size;
        std::vector<unsigned char*> held;
        auto take = [&] { held.push_back(static_cast<unsigned char*>(jx_small_pool_alloc(size))); };
        // Until the current page is full and no empty page waits, here or in the shared pool.
        jx_small_detail::Page* page = nullptr;
        size_t onPage = 0;
        for (int guard = 0; guard < 1 << 17; guard++) {
            take();
            jx_small_detail::Page* now = jx_small_detail::pageOf(held.back());
            onPage = now == page ? onPage + 1 : 1;
            page = now;
            JXSmallPoolStats stats = jx_small_pool_stats();
            if (onPage == perPage && stats.threadEmptyBytes == 0 && stats.sharedEmptyBytes == 0)
                break;
        }
        ASSERT_EQ(onPage, perPage);
        // The next block passes the first check and fails for want of a segment.
        jx_allocation_faults_fail(1, 2);
        EXPECT_THROW(jx_small_pool_alloc(size), std::bad_alloc);
        jx_allocation_faults_fail(0, 0);
        unsigned char* freed = held.back();
        held.pop_back();
        jx_small_pool_free(freed, size);
        for (int i = 0; i < 3 * static_cast<int>(perPage); i++)
            take();
        for (unsigned char* b : held) {
            auto* page = reinterpret_cast<unsigned char*>(jx_small_detail::pageOf(b));
            EXPECT_LE(b + size, page + jx_small_detail::kPageBytes);
        }
        std::vector<unsigned char*> order = held;
        std::sort(order.begin(), order.end());
        for (size_t i = 1; i < order.size(); i++)
            EXPECT_GE(order[i], order[i - 1] + size);
        for (unsigned char* b : held)
            jx_small_pool_free(b, size);
    });
}
#endif

} // namespace
