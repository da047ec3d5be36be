// The program's entry point: banner, one mode, closing line; the exit status tells a script
// whether the mode succeeded.
#include "app/JXAppMainCLI.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"
#include "foundation/JXSystem.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// SIGINT, SIGTERM and SIGHUP are taken by a thread of their own (sigwait), never by a handler:
// the stop request and the clean-up then run as ordinary code. The workers stop, the run fails
// as a cancelled one, its work folders and temporary files are removed on the main thread, and
// the program ends with 128 + the signal number. A signal that comes once the output is being
// saved is too late to stop the run: it completes and the status says so.
std::atomic<int> gSignal{0};
std::atomic<bool> gFinished{false};
std::mutex gCliMutex;
JXAppMainCLI* gCli = nullptr;

void watchSignals(sigset_t set) {
    int number = 0;
    if (sigwait(&set, &number) != 0)
        return;
    gSignal.store(number);
    // Asked again until the mode returns: a run that starts after the first request clears
    // the driver's stop flag when it is accepted. A second signal means the user will not
    // wait for the clean-up: the process ends at once.
    const struct timespec pause = {0, 20 * 1000 * 1000};
    while (!gFinished.load()) {
        {
            std::lock_guard<std::mutex> lock(gCliMutex);
            if (gCli)
                gCli->cancel();
        }
        int again = sigtimedwait(&set, nullptr, &pause);
        if (again > 0)
            _exit(128 + again);
    }
}

} // namespace

int main(int argc, char** argv) {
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
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction inherited;
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaddset(&stopSignals, number);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (!sigisemptyset(&stopSignals))
        std::thread(watchSignals, stopSignals).detach();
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
    printf("The app exe folder: %s\n", folder);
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
                input.empty() ? "the run" : "converting ", input.c_str(), number,
                strsignal(number));
        return 128 + number;
    }
    return status;
}
