#include "image/PixelBuffer.h"

#include <cstdlib>
#include <sys/mman.h>

namespace jx_image {

namespace {

// Below this, calloc's own zeroing costs less than a mapping.
const size_t kMappedPixelBytes = size_t(1) << 20;

} // namespace

unsigned char* allocateClearPixels(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    if (bytes < kMappedPixelBytes) {
        return static_cast<unsigned char*>(std::calloc(bytes, 1));
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
}

void freeClearPixels(unsigned char* pixels, size_t bytes) {
    if (pixels == nullptr) {
        return;
    }
    if (bytes < kMappedPixelBytes) {
        std::free(pixels);
    } else {
        munmap(pixels, bytes);
    }
}

} // namespace jx_image
