// AGG's allocators, given here as AGG_CUSTOM_ALLOCATOR lets a program give them: the same new[]
// and delete[] as AGG's own, with one difference. AGG's arrays free their block before they
// allocate the larger one and keep the freed pointer when that allocation fails; the
// destructors that run as the std::bad_alloc unwinds a picture then free it a second time, and
// a run out of memory ended in "double free or corruption" instead of a clean failure. A block
// freed just before an allocation that fails is remembered, and the one free of it that follows
// is skipped. The array that kept it is not used again: the picture it served is abandoned.
#ifndef JX_IMAGE_AGG_ALLOCATOR_H
#define JX_IMAGE_AGG_ALLOCATOR_H

#include <new>

namespace jx_agg {

// Called by the allocators below: after every allocation, after every free, and when an
// allocation fails (this throws std::bad_alloc). skipFree is true once for a block freed before
// an allocation that failed.
void noteAllocated();
void noteFreed(void* block);
[[noreturn]] void allocationFailed();
bool skipFree(void* block);

} // namespace jx_agg

namespace agg {

template <class T> struct pod_allocator {
    static T* allocate(unsigned num) {
        T* block = new (std::nothrow) T[num];
        if (block == nullptr) {
            jx_agg::allocationFailed();
        }
        jx_agg::noteAllocated();
        return block;
    }
    static void deallocate(T* block, unsigned) {
        if (jx_agg::skipFree(block)) {
            return;
        }
        jx_agg::noteFreed(block);
        delete[] block;
    }
};

template <class T> struct obj_allocator {
    static T* allocate() { return new T; }
    static void deallocate(T* object) { delete object; }
};

} // namespace agg

#endif
