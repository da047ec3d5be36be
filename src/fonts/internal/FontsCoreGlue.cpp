/*
 * Forwards the configuration's calls to the font code, compiling each group in only when
 * __has_include finds its header at build time. The three headers are tested separately, so one
 * group can work while another does nothing. Signatures are the same either way, and callers need
 * only forward declarations of the map and cache types.
 */
#include "fonts/internal/FontsCoreGlue.h"

#include "fonts/NameToCharCode.h"

#if __has_include("fonts/CharCodeToUnicode.h")
#include "fonts/CharCodeToUnicode.h"
#define JX_HAVE_CTU 1
#endif
#if __has_include("fonts/BuiltinFontTables.h")
#include "fonts/BuiltinFontTables.h"
#define JX_HAVE_BUILTIN 1
#endif
#if __has_include("fonts/FontEncodingTables.h")
#include "fonts/FontEncodingTables.h"
#define JX_HAVE_ENCODINGS 1
#endif

void initBuiltinFontTablesIfAvailable() {
#ifdef JX_HAVE_BUILTIN
    initBuiltinFontTables();
#endif
}

void freeBuiltinFontTablesIfAvailable() {
#ifdef JX_HAVE_BUILTIN
    freeBuiltinFontTables();
#endif
}

void fillMacRomanReverseMap(NameToCharCode* map) {
#ifdef JX_HAVE_ENCODINGS
    for (int i = 255; i >= 0; --i) {
        // Codes without a name are null and skipped. A name at both 202 and 32 is added for 202
        // first and 32 last.
        if (MacRomanEncodingNames[i]) {
            map->add(MacRomanEncodingNames[i], static_cast<unsigned int>(i));
        }
    }
#else
    (void)map;
#endif
}

#ifdef JX_HAVE_CTU

CharCodeToUnicodeCache* newCharCodeToUnicodeCache(int size) {
    return new CharCodeToUnicodeCache(size);
}

// The delete belongs here, where the class is complete; through a mere forward declaration the
// destructor would not run.
void deleteCharCodeToUnicodeCache(CharCodeToUnicodeCache* cache) { delete cache; }

CharCodeToUnicode* lookupCharCodeToUnicode(CharCodeToUnicodeCache* cache, GString* tag) {
    return cache->getCharCodeToUnicode(tag);
}

void addCharCodeToUnicode(CharCodeToUnicodeCache* cache, CharCodeToUnicode* ctu) {
    cache->add(ctu);
}

CharCodeToUnicode* parseCIDToUnicodeFile(GString* fileName, GString* collection) {
    return CharCodeToUnicode::parseCIDToUnicode(fileName, collection);
}

CharCodeToUnicode* parseUnicodeToUnicodeFile(GString* fileName) {
    return CharCodeToUnicode::parseUnicodeToUnicode(fileName);
}

#else

// With these versions the cache is null from creation on, and lookups and parses yield null, so
// callers must accept null as no map.
CharCodeToUnicodeCache* newCharCodeToUnicodeCache(int) { return nullptr; }
void deleteCharCodeToUnicodeCache(CharCodeToUnicodeCache*) {}
CharCodeToUnicode* lookupCharCodeToUnicode(CharCodeToUnicodeCache*, GString*) { return nullptr; }
void addCharCodeToUnicode(CharCodeToUnicodeCache*, CharCodeToUnicode*) {}
CharCodeToUnicode* parseCIDToUnicodeFile(GString*, GString*) { return nullptr; }
CharCodeToUnicode* parseUnicodeToUnicodeFile(GString*) { return nullptr; }

#endif
