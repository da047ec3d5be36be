// How work far below the driver (drawing a picture, encoding it, decoding an image) learns that
// the run is to stop. The driver names its stop flag for the length of a run; long loops poll
// it, so that a stop request is acted on mid-page and mid-shape, within a fraction of a second,
// not once the page is done. One conversion runs at a time in a process, so one flag serves
// every thread, the helper threads of a picture too.
#ifndef JX_FOUNDATION_JXWORKSTOP_H
#define JX_FOUNDATION_JXWORKSTOP_H

#include <atomic>

// The flag to watch from now on; null when no run is going.
void JXWorkStopWatch(const std::atomic<bool>* flag);

// Whether the run asked to stop. Cheap enough for every few thousand steps of any loop.
bool JXWorkStopRequested();

#endif
