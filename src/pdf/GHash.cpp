#include "pdf/GHash.h"

#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <cstring>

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

void GHash::add(GString* key, void* val) {
    if (length >= bucketCount) {
        expand();
    }
    GHashBucket* p = new GHashBucket;
    p->key = key;
    p->val.p = val;
    unsigned int h = hash(key);
    p->next = buckets[h];
    buckets[h] = p;
    ++length;
}

void GHash::add(GString* key, int val) {
    if (length >= bucketCount) {
        expand();
    }
    GHashBucket* p = new GHashBucket;
    p->key = key;
    p->val.i = val;
    unsigned int h = hash(key);
    p->next = buckets[h];
    buckets[h] = p;
    ++length;
}

void GHash::replace(GString* key, void* val) {
    int h;
    GHashBucket* p = find(key, &h);
    if (p) {
        p->val.p = val;
        if (ownsKeys) {
            delete key;
        }
    } else {
        add(key, val);
    }
}

void GHash::replace(GString* key, int val) {
    int h;
    GHashBucket* p = find(key, &h);
    if (p) {
        p->val.i = val;
        if (ownsKeys) {
            delete key;
        }
    } else {
        add(key, val);
    }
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

// Unlinks the first entry of bucket h whose key equals the searched one.
template <typename K> static GHashBucket* unlink(GHashBucket** buckets, int h, K key) {
    GHashBucket** q = &buckets[h];
    while (*q && (*q)->key->cmp(key)) {
        q = &(*q)->next;
    }
    GHashBucket* p = *q;
    if (p) {
        *q = p->next;
    }
    return p;
}

void* GHash::remove(GString* key) {
    int h;
    if (!find(key, &h)) {
        return nullptr;
    }
    GHashBucket* p = unlink(buckets, h, key);
    void* val = p->val.p;
    if (ownsKeys) {
        delete p->key;
    }
    delete p;
    --length;
    return val;
}

int GHash::removeInt(GString* key) {
    int h;
    if (!find(key, &h)) {
        return 0;
    }
    GHashBucket* p = unlink(buckets, h, key);
    int val = p->val.i;
    if (ownsKeys) {
        delete p->key;
    }
    delete p;
    --length;
    return val;
}

void* GHash::remove(const char* key) {
    int h;
    if (!find(key, &h)) {
        return nullptr;
    }
    GHashBucket* p = unlink(buckets, h, key);
    void* val = p->val.p;
    if (ownsKeys) {
        delete p->key;
    }
    delete p;
    --length;
    return val;
}

int GHash::removeInt(const char* key) {
    int h;
    if (!find(key, &h)) {
        return 0;
    }
    GHashBucket* p = unlink(buckets, h, key);
    int val = p->val.i;
    if (ownsKeys) {
        delete p->key;
    }
    delete p;
    --length;
    return val;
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
    int newCount = 2 * bucketCount + 1;
    GHashBucket** newBuckets = (GHashBucket**)gmallocn(newCount, sizeof(GHashBucket*));
    for (int h = 0; h < newCount; ++h) {
        newBuckets[h] = nullptr;
    }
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

GHashBucket* GHash::find(GString* key, int* h) {
    *h = (int)hash(key);
    for (GHashBucket* p = buckets[*h]; p; p = p->next) {
        if (!p->key->cmp(key)) {
            return p;
        }
    }
    return nullptr;
}

GHashBucket* GHash::find(const char* key, int* h) {
    *h = (int)hash(key);
    for (GHashBucket* p = buckets[*h]; p; p = p->next) {
        if (!p->key->cmp(key)) {
            return p;
        }
    }
    return nullptr;
}

unsigned int GHash::hash(GString* key) {
    unsigned int h = 0;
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
