#include "foundation/JXOutputPath.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXWorkFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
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
std::atomic<bool> gPutInPlace{false};
std::mutex gFailureMutex;
std::string gFirstFailure;
std::string gFirstWriteErrorPlace;
std::string gFirstDeleteFailure;
std::string gFirstDeleteFailurePath;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A digest of the file's bytes (64 bits, 8 bytes a step), so that an edit is seen whatever its
// size and whatever time the file is given afterwards. False when the file cannot be read.
bool contentDigest(int fd, uint64_t* digest) {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        size_t at = 0;
        for (; at + 8 <= (size_t)n; at += 8) {
            uint64_t word;
            memcpy(&word, buffer.data() + at, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        for (; at < (size_t)n; ++at)
            h = (h ^ buffer[at]) * 0x100000001B3ull;
        h ^= (uint64_t)n;
    }
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    *digest = h ^ (h >> 29);
    return true;
}

std::string escaped(const std::string& relative) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : relative) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// One line of the marker for an entry: "d PATH" for a folder, "c SIZE DIGEST PATH" for a
// regular file, so a file the user changed afterwards no longer matches. Markers of earlier
// versions list a file as "f SIZE SECONDS NANOSECONDS PATH" (oldLine), which is still read.
// Bytes that would break the line are written as %XX. Empty when the file cannot be read.
// Set when a file or folder could not be opened for want of descriptors (ulimit -n) while an
// output folder was examined: what it could not read is then no sign of a stranger's file.
thread_local bool handlesRanOut = false;

void noteOpenFailure() {
    if (errno == EMFILE || errno == ENFILE)
        handlesRanOut = true;
}

std::string entryLine(int dfd, const char* name, const std::string& relative,
                      const struct stat& st) {
    if (!S_ISREG(st.st_mode))
        return "d " + escaped(relative);
    int fd = openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        noteOpenFailure();
    uint64_t digest = 0;
    bool read = fd >= 0 && contentDigest(fd, &digest);
    if (fd >= 0)
        close(fd);
    if (!read)
        return std::string();
    char hex[17];
    snprintf(hex, sizeof hex, "%016llx", (unsigned long long)digest);
    return "c " + std::to_string((long long)st.st_size) + " " + hex + " " + escaped(relative);
}

std::string oldLine(const std::string& relative, const struct stat& st) {
    return "f " + std::to_string((long long)st.st_size) + " " +
           std::to_string((long long)st.st_mtim.tv_sec) + " " +
           std::to_string((long long)st.st_mtim.tv_nsec) + " " + escaped(relative);
}

// Calls visit(dfd, name, relative path, stat) for every entry below the folder open at fd
// (consumed), without following links; the marker at the top is skipped. False when a folder
// cannot be read or is nested too deep, or when visit says to stop.
template <class Visit> bool listTree(int fd, const std::string& prefix, int depth, Visit& visit) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        noteOpenFailure();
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
        if (!visit(dfd, name, relative, st)) {
            ok = false;
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = depth < kMaxListDepth
                          ? openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                          : -1;
            if (sub < 0 && depth < kMaxListDepth)
                noteOpenFailure();
            if (sub < 0 || !listTree(sub, relative + "/", depth + 1, visit)) {
                ok = false;
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

bool isPlain(const struct stat& st) {
    return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

bool listFolder(const std::string& folder, std::vector<std::string>* lines) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto add = [&](int dfd, const char* name, const std::string& relative, const struct stat& st) {
        lines->push_back(isPlain(st) ? entryLine(dfd, name, relative, st) : std::string());
        return !lines->back().empty();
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
    if (fd < 0) {
        noteOpenFailure();
        return false;
    }
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMarkerBytes) {
        text.resize(static_cast<size_t>(st.st_size));
        ssize_t n = text.empty() ? 0 : JXFileReadAll(fd, &text[0], text.size());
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
    if (dfd < 0) {
        noteOpenFailure();
        return false;
    }
    size_t found = 0;
    auto check = [&](int dfd, const char* name, const std::string& relative,
                     const struct stat& st) {
        if (!isPlain(st)) {
            *foreign = relative;
            return false;
        }
        std::string line;
        if ((S_ISREG(st.st_mode) && listed.count(oldLine(relative, st)) != 0) ||
            (!(line = entryLine(dfd, name, relative, st)).empty() && listed.count(line) != 0)) {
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

// What the process's umask takes away. Read where the system shows it: setting the umask to
// learn it races with files that other threads make meanwhile. Outputs are put in place once
// the workers are done, so the fallback is safe enough.
mode_t currentUmask() {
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
    return mask;
}

// What a new output takes over from the output it replaces: its permission bits, so that a
// private file stays private, and its owner and group. A new output gets what the umask leaves
// of the usual mode and stays the process's.
struct Replaced {
    bool exists = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

Replaced replacedOutput(const std::string& target, bool folder) {
    Replaced old;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
        old.exists = true;
        old.mode = st.st_mode & 0777;
        old.uid = st.st_uid;
        old.gid = st.st_gid;
    } else {
        old.mode = (folder ? 0777 : 0666) & ~currentUmask();
    }
    return old;
}

// Gives the new output (every entry of a folder output) the owner and group of the one it
// replaces, as far as the process may: root gives both back, so that replacing a user's file
// leaves it the user's; another user may give a group it belongs to. Failures leave the
// process's own, which is what a new file gets anyway.
void keepOwner(const std::string& path, const Replaced& old, bool folder) {
    if (!old.exists)
        return;
    uid_t uid = geteuid() == 0 ? old.uid : (uid_t)-1;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 ||
        ((uid == (uid_t)-1 || uid == st.st_uid) && old.gid == st.st_gid))
        return;
    (void)!lchown(path.c_str(), uid, old.gid);
    if (!folder)
        return;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)!fchownat(fd, kJXOutputFolderMarker, uid, old.gid, AT_SYMLINK_NOFOLLOW);
    auto give = [&](int dfd, const char* name, const std::string&, const struct stat&) {
        (void)!fchownat(dfd, name, uid, old.gid, AT_SYMLINK_NOFOLLOW);
        return true;
    };
    listTree(fd, "", 0, give);
}

// The path with its folder made absolute, for work that must not depend on the current
// folder: the user may run the program from inside the output that is about to be replaced
// (cd out.html; ... -o ../out.html), and once that folder moves aside, a relative path would
// lead into it.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char* real = realpath(folderOf(path).c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string folder = real;
    free(real);
    size_t slash = path.rfind('/');
    return (folder == "/" ? std::string() : folder) + "/" +
           (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Whether the entry may be changed: false, with why, when this user may not write it
// ("Permission denied"), or when its mode lets no one write it ("write-protected, mode 0444").
// Root may write anything, but a file or folder whose every write bit was taken away (chmod 444
// out.txt) is one its owner means to keep, as cp and a shell's redirection keep it for any
// other user.
bool mayChange(const std::string& path, const struct stat& st, std::string* why) {
    if (access(path.c_str(), S_ISDIR(st.st_mode) ? W_OK | X_OK : W_OK) != 0 && errno != ENOENT) {
        *why = strerror(errno);
        return false;
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", (unsigned)(st.st_mode & 07777));
        *why = std::string("write-protected, mode ") + mode;
        return false;
    }
    return true;
}

// The first entry of a folder output that may not be changed (the output itself, or a folder or
// file inside it), with the reason; "" when every one may be. Replacing the output moves it and
// then deletes all it holds: found only then, such a folder would leave the old output half
// deleted, and a write-protected file is one the user means to keep.
std::string unchangeableEntry(const std::string& path, std::string* why) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !mayChange(path, st, why))
        return path;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    std::string found;
    auto visit = [&](int, const char*, const std::string& relative, const struct stat& entry) {
        if ((S_ISDIR(entry.st_mode) || S_ISREG(entry.st_mode)) &&
            !mayChange(path + "/" + relative, entry, why)) {
            found = path + "/" + relative;
            return false;
        }
        return true;
    };
    listTree(fd, "", 0, visit);
    return found;
}

// Whether a new folder output may replace what is at the path: nothing, or a folder this
// program wrote and nobody changed. Otherwise false with the reason. A file is never replaced by
// a folder: no output of a folder format is a file, so it is the user's (data.csv beside
// data.pdf, a page.html of their own).
bool mayReplaceWithFolder(const std::string& path, const struct stat& st, std::string* reason) {
    if (S_ISREG(st.st_mode))
        return fail(reason, path + " is a file, and this output is a folder; the file is left "
                                   "alone (name a new output)");
    if (!S_ISDIR(st.st_mode))
        return fail(reason, path + " is not a regular file (a FIFO, device or socket); it is "
                                   "not replaced");
    std::string foreign;
    handlesRanOut = false;
    const bool own = isOwnOutputFolder(path, &foreign);
    if (!own && handlesRanOut)
        return fail(reason, "cannot check " + path + ", an earlier output: " + strerror(EMFILE) +
                                "; the earlier output is left as it was");
    if (own) {
        std::string why;
        std::string locked = unchangeableEntry(path, &why);
        if (locked.empty())
            return true;
        return fail(reason, "cannot replace " + path + ": this user cannot change " + locked +
                                " (" + why + "); the earlier output is left as it was");
    }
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
    if (folderOutput)
        return mayReplaceWithFolder(path, st, reason);
    if (S_ISREG(st.st_mode)) {
        std::string why;
        if (!mayChange(path, st, &why))
            return fail(reason, "cannot write " + path + ": " + why + "; it is left as it was");
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        std::string foreign;
        if (isOwnOutputFolder(path, &foreign))
            return fail(reason, path + " is a folder (an earlier output of this program), and "
                                       "this output is a file; it is left alone (name a new "
                                       "output)");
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
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        JXFileNoteWriteError(errno);
        return false;
    }
    // A write cut short (a file-size limit, a disk filling up) is followed by one that says
    // why; the error number of the short write itself would be stale.
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            JXFileNoteWriteError(n < 0 ? errno : ENOSPC);
            ok = false;
        } else {
            done += (size_t)n;
        }
    }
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
    // The messages name the target as given; the work goes by absolute paths.
    const std::string from = absolutePath(folder);
    const std::string to = absolutePath(target);
    // From the moment the previous output moves aside until the new one is in place, nothing
    // allocates: memory running out there would leave the previous output where a later run
    // deletes work folders.
    std::string aside;       // a private folder that holds the previous output meanwhile
    std::string previous;    // the previous output inside it
    std::string asideMarker; // the work marker of that folder
    const Replaced old = replacedOutput(to, true);
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        // Checked again now: the user may have added a file to the old output meanwhile.
        if (!mayReplaceWithFolder(target, st, reason))
            return false;
        aside = JXWorkFolderForOutput(to);
        if (aside.empty())
            return fail(reason, "cannot write " + target + ": " + strerror(errno));
        previous = aside + "/previous";
        asideMarker = aside + "/" + kJXWorkFolderMarker;
        if (rename(to.c_str(), previous.c_str()) != 0) {
            int error = errno;
            JXFileManagerDeleteItem(aside.c_str());
            return fail(reason, "cannot replace " + target + ": " + strerror(error));
        }
    } else if (errno != ENOENT) {
        return fail(reason, "cannot write " + target + ": " + strerror(errno));
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        int error = errno;
        // The previous output goes back; should that fail too, it stays where it is, out of
        // reach of any clean-up.
        if (!aside.empty() && rename(previous.c_str(), to.c_str()) == 0)
            JXFileManagerDeleteItem(aside.c_str());
        else if (!aside.empty())
            unlink(asideMarker.c_str());
        return fail(reason, "cannot write " + target + ": " + strerror(error));
    }
    // The new output is in place: what follows may fail, never undo it or throw.
    gPutInPlace.store(true);
    try {
        keepOwner(to, old, true);
    } catch (...) {
        // Without the owner's name the output stays the process's, as a new one would be.
    }
    // Work folders are private; the output gets the mode of the one it replaced, or the
    // user's usual one. The group bit that a shared folder passes on to new folders stays.
    if (lstat(to.c_str(), &st) == 0)
        chmod(to.c_str(), old.mode | (st.st_mode & S_ISGID));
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
    // Checked again now: the user may have protected the output meanwhile.
    struct stat st;
    std::string why;
    if (lstat(outputPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !mayChange(outputPath, st, &why)) {
        errno = EACCES;
        return false;
    }
    const Replaced old = replacedOutput(outputPath, false);
    keepOwner(file, old, false);
    if (chmod(file.c_str(), old.mode) != 0 || rename(file.c_str(), outputPath.c_str()) != 0)
        return false;
    gPutInPlace.store(true);
    return true;
}

bool JXOutputWasPutInPlace() {
    return gPutInPlace.load();
}

void JXOutputTempFileDiscard(const std::string& tempPath) {
    // Called from destructors, after a run that may have failed for want of memory: the folder's
    // name is cut from the path in place of a new string.
    char folder[4096];
    size_t slash = tempPath.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash >= sizeof folder)
        return;
    memcpy(folder, tempPath.data(), slash);
    folder[slash] = '\0';
    JXFileManagerDeleteItem(folder);
}

int JXFileFirstWriteError() {
    return gFirstWriteError.load();
}

void JXFileNoteWriteError(int error) {
    int none = 0;
    if (error != 0)
        gFirstWriteError.compare_exchange_strong(none, error);
}

void JXFileNoteWriteErrorPlace(const std::string& place) {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    if (gFirstWriteError.load() != 0 && gFirstWriteErrorPlace.empty())
        gFirstWriteErrorPlace = place;
}

std::string JXFileFirstWriteErrorPlace() {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    return gFirstWriteErrorPlace;
}

void JXFileResetWriteError() {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    gFirstWriteError.store(0);
    gFirstFailure.clear();
    gFirstWriteErrorPlace.clear();
    gFirstDeleteFailure.clear();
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

namespace {

// A removal that failed for want of descriptors or memory is often done later (the work folder
// goes whole at the end): what is gone by then is no longer worth a warning.
bool stillThere(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

} // namespace

void JXFileNoteDeleteFailure(const std::string& path, int error) {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    if (gFirstDeleteFailure.empty() || !stillThere(gFirstDeleteFailurePath)) {
        gFirstDeleteFailure = "cannot delete " + path + ": " + strerror(error);
        gFirstDeleteFailurePath = path;
    }
}

std::string JXFileFirstDeleteFailure() {
    std::lock_guard<std::mutex> lock(gFailureMutex);
    if (!gFirstDeleteFailure.empty() && !stillThere(gFirstDeleteFailurePath))
        return "";
    return gFirstDeleteFailure;
}
