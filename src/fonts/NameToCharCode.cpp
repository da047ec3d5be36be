/*
 * Maps glyph names to codes through two layers: a growing hash table with linear probing, and an
 * optional read-only table searched by halving. add writes only to the hash table, and lookup asks
 * it first, so an added name hides a built-in one, even when its code is 0. The hash table owns
 * copies of its names; the built-in arrays are only pointed to and must outlive the object.
 */
#include "fonts/NameToCharCode.h"

#include "fonts/generated/NameToUnicodeTable.h"
#include "pdf/gmem.h"

#include <cstring>

NameToCharCode::NameToCharCode() : size(31), len(0) {
    tab = static_cast<NameToCharCodeEntry*>(gmallocn(size, sizeof(NameToCharCodeEntry)));
    for (int i = 0; i < size; ++i) {
        tab[i].name = nullptr;
        tab[i].c = 0;
    }
}

NameToCharCode::NameToCharCode(const NameToUnicodeEntry* table, const unsigned short* byName, int n)
    : NameToCharCode() {
    builtin = table;
    builtinByName = byName;
    builtinLength = n;
}

NameToCharCode::~NameToCharCode() {
    for (int i = 0; i < size; ++i) {
        gfree(tab[i].name);
    }
    gfree(tab);
}

void NameToCharCode::add(const char* name, unsigned int c) {
    // Growing at half full keeps empty slots, which the probe loops need in order to stop. With 31
    // slots the limit is 15, so the sixteenth add moves to 63.
    if (len >= size / 2) {
        int oldSize = size;
        NameToCharCodeEntry* oldTab = tab;
        size = 2 * size + 1;
        tab = static_cast<NameToCharCodeEntry*>(gmallocn(size, sizeof(NameToCharCodeEntry)));
        for (int h = 0; h < size; ++h) {
            tab[h].name = nullptr;
            tab[h].c = 0;
        }
        for (int i = 0; i < oldSize; ++i) {
            if (oldTab[i].name) {
                int h = hash(oldTab[i].name);
                while (tab[h].name) {
                    if (++h == size) {
                        h = 0;
                    }
                }
                // Moves the name pointer along with the code, so only the old array is freed
                // afterwards, not the strings.
                tab[h] = oldTab[i];
            }
        }
        gfree(oldTab);
    }
    int h = hash(name);
    while (tab[h].name && strcmp(tab[h].name, name) != 0) {
        if (++h == size) {
            h = 0;
        }
    }
    if (!tab[h].name) {
        tab[h].name = copyString(name);
    }
    tab[h].c = c;
    ++len;
}

unsigned int NameToCharCode::lookup(const char* name) {
    int h = hash(name);
    while (tab[h].name) {
        if (!strcmp(tab[h].name, name)) {
            return tab[h].c;
        }
        if (++h == size) {
            h = 0;
        }
    }
    const NameToUnicodeEntry* e = findBuiltin(name);
    return e ? e->u : 0;
}

// builtinByName must follow strcmp order. Without a built-in table the length is 0 and the null
// pointers are not touched.
const NameToUnicodeEntry* NameToCharCode::findBuiltin(const char* name) const {
    int lo = 0, hi = builtinLength;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        const NameToUnicodeEntry& e = builtin[builtinByName[mid]];
        int c = strcmp(e.name, name);
        if (c == 0) {
            return &e;
        }
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return nullptr;
}

// The slot depends on size, which is why growth rehashes: "ab" gives 17 * 97 + 98 = 1747, slot 11
// of 31.
int NameToCharCode::hash(const char* name) {
    unsigned int h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h = 17 * h + *p;
    }
    return static_cast<int>(h % static_cast<unsigned int>(size));
}
