// A hash table keyed by GString, holding untyped pointers or ints. Values are never deleted;
// keys are deleted only when the table was made to own them.
#ifndef JX_PDF_GHASH_H
#define JX_PDF_GHASH_H

class GString;
struct GHashBucket;
struct GHashIter;

class GHash {
public:
    GHash(int ownsKeysA = 0);
    ~GHash();

    GHash(const GHash&) = delete;
    GHash& operator=(const GHash&) = delete;

    // Take the key over; no test for an equal key (the later entry is found first).
    void add(GString* key, void* val);
    void add(GString* key, int val);
    // Replace the value of an equal key (deleting the passed key when owned), else add.
    void replace(GString* key, void* val);
    void replace(GString* key, int val);
    // null / 0 when absent.
    void* lookup(GString* key);
    int lookupInt(GString* key);
    void* lookup(const char* key);
    int lookupInt(const char* key);
    // Unlink the first equal entry; null / 0 when absent.
    void* remove(GString* key);
    int removeInt(GString* key);
    void* remove(const char* key);
    int removeInt(const char* key);
    int getLength() { return length; }

    void startIter(GHashIter** iter);
    // false at the end, which also deletes the state and nulls *iter.
    bool getNext(GHashIter** iter, GString** key, void** val);
    bool getNext(GHashIter** iter, GString** key, int* val);
    void killIter(GHashIter** iter);

private:
    void expand();
    // A new entry for the key, its value still to be set.
    GHashBucket* newBucket(GString* key);
    // The entry of an equal key (the passed key deleted when owned), else a new one.
    GHashBucket* bucketFor(GString* key);
    // Takes the first equal entry out of the table, its key deleted when owned; the caller
    // deletes the entry. Null when absent.
    template <typename K> GHashBucket* unlinkEntry(K key);
    GHashBucket* find(GString* key, int* h);
    GHashBucket* find(const char* key, int* h);
    unsigned int hash(GString* key);
    unsigned int hash(const char* key);

    bool ownsKeys;
    int bucketCount;
    int length;
    GHashBucket** buckets;
};

#endif
