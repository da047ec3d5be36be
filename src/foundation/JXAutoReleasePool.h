// Per-thread autorelease pools.
//
// Each thread has its own stack of pools; beginPool/endPool bracket a piece of work on the
// thread that does it, and objects autoreleased meanwhile are released once at the matching
// endPool. Pools nest; only the innermost pool of a thread receives objects.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class JXObject;

class JXAutoReleasePool {
public:
    JXAutoReleasePool();
    // Releases every member once (release(false)), in no defined order.
    ~JXAutoReleasePool();
    JXAutoReleasePool(JXAutoReleasePool const&) = delete;
    JXAutoReleasePool& operator=(JXAutoReleasePool const&) = delete;

    // A second insertion of the same object is ignored.
    void addObject(JXObject* object);
    // Removes without releasing; an absent object is ignored.
    void removeObject(JXObject* object);
    // Releases every member once and empties the pool.
    void releaseObjects();
    bool containsObject(JXObject* object);
    size_t count();

private:
    friend class JXObject;
    // Takes one member out, or null when the pool is empty.
    JXObject* takeOne();

    // Guards objects_: the owning thread uses it, and any thread that destroys a member takes
    // it out.
    std::mutex mutex_;
    std::unordered_set<JXObject*> objects_;
};

class JXAutoReleasePoolManager {
public:
    using PoolStack = std::vector<std::unique_ptr<JXAutoReleasePool>>;

    // The process-wide manager, created on first use.
    static JXAutoReleasePoolManager* SharedInstance();

    void beginPool();
    // Pops and destroys the innermost pool; nothing when the thread has none.
    void endPool();
    // Innermost pool of the calling thread, or null.
    JXAutoReleasePool* currentPool();
    PoolStack& getPoolStackForCurrentThread();

    ~JXAutoReleasePoolManager();

private:
    JXAutoReleasePoolManager() = default;

    std::mutex mutex_;
    std::unordered_map<std::thread::id, PoolStack> stacks_;
};
