// The system font list and the metric-compatible answers kept on disk between runs. Reading
// Fontconfig's configuration was most of a short conversion's start-up, so a run takes the list
// from the user's cache folder while nothing Fontconfig reads has changed since it was written.
//
// The file lives in $XDG_CACHE_HOME (else $HOME/.cache) under VIVIZOzovavari/, private to the
// user (folder 0700, file 0600), and is replaced whole through a temporary name. It is keyed by
// the configuration file's name, the environment Fontconfig reads, and the times of every
// configuration file and folder, every font folder and the user's own Fontconfig places, present
// or not. A file that is malformed, not the user's own, or out of date is ignored and rebuilt; a
// cache that cannot be written is left alone: no run fails for it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct _FcConfig FcConfig;

struct JXFontListFace {
    std::string family;
    std::string style;
    std::string file;
    int index = 0;
};

struct JXFontListStamp {
    std::string path;
    bool present = false;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    int64_t size = 0;
};

struct JXFontListCache {
    std::string configFile;
    // The environment Fontconfig reads: name, set, value.
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> environment;
    std::vector<JXFontListStamp> stamps;
    std::vector<JXFontListFace> faces;
    // Asked name -> metric-compatible family ("" for none).
    std::vector<std::pair<std::string, std::string>> aliases;
};

// At most this many answers are kept on disk.
constexpr size_t kJXFontCacheAliasesMax = 256;

// Where the cache file of this user goes; empty when no private place is known (neither
// XDG_CACHE_HOME nor HOME names an absolute folder).
std::string jx_font_cache_path();

// The stamp of the path as it is now.
JXFontListStamp jx_font_cache_stamp(const std::string& path);

// The key of a listing made now with this configuration file and the configuration read:
// the environment and the stamps of what Fontconfig read or would read (without a
// configuration, the file and the user's places only).
void jx_font_cache_key(JXFontListCache* cache, const std::string& configFile, FcConfig* config);

// Reads the cache at path into out; true only when it is whole, the user's own, made for this
// configuration file and environment, and no stamped path has changed.
bool jx_font_cache_read(const std::string& path, const std::string& configFile,
                        JXFontListCache* out);

// Replaces the cache at path through a temporary name, making its folders (0700) when needed;
// false on any failure, which leaves no temporary file behind.
bool jx_font_cache_write(const std::string& path, const JXFontListCache& cache);
