/*
 * Implements a chained hash table whose entries are found by the bytes of their key. Adding and
 * replacing go through newBucket, which grows the table once there are as many entries as chains;
 * lookups and removals start with find, which also reports the chain. Values sit in a union
 * without a type mark, so a key stored with a pointer must be read back as a pointer and one
 * stored with an int as an int. An iterator refers to live entries, so the table must stay
 * unchanged while one is in use.
 */
#include "pdf/GHash.h"

#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstring>
#include <memory>

struct GHashBucket {
    GString* key;
    union {
        void* p;
        int i;
    } val;
    GHashBucket* next;
};

struct GHashIter {
    int h;
    GHashBucket* p;
};

GHash::GHash(int ownsKeysA) {
    ownsKeys = ownsKeysA != 0;
    bucketCount = 7;
    length = 0;
    buckets = (GHashBucket**)gmallocn(bucketCount, sizeof(GHashBucket*));
    for (int h = 0; h < bucketCount; ++h) {
        buckets[h] = nullptr;
    }
}

GHash::~GHash() {
    for (int h = 0; h < bucketCount; ++h) {
        while (buckets[h]) {
            GHashBucket* p = buckets[h];
            buckets[h] = p->next;
            if (ownsKeys) {
                delete p->key;
            }
            delete p;
        }
    }
    gfree(buckets);
}

GHashBucket* GHash::newBucket(GString* key) {
    // Growing comes before hashing because the chain number depends on bucketCount. With the
    // initial 7 chains, the eighth entry triggers the growth.
    if (length >= bucketCount) {
        expand();
    }
    GHashBucket* p = new GHashBucket;
    p->key = key;
    unsigned int h = hash(key);
    p->next = buckets[h];
    buckets[h] = p;
    ++length;
    return p;
}

GHashBucket* GHash::bucketFor(GString* key) {
    int h;
    GHashBucket* p = find(key, &h);
    if (!p) {
        return newBucket(key);
    }
    // The entry keeps the equal key it already has, so the passed one is surplus. Without
    // ownership it stays with the caller.
    if (ownsKeys) {
        delete key;
    }
    return p;
}

void GHash::add(GString* key, void* val) {
    newBucket(key)->val.p = val;
}

void GHash::add(GString* key, int val) {
    newBucket(key)->val.i = val;
}

void GHash::replace(GString* key, void* val) {
    bucketFor(key)->val.p = val;
}

void GHash::replace(GString* key, int val) {
    bucketFor(key)->val.i = val;
}

void* GHash::lookup(GString* key) {
    int h;
    GHashBucket* p = find(key, &h);
    return p ? p->val.p : nullptr;
}

int GHash::lookupInt(GString* key) {
    int h;
    GHashBucket* p = find(key, &h);
    return p ? p->val.i : 0;
}

void* GHash::lookup(const char* key) {
    int h;
    GHashBucket* p = find(key, &h);
    return p ? p->val.p : nullptr;
}

int GHash::lookupInt(const char* key) {
    int h;
    GHashBucket* p = find(key, &h);
    return p ? p->val.i : 0;
}

// K is either key type, GString* or const char*. The entry comes back with its value intact but
// its key nulled.
template <typename K> GHashBucket* GHash::unlinkEntry(K key) {
    int h;
    if (!find(key, &h)) {
        return nullptr;
    }
    GHashBucket** q = &buckets[h];
    // Walking by the address of each link lets the head and a middle entry be unlinked in the same
    // way.
    while (*q && (*q)->key->cmp(key)) {
        q = &(*q)->next;
    }
    GHashBucket* p = *q;
    if (!p) {
        return nullptr;
    }
    *q = p->next;
    if (ownsKeys) {
        delete p->key;
    }
    p->key = nullptr;
    --length;
    return p;
}

void* GHash::remove(GString* key) {
    // The unique_ptr frees the entry on return, after its value has been read out.
    std::unique_ptr<GHashBucket> p(unlinkEntry(key));
    return p ? p->val.p : nullptr;
}

int GHash::removeInt(GString* key) {
    std::unique_ptr<GHashBucket> p(unlinkEntry(key));
    return p ? p->val.i : 0;
}

void* GHash::remove(const char* key) {
    std::unique_ptr<GHashBucket> p(unlinkEntry(key));
    return p ? p->val.p : nullptr;
}

int GHash::removeInt(const char* key) {
    std::unique_ptr<GHashBucket> p(unlinkEntry(key));
    return p ? p->val.i : 0;
}

void GHash::startIter(GHashIter** iter) {
    *iter = new GHashIter;
    (*iter)->h = -1;
    (*iter)->p = nullptr;
}

bool GHash::getNext(GHashIter** iter, GString** key, void** val) {
    if (!*iter) {
        return false;
    }
    // A null p means the current chain is used up, or that iteration has not begun; h starts at
    // -1, so the first step below enters chain 0.
    if ((*iter)->p) {
        (*iter)->p = (*iter)->p->next;
    }
    while (!(*iter)->p) {
        if (++(*iter)->h == bucketCount) {
            delete *iter;
            *iter = nullptr;
            return false;
        }
        (*iter)->p = buckets[(*iter)->h];
    }
    *key = (*iter)->p->key;
    *val = (*iter)->p->val.p;
    return true;
}

bool GHash::getNext(GHashIter** iter, GString** key, int* val) {
    void* dummy;
    // The iterator still stands on the entry just delivered, so its value can be read again as an
    // int.
    if (!getNext(iter, key, &dummy)) {
        return false;
    }
    *val = (*iter)->p->val.i;
    return true;
}

void GHash::killIter(GHashIter** iter) {
    delete *iter;
    *iter = nullptr;
}

void GHash::expand() {
    int oldBucketCount = bucketCount;
    GHashBucket** oldBuckets = buckets;
    if (bucketCount > 0x3ffffffe) {
        throw GMemException();
    }
    // Sizes run 7, 15, 31 and so on; the test above keeps the result within an int.
    int newCount = 2 * bucketCount + 1;
    GHashBucket** newBuckets = (GHashBucket**)gmallocn(newCount, sizeof(GHashBucket*));
    for (int h = 0; h < newCount; ++h) {
        newBuckets[h] = nullptr;
    }
    // The members change only after the new array is ready, and before the loop, because hash
    // reduces by the new bucketCount.
    buckets = newBuckets;
    bucketCount = newCount;
    for (int i = 0; i < oldBucketCount; ++i) {
        while (oldBuckets[i]) {
            GHashBucket* p = oldBuckets[i];
            oldBuckets[i] = p->next;
            unsigned int h = hash(p->key);
            p->next = buckets[h];
            buckets[h] = p;
        }
    }
    gfree(oldBuckets);
}

// The first entry of the chain whose key equals the searched one.
template <typename K> static GHashBucket* findInChain(GHashBucket* p, K key) {
    for (; p; p = p->next) {
        if (!p->key->cmp(key)) {
            return p;
        }
    }
    return nullptr;
}

GHashBucket* GHash::find(GString* key, int* h) {
    *h = (int)hash(key);
    return findInChain(buckets[*h], key);
}

GHashBucket* GHash::find(const char* key, int* h) {
    *h = (int)hash(key);
    return findInChain(buckets[*h], key);
}

unsigned int GHash::hash(GString* key) {
    unsigned int h = 0;
    // Bytes are taken as unsigned so that those above 127 hash alike in both overloads, which must
    // agree for a key to be found either way. For "AB" this is 17 * 65 + 66 = 1171, chain 2 of 7.
    const unsigned char* p = (const unsigned char*)key->getCString();
    for (int i = 0; i < key->getLength(); ++i) {
        h = 17 * h + p[i];
    }
    return h % (unsigned int)bucketCount;
}

unsigned int GHash::hash(const char* key) {
    unsigned int h = 0;
    for (const unsigned char* p = (const unsigned char*)key; *p; ++p) {
        h = 17 * h + *p;
    }
    return h % (unsigned int)bucketCount;
}
