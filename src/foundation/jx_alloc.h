// Allocation wrappers and the (switched-off) diagnostic log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
// rather than pass for whole. A handler set with jx_set_memory_ran_out_handler is called first;
// when it returns, the failure takes its usual way (the allocator throws or returns null).
void jx_note_memory_ran_out(void);
unsigned long jx_memory_ran_out_count(void);
// The program's handler (null for none): it ends the run at once. Thread-safe.
void jx_set_memory_ran_out_handler(void (*handler)(void));
// What the calling thread is doing, in the words of a line that names memory running out: the
// page it converts (0: none), and the stage of the whole run (a text that lives as long as the
// process; null: none).
void jx_memory_set_page(int page);
void jx_memory_set_stage(const char* text);
// That line's cause for the calling thread: "Out of memory while converting page N." while it
// converts page N, else the stage's text, else "out of memory". Allocates nothing.
void jx_memory_describe(char* buffer, unsigned long size);
// Notes memory the system refused (jx_note_memory_ran_out) and throws std::bad_alloc: for code
// that asked the system itself, and as the new handler, so that memory operator new could not get
// counts as that of the allocators above does.
[[noreturn]] void jx_throw_memory_ran_out(void);
// A copy of a NUL-terminated text from the C allocator; the caller frees it.
char* copyJXString(char const* text);

// True when the allocation about to be made is to fail as if the system had refused it. Every
// allocator of the program asks first: jxmalloc and its family, the parser's gmalloc, the
// small-block cache, operator new, and the zlib and libpng memory of the writers. Only a test
// build (JX_ALLOCATION_FAULTS) can say yes, as the environment asks (jx_alloc_faults.cpp);
// elsewhere this is false when compiling and costs nothing. Safe on any thread.
#if JX_ALLOCATION_FAULTS
bool jx_allocation_fails(void);
// Allocations are counted from here on, the start of main: those of the static initialisers
// before it cannot fail any other way than by ending the process.
void jx_allocation_faults_start(void);
// Memory kept aside for the end of a run has been given back: no allocation fails from now on.
void jx_allocation_faults_stop(void);
// For the tests of one allocator: after the next `after` allocations, `count` fail (0: none
// from now on). Counting starts here if it had not.
void jx_allocation_faults_fail(unsigned long long after, unsigned long long count);
// zlib's allocator pair (zalloc, zfree) over the C allocator, asking jx_allocation_fails first.
void* jx_counted_zalloc(void* opaque, unsigned items, unsigned size);
void jx_counted_zfree(void* opaque, void* block);
#else
static inline bool jx_allocation_fails(void) {
    return false;
}
static inline void jx_allocation_faults_start(void) {}
static inline void jx_allocation_faults_stop(void) {}
#endif

} // extern "C"

// The C allocator for code that takes a null block as its failure: null when the system refuses
// (noted as jx_note_memory_ran_out says) or a test build asks for a failure. A size of 0 may give
// null without a note; realloc leaves the block as it was when it fails.
inline void* jx_try_malloc(size_t size) {
    void* block = jx_allocation_fails() ? nullptr : malloc(size);
    if (block == nullptr && size != 0)
        jx_note_memory_ran_out();
    return block;
}

inline void* jx_try_calloc(size_t count, size_t size) {
    void* block = jx_allocation_fails() ? nullptr : calloc(count, size);
    if (block == nullptr && count != 0 && size != 0)
        jx_note_memory_ran_out();
    return block;
}

inline void* jx_try_realloc(void* block, size_t size) {
    void* grown = jx_allocation_fails() ? nullptr : realloc(block, size);
    if (grown == nullptr && size != 0)
        jx_note_memory_ran_out();
    return grown;
}

// A z_stream about to be initialised takes its memory through jx_counted_zalloc in a test build;
// elsewhere zlib keeps its own allocator.
template <class ZStream> inline void jx_count_zlib_memory(ZStream& stream) {
#if JX_ALLOCATION_FAULTS
    stream.zalloc = jx_counted_zalloc;
    stream.zfree = jx_counted_zfree;
#else
    (void)stream;
#endif
}
