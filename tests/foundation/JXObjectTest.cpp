#include "foundation/JXObject.h"
#include "foundation/JXArray.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Counts destructions so tests can see exactly when an object dies.
class Probe : public JXObject {
public:
    explicit Probe(int* deaths) : deaths_(deaths) {}
    ~Probe() override { ++*deaths_; }
    Probe* retain() override {
        JXObject::retain();
        return this;
    }

private:
    int* deaths_;
};

JXAutoReleasePoolManager* manager() {
    return JXAutoReleasePoolManager::SharedInstance();
}

// Every test starts and ends without pools on its thread and without live objects.
class JXObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        while (manager()->currentPool())
            manager()->endPool();
        live_ = JXObjectLiveCount();
    }
    void TearDown() override {
        while (manager()->currentPool())
            manager()->endPool();
        EXPECT_EQ(JXObjectLiveCount(), live_) << "a JX object was leaked";
    }
    int64_t live_ = 0;
};

TEST_F(JXObjectTest, CountingDestroysAtZero) {
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->retainCount(), 1);
    EXPECT_FALSE(p->pooled.load());
    p->retain();
    p->retain();
    p->release(true);
    p->release(true);
    EXPECT_EQ(deaths, 0);
    p->release(true);
    EXPECT_EQ(deaths, 1);

    // unretain never destroys; the next release does.
    Probe* q = new Probe(&deaths);
    q->unretain();
    EXPECT_EQ(q->retainCount(), 0);
    EXPECT_EQ(deaths, 1);
    q->release(true);
    EXPECT_EQ(deaths, 2);
}

TEST_F(JXObjectTest, PoolReleasesOncePerObject) {
    int deaths = 0;
    manager()->beginPool();
    Probe* p = new Probe(&deaths);
    p->autorelease();
    p->autorelease(); // same pool: still one release owed
    EXPECT_TRUE(p->pooled.load());
    EXPECT_EQ(p->retainCount(), 1);
    manager()->endPool();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(manager()->currentPool(), nullptr);
    manager()->endPool(); // no pool: nothing happens
}

TEST_F(JXObjectTest, NestedPoolsReleaseAtTheirOwnEnd) {
    int deaths = 0;
    manager()->beginPool();
    Probe* outer = new Probe(&deaths);
    outer->autorelease();
    manager()->beginPool();
    Probe* inner = new Probe(&deaths);
    inner->autorelease();
    manager()->endPool();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(outer->retainCount(), 1);
    manager()->endPool();
    EXPECT_EQ(deaths, 2);
    (void)inner;
}

TEST_F(JXObjectTest, AutoreleaseWithoutPoolOpensDefaultPool) {
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    p->autorelease();
    ASSERT_NE(manager()->currentPool(), nullptr);
    EXPECT_TRUE(manager()->currentPool()->containsObject(p));
    manager()->endPool();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(manager()->currentPool(), nullptr);
}

TEST_F(JXObjectTest, ReleasedObjectLeavesEveryPoolHoldingIt) {
    int deaths = 0;
    // Released to zero while its pool is innermost.
    manager()->beginPool();
    Probe* a = new Probe(&deaths);
    a->autorelease();
    a->release(true);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(manager()->currentPool()->count(), 0u);
    manager()->endPool();
    EXPECT_EQ(deaths, 1);

    // Released to zero while it sits in an outer pool, with release(false): the outer pool must
    // not release it again.
    manager()->beginPool();
    JXAutoReleasePool* outer = manager()->currentPool();
    Probe* b = new Probe(&deaths);
    b->autorelease();
    manager()->beginPool();
    b->release(false);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(outer->count(), 0u);
    manager()->endPool();
    manager()->endPool();
    EXPECT_EQ(deaths, 2);

    // Autoreleased into two pools and destroyed by the inner one's end.
    manager()->beginPool();
    Probe* c = new Probe(&deaths);
    c->autorelease();
    manager()->beginPool();
    c->autorelease();
    manager()->endPool();
    EXPECT_EQ(deaths, 3);
    manager()->endPool();
    EXPECT_EQ(deaths, 3);
}

TEST_F(JXObjectTest, ObjectDestroyedByPoolMayDestroyOtherMembers) {
    // An owner and the object it owns both sit in the pool; whichever the pool releases first,
    // each is destroyed exactly once.
    class Owner : public JXObject {
    public:
        explicit Owner(JXObject* owned) : owned_(owned->retain()) {}
        ~Owner() override { owned_->release(true); }

    private:
        JXObject* owned_;
    };
    int deaths = 0;
    manager()->beginPool();
    for (int i = 0; i < 20; i++) {
        Probe* p = new Probe(&deaths);
        p->autorelease();
        (new Owner(p))->autorelease();
        p->release(true); // the owner keeps the last reference; the pool still owes one
        p->retain();
    }
    manager()->endPool();
    EXPECT_EQ(deaths, 20);
}

TEST(JXObjectDeathTest, OverReleaseAbortsInDebugBuilds) {
#if defined(NDEBUG)
    GTEST_SKIP() << "detected in debug builds only";
#elif !defined(__SANITIZE_ADDRESS__)
    // Without AddressSanitizer the freed object's memory may already be reused, so the second
    // release cannot be relied on to see the dead marker.
    GTEST_SKIP() << "needs AddressSanitizer to keep freed memory out of reuse";
#else
    EXPECT_DEATH(
        {
            JXObject* o = new JXObject();
            o->release(true);
            o->release(true);
        },
        "already destroyed|heap-use-after-free");
#endif
}

TEST_F(JXObjectTest, PoolsOnSeveralThreads) {
    constexpr int kThreads = 8;
    constexpr int kObjects = 500;
    std::vector<int> deaths(kThreads, 0);
    std::vector<int> survivorsBeforeEnd(kThreads, -1);
    std::vector<std::thread> threads;
    JXObject* shared = new JXObject();
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&, t] {
            JXAutoReleasePoolManager* m = JXAutoReleasePoolManager::SharedInstance();
            m->beginPool();
            for (int i = 0; i < kObjects; i++) {
                (new Probe(&deaths[t]))->autorelease();
                shared->retain(); // cross-thread counting on one object
                shared->release(true);
            }
            shared->retain()->autorelease();
            survivorsBeforeEnd[t] = deaths[t];
            m->beginPool();
            (new Probe(&deaths[t]))->autorelease();
            m->endPool();
            m->endPool();
            EXPECT_EQ(m->currentPool(), nullptr);
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(survivorsBeforeEnd[t], 0);
        EXPECT_EQ(deaths[t], kObjects + 1);
    }
    EXPECT_EQ(shared->retainCount(), 1);
    shared->release(true);
}

// Two threads each drop one of an object's two references at the same moment: whichever
// comes last destroys it, exactly once, whatever the interleaving.
TEST_F(JXObjectTest, LastOfTwoConcurrentReleasesDestroysOnce) {
    constexpr int kObjects = 2000;
    std::vector<int> deaths(kObjects, 0);
    std::vector<Probe*> objects;
    for (int i = 0; i < kObjects; i++)
        objects.push_back((new Probe(&deaths[i]))->retain());
    std::atomic<bool> go{false};
    auto dropAll = [&] {
        while (!go.load())
            std::this_thread::yield();
        for (Probe* p : objects)
            p->release(true);
    };
    std::thread a(dropAll), b(dropAll);
    go.store(true);
    a.join();
    b.join();
    for (int i = 0; i < kObjects; i++)
        ASSERT_EQ(deaths[i], 1) << "object " << i;
}

TEST_F(JXObjectTest, ObjectDestroyedOnAnotherThreadLeavesItsPool) {
    int deaths = 0;
    manager()->beginPool();
    JXAutoReleasePool* pool = manager()->currentPool();
    Probe* p = new Probe(&deaths);
    p->autorelease();
    // Another thread drops the last reference while the pool here is still open.
    std::thread([p] { p->release(true); }).join();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(pool->count(), 0u);
    manager()->endPool();
    EXPECT_EQ(deaths, 1);
}

TEST_F(JXObjectTest, DestroyingOnOneThreadWhileAnotherFillsThePool) {
    // Thread A keeps autoreleasing into its pool while thread B destroys those same objects:
    // every destruction must take the object out of A's pool, so A's endPool frees nothing
    // twice.
    constexpr int kObjects = 2000;
    std::atomic<int> deaths{0};
    class Counted : public JXObject {
    public:
        explicit Counted(std::atomic<int>* deaths) : deaths_(deaths) {}
        ~Counted() override { deaths_->fetch_add(1); }

    private:
        std::atomic<int>* deaths_;
    };
    std::vector<std::atomic<JXObject*>> handoff(kObjects);
    for (auto& slot : handoff)
        slot.store(nullptr);
    std::thread a([&] {
        JXAutoReleasePoolManager* m = JXAutoReleasePoolManager::SharedInstance();
        m->beginPool();
        for (int i = 0; i < kObjects; i++) {
            JXObject* o = new Counted(&deaths);
            o->autorelease();
            handoff[i].store(o);
        }
        while (deaths.load() < kObjects)
            std::this_thread::yield();
        EXPECT_EQ(m->currentPool()->count(), 0u);
        m->endPool();
    });
    std::thread b([&] {
        for (int i = 0; i < kObjects; i++) {
            JXObject* o;
            while (!(o = handoff[i].load()))
                std::this_thread::yield();
            o->release(true);
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(deaths.load(), kObjects);
}

TEST_F(JXObjectTest, ClassNamesAndCopies) {
    JXObject* o = new JXObject();
    JXString* s = new JXString();
    EXPECT_TRUE(o->isKindOfClass(typeid(JXObject)));
    EXPECT_FALSE(s->isKindOfClass(typeid(JXObject)));
    EXPECT_TRUE(s->isKindOfClass(typeid(JXString)));
    EXPECT_STREQ(o->idClassName(), "8JXObject");
    EXPECT_STREQ(s->idClassName(), "P8JXString");
    EXPECT_STREQ(s->className(), "JXString");
    EXPECT_STREQ(o->description(), "8JXObject");
    JXObject* c = o->copy();
    EXPECT_NE(c, o);
    EXPECT_EQ(c->retainCount(), 1);
    EXPECT_TRUE(o->isEqual(o));
    EXPECT_FALSE(o->isEqual(c));
    char* tab0 = o->_newTabSpace(0);
    char* tab2 = o->_newTabSpace(2);
    EXPECT_STREQ(tab0, "");
    EXPECT_STREQ(tab2, "        ");
    free(tab0);
    free(tab2);
    c->release(true);
    s->release(true);
    o->release(true);
}

// An exclusive turn: objects made here are counted by one thread alone, which destroys some,
// pools others and hands the rest back; counts and deaths come out as with locked counting,
// and locked counting from several threads works again after the turn.
TEST_F(JXObjectTest, ExclusiveTurnCountsLikeLockedCounting) {
    constexpr int kObjects = 200;
    std::vector<int> deaths(kObjects, 0);
    std::vector<Probe*> objects;
    for (int i = 0; i < kObjects; i++)
        objects.push_back(new Probe(&deaths[i]));
    JXObjectBeginExclusiveCounting();
    EXPECT_TRUE(JXObjectCountingExclusively());
    std::thread([&] {
        manager()->beginPool();
        for (int i = 0; i < kObjects; i++) {
            Probe* p = objects[i];
            p->retain()->retain();
            p->unretain();
            p->release(true);
            switch (i % 3) {
            case 0: // the last reference: destroyed here
                p->release(true);
                break;
            case 1: // handed to the pool, which drops it at its end
                p->autorelease();
                break;
            default: // kept for the caller with one more reference
                p->retain();
                break;
            }
        }
        manager()->endPool();
    }).join();
    JXObjectEndExclusiveCounting();
    EXPECT_FALSE(JXObjectCountingExclusively());
    for (int i = 0; i < kObjects; i++) {
        ASSERT_EQ(deaths[i], i % 3 == 2 ? 0 : 1) << "object " << i;
        if (i % 3 == 2)
            ASSERT_EQ(objects[i]->retainCount(), 2) << "object " << i;
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++)
        threads.emplace_back([&] {
            for (int i = 2; i < kObjects; i += 3)
                objects[i]->release(true);
        });
    for (auto& th : threads)
        th.join();
    for (int i = 2; i < kObjects; i += 3)
        ASSERT_EQ(deaths[i], 1) << "object " << i;
}

// An array's teardown drops one reference per slot in either counting mode: what is held
// elsewhere lives on with one reference fewer, the rest dies once, even when it sits in two
// slots.
TEST_F(JXObjectTest, ArrayTeardownReleasesEachSlotInBothCountingModes) {
    for (bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "locked");
        constexpr int kObjects = 40;
        std::vector<int> deaths(kObjects, 0);
        std::vector<Probe*> objects;
        auto* array = new JXArray();
        for (int i = 0; i < kObjects; i++) {
            objects.push_back(new Probe(&deaths[i]));
            array->addObject(objects[i]);
            if (i % 5 == 0)
                array->addObject(objects[i]); // a second slot
            if (i % 2 == 1)
                continue; // held here too: outlives the array
            objects[i]->release(true); // the array holds the last reference
        }
        if (exclusive)
            JXObjectBeginExclusiveCounting();
        std::thread([array] { array->release(true); }).join();
        if (exclusive)
            JXObjectEndExclusiveCounting();
        for (int i = 0; i < kObjects; i++) {
            ASSERT_EQ(deaths[i], i % 2 == 1 ? 0 : 1) << "object " << i;
            if (i % 2 == 1) {
                ASSERT_EQ(objects[i]->retainCount(), 1) << "object " << i;
                objects[i]->release(true);
                ASSERT_EQ(deaths[i], 1) << "object " << i;
            }
        }
    }
}

TEST(JXObjectDeathTest, SecondThreadCountingInAnExclusiveTurnAborts) {
#ifndef JX_CHECK_EXCLUSIVE_COUNTING
    GTEST_SKIP() << "checked in debug builds only";
#else
    EXPECT_DEATH(
        {
            JXObject* o = new JXObject();
            JXObjectBeginExclusiveCounting();
            std::thread([o] { o->retain(); }).join();
            std::thread([o] { o->release(true); }).join();
        },
        "a second thread counted references");
#endif
}

} // namespace
