// Where an output may go and how a finished one is put in place. Nothing the user did not name
// is deleted: an existing folder is replaced only when this program wrote it (it carries the
// marker file), a regular file only by a complete new output, and anything else is refused.
// Paths are UTF-8 byte texts. Thread-safe: no state except the first write error.
#ifndef JX_FOUNDATION_JXOUTPUTPATH_H
#define JX_FOUNDATION_JXOUTPUTPATH_H

#include <string>

// The name of the marker file inside every output folder this program writes.
extern const char* const kJXOutputFolderMarker;

// The path with a trailing symbolic link (or a chain of them) followed: an output named by a
// link is written to the link's target and the link stays. The path unchanged when it is no
// link; empty when the chain is too long.
std::string JXOutputPathFollowLinks(const std::string& path);

// Whether a new output may be written at the path (links already followed): its folder must
// exist and be writable, and what is there must be nothing, a regular file, or (for a folder
// output) a folder that carries the marker. False with a reason that names the path.
bool JXOutputPathCheck(const std::string& path, bool folderOutput, std::string* reason);

// Writes the marker into a folder about to become an output; false when it cannot.
bool JXOutputFolderMark(const std::string& folder);

// Moves a finished folder to the target. What is at the target (a marked folder or a regular
// file; anything else is refused) steps aside first and is deleted only once the new folder is
// in place; on failure it is put back. False with a reason that names the target.
bool JXOutputFolderPutInPlace(const std::string& folder, const std::string& target,
                              std::string* reason);

// The first error number a file write, close or folder creation failed with in this process,
// or 0. The command line names it (a full disk) when a run fails.
int JXFileFirstWriteError();
void JXFileNoteWriteError(int error);
void JXFileResetWriteError();

#endif
