// The fonts one document copy has made, kept for its later pages: every page of a long file
// tends to name the same few font objects, and making one (encodings, widths, Unicode map)
// costs far more than handing it out again. One cache per document copy, used by the thread
// that owns the copy: no lock.
#pragma once

#include "fonts/GfxFont.h"
#include "pdf/Object.h"
#include "pdf/PDFDoc.h"

#include <cstddef>
#include <map>
#include <utility>

class Dict;
class GString;
class GfxFont;
class XRef;

class GfxFontCache : public PDFDocKeep {
public:
    // Fonts kept at most, and their estimated bytes.
    static constexpr int maxFonts = 64;
    static constexpr size_t maxBytes = 8u << 20;

    GfxFontCache() = default;
    ~GfxFontCache() override;
    GfxFontCache(const GfxFontCache&) = delete;
    GfxFontCache& operator=(const GfxFontCache&) = delete;

    // The document's cache, made on first use; null without a document.
    static GfxFontCache* of(PDFDoc* doc);

    // The font of the indirect font object id under the resource name tag, in the state
    // GfxFont::makeFont leaves it (null only where makeFont gives null). With *kept true it is
    // borrowed until giveBack; with *kept false it is a new font the caller owns: the object
    // is already handed out (each resource dictionary gets a font of its own, as if freshly
    // made), it is not usable (test isOk) or the cache is full.
    GfxFont* take(XRef* xref, char* tag, Ref id, Dict* fontDict, bool* kept);
    // The kept font of id, borrowed as take lends it, when it is kept and not handed out;
    // else null. Needs no font dictionary: a page whose fonts are all kept reads none.
    GfxFont* takeKept(char* tag, Ref id);
    // True when font came from take and is not yet given back.
    bool isLent(GfxFont* font) const;
    void giveBack(GfxFont* font);

    int size() const { return (int)entries.size(); }

private:
    struct Entry {
        GfxFont* font = nullptr;
        bool lent = false;
        unsigned long lastUse = 0;
        size_t bytes = 0;
        // What the font was made with, put back before it is handed out again.
        GString* name = nullptr;
        GString* nameReplace = nullptr;
        int flags = 0;
        double blankSpaceWidth = 0;
    };
    using Key = std::pair<int, int>;

    static size_t estimateBytes(GfxFont* font);
    static void restore(Entry& e, char* tag);
    // Drops the least recently used font that is not lent; false when every one is.
    bool evictOne();
    static void destroy(Entry& e);

    // What a font object's making and first scan found, kept for good: a font pushed out and
    // made again (the pages surveyed before any converts make every font twice in a long
    // document) need not read its program once more nor look its names up again (the names
    // the page scanner derives depend on the fresh font alone). A few bytes a font.
    struct Known {
        GfxFont::ProgramCheck program;
        bool namesValid = false;
        GString* name = nullptr;
        GString* nameReplace = nullptr;
        int flags = 0;
    };
    // Keeps the scan names of a font about to be dropped, and hands them to one made again.
    static void keepNames(Known& known, const GfxFont* font);
    static void giveNames(const Known& known, GfxFont* font);
    std::map<Key, Known> known;
    std::map<Key, Entry> entries;
    std::map<GfxFont*, Key> lentKeys;
    unsigned long useClock = 0;
    size_t totalBytes = 0;
};
