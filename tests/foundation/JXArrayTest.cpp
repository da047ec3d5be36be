#include "foundation/JXArray.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts destructions so a test sees exactly which releases an array makes.
class Probe : public JXObject {
public:
    explicit Probe(int* deaths, int key = 0) : key(key), deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }
    Probe* retain() override {
        JXObject::retain();
        return this;
    }
    int key;
    int* deaths() const { return deaths_; }

private:
    int* deaths_;
};

// Each test runs inside its own pool and must leave no JX object alive.
class JXArrayTest : public jx_test::PooledTest {};

std::string keys(JXArray* array) {
    std::string out;
    for (long i = 0; i < array->count; i++) {
        out += std::to_string(static_cast<Probe*>(array->objectAtIndex(static_cast<int>(i)))->key);
    }
    return out;
}

TEST_F(JXArrayTest, GrowsByDoublingAndShrinksByHalves) {
    int deaths = 0;
    JXArray* array = new JXArray();
    EXPECT_EQ(array->capacity, 8);
    for (int i = 0; i < 9; i++) {
        Probe* p = new Probe(&deaths, i);
        array->addObject(p);
        p->release(true);
    }
    EXPECT_EQ(array->count, 9);
    EXPECT_EQ(array->capacity, 16);

    // Removals without the shrink flag keep the capacity; each shrink step halves it at most
    // once, and only while at least half of the slots are free.
    for (int i = 0; i < 4; i++) {
        array->removeObjectAtIndex(array->count - 1, false);
    }
    EXPECT_EQ(array->count, 5);
    EXPECT_EQ(array->capacity, 16);
    array->removeObjectAtIndex(0, true); // 16 - 4 >= 8: one step to 8
    EXPECT_EQ(array->capacity, 8);
    array->removeLastObject(); // 3 left of 8: 8 - 3 >= 4, to 4
    EXPECT_EQ(array->count, 3);
    EXPECT_EQ(array->capacity, 4);
    array->removeLastObject(); // 2 left of 4: 4 - 2 >= 2, to 2
    EXPECT_EQ(array->capacity, 2);
    EXPECT_EQ(deaths, 7);

    EXPECT_TRUE(array->removeAllObjects());
    EXPECT_EQ(array->capacity, 8);
    EXPECT_FALSE(array->removeAllObjects());
    EXPECT_TRUE(array->removeLastObject()); // also when empty
    EXPECT_EQ(deaths, 9);
    array->release(true);
}

TEST_F(JXArrayTest, ShrinkStepFollowsTheRemovedCount) {
    int deaths = 0;
    JXArray* array = new JXArray();
    for (int i = 0; i < 5; i++) {
        Probe* p = new Probe(&deaths, i);
        array->addObject(p);
        p->release(true);
    }
    array->removeLastObject();
    EXPECT_EQ(array->count, 4);
    EXPECT_EQ(array->capacity, 4);
    array->removeLastObject(); // 4 - 3 < 2: unchanged
    EXPECT_EQ(array->count, 3);
    EXPECT_EQ(array->capacity, 4);
    array->release(true);
    EXPECT_EQ(deaths, 5);
}

// Short arrays keep their slots in the array object; the elements must come through every
// move out of it and back, in order, and none may be released on the way.
TEST_F(JXArrayTest, ElementsKeepTheirOrderAsSlotsMoveOutOfTheObjectAndBack) {
    int deaths = 0;
    JXArray* array = new JXArray(3);
    std::string expected;
    for (int i = 0; i < 20; i++) {
        Probe* p = new Probe(&deaths, i % 10);
        array->addObject(p);
        p->release(true);
        expected += std::to_string(i % 10);
        ASSERT_EQ(keys(array), expected) << "after adding " << i;
    }
    while (array->count > 2) {
        array->removeObjectAtIndex(array->count - 1, true);
        expected.pop_back();
        ASSERT_EQ(keys(array), expected);
    }
    EXPECT_EQ(array->capacity, 2);
    for (int i = 0; i < 10; i++) {
        Probe* p = new Probe(&deaths, i);
        array->insertObjectAtIndex(1, p);
        p->release(true);
        expected.insert(1, std::to_string(i));
    }
    EXPECT_EQ(keys(array), expected);
    JXArray* copy = new JXArray(array);
    EXPECT_EQ(keys(copy), expected);
    EXPECT_EQ(deaths, 18);
    copy->release(true);
    array->release(true);
    EXPECT_EQ(deaths, 30);
}

// An element whose destructor adds to the array being emptied: what it adds stays, and
// every element that was there is released once, even where the fresh slots are the old ones.
class Refiller : public Probe {
public:
    Refiller(int* deaths, JXArray* target) : Probe(deaths), target_(target) {}
    ~Refiller() override {
        Probe* p = new Probe(deaths(), 7);
        target_->addObject(p);
        p->release(true);
    }

private:
    JXArray* target_;
};

TEST_F(JXArrayTest, RemoveAllObjectsKeepsWhatADestructorAdds) {
    for (int n : {3, 12}) {
        int deaths = 0;
        JXArray* array = new JXArray();
        for (int i = 0; i < n; i++) {
            Probe* p = new Refiller(&deaths, array);
            array->addObject(p);
            p->release(true);
        }
        EXPECT_TRUE(array->removeAllObjects());
        EXPECT_EQ(deaths, n);
        EXPECT_EQ(array->count, n);
        EXPECT_EQ(keys(array), std::string(static_cast<size_t>(n), '7'));
        array->release(true);
        EXPECT_EQ(deaths, 2 * n);
    }
}

TEST_F(JXArrayTest, IndexesOutsideTheArrayNeverReachMemory) {
    int deaths = 0;
    JXArray* array = new JXArray();
    EXPECT_EQ(array->objectAtIndex(0), nullptr);
    EXPECT_EQ(array->firstObject(), nullptr);
    EXPECT_EQ(array->lastObject(), nullptr);
    Probe* p = new Probe(&deaths);
    array->addObject(p);
    JXString* text = new JXString(-1L, "x");
    array->addObject(text);
    text->release(true);

    for (int index : {-1, 2, 1000000, -2147483647 - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(array->objectAtIndex(index), nullptr);
        EXPECT_FALSE(array->removeObjectAtIndex(index));
        testing::internal::CaptureStderr();
        EXPECT_EQ((*array)[index], nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "JXArray: Outof range\n");
    }
    EXPECT_EQ((*array)[0], p);
    // Two-level access: element 1 is a string, not an array.
    EXPECT_EQ(array->objectAtIndex(1, 0), nullptr);
    JXArray* inner = JXArray::NewArrayWithObjects(p, nullptr, nullptr);
    array->addObject(inner);
    inner->release(true);
    EXPECT_EQ(array->objectAtIndex(2, 0), p);
    EXPECT_EQ(array->objectAtIndex(2, 1), nullptr);
    EXPECT_EQ(array->objectAtIndex(3, 0), nullptr);
    EXPECT_EQ(array->count, 3);
    p->release(true);
    array->release(true);
    EXPECT_EQ(deaths, 1);
}

TEST_F(JXArrayTest, InsertRemoveAndSubarray) {
    int deaths = 0;
    Probe* p[5];
    for (int i = 0; i < 5; i++) {
        p[i] = new Probe(&deaths, i);
    }
    JXArray* array = new JXArray();
    array->addObject(p[1]);
    array->addObject(p[2]);
    array->insertObjectAtIndex(-5, p[0]);
    array->insertObjectAtIndex(99, p[3]); // above the count: appended
    array->insertObjectAtIndex(2, p[4]);
    EXPECT_EQ(keys(array), "01423");

    struct {
        int64_t location, length;
        const char* expected;
    } ranges[] = {
        {-2, 4, "01"}, {1, 3, "142"},       {3, 100, "23"}, {0, 0, ""},
        {2, -1, ""},   {4, INT64_MAX, "3"}, {7, 2, ""},
    };
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    for (auto const& r : ranges) {
        SCOPED_TRACE(r.location);
        EXPECT_EQ(keys(array->subarrayWithRange(_JXRange{r.location, r.length})), r.expected);
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();

    array->reverseOrder();
    EXPECT_EQ(keys(array), "32410");

    // Each object of the other array removes its first identical element; this array may
    // be the other array itself.
    array->addObject(p[4]);
    JXArray* other = JXArray::NewArrayWithObjects(p[4], p[0], nullptr);
    EXPECT_TRUE(array->removeObjectsInArray(other));
    EXPECT_EQ(keys(array), "3214");
    EXPECT_FALSE(array->removeObjectsInArray(nullptr));
    other->removeAllObjects();
    EXPECT_FALSE(array->removeObjectsInArray(other));
    other->release(true);
    EXPECT_TRUE(array->removeObjectsInArray(array));
    EXPECT_EQ(array->count, 0);

    for (Probe* q : p) {
        q->release(true);
    }
    array->release(true);
    EXPECT_EQ(deaths, 5);
}

// An object named c times in the other array takes its first c slots here, whatever the
// order of either array; the rest keep their order and references.
TEST_F(JXArrayTest, RemoveObjectsInArrayCountsRepeats) {
    int deaths = 0;
    Probe* p[4];
    for (int i = 0; i < 4; i++) {
        p[i] = new Probe(&deaths, i);
    }
    struct {
        const char* here;
        const char* other;
        const char* expected;
    } cases[] = {
        {"0120312", "21", "00312"},     {"0120312", "2222", "01031"}, {"000", "00", "0"},
        {"0123", "3210", ""},           {"01", "2233", "01"},         {"3012", "1", "302"},
        {"101010101", "1110", "00101"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.here);
        JXArray* array = new JXArray();
        JXArray* other = new JXArray();
        for (const char* k = c.here; *k; k++) {
            array->addObject(p[*k - '0']);
        }
        for (const char* k = c.other; *k; k++) {
            other->addObject(p[*k - '0']);
        }
        EXPECT_TRUE(array->removeObjectsInArray(other));
        EXPECT_EQ(keys(array), c.expected);
        array->release(true);
        other->release(true);
        for (Probe* q : p) {
            EXPECT_EQ(q->retainCount(), 1);
        }
    }
    for (Probe* q : p) {
        q->release(true);
    }
    EXPECT_EQ(deaths, 4);
}

// Long arrays with many repeats give the same result as removing each named object's first
// occurrence one at a time, and leave every reference count as that would.
TEST_F(JXArrayTest, RemoveObjectsInArrayMatchesOneAtATimeOnLongArrays) {
    int deaths = 0;
    std::vector<Probe*> p;
    for (int i = 0; i < 300; i++) {
        p.push_back(new Probe(&deaths, i));
    }
    std::mt19937 random(7);
    for (int round = 0; round < 3; round++) {
        JXArray* array = new JXArray();
        JXArray* expected = new JXArray();
        JXArray* other = new JXArray();
        for (int i = 0; i < 2000; i++) {
            Probe* q = p[random() % (round == 2 ? 20 : 300)];
            array->addObject(q);
            expected->addObject(q);
        }
        for (int i = 0; i < 700; i++) {
            other->addObject(p[random() % 300]);
        }
        for (long i = 0; i < other->count; i++) {
            int at = expected->indexOfObject(other->objectAtIndex(static_cast<int>(i)));
            if (at >= 0) {
                expected->removeObjectAtIndex(at);
            }
        }
        EXPECT_TRUE(array->removeObjectsInArray(other));
        ASSERT_EQ(array->count, expected->count);
        for (long i = 0; i < array->count; i++) {
            ASSERT_EQ(array->objectAtIndex(static_cast<int>(i)),
                      expected->objectAtIndex(static_cast<int>(i)))
                << "round " << round << " slot " << i;
        }
        expected->release(true);
        other->release(true);
        // Only this array holds references beyond the probes' own now.
        std::vector<int> held(p.size(), 1);
        for (long i = 0; i < array->count; i++) {
            held[static_cast<Probe*>(array->objectAtIndex(static_cast<int>(i)))->key]++;
        }
        for (size_t k = 0; k < p.size(); k++) {
            EXPECT_EQ(p[k]->retainCount(), held[k]) << k;
        }
        array->release(true);
    }
    for (Probe* q : p) {
        q->release(true);
    }
    EXPECT_EQ(deaths, 300);
}

// Flagged slots leave in one pass: the kept ones close up in order, each dropped one is
// released exactly once (also when it is stored twice), and no flag drops nothing.
TEST_F(JXArrayTest, RemoveFlaggedIndexesKeepsOrderAndReleasesOnce) {
    struct Case {
        std::vector<int> keys; // -1 repeats the object stored just before
        std::vector<char> drop;
        std::string left;
        int deaths;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4}, {0, 1, 0, 1, 1}, "02", 3},
        {{0, 1, 2}, {0, 0, 0}, "012", 0},
        {{0, 1, 2}, {1, 1, 1}, "", 3},
        {{5, -1, 6}, {1, 0, 0}, "56", 0},
        {{5, -1, 6}, {1, 1, 0}, "6", 1},
    };
    for (const Case& c : cases) {
        int deaths = 0;
        JXArray* array = new JXArray(2);
        for (int key : c.keys) {
            if (key < 0) {
                array->addObject(array->lastObject());
                continue;
            }
            Probe* p = new Probe(&deaths, key);
            array->addObject(p);
            p->release(true);
        }
        long drops = 0;
        for (char d : c.drop)
            drops += d != 0;
        EXPECT_EQ(array->removeObjectsAtFlaggedIndexes(c.drop.data()), drops);
        EXPECT_EQ(keys(array), c.left);
        EXPECT_EQ(deaths, c.deaths);
        array->release(true);
        EXPECT_EQ(deaths, static_cast<int>(c.keys.size()) -
                              static_cast<int>(std::count(c.keys.begin(), c.keys.end(), -1)));
    }
    JXArray* empty = new JXArray();
    EXPECT_EQ(empty->removeObjectsAtFlaggedIndexes(nullptr), 0);
    empty->release(true);
}

TEST_F(JXArrayTest, RemoveObjectTakesEveryOccurrence) {
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    JXArray* array = new JXArray();
    for (int i = 0; i < 3; i++) {
        array->addObject(p);
    }
    EXPECT_EQ(p->retainCount(), 4);
    array->removeObject(p, false, false);
    EXPECT_EQ(array->count, 0);
    EXPECT_EQ(p->retainCount(), 1);

    // The array holding the last reference: the object must survive the search until the
    // last occurrence is gone, and then die exactly once.
    array->addObject(p);
    array->addObject(p);
    p->release(true);
    array->removeObject(array->objectAtIndex(0), false, true);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(array->count, 0);
    array->release(true);
}

TEST_F(JXArrayTest, SearchByIdentityThenByValue) {
    JXArray* array = new JXArray();
    array->addObject(3.0);
    array->addObject("alpha");
    array->addObject("");         // ignored
    array->addObject("beta", 2L); // "be"
    array->addObject(static_cast<JXObject*>(nullptr));
    EXPECT_EQ(array->count, 3);

    JXString* alpha = new JXString(-1L, "alpha");
    JXString* be = new JXString(-1L, "be");
    JXNumber* three = new JXNumber(3);
    JXNumber* four = new JXNumber(4.0);
    struct {
        JXObject* object;
        int byIdentity;
        int byValue;
    } cases[] = {
        {alpha, -1, 1}, {be, -1, 2},       {three, -1, 0}, // an int 3 matches a stored double 3.0
        {four, -1, -1}, {nullptr, -1, -1}, {array->objectAtIndex(1), 1, 1},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(array->indexOfObject(c.object, false), c.byIdentity);
        EXPECT_EQ(array->indexOfObject(c.object, true), c.byValue);
        EXPECT_EQ(array->containObject(c.object, true), c.byValue >= 0);
    }
    // A string never matches a number by value, nor the other way round.
    JXString* three_text = new JXString(-1L, "3");
    EXPECT_EQ(array->indexOfObject(three_text, true), -1);

    array->removeObject(alpha, true, false);
    EXPECT_EQ(array->count, 2);
    for (JXObject* o :
         {static_cast<JXObject*>(alpha), static_cast<JXObject*>(be), static_cast<JXObject*>(three),
          static_cast<JXObject*>(four), static_cast<JXObject*>(three_text)}) {
        o->release(true);
    }
    array->release(true);
}

TEST_F(JXArrayTest, CopiesShareElementsAndSelfAppendIsBounded) {
    int deaths = 0;
    JXArray* array = new JXArray(3);
    EXPECT_EQ(array->capacity, 3);
    for (int i = 0; i < 3; i++) {
        Probe* p = new Probe(&deaths, i);
        array->addObject(p);
        p->release(true);
    }
    JXArray* copy = new JXArray(array);
    JXArray* copy2 = static_cast<JXArray*>(array->copy());
    EXPECT_EQ(copy->capacity, 3);
    EXPECT_EQ(copy2->capacity, 8);
    EXPECT_EQ(array->objectAtIndex(0)->retainCount(), 3);

    array->addObjectsFromArray(array);
    EXPECT_EQ(keys(array), "012012");
    EXPECT_EQ(array->capacity, 6);

    JXArray* fromNull = new JXArray(static_cast<JXArray const*>(nullptr));
    EXPECT_EQ(fromNull->count, 0);
    EXPECT_EQ(fromNull->capacity, 8);
    for (JXArray* a : {array, copy, copy2, fromNull}) {
        a->release(true);
    }
    EXPECT_EQ(deaths, 3);
}

int byKey(void const* a, void const* b) {
    int x = (*static_cast<Probe* const*>(a))->key / 10;
    int y = (*static_cast<Probe* const*>(b))->key / 10;
    return (x > y) - (x < y);
}

TEST_F(JXArrayTest, SortKeepsEqualElementsInOrder) {
    int deaths = 0;
    // Keys compare by their tens only; the units record the original order.
    const int keysIn[] = {31, 10, 32, 11, 20, 33, 12, 21, 34, 13, 22, 35, 14, 23, 15, 24};
    JXArray* array = new JXArray();
    for (int k : keysIn) {
        Probe* p = new Probe(&deaths, k);
        array->addObject(p);
        p->release(true);
    }
    array->sortUsingComparator(byKey);
    const int expected[] = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 31, 32, 33, 34, 35};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(static_cast<Probe*>(array->objectAtIndex(i))->key, expected[i]);
    }
    array->release(true);
    EXPECT_EQ(deaths, 16);
}

TEST(JXSortComparatorTest, ComparePointedToValues) {
    int ints[] = {-2147483647 - 1, 5, 2147483647};
    EXPECT_LT(JXSortComparator_int(&ints[0], &ints[2]), 0); // no overflow on the extremes
    EXPECT_GT(JXSortComparator_int(&ints[2], &ints[0]), 0);
    double d[] = {1.5, 1.5};
    EXPECT_EQ(JXSortComparator_double(&d[0], &d[1]), 0);
    EXPECT_LT(JXSortComparator_string("abc", "abd"), 0);
}

} // namespace
