// The stop flag a creation tool shares with its caller, read and written atomically: 0 while
// the run goes on, 1 once a stop is asked for, 2 once the run saves its output. A stop that
// comes while the output is saved is too late: the run completes, so that a stopped run never
// leaves a new output in place.
#ifndef JX_TOOLS_JXTOOLSSTOP_H
#define JX_TOOLS_JXTOOLSSTOP_H

constexpr long kJXToolsStopRequested = 1;
constexpr long kJXToolsSaving = 2;

// Whether a stop was asked for; false for a null flag.
inline bool JXToolsStopRequested(const long* stop) {
    return stop != nullptr && __atomic_load_n(stop, __ATOMIC_ACQUIRE) == kJXToolsStopRequested;
}

// Asks the run to stop; false when it already saves its output.
inline bool JXToolsRequestStop(long* stop) {
    long running = 0;
    return __atomic_compare_exchange_n(stop, &running, kJXToolsStopRequested, false,
                                       __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) ||
           running == kJXToolsStopRequested;
}

// Starts saving the output; false when a stop was asked for first, and the run then fails as
// stopped. True for a null flag.
inline bool JXToolsBeginSaving(long* stop) {
    long running = 0;
    return stop == nullptr ||
           __atomic_compare_exchange_n(stop, &running, kJXToolsSaving, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE) ||
           running == kJXToolsSaving;
}

#endif
