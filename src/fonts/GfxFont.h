// PDF fonts as the interpreter and the page parsers see them: character codes to Unicode text,
// advances, names, style flags and metrics. A font belongs to one worker thread's copy of the
// document; only its Unicode map may be shared (through the configuration's caches).
#pragma once

#include "fonts/CharCodeToUnicode.h"
#include "pdf/Object.h"

#include <vector>

class Dict;
class XRef;
class CMap_pdf;
class GString;
struct BuiltinFont;

enum GfxFontType {
    fontUnknownType = 0,
    fontType1 = 1,
    fontType1C = 2,
    fontType1COT = 3,
    fontType3 = 4,
    fontTrueType = 5,
    fontTrueTypeOT = 6,
    fontCIDType0 = 7,
    fontCIDType0C = 8,
    fontCIDType0COT = 9,
    fontCIDType2 = 10,
    fontCIDType2OT = 11
};

// Flag bits of GfxFont::flags.
enum {
    fontFixedWidth = 0x1,
    fontSerif = 0x2,
    fontSymbolic = 0x4,
    fontNonsymbolic = 0x20,
    fontItalic = 0x40,
    fontAllCap = 0x400,
    fontBold = 0x40000
};

class GfxFont {
public:
    // What reading a font's embedded program through found: the damage it noted first (null
    // texts when none). Once known, a font made again from the same object notes the same
    // without reading the program again.
    struct ProgramCheck {
        bool known = false;
        const char* part = nullptr;
        const char* how = nullptr;
    };
    // The font of one /Font entry; never null: test isOk(). With check, the program is read
    // through only while check is not yet known, and check is filled from it.
    static GfxFont* makeFont(XRef* xref, char* tagA, Ref idA, Dict* fontDict,
                             ProgramCheck* check = nullptr);
    // The font's program type; *embID is the embedded file reference, or {-1, -1}.
    static GfxFontType getFontType(XRef* xref, Dict* fontDict, Ref* embID);

    GfxFont(char* tagA, Ref idA, GString* nameA, GfxFontType typeA, Ref embeddedFontIDA);
    virtual ~GfxFont();
    GfxFont(const GfxFont&) = delete;
    GfxFont& operator=(const GfxFont&) = delete;

    virtual bool isCIDFont() { return false; }
    virtual double getBlankSpaceWidth();
    // The width with a glyph's advance as a candidate: the narrowest one seen. Asked per glyph,
    // so inline; once a width is set, the defaulting call would change nothing.
    double getBlankSpaceWidth(double candidate) {
        if (blankSpaceWidth < 0.00001) {
            getBlankSpaceWidth();
        }
        if (candidate > 0.00001 && (blankSpaceWidth < 0.00001 || candidate < blankSpaceWidth)) {
            blankSpaceWidth = candidate;
        }
        return blankSpaceWidth;
    }
    virtual int getWMode() { return 0; }
    // Decodes one character of s (len bytes): returns the bytes used; up to uSize code points
    // in u with their count in *uLen; the advance in *dx, *dy (text space, size 1).
    virtual int getNextChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen,
                            double* dx, double* dy, double* ox, double* oy) = 0;
    virtual bool isUnicodeCompatible() { return false; }
    virtual bool isHaveChar_FullWidth() { return false; }
    virtual bool isHaveChar_ChineseSimplified(bool) { return false; }
    virtual bool isHaveChar_ChineseTraditional(bool) { return false; }
    virtual bool isHaveChar_Korean(bool) { return false; }
    virtual bool isHaveChar_Japanese(bool) { return false; }

    // The dominant script of the font's Unicode values (ids of the language table; 1 none
    // found, 25 no Unicode map). Cached.
    unsigned getFontLanguage();

    bool isOk() { return ok != 0; }
    GString* getTag() { return tag; }
    Ref* getID() { return &id; }
    // Whether the id names the font's dictionary within the document: its object, or its
    // place in a font resource dictionary that is an object. Fonts given directly in
    // resources given directly share ids with one another.
    bool hasDocumentID() const { return id.gen != unplacedFontGen; }
    // The generation of the ids of those fonts.
    static constexpr int unplacedFontGen = 999999;
    bool matches(char* tagA);
    GString* getName() { return name; }
    // Each frees the old string and takes the new one over (null allowed).
    void setName(GString* nameA);
    void setNameReplace(GString* nameA);
    GString* getNameReplace() { return nameReplace; }
    GfxFontType getType() { return type; }
    bool getEmbeddedFontID(Ref* embID);
    GString* getEmbeddedFontName() { return embeddedFontName; }
    int getFlags() { return flags; }
    // The flags the font descriptor gives (serif alone without a descriptor), before the
    // font's widths and a scanner complete them (the scanner's completion may depend on the
    // fonts a machine has installed).
    int getOwnFlags() { return ownFlags; }
    int isFixedWidth() { return flags & fontFixedWidth; }
    int isSerif() { return flags & fontSerif; }
    int isSymbolic() { return flags & fontSymbolic; }
    int isItalic() { return flags & fontItalic; }
    int isAllCap() { return flags & fontAllCap; }
    int isBold() { return flags & fontBold; }
    void setFontFixedWidth(int on) { setFlag(fontFixedWidth, on); }
    void setFontSerif(int on) { setFlag(fontSerif, on); }
    void setFontSymbolic(int on) { setFlag(fontSymbolic, on); }
    void setFontItalic(int on) { setFlag(fontItalic, on); }
    void setFontAllCap(int on) { setFlag(fontAllCap, on); }
    void setFontBold(int on) { setFlag(fontBold, on); }
    double* getFontMatrix() { return fontMatrix; }
    double* getFontBBox() { return fontBBox; }
    double getAscent() { return ascent; }
    // The descriptor's ItalicAngle: degrees counter-clockwise from the vertical, negative for
    // a face that leans right; 0 without one.
    double getItalicAngle() { return italicAngle; }
    double getDescent() { return descent; }
    // Text-space units one em of the glyphs spans at font size 1. It is 1 (the font size is
    // the em), except for a Type 3 font whose glyphs are drawn in a large glyph space (pixels
    // under a unit matrix, say) and set at a fraction of a point: its FontBBox's height
    // through its FontMatrix when that stands more than a few units high, else, when the box
    // tells nothing (all zeros, one unit), twice its median advance once that is more than a
    // few units wide.
    double getTextSpaceEm() { return textSpaceEm; }
    // The Unicode map (borrowed; may be null).
    CharCodeToUnicode* getUnicodeMap() { return toUnicode; }
    // True when the font gives every glyph an advance of 0 (Widths, or W and DW, all 0): the
    // content places each glyph itself, and the pen does not move from one to the next.
    bool hasZeroWidths() const { return zeroWidths; }
    // For such a font, the width a glyph is drawn with (text space, size 1) as far as the
    // font's metrics tell it; 0 when they do not.
    virtual double getDrawnWidth(CharCode) { return 0; }

    // True while the names and flags are those the font was made with: from construction (or
    // from a kept font being handed out again) until a setter runs.
    bool isFresh() const { return fresh; }
    // The page scanner derives names and style flags from a fresh font; the result depends on
    // nothing else, so a kept font remembers it. keepScanNames stores the present names and
    // flags; applyScanNames puts the stored ones back, false when none are stored.
    void keepScanNames();
    bool applyScanNames();
    // Which of the font's own data was found damaged ("program", "ToUnicode map") and how
    // ("is cut short"), or null: the font was read from what remained. The first damage found
    // stays.
    const char* getDamage() const { return damage; }
    const char* getDamageHow() const { return damageHow; }

    // Renewed whenever the names change, and unique to each font made: a reader that worked
    // something out from the names can tell, by comparing stamps, that they still hold.
    unsigned long long getNamesStamp() const { return namesStamp; }

    // Filled by the resource lookups and Tf with the resource key (63 bytes at most).
    char resourceName[64];
    GString* tag;
    Ref id;
    GString* name;
    GString* nameReplace;
    GfxFontType type;
    int flags;
    int ownFlags = 0;
    GString* embeddedFontName;
    GString* charSet;
    Ref embeddedFontID;
    double fontMatrix[6];
    double fontBBox[4];
    double missingWidth;
    double ascent;
    double descent;
    double italicAngle = 0;
    int ok;
    CharCodeToUnicode* toUnicode;
    double blankSpaceWidth;
    int fontLanguage;
    double textSpaceEm;
    bool zeroWidths = false;
    const char* damage = nullptr; // static texts
    const char* damageHow = nullptr;
    bool fresh;
    unsigned long long namesStamp;

    // Embedded font files larger than this are not read.
    static const int maxEmbeddedFontFileSize = 64 * 1024 * 1024;

protected:
    void readFontDescriptor(XRef* xref, Dict* fontDict);
    CharCodeToUnicode* readToUnicodeCMap(Dict* fontDict, int nBits, CharCodeToUnicode* ctu);
    // The whole embedded font file (gfree it) and its length; null on failure.
    char* readEmbFontFile(XRef* xref, int* len);
    void noteDamage(const char* part, const char* how) {
        if (!damage) {
            damage = part;
            damageHow = how;
        }
    }
    // Reads the embedded program through and notes damage in it: data that does not decode,
    // or a program cut short. What it finds goes into check as well, when given.
    void checkEmbeddedProgram(XRef* xref, ProgramCheck* check);

private:
    friend class GfxFontCache;
    static unsigned long long newNamesStamp();
    void setFlag(int bit, int on) {
        flags = on ? (flags | bit) : (flags & ~bit);
        fresh = false;
    }

    struct ScanNames {
        bool valid = false;
        GString* name = nullptr;
        GString* nameReplace = nullptr;
        int flags = 0;
    } scanNames;
};

struct Base14FontMapEntry {
    const char* altName;
    const char* base14Name;
};

class Gfx8BitFont : public GfxFont {
public:
    Gfx8BitFont(XRef* xref, char* tagA, Ref idA, GString* nameA, GfxFontType typeA,
                Ref embeddedFontIDA, Dict* fontDict);
    ~Gfx8BitFont() override;

    double getBlankSpaceWidth() override;
    using GfxFont::getBlankSpaceWidth;
    int getNextChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen, double* dx,
                    double* dy, double* ox, double* oy) override {
        if (wideCMap != nullptr && (unsigned char)s[0] >= 0x80) {
            int n = getNextWideChar(s, len, code, u, uSize, uLen, dx);
            if (n > 0) {
                *dy = *ox = *oy = 0;
                return n;
            }
        }
        return getNextByte(s, code, u, uSize, uLen, dx, dy, ox, oy);
    }
    // False for a font that reads a code page's two-byte characters; when true, getNextByte
    // alone decodes the font's text.
    bool readsSingleBytes() const { return wideCMap == nullptr; }
    // One byte of s as getNextChar decodes it. Inline: the page's text is decoded with it
    // glyph by glyph, without the virtual call, where the font reads single bytes.
    int getNextByte(char* s, CharCode* code, Unicode* u, int uSize, int* uLen, double* dx,
                    double* dy, double* ox, double* oy) {
        CharCode c = (unsigned char)s[0];
        *code = c;
        *uLen = toUnicode ? toUnicode->mapToUnicode(c, u, uSize) : 0;
        *dx = widths[c];
        if (*dx == 0 && !lostWidths.empty()) {
            *dx = lostWidths[c];
        }
        *dy = *ox = *oy = 0;
        return 1;
    }
    bool isUnicodeCompatible() override;
    bool isHaveChar_ChineseSimplified(bool withExclusions) override;
    bool isHaveChar_ChineseTraditional(bool withExclusions) override;
    bool isHaveChar_Korean(bool withExclusions) override;
    bool isHaveChar_Japanese(bool withExclusions) override;

    char** getEncoding() { return encoding; }
    char* getCharName(int code) { return (code >= 0 && code < 256) ? encoding[code] : nullptr; }
    int getHasEncoding() { return hasEncoding; }
    int getUsesMacRomanEnc() { return usesMacRomanEnc; }
    // The advance of the code, with an estimate where it has no width (see estimateLostWidths).
    double getWidth(unsigned char c) {
        return widths[c] == 0 && !lostWidths.empty() ? lostWidths[c] : widths[c];
    }
    // Whether the font dictionary's Widths array gives the code's width (else it is the
    // missing width or a built-in font's).
    bool hasOwnWidth(unsigned char c) { return c >= ownWidthsFirst && c <= ownWidthsLast; }
    double getDrawnWidth(CharCode c) override {
        return c < drawnWidths.size() ? drawnWidths[c] : 0;
    }
    // With one more reference for the caller; null when none.
    CharCodeToUnicode* getToUnicode();
    Dict* getCharProcs() { return charProcs.isDict() ? charProcs.getDict() : nullptr; }
    Object* getCharProc(int code, Object* proc);
    Dict* getResources() { return resources.isDict() ? resources.getDict() : nullptr; }
    // What the interpreter found of the colours a code's glyph procedure paints in, kept for
    // the font's life; -1 until it is told.
    int getType3Paint(int code) const { return code >= 0 && code < 256 ? type3Paint[code] : -1; }
    void setType3Paint(int code, int paint) {
        if (code >= 0 && code < 256)
            type3Paint[code] = (signed char)paint;
    }
    int getPredefinedCharSet() { return predefinedCharSet; }
    const Base14FontMapEntry* getBase14() { return base14; }
    // 5 for the Symbol face (by the base-14 table or a name of its family: SymbolMT), 6 for
    // ZapfDingbats, else 0; whatever encoding reads its codes.
    int getSymbolFace() const;

    bool isHaveChar_Language(const int (*ranges)[2], int nRanges, const int (*excludes)[2],
                             int nExcludes);

private:
    // The steps of the constructor, in its order.
    void findBase14Name();
    BuiltinFont* readMetrics(XRef* xref, Dict* fontDict);
    void readType3Dicts(Dict* fontDict);
    const char** readBaseEncoding(Dict* fontDict, bool* baseIsPDFDoc);
    bool readProgramEncoding(XRef* xref, const char*** baseEnc);
    void fillCodeNames(XRef* xref, Dict* fontDict, BuiltinFont* builtinFont, const char** baseEnc,
                       bool fromProgram, bool baseIsPDFDoc);
    void applyDifferences(Dict* fontDict);
    void setUpToUnicode(Dict* fontDict);
    void remapUnicodeToUnicode();
    BuiltinFont* standInMetrics();
    void readWidths(Dict* fontDict, BuiltinFont* builtinFont);
    void estimateLostWidths(BuiltinFont* standIn, const std::vector<bool>& own);
    // What the blank width starts from when widths[32] is a filler rather than a space's
    // width: the narrowest width of the codes the font draws; else widths[32].
    double fillerSpaceStandIn();
    double measureType3Em();
    // The codes of an embedded TrueType program that only its Mac Roman character map (1,0)
    // draws: set in macCodes. None when the program has a Unicode map or cannot be read.
    void findMacRomanCodes(XRef* xref, bool* macCodes);
    int base14Symbol() const;
    void useBuiltinSymbolEncoding(int charSet, const char*** baseEnc);
    bool hasUnicodeCmap(XRef* xref);
    // Reads the text in an East Asian code page when the font is a system font of one (see
    // internal/WideCodePage.h), setting wideCMap and wideToUnicode.
    void setUpWideCodes(Dict* fontDict);
    // One character of the code page at s: its bytes (0 when the bytes are none of its
    // characters, to be read as one byte), code, text and advance (the bytes' widths).
    int getNextWideChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen,
                        double* dx);

    int predefinedCharSet;
    int ownWidthsFirst = 1, ownWidthsLast = 0;
    const Base14FontMapEntry* base14;
    char* encoding[256];
    bool encodingOwned[256];
    int hasEncoding;
    int usesMacRomanEnc;
    double widths[256];
    // Estimated advances of the codes whose width 0 is only for want of an entry (see
    // estimateLostWidths); empty when there are none. Kept apart from `widths`, which the
    // font's measures are taken from.
    std::vector<double> lostWidths;
    // The stand-in metrics' widths of a font whose widths are all 0; empty otherwise.
    std::vector<double> drawnWidths;
    Object charProcs;
    Object resources;
    signed char type3Paint[256];
    // The code page's CMap (code to CID) and the CIDs' text; null for a font of single bytes.
    CMap_pdf* wideCMap;
    CharCodeToUnicode* wideToUnicode;
};

struct GfxFontCIDWidthExcep {
    CharCode first;
    CharCode last;
    double width;
};

struct GfxFontCIDWidthExcepV {
    CharCode first;
    CharCode last;
    double height;
    double vx, vy;
};

struct GfxFontCIDWidths {
    double defWidth;
    double defHeight;
    double defVY;
    GfxFontCIDWidthExcep* exceps;
    int nExceps;
    GfxFontCIDWidthExcepV* excepsV;
    int nExcepsV;
};

class GfxCIDFont : public GfxFont {
public:
    GfxCIDFont(XRef* xref, char* tagA, Ref idA, GString* nameA, GfxFontType typeA,
               Ref embeddedFontIDA, Dict* fontDict);
    ~GfxCIDFont() override;

    bool isCIDFont() override { return true; }
    int getWMode() override;
    int getNextChar(char* s, int len, CharCode* code, Unicode* u, int uSize, int* uLen, double* dx,
                    double* dy, double* ox, double* oy) override;
    bool isUnicodeCompatible() override;
    bool isHaveChar_FullWidth() override { return true; }
    bool isHaveChar_ChineseSimplified(bool withExclusions) override;
    bool isHaveChar_ChineseTraditional(bool withExclusions) override;
    bool isHaveChar_Korean(bool withExclusions) override;
    bool isHaveChar_Japanese(bool withExclusions) override;

    // With one more reference for the caller; null when none.
    CharCodeToUnicode* getToUnicode();
    // The CMap's collection; null without a CMap.
    GString* getCollection();
    int* getCIDToGID() { return cidToGID; }
    int getCIDToGIDLen() { return cidToGIDLen; }
    bool getHasToUnicode() { return hasToUnicode != 0; }
    GfxFontCIDWidths* getWidths() { return &widths; }

    bool isHaveChar_Language(const char** collections, int nCollections, const int (*ranges)[2],
                             int nRanges, const int (*excludes)[2], int nExcludes);

private:
    void readWidths(XRef* xref, Dict* desFontDict);
    void readVerticalWidths(XRef* xref, Dict* desFontDict);

    GString* collection;
    CMap_pdf* cMap;
    int hasToUnicode;
    GfxFontCIDWidths widths;
    int* cidToGID;
    int cidToGIDLen;
};

class GfxFontCache;

// The fonts of one /Font resource dictionary.
class GfxFontDict {
public:
    // With a cache, fonts that are objects of their own come from it and go back to it.
    GfxFontDict(XRef* xref, Ref* fontDictRef, Dict* fontDict, GfxFontCache* cacheA = nullptr);
    ~GfxFontDict();
    GfxFontDict(const GfxFontDict&) = delete;
    GfxFontDict& operator=(const GfxFontDict&) = delete;

    // The first font whose tag equals tag; null when none (borrowed).
    GfxFont* lookup(char* tag);
    int getNumFonts() { return numFonts; }
    // May be null where an entry gave no usable font.
    GfxFont* getFont(int i) { return (i >= 0 && i < numFonts) ? fonts[i] : nullptr; }

private:
    void fill(XRef* xref, Ref* fontDictRef, Dict* fontDict);
    void release();

    GfxFont** fonts;
    bool* kept;
    int numFonts;
    GfxFontCache* cache;
};
