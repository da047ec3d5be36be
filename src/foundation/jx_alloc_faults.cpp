// Allocations that fail on purpose, in test builds only (JX_ALLOCATION_FAULTS). Memory that runs
// out under a limit fails one allocation at one place, on one thread, while the others run: no
// input file reaches most of those places, so the tests count the allocations of a run and make
// each one in turn fail.
//
// The environment of the process says which:
//   JX_FAIL_ALLOCATION=N         the N-th allocation (counted from 1 at the start of main, over
//                                all threads) fails;
//   JX_FAIL_ALLOCATION_COUNT=K   and the K-1 after it too (default 1); 0 makes every allocation
//                                from the N-th on fail, as memory that stays exhausted until the
//                                program gives back what it kept aside to end a run
//                                (jx_allocation_faults_stop);
//   JX_ALLOCATION_REPORT=path    a line "failed N" is appended to the file when the first one
//                                fails, and "allocations T" with the count when the process
//                                exits normally;
//   JX_FAIL_ALLOCATION_TRACE=1   the sanitizer prints where the first one failed, on standard
//                                error (to find the place a sweep run names).
// Counted are the program's own allocators (jxmalloc and its family, gmalloc and its family, the
// small-block cache), the C allocator and the system's pages where the program asks for them
// itself (jx_try_malloc and its family), and operator new in all its forms, which the program's
// objects, the standard containers and AGG's arrays come from; the zip and PNG writers hand
// zlib and libpng allocators that ask here too.
#if JX_ALLOCATION_FAULTS

#include "foundation/jx_alloc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <unistd.h>

// The sanitizer runtime's, when it is there.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

// Which allocations fail, by their number: first to last, none when first is 0. Set once from
// the environment, or by a test (jx_allocation_faults_fail).
std::atomic<unsigned long long> gFirst{0};
std::atomic<unsigned long long> gLast{0};
std::atomic<bool> gStarted{false};
std::atomic<unsigned long long> gCounted{0};
std::atomic<bool> gReported{false};

struct Settings {
    const char* report = nullptr;
    bool trace = false;
};

void appendReport(const char* path, const char* word, unsigned long long n) {
    char line[64];
    int len = snprintf(line, sizeof line, "%s %llu\n", word, n);
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t written = write(fd, line, (size_t)len);
    (void)written;
    close(fd);
}

const Settings& settings();

void reportTotal() {
    appendReport(settings().report, "allocations", gCounted.load());
}

void plan(unsigned long long first, unsigned long long count) {
    gLast.store(count == 0 ? ~0ull : first + count - 1);
    gFirst.store(first);
}

// Read once, at the start of main: the environment is set before the program starts.
const Settings& settings() {
    static const Settings made = [] {
        Settings s;
        unsigned long long first = 0, count = 1;
        if (const char* n = getenv("JX_FAIL_ALLOCATION"))
            first = strtoull(n, nullptr, 10);
        if (const char* k = getenv("JX_FAIL_ALLOCATION_COUNT"))
            count = strtoull(k, nullptr, 10);
        plan(first, count);
        s.trace = getenv("JX_FAIL_ALLOCATION_TRACE") != nullptr;
        s.report = getenv("JX_ALLOCATION_REPORT");
        if (s.report && *s.report)
            atexit(reportTotal);
        else
            s.report = nullptr;
        return s;
    }();
    return made;
}

// The allocator that a replaced operator new hands its requests to: the address sanitizer's
// when it runs, which then still sees every object's allocation as one of operator new.
template <class Fn> Fn nextDefinition(const char* symbol) {
    void* fn = dlsym(RTLD_NEXT, symbol);
    if (!fn) {
        static const char text[] = "jx_alloc_faults: no operator new to forward to\n";
        ssize_t written = write(2, text, sizeof text - 1);
        (void)written;
        abort();
    }
    return reinterpret_cast<Fn>(fn);
}

// What the library's operator new does when the system refuses: the new handler is called (the
// program's, jx_throw_memory_ran_out, notes the failure and throws std::bad_alloc), and without one
// std::bad_alloc is thrown. A handler that returns has made room: the allocation is then tried
// again.
void refusedNew() {
    if (std::new_handler handler = std::get_new_handler())
        handler();
    else
        throw std::bad_alloc();
}

// The same for the forms that return null instead of throwing; true when the handler made room.
bool refusedNewNothrow() {
    try {
        refusedNew();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

using Plain = void* (*)(size_t);
using PlainNothrow = void* (*)(size_t, const std::nothrow_t&);
using Aligned = void* (*)(size_t, std::align_val_t);
using AlignedNothrow = void* (*)(size_t, std::align_val_t, const std::nothrow_t&);

} // namespace

extern "C" void jx_allocation_faults_start(void) {
    settings();
    gStarted.store(true);
}

extern "C" void jx_allocation_faults_stop(void) {
    gFirst.store(0);
}

extern "C" void jx_allocation_faults_fail(unsigned long long after, unsigned long long count) {
    settings(); // the environment's plan, read first so that it does not replace this one
    gStarted.store(true);
    unsigned long long now = gCounted.load();
    if (count == 0)
        gFirst.store(0);
    else
        plan(now + after + 1, count);
}

extern "C" bool jx_allocation_fails(void) {
    if (!gStarted.load(std::memory_order_relaxed))
        return false;
    unsigned long long n = gCounted.fetch_add(1, std::memory_order_relaxed) + 1;
    unsigned long long first = gFirst.load(std::memory_order_relaxed);
    if (first == 0 || n < first || n > gLast.load(std::memory_order_relaxed))
        return false;
    const Settings& s = settings();
    if ((s.report || s.trace) && !gReported.exchange(true)) {
        if (s.report)
            appendReport(s.report, "failed", n);
        if (s.trace && __sanitizer_print_stack_trace)
            __sanitizer_print_stack_trace();
    }
    return true;
}

void* jx_counted_zalloc(void*, unsigned items, unsigned size) {
    return jx_allocation_fails() ? nullptr : calloc(items, size);
}

void jx_counted_zfree(void*, void* block) {
    free(block);
}

// The replaced forms of operator new. Only allocation is replaced: deletion stays the library's
// (or the sanitizer's), which the forwarded allocations belong to.
void* operator new(size_t size) {
    static const Plain next = nextDefinition<Plain>("_Znwm");
    if (jx_allocation_fails())
        refusedNew();
    return next(size);
}

void* operator new[](size_t size) {
    static const Plain next = nextDefinition<Plain>("_Znam");
    if (jx_allocation_fails())
        refusedNew();
    return next(size);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
    static const PlainNothrow next = nextDefinition<PlainNothrow>("_ZnwmRKSt9nothrow_t");
    return jx_allocation_fails() && !refusedNewNothrow() ? nullptr : next(size, tag);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    static const PlainNothrow next = nextDefinition<PlainNothrow>("_ZnamRKSt9nothrow_t");
    return jx_allocation_fails() && !refusedNewNothrow() ? nullptr : next(size, tag);
}

void* operator new(size_t size, std::align_val_t align) {
    static const Aligned next = nextDefinition<Aligned>("_ZnwmSt11align_val_t");
    if (jx_allocation_fails())
        refusedNew();
    return next(size, align);
}

void* operator new[](size_t size, std::align_val_t align) {
    static const Aligned next = nextDefinition<Aligned>("_ZnamSt11align_val_t");
    if (jx_allocation_fails())
        refusedNew();
    return next(size, align);
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    static const AlignedNothrow next =
        nextDefinition<AlignedNothrow>("_ZnwmSt11align_val_tRKSt9nothrow_t");
    return jx_allocation_fails() && !refusedNewNothrow() ? nullptr : next(size, align, tag);
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    static const AlignedNothrow next =
        nextDefinition<AlignedNothrow>("_ZnamSt11align_val_tRKSt9nothrow_t");
    return jx_allocation_fails() && !refusedNewNothrow() ? nullptr : next(size, align, tag);
}

#endif
