// The program's entry point: banner, one mode, closing line; the exit status tells a script
// whether the mode succeeded.
#include "app/JXAppMainCLI.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXSystem.h"

#include <cstdio>

// Never destroyed: the facade and the parser configuration live until the process ends.
static JXAppMainCLI* g_cli = nullptr;

int main(int argc, char** argv) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    printf("=== Welcome to use Tarnwick PDF Converter! ===\n");
    printf("%s v%s, %s\n", "VIVIZOzovavari", "2.0.2.0", __DATE__ " " __TIME__);
    char folder[4096] = {0};
    JXSystemGetAppExePath(folder, sizeof(folder));
    printf("The app exe folder: %s\n", folder);
    g_cli = new JXAppMainCLI();
    int status = g_cli->runMain(argc, const_cast<const char**>(argv));
    printf("=== Thank you for using our product! ===\n");
    fflush(stdout);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return status;
}
