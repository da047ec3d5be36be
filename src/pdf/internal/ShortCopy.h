#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies n bytes, n below 8, without a call into the C library: names, operators and the
// strings a page shows are mostly this short, and a call to memcpy for each cost more than
// the copy. Reads and writes only the n bytes.
inline void copyShortBytes(char* dst, const char* src, size_t n) {
    if (n >= 4) {
        // Two four-byte moves that overlap when n is below 8.
        uint32_t head, tail;
        memcpy(&head, src, 4);
        memcpy(&tail, src + n - 4, 4);
        memcpy(dst, &head, 4);
        memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}
