// File-system work of the converters: folder trees, copy, move, delete, existence tests and
// free output names. Paths are UTF-8 byte texts; '/' and '\' both separate folders where a
// function splits a path. Failures are reported by the result, and a deletion's also through
// JXFileNoteDeleteFailure (JXOutputPath.h). The one state kept is the folder each thread last
// made with JXFileManagerCreateDirectoryRemembered.
#ifndef JX_FOUNDATION_JXFILEMANAGER_H
#define JX_FOUNDATION_JXFILEMANAGER_H

#include <sys/stat.h>
#include <sys/types.h>

class JXString;

// The forms on JXString give false for a null string or one without text.

// True when the path is a folder; otherwise creates it and every missing parent (mode 0777
// less the umask).
// False when something other than a folder is in the way.
bool JXFileManagerCreateDirectoryIfNeedS(JXString* path);
bool JXFileManagerCreateDirectoryIfNeed(char const* path);
// The same without the first existence test; the C-text form takes the mode.
bool JXFileManagerCreateDirectory(char const* path, unsigned int mode);
bool JXFileManagerCreateDirectoryS(JXString* path);
// As JXFileManagerCreateDirectory with the mode, but a folder the calling thread made or found
// last is taken as there until a folder is deleted or an item moved through this file manager,
// so writing many files into one folder asks the system once.
bool JXFileManagerCreateDirectoryRemembered(char const* path, unsigned int mode);
bool JXMakeSureFolderPathExists(JXString* path);
bool JXMakeSureFolderPathExists(JXString path);

// True when the path exists. isDirectory (optional) becomes true for a folder, false for a
// regular file, and stays unchanged otherwise.
bool JXFileManagerIsExistItemS(JXString* path, bool* isDirectory);
bool JXFileManagerIsExistItem(char const* path, bool* isDirectory);

// Copies a file; false when a path is null, a file cannot be opened, or reading or writing
// fails (a partial target is removed).
bool JXFileManagerCopyItemS(JXString* from, JXString* to);
bool JXFileManagerCopyItem(char const* from, char const* to);
// Renames; a regular file on another file system is copied and then removed. True on
// success.
bool JXFileManagerMoveItemS(JXString* from, JXString* to);
bool JXFileManagerMoveItem(char const* from, char const* to);
// Removes a file, or a folder with everything in it; symbolic links are removed, never
// followed. True also when nothing existed at the path. What cannot be removed stays, and the
// first such item is noted with the reason (JXFileNoteDeleteFailure).
bool JXFileManagerDeleteItemS(JXString* path);
bool JXFileManagerDeleteItem(char const* path);

// True when the path is a folder or a character device.
bool JXFileManagerIsPathValid(char const* path);
bool JXFileManagerIsPathValidS(JXString* path);
// The file size from stat; 0 for a null path or when stat fails.
off_t JXFileManagerFileSize(char const* path);
off_t JXFileManagerFileSizeC(char const* path);
off_t JXFileManagerFileSizeS(JXString* path);

// The first free name for the path with ".ext2" added: path.ext2, then "base (n).ext.ext2"
// (or "base n.ext2" when the file name has no extension) for n from 2 to 99999999. A new
// autoreleased string, or null when every candidate exists.
JXString* JXFileManagerNewPathWithSubPathS(JXString* path, char* ext2);
// The same without a second extension: "base (n).ext", or "base n" without extension.
JXString* JXFileManagerNewPathWithPathS(JXString* path);

// The system's temporary folder (TMPDIR, else /tmp) as an autoreleased string; null when it
// is not a folder.
JXString* JXFileManagerTempDirectory();
// A new private work folder (mode 0700) inside the temporary folder, as JXWorkTempFolderCreate
// makes it; autoreleased, null when it cannot be created. Remove it with JXFileManagerDeleteItem.
JXString* JXFileManagerCreateTempDirectory();

// Whether two looks at a file (stat) show it unchanged: the same size and modification time.
bool JXFileStatesMatch(const struct stat& before, const struct stat& now);
// Whether the file at the path is no longer the one `before` describes: another file under the
// name, or the same with another size or modification time. An input that changes while it is
// read gives part of the old and part of the new, or less: the run must fail. A path that no
// longer exists is no change: what was read stays as it was read.
bool JXFileChangedSince(char const* path, const struct stat& before);

// Reads the size bytes that follow the position of the file open at fd into buffer, in as many
// reads as it takes, an interrupted one tried again. The count read: less than size when the
// file ends sooner; -1 on a read error, errno telling which.
ssize_t JXFileReadAll(int fd, void* buffer, size_t size);

// Copies in 4096-byte chunks; false when a file cannot be opened or a read or write fails.
bool jx_copy_dynamic(char const* from, char const* to);
// Removes a folder tree without following symbolic links; 0 on success, -1 otherwise.
int jx_removeDir(char const* path);

#endif
