#include "pdf/gmem.h"

#include "foundation/jx_alloc.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

void* gmalloc(int size) {
    if (size < 0) {
        throw GMemException();
    }
    if (size == 0) {
        return nullptr;
    }
    void* p = jx_allocation_fails() ? nullptr : malloc((size_t)size);
    if (!p) {
        jx_note_memory_ran_out();
        throw GMemException();
    }
    return p;
}

void* grealloc(void* p, int size) {
    if (size < 0) {
        throw GMemException();
    }
    if (size == 0) {
        if (p) {
            free(p);
        }
        return nullptr;
    }
    void* q = jx_allocation_fails() ? nullptr : p ? realloc(p, (size_t)size) : malloc((size_t)size);
    if (!q) {
        jx_note_memory_ran_out();
        throw GMemException();
    }
    return q;
}

static void checkCount(int count, int itemSize) {
    if (itemSize <= 0 || count < 0 || count >= INT_MAX / itemSize) {
        throw GMemException();
    }
}

void* gmallocn(int count, int itemSize) {
    if (count == 0) {
        return nullptr;
    }
    checkCount(count, itemSize);
    return gmalloc(count * itemSize);
}

void* gcallocn(int count, int itemSize) {
    if (count == 0) {
        return nullptr;
    }
    checkCount(count, itemSize);
    size_t size = (size_t)count * (size_t)itemSize;
    void* p = jx_allocation_fails() ? nullptr : calloc((size_t)count, (size_t)itemSize);
    if (!p) {
        jx_note_memory_ran_out();
        throw GMemException();
    }
    // A fresh large block comes zeroed from the system, so calloc need not clear it; its pages
    // are then faulted in as it is written. In large pages that is a few faults for a
    // photograph's decoding buffers instead of tens of thousands, which cost more than the
    // decoding. Only whole large pages inside the block are marked.
    const uintptr_t large = uintptr_t(2) << 20;
    if (size >= 4 * large) {
        uintptr_t start = ((uintptr_t)p + large - 1) & ~(large - 1);
        uintptr_t end = ((uintptr_t)p + size) & ~(large - 1);
        if (end > start) {
            madvise((void*)start, end - start, MADV_HUGEPAGE);
        }
    }
    return p;
}

void* greallocn(void* p, int count, int itemSize) {
    if (count == 0) {
        if (p) {
            free(p);
        }
        return nullptr;
    }
    checkCount(count, itemSize);
    return grealloc(p, count * itemSize);
}

void gfree(void* p) {
    if (p) {
        free(p);
    }
}

char* copyString(const char* s) {
    size_t n = strlen(s);
    if (n >= (size_t)INT_MAX) {
        throw GMemException();
    }
    char* s1 = (char*)gmalloc((int)n + 1);
    memcpy(s1, s, n + 1);
    return s1;
}
