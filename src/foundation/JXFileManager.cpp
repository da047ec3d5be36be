#include "foundation/JXFileManager.h"

#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkFiles.h"
#include "foundation/jx_utf8.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper trees than this are left in place rather than risk running out of descriptors.
const int kMaxRemoveDepth = 128;
// New folders get what the umask leaves of this, as mkdir -p makes them: in a folder a group
// shares (umask 002), another member's later run can then replace what this one wrote.
const mode_t kFolderMode = 0777;
const int kLastFreeNameNumber = 99999999;

char const* textOf(JXString* s) {
    return s != nullptr && s->buffer != nullptr && s->byteLength > 0 ? s->buffer : nullptr;
}

// Counts folder deletions and moves, after which a remembered folder may be gone.
std::atomic<unsigned long> gFolderChanges{0};
thread_local std::string tRememberedFolder;
thread_local unsigned long tRememberedChanges = 0;

void noteFolderChange() {
    gFolderChanges.fetch_add(1, std::memory_order_acq_rel);
}

bool isFolder(char const* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// mkdir, refused once the process removes its work folders at once (JXWorkFoldersEnding): a
// folder made as that began is taken away again, so that a thread still running cannot put back
// a work folder that was removed.
int makeFolder(const char* path, mode_t mode) {
    if (JXWorkFoldersEnding()) {
        errno = ENOENT;
        return -1;
    }
    if (mkdir(path, mode) != 0)
        return -1;
    if (JXWorkFoldersEnding()) {
        rmdir(path);
        errno = ENOENT;
        return -1;
    }
    return 0;
}

// Creates every missing folder of the path; true when the whole path is a folder afterwards.
bool createTree(char const* source, mode_t mode) {
    if (source == nullptr || source[0] == '\0') {
        return false;
    }
    std::string path(source);
    while (!path.empty() && isSeparator(path.back())) {
        path.pop_back();
    }
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    for (size_t i = start; i < path.size(); i++) {
        if (!isSeparator(path[i])) {
            continue;
        }
        std::string prefix = path.substr(0, i);
        if (!prefix.empty() && prefix != "/" && !isFolder(prefix.c_str())) {
            if (makeFolder(prefix.c_str(), mode) != 0 && errno != EEXIST) {
                JXFileNoteWriteError(errno);
                return false;
            }
        }
        path[i] = '/';
    }
    if (path.empty()) {
        return false;
    }
    if (isFolder(path.c_str())) {
        return true;
    }
    if (makeFolder(path.c_str(), mode) == 0) {
        return true;
    }
    if (errno != EEXIST)
        JXFileNoteWriteError(errno);
    // EEXIST alone is not success: a regular file of that name is no folder.
    return errno == EEXIST && isFolder(path.c_str());
}

bool pathExists(std::string const& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Splits a path into the part before the extension (backslashes turned into '/') and the
// extension. Only a '.' in the last path component starts an extension, so a dotted folder
// name never becomes one.
void splitExtension(char const* path, std::string& base, std::string& ext) {
    std::string normal(path);
    for (char& c : normal) {
        if (c == '\\') {
            c = '/';
        }
    }
    size_t dot = normal.rfind('.');
    size_t slash = normal.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        base = normal;
        ext.clear();
        return;
    }
    base = normal.substr(0, dot);
    ext = normal.substr(dot + 1);
}

JXString* newAutoreleased(std::string const& text) {
    // The text is a path: taken literally, never as a format.
    JXString* s = new JXString(static_cast<long>(text.size()), text.c_str());
    s->autorelease();
    return s;
}

JXString* freeName(char const* path, char const* ext2) {
    std::string base, ext;
    splitExtension(path, base, ext);
    std::string candidate = path;
    if (ext2 != nullptr) {
        candidate += ".";
        candidate += ext2;
    }
    for (int n = 2; pathExists(candidate); n++) {
        if (n > kLastFreeNameNumber) {
            return nullptr;
        }
        std::string number = std::to_string(n);
        if (ext2 != nullptr) {
            candidate = ext.empty() ? base + number + "." + ext2
                                    : base + " (" + number + ")." + ext + "." + ext2;
        } else {
            candidate = ext.empty() ? base + number : base + " (" + number + ")." + ext;
        }
    }
    return newAutoreleased(candidate);
}

// The path of the item being removed, as messages show it, in a buffer of its own: a removal
// allocates nothing, so that it works when memory has run out (the clean-up after a run that
// failed for want of memory). A path too long for the buffer is shown cut.
struct ShownPath {
    char text[4096];
    size_t length = 0;

    explicit ShownPath(char const* path) { append(path); }
    // Appends text and returns the length before it, for restore.
    size_t append(char const* more) {
        size_t before = length;
        while (*more != '\0' && length + 1 < sizeof text)
            text[length++] = *more++;
        text[length] = '\0';
        return before;
    }
    void restore(size_t before) {
        length = before;
        text[length] = '\0';
    }
};

// Notes the first item that could not be removed, with the reason, and gives -1.
int removeFailed(ShownPath const& shown, int error) {
    try {
        JXFileNoteDeleteFailure(shown.text, error);
    } catch (...) {
        // No memory to keep the note: the result still says it failed.
    }
    return -1;
}

// What a removal gives when it ran out of descriptors (ulimit -n) on its way down: it is tried
// again holding two at most.
constexpr int kOutOfHandles = -2;

bool outOfHandles(int error) {
    return error == EMFILE || error == ENFILE;
}

// Removes everything inside the folder open at fd; the caller closes fd. Entries are examined
// without following links, so a link to a folder is removed as a link. The first entry that
// cannot be removed is noted with its reason (JXFileNoteDeleteFailure); the others are still
// tried, so that as little as possible stays. The names are read with getdents64 into a buffer
// on the stack, not through a DIR the C library allocates.
//
// Each level down holds a descriptor, which a process at its limit of open files may not have:
// the run that failed for want of them must still remove its work folders. Frugal, a folder's
// descriptor is closed while a subfolder's contents go and opened again through the
// subfolder's "..", checked to be the same folder (a folder moved meanwhile is not followed);
// fd then changes, and is -1 when the folder is lost. Its names are read again from the start,
// so the first subfolder that cannot be removed ends the frugal removal of its folder.
int removeContents(int& fd, ShownPath& shown, int depth, bool frugal) {
    alignas(8) char names[2048];
    int result = 0;
    struct stat self;
    if (frugal && fstat(fd, &self) != 0) {
        return removeFailed(shown, errno);
    }
    for (;;) {
        ssize_t got = getdents64(fd, names, sizeof names);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return removeFailed(shown, errno);
        }
        if (got == 0) {
            break;
        }
        bool reopened = false;
        for (ssize_t at = 0; at < got && !reopened;) {
            auto* entry = reinterpret_cast<struct dirent64*>(names + at);
            at += entry->d_reclen;
            char const* name = entry->d_name;
            if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
                continue;
            }
            // The entry's type comes with it on most file systems; only an unknown one is
            // asked.
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st;
                if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue; // gone meanwhile
                }
                folder = S_ISDIR(st.st_mode);
            }
            size_t before = shown.append("/");
            shown.append(name);
            if (!folder) {
                if (unlinkat(fd, name, 0) != 0 && errno != ENOENT) { // ENOENT: gone meanwhile
                    result = removeFailed(shown, errno);
                }
                shown.restore(before);
                continue;
            }
            int child = depth >= kMaxRemoveDepth
                            ? -1
                            : openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                int error = depth >= kMaxRemoveDepth ? ELOOP : errno;
                if (!frugal && outOfHandles(error)) {
                    shown.restore(before);
                    return kOutOfHandles;
                }
                result = removeFailed(shown, error);
                shown.restore(before);
                continue;
            }
            if (frugal) {
                close(fd);
                fd = -1;
            }
            int inside = removeContents(child, shown, depth + 1, frugal);
            if (frugal) {
                fd = child >= 0 ? openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
                reopened = true;
            }
            if (child >= 0) {
                close(child);
            }
            if (inside == kOutOfHandles) {
                shown.restore(before);
                return kOutOfHandles;
            }
            struct stat back;
            if (frugal && (fd < 0 || fstat(fd, &back) != 0 || back.st_dev != self.st_dev ||
                           back.st_ino != self.st_ino)) {
                if (fd >= 0) {
                    close(fd);
                }
                fd = -1;
                shown.restore(before);
                return removeFailed(shown, ESTALE);
            }
            if (inside == 0 && unlinkat(fd, name, AT_REMOVEDIR) != 0) {
                inside = removeFailed(shown, errno);
            }
            shown.restore(before);
            if (inside != 0) {
                result = -1;
                // Read again from its start, the folder would give the same subfolder again.
                if (frugal) {
                    return result;
                }
            }
        }
    }
    return result;
}

bool copyStream(FILE* in, FILE* out) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) {
        if (fwrite(chunk, 1, n, out) != n) {
            JXFileNoteWriteError(errno);
            return false;
        }
    }
    return !ferror(in);
}

} // namespace

ssize_t JXFileReadAll(int fd, void* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool jx_copy_dynamic(char const* from, char const* to) {
    if (from == nullptr || to == nullptr) {
        return false;
    }
    struct stat a, b;
    if (stat(from, &a) == 0 && stat(to, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        // Opening the target for writing would empty the source.
        return true;
    }
    FILE* in = jx_fopen_utf8(from, "rb");
    if (in == nullptr) {
        // A template missing from the resource folder is named when the run fails.
        JXFileNoteFailure(std::string("cannot read ") + from + ": " + strerror(errno));
        return false;
    }
    FILE* out = jx_fopen_utf8(to, "wb+");
    if (out == nullptr) {
        JXFileNoteWriteError(errno);
        fclose(in);
        return false;
    }
    bool ok = copyStream(in, out);
    fclose(in);
    if (fclose(out) != 0) {
        JXFileNoteWriteError(errno);
        ok = false;
    }
    struct stat target;
    if (!ok && lstat(to, &target) == 0 && S_ISREG(target.st_mode)) {
        unlink(to); // a truncated copy must not pass for the file; devices are left alone
    }
    return ok;
}

int jx_removeDir(char const* path) {
    if (path == nullptr) {
        return -1;
    }
    noteFolderChange();
    ShownPath shown(path);
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int inside = fd < 0 && outOfHandles(errno) ? kOutOfHandles : 0;
    if (fd < 0 && inside == 0) {
        return removeFailed(shown, errno);
    }
    if (fd >= 0) {
        inside = removeContents(fd, shown, 0, false);
        close(fd);
    }
    if (inside == kOutOfHandles) {
        // The lock on the marker of a work folder of this run holds a descriptor that serves
        // better now.
        JXWorkFolderReleaseLock(path);
        fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return removeFailed(shown, errno);
        }
        inside = removeContents(fd, shown, 0, true);
        if (fd >= 0) {
            close(fd);
        }
    }
    if (inside != 0) {
        return -1;
    }
    if (rmdir(path) != 0) {
        return removeFailed(shown, errno);
    }
    return 0;
}

bool JXFileManagerCreateDirectoryIfNeed(char const* path) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    return isFolder(path) || createTree(path, kFolderMode);
}

bool JXFileManagerCreateDirectoryIfNeedS(JXString* path) {
    return JXFileManagerCreateDirectoryIfNeed(textOf(path));
}

bool JXFileManagerCreateDirectory(char const* path, unsigned int mode) {
    return createTree(path, static_cast<mode_t>(mode));
}

bool JXFileManagerCreateDirectoryRemembered(char const* path, unsigned int mode) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // Read before asking, so that a deletion meanwhile leaves nothing remembered.
    unsigned long changes = gFolderChanges.load(std::memory_order_acquire);
    if (changes == tRememberedChanges && tRememberedFolder == path) {
        return true;
    }
    if (!(makeFolder(path, static_cast<mode_t>(mode)) == 0 || (errno == EEXIST && isFolder(path)) ||
          createTree(path, static_cast<mode_t>(mode)))) {
        return false;
    }
    tRememberedFolder = path;
    tRememberedChanges = changes;
    return true;
}

bool JXFileManagerCreateDirectoryS(JXString* path) {
    return createTree(textOf(path), kFolderMode);
}

bool JXMakeSureFolderPathExists(JXString* path) {
    return createTree(textOf(path), kFolderMode);
}

bool JXMakeSureFolderPathExists(JXString path) {
    return createTree(textOf(&path), kFolderMode);
}

bool JXFileManagerIsExistItem(char const* path, bool* isDirectory) {
    struct stat st;
    if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0) {
        return false;
    }
    if (isDirectory != nullptr) {
        if (S_ISDIR(st.st_mode)) {
            *isDirectory = true;
        } else if (S_ISREG(st.st_mode)) {
            *isDirectory = false;
        }
    }
    return true;
}

bool JXFileManagerIsExistItemS(JXString* path, bool* isDirectory) {
    return JXFileManagerIsExistItem(textOf(path), isDirectory);
}

bool JXFileManagerCopyItem(char const* from, char const* to) {
    if (from == nullptr || from[0] == '\0' || to == nullptr || to[0] == '\0') {
        return false;
    }
    return jx_copy_dynamic(from, to);
}

bool JXFileManagerCopyItemS(JXString* from, JXString* to) {
    return JXFileManagerCopyItem(textOf(from), textOf(to));
}

bool JXFileManagerMoveItem(char const* from, char const* to) {
    if (from == nullptr || from[0] == '\0' || to == nullptr || to[0] == '\0') {
        return false;
    }
    noteFolderChange(); // the item may be a folder, or hold the one remembered
    if (rename(from, to) == 0) {
        return true;
    }
    // The temporary folder is often on another file system than the output.
    struct stat st;
    if (errno != EXDEV || lstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return jx_copy_dynamic(from, to) && unlink(from) == 0;
}

bool JXFileManagerMoveItemS(JXString* from, JXString* to) {
    return JXFileManagerMoveItem(textOf(from), textOf(to));
}

bool JXFileManagerDeleteItem(char const* path) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    struct stat st;
    if (lstat(path, &st) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(st.st_mode)) {
        return jx_removeDir(path) == 0;
    }
    if (remove(path) != 0 && errno != ENOENT) {
        removeFailed(ShownPath(path), errno);
        return false;
    }
    return true;
}

bool JXFileManagerDeleteItemS(JXString* path) {
    return JXFileManagerDeleteItem(textOf(path));
}

bool JXFileStatesMatch(const struct stat& before, const struct stat& now) {
    return now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

bool JXFileChangedSince(char const* path, const struct stat& before) {
    struct stat now;
    if (path == nullptr || stat(path, &now) != 0) {
        return false;
    }
    return now.st_dev != before.st_dev || now.st_ino != before.st_ino ||
           !JXFileStatesMatch(before, now);
}

bool JXFileManagerIsPathValid(char const* path) {
    struct stat st;
    return path != nullptr && stat(path, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode));
}

bool JXFileManagerIsPathValidS(JXString* path) {
    return JXFileManagerIsPathValid(textOf(path));
}

off_t JXFileManagerFileSize(char const* path) {
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) {
        return 0;
    }
    return st.st_size;
}

off_t JXFileManagerFileSizeC(char const* path) {
    return JXFileManagerFileSize(path);
}

off_t JXFileManagerFileSizeS(JXString* path) {
    return JXFileManagerFileSize(textOf(path));
}

JXString* JXFileManagerNewPathWithSubPathS(JXString* path, char* ext2) {
    char const* text = textOf(path);
    if (text == nullptr) {
        return nullptr;
    }
    return freeName(text, ext2);
}

JXString* JXFileManagerNewPathWithPathS(JXString* path) {
    char const* text = textOf(path);
    if (text == nullptr) {
        return nullptr;
    }
    return freeName(text, nullptr);
}

namespace {

char const* tempFolderName() {
    char const* dir = getenv("TMPDIR");
    return dir == nullptr || dir[0] == '\0' ? "/tmp" : dir;
}

} // namespace

JXString* JXFileManagerTempDirectory() {
    char const* dir = tempFolderName();
    if (!isFolder(dir)) {
        return nullptr;
    }
    return newAutoreleased(dir);
}

JXString* JXFileManagerCreateTempDirectory() {
    JXString* parent = JXFileManagerTempDirectory();
    if (parent == nullptr) {
        // A missing TMPDIR is named as such, not as the output failing.
        struct stat st;
        JXFileNoteWriteError(stat(tempFolderName(), &st) != 0 ? errno : ENOTDIR);
        JXFileNoteWriteErrorPlace(JXWorkTempPlace(tempFolderName()));
        return nullptr;
    }
    // Private, new and marked as this program's work: a later run removes it once this one is
    // over, and never an existing folder.
    std::string path = JXWorkTempFolderCreate(parent->buffer);
    return path.empty() ? nullptr : newAutoreleased(path);
}
