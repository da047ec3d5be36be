// Whether bytes are ASCII alone, eight at a time: most text is, and then needs no decoding to
// tell that it holds no wide or right-to-left letter.
#pragma once

#include <cstdint>
#include <cstring>

inline bool JXDocxIsASCIIText(const char* bytes, long n) {
    long i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t block;
        memcpy(&block, bytes + i, sizeof block);
        if ((block & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; i < n; i++)
        if ((unsigned char)bytes[i] >= 0x80)
            return false;
    return true;
}
