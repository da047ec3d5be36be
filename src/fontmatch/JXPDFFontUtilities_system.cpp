// System fonts: the once-per-process listing through Fontconfig, the staged matching of
// names against it with a small cache, and text widths.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXSystemFontCache.h"
#include "fontmatch/internal/JXSystemFontList.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct ListedFont {
    JXSystemFontRecord record;
    char cleanWithSpaces[128];
    char cleanWithoutSpaces[128];
};

struct CacheEntry {
    bool isFullMatch;
    char name[128];
    char family[128];
    char fullName[128];
    char file[1024];
    int faceIndex;
    bool found;
};

constexpr int kCacheSize = 50;
constexpr size_t kNameBufferSize = 1024;
// What reading fontconfig's configuration and font list takes, and then some.
constexpr size_t kFontconfigRoom = 8 << 20;

std::once_flag gListOnce;
std::vector<ListedFont> gFonts;
std::string gConfigFile = "/etc/fonts/fonts.conf";
// Set by the explicit initialisation only: a listing started lazily from a worker thread must
// not change the environment under the other threads.
bool gMaySetHome = false;

std::mutex gCacheMutex;
CacheEntry gCache[kCacheSize];
int gCacheLength = 0;
// Changes whenever an answer leaves the cache; guarded by gCacheMutex for writers.
std::atomic<unsigned> gCacheGeneration{0};

// Answers of the metric-compatible look-up per name, as the same few names are asked for
// every run.
std::mutex gRulesMutex;
std::vector<std::pair<std::string, std::string>> gAliasCache;
constexpr size_t kAliasCacheSize = 64;
std::atomic<unsigned> gAliasGeneration{0};

// The list and answers as kept on disk (under gRulesMutex once listed): where, its key, and
// the answers it holds by name. Unused when gDiskPath is empty.
std::string gDiskPath;
JXFontListCache gDisk;
std::unordered_map<std::string, std::string> gDiskAliases;

// Every run asks both caches, from every worker: a copy per thread of the answers it took
// from them is read without a lock. A copy is dropped as soon as an answer leaves the shared
// cache (its generation changes), so a thread answers exactly as the shared cache would.
struct LocalMatch {
    bool isFullMatch;
    bool found;
    int faceIndex;
    std::string name;
    std::string family;
    std::string fullName;
    std::string file;
};

struct LocalMatches {
    unsigned generation = 0;
    std::vector<LocalMatch> entries;
};

struct LocalAliases {
    unsigned generation = 0;
    std::vector<std::pair<std::string, std::string>> entries;
};

thread_local LocalMatches tMatches;
thread_local LocalAliases tAliases;

// Keeps an answer in the thread's copy, dropping the copy when its generation has passed or it
// is full. Called under the shared cache's lock, with the generation the answer belongs to.
template <typename Local, typename Entry>
void keepLocally(Local& local, unsigned generation, size_t limit, Entry&& entry) {
    if (local.generation != generation) {
        local.entries.clear();
        local.generation = generation;
    }
    if (local.entries.size() >= limit) {
        local.entries.clear();
    }
    local.entries.push_back(std::forward<Entry>(entry));
}

// Under gCacheMutex.
void keepMatchLocally(unsigned generation, const CacheEntry& e) {
    keepLocally(
        tMatches, generation, kCacheSize,
        LocalMatch{e.isFullMatch, e.found, e.faceIndex, e.name, e.family, e.fullName, e.file});
}

// Under gRulesMutex.
void keepAliasLocally(unsigned generation, const std::string& asked, const std::string& found) {
    keepLocally(tAliases, generation, kAliasCacheSize, std::make_pair(asked, found));
}

const char* const kStyleWords[] = {
    " New",       " Old",       " Roman",      " Regular",   " Bold",       " Italic",
    " Oblique",   " Semibold",  " SemiBold",   " Demibold",  " DemiBold",   " Semilight",
    " SemiLight", " Light",     " Extra",      " Ext",       " Extralight", " ExtraLight",
    " Extrabold", " ExtraBold", " Cond",       " Condensed", " Blac",       " Black",
    " Medi",      " Medium",    " Ultr",       " Ultrathin", " UltraThin",  " Ultrabold",
    " UltraBold", " UI",        " XBd",        " Lt",        " Demi",       " ITC",
    " MT",        " Book",      " Schoolbook", " FB",        " Compressed", " Rounded",
    " Narrow",    " MS",        " Display",    " Heading",   " Subheading", " Text",
    " Small",     " ExtB",      " Semib",      " Variable",  " Semiligh",   " Semibol",
    " Historic",  " Script",    " Linotype",   " Icons",     " Emoji",      " Gothic",
    " Unicode",   " Free",      " Sans",       " Math",      " Hand",       " Nova",
    " Pro",       " Stout",     " Style",      " Fax",       " Typewriter", " Typesetting",
    " Capitals",  " Extended",  " SB",         " Code",      " Mono",       "常规体",
    "粗体",       "斜体",       "粗斜体",      "斜粗体",     "体验版",
};

bool isSeparator(char c) {
    return c == '_' || c == '-' || c == ',' || c == '+' || c == '@';
}

// Copies at most size - 1 bytes, never splitting a UTF-8 sequence, and terminates.
void copyText(char* out, size_t size, const char* text) {
    size_t n = strnlen(text, size - 1);
    if (text[n] != '\0') {
        // Cut before a sequence the buffer cannot hold whole.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    memcpy(out, text, n);
    out[n] = '\0';
}

void cleanFullName(ListedFont& f) {
    copyText(f.cleanWithSpaces, sizeof f.cleanWithSpaces, f.record.fullName);
    for (char* p = f.cleanWithSpaces; *p; ++p) {
        if (isSeparator(*p)) {
            *p = ' ';
        }
    }
    size_t j = 0;
    for (const char* p = f.record.fullName; *p && j + 1 < sizeof f.cleanWithoutSpaces; ++p) {
        if (!isSeparator(*p) && *p != ' ') {
            f.cleanWithoutSpaces[j++] = *p;
        }
    }
    f.cleanWithoutSpaces[j] = '\0';
}

void addRecord(std::vector<ListedFont>& list, const char* family, const char* style,
               const char* file, int index) {
    ListedFont f = {};
    copyText(f.record.family, sizeof f.record.family, family);
    copyText(f.record.style, sizeof f.record.style, style);
    char full[1024];
    snprintf(full, sizeof full, "%s %s", family, style);
    copyText(f.record.fullName, sizeof f.record.fullName, full);
    copyText(f.record.file, sizeof f.record.file, file);
    f.record.faceIndex = index;
    cleanFullName(f);
    list.push_back(f);
}

void keepRules(FcConfig* config, const std::string& file);

// The list from the disk cache when it is current; false otherwise.
bool listFromDisk() {
    gDiskPath = jx_font_cache_path();
    JXFontListCache cache;
    if (!jx_font_cache_read(gDiskPath, gConfigFile, &cache)) {
        return false;
    }
    std::vector<ListedFont> list;
    list.reserve(cache.faces.size());
    for (const JXFontListFace& f : cache.faces) {
        addRecord(list, f.family.c_str(), f.style.c_str(), f.file.c_str(), f.index);
    }
    for (const auto& alias : cache.aliases) {
        gDiskAliases.insert(alias);
    }
    gDisk = std::move(cache);
    gFonts.swap(list);
    return true;
}

void listSystemFonts() {
    const char* home = getenv("HOME");
    if (gMaySetHome && (home == nullptr || home[0] == '\0')) {
        printf("set new home_env...\n");
        char* path = JXSystemGetHomePath();
        if (path != nullptr) {
            setenv("HOME", path, 1);
            free(path);
        }
    }
    try {
        if (listFromDisk()) {
            printf("Total fonts in the system: %d\n", static_cast<int>(gFonts.size()));
            return;
        }
    } catch (const std::bad_alloc&) {
        gFonts.clear();
        gDiskAliases.clear();
    }
    // Fontconfig faults when memory runs out while it reads its configuration (ulimit -v): a
    // process that cannot spare what reading it takes fails here, as out of memory, instead.
    if (void* room = jx_try_malloc(kFontconfigRoom))
        free(room);
    else
        throw std::bad_alloc();
    // The configuration file is loaded by name rather than through FONTCONFIG_FILE, so the
    // environment is left alone.
    FcConfig* config = FcConfigCreate();
    if (config == nullptr ||
        !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(gConfigFile.c_str()),
                              FcTrue) ||
        !FcConfigBuildFonts(config)) {
        fprintf(stderr, "FcInitLoadConfigAndFonts failed.\n");
        fprintf(stderr, "Failed to initialize system fonts.\n");
        if (config) {
            FcConfigDestroy(config);
        }
        return;
    }
    FcStrList* dirs = FcConfigGetFontDirs(config);
    bool hasDir = dirs != nullptr && FcStrListNext(dirs) != nullptr;
    if (dirs) {
        FcStrListDone(dirs);
    }
    if (!hasDir) {
        fprintf(stderr, "No font directories loaded! Config is invalid.\n");
        fprintf(stderr, "Failed to initialize system fonts.\n");
        FcConfigDestroy(config);
        return;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        pattern ? FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, nullptr) : nullptr;
    FcFontSet* set = objects ? FcFontList(config, pattern, objects) : nullptr;
    const char* failure = nullptr;
    if (pattern == nullptr) {
        failure = "FcPatternCreate returned NULL.\n";
    } else if (objects == nullptr) {
        failure = "FcObjectSetBuild returned NULL.\n";
    } else if (set == nullptr) {
        failure = "FcFontList returned NULL.\n";
    } else if (set->nfont <= 0) {
        failure = "No fonts matched the pattern.\n";
    }
    std::vector<ListedFont> list;
    std::vector<JXFontListFace> faces;
    if (failure == nullptr) {
        try {
            list.reserve(static_cast<size_t>(set->nfont));
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                FcChar8 *file = nullptr, *family = nullptr, *style = nullptr;
                int index = 0;
                if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                    FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch ||
                    FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
                    FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch) {
                    continue;
                }
                addRecord(list, reinterpret_cast<const char*>(family),
                          reinterpret_cast<const char*>(style), reinterpret_cast<const char*>(file),
                          index);
                faces.push_back(JXFontListFace{reinterpret_cast<const char*>(family),
                                               reinterpret_cast<const char*>(style),
                                               reinterpret_cast<const char*>(file), index});
            }
        } catch (const std::bad_alloc&) {
            list.clear();
            faces.clear();
            failure = "Memory allocation failed for system fonts.\n";
        }
    }
    if (failure == nullptr && !gDiskPath.empty()) {
        // Kept for the next runs; a failed listing is not, so that it is tried and reported
        // again.
        try {
            JXFontListCache cache;
            jx_font_cache_key(&cache, gConfigFile, config);
            cache.faces.reserve(faces.size());
            for (const JXFontListFace& f : faces) {
                cache.faces.push_back(f);
            }
            if (jx_font_cache_write(gDiskPath, cache)) {
                gDisk = std::move(cache);
            } else {
                gDiskPath.clear();
            }
        } catch (const std::bad_alloc&) {
            gDiskPath.clear();
        }
    }
    if (set) {
        FcFontSetDestroy(set);
    }
    if (objects) {
        FcObjectSetDestroy(objects);
    }
    if (pattern) {
        FcPatternDestroy(pattern);
    }
    // Its rules are those the look-ups read: kept, they spare reading the file again.
    keepRules(config, gConfigFile);
    if (failure != nullptr) {
        fprintf(stderr, "%s", failure);
        fprintf(stderr, "Failed to initialize system fonts.\n");
        return;
    }
    gFonts.swap(list);
    printf("Total fonts in the system: %d\n", static_cast<int>(gFonts.size()));
}

void ensureList() {
    std::call_once(gListOnce, listSystemFonts);
}

// The families the rules bind to the name as firmly as the name itself: those of the binding
// "same", which the rules give faces of the same widths (Liberation Sans for Arial), unlike
// the weak preferences for faces that only look alike. Returns the first family after them.
std::string firmAliases(FcConfig* rules, const char* name, std::vector<std::string>& out) {
    std::string next;
    FcPattern* pattern = FcPatternCreate();
    if (pattern != nullptr &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name)) &&
        FcConfigSubstitute(rules, pattern, FcMatchPattern)) {
        FcValue value;
        FcValueBinding binding;
        for (int id = 0;
             FcPatternGetWithBinding(pattern, FC_FAMILY, id, &value, &binding) == FcResultMatch;
             ++id) {
            if (value.type != FcTypeString) {
                break;
            }
            const char* family = reinterpret_cast<const char*>(value.u.s);
            if (binding != FcValueBindingStrong) {
                next = family;
                break;
            }
            out.emplace_back(family);
        }
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    return next;
}

// Fontconfig's substitution rules, read once per configuration file: reading the whole XML
// configuration cost more than all the look-ups of a new name. The configuration the font
// listing read serves when it came first; the rules do not depend on the fonts it lists.
// Released when the process ends or the file changes.
struct KeptRules {
    FcConfig* config = nullptr;
    std::string file;

    ~KeptRules() { drop(); }
    void drop() {
        if (config != nullptr) {
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
};

KeptRules gRules;

// Takes the configuration over: kept as the rules when none are kept yet, else released.
void keepRules(FcConfig* config, const std::string& file) {
    std::lock_guard<std::mutex> lock(gRulesMutex);
    if (gRules.config != nullptr) {
        FcConfigDestroy(config);
        return;
    }
    gRules.config = config;
    gRules.file = file;
}

// Under gRulesMutex. Null when the configuration cannot be read; a later call tries again.
FcConfig* keptRules() {
    if (gRules.config != nullptr && gRules.file == gConfigFile) {
        return gRules.config;
    }
    gRules.drop();
    FcConfig* config = FcConfigCreate();
    if (config != nullptr &&
        !FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(gConfigFile.c_str()),
                              FcTrue)) {
        FcConfigDestroy(config);
        config = nullptr;
    }
    gRules.config = config;
    gRules.file = gConfigFile;
    return config;
}

void fillOutputs(const char* family, const char* fullName, const char* file, int index,
                 char* outFamily, char* outFullName, char* outFile, int* outIndex) {
    if (outFamily) {
        copyText(outFamily, kNameBufferSize, family);
    }
    if (outFullName) {
        copyText(outFullName, kNameBufferSize, fullName);
    }
    if (outFile) {
        copyText(outFile, kNameBufferSize, file);
    }
    if (outIndex) {
        *outIndex = index;
    }
}

// The first record passing one stage, trying the stages in order; -1 for none.
int matchStages(const char* a, const char* b, bool isFullMatch) {
    char regular[kNameBufferSize + 8];
    snprintf(regular, sizeof regular, "%s Regular", a);
    for (size_t i = 0; i < gFonts.size(); ++i) {
        const char* with = gFonts[i].cleanWithSpaces;
        if (strcasecmp(with, a) == 0 || strcasecmp(with, regular) == 0) {
            return static_cast<int>(i);
        }
    }
    if (isFullMatch) {
        return -1;
    }
    for (size_t i = 0; i < gFonts.size(); ++i) {
        if (strcasecmp(gFonts[i].cleanWithSpaces, b) == 0) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < gFonts.size(); ++i) {
        const char* without = gFonts[i].cleanWithoutSpaces;
        if (strcasecmp(without, a) == 0 || strcasecmp(without, b) == 0) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < gFonts.size(); ++i) {
        const char* with = gFonts[i].cleanWithSpaces;
        if (strstr(with, b) != nullptr || strstr(b, with) != nullptr) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < gFonts.size(); ++i) {
        const char* without = gFonts[i].cleanWithoutSpaces;
        if (strstr(without, b) != nullptr || strstr(b, without) != nullptr) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

void TrimFontNameStyle(char* name) {
    if (name == nullptr) {
        return;
    }
    for (char* p = name; *p; ++p) {
        if (isSeparator(*p)) {
            *p = ' ';
        }
    }
    jx_remove_substrings(name, const_cast<const char**>(kStyleWords),
                         static_cast<int>(sizeof kStyleWords / sizeof kStyleWords[0]), true);
}

bool findFontMatchName(const char* name, const char* /*note*/, bool isFullMatch, char* family,
                       char* fullName, char* file, int* faceIndex) {
    if (name == nullptr || strlen(name) < 2) {
        return false;
    }
    // Names that do not fit a cache entry whole are matched every time.
    const bool cacheable = strlen(name) < sizeof gCache[0].name;
    if (cacheable) {
        const LocalMatches& local = tMatches;
        if (local.generation == gCacheGeneration.load(std::memory_order_acquire)) {
            for (const LocalMatch& e : local.entries) {
                if (e.isFullMatch == isFullMatch && e.name == name) {
                    if (e.found) {
                        fillOutputs(e.family.c_str(), e.fullName.c_str(), e.file.c_str(),
                                    e.faceIndex, family, fullName, file, faceIndex);
                    }
                    return e.found;
                }
            }
        }
        std::lock_guard<std::mutex> lock(gCacheMutex);
        for (int i = 0; i < gCacheLength; ++i) {
            const CacheEntry& e = gCache[i];
            if (e.isFullMatch == isFullMatch && strcmp(e.name, name) == 0) {
                keepMatchLocally(gCacheGeneration.load(std::memory_order_relaxed), e);
                if (e.found) {
                    fillOutputs(e.family, e.fullName, e.file, e.faceIndex, family, fullName, file,
                                faceIndex);
                }
                return e.found;
            }
        }
    }
    char a[kNameBufferSize];
    char b[kNameBufferSize];
    copyText(a, sizeof a, name);
    copyText(b, sizeof b, name);
    TrimFontNameStyle(b);
    ensureList();
    if (gFonts.empty()) {
        return false;
    }
    int match = matchStages(a, b, isFullMatch);
    if (cacheable) {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        if (gCacheLength >= kCacheSize) {
            gCacheLength = 0; // start over: the first entry is overwritten
            gCacheGeneration.fetch_add(1, std::memory_order_release);
        }
        CacheEntry& e = gCache[gCacheLength++];
        e = CacheEntry();
        e.isFullMatch = isFullMatch;
        copyText(e.name, sizeof e.name, name);
        e.found = match >= 0;
        if (e.found) {
            const JXSystemFontRecord& r = gFonts[match].record;
            copyText(e.family, sizeof e.family, r.family);
            copyText(e.fullName, sizeof e.fullName, r.fullName);
            copyText(e.file, sizeof e.file, r.file);
            e.faceIndex = r.faceIndex;
        }
        keepMatchLocally(gCacheGeneration.load(std::memory_order_relaxed), e);
    }
    if (match < 0) {
        return false;
    }
    const JXSystemFontRecord& r = gFonts[match].record;
    fillOutputs(r.family, r.fullName, r.file, r.faceIndex, family, fullName, file, faceIndex);
    return true;
}

bool JXPDFFontUtilities::SystemFont_Initialize() {
    gMaySetHome = true;
    ensureList();
    return !gFonts.empty();
}

void JXPDFFontUtilities::SystemFont_SetConfigFile(const char* path) {
    gConfigFile = path ? path : "";
}

JXString* JXPDFFontUtilities::SystemFont_FindFullNameForFontName(JXString* name, bool isFullMatch) {
    if (name == nullptr || name->length() < 2) {
        return nullptr;
    }
    char family[kNameBufferSize], fullName[kNameBufferSize], file[kNameBufferSize];
    int index = 0;
    if (!findFontMatchName(name->UTF8String(), nullptr, isFullMatch, family, fullName, file,
                           &index)) {
        return nullptr;
    }
    return _JXString(-1, fullName);
}

namespace {

// Under gRulesMutex: the answer in the process's caches.
void keepAlias(const std::string& asked, const std::string& found) {
    if (gAliasCache.size() >= kAliasCacheSize) {
        gAliasCache.clear();
        gAliasGeneration.fetch_add(1, std::memory_order_release);
    }
    gAliasCache.emplace_back(asked, found);
    keepAliasLocally(gAliasGeneration.load(std::memory_order_relaxed), asked, found);
}

// Under gRulesMutex: the answer in the disk cache too, which is rewritten, so that the next
// run need not read the rules for it.
void keepAliasOnDisk(const std::string& asked, const std::string& found) {
    // The answers on disk are those of the configuration the list was made with.
    if (gDiskPath.empty() || gDisk.configFile != gConfigFile ||
        gDisk.aliases.size() >= kJXFontCacheAliasesMax) {
        return;
    }
    try {
        gDisk.aliases.emplace_back(asked, found);
        gDiskAliases.emplace(asked, found);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!jx_font_cache_write(gDiskPath, gDisk)) {
        gDiskPath.clear();
    }
}

} // namespace

JXString* JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(JXString* name) {
    const char* asked = name != nullptr ? name->UTF8String() : nullptr;
    if (asked == nullptr || strlen(asked) < 2) {
        return nullptr;
    }
    ensureList();
    if (gFonts.empty()) {
        return nullptr;
    }
    const LocalAliases& local = tAliases;
    if (local.generation == gAliasGeneration.load(std::memory_order_acquire)) {
        for (const auto& entry : local.entries) {
            if (entry.first == asked) {
                return entry.second.empty() ? nullptr : _JXString(-1, entry.second.c_str());
            }
        }
    }
    std::lock_guard<std::mutex> lock(gRulesMutex);
    for (const auto& entry : gAliasCache) {
        if (entry.first == asked) {
            keepAliasLocally(gAliasGeneration.load(std::memory_order_relaxed), entry.first,
                             entry.second);
            return entry.second.empty() ? nullptr : _JXString(-1, entry.second.c_str());
        }
    }
    auto onDisk = gDiskAliases.find(asked);
    if (onDisk != gDiskAliases.end() && gDisk.configFile == gConfigFile) {
        std::string kept = onDisk->second;
        keepAlias(asked, kept);
        return kept.empty() ? nullptr : _JXString(-1, kept.c_str());
    }
    FcConfig* rules = keptRules();
    if (rules == nullptr) {
        return nullptr;
    }
    std::string found;
    std::vector<std::string> own, counterpart;
    std::string next = firmAliases(rules, asked, own);
    // A name the PostScript fonts share with an office font (Helvetica and Arial) is each
    // other's first alternative; the faces bound to the counterpart fit the name as well.
    if (!next.empty() && strcasecmp(next.c_str(), asked) != 0 &&
        strcasecmp(firmAliases(rules, next.c_str(), counterpart).c_str(), asked) != 0) {
        counterpart.clear();
    }
    own.insert(own.end(), counterpart.begin(), counterpart.end());
    for (const std::string& family : own) {
        if (strcasecmp(family.c_str(), asked) != 0 &&
            matchStages(family.c_str(), family.c_str(), true) >= 0) {
            found = family;
            break;
        }
    }
    keepAlias(asked, found);
    keepAliasOnDisk(asked, found);
    return found.empty() ? nullptr : _JXString(-1, found.c_str());
}

bool JXPDFFontUtilities::SystemFont_IsFontNameExist(JXString* name, bool isFullMatch) {
    return SystemFont_FindFullNameForFontName(name, isFullMatch) != nullptr;
}

bool JXPDFFontUtilities::SystemFont_IsFamilyInstalled(const char* family) {
    if (family == nullptr || family[0] == '\0') {
        return false;
    }
    ensureList();
    for (const auto& f : gFonts) {
        if (strcasecmp(f.record.family, family) == 0) {
            return true;
        }
    }
    return false;
}

namespace {

// The last face a thread's width was measured in: texts are measured a word at a time, mostly
// in the font of the word before, and finding the name in the match cache copied its answer
// out each time. Valid while the match cache keeps the name's answer (the generation that
// held it, and only for names it keeps), so it answers as the cache does.
struct LastWidthFace {
    bool valid = false;
    bool bold = false;
    unsigned generation = 0;
    std::string name;
    bool found = false;
    std::string file;
    int faceIndex = 0;
};
thread_local LastWidthFace tLastWidthFace;

// The face file (kNameBufferSize bytes) and index a width in the named font is measured in.
bool faceForWidth(JXString* fontName, bool bold, char* file, int* faceIndex) {
    if (fontName == nullptr || fontName->length() < 2) {
        return false;
    }
    const char* name = fontName->UTF8String();
    LastWidthFace& last = tLastWidthFace;
    const unsigned generation = gCacheGeneration.load(std::memory_order_acquire);
    if (last.valid && last.generation == generation && last.bold == bold && last.name == name) {
        if (last.found) {
            memcpy(file, last.file.c_str(), last.file.size() + 1);
            *faceIndex = last.faceIndex;
        }
        return last.found;
    }
    char family[kNameBufferSize], fullName[kNameBufferSize];
    const bool found = findFontMatchName(name, bold ? "Bold" : nullptr, false, family, fullName,
                                         file, faceIndex) &&
                       strlen(file) > 1;
    last.valid = strlen(name) < sizeof gCache[0].name;
    if (last.valid) {
        last.generation = generation;
        last.bold = bold;
        last.name = name;
        last.found = found;
        if (found) {
            last.file = file;
            last.faceIndex = *faceIndex;
        }
    }
    return found;
}

} // namespace

float JXPDFFontUtilities::SystemFont_GetFontWidthForString(JXString* fontName, float fontSize,
                                                           bool bold, JXString* text) {
    if (text == nullptr || text->byteLength <= 0) {
        return 0;
    }
    char file[kNameBufferSize];
    int index = 0;
    if (!faceForWidth(fontName, bold, file, &index)) {
        return 0;
    }
    return jx_measure_text_width(file, index, fontSize, bold, text->UTF8String());
}

bool JXPDFFontUtilities::SystemFont_GetFontFaceForWidth(JXString* fontName, bool bold,
                                                        std::string* file, int* faceIndex) {
    char found[kNameBufferSize];
    int index = 0;
    if (!faceForWidth(fontName, bold, found, &index)) {
        return false;
    }
    *file = found;
    *faceIndex = index;
    return true;
}

float JXPDFFontUtilities::SystemFont_GetReaderWidthForString(JXString* fontName,
                                                             JXString* replacement, float fontSize,
                                                             bool bold, JXString* text) {
    if (text == nullptr || text->byteLength <= 0) {
        return 0;
    }
    // The face: an installed one, or the metric-compatible one a reader substitutes.
    auto faceFor = [](JXString* name) -> JXString* {
        if (name == nullptr || SystemFont_IsFontNameExist(name, true)) {
            return name;
        }
        return SystemFont_FindMetricCompatibleFamily(name);
    };
    JXString* face = faceFor(fontName);
    if (face == nullptr) {
        face = faceFor(replacement);
    }
    if (face == nullptr) {
        face = fontName;
    }
    float w = SystemFont_GetFontWidthForString(face, fontSize, bold, text);
    if (w > 0) {
        return w;
    }
    // One character at a time: the whole text measures 0 when one glyph is missing.
    const char* p = text->UTF8String();
    while (*p != '\0') {
        const char* start = p;
        jx_decode_utf8(&p);
        auto* one = new JXString((long)(p - start), start);
        float c = SystemFont_GetFontWidthForString(face, fontSize, bold, one);
        one->release();
        w += c > 0 ? c : fontSize * kJXReaderMissingGlyphEm;
    }
    return w;
}

float JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(const char* fontFile, float fontSize,
                                                               bool bold, JXString* text,
                                                               int faceIndex) {
    if (fontFile == nullptr || strlen(fontFile) <= 1 || text == nullptr || text->byteLength <= 0) {
        return 0;
    }
    return jx_measure_text_width(fontFile, faceIndex, fontSize, bold, text->UTF8String());
}

void jx_system_fonts_set_for_testing(const std::vector<JXSystemFontRecord>& fonts, bool keepCache) {
    std::call_once(gListOnce, [] {});
    std::vector<ListedFont> list;
    for (const JXSystemFontRecord& r : fonts) {
        addRecord(list, r.family, r.style, r.file, r.faceIndex);
    }
    gFonts.swap(list);
    {
        // A made-up list is never the machine's: nothing goes to or comes from the disk.
        std::lock_guard<std::mutex> lock(gRulesMutex);
        gDiskPath.clear();
        gDiskAliases.clear();
    }
    if (!keepCache) {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        gCacheLength = 0;
        gCacheGeneration.fetch_add(1, std::memory_order_release);
        std::lock_guard<std::mutex> aliasLock(gRulesMutex);
        gAliasCache.clear();
        gAliasGeneration.fetch_add(1, std::memory_order_release);
    }
}
