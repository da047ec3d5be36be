// The family the output documents name for a PDF font. A PDF names its fonts by their
// PostScript names (ArialMT, TimesNewRomanPS-BoldMT), often with a subset prefix, or by the
// names of free clones (NimbusRomNo9L-Regu) and TeX fonts (CMR10) that the readers of a
// document rarely have; a reader that does not know the name falls back to its default font,
// whose different widths reflow the document.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXPlatformFaces.h"
#include "foundation/JXString.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Class { kRoman, kSwiss, kModern, kScript, kDecorative };

struct Known {
    const char* prefix; // compact lower-case name: letters and digits only
    const char* family;
    Class familyClass;
    bool twin = true; // see JXOutputFontFamily::twin
};

constexpr bool kOwnFace = false;

// First match wins: the longer prefixes of a family come before the shorter ones.
const Known kKnown[] = {
    // The standard fonts and their PostScript names.
    {"arialnarrow", "Arial Narrow", kSwiss},
    {"arialblack", "Arial Black", kSwiss},
    {"arialunicode", "Arial Unicode MS", kSwiss},
    {"arial", "Arial", kSwiss},
    {"helveticanarrow", "Arial Narrow", kSwiss},
    {"helvetica", "Arial", kSwiss},
    {"timesnewroman", "Times New Roman", kRoman},
    {"times", "Times New Roman", kRoman},
    {"couriernew", "Courier New", kModern},
    {"courier", "Courier New", kModern},
    // Free clones of the standard fonts (URW, Liberation, Croscore, TeX Gyre).
    {"nimbussansnarrow", "Arial Narrow", kSwiss},
    {"nimbussanlcond", "Arial Narrow", kSwiss},
    {"nimbussan", "Arial", kSwiss},
    {"nimbusrom", "Times New Roman", kRoman},
    {"nimbusmon", "Courier New", kModern},
    {"liberationsansnarrow", "Arial Narrow", kSwiss},
    {"liberationsans", "Arial", kSwiss},
    {"liberationserif", "Times New Roman", kRoman},
    {"liberationmono", "Courier New", kModern},
    {"arimo", "Arial", kSwiss},
    {"tinos", "Times New Roman", kRoman},
    {"cousine", "Courier New", kModern},
    {"albany", "Arial", kSwiss},
    {"thorndale", "Times New Roman", kRoman},
    {"cumberland", "Courier New", kModern},
    {"carlito", "Calibri", kSwiss},
    {"caladea", "Cambria", kRoman},
    {"gelasio", "Georgia", kRoman},
    {"standardsymbols", "Symbol", kDecorative},
    {"texgyreheros", "Arial", kSwiss},
    {"texgyretermes", "Times New Roman", kRoman},
    {"texgyrecursor", "Courier New", kModern},
    {"texgyrepagella", "Palatino Linotype", kRoman},
    {"texgyrebonum", "Bookman Old Style", kRoman},
    {"texgyreschola", "Century Schoolbook", kRoman},
    {"texgyreadventor", "Century Gothic", kSwiss, kOwnFace},
    {"urwpalladio", "Palatino Linotype", kRoman},
    {"palatinolinotype", "Palatino Linotype", kRoman},
    {"palatino", "Palatino Linotype", kRoman},
    {"palladio", "Palatino Linotype", kRoman},
    {"p052", "Palatino Linotype", kRoman},
    // Monotype's Palatino, of the same widths.
    {"bookantiqua", "Palatino Linotype", kRoman},
    {"urwbookman", "Bookman Old Style", kRoman},
    {"bookmanoldstyle", "Bookman Old Style", kRoman},
    {"bookman", "Bookman Old Style", kRoman},
    // Century Gothic has Avant Garde's widths, but no Fontconfig rule makes it so.
    {"urwgothic", "Century Gothic", kSwiss, kOwnFace},
    {"avantgarde", "Century Gothic", kSwiss, kOwnFace},
    {"itcavantgarde", "Century Gothic", kSwiss, kOwnFace},
    {"centuryschl", "Century Schoolbook", kRoman},
    {"centurysch", "Century Schoolbook", kRoman},
    {"newcenturyschlbk", "Century Schoolbook", kRoman},
    {"c059", "Century Schoolbook", kRoman},
    {"urwchancery", "Monotype Corsiva", kScript},
    {"zapfchancery", "Monotype Corsiva", kScript},
    // TeX: Computer Modern, Latin Modern, the EC and CM-Super fonts. Sans and typewriter
    // before the roman prefixes they share letters with.
    {"cmss", "Arial", kSwiss},
    {"lmsans", "Arial", kSwiss},
    {"ecss", "Arial", kSwiss},
    {"sfss", "Arial", kSwiss},
    {"cmunss", "Arial", kSwiss},
    {"cmusans", "Arial", kSwiss},
    {"cmubright", "Arial", kSwiss},
    {"cmtt", "Courier New", kModern},
    {"cmitt", "Courier New", kModern},
    {"cmsltt", "Courier New", kModern},
    {"cmtex", "Courier New", kModern},
    {"lmmono", "Courier New", kModern},
    {"ectt", "Courier New", kModern},
    {"sftt", "Courier New", kModern},
    {"cmuntt", "Courier New", kModern},
    {"cmutypewriter", "Courier New", kModern},
    {"cmmi", "Cambria Math", kRoman},
    {"cmsy", "Cambria Math", kRoman},
    {"cmex", "Cambria Math", kRoman},
    {"cmbsy", "Cambria Math", kRoman},
    {"msam", "Cambria Math", kRoman},
    {"msbm", "Cambria Math", kRoman},
    {"lmmath", "Cambria Math", kRoman},
    {"cambriamath", "Cambria Math", kRoman},
    {"cmr", "Times New Roman", kRoman},
    {"cmbx", "Times New Roman", kRoman},
    {"cmb", "Times New Roman", kRoman},
    {"cmti", "Times New Roman", kRoman},
    {"cmsl", "Times New Roman", kRoman},
    {"cmcsc", "Times New Roman", kRoman},
    {"cmu", "Times New Roman", kRoman},
    {"cmdunh", "Times New Roman", kRoman},
    {"cmfib", "Times New Roman", kRoman},
    {"lmroman", "Times New Roman", kRoman},
    {"ecrm", "Times New Roman", kRoman},
    {"ecbx", "Times New Roman", kRoman},
    {"ecti", "Times New Roman", kRoman},
    {"ecsl", "Times New Roman", kRoman},
    {"eccc", "Times New Roman", kRoman},
    {"sfrm", "Times New Roman", kRoman},
    {"sfbx", "Times New Roman", kRoman},
    {"sfti", "Times New Roman", kRoman},
    {"sfsl", "Times New Roman", kRoman},
    // Calibri, Cambria and Georgia have twins both kinds of reader know (Carlito, Caladea,
    // Gelasio). Calibri Light, a face of its own, comes before its twin's prefix; Lucida
    // Typewriter is Lucida Sans Typewriter. The other faces of Word's platforms are listed
    // with those platforms' faces.
    {"calibrilight", "Calibri Light", kSwiss, kOwnFace},
    {"calibri", "Calibri", kSwiss},
    {"cambria", "Cambria", kRoman},
    {"georgia", "Georgia", kRoman},
    {"lucidatypewriter", "Lucida Sans Typewriter", kModern, kOwnFace},
    // Free faces that keep their name.
    {"dejavusansmono", "DejaVu Sans Mono", kModern, kOwnFace},
    {"dejavusans", "DejaVu Sans", kSwiss, kOwnFace},
    {"dejavuserif", "DejaVu Serif", kRoman, kOwnFace},
};

const char* const kClassNames[] = {"roman", "swiss", "modern", "script", "decorative"};

// Symbol and pi fonts the keyword test misses (compact lower-case parts of the name).
const char* const kSymbolFamilies[] = {"mtextra",        "pifont",        "universalpi",
                                       "mathematicalpi", "euclidsymbol",  "euclidextra",
                                       "fontawesome",    "materialicons", "msreferencespecialty"};
// Well-known designs the names' keywords do not class, so that a font whose flags leave out
// its serifs is not stood in for by a face of the other kind.
const char* const kSerifDesigns[] = {
    "garamond",     "caslon",   "baskerville",  "bodoni",   "didot",   "goudy",
    "sabon",        "janson",   "plantin",      "utopia",   "charter", "cheltenham",
    "clarendon",    "rockwell", "lucidabright", "palatino", "georgia", "century",
    "antiqua",      "perpetua", "galliard",     "electra",  "stempel", "warnock",
    "merriweather", "crimson",  "literata",     "egyptian", "slab",    "mercury"};
const char* const kSansDesigns[] = {
    "arial",   "verdana",  "tahoma",     "segoe",          "frutiger",  "univers",
    "futura",  "gillsans", "myriad",     "franklingothic", "roboto",    "opensans",
    "calibri", "candara",  "corbel",     "avenir",         "helvetica", "trebuchet",
    "dinpro",  "ubuntu",   "montserrat", "raleway",        "gotham"};

template <size_t N> bool holdsAny(const std::string& key, const char* const (&parts)[N]) {
    for (const char* part : parts) {
        if (key.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The parts style words are made of, lower case: a word made of them alone (Bold,
// BoldOblique, DemiLight, SemiBold, ReguItal) names a style, not a family.
const char* const kStyleParts[] = {"regular", "regu",    "roman",  "book",     "normal", "plain",
                                   "medium",  "medi",    "italic", "ital",     "it",     "oblique",
                                   "obl",     "slanted", "slant",  "inclined", "upright"};
// Weights, which a degree may come before.
const char* const kWeightParts[] = {"bold", "bd",       "light", "lt",
                                    "thin", "hairline", "heavy", "black"};
// Degrees name a style only before a weight (ExtraBold, Semi Light): alone they are words of
// a family's own (MT Extra, Euclid Extra, Opus Special Extra).
const char* const kDegreeParts[] = {"extra", "ultra", "semi", "demi"};

bool partAt(const std::string& word, size_t at, const char* part) {
    return word.compare(at, strlen(part), part) == 0;
}

bool madeOfStyleParts(const std::string& word, size_t from = 0);

// Whether a weight starts at the position and style parts alone follow it.
bool weightAt(const std::string& word, size_t at) {
    for (const char* weight : kWeightParts) {
        if (partAt(word, at, weight) && madeOfStyleParts(word, at + strlen(weight)))
            return true;
    }
    return false;
}

// Whether the lower-case word is made of style parts alone.
bool madeOfStyleParts(const std::string& word, size_t from) {
    if (from == word.size())
        return from > 0;
    for (const char* part : kStyleParts) {
        if (partAt(word, from, part) && madeOfStyleParts(word, from + strlen(part)))
            return true;
    }
    if (weightAt(word, from))
        return true;
    for (const char* degree : kDegreeParts) {
        if (partAt(word, from, degree) && weightAt(word, from + strlen(degree)))
            return true;
    }
    return false;
}

bool isDegree(const std::string& word) {
    for (const char* degree : kDegreeParts) {
        if (word == degree)
            return true;
    }
    return false;
}

std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        c = (char)std::tolower((unsigned char)c);
    return out;
}

// A weight code of Japanese faces (W3, W6).
bool isWeightCode(const std::string& word) {
    return word.size() >= 2 && word.size() <= 3 && (word[0] == 'W' || word[0] == 'w') &&
           std::all_of(word.begin() + 1, word.end(),
                       [](char c) { return std::isdigit((unsigned char)c); });
}

std::string compactLower(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c)) {
            out += (char)std::tolower(c);
        }
    }
    return out;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

bool holds(bool (*test)(JXString*), const std::string& name) {
    JXString* s = new JXString(-1L, name.c_str());
    bool found = test(s);
    s->release();
    return found;
}

// "ABCDEF+Name" names a subset of Name.
std::string withoutSubsetTag(const char* name) {
    if (strlen(name) >= 7 && name[6] == '+') {
        bool tag = true;
        for (int i = 0; i < 6; i++) {
            tag = tag && name[i] >= 'A' && name[i] <= 'Z';
        }
        if (tag) {
            return name + 7;
        }
    }
    return name;
}

// The family part of a name the tables do not know: what follows '-', ',' or '~' (the
// PostScript style part, a TrueType style, a maker's suffix) goes, as do words of style, weight
// codes, an encoding's "Identity-H" and a style glued to the family's last word (AlMohanadBold).
// A family's own words and numbers stay (Bookshelf Symbol 7, Wingdings 3).
std::string familyPart(const std::string& name) {
    std::string s = name;
    size_t cut = s.find_first_of("-,~");
    if (cut != std::string::npos && cut > 0)
        s.resize(cut);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos)
            end = s.size();
        if (end > at)
            words.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < words.size(); i++) {
        const std::string& w = words[i];
        std::string low = lowered(w);
        if (madeOfStyleParts(low) || isWeightCode(w))
            continue;
        // A degree apart from its weight (Extra Light).
        if (isDegree(low) && i + 1 < words.size() && madeOfStyleParts(low + lowered(words[i + 1])))
            continue;
        if (low == "identity") {
            if (i + 1 < words.size() && (words[i + 1] == "H" || words[i + 1] == "V"))
                i++;
            continue;
        }
        kept.push_back(w);
    }
    if (kept.empty())
        return name;
    // A style glued to the last word in capitals, the whole of it (ExtraBoldItalic): its family
    // keeps three letters at least.
    std::string& last = kept.back();
    for (size_t i = 3; i < last.size(); i++) {
        if (std::isupper((unsigned char)last[i]) && std::islower((unsigned char)last[i - 1]) &&
            madeOfStyleParts(lowered(last.substr(i)))) {
            last.resize(i);
            break;
        }
    }
    std::string out;
    for (const std::string& w : kept)
        out += (out.empty() ? "" : " ") + w;
    // The PostScript suffixes of Monotype's names (ArialMT, TimesNewRomanPSMT), glued to the
    // family: a word MT is the family's own (Bell MT, MT Extra).
    for (const char* suffix : {"PSMT", "MT"}) {
        size_t n = strlen(suffix);
        if (out.size() > n + 2 && out.compare(out.size() - n, n, suffix) == 0 &&
            std::islower((unsigned char)out[out.size() - n - 1])) {
            out.resize(out.size() - n);
            break;
        }
    }
    return out;
}

} // namespace

JXOutputFontFamily JXPDFFontUtilities::OutputFontFamily(const char* pdfName, bool serif,
                                                        bool fixedPitch) {
    JXOutputFontFamily out;
    std::string name = withoutSubsetTag(pdfName != nullptr ? pdfName : "");
    std::string key = compactLower(name);
    for (const Known& k : kKnown) {
        if (startsWith(key, k.prefix)) {
            out.name = k.family;
            out.familyClass = kClassNames[k.familyClass];
            out.fixedPitch = k.familyClass == kModern;
            out.listed = true;
            out.twin = k.twin;
            out.platform = k.twin || JXIsPlatformFamily(out.name);
            return out;
        }
    }
    if (const JXPlatformFace* face = JXFindPlatformFace(name)) {
        out.name = face->family;
        out.familyClass = face->familyClass;
        out.fixedPitch = strcmp(face->familyClass, "modern") == 0;
        out.listed = true;
        out.platform = true;
        return out;
    }
    out.name = familyPart(name);
    if (out.name.empty()) {
        out.name = "Arial";
        out.familyClass = "swiss";
        return out;
    }
    // Symbol and dingbat fonts keep their name: their text may be in the font's own codes.
    if (holds(isSymbolFontName, name) || holdsAny(key, kSymbolFamilies)) {
        out.familyClass = "decorative";
        return out;
    }
    fixedPitch = fixedPitch || holds(isFixedWidthFontName, name);
    bool serifDesign = holdsAny(key, kSerifDesigns);
    bool sans = holds(isSansSerifFontName, name) || (holdsAny(key, kSansDesigns) && !serifDesign);
    serif = !sans && (serif || holds(isSerifFontName, name) || serifDesign);
    out.fixedPitch = fixedPitch;
    out.familyClass = fixedPitch ? "modern" : serif ? "roman" : "swiss";
    // The free clones that are not listed look like the standard font of their kind.
    if (startsWith(key, "nimbus") || startsWith(key, "urw")) {
        out.name = fixedPitch ? "Courier New" : serif ? "Times New Roman" : "Arial";
        out.listed = true;
    }
    return out;
}

const char* JXPDFFontUtilities::GenericFamilyForClass(const char* familyClass) {
    if (familyClass == nullptr) {
        return "sans-serif";
    }
    if (strcmp(familyClass, "roman") == 0) {
        return "serif";
    }
    if (strcmp(familyClass, "modern") == 0) {
        return "monospace";
    }
    if (strcmp(familyClass, "script") == 0) {
        return "cursive";
    }
    if (strcmp(familyClass, "decorative") == 0) {
        return nullptr;
    }
    return "sans-serif";
}

const char* JXPDFFontUtilities::StandardFamilyForClass(const char* familyClass) {
    if (familyClass == nullptr) {
        return nullptr;
    }
    if (strcmp(familyClass, "roman") == 0) {
        return "Times New Roman";
    }
    if (strcmp(familyClass, "swiss") == 0) {
        return "Arial";
    }
    if (strcmp(familyClass, "modern") == 0) {
        return "Courier New";
    }
    return nullptr;
}
