// An allocator whose large blocks are mapped from the system and unmapped when freed, so that
// memory held for a while and then let go is given back at once instead of growing the heap.
#ifndef JX_IMAGE_MAPPEDALLOCATOR_H
#define JX_IMAGE_MAPPEDALLOCATOR_H

#include "foundation/jx_alloc.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace jx_canvas {

template <class T> struct MappedAllocator {
    using value_type = T;
    // Smaller blocks come from the heap, where they cost no system call.
    static constexpr size_t kMappedBytes = size_t(64) << 10;

    MappedAllocator() = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        const size_t bytes = n * sizeof(T);
        void* p = nullptr;
        if (jx_allocation_fails()) {
            p = nullptr;
        } else if (bytes >= kMappedBytes) {
            p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            p = p == MAP_FAILED ? nullptr : p;
        } else {
            p = std::malloc(bytes);
        }
        if (!p) {
            jx_throw_memory_ran_out();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) >= kMappedBytes) {
            munmap(p, n * sizeof(T));
        } else {
            std::free(p);
        }
    }
    template <class U> bool operator==(const MappedAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const MappedAllocator<U>&) const { return false; }
};

} // namespace jx_canvas

#endif
