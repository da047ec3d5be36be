/*
 * Thin helpers over POSIX calls for paths, files, temporary files and directory listing. Functions
 * that build a path give a new GString the caller must delete, while appendToPath and
 * makePathAbsolute edit the string they get and return that same pointer. A GDir walks an open
 * directory handle and makes one GDirEntry per step, which joins its full path through
 * appendToPath. Failures come back as null, false, 0 or a fallback string, and openFile also
 * reports them.
 */
#include "pdf/gfile.h"

#include "foundation/jx_alloc.h"
#include "pdf/Error.h"
#include "pdf/GString.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

GString* getHomeDir() {
    const char* s = getenv("HOME");
    if (s) {
        return new GString(s);
    }
    struct passwd* pw;
    // When USER is set but names no account, pw is null and the result is "."; the uid lookup is
    // not tried as well.
    if ((s = getenv("USER"))) {
        pw = getpwnam(s);
    } else {
        pw = getpwuid(getuid());
    }
    if (pw && pw->pw_dir) {
        return new GString(pw->pw_dir);
    }
    return new GString(".");
}

GString* getCurrentDir() {
    char buf[4097];
    if (getcwd(buf, sizeof(buf))) {
        return new GString(buf);
    }
    return new GString();
}

GString* appendToPath(GString* path, const char* fileName) {
    if (!strcmp(fileName, ".")) {
        return path;
    }
    if (!strcmp(fileName, "..")) {
        // Starting at length - 2 passes over a trailing slash: "/a/b/" has length 5, the scan
        // stops at i = 2, and cutting from there leaves "/a". For "/a" the slash found is the root
        // itself (i = 0), so it is kept and the result is "/".
        int i;
        // The last '/' that is not the final character.
        for (i = path->getLength() - 2; i >= 0; --i) {
            if (path->getChar(i) == '/') {
                break;
            }
        }
        if (i <= 0) {
            if (path->getChar(0) == '/') {
                path->del(1, path->getLength() - 1);
            } else {
                path->clear();
                path->append("..");
            }
        } else {
            path->del(i, path->getLength() - i);
        }
        return path;
    }
    // No slash is added to an empty path, which would turn a relative name into an absolute one,
    // nor after an existing slash: "/" and "a" give "/a".
    if (path->getLength() > 0 && path->getChar(path->getLength() - 1) != '/') {
        path->append('/');
    }
    path->append(fileName);
    return path;
}

GString* grabPath(char* path) {
    // "dir/x.pdf" gives "dir". Both "/x.pdf" and "x.pdf" give an empty string, so the result alone
    // can't tell the root from a bare name.
    const char* p = strrchr(path, '/');
    if (p) {
        return new GString(path, (int)(p - path));
    }
    return new GString();
}

bool isAbsolutePath(char* path) {
    return path[0] == '/';
}

GString* makePathAbsolute(GString* path) {
    char buf[4097];
    if (path->getChar(0) == '~') {
        if (path->getLength() == 1 || path->getChar(1) == '/') {
            GString* home = getHomeDir();
            path->del(0, 1);
            path->insert(0, home);
            delete home;
        } else {
            // For "~bob/x" n is 3, the length of "bob". The cap of 4096 leaves room in buf for the
            // NUL. An unknown user leaves path as it was.
            const char* p1 = path->getCString() + 1;
            const char* p2 = strchr(p1, '/');
            int n = p2 ? (int)(p2 - p1) : path->getLength() - 1;
            if (n > 4096) {
                n = 4096;
            }
            memcpy(buf, p1, n);
            buf[n] = '\0';
            struct passwd* pw = getpwnam(buf);
            if (pw && pw->pw_dir) {
                // n + 1 also removes the tilde, so "/x" remains and the home folder goes in front
                // of it.
                path->del(0, n + 1);
                path->insert(0, pw->pw_dir);
            }
        }
    } else if (path->getChar(0) != '/') {
        if (getcwd(buf, sizeof(buf))) {
            // Both inserts are at position 0, so the slash must go in before the folder. If getcwd
            // fails, path stays relative.
            path->insert(0, '/');
            path->insert(0, buf);
        }
    }
    return path;
}

bool pathIsFile(const char* path) {
    struct stat st;
    // The null and empty tests must come before stat. Since stat follows symbolic links, a link to
    // a regular file counts as a file.
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool pathIsDir(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

time_t getModTime(char* path) {
    struct stat st;
    if (stat(path, &st)) {
        return 0;
    }
    return st.st_mtime;
}

bool openTempFile(GString** name, FILE** f, const char* mode, char* ext) {
    const char* dir = getenv("TMPDIR");
    *name = new GString(dir ? dir : "/tmp");
    (*name)->append("/XXXXXX");
    int fd;
    // mkstemp and mkstemps overwrite the six X characters inside the string's own buffer, so *name
    // ends up holding the real file name. mkstemps needs the suffix length to find them: 3 for
    // ".ps".
    if (ext) {
        (*name)->append(ext);
        fd = mkstemps((*name)->getCString(), (int)strlen(ext));
    } else {
        fd = mkstemp((*name)->getCString());
    }
    if (fd < 0 || !(*f = fdopen(fd, mode))) {
        // A valid fd here means that fdopen failed: the file exists and no stream owns the
        // descriptor, so both are cleaned up by hand. On success *f owns the descriptor, and
        // removing the file is left to the caller.
        if (fd >= 0) {
            close(fd);
            unlink((*name)->getCString());
        }
        delete *name;
        *name = nullptr;
        return false;
    }
    return true;
}

bool executeCommand(char* cmd) {
    // True needs an exit status of 0; a shell that can't start or a command that isn't found gives
    // false.
    return system(cmd) == 0;
}

FILE* pdx_fopen_utf8(const char* path, const char* mode) {
    return fopen(path, mode);
}

FILE* openFile(const char* path, const char* mode) {
    FILE* f = fopen(path, mode);
    if (!f) {
        f = pdx_fopen_utf8(path, mode);
    }
    if (!f) {
        error(catSyntaxError, -1, "Can't open file: {0:s}", path);
    }
    return f;
}

unsigned int* pdx_wchar_from_utf8(const char* utf8) {
    if (!utf8) {
        return nullptr;
    }
    size_t n = strlen(utf8);
    // At most one unit per byte, plus the terminating zero unit.
    unsigned int* out = (unsigned int*)jx_try_calloc(n + 1, sizeof(unsigned int));
    if (!out) {
        return nullptr;
    }
    const unsigned char* p = (const unsigned char*)utf8;
    size_t k = 0;
    while (*p) {
        unsigned int c;
        int extra;
        // The lead byte's high bits give the number of continuation bytes. A stray continuation
        // byte (0x80 to 0xbf) or a byte from 0xf8 up matches no case and fails the whole
        // conversion.
        if (*p < 0x80) {
            c = *p;
            extra = 0;
        } else if ((*p & 0xe0) == 0xc0) {
            c = *p & 0x1f;
            extra = 1;
        } else if ((*p & 0xf0) == 0xe0) {
            c = *p & 0x0f;
            extra = 2;
        } else if ((*p & 0xf8) == 0xf0) {
            c = *p & 0x07;
            extra = 3;
        } else {
            free(out);
            return nullptr;
        }
        ++p;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xc0) != 0x80) {
                // A cut sequence: stop rather than read past the text's end.
                free(out);
                return nullptr;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            c = (c << 6) | (*p++ & 0x3f);
        }
        if (c >= 0x10000) {
            // U+1F600 becomes 0xF600 here, whose upper part 0x3D gives 0xD83D and lower ten bits
            // 0x200 give 0xDE00. Two units from four bytes stay within the allocation.
            c -= 0x10000;
            out[k++] = 0xd800 + (c >> 10);
            out[k++] = 0xdc00 + (c & 0x3ff);
        } else {
            out[k++] = c;
        }
    }
    return out;
}

char* getLine(char* buf, int size, FILE* f) {
    int i = 0;
    while (i < size - 1) {
        int c = fgetc(f);
        if (c == EOF) {
            break;
        }
        buf[i++] = (char)c;
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            // A CR may end the line alone or with an LF, so one byte is read ahead. It is pushed
            // back if it belongs to the next line, or if it is an LF that no longer fits in buf.
            c = fgetc(f);
            if (c == '\n' && i < size - 1) {
                buf[i++] = (char)c;
            } else if (c != EOF) {
                ungetc(c, f);
            }
            break;
        }
    }
    if (size > 0) {
        buf[i] = '\0';
    }
    if (i == 0) {
        return nullptr;
    }
    return buf;
}

void fixCommandLine(int*, char***) {}

//------------------------------------------------------------------------
// GDir
//------------------------------------------------------------------------

GDirEntry::GDirEntry(char* dirPath, char* nameA, int doStat) {
    name = new GString(nameA);
    dir = false;
    fullPath = new GString(dirPath);
    // For the entry ".." this yields the parent folder, not a path ending in "..", while name
    // keeps the two dots.
    appendToPath(fullPath, nameA);
    if (doStat) {
        struct stat st;
        if (stat(fullPath->getCString(), &st) == 0) {
            dir = S_ISDIR(st.st_mode);
        }
    }
}

GDirEntry::~GDirEntry() {
    delete fullPath;
    delete name;
}

GDir::GDir(char* name, int doStatA) {
    path = new GString(name);
    doStat = doStatA != 0;
    // A folder that can't be opened leaves dir null; getNextEntry then returns null at once, just
    // as for a finished listing.
    dir = opendir(name);
    needsDotSkip = true;
}

GDir::~GDir() {
    delete path;
    if (dir) {
        closedir((DIR*)dir);
    }
}

GDirEntry* GDir::getNextEntry() {
    if (!dir) {
        return nullptr;
    }
    struct dirent* ent = readdir((DIR*)dir);
    // "." is dropped once per pass, wherever it turns up, and rewind arms the test again. ".." is
    // handed out like other entries.
    if (ent && needsDotSkip && !strcmp(ent->d_name, ".")) {
        needsDotSkip = false;
        ent = readdir((DIR*)dir);
    }
    if (!ent) {
        return nullptr;
    }
    return new GDirEntry(path->getCString(), ent->d_name, doStat);
}

void GDir::rewind() {
    if (dir) {
        rewinddir((DIR*)dir);
        needsDotSkip = true;
    }
}
