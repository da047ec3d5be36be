#include "foundation/PixelBuffer.h"

#include "foundation/JXSystem.h"
#include "foundation/jx_alloc.h"

#include <cstdlib>
#include <cstring>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <utility>

namespace jx_image {

namespace {

// Below this, calloc's own zeroing costs less than a mapping.
const size_t kMappedPixelBytes = size_t(1) << 20;
// Mappings are made in whole steps of this, so canvases of nearly the same size share one.
const size_t kMappingStep = size_t(64) << 10;
// A thread keeps its largest mapping up to this size for the next canvas: mapping, faulting
// in and unmapping one per picture cost more in the kernel, with all threads waiting on its
// locks, than clearing it again; a slide's 300-dpi picture of its shapes takes 20 MB, a
// letter page's 34 MB. Larger ones would hold too much memory between pictures.
const size_t kSpareMaxBytes = size_t(64) << 20;

size_t mappedSize(size_t bytes) {
    return (bytes + kMappingStep - 1) / kMappingStep * kMappingStep;
}

struct SpareMapping {
    unsigned char* pixels = nullptr;
    size_t bytes = 0;
    // The kept mapping while a picture smaller than it uses it, and the mapping's own size.
    unsigned char* lent = nullptr;
    size_t lentBytes = 0;
    // Whether a picture took the mapping or left a larger one since the last idle check.
    bool used = false;
    void release() {
        if (pixels != nullptr) {
            munmap(pixels, bytes);
        }
        pixels = nullptr;
        bytes = 0;
    }
    ~SpareMapping() { release(); }
};

thread_local SpareMapping tSpare;

// Fresh pages of the system, zero until written; null when none can be had (noted as memory
// that ran out).
unsigned char* mapZeroed(size_t bytes) {
    void* p = jx_allocation_fails() ? MAP_FAILED
                                    : mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        jx_note_memory_ran_out();
        return nullptr;
    }
    // Large pages where the system offers them: a photograph's buffer is faulted in a few
    // hundred times instead of tens of thousands, which costs more than its decoding.
    madvise(p, bytes, MADV_HUGEPAGE);
    return static_cast<unsigned char*>(p);
}

} // namespace

unsigned char* allocateClearPixels(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    // A buffer of any size is cut from the kept mapping when that is free and large enough:
    // clearing the bytes a picture uses costs less than faulting in fresh pages, which the
    // allocator's memory also needs once it has given it back to the system.
    if (tSpare.pixels != nullptr && bytes <= tSpare.bytes) {
        unsigned char* p = tSpare.pixels;
        tSpare.lent = p;
        tSpare.lentBytes = tSpare.bytes;
        tSpare.used = true;
        tSpare.pixels = nullptr;
        tSpare.bytes = 0;
        // What the picture does not use stays out of bounds for AddressSanitizer, as the end
        // of a buffer of its own would be.
        ASAN_POISON_MEMORY_REGION(p + bytes, tSpare.lentBytes - bytes);
        std::memset(p, 0, bytes);
        return p;
    }
    if (bytes < kMappedPixelBytes) {
        return static_cast<unsigned char*>(jx_try_calloc(bytes, 1));
    }
    return mapZeroed(mappedSize(bytes));
}

void freeClearPixels(unsigned char* pixels, size_t bytes) {
    if (pixels == nullptr) {
        return;
    }
    size_t mapped = mappedSize(bytes);
    if (pixels == tSpare.lent) {
        mapped = tSpare.lentBytes;
        ASAN_UNPOISON_MEMORY_REGION(pixels, mapped);
        tSpare.lent = nullptr;
        tSpare.lentBytes = 0;
    } else if (bytes < kMappedPixelBytes) {
        std::free(pixels);
        return;
    }
    // The larger is kept: it serves every picture the smaller would.
    if (mapped <= kSpareMaxBytes && mapped > tSpare.bytes) {
        std::swap(tSpare.pixels, pixels);
        std::swap(tSpare.bytes, mapped);
        tSpare.used = true;
        if (pixels == nullptr) {
            return;
        }
    }
    munmap(pixels, mapped);
}

void releaseSparePixels() {
    tSpare.release();
}

unsigned char* allocateFrameBytes(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    if (bytes < kMappedPixelBytes) {
        return static_cast<unsigned char*>(jx_try_calloc(bytes, 1));
    }
    tSpare.release();
    return mapZeroed(bytes);
}

void trimFrameBytes(unsigned char* frame, size_t bytes, size_t keep) {
    if (frame == nullptr || bytes < kMappedPixelBytes) {
        return;
    }
    const size_t page = JXSystemPageBytes();
    const size_t from = (keep + page - 1) / page * page;
    if (from < bytes) {
        madvise(frame + from, bytes - from, MADV_DONTNEED);
    }
}

void freeFrameBytes(unsigned char* frame, size_t bytes) {
    if (frame == nullptr) {
        return;
    }
    if (bytes < kMappedPixelBytes) {
        std::free(frame);
    } else {
        munmap(frame, bytes);
    }
}

void releaseIdleSparePixels() {
    if (!tSpare.used) {
        tSpare.release();
    }
    tSpare.used = false;
}

} // namespace jx_image
