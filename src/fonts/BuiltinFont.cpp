/*
 * Holds the metrics of the 14 standard fonts, finds glyph widths by name, and serves the
 * predefined encodings by number. initBuiltinFontTables links each font's width entries into a
 * hash and hangs that on the font's record; before that, and after freeBuiltinFontTables, the
 * record's widths pointer is null. A hash owns just its slot array, while the entries stay in the
 * static tables. The encoding functions at the end use none of this and need no set-up.
 */
#include "fonts/BuiltinFont.h"

#include "fonts/BuiltinFontTables.h"
#include "fonts/FontEncodingTables.h"

#include <cstring>

// The entries are linked in place through their next fields, not copied, so the table must outlive
// the hash. Each entry goes to the head of its slot's chain. At least one slot is allocated even
// for an empty table, and the trailing () zeroes the slots so that every chain ends in null.
BuiltinFontWidths::BuiltinFontWidths(BuiltinFontWidth* widths, int sizeA) : size(sizeA) {
    tab = new BuiltinFontWidth*[size > 0 ? size : 1]();
    for (int i = 0; i < size; ++i) {
        int h = hash(widths[i].name);
        widths[i].next = tab[h];
        tab[h] = &widths[i];
    }
}

BuiltinFontWidths::~BuiltinFontWidths() {
    delete[] tab;
}

bool BuiltinFontWidths::getWidth(const char* name, unsigned short* width) {
    if (size <= 0 || !name) {
        return false;
    }
    // Different names can share a slot, so the name is compared along the chain.
    for (BuiltinFontWidth* p = tab[hash(name)]; p; p = p->next) {
        if (!strcmp(p->name, name)) {
            *width = p->width;
            return true;
        }
    }
    return false;
}

// The cast keeps bytes above 127 from turning negative, and unsigned arithmetic wraps on long
// names instead of overflowing. With 100 slots, "AB" gives 65 * 17 + 66 = 1171, which is slot 71.
int BuiltinFontWidths::hash(const char* name) {
    unsigned int h = 0;
    for (const char* p = name; *p; ++p) {
        h = h * 17 + (unsigned char)*p;
    }
    return size > 0 ? (int)(h % (unsigned int)size) : 0;
}

// Rows are referred to by position: widthTables must keep the same order, and builtinFontSubst
// picks its fonts by these indexes.
BuiltinFont builtinFonts[14] = {
    {"Courier", StandardEncodingNames, 629, -157, {-23, -250, 715, 805}, nullptr},
    {"Courier-Bold", StandardEncodingNames, 629, -157, {-113, -250, 749, 801}, nullptr},
    {"Courier-BoldOblique", StandardEncodingNames, 629, -157, {-57, -250, 869, 801}, nullptr},
    {"Courier-Oblique", StandardEncodingNames, 629, -157, {-27, -250, 849, 805}, nullptr},
    {"Helvetica", StandardEncodingNames, 718, -207, {-166, -225, 1000, 931}, nullptr},
    {"Helvetica-Bold", StandardEncodingNames, 718, -207, {-170, -228, 1003, 962}, nullptr},
    {"Helvetica-BoldOblique", StandardEncodingNames, 718, -207, {-174, -228, 1114, 962}, nullptr},
    {"Helvetica-Oblique", StandardEncodingNames, 718, -207, {-170, -225, 1116, 931}, nullptr},
    {"Symbol", AdobeSymbolEncodingNames, 1010, -293, {-180, -293, 1090, 1010}, nullptr},
    {"Times-Bold", StandardEncodingNames, 683, -217, {-168, -218, 1000, 935}, nullptr},
    {"Times-BoldItalic", StandardEncodingNames, 683, -217, {-200, -218, 996, 921}, nullptr},
    {"Times-Italic", StandardEncodingNames, 683, -217, {-169, -217, 1010, 883}, nullptr},
    {"Times-Roman", StandardEncodingNames, 683, -217, {-168, -218, 1000, 898}, nullptr},
    {"ZapfDingbats", ZapfEncodingNames, 820, -143, {-1, -143, 981, 820}, nullptr},
};

// Index 4 + 2 + 1 = 7, sans-serif bold italic, leads to row 6, Helvetica-BoldOblique.
BuiltinFont* builtinFontSubst[12] = {
    &builtinFonts[0],  &builtinFonts[3],  &builtinFonts[1], &builtinFonts[2],
    &builtinFonts[4],  &builtinFonts[7],  &builtinFonts[5], &builtinFonts[6],
    &builtinFonts[12], &builtinFonts[11], &builtinFonts[9], &builtinFonts[10],
};

namespace {
struct WidthTable {
    BuiltinFontWidth* tab;
    // Kept as an address because the sizes are defined elsewhere: an address is a constant, so
    // this table needs no initialization at run time.
    const int* size;
};
const WidthTable widthTables[14] = {
    {courierWidthsTab, &courierWidthsTabSize},
    {courierBoldWidthsTab, &courierBoldWidthsTabSize},
    {courierBoldObliqueWidthsTab, &courierBoldObliqueWidthsTabSize},
    {courierObliqueWidthsTab, &courierObliqueWidthsTabSize},
    {helveticaWidthsTab, &helveticaWidthsTabSize},
    {helveticaBoldWidthsTab, &helveticaBoldWidthsTabSize},
    {helveticaBoldObliqueWidthsTab, &helveticaBoldObliqueWidthsTabSize},
    {helveticaObliqueWidthsTab, &helveticaObliqueWidthsTabSize},
    {symbolWidthsTab, &symbolWidthsTabSize},
    {timesBoldWidthsTab, &timesBoldWidthsTabSize},
    {timesBoldItalicWidthsTab, &timesBoldItalicWidthsTabSize},
    {timesItalicWidthsTab, &timesItalicWidthsTabSize},
    {timesRomanWidthsTab, &timesRomanWidthsTabSize},
    {zapfDingbatsWidthsTab, &zapfDingbatsWidthsTabSize},
};
} // namespace

void initBuiltinFontTables() {
    for (int i = 0; i < 14; ++i) {
        // Fonts that already have a hash are skipped, so a repeated call neither leaks nor relinks
        // the entries.
        if (!builtinFonts[i].widths) {
            builtinFonts[i].widths =
                new BuiltinFontWidths(widthTables[i].tab, *widthTables[i].size);
        }
    }
}

void freeBuiltinFontTables() {
    for (int i = 0; i < 14; ++i) {
        delete builtinFonts[i].widths;
        // The null lets initBuiltinFontTables build the hash again and makes a second free
        // harmless.
        builtinFonts[i].widths = nullptr;
    }
}

const unsigned short* PDF_UnicodesForPredefinedCharSet(int number) {
    switch (number) {
    case 1:
        return AdobeWinAnsiEncoding;
    case 2:
        return MacRomanEncoding;
    case 3:
        return MacExpertEncoding;
    case 4:
        return StandardEncoding;
    case 5:
        return AdobeSymbolEncoding;
    case 6:
        return ZapfEncoding;
    case 7:
        return PDFDocEncoding;
    case 8:
        return MSSymbolEncoding;
    default:
        return nullptr;
    }
}

const char* PDF_CharNameFromPredefinedCharSet(int number, unsigned char code) {
    if (number == 7) {
        // This name table starts at code 24, so code 65 reads entry 41. The other six are indexed
        // by the code itself.
        return code < 24 ? nullptr : PDFDocEncodingNames[code - 24];
    }
    if (number < 1 || number > 6 || code < 32) {
        return nullptr;
    }
    static const char** const tables[6] = {AdobeWinAnsiEncodingNames, MacRomanEncodingNames,
                                           MacExpertEncodingNames,    StandardEncodingNames,
                                           AdobeSymbolEncodingNames,  ZapfEncodingNames};
    return tables[number - 1][code];
}

// The lowest matching code wins when a value occurs twice. The result 0 also stands for no match
// or no table.
int PDF_FindCode(const unsigned short* table, unsigned short unicode) {
    if (!table) {
        return 0;
    }
    for (int c = 0; c < 256; ++c) {
        if (table[c] == unicode) {
            return c;
        }
    }
    return 0;
}
