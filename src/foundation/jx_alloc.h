// Allocation wrappers and the (switched-off) diagnostic log.
#pragma once

#include <cstdint>

extern "C" {

// Each throws std::bad_alloc when a request cannot be met, and std::bad_array_new_length (a
// std::bad_alloc) when it is invalid; a request of size (or count) 0 gives null. The callers'
// handlers then fail the page or document, never the process.
void* jxmalloc(int64_t size);
void* jxrealloc(void* block, int64_t size);
// count × elementSize must stay below 2147483647.
void* jxmallocn(int64_t count, int32_t elementSize);
void* jxreallocn(void* block, int64_t count, int32_t elementSize);
void jxfree(void* block);
// A copy of a NUL-terminated text from the C allocator; the caller frees it.
char* copyJXString(char const* text);

} // extern "C"
