#include "fonts/CharCodeToUnicode.h"

#include "fonts/GlobalParams.h"
#include "fonts/PSTokenizer.h"
#include "fonts/internal/CMapBlock.h"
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

// Codes above this are kept apart from the direct array, in a sorted list of their own: one
// hostile entry must not grow the array to millions of entries, and the three- and four-byte
// codes of real CMaps (UTF-8 code spaces) are few.
const CharCode maxStoredCode = 0xFFFF;

// The long codes a map keeps at most: a range over millions of them is an attack.
const size_t maxLongCodes = 0x10000;

// Multi-character mappings kept from ToUnicode CMaps. Only the first entry for a code is ever
// looked up, so a list longer than the codes it can hold is repeated ranges; past this bound
// they are refused instead of growing without end.
const int maxStringMappings = 4 * (int)(maxStoredCode + 1);

// Sources of a unicodeToUnicode file are Unicode values; anything larger would size the
// direct array from a typo.
const unsigned int maxUnicode = 0x10FFFF;

// A usecmap chain deeper than this is a loop or an attack.
const int maxUseCMapDepth = 8;

int getCharFromString(void* data) {
    char** p = (char**)data;
    int c = (unsigned char)**p;
    if (c == 0) {
        return -1;
    }
    ++*p;
    return c;
}

int getCharFromFile(void* data) {
    return fgetc((FILE*)data);
}

bool isHexToken(const char* tok, int len) {
    return len >= 2 && tok[0] == '<' && tok[len - 1] == '>';
}

// The value of a <...> token; false when a character is not a hexadecimal digit or the value
// does not fit 32 bits.
bool parseHexCode(const char* tok, int len, CharCode* code) {
    unsigned long long v = 0;
    for (int i = 1; i < len - 1; ++i) {
        int d = jx_hex_digit(tok[i]);
        if (d < 0) {
            return false;
        }
        v = (v << 4) | (unsigned)d;
        if (v > 0xFFFFFFFFull) {
            return false;
        }
    }
    *code = (CharCode)v;
    return true;
}

// A ToUnicode file name taken from CMap text: one plain name, never a path.
bool isSafeMapName(const char* name) {
    return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/') &&
           !strchr(name, '\\');
}

} // namespace

//------------------------------------------------------------------------------------------------

CharCodeToUnicode* CharCodeToUnicode::parseCIDToUnicode(GString* fileName, GString* collection) {
    FILE* f = openFile(fileName->getCString(), "r");
    if (!f) {
        error(catSyntaxError, -1, "Couldn't open cidToUnicode file '{0:t}'", fileName);
        return nullptr;
    }
    CharCode size = 32768;
    Unicode* mapA = (Unicode*)gmallocn((int)size, sizeof(Unicode));
    CharCode len = 0;
    char buf[64];
    while (getLine(buf, sizeof(buf), f)) {
        if (len == size) {
            if (size >= 0x1000000) {
                break; // far beyond any collection
            }
            size *= 2;
            mapA = (Unicode*)greallocn(mapA, (int)size, sizeof(Unicode));
        }
        unsigned int u;
        if (sscanf(buf, "%x", &u) == 1) {
            mapA[len] = u;
        } else {
            error(catSyntaxWarning, -1, "Bad line ({0:d}) in cidToUnicode file '{1:t}'",
                  (int)(len + 1), fileName);
            mapA[len] = 0;
        }
        ++len;
    }
    fclose(f);
    return new CharCodeToUnicode(collection->copy(), mapA, len, false, nullptr, 0, 0);
}

namespace {

bool isPrivateUse(Unicode u) {
    return (u >= 0xE000 && u <= 0xF8FF) || u >= 0xF0000;
}

// CIDs past this are no collection's.
const CharCode maxCollectionCID = 0xFFFF;

// The CJK Radicals Supplement and the Kangxi Radicals: a CMap maps them to the CID of the
// ideograph they look like.
bool isRadical(Unicode u) {
    return u >= 0x2E80 && u <= 0x2FDF;
}

// Lower ranks win; within a rank, the lower value.
int inverseRank(Unicode u) {
    return isPrivateUse(u) ? 2 : isRadical(u) ? 1 : 0;
}

// Where several values share a CID, the lowest one is kept, except that a radical's code point
// yields to any other value (the ideograph it stands for, which text uses), and a private-use
// one to any but those.
void setInverse(std::vector<Unicode>& map, CharCode cid, Unicode u) {
    if (cid > maxCollectionCID || u == 0) {
        return;
    }
    if (cid >= map.size()) {
        map.resize(cid + 1, 0);
    }
    Unicode& cur = map[cid];
    if (cur == 0 || inverseRank(u) < inverseRank(cur) ||
        (inverseRank(u) == inverseRank(cur) && u < cur)) {
        cur = u;
    }
}

// A <...> token of one to eight hexadecimal digits.
bool unicodeToken(const char* tok, int len, Unicode* u) {
    return len >= 3 && len <= 10 && isHexToken(tok, len) && parseHexCode(tok, len, u);
}

// Calls single(code, length, cid) for each line of the cidchar blocks of the CMap in f, and
// range(low, its length, high, its length, cid) for each line of its cidrange blocks.
template <class Single, class Range>
void readCidBlocks(FILE* f, Single single, Range range) {
    PSTokenizer pst(&getCharFromFile, f);
    char tok1[256], tok2[256], tok3[256];
    int n1, n2, n3;
    enum { none, cidChar, cidRange } block = none;
    while (pst.getToken(tok1, sizeof tok1, &n1)) {
        if (!strcmp(tok1, "begincidchar")) {
            block = cidChar;
        } else if (!strcmp(tok1, "begincidrange")) {
            block = cidRange;
        } else if (!strcmp(tok1, "endcidchar") || !strcmp(tok1, "endcidrange")) {
            block = none;
        } else if (block == cidChar) {
            if (pst.getToken(tok2, sizeof tok2, &n2)) {
                single(tok1, n1, (CharCode)strtoul(tok2, nullptr, 10));
            }
        } else if (block == cidRange) {
            if (pst.getToken(tok2, sizeof tok2, &n2) && pst.getToken(tok3, sizeof tok3, &n3)) {
                range(tok1, n1, tok2, n2, (CharCode)strtoul(tok3, nullptr, 10));
            }
        }
    }
}

} // namespace

std::vector<Unicode> CharCodeToUnicode::invertUnicodeCMap(FILE* f) {
    std::vector<Unicode> map;
    readCidBlocks(
        f,
        [&map](const char* tok, int n, CharCode cid) {
            Unicode u;
            if (unicodeToken(tok, n, &u)) {
                setInverse(map, cid, u);
            }
        },
        [&map](const char* tok1, int n1, const char* tok2, int n2, CharCode cid) {
            Unicode lo, hi;
            if (unicodeToken(tok1, n1, &lo) && unicodeToken(tok2, n2, &hi) && lo <= hi &&
                hi - lo <= maxCollectionCID) {
                for (Unicode u = lo; u <= hi; ++u) {
                    setInverse(map, cid + (u - lo), u);
                }
            }
        });
    return map;
}

namespace {

// What a collection's Unicode CMap leaves out: its half-width Roman glyphs, which the one-byte
// codes of its legacy encodings (EUC, Big Five, Shift-JIS) select. Japan1 has a Unicode CMap
// of its own for them (it tells the yen sign of code 0x5C); in the others those codes are
// ASCII, as the encodings define them.
struct HalfWidthRoman {
    const char* collection;
    const char* unicodeCMap; // null when the collection has none
    const char* legacyCMap;  // its one-byte codes 0x20-0x7E are ASCII
};
const HalfWidthRoman halfWidthRoman[] = {
    {"Adobe-Japan1", "UniJIS-UCS2-HW-H", "EUC-H"},
    {"Adobe-GB1", nullptr, "GBK-EUC-H"},
    {"Adobe-CNS1", nullptr, "B5-H"},
    {"Adobe-Korea1", nullptr, "KSC-EUC-H"},
};

// The one-byte code of a <..> token of two hexadecimal digits, or -1.
int oneByteCode(const char* tok, int len) {
    CharCode c;
    return len == 4 && isHexToken(tok, len) && parseHexCode(tok, len, &c) ? (int)c : -1;
}

// Gives each ASCII code 0x20-0x7E of the CMap in f its CID's value where the CID has none.
void addAsciiOfOneByteCodes(std::vector<Unicode>& map, FILE* f) {
    auto give = [&map](int code, CharCode cid) {
        if (code >= 0x20 && code <= 0x7E && cid <= maxCollectionCID) {
            if (cid >= map.size()) {
                map.resize(cid + 1, 0);
            }
            if (map[cid] == 0) {
                map[cid] = (Unicode)code;
            }
        }
    };
    readCidBlocks(
        f, [&give](const char* tok, int n, CharCode cid) { give(oneByteCode(tok, n), cid); },
        [&give](const char* tok1, int n1, const char* tok2, int n2, CharCode cid) {
            int lo = oneByteCode(tok1, n1), hi = oneByteCode(tok2, n2);
            for (int c = lo; lo >= 0 && c <= hi; ++c) {
                give(c, cid + (CharCode)(c - lo));
            }
        });
}

} // namespace

bool CharCodeToUnicode::collectionUnicodes(const char* unicodeCMap, const char* collection,
                                           std::vector<Unicode>* out) {
    FILE* f = openFile(unicodeCMap, "r");
    if (!f) {
        return false;
    }
    std::vector<Unicode>& map = *out;
    map = invertUnicodeCMap(f);
    fclose(f);
    for (const HalfWidthRoman& h : halfWidthRoman) {
        if (strcmp(h.collection, collection) != 0) {
            continue;
        }
        GString* folder = grabPath(const_cast<char*>(unicodeCMap));
        if (h.unicodeCMap) {
            GString* path = appendToPath(folder->copy(), h.unicodeCMap);
            if ((f = openFile(path->getCString(), "r"))) {
                std::vector<Unicode> more = invertUnicodeCMap(f);
                fclose(f);
                if (more.size() > map.size()) {
                    map.resize(more.size(), 0);
                }
                for (size_t cid = 0; cid < more.size(); ++cid) {
                    if (map[cid] == 0) {
                        map[cid] = more[cid];
                    }
                }
            }
            delete path;
        }
        GString* path = appendToPath(folder, h.legacyCMap);
        if ((f = openFile(path->getCString(), "r"))) {
            addAsciiOfOneByteCodes(map, f);
            fclose(f);
        }
        delete path;
    }
    return true;
}

CharCodeToUnicode* CharCodeToUnicode::parseInvertedUnicodeCMap(GString* fileName,
                                                               GString* collection) {
    std::vector<Unicode> map;
    if (!collectionUnicodes(fileName->getCString(), collection->getCString(), &map)) {
        error(catSyntaxError, -1, "Couldn't open Unicode CMap file '{0:t}'", fileName);
        return nullptr;
    }
    return new CharCodeToUnicode(collection->copy(), map.data(), (CharCode)map.size(), true,
                                 nullptr, 0, 0);
}

CharCodeToUnicode* CharCodeToUnicode::parseUnicodeToUnicode(GString* fileName) {
    FILE* f = openFile(fileName->getCString(), "r");
    if (!f) {
        error(catSyntaxError, -1, "Couldn't open unicodeToUnicode file '{0:t}'", fileName);
        return nullptr;
    }
    CharCode size = 4096;
    Unicode* mapA = (Unicode*)gmallocn((int)size, sizeof(Unicode));
    memset(mapA, 0, size * sizeof(Unicode));
    CharCode len = 0;
    CharCodeToUnicodeString* sMapA = nullptr;
    int sMapLenA = 0, sMapSizeA = 0;
    char buf[256];
    int line = 0;
    while (getLine(buf, sizeof(buf), f)) {
        ++line;
        char* save = nullptr;
        char* tok = strtok_r(buf, " \t\r\n", &save);
        unsigned int src;
        if (!tok || sscanf(tok, "%x", &src) != 1 || src > maxUnicode) {
            error(catSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'", line,
                  fileName);
            continue;
        }
        Unicode u[8];
        int n = 0;
        while (n < 8 && (tok = strtok_r(nullptr, " \t\r\n", &save))) {
            if (sscanf(tok, "%x", &u[n]) != 1) {
                error(catSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'",
                      line, fileName);
                break;
            }
            ++n;
        }
        if (n == 0) {
            error(catSyntaxWarning, -1, "Bad line ({0:d}) in unicodeToUnicode file '{1:t}'", line,
                  fileName);
            continue;
        }
        if (src >= size) {
            CharCode oldSize = size;
            while (src >= size) {
                size *= 2;
            }
            mapA = (Unicode*)greallocn(mapA, (int)size, sizeof(Unicode));
            memset(mapA + oldSize, 0, (size - oldSize) * sizeof(Unicode));
        }
        if (n == 1) {
            mapA[src] = u[0];
        } else {
            mapA[src] = 0;
            if (sMapLenA == sMapSizeA) {
                sMapSizeA += 16;
                sMapA = (CharCodeToUnicodeString*)greallocn(sMapA, sMapSizeA,
                                                            sizeof(CharCodeToUnicodeString));
            }
            sMapA[sMapLenA].c = src;
            for (int i = 0; i < n; ++i) {
                sMapA[sMapLenA].u[i] = u[i];
            }
            sMapA[sMapLenA].len = n;
            ++sMapLenA;
        }
        if (src >= len) {
            len = src + 1;
        }
    }
    fclose(f);
    return new CharCodeToUnicode(fileName->copy(), mapA, len, false, sMapA, sMapLenA, sMapSizeA);
}

CharCodeToUnicode* CharCodeToUnicode::make8BitToUnicode(Unicode* toUnicode) {
    return new CharCodeToUnicode(nullptr, toUnicode, 256, true, nullptr, 0, 0);
}

CharCodeToUnicode* CharCodeToUnicode::makeIdentityMapping() {
    return new CharCodeToUnicode();
}

CharCodeToUnicode* CharCodeToUnicode::parseCMap(GString* buf, int nBits) {
    CharCodeToUnicode* ctu = new CharCodeToUnicode(nullptr);
    ctu->mergeCMap(buf, nBits);
    return ctu;
}

void CharCodeToUnicode::mergeCMap(GString* buf, int nBits) {
    if (!map) {
        return; // the identity map has nothing to merge into
    }
    char* p = buf->getCString();
    parseCMap1(&getCharFromString, &p, nBits, 0);
    sortLongCodes();
}

void CharCodeToUnicode::sortLongCodes() {
    // The last entry of a code wins, as a later single value does in the direct array.
    auto byCode = [](const CharCodeToUnicodeString& a, const CharCodeToUnicodeString& b) {
        return a.c < b.c;
    };
    std::stable_sort(longCodes.begin(), longCodes.end(), byCode);
    size_t kept = 0;
    for (size_t i = 0; i < longCodes.size(); ++i) {
        if (i + 1 < longCodes.size() && longCodes[i + 1].c == longCodes[i].c) {
            continue;
        }
        longCodes[kept++] = longCodes[i];
    }
    longCodes.resize(kept);
}

void CharCodeToUnicode::parseCMap1(int (*getCharFunc)(void*), void* data, int nBits, int depth) {
    const CharCode maxCode = nBits == 8 ? 0xFF : nBits == 16 ? 0xFFFF : 0xFFFFFFFF;
    PSTokenizer pst(getCharFunc, data);
    char tok1[256], tok2[256], tok3[256];
    int n1, n2, n3;
    char* const toks[] = {tok1, tok2, tok3};
    int* const lens[] = {&n1, &n2, &n3};
    pst.getToken(tok1, sizeof(tok1), &n1);
    while (pst.getToken(tok2, sizeof(tok2), &n2)) {
        if (!strcmp(tok2, "usecmap")) {
            if (tok1[0] == '/') {
                GString name(tok1 + 1);
                FILE* f = nullptr;
                if (depth < maxUseCMapDepth && isSafeMapName(tok1 + 1) && globalParams) {
                    f = globalParams->findToUnicodeFile(&name);
                }
                if (f) {
                    parseCMap1(&getCharFromFile, f, nBits, depth + 1);
                    fclose(f);
                } else {
                    error(catSyntaxError, -1, "Couldn't find ToUnicode CMap file for '{0:t}'",
                          &name);
                }
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else if (!strcmp(tok2, "/CMapName")) {
            if (pst.getToken(tok1, sizeof(tok1), &n1) && tok1[0] == '/') {
                delete cMapName;
                cMapName = new GString(tok1 + 1);
            }
        } else if (!strcmp(tok2, "beginbfchar")) {
            int entry;
            while ((entry = readCMapBlockEntry(pst, "endbfchar", 2, toks, lens)) > 0) {
                CharCode code;
                if (!isHexToken(tok1, n1) || !isHexToken(tok2, n2) ||
                    !parseHexCode(tok1, n1, &code)) {
                    error(catSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
                    continue;
                }
                if (code > maxCode) {
                    error(catSyntaxWarning, -1, "Invalid entry in bfchar block in ToUnicode CMap");
                }
                tok2[n2 - 1] = '\0';
                addMapping(code, tok2 + 1, n2 - 2, 0);
            }
            if (entry < 0) {
                error(catSyntaxWarning, -1, "Illegal entry in bfchar block in ToUnicode CMap");
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else if (!strcmp(tok2, "beginbfrange")) {
            int entry;
            while ((entry = readCMapBlockEntry(pst, "endbfrange", 3, toks, lens)) > 0) {
                CharCode low, high;
                if (!isHexToken(tok1, n1) || !isHexToken(tok2, n2) ||
                    !parseHexCode(tok1, n1, &low) || !parseHexCode(tok2, n2, &high)) {
                    error(catSyntaxWarning, -1, "Illegal entry in bfrange block in ToUnicode CMap");
                    continue;
                }
                if (low > maxCode || high > maxCode) {
                    error(catSyntaxWarning, -1, "Invalid entry in bfrange block in ToUnicode CMap");
                    if (low > maxCode) {
                        low = maxCode;
                    }
                    if (high > maxCode) {
                        high = maxCode;
                    }
                }
                if (!strcmp(tok3, "[")) {
                    // 64-bit counter: high may be 0xFFFFFFFF.
                    unsigned long long code = low;
                    while (pst.getToken(tok1, sizeof(tok1), &n1) && code <= high &&
                           strcmp(tok1, "]")) {
                        if (isHexToken(tok1, n1)) {
                            tok1[n1 - 1] = '\0';
                            addMapping((CharCode)code, tok1 + 1, n1 - 2, 0);
                        } else {
                            error(catSyntaxWarning, -1,
                                  "Illegal entry in bfrange block in ToUnicode CMap");
                        }
                        ++code;
                    }
                } else if (isHexToken(tok3, n3)) {
                    tok3[n3 - 1] = '\0';
                    // 64-bit counter: high may be 0xFFFFFFFF. Long codes stop at their bound.
                    for (unsigned long long code = low; code <= high; ++code) {
                        if (code > maxStoredCode && longCodes.size() >= maxLongCodes) {
                            addMapping((CharCode)code, tok3 + 1, n3 - 2, 0); // warns
                            break;
                        }
                        addMapping((CharCode)code, tok3 + 1, n3 - 2, (int)(code - low));
                    }
                } else {
                    error(catSyntaxWarning, -1, "Illegal entry in bfrange block in ToUnicode CMap");
                }
            }
            if (entry < 0) {
                error(catSyntaxWarning, -1, "Illegal entry in bfrange block in ToUnicode CMap");
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else {
            memcpy(tok1, tok2, (size_t)n2 + 1);
            n1 = n2;
        }
    }
}

bool CharCodeToUnicode::growTo(CharCode code) {
    if (code < mapLen) {
        return true;
    }
    CharCode oldLen = mapLen;
    CharCode newLen = mapLen ? mapLen * 2 : 256;
    if (code >= newLen) {
        newLen = (code + 256) & ~(CharCode)255;
    }
    map = (Unicode*)greallocn(map, (int)newLen, sizeof(Unicode));
    memset(map + oldLen, 0, (newLen - oldLen) * sizeof(Unicode));
    mapLen = newLen;
    return true;
}

namespace {

// The values of a destination of n hexadecimal digits: one value of up to four digits, else a
// value per group of four (at most 8); offset is added to the last. False for a bad digit.
bool readDestination(const char* uStr, int n, int offset, CharCodeToUnicodeString* e) {
    int groups = n <= 4 ? 1 : (n / 4 > 8 ? 8 : n / 4);
    int digits = n <= 4 ? n : 4;
    for (int j = 0; j < groups; ++j) {
        Unicode u = 0;
        for (int i = 0; i < digits; ++i) {
            int d = jx_hex_digit(uStr[j * 4 + i]);
            if (d < 0) {
                error(catSyntaxWarning, -1, "Illegal entry in ToUnicode CMap");
                return false;
            }
            u = (u << 4) | (unsigned)d;
        }
        e->u[j] = u;
    }
    e->len = groups;
    e->u[groups - 1] += (Unicode)offset;
    return true;
}

} // namespace

void CharCodeToUnicode::addMapping(CharCode code, char* uStr, int n, int offset) {
    if (code > maxStoredCode) {
        CharCodeToUnicodeString e;
        e.c = code;
        if (longCodes.size() >= maxLongCodes) {
            error(catSyntaxWarning, -1, "Invalid entry in ToUnicode CMap");
        } else if (readDestination(uStr, n, offset, &e)) {
            longCodes.push_back(e);
        }
        return;
    }
    growTo(code);
    if (n <= 4) {
        CharCodeToUnicodeString e;
        if (readDestination(uStr, n, offset, &e)) {
            map[code] = e.u[0];
        }
        return;
    }
    map[code] = 0;
    if (sMapLen >= maxStringMappings) {
        error(catSyntaxWarning, -1, "Too many entries in ToUnicode CMap");
        return;
    }
    if (sMapLen >= sMapSize) {
        // Doubling: ranges add entries one code at a time.
        sMapSize = sMapSize ? 2 * sMapSize : 16;
        if (sMapSize > maxStringMappings) {
            sMapSize = maxStringMappings;
        }
        sMap = (CharCodeToUnicodeString*)greallocn(sMap, sMapSize, sizeof(CharCodeToUnicodeString));
    }
    CharCodeToUnicodeString* e = &sMap[sMapLen];
    e->c = code;
    if (readDestination(uStr, n, offset, e)) {
        ++sMapLen;
    }
}

//------------------------------------------------------------------------------------------------

CharCodeToUnicode::CharCodeToUnicode()
    : cMapName(nullptr), tag(nullptr), map(nullptr), mapLen(0), sMap(nullptr), sMapLen(0),
      sMapSize(0), refCnt(1) {}

CharCodeToUnicode::CharCodeToUnicode(GString* tagA)
    : cMapName(nullptr), tag(tagA), mapLen(256), sMap(nullptr), sMapLen(0), sMapSize(0), refCnt(1) {
    map = (Unicode*)gmallocn(256, sizeof(Unicode));
    memset(map, 0, 256 * sizeof(Unicode));
}

CharCodeToUnicode::CharCodeToUnicode(GString* tagA, Unicode* mapA, CharCode mapLenA, bool copyMap,
                                     CharCodeToUnicodeString* sMapA, int sMapLenA, int sMapSizeA)
    : cMapName(nullptr), tag(tagA), mapLen(mapLenA), sMap(sMapA), sMapLen(sMapLenA),
      sMapSize(sMapSizeA), refCnt(1) {
    if (copyMap) {
        // A zero-length map still gets an array: no array means the identity map.
        map = (Unicode*)gmallocn(mapLen ? (int)mapLen : 1, sizeof(Unicode));
        if (mapLen) {
            memcpy(map, mapA, mapLen * sizeof(Unicode));
        }
    } else {
        map = mapA;
        if (!map) {
            map = (Unicode*)gmalloc(sizeof(Unicode));
            mapLen = 0;
        }
    }
}

CharCodeToUnicode::~CharCodeToUnicode() {
    delete tag;
    delete cMapName;
    gfree(map);
    gfree(sMap);
}

CharCodeToUnicode* CharCodeToUnicode::copy() {
    if (!map) {
        CharCodeToUnicode* id = new CharCodeToUnicode();
        id->tag = tag ? tag->copy() : nullptr;
        return id;
    }
    CharCodeToUnicodeString* sMapA = nullptr;
    if (sMapLen > 0) {
        sMapA = (CharCodeToUnicodeString*)gmallocn(sMapLen, sizeof(CharCodeToUnicodeString));
        memcpy(sMapA, sMap, (size_t)sMapLen * sizeof(CharCodeToUnicodeString));
    }
    CharCodeToUnicode* ctu = new CharCodeToUnicode(tag ? tag->copy() : nullptr, map, mapLen, true,
                                                   sMapA, sMapLen, sMapLen);
    ctu->cMapName = cMapName ? cMapName->copy() : nullptr;
    ctu->longCodes = longCodes;
    return ctu;
}

void CharCodeToUnicode::incRefCnt() {
    retainRef(mutex, refCnt);
}

void CharCodeToUnicode::decRefCnt() {
    if (releaseRef(mutex, refCnt)) {
        delete this;
    }
}

bool CharCodeToUnicode::match(GString* tagA) {
    return tag && tagA && !tag->cmp(tagA);
}

void CharCodeToUnicode::setMapping(CharCode c, Unicode* u, int len) {
    if (!map || c >= mapLen || len <= 0) {
        return;
    }
    if (len == 1) {
        map[c] = u[0];
        return;
    }
    int i;
    for (i = 0; i < sMapLen; ++i) {
        if (sMap[i].c == c) {
            break;
        }
    }
    if (i == sMapLen) {
        if (sMapLen == sMapSize) {
            sMapSize += 8;
            sMap = (CharCodeToUnicodeString*)greallocn(sMap, sMapSize,
                                                       sizeof(CharCodeToUnicodeString));
        }
        ++sMapLen;
    }
    map[c] = 0;
    sMap[i].c = c;
    sMap[i].len = len > 8 ? 8 : len;
    for (int j = 0; j < sMap[i].len; ++j) {
        sMap[i].u[j] = u[j];
    }
}

int CharCodeToUnicode::mapToUnicodeSlow(CharCode c, Unicode* u, int size) {
    if (!map) {
        if (size < 1) {
            return 0;
        }
        u[0] = (Unicode)c;
        return 1;
    }
    if (c >= mapLen) {
        return mapLongCode(c, u, size);
    }
    if (map[c]) {
        if (size < 1) {
            return 0;
        }
        u[0] = map[c];
        return 1;
    }
    for (int i = 0; i < sMapLen; ++i) {
        if (sMap[i].c == c) {
            int n = sMap[i].len < size ? sMap[i].len : size;
            for (int j = 0; j < n; ++j) {
                u[j] = sMap[i].u[j];
            }
            return n;
        }
    }
    return 0;
}

int CharCodeToUnicode::mapLongCode(CharCode c, Unicode* u, int size) {
    auto it = std::lower_bound(
        longCodes.begin(), longCodes.end(), c,
        [](const CharCodeToUnicodeString& e, CharCode code) { return e.c < code; });
    if (it == longCodes.end() || it->c != c) {
        return 0;
    }
    int n = it->len < size ? it->len : size;
    for (int j = 0; j < n; ++j) {
        u[j] = it->u[j];
    }
    return n;
}

//------------------------------------------------------------------------------------------------

CharCodeToUnicodeCache::CharCodeToUnicodeCache(int sizeA) : size(sizeA > 0 ? sizeA : 1) {
    cache = new CharCodeToUnicode*[size]();
}

CharCodeToUnicodeCache::~CharCodeToUnicodeCache() {
    for (int i = 0; i < size; ++i) {
        if (cache[i]) {
            cache[i]->decRefCnt();
        }
    }
    delete[] cache;
}

CharCodeToUnicode* CharCodeToUnicodeCache::getCharCodeToUnicode(GString* tag) {
    for (int i = 0; i < size; ++i) {
        if (cache[i] && cache[i]->match(tag)) {
            CharCodeToUnicode* ctu = cache[i];
            for (int j = i; j > 0; --j) {
                cache[j] = cache[j - 1];
            }
            cache[0] = ctu;
            ctu->incRefCnt();
            return ctu;
        }
    }
    return nullptr;
}

void CharCodeToUnicodeCache::add(CharCodeToUnicode* ctu) {
    if (cache[size - 1]) {
        cache[size - 1]->decRefCnt();
    }
    for (int j = size - 1; j > 0; --j) {
        cache[j] = cache[j - 1];
    }
    ctu->incRefCnt();
    cache[0] = ctu;
}
