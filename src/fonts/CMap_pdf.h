// CID CMaps: predefined ones read by name from the configured CMap folders, the two Identity
// CMaps, and CMaps embedded in a PDF. Reference-counted; once parse returns, a CMap is only
// read, so any thread may decode through it.
#ifndef JX_FONTS_CMAP_PDF_H
#define JX_FONTS_CMAP_PDF_H

#include <mutex>

class GString;
class Object;
class Stream;
class CMapCache;

typedef unsigned int CID;

// One entry of a 256-entry array indexed by a code byte: a further array for the next byte,
// or a CID (0: not mapped).
struct CMapVectorEntry {
    int isVector;
    union {
        CMapVectorEntry* vector;
        CID cid;
    };
};

class CMap_pdf {
public:
    // A named CMap, from a file of a CMap folder or built in (Identity, Identity-H,
    // Identity-V); null when neither exists or the name could leave its folder. cache is the
    // cache being filled (usecmap lookups go straight to it), or null.
    static CMap_pdf* parse(CMapCache* cache, GString* collectionA, GString* cMapNameA);
    // An embedded CMap stream; always a new CMap (every code CID 0 when nothing is usable).
    static CMap_pdf* parse(CMapCache* cache, GString* collectionA, Stream* str);
    // A composite font's Encoding: a name through the configuration's cache, or a stream.
    // Null, reported, for anything else or an unknown name.
    static CMap_pdf* parse(CMapCache* cache, GString* collectionA, Object* obj);

    CMap_pdf(const CMap_pdf&) = delete;
    CMap_pdf& operator=(const CMap_pdf&) = delete;

    void incRefCnt();
    // Deletes the CMap when the last reference goes.
    void decRefCnt();

    GString* getCollection() { return collection; }
    // May be null (an embedded CMap without /CMapName).
    GString* getCMapName() { return cMapName; }
    int getWMode() { return wMode; }
    bool isIdentity() { return isIdent != 0; }
    bool match(GString* collectionA, GString* cMapNameA);

    // The CID of the next character of s (len bytes left); its code and byte count go to *c
    // and *nUsed. Unmapped codes give CID 0.
    CID getCID(char* s, int len, unsigned int* c, int* nUsed);

    // True when name can be joined to a folder without leaving it: no '/', '\\' or NUL, and
    // not "." or "..". Names from a PDF are checked with this before any path is built.
    static bool isSafeName(GString* name);

private:
    CMap_pdf(GString* collectionA, GString* cMapNameA);
    CMap_pdf(GString* collectionA, GString* cMapNameA, int wModeA);
    ~CMap_pdf();

    void parse2(CMapCache* cache, int (*getCharFunc)(void*), void* data);
    void useCMap(CMapCache* cache, const char* useName);
    void useCMap(CMapCache* cache, Object* obj);
    void applyUsed(CMap_pdf* subCMap);
    void copyVector(CMapVectorEntry* dest, CMapVectorEntry* src);
    void addCIDs(unsigned int start, unsigned int end, unsigned int nBytes, CID firstCID);
    void freeCMapVector(CMapVectorEntry* vec);
    // False, reported once, when the CMap already holds as many arrays as any real one needs.
    bool allowNewVector();

    GString* collection;
    GString* cMapName;
    int isIdent;
    int wMode;
    CMapVectorEntry* vector;
    int refCnt;
    std::mutex mutex;
    int nVectors; // arrays of 256 entries in the tree
};

// The four most recently used named CMaps, most recent first. Not locked: the configuration
// calls it under its CMap-cache mutex.
class CMapCache {
public:
    static const int cMapCacheSize = 4;

    CMapCache();
    ~CMapCache();

    CMapCache(const CMapCache&) = delete;
    CMapCache& operator=(const CMapCache&) = delete;

    // A CMap with one reference for the caller, parsing it on a miss; null when not found.
    CMap_pdf* getCMap(GString* collection, GString* cMapName);

private:
    CMap_pdf* cache[cMapCacheSize];
};

#endif
