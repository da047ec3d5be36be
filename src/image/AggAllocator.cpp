#include "foundation/jx_alloc.h"
#include "image/agg/agg_allocator.h"

namespace {

// Per thread: AGG's arrays belong to the canvas of one thread. The last block freed, while no
// allocation has come since, and the blocks freed before an allocation that failed (a few, as
// several arrays of one picture may fail in turn before it is abandoned).
constexpr int kDanglingSlots = 8;
thread_local void* tLastFreed = nullptr;
thread_local void* tDangling[kDanglingSlots] = {};

} // namespace

namespace jx_agg {

void noteAllocated() {
    tLastFreed = nullptr;
}

void noteFreed(void* block) {
    tLastFreed = block;
}

void allocationFailed() {
    if (tLastFreed != nullptr) {
        for (void*& slot : tDangling) {
            if (slot == nullptr) {
                slot = tLastFreed;
                break;
            }
        }
        tLastFreed = nullptr;
    }
    jx_note_memory_ran_out();
    throw std::bad_alloc();
}

bool skipFree(void* block) {
    if (block == nullptr) {
        return false;
    }
    for (void*& slot : tDangling) {
        if (slot == block) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace jx_agg
