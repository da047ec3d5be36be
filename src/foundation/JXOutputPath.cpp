#include "foundation/JXOutputPath.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXWorkFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

const char* const kJXOutputFolderMarker = ".vivizozovavari-output";

namespace {

// Links deeper than this are a loop or a trap, as the system's own limit says.
constexpr int kMaxLinkHops = 40;
// Output folders are two or three levels deep; a deeper tree is not one this program wrote.
constexpr int kMaxListDepth = 16;
// A marker larger than this lists no output this program writes.
constexpr off_t kMaxMarkerBytes = 64 << 20;

const char kMarkerHeader[] = "Written by VIVIZOzovavari; a later run may replace this folder while "
                             "it holds only what is listed here.\n";

std::atomic<int> gFirstWriteError{0};
std::mutex gFailureMutex;
std::string gFirstFailure;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One line of the marker for an entry: "d PATH" for a folder, "f SIZE SECONDS NANOSECONDS
// PATH" for a regular file, so a file the user changed afterwards no longer matches. Bytes
// that would break the line are written as %XX.
std::string entryLine(const std::string& relative, const struct stat& st) {
    std::string line = S_ISDIR(st.st_mode) ? "d " : "f ";
    if (S_ISREG(st.st_mode))
        line += std::to_string((long long)st.st_size) + " " +
                std::to_string((long long)st.st_mtim.tv_sec) + " " +
                std::to_string((long long)st.st_mtim.tv_nsec) + " ";
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : relative) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            line += '%';
            line += kHex[c >> 4];
            line += kHex[c & 15];
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

// Calls visit(relative path, line) for every entry below the folder open at fd (consumed),
// without following links; the marker at the top is skipped. Entries other than folders and
// regular files give an empty line. False when a folder cannot be read or is nested too deep.
template <class Visit> bool listTree(int fd, const std::string& prefix, int depth, Visit& visit) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool ok = true;
    int dfd = dirfd(dir);
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            (depth == 0 && strcmp(name, kJXOutputFolderMarker) == 0))
            continue;
        struct stat st;
        if (fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            break;
        }
        std::string relative = prefix + name;
        bool plain = S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
        if (!visit(relative, plain ? entryLine(relative, st) : std::string())) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = depth < kMaxListDepth
                          ? openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : -1;
            if (sub < 0 || !listTree(sub, relative + "/", depth + 1, visit)) {
                ok = false;
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

bool listFolder(const std::string& folder, std::vector<std::string>* lines) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto add = [&](const std::string&, const std::string& line) {
        lines->push_back(line);
        return !line.empty();
    };
    return listTree(fd, "", 0, add);
}

// Whether the folder holds what its marker lists, unchanged, and nothing else. A folder in
// which none of the entries listed is left (a marker alone, copied or empty) is none of the
// program's. Otherwise false, with the first entry that is not the program's in foreign (""
// when there is none).
bool isOwnOutputFolder(const std::string& path, std::string* foreign) {
    foreign->clear();
    const std::string marker = path + "/" + kJXOutputFolderMarker;
    int fd = open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMarkerBytes) {
        text.resize(static_cast<size_t>(st.st_size));
        ssize_t n = text.empty() ? 0 : read(fd, &text[0], text.size());
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    close(fd);
    if (text.compare(0, sizeof(kMarkerHeader) - 1, kMarkerHeader) != 0)
        return false;
    std::set<std::string> listed;
    for (size_t at = sizeof(kMarkerHeader) - 1; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        listed.insert(text.substr(at, end - at));
        at = end + 1;
    }
    int dfd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return false;
    size_t found = 0;
    auto check = [&](const std::string& relative, const std::string& line) {
        if (!line.empty() && listed.count(line) != 0) {
            ++found;
            return true;
        }
        *foreign = relative;
        return false;
    };
    return listTree(dfd, "", 0, check) && found > 0;
}

bool fail(std::string* reason, const std::string& text) {
    if (reason)
        *reason = text;
    return false;
}

// Whether the path names one of the system's device and process files: under /dev, /proc or
// /sys by its name, or in a folder on the process or system file system however it is named
// (/tmp/../proc/self/exe).
bool isSystemPath(const std::string& path) {
    for (const char* top : {"/dev", "/proc", "/sys"}) {
        size_t n = strlen(top);
        if (path.compare(0, n, top) == 0 && (path.size() == n || path[n] == '/'))
            return true;
    }
    struct statfs fs;
    return statfs(folderOf(path).c_str(), &fs) == 0 &&
           (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
}

// The permission bits of a new output: those of the output it replaces, so that a private
// file stays private; for a new one what the umask leaves of the usual mode.
mode_t outputMode(const std::string& target, bool folder) {
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)))
        return st.st_mode & 0777;
    // Read where the system shows it: setting the umask to learn it races with files that other
    // threads make meanwhile. Outputs are put in place once the workers are done, so the
    // fallback is safe enough.
    bool known = false;
    unsigned value = 0;
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        while (!known && fgets(line, sizeof line, f))
            known = sscanf(line, "Umask: %o", &value) == 1;
        fclose(f);
    }
    mode_t mask = (mode_t)value;
    if (!known) {
        mask = umask(0);
        umask(mask);
    }
    return (folder ? 0777 : 0666) & ~mask;
}

// Whether a new folder output may replace what is at the path: nothing, a regular file, or a
// folder this program wrote and nobody changed. Otherwise false with the reason.
bool mayReplaceWithFolder(const std::string& path, const struct stat& st, std::string* reason) {
    if (S_ISREG(st.st_mode))
        return true;
    if (!S_ISDIR(st.st_mode))
        return fail(reason, path + " is not a regular file (a FIFO, device or socket); it is "
                                   "not replaced");
    std::string foreign;
    if (isOwnOutputFolder(path, &foreign))
        return true;
    if (foreign.empty())
        return fail(reason, path + " is a folder this program did not write; it is left "
                                   "alone (name a new output)");
    return fail(reason, path + " holds " + foreign +
                            ", which is not as this program wrote it; the folder is left "
                            "alone (name a new output, or move that file out)");
}

} // namespace

std::string JXOutputPathFollowLinks(const std::string& path, std::string* reason) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (isSystemPath(current)) {
            fail(reason, (current == path ? path : path + " leads to " + current) +
                             ", a device or system file; it is not written (name a file)");
            return std::string();
        }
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
    fail(reason, "cannot write " + path + ": too many levels of symbolic links");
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
        if (folderOutput)
            return mayReplaceWithFolder(path, st, reason);
        return fail(reason, path + " is a folder this program did not write; it is left alone "
                                   "(name a new output)");
    }
    return fail(reason, path + " is not a regular file (a FIFO, device or socket); it is not "
                               "replaced");
}

bool JXOutputFolderMark(const std::string& folder) {
    // The list is made before the marker exists, so the marker never lists itself.
    std::vector<std::string> lines;
    if (!listFolder(folder, &lines) || (!lines.empty() && lines.back().empty())) {
        return false;
    }
    std::string text = kMarkerHeader;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string marker = folder + "/" + kJXOutputFolderMarker;
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        JXFileNoteWriteError(errno);
        return false;
    }
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    if (!ok)
        JXFileNoteWriteError(errno != 0 ? errno : ENOSPC);
    if (close(fd) != 0) {
        JXFileNoteWriteError(errno);
        ok = false;
    }
    return ok;
}

bool JXOutputFolderPutInPlace(const std::string& folder, const std::string& target,
                              std::string* reason) {
    if (!JXWorkFolderUnmark(folder) || !JXOutputFolderMark(folder)) {
        int error = JXFileFirstWriteError();
        return fail(reason, "cannot write " + target + ": " +
                                (error != 0 ? strerror(error) : "its work folder cannot be read"));
    }
    std::string aside;    // a private folder that holds the previous output meanwhile
    std::string previous; // the previous output inside it
    const mode_t mode = outputMode(target, true);
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        // Checked again now: the user may have added a file to the old output meanwhile.
        if (!mayReplaceWithFolder(target, st, reason))
            return false;
        aside = JXWorkFolderForOutput(target);
        if (aside.empty())
            return fail(reason, "cannot write " + target + ": " + strerror(errno));
        previous = aside + "/previous";
        if (rename(target.c_str(), previous.c_str()) != 0) {
            int error = errno;
            JXFileManagerDeleteItem(aside.c_str());
            return fail(reason, "cannot replace " + target + ": " + strerror(error));
        }
    } else if (errno != ENOENT) {
        return fail(reason, "cannot write " + target + ": " + strerror(errno));
    }
    if (rename(folder.c_str(), target.c_str()) != 0) {
        int error = errno;
        // The previous output goes back; should that fail too, it stays where it is, out of
        // reach of any clean-up.
        if (!aside.empty() && rename(previous.c_str(), target.c_str()) == 0)
            JXFileManagerDeleteItem(aside.c_str());
        else if (!aside.empty())
            JXWorkFolderUnmark(aside);
        return fail(reason, "cannot write " + target + ": " + strerror(error));
    }
    // Work folders are private; the output gets the mode of the one it replaced, or the
    // user's usual one.
    chmod(target.c_str(), mode);
    if (!aside.empty())
        JXFileManagerDeleteItem(aside.c_str());
    return true;
}

int JXOutputTempFileOpen(const std::string& outputPath, std::string* tempPath) {
    std::string folder = JXWorkFolderForOutput(outputPath);
    if (folder.empty())
        return -1;
    *tempPath = folder + "/output.part";
    int fd = open(tempPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        JXFileNoteWriteError(errno);
        JXFileManagerDeleteItem(folder.c_str());
    }
    return fd;
}

bool JXOutputFileCommit(const std::string& file, const std::string& outputPath) {
    return chmod(file.c_str(), outputMode(outputPath, false)) == 0 &&
           rename(file.c_str(), outputPath.c_str()) == 0;
}

void JXOutputTempFileDiscard(const std::string& tempPath) {
    JXFileManagerDeleteItem(folderOf(tempPath).c_str());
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
    std::lock_guard<std::mutex> lock(gFailureMutex);
    gFirstFailure.clear();
}

std::string JXFileFirstFailure() {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    return gFirstFailure;
}

void JXFileNoteFailure(const std::string& text) {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    if (gFirstFailure.empty())
        gFirstFailure = text;
}
