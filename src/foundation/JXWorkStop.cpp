/*
 * Keeps one process-wide pointer to the stop flag and answers polls through it; without a flag
 * nothing is stopped.
 */
#include "foundation/JXWorkStop.h"

namespace {

std::atomic<const std::atomic<bool>*> gWatched{nullptr};

} // namespace

void JXWorkStopWatch(const std::atomic<bool>* flag) {
    gWatched.store(flag, std::memory_order_release);
}

bool JXWorkStopRequested() {
    const std::atomic<bool>* flag = gWatched.load(std::memory_order_acquire);
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}
