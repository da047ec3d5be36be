// The few calls the configuration makes into the font objects' code (code-to-Unicode maps and
// their caches, built-in metrics, the MacRoman glyph names). Kept behind these functions so
// that the configuration builds, with empty stand-ins, where that code is absent.
#ifndef JX_FONTS_INTERNAL_FONTSCOREGLUE_H
#define JX_FONTS_INTERNAL_FONTSCOREGLUE_H

class GString;
class NameToCharCode;
class CharCodeToUnicode;
class CharCodeToUnicodeCache;

void initBuiltinFontTablesIfAvailable();
void freeBuiltinFontTablesIfAvailable();
// Glyph name to MacRoman code, codes 255 down to 0, so a repeated name keeps the lower code.
void fillMacRomanReverseMap(NameToCharCode* map);

CharCodeToUnicodeCache* newCharCodeToUnicodeCache(int size);
void deleteCharCodeToUnicodeCache(CharCodeToUnicodeCache* cache);
// A cached map with one reference for the caller, or null.
CharCodeToUnicode* lookupCharCodeToUnicode(CharCodeToUnicodeCache* cache, GString* tag);
// The cache takes its own reference.
void addCharCodeToUnicode(CharCodeToUnicodeCache* cache, CharCodeToUnicode* ctu);
CharCodeToUnicode* parseCIDToUnicodeFile(GString* fileName, GString* collection);
CharCodeToUnicode* parseUnicodeToUnicodeFile(GString* fileName);

#endif
