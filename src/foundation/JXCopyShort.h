#pragma once

#include <cstdint>
#include <cstring>

// Copies n bytes, n at most 16, in at most two loads and two stores a side instead of a call
// into the C library: names, keys, operators and the texts a page shows are mostly this short,
// and a call to memcpy for each cost more than the copy. Writes only the n bytes; both loads
// come before the stores, so the ranges may overlap, as with memmove.
namespace jx_copy_short_detail {
// The first and last sizeof(T) bytes of n, for sizeof(T) <= n <= 2 * sizeof(T).
template <typename T> inline void copyEnds(char* dst, char const* src, int64_t n) {
    T a, b;
    memcpy(&a, src, sizeof(T));
    memcpy(&b, src + n - sizeof(T), sizeof(T));
    memcpy(dst, &a, sizeof(T));
    memcpy(dst + n - sizeof(T), &b, sizeof(T));
}
} // namespace jx_copy_short_detail

inline void JXCopyShort(char* dst, char const* src, int64_t n) {
    namespace d = jx_copy_short_detail;
    if (n >= 8)
        d::copyEnds<uint64_t>(dst, src, n);
    else if (n >= 4)
        d::copyEnds<uint32_t>(dst, src, n);
    else if (n >= 2)
        d::copyEnds<uint16_t>(dst, src, n);
    else if (n == 1)
        *dst = *src;
}
