#include "ooxml/JXZipUtils.h"

#include <cerrno>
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

int addFolder(ZipContext* context, const char* folderPath, const char* entryPrefix, int depth) {
    if (context == nullptr || folderPath == nullptr || entryPrefix == nullptr) {
        fprintf(stderr, "Error: invalid arguments to _addFolderToZip\n");
        return kJXZipErrArgs;
    }
    struct stat st;
    if (stat(folderPath, &st) != 0) {
        fprintf(stderr, "Error getting file status: %s\n", folderPath);
        return kJXZipErrStatus;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "Not a directory: %s\n", folderPath);
        return kJXZipErrArgs;
    }
    if (depth > kMaxFolderDepth) {
        fprintf(stderr, "Error: folders nested too deep: %s\n", folderPath);
        return kJXZipErrFailed;
    }
    DIR* dir = opendir(folderPath);
    if (dir == nullptr) {
        perror("opendir");
        return kJXZipErrStatus;
    }
    int result = kJXZipOK;
    while (struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        char fullPath[kPathBufferSize];
        char entryName[kPathBufferSize];
        int n1 = snprintf(fullPath, sizeof fullPath, "%s/%s", folderPath, name);
        int n2 = entryPrefix[0] ? snprintf(entryName, sizeof entryName, "%s/%s", entryPrefix, name)
                                : snprintf(entryName, sizeof entryName, "%s", name);
        if (n1 < 0 || n2 < 0 || static_cast<size_t>(n1) >= sizeof fullPath ||
            static_cast<size_t>(n2) >= sizeof entryName) {
            // A cut path would name another file: refuse instead.
            fprintf(stderr, "Error: path too long: %s/%s\n", folderPath, name);
            result = kJXZipErrFailed;
            break;
        }
        struct stat est;
        if (lstat(fullPath, &est) != 0) {
            fprintf(stderr, "Error getting file status: %s\n", fullPath);
            result = kJXZipErrStatus;
            break;
        }
        if (S_ISDIR(est.st_mode)) {
            if (addFolder(context, fullPath, entryName, depth + 1) != kJXZipOK) {
                fprintf(stderr, "Error adding folder to zip: %s\n", entryName);
                result = kJXZipErrFailed;
                break;
            }
        } else if (S_ISREG(est.st_mode)) {
            if (JXZipIsOwnFile(context->hz, est.st_dev, est.st_ino)) {
                continue; // the archive being written lies inside the folder
            }
            if (_addFileToZip(context, fullPath, entryName) != kJXZipOK) {
                fprintf(stderr, "Error adding file to zip: %s\n", entryName);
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
    return addFolder(context, folderPath, entryPrefix, 0);
}

int _addFileToZip(ZipContext* context, const char* filePath, const char* entryName) {
    if (context == nullptr || filePath == nullptr || entryName == nullptr) {
        fprintf(stderr, "Error: null parameter in _addFileToZip\n");
        return kJXZipErrArgs;
    }
    struct stat st;
    if (stat(filePath, &st) != 0) {
        fprintf(stderr, "Error getting file status: %s\n", filePath);
        return kJXZipErrStatus;
    }
    JXZipResult zr = ZipAdd(context->hz, entryName, filePath);
    if (zr != JXZipResult_OK) {
        fprintf(stderr, "Error adding file to zip: %s (entry: %s)\n", filePath, entryName);
        return static_cast<int>(zr);
    }
    return kJXZipOK;
}

int jx_zip_folder(const char* folderPath, const char* zipPath) {
    return jx_zip_folder_under(folderPath, zipPath, "");
}

int jx_zip_folder_under(const char* folderPath, const char* zipPath, const char* topFolder) {
    if (folderPath == nullptr || zipPath == nullptr || topFolder == nullptr) {
        fprintf(stderr, "Error: null parameter in jx_zip_folder\n");
        return kJXZipErrArgs;
    }
    struct stat st;
    if (stat(folderPath, &st) != 0) {
        fprintf(stderr, "Error accessing path: %s\n", folderPath);
        return kJXZipErrFailed;
    }
    if (!S_ISDIR(st.st_mode)) {
        fprintf(stderr, "Error: not a directory: %s\n", folderPath);
        return kJXZipErrFailed;
    }
    ZipContext context = {CreateZip(zipPath, nullptr)};
    if (context.hz == nullptr) {
        fprintf(stderr, "Error: failed to create zip file: %s\n", zipPath);
        return kJXZipErrFailed;
    }
    if (_addFolderToZip(&context, folderPath, topFolder) != kJXZipOK) {
        fprintf(stderr, "Error: failed to add folder to zip: %s\n", folderPath);
        JXZipAbort(context.hz);
        return kJXZipErrFailed;
    }
    if (CloseZipZ(context.hz) != JXZipResult_OK) {
        fprintf(stderr, "Error: failed to close zip file: %s\n", zipPath);
        return kJXZipErrFailed;
    }
    return kJXZipOK;
}

int jx_zip_files(const char* zipPath, const char** filePaths, int count) {
    if (zipPath == nullptr || filePaths == nullptr || count < 1) {
        fprintf(stderr,
                "Error: invalid argument to jx_zip_files (zip_path=%p, file_paths=%p, count=%d)\n",
                static_cast<const void*>(zipPath), static_cast<const void*>(filePaths), count);
        return kJXZipErrArgs;
    }
    ZipContext context = {CreateZip(zipPath, nullptr)};
    if (context.hz == nullptr) {
        fprintf(stderr, "Error: failed to create zip file: %s\n", zipPath);
        return kJXZipErrFailed;
    }
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const char* path = filePaths[i];
        if (path == nullptr) {
            fprintf(stderr, "Warning: null file path at index %d, skipping...\n", i);
            continue;
        }
        const char* slash = strrchr(path, '/');
        const char* backslash = strrchr(path, '\\');
        const char* last = slash > backslash ? slash : backslash;
        const char* entryName = last ? last + 1 : path;
        struct stat st;
        if (stat(path, &st) != 0) {
            fprintf(stderr, "Error: file not found or inaccessible: %s (errno: %s)\n", path,
                    strerror(errno));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            fprintf(stderr, "Warning: not a regular file, skipped: %s\n", path);
            continue;
        }
        if (_addFileToZip(&context, path, entryName) != kJXZipOK) {
            fprintf(stderr, "Error: failed to add file to zip: %s (as '%s')\n", path, entryName);
            continue;
        }
        ++added;
    }
    if (added == 0) {
        fprintf(stderr, "Error: no files were added to the archive.\n");
        JXZipAbort(context.hz);
        return kJXZipErrFailed;
    }
    if (CloseZipZ(context.hz) != JXZipResult_OK) {
        fprintf(stderr, "Error: failed to close zip file: %s\n", zipPath);
        return kJXZipErrFailed;
    }
    return kJXZipOK;
}
