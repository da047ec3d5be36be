#include "foundation/JXOutputPath.h"

#include "foundation/JXFileManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const kJXOutputFolderMarker = ".vivizozovavari-output";

namespace {

// Links deeper than this are a loop or a trap, as the system's own limit says.
constexpr int kMaxLinkHops = 40;

std::atomic<int> gFirstWriteError{0};

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isMarkedFolder(const std::string& path) {
    struct stat st;
    return lstat((path + "/" + kJXOutputFolderMarker).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

} // namespace

std::string JXOutputPathFollowLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> target((size_t)(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlink(current.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            return current;
        std::string next(target.data(), (size_t)n);
        if (next[0] != '/') {
            std::string folder = folderOf(current);
            next = (folder == "/" ? std::string() : folder) + "/" + next;
        }
        current = next;
    }
    return std::string();
}

bool JXOutputPathCheck(const std::string& path, bool folderOutput, std::string* reason) {
    if (path.empty())
        return fail(reason, "the output path is empty");
    const std::string folder = folderOf(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return fail(reason,
                    "cannot write " + path + ": the folder " + folder + ": " + strerror(errno));
    if (!S_ISDIR(st.st_mode))
        return fail(reason, "cannot write " + path + ": " + folder + " is not a folder");
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(reason,
                    "cannot write " + path + ": the folder " + folder + ": " + strerror(errno));
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        return fail(reason, "cannot write " + path + ": " + strerror(errno));
    }
    if (S_ISREG(st.st_mode))
        return true;
    if (S_ISDIR(st.st_mode)) {
        if (folderOutput && isMarkedFolder(path))
            return true;
        return fail(reason, path + " is a folder this program did not write; it is left alone "
                                   "(name a new output)");
    }
    return fail(reason, path + " is not a regular file (a FIFO, device or socket); it is not "
                               "replaced");
}

bool JXOutputFolderMark(const std::string& folder) {
    std::string marker = folder + "/" + kJXOutputFolderMarker;
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        JXFileNoteWriteError(errno);
        return false;
    }
    static const char kText[] = "Written by VIVIZOzovavari; a later run may replace it.\n";
    bool ok = write(fd, kText, sizeof(kText) - 1) == (ssize_t)(sizeof(kText) - 1);
    if (!ok)
        JXFileNoteWriteError(errno);
    if (close(fd) != 0) {
        JXFileNoteWriteError(errno);
        ok = false;
    }
    return ok;
}

bool JXOutputFolderPutInPlace(const std::string& folder, const std::string& target,
                              std::string* reason) {
    if (!JXOutputFolderMark(folder))
        return fail(reason, "cannot write " + target + ": " + strerror(errno));
    std::string aside;    // a private folder that holds the previous output meanwhile
    std::string previous; // the previous output inside it
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        bool mayReplace = S_ISREG(st.st_mode) || (S_ISDIR(st.st_mode) && isMarkedFolder(target));
        if (!mayReplace)
            return JXOutputPathCheck(target, true, reason);
        std::string pattern = folderOf(target) + "/." + nameOf(target) + ".old-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return fail(reason, "cannot write " + target + ": " + strerror(errno));
        aside = buffer.data();
        previous = aside + "/previous";
        if (rename(target.c_str(), previous.c_str()) != 0) {
            int error = errno;
            rmdir(aside.c_str());
            return fail(reason, "cannot replace " + target + ": " + strerror(error));
        }
    } else if (errno != ENOENT) {
        return fail(reason, "cannot write " + target + ": " + strerror(errno));
    }
    if (rename(folder.c_str(), target.c_str()) != 0) {
        int error = errno;
        if (!aside.empty()) {
            rename(previous.c_str(), target.c_str());
            rmdir(aside.c_str());
        }
        return fail(reason, "cannot write " + target + ": " + strerror(error));
    }
    // Work folders are private; the output gets the user's usual mode.
    mode_t mask = umask(0);
    umask(mask);
    chmod(target.c_str(), 0777 & ~mask);
    if (!aside.empty())
        JXFileManagerDeleteItem(aside.c_str());
    return true;
}

int JXFileFirstWriteError() {
    return gFirstWriteError.load();
}

void JXFileNoteWriteError(int error) {
    int none = 0;
    if (error != 0)
        gFirstWriteError.compare_exchange_strong(none, error);
}

void JXFileResetWriteError() {
    gFirstWriteError.store(0);
}
