/*
 * Implements the parts of the reference-counted root that are not inline: pool membership, the
 * lazily made extras, the switches of exclusive counting, the default descriptions and the debug
 * registry of live objects. autorelease marks the object as pooled and hands it to a pool, and the
 * destructor uses that mark, or the presence of extras, to decide whether dropExtras must run.
 * dropExtras leaves the pools first and frees the buffers afterwards, because the list of further
 * holders lives in the extras. The holder record is guarded by a small spin lock in the object,
 * which nests inside a pool's mutex.
 */
#include "foundation/JXObject.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXLog.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_small_alloc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace {

#ifndef NDEBUG
// Debug builds keep the address of every live object so that a release of an object that no
// longer exists stops the program at the faulty call instead of corrupting the heap.
struct LiveRegistry {
    std::mutex mutex;
    std::unordered_set<JXObject const*> objects;
};

LiveRegistry& liveRegistry() {
    static LiveRegistry* registry = new LiveRegistry; // outlives every static object
    return *registry;
}

void registerLive(JXObject const* object) {
    LiveRegistry& r = liveRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.insert(object);
}

int64_t liveCount() {
    LiveRegistry& r = liveRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int64_t>(r.objects.size());
}

void unregisterLive(JXObject const* object) {
    LiveRegistry& r = liveRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.objects.erase(object);
}

// Looks the address up without reading through it, so it works on a pointer whose storage is
// already freed. Only the address is compared: once a new object occupies it, an old pointer to it
// passes.
void checkLive(JXObject const* object, char const* operation) {
    LiveRegistry& r = liveRegistry();
    bool live;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        live = r.objects.count(object) != 0;
    }
    if (!live) {
        fprintf(stderr, "JXObject %p: %s of an object that was already destroyed\n",
                static_cast<void const*>(object), operation);
        abort();
    }
}
#else
// Release builds keep no shared count: a counter touched by every construction would make all
// worker threads contend for one cache line.
int64_t liveCount() {
    return -1;
}
void checkLive(JXObject const*, char const*) {}
#endif

// GCC's ABI puts '*' before type names that are compared by address; it is no part of the name.
// The result points into name, so nothing is copied.
char const* skipStar(char const* name) {
    return name[0] == '*' ? name + 1 : name;
}

} // namespace

int64_t JXObjectLiveCount() {
    return liveCount();
}

namespace {
// A permission only: setting it does not switch exclusive counting on, and
// JXObjectBeginExclusiveCounting does not consult it.
std::atomic<bool> gExclusiveCountingAllowed{false};
#ifdef JX_CHECK_EXCLUSIVE_COUNTING
// The number of the thread that counts during the current exclusive turn, or 0 until one
// has counted. Threads are numbered from 1 as they first count in a turn, never reusing one.
std::atomic<unsigned> gExclusiveCounter{0};
std::atomic<unsigned> gNextCounterNumber{1};
#endif
} // namespace

#ifdef JX_CHECK_EXCLUSIVE_COUNTING
void JXObject::checkExclusiveCounterInDebug() {
    static thread_local unsigned number = gNextCounterNumber.fetch_add(1);
    unsigned expected = 0;
    // If thread 3 counts first, it swaps 0 for 3. When it counts again the swap fails but loads 3
    // into expected, which matches. Thread 5 then also loads 3, which differs, and the program
    // stops. The strong form matters: a spurious failure would leave expected at 0 and stop the
    // rightful thread.
    if (gExclusiveCounter.compare_exchange_strong(expected, number) || expected == number)
        return;
    fprintf(stderr, "JXObject: a second thread counted references during exclusive counting\n");
    abort();
}
#endif

void JXObjectBeginExclusiveCounting() {
#ifdef JX_CHECK_EXCLUSIVE_COUNTING
    // Cleared before the flag goes up, so that the first count of the new turn finds 0 and claims
    // it. Turns do not nest: one end switches locked counting back on, however many begins came
    // before.
    gExclusiveCounter.store(0);
#endif
    JXObject::exclusiveCounting.store(true, std::memory_order_relaxed);
}

void JXObjectEndExclusiveCounting() {
    JXObject::exclusiveCounting.store(false, std::memory_order_relaxed);
#ifdef JX_CHECK_EXCLUSIVE_COUNTING
    gExclusiveCounter.store(0);
#endif
}

bool JXObjectCountingExclusively() {
    return JXObject::exclusiveCounting.load(std::memory_order_relaxed);
}

void JXObjectAllowExclusiveCounting() {
    gExclusiveCountingAllowed.store(true);
}

bool JXObjectExclusiveCountingAllowed() {
    return gExclusiveCountingAllowed.load();
}

void JXObject::dropExtras() {
    // The flag may still be set when no holder is left; leaveAllPools then returns in its first
    // round.
    if (pooled.load(std::memory_order_relaxed))
        leaveAllPools();
    pooled.store(false, std::memory_order_relaxed);
    // No pool holds the object any more, so no other thread reaches its extras.
    if (extras_) {
        free(extras_->descriptionBuffer);
        free(extras_->classNameBuffer);
        free(extras_->extraHolders);
        delete extras_;
        extras_ = nullptr;
    }
}

// For callers that already hold holderLock_, such as addHolder. The lock is not recursive, so
// calling extras() there would spin forever.
JXObject::Extras* JXObject::extrasLocked() {
    if (!extras_)
        extras_ = new Extras;
    return extras_;
}

JXObject::Extras* JXObject::extras() {
    lockHolders();
    Extras* e;
    try {
        e = extrasLocked();
    } catch (...) {
        // A failed allocation must not leave the flag set, or the next lockHolders on this object
        // would never return.
        unlockHolders();
        throw;
    }
    unlockHolders();
    return e;
}

char* JXObject::keepDescription(char* text) {
    Extras* e = extras();
    // The old buffer goes first, so text must not be the buffer kept now. A null text simply drops
    // the old description.
    free(e->descriptionBuffer);
    e->descriptionBuffer = text;
    return text;
}

#ifndef NDEBUG
void JXObject::checkLiveInDebug(char const* operation) const {
    checkLive(this, operation);
}

void JXObject::registerLiveInDebug() const {
    registerLive(this);
}

void JXObject::unregisterLiveInDebug() const {
    unregisterLive(this);
}
#endif

JXObject* JXObject::Init() {
    return new JXObject();
}

JXObject* JXObject::copy() {
    return new JXObject();
}

bool JXObject::autorelease() {
    checkLive(this, "autorelease");
    JXAutoReleasePoolManager* manager = JXAutoReleasePoolManager::SharedInstance();
    JXAutoReleasePool* pool = manager->currentPool();
    if (!pool) {
        manager->beginPool();
        pool = manager->currentPool();
    }
    // Set before the pool receives the object, so that a destructor running at any later moment
    // knows it has a pool to leave.
    pooled.store(true);
    pool->addObject(this);
    return true;
}

void JXObject::lockHolders() {
    while (holderLock_.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

void JXObject::unlockHolders() {
    holderLock_.clear(std::memory_order_release);
}

// The first pool needs no allocation. Further ones go to an array that grows by one; if that
// fails, the exception leaves the record unchanged and holderLock_ still held, for the caller to
// release.
void JXObject::addHolder(JXAutoReleasePool* pool) {
    if (!holderPool_) {
        holderPool_ = pool;
        return;
    }
    Extras* e = extrasLocked();
    auto* grown = static_cast<JXAutoReleasePool**>(
        jx_try_realloc(e->extraHolders, sizeof(JXAutoReleasePool*) * (e->extraHolderCount + 1)));
    if (!grown)
        throw std::bad_alloc();
    e->extraHolders = grown;
    e->extraHolders[e->extraHolderCount++] = pool;
}

// Keeps the rule that holderPool_ is null only when there are no extra holders, so the other
// methods need test only that field. With A first and extras B, C, forgetting A moves C to the
// front and leaves B; forgetting B instead leaves A and C. Order is not kept, and an unknown pool
// changes nothing.
void JXObject::forgetHolder(JXAutoReleasePool* pool) {
    Extras* e = extras_;
    bool more = e != nullptr && e->extraHolderCount > 0;
    if (holderPool_ == pool) {
        holderPool_ = more ? e->extraHolders[--e->extraHolderCount] : nullptr;
        return;
    }
    for (int i = 0; more && i < e->extraHolderCount; i++) {
        if (e->extraHolders[i] == pool) {
            e->extraHolders[i] = e->extraHolders[--e->extraHolderCount];
            return;
        }
    }
}

void JXObject::leaveAllPools() {
    // Pools are locked before objects elsewhere, so here the pool's lock is only tried while
    // the holder record is held; on failure both are let go and the step is retried. A pool
    // named in the record cannot go away meanwhile: it must take this object out first.
    for (;;) {
        lockHolders();
        JXAutoReleasePool* pool = holderPool_;
        if (!pool) {
            if (extras_) {
                free(extras_->extraHolders);
                extras_->extraHolders = nullptr;
                extras_->extraHolderCount = 0;
            }
            unlockHolders();
            return;
        }
        if (pool->mutex_.try_lock()) {
            // The pool's set and the holder record change under both locks, so they never
            // disagree. Unlocking is the last use of pool, which may end once this object is out
            // of it. The next round finds the holder that forgetHolder moved up, if there is one.
            pool->objects_.erase(this);
            forgetHolder(pool);
            pool->mutex_.unlock();
            unlockHolders();
            continue;
        }
        unlockHolders();
        std::this_thread::yield();
    }
}

char const* JXObject::idClassName() {
    return skipStar(typeid(*this).name());
}

std::type_info const* JXObject::classInfo() {
    return &typeid(*this);
}

char const* JXObject::className() {
    return "JXObject";
}

bool JXObject::isKindOfClass(std::type_info const& info) {
    std::hash<std::string_view> hash;
    // Compares the text of the names through their hashes, not the addresses, so two type_info
    // objects with the same name count as one class.
    return hash(typeid(*this).name()) == hash(info.name());
}

char const* JXObject::description() {
    // Goes through the virtual descriptionN, so a subclass that overrides only that one changes
    // this result too.
    return descriptionN(0);
}

char const* JXObject::descriptionN(int level) {
    return _descriptionN(level);
}

char const* JXObject::_descriptionN(int level) {
    if (!JXLogIsEnabled())
        return idClassName();
    char* tab = _newTabSpace(level);
    // The 64 spare bytes hold the punctuation, the pointer and the terminator: level 2 with
    // "8JXObject" gives 8 + 9 + 64 = 81.
    size_t size = strlen(tab) + strlen(idClassName()) + 64;
    char* text = static_cast<char*>(jx_try_malloc(size));
    if (text)
        snprintf(text, size, "%s<%s 0x%p>", tab, idClassName(), static_cast<void*>(this));
    free(tab);
    // The object owns text from here on. After a failed allocation this drops the previous
    // description, and the class id is returned instead.
    keepDescription(text);
    return text ? text : idClassName();
}

bool JXObject::isEqual(JXObject* other) {
    return other == this;
}

JXObject* JXObject::self() {
    return this;
}

char* JXObject::_newTabSpace(int level) {
    // A zero or negative level gives an empty string, which is still a block to be freed.
    size_t n = level > 0 ? static_cast<size_t>(level) * 4 : 0;
    char* tab = static_cast<char*>(jx_try_malloc(n + 1));
    if (!tab)
        throw std::bad_alloc();
    memset(tab, ' ', n);
    tab[n] = '\0';
    return tab;
}

char* JXObject::_className() {
    Extras* e = extras();
    if (!e->classNameBuffer) {
        e->classNameBuffer = static_cast<char*>(jx_try_malloc(kClassNameBufferSize));
        if (!e->classNameBuffer)
            throw std::bad_alloc();
    }
    char* classNameBuffer = e->classNameBuffer;
    // The buffer is made once and refilled on each call, so the returned pointer stays the same
    // while the object lives. Names beyond 255 characters are cut.
    snprintf(classNameBuffer, kClassNameBufferSize, "%s", skipStar(typeid(*this).name()));
    // Only a name with a space is shortened, to what follows its last colon: "class app::Cell"
    // becomes "Cell", while "class Cell" stays whole. Source and target overlap, hence memmove,
    // and the extra byte carries the terminator.
    if (strchr(classNameBuffer, ' ')) {
        char* colon = strrchr(classNameBuffer, ':');
        if (colon)
            memmove(classNameBuffer, colon + 1, strlen(colon + 1) + 1);
    }
    return classNameBuffer;
}
