// Character code (or CID) to Unicode text. Maps are reference counted: every factory and cache
// lookup hands out one reference, released with decRefCnt. The count is locked; the contents are
// not, so a map must not be changed (setMapping, mergeCMap) once other threads can reach it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

class GString;

typedef unsigned int CharCode;
typedef unsigned int Unicode;

struct CharCodeToUnicodeString {
    CharCode c;
    Unicode u[8];
    int len; // 1 to 8
};

class CharCodeToUnicode {
public:
    // A cidToUnicode file: one hexadecimal value per line, CID = line index. tag = collection.
    // Null when the file cannot be opened.
    static CharCodeToUnicode* parseCIDToUnicode(GString* fileName, GString* collection);
    // The Unicode value of every CID of a collection, made by inverting the collection's
    // Unicode (UTF-32) CMap read from f: entry k holds CID k's value, 0 when it has none. Where
    // several values share a CID, the lowest outside the private-use areas is kept.
    static std::vector<Unicode> invertUnicodeCMap(FILE* f);
    // The Unicode value of every CID of an Adobe collection into out: its Unicode CMap file
    // inverted, then completed from the CMaps beside it with the half-width Roman glyphs that
    // the one-byte codes of its legacy encodings select (CIDs 231-325 of Adobe-Japan1), which
    // the Unicode CMap leaves out. False when the Unicode CMap cannot be opened.
    static bool collectionUnicodes(const char* unicodeCMap, const char* collection,
                                   std::vector<Unicode>* out);
    // Those values of the collection as a map tagged with it, in place of a cidToUnicode file.
    // Null when the Unicode CMap cannot be opened.
    static CharCodeToUnicode* parseInvertedUnicodeCMap(GString* fileName, GString* collection);
    // A unicodeToUnicode file: "src dst [dst...]" per line, hexadecimal. tag = file name.
    static CharCodeToUnicode* parseUnicodeToUnicode(GString* fileName);
    // 256 entries copied from toUnicode.
    static CharCodeToUnicode* make8BitToUnicode(Unicode* toUnicode);
    // Every code maps to itself.
    static CharCodeToUnicode* makeIdentityMapping();
    // A new map filled from ToUnicode CMap text (nBits bounds the valid codes: 8, 16 or 32).
    static CharCodeToUnicode* parseCMap(GString* buf, int nBits);

    // Parses ToUnicode CMap text into this map, over what it holds.
    void mergeCMap(GString* buf, int nBits);

    CharCodeToUnicode();
    explicit CharCodeToUnicode(GString* tagA);
    CharCodeToUnicode(GString* tagA, Unicode* mapA, CharCode mapLenA, bool copyMap,
                      CharCodeToUnicodeString* sMapA, int sMapLenA, int sMapSizeA);
    CharCodeToUnicode(const CharCodeToUnicode&) = delete;
    CharCodeToUnicode& operator=(const CharCodeToUnicode&) = delete;

    // A private deep copy with a count of 1 (tag and name copied too).
    CharCodeToUnicode* copy();

    void incRefCnt();
    void decRefCnt();

    // True when the map has a tag equal to tagA.
    bool match(GString* tagA);

    // Replaces the mapping of c; c must be below getLength(). No effect on the identity map.
    void setMapping(CharCode c, Unicode* u, int len);

    // Up to size values for c in u; returns their number (0 when c has none). The one value
    // nearly every code has is answered inline: it is asked per glyph.
    int mapToUnicode(CharCode c, Unicode* u, int size) {
        if (map != nullptr && c < mapLen && map[c] != 0 && size >= 1) {
            u[0] = map[c];
            return 1;
        }
        return mapToUnicodeSlow(c, u, size);
    }

    // Calls f(code, values, count) for every code that maps to at least one value (those
    // below getLength(), then the long codes of a ToUnicode CMap), in rising order, with what
    // mapToUnicode answers given room for eight. One pass: asking code by code searches the
    // list of multi-value codes for every unmapped code.
    template <class F> void forEachMapping(F&& f);

    CharCode getLength() { return mapLen; }
    GString* getCMapName() { return cMapName; }
    bool isIdentity() { return map == nullptr; }

private:
    ~CharCodeToUnicode();
    // mapToUnicode for the codes the inline lookup leaves.
    int mapToUnicodeSlow(CharCode c, Unicode* u, int size);
    void parseCMap1(int (*getCharFunc)(void*), void* data, int nBits, int depth);
    void addMapping(CharCode code, char* uStr, int n, int offset);
    bool growTo(CharCode code);
    // Orders the long codes for the search, the last entry of each code kept.
    void sortLongCodes();
    int mapLongCode(CharCode c, Unicode* u, int size);

    GString* cMapName;
    GString* tag;
    Unicode* map;
    CharCode mapLen;
    CharCodeToUnicodeString* sMap;
    int sMapLen;
    int sMapSize;
    // Codes past the direct array's reach (three- and four-byte codes of a ToUnicode CMap),
    // sorted by code once a parse ends.
    std::vector<CharCodeToUnicodeString> longCodes;
    int refCnt;
    std::mutex mutex;
};

template <class F> void CharCodeToUnicode::forEachMapping(F&& f) {
    if (!map) {
        for (CharCode c = 0; c < mapLen; ++c) {
            Unicode u = (Unicode)c;
            f(c, &u, 1);
        }
        return;
    }
    // The first multi-value entry of each code, the one a search from the start finds.
    std::vector<std::pair<CharCode, int>> firsts;
    for (int i = 0; i < sMapLen; ++i) {
        if (sMap[i].c < mapLen) {
            firsts.emplace_back(sMap[i].c, i);
        }
    }
    std::sort(firsts.begin(), firsts.end());
    size_t next = 0;
    for (CharCode c = 0; c < mapLen; ++c) {
        while (next < firsts.size() && firsts[next].first < c) {
            ++next;
        }
        if (map[c]) {
            f(c, &map[c], 1);
        } else if (next < firsts.size() && firsts[next].first == c) {
            const CharCodeToUnicodeString& s = sMap[firsts[next].second];
            int n = s.len < 8 ? s.len : 8;
            if (n > 0) {
                f(c, s.u, n);
            }
        }
    }
    for (const CharCodeToUnicodeString& s : longCodes) {
        if (s.c >= mapLen) {
            f(s.c, s.u, s.len);
        }
    }
}

// Recently used file-based maps, most recent first. Not locked: the configuration calls it
// under its own mutex.
class CharCodeToUnicodeCache {
public:
    explicit CharCodeToUnicodeCache(int sizeA);
    ~CharCodeToUnicodeCache();
    CharCodeToUnicodeCache(const CharCodeToUnicodeCache&) = delete;
    CharCodeToUnicodeCache& operator=(const CharCodeToUnicodeCache&) = delete;

    // The map with that tag, moved to the front, with one reference for the caller; or null.
    CharCodeToUnicode* getCharCodeToUnicode(GString* tag);
    // Puts ctu at the front with a reference of the cache's own; the last entry is released.
    void add(CharCodeToUnicode* ctu);

private:
    CharCodeToUnicode** cache;
    int size;
};
