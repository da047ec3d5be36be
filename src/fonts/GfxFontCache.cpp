/*
 * Lends fonts keyed by object number and generation, each kept font to one borrower at a time. A
 * request first looks for an idle kept font, which is reset before it goes out; failing that, a
 * font is made and, if it fits the limits, entered as lent. The entries map owns the kept fonts,
 * lentKeys leads from a borrowed pointer back to its entry, and known outlives eviction so that a
 * remade font gets its scan names back. Borrowed fonts must not be used once the cache is gone:
 * the destructor frees them too.
 */
#include "fonts/GfxFontCache.h"

#include "fonts/GfxFont.h"
#include "pdf/GString.h"

#include <cstring>
#include <memory>

GfxFontCache::~GfxFontCache() {
    for (auto& kv : entries) {
        destroy(kv.second);
    }
    for (auto& kv : known) {
        delete kv.second.name;
        delete kv.second.nameReplace;
    }
}

// The first valid scan wins: once namesValid is set, later calls return early, so the copies
// already held are not overwritten and leaked.
void GfxFontCache::keepNames(Known& k, const GfxFont* font) {
    if (!font->scanNames.valid || k.namesValid) {
        return;
    }
    k.name = font->scanNames.name ? font->scanNames.name->copy() : nullptr;
    k.nameReplace = font->scanNames.nameReplace ? font->scanNames.nameReplace->copy() : nullptr;
    k.flags = font->scanNames.flags;
    k.namesValid = true;
}

void GfxFontCache::giveNames(const Known& k, GfxFont* font) {
    if (!k.namesValid || font->scanNames.valid) {
        return;
    }
    font->scanNames.name = k.name ? k.name->copy() : nullptr;
    font->scanNames.nameReplace = k.nameReplace ? k.nameReplace->copy() : nullptr;
    font->scanNames.flags = k.flags;
    font->scanNames.valid = true;
}

void GfxFontCache::destroy(Entry& e) {
    delete e.font;
    delete e.name;
    delete e.nameReplace;
    e.font = nullptr;
    e.name = e.nameReplace = nullptr;
}

GfxFontCache* GfxFontCache::of(PDFDoc* doc) {
    if (!doc) {
        return nullptr;
    }
    if (auto* keep = dynamic_cast<GfxFontCache*>(doc->getFontKeep())) {
        return keep;
    }
    auto cache = std::make_unique<GfxFontCache>();
    // Read before the move, which leaves cache null.
    GfxFontCache* result = cache.get();
    doc->setFontKeep(std::move(cache));
    return result;
}

size_t GfxFontCache::estimateBytes(GfxFont* font) {
    size_t bytes = font->isCIDFont() ? sizeof(GfxCIDFont) : sizeof(Gfx8BitFont);
    if (font->isCIDFont()) {
        auto* cid = static_cast<GfxCIDFont*>(font);
        // A negative count is taken as zero; cast to size_t it would turn huge and put the font
        // over maxBytes.
        bytes += (size_t)(cid->getCIDToGIDLen() > 0 ? cid->getCIDToGIDLen() : 0) * sizeof(int);
        GfxFontCIDWidths* w = cid->getWidths();
        bytes += (size_t)(w->nExceps > 0 ? w->nExceps : 0) * sizeof(GfxFontCIDWidthExcep);
        bytes += (size_t)(w->nExcepsV > 0 ? w->nExcepsV : 0) * sizeof(GfxFontCIDWidthExcepV);
    }
    // The Unicode map may be shared with other fonts; counting it here errs on the safe side.
    if (CharCodeToUnicode* ctu = font->getUnicodeMap()) {
        bytes += (size_t)ctu->getLength() * sizeof(Unicode);
    }
    return bytes;
}

// Works on copies, so the entry keeps its own strings for the next loan. The tag is replaced too,
// as another page may use a different resource name for the same object.
void GfxFontCache::restore(Entry& e, char* tag) {
    GfxFont* f = e.font;
    if (f->tag->cmp(tag) != 0) {
        delete f->tag;
        f->tag = new GString(tag);
    }
    delete f->name;
    f->name = e.name ? e.name->copy() : nullptr;
    delete f->nameReplace;
    f->nameReplace = e.nameReplace ? e.nameReplace->copy() : nullptr;
    f->namesStamp = GfxFont::newNamesStamp();
    f->flags = e.flags;
    f->blankSpaceWidth = e.blankSpaceWidth;
    f->resourceName[0] = '\0';
    f->fresh = true;
}

bool GfxFontCache::evictOne() {
    auto victim = entries.end();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it->second.lent &&
            (victim == entries.end() || it->second.lastUse < victim->second.lastUse)) {
            victim = it;
        }
    }
    if (victim == entries.end()) {
        return false;
    }
    totalBytes -= victim->second.bytes;
    auto k = known.find(victim->first);
    if (k != known.end()) {
        // Must come before destroy, which frees the font the names are read from.
        keepNames(k->second, victim->second.font);
    }
    destroy(victim->second);
    entries.erase(victim);
    return true;
}

GfxFont* GfxFontCache::takeKept(char* tag, Ref id) {
    Key key(id.num, id.gen);
    auto it = entries.find(key);
    if (it == entries.end() || it->second.lent) {
        return nullptr;
    }
    Entry& e = it->second;
    restore(e, tag);
    e.lent = true;
    e.lastUse = ++useClock;
    lentKeys[e.font] = key;
    return e.font;
}

GfxFont* GfxFontCache::take(XRef* xref, char* tag, Ref id, Dict* fontDict, bool* kept) {
    *kept = false;
    if (GfxFont* font = takeKept(tag, id)) {
        *kept = true;
        return font;
    }
    Key key(id.num, id.gen);
    Known& k = known[key];
    // takeKept has just failed for this key, so an entry found here is a lent one.
    if (entries.count(key) != 0) {
        // Handed out already: each resource dictionary gets a font of its own.
        GfxFont* own = GfxFont::makeFont(xref, tag, id, fontDict, &k.program);
        if (own) {
            giveNames(k, own);
        }
        return own;
    }
    std::unique_ptr<GfxFont> font(GfxFont::makeFont(xref, tag, id, fontDict, &k.program));
    if (font) {
        giveNames(k, font.get());
    }
    if (!font || !font->isOk()) {
        return font.release();
    }
    size_t bytes = estimateBytes(font.get());
    // A font larger than the whole budget would empty the cache and still not fit.
    if (bytes > maxBytes) {
        return font.release();
    }
    // With 7 MiB kept and a new font of 2 MiB, idle fonts go until at most 6 MiB remain. If the
    // rest are lent, the new font goes to the caller unkept.
    while ((int)entries.size() >= maxFonts || totalBytes + bytes > maxBytes) {
        if (!evictOne()) {
            return font.release();
        }
    }
    Entry e;
    e.name = font->name ? font->name->copy() : nullptr;
    e.nameReplace = font->nameReplace ? font->nameReplace->copy() : nullptr;
    e.flags = font->flags;
    e.blankSpaceWidth = font->blankSpaceWidth;
    e.bytes = bytes;
    e.lent = true;
    e.lastUse = ++useClock;
    e.font = font.release();
    e.font->fresh = true;
    GfxFont* result = e.font;
    // Copies the raw pointers; Entry has no destructor, so the local e frees nothing when it goes
    // out of scope.
    entries.emplace(key, e);
    totalBytes += bytes;
    lentKeys[result] = key;
    *kept = true;
    return result;
}

bool GfxFontCache::isLent(GfxFont* font) const {
    return lentKeys.count(font) != 0;
}

// The font is not reset here but at its next loan, in restore. A pointer that is not on loan is
// ignored.
void GfxFontCache::giveBack(GfxFont* font) {
    auto it = lentKeys.find(font);
    if (it == lentKeys.end()) {
        return;
    }
    auto e = entries.find(it->second);
    if (e != entries.end()) {
        e->second.lent = false;
    }
    lentKeys.erase(it);
}
