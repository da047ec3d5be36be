#include "foundation/jx_alloc.h"

#include <atomic>
#include <climits>
#include <cstdio>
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
std::atomic<void (*)(void)> gMemoryRanOutHandler{nullptr};
std::atomic<const char*> gStage{nullptr};
thread_local int tPage = 0;

// A size no block can have (negative, or past 2147483647 bytes) comes from damaged data or a
// mistake: it fails the same way, as a request too large to meet.
[[noreturn]] void bogusSize() {
    throw std::bad_array_new_length();
}

// The C allocator, or a refusal that a test build asked for.
void* systemMalloc(size_t size) {
    return jx_allocation_fails() ? nullptr : malloc(size);
}

void* systemRealloc(void* block, size_t size) {
    if (jx_allocation_fails())
        return nullptr;
    return block ? realloc(block, size) : malloc(size);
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
    void* p = systemMalloc(static_cast<size_t>(size));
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
    void* p = systemRealloc(block, static_cast<size_t>(size));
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
    if (void (*handler)(void) = gMemoryRanOutHandler.load())
        handler();
}

void jx_set_memory_ran_out_handler(void (*handler)(void)) {
    gMemoryRanOutHandler.store(handler);
}

void jx_memory_set_page(int page) {
    tPage = page;
}

void jx_memory_set_stage(const char* text) {
    gStage.store(text);
}

void jx_memory_describe(char* buffer, unsigned long size) {
    if (buffer == nullptr || size == 0)
        return;
    const char* stage = gStage.load();
    if (tPage > 0)
        snprintf(buffer, size, "Out of memory while converting page %d.", tPage);
    else
        snprintf(buffer, size, "%s", stage ? stage : "out of memory");
}

[[noreturn]] void jx_throw_memory_ran_out(void) {
    outOfMemory();
}

unsigned long jx_memory_ran_out_count(void) {
    return gMemoryRanOut.load(std::memory_order_relaxed);
}

char* copyJXString(char const* text) {
    size_t len = strlen(text);
    if (len >= static_cast<size_t>(INT_MAX))
        bogusSize();
    char* copy = static_cast<char*>(systemMalloc(len + 1));
    if (!copy)
        outOfMemory();
    memcpy(copy, text, len + 1);
    return copy;
}

} // extern "C"
