// File and path helpers of the parser layer (configuration and catalog use them).
#ifndef JX_PDF_GFILE_H
#define JX_PDF_GFILE_H

#include <cstdio>
#include <ctime>

class GString;

// $HOME, else the password entry of $USER or of the current user, else ".". New string.
GString* getHomeDir();
// The working folder, or an empty string when it cannot be had. New string.
GString* getCurrentDir();
// Appends one component in place and returns path ("." no change, ".." drops one).
GString* appendToPath(GString* path, const char* fileName);
// The text before the last '/', or "". New string.
GString* grabPath(char* path);
bool isAbsolutePath(char* path);
// Expands "~" and "~user" and prefixes relative paths with the working folder; in place.
GString* makePathAbsolute(GString* path);
bool pathIsFile(const char* path);
bool pathIsDir(const char* path);
// 0 when the file cannot be stat'ed.
time_t getModTime(char* path);
// A new temporary file under $TMPDIR (or /tmp), with an optional suffix ext. On failure
// *name is null and false is returned.
bool openTempFile(GString** name, FILE** f, const char* mode, char* ext);
// Runs cmd through the shell. The caller is responsible for what cmd holds.
bool executeCommand(char* cmd);
// fopen, then the UTF-8 variant; reports and returns null when both fail.
FILE* openFile(const char* path, const char* mode);
FILE* pdx_fopen_utf8(const char* path, const char* mode);
// UTF-8 to UTF-16 code units widened to 32 bits, calloc'd; null on a malformed lead byte.
unsigned int* pdx_wchar_from_utf8(const char* utf8);
// One line of at most size - 1 bytes with its end-of-line bytes kept; null at end of file.
char* getLine(char* buf, int size, FILE* f);
void fixCommandLine(int* argc, char*** argv);

class GDirEntry {
public:
    GDirEntry(char* dirPath, char* nameA, int doStat);
    ~GDirEntry();
    GString* getName() { return name; }
    GString* getFullPath() { return fullPath; }
    bool isDir() { return dir; }

private:
    GString* name;
    GString* fullPath;
    bool dir;
};

class GDir {
public:
    GDir(char* name, int doStatA = 1);
    ~GDir();
    // The next entry (new, caller deletes), or null at the end.
    GDirEntry* getNextEntry();
    void rewind();

private:
    GString* path;
    bool doStat;
    void* dir; // DIR*
    bool needsDotSkip;
};

#endif
