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
// Gives it back only when no picture took or left it since the last call: a lone worker calls
// it after each page, so it keeps its canvas through a run of pages that draw one and does not
// hold it through the rest of the document.
void releaseIdleSparePixels();

// A zeroed buffer for a decoder's whole frame, or null when it cannot be had. A large one is
// mapped on its own, and this thread's kept canvas mapping is given back first unless a picture
// holds it: kept for pages that draw, it would sit beside the frame of a page that decodes a
// photograph. Any thread may free it.
unsigned char* allocateFrameBytes(size_t bytes);
// Gives the pages past the first keep bytes back to the system: a decoder that has packed its
// frame into fewer bytes keeps only those. The buffer's size for freeFrameBytes stays bytes.
void trimFrameBytes(unsigned char* frame, size_t bytes, size_t keep);
void freeFrameBytes(unsigned char* frame, size_t bytes);

} // namespace jx_image

#endif
