// Whether bytes are ASCII alone, eight at a time: most text is, and then needs no decoding to
// tell that it holds no wide or right-to-left letter.
#pragma once

#include "foundation/jx_utf8.h"

inline bool JXDocxIsASCIIText(const char* bytes, long n) {
    return jx_ascii_prefix_length(bytes, n) == n;
}
