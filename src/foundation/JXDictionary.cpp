/*
 * Maps keys to objects in a plain array of pairs, searched one by one. Each stored pair holds a
 * retain on its key and its value, given back on replacement, removal or destruction.
 * setObjectForKey searches before it stores, but add appends at once, so a key can occur twice;
 * lookups run from the end and find the later entry. The char const* overloads wrap the text in a
 * TemporaryKey and call the JXString versions.
 */
#include "foundation/JXDictionary.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/jx_alloc.h"

namespace {

// key must not be null; findFromEnd and removeObjectForKey check that before they call.
bool keysMatch(JXString* stored, JXString* key) {
    return key->isEqual(stored) || stored->compareString(key) == 0;
}

// A key wrapped for the duration of one call; the text is taken literally, never as a format.
struct TemporaryKey {
    JXString* string;
    explicit TemporaryKey(char const* text) : string(new JXString(-1L, text)) {}
    // Gives up this holder's reference only; a key that was stored lives on through the
    // dictionary's own retain. A copied holder would release twice, hence the deleted copies
    // below.
    ~TemporaryKey() { string->release(true); }
    TemporaryKey(TemporaryKey const&) = delete;
    TemporaryKey& operator=(TemporaryKey const&) = delete;
};

} // namespace

JXDictionary::JXDictionary() : entries(nullptr), capacity(0), count(0) {}

JXDictionary::JXDictionary(JXDictionary* source) : entries(nullptr), capacity(0), count(0) {
    if (source == nullptr || source->count == 0) {
        return;
    }
    entries = static_cast<JXDictionaryEntry*>(
        jxreallocn(nullptr, source->count, sizeof(JXDictionaryEntry)));
    capacity = source->count;
    // The keys and values are shared with source, not duplicated. The new table has no spare room,
    // so the next append grows it, for example from 3 entries to 6.
    for (int i = 0; i < source->count; i++) {
        entries[i].key = source->entries[i].key->retain();
        entries[i].value = source->entries[i].value->retain();
    }
    count = source->count;
}

JXDictionary::~JXDictionary() {
    // The fields are emptied first, so code set off by a release finds an empty dictionary and no
    // half-released entries.
    JXDictionaryEntry* old = entries;
    int n = count;
    entries = nullptr;
    capacity = 0;
    count = 0;
    for (int i = 0; i < n; i++) {
        old[i].key->release(true);
        old[i].value->release(true);
    }
    jxfree(old);
}

JXObject* JXDictionary::copy() {
    return new JXDictionary(this);
}

JXDictionary* JXDictionary::retain() {
    JXObject::retain();
    return this;
}

const char* JXDictionary::idClassName() {
    return "P12JXDictionary";
}

const char* JXDictionary::className() {
    return "JXDictionary";
}

const char* JXDictionary::descriptionN(int) {
    return idClassName();
}

int JXDictionary::findFromEnd(JXString* key) {
    if (key == nullptr) {
        return -1;
    }
    for (int i = count - 1; i >= 0; i--) {
        if (keysMatch(entries[i].key, key)) {
            return i;
        }
    }
    return -1;
}

// Does not look for an existing entry. Neither argument may be null, as both are retained here;
// the callers check.
void JXDictionary::append(JXString* key, JXObject* value) {
    if (count == capacity) {
        int newCapacity = capacity == 0 ? 8 : count * 2;
        entries = static_cast<JXDictionaryEntry*>(
            jxreallocn(entries, newCapacity, sizeof(JXDictionaryEntry)));
        capacity = newCapacity;
    }
    entries[count].key = key->retain();
    entries[count].value = value->retain();
    count++;
}

void JXDictionary::setObjectForKey(JXObject* value, JXString* key) {
    if (key == nullptr) {
        return;
    }
    if (value == nullptr) {
        removeObjectForKey(key);
        return;
    }
    int i = findFromEnd(key);
    if (i < 0) {
        append(key, value);
        return;
    }
    // Retain the new pair before releasing the old one: they may be the same objects.
    JXString* oldKey = entries[i].key;
    JXObject* oldValue = entries[i].value;
    entries[i].key = key->retain();
    entries[i].value = value->retain();
    oldKey->release(true);
    oldValue->release(true);
}

void JXDictionary::setObjectForKey(JXObject* value, char const* key) {
    TemporaryKey k(key);
    setObjectForKey(value, k.string);
}

void JXDictionary::setObjectForKey(char const* value, char const* key) {
    TemporaryKey k(key);
    JXString* v = new JXString(-1L, value);
    setObjectForKey(v, k.string);
    // The dictionary has made its own retain by now, so this drops only the creating reference.
    v->release(true);
}

JXObject* JXDictionary::objectForKey(JXString* key) {
    int i = findFromEnd(key);
    // Handed out without a further retain: a caller that needs the value after its entry is
    // replaced or removed must retain it.
    return i < 0 ? nullptr : entries[i].value;
}

JXObject* JXDictionary::objectForKey(char const* key) {
    TemporaryKey k(key);
    return objectForKey(k.string);
}

bool JXDictionary::hasKey(JXString* key) {
    return findFromEnd(key) >= 0;
}

bool JXDictionary::hasKey(char const* key) {
    TemporaryKey k(key);
    return hasKey(k.string);
}

void JXDictionary::removeObjectForKey(JXString* key) {
    if (key == nullptr) {
        return;
    }
    // Runs from the front and takes out one entry, so a key added twice is still present
    // afterwards.
    for (int i = 0; i < count; i++) {
        if (!keysMatch(entries[i].key, key)) {
            continue;
        }
        JXDictionaryEntry removed = entries[i];
        count--;
        if (i != count) {
            // Fills the gap with the last entry: removing B from A, B, C, D leaves A, D, C. Order
            // is lost, and a loop over positions must look at the same position again after a
            // removal.
            entries[i] = entries[count];
        }
        // Released once the table is consistent; the key argument may be the stored key.
        removed.key->release(true);
        removed.value->release(true);
        return;
    }
}

void JXDictionary::removeObjectForKey(char const* key) {
    TemporaryKey k(key);
    removeObjectForKey(k.string);
}

// The keys come in position order, and one added twice is listed twice.
JXArray* JXDictionary::allKeys() {
    JXArray* array = new JXArray(count);
    for (int i = 0; i < count; i++) {
        array->addObject(entries[i].key);
    }
    array->autorelease();
    return array;
}

JXArray* JXDictionary::allValues() {
    JXArray* array = new JXArray(count);
    for (int i = 0; i < count; i++) {
        array->addObject(entries[i].value);
    }
    array->autorelease();
    return array;
}

JXString* JXDictionary::key(int position) {
    return position >= 0 && position < count ? entries[position].key : nullptr;
}

JXObject* JXDictionary::value(int position) {
    return position >= 0 && position < count ? entries[position].value : nullptr;
}

int JXDictionary::add(JXString* key, JXObject* value) {
    if (key != nullptr && value != nullptr) {
        append(key, value);
    }
    // Gives the number of entries, also when a null argument meant that nothing was added.
    return count;
}

int JXDictionary::add(char const* key, JXObject* value) {
    TemporaryKey k(key);
    return add(k.string, value);
}
