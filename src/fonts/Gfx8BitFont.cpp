#include "fonts/BuiltinFont.h"
#include "fonts/CMap_pdf.h"
#include "fonts/FoFiTrueType.h"
#include "fonts/FoFiType1.h"
#include "fonts/FoFiType1C.h"
#include "fonts/FontEncodingTables.h"
#include "fonts/GfxFont.h"
#include "fonts/GlobalParams.h"
#include "fonts/internal/FontArrays.h"
#include "fonts/internal/GlyphNames.h"
#include "fonts/internal/WideCodePage.h"
#include "pdf/Array.h"
#include "pdf/Dict.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Alternate names of the 14 standard fonts, sorted in byte order for the halving search.
const Base14FontMapEntry base14FontMap[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier", "Courier"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"Courier-Bold", "Courier-Bold"},
    {"Courier-BoldOblique", "Courier-BoldOblique"},
    {"Courier-Oblique", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica", "Helvetica"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-Bold", "Helvetica-Bold"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Helvetica-Oblique", "Helvetica-Oblique"},
    {"Symbol", "Symbol"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"Times-Bold", "Times-Bold"},
    {"Times-BoldItalic", "Times-BoldItalic"},
    {"Times-Italic", "Times-Italic"},
    {"Times-Roman", "Times-Roman"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
    {"ZapfDingbats", "ZapfDingbats"},
};
const int nBase14 = (int)(sizeof(base14FontMap) / sizeof(base14FontMap[0]));

bool isHexChar(char c) {
    return isxdigit((unsigned char)c) != 0;
}
bool isHexLetter(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
unsigned long hexValue(char c) {
    return isDigit(c) ? (unsigned long)(c - '0') : (unsigned long)((c | 0x20) - 'a' + 10);
}

// Decimal digits at the start of s (stops at the first non-digit); false when the value
// overflows.
bool readDecimal(const char* s, unsigned long* v) {
    *v = 0;
    for (; isDigit(*s); ++s) {
        *v = *v * 10 + (unsigned long)(*s - '0');
        if (*v > 0xFFFFFFFFul) {
            return false;
        }
    }
    return true;
}

// The numeric-name rules for a glyph name the glyph list does not know; 0 when none fits.
Unicode numericNameValue(const char* n, bool usesHex) {
    int len = (int)strlen(n);
    unsigned long v = 0;
    bool found = false;
    if (usesHex && len == 3 && isalpha((unsigned char)n[0]) && isHexChar(n[1]) && isHexChar(n[2])) {
        v = strtoul(n + 1, nullptr, 16);
        found = true;
    } else if (usesHex && len == 2 && isHexChar(n[0]) && isHexChar(n[1])) {
        v = strtoul(n, nullptr, 16);
        found = true;
    } else if (!usesHex && len >= 2 && len <= 4 && isDigit(n[0]) && isDigit(n[1])) {
        found = readDecimal(n, &v);
    } else if (len >= 3 && len <= 5 && isDigit(n[1]) && isDigit(n[2])) {
        found = readDecimal(n + 1, &v);
    } else if (len >= 4 && len <= 6 && isDigit(n[2]) && isDigit(n[3])) {
        found = readDecimal(n + 2, &v);
    } else if (len >= 7 && !strncmp(n, "uni", 3) && isHexChar(n[3]) && isHexChar(n[4]) &&
               isHexChar(n[5]) && isHexChar(n[6])) {
        // All hexadecimal digits after "uni"; more than eight cannot fit.
        v = 0;
        found = true;
        for (const char* p = n + 3; isHexChar(*p); ++p) {
            if (p - (n + 3) >= 8) {
                found = false;
                break;
            }
            v = (v << 4) | hexValue(*p);
        }
    }
    if (!found || v > 0xFFFF) {
        return 0;
    }
    return (Unicode)v;
}

// Text of nothing but control characters (or none): what no reader sees as letters.
bool onlyControlCodes(const Unicode* u, int len) {
    for (int i = 0; i < len; ++i) {
        if (u[i] >= 0x20 && !(u[i] >= 0x7F && u[i] < 0xA0)) {
            return false;
        }
    }
    return true;
}

void applyBuiltinWidths(BuiltinFont* bf, char** encoding, double* widths) {
    if (!bf || !bf->widths) {
        return;
    }
    unsigned short w;
    if (bf->widths->getWidth("space", &w)) {
        widths[32] = 0.001 * w;
    }
    for (int code = 0; code < 256; ++code) {
        if (encoding[code] && bf->widths->getWidth(encoding[code], &w)) {
            widths[code] = 0.001 * w;
        }
    }
}

// A glyph name that spells several letters, and the code it stands at.
struct Spelled {
    int code;
    int len;
    Unicode u[8];
};

// The text of each code of a simple font as its glyph names tell it.
struct DerivedUnicodes {
    Unicode vals[256];
    // Names that spell several letters (ligatures), set once the ToUnicode map is in.
    std::vector<Spelled> spelled;
};

// The text of a glyph the Symbol (5) or ZapfDingbats (6) face names (alpha, a12), as that
// face's built-in encoding reads it; 0 for a name the face lacks.
Unicode symbolFaceGlyph(int face, const char* name) {
    const char** names = face == 5 ? AdobeSymbolEncodingNames : ZapfEncodingNames;
    const unsigned short* text = PDF_UnicodesForPredefinedCharSet(face);
    for (int code = 0; text && code < 256; ++code) {
        if (names[code] && !strcmp(names[code], name)) {
            return text[code];
        }
    }
    return 0;
}

// symbolFace: 5 or 6 for a Symbol or ZapfDingbats face, whose glyph names (a12, arrowvertex)
// the glyph list lacks, read by an encoding of its own program or the page.
void deriveUnicodes(char* const* encoding, int predefinedCharSet, int symbolFace,
                    DerivedUnicodes& out) {
    // Pass 1: the glyph list, the letters a composed name spells, then the predefined table
    // of the encoding.
    Unicode* toUnicodeVals = out.vals;
    const unsigned short* predef = PDF_UnicodesForPredefinedCharSet(predefinedCharSet);
    bool numbersGlyphs = false;
    for (int code = 0; code < 256; ++code) {
        char* n = encoding[code];
        toUnicodeVals[code] = n && globalParams ? globalParams->mapNameToUnicode(n) : 0;
        if (n && !toUnicodeVals[code] && symbolFace != 0) {
            toUnicodeVals[code] = symbolFaceGlyph(symbolFace, n);
        }
        if (!numbersGlyphs && n && !toUnicodeVals[code] && glyphnames::namesGlyphNumber(n)) {
            numbersGlyphs = true;
        }
    }
    std::vector<Spelled>& spelled = out.spelled;
    bool isSpelled[256] = {};
    bool missing = false, usesHex = false;
    for (int code = 0; code < 256; ++code) {
        char* n = encoding[code];
        if (!n) {
            continue;
        }
        Unicode u = toUnicodeVals[code];
        if (!u) {
            Spelled sp;
            sp.len = glyphnames::composedNameValues(n, sp.u, 8);
            if (sp.len > 1) {
                sp.code = code;
                spelled.push_back(sp);
                isSpelled[code] = true;
                continue;
            }
            u = sp.len == 1 ? sp.u[0] : 0;
        }
        // A glyph's number says nothing of the letter its code stands for elsewhere.
        bool numbered = numbersGlyphs && glyphnames::isNumberedName(n);
        if (!u && !numbered && strcmp(n, ".notdef") != 0 && predef) {
            u = predef[code];
        }
        toUnicodeVals[code] = u;
        if (!u) {
            missing = true;
            size_t len = strlen(n);
            if ((len == 3 && isalpha((unsigned char)n[0]) && isHexChar(n[1]) && isHexChar(n[2]) &&
                 (isHexLetter(n[1]) || isHexLetter(n[2]))) ||
                (len == 2 && isHexChar(n[0]) && isHexChar(n[1]) &&
                 (isHexLetter(n[0]) || isHexLetter(n[1])))) {
                usesHex = true;
            }
        }
    }

    // Pass 2: numeric glyph names, or the code itself.
    if (missing) {
        if (!globalParams || globalParams->getMapNumericCharNames()) {
            for (int code = 0; code < 256; ++code) {
                char* n = encoding[code];
                if (n && !toUnicodeVals[code] && !isSpelled[code] && strcmp(n, ".notdef") != 0 &&
                    !(numbersGlyphs && glyphnames::isNumberedName(n))) {
                    toUnicodeVals[code] = numericNameValue(n, usesHex);
                }
            }
        } else if (globalParams->getMapUnknownCharNames()) {
            for (int code = 0; code < 256; ++code) {
                if (!toUnicodeVals[code] && !isSpelled[code]) {
                    toUnicodeVals[code] = (Unicode)code;
                }
            }
        }
    }
}

// The built-in encoding a font of the Symbol or Dingbats families draws its codes by, named
// otherwise than the standard names (SymbolMT, Symbol-Bold, Dingbats, ITCZapfDingbats): 5 for
// Symbol, 6 for ZapfDingbats, 0 for any other name. The subset tag and the style after a comma
// or a hyphen are not part of the family; a name that only ends in Symbol (SegoeUISymbol) draws
// Unicode letters and is not of it.
int symbolFamilyCharSet(GString* name) {
    if (name == nullptr) {
        return 0;
    }
    const char* s = name->getCString();
    if (const char* plus = strchr(s, '+')) {
        s = plus + 1;
    }
    size_t n = strcspn(s, ",-");
    auto is = [&](const char* family) {
        if (strlen(family) != n) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            if (tolower((unsigned char)s[i]) != tolower((unsigned char)family[i])) {
                return false;
            }
        }
        return true;
    };
    if (is("Symbol") || is("SymbolMT") || is("SymbolPS")) {
        return 5;
    }
    if (is("ZapfDingbats") || is("Dingbats") || is("ITCZapfDingbats") || is("ZapfDingbatsITC") ||
        is("ZapfDingbatsStd")) {
        return 6;
    }
    return 0;
}

} // namespace

Gfx8BitFont::Gfx8BitFont(XRef* xref, char* tagA, Ref idA, GString* nameA, GfxFontType typeA,
                         Ref embeddedFontIDA, Dict* fontDict)
    : GfxFont(tagA, idA, nameA, typeA, embeddedFontIDA), predefinedCharSet(0), base14(nullptr),
      hasEncoding(0), usesMacRomanEnc(0), wideCMap(nullptr), wideToUnicode(nullptr) {
    charProcs.initNull();
    resources.initNull();
    for (int i = 0; i < 256; ++i) {
        encoding[i] = nullptr;
        encodingOwned[i] = false;
        widths[i] = 0;
        type3Paint[i] = -1;
    }
    findBase14Name();
    BuiltinFont* builtinFont = readMetrics(xref, fontDict);
    readNumberArray(fontDict, "FontMatrix", 6, 1.0, fontMatrix);
    if (type == fontType3) {
        readType3Dicts(fontDict);
    }

    // The encoding: a named base encoding, else the embedded program's own, else the standard
    // one of the font's kind; then the Differences over it.
    bool baseIsPDFDoc = false;
    const char** baseEnc = readBaseEncoding(fontDict, &baseIsPDFDoc);
    bool fromProgram = readProgramEncoding(xref, &baseEnc);
    // An embedded program named Symbol or ZapfDingbats that gives no encoding of its own draws
    // the built-in one's glyphs, unless it is a TrueType program with a Unicode map: its
    // codes then draw the letters that map names.
    if (!baseEnc && embeddedFontID.num >= 0 && base14Symbol() != 0 && !hasUnicodeCmap(xref)) {
        useBuiltinSymbolEncoding(base14Symbol(), &baseEnc);
    }
    fillCodeNames(xref, fontDict, builtinFont, baseEnc, fromProgram, baseIsPDFDoc);
    applyDifferences(fontDict);

    setUpToUnicode(fontDict);
    remapUnicodeToUnicode();
    readWidths(fontDict, builtinFont);
    if (type == fontType3) {
        textSpaceEm = measureType3Em();
    }
    setUpWideCodes(fontDict);
    ok = 1;
}

// "ABCDEF+Arial, Bold" stands for Helvetica-Bold.
void Gfx8BitFont::findBase14Name() {
    if (!name) {
        return;
    }
    GString* name2 = name->copy();
    for (int i = 0; i < name2->getLength();) {
        if (name2->getChar(i) == ' ') {
            name2->del(i);
        } else {
            ++i;
        }
    }
    const char* s = name2->getCString();
    const char* plus = strchr(s, '+');
    if (plus) {
        s = plus + 1;
    }
    const char* star = strchr(s, '*');
    if (star) {
        s = star + 1;
    }
    int a = 0, b = nBase14;
    while (b - a > 1) {
        int m = (a + b) / 2;
        if (strcmp(base14FontMap[m].altName, s) <= 0) {
            a = m;
        } else {
            b = m;
        }
    }
    if (!strcmp(s, base14FontMap[a].altName)) {
        base14 = &base14FontMap[a];
    }
    delete name2;
}

// The built-in metrics of a base-14 font (null for others), with the ascent, descent and box
// they give unless the font descriptor or the embedded program says otherwise.
BuiltinFont* Gfx8BitFont::readMetrics(XRef* xref, Dict* fontDict) {
    BuiltinFont* builtinFont = nullptr;
    if (base14) {
        for (int i = 0; i < 14; ++i) {
            if (!strcmp(base14->base14Name, builtinFonts[i].name)) {
                builtinFont = &builtinFonts[i];
                break;
            }
        }
    }
    if (builtinFont) {
        ascent = 0.001 * builtinFont->ascent;
        descent = 0.001 * builtinFont->descent;
        for (int i = 0; i < 4; ++i) {
            fontBBox[i] = 0.001 * builtinFont->bbox[i];
        }
        readFontDescriptor(xref, fontDict);
        if (embeddedFontID.num < 0) {
            ascent = 0.001 * builtinFont->ascent;
            descent = 0.001 * builtinFont->descent;
            for (int i = 0; i < 4; ++i) {
                fontBBox[i] = 0.001 * builtinFont->bbox[i];
            }
        }
    } else {
        ascent = 0.95;
        descent = -0.35;
        readFontDescriptor(xref, fontDict);
    }
    return builtinFont;
}

void Gfx8BitFont::readType3Dicts(Dict* fontDict) {
    readNumberArray(fontDict, "FontBBox", 4, 1.0, fontBBox);
    charProcs.free();
    if (!fontDict->lookup("CharProcs", &charProcs)->isDict()) {
        error(catSyntaxError, -1, "Missing or invalid CharProcs dictionary in Type 3 font");
        charProcs.free();
        charProcs.initNull();
    }
    resources.free();
    if (!fontDict->lookup("Resources", &resources)->isDict()) {
        resources.free();
        resources.initNull();
    }
}

// The named base encoding of the font dictionary, or that of the Symbol and ZapfDingbats
// fonts; null when it names none. Notes the predefined character set it stands for.
const char** Gfx8BitFont::readBaseEncoding(Dict* fontDict, bool* baseIsPDFDoc) {
    Object obj1, obj2;
    const char** baseEnc = nullptr;
    *baseIsPDFDoc = false;
    fontDict->lookup("Encoding", &obj1);
    if (obj1.isDict()) {
        obj1.getDict()->lookup("BaseEncoding", &obj2);
    } else if (obj1.isName()) {
        obj1.copy(&obj2);
    } else {
        obj2.initNull();
    }
    if (obj2.isName("MacRomanEncoding")) {
        baseEnc = MacRomanEncodingNames;
        predefinedCharSet = 2;
        hasEncoding = usesMacRomanEnc = 1;
    } else if (obj2.isName("MacExpertEncoding")) {
        baseEnc = MacExpertEncodingNames;
        predefinedCharSet = 3;
        hasEncoding = 1;
    } else if (obj2.isName("StandardEncoding")) {
        // Not among the names a font may give, but a page that gives it means Latin letters.
        baseEnc = StandardEncodingNames;
        hasEncoding = 1;
    } else if (obj2.isName("WinAnsiEncoding")) {
        baseEnc = AdobeWinAnsiEncodingNames;
        predefinedCharSet = 1;
        hasEncoding = 1;
    } else if (obj2.isName("PDFDocEncoding")) {
        baseEnc = PDFDocEncodingNames;
        *baseIsPDFDoc = true;
        predefinedCharSet = 7;
        hasEncoding = 1;
    } else if (obj2.isName("Symbol")) {
        baseEnc = AdobeSymbolEncodingNames;
        predefinedCharSet = 5;
        hasEncoding = 1;
    } else if (obj2.isName("ZapfDingbats")) {
        baseEnc = ZapfEncodingNames;
        predefinedCharSet = 6;
        hasEncoding = 1;
    }
    obj2.free();
    obj1.free();
    // The Symbol and ZapfDingbats faces draw their codes by their built-in encodings only
    // where nothing else reads them: an encoding the font names, or the embedded program's
    // own (see useBuiltinSymbolEncoding), keeps its letters.
    if (!baseEnc && embeddedFontID.num < 0 && base14Symbol() != 0) {
        useBuiltinSymbolEncoding(base14Symbol(), &baseEnc);
    } else if (!baseEnc && embeddedFontID.num < 0) {
        // A Symbol or Dingbats face the page leaves to the reader, under a name of its own
        // and without an encoding, draws its codes by that face's built-in encoding: 0x61 is
        // alpha there, not "a".
        int charSet = symbolFamilyCharSet(name);
        if (charSet != 0) {
            baseEnc = charSet == 5 ? AdobeSymbolEncodingNames : ZapfEncodingNames;
            predefinedCharSet = charSet;
            hasEncoding = 1;
        }
    }
    return baseEnc;
}

// The embedded Type 1 or CFF program's own name and, where *baseEnc is null, its built-in
// encoding, whose names become the codes' own; whether that encoding was taken.
bool Gfx8BitFont::readProgramEncoding(XRef* xref, const char*** baseEnc) {
    FoFiType1* ffT1 = nullptr;
    FoFiType1C* ffT1C = nullptr;
    bool fromProgram = false;
    if ((type == fontType1 || type == fontType1C) && embeddedFontID.num >= 0) {
        int len = 0;
        char* buf = readEmbFontFile(xref, &len);
        if (buf) {
            char* progName = nullptr;
            char** progEnc = nullptr;
            if (type == fontType1) {
                if ((ffT1 = FoFiType1::make(buf, len))) {
                    progName = ffT1->getName();
                    progEnc = ffT1->getEncoding();
                }
            } else {
                if ((ffT1C = FoFiType1C::make(buf, len))) {
                    progName = ffT1C->getName();
                    progEnc = ffT1C->getEncoding();
                }
            }
            if (progName) {
                delete embeddedFontName;
                embeddedFontName = new GString(progName);
            }
            if (!*baseEnc && progEnc) {
                *baseEnc = (const char**)progEnc;
                fromProgram = true;
            }
            // The parsers keep what they hand out; the buffer is no longer needed only once
            // the names have been copied below, so it is freed after them.
            for (int code = 0; code < 256 && fromProgram; ++code) {
                if ((*baseEnc)[code]) {
                    encoding[code] = copyString((*baseEnc)[code]);
                    encodingOwned[code] = true;
                }
            }
            delete ffT1;
            delete ffT1C;
            ffT1 = nullptr;
            ffT1C = nullptr;
            gfree(buf);
        }
    }
    return fromProgram;
}

// Each code's glyph name from the base encoding (the standard one of its kind where the font
// names none), unless the program's own encoding gave it.
void Gfx8BitFont::fillCodeNames(XRef* xref, Dict* fontDict, BuiltinFont* builtinFont,
                                const char** baseEnc, bool fromProgram, bool baseIsPDFDoc) {
    Object obj1;
    bool namedEncoding = false;
    if (!fontDict->lookup("Encoding", &obj1)->isNull()) {
        namedEncoding = true;
    }
    obj1.free();
    bool macCodes[256] = {};
    if (!baseEnc && !namedEncoding && embeddedFontID.num >= 0 &&
        (type == fontTrueType || type == fontTrueTypeOT) && !(flags & fontNonsymbolic)) {
        // A symbolic TrueType font without an encoding draws each code through the program's
        // own character map; one that has only the Mac Roman map shows its codes as Mac Roman
        // letters (0xD5 a closing quote, 0xA5 a bullet), not as Latin-1.
        findMacRomanCodes(xref, macCodes);
    }
    if (!baseEnc) {
        if (builtinFont && embeddedFontID.num < 0) {
            baseEnc = builtinFont->defaultBaseEnc;
            hasEncoding = 1;
        } else if (type == fontTrueType) {
            baseEnc = AdobeWinAnsiEncodingNames;
        } else {
            baseEnc = StandardEncodingNames;
        }
    }
    if (fromProgram) {
        if (type == fontType1C) {
            for (int code = 0; code < 256; ++code) {
                if (!encoding[code] && StandardEncodingNames[code]) {
                    encoding[code] = (char*)StandardEncodingNames[code];
                }
            }
        }
    } else if (baseIsPDFDoc) {
        for (int code = 24; code < 256; ++code) {
            encoding[code] = (char*)baseEnc[code - 24];
        }
    } else {
        for (int code = 0; code < 256; ++code) {
            encoding[code] = (char*)(macCodes[code] ? MacRomanEncodingNames : baseEnc)[code];
        }
    }
}

// The Differences array of the encoding, over the names so far.
void Gfx8BitFont::applyDifferences(Dict* fontDict) {
    Object obj1, obj2;
    fontDict->lookup("Encoding", &obj1);
    if (obj1.isDict()) {
        obj1.getDict()->lookup("Differences", &obj2);
        if (obj2.isArray()) {
            hasEncoding = 1;
            long code = 0;
            Object obj3;
            for (int i = 0; i < obj2.arrayGetLength(); ++i) {
                obj2.arrayGet(i, &obj3);
                if (obj3.isInt()) {
                    code = obj3.getInt();
                } else if (obj3.isName()) {
                    if (code >= 0 && code < 256) {
                        if (encodingOwned[code]) {
                            gfree(encoding[code]);
                        }
                        encoding[code] = copyString(obj3.getName());
                        encodingOwned[code] = true;
                    }
                    ++code;
                } else {
                    error(catSyntaxError, -1,
                          "Wrong type in font encoding resource differences ({0:s})",
                          obj3.getTypeName());
                }
                obj3.free();
            }
        }
        obj2.free();
    }
    obj1.free();
}

// The Unicode map: derived values, overridden by the font's ToUnicode stream, except where
// that gives a code no text, or only control codes, and the glyph's name spells letters.
void Gfx8BitFont::setUpToUnicode(Dict* fontDict) {
    DerivedUnicodes derived;
    // A Symbol or Dingbats face whose codes another encoding reads still names its own glyphs.
    int symbolFace = predefinedCharSet != base14Symbol() ? base14Symbol() : 0;
    // So does a Dingbats program under a name of its own, whose encoding is that face's.
    if (symbolFace == 0 && embeddedFontID.num >= 0 && predefinedCharSet == 0) {
        int named = 0, dingbats = 0;
        for (int code = 0; code < 256; ++code) {
            if (encoding[code] && strcmp(encoding[code], ".notdef") != 0) {
                ++named;
                dingbats += ZapfEncodingNames[code] != nullptr &&
                            !strcmp(encoding[code], ZapfEncodingNames[code]);
            }
        }
        if (dingbats >= 10 && dingbats * 5 >= named * 4) {
            symbolFace = 6;
        }
    }
    deriveUnicodes(encoding, predefinedCharSet, symbolFace, derived);
    toUnicode = CharCodeToUnicode::make8BitToUnicode(derived.vals);
    bool mapped = readToUnicodeCMap(fontDict, 8, toUnicode) != nullptr;
    for (Spelled& sp : derived.spelled) {
        Unicode u[8];
        int len = toUnicode->mapToUnicode((CharCode)sp.code, u, 8);
        if (len == 0 || onlyControlCodes(u, len)) {
            toUnicode->setMapping((CharCode)sp.code, sp.u, sp.len);
        }
    }
    for (int code = 0; mapped && code < 256; ++code) {
        Unicode u[8];
        int len = toUnicode->mapToUnicode((CharCode)code, u, 8);
        if (len > 0 && onlyControlCodes(u, len) && !onlyControlCodes(&derived.vals[code], 1)) {
            toUnicode->setMapping((CharCode)code, &derived.vals[code], 1);
        }
    }
}

// The Unicode-to-Unicode remapping configured for the font name, over the map.
void Gfx8BitFont::remapUnicodeToUnicode() {
    CharCodeToUnicode* utu =
        (name && globalParams) ? globalParams->getUnicodeToUnicode(name) : nullptr;
    if (utu) {
        Unicode zero[256];
        memset(zero, 0, sizeof(zero));
        CharCodeToUnicode* ctu = CharCodeToUnicode::make8BitToUnicode(zero);
        Unicode uBuf[8], uBuf2[8];
        for (int code = 0; code < 256; ++code) {
            if (toUnicode->mapToUnicode((CharCode)code, uBuf, 8) > 0) {
                int n = utu->mapToUnicode(uBuf[0], uBuf2, 8);
                if (n > 0) {
                    ctu->setMapping((CharCode)code, uBuf2, n);
                }
            }
        }
        utu->decRefCnt();
        toUnicode->decRefCnt();
        toUnicode = ctu;
    }
}

// The metrics that stand in for missing widths where no base-14 font is named: those of the
// standard family the flags describe.
BuiltinFont* Gfx8BitFont::standInMetrics() {
    int i;
    if (flags & fontFixedWidth) {
        i = 0;
    } else if (flags & fontSerif) {
        i = 8;
    } else {
        i = 4;
    }
    if (flags & fontBold) {
        i += 2;
    }
    if (flags & fontItalic) {
        i += 1;
    }
    return builtinFontSubst[i];
}

// A code with no width of its own (past a short array, outside a damaged range, or taken by
// damage) and no MissingWidth would have an advance of 0, and its glyph would be read as a mark
// over the one before. It advances by the stand-in metrics' width for its glyph, scaled by how
// the font's own widths compare with them; without one, by the median of the font's own.
void Gfx8BitFont::estimateLostWidths(BuiltinFont* standIn, const std::vector<bool>& own) {
    double standInWidths[256];
    for (double& w : standInWidths) {
        w = 0;
    }
    if (type != fontType3) {
        applyBuiltinWidths(standIn, encoding, standInWidths);
    }
    std::vector<double> ownWidths, ratios;
    for (int code = 0; code < 256; ++code) {
        if (own[code] && widths[code] > 0) {
            ownWidths.push_back(widths[code]);
            if (standInWidths[code] > 0) {
                ratios.push_back(widths[code] / standInWidths[code]);
            }
        }
    }
    if (ownWidths.empty()) {
        return;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    double typical = median(ownWidths);
    double scale = ratios.empty() ? 1.0 : median(ratios);
    scale = scale < 0.5 ? 0.5 : scale > 2.0 ? 2.0 : scale;
    lostWidths.assign(256, 0.0);
    for (int code = 0; code < 256; ++code) {
        if (!own[code] && widths[code] == 0) {
            lostWidths[code] = standInWidths[code] > 0 ? standInWidths[code] * scale : typical;
        }
    }
}

// The widths of the codes: the Widths array over the missing width and the built-in or
// stand-in metrics; a font whose widths are all 0 keeps the stand-in's as drawn widths.
void Gfx8BitFont::readWidths(Dict* fontDict, BuiltinFont* builtinFont) {
    Object obj1, obj2;
    for (int code = 0; code < 256; ++code) {
        widths[code] = 0.001 * missingWidth;
    }
    // A Symbol or ZapfDingbats face read by a Latin encoding, or whose Differences name Latin
    // letters, finds few of them in its own metrics: the others take a Latin stand-in's widths
    // rather than none.
    if (builtinFont && base14Symbol() != 0) {
        applyBuiltinWidths(standInMetrics(), encoding, widths);
    }
    applyBuiltinWidths(builtinFont, encoding, widths);
    int firstChar = 0, lastChar = 255;
    bool firstKnown = false, lastKnown = false;
    if (fontDict->lookup("FirstChar", &obj1)->isInt()) {
        firstChar = obj1.getInt();
        firstKnown = firstChar >= 0 && firstChar <= 255;
        if (!firstKnown) {
            firstChar = 0;
        }
    }
    obj1.free();
    if (fontDict->lookup("LastChar", &obj1)->isInt()) {
        lastChar = obj1.getInt();
        lastKnown = lastChar >= 0 && lastChar <= 255;
        if (!lastKnown) {
            lastChar = 255;
        }
    }
    obj1.free();
    double mul = (type == fontType3) ? fontMatrix[0] : 0.001;
    BuiltinFont* standIn = builtinFont ? builtinFont : standInMetrics();
    // A face left to the reader whose codes are read as Symbol or ZapfDingbats glyphs
    // (alpha, a1) finds none of them in a Latin stand-in: every glyph would be 0 wide and
    // its letters drawn on one spot. That face's own metrics give those glyphs their widths.
    BuiltinFont* symbolMetrics = nullptr;
    if (!builtinFont && embeddedFontID.num < 0 &&
        (predefinedCharSet == 5 || predefinedCharSet == 6)) {
        const char* face = predefinedCharSet == 5 ? "Symbol" : "ZapfDingbats";
        for (BuiltinFont& bf : builtinFonts) {
            if (!strcmp(bf.name, face)) {
                symbolMetrics = &bf;
            }
        }
    }
    auto applyStandIn = [&](double* to) {
        applyBuiltinWidths(standIn, encoding, to);
        applyBuiltinWidths(symbolMetrics, encoding, to);
    };
    fontDict->lookup("Widths", &obj1);
    if (!obj1.isArray()) {
        applyStandIn(widths);
        // A program of symbols under a name of its own, without widths, names glyphs (alpha,
        // a12) no Latin stand-in has: 0 wide, they would be read as marks on one spot. The
        // Symbol and Dingbats faces' metrics know them.
        for (int code = 0; !builtinFont && code < 256; ++code) {
            unsigned short w;
            for (BuiltinFont& bf : builtinFonts) {
                if (widths[code] == 0 && encoding[code] && bf.widths &&
                    (!strcmp(bf.name, "Symbol") || !strcmp(bf.name, "ZapfDingbats")) &&
                    bf.widths->getWidth(encoding[code], &w)) {
                    widths[code] = 0.001 * w;
                }
            }
        }
        obj1.free();
        return;
    }
    const int n = obj1.arrayGetLength();
    // A damaged FirstChar: the array still ends at LastChar.
    if (!firstKnown && lastKnown && n > 0) {
        firstChar = lastChar - n + 1 < 0 ? 0 : lastChar - n + 1;
    }
    // An entry that is no number is damage (a changed byte in a compressed object). A changed
    // digit splits its number in two tokens ("5o0" is 5 and o0), a changed space joins two:
    // the entries after it may have shifted. Those before the damage stay where they are;
    // those after it are counted back from LastChar when the array's length still fits the
    // range about as well as the damage allows. The number just before a bad token may be
    // half of it. Codes the damage took are estimated below, like those with no entry.
    int firstBad = -1, lastBad = -1, badCount = 0;
    for (int i = 0; i < n; ++i) {
        if (!obj1.arrayGetNF(i, &obj2)->isNum() && !obj2.isRef() && !obj2.isNull()) {
            firstBad = firstBad < 0 ? i : firstBad;
            lastBad = i;
            ++badCount;
        }
        obj2.free();
    }
    std::vector<int> entryOf(256, -1); // the array index giving each code its width
    if (firstBad < 0) {
        for (int code = firstChar; code <= lastChar && code - firstChar < n; ++code) {
            entryOf[code] = code - firstChar;
        }
    } else {
        error(catSyntaxError, -1, "Damaged Widths array in font");
        int prefix = firstBad;
        Object bad;
        if (prefix > 0 && obj1.arrayGetNF(firstBad, &bad)->isCmd() &&
            obj1.arrayGetNF(prefix - 1, &obj2)->isNum()) {
            --prefix;
        }
        obj2.free();
        bad.free();
        for (int i = 0; i < prefix && firstChar + i <= lastChar; ++i) {
            entryOf[firstChar + i] = i;
        }
        const int expected = lastChar - firstChar + 1;
        if (firstKnown && lastKnown && expected > 0 && std::abs(n - expected) <= badCount) {
            for (int i = n - 1; i > lastBad; --i) {
                int code = lastChar - (n - 1 - i);
                if (code < firstChar + prefix) {
                    break;
                }
                entryOf[code] = i;
            }
        }
    }
    ownWidthsFirst = firstChar;
    ownWidthsLast = firstChar + n - 1 < lastChar ? firstChar + n - 1 : lastChar;
    flags |= fontFixedWidth;
    bool anyWidth = false, fixedSeen = false;
    double fixedWidth = 0;
    std::vector<bool> own(256, false);
    for (int code = 0; code < 256; ++code) {
        if (entryOf[code] < 0) {
            continue;
        }
        if (obj1.arrayGet(entryOf[code], &obj2)->isNum()) {
            widths[code] = obj2.getNum() * mul;
            own[code] = true;
            anyWidth = anyWidth || widths[code] != 0;
            if (!fixedSeen) {
                fixedSeen = true;
                fixedWidth = widths[code];
            } else if (fabs(widths[code] - fixedWidth) > 0.00001) {
                flags &= ~fontFixedWidth;
            }
        }
        obj2.free();
    }
    // Every width 0: the content places each glyph itself. The glyphs are still drawn as
    // wide as their letters are; the stand-in metrics say how wide.
    if (!anyWidth && n > 0 && missingWidth == 0) {
        zeroWidths = true;
        drawnWidths.assign(256, 0.0);
        applyStandIn(drawnWidths.data());
    } else if (anyWidth) {
        estimateLostWidths(standIn, own);
    }
    obj1.free();
}

// 5 for a font the base-14 table takes for Symbol, 6 for ZapfDingbats, else 0.
int Gfx8BitFont::base14Symbol() const {
    if (!base14) {
        return 0;
    }
    return !strcmp(base14->base14Name, "Symbol")         ? 5
           : !strcmp(base14->base14Name, "ZapfDingbats") ? 6
                                                         : 0;
}

int Gfx8BitFont::getSymbolFace() const {
    int face = base14Symbol();
    return face != 0 ? face : symbolFamilyCharSet(name);
}

void Gfx8BitFont::useBuiltinSymbolEncoding(int charSet, const char*** baseEnc) {
    flags |= fontSymbolic;
    *baseEnc = charSet == 5 ? AdobeSymbolEncodingNames : ZapfEncodingNames;
    predefinedCharSet = charSet;
    hasEncoding = 1;
}

// Whether the embedded program is TrueType with a Unicode character map (3,1), (3,10) or
// (0,x).
bool Gfx8BitFont::hasUnicodeCmap(XRef* xref) {
    if (type != fontTrueType && type != fontTrueTypeOT) {
        return false;
    }
    int len = 0;
    char* buf = readEmbFontFile(xref, &len);
    if (!buf) {
        return false;
    }
    bool unicode = false;
    if (FoFiTrueType* ff = FoFiTrueType::make(buf, len)) {
        for (int i = 0; i < ff->getNumCmaps() && !unicode; ++i) {
            int platform = ff->getCmapPlatform(i), encoding = ff->getCmapEncoding(i);
            unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        }
        delete ff;
    }
    gfree(buf);
    return unicode;
}

void Gfx8BitFont::findMacRomanCodes(XRef* xref, bool* macCodes) {
    int len = 0;
    char* buf = readEmbFontFile(xref, &len);
    if (!buf) {
        return;
    }
    if (FoFiTrueType* ff = FoFiTrueType::make(buf, len)) {
        int mac = -1, symbol = -1;
        bool unicode = false;
        for (int i = 0; i < ff->getNumCmaps(); ++i) {
            int platform = ff->getCmapPlatform(i), encoding = ff->getCmapEncoding(i);
            if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
                unicode = true;
            } else if (platform == 3 && encoding == 0) {
                symbol = i;
            } else if (platform == 1 && encoding == 0) {
                mac = i;
            }
        }
        // A code the symbol map (3,0) draws is drawn through it, as a symbol font's: only
        // the codes it leaves out reach the Mac Roman map.
        for (int code = 0; mac >= 0 && !unicode && code < 256; ++code) {
            macCodes[code] = ff->mapCodeToGID(mac, code) != 0 &&
                             (symbol < 0 || (ff->mapCodeToGID(symbol, code) == 0 &&
                                             ff->mapCodeToGID(symbol, 0xF000 + code) == 0));
        }
        delete ff;
    }
    gfree(buf);
}

void Gfx8BitFont::setUpWideCodes(Dict* fontDict) {
    // Only a font drawn with a system font shows its bytes as that system reads them: an
    // embedded program draws a glyph per byte, and a ToUnicode map tells what each byte means.
    Object obj;
    bool hasToUnicode = fontDict->lookup("ToUnicode", &obj)->isStream();
    obj.free();
    if (type == fontType3 || embeddedFontID.num >= 0 || hasToUnicode || !globalParams) {
        return;
    }
    // The first that tells: a CMap of the code page as the encoding, a charset the descriptor
    // or the font declares, the font's names.
    GString collection, cMapName;
    if (fontDict->lookup("Encoding", &obj)->isName()) {
        if (const char* c = widecodes::collectionOfEncodingCMap(obj.getName())) {
            collection.append(c);
            cMapName.append(obj.getName());
        }
    }
    obj.free();
    if (collection.getLength() == 0) {
        const widecodes::CodePage* page = nullptr;
        if (charSet) {
            page = widecodes::codePageOfCharSet(charSet->getCString(), charSet->getLength());
        }
        if (!page) {
            fontDict->lookup("CharSet", &obj);
            if (obj.isName()) {
                page = widecodes::codePageOfCharSet(obj.getName(), (int)strlen(obj.getName()));
            } else if (obj.isString()) {
                page = widecodes::codePageOfCharSet(obj.getString()->getCString(),
                                                    obj.getString()->getLength());
            }
            obj.free();
        }
        // Windows makers write the character set's number, in the font or its descriptor.
        if (!page && fontDict->lookup("WinCharSet", &obj)->isInt()) {
            page = widecodes::codePageOfWindowsCharSet(obj.getInt());
        }
        obj.free();
        if (!page && fontDict->lookup("FontDescriptor", &obj)->isDict()) {
            Object number;
            if (obj.getDict()->lookup("WinCharSet", &number)->isInt()) {
                page = widecodes::codePageOfWindowsCharSet(number.getInt());
            }
            number.free();
        }
        obj.free();
        for (GString* n : {name, embeddedFontName}) {
            if (!page && n) {
                page = widecodes::codePageOfFontName(n->getCString(), n->getLength());
            }
        }
        if (!page) {
            return;
        }
        collection.append(page->collection);
        cMapName.append(page->cMapName);
    }
    CMap_pdf* cMap = globalParams->getCMap(&collection, &cMapName);
    CharCodeToUnicode* ctu = cMap ? globalParams->getCIDToUnicode(&collection) : nullptr;
    if (!ctu) {
        if (cMap) {
            cMap->decRefCnt();
        }
        return;
    }
    wideCMap = cMap;
    wideToUnicode = ctu;
    fontLanguage = widecodes::languageOfCollection(collection.getCString());
}

int Gfx8BitFont::getNextWideChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen,
                                 double* dx) {
    unsigned int c = 0;
    int n = 0;
    CID cid = wideCMap->getCID(s, len, &c, &n);
    if (cid == 0 || n < 1 || n > 2) {
        return 0;
    }
    *code = c;
    *uLen = wideToUnicode->mapToUnicode(cid, u, uSize);
    // Each byte keeps the width the font gives it, as a reader of single bytes would set them;
    // bytes the widths leave out take the system font's: an em for an ideograph, half an em
    // for a one-byte (half-width) character.
    *dx = widths[(unsigned char)s[0]] + (n == 2 ? widths[(unsigned char)s[1]] : 0);
    if (!(*dx > 0)) {
        *dx = n == 2 ? 1 : 0.5;
    }
    return n;
}

double Gfx8BitFont::measureType3Em() {
    // Glyphs up to a few ems high are what the size says, sloppy boxes included.
    constexpr double kUnitEmBoxMax = 4;
    double height = std::fabs(fontBBox[3] - fontBBox[1]) * std::hypot(fontMatrix[2], fontMatrix[3]);
    if (std::isfinite(height) && height > kUnitEmBoxMax) {
        return height;
    }
    // A box that tells nothing ([0 0 0 0], or [0 0 1 -1]) leaves the advances: letters advance
    // about half an em each, so glyphs whose median advance is several units wide are drawn
    // that large too, and not at the font size.
    double advances[256];
    int n = 0;
    for (double w : widths) {
        if (std::isfinite(w) && std::fabs(w) > 0) {
            advances[n++] = std::fabs(w);
        }
    }
    if (n == 0) {
        return 1;
    }
    std::nth_element(advances, advances + n / 2, advances + n);
    double median = advances[n / 2];
    return median > kUnitEmBoxMax ? 2 * median : 1;
}

Gfx8BitFont::~Gfx8BitFont() {
    for (int i = 0; i < 256; ++i) {
        if (encodingOwned[i]) {
            gfree(encoding[i]);
        }
    }
    if (toUnicode) {
        toUnicode->decRefCnt();
    }
    if (wideCMap) {
        wideCMap->decRefCnt();
    }
    if (wideToUnicode) {
        wideToUnicode->decRefCnt();
    }
    charProcs.free();
    resources.free();
}

CharCodeToUnicode* Gfx8BitFont::getToUnicode() {
    if (toUnicode) {
        toUnicode->incRefCnt();
    }
    return toUnicode;
}

Object* Gfx8BitFont::getCharProc(int code, Object* proc) {
    if (code >= 0 && code < 256 && encoding[code] && charProcs.isDict()) {
        charProcs.getDict()->lookup(encoding[code], proc);
    } else {
        proc->initNull();
    }
    return proc;
}
