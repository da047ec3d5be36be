// libpng, libjpeg and libtiff print their errors and warnings on standard error unless told
// otherwise. The image loaders and savers report a failure through their results, and the run
// names its cause once, so the libraries are kept quiet.
#ifndef JX_IMAGE_INTERNAL_SILENTLIBRARIES_H
#define JX_IMAGE_INTERNAL_SILENTLIBRARIES_H

#include "foundation/jx_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace jx_image {

// libpng's error handler must not return: it goes back to the caller's setjmp.
[[noreturn]] inline void pngSilentError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void pngSilentWarning(png_structp, png_const_charp) {}

// A quiet write structure, or null. In a test build its memory (zlib's included) comes through
// the allocator that can be made to fail (jx_allocation_fails).
inline png_structp pngNewSilentWriteStruct() {
#if JX_ALLOCATION_FAULTS
    auto countedMalloc = [](png_structp, png_alloc_size_t size) -> png_voidp {
        return jx_allocation_fails() ? nullptr : malloc(size);
    };
    auto countedFree = [](png_structp, png_voidp block) { free(block); };
    return png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, pngSilentError,
                                     pngSilentWarning, nullptr, countedMalloc, countedFree);
#else
    return png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngSilentError,
                                   pngSilentWarning);
#endif
}

// For jpeg_error_mgr::output_message: warnings about damaged data are dropped; errors still
// reach the caller's error_exit.
inline void jpegSilentMessage(j_common_ptr) {}

// libtiff's handlers are process-wide; setting them again is harmless.
inline void tiffSilence() {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

} // namespace jx_image

#endif
