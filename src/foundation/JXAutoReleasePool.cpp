/*
 * Keeps per-thread stacks of pools whose members get one delayed release each. A pool's set of
 * members and each member's record of the pools holding it change together, with the pool's mutex
 * taken before the object's holder lock. The manager finds the calling thread's stack; ending a
 * pool pops it and destroys it, which drains it member by member. Destroying the manager drains
 * whatever stacks are left.
 */
#include "foundation/JXAutoReleasePool.h"

#include "foundation/JXObject.h"

#include <cstdlib>
#include <new>

JXAutoReleasePool::JXAutoReleasePool() = default;

JXAutoReleasePool::~JXAutoReleasePool() {
    releaseObjects();
}

void JXAutoReleasePool::addObject(JXObject* object) {
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!objects_.insert(object).second)
        return;
    object->lockHolders();
    // If recording the holder throws, the insertion is undone, so an object is never in the set
    // without knowing this pool.
    try {
        object->addHolder(this);
    } catch (...) {
        object->unlockHolders();
        objects_.erase(object);
        throw;
    }
    object->unlockHolders();
}

void JXAutoReleasePool::removeObject(JXObject* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (objects_.erase(object) == 0)
        return;
    object->lockHolders();
    object->forgetHolder(this);
    object->unlockHolders();
}

// The member leaves the set and forgets this pool under the lock, but is handed back after the
// lock is dropped. The release that follows can therefore re-enter the pool without deadlocking on
// the non-recursive mutex.
JXObject* JXAutoReleasePool::takeOne() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (objects_.empty())
        return nullptr;
    JXObject* object = *objects_.begin();
    objects_.erase(objects_.begin());
    object->lockHolders();
    object->forgetHolder(this);
    object->unlockHolders();
    return object;
}

void JXAutoReleasePool::releaseObjects() {
    // One member at a time: a release may destroy other members, which then leave this pool
    // themselves.
    while (JXObject* object = takeOne())
        object->release(false);
}

bool JXAutoReleasePool::containsObject(JXObject* object) {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.count(object) != 0;
}

size_t JXAutoReleasePool::count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
}

JXAutoReleasePoolManager* JXAutoReleasePoolManager::SharedInstance() {
    static JXAutoReleasePoolManager manager;
    return &manager;
}

JXAutoReleasePoolManager::PoolStack& JXAutoReleasePoolManager::getPoolStackForCurrentThread() {
    // The entry of a thread is never removed, so the thread may keep its address.
    thread_local PoolStack* cached = nullptr;
    thread_local JXAutoReleasePoolManager* cachedOwner = nullptr;
    if (cached && cachedOwner == this)
        return *cached;
    // Only a thread's first call needs the lock. Later insertions may rehash the map, but
    // references to unordered_map elements survive that, so the cached address stays valid.
    std::lock_guard<std::mutex> lock(mutex_);
    PoolStack& stack = stacks_[std::this_thread::get_id()];
    cached = &stack;
    cachedOwner = this;
    return stack;
}

void JXAutoReleasePoolManager::beginPool() {
    getPoolStackForCurrentThread().push_back(std::make_unique<JXAutoReleasePool>());
}

void JXAutoReleasePoolManager::endPool() {
    PoolStack& stack = getPoolStackForCurrentThread();
    if (stack.empty())
        return;
    // Pop first: objects autoreleased while this pool drains go to the next outer pool.
    std::unique_ptr<JXAutoReleasePool> pool = std::move(stack.back());
    stack.pop_back();
    pool.reset();
}

JXAutoReleasePool* JXAutoReleasePoolManager::currentPool() {
    PoolStack& stack = getPoolStackForCurrentThread();
    return stack.empty() ? nullptr : stack.back().get();
}

JXAutoReleasePoolManager::~JXAutoReleasePoolManager() {
    // Outer pools of each stack go first. Destructors may autorelease into new default pools,
    // so drain a few rounds.
    for (int round = 0; round < 8; round++) {
        bool any = false;
        std::vector<PoolStack> taken;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& entry : stacks_) {
                if (!entry.second.empty()) {
                    taken.push_back(std::move(entry.second));
                    entry.second.clear();
                    any = true;
                }
            }
        }
        if (!any)
            break;
        // Drained outside mutex_, since a destructor that autoreleases may need it to look up a
        // stack.
        for (PoolStack& stack : taken)
            for (auto& pool : stack)
                pool.reset();
    }
}
