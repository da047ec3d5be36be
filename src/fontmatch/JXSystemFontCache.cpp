/*
 * Keeps a list of font faces and aliases in a text file, together with a key of what the list
 * depends on: a configuration file name, some environment variables, and the times and sizes of
 * files and folders. jx_font_cache_key fills in the key, and jx_font_cache_write puts key, faces
 * and aliases out as tab-separated lines under a header. jx_font_cache_read parses those lines
 * back and compares the key with the present state. Any mismatch or failure there returns false
 * and leaves the caller's object as it was.
 */
#include "fontmatch/internal/JXSystemFontCache.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// parse compares the whole first line with this text, so changing it makes files written under the
// former text be refused.
const char kHeader[] = "VIVIZOzovavari system fonts 1";
// A cache larger than this is not ours to read.
constexpr off_t kMaxCacheBytes = off_t(64) << 20;

// What Fontconfig reads from the environment to find its configuration and fonts.
const char* const kEnvironment[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                    "XDG_DATA_DIRS", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"};

// Takes getenv's result directly: an unset variable (null), an empty one and a relative path all
// count as not given.
bool absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// Tabs, line ends and backslashes of a field written so that a line splits back at its tabs.
void putField(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

// Undoes putField: the four characters a\tb come back as a, a tab and b. A backslash at the end or
// before an unknown letter fails, and out may then hold part of the text.
bool unescape(const std::string& field, std::string* out) {
    if (field.find('\\') == std::string::npos) {
        *out = field;
        return true;
    }
    out->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i == field.size()) {
            return false;
        }
        switch (field[i]) {
        case '\\':
            out->push_back('\\');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        default:
            return false;
        }
    }
    return true;
}

// The line's fields into fields, whose strings are reused from line to line.
void splitTabs(const std::string& line, std::vector<std::string>* fields) {
    // n counts the fields filled so far. Even an empty line gives one empty field, so parse can
    // read f[0] without a check.
    size_t n = 0, start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        if (n == fields->size()) {
            fields->emplace_back();
        }
        (*fields)[n++].assign(line, start, tab == std::string::npos ? tab : tab - start);
        if (tab == std::string::npos) {
            // Drops what a longer line before left behind, since parse tells the kinds of line
            // apart by their exact number of fields too.
            fields->resize(n);
            return;
        }
        start = tab + 1;
    }
}

// Twenty characters hold the longest 64-bit value, -9223372036854775808, with its sign.
bool parseInt(const std::string& text, int64_t* value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an older error
    // would otherwise be taken for one of this call.
    errno = 0;
    long long v = strtoll(text.c_str(), &end, 10);
    // The end must be reached, so that "12x" is refused and not read as 12.
    if (errno != 0 || end != text.c_str() + text.size()) {
        return false;
    }
    *value = v;
    return true;
}

// Two absent paths are equal whatever their other numbers hold. The paths themselves are not
// compared: the caller stamps the same path again.
bool sameStamp(const JXFontListStamp& a, const JXFontListStamp& b) {
    return a.present == b.present &&
           (!a.present ||
            (a.seconds == b.seconds && a.nanoseconds == b.nanoseconds && a.size == b.size));
}

// The entries follow the order of kEnvironment, and the reader compares the two lists entry by
// entry, so reordering the names refuses existing files. The flag tells an unset variable from one
// set to nothing.
void currentEnvironment(JXFontListCache* cache) {
    cache->environment.clear();
    for (const char* name : kEnvironment) {
        const char* value = getenv(name);
        cache->environment.emplace_back(
            name, std::make_pair(value != nullptr, std::string(value ? value : "")));
    }
}

// Takes over the list and frees it. The paths belong to the list, so each is copied into its stamp
// before FcStrListDone.
void addStamps(JXFontListCache* cache, FcStrList* list) {
    if (list == nullptr) {
        return;
    }
    while (FcChar8* path = FcStrListNext(list)) {
        cache->stamps.push_back(jx_font_cache_stamp(reinterpret_cast<const char*>(path)));
    }
    FcStrListDone(list);
}

std::string serialise(const JXFontListCache& cache) {
    std::string out = kHeader;
    out += "\nconfig\t";
    putField(out, cache.configFile);
    out += '\n';
    for (const auto& env : cache.environment) {
        out += "env\t";
        putField(out, env.first);
        out += env.second.first ? "\t1\t" : "\t0\t";
        putField(out, env.second.second);
        out += '\n';
    }
    for (const JXFontListStamp& s : cache.stamps) {
        out += "stamp\t";
        // A lone "-" in place of the seconds marks an absent path; a time before 1970 reads "-5"
        // and stays distinct. The two other numbers are written all the same, to keep the line at
        // five fields.
        out += s.present ? std::to_string(s.seconds) : std::string("-");
        out += '\t' + std::to_string(s.nanoseconds) + '\t' + std::to_string(s.size) + '\t';
        putField(out, s.path);
        out += '\n';
    }
    for (const JXFontListFace& f : cache.faces) {
        out += "face\t";
        putField(out, f.family);
        out += '\t';
        putField(out, f.style);
        out += '\t';
        putField(out, f.file);
        out += '\t' + std::to_string(f.index) + '\n';
    }
    for (const auto& alias : cache.aliases) {
        out += "alias\t";
        putField(out, alias.first);
        out += '\t';
        putField(out, alias.second);
        out += '\n';
    }
    // The counts let parse notice missing face or alias lines; this line must stay last, as parse
    // refuses anything after it.
    out += "end\t" + std::to_string(cache.faces.size()) + '\t' +
           std::to_string(cache.aliases.size()) + '\n';
    return out;
}

// The lines after the header, into out; false on anything malformed.
bool parse(const std::string& text, JXFontListCache* out) {
    // Entries are appended without clearing out first, so the caller must pass a fresh object, and
    // drop it on false because it may be half filled.
    size_t at = 0;
    bool first = true, ended = false;
    std::vector<std::string> f;
    std::string line;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos || ended) {
            return false; // a cut last line, or anything after the end
        }
        line.assign(text, at, eol - at);
        at = eol + 1;
        if (first) {
            if (line != kHeader) {
                return false;
            }
            first = false;
            continue;
        }
        splitTabs(line, &f);
        const std::string& kind = f[0];
        std::string a, b, c;
        int64_t n1 = 0, n2 = 0, n3 = 0;
        if (kind == "config" && f.size() == 2) {
            if (!unescape(f[1], &out->configFile)) {
                return false;
            }
        } else if (kind == "env" && f.size() == 4 && (f[2] == "0" || f[2] == "1")) {
            if (!unescape(f[1], &a) || !unescape(f[3], &b)) {
                return false;
            }
            out->environment.emplace_back(a, std::make_pair(f[2] == "1", b));
        } else if (kind == "stamp" && f.size() == 5) {
            JXFontListStamp s;
            s.present = f[1] != "-";
            if ((s.present && !parseInt(f[1], &s.seconds)) || !parseInt(f[2], &s.nanoseconds) ||
                !parseInt(f[3], &s.size) || !unescape(f[4], &s.path)) {
                return false;
            }
            out->stamps.push_back(s);
        } else if (kind == "face" && f.size() == 5) {
            JXFontListFace face;
            if (!unescape(f[1], &face.family) || !unescape(f[2], &face.style) ||
                !unescape(f[3], &face.file) || !parseInt(f[4], &n1) || n1 < 0 || n1 > INT32_MAX) {
                return false;
            }
            face.index = static_cast<int>(n1);
            out->faces.push_back(face);
        } else if (kind == "alias" && f.size() == 3) {
            if (!unescape(f[1], &a) || !unescape(f[2], &b)) {
                return false;
            }
            out->aliases.emplace_back(a, b);
        } else if (kind == "end" && f.size() == 3) {
            // The counts are checked against what has been read up to here: "end", 2, 1 passes
            // only after two face lines and one alias line.
            if (!parseInt(f[1], &n2) || !parseInt(f[2], &n3) ||
                n2 != static_cast<int64_t>(out->faces.size()) ||
                n3 != static_cast<int64_t>(out->aliases.size())) {
                return false;
            }
            ended = true;
        } else {
            return false;
        }
    }
    // A list without faces counts as no cache, even where every line is well formed.
    return ended && !out->faces.empty();
}

bool readPrivateFile(const std::string& path, std::string* text) {
    // O_NOFOLLOW makes open fail on a symbolic link in last place. The checks below use the open
    // descriptor, so they describe the very file that is read.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat st;
    // Only a plain file of this user that nobody else may write is believed.
    bool good = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size <= kMaxCacheBytes;
    if (good) {
        text->resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // read may return less than asked, so it goes on until the size fstat gave is filled. Zero
        // bytes before that means the file has shrunk, and fails.
        while (good && got < text->size()) {
            ssize_t n = read(fd, &(*text)[got], text->size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            good = n > 0;
            got += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    close(fd);
    return good;
}

// Makes the folder (0700) unless it is there; true when it is a folder of this user that
// nobody else may write, reached without a symbolic link in last place.
bool privateFolder(const std::string& path) {
    // EEXIST also comes up when a file or link has the name, so what is there is examined below in
    // either case.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// write may take only part of the text; done marks where the next call goes on.
bool writeAllFd(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

JXFontListStamp jx_font_cache_stamp(const std::string& path) {
    JXFontListStamp s;
    s.path = path;
    struct stat st;
    // stat follows links, so the stamp is of the target. A folder's time changes when entries are
    // added or removed directly in it, not when a file in it is rewritten.
    if (stat(path.c_str(), &st) == 0) {
        s.present = true;
        s.seconds = st.st_mtim.tv_sec;
        s.nanoseconds = st.st_mtim.tv_nsec;
        s.size = st.st_size;
    }
    return s;
}

// With HOME=/home/u and no absolute XDG_CACHE_HOME this gives
// /home/u/.cache/VIVIZOzovavari/system-fonts. With neither, the empty result makes both the reader
// and the writer return false.
std::string jx_font_cache_path() {
    const char* xdg = getenv("XDG_CACHE_HOME");
    std::string base;
    if (absolute(xdg)) {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        if (!absolute(home)) {
            return std::string();
        }
        base = std::string(home) + "/.cache";
    }
    return base + "/VIVIZOzovavari/system-fonts";
}

// Replaces the configuration name, environment and stamps, and leaves faces and aliases alone. A
// null config leaves out the stamps of Fontconfig's own lists.
void jx_font_cache_key(JXFontListCache* cache, const std::string& configFile, FcConfig* config) {
    cache->configFile = configFile;
    currentEnvironment(cache);
    cache->stamps.clear();
    cache->stamps.push_back(jx_font_cache_stamp(configFile));
    if (config != nullptr) {
        addStamps(cache, FcConfigGetConfigFiles(config));
        addStamps(cache, FcConfigGetConfigDirs(config));
        addStamps(cache, FcConfigGetFontDirs(config));
    }
    // The user's own places, which the configuration includes only when they exist: one made
    // later must be seen.
    const char* home = getenv("HOME");
    const char* xdgConfig = getenv("XDG_CONFIG_HOME");
    std::string config_home = absolute(xdgConfig) ? std::string(xdgConfig)
                              : absolute(home)    ? std::string(home) + "/.config"
                                                  : std::string();
    // A path that does not exist still gets a stamp, marked absent; once it is created, sameStamp
    // differs and the old list is refused.
    if (!config_home.empty()) {
        cache->stamps.push_back(jx_font_cache_stamp(config_home + "/fontconfig"));
    }
    if (absolute(home)) {
        cache->stamps.push_back(jx_font_cache_stamp(std::string(home) + "/.fonts.conf"));
        cache->stamps.push_back(jx_font_cache_stamp(std::string(home) + "/.fonts.conf.d"));
    }
}

bool jx_font_cache_read(const std::string& path, const std::string& configFile,
                        JXFontListCache* out) {
    std::string text;
    if (path.empty() || !readPrivateFile(path, &text)) {
        return false;
    }
    JXFontListCache read;
    if (!parse(text, &read) || read.configFile != configFile) {
        return false;
    }
    JXFontListCache now;
    currentEnvironment(&now);
    if (read.environment != now.environment) {
        return false;
    }
    // Comes after the comparisons in memory, since each stamp costs a stat call.
    for (const JXFontListStamp& s : read.stamps) {
        if (!sameStamp(s, jx_font_cache_stamp(s.path))) {
            return false;
        }
    }
    *out = std::move(read);
    return true;
}

bool jx_font_cache_write(const std::string& path, const JXFontListCache& cache) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    std::string folder = path.substr(0, slash);
    size_t up = folder.rfind('/');
    // The cache base (~/.cache) is the user's to set up; made private when this makes it.
    struct stat st;
    // For /a/b/f the folder is /a/b and the base /a. Only these two levels are made, so a missing
    // parent of the base fails. With up at 0 the base is the root and needs no making. The base
    // may be a link to a folder, the folder itself may not.
    if (up == std::string::npos ||
        (up > 0 && mkdir(folder.substr(0, up).c_str(), 0700) != 0 && errno != EEXIST) ||
        (up > 0 && (stat(folder.substr(0, up).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) ||
        !privateFolder(folder)) {
        return false;
    }
    std::string text = serialise(cache);
    std::string temp = path + ".XXXXXX";
    // mkstemp writes the chosen name over the X's in temp. The temporary file lies beside the
    // final one, so that rename stays within one file system and replaces the old file in a single
    // step.
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        return false;
    }
    bool good = fchmod(fd, 0600) == 0 && writeAllFd(fd, text);
    // close stands first so that it runs even after a failed write; its own error, which may
    // report a late write failure, also keeps the file from being renamed.
    good = close(fd) == 0 && good;
    if (good && rename(temp.c_str(), path.c_str()) == 0) {
        return true;
    }
    unlink(temp.c_str());
    return false;
}
