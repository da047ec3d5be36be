/*
 * Stores a PDF dictionary as a growing array of key and value entries, searched from front to
 * back. Both add methods take a slot from append, fill it and only then raise length, so the other
 * methods never see a half-filled entry. Lookups by name go through find, and a missing key or an
 * index out of range gives a null object instead of an error.
 */
#include "pdf/Dict.h"

#include "foundation/JXCopyShort.h"
#include "pdf/gmem.h"
#include "pdf/internal/ElementBlocks.h"

#include <cstring>

Dict::Dict(XRef* xrefA) : xref(xrefA), entries(nullptr), capacity(0), length(0), holderCount(1) {}

Dict::~Dict() {
    for (int i = 0; i < length; ++i) {
        // Keys handed to add are freed here, so they must be allocated to suit gfree and not be
        // freed by the caller.
        gfree(entries[i].key);
        entries[i].val.free();
    }
    releaseElementBlock(entries, capacity, (int)sizeof(DictEntry));
}

DictEntry* Dict::append() {
    if (length == capacity) {
        // Doubling a larger capacity would overflow an int. Otherwise it grows from 0 to 8, 16, 32
        // and so on.
        if (capacity > 0x3fffffff) {
            throw GMemException();
        }
        int newCapacity = capacity == 0 ? 8 : 2 * capacity;
        entries =
            (DictEntry*)growElementBlock(entries, capacity, newCapacity, (int)sizeof(DictEntry));
        capacity = newCapacity;
    }
    return &entries[length];
}

void Dict::add(char* key, Object* val) {
    DictEntry* e = append();
    e->key = key;
    e->val = *val;
    ++length;
}

void Dict::addShortKey(const char* key, size_t keyLength, Object* val) {
    DictEntry* e = append();
    e->key = nullptr;
    // The key text is stored inside the entry, so the caller must pass a keyLength that leaves
    // room for the terminator.
    JXCopyShort(e->shortKey, key, (int64_t)keyLength);
    e->shortKey[keyLength] = '\0';
    e->val = *val;
    ++length;
}

DictEntry* Dict::find(const char* key) {
    // Most keys differ from the one sought in their first byte: compared inline, only the
    // rest goes through strcmp.
    char first = key[0];
    // With duplicate keys the first one added wins. The returned pointer goes stale once append
    // moves the array.
    for (int i = 0; i < length; ++i) {
        const char* k = entries[i].getKey();
        if (k[0] == first && !strcmp(key, k)) {
            return &entries[i];
        }
    }
    return nullptr;
}

bool Dict::is(const char* dictType) {
    DictEntry* e = find("Type");
    return e && e->val.isName(dictType);
}

Object* Dict::lookup(const char* key, Object* obj, int depth) {
    DictEntry* e = find(key);
    return e ? e->val.fetch(xref, obj, depth) : obj->initNull();
}

Object* Dict::lookupNF(const char* key, Object* obj) {
    DictEntry* e = find(key);
    // Copies the stored value as it stands, while lookup passes it through fetch with xref.
    return e ? e->val.copy(obj) : obj->initNull();
}

char* Dict::getKey(int i) {
    return (i >= 0 && i < length) ? entries[i].getKey() : nullptr;
}

Object* Dict::getVal(int i, Object* obj) {
    if (i < 0 || i >= length) {
        return obj->initNull();
    }
    return entries[i].val.fetch(xref, obj);
}

Object* Dict::getValNF(int i, Object* obj) {
    if (i < 0 || i >= length) {
        return obj->initNull();
    }
    return entries[i].val.copy(obj);
}
