// Names of the work files and folders a run makes beside its output and in the temporary
// folder, and the removal of those a run left when it was killed or the machine went down.
// Every name carries the id of the process that made it, so a later run tells the work of a
// run that is gone from the work of one still running. Paths are UTF-8 byte texts; no state.
#ifndef JX_FOUNDATION_JXWORKFILES_H
#define JX_FOUNDATION_JXWORKFILES_H

#include <string>

// The start of the name of every work item for the output, with its folder: "FOLDER/." + the
// output's name (cut at a character boundary to leave room) + ".jxwork-" + this process's id
// + "-". The caller adds a unique ending of letters and digits (mkdtemp's XXXXXX, or random
// letters), optionally followed by ".tmp".
std::string JXWorkNameForOutput(const std::string& outputPath);

// A new private folder (mode 0700) beside the output, named as above; empty when it cannot be
// made (the error number is noted as a write error).
std::string JXWorkFolderForOutput(const std::string& outputPath);

// Removes the work items beside the output that a run which is gone left behind: entries
// named exactly as above whose process id names no running process, owned by this user.
// Folders are removed without following links; links and other kinds are left alone, and so
// is everything of a run that still exists.
void JXWorkFilesRemoveStale(const std::string& outputPath);

// The same for private folders in the temporary folder: the start of their names
// ("vivizozovavari-" + this process's id + "-"), and the removal of the stale ones in folder.
std::string JXWorkTempFolderPrefix();
void JXWorkTempFoldersRemoveStale(const std::string& folder);

#endif
