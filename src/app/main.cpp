// The program's entry point: banner, one mode, closing line; the exit status tells a script
// whether the mode succeeded.
#include "app/JXAppMainCLI.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXSystem.h"

#include <cstdio>
#include <malloc.h>

int main(int argc, char** argv) {
    // Each page builds and frees many small objects. Without slack at the top of the heap,
    // every page gives its memory back to the system and faults it in again, which cost about
    // a third of the Word export's time; the pad keeps it for the next page.
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    printf("=== Welcome to use Tarnwick PDF Converter! ===\n");
    printf("%s v%s, %s\n", "VIVIZOzovavari", "2.0.2.0", __DATE__ " " __TIME__);
    char folder[4096] = {0};
    JXSystemGetAppExePath(folder, sizeof(folder));
    printf("The app exe folder: %s\n", folder);
    int status = 1;
    {
        // Destroyed before the pool ends: the facade, its driver and the parser configuration
        // are released on every path.
        JXAppMainCLI cli;
        status = cli.runMain(argc, const_cast<const char**>(argv));
    }
    printf("=== Thank you for using our product! ===\n");
    fflush(stdout);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return status;
}
