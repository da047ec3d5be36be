#include "foundation/JXAutoReleasePool.h"

#include "foundation/JXObject.h"
#include "foundation/internal/PoolMembership.h"

#include <cstdlib>
#include <new>

JXAutoReleasePool::JXAutoReleasePool() = default;

JXAutoReleasePool::~JXAutoReleasePool() {
    releaseObjects();
}

void JXAutoReleasePool::addObject(JXObject* object) {
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(jx_internal::poolMembershipMutex());
    if (!objects_.insert(object).second)
        return;
    if (!object->holderPool_) {
        object->holderPool_ = this;
        return;
    }
    // Held by another pool as well (an outer one, or another thread's): remember both.
    auto* grown = static_cast<JXAutoReleasePool**>(realloc(
        object->extraHolders_, sizeof(JXAutoReleasePool*) * (object->extraHolderCount_ + 1)));
    if (!grown) {
        objects_.erase(object);
        throw std::bad_alloc();
    }
    object->extraHolders_ = grown;
    object->extraHolders_[object->extraHolderCount_++] = this;
}

namespace {
// Caller holds the membership lock.
void forgetHolder(JXObject* object, JXAutoReleasePool* pool, JXAutoReleasePool*& first,
                  JXAutoReleasePool** extra, int& extraCount) {
    (void)object;
    if (first == pool) {
        first = nullptr;
        if (extraCount > 0)
            first = extra[--extraCount];
        return;
    }
    for (int i = 0; i < extraCount; i++) {
        if (extra[i] == pool) {
            extra[i] = extra[--extraCount];
            return;
        }
    }
}
} // namespace

void JXAutoReleasePool::removeObject(JXObject* object) {
    std::lock_guard<std::mutex> lock(jx_internal::poolMembershipMutex());
    if (objects_.erase(object) == 0)
        return;
    forgetHolder(object, this, object->holderPool_, object->extraHolders_,
                 object->extraHolderCount_);
}

JXObject* JXAutoReleasePool::takeOne() {
    std::lock_guard<std::mutex> lock(jx_internal::poolMembershipMutex());
    if (objects_.empty())
        return nullptr;
    JXObject* object = *objects_.begin();
    objects_.erase(objects_.begin());
    forgetHolder(object, this, object->holderPool_, object->extraHolders_,
                 object->extraHolderCount_);
    return object;
}

void JXAutoReleasePool::releaseObjects() {
    // One member at a time: a release may destroy other members, which then leave this pool
    // themselves.
    while (JXObject* object = takeOne())
        object->release(false);
}

bool JXAutoReleasePool::containsObject(JXObject* object) {
    std::lock_guard<std::mutex> lock(jx_internal::poolMembershipMutex());
    return objects_.count(object) != 0;
}

size_t JXAutoReleasePool::count() {
    std::lock_guard<std::mutex> lock(jx_internal::poolMembershipMutex());
    return objects_.size();
}

JXAutoReleasePoolManager* JXAutoReleasePoolManager::SharedInstance() {
    jx_internal::poolMembershipMutex(); // built first, so it outlives the manager
    static JXAutoReleasePoolManager manager;
    return &manager;
}

JXAutoReleasePoolManager::PoolStack& JXAutoReleasePoolManager::getPoolStackForCurrentThread() {
    // The entry of a thread is never removed, so the thread may keep its address.
    thread_local PoolStack* cached = nullptr;
    thread_local JXAutoReleasePoolManager* cachedOwner = nullptr;
    if (cached && cachedOwner == this)
        return *cached;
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
        for (PoolStack& stack : taken)
            for (auto& pool : stack)
                pool.reset();
    }
}
