// Which face a document names for a PDF font. The answer is the same on every machine: it
// reads the font's names, flags and widths and tables built into the program, never the
// fonts the converting machine has installed, which a reader of the document need not have.
// A reader sets a face it lacks in a default face of other widths, and the text reflows: so
// the name written is one readers have, Word's platforms and the metric twins of its faces
// that other systems carry, except for a symbol font, which no other face shows.
#include "fontmatch/JXWrittenFace.h"

#include "fontmatch/internal/JXPlatformFaces.h"
#include "fontmatch/internal/JXStandInWidths.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/FontNameText.h"
#include "fonts/GfxFont.h"
#include "foundation/JXString.h"
#include "foundation/JXTextDirection.h"
#include "foundation/jx_utf8.h"
#include "pdf/GString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// How much wider the one may set the letters than the other, of a font and a family standing
// in for it, for the family to be taken where a closer one of the standard family's kind
// sets them too. Text faces lie within it of a stand-in of their kind: Garamond sets its
// letters 2% narrower than Times New Roman, Minion 2% narrower, Tahoma 6% narrower than
// Arial, Verdana 7% wider and its bold 14% wider, Computer Modern's bold extended 11% wider
// than Bookman Old Style (dmca.pdf, pr12564.pdf, Test-plusminus.pdf, multicolumn.pdf). Narrow
// and display faces lie far outside: DIN Engschrift is 25% narrower than Arial Narrow
// (pr12564.pdf); such a face still takes the family of its kind closest to its widths, which
// sets its text nearer the page than a reader's default face would.
constexpr double kStandInWidthRatioMax = 1.15;
// How much wider the one may set the letters than the other, of a font and the standard
// family of its kind (Times New Roman, Arial), for that family to stand in even where another
// sets them closer: so the styles of one family stay one family in the document. Garamond's
// four styles lie within 6% of Times New Roman (its italic 5.8% narrower, bold italic 3.7%
// wider; dmca.pdf), while the closest of the others changes from style to style (Cambria for
// the italic, Palatino Linotype for the bold italic). Bera Serif, 17% wider than Times New
// Roman (maps-clip.pdf), takes the family closest to its widths.
constexpr double kStandardFamilyRatioMax = 1.07;
// How much wider the one may set the small letters than the other, of a face Word's platforms
// install and a family with a twin, for the family to be written in the face's place. Readers
// that lack such a face (the office suite here lacks them all) set it in a default face of
// other widths; one within it sets the text nearly as the face does everywhere: Garamond's
// roman, bold and bold italic lie within 5% of Times New Roman's (dmca.pdf keeps its 18 pages
// so). Wider faces farther out are written as themselves, which Word's readers have: a
// Verdana of DejaVu Sans's widths, whose capitals set as Arial's and small letters 16% wider.
constexpr double kPlatformStandInRatioMax = 1.07;
// A font that shows fewer of the letters tells too little of its widths: a face's narrowest
// and widest letters (i and m) differ threefold, so four of them may say anything.
constexpr int kStandInLettersMin = 5;
// How much wider the one may set a blank than the other, of a font and its stand-in. A word
// gap of the page's runs is measured against the font's blank: text faces' blanks lie within
// 1.3 of their stand-in's (Verdana's 352 to Arial's 278), while a filler width given to
// codes the font does not use, half an em or more (words-tj-gaps.pdf), is twice a serif's
// blank and would set words apart or together.
constexpr double kStandInBlankRatioMax = 1.6;

std::string compactLower(const char* s) {
    std::string out;
    for (; *s != '\0'; s++) {
        if (std::isalnum((unsigned char)*s))
            out += (char)std::tolower((unsigned char)*s);
    }
    return out;
}

bool holdsAnyOf(const std::string& key, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (key.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// A string made here, released on every way out.
class OwnedString {
public:
    explicit OwnedString(const char* text) : string_(new JXString(-1L, text)) {}
    ~OwnedString() { string_->release(); }
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    JXString* get() const { return string_; }

private:
    JXString* string_;
};

// ---- East Asian faces ----

using Script = JXEastAsianScript;

// Families of East Asian faces no reader is sure to have (Apple's, Adobe's, the free ones),
// with the script they are made for (compact lower-case parts of the name).
struct OtherFamily {
    const char* part;
    Script script;
};
const OtherFamily kOtherFamilies[] = {
    {"stsong", Script::SimplifiedChinese},
    {"stzhongsong", Script::SimplifiedChinese},
    {"stheiti", Script::SimplifiedChinese},
    {"stkaiti", Script::SimplifiedChinese},
    {"stfangsong", Script::SimplifiedChinese},
    {"stxihei", Script::SimplifiedChinese},
    {"pingfang", Script::SimplifiedChinese},
    {"fandol", Script::SimplifiedChinese},
    {"adobesong", Script::SimplifiedChinese},
    {"adobeheiti", Script::SimplifiedChinese},
    {"adobekaiti", Script::SimplifiedChinese},
    {"adobefangsong", Script::SimplifiedChinese},
    {"fzshusong", Script::SimplifiedChinese},
    {"fzkai", Script::SimplifiedChinese},
    {"adobeming", Script::TraditionalChinese},
    {"hiragino", Script::Japanese},
    {"hirakaku", Script::Japanese},
    {"hiramin", Script::Japanese},
    {"hiramaru", Script::Japanese},
    {"kozmin", Script::Japanese},
    {"kozgo", Script::Japanese},
    {"kozuka", Script::Japanese},
    {"ryumin", Script::Japanese},
    {"gothicbbb", Script::Japanese},
    {"heisei", Script::Japanese},
    {"haranoaji", Script::Japanese},
    {"ipaex", Script::Japanese},
    {"ipamincho", Script::Japanese},
    {"ipagothic", Script::Japanese},
    {"mplus", Script::Japanese},
    {"takao", Script::Japanese},
    {"nanum", Script::Korean},
    {"adobemyungjo", Script::Korean},
    {"hygothic", Script::Korean},
    {"hymyeongjo", Script::Korean},
    {"hysm", Script::Korean},
    {"unbatang", Script::Korean},
    {"baekmuk", Script::Korean},
    {"cjk", Script::None},
    {"sourcehan", Script::None},
};

// The script a Noto CJK or Source Han name ends its family with (NotoSansCJKkr, SourceHanSerifSC,
// SourceHanSansK, NotoSansMonoCJKjp).
Script scriptOfRegionalName(const std::string& key) {
    size_t at = key.find("cjk");
    if (at != std::string::npos) {
        at += 3;
    } else if ((at = key.find("sourcehansans")) != std::string::npos) {
        at += 13;
    } else if ((at = key.find("sourcehanserif")) != std::string::npos) {
        at += 14;
    } else {
        return Script::None;
    }
    std::string tail = key.substr(at, 2);
    if (tail == "jp" || tail[0] == 'j')
        return Script::Japanese;
    if (tail == "kr" || tail[0] == 'k')
        return Script::Korean;
    if (tail == "tc" || tail == "hk" || tail == "tw")
        return Script::TraditionalChinese;
    if (tail == "sc" || tail == "cn" || tail[0] == 'c')
        return Script::SimplifiedChinese;
    return Script::None;
}

// The Windows face a name stands for, in Latin letters or in its own script; null for none.
const char* platformFace(const char* name) {
    const JXPlatformFace* face = JXFindEastAsianPlatformFace(name);
    return face != nullptr ? face->family : nullptr;
}

bool namesOtherEastAsianFamily(const std::string& key) {
    for (const OtherFamily& f : kOtherFamilies) {
        if (key.find(f.part) != std::string::npos)
            return true;
    }
    return false;
}

// The script the name says: a Noto CJK or Source Han region, or the family's.
Script scriptOfName(const std::string& key) {
    Script regional = scriptOfRegionalName(key);
    if (regional != Script::None)
        return regional;
    for (const OtherFamily& f : kOtherFamilies) {
        if (f.script != Script::None && key.find(f.part) != std::string::npos)
            return f.script;
    }
    return Script::None;
}

bool isKana(Unicode u) {
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
           (u >= 0xFF66 && u <= 0xFF9F);
}
bool isHan(Unicode u) {
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x20000 && u <= 0x2FA1F);
}

// A name in a Chinese, Japanese or Korean script: ideographs, kana, Hangul or full-width
// forms.
bool hasEastAsianCharacters(const char* name) {
    for (const char* p = name; *p != '\0';) {
        uint32_t u = jx_decode_utf8(&p);
        if (isKana(u) || JXIsHangul(u) || isHan(u) || (u >= 0xFF01 && u <= 0xFF5E))
            return true;
    }
    return false;
}

// Chinese, Japanese and Korean fonts are written in a face of their script: their glyphs'
// widths follow no Latin face, and a monospaced flag says they set every ideograph alike.
// Known by their family, a name in their own script, or their character collection or
// Unicode values.
bool isEastAsian(GfxFont* font, const char* name, const std::string& key) {
    return hasEastAsianCharacters(name) || platformFace(name) != nullptr ||
           namesOtherEastAsianFamily(key) ||
           JXWrittenFaces::scriptOfFont(font) != JXEastAsianScript::None;
}
enum class EastAsianKind { Sans, Serif, Mono };

// Ming, Song, Mincho, Myeongjo and the brush faces are the serif kind of the scripts.
EastAsianKind kindOfEastAsianName(const char* name, const std::string& key, bool serifFlag) {
    if (key.find("mono") != std::string::npos)
        return EastAsianKind::Mono;
    if (key.find("pingfang") != std::string::npos)
        return EastAsianKind::Sans;
    if (holdsAnyOf(key, {"serif", "song", "ming", "sung", "min", "batang", "myeongjo", "myungjo",
                         "gungsuh", "kai", "fang"}))
        return EastAsianKind::Serif;
    if (holdsAnyOf(key, {"sans", "hei", "gothic", "goth", "kaku", "gulim", "dotum", "go"}))
        return EastAsianKind::Sans;
    static const char* const kNativeSerif[] = {"宋", "明", "楷", "仿", "바탕", "명조", "궁서"};
    for (const char* part : kNativeSerif) {
        if (strstr(name, part) != nullptr)
            return EastAsianKind::Serif;
    }
    if (hasEastAsianCharacters(name))
        return EastAsianKind::Sans;
    return serifFlag ? EastAsianKind::Serif : EastAsianKind::Sans;
}

// The faces of each script and kind: the Noto CJK face text is measured in here (Source
// Han's design, which Fontconfig has), and the face documents name. That is the face Word's
// platforms install for the script and kind (Windows and the Mac do not install Noto CJK),
// where a reader without it still sets the kind: Fontconfig's stock tables, which LibreOffice
// asks for a face it lacks, give a serif face only for SimSun and ＭＳ 明朝 (MS Mincho by its
// Japanese name, as Word writes it) and a monospaced one only for NSimSun, and a sans face for
// any other name. Batang, PMingLiU and the Korean and Japanese monospaced cuts would be set in
// that sans face there (a Korean manual's serif body: 0.721 to 0.688 by ink), so those kinds
// keep the Noto CJK name, which such readers have and Word substitutes by the font table.
struct ScriptFaces {
    Script script;
    EastAsianKind kind;
    const char* measured;
    const char* written;
};
const ScriptFaces kScriptFaces[] = {
    {Script::Japanese, EastAsianKind::Sans, "Noto Sans CJK JP", "Yu Gothic"},
    {Script::Japanese, EastAsianKind::Serif, "Noto Serif CJK JP", "ＭＳ 明朝"},
    {Script::Japanese, EastAsianKind::Mono, "Noto Sans Mono CJK JP", "Noto Sans Mono CJK JP"},
    {Script::Korean, EastAsianKind::Sans, "Noto Sans CJK KR", "Malgun Gothic"},
    {Script::Korean, EastAsianKind::Serif, "Noto Serif CJK KR", "Noto Serif CJK KR"},
    {Script::Korean, EastAsianKind::Mono, "Noto Sans Mono CJK KR", "Noto Sans Mono CJK KR"},
    {Script::SimplifiedChinese, EastAsianKind::Sans, "Noto Sans CJK SC", "SimHei"},
    {Script::SimplifiedChinese, EastAsianKind::Serif, "Noto Serif CJK SC", "SimSun"},
    {Script::SimplifiedChinese, EastAsianKind::Mono, "Noto Sans Mono CJK SC", "NSimSun"},
    {Script::TraditionalChinese, EastAsianKind::Sans, "Noto Sans CJK TC", "Microsoft JhengHei"},
    {Script::TraditionalChinese, EastAsianKind::Serif, "Noto Serif CJK TC", "Noto Serif CJK TC"},
    {Script::TraditionalChinese, EastAsianKind::Mono, "Noto Sans Mono CJK TC",
     "Noto Sans Mono CJK TC"},
};

const char* notoFace(Script script, EastAsianKind kind) {
    for (const ScriptFaces& f : kScriptFaces) {
        if (f.script == script && f.kind == kind)
            return f.measured;
    }
    return "";
}

// The Unicode map of a font, with one reference for the caller; null when none.
CharCodeToUnicode* unicodeMapOf(GfxFont* font) {
    return font->isCIDFont() ? static_cast<GfxCIDFont*>(font)->getToUnicode()
                             : static_cast<Gfx8BitFont*>(font)->getToUnicode();
}

// Codes mapped each to itself past which a Unicode map is a blanket, not the font's own list:
// more than the kana, hangul and common ideographs a real subset would name at once. A few
// other entries (a ligature or two set right) leave it a blanket.
constexpr long kBlanketIdentityCodes = 0x4000;
constexpr long kBlanketOthersPerCent = 1;

// Calls each(u, n) for every character the font holds by its Unicode map. No map at all says
// nothing; nor does one written out code by code as itself over most of the two-byte space,
// as some makers write it for any subset, of a Latin face too, since every script's letters
// are in it: there a CID font's codes are its glyphs' own, and those it gives widths of are
// the ones it holds.
template <class Each> void forEachHeldCharacter(GfxFont* font, CharCodeToUnicode* map, Each each) {
    if (map->isIdentity())
        return;
    long same = 0, others = 0;
    map->forEachMapping([&](CharCode code, const Unicode* u, int n) {
        if (n == 1 && u[0] == code)
            same++;
        else if (n >= 1)
            others++;
    });
    if (same < kBlanketIdentityCodes || others * 100 > same * kBlanketOthersPerCent) {
        map->forEachMapping([&](CharCode, const Unicode* u, int n) { each(u, n); });
        return;
    }
    if (!font->isCIDFont())
        return;
    const GfxFontCIDWidths* widths = static_cast<GfxCIDFont*>(font)->getWidths();
    long budget = 0x10000;
    for (int i = 0; i < widths->nExceps && budget > 0; i++) {
        const GfxFontCIDWidthExcep& range = widths->exceps[i];
        for (CharCode code = range.first; code <= range.last && budget > 0; code++, budget--) {
            Unicode u[8];
            each(u, map->mapToUnicode(code, u, 8));
        }
    }
}

// ---- symbol fonts ----

// Music faces, whose glyphs are notes, clefs and slurs drawn for codes that read as letters.
bool namesMusicFamily(const std::string& key) {
    return holdsAnyOf(key, {"musix", "texxsl", "emmentaler", "feta", "bravura", "petrucci",
                            "maestro", "leland", "gonville"});
}

// A font that draws symbols in its own codes keeps its name: any other face would show its
// codes as letters. Its family says so (a symbol, pi or music face), or its flags, where it is
// not embedded, as a system font's description, unless its family is a text face the tables
// know (makers flag DejaVu Sans so); an embedded subset is flagged symbolic for its own
// encoding whatever it draws, so there the name alone tells.
bool isSymbolFont(GfxFont* font, const JXOutputFontFamily& family, const std::string& key) {
    if (strcmp(family.familyClass, "decorative") == 0 || namesMusicFamily(key))
        return true;
    if (family.listed)
        return false;
    Ref embedded;
    int flags = font->getOwnFlags();
    return !font->getEmbeddedFontID(&embedded) && (flags & fontSymbolic) != 0 &&
           (flags & fontNonsymbolic) == 0;
}

// The Symbol or ZapfDingbats face whose codes the page reads by a Latin encoding of its own
// (/Symbol with WinAnsiEncoding, a TrueType program of Latin letters under the name): its text
// is Latin letters, which that face would show as Greek or dingbats.
bool isSymbolFaceReadAsLatin(GfxFont* font) {
    if (font->isCIDFont() || font->getType() == fontType3)
        return false;
    auto* simple = static_cast<Gfx8BitFont*>(font);
    if (simple->getSymbolFace() == 0)
        return false;
    // An embedded Type 1 program read by its own encoding draws its own glyphs under the
    // names it gives them, letters' names too (TeX's Dingbats).
    Ref embedded;
    if (font->getEmbeddedFontID(&embedded) && !simple->getHasEncoding() &&
        (font->getType() == fontType1 || font->getType() == fontType1C))
        return false;
    CharCodeToUnicode* map = unicodeMapOf(font);
    if (map == nullptr)
        return false;
    int latin = 0, other = 0;
    for (int code = 'A'; code <= 'z'; code++) {
        Unicode u[8];
        int n = map->mapToUnicode((CharCode)code, u, 8);
        if (n < 1 || !isalpha(code))
            continue;
        if (u[0] < 0x80 && isalpha((int)u[0]))
            latin++;
        else
            other++;
    }
    map->decRefCnt();
    return latin > other;
}

// ---- faces of other scripts ----

// Latin, Greek and Cyrillic letters, which the families of the built-in table set.
bool isLatinGreekOrCyrillic(uint32_t u) {
    return u < 0x0530 || (u >= 0x1D00 && u < 0x2000) || (u >= 0x2C60 && u < 0x2C80) ||
           (u >= 0xA640 && u < 0xA6A0) || (u >= 0xA720 && u < 0xA800) ||
           (u >= 0xFB00 && u < 0xFB07);
}

// A face made for another script (Arabic, Hebrew, Devanagari, Thai, Ethiopic and the rest): most
// letters its codes map to are of such a script. Its Latin letters, if it has any, say nothing
// of the widths of its own; no family of the table sets its script, and a reader takes a face
// of the script for its name as readily as for another's. A face of two scripts whose Latin
// letters are the more (Yashovenu in marathi-latex-guide.pdf, 63 Latin to 44 Devanagari) is
// stood in for by their widths, as a Latin face is. Glyphs whose names no character answers
// to (Norasi's ThaiCharacterKoKai) give the document no text, and count for nothing.
bool isFaceOfAnotherScript(GfxFont* font) {
    CharCodeToUnicode* map = unicodeMapOf(font);
    if (map == nullptr)
        return false;
    long latin = 0, other = 0;
    auto count = [&](const Unicode* u, int n) {
        if (n < 1)
            return;
        // A map may give a character past the first plane as its UTF-16 pair.
        Unicode c = u[0];
        if (n >= 2 && c >= 0xD800 && c < 0xDC00 && u[1] >= 0xDC00 && u[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[1] - 0xDC00);
        if (!JXIsLetter(c))
            return;
        if (isLatinGreekOrCyrillic(c))
            latin++;
        else
            other++;
    };
    if (!font->isCIDFont() && font->getType() != fontType3) {
        // A simple font's map covers every code, those it does not use too: the codes whose
        // widths the font gives tell.
        auto* simple = static_cast<Gfx8BitFont*>(font);
        for (int code = 0; code < 256; code++) {
            if (!simple->hasOwnWidth((unsigned char)code) ||
                !(simple->getWidth((unsigned char)code) > 0))
                continue;
            Unicode u[8];
            count(u, map->mapToUnicode(code, u, 8));
        }
    } else {
        forEachHeldCharacter(font, map, count);
    }
    map->decRefCnt();
    return other > latin;
}

// ---- Latin faces ----

// Names of monospaced designs: the keyword test's "source" and "code" would take Source Sans
// and a barcode for them, and "mono" alone Monotype Corsiva.
bool namesFixedPitchDesign(const std::string& key) {
    static const char* const kParts[] = {
        "typewriter", "courier",  "consol",       "menlo",    "monaco", "inconsolata", "sourcecode",
        "firacode",   "cascadia", "lettergothic", "fixedsys", "ocra",   "ocrb"};
    for (const char* part : kParts) {
        if (key.find(part) != std::string::npos)
            return true;
    }
    size_t mono = key.find("mono");
    return mono != std::string::npos && key.compare(mono, 8, "monotype") != 0;
}

// The Latin letters a font shows (each once) with their widths (text space at size 1), and
// the width of its blank where it has one.
struct OwnLetters {
    std::string letters;
    double widths[52] = {};
    double sum = 0;
    double blank = 0;
    void add(char letter, double width) {
        if (letters.size() >= 52 || letters.find(letter) != std::string::npos || !(width > 0))
            return;
        widths[letters.size()] = width;
        letters += letter;
        sum += width;
    }
};

// The small letters of a font, where it shows enough of them to tell: text sets them far more
// often than capitals, whose widths may match where theirs do not (DejaVu Sans sets capitals
// as Arial does, small letters 16% wider).
OwnLetters smallLetters(const OwnLetters& own) {
    OwnLetters small;
    small.blank = own.blank;
    for (size_t i = 0; i < own.letters.size(); i++) {
        if (std::islower((unsigned char)own.letters[i]))
            small.add(own.letters[i], own.widths[i]);
    }
    return (int)small.letters.size() >= kStandInLettersMin ? small : own;
}

bool isLatinLetter(unsigned u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// A simple font's letters by the names its encoding gives the codes whose widths the font
// dictionary gives; a Type 3 font's widths are taken to its em.
OwnLetters ownLettersOfSimpleFont(Gfx8BitFont* simple) {
    OwnLetters own;
    char** names = simple->getEncoding();
    if (names == nullptr)
        return own;
    double em = simple->getType() == fontType3 ? simple->getTextSpaceEm() : 1;
    if (!(em > 0))
        return own;
    for (int code = 0; code < 256; code++) {
        const char* n = names[code];
        if (n != nullptr && isLatinLetter((unsigned char)n[0]) && n[1] == '\0' &&
            simple->hasOwnWidth((unsigned char)code))
            own.add(n[0], simple->getWidth((unsigned char)code) / em);
    }
    if (names[32] != nullptr && strcmp(names[32], "space") == 0 && simple->hasOwnWidth(32))
        own.blank = simple->getWidth(32) / em;
    return own;
}

// A CID font's letters by the characters its Unicode map gives its codes: the codes of two
// bytes (Identity-H and the like), each read back through the font to its advance.
OwnLetters ownLettersOfCIDFont(GfxCIDFont* cid) {
    OwnLetters own;
    if (cid->getWMode() != 0)
        return own;
    CharCodeToUnicode* map = cid->getToUnicode();
    if (map == nullptr)
        return own;
    if (!map->isIdentity()) {
        map->forEachMapping([&](CharCode code, const Unicode* u, int n) {
            if (n != 1 || code > 0xFFFF || !(isLatinLetter(u[0]) || u[0] == ' '))
                return;
            char bytes[2] = {(char)(code >> 8), (char)(code & 0xFF)};
            CharCode read = 0;
            Unicode back[8];
            int backLength = 0;
            double dx = 0, dy = 0, ox = 0, oy = 0;
            int used = cid->getNextChar(bytes, 2, &read, back, 8, &backLength, &dx, &dy, &ox, &oy);
            if (used != 2 || backLength != 1 || back[0] != u[0])
                return;
            if (u[0] == ' ') {
                if (own.blank == 0)
                    own.blank = dx;
            } else {
                own.add((char)u[0], dx);
            }
        });
    }
    map->decRefCnt();
    return own;
}

OwnLetters ownLetters(GfxFont* font) {
    return font->isCIDFont() ? ownLettersOfCIDFont(static_cast<GfxCIDFont*>(font))
                             : ownLettersOfSimpleFont(static_cast<Gfx8BitFont*>(font));
}

// Whether the letters of a font are all of one width: none or one letter says nothing.
bool lettersVary(const OwnLetters& own) {
    for (size_t i = 1; i < own.letters.size(); i++) {
        if (std::fabs(own.widths[i] - own.widths[0]) > 1e-6)
            return true;
    }
    return false;
}

// Monospaced by the descriptor's flag, the family or the name, unless the font's own letters
// are of several widths; or by letters all of one width, enough of them to tell (a subset of
// one glyph has one width too).
bool isFixedPitch(bool flagged, const JXOutputFontFamily& family, const std::string& key,
                  const OwnLetters& own) {
    if (lettersVary(own))
        return false;
    return flagged || (family.listed && family.fixedPitch) || namesFixedPitchDesign(key) ||
           (int)own.letters.size() >= kStandInLettersMin;
}

// How near a family of the built-in table sets the letters and blank of a font: the ratio of
// the wider letters to the narrower, and whether it lies within the limits above.
struct Fit {
    const char* family = nullptr;
    double theirs = 0; // the family's widths of the letters, in ems
    double ratio = 0;
    bool withinLimits = false;
};

Fit fitOf(const JXStandInFace& face, const OwnLetters& own, int style, double ratioMax) {
    Fit fit;
    const short* widths = face.widths[style];
    double theirs = 0;
    for (char c : own.letters)
        theirs += widths[c - kJXStandInFirstCode] / 1000.0;
    if (!(theirs > 0))
        return fit;
    fit.family = face.family;
    fit.theirs = theirs;
    fit.ratio = std::max(own.sum, theirs) / std::min(own.sum, theirs);
    double theirBlank = widths[' ' - kJXStandInFirstCode] / 1000.0;
    fit.withinLimits =
        fit.ratio <= ratioMax &&
        !(own.blank > 0 && std::max(own.blank, theirBlank) >
                               kStandInBlankRatioMax * std::min(own.blank, theirBlank));
    return fit;
}

// The family of the built-in table, of the font's kind, whose widths set its letters closest
// to its own: the standard family of the kind where it sets them near enough, else the
// closest that sets its letters within ratioMax and its blank within the limit above, else,
// where anyAtAll, the closest at any widths; never a family of the other kind, whose look
// would be foreign to the text. Null where the font shows too few letters to tell, or none
// sets them near enough.
const char* standInOfItsWidths(const OwnLetters& own, const char* familyClass, bool bold,
                               bool italic, double ratioMax, bool anyAtAll) {
    if ((int)own.letters.size() < kStandInLettersMin)
        return nullptr;
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    const char* standard = JXPDFFontUtilities::StandardFamilyForClass(familyClass);
    Fit best, closest;
    for (int i = 0; i < kJXStandInFaceCount; i++) {
        const JXStandInFace& face = kJXStandInFaces[i];
        if (strcmp(face.familyClass, familyClass) != 0)
            continue;
        Fit fit = fitOf(face, own, style, ratioMax);
        if (fit.family == nullptr)
            continue;
        if (closest.family == nullptr || fit.ratio < closest.ratio)
            closest = fit;
        if (!fit.withinLimits)
            continue;
        if (standard != nullptr && strcmp(face.family, standard) == 0 &&
            fit.ratio <= kStandardFamilyRatioMax)
            return face.family;
        if (best.family == nullptr || fit.ratio <= best.ratio)
            best = fit;
    }
    return best.family != nullptr ? best.family : anyAtAll ? closest.family : nullptr;
}

// The family of the built-in table, of the font's kind, that sets its letters least wider
// than the font does; null where every one sets them narrower, or the font shows too few
// letters to tell.
const char* narrowestWiderFamily(const OwnLetters& own, const char* familyClass, bool bold,
                                 bool italic) {
    if ((int)own.letters.size() < kStandInLettersMin)
        return nullptr;
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    const char* found = nullptr;
    double least = 0;
    for (int i = 0; i < kJXStandInFaceCount; i++) {
        const JXStandInFace& face = kJXStandInFaces[i];
        if (strcmp(face.familyClass, familyClass) != 0)
            continue;
        Fit fit = fitOf(face, own, style, 0);
        if (fit.family != nullptr && fit.theirs >= own.sum &&
            (found == nullptr || fit.theirs < least)) {
            found = fit.family;
            least = fit.theirs;
        }
    }
    return found;
}

// The font's name as text: the scanner's, or the font's own bytes decoded; empty where the
// font has none, or the scanner's placeholder for none.
std::string nameOf(GfxFont* font) {
    GString* name = font->getName();
    if (name == nullptr || name->getLength() <= 0)
        return std::string();
    const char* collection = nullptr;
    if (font->isCIDFont()) {
        GString* c = static_cast<GfxCIDFont*>(font)->getCollection();
        collection = c != nullptr ? c->getCString() : nullptr;
    }
    std::string text = JXFontNameText(name->getCString(), name->getLength(), collection);
    // A subset's tag ("ABCDEF+") is no part of the name.
    if (text.size() > 7 && text[6] == '+' &&
        std::all_of(text.begin(), text.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        text.erase(0, 7);
    return text == "Null" ? std::string() : text;
}

} // namespace

JXEastAsianScript JXWrittenFaces::scriptOfFont(GfxFont* font) {
    if (font->isCIDFont()) {
        GString* collection = static_cast<GfxCIDFont*>(font)->getCollection();
        const char* c = collection ? collection->getCString() : "";
        if (strstr(c, "Japan"))
            return Script::Japanese;
        if (strstr(c, "Korea") || strstr(c, "Adobe-KR"))
            return Script::Korean;
        if (strstr(c, "GB1"))
            return Script::SimplifiedChinese;
        if (strstr(c, "CNS1"))
            return Script::TraditionalChinese;
    }
    CharCodeToUnicode* map = unicodeMapOf(font);
    if (map == nullptr)
        return Script::None;
    bool kana = false, hangul = false, han = false;
    forEachHeldCharacter(font, map, [&](const Unicode* u, int n) {
        if (n < 1)
            return;
        kana = kana || isKana(u[0]);
        hangul = hangul || JXIsHangul(u[0]);
        han = han || isHan(u[0]);
    });
    map->decRefCnt();
    if (kana)
        return Script::Japanese;
    if (hangul)
        return Script::Korean;
    if (!han)
        return Script::None;
    return font->getFontLanguage() == 15 ? Script::TraditionalChinese : Script::SimplifiedChinese;
}

float JXWrittenFaces::standInTextWidth(const char* family, bool bold, bool italic, float size,
                                       const char* text, long length) {
    if (family == nullptr || text == nullptr || length <= 0)
        return -1;
    for (int i = 0; i < kJXStandInFaceCount; i++) {
        const JXStandInFace& face = kJXStandInFaces[i];
        if (strcmp(face.family, family) != 0)
            continue;
        const short* widths = face.widths[(bold ? 1 : 0) + (italic ? 2 : 0)];
        long sum = 0;
        for (long k = 0; k < length; k++) {
            int c = (unsigned char)text[k];
            if (c < kJXStandInFirstCode || c >= kJXStandInFirstCode + kJXStandInCodes)
                return -1;
            sum += widths[c - kJXStandInFirstCode];
        }
        return (float)sum * size / 1000.0f;
    }
    return -1;
}

const char* JXWrittenFaces::faceOfScript(JXEastAsianScript script, bool serif) {
    return notoFace(script, serif ? EastAsianKind::Serif : EastAsianKind::Sans);
}

const char* JXWrittenFaces::readerFaceName(const char* face) {
    if (face == nullptr)
        return "";
    for (const ScriptFaces& f : kScriptFaces) {
        if (strcmp(face, f.measured) == 0)
            return f.written;
    }
    return face;
}

const char* JXWrittenFaces::eastAsianLanguageOfFace(const char* face) {
    if (face == nullptr || face[0] == '\0')
        return nullptr;
    Script script = Script::None;
    for (const ScriptFaces& f : kScriptFaces) {
        if (strcmp(face, f.measured) == 0 || strcmp(face, f.written) == 0)
            script = f.script;
    }
    if (script == Script::None) {
        const JXPlatformFace* platform = JXFindEastAsianPlatformFace(face);
        if (platform != nullptr)
            script = platform->script;
    }
    switch (script) {
    case Script::Japanese:
        return "ja-JP";
    case Script::Korean:
        return "ko-KR";
    case Script::SimplifiedChinese:
        return "zh-CN";
    case Script::TraditionalChinese:
        return "zh-TW";
    default:
        return nullptr;
    }
}

JXWrittenFace JXWrittenFaces::forFont(GfxFont* font) {
    std::string nameText = nameOf(font);
    const char* name = nameText.c_str();
    int flags = font->getOwnFlags();
    bool serifFlag = (flags & fontSerif) != 0;
    JXWrittenFace written;
    OwnedString nameString(name);
    written.boldName = name[0] && JXPDFFontUtilities::isBoldFontName(nameString.get());
    written.italicName = name[0] && JXPDFFontUtilities::isItalicFontName(nameString.get());
    std::string key = compactLower(name);
    // The fixed-pitch flag holds where the font's own letters do not contradict it.
    OwnLetters own = ownLetters(font);
    bool fixedFlag = (flags & fontFixedWidth) != 0 && !lettersVary(own);
    // A font without a name is of the kind its flags say, as is a symbol face read as Latin.
    bool named = name[0] != '\0' && !isSymbolFaceReadAsLatin(font);
    const char* familyName = named       ? name
                             : fixedFlag ? "Courier New"
                             : serifFlag ? "Times New Roman"
                                         : "Arial";
    written.family = JXPDFFontUtilities::OutputFontFamily(familyName, serifFlag, fixedFlag);
    written.standIn = written.family;
    // A twin is written as it is; a font without a name is first asked for its script.
    if (written.family.twin && named)
        return written;
    // A Chinese, Japanese or Korean font in the face of its script readers have: the Windows
    // face it names, else the Noto CJK face of its script and kind, for its Latin letters too.
    if (isEastAsian(font, name, key)) {
        EastAsianKind kind = kindOfEastAsianName(name, key, serifFlag);
        const char* face = platformFace(name);
        if (face == nullptr) {
            Script script = scriptOfName(key);
            if (script == Script::None)
                script = JXWrittenFaces::scriptOfFont(font);
            if (script == Script::None)
                script = Script::SimplifiedChinese;
            face = notoFace(script, kind);
        }
        written.eastAsianFace = face;
        written.family.name = face;
        written.family.familyClass = kind == EastAsianKind::Mono    ? "modern"
                                     : kind == EastAsianKind::Serif ? "roman"
                                                                    : "swiss";
        written.family.fixedPitch = kind == EastAsianKind::Mono;
        written.family.listed = true;
        written.standIn = written.family;
        return written;
    }
    // A font without a name in the standard family of the kind its flags say.
    if (written.family.twin)
        return written;
    // A symbol font keeps its name, as its glyphs no other face shows, and so does a face of
    // another script, whose widths no Latin family tells.
    if (isSymbolFont(font, written.family, key) || isFaceOfAnotherScript(font))
        return written;
    // A monospaced face keeps its columns in the monospaced family every reader has.
    if (isFixedPitch(fixedFlag, written.family, key, own)) {
        written.standIn = JXPDFFontUtilities::OutputFontFamily("Courier New", false, true);
        return written;
    }
    bool bold = (flags & fontBold) != 0 || written.boldName;
    bool italic = (flags & fontItalic) != 0 || written.italicName;
    // A face Word's platforms install is one Word's readers have: it is written as itself,
    // unless a family of its kind with a twin sets its letters nearly as wide, which other
    // readers set alike too (Garamond as Times New Roman). A reader without the face sets it in
    // its default face, wider than any such family (DejaVu Sans here): a face wider than them
    // all sets about as wide in it, one narrower spills, so the family that sets it least
    // wider stands in for a narrower one (Garamond's italic). A script face has no such family.
    if (written.family.platform) {
        const char* kind = written.family.familyClass;
        if (strcmp(kind, "modern") == 0)
            kind = serifFlag ? "roman" : "swiss";
        if (strcmp(kind, "roman") != 0 && strcmp(kind, "swiss") != 0)
            return written;
        OwnLetters small = smallLetters(own);
        const char* standIn =
            standInOfItsWidths(small, kind, bold, italic, kPlatformStandInRatioMax, false);
        if (standIn == nullptr)
            standIn = narrowestWiderFamily(small, kind, bold, italic);
        if (standIn != nullptr)
            written.standIn = JXPDFFontUtilities::OutputFontFamily(standIn, false, false);
        return written;
    }
    // Any other face, which only the PDF knows, in the family of its kind that sets its
    // letters about as wide, or the standard family of its kind where its widths do not tell.
    // A name the keywords take for a monospaced one ("Source Sans") with proportional widths
    // is of the kind its flags say; a script face is set in the kind of its serifs.
    const char* kind = written.family.familyClass;
    if (strcmp(kind, "roman") != 0 && strcmp(kind, "swiss") != 0)
        kind = serifFlag ? "roman" : "swiss";
    const char* standIn = standInOfItsWidths(own, kind, bold, italic, kStandInWidthRatioMax, true);
    if (standIn == nullptr)
        standIn = JXPDFFontUtilities::StandardFamilyForClass(kind);
    written.standIn = JXPDFFontUtilities::OutputFontFamily(standIn, false, false);
    return written;
}

const JXWrittenFace& JXWrittenFaces::forFontKept(GfxFont* font) {
    constexpr int kKept = 8;
    struct Kept {
        unsigned long long stamp = 0;
        JXWrittenFace face;
    };
    thread_local Kept kept[kKept];
    thread_local int next = 0;
    // Every font's names carry a stamp no other names have had in this process.
    unsigned long long stamp = font->getNamesStamp();
    for (const Kept& k : kept) {
        if (k.stamp == stamp)
            return k.face;
    }
    Kept& slot = kept[next];
    next = (next + 1) % kKept;
    slot.face = forFont(font);
    slot.stamp = stamp;
    return slot.face;
}
