// Whether text may read from the right, told from its bytes without decoding it: most text
// holds no byte that a right-to-left letter starts with.
#pragma once

#include "foundation/jx_utf8.h"

// False when none of the n bytes can start a right-to-left letter (U+0590-08FF,
// U+FB1D-FDFF, U+FE70-FEFF, U+10800-10FFF, U+1E800-1EFFF) as the UTF-8 decoder reads it:
// two-byte forms from D6-DF, three-byte ones from E0 or EF, four-byte ones from F0. However
// the bytes align, a text without these bytes decodes to no such letter, so it is not mainly
// right-to-left.
inline bool JXDocxMayHoldRightToLeftLetter(const char* bytes, long n) {
    for (long i = 0;; i++) {
        i += (long)jx_ascii_prefix_length(bytes + i, n - i);
        if (i >= n)
            return false;
        unsigned char c = (unsigned char)bytes[i];
        if ((c >= 0xD6 && c <= 0xE0) || c == 0xEF || c == 0xF0)
            return true;
    }
}
