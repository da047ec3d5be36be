/*
 * Exercises the dictionary as an ordered list of key and value entries, together with the number
 * objects often stored in it. Entries keep insertion order until a removal, which fills the hole
 * with the last entry, so tests compare the joined keys to see positions. Reference counts show
 * who still holds a value after replacing, copying and releasing. The last test runs without the
 * fixture and checks number texts from two threads.
 */
#include "foundation/JXDictionary.h"

#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

namespace {

class JXDictionaryTest : public jx_test::PooledTest {};

std::string joinedKeys(JXDictionary* d) {
    std::string out;
    JXArray* keys = d->allKeys();
    for (long i = 0; i < keys->count; i++) {
        out += static_cast<JXString*>(keys->objectAtIndex(static_cast<int>(i)))->buffer;
    }
    return out;
}

// A missing key or null text becomes "(null)", because building a std::string from a null pointer
// is undefined and would hide the failed comparison.
std::string textFor(JXDictionary* d, char const* key) {
    JXString* s = static_cast<JXString*>(d->objectForKey(key));
    return s != nullptr && s->buffer != nullptr ? s->buffer : "(null)";
}

TEST_F(JXDictionaryTest, InsertionOrderReplacementAndRemoval) {
    JXDictionary* d = new JXDictionary();
    // A new dictionary has no room reserved, and lookups must cope with that.
    EXPECT_EQ(d->capacity, 0);
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    for (char const* k : {"a", "b", "c", "d"}) {
        d->setObjectForKey(k, k); // value text equals the key text
    }
    d->setObjectForKey("B", "b"); // replaced in place
    EXPECT_EQ(joinedKeys(d), "abcd");
    EXPECT_EQ(textFor(d, "b"), "B");
    EXPECT_EQ(d->count, 4);

    // A removal moves the last entry into the hole.
    d->removeObjectForKey("b");
    // "b" sat at index 1 of "abcd", so "d" moves there and gives "adc". Removing "c", now the last
    // entry, then moves nothing.
    EXPECT_EQ(joinedKeys(d), "adc");
    d->removeObjectForKey("c");
    EXPECT_EQ(joinedKeys(d), "ad");
    d->removeObjectForKey("zz");
    EXPECT_EQ(d->count, 2);

    // A null value removes the key.
    d->setObjectForKey(static_cast<JXObject*>(nullptr), "a");
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    EXPECT_FALSE(d->hasKey("a"));
    EXPECT_TRUE(d->hasKey("d"));
    // An index past the end or below zero gives null instead of reading outside the entries.
    EXPECT_EQ(d->key(5), nullptr);
    EXPECT_EQ(d->value(-1), nullptr);
    d->release(true);
}

TEST_F(JXDictionaryTest, CapacityGrowsFrom8ByDoubling) {
    JXDictionary* d = new JXDictionary();
    // Growth happens when an entry no longer fits: the ninth takes the capacity from 8 to 16, the
    // seventeenth to 32.
    const int expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    for (int i = 0; i < 17; i++) {
        std::string key = "k" + std::to_string(i);
        d->setObjectForKey("v", key.c_str());
        EXPECT_EQ(d->capacity, expected[i]) << "after entry " << i + 1;
    }
    d->release(true);
}

TEST_F(JXDictionaryTest, ValuesAreRetainedAndReleasedOnce) {
    JXDictionary* d = new JXDictionary();
    JXNumber* first = new JXNumber(1);
    JXNumber* second = new JXNumber(2);
    d->setObjectForKey(first, "n");
    d->setObjectForKey(second, "n");
    // Replacing drops the dictionary's reference to the old value, leaving the creator's one. The
    // new value has two, the creator's and the dictionary's.
    EXPECT_EQ(first->retainCount(), 1);
    EXPECT_EQ(second->retainCount(), 2);
    // The very object already stored under the key stays alive.
    d->setObjectForKey(second, "n");
    EXPECT_EQ(second->retainCount(), 2);
    EXPECT_EQ(d->objectForKey("n"), second);

    // Keys that hold '%' are literal text, never formats.
    d->setObjectForKey(first, "%s%n%d");
    EXPECT_EQ(d->objectForKey("%s%n%d"), first);

    JXDictionary* copy = static_cast<JXDictionary*>(d->copy());
    EXPECT_EQ(copy->count, 2);
    // The copy reserves just what it needs, 2 against the 8 of its source. It shares the value
    // objects and retains them, which raises the count of second to 3.
    EXPECT_EQ(copy->capacity, 2);
    EXPECT_EQ(second->retainCount(), 3);
    JXArray* values = copy->allValues();
    EXPECT_EQ(values->objectAtIndex(0), second);
    EXPECT_EQ(values->objectAtIndex(1), first);
    copy->release(true);
    d->release(true);
    // Before the two releases the count is 4: creator, dictionary, copy and array.
    EXPECT_EQ(first->retainCount(), 2); // still held by the autoreleased array
    first->release(true);
    second->release(true);
}

TEST_F(JXDictionaryTest, JXStringKeysMatchByIdentityOrBytes) {
    JXDictionary* d = new JXDictionary();
    JXString* key = new JXString(-1L, "name");
    JXString* same = new JXString(-1L, "name");
    JXNumber* n = new JXNumber(7);
    d->setObjectForKey(n, key);
    EXPECT_EQ(d->objectForKey(same), n);
    EXPECT_EQ(d->add(same, n), 2); // add never looks for an existing key
    EXPECT_EQ(d->objectForKey(key), n);
    // The entry of key at index 0 goes and the last entry takes its place, so the remaining key is
    // the very object same.
    d->removeObjectForKey(same); // the first match from the start
    EXPECT_EQ(d->count, 1);
    EXPECT_EQ(d->key(0), same);
    // The dictionary is released last, so it must hold its own references to same and n after the
    // test gives up the others.
    for (JXObject* o : {static_cast<JXObject*>(key), static_cast<JXObject*>(same),
                        static_cast<JXObject*>(n), static_cast<JXObject*>(d)}) {
        o->release(true);
    }
}

TEST_F(JXDictionaryTest, NumbersCompareAndPrintByKind) {
    struct {
        JXNumber* number;
        const char* text;
    } cases[] = {
        {new JXNumber(3), "3"},
        {new JXNumber(2.5f), "2.500000"},
        {new JXNumber(true), "1"},
        {new JXNumber(7L), "7.000000"},
        {new JXNumber(-0.25), "-0.250000"},
    };
    for (auto const& c : cases) {
        // Int and bool print as integers. A long prints with six decimals like the floating kinds,
        // so 7L gives "7.000000".
        EXPECT_STREQ(c.number->cString(), c.text);
    }
    JXNumber* two = new JXNumber(2);
    JXNumber* twoDouble = new JXNumber(2.0);
    // Equality goes by value across kinds: int 2 equals double 2.0.
    EXPECT_TRUE(two->isEqualToNumber(twoDouble));
    EXPECT_FALSE(two->isEqualToNumber(nullptr));
    // The sign is the reverse of strcmp's: a larger receiver gives -1. Sorting code that relies on
    // it must keep this order.
    EXPECT_EQ(cases[0].number->compareWithNumber(two), -1); // 3 > 2 gives -1
    EXPECT_EQ(two->compareWithNumber(cases[0].number), 1);
    EXPECT_EQ(two->compareWithNumber(twoDouble), 0);
    JXNumber* copy = static_cast<JXNumber*>(cases[1].number->copy());
    EXPECT_EQ(copy->kind, 3);
    EXPECT_EQ(copy->value, 2.5);
    // The smallest int has no positive counterpart, so it comes back unchanged instead of
    // overflowing.
    EXPECT_EQ(jx_abs_int(-2147483647 - 1), -2147483647 - 1);
    EXPECT_EQ(jx_abs_double(-1.5), 1.5);
    for (auto const& c : cases) {
        c.number->release(true);
    }
    for (JXNumber* n : {two, twoDouble, copy}) {
        n->release(true);
    }
}

TEST(JXNumberThreadTest, CStringIsPrivateToEachThread) {
    // Two threads print different numbers at once; neither sees the other's text.
    auto worker = [](int value, bool* ok) {
        JXNumber* n = new JXNumber(value);
        std::string expected = std::to_string(value);
        *ok = true;
        // Many rounds make it likely that the two threads overlap, which a shared buffer would
        // need to show the wrong text.
        for (int i = 0; i < 2000; i++) {
            if (expected != n->cString()) {
                *ok = false;
            }
        }
        n->release(true);
    };
    // Each flag is written by one thread and read after its join, so no lock is needed. The two
    // numbers differ in every digit, so even a mixed text would be noticed.
    bool ok1 = false, ok2 = false;
    std::thread t1(worker, 111111, &ok1);
    std::thread t2(worker, 222222, &ok2);
    t1.join();
    t2.join();
    EXPECT_TRUE(ok1);
    EXPECT_TRUE(ok2);
}

} // namespace
