// Font-name analysis: keyword tests, the replacement decision and the localized CJK names.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXArray.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXString.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

template <size_t N> bool holdsKeyword(JXString* name, const char* const (&keywords)[N]) {
    if (name == nullptr || name->byteLength <= 0) {
        return false;
    }
    JXString* lower = name->lowercaseString();
    if (lower == nullptr || lower->buffer == nullptr) {
        return false;
    }
    for (const char* k : keywords) {
        if (strstr(lower->buffer, k) != nullptr) {
            return true;
        }
    }
    return false;
}

// Medium weights count as bold here. Order does not matter, since one hit is enough, and a short
// entry covers the longer ones containing it: "medi" already matches "medium".
const char* const kBold[] = {"bold",
                             "-bd",
                             "-md",
                             "-medi",
                             "medi",
                             "cmbx",
                             "-med",
                             ".b",
                             "medium",
                             "w7",
                             "w8",
                             "w9",
                             "w10",
                             "w12",
                             "heavy",
                             "black",
                             "_rz",
                             "_rzi",
                             "_rb",
                             "_rbo",
                             "_mb",
                             "_mbo",
                             "linbiolinumtb",
                             "linliolinumtb",
                             "linlibertinetb",
                             "cmbx10",
                             "cmssbx10",
                             "blk",
                             "-blk"};
// Picks Arial Black in the replacement decision, once fixed width and serif are ruled out. Besides
// heavy weights it lists wide and decorative display faces.
const char* const kBoldExtra[] = {
    "extrabold",        "extra-bold", "w8",         "w9",      "w10",     "w12",      "wide",
    "impact",           "istanbul",   "bermuda",    "stencil", "ravie",   "playbill", "broadway",
    "haettenschweiler", "jokerman",   "germany",    "forte",   "magneto", "caiyu",    "pingfang",
    "elephant",         "heavy",      "propaganda", "粗"};
// "_rbo" and "_mbo" stand in the bold list too, so a name holding either one reports both bold and
// italic.
const char* const kItalic[] = {"italic",
                               ".i",
                               "blackadderitc",
                               "ital",
                               "cmti",
                               "oblique",
                               "-lightit",
                               "-mediumit",
                               "-blackit",
                               "-blackobl",
                               "-heavyit",
                               "-boldit",
                               "-boldobl",
                               "-ltobl",
                               "-bdit",
                               "-blkit",
                               "_ri",
                               "_rbo",
                               "_mo",
                               "_mbo",
                               "reguital",
                               "linbiolinumti",
                               "linlibertineti",
                               "-hvit",
                               "斜"};
// The replacement decision reads this list only to withdraw a serif flag that is already set.
// "hei" matches SimHei as well as Microsoft YaHei.
const char* const kSansSerif[] = {"helvetica", "tahoma", "verdana", "hei", "sans"};
const char* const kSerif[] = {
    "roman",    "serif", "times",       "cmtt",  "ectt",        "lmtt",   "cmmi", "cmti",
    "literata", "cmbx",  "cmcsc",       "cmr",   "ecr",         "lmr",    "cmsy", "nimbusrom",
    "advt",     "advp",  "urwpalladio", "bembo", "linbiolinum", "minion", "song", "linlibertine"};
const char* const kFixedWidth[] = {"mono",     "monl",      "monospaced", "courier",   "consolas",
                                   "monaco",   "source",    "code",       "hack",      "typewriter",
                                   "terminal", "anonymous", "lagiraffa",  "nicolatte", "varino",
                                   "unifont",  "sazanami",  "looper",     "typeface"};
const char* const kAllCap[] = {"cap", "capitals", "cmcsc"};
// "playbill" and "haettenschweiler" are also in the extra-bold list, which the replacement
// decision tests first, so those names never reach Arial Narrow.
const char* const kNarrow[] = {"narrow",   "nrw",  "condensed",        "compressed",
                               "cond",     "miso", "niagara",          "palace",
                               "playbill", "onyx", "haettenschweiler", "窄"};
const char* const kLight[] = {"light", "ltstd", "lt", "thn", "neue", "impact", "细"};
const char* const kSymbol[] = {"symbol",   "wingdings", "webdings", "monotype sorts",
                               "mt extra", "dingbats",  "marlett"};
// "mt extra" is in the symbol list too; the replacement decision treats both kinds alike, so the
// overlap changes nothing there.
const char* const kMath[] = {"cambria math", "latin modern math", "stix",    "xitx math",
                             "mt extra",     "asana math",        "chemtype"};

// ---- localized names ----

constexpr int kRows = 4;
// Cells a row leaves out are null and end its scan. The longest row has seven names; a row of
// eight would still be read correctly, as the scan also stops at this width.
constexpr int kRowWidth = 8;
typedef const char* CandidateTable[kRows][kRowWidth];

// The row number ties this table to the candidate tables: row 0 answers for Courier, 1 for
// Consolas, 2 for Arial and 3 for Times. Reordering rows in one table means reordering them in all
// of them. The Arial row fills its five cells and has no closing null, so the loop over it ends at
// the array's end.
const char* const kGenericFontNames[kRows][5] = {
    {"Courier", "Courier New"},
    {"Consolas"},
    {"Arial", "Arial Unicode", "Arial Unicode MS", "Arial Narrow", "Arial Black"},
    {"Times", "Times Roman", "Times New Roman"},
};

// Candidates stand in order of preference. Without an installation check only the first column is
// used, so Arial becomes Microsoft YaHei and Times New Roman becomes FangSong.
const CandidateTable kChineseSimplified = {
    {"SimSun", "FZSongK-GBK", "Source Han Mono"},
    {"SimHei", "Sarasa Mono SC", "Noto Sans Mono CJK"},
    {"Microsoft YaHei", "DengXian", "PingFang SC", "Source Han Sans SC"},
    {"FangSong", "FangSong_GB2312", "STSong", "STFangsong", "FZShuSong-Z01", "KaiTi",
     "KaiTi_GB2312"},
};
const CandidateTable kChineseTraditional = {
    {"MingLiU Fixed-Width", "Source Han Mono"},
    {"Sarasa Mono TC", "Noto Sans Mono CJK"},
    {"Microsoft JhengHei", "PingFang TC", "Source Han Sans TC"},
    {"DFKai-SB", "MingLiU", "PMingLiU", "Kaiu", "Source Han Serif TC", "MingLiU_HKSCS"},
};
const CandidateTable kKorean = {
    {"BatangChe", "GungsuhChe"},
    {"Nanum Gothic Coding", "D2Coding"},
    {"Malgun Gothic", "Noto Sans CJK", "Apple SD Gothic Neo"},
    {"Batang", "Nanum Myeongjo", "Gungsuh"},
};
const CandidateTable kJapanese = {
    {"IPA Mincho", "MS Mincho Monospace"},
    {"Noto Sans Mono CJK", "Source Han Code JP"},
    {"Yu Gothic", "Hiragino Sans", "Noto Sans CJK"},
    {"MS Mincho", "Hiragino Mincho", "Noto Serif CJK"},
};

// Picks one candidate per row and stores it under each generic name of that row, so Courier and
// Courier New share an answer. With the check on, a row with no installed candidate adds no keys,
// and the dictionary may even come out empty; the look-up has to cope with both.
JXDictionary* CreateLocalizedFontNameDict(const CandidateTable& table, bool checkInstalled) {
    JXDictionary* dict = new JXDictionary();
    for (int row = 0; row < kRows; ++row) {
        const char* chosen = nullptr;
        for (int i = 0; i < kRowWidth && table[row][i] != nullptr; ++i) {
            if (!checkInstalled) {
                chosen = table[row][i];
                break;
            }
            JXString* candidate = new JXString(-1, table[row][i]);
            // The loose match is used, so a candidate also counts as installed when a listed font
            // only resembles it. What gets stored is the name from the table, not the full name
            // that was found.
            bool installed =
                JXPDFFontUtilities::SystemFont_FindFullNameForFontName(candidate, false) != nullptr;
            candidate->release();
            if (installed) {
                chosen = table[row][i];
                break;
            }
        }
        if (chosen == nullptr) {
            continue;
        }
        for (const char* generic : kGenericFontNames[row]) {
            if (generic == nullptr) {
                break;
            }
            // Each key gets a string of its own, and the reference made here is given up once the
            // dictionary has it.
            JXString* value = new JXString(-1, chosen);
            dict->setObjectForKey(value, generic);
            value->release();
        }
    }
    return dict;
}

// Pairs a dictionary with its own once flag, so building one language neither builds the others
// nor fixes their installation check.
struct LocalizedDict {
    std::once_flag once;
    JXDictionary* dict = nullptr;
};

// Tries the exact generic name, then the dictionary's first value, then the fallback, so the
// result is not null even for a null or unknown name. The string belongs to the dictionary or is
// the shared fallback; no reference is added for the caller.
JXString* lookupLocalized(LocalizedDict& entry, const CandidateTable& table, JXString* name,
                          bool checkInstalled) {
    // Built once with the flag of the first call; kept for the life of the process.
    std::call_once(entry.once,
                   [&] { entry.dict = CreateLocalizedFontNameDict(table, checkInstalled); });
    // One string serves all four languages, as this function is shared by them. It is the answer
    // when no candidate of a language was installed at the time its dictionary was built.
    static JXString* const fallback = new JXString(-1, "Microsoft JhengHei");
    JXDictionary* dict = entry.dict;
    if (dict == nullptr || dict->count <= 0) {
        return fallback;
    }
    if (name != nullptr && name->buffer != nullptr) {
        if (JXString* found = dynamic_cast<JXString*>(dict->objectForKey(name->buffer))) {
            return found;
        }
    }
    JXString* first = dynamic_cast<JXString*>(dict->value(0));
    return first ? first : fallback;
}

LocalizedDict localizedFontNameDict_Chinese;
LocalizedDict localizedFontNameDict_Tradi;
LocalizedDict localizedFontNameDict_Korean;
LocalizedDict localizedFontNameDict_Japanese;

// True for bytes from 0xC0 up, which excludes ASCII and the continuation bytes 0x80 to 0xBF. The
// parameter must be unsigned, or such bytes would compare as negative where char is signed.
bool isMultiByteLead(unsigned char c) {
    return c >= 0xC0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

bool JXPDFFontUtilities::isBoldFontName(JXString* n) {
    return holdsKeyword(n, kBold);
}
bool JXPDFFontUtilities::isBoldExtraFontName(JXString* n) {
    return holdsKeyword(n, kBoldExtra);
}
bool JXPDFFontUtilities::isItalicFontName(JXString* n) {
    return holdsKeyword(n, kItalic);
}
bool JXPDFFontUtilities::isSansSerifFontName(JXString* n) {
    return holdsKeyword(n, kSansSerif);
}
bool JXPDFFontUtilities::isSerifFontName(JXString* n) {
    return holdsKeyword(n, kSerif);
}
bool JXPDFFontUtilities::isFixedWidthFontName(JXString* n) {
    return holdsKeyword(n, kFixedWidth);
}
bool JXPDFFontUtilities::isAllCapFontName(JXString* n) {
    return holdsKeyword(n, kAllCap);
}
bool JXPDFFontUtilities::isNarrowFontName(JXString* n) {
    return holdsKeyword(n, kNarrow);
}
bool JXPDFFontUtilities::isLightFontName(JXString* n) {
    return holdsKeyword(n, kLight);
}
bool JXPDFFontUtilities::isSymbolFontName(JXString* n) {
    return holdsKeyword(n, kSymbol);
}
bool JXPDFFontUtilities::isMathFontName(JXString* n) {
    return holdsKeyword(n, kMath);
}

// Goes from the closest answer to the crudest: the installed font, its family, a replacement by
// name, then a generic face chosen from the flags. The flags are read as well as written, so the
// caller must set them first; a null pointer stands for a flag that starts false. Later stages
// alone refine them: a hit on the font name or on a replacement by name leaves them untouched. The
// caller receives a string, or null for symbol and math fonts.
JXString* JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFont(
    JXString* fontName, JXString* fontFamilyName, bool* isBold, bool* isItalic, bool* isFixedWidth,
    bool* isSerif, bool* isAllCap, JXString* styleFontName, JXString* embeddedFontName,
    bool* replacedByStyle) {
    bool localBold = false, localItalic = false, localFixed = false, localSerif = false,
         localCap = false;
    // The references let the rest of the method work on the caller's flag or on a local one
    // without testing pointers again.
    bool& bold = isBold ? *isBold : localBold;
    bool& italic = isItalic ? *isItalic : localItalic;
    bool& fixedWidth = isFixedWidth ? *isFixedWidth : localFixed;
    bool& serif = isSerif ? *isSerif : localSerif;
    bool& allCap = isAllCap ? *isAllCap : localCap;
    // Only ever switches flags on: what the caller already knows to be bold, italic or all
    // capitals is not taken back by a style name that lacks the keyword.
    auto completeFromStyle = [&] {
        if (!allCap && isAllCapFontName(styleFontName)) {
            allCap = true;
        }
        if (!bold && styleFontName != nullptr && styleFontName->byteLength > 0 &&
            isBoldFontName(styleFontName)) {
            bold = true;
        }
        if (!italic && isItalicFontName(styleFontName)) {
            italic = true;
        }
    };

    if (JXString* found = SystemFont_FindFullNameForFontName(fontName, false)) {
        return new JXString(found);
    }
    // The family match may be a plain face, so the style is read from the style name to tell the
    // caller what the family name leaves out. Serif and fixed width are not updated here, since
    // they only steer the generic choice below.
    if (JXString* found = SystemFont_FindFullNameForFontName(fontFamilyName, false)) {
        completeFromStyle();
        return new JXString(found);
    }
    // The font's own name goes first and the embedded name last; the first non-empty replacement
    // wins and is handed to the caller as it is.
    for (JXString* name : {fontName, styleFontName, embeddedFontName}) {
        JXString* replacement = FontBookReplace_FindReplaceNameByFontName(name);
        if (replacement != nullptr && replacement->byteLength > 0) {
            return replacement;
        }
        // An empty replacement counts as no answer, but it is still an object and has to be
        // released before the next name is tried.
        if (replacement != nullptr) {
            replacement->release();
        }
    }

    completeFromStyle();
    // Serif is the one flag that can go either way. A set flag is cleared by a sans-serif style
    // name such as Helvetica, and an unset one is raised by a serif name such as Times-Roman.
    if (serif) {
        if (isSansSerifFontName(styleFontName)) {
            serif = false;
        }
    } else if (isSerifFontName(styleFontName)) {
        serif = true;
    }
    if (!fixedWidth && isFixedWidthFontName(styleFontName)) {
        fixedWidth = true;
    }
    if (isSymbolFontName(styleFontName) || isMathFontName(styleFontName)) {
        return nullptr; // a symbol or math font gets no replacement
    }
    // Set only when the face is chosen from the flags and the style name. Earlier returns leave it
    // alone, so the caller must initialise it to false.
    if (replacedByStyle != nullptr) {
        *replacedByStyle = true;
    }
    const char* chosen = "Arial";
    // The order settles names that fit several cases. If nothing matched earlier, the style name
    // Courier-Bold sets bold and fixed width: with serif false on entry the result is Consolas,
    // with serif true it is Courier New.
    if (fixedWidth && serif) {
        chosen = "Courier New";
    } else if (fixedWidth) {
        chosen = "Consolas";
    } else if (serif) {
        chosen = "Times New Roman";
    } else if (isBoldExtraFontName(styleFontName)) {
        JXString* black = new JXString(-1, "Arial Black");
        // Arial Black is taken only if it matches a listed font in full; otherwise plain Arial is
        // used, without trying Arial Narrow. The result points at a literal, so releasing the
        // probe string does not affect it.
        chosen = SystemFont_FindFullNameForFontName(black, true) ? "Arial Black" : "Arial";
        black->release();
    } else if (isNarrowFontName(styleFontName)) {
        JXString* narrow = new JXString(-1, "Arial Narrow");
        if (SystemFont_IsFontNameExist(narrow, true)) {
            chosen = "Arial Narrow";
        }
        narrow->release();
    }
    return new JXString(-1, chosen);
}

// If this language's first call passes false for the check, "Times Roman" gives FangSong, the
// first name in the Times row. Later calls with true still get that answer.
JXString* JXPDFFontUtilities::GetLocalizedFontNameDict_ChineseSimplified(JXString* name,
                                                                         bool checkInstalled) {
    return lookupLocalized(localizedFontNameDict_Chinese, kChineseSimplified, name, checkInstalled);
}

JXString* JXPDFFontUtilities::GetLocalizedFontNameDict_ChineseTraditional(JXString* name,
                                                                          bool checkInstalled) {
    return lookupLocalized(localizedFontNameDict_Tradi, kChineseTraditional, name, checkInstalled);
}

JXString* JXPDFFontUtilities::GetLocalizedFontNameDict_Korean(JXString* name, bool checkInstalled) {
    return lookupLocalized(localizedFontNameDict_Korean, kKorean, name, checkInstalled);
}

JXString* JXPDFFontUtilities::GetLocalizedFontNameDict_Japanese(JXString* name,
                                                                bool checkInstalled) {
    return lookupLocalized(localizedFontNameDict_Japanese, kJapanese, name, checkInstalled);
}

// Returns a new array, empty rather than null when there is no text. Normally the words are the
// runs between white space, but a name starting with a multi-byte character yields that single
// character and nothing else.
JXArray* JXPDFFontUtilities::ComponentsSeparatedByWords(JXString* name) {
    JXArray* words = new JXArray();
    if (name == nullptr || name->buffer == nullptr || name->byteLength <= 0) {
        return words;
    }
    const char* text = name->buffer;
    const long n = name->byteLength;
    if (isMultiByteLead(static_cast<unsigned char>(text[0]))) {
        long len = 1;
        // Takes in the continuation bytes, whose top two bits are 10. A first character stored as
        // E5 AE 8B gives a length of 3. The bound keeps a sequence cut short at the end from being
        // read past the text.
        while (len < n && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) {
            ++len;
        }
        JXString* first = new JXString(len, text);
        words->addObject(first);
        first->release();
        return words;
    }
    long i = 0;
    while (i < n) {
        while (i < n && isSpace(text[i])) {
            ++i;
        }
        long start = i;
        while (i < n && !isSpace(text[i])) {
            ++i;
        }
        // After trailing spaces both positions are at the end, and without this test an empty word
        // would be added. "Arial  Bold " gives exactly two words.
        if (i > start) {
            JXString* word = new JXString(i - start, text + start);
            words->addObject(word);
            word->release();
        }
    }
    return words;
}

namespace {

// Cuts up to and including the first plus sign, whatever stands before it: "ABCDEF+Arial-Bold"
// becomes "Arial-Bold". A name ending in its only plus sign becomes empty, which the caller has to
// handle.
void dropSubsetPrefix(std::string& t) {
    size_t plus = t.find('+');
    if (plus != std::string::npos) {
        t.erase(0, plus + 1);
    }
}

// Turns "Arial-Bold-12" into "Arial Bold". The numeric suffix must go first, because it is found
// by its dash and the last step turns dashes into spaces.
void cleanFontName(std::string& t) {
    size_t dash = t.rfind('-');
    // Nothing but digits may follow the last dash, which also holds when nothing follows it at
    // all, so a trailing dash is cut as well. Only one such suffix is removed.
    if (dash != std::string::npos &&
        t.find_first_not_of("0123456789", dash + 1) == std::string::npos) {
        t.erase(dash);
    }
    t.erase(std::remove(t.begin(), t.end(), '*'), t.end());
    std::replace(t.begin(), t.end(), '-', ' ');
}

std::string textOf(JXString* s) {
    return s && s->buffer ? std::string(s->buffer, static_cast<size_t>(s->byteLength))
                          : std::string();
}

} // namespace

// The descriptor's name, once cleaned, takes precedence over the font's own name for the result.
// Either output pointer may be null if the caller does not want that name.
JXString* JXPDFFontUtilities::FontName_Normalize(JXString* name, JXString* descriptorName,
                                                 JXString** prefixFreeName,
                                                 JXString** embeddedName) {
    std::string a = textOf(name);
    std::string e = textOf(descriptorName);
    bool hasPrefixFree = false;
    std::string p;
    if (!a.empty()) {
        dropSubsetPrefix(a);
        // Copied before the cleaning, so this output keeps its dashes and digits:
        // "ABCDEF+Arial-Bold" gives "Arial-Bold" here, while the normalised name is "Arial Bold".
        p = a;
        hasPrefixFree = true;
        cleanFontName(a);
    }
    // Judged on the descriptor's raw length, so a descriptor that cleans down to nothing still
    // yields an empty embedded name rather than null.
    bool hasEmbedded = descriptorName != nullptr && descriptorName->byteLength > 0;
    if (!e.empty()) {
        dropSubsetPrefix(e);
        cleanFontName(e);
        if (!hasPrefixFree) {
            p = a;
            hasPrefixFree = true;
        }
        // A descriptor that cleans down to nothing must not wipe out a usable font name.
        if (!e.empty()) {
            a = e;
        }
    }
    // A name that normalises to nothing would match everything: give it the name of none.
    if (a.empty()) {
        a = "Null";
    }
    if (prefixFreeName) {
        *prefixFreeName =
            hasPrefixFree ? _JXString(static_cast<long>(p.size()), p.c_str()) : nullptr;
    }
    if (embeddedName) {
        *embeddedName = hasEmbedded ? _JXString(static_cast<long>(e.size()), e.c_str()) : nullptr;
    }
    return _JXString(static_cast<long>(a.size()), a.c_str());
}

JXString* JXPDFFontUtilities::GetFirstWord(JXString* /*name*/) {
    return nullptr;
}
