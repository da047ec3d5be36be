// The program's entry point: banner, one mode, closing line; the exit status tells a script
// whether the mode succeeded.
#include "app/JXAppMainCLI.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"
#include "foundation/JXPrintableText.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXSystem.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_alloc.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <strings.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The signals that end a process unless it takes them: an interrupt, a hang-up, a quit, a
// termination, the two user signals, the timers (alarm, ulimit -t's CPU limit and the others),
// a power failure and the real-time signals. They are taken by a thread of their own
// (sigwait), never by a handler: the stop request and the clean-up then run as ordinary code.
// The workers stop, the run fails as a cancelled one, its work folders and temporary files are
// removed on the main thread, and the program ends with 128 + the signal number. A signal that
// comes once the output is being saved is too late to stop the run: it completes and the status
// says so. The signals a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are not among
// them.
const int kStopSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,  SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};

std::atomic<int> gSignal{0};
std::atomic<bool> gFinished{false};
std::mutex gCliMutex;
std::atomic<JXAppMainCLI*> gCli{nullptr};

void watchSignals(sigset_t set) {
    int number = 0;
    if (sigwait(&set, &number) != 0)
        return;
    gSignal.store(number);
    // Asked again until the mode returns: a run that starts after the first request clears
    // the driver's stop flag when it is accepted. Later signals are taken and change nothing:
    // Ctrl-C pressed twice, GNU timeout (which sends its signal to the process and again to
    // its group) and SIGXCPU repeated every second all meet a clean-up that is already under
    // way, and ending the process then would leave the work folders and say nothing.
    const struct timespec pause = {0, 20 * 1000 * 1000};
    while (!gFinished.load()) {
        {
            std::lock_guard<std::mutex> lock(gCliMutex);
            if (JXAppMainCLI* cli = gCli.load())
                cli->cancel();
        }
        siginfo_t info;
        sigtimedwait(&set, &info, &pause);
    }
}

// The argument of -i, for the last resort when it comes before the mode has read its options.
const char* gInputArgument = nullptr;

// Kept for the last resort: released before it works, so that it has memory to work with when
// an allocation failure brought it there.
void* gReserve = nullptr;
constexpr size_t kReserveBytes = 4 << 20;

// Ends the run at once from any thread, for a cause nothing else can handle: the memory kept
// aside is released, the work folders go, one line names the input and the cause, and the status
// is 1. An earlier output is never touched here: it is only ever moved while the main thread
// saves, in steps that allocate nothing. Once the new output is in place the run has done what
// it was asked, and what failed was its clean-up: the work folders go and the status is 0,
// without a line. A second thread that comes here meanwhile waits for the end the first one
// makes.
[[noreturn]] void endRun(const char* cause) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        for (;;)
            pause();
    }
    free(gReserve);
    gReserve = nullptr;
    jx_allocation_faults_stop();
    try {
        JXWorkFoldersRemoveNow();
    } catch (...) {
        // What could not go stays for the next run over the same output, which removes it.
    }
    fflush(stdout);
    if (JXOutputWasPutInPlace())
        _exit(0);
    // The input was named before the run started and stays as it is while the run goes;
    // before that, the argument of -i names it.
    JXAppMainCLI* cli = gCli.load();
    const char* input = cli && !cli->currentInput().empty() ? cli->currentInput().c_str()
                        : gInputArgument                    ? gInputArgument
                                                            : "the input";
    std::string shown = "the input";
    try {
        shown = JXPrintableText(input);
    } catch (...) {
        // No memory even now: the input goes unnamed rather than unescaped.
    }
    fprintf(stderr, "Error, cannot convert %s: %s\n", shown.c_str(), cause);
    _exit(1);
}

// An exception that no code caught (on any thread) ends the run here rather than by abort.
[[noreturn]] void lastResort() {
    const char* cause = "an internal error";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            cause = "out of memory";
        } catch (const GMemException&) {
            cause = "out of memory";
        } catch (...) {
        }
    }
    endRun(cause);
}

// Memory the system refused, anywhere, ends the run at once, before anything unwinds: the
// parser's objects and many of the page models free what they hold by hand, and a failure
// thrown through them half built would leave memory behind or, freed twice, damage the heap the
// other workers use. The line names the page the thread was converting, or the stage of the run.
// A refusal while the end is made takes its usual way.
void memoryRanOut() {
    static thread_local bool inside = false;
    if (inside)
        return;
    inside = true;
    char cause[128];
    jx_memory_describe(cause, sizeof cause);
    endRun(cause);
}

// The CPU time a run needs to stop and clean up once asked, in whole seconds: each worker
// thread it keeps busy (-t of a PDF conversion, 2 when not given, no more than there are
// processors) spends about half a second of it before it sees the request and ends.
long stopAllowance(int argc, char** argv) {
    bool pdf = false;
    long threads = 2;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (strncmp(argv[i], "-t", 2) == 0)
            value = argv[i][2] ? argv[i] + 2 : i + 1 < argc ? argv[i + 1] : nullptr;
        if (strcmp(argv[i], "-a") == 0 && i + 1 < argc)
            pdf = strcasecmp(argv[i + 1], "VAD2Ivivi") == 0;
        char* end = nullptr;
        long n = value ? strtol(value, &end, 10) : 0;
        if (value && *end == '\0' && n >= 1 && n <= 20)
            threads = n;
    }
    const long processors = std::max(1u, std::thread::hardware_concurrency());
    const long busy = pdf ? std::min(threads, processors) : 1;
    return std::max(1L, (busy + 1) / 2);
}

} // namespace

int main(int argc, char** argv) {
    jx_allocation_faults_start();
    // First of all, so that nothing ends the process by abort: a failure to allocate anywhere
    // ends in one line and no work folder left.
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-i") == 0)
            gInputArgument = argv[i + 1];
    gReserve = malloc(kReserveBytes);
    std::set_terminate(lastResort);
    // Memory that operator new could not get counts as that of the program's allocators does,
    // and ends the run the same way.
    std::set_new_handler(jx_throw_memory_ran_out);
    jx_set_memory_ran_out_handler(memoryRanOut);
    // Each page builds and frees many small objects. Without slack at the top of the heap,
    // every page gives its memory back to the system and faults it in again, which cost about
    // a third of the Word export's time; the pad keeps it for the next page.
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    // Setting the pad fixes the threshold above which a block is mapped on its own at 128 KiB,
    // so every canvas, shading sample and decoded image was mapped, faulted in page by page
    // and unmapped again. Up to 2 MiB they come from the heap and are reused: on a long mixed
    // document at 8 threads a sixth less CPU and a quarter fewer page faults, for a few MiB more
    // at the peak (larger thresholds kept 15-20 MiB more for little more speed).
    mallopt(M_MMAP_THRESHOLD, 2 << 20);
    // Blocked before any other thread starts, so every worker inherits the mask and the
    // signals reach the watcher alone. A signal the program was started with ignored stays
    // ignored: under nohup a hang-up, and in a script's background job an interrupt, is meant
    // not to stop it.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    std::vector<int> numbers(std::begin(kStopSignals), std::end(kStopSignals));
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    for (int number : numbers) {
        struct sigaction inherited;
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaddset(&stopSignals, number);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!sigisemptyset(&stopSignals)) {
        try {
            std::thread(watchSignals, stopSignals).detach();
        } catch (const std::exception&) {
            // No room for the watcher (ulimit -v): the signals keep their usual effect.
            pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        }
    }
    // A CPU-time limit set as one number (ulimit -t) ends the process by SIGKILL when it is
    // reached, which leaves the work folders: the warning, SIGXCPU, then comes early by the
    // time the run takes to stop and clean up (a second for each two busy threads, all of it
    // but the first second when the limit is shorter). A soft limit below the hard one gives
    // its warning when the user set it.
    struct rlimit cpu;
    if (getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_max != RLIM_INFINITY &&
        cpu.rlim_cur == cpu.rlim_max && cpu.rlim_max >= 2) {
        const rlim_t allowance = (rlim_t)stopAllowance(argc, argv);
        cpu.rlim_cur = cpu.rlim_max > allowance ? cpu.rlim_max - allowance : 1;
        setrlimit(RLIMIT_CPU, &cpu);
    }
    // A reader that goes away (| head) ends the progress lines, not the run: writes to the
    // closed pipe fail with EPIPE and the run completes and cleans up as usual.
    signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit (ulimit -f) then fails with EFBIG like one on a full
    // disk: the run names the file, keeps the earlier output and removes its work files.
    signal(SIGXFSZ, SIG_IGN);

    // The program runs one conversion at a time and waits for it, and its signal watcher
    // only sets stop flags: a conversion of one worker may count references without locked
    // instructions.
    JXObjectAllowExclusiveCounting();

    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    printf("=== Welcome to use Tarnwick PDF Converter! ===\n");
    printf("%s v%s, %s\n", "VIVIZOzovavari", "2.0.2.0", __DATE__ " " __TIME__);
    char folder[4096] = {0};
    JXSystemGetAppExePath(folder, sizeof(folder));
    printf("The app exe folder: %s\n", JXPrintableText(folder).c_str());
    int status = 1;
    std::string input;
    {
        // Destroyed before the pool ends: the facade, its driver and the parser configuration
        // are released on every path.
        JXAppMainCLI cli;
        {
            std::lock_guard<std::mutex> lock(gCliMutex);
            gCli = &cli;
        }
        if (gSignal.load() == 0)
            status = cli.runMain(argc, const_cast<const char**>(argv));
        {
            std::lock_guard<std::mutex> lock(gCliMutex);
            gCli = nullptr;
        }
        gFinished.store(true);
        input = cli.currentInput();
    }
    printf("=== Thank you for using our product! ===\n");
    fflush(stdout);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    int number = gSignal.load();
    if (number != 0 && status != 0) {
        fprintf(stderr,
                "Error, %s%s: stopped by signal %d (%s); the output was not changed and "
                "the work files were removed.\n",
                input.empty() ? "the run" : "converting ", JXPrintableText(input).c_str(), number,
                strsignal(number));
        // Everything is cleaned up: the process ends here, without the exit-time work of the
        // libraries, which a CPU-time limit leaves no time for (its kill follows within a
        // second of SIGXCPU).
        fflush(stderr);
        _exit(128 + number);
    }
    return status;
}
