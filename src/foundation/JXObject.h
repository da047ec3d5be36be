// Root of the reference-counted object model.
//
// A new object has one reference, owned by its creator. retain adds one, release drops one and
// destroys the object when none is left, autorelease hands one reference to the calling
// thread's innermost pool (see JXAutoReleasePool.h), which drops it when that pool ends.
// Counting is atomic, so objects may be retained and released from any thread.
//
// Counting without a locked instruction: while exclusive counting is on (see
// JXObjectBeginExclusiveCounting below), the threads that count references take turns, each
// handing over to the next through a synchronisation (a thread's start, a join), so no two
// count at the same time. A count is then read and written with a plain load and store of
// its atomic: no data race, and no update is lost since none runs beside another. Otherwise
// retain is a locked add and release a locked subtract, which cost about ten times as much.
#pragma once

#include "foundation/jx_small_alloc.h"

// Debug and test builds check that exclusive counting holds its rule.
#if !defined(NDEBUG) && !defined(JX_CHECK_EXCLUSIVE_COUNTING)
#define JX_CHECK_EXCLUSIVE_COUNTING 1
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <typeinfo>

class JXAutoReleasePool;

class JXObject {
public:
    // Inline, like the destructor: a page makes and drops an object or more per glyph.
    JXObject() : refCount(1), pooled(false) { registerLiveInDebug(); }
    // Builds a fresh object (count 1); the argument is ignored.
    explicit JXObject(JXObject*) : JXObject() {}
    // Copying a value makes a fresh object: counts and pool membership are never copied.
    JXObject(JXObject const&) : JXObject() {}
    JXObject& operator=(JXObject const&) { return *this; }

    // Most objects never meet a pool nor get a name or description made, and leave with two
    // tests. The flag is read relaxed: whoever destroys the object reached it through the
    // synchronisation that handed it over, which also carried the autorelease that set it.
    virtual ~JXObject() {
        if (pooled.load(std::memory_order_relaxed) || extras_ != nullptr)
            dropExtras();
        unregisterLiveInDebug();
    }
    // A new object with count 1 owned by the caller; the base copies nothing.
    virtual JXObject* copy();
    // Inline so that the subclasses' retain, which only narrow the result type, reduce to one
    // increment. No ordering is needed to add a reference to an object one already holds.
    virtual JXObject* retain() {
        checkLiveInDebug("retain");
        if (countsExclusively())
            refCount.store(refCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        else
            refCount.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // Drops one reference without ever destroying the object.
    void unretain() {
        checkLiveInDebug("unretain");
        if (countsExclusively())
            refCount.store(refCount.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        else
            refCount.fetch_sub(1, std::memory_order_acq_rel);
    }
    // Hands one reference to the calling thread's innermost pool (opening a default pool when
    // the thread has none). An object already in that pool is not added again. Always true.
    virtual bool autorelease();
    // Drops one reference; at 0 or below the object is destroyed. A destroyed object is first
    // taken out of every pool that still holds it, so no pool releases it a second time.
    // leavePool is kept for callers; removal no longer depends on it.
    // Not virtual (nothing overrides it): it runs for every reference a page drops. The
    // decrement publishes this thread's writes to the thread that destroys the object.
    // The last reference needs no locked decrement: while the caller holds it no other thread
    // can reach the object, and the acquire load sees every write of those that let theirs go.
    // Most objects die this way, and a locked operation costs ten times a plain load.
    // In exclusive counting the thread that counts is the only one that may, and the hand-over
    // to it already carried the writes of the threads before it.
    void release(bool leavePool = true) {
        (void)leavePool;
        checkLiveInDebug("release");
        if (countsExclusively()) {
            int32_t n = refCount.load(std::memory_order_relaxed);
            if (n > 1) {
                refCount.store(n - 1, std::memory_order_relaxed);
                return;
            }
        } else if (refCount.load(std::memory_order_acquire) != 1 &&
                   refCount.fetch_sub(1, std::memory_order_acq_rel) > 1) {
            return;
        }
        destroy();
    }
    // Releases each of n objects (none null), as release does one by one. The counting mode is
    // read once: it cannot change while this thread counts, whatever the destructors do. A
    // page's teardown passes here for every run of each of the arrays that hold it.
    static void releaseEach(JXObject* const* objects, long n) {
        if (countsExclusively()) {
            for (long i = 0; i < n; i++) {
                JXObject* o = objects[i];
                o->checkLiveInDebug("release");
                int32_t c = o->refCount.load(std::memory_order_relaxed);
                if (c > 1)
                    o->refCount.store(c - 1, std::memory_order_relaxed);
                else
                    o->destroy();
            }
            return;
        }
        for (long i = 0; i < n; i++)
            objects[i]->release();
    }
    // Retains each of n objects (none null), as retain does one by one, and stores them in
    // into, which may not overlap objects. The counting mode is read once, as releaseEach
    // does: an array's copy passes here for every element.
    static void retainEach(JXObject* const* objects, JXObject** into, long n) {
        if (countsExclusively()) {
            for (long i = 0; i < n; i++) {
                JXObject* o = objects[i];
                o->checkLiveInDebug("retain");
                o->refCount.store(o->refCount.load(std::memory_order_relaxed) + 1,
                                  std::memory_order_relaxed);
                into[i] = o;
            }
            return;
        }
        for (long i = 0; i < n; i++)
            into[i] = objects[i]->JXObject::retain();
    }
    int32_t retainCount() { return refCount.load(std::memory_order_relaxed); }
    // Run-time type name of the dynamic class, e.g. "8JXObject"; subclasses give the name of a
    // pointer to themselves ("P8JXString").
    virtual char const* idClassName();
    virtual std::type_info const* classInfo();
    virtual char const* className();
    // True only for exactly this class, never for a subclass.
    virtual bool isKindOfClass(std::type_info const& info);
    virtual char const* description();
    // Diagnostic text (the class id while logging is off); valid until the next call.
    virtual char const* descriptionN(int level);
    virtual bool isEqual(JXObject* other);
    virtual JXObject* self();

    static JXObject* Init();
    static bool IsDestroy(void* p) { return p == nullptr; }

    // Objects come from the per-thread small-block cache (jx_small_alloc.h), which needs the
    // size back when the storage is freed. Throws std::bad_alloc.
    static void* operator new(size_t size) { return jx_small_alloc(size); }
    // The size is the dynamic class's (the destructor is virtual): the block's size class.
    static void operator delete(void* p, size_t size) { jx_small_free(p, size); }

    // 4 × level spaces from the C allocator; the caller frees it.
    char* _newTabSpace(int level);
    char* _className();
    char const* _descriptionN(int level);

    std::atomic<int32_t> refCount;
    std::atomic<bool> pooled;
    // Made on the first _className call (kClassNameBufferSize bytes, freed with the object):
    // most objects never need one, and a page makes an object per glyph.
    static constexpr size_t kClassNameBufferSize = 256;
    // Keeps text (C allocator) as the object's description, freeing the one before; the
    // object frees the last one when it goes. Returns text.
    char* keepDescription(char* text);

private:
    friend class JXAutoReleasePool;
    // Destroys the object once its last reference is gone: one call to the deleting
    // destructor of the dynamic class.
    void destroy() { delete this; }
    friend void JXObjectBeginExclusiveCounting();
    friend void JXObjectEndExclusiveCounting();
    friend bool JXObjectCountingExclusively();
    // On while the threads that count take turns (JXObjectBeginExclusiveCounting). Read
    // relaxed: it changes only before the thread of a turn starts and after it has been
    // joined, and those hand-overs order the change before every count it governs.
    static inline std::atomic<bool> exclusiveCounting{false};
    static bool countsExclusively() {
        if (!exclusiveCounting.load(std::memory_order_relaxed))
            return false;
        checkExclusiveCounterInDebug();
        return true;
    }
#ifdef JX_CHECK_EXCLUSIVE_COUNTING
    // Stops the program when a second thread counts during one exclusive turn.
    static void checkExclusiveCounterInDebug();
#else
    static void checkExclusiveCounterInDebug() {}
#endif
    // Leaves every pool and frees the name and description buffers.
    void dropExtras();
#ifndef NDEBUG
    void checkLiveInDebug(char const* operation) const;
    void registerLiveInDebug() const;
    void unregisterLiveInDebug() const;
#else
    void checkLiveInDebug(char const*) const {}
    void registerLiveInDebug() const {}
    void unregisterLiveInDebug() const {}
#endif
    // What few objects need, kept apart so that the others stay small: the buffers of
    // _className and the descriptions, and the pools beyond the first that hold the object.
    struct Extras {
        char* classNameBuffer = nullptr;
        char* descriptionBuffer = nullptr;
        JXAutoReleasePool** extraHolders = nullptr;
        int extraHolderCount = 0;
    };
    // Null until first needed; made and read with holderLock_ held.
    Extras* extrasLocked();
    Extras* extras();

    std::atomic_flag holderLock_ = ATOMIC_FLAG_INIT;
    // Pools that hold this object: the first here, the others in extras_. Changed only with
    // the holding pool's lock and then holderLock_ taken, in that order; an object may sit in
    // pools of several threads.
    JXAutoReleasePool* holderPool_ = nullptr;
    Extras* extras_ = nullptr;

    void lockHolders();
    void unlockHolders();
    // Adds or forgets one holder; the caller holds that pool's lock and holderLock_.
    void addHolder(JXAutoReleasePool* pool);
    void forgetHolder(JXAutoReleasePool* pool);
    void leaveAllPools();
};

// Number of JX objects alive in the process (all threads) in debug builds, where tests check
// it to catch lost releases; -1 in release builds, which do not count.
int64_t JXObjectLiveCount();

// Exclusive counting (see the top of this file). The caller promises that from this call
// until JXObjectEndExclusiveCounting one thread alone counts references: typically it starts
// one thread to do the work and waits for it without touching objects. No other thread may
// be counting when it is called. Debug builds take the first thread that counts afterwards
// for the only one, and stop the program if another counts before the end.
void JXObjectBeginExclusiveCounting();
// Locked counting again; called once the thread that counted is joined (or never started).
void JXObjectEndExclusiveCounting();
// Whether an exclusive turn is on.
bool JXObjectCountingExclusively();
// Whether the process allows a conversion of one worker to count exclusively: the program
// says so, once, when it knows that no thread of its own counts beside a conversion it
// waits for. Off by default, so that code which converts on several threads of its own keeps
// locked counting.
void JXObjectAllowExclusiveCounting();
bool JXObjectExclusiveCountingAllowed();
