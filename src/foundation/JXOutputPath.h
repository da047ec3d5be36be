// Where an output may go and how a finished one is put in place. Nothing the user did not name
// is deleted: an existing folder is replaced only when it holds nothing but what this program
// wrote there (its marker file lists every entry, with each file's size and time), a regular
// file only by a complete new file (never by a folder), and anything else is refused. Paths are
// UTF-8 byte texts. Thread-safe: no state except the first write error and the first failure.
#ifndef JX_FOUNDATION_JXOUTPUTPATH_H
#define JX_FOUNDATION_JXOUTPUTPATH_H

#include <string>

// The name of the marker file inside every output folder this program writes.
extern const char* const kJXOutputFolderMarker;

// The path with a trailing symbolic link (or a chain of them) followed: an output named by a
// link is written to the link's target and the link stays. The path unchanged when it is no
// link. Empty, with the reason, when the chain is too long or the path or a link on the way
// lies among the system's device and process files (/dev, /proc, /sys): a link to
// /proc/self/exe or /proc/self/fd/1 leads to the program itself or to what standard output
// was sent to.
std::string JXOutputPathFollowLinks(const std::string& path, std::string* reason = nullptr);

// Whether a new output may be written at the path (links already followed): its folder must
// exist and be writable, and what is there must be nothing, or for a file output a regular file,
// or for a folder output a folder whose marker lists all it holds, unchanged. What is there must
// not be write-protected: neither the file, nor the folder or anything in it, may be one this
// user cannot write or one whose mode lets no one write it (chmod 444), whoever runs. False
// with a reason that names the path and, for a folder, the first entry that is not the
// program's or may not be changed.
bool JXOutputPathCheck(const std::string& path, bool folderOutput, std::string* reason);

// Writes the marker, listing everything in the folder (each file with its size and a digest of
// its bytes), into a folder about to become an output; nothing may change in it afterwards.
// False when it cannot.
bool JXOutputFolderMark(const std::string& folder);

// Marks a finished work folder (its work marker taken out) and moves it to the target. What is at
// the target (a folder of this program's as JXOutputPathCheck tells, checked again here; anything
// else is refused) steps aside into a work folder first and is deleted only once the new folder
// is in place; on failure it is put back. The new folder takes the mode, and
// as far as the process may the owner and group, of the one it replaces (a new one the umask's
// mode). Works from any current folder, inside the output too. False with a reason that names
// the target; an earlier output that cannot be deleted afterwards is noted as
// JXFileNoteDeleteFailure says.
bool JXOutputFolderPutInPlace(const std::string& folder, const std::string& target,
                              std::string* reason);

// A new private file (mode 0600) for the output, inside a new work folder beside it, so that it
// can be renamed over the output; its path goes to tempPath. The descriptor (the caller closes
// it), or -1 with the error noted as a write error.
int JXOutputTempFileOpen(const std::string& outputPath, std::string* tempPath);
// Puts a finished file in place of the output, on the same file system: it takes the mode, and
// as far as the process may the owner and group, of the file it replaces (a new output the
// umask's mode) and is renamed over it. False with errno set when it cannot be, EACCES when the
// output was write-protected meanwhile.
bool JXOutputFileCommit(const std::string& file, const std::string& outputPath);
// Whether an output of this process has been put in place (by either function above): from then
// on the run has written what it was asked for, and nothing may report it as failed.
bool JXOutputWasPutInPlace();
// Removes the work folder of a file JXOutputTempFileOpen made, and all in it.
void JXOutputTempFileDiscard(const std::string& tempPath);

// The first error number a file write, close or folder creation failed with in this process,
// or 0. The command line names it (a full disk) when a run fails.
int JXFileFirstWriteError();
void JXFileNoteWriteError(int error);
// Where the first write error happened, when it was not at the output: a step that writes
// elsewhere (the work files in TMPDIR) says so after it failed, and the command line names
// that place instead of the output. Kept only while a first error is noted and no place yet.
void JXFileNoteWriteErrorPlace(const std::string& place);
std::string JXFileFirstWriteErrorPlace();
// Resets the first write error with its place, the first failure and the first deletion
// failure.
void JXFileResetWriteError();

// The first failure a lower layer noted in place of printing it (a zip that could not be
// written, a resource file missing), or "". The command line names it when a run fails.
std::string JXFileFirstFailure();
void JXFileNoteFailure(const std::string& text);

// The first item the file manager could not delete and that is still there, as "cannot delete
// PATH: REASON", or "". What stays behind is named: the command line warns of it after a run that
// succeeded.
void JXFileNoteDeleteFailure(const std::string& path, int error);
std::string JXFileFirstDeleteFailure();

#endif
