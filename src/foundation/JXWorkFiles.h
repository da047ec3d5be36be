// Work folders a run makes beside its output and in the temporary folder, and the removal of
// those a run left when it was killed or the machine went down. Each work folder holds a
// marker file that says it is this program's, and the run that made the folder holds a lock
// on the marker for as long as the folder exists: a later run removes a folder only when it can
// take that lock, so the work of a run that still goes on is kept, whatever process id it has
// and in whatever container it runs. Paths are UTF-8 byte texts.
#ifndef JX_FOUNDATION_JXWORKFILES_H
#define JX_FOUNDATION_JXWORKFILES_H

#include <string>

// The name of the marker file inside every work folder. Packages zipped from a work folder and
// folder outputs made of one leave it out.
extern const char* const kJXWorkFolderMarker;

// The start of the name of every work folder for the output, with its folder: "FOLDER/." + the
// output's name (cut at a character boundary to leave room) + ".jxwork-" + this process's id
// + "-". mkdtemp's six letters and digits complete it.
std::string JXWorkNameForOutput(const std::string& outputPath);

// A new private folder (mode 0700) beside the output, named as above, with its marker locked;
// empty when it cannot be made (the error number is noted as a write error). Thread-safe.
std::string JXWorkFolderForOutput(const std::string& outputPath);

// The same in the temporary folder: "FOLDER/vivizozovavari-" + this process's id + "-" + six
// letters and digits. JXWorkTempFolderPrefix is the start of that name without the folder.
std::string JXWorkTempFolderPrefix();
std::string JXWorkTempFolderCreate(const std::string& folder);
// How a write error in the work files of the temporary folder is named ("work files in TMPDIR
// (FOLDER)"), so that a full or missing TMPDIR is not taken for a failing output. A failure of
// JXWorkTempFolderCreate notes it (JXFileNoteWriteErrorPlace) itself.
std::string JXWorkTempPlace(const std::string& folder);

// Takes the marker out of a work folder that is about to become a folder output, and lets its
// lock go. Until the folder is renamed no other run removes it: without its marker it is none
// of theirs; this process still does if it must end at once meanwhile (JXWorkFoldersRemoveNow).
// False when the marker cannot be removed.
bool JXWorkFolderUnmark(const std::string& folder);

// Removes the work folders beside the output that a run which is over left behind: folders of
// exactly the name form above, owned by this user, holding a marker of this program whose lock
// is free. Links, files, other folders and everything of a run still going stay; nothing is
// followed through a link.
void JXWorkFilesRemoveStale(const std::string& outputPath);

// The same for the work folders in the temporary folder.
void JXWorkTempFoldersRemoveStale(const std::string& folder);

// Closes the descriptor that holds the lock of the folder's marker, when this process holds
// one: a removal of the folder short of descriptors (ulimit -n) needs it. From then on another
// run may remove the folder too. False when there was none.
bool JXWorkFolderReleaseLock(const char* folder);

// Removes every work folder this process holds, at once: the last resort of a process that must
// end before its runs could clean up (an exception nothing caught, memory that ran out). A folder
// that holds an earlier output set aside while a new one goes in place is kept until the new one
// is in place (JXOutputWasPutInPlace).
void JXWorkFoldersRemoveNow();
// Whether that has begun: from then on no folder is made (JXFileManagerCreateDirectory and the
// work folders fail), so that the threads still running put nothing back.
bool JXWorkFoldersEnding();

#endif
