#include "image/PixelBuffer.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <utility>

namespace jx_image {

namespace {

// Below this, calloc's own zeroing costs less than a mapping.
const size_t kMappedPixelBytes = size_t(1) << 20;
// Mappings are made in whole steps of this, so canvases of nearly the same size share one.
const size_t kMappingStep = size_t(64) << 10;
// A thread keeps its last mapping up to this size for the next canvas: mapping, faulting in
// and unmapping one per picture cost more in the kernel, with all threads waiting on its
// locks, than clearing it again. Larger ones would hold too much memory between pictures.
const size_t kSpareMaxBytes = size_t(2) << 20;

size_t mappedSize(size_t bytes) {
    return (bytes + kMappingStep - 1) / kMappingStep * kMappingStep;
}

struct SpareMapping {
    unsigned char* pixels = nullptr;
    size_t bytes = 0;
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

} // namespace

unsigned char* allocateClearPixels(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    if (bytes < kMappedPixelBytes) {
        return static_cast<unsigned char*>(std::calloc(bytes, 1));
    }
    size_t mapped = mappedSize(bytes);
    if (tSpare.pixels != nullptr && tSpare.bytes == mapped) {
        unsigned char* p = tSpare.pixels;
        tSpare.pixels = nullptr;
        std::memset(p, 0, bytes);
        return p;
    }
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void freeClearPixels(unsigned char* pixels, size_t bytes) {
    if (pixels == nullptr) {
        return;
    }
    if (bytes < kMappedPixelBytes) {
        std::free(pixels);
        return;
    }
    size_t mapped = mappedSize(bytes);
    if (mapped <= kSpareMaxBytes) {
        // The newest is kept: the next picture is most likely the same size.
        std::swap(tSpare.pixels, pixels);
        std::swap(tSpare.bytes, mapped);
        if (pixels == nullptr) {
            return;
        }
    }
    munmap(pixels, mapped);
}

void releaseSparePixels() {
    tSpare.release();
}

} // namespace jx_image
