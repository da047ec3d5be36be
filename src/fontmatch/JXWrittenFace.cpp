// Which face a document names for a PDF font. The answer is the same on every machine: it
// reads the font's names, flags and widths and tables built into the program, never the
// fonts the converting machine has installed, which a reader of the document need not have.
#include "fontmatch/JXWrittenFace.h"

#include "fontmatch/internal/JXStandInWidths.h"
#include "fonts/GfxFont.h"
#include "foundation/JXString.h"
#include "pdf/GString.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// How much wider the one may set the letters than the other, of a font and a family standing
// in for it. Text faces lie within it of a stand-in of their kind: Garamond sets its letters
// 2% narrower than Times New Roman, Minion 2% narrower, Tahoma 6% narrower than Arial,
// Verdana 7% wider and its bold 14% wider, Computer Modern's bold extended 11% wider than
// Bookman Old Style (dmca.pdf, pr12564.pdf, Test-plusminus.pdf, multicolumn.pdf). Narrow and
// display faces lie far outside: DIN Engschrift is 25% narrower than Arial Narrow, Wingdings
// 38% wider than any (pr12564.pdf, issue6410.pdf, issue7454.pdf). Past it the difference,
// taken for character spacing, would space letters visibly apart or crowd them.
constexpr double kStandInWidthRatioMax = 1.15;
// How much wider the one may set the letters than the other, of a font and the standard
// family of its kind (Times New Roman, Arial), for that family to stand in even where another
// sets them closer: so the styles of one family stay one family in the document. Garamond's
// four styles lie within 6% of Times New Roman (its italic 5.8% narrower, bold italic 3.7%
// wider; dmca.pdf), while the closest of the others changes from style to style (Cambria for
// the italic, Palatino Linotype for the bold italic). Bera Serif, 17% wider than Times New
// Roman (maps-clip.pdf), takes the family closest to its widths.
constexpr double kStandardFamilyRatioMax = 1.07;
// A font that shows fewer of the letters tells too little of its widths: a face's narrowest
// and widest letters (i and m) differ threefold, so four of them may say anything.
constexpr int kStandInLettersMin = 5;
// How much wider the one may set a blank than the other, of a font and its stand-in. A word
// gap of the page's runs is measured against the font's blank: text faces' blanks lie within
// 1.3 of their stand-in's (Verdana's 352 to Arial's 278), while a filler width given to
// codes the font does not use, half an em or more (words-tj-gaps.pdf), is twice a serif's
// blank and would set words apart or together.
constexpr double kStandInBlankRatioMax = 1.6;

// Families of Chinese, Japanese and Korean faces, whose subsets may draw Latin letters alone
// (compact lower-case parts of the name).
const char* const kEastAsianFamilies[] = {
    "simsun",       "simhei",   "simkai",     "simfang",    "kaiti",      "fangsong",
    "dengxian",     "yahei",    "jhenghei",   "mingliu",    "msgothic",   "mspgothic",
    "msuigothic",   "msmincho", "mspmincho",  "meiryo",     "yugothic",   "yumincho",
    "batang",       "gulim",    "dotum",      "gungsuh",    "malgun",     "stsong",
    "stheiti",      "stkaiti",  "stfangsong", "stxihei",    "heisei",     "kozmin",
    "kozgo",        "ryumin",   "gothicbbb",  "hiragino",   "sourcehan",  "notosanscjk",
    "notoserifcjk", "nanum",    "adobesong",  "adobeheiti", "adobekaiti", "adobeming",
    "adobemyungjo", "hygothic", "hymyeongjo"};

std::string compactLower(const char* s) {
    std::string out;
    for (; *s != '\0'; s++) {
        if (std::isalnum((unsigned char)*s))
            out += (char)std::tolower((unsigned char)*s);
    }
    return out;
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

// Whether the compact lower-case name holds a known East Asian family's.
bool knownEastAsianFamily(const std::string& key) {
    for (const char* family : kEastAsianFamilies) {
        if (key.find(family) != std::string::npos)
            return true;
    }
    return false;
}

// Chinese, Japanese and Korean fonts keep their names: their glyphs' widths follow no Latin
// face, and a monospaced flag says they set every ideograph alike. Known by their character
// collection or Unicode values, their family, or a name in their own script.
bool isEastAsian(GfxFont* font, const char* name, const std::string& key) {
    for (const unsigned char* p = (const unsigned char*)name; *p != '\0'; p++) {
        if (*p >= 0x80)
            return true;
    }
    if (knownEastAsianFamily(key))
        return true;
    return font->isHaveChar_ChineseSimplified(false) ||
           font->isHaveChar_ChineseTraditional(false) || font->isHaveChar_Korean(false) ||
           font->isHaveChar_Japanese(false);
}

// A font that draws symbols in its own codes keeps its name: any other face would show its
// codes as letters. Its flags say so when it is not embedded, as a system font's description;
// an embedded subset is flagged symbolic for its own encoding whatever it draws, so there the
// name alone tells.
bool isSymbolFont(GfxFont* font, const JXOutputFontFamily& family) {
    if (strcmp(family.familyClass, "decorative") == 0)
        return true;
    Ref embedded;
    int flags = font->getOwnFlags();
    return !font->getEmbeddedFontID(&embedded) && (flags & fontSymbolic) != 0 &&
           (flags & fontNonsymbolic) == 0;
}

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

// The letters a simple font's encoding names (each once) with their widths, and the width of
// its blank where code 32 is the space.
struct OwnLetters {
    std::string letters;
    double widths[52] = {};
    double sum = 0;
    double blank = 0;
};

OwnLetters ownLetters(GfxFont* font) {
    OwnLetters own;
    if (font->isCIDFont() || font->getType() == fontType3)
        return own;
    auto* simple = static_cast<Gfx8BitFont*>(font);
    char** names = simple->getEncoding();
    if (names == nullptr)
        return own;
    bool seen[128] = {};
    for (int code = 0; code < 256; code++) {
        const char* n = names[code];
        double w = simple->getWidth((unsigned char)code);
        if (n != nullptr && std::isalpha((unsigned char)n[0]) && n[1] == '\0' && !seen[(int)n[0]] &&
            w > 0 && simple->hasOwnWidth((unsigned char)code) && own.letters.size() < 52) {
            seen[(int)n[0]] = true;
            own.widths[own.letters.size()] = w;
            own.letters += n[0];
            own.sum += w;
        }
    }
    if (names[32] != nullptr && strcmp(names[32], "space") == 0 && simple->hasOwnWidth(32))
        own.blank = simple->getWidth(32);
    return own;
}

// Whether the letters of a simple font are all of one width: none or one letter says nothing.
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

// The family of the built-in table whose widths set the letters of a simple font closest to
// its own widths, of the family's kind; null where none sets them within the limits above.
const char* standInOfItsWidths(const OwnLetters& own, const char* familyClass, bool bold,
                               bool italic) {
    if ((int)own.letters.size() < kStandInLettersMin)
        return nullptr;
    const std::string& letters = own.letters;
    double ownBlank = own.blank;
    int style = (bold ? 1 : 0) + (italic ? 2 : 0);
    const char* standard = JXPDFFontUtilities::StandardFamilyForClass(familyClass);
    const char* best = nullptr;
    double bestRatio = kStandInWidthRatioMax;
    for (int i = 0; i < kJXStandInFaceCount; i++) {
        const JXStandInFace& face = kJXStandInFaces[i];
        if (strcmp(face.familyClass, familyClass) != 0)
            continue;
        const short* widths = face.widths[style];
        double theirs = 0;
        for (char c : letters)
            theirs += widths[c - kJXStandInFirstCode] / 1000.0;
        if (!(theirs > 0))
            continue;
        double ratio = std::max(own.sum, theirs) / std::min(own.sum, theirs);
        double theirBlank = widths[' ' - kJXStandInFirstCode] / 1000.0;
        if (ratio > kStandInWidthRatioMax ||
            (ownBlank > 0 && std::max(ownBlank, theirBlank) >
                                 kStandInBlankRatioMax * std::min(ownBlank, theirBlank)))
            continue;
        if (standard != nullptr && strcmp(face.family, standard) == 0 &&
            ratio <= kStandardFamilyRatioMax)
            return face.family;
        if (ratio <= bestRatio) {
            best = face.family;
            bestRatio = ratio;
        }
    }
    return best;
}

} // namespace

JXWrittenFace JXWrittenFaces::forFont(GfxFont* font) {
    GString* pdfNameText = font->getName();
    GString* replacementText = font->getNameReplace();
    const char* pdfName = pdfNameText ? pdfNameText->getCString() : "";
    const char* replacement = replacementText ? replacementText->getCString() : "";
    // The replacement is the scanner's answer, which depends on the installed fonts: it names
    // the font only where the PDF gives no name.
    const char* name = pdfName[0] ? pdfName : replacement[0] ? replacement : "Arial";
    int flags = font->getOwnFlags();
    JXWrittenFace written;
    OwnedString nameText(pdfName);
    written.boldName = pdfName[0] && JXPDFFontUtilities::isBoldFontName(nameText.get());
    written.italicName = pdfName[0] && JXPDFFontUtilities::isItalicFontName(nameText.get());
    // The fixed-pitch flag holds where the font's own letters do not contradict it.
    OwnLetters own = ownLetters(font);
    bool fixedFlag = (flags & fontFixedWidth) != 0 && !lettersVary(own);
    // Runs name a family readers have or substitute well, not the PDF's internal name: an
    // unknown name makes them fall back to a default font of other widths.
    written.family =
        JXPDFFontUtilities::OutputFontFamily(name, (flags & fontSerif) != 0, fixedFlag);
    written.standIn = written.family;
    std::string key = compactLower(name);
    written.knownEastAsianFamily = knownEastAsianFamily(key);
    // A twin is written as it is; so are a symbol font, an East Asian one and a Type 3 font,
    // whose glyphs are the document's own drawings.
    if (written.family.twin || font->getType() == fontType3 || isSymbolFont(font, written.family) ||
        isEastAsian(font, name, key))
        return written;
    // A monospaced face keeps its columns in the monospaced family every reader has.
    if (isFixedPitch(fixedFlag, written.family, key, own)) {
        written.standIn = JXPDFFontUtilities::OutputFontFamily("Courier New", false, true);
        return written;
    }
    // A face no reader is sure to have is set by a reader who lacks it in a default face of
    // other widths, and its text reflows: a family of its kind that sets its letters about as
    // wide stands in for it, wherever the document is opened. A face far from every such
    // family keeps its name.
    bool bold = (flags & fontBold) != 0 || written.boldName;
    bool italic = (flags & fontItalic) != 0 || written.italicName;
    // A name the keywords take for a monospaced one ("Source Sans") with proportional widths
    // is of the kind its flags say.
    const char* kind = written.family.familyClass;
    if (strcmp(kind, "modern") == 0)
        kind = (flags & fontSerif) != 0 ? "roman" : "swiss";
    if (const char* standIn = standInOfItsWidths(own, kind, bold, italic))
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
