#pragma once

#include "fonts/PSTokenizer.h"

#include <cstring>

// Reads one entry of a begin...end block of a CMap ("begincidrange", "beginbfchar", ...): `count`
// tokens into toks[i] (each 256 bytes) with their lengths in lens[i]. 1 for a whole entry; 0 at
// endWord or at the end of the data; -1 when endWord or the end of the data cuts an entry short.
inline int readCMapBlockEntry(PSTokenizer& pst, const char* endWord, int count, char* const* toks,
                              int* const* lens) {
    if (!pst.getToken(toks[0], 256, lens[0]) || !strcmp(toks[0], endWord)) {
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (!pst.getToken(toks[i], 256, lens[i]) || !strcmp(toks[i], endWord)) {
            return -1;
        }
    }
    return 1;
}
