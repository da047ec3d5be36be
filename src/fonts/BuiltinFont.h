// Metrics of the 14 standard fonts, which simple fonts fall back on when a file gives no widths.
#pragma once

struct BuiltinFontWidth;

// A hash of glyph name to width over one font's constant width table.
class BuiltinFontWidths {
public:
    // size slots over size entries; sets the entries' chain links.
    BuiltinFontWidths(BuiltinFontWidth* widths, int size);
    ~BuiltinFontWidths();
    BuiltinFontWidths(const BuiltinFontWidths&) = delete;
    BuiltinFontWidths& operator=(const BuiltinFontWidths&) = delete;

    // True with the width (thousandths) when the font has that glyph; else width is untouched.
    bool getWidth(const char* name, unsigned short* width);

private:
    int hash(const char* name);

    BuiltinFontWidth** tab;
    int size;
};

struct BuiltinFont {
    const char* name;
    const char** defaultBaseEnc;
    short ascent;
    short descent;
    short bbox[4];
    BuiltinFontWidths* widths; // null before initBuiltinFontTables
};

extern BuiltinFont builtinFonts[14];
// Substitutes by flags: 0 fixed-width, 4 sans-serif, 8 serif; +2 bold, +1 italic.
extern BuiltinFont* builtinFontSubst[12];

// Builds and frees the 14 width hashes; called once per process by the configuration.
void initBuiltinFontTables();
void freeBuiltinFontTables();
