// Runs the built program the way a script does, in a folder of its own with TMPDIR beside it,
// for the tests of what a run leaves on disk and says on standard error.
#ifndef JX_TESTS_APP_PROGRAMRUN_H
#define JX_TESTS_APP_PROGRAMRUN_H

#include "testsupport/TempFolder.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace app_test {

extern const std::string kProgram;

struct Result {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out, err;
};

// How a run is set up beyond its arguments.
struct RunOptions {
    int signal = 0; // sent the moment standard output shows signalWhen
    const char* signalWhen = "The conversion progress:";
    // Sent once more the moment the run has taken the first (Ctrl-C pressed twice, GNU
    // timeout's signal to the process and then to its group).
    bool signalTwice = false;
    bool closedStdout = false; // standard output a pipe that nobody reads
    // Bytes any one file may reach (ulimit -f, which fails writes as a full disk does), 0 for
    // none. SIGXFSZ stays at its default, as a shell leaves it.
    long fileSizeLimit = 0;
    int ignored = 0; // a signal the run starts with ignored (SIGHUP under nohup), 0 for none
    // Bytes of address space (ulimit -v) and seconds of processor time (ulimit -t, soft and
    // hard; with cpuSoftOnly the soft limit alone, ulimit -S -t), 0 for no limit.
    long addressLimit = 0;
    long cpuSeconds = 0;
    bool cpuSoftOnly = false;
    int openFiles = 0;          // descriptors the run may hold (ulimit -n), 0 for no limit
    int umask = -1;             // the run's umask, -1 for the test's
    uid_t uid = 0, gid = 0;     // the user and group the run runs as (as root only), 0 for this
    std::string where;          // the folder it starts in, below the run's folder; "" for it
    std::string program;        // the program run, "" for kProgram (a copy of it elsewhere)
    std::function<void()> then; // called when standard output shows signalWhen
    // Settings ("NAME=value") made in the run's environment beside TMPDIR.
    std::vector<std::string> environment;
};

// Runs the program in a folder with TMPDIR set, arguments through argv.
Result runIn(const std::string& folder, const std::string& tmp, std::vector<std::string> args,
             const RunOptions& options = RunOptions());

// A PDF whose page n shows the text "PAGEn"; all pages share one content stream when
// sharedText is given (a long document in a small file).
std::string makePDF(int pages, const std::string& sharedText = "");
// A PDF of many pages whose text keeps the page parser busy for a while.
std::string makeLongPDF(int pages);

// A new folder of count noisy PNG images, each one that Images2PDF decodes and encodes again
// (a run that takes a while).
void writeNoisyImages(const std::string& folder, int count);

// Names in a folder (hidden ones too), sorted.
std::vector<std::string> listing(const std::string& folder);
std::vector<std::string> sorted(std::vector<std::string> names);
// Lines of a text.
size_t lineCount(const std::string& text);
bool isFifo(const std::string& path);
bool isLink(const std::string& path);
bool isDirectory(const std::string& path); // a folder, not a link to one
bool have(const char* tool);

// A folder for the run ("run") beside an empty TMPDIR ("tmp"), with in.pdf (3 pages) and a
// folder "work" that holds the user's other files.
struct Scene {
    jx_test::TempFolder root{"jx_safe_"};
    std::string run = root.file("run"), tmp = root.file("tmp");
    std::string pdf;
    Scene();
    Result go(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
        return runIn(run, tmp, args, options);
    }
};

} // namespace app_test

#define SKIP_WITHOUT_PROGRAM()                                                                     \
    if (access(app_test::kProgram.c_str(), X_OK) != 0)                                             \
    GTEST_SKIP() << "program not built"

#endif
