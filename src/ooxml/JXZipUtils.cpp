/*
 * Packs a folder tree, or a list of files, into one zip archive through the archive writer. Folder
 * packing walks the tree depth first, builds each entry name from the prefix handed down, and
 * passes regular files one by one to ZipAdd. An archive handle goes from CreateZip, or from the
 * caller, through the adding calls to either CloseZipZ, which puts the file in place, or
 * JXZipAbort, which discards it. Both free the handle, so it must reach just one of them, once.
 * Folder packing stops at the first failure, while the file list skips what it cannot add and goes
 * on.
 */
#include "ooxml/JXZipUtils.h"

#include "foundation/JXOutputPath.h"
#include "foundation/JXWorkFiles.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders nested deeper than this are refused rather than walked.
constexpr int kMaxFolderDepth = 128;
constexpr size_t kPathBufferSize = 4096;

// Failures are noted for the run's one error line instead of printed: a full disk would
// otherwise print one line per folder level.
void noteFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));
void noteFailure(const char* format, ...) {
    // The 256 bytes beyond a full path leave room for the wording around it; vsnprintf cuts longer
    // text instead of overrunning the buffer.
    char text[kPathBufferSize + 256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    JXFileNoteFailure(text);
}

// A folder gets no entry of its own, so an empty one leaves no trace in the archive. Only problems
// with the folder itself or the arguments give their own codes; a failure in a subfolder or a file
// comes back as kJXZipErrFailed.
int addFolder(ZipContext* context, const char* folderPath, const char* entryPrefix, int depth) {
    if (context == nullptr || folderPath == nullptr || entryPrefix == nullptr) {
        noteFailure("invalid arguments to _addFolderToZip");
        return kJXZipErrArgs;
    }
    struct stat st;
    if (stat(folderPath, &st) != 0) {
        noteFailure("cannot read %s: %s", folderPath, strerror(errno));
        return kJXZipErrStatus;
    }
    if (!S_ISDIR(st.st_mode)) {
        noteFailure("%s is not a folder", folderPath);
        return kJXZipErrArgs;
    }
    // The starting folder has depth 0, so 128 levels below it pass and the next is refused. Each
    // level keeps a directory handle open and two 4096-byte buffers on the stack, about 1 MB at
    // the limit.
    if (depth > kMaxFolderDepth) {
        noteFailure("folders nested too deep: %s", folderPath);
        return kJXZipErrFailed;
    }
    DIR* dir = opendir(folderPath);
    if (dir == nullptr) {
        noteFailure("cannot open the folder %s: %s", folderPath, strerror(errno));
        return kJXZipErrStatus;
    }
    int result = kJXZipOK;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // The marker of the work folder being packed belongs to the run, not to the package.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            (depth == 0 && strcmp(name, kJXWorkFolderMarker) == 0)) {
            continue;
        }
        char fullPath[kPathBufferSize];
        char entryName[kPathBufferSize];
        // snprintf returns the length the whole text needs without its terminator, so 4095 still
        // fits and 4096 means the path was cut.
        int n1 = snprintf(fullPath, sizeof fullPath, "%s/%s", folderPath, name);
        // With an empty prefix no slash may be added: "/a.xml" would be refused by ZipAdd as an
        // entry name. Prefix "word" and name "a.xml" give "word/a.xml".
        int n2 = entryPrefix[0] ? snprintf(entryName, sizeof entryName, "%s/%s", entryPrefix, name)
                                : snprintf(entryName, sizeof entryName, "%s", name);
        if (n1 < 0 || n2 < 0 || static_cast<size_t>(n1) >= sizeof fullPath ||
            static_cast<size_t>(n2) >= sizeof entryName) {
            // A cut path would name another file: refuse instead.
            noteFailure("path too long: %s/%s", folderPath, name);
            // Failures leave the loop rather than the function, so that closedir below still runs.
            result = kJXZipErrFailed;
            break;
        }
        struct stat est;
        // lstat looks at a link itself, not its target, so a link matches neither branch below and
        // cannot lead the walk in a circle.
        if (lstat(fullPath, &est) != 0) {
            noteFailure("cannot read %s: %s", fullPath, strerror(errno));
            result = kJXZipErrStatus;
            break;
        }
        if (S_ISDIR(est.st_mode)) {
            // The comparison uses device and inode, so it holds however the path to the folder is
            // spelled.
            if (JXZipIsOwnFile(context->hz, est.st_dev, est.st_ino)) {
                continue; // the work folder of the archive being written
            }
            if (addFolder(context, fullPath, entryName, depth + 1) != kJXZipOK) {
                noteFailure("cannot add the folder %s to the zip", entryName);
                result = kJXZipErrFailed;
                break;
            }
        } else if (S_ISREG(est.st_mode)) {
            if (JXZipIsOwnFile(context->hz, est.st_dev, est.st_ino)) {
                continue; // the archive being written lies inside the folder
            }
            if (_addFileToZip(context, fullPath, entryName) != kJXZipOK) {
                noteFailure("cannot add %s to the zip", entryName);
                result = kJXZipErrFailed;
                break;
            }
        }
        // Symbolic links, devices, sockets and pipes are skipped.
    }
    closedir(dir);
    return result;
}

} // namespace

int _addFolderToZip(ZipContext* context, const char* folderPath, const char* entryPrefix) {
    // Depth 0 is the level where the marker is left out; the same name further down is packed.
    return addFolder(context, folderPath, entryPrefix, 0);
}

int _addFileToZip(ZipContext* context, const char* filePath, const char* entryName) {
    if (context == nullptr || filePath == nullptr || entryName == nullptr) {
        noteFailure("null parameter in _addFileToZip");
        return kJXZipErrArgs;
    }
    struct stat st;
    // Checking first gives a missing file its own code; ZipAdd opens the path again by itself.
    if (stat(filePath, &st) != 0) {
        noteFailure("cannot read %s: %s", filePath, strerror(errno));
        return kJXZipErrStatus;
    }
    // ZipAdd can fail with no system call behind it, as for a bad entry name or too many entries;
    // a leftover errno would then be reported as the cause.
    errno = 0;
    JXZipResult zr = ZipAdd(context->hz, entryName, filePath);
    if (zr != JXZipResult_OK) {
        // The cause, where the system gave one: out of file handles, a full disk.
        const int cause = errno;
        if (cause != 0) {
            noteFailure("cannot add %s to the zip as %s: %s", filePath, entryName, strerror(cause));
        } else {
            noteFailure("cannot add %s to the zip as %s", filePath, entryName);
        }
        return static_cast<int>(zr);
    }
    return kJXZipOK;
}

namespace {

// The folder packed into the zip; mayFinish, when given, decides whether it goes in place.
int zipFolder(const char* folderPath, const char* zipPath, const char* topFolder,
              bool (*mayFinish)(void*), void* context) {
    if (folderPath == nullptr || zipPath == nullptr || topFolder == nullptr) {
        noteFailure("null parameter in jx_zip_folder");
        return kJXZipErrArgs;
    }
    struct stat st;
    // The folder is checked before CreateZip, so a wrong path never creates a work file.
    if (stat(folderPath, &st) != 0) {
        noteFailure("cannot read %s: %s", folderPath, strerror(errno));
        return kJXZipErrFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        noteFailure("%s is not a folder", folderPath);
        return kJXZipErrFailed;
    }
    ZipContext zip = {CreateZip(zipPath, nullptr)};
    if (zip.hz == nullptr) {
        noteFailure("cannot create the zip file %s", zipPath);
        return kJXZipErrFailed;
    }
    // Memory running out while packing throws: the archive's work file goes all the same.
    JXZipAbortGuard guard(zip.hz);
    if (_addFolderToZip(&zip, folderPath, topFolder) != kJXZipOK) {
        noteFailure("cannot add %s to the zip", folderPath);
        return kJXZipErrFailed;
    }
    // This must be asked before the close, which already moves the archive into place. Returning
    // here lets the guard discard it.
    if (mayFinish != nullptr && !mayFinish(context))
        return kJXZipErrFailed;
    // CloseZipZ frees the archive even when it fails, so the guard has to let go first or it would
    // free it a second time.
    if (CloseZipZ(guard.release()) != JXZipResult_OK) {
        noteFailure("cannot complete the zip file %s", zipPath);
        return kJXZipErrFailed;
    }
    return kJXZipOK;
}

} // namespace

// Takes over a non-null zip whatever the outcome: the caller must not use or close it afterwards.
bool jx_zip_complete_with_folder(HZIP zip, const char* folderPath, bool ok) {
    if (zip == nullptr)
        return false;
    JXZipAbortGuard guard(zip);
    ZipContext context = {zip};
    if (!ok || _addFolderToZip(&context, folderPath, "") != kJXZipOK)
        return false;
    return CloseZipZ(guard.release()) == JXZipResult_OK;
}

int jx_zip_folder(const char* folderPath, const char* zipPath) {
    return jx_zip_folder_under(folderPath, zipPath, "");
}

int jx_zip_folder_under(const char* folderPath, const char* zipPath, const char* topFolder) {
    return zipFolder(folderPath, zipPath, topFolder, nullptr, nullptr);
}

int jx_zip_folder_unless(const char* folderPath, const char* zipPath,
                         bool (*mayFinish)(void* context), void* context) {
    return zipFolder(folderPath, zipPath, "", mayFinish, context);
}

int jx_zip_files(const char* zipPath, const char** filePaths, int count) {
    if (zipPath == nullptr || filePaths == nullptr || count < 1) {
        noteFailure("invalid argument to jx_zip_files (zip_path=%p, file_paths=%p, count=%d)",
                    static_cast<const void*>(zipPath), static_cast<const void*>(filePaths), count);
        return kJXZipErrArgs;
    }
    ZipContext context = {CreateZip(zipPath, nullptr)};
    if (context.hz == nullptr) {
        noteFailure("cannot create the zip file %s", zipPath);
        return kJXZipErrFailed;
    }
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const char* path = filePaths[i];
        if (path == nullptr) {
            noteFailure("no file path at index %d", i);
            continue;
        }
        const char* slash = strrchr(path, '/');
        const char* backslash = strrchr(path, '\\');
        const char* last = slash > backslash ? slash : backslash;
        // "out/a.docx" gives "a.docx"; a path with no separator is used whole.
        const char* entryName = last ? last + 1 : path;
        struct stat st;
        // stat follows links, so unlike in the folder walk a link to a regular file is packed,
        // under the link's name.
        if (stat(path, &st) != 0) {
            noteFailure("cannot read %s: %s", path, strerror(errno));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            noteFailure("%s is not a regular file", path);
            continue;
        }
        // ZipAdd cuts a failed entry back out of the archive, which is why the loop can go on with
        // the next file.
        if (_addFileToZip(&context, path, entryName) != kJXZipOK) {
            noteFailure("cannot add %s to the zip as %s", path, entryName);
            continue;
        }
        ++added;
    }
    // One added file is enough: of three paths with one missing, two are packed and the result is
    // kJXZipOK.
    if (added == 0) {
        noteFailure("no file was added to the zip");
        JXZipAbort(context.hz);
        return kJXZipErrFailed;
    }
    // If a failed entry could not be cut out, the archive is marked failed and the close refuses
    // it, even with other files added.
    if (CloseZipZ(context.hz) != JXZipResult_OK) {
        noteFailure("cannot complete the zip file %s", zipPath);
        return kJXZipErrFailed;
    }
    return kJXZipOK;
}
