// Zip packaging of output folders (docx, xlsx, pptx, zipped HTML) and of lists of files.
//
// Results: 0 success, 512 a file status or folder could not be read, 65536 bad arguments or a
// path that should be a folder is not one, 83886080 any other failure; a failure inside the
// zip writer is passed on by _addFileToZip. The first failure's text is noted
// (JXFileNoteFailure) for the run's one error line; nothing is printed. The archive is
// built beside the zip path and moved there only when complete: after a failure no partial
// archive exists and a previous file at the zip path is left as it was. Symbolic links are
// skipped. Calls on different archives may run concurrently.
#pragma once

#include "ooxml/internal/JXZipWriter.h"

constexpr int kJXZipOK = 0;
constexpr int kJXZipErrStatus = 512;
constexpr int kJXZipErrArgs = 65536;
constexpr int kJXZipErrFailed = 83886080;

struct ZipContext {
    HZIP hz;
};

// The most threads that deflate one large entry at once (at least 1); until set, the machine's
// cores. A run asked to use n threads keeps its packaging to n too.
void JXZipSetThreadLimit(unsigned threads);

// Every regular file below the folder, under its "/"-separated path relative to the folder.
int jx_zip_folder(const char* folderPath, const char* zipPath);
// The same with every entry below one top folder, so unpacking makes that folder alone.
int jx_zip_folder_under(const char* folderPath, const char* zipPath, const char* topFolder);
// jx_zip_folder that asks mayFinish(context), once every file is packed, whether the archive
// may go in place; when not, it is discarded and the result is kJXZipErrFailed, with no
// failure noted. A run that can be stopped packs first and lets a stop win until then.
int jx_zip_folder_unless(const char* folderPath, const char* zipPath,
                         bool (*mayFinish)(void* context), void* context);
// Each file under its bare name; null entries, missing and non-regular files are skipped
// with a message. No file added is a failure.
int jx_zip_files(const char* zipPath, const char** filePaths, int count);
// Completes an archive whose own parts are in: when ok, every regular file below the folder is
// added (as _addFolderToZip with no prefix) and the archive closed and moved into place;
// otherwise, or when a file cannot be added, it is discarded. True when it is in place; false
// also for a null zip. The archive is discarded when an exception (memory running out) leaves.
bool jx_zip_complete_with_folder(HZIP zip, const char* folderPath, bool ok);

// Discards an archive that is left unfinished, by an exception too, unless handed on with
// release(): its work file beside the output then never stays behind.
class JXZipAbortGuard {
public:
    explicit JXZipAbortGuard(HZIP zip) : zip_(zip) {}
    ~JXZipAbortGuard() {
        if (zip_ != nullptr)
            JXZipAbort(zip_);
    }
    JXZipAbortGuard(const JXZipAbortGuard&) = delete;
    JXZipAbortGuard& operator=(const JXZipAbortGuard&) = delete;
    HZIP release() {
        HZIP zip = zip_;
        zip_ = nullptr;
        return zip;
    }

private:
    HZIP zip_;
};
int _addFolderToZip(ZipContext* context, const char* folderPath, const char* entryPrefix);
int _addFileToZip(ZipContext* context, const char* filePath, const char* entryName);
