// Text keys mapped to objects in a small linear table that keeps insertion order. Lookups
// scan from the newest entry down; a removal moves the last entry into the freed place.
// A dictionary is used by one thread at a time.
#ifndef JX_FOUNDATION_JXDICTIONARY_H
#define JX_FOUNDATION_JXDICTIONARY_H

#include "foundation/JXObject.h"

class JXArray;
class JXString;

class JXDictionary : public JXObject {
public:
    struct JXDictionaryEntry {
        JXString* key;
        JXObject* value;
    };

    // Key and value of each entry are retained once by the dictionary; values are never null.
    JXDictionaryEntry* entries;
    int capacity;
    int count;

    JXDictionary();
    // The same key and value objects in the same order, each retained again.
    explicit JXDictionary(JXDictionary* source);
    ~JXDictionary() override;

    JXObject* copy() override;
    JXDictionary* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // Value first, then key. A null value removes the key; an existing key keeps its position
    // and takes the new key object and value. A null key does nothing.
    void setObjectForKey(JXObject* value, JXString* key);
    // The key text is taken literally.
    void setObjectForKey(JXObject* value, char const* key);
    // Stores a new JXString of the value text under the key text.
    void setObjectForKey(char const* value, char const* key);
    // Not retained for the caller; null when no key matches.
    JXObject* objectForKey(JXString* key);
    JXObject* objectForKey(char const* key);
    bool hasKey(JXString* key);
    bool hasKey(char const* key);
    void removeObjectForKey(JXString* key);
    void removeObjectForKey(char const* key);
    // New autoreleased arrays in entry order.
    JXArray* allKeys();
    JXArray* allValues();
    // Null for a position outside 0 .. count-1.
    JXString* key(int position);
    JXObject* value(int position);
    // Append without looking for an existing key; returns the new count. Null arguments add
    // nothing.
    int add(JXString* key, JXObject* value);
    int add(char const* key, JXObject* value);

private:
    int findFromEnd(JXString* key);
    void append(JXString* key, JXObject* value);
};

#endif
