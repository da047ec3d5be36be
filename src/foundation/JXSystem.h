// Where the running executable and the user's home folder are, how many processors run it and
// the size of its memory pages.
#ifndef JX_FOUNDATION_JXSYSTEM_H
#define JX_FOUNDATION_JXSYSTEM_H

#include <cstddef>
#include <string>

class JXString;

// Writes the executable's folder into buffer and returns buffer. The buffer is left empty
// when the folder does not fit or cannot be read; a null buffer or a size below 1 is returned
// untouched.
char* JXSystemGetAppExePath(char* buffer, int size);
// A new string (count 1, the caller releases it) of the executable's folder.
JXString* JXSystemResourceRootFolder(unsigned int unused);
// A new string (count 1, the caller releases it): the executable's folder directly followed by
// the relative path, which brings its own leading '/'.
JXString* JXSystemResourceForPath(JXString* relativePath, unsigned int unused);
// The effective user's home folder, else HOME, else "/"; C allocator, the caller frees it.
char* JXSystemGetHomePath();
std::string JXSystemGetHomePathSTD();
// The part of the path before its last '/' or '\'; "/" for a separator in first place, "."
// without one. C allocator, the caller frees it.
char* jx_get_dirname(char const* path);
// The processors online, at least 1, asked once per process: asking reads a file of the
// system each time, and every picture and packed part asked.
unsigned JXSystemProcessorCount();
// The system's memory page size in bytes (4096 when it cannot be asked), asked once per process.
size_t JXSystemPageBytes();

#endif
