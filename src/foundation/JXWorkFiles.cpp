#include "foundation/JXWorkFiles.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const char* const kJXWorkFolderMarker = ".vivizozovavari-work";

namespace {

// Bytes of the output's name kept in a work name: with the rest of the name it stays well
// below the 255 bytes a file name may have.
constexpr size_t kNameBytes = 128;
constexpr const char kWorkTag[] = ".jxwork-";
constexpr const char kTempTag[] = "vivizozovavari-";
// mkdtemp's unique ending.
constexpr int kUniqueLetters = 6;
constexpr const char kMarkerText[] =
    "A work folder of VIVIZOzovavari. The run that made it holds a lock on this file; once the "
    "lock is free, a later run removes the folder.\n";
constexpr size_t kMarkerBytes = sizeof(kMarkerText) - 1;

// The markers this process holds locked, with their folders. A lock goes with its descriptor,
// so each stays open until its marker is gone.
struct HeldLock {
    int fd;
    std::string folder;
    // Its marker is gone and its lock let go: it becomes an output (JXWorkFolderUnmark). Until
    // it is renamed into place it is still the run's work, which an end at once removes.
    bool unmarked = false;
};
std::mutex gLocksMutex;
std::vector<HeldLock> gLocks;
// Set while this thread removes every work folder at once, holding gLocksMutex or not.
thread_local bool tRemovingNow = false;
// Set for good once the process removes every work folder at once: the other threads, which go
// on until it ends, make no new folders.
std::atomic<bool> gEndingNow{false};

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

// "." + the output's name, cut before a UTF-8 continuation byte, + ".jxwork-".
std::string fixedPart(const std::string& outputPath) {
    std::string name = nameOf(outputPath);
    if (name.size() > kNameBytes) {
        size_t cut = kNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + kWorkTag;
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// Whether the name is fixed + a process id + "-" + mkdtemp's six letters and digits.
bool isWorkName(const char* name, const std::string& fixed) {
    if (strncmp(name, fixed.c_str(), fixed.size()) != 0)
        return false;
    const char* p = name + fixed.size();
    int digits = 0;
    for (; isdigit(static_cast<unsigned char>(*p)) && digits <= 10; ++p)
        ++digits;
    if (digits == 0 || digits > 10 || *p != '-')
        return false;
    ++p;
    int letters = 0;
    for (; isalnum(static_cast<unsigned char>(*p)); ++p)
        ++letters;
    return letters == kUniqueLetters && *p == '\0';
}

// Closes the descriptors of markers that are gone: their folders were removed or became outputs.
void releaseGoneLocksLocked() {
    for (size_t i = 0; i < gLocks.size();) {
        struct stat st;
        if (gLocks[i].unmarked ? lstat(gLocks[i].folder.c_str(), &st) != 0
                               : fstat(gLocks[i].fd, &st) != 0 || st.st_nlink == 0) {
            close(gLocks[i].fd);
            gLocks[i] = std::move(gLocks.back());
            gLocks.pop_back();
        } else {
            ++i;
        }
    }
}

// Writes the marker (at markerPath) into a new folder and locks it; the descriptor, or -1 with
// errno set. Its text goes in only once the lock is held, so a marker that another run finds
// unlocked but without its text is one being made, never a stale one. Where the file system has
// no locks the marker is written all the same: no other run can take its lock either, and the
// folder is never taken for stale. Allocates nothing.
int markAndLock(const char* markerPath) {
    int fd = open(markerPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (write(fd, kMarkerText, kMarkerBytes) != static_cast<ssize_t>(kMarkerBytes)) {
        int error = errno != 0 ? errno : ENOSPC;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// mkdtemp on the pattern (ending in XXXXXX), then the marker; empty on failure, with the error
// noted. The folder is in the list of held folders from the moment it exists: a run that must
// end at once, from any thread, finds every folder it made (JXWorkFoldersRemoveNow). What
// allocates is done before it is made, and the list's lock is held until its marker is locked.
std::string makeWorkFolder(const std::string& pattern) {
    std::string marker = pattern + "/" + kJXWorkFolderMarker;
    std::lock_guard<std::mutex> lock(gLocksMutex);
    releaseGoneLocksLocked();
    gLocks.push_back({-1, pattern});
    char* name = &gLocks.back().folder[0];
    if (mkdtemp(name) == nullptr) { // mode 0700
        int error = errno;
        gLocks.pop_back();
        JXFileNoteWriteError(error);
        return std::string();
    }
    memcpy(&marker[0], name, pattern.size());
    int fd = -1;
    if (gEndingNow.load())
        errno = ENOENT; // the process is ending: no more work
    else
        fd = markAndLock(marker.c_str());
    if (fd < 0) {
        // The folder holds its marker at most.
        int error = errno;
        unlink(marker.c_str());
        rmdir(name);
        gLocks.pop_back();
        JXFileNoteWriteError(error);
        return std::string();
    }
    gLocks.back().fd = fd;
    try {
        return gLocks.back().folder;
    } catch (const std::bad_alloc&) {
        unlink(marker.c_str());
        rmdir(name);
        close(fd);
        gLocks.pop_back();
        throw;
    }
}

// Whether the folder is a work folder of this program whose run is over: its marker is this
// program's and its lock can be taken. The lock is then held on *lockFd until the caller has
// removed the folder.
bool isStaleWorkFolder(const std::string& folder, int* lockFd) {
    *lockFd = -1;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    struct stat st;
    bool own = fstat(dir, &st) == 0 && st.st_uid == geteuid();
    int fd =
        own ? openat(dir, kJXWorkFolderMarker, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    close(dir);
    if (fd < 0)
        return false;
    char text[kMarkerBytes];
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                 st.st_size == static_cast<off_t>(kMarkerBytes) &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                 pread(fd, text, kMarkerBytes, 0) == static_cast<ssize_t>(kMarkerBytes) &&
                 memcmp(text, kMarkerText, kMarkerBytes) == 0;
    if (!stale) {
        close(fd);
        return false;
    }
    *lockFd = fd;
    return true;
}

void removeStale(const std::string& folder, const std::string& fixed) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> candidates;
    int fd = dirfd(dir);
    while (struct dirent* entry = readdir(dir)) {
        struct stat st;
        if (isWorkName(entry->d_name, fixed) &&
            fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            candidates.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : candidates) {
        std::string path = inFolder(folder, name);
        int lock = -1;
        if (!isStaleWorkFolder(path, &lock))
            continue;
        JXFileManagerDeleteItem(path.c_str());
        close(lock);
    }
}

} // namespace

std::string JXWorkNameForOutput(const std::string& outputPath) {
    return inFolder(folderOf(outputPath), fixedPart(outputPath)) + std::to_string(getpid()) + "-";
}

std::string JXWorkFolderForOutput(const std::string& outputPath) {
    return makeWorkFolder(JXWorkNameForOutput(outputPath) + "XXXXXX");
}

std::string JXWorkTempFolderPrefix() {
    return kTempTag + std::to_string(getpid()) + "-";
}

std::string JXWorkTempFolderCreate(const std::string& folder) {
    std::string made = makeWorkFolder(inFolder(folder, JXWorkTempFolderPrefix() + "XXXXXX"));
    if (made.empty())
        JXFileNoteWriteErrorPlace(JXWorkTempPlace(folder));
    return made;
}

std::string JXWorkTempPlace(const std::string& folder) {
    return "work files in TMPDIR (" + folder + ")";
}

bool JXWorkFolderUnmark(const std::string& folder) {
    bool removed = unlink((folder + "/" + kJXWorkFolderMarker).c_str()) == 0 || errno == ENOENT;
    std::lock_guard<std::mutex> lock(gLocksMutex);
    for (HeldLock& held : gLocks) {
        if (removed && !held.unmarked && held.folder == folder) {
            close(held.fd);
            held.fd = -1;
            held.unmarked = true;
        }
    }
    releaseGoneLocksLocked();
    return removed;
}

void JXWorkFilesRemoveStale(const std::string& outputPath) {
    removeStale(folderOf(outputPath), fixedPart(outputPath));
}

void JXWorkTempFoldersRemoveStale(const std::string& folder) {
    removeStale(folder, kTempTag);
}

bool JXWorkFolderReleaseLock(const char* folder) {
    std::unique_lock<std::mutex> lock(gLocksMutex, std::defer_lock);
    if (!tRemovingNow)
        lock.lock();
    for (HeldLock& held : gLocks) {
        if (held.fd >= 0 && held.folder == folder) {
            close(held.fd);
            held.fd = -1; // the entry goes with the next look for gone markers
            return true;
        }
    }
    return false;
}

bool JXWorkFoldersEnding() {
    return gEndingNow.load();
}

void JXWorkFoldersRemoveNow() {
    gEndingNow.store(true);
    tRemovingNow = true;
    // The thread that holds the list may be the one that failed, or stopped for good: the list
    // is read without its lock once a short wait did not bring it.
    std::unique_lock<std::mutex> lock(gLocksMutex, std::defer_lock);
    for (int i = 0; i < 50 && !lock.try_lock(); ++i)
        usleep(2000);
    const bool replaced = JXOutputWasPutInPlace();
    for (const HeldLock& held : gLocks) {
        // A folder that holds an earlier output set aside keeps it until the new output is in
        // place. Nothing here allocates: memory may be what ran out.
        char previous[4096];
        struct stat st;
        if (snprintf(previous, sizeof previous, "%s/previous", held.folder.c_str()) >=
                (int)sizeof previous ||
            (!replaced && lstat(previous, &st) == 0))
            continue;
        // Other threads may still be writing into it: a few rounds catch what they add.
        for (int round = 0; round < 3 && !JXFileManagerDeleteItem(held.folder.c_str()); ++round)
            usleep(10000);
    }
    tRemovingNow = false;
}
