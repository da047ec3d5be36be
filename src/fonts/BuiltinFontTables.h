// Glyph widths of the 14 standard fonts (thousandths of the font size). The chain links are set
// once by initBuiltinFontTables before any worker thread starts, and only read afterwards.
#pragma once

struct BuiltinFontWidth {
    const char* name;
    unsigned short width;
    BuiltinFontWidth* next; // next entry of the same hash slot
};

extern BuiltinFontWidth courierWidthsTab[];
extern BuiltinFontWidth courierBoldWidthsTab[];
extern BuiltinFontWidth courierBoldObliqueWidthsTab[];
extern BuiltinFontWidth courierObliqueWidthsTab[];
extern BuiltinFontWidth helveticaWidthsTab[];
extern BuiltinFontWidth helveticaBoldWidthsTab[];
extern BuiltinFontWidth helveticaBoldObliqueWidthsTab[];
extern BuiltinFontWidth helveticaObliqueWidthsTab[];
extern BuiltinFontWidth symbolWidthsTab[];
extern BuiltinFontWidth timesBoldWidthsTab[];
extern BuiltinFontWidth timesBoldItalicWidthsTab[];
extern BuiltinFontWidth timesItalicWidthsTab[];
extern BuiltinFontWidth timesRomanWidthsTab[];
extern BuiltinFontWidth zapfDingbatsWidthsTab[];
extern const int courierWidthsTabSize;
extern const int courierBoldWidthsTabSize;
extern const int courierBoldObliqueWidthsTabSize;
extern const int courierObliqueWidthsTabSize;
extern const int helveticaWidthsTabSize;
extern const int helveticaBoldWidthsTabSize;
extern const int helveticaBoldObliqueWidthsTabSize;
extern const int helveticaObliqueWidthsTabSize;
extern const int symbolWidthsTabSize;
extern const int timesBoldWidthsTabSize;
extern const int timesBoldItalicWidthsTabSize;
extern const int timesItalicWidthsTabSize;
extern const int timesRomanWidthsTabSize;
extern const int zapfDingbatsWidthsTabSize;

// Builds and frees the width hashes of the 14 standard fonts (also declared in BuiltinFont.h).
void initBuiltinFontTables();
void freeBuiltinFontTables();
