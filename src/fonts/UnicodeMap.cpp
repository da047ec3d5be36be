/*
 * Turns Unicode values into the bytes of an output encoding and keeps recently used maps. A map is
 * read from a file by parse, or built on a fixed range table or a function; mapUnicode serves
 * these kinds and returns the number of bytes written, 0 for no result. Maps are counted
 * references: a new one starts at 1, and decRefCnt deletes it when the last holder lets go.
 * UnicodeMapCache holds one reference for each map it stores and hands a further one to the
 * caller.
 */
#include "fonts/UnicodeMap.h"

#include "fonts/GlobalParams.h"
#include "fonts/internal/RefCount.h"
#include "foundation/jx_hex.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/gfile.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool readHex(const char* s, unsigned int* v) {
    if (!*s) {
        return false;
    }
    char* end;
    unsigned long x = strtoul(s, &end, 16);
    // strtoul would accept a sign and wrap a negative number, so signs are refused. The test of
    // *end refuses trailing text such as "41g", and the last one values over 32 bits where long is
    // wider.
    if (*end || s[0] == '-' || s[0] == '+' || x > 0xFFFFFFFFul) {
        return false;
    }
    *v = static_cast<unsigned int>(x);
    return true;
}

} // namespace

// Reads lines of "start end code" or "value code" in hexadecimal. A bad line, a blank one
// included, is reported and skipped, and the rest still loads. Returns null only when no file is
// found; otherwise the caller holds the one reference.
UnicodeMap* UnicodeMap::parse(GString* encodingNameA) {
    FILE* f = globalParams ? globalParams->getUnicodeMapFile(encodingNameA) : nullptr;
    if (!f) {
        error(catSyntaxError, -1, "Couldn't find unicodeMap file for the '{0:t}' encoding",
              encodingNameA);
        return nullptr;
    }
    UnicodeMap* map = new UnicodeMap(encodingNameA->copy());
    int size = 8;
    UnicodeMapRange* ranges =
        static_cast<UnicodeMapRange*>(gmallocn(size, sizeof(UnicodeMapRange)));
    int eMapsSize = 0;
    char buf[256];
    int line = 1;
    while (getLine(buf, sizeof(buf), f)) {
        char* save = nullptr;
        char* tok1 = strtok_r(buf, " \t\r\n", &save);
        char* tok2 = tok1 ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
        char* tok3 = tok2 ? strtok_r(nullptr, " \t\r\n", &save) : nullptr;
        // With two tokens the first serves as both start and end: "0041 41" becomes the range 0041
        // to 0041 with code 41.
        if (!tok3) {
            tok3 = tok2;
            tok2 = tok1;
        }
        bool ok = false;
        if (tok1 && tok3) {
            // Two digits make a byte, so the code's written length sets the output length: "0041"
            // gives two bytes, "41" one.
            int nBytes = static_cast<int>(strlen(tok3)) / 2;
            unsigned int start, end, code;
            if (nBytes >= 1 && nBytes <= 4) {
                if (readHex(tok1, &start) && readHex(tok2, &end) && readHex(tok3, &code) &&
                    start <= end) {
                    if (map->len == size) {
                        size *= 2;
                        ranges = static_cast<UnicodeMapRange*>(
                            greallocn(ranges, size, sizeof(UnicodeMapRange)));
                    }
                    // Ranges keep the order of the file, and mapUnicode's binary search needs them
                    // by ascending start.
                    UnicodeMapRange* r = &ranges[map->len++];
                    r->start = start;
                    r->end = end;
                    r->code = code;
                    r->nBytes = static_cast<unsigned int>(nBytes);
                    ok = true;
                }
            } else if (tok2 == tok1 && nBytes <= 16) {
                // Two tokens with a code longer than 4 bytes: an extended entry, bounded to
                // the record's 16 bytes.
                UnicodeMapExtEntry e;
                ok = readHex(tok1, &e.u);
                for (int i = 0; ok && i < nBytes; ++i) {
                    int hi = jx_hex_digit(tok3[2 * i]), lo = jx_hex_digit(tok3[2 * i + 1]);
                    ok = hi >= 0 && lo >= 0;
                    e.code[i] = static_cast<char>((hi << 4) | lo);
                }
                if (ok) {
                    e.nBytes = nBytes;
                    if (map->eMapsLen == eMapsSize) {
                        eMapsSize += 16;
                        map->eMaps = static_cast<UnicodeMapExtEntry*>(
                            greallocn(map->eMaps, eMapsSize, sizeof(UnicodeMapExtEntry)));
                    }
                    map->eMaps[map->eMapsLen++] = e;
                }
            }
        }
        if (!ok) {
            error(catSyntaxError, -1,
                  "Bad line ({0:d}) in unicodeMap file for the '{1:t}' encoding", line,
                  encodingNameA);
        }
        ++line;
    }
    fclose(f);
    // Growth went through the local pointer because the member points to const. The map now owns
    // the array.
    map->ranges = ranges;
    return map;
}

UnicodeMap::UnicodeMap(GString* encodingNameA)
    : encodingName(encodingNameA), kind(unicodeMapUser), unicodeOut(0), ranges(nullptr),
      func(nullptr), len(0), eMaps(nullptr), eMapsLen(0), refCnt(1) {}

UnicodeMap::UnicodeMap(const char* encodingNameA, int unicodeOutA, const UnicodeMapRange* rangesA,
                       int lenA)
    : encodingName(new GString(encodingNameA)), kind(unicodeMapResident), unicodeOut(unicodeOutA),
      ranges(rangesA), func(nullptr), len(lenA), eMaps(nullptr), eMapsLen(0), refCnt(1) {}

UnicodeMap::UnicodeMap(const char* encodingNameA, int unicodeOutA, UnicodeMapFunc funcA)
    : encodingName(new GString(encodingNameA)), kind(unicodeMapFunc), unicodeOut(unicodeOutA),
      ranges(nullptr), func(funcA), len(0), eMaps(nullptr), eMapsLen(0), refCnt(1) {}

UnicodeMap::~UnicodeMap() {
    delete encodingName;
    // Only a parsed map allocated its ranges; a resident map points to a table owned elsewhere,
    // which must not be freed.
    if (kind == unicodeMapUser) {
        gfree(const_cast<UnicodeMapRange*>(ranges));
    }
    gfree(eMaps);
}

void UnicodeMap::incRefCnt() {
    retainRef(mutex, refCnt);
}

void UnicodeMap::decRefCnt() {
    // The object may be gone after this call, so a caller must not use the map once it has given
    // up its reference.
    if (releaseRef(mutex, refCnt)) {
        delete this;
    }
}

bool UnicodeMap::match(GString* encodingNameA) {
    return !encodingName->cmp(encodingNameA);
}

// Tries the ranges first and then the extended entries. A result of 0 means either no mapping or a
// buffer too small; the bytes are not NUL-terminated.
int UnicodeMap::mapUnicode(Unicode u, char* buf, int bufSize) {
    if (kind == unicodeMapFunc) {
        return (*func)(u, buf, bufSize);
    }
    // A map without ranges goes straight to its extended entries.
    if (len > 0 && u >= ranges[0].start) {
        int a = 0, b = len;
        // Keeps ranges[a].start <= u, with b at len or at a range that starts above u. The loop
        // ends on the last range starting at or before u, whose end is still to be checked.
        while (b - a > 1) {
            int m = (a + b) / 2;
            if (ranges[m].start <= u) {
                a = m;
            } else {
                b = m;
            }
        }
        if (u <= ranges[a].end) {
            int n = static_cast<int>(ranges[a].nBytes);
            if (bufSize < n) {
                return 0;
            }
            // The offset in the range is added to its code, then written high byte first. For a
            // range from 4E00 with two-byte code B0A1, 4E02 gives B0A3, stored as B0 A3.
            unsigned int code = ranges[a].code + (u - ranges[a].start);
            for (int i = n - 1; i >= 0; --i) {
                buf[i] = static_cast<char>(code & 0xff);
                code >>= 8;
            }
            return n;
        }
    }
    for (int i = 0; i < eMapsLen; ++i) {
        if (eMaps[i].u == u) {
            int n = eMaps[i].nBytes;
            if (bufSize < n) {
                return 0;
            }
            memcpy(buf, eMaps[i].code, static_cast<size_t>(n));
            return n;
        }
    }
    return 0;
}

// Returns the UTF-8 length, or 0 when the buffer is too small or u is above 10FFFF. 20AC takes
// three bytes: E0 + 2, 80 + 2 and 80 + 2C, so E2 82 AC.
int mapUTF8(Unicode u, char* buf, int bufSize) {
    if (u <= 0x7f) {
        if (bufSize < 1) {
            return 0;
        }
        buf[0] = static_cast<char>(u);
        return 1;
    }
    if (u <= 0x7ff) {
        if (bufSize < 2) {
            return 0;
        }
        buf[0] = static_cast<char>(0xc0 + (u >> 6));
        buf[1] = static_cast<char>(0x80 + (u & 0x3f));
        return 2;
    }
    if (u <= 0xffff) {
        if (bufSize < 3) {
            return 0;
        }
        buf[0] = static_cast<char>(0xe0 + (u >> 12));
        buf[1] = static_cast<char>(0x80 + ((u >> 6) & 0x3f));
        buf[2] = static_cast<char>(0x80 + (u & 0x3f));
        return 3;
    }
    if (u <= 0x10ffff) {
        if (bufSize < 4) {
            return 0;
        }
        buf[0] = static_cast<char>(0xf0 + (u >> 18));
        buf[1] = static_cast<char>(0x80 + ((u >> 12) & 0x3f));
        buf[2] = static_cast<char>(0x80 + ((u >> 6) & 0x3f));
        buf[3] = static_cast<char>(0x80 + (u & 0x3f));
        return 4;
    }
    return 0;
}

// Writes two bytes, high byte first, so 20AC gives 20 AC. Values above FFFF return 0, as no
// surrogate pairs are made.
int mapUCS2(Unicode u, char* buf, int bufSize) {
    if (u <= 0xffff) {
        if (bufSize < 2) {
            return 0;
        }
        buf[0] = static_cast<char>((u >> 8) & 0xff);
        buf[1] = static_cast<char>(u & 0xff);
        return 2;
    }
    return 0;
}

//------------------------------------------------------------------------

UnicodeMapCache::UnicodeMapCache() {
    for (int i = 0; i < unicodeMapCacheSize; ++i) {
        cache[i] = nullptr;
    }
}

UnicodeMapCache::~UnicodeMapCache() {
    for (int i = 0; i < unicodeMapCacheSize; ++i) {
        if (cache[i]) {
            // Drops only the cache's reference; a map that a caller still holds lives on.
            cache[i]->decRefCnt();
        }
    }
}

// Slots run from most to least recently used. The caller must call decRefCnt on the result when
// done.
UnicodeMap* UnicodeMapCache::getUnicodeMap(GString* encodingName) {
    if (cache[0] && cache[0]->match(encodingName)) {
        cache[0]->incRefCnt();
        return cache[0];
    }
    for (int i = 1; i < unicodeMapCacheSize; ++i) {
        if (cache[i] && cache[i]->match(encodingName)) {
            UnicodeMap* map = cache[i];
            // Closes the gap by moving the earlier maps down: a hit on C in A B C D gives C A B D.
            // The map is saved first, since its slot is overwritten.
            for (int j = i; j >= 1; --j) {
                cache[j] = cache[j - 1];
            }
            cache[0] = map;
            map->incRefCnt();
            return map;
        }
    }
    UnicodeMap* map = UnicodeMap::parse(encodingName);
    // A failed parse leaves the cache as it was and is not remembered, so the next request tries
    // the file again.
    if (!map) {
        return nullptr;
    }
    if (cache[unicodeMapCacheSize - 1]) {
        // The last slot must be released before the shift overwrites its pointer, or that
        // reference would be lost.
        cache[unicodeMapCacheSize - 1]->decRefCnt();
    }
    for (int j = unicodeMapCacheSize - 1; j >= 1; --j) {
        cache[j] = cache[j - 1];
    }
    cache[0] = map;
    // The reference from parse now belongs to the cache, so the caller needs this second one.
    map->incRefCnt();
    return map;
}
