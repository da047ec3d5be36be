// Maps a Unicode value to the bytes of one output encoding: resident range tables (Latin1,
// ASCII7, Symbol, ZapfDingbats), functions (UTF-8, UCS-2), or tables read from unicodeMap
// files. Reference-counted; read without locking once built.
#ifndef JX_FONTS_UNICODEMAP_H
#define JX_FONTS_UNICODEMAP_H

#include <mutex>

class GString;

typedef unsigned int Unicode;

enum UnicodeMapKind { unicodeMapUser = 0, unicodeMapResident = 1, unicodeMapFunc = 2 };

typedef int (*UnicodeMapFunc)(Unicode u, char* buf, int bufSize);

struct UnicodeMapRange {
    Unicode start, end;  // range of Unicode values
    unsigned int code;   // output code of start
    unsigned int nBytes; // output bytes, 1 to 4
};

struct UnicodeMapExtEntry {
    Unicode u;
    char code[16];
    int nBytes;
};

class UnicodeMap {
public:
    // Reads the unicodeMap file the configuration names for encodingNameA; null when there is
    // none.
    static UnicodeMap* parse(GString* encodingNameA);

    // Kind 0, empty; takes the name.
    explicit UnicodeMap(GString* encodingNameA);
    // Kind 1 over a constant table (not copied, not owned).
    UnicodeMap(const char* encodingNameA, int unicodeOutA, const UnicodeMapRange* rangesA,
               int lenA);
    // Kind 2.
    UnicodeMap(const char* encodingNameA, int unicodeOutA, UnicodeMapFunc funcA);
    ~UnicodeMap();

    UnicodeMap(const UnicodeMap&) = delete;
    UnicodeMap& operator=(const UnicodeMap&) = delete;

    void incRefCnt();
    void decRefCnt();

    GString* getEncodingName() { return encodingName; }
    bool isUnicode() { return unicodeOut != 0; }
    bool match(GString* encodingNameA);

    // Writes u's bytes into buf and returns their number; 0 when u has no mapping or buf is
    // too small.
    int mapUnicode(Unicode u, char* buf, int bufSize);

private:
    GString* encodingName;
    UnicodeMapKind kind;
    int unicodeOut;
    const UnicodeMapRange* ranges; // owned when kind is unicodeMapUser
    UnicodeMapFunc func;
    int len;
    UnicodeMapExtEntry* eMaps;
    int eMapsLen;
    int refCnt;
    std::mutex mutex;
};

// The four most recently used file-read maps, most recent first. Not locked: the
// configuration calls it under its Unicode-map-cache mutex.
class UnicodeMapCache {
public:
    static const int unicodeMapCacheSize = 4;
    UnicodeMapCache();
    ~UnicodeMapCache();
    UnicodeMapCache(const UnicodeMapCache&) = delete;
    UnicodeMapCache& operator=(const UnicodeMapCache&) = delete;
    // One reference for the caller; null when the map cannot be read.
    UnicodeMap* getUnicodeMap(GString* encodingName);

private:
    UnicodeMap* cache[unicodeMapCacheSize];
};

int mapUTF8(Unicode u, char* buf, int bufSize);
int mapUCS2(Unicode u, char* buf, int bufSize);

// The resident tables.
extern const UnicodeMapRange latin1UnicodeMapRanges[];
extern const int latin1UnicodeMapLen;
extern const UnicodeMapRange ascii7UnicodeMapRanges[];
extern const int ascii7UnicodeMapLen;
extern const UnicodeMapRange symbolUnicodeMapRanges[];
extern const int symbolUnicodeMapLen;
extern const UnicodeMapRange zapfDingbatsUnicodeMapRanges[];
extern const int zapfDingbatsUnicodeMapLen;

#endif
