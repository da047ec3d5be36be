// Zero-filled pixel buffers whose cost follows what is drawn, not their size: a page-sized
// canvas that receives one small shading touches only the pages of memory it paints.
#ifndef JX_IMAGE_PIXELBUFFER_H
#define JX_IMAGE_PIXELBUFFER_H

#include <cstddef>

namespace jx_image {

// A buffer of bytes set to 0 (transparent black in RGBA), or null when it cannot be had.
// Large buffers are mapped from the system, whose fresh pages are already zero, so pages never
// written are never touched; the thread's largest recent one is cleared and reused instead, also
// for a smaller buffer. Free with freeClearPixels, on the same thread and with the same size.
unsigned char* allocateClearPixels(size_t bytes);
void freeClearPixels(unsigned char* pixels, size_t bytes);
// Gives back the mapping this thread keeps for its next picture: a worker with others beside it
// calls it after each page, so between pages it holds nothing. A thread's mapping is given back
// when the thread ends.
void releaseSparePixels();

} // namespace jx_image

#endif
