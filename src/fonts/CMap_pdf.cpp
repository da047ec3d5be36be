/*
 * Turns CMap text into a tree of 256-entry arrays, one level per code byte, and walks that tree to
 * decode string bytes into CIDs. The parse overloads pick the source (a file, a built-in Identity,
 * a stream or an Encoding object), and parse2 reads the tokens, with addCIDs filling the tree and
 * copyVector merging in a CMap named by usecmap. Parsing can therefore re-enter itself, directly
 * or through CMapCache, and a per-thread depth count bounds that. Each CMap handed out carries one
 * reference, which the receiver gives back with decRefCnt.
 */
#include "fonts/CMap_pdf.h"

#include "pdf/Stream.h"
#include "fonts/GlobalParams.h"
#include "fonts/PSTokenizer.h"
#include "fonts/internal/CMapBlock.h"
#include "fonts/internal/RefCount.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// usecmap chains in real CMaps are two or three deep; this stops a CMap that uses itself,
// directly or through others, long before the stack is at risk.
const int maxCMapNesting = 16;
// The largest predefined CMaps need about 1,200 arrays of 256 entries; a hostile stream could
// otherwise make each 20-byte entry cost three 4 KB arrays.
const int maxCMapVectors = 8192;
// Nested parses run on the call stack of one thread, so a count per thread measures the depth
// without locking.
thread_local int cMapNesting = 0;

// The destructor lowers the count on every return path, early ones included.
struct NestingGuard {
    NestingGuard() { ++cMapNesting; }
    ~NestingGuard() { --cMapNesting; }
};

// This and getCharFromStream share one signature so that parse2 can read from either source; the
// data pointer passed along must be of the type the function casts to.
int getCharFromFile(void* data) {
    return fgetc(static_cast<FILE*>(data));
}

int getCharFromStream(void* data) {
    return static_cast<Stream*>(data)->getChar();
}

CMapVectorEntry* newVector() {
    CMapVectorEntry* vec = static_cast<CMapVectorEntry*>(gmallocn(256, sizeof(CMapVectorEntry)));
    for (int i = 0; i < 256; ++i) {
        vec[i].isVector = 0;
        // vector and cid share storage, so the whole pointer is cleared first and cid is written
        // last, leaving a leaf with CID 0.
        vec[i].vector = nullptr;
        vec[i].cid = 0;
    }
    return vec;
}

// The value of a "<hex>" token of 1 to 4 bytes (2 to 8 digits, even); false otherwise.
bool parseHexCode(const char* tok, int n, unsigned int* code) {
    // n counts the angle brackets too: <8140> has n = 6 and four digits.
    if (n < 4 || (n & 1) || tok[0] != '<' || tok[n - 1] != '>' || n - 2 > 8) {
        return false;
    }
    unsigned int v = 0;
    for (int i = 1; i < n - 1; ++i) {
        char c = tok[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        v = (v << 4) | static_cast<unsigned int>(d);
    }
    *code = v;
    return true;
}

// A token that does not start with a number gives 0, the CID of unmapped codes.
CID decimal(const char* tok) {
    return static_cast<CID>(strtoul(tok, nullptr, 10));
}

} // namespace

//------------------------------------------------------------------------

bool CMap_pdf::isSafeName(GString* name) {
    if (!name || name->getLength() == 0) {
        return false;
    }
    const char* s = name->getCString();
    int n = name->getLength();
    // strlen stops at the first NUL while getLength counts all bytes, so a difference reveals an
    // embedded NUL, at which C file functions would cut the name short.
    if (static_cast<int>(strlen(s)) != n) {
        return false;
    }
    if (!strcmp(s, ".") || !strcmp(s, "..")) {
        return false;
    }
    return !strchr(s, '/') && !strchr(s, '\\');
}

CMap_pdf* CMap_pdf::parse(CMapCache* cache, GString* collectionA, GString* cMapNameA) {
    NestingGuard guard;
    if (cMapNesting > maxCMapNesting) {
        error(catSyntaxError, -1, "CMap_pdf '{0:t}' is nested too deeply", cMapNameA);
        return nullptr;
    }
    FILE* f = globalParams ? globalParams->findCMapFile(collectionA, cMapNameA) : nullptr;
    if (!f) {
        // Reached when no file was found, so a file of that name takes precedence over the
        // built-in Identity CMaps.
        if (!cMapNameA->cmp("Identity") || !cMapNameA->cmp("Identity-H")) {
            return new CMap_pdf(collectionA->copy(), cMapNameA->copy(), 0);
        }
        if (!cMapNameA->cmp("Identity-V")) {
            return new CMap_pdf(collectionA->copy(), cMapNameA->copy(), 1);
        }
        error(catSyntaxError, -1, "Couldn't find '{0:t}' CMap_pdf file for '{1:t}' collection",
              cMapNameA, collectionA);
        return nullptr;
    }
    CMap_pdf* cMap = new CMap_pdf(collectionA->copy(), cMapNameA->copy());
    cMap->parse2(cache, &getCharFromFile, f);
    fclose(f);
    return cMap;
}

CMap_pdf* CMap_pdf::parse(CMapCache* cache, GString* collectionA, Stream* str) {
    NestingGuard guard;
    CMap_pdf* cMap = new CMap_pdf(collectionA->copy(), nullptr);
    // A stream can name itself as its UseCMap, which leads back here through useCMap. The
    // innermost call returns its still empty CMap, and the outer ones carry on with that.
    if (cMapNesting > maxCMapNesting) {
        error(catSyntaxError, -1, "Embedded CMap_pdf is nested too deeply");
        return cMap;
    }
    Object obj1;
    Dict* dict = str->getDict();
    // The used CMap is merged before the stream's own text is read, so that the stream's entries
    // overwrite the inherited ones.
    if (dict && !dict->lookup("UseCMap", &obj1, 0)->isNull()) {
        cMap->useCMap(cache, &obj1);
    }
    obj1.free();
    str->reset();
    cMap->parse2(cache, &getCharFromStream, str);
    str->close();
    return cMap;
}

CMap_pdf* CMap_pdf::parse(CMapCache* cache, GString* collectionA, Object* obj) {
    CMap_pdf* cMap;
    if (obj->isName()) {
        GString* cMapNameA = new GString(obj->getName());
        cMap = globalParams ? globalParams->getCMap(collectionA, cMapNameA) : nullptr;
        if (!cMap) {
            error(catSyntaxError, -1, "Unknown CMap_pdf '{0:t}' for character collection '{1:t}'",
                  cMapNameA, collectionA);
        }
        delete cMapNameA;
    } else if (obj->isStream()) {
        // With a null cache, a usecmap inside the stream is looked up through globalParams.
        cMap = CMap_pdf::parse(nullptr, collectionA, obj->getStream());
    } else {
        error(catSyntaxError, -1, "Invalid Encoding in Type 0 font");
        return nullptr;
    }
    (void)cache;
    return cMap;
}

// Takes ownership of both strings, which is why the callers pass copies. The first reference
// belongs to the creator, and the root array already counts towards nVectors.
CMap_pdf::CMap_pdf(GString* collectionA, GString* cMapNameA)
    : collection(collectionA), cMapName(cMapNameA), isIdent(0), wMode(0), vector(newVector()),
      refCnt(1), nVectors(1) {}

// An Identity CMap has no tree: the null vector sends getCID to its two-byte branch.
CMap_pdf::CMap_pdf(GString* collectionA, GString* cMapNameA, int wModeA)
    : collection(collectionA), cMapName(cMapNameA), isIdent(1), wMode(wModeA), vector(nullptr),
      refCnt(1), nVectors(0) {}

CMap_pdf::~CMap_pdf() {
    delete collection;
    delete cMapName;
    if (vector) {
        freeCMapVector(vector);
    }
}

bool CMap_pdf::allowNewVector() {
    if (nVectors >= maxCMapVectors) {
        // The count itself remembers that the error went out: at 8192 it is reported and the count
        // becomes 8193, so later refusals are silent.
        if (nVectors++ == maxCMapVectors) {
            error(catSyntaxError, -1, "Too many codes in CMap_pdf; the rest are ignored");
        }
        return false;
    }
    ++nVectors;
    return true;
}

// The recursion is at most four arrays deep, because parseHexCode accepts codes of up to four
// bytes.
void CMap_pdf::freeCMapVector(CMapVectorEntry* vec) {
    for (int i = 0; i < 256; ++i) {
        if (vec[i].isVector) {
            freeCMapVector(vec[i].vector);
        }
    }
    gfree(vec);
}

// Slides a window of two tokens over the text, tok1 being the one before tok2. Operators such as
// usecmap are recognised in tok2, with their operand in tok1, while /WMode is recognised in tok1,
// with its value in tok2. After a construct is consumed, tok1 is loaded afresh so that the window
// restarts behind it.
void CMap_pdf::parse2(CMapCache* cache, int (*getCharFunc)(void*), void* data) {
    PSTokenizer pst(getCharFunc, data);
    char tok1[256], tok2[256], tok3[256];
    int n1, n2, n3;
    char* const toks[] = {tok1, tok2, tok3};
    int* const lens[] = {&n1, &n2, &n3};

    pst.getToken(tok1, sizeof(tok1), &n1);
    while (pst.getToken(tok2, sizeof(tok2), &n2)) {
        if (!strcmp(tok2, "usecmap")) {
            if (tok1[0] == '/') {
                useCMap(cache, tok1 + 1);
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else if (!strcmp(tok2, "/CMapName")) {
            if (pst.getToken(tok1, sizeof(tok1), &n1) && n1 > 0) {
                // The name given in the text replaces the one passed to parse, and match compares
                // with it from then on.
                delete cMapName;
                cMapName = new GString(tok1 + 1);
            }
        } else if (!strcmp(tok1, "/WMode")) {
            wMode = atoi(tok2);
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else if (!strcmp(tok2, "begincidchar")) {
            int entry;
            while ((entry = readCMapBlockEntry(pst, "endcidchar", 2, toks, lens)) > 0) {
                unsigned int code;
                if (!parseHexCode(tok1, n1, &code)) {
                    error(catSyntaxError, -1, "Illegal entry in cidchar block in CMap_pdf");
                    continue;
                }
                // The byte count is kept apart from the value because <20> and <0020> are both 32
                // but lie at different depths of the tree. For <8140> it is (6 - 2) / 2 = 2.
                unsigned int nBytes = static_cast<unsigned int>(n1 - 2) / 2;
                addCIDs(code, code, nBytes, decimal(tok2));
            }
            if (entry < 0) {
                error(catSyntaxError, -1, "Illegal entry in cidchar block in CMap_pdf");
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else if (!strcmp(tok2, "begincidrange")) {
            int entry;
            while ((entry = readCMapBlockEntry(pst, "endcidrange", 3, toks, lens)) > 0) {
                unsigned int start, end;
                // Both ends must have the same length, since a range fills leaves at one depth;
                // other entries are skipped.
                if (n1 == n2 && parseHexCode(tok1, n1, &start) && parseHexCode(tok2, n2, &end)) {
                    unsigned int nBytes = static_cast<unsigned int>(n1 - 2) / 2;
                    addCIDs(start, end, nBytes, decimal(tok3));
                }
            }
            if (entry < 0) {
                error(catSyntaxError, -1, "Illegal entry in cidrange block in CMap_pdf");
            }
            pst.getToken(tok1, sizeof(tok1), &n1);
        } else {
            // Nothing matched, so the window moves on by one token. Both buffers have the same
            // size, so the copy fits.
            strcpy(tok1, tok2);
            n1 = n2;
        }
    }
}

void CMap_pdf::useCMap(CMapCache* cache, const char* useName) {
    GString* useNameStr = new GString(useName);
    CMap_pdf* subCMap;
    // While a cache is being filled it is asked directly, since the configuration calls it with
    // its mutex already held.
    if (cache) {
        subCMap = cache->getCMap(collection, useNameStr);
    } else {
        subCMap = globalParams ? globalParams->getCMap(collection, useNameStr) : nullptr;
    }
    delete useNameStr;
    if (subCMap) {
        applyUsed(subCMap);
    }
}

void CMap_pdf::useCMap(CMapCache* cache, Object* obj) {
    (void)cache;
    CMap_pdf* subCMap;
    if (obj->isName()) {
        GString* useNameStr = new GString(obj->getName());
        subCMap = globalParams ? globalParams->getCMap(collection, useNameStr) : nullptr;
        if (!subCMap) {
            error(catSyntaxError, -1, "Unknown CMap_pdf '{0:t}' for character collection '{1:t}'",
                  useNameStr, collection);
        }
        delete useNameStr;
    } else if (obj->isStream()) {
        subCMap = CMap_pdf::parse(nullptr, collection, obj->getStream());
    } else {
        error(catSyntaxError, -1, "Invalid Encoding in Type 0 font");
        return;
    }
    if (subCMap) {
        applyUsed(subCMap);
    }
}

// Consumes the caller's reference to subCMap. The entries are copied rather than shared, so a
// cached CMap is not changed by later additions to this one, and it can be released at once.
void CMap_pdf::applyUsed(CMap_pdf* subCMap) {
    isIdent = subCMap->isIdent;
    if (subCMap->vector) {
        copyVector(vector, subCMap->vector);
    }
    subCMap->decRefCnt();
}

// Lays src over dest. Where src goes deeper, a leaf in dest becomes an array and loses its CID;
// where dest goes deeper, its array is kept and the collision is reported.
void CMap_pdf::copyVector(CMapVectorEntry* dest, CMapVectorEntry* src) {
    for (int i = 0; i < 256; ++i) {
        if (src[i].isVector) {
            if (!dest[i].isVector) {
                // Only this branch is dropped at the limit; the remaining leaves need no new array
                // and are still copied.
                if (!allowNewVector()) {
                    continue;
                }
                dest[i].isVector = 1;
                dest[i].vector = newVector();
            }
            copyVector(dest[i].vector, src[i].vector);
        } else if (dest[i].isVector) {
            error(catSyntaxError, -1, "Collision in usecmap");
        } else {
            dest[i].cid = src[i].cid;
        }
    }
}

// The upper bytes of start choose the path, and the last bytes of start and end bound the leaves
// to fill. For 0x8140 to 0x817E with first CID 633, the walk enters the array under 0x81 and sets
// 0x40 to 633, on up to 0x7E at 633 + 62 = 695. A last byte of end below that of start fills
// nothing.
void CMap_pdf::addCIDs(unsigned int start, unsigned int end, unsigned int nBytes, CID firstCID) {
    CMapVectorEntry* vec = vector;
    // Runs once for each byte but the last, highest first, so a one-byte code stays in the root
    // array.
    for (int i = static_cast<int>(nBytes) - 1; i >= 1; --i) {
        unsigned int byte = (start >> (8 * i)) & 0xff;
        if (!vec[byte].isVector) {
            if (!allowNewVector()) {
                return;
            }
            vec[byte].isVector = 1;
            vec[byte].vector = newVector();
        }
        vec = vec[byte].vector;
    }
    CID cid = firstCID;
    for (unsigned int byte = start & 0xff; byte <= (end & 0xff); ++byte) {
        // An array here means that longer codes begin with this byte, so it must not be
        // overwritten. The CID still advances, which keeps the following codes on their own
        // values.
        if (vec[byte].isVector) {
            error(catSyntaxError, -1, "Invalid CID ({0:x} - {1:x} [{2:d} bytes]) in CMap_pdf",
                  start, end, static_cast<int>(nBytes));
        } else {
            vec[byte].cid = cid;
        }
        ++cid;
    }
}

void CMap_pdf::incRefCnt() {
    retainRef(mutex, refCnt);
}

// The object may be gone on return, so a caller must not touch it after giving up its reference.
void CMap_pdf::decRefCnt() {
    if (releaseRef(mutex, refCnt)) {
        delete this;
    }
}

bool CMap_pdf::match(GString* collectionA, GString* cMapNameA) {
    return cMapName && !collection->cmp(collectionA) && !cMapName->cmp(cMapNameA);
}

// Follows one array per byte until it meets a leaf, so the tree alone decides how long a code is.
// A leaf that was never filled also ends the code, with CID 0 and the bytes read so far.
CID CMap_pdf::getCID(char* s, int len, unsigned int* c, int* nUsed) {
    if (vector && len > 0) {
        CMapVectorEntry* vec = vector;
        unsigned int code = 0;
        int n = 0;
        while (vec && n < len) {
            unsigned int byte = static_cast<unsigned char>(s[n++]);
            code = (code << 8) + byte;
            if (!vec[byte].isVector) {
                *c = code;
                *nUsed = n;
                return vec[byte].cid;
            }
            vec = vec[byte].vector;
        }
    }
    // Reached without a tree, or when the string ends in the middle of a code. Identity takes two
    // bytes, high byte first: 01 02 gives CID 258. Otherwise one byte is consumed if there is one,
    // so that a loop over the string still advances.
    if (isIdent && len >= 2) {
        unsigned int cid =
            (static_cast<unsigned char>(s[0]) << 8) | static_cast<unsigned char>(s[1]);
        *c = cid;
        *nUsed = 2;
        return cid;
    }
    *c = len > 0 ? static_cast<unsigned char>(s[0]) : 0;
    *nUsed = len > 0 ? 1 : 0;
    return 0;
}

//------------------------------------------------------------------------

CMapCache::CMapCache() {
    for (int i = 0; i < cMapCacheSize; ++i) {
        cache[i] = nullptr;
    }
}

CMapCache::~CMapCache() {
    for (int i = 0; i < cMapCacheSize; ++i) {
        if (cache[i]) {
            // Only the cache's own reference is dropped; a CMap that someone else still holds
            // lives on.
            cache[i]->decRefCnt();
        }
    }
}

CMap_pdf* CMapCache::getCMap(GString* collection, GString* cMapName) {
    if (cache[0] && cache[0]->match(collection, cMapName)) {
        cache[0]->incRefCnt();
        return cache[0];
    }
    for (int i = 1; i < cMapCacheSize; ++i) {
        if (cache[i] && cache[i]->match(collection, cMapName)) {
            CMap_pdf* cmap = cache[i];
            // Moves the entries ahead of the hit down by one, over its old slot. A hit on C in A B
            // C D leaves C A B D.
            for (int j = i; j >= 1; --j) {
                cache[j] = cache[j - 1];
            }
            cache[0] = cmap;
            cmap->incRefCnt();
            return cmap;
        }
    }
    // A usecmap in the file can call this function again and reorder the slots, so none is read or
    // changed until parse returns. A failed parse is not remembered, and the next request searches
    // again.
    CMap_pdf* cmap = CMap_pdf::parse(this, collection, cMapName);
    if (!cmap) {
        return nullptr;
    }
    if (cache[cMapCacheSize - 1]) {
        cache[cMapCacheSize - 1]->decRefCnt();
    }
    for (int j = cMapCacheSize - 1; j >= 1; --j) {
        cache[j] = cache[j - 1];
    }
    cache[0] = cmap;
    // The reference from parse stays with the cache; this one is the caller's.
    cmap->incRefCnt();
    return cmap;
}
