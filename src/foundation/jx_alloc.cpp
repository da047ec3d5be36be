#include "foundation/jx_alloc.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A request that cannot be met fails the page or document that made it, not the process: the
// callers are C++ code under the converters' handlers of std::bad_alloc, and ending the process
// here would leave the run's work folders and name no file.
[[noreturn]] void outOfMemory() {
    jx_note_memory_ran_out();
    throw std::bad_alloc();
}

std::atomic<unsigned long> gMemoryRanOut{0};

// A size no block can have (negative, or past 2147483647 bytes) comes from damaged data or a
// mistake: it fails the same way, as a request too large to meet.
[[noreturn]] void bogusSize() {
    throw std::bad_array_new_length();
}

bool bogusCount(int64_t count, int32_t elementSize) {
    return elementSize < 1 || count < 0 || count >= INT_MAX / elementSize;
}

} // namespace

extern "C" {

void* jxmalloc(int64_t size) {
    if (size < 0)
        bogusSize();
    if (size == 0)
        return nullptr;
    void* p = malloc(static_cast<size_t>(size));
    if (!p)
        outOfMemory();
    return p;
}

void* jxrealloc(void* block, int64_t size) {
    if (size < 0)
        bogusSize();
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* p = block ? realloc(block, static_cast<size_t>(size)) : malloc(static_cast<size_t>(size));
    if (!p)
        outOfMemory();
    return p;
}

void* jxmallocn(int64_t count, int32_t elementSize) {
    if (count == 0)
        return nullptr;
    if (bogusCount(count, elementSize))
        bogusSize();
    return jxmalloc(count * elementSize);
}

void* jxreallocn(void* block, int64_t count, int32_t elementSize) {
    if (count == 0) {
        free(block);
        return nullptr;
    }
    if (bogusCount(count, elementSize))
        bogusSize();
    return jxrealloc(block, count * elementSize);
}

void jxfree(void* block) {
    free(block);
}

void jx_note_memory_ran_out(void) {
    gMemoryRanOut.fetch_add(1, std::memory_order_relaxed);
}

unsigned long jx_memory_ran_out_count(void) {
    return gMemoryRanOut.load(std::memory_order_relaxed);
}

char* copyJXString(char const* text) {
    size_t len = strlen(text);
    if (len >= static_cast<size_t>(INT_MAX))
        bogusSize();
    char* copy = static_cast<char*>(malloc(len + 1));
    if (!copy)
        outOfMemory();
    memcpy(copy, text, len + 1);
    return copy;
}

} // extern "C"
