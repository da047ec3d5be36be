/*
 * Asks the operating system about the running process and its user, and hands out the answers as C
 * strings, std::string or JXString. The executable's folder, the processor count and the page size
 * are kept in function-local statics: the first call fills them, other threads wait for it, and
 * they stay fixed afterwards. The home folder is looked up again on each call. The functions can
 * be called in any order.
 */
#include "foundation/JXSystem.h"

#include "foundation/JXString.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const size_t kExePathBuffer = 4096;

// The executable's folder: the target of /proc/self/exe up to its last separator; "." when
// there is none, the empty text when the link cannot be read.
std::string readExeFolder() {
    char link[kExePathBuffer];
    // readlink writes no terminator, so the returned count alone marks the end of the path. A
    // target longer than the buffer is cut without an error.
    ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
    if (n <= 0) {
        return std::string();
    }
    std::string path(link, static_cast<size_t>(n));
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        return ".";
    }
    // For an executable directly under the root, such as "/app", the cut is 0 and the folder is
    // empty; appending "/data" then still gives a correct absolute path.
    return path.substr(0, cut);
}

// Read once per process: a run asked for it half a dozen times, each a system call.
const std::string& exeFolder() {
    static const std::string folder = readExeFolder();
    return folder;
}

} // namespace

char* JXSystemGetAppExePath(char* buffer, int size) {
    if (buffer == nullptr || size < 1) {
        return buffer;
    }
    buffer[0] = '\0';
    const std::string& folder = exeFolder();
    // Strictly less leaves room for the terminator: a size of 5 takes a folder of at most 4 bytes.
    if (folder.size() < static_cast<size_t>(size)) {
        memcpy(buffer, folder.c_str(), folder.size() + 1);
    }
    return buffer;
}

JXString* JXSystemResourceRootFolder(unsigned int) {
    std::string folder = exeFolder();
    if (folder.size() > kExePathBuffer - 1) {
        folder.clear();
    }
    return new JXString(static_cast<long>(folder.size()), folder.c_str());
}

JXString* JXSystemResourceForPath(JXString* relativePath, unsigned int) {
    std::string path = exeFolder();
    // A null path, or one without a buffer, gives the folder alone.
    if (relativePath != nullptr && relativePath->buffer != nullptr) {
        path.append(relativePath->buffer, static_cast<size_t>(relativePath->byteLength));
    }
    return new JXString(static_cast<long>(path.size()), path.c_str());
}

std::string JXSystemGetHomePathSTD() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to suggest. The strings of the entry live in this
    // vector, so the folder must be copied into the returned string before it goes.
    std::vector<char> scratch(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    char const* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    return "/";
}

char* JXSystemGetHomePath() {
    return strdup(JXSystemGetHomePathSTD().c_str());
}

char* jx_get_dirname(char const* path) {
    if (path == nullptr) {
        return strdup(".");
    }
    char const* cut = nullptr;
    for (char const* p = path; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            cut = p;
        }
    }
    // Trailing separators are not skipped: "/usr/lib/" gives "/usr/lib", where POSIX dirname would
    // give "/usr".
    if (cut == nullptr) {
        return strdup(".");
    }
    if (cut == path) {
        return strdup("/");
    }
    return strndup(path, static_cast<size_t>(cut - path));
}

unsigned JXSystemProcessorCount() {
    // hardware_concurrency may return 0 when the number is not known.
    static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

size_t JXSystemPageBytes() {
    static const size_t page = [] {
        long system = sysconf(_SC_PAGESIZE);
        return system > 0 ? static_cast<size_t>(system) : size_t(4096);
    }();
    return page;
}
