/*
 * Exercises a list of raw pointers and a hash table with string keys, each through a run of calls
 * in which later expectations depend on the state left by earlier ones, so the steps cannot be
 * reordered freely. List items are small integers cast to pointers. Table keys are real strings,
 * and the constructor argument decides whether the table deletes them.
 */
#include "pdf/GHash.h"
#include "pdf/GList.h"
#include "pdf/GString.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>

// These pointers are only compared, never dereferenced, so a list that freed or followed its items
// would fail here.
static void* P(intptr_t i) {
    return reinterpret_cast<void*>(i);
}

TEST(GList, GrowInsertDeleteAndRanges) {
    GList list;
    for (int i = 1; i <= 9; ++i) {
        list.append(P(i));
    }
    list.insert(-5, P(100));
    list.insert(99, P(200)); // past the end: appended
    ASSERT_EQ(list.getLength(), 11);
    EXPECT_EQ(list.get(0), P(100));
    EXPECT_EQ(list.get(10), P(200));
    EXPECT_EQ(list.del(0), P(100));
    EXPECT_EQ(list.del(9), P(200));
    while (list.getLength() > 4) {
        list.del(list.getLength() - 1);
    }
    EXPECT_EQ(list.get(3), P(4));
    // Unchecked indexes of the original are range-checked here.
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.get(4), nullptr);
    EXPECT_EQ(list.del(7), nullptr);
    // Index 9 is past the four items, so put changes nothing: 1, 2, 3, 4 then reverses to 4, 3, 2,
    // 1.
    list.put(9, P(1));
    list.reverse();
    EXPECT_EQ(list.get(0), P(4));
    GList* copy = list.copy();
    list.del(0);
    EXPECT_EQ(copy->getLength(), 4);
    EXPECT_EQ(copy->get(0), P(4));
    GList other;
    other.append(P(7));
    copy->append(&other);
    EXPECT_EQ(copy->get(4), P(7));
    // As with qsort, the comparator gets the addresses of two slots and reads through them to
    // reach the items. 4, 3, 2, 1, 7 becomes 1, 2, 3, 4, 7.
    copy->sort([](const void* a, const void* b) {
        intptr_t x = *(intptr_t const*)a, y = *(intptr_t const*)b;
        return x < y ? -1 : x > y;
    });
    EXPECT_EQ(copy->get(0), P(1));
    EXPECT_EQ(copy->get(4), P(7));
    delete copy;
}

TEST(GHash, DuplicatesLookupRemoveAndGrowth) {
    GHash h(1);
    h.add(new GString("k"), 1);
    h.add(new GString("k"), 2);
    EXPECT_EQ(h.lookupInt("k"), 2); // the later entry is found first
    EXPECT_EQ(h.removeInt("k"), 2);
    EXPECT_EQ(h.lookupInt("k"), 1);
    EXPECT_EQ(h.lookupInt("absent"), 0);
    EXPECT_EQ(h.lookup("absent"), nullptr);
    // Growth rehashes everything; all keys stay reachable.
    for (int i = 0; i < 40; ++i) {
        // Values start at 10, so none can be mistaken for the 0 that a missing key yields.
        h.add(GString::format("key{0:d}", i), i + 10);
    }
    EXPECT_EQ(h.getLength(), 41);
    for (int i = 0; i < 40; ++i) {
        GString* k = GString::format("key{0:d}", i);
        EXPECT_EQ(h.lookupInt(k), i + 10);
        delete k;
    }
    GString key("key5");
    h.replace(new GString("key5"), 99);
    EXPECT_EQ(h.lookupInt(&key), 99);
    EXPECT_EQ(h.getLength(), 41);

    GHashIter* iter;
    GString* k;
    int v;
    std::set<std::string> seen;
    h.startIter(&iter);
    while (h.getNext(&iter, &k, &v)) {
        seen.insert(k->getCString());
    }
    // Running to the end clears the iterator, and a further getNext just returns false. A walk
    // given up early is ended with killIter instead.
    EXPECT_EQ(iter, nullptr);
    EXPECT_EQ(seen.size(), 41u);
    EXPECT_FALSE(h.getNext(&iter, &k, &v));
    h.startIter(&iter);
    h.killIter(&iter);
    EXPECT_EQ(iter, nullptr);
}

TEST(GHash, PointerValuesAndUnownedKeys) {
    GString a("a"), b("b");
    int x = 1, y = 2;
    {
        GHash h(0);
        h.add(&a, &x);
        h.add(&b, &y);
        EXPECT_EQ(h.lookup("a"), &x);
        EXPECT_EQ(h.remove(&b), &y);
        EXPECT_EQ(h.remove("b"), nullptr);
    } // the table must not delete the stack keys
    EXPECT_STREQ(a.getCString(), "a");
}
