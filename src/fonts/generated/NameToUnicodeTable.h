// The built-in glyph-name table (glyph name to a single Unicode value).
#ifndef JX_FONTS_GENERATED_NAMETOUNICODETABLE_H
#define JX_FONTS_GENERATED_NAMETOUNICODETABLE_H

struct NameToUnicodeEntry {
    unsigned int u;
    const char* name;
};

extern const NameToUnicodeEntry nameToUnicodeTab[];
extern const int nameToUnicodeTabSize;
// Positions in nameToUnicodeTab in the byte order of the names.
extern const unsigned short nameToUnicodeByName[];

#endif
