#pragma once

#include "foundation/jx_small_alloc.h"
#include "pdf/gmem.h"

#include <climits>
#include <cstddef>
#include <new>

// The element storage of arrays and dictionaries. Most hold a few entries (an operator's
// strings, an annotation's keys) and are made and dropped page after page, so they come through
// the small-block cache, which keeps the blocks up to its limit. A block's size, count times
// itemSize, is handed back with it.

inline void releaseElementBlock(void* block, int count, int itemSize) {
    jx_small_free(block, (size_t)count * (size_t)itemSize);
}

// A block of newCount items holding the oldCount items of block, which it replaces; newCount is
// larger than oldCount. Fails as the parser's checked allocator does, with GMemException, on a
// size beyond an int or when memory runs out, and leaves block as it was when it throws.
inline void* growElementBlock(void* block, int oldCount, int newCount, int itemSize) {
    if (itemSize <= 0 || newCount < 0 || newCount >= INT_MAX / itemSize) {
        throw GMemException();
    }
    try {
        return jx_small_realloc(block, (size_t)oldCount * (size_t)itemSize,
                                (size_t)newCount * (size_t)itemSize);
    } catch (const std::bad_alloc&) {
        throw GMemException();
    }
}
