/*
 * Launches a program in a child process, gathers its exit status and output, and builds the PDFs,
 * images and folders such runs work on. The child applies the requested limits, signals and user
 * before exec. The parent meanwhile reads a pipe to its end, or picks the output up from files
 * once the child has ended. Those files are named relative to the run's folder, so that folder
 * must exist first.
 */
#include "support/ProgramRun.h"

#include "../pdf/support/PdfBuilder.h"
#include "image/ImageSavers.h"
#include "testsupport/Files.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace app_test {

using jx_test::readFile;
using jx_test::writeFile;

const std::string kProgram = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";

// Objects 1 to 3 are the catalog, page tree and font; page i (from 0) is object 4 + 2i and its
// content 5 + 2i. Two pages give Kids "4 0 R 6 0 R" with contents 5 and 7, so both loops must keep
// the same numbering.
std::string makePDF(int pages, const std::string& sharedText) {
    PdfBuilder b("%PDF-1.4\n");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        std::string text = sharedText.empty()
                               ? "BT /F1 24 Tf 72 700 Td (PAGE" + std::to_string(i + 1) + ") Tj ET"
                               : sharedText;
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "", text);
    }
    return b.finish();
}

namespace {

// Waits until the process has taken the signal (it is no longer pending), or has ended: a
// second one sent while the first still waits would merge with it. Bounded generously, for a
// busy machine.
void waitUntilTaken(pid_t pid, int signal) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    // Signal n is bit n - 1 of the mask: SIGTERM (15) is 0x4000.
    const unsigned long long bit = 1ull << (signal - 1);
    for (int tries = 0; tries < 60000; ++tries) {
        std::string text = readFile(status);
        // A signal sent with kill() is pending for the whole process (ShdPnd); SigPnd covers the
        // main thread alone.
        size_t shared = text.find("ShdPnd:"), own = text.find("SigPnd:");
        // An ended child stays a zombie with a readable status until runIn reaps it, so the state
        // has to be checked too.
        if (text.find("State:\tZ") != std::string::npos || shared == std::string::npos ||
            own == std::string::npos)
            return;
        unsigned long long pending = strtoull(text.c_str() + shared + 7, nullptr, 16) |
                                     strtoull(text.c_str() + own + 7, nullptr, 16);
        if ((pending & bit) == 0)
            return;
        usleep(500);
    }
}

} // namespace

Result runIn(const std::string& folder, const std::string& tmp, std::vector<std::string> args,
             const RunOptions& options) {
    // Beside the run's folder, not in it, so that a listing of the folder doesn't show them. Each
    // run overwrites them.
    std::string outPath = folder + "/../stdout.txt", errPath = folder + "/../stderr.txt";
    // Standard output is a pipe when a signal waits for a line of it, or when nobody reads it
    // (its reader is gone before the program writes a line).
    int pipeEnds[2] = {-1, -1};
    const bool watch = options.signal || options.then;
    if ((watch || options.closedStdout) && pipe(pipeEnds) != 0)
        return Result();
    // Closed before the fork, so that neither process holds a read end and the program's first
    // write meets a broken pipe.
    if (options.closedStdout)
        close(pipeEnds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        int out = pipeEnds[1] >= 0 ? pipeEnds[1]
                                   : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Opened before chdir, the limits and the change of user, which could make the path or the
        // file unreachable.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (watch)
            close(pipeEnds[0]);
        if (chdir((options.where.empty() ? folder : folder + "/" + options.where).c_str()) != 0)
            _exit(126);
        setenv("TMPDIR", tmp.c_str(), 1);
        // putenv keeps the pointer itself; the strings in options outlive it because the child
        // only leaves through exec or _exit.
        for (const std::string& setting : options.environment)
            putenv(const_cast<char*>(setting.c_str()));
        // Ignored signals stay ignored across exec, so whatever the test process inherited is
        // undone here.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        if (options.fileSizeLimit > 0) {
            struct rlimit limit = {(rlim_t)options.fileSizeLimit, (rlim_t)options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // After the defaults above, so that SIGPIPE or SIGXFSZ can be the ignored one.
        if (options.ignored)
            signal(options.ignored, SIG_IGN);
        if (options.addressLimit > 0) {
            struct rlimit limit = {(rlim_t)options.addressLimit, (rlim_t)options.addressLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.openFiles > 0) {
            struct rlimit limit = {(rlim_t)options.openFiles, (rlim_t)options.openFiles};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (options.cpuSeconds > 0) {
            struct rlimit limit = {(rlim_t)options.cpuSeconds, (rlim_t)options.cpuSeconds};
            if (options.cpuSoftOnly) {
                // Refills both fields, so that the hard limit stays as inherited and only the soft
                // one changes.
                getrlimit(RLIMIT_CPU, &limit);
                limit.rlim_cur = (rlim_t)options.cpuSeconds;
            }
            setrlimit(RLIMIT_CPU, &limit);
        }
        if (options.umask >= 0)
            umask((mode_t)options.umask);
        // Groups go first: once setuid has given up root, the other two calls would be refused. A
        // gid without a uid has no effect.
        if (options.uid != 0 &&
            (setgroups(0, nullptr) != 0 || setgid(options.gid) != 0 || setuid(options.uid) != 0))
            _exit(126);
        const std::string& program = options.program.empty() ? kProgram : options.program;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    // While the parent held this write end, the read loop below would never see the end of the
    // output.
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (watch) {
        bool sent = false;
        char buffer[4096];
        // Goes on reading after the signal, so that the program can't block on a full pipe and its
        // last output is kept.
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            r.out.append(buffer, (size_t)n);
            // Searches all the output so far, since the awaited text may be split between two
            // reads.
            if (!sent && r.out.find(options.signalWhen) != std::string::npos) {
                sent = true;
                if (options.then)
                    options.then();
                // The child isn't reaped until waitpid below, so its pid can't have passed to
                // another process even if it has ended.
                if (options.signal)
                    kill(pid, options.signal);
                if (options.signal && options.signalTwice) {
                    waitUntilTaken(pid, options.signal);
                    kill(pid, options.signal);
                }
            }
        }
        close(pipeEnds[0]);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    // Exit code 3 gives 3, death by SIGTERM gives 128 + 15 = 143.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (!watch && !options.closedStdout)
        r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

void writeNoisyImages(const std::string& folder, int count) {
    mkdir(folder.c_str(), 0755);
    std::vector<unsigned char> pixels(160 * 160 * 3);
    unsigned seed = 7;
    // A fixed seed gives the same noise on every run; unsigned overflow wraps by definition. The
    // first byte is 108.
    for (unsigned char& p : pixels)
        p = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < count; ++i)
        png_utils_save_buffer_to_png((folder + "/p" + std::to_string(i) + ".png").c_str(),
                                     pixels.data(), 160, 160, JXImagePixelFormatRGB);
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

size_t lineCount(const std::string& text) {
    // Counts newlines, so a last line without one is left out: "a\nb" gives 1.
    return (size_t)std::count(text.begin(), text.end(), '\n');
}

std::vector<std::string> listing(const std::string& folder) {
    return jx_test::folderEntries(folder);
}

bool isFifo(const std::string& path) {
    struct stat st;
    // lstat doesn't follow links, so a link to a FIFO is not one; a missing path gives false.
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool have(const char* tool) {
    // Takes a path, not a bare command name: PATH isn't searched.
    return access(tool, X_OK) == 0;
}

std::string makeLongPDF(int pages) {
    // Starts at y = 20 and climbs 12 points a line, so the 60th line sits at 20 + 59 * 12 = 728,
    // still on the 792 point page.
    std::string line = "BT /F1 10 Tf 20 20 Td ";
    for (int i = 0; i < 60; ++i)
        line += "(A line of text that keeps the page parser busy for a while) Tj 0 12 Td ";
    line += "ET";
    return makePDF(pages, line);
}

Scene::Scene() {
    mkdir(run.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    pdf = makePDF(3);
    writeFile(run + "/in.pdf", pdf);
    mkdir((run + "/work").c_str(), 0755);
    writeFile(run + "/work/other.txt", "the user's notes");
    writeFile(run + "/work/in.pdf", pdf);
}

} // namespace app_test
