#pragma once

#include "foundation/jx_small_alloc.h"
#include "pdf/gmem.h"

#include <cstddef>
#include <cstring>

// The element storage of arrays and dictionaries. Most hold a few entries (an operator's
// strings, an annotation's keys) and are made and dropped page after page: blocks up to the
// small-block limit come from its cache, larger ones from the checked C allocator. A block's
// size, count times itemSize, says where it came from.

inline void releaseElementBlock(void* block, int count, int itemSize) {
    size_t bytes = (size_t)count * (size_t)itemSize;
    if (bytes <= kJXSmallAllocMax) {
        jx_small_free(block, bytes);
    } else {
        gfree(block);
    }
}

// A block of newCount items holding the oldCount items of block, which it replaces; newCount is
// larger than oldCount. Throws as gmallocn does on an overflowing size, and leaves block as it
// was when it throws.
inline void* growElementBlock(void* block, int oldCount, int newCount, int itemSize) {
    size_t oldBytes = (size_t)oldCount * (size_t)itemSize;
    if (oldBytes > kJXSmallAllocMax) {
        return greallocn(block, newCount, itemSize);
    }
    size_t newBytes = (size_t)newCount * (size_t)itemSize;
    void* grown =
        newBytes <= kJXSmallAllocMax ? jx_small_alloc(newBytes) : gmallocn(newCount, itemSize);
    if (oldBytes > 0) {
        memcpy(grown, block, oldBytes);
    }
    releaseElementBlock(block, oldCount, itemSize);
    return grown;
}
