#include "foundation/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using jx_image::allocateClearPixels;
using jx_image::allocateFrameBytes;
using jx_image::freeFrameBytes;
using jx_image::trimFrameBytes;
using jx_image::freeClearPixels;
using jx_image::releaseSparePixels;

namespace {

bool allZero(const unsigned char* p, size_t bytes) {
    return std::all_of(p, p + bytes, [](unsigned char c) { return c == 0; });
}

// A buffer handed out again after a picture painted it must come back clear, whatever size
// the earlier one had; small, mapped and kept sizes take different paths.
TEST(PixelBuffer, ReusedBuffersComeBackClear) {
    const size_t sizes[] = {4096, size_t(1) << 20, 1366008, 1360744, 1366008, 3u << 20};
    for (size_t first : sizes) {
        for (size_t second : sizes) {
            unsigned char* a = allocateClearPixels(first);
            ASSERT_NE(a, nullptr);
            ASSERT_TRUE(allZero(a, first)) << first;
            std::memset(a, 0xAB, first);
            freeClearPixels(a, first);
            unsigned char* b = allocateClearPixels(second);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(allZero(b, second)) << first << " then " << second;
            std::memset(b, 0xCD, second);
            freeClearPixels(b, second);
        }
    }
    releaseSparePixels();
    unsigned char* c = allocateClearPixels(1366008);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(allZero(c, 1366008));
    freeClearPixels(c, 1366008);
    releaseSparePixels();
}

// A smaller buffer may be cut from the kept mapping while a larger one is mapped beside it:
// whichever is freed first, each goes back whole and later buffers still come back clear.
// A frame trimmed to its packed size keeps those bytes; the pages given back read as zero, and
// the whole buffer is freed with its first size. Small frames come from the heap and ignore the
// trim. The thread's kept canvas mapping, given back for a large frame, is mapped afresh after.
TEST(PixelBuffer, TrimmedFramesKeepTheirFront) {
    unsigned char* canvas = allocateClearPixels(size_t(3) << 20);
    ASSERT_NE(canvas, nullptr);
    freeClearPixels(canvas, size_t(3) << 20);
    for (size_t bytes : {size_t(4096), size_t(3) << 20, (size_t(5) << 20) + 12345}) {
        unsigned char* f = allocateFrameBytes(bytes);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(allZero(f, bytes)) << bytes;
        std::memset(f, 0x5A, bytes);
        const size_t keep = bytes / 2 + 7;
        trimFrameBytes(f, bytes, keep);
        EXPECT_TRUE(std::all_of(f, f + keep, [](unsigned char c) { return c == 0x5A; })) << bytes;
        const size_t page = 4096;
        const size_t cleared = (keep + page - 1) / page * page;
        if (bytes >= (size_t(1) << 20)) {
            EXPECT_TRUE(allZero(f + cleared, bytes - cleared)) << bytes;
        }
        freeFrameBytes(f, bytes);
    }
    unsigned char* again = allocateClearPixels(size_t(3) << 20);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(allZero(again, size_t(3) << 20));
    freeClearPixels(again, size_t(3) << 20);
    releaseSparePixels();
}

TEST(PixelBuffer, KeptMappingLentToASmallerBufferGoesBackWhole) {
    const size_t big = 1366008, small = 300000, bigger = 1900000;
    for (int freeSmallFirst = 0; freeSmallFirst < 2; ++freeSmallFirst) {
        unsigned char* kept = allocateClearPixels(big);
        ASSERT_NE(kept, nullptr);
        std::memset(kept, 0xAB, big);
        freeClearPixels(kept, big);
        unsigned char* a = allocateClearPixels(small);
        unsigned char* b = allocateClearPixels(bigger);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(allZero(a, small));
        EXPECT_TRUE(allZero(b, bigger));
        std::memset(a, 0xCD, small);
        std::memset(b, 0xEF, bigger);
        if (freeSmallFirst) {
            freeClearPixels(a, small);
            freeClearPixels(b, bigger);
        } else {
            freeClearPixels(b, bigger);
            freeClearPixels(a, small);
        }
        for (size_t size : {big, small, bigger}) {
            unsigned char* c = allocateClearPixels(size);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(allZero(c, size)) << size;
            std::memset(c, 0x11, size);
            freeClearPixels(c, size);
        }
    }
    releaseSparePixels();
}

#if defined(__SANITIZE_ADDRESS__)
// A buffer cut from the kept mapping ends where a buffer of its own would: AddressSanitizer
// reports a write past it, though the mapping goes on.
TEST(PixelBufferDeathTest, WritePastABufferLentFromTheKeptMappingIsReported) {
    const size_t big = 1366008, small = 300000;
    unsigned char* kept = allocateClearPixels(big);
    ASSERT_NE(kept, nullptr);
    freeClearPixels(kept, big);
    unsigned char* lent = allocateClearPixels(small);
    ASSERT_EQ(lent, kept);
    volatile unsigned char* past = lent + small + 64;
    EXPECT_DEATH(*past = 1, "use-after-poison");
    freeClearPixels(lent, small);
    unsigned char* whole = allocateClearPixels(big);
    whole[big - 1] = 1;
    freeClearPixels(whole, big);
    releaseSparePixels();
}
#endif

} // namespace
