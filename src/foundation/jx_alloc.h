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

// Memory that ran out: noted by every allocator that fails a request the system refused (not one
// of a bogus size), whether or not its caller then goes on without what it asked for (an image
// left out, a picture not drawn). A run during which the count grew fails as one out of memory
// rather than pass for whole.
void jx_note_memory_ran_out(void);
unsigned long jx_memory_ran_out_count(void);
// A copy of a NUL-terminated text from the C allocator; the caller frees it.
char* copyJXString(char const* text);

} // extern "C"
