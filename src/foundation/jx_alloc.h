// Process-ending allocation wrappers and the (switched-off) diagnostic log.
#pragma once

#include <cstdint>

extern "C" {

// Each ends the process with a message on standard error and exit status 1 when a request is
// invalid or cannot be met; a request of size (or count) 0 gives null.
void* jxmalloc(int64_t size);
void* jxrealloc(void* block, int64_t size);
// count × elementSize must stay below 2147483647.
void* jxmallocn(int64_t count, int32_t elementSize);
void* jxreallocn(void* block, int64_t count, int32_t elementSize);
void jxfree(void* block);
// A copy of a NUL-terminated text from the C allocator; the caller frees it.
char* copyJXString(char const* text);

} // extern "C"
