#include "foundation/jx_alloc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(char const* message) {
    fputs(message, stderr);
    exit(1);
}

bool bogusCount(int64_t count, int32_t elementSize) {
    return elementSize < 1 || count < 0 || count >= INT_MAX / elementSize;
}

} // namespace

extern "C" {

void* jxmalloc(int64_t size) {
    if (size < 0)
        fail("Invalid memory allocation size\n");
    if (size == 0)
        return nullptr;
    void* p = malloc(static_cast<size_t>(size));
    if (!p)
        fail("Out of memory\n");
    return p;
}

void* jxrealloc(void* block, int64_t size) {
    if (size < 0)
        fail("Invalid memory allocation size\n");
    if (size == 0) {
        free(block);
        return nullptr;
    }
    void* p = block ? realloc(block, static_cast<size_t>(size)) : malloc(static_cast<size_t>(size));
    if (!p)
        fail("Out of memory\n");
    return p;
}

void* jxmallocn(int64_t count, int32_t elementSize) {
    if (count == 0)
        return nullptr;
    if (bogusCount(count, elementSize))
        fail("Bogus memory allocation size\n");
    return jxmalloc(count * elementSize);
}

void* jxreallocn(void* block, int64_t count, int32_t elementSize) {
    if (count == 0) {
        free(block);
        return nullptr;
    }
    if (bogusCount(count, elementSize))
        fail("Bogus memory allocation size\n");
    return jxrealloc(block, count * elementSize);
}

void jxfree(void* block) {
    free(block);
}

char* copyJXString(char const* text) {
    size_t len = strlen(text);
    if (len >= static_cast<size_t>(INT_MAX))
        fail("Invalid memory allocation size\n");
    char* copy = static_cast<char*>(malloc(len + 1));
    if (!copy)
        fail("Out of memory\n");
    memcpy(copy, text, len + 1);
    return copy;
}

} // extern "C"
