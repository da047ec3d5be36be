// A PDF dictionary: entries in file order (a repeated key is kept; lookups find the first),
// shared between Objects by a plain count.
#ifndef JX_PDF_DICT_H
#define JX_PDF_DICT_H

#include "foundation/jx_small_alloc.h"
#include "pdf/Object.h"

#include <cstddef>

class XRef;

// Keys of up to dictShortKeyLength bytes, most of what a document's dictionaries hold, sit in
// the entry itself: a heap copy of each cost an allocation and a release.
const int dictShortKeyLength = 7;

struct DictEntry {
    char* key; // owned, NUL-terminated, without '/'; null when the key is in shortKey
    Object val;
    char shortKey[dictShortKeyLength + 1];

    char* getKey() { return key ? key : shortKey; }
};

class Dict {
public:
    // Empty, count 1.
    Dict(XRef* xrefA);
    // Frees every key and value.
    ~Dict();

    Dict(const Dict&) = delete;
    Dict& operator=(const Dict&) = delete;

    // Made and dropped for every dictionary a page's contents hold: the small-block cache
    // serves them for less than the C allocator.
    static void* operator new(size_t size) { return jx_small_alloc(size); }
    static void operator delete(void* p, size_t size) { jx_small_free(p, size); }

    int incRef() { return ++holderCount; }
    int decRef() { return --holderCount; }

    int getLength() { return length; }
    // Takes over key (from copyString/gmalloc) and *val; no test for an existing key.
    void add(char* key, Object* val);
    // The same with a copy of the length bytes at key (no NUL among them), at most
    // dictShortKeyLength of them.
    void addShortKey(const char* key, size_t length, Object* val);
    // True when the first Type entry is the name dictType.
    bool is(const char* dictType);
    // The first entry for key resolved through the table; missing gives a null object.
    Object* lookup(const char* key, Object* obj, int depth = 0);
    // The same without resolving.
    Object* lookupNF(const char* key, Object* obj);
    // Out-of-range i gives null / a null object. A key stays where it is while the
    // dictionary lives and gets no more entries.
    char* getKey(int i);
    Object* getVal(int i, Object* obj);
    Object* getValNF(int i, Object* obj);
    // Value i itself, neither resolved nor copied, for reading while the dictionary is held
    // unchanged; null out of range.
    Object* peekValNF(int i) { return i >= 0 && i < length ? &entries[i].val : nullptr; }
    void setXRef(XRef* xrefA) { xref = xrefA; }

private:
    DictEntry* find(const char* key);
    // The next free entry, the storage grown when full.
    DictEntry* append();

    XRef* xref;
    DictEntry* entries;
    int capacity;
    int length;
    int holderCount;
};

#endif
