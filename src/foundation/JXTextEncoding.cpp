#include "foundation/JXTextEncoding.h"

#include "foundation/internal/JXTextScripts.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_utf8.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <strings.h>
#include <uchardet/uchardet.h>
#include <utf8proc.h>
#include <vector>

namespace {

constexpr size_t kDetectBytes = 2048;

// Charset names outlive the detector that produced them: callers keep the returned pointer for
// the rest of the run, so each distinct name is kept once in a process-wide set (node storage
// never moves).
const char* internCharsetName(const char* name) {
    static std::mutex mutex;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    return names.insert(name).first->c_str();
}

// A byte that text in no charset holds: a control character but tab, the line and page breaks
// and escape (which ISO-2022 text uses); zero bytes are counted apart.
bool isControlByte(unsigned char c) {
    return c != 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' &&
           c != 0x1B;
}

// Windows-1252 at 0x80 to 0x9F, where Latin-1 has its C1 controls; 0 where it has nothing.
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// What a byte no character of the charset takes is read as: in UTF-8 text, the Windows-1252
// character (a Latin-1 letter from a legacy editor, as in "caf\xE9"), else U+FFFD.
uint32_t strayReading(unsigned char byte, bool utf8) {
    if (!utf8 || byte < 0x80) {
        return 0xFFFD;
    }
    if (byte >= 0xA0) {
        return byte;
    }
    return kWindows1252High[byte - 0x80] != 0 ? kWindows1252High[byte - 0x80] : 0xFFFD;
}

// The value of the unit at the byte offset, in the byte order given.
uint32_t unitAt(const unsigned char* b, size_t at, size_t unitBytes, bool bigEndian) {
    uint32_t v = 0;
    for (size_t k = 0; k < unitBytes; ++k) {
        v = (v << 8) | b[at + (bigEndian ? k : unitBytes - 1 - k)];
    }
    return v;
}

// The code points of the whole units of the sample in UTF-16 or UTF-32 of that byte order;
// false unless they decode as text: no U+0000, no control character but tab and the line and
// page breaks, no unpaired surrogate, nothing past U+10FFFF and no U+FFFE or U+FFFF. A unit cut
// by the sample's end and a high surrogate whose partner lies past it are let go.
bool decodesAsText(const unsigned char* b, size_t n, size_t unitBytes, bool bigEndian,
                   std::vector<uint32_t>* points = nullptr) {
    const size_t units = n / unitBytes;
    for (size_t i = 0; i < units; ++i) {
        uint32_t v = unitAt(b, i * unitBytes, unitBytes, bigEndian);
        if (unitBytes == 2 && v >= 0xD800 && v <= 0xDBFF) {
            if (i + 1 == units) {
                break;
            }
            uint32_t low = unitAt(b, ++i * unitBytes, unitBytes, bigEndian);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        }
        const bool control =
            (v < 0x20 && v != '\t' && v != '\n' && v != '\v' && v != '\f' && v != '\r') ||
            (v >= 0x7F && v < 0xA0);
        if (control || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) {
            return false;
        }
        if (points != nullptr) {
            points->push_back(v);
        }
    }
    return true;
}

// Whether the code points past Latin-1 are the letters of one script, with the marks, digits
// and signs of its block and the punctuation and signs every script uses: seven in eight of them
// of one script, the Han characters of Hangul text counting as its own. Bytes of another
// encoding paired up as units give letters of many scripts, signs, private or unassigned code
// points.
bool lettersOfOneScript(const std::vector<uint32_t>& points) {
    std::vector<std::pair<uint32_t, size_t>> scripts; // each script and its characters
    size_t total = 0;
    for (uint32_t p : points) {
        if (p < 0x100 || JXTextIsCommonMark(p)) {
            continue;
        }
        const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(p));
        if (category < UTF8PROC_CATEGORY_LU || category > UTF8PROC_CATEGORY_SO) {
            return false; // unassigned, private use, a format character or a separator
        }
        const uint32_t script = JXTextScriptOf(p);
        auto it = std::find_if(scripts.begin(), scripts.end(),
                               [script](const auto& s) { return s.first == script; });
        if (it == scripts.end()) {
            scripts.emplace_back(script, 0);
            it = scripts.end() - 1;
        }
        ++it->second;
        ++total;
    }
    size_t most = 0, hangul = 0, han = 0;
    for (const auto& s : scripts) {
        most = std::max(most, s.second);
        hangul += s.first == JXTextScriptOf(0xAC00) ? s.second : 0;
        han += s.first == JXTextScriptOf(0x4E00) ? s.second : 0;
    }
    if (hangul >= han) {
        most = std::max(most, hangul + han);
    }
    return most * 8 >= total * 7;
}

// Whether the ideographs and Hangul syllables among the code points are common ones: seven in
// eight of them in the character sets of everyday text (GB2312, Big5 or JIS X 0208 for
// ideographs, KS X 1001 for Hangul). Bytes of another encoding paired up as units give rare
// ones as often as not: a Hangul syllable a KOI8-R or Windows-1251 pair makes is one of
// KS X 1001's 2,350 a time in five.
bool commonIdeographs(const std::vector<uint32_t>& points) {
    // Hangul in the first, ideographs in the others.
    const char* kSets[] = {"EUC-KR", "GB2312", "BIG5", "EUC-JP"};
    iconv_t converters[4];
    for (size_t i = 0; i < 4; ++i) {
        converters[i] = iconv_open(kSets[i], "UTF-32LE");
    }
    auto encodes = [&](size_t set, uint32_t point) {
        iconv_t cd = converters[set];
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        unsigned char unit[4] = {static_cast<unsigned char>(point),
                                 static_cast<unsigned char>(point >> 8),
                                 static_cast<unsigned char>(point >> 16), 0};
        char out[8];
        char* in = reinterpret_cast<char*>(unit);
        size_t inLeft = sizeof(unit);
        char* put = out;
        size_t putLeft = sizeof(out);
        return iconv(cd, &in, &inLeft, &put, &putLeft) != static_cast<size_t>(-1);
    };
    size_t ideographs = 0, rare = 0;
    for (uint32_t p : points) {
        const bool hangul = p >= 0xAC00 && p <= 0xD7A3;
        const bool han = (p >= 0x3400 && p <= 0x9FFF) || (p >= 0xF900 && p <= 0xFAFF);
        if (hangul || han) {
            ++ideographs;
            rare += hangul ? !encodes(0, p) : !(encodes(1, p) || encodes(2, p) || encodes(3, p));
        }
    }
    for (iconv_t cd : converters) {
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(cd);
        }
    }
    return rare * 8 <= ideographs;
}

// Whether the sample reads as UTF-16 in that byte order: it decodes as text, and either all
// its units have a zero high byte (Latin text), or half or more (two at least, as one zero byte
// pairs with anything) and, where the bytes read as byte text (bytesAreText: Latin-1 records
// parted by zero bytes, whose units make ideographs), the others are common ideographs of one
// script; or, where the bytes do not read as byte text, the units past Latin-1 are letters of
// one script (CJK or Cyrillic text with a blank or two, or none), common ideographs where they
// are such, and no more than two in three of them two printable ASCII bytes: 8-bit text,
// mostly ASCII, pairs up as ideographs too.
bool readsAsUTF16(const unsigned char* b, size_t n, bool bigEndian, bool bytesAreText) {
    std::vector<uint32_t> points;
    if (n < 2 || !decodesAsText(b, n, 2, bigEndian, &points)) {
        return false;
    }
    const size_t units = n / 2;
    size_t zeroHigh = 0, asciiPairs = 0;
    auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
    for (size_t i = 0; i < units; ++i) {
        zeroHigh += b[2 * i + (bigEndian ? 0 : 1)] == 0;
        asciiPairs += printable(b[2 * i]) && printable(b[2 * i + 1]);
    }
    if (zeroHigh == units) {
        return true;
    }
    if (zeroHigh >= 2 && zeroHigh * 2 >= units) {
        return !bytesAreText || (lettersOfOneScript(points) && commonIdeographs(points));
    }
    return !bytesAreText && asciiPairs * 3 <= (units - zeroHigh) * 2 &&
           lettersOfOneScript(points) && commonIdeographs(points);
}

// Whether a character's first bytes end the sample: a character cut by its end.
bool cutAtTheEnd(const unsigned char* tail, size_t left) {
    if (left == 0 || left > 3 || tail[0] < 0xC2 || tail[0] > 0xF4 ||
        left >= static_cast<size_t>(utf8_look_for_table[tail[0]])) {
        return false;
    }
    for (size_t i = 1; i < left; ++i) {
        if ((tail[i] & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

size_t oddCharacters(const std::vector<uint32_t>& points);
std::vector<uint32_t> readingAsUTF8(const char* bytes, size_t n, bool mayBeCut,
                                    bool straysAsBlanks);

// Whether the bytes read as UTF-8: well-formed characters past ASCII, and no more bytes that
// start none (strays: a Latin-1 letter from a legacy editor pasted in, a byte cut from its
// character) than kStraysPerCharacter for each such character; each stray is kept and named
// when the text is converted. Text in a legacy charset is hardly ever well-formed UTF-8: the
// few pairs of its bytes that happen to form a character come with more bytes that form none.
// Counted in sentences of a few dozen characters, strays outnumber such pairs 1.4 times in a
// paragraph of GBK, 3 in Big5 and EUC-KR, 4 in Shift-JIS, 3 to 30 in Windows-1251, 25 and more
// in Central European, KOI8-R, Greek, Hebrew and Arabic, and 3 in Western text whose "ß“"
// pairs up; a line of GBK now and then has fewer (19 pairs, 7 strays). UTF-8 with Latin-1
// letters or quotes pasted in has fewer strays than characters but in a line or two ("café"
// and "\xFF": one of each), where the readings are weighed (legacyCharsetOf). The characters
// such pairs form
// belong to no language ("СѧҲ˵Ҫȥɽ" for GBK: Cyrillic, IPA and modifier letters side by side,
// signs beside letters), so beside strays, UTF-8 whose characters read oddly one time in
// kOddShare is no UTF-8. uchardet knows no four-byte character (emoji, supplementary
// ideographs, mathematical letters) and calls such text a legacy charset or nothing. With
// mayBeCut, a character cut by the end of the sample counts as whole. ASCII alone is left to
// uchardet, which names it.
bool readsAsUTF8(const char* bytes, size_t n, bool mayBeCut) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t characters = 0, strays = 0;
    for (size_t at = 0; at < n;) {
        const size_t whole = at + jx_utf8_well_formed_length(bytes + at, n - at);
        for (; at < whole; ++at) {
            characters += b[at] >= 0xC0;
        }
        if (at == n) {
            break;
        }
        if (mayBeCut && cutAtTheEnd(b + at, n - at)) {
            ++characters;
            break;
        }
        ++strays;
        ++at;
    }
    const size_t kStraysPerCharacter = 1;
    if (characters == 0 || strays > characters * kStraysPerCharacter) {
        return false;
    }
    const size_t kOddShare = 8;
    return strays == 0 ||
           oddCharacters(readingAsUTF8(bytes, n, mayBeCut, true)) * kOddShare <= characters;
}

// The single-byte Latin code pages uchardet may name for text in Windows-1252: for short
// text it often names another one ("Ærøskøbing" MAC-CENTRALEUROPE, "El niño" ISO-8859-10,
// "façade" IBM852). Western ones read the letters of Western Europe as Windows-1252 does, with
// a few of their own (œ in ISO-8859-15); regional ones, those of regions of their own (Central
// European, Turkish, Baltic), whose texts uchardet reads well even when short.
enum class LatinKind { western, other, regional };
struct LatinCodePage {
    const char* name;
    LatinKind kind;
};
const LatinCodePage kLatinCodePages[] = {
    {"ISO-8859-1", LatinKind::western},    {"ISO-8859-15", LatinKind::western},
    {"IBM437", LatinKind::western},        {"IBM850", LatinKind::western},
    {"IBM865", LatinKind::western},        {"MACINTOSH", LatinKind::western},
    {"ISO-8859-3", LatinKind::other},      {"ISO-8859-4", LatinKind::other},
    {"ISO-8859-10", LatinKind::other},     {"ISO-8859-13", LatinKind::other},
    {"ISO-8859-14", LatinKind::other},     {"ISO-8859-16", LatinKind::other},
    {"IBM852", LatinKind::other},          {"MAC-CENTRALEUROPE", LatinKind::other},
    {"WINDOWS-1258", LatinKind::other},    {"VISCII", LatinKind::other},
    {"ISO-8859-2", LatinKind::regional},   {"WINDOWS-1250", LatinKind::regional},
    {"ISO-8859-9", LatinKind::regional},   {"WINDOWS-1254", LatinKind::regional},
    {"WINDOWS-1257", LatinKind::regional},
};

// The code points of the bytes in the charset; false when it cannot read every byte (a
// character cut by the end of a sample that may be cut aside).
bool decodePoints(const char* bytes, size_t n, const char* charset, bool mayBeCut,
                  std::vector<uint32_t>* points) {
    points->clear();
    iconv_t cd = iconv_open("UTF-32LE", charset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    bool whole = true;
    std::vector<unsigned char> out(4096);
    while (inLeft > 0) {
        char* put = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size();
        const size_t rc = iconv(cd, &in, &inLeft, &put, &outLeft);
        const int error = errno;
        for (size_t at = 0; at + 4 <= out.size() - outLeft; at += 4) {
            const unsigned char* u = out.data() + at;
            points->push_back(uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 |
                              uint32_t(u[3]) << 24);
        }
        if (rc == static_cast<size_t>(-1) && error != E2BIG) {
            whole = error == EINVAL && mayBeCut;
            break;
        }
    }
    iconv_close(cd);
    return whole;
}

// The code points of single-byte text, one for each byte; empty when the code page cannot
// read every byte or is no single-byte one.
std::vector<uint32_t> decodeSingleByte(const char* bytes, size_t n, const char* charset) {
    std::vector<uint32_t> points;
    if (!decodePoints(bytes, n, charset, false, &points) || points.size() != n) {
        points.clear();
    }
    return points;
}

// How many characters past ASCII read oddly in text: a control, unassigned or replacement
// character; a symbol or a number sign such as "∆", "¹" or "¼" beside a letter; a sign that
// follows a word or stands before a blank (©, ®, ™, † and ‡) before a letter; a capital inside a
// word (right after a small letter, or between a letter and a small one: "ÃŒber"); a letter or
// mark beside a letter of another script (Armenian "Ը" in "Ըäîð"); and the signs no text uses
// (¤, ¦, ¬, and the spacing diacritics ¨, ¯ and ¸); "¿" or "¡" after a letter; a pilcrow
// beside one.
size_t oddCharacters(const std::vector<uint32_t>& points) {
    auto category = [&](size_t i) {
        return i < points.size() ? utf8proc_category(static_cast<utf8proc_int32_t>(points[i]))
                                 : UTF8PROC_CATEGORY_CN;
    };
    auto letter = [&](size_t i) {
        return category(i) >= UTF8PROC_CATEGORY_LU && category(i) <= UTF8PROC_CATEGORY_LO;
    };
    // CJK text runs Latin words into its ideographs and kana ("ID号"): those sit side by side.
    const uint32_t han = JXTextScriptOf(0x4E00), latin = JXTextScriptOf('a');
    auto otherScript = [&](size_t i, uint32_t script) {
        const uint32_t other = letter(i) ? JXTextScriptOf(points[i]) : script;
        return other != script &&
               !((other == han && script == latin) || (other == latin && script == han));
    };
    // Whether a "?" follows from at before the sentence ends (".", "!", another "¿", the end of
    // the paragraph or of the text); a question may run on to the next line.
    auto questionClosed = [&](size_t at) {
        bool lineBreak = false;
        for (; at < points.size(); ++at) {
            const uint32_t q = points[at];
            if (q == '?') {
                return true;
            }
            if (q == '.' || q == '!' || q == 0xBF || (q == '\n' && lineBreak)) {
                return false;
            }
            lineBreak = q == '\n' || (lineBreak && (q == '\r' || q == ' ' || q == '\t'));
        }
        return false;
    };
    size_t odd = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t p = points[i];
        if (p < 0x80) {
            continue;
        }
        const auto c = category(i);
        const bool afterLetter = i > 0 && letter(i - 1);
        // A combining mark is part of the letter it follows: a sign after it is after a letter
        // ("بوً¹" for the Croatian "Čćđš" read as Arabic).
        const bool afterMark = i > 0 && category(i - 1) >= UTF8PROC_CATEGORY_MN &&
                               category(i - 1) <= UTF8PROC_CATEGORY_ME;
        const bool sign = c >= UTF8PROC_CATEGORY_SM && c <= UTF8PROC_CATEGORY_SO;
        const bool wordMark = p == 0xA9 || p == 0xAE || p == 0x2020 || p == 0x2021 || p == 0x2122;
        // Such a sign glued to a word by another sign ("©»astný") is as odd.
        const bool oddSign =
            wordMark ? letter(i + 1) || (i + 1 < points.size() && points[i + 1] >= 0x80 &&
                                         !letter(i + 1) && letter(i + 2))
                     : (sign || c == UTF8PROC_CATEGORY_NO) &&
                           (afterLetter || afterMark || letter(i + 1));
        // Spanish opens a question or an exclamation with "¿" and "¡", never after a letter,
        // and closes a question it opens before a word with "?" in the same sentence (a Polish
        // "żona" read as "¿ona" has none); a pilcrow stands apart from words.
        const bool inverted = ((p == 0xBF || p == 0xA1) && afterLetter) ||
                              (p == 0xBF && letter(i + 1) && !questionClosed(i + 1));
        const bool pilcrow = p == 0xB6 && (afterLetter || letter(i + 1));
        const bool capitalInWord =
            c == UTF8PROC_CATEGORY_LU && afterLetter &&
            (category(i - 1) == UTF8PROC_CATEGORY_LL || category(i + 1) == UTF8PROC_CATEGORY_LL);
        const uint32_t script = JXTextScriptOf(p);
        const bool mark =
            c >= UTF8PROC_CATEGORY_MN && c <= UTF8PROC_CATEGORY_ME && !JXTextIsCommonMark(p);
        const bool mixed =
            (letter(i) && ((i > 0 && otherScript(i - 1, script)) || otherScript(i + 1, script))) ||
            (mark && i > 0 && otherScript(i - 1, script));
        // A combining mark (a Hebrew vowel point) follows a letter or another mark, never a
        // blank or a sign: "ÆØÅ" in Windows-1255 is two points around a gershayim.
        const bool strandedMark =
            mark && (i == 0 || (!letter(i - 1) && !(category(i - 1) >= UTF8PROC_CATEGORY_MN &&
                                                    category(i - 1) <= UTF8PROC_CATEGORY_ME)));
        if (c == UTF8PROC_CATEGORY_CN || c == UTF8PROC_CATEGORY_CC || p == 0xFFFD || p == 0xA4 ||
            p == 0xA6 || p == 0xA8 || p == 0xAC || p == 0xAF || p == 0xB8 || oddSign || inverted ||
            pilcrow || capitalInWord || mixed || strandedMark) {
            ++odd;
        }
    }
    return odd;
}

// The letters past ASCII of the languages written in the Latin code pages, small: a word's
// letters are one language's. Bytes read in the wrong Latin code page give words that mix
// letters of two ("Ćrř" for the Danish "Ærø": a Polish and a Czech letter).
const char32_t* const kLatinAlphabets[] = {
    U"àâæçéèêëîïôœùûüÿ",        // French
    U"áéíñóúü",                 // Spanish, Galician
    U"áâãàçéêíóôõúü",           // Portuguese
    U"àèéìíîòóùú",              // Italian
    U"àçèéíïòóúü",              // Catalan
    U"äöüß",                    // German
    U"áàâéèêëíîïóôöúûü",        // Dutch
    U"åæøéóôàü",                // Danish, Norwegian
    U"åäöéü",                   // Swedish, Finnish
    U"áðéíóúýþæö",              // Icelandic
    U"áðíóúýæø",                // Faroese
    U"õäöüšž",                  // Estonian
    U"çë",                      // Albanian
    U"âêîôûŵŷäëïöüàèìòùáéíóúý", // Welsh
    U"áéíóú",                   // Irish
    U"ąćęłńóśźż",               // Polish
    U"áčďéěíňóřšťúůýž",         // Czech
    U"áäčďéíĺľňóôŕšťúýž",       // Slovak
    U"áéíóöőúüű",               // Hungarian
    U"čćđšž",                   // Slovene, Croatian, Bosnian
    U"ăâîșşțţ",                 // Romanian
    U"çğıöşüâîû",               // Turkish
    U"ąčęėįšųūž",               // Lithuanian
    U"āčēģīķļņšūž",             // Latvian
    U"ċġħżàèìòù",               // Maltese
    U"ĉĝĥĵŝŭ",                  // Esperanto
};

bool isLetterPoint(uint32_t p) {
    const auto c = utf8proc_category(static_cast<utf8proc_int32_t>(p));
    return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
}

// A small letter's letter without its marks ("é" gives "e"); the letter itself when it has
// none.
uint32_t baseLetter(uint32_t p) {
    utf8proc_int32_t parts[4];
    int last = 0;
    const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(p), parts, 4,
                                                       UTF8PROC_DECOMPOSE, &last);
    return n >= 1 ? static_cast<uint32_t>(parts[0]) : p;
}

bool isVowelLetter(uint32_t p) {
    const uint32_t base = baseLetter(p);
    return (base < 0x80 && strchr("aeiouy", static_cast<int>(base)) != nullptr && base != 0) ||
           p == U'æ' || p == U'ø' || p == U'œ' || p == U'ı';
}

bool isConsonantLetter(uint32_t p) {
    return p != 0 && isLetterPoint(p) && !isVowelLetter(p);
}

// Whether a letter stands where its languages never write it, between the letters before and
// after it (0 for none: the word's edge). Spanish "ñ" comes before a vowel, Polish "ń" never
// does (Polish writes "ni" there); the diaeresis of "ï" parts it from a vowel before it;
// Icelandic starts no word with "ð"; the Slovak syllabic "ŕ" and "ĺ" stand between consonants;
// Czech writes "ě" after b, d, f, m, n, p, t and v alone, "ď", "ť" and "ň" before no e or i
// (it writes "dě", "di"), "ň" after a vowel, "ů" after a consonant and before no vowel; Polish
// starts no word with "ą" or "ę" nor puts a vowel after them, writes "ś" and "ź" before no vowel
// (it writes "si", "zi"); "æ" stands beside no vowel; a word ends in "ò" after a consonant, "i"
// or "u" alone; "õ" is no word; French writes "œ" before u, i, d, n and s alone; no
// language puts "r" beside "ř" nor "l" beside "ľ"; and no word is a consonant with a mark alone.
// Such letters come of bytes read in the wrong Latin code page: "señor" as "seńor", "à" and "città"
// as "ŕ" and "cittŕ", "où" as "oů".
bool misplacedLetter(uint32_t c, uint32_t before, uint32_t after) {
    auto frontVowel = [](uint32_t p) {
        const uint32_t base = baseLetter(p);
        return base == 'e' || base == 'i';
    };
    switch (c) {
    case U'ñ':
        return !isVowelLetter(after);
    case U'ï':
        return !isVowelLetter(before);
    case U'ð':
        return before == 0;
    case U'ń':
        return isVowelLetter(after);
    case U'ŕ':
    case U'ĺ':
        return !isConsonantLetter(before) || !isConsonantLetter(after);
    case U'ě':
        return before == 0 || before >= 0x80 ||
               strchr("bdfmnptv", static_cast<int>(before)) == nullptr;
    case U'ď':
    case U'ť':
        return frontVowel(after);
    case U'ň':
        return isConsonantLetter(before) || frontVowel(after);
    case U'ů':
        return !isConsonantLetter(before) || isVowelLetter(after);
    case U'ą':
    case U'ę':
        return before == 0 || isVowelLetter(after);
    case U'ř':
        return before == 'r' || after == 'r';
    case U'ś':
    case U'ź':
        return isVowelLetter(after);
    case U'æ':
        return isVowelLetter(before) || isVowelLetter(after);
    case U'ò':
        // Italian and Catalan end words in "ò" after a consonant, "i" or "u" ("però", "ciò").
        return after == 0 && before != 0 && isVowelLetter(before) && before != 'i' && before != 'u';
    case U'õ':
        return before == 0 && after == 0;
    case U'œ':
        return after == 0 || strchr("uidns", static_cast<int>(after)) == nullptr;
    case U'ľ':
        return before == 'l' || after == 'l';
    default:
        // Cased letters alone: "º" in "1º" is an ordinal sign.
        return before == 0 && after == 0 && isConsonantLetter(c) &&
               utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_LL;
    }
}

// How many Latin letters of a text read as no language writes them: each misplaced letter
// (misplacedLetter), and each word whose letters past ASCII no one language holds together.
// Of two readings of the same bytes, the one with fewer gives real words. Words with letters of
// another script are left to oddCharacters.
size_t misreadLetters(const std::vector<uint32_t>& points) {
    const uint32_t latin = JXTextScriptOf('a');
    auto lower = [&](size_t i) {
        return i < points.size() && isLetterPoint(points[i])
                   ? static_cast<uint32_t>(
                         utf8proc_tolower(static_cast<utf8proc_int32_t>(points[i])))
                   : 0u;
    };
    size_t misread = 0;
    std::vector<uint32_t> word; // the distinct letters past ASCII of the word so far
    bool otherScript = false;
    auto endWord = [&]() {
        if (word.size() > 1 && !otherScript &&
            std::none_of(std::begin(kLatinAlphabets), std::end(kLatinAlphabets),
                         [&](const char32_t* alphabet) {
                             return std::all_of(word.begin(), word.end(), [&](uint32_t l) {
                                 for (const char32_t* a = alphabet; *a != 0; ++a) {
                                     if (static_cast<uint32_t>(*a) == l) {
                                         return true;
                                     }
                                 }
                                 return false;
                             });
                         })) {
            ++misread;
        }
        word.clear();
        otherScript = false;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t c = lower(i);
        if (c == 0) {
            endWord();
            continue;
        }
        if (c < 0x80) {
            continue;
        }
        if (JXTextScriptOf(c) != latin) {
            otherScript = true;
            continue;
        }
        if (std::find(word.begin(), word.end(), c) == word.end()) {
            word.push_back(c);
        }
        if (misplacedLetter(c, i > 0 ? lower(i - 1) : 0, lower(i + 1))) {
            ++misread;
        }
    }
    endWord();
    return misread;
}

// How oddly a Latin code page reads the text: its odd characters and its misread letters.
size_t latinOddness(const std::vector<uint32_t>& points) {
    return oddCharacters(points) + misreadLetters(points);
}

// How often each letter stands in running text of the languages written in the Latin code
// pages, in hundredths of a percent (1 for the rare ones): a to z, then the letters past ASCII
// the language writes. Of two readings of the same bytes, the one whose letters are those a
// language uses often, its ASCII letters included, reads as that language: "dziękuję" reads as
// Polish (z, k and j are common there), "dziêkujê" as no language writes it.
struct LetterFrequencies {
    uint16_t ascii[26];
    const char32_t* marked;
    uint16_t markedFrequency[18];
    // The letters past ASCII it writes mostly at the end of a word, where they stand finalWeight
    // times as often as over all its letters and elsewhere as many times less: Italian "lunedì",
    // "però", "città", French "où", "déjà" (alone there), Polish "są", "się", "być" (half of them).
    const char32_t* finals;
    double finalWeight;
};
const LetterFrequencies kLetterFrequencies[] = {
    // French
    {{764, 90,  326, 367, 1470, 107, 87,  74,  753, 61, 5,  546, 297,
      710, 580, 252, 136, 669,  795, 724, 631, 184, 5,  43, 13,  33},
     U"àâçèéêëîïôùûœ",
     {49, 5, 9, 27, 150, 22, 1, 5, 1, 2, 6, 6, 2},
     U"àù",
     5},
    // German
    {{652, 189, 273, 508, 1640, 166, 301, 458, 655, 27,  142, 344, 253,
      978, 259, 67,  2,   700,  727, 615, 417, 85,  192, 3,   4,   113},
     U"äöüßé",
     {58, 44, 100, 31, 1},
     U"",
     1},
    // Spanish
    {{1150, 220, 400, 500, 1220, 70,  180, 70,  620, 50, 1,  500, 320,
      670,  870, 250, 90,  690,  800, 460, 290, 110, 2,  20, 100, 50},
     U"áéíñóúü",
     {50, 40, 70, 30, 80, 17, 1},
     U"",
     1},
    // Portuguese
    {{1460, 100, 390, 500, 1260, 100, 130, 130, 620, 40, 2,  280, 470,
      440,  970, 250, 120, 650,  780, 430, 460, 170, 4,  25, 1,   50},
     U"áâãàçéêíóôõú",
     {12, 56, 73, 7, 53, 34, 45, 13, 30, 64, 4, 20},
     U"",
     1},
    // Italian
    {{1170, 90,  450, 370, 1180, 120, 160, 150, 1010, 1, 1, 650, 250,
      690,  980, 310, 50,  640,  500, 560, 300, 210,  3, 1, 2,   120},
     U"àèéìíòóù",
     {60, 26, 3, 3, 1, 10, 1, 17},
     U"àèéìòù",
     5},
    // Catalan
    {{1200, 130, 360, 380, 1230, 90,  130, 70,  700, 30, 2,  600, 300,
      670,  520, 260, 100, 650,  750, 650, 420, 120, 2,  40, 20,  10},
     U"àèéíïòóúüç",
     {60, 50, 40, 60, 10, 50, 30, 20, 5, 20},
     U"",
     1},
    // Dutch
    {{750,  160, 120, 590, 1890, 80,  340, 240, 650, 150, 220, 360, 220,
      1000, 610, 160, 1,   640,  370, 680, 200, 290, 150, 4,   4,   140},
     U"éëïö",
     {2, 2, 1, 1},
     U"",
     1},
    // Danish, Norwegian
    {{600, 200, 56,  590, 1550, 240, 410, 160, 600, 70, 340, 520, 320,
      720, 460, 180, 1,   900,  580, 700, 200, 230, 7,  3,   70,  3},
     U"æøåé",
     {80, 90, 115, 2},
     U"",
     1},
    // Swedish
    {{940, 150, 150, 470, 1010, 200, 290, 210, 580, 60, 310, 530, 350,
      850, 450, 180, 2,   840,  660, 770, 190, 240, 14, 16,  70,  7},
     U"åäöé",
     {130, 180, 130, 2},
     U"",
     1},
    // Finnish
    {{1220, 30,  10,  100, 800, 20,  40,  190, 1080, 200, 500, 580, 320,
      880,  560, 180, 1,   290, 790, 880, 500, 230,  10,  1,   170, 5},
     U"äöå",
     {360, 44, 1},
     U"",
     1},
    // Icelandic
    {{1010, 100, 1,  160, 640, 300, 420, 190, 760, 110, 330, 450, 400,
      770,  220, 80, 1,   860, 560, 500, 460, 240, 1,   5,   90,  1},
     U"áðéíóúýþæö",
     {180, 440, 65, 160, 100, 60, 23, 150, 87, 78},
     U"",
     1},
    // Estonian
    {{920, 80,  10,  380, 1100, 10,  160, 190, 840, 200, 450, 570, 350,
      480, 490, 160, 1,   300,  800, 660, 510, 210, 1,   1,   1,   1},
     U"õäöüšž",
     {90, 100, 20, 60, 1, 1},
     U"",
     1},
    // Polish
    {{890, 150, 400, 330, 770, 30,  140, 110, 820, 230, 350, 210, 280,
      550, 780, 310, 1,   470, 430, 400, 250, 1,   460, 1,   380, 560},
     U"ąćęłńóśźż",
     {99, 40, 111, 182, 20, 85, 66, 6, 83},
     U"ąęć",
     2.5},
    // Czech
    {{670, 160, 160, 360, 760, 30,  10,  130, 460, 200, 370, 380, 330,
      650, 870, 340, 1,   400, 520, 570, 220, 440, 2,   3,   190, 220},
     U"áčďéěíňóřšťúůýž",
     {220, 100, 2, 130, 120, 440, 8, 3, 120, 70, 4, 5, 20, 100, 100},
     U"",
     1},
    // Slovak
    {{920, 160, 170, 360, 790, 30,  20,  210, 560, 200, 390, 390, 330,
      580, 930, 280, 1,   490, 500, 450, 250, 430, 2,   3,   180, 200},
     U"áäčďéíĺľňóôŕšťúýž",
     {200, 10, 100, 10, 80, 170, 3, 40, 10, 10, 20, 2, 80, 30, 70, 120, 80},
     U"",
     1},
    // Hungarian
    {{890, 190, 80,  190, 980, 90,  360, 130, 440, 130, 450, 650, 330,
      560, 380, 100, 1,   480, 610, 750, 120, 220, 1,   1,   250, 420},
     U"áéíóöőúüű",
     {370, 370, 60, 90, 100, 90, 30, 50, 20},
     U"",
     1},
    // Romanian, in both the comma and the cedilla forms of s and t
    {{1000, 110, 440, 340, 1100, 120, 100, 50,  960, 20, 1,  510, 330,
      650,  450, 300, 1,   700,  430, 620, 600, 100, 1,  10, 1,   70},
     U"ăâîșşțţ",
     {250, 60, 140, 150, 150, 100, 100},
     U"",
     1},
    // Croatian, Bosnian, Serbian, Slovene
    {{1150, 150, 120, 340, 890, 30,  170, 80,  980, 510, 360, 300, 330,
      620,  900, 290, 1,   540, 500, 450, 430, 360, 1,   1,   1,   160},
     U"čćđšž",
     {100, 60, 20, 100, 70},
     U"",
     1},
    // Lithuanian
    {{1150, 130, 50,  250, 550, 20,  190, 10,  1370, 210, 460, 320, 330,
      500,  600, 250, 1,   530, 790, 550, 440, 230,  1,   1,   140, 30},
     U"ąčęėįšųūž",
     {60, 40, 20, 160, 60, 120, 120, 50, 80},
     U"",
     1},
    // Latvian
    {{1100, 150, 100, 320, 580, 20,  150, 10,  880, 250, 380, 360, 350,
      450,  330, 280, 1,   550, 850, 600, 470, 270, 1,   1,   1,   200},
     U"āčēģīķļņšūž",
     {420, 20, 180, 10, 200, 10, 40, 40, 110, 60, 30},
     U"",
     1},
    // Turkish
    {{1190, 280, 100, 470, 890, 40,  130, 110, 860, 1, 470, 590, 370,
      720,  250, 80,  1,   720, 300, 300, 320, 100, 1, 1,   340, 150},
     U"çğıöşüâî",
     {110, 110, 510, 80, 180, 200, 5, 2},
     U"",
     1},
};

// How well the text's letters fit the one language whose letters they are most like
// (kLetterFrequencies): the log of their chance in its running text, a letter it never writes
// counting as one in a million, and a sign past ASCII after a letter ("ju¿", "pä»") as one in a
// hundred thousand, in every language alike. Letters of other scripts are left to oddCharacters.
const double kRareInitialWeight = 10;
// The languages of kLetterFrequencies before this index are those the Western code pages write.
const size_t kWesternLanguages = 12;
double languageFit(const std::vector<uint32_t>& points, size_t* bestLanguage = nullptr) {
    const uint32_t latin = JXTextScriptOf('a');
    auto latinLetter = [&](size_t i) {
        return i < points.size() && isLetterPoint(points[i]) && JXTextScriptOf(points[i]) == latin;
    };
    double best = -HUGE_VAL;
    for (const LetterFrequencies& language : kLetterFrequencies) {
        const char32_t* finals = language.finals;
        double fit = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (!latinLetter(i)) {
                fit += points[i] >= 0x80 && !isLetterPoint(points[i]) && i > 0 && latinLetter(i - 1)
                           ? std::log(1e-5)
                           : 0;
                continue;
            }
            const auto c =
                static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(points[i])));
            double frequency = 0;
            if (c >= 'a' && c <= 'z') {
                frequency = language.ascii[c - 'a'];
            } else {
                for (size_t k = 0; language.marked[k] != 0; ++k) {
                    frequency = static_cast<uint32_t>(language.marked[k]) == c
                                    ? language.markedFrequency[k]
                                    : frequency;
                }
                for (size_t k = 0; finals[k] != 0 && frequency != 0; ++k) {
                    if (static_cast<uint32_t>(finals[k]) == c) {
                        frequency = latinLetter(i + 1) ? frequency / language.finalWeight
                                                       : frequency * language.finalWeight;
                    }
                }
                // A vowel with a grave accent that starts a word comes before another vowel
                // (French "ère", Catalan "època"): "ÈSSR" is the Czech "ČSSR" read as Western.
                const bool graveVowel =
                    c == U'à' || c == U'è' || c == U'ì' || c == U'ò' || c == U'ù';
                if (graveVowel && (i == 0 || !latinLetter(i - 1)) && latinLetter(i + 1)) {
                    size_t end = i + 1;
                    while (latinLetter(end) &&
                           !isVowelLetter(static_cast<uint32_t>(
                               utf8proc_tolower(static_cast<utf8proc_int32_t>(points[end]))))) {
                        ++end;
                    }
                    frequency /= latinLetter(end) ? 1 : kRareInitialWeight;
                }
            }
            fit += frequency != 0 ? std::log(frequency / 10000.0) : std::log(1e-6);
        }
        if (fit > best) {
            best = fit;
            if (bestLanguage != nullptr) {
                *bestLanguage = static_cast<size_t>(&language - kLetterFrequencies);
            }
        }
    }
    return best;
}

// How much better one reading's languageFit must be than another's to count as the language
// the bytes are in: letters of one word or two read alike in several languages ("naïve" fits
// Czech as "naďve" about as well), and the charset detection named has a say there.
const double kClearlyBetterFit = 1.5;

// The languages of kLetterFrequencies a code page is written for, one bit each (bit l for
// kLetterFrequencies[l]): those of the Western, the Central European, the Baltic and the
// Turkish pages; none for every other page.
using LanguageSet = uint32_t;
const size_t kCentralEuropeanLanguagesEnd = 18; // Polish to Croatian
const size_t kPortuguese = 3;
const size_t kEstonian = 11;
const size_t kLithuanian = 18;
const size_t kLatvian = 19;
const size_t kTurkish = 20;
const size_t kLanguages = sizeof(kLetterFrequencies) / sizeof(kLetterFrequencies[0]);
static_assert(kLanguages == kTurkish + 1, "Turkish is the last language");
LanguageSet languagesOfPage(const char* page) {
    auto languages = [](size_t first, size_t end) {
        return ((LanguageSet(1) << end) - 1) & ~((LanguageSet(1) << first) - 1);
    };
    auto oneOf = [page](std::initializer_list<const char*> pages) {
        return std::any_of(pages.begin(), pages.end(),
                           [page](const char* p) { return strcasecmp(page, p) == 0; });
    };
    if (oneOf({"WINDOWS-1252", "ISO-8859-1", "ISO-8859-15"})) {
        return languages(0, kWesternLanguages);
    }
    if (oneOf({"WINDOWS-1250", "ISO-8859-2"})) {
        return languages(kWesternLanguages, kCentralEuropeanLanguagesEnd);
    }
    if (oneOf({"WINDOWS-1257", "ISO-8859-13"})) {
        return LanguageSet(1) << kLithuanian | LanguageSet(1) << kLatvian |
               LanguageSet(1) << kEstonian;
    }
    if (oneOf({"WINDOWS-1254", "ISO-8859-9"})) {
        return LanguageSet(1) << kTurkish;
    }
    return 0;
}

// Whether the letter at i of a word (small) stands where the languages that write it rarely do,
// beyond misplacedLetter: the letters that bytes of one of the Western and Central European
// pages give in the other, where they stand in its words. Czech and the South Slavic languages
// put "č" after a consonant before no m, s or v and end a word in it after l, r or "š" alone
// ("mlč", "grč", "igrišč"), while French and Italian write "è" there ("très", "Genève",
// "crème", "tè", "caffè"); Czech writes "ř" after no s and between two consonants only before
// b, m, p or t ("hřbitov", "třpyt"; Danish "søster" is no "sřster"); Romanian writes no "ăo" or
// "ăe" (Portuguese "São", "mãe"), Hungarian no "őe" or "őu" (Portuguese "põe", Estonian "õu")
// and no "oű" (French "goût"; "kiűz" after its prefix stands); Czech and Slovak put "ď" before
// no consonant but k, m, s or t ("loďka", "loďmi", "loďstvo", "buďte") and end no word in "ďs"
// ("naïve", "maïs"); "ć" stands between no two consonants ("læse"), Polish "ę" before no r or l
// ("frêle"); a Czech or South Slavic word ends in "š" after a vowel ("máš"), a Polish one in
// "ą" after anything ("z Violą"). Italian and French end words in "ì" and "ù" ("così", "où"),
// Czech writes "ů" and "ě" inside them. Czech and Slovak imperatives end in "ďte" ("hoďte",
// "buďte"), no French or Dutch word in "ïte" ("Haïti", "naïve"). Portuguese writes "ã" before
// o, e, i or a final s alone ("mãe", "cãibra", "irmãs"), and ends no word in it after a vowel
// and one of b, c, p, r, s, t, v, z ("maçã", "cidadã", "irmã"), where Romanian ends many in "ă"
// ("casă", "fată"; "băiat" is no "bãiat"). Hungarian ends many words in "ő" after a consonant
// ("kő", "jövő"), Estonian none in "õ" ("kõik", "või"), Portuguese none; it ends words in "ű"
// after any consonant ("fű", "betű"), French in "û" after d, m or r alone ("dû", "mû", "crû").
// Turkish starts no word with "ğ", and by its vowel harmony puts no e, i, ö or ü one consonant
// after "ı" ("ışık", "kızlar"; a suffix after two may, "yarınki", and "dış" starts compounds,
// "dışişleri"), while Icelandic writes "ý" there ("Sýning" is no "Sıning"). "þ" has no rule:
// Romanian "mulţumesc" and Icelandic "Alþingi" put it alike.
bool unlikelyLetter(const std::vector<uint32_t>& word, size_t i) {
    auto oneOf = [](uint32_t p, const char* letters) {
        return p != 0 && p < 0x80 && strchr(letters, static_cast<int>(p)) != nullptr;
    };
    const uint32_t before = i > 0 ? word[i - 1] : 0;
    const uint32_t after = i + 1 < word.size() ? word[i + 1] : 0;
    const uint32_t afterNext = i + 2 < word.size() ? word[i + 2] : 0;
    switch (word[i]) {
    case U'č':
        return isConsonantLetter(before) &&
               (after == 'm' || after == 's' || after == 'v' ||
                (after == 0 && before != 'l' && before != 'r' && before != U'š'));
    case U'ř':
        return before == 's' ||
               (isConsonantLetter(before) && isConsonantLetter(after) && !oneOf(after, "bmpt"));
    case U'ă':
        return after == 'o' || after == 'e';
    case U'ő':
        return after == 'e' || after == 'u';
    case U'ű':
        return before == 'o';
    case U'ď':
        return isConsonantLetter(after) &&
               (!oneOf(after, "kmst") || (after == 's' && afterNext == 0));
    case U'š':
        return after == 0 && isConsonantLetter(before);
    case U'ć':
        return isConsonantLetter(before) && isConsonantLetter(after);
    case U'ę':
        return after == 'r' || after == 'l';
    case U'ì':
    case U'ù':
        return after != 0;
    case U'ï':
        return after == 't' && afterNext == 'e' && i + 3 == word.size();
    case U'ã':
        if (after != 0) {
            return !(after == 'o' || after == 'e' || after == 'i' ||
                     (after == 's' && afterNext == 0));
        }
        return oneOf(before, "bcprstvz") && i >= 2 && isVowelLetter(word[i - 2]);
    case U'õ':
        return after == 0 && isConsonantLetter(before);
    case U'û':
        return after == 0 && isConsonantLetter(before) && !oneOf(before, "dmr");
    case U'ğ':
        return before == 0;
    case U'ı':
        return isConsonantLetter(after) && after != U'ş' &&
               (afterNext == 'e' || afterNext == 'i' || afterNext == U'ö' || afterNext == U'ü');
    default:
        return false;
    }
}

// Letters a language writes in a few borrowed words alone (hundredths of a percent or fewer in
// kLetterFrequencies): "v" in Polish, "w" in Czech, "q" in most.
const uint16_t kForeignLetterFrequency = 2;

// The languages of the set whose word the letters of a word (small) read as, one bit each
// (bit l for kLetterFrequencies[l]): its letters past ASCII all that language's, its ASCII
// letters none it writes only in borrowed words, and none of them where its languages do not
// write it (misplacedLetter, unlikelyLetter). 0 when it is no word of any.
LanguageSet wordLanguages(const std::vector<uint32_t>& word, LanguageSet languages) {
    for (size_t i = 0; i < word.size(); ++i) {
        const uint32_t c = word[i];
        const uint32_t before = i > 0 ? word[i - 1] : 0;
        const uint32_t after = i + 1 < word.size() ? word[i + 1] : 0;
        if (c >= 0x80 && (misplacedLetter(c, before, after) || unlikelyLetter(word, i))) {
            return 0;
        }
    }
    auto writes = [](const LetterFrequencies& language, uint32_t c) {
        if (c >= 'a' && c <= 'z') {
            return language.ascii[c - 'a'] > kForeignLetterFrequency;
        }
        for (const char32_t* m = language.marked; *m != 0; ++m) {
            if (static_cast<uint32_t>(*m) == c) {
                return true;
            }
        }
        return false;
    };
    LanguageSet fitting = 0;
    for (size_t l = 0; l < kLanguages; ++l) {
        bool fits = ((languages >> l) & 1) != 0;
        for (size_t i = 0; fits && i < word.size(); ++i) {
            // Portuguese writes "õ" before e alone ("põe", "ações"); Estonian writes it anywhere.
            fits = writes(kLetterFrequencies[l], word[i]) &&
                   !(l == kPortuguese && word[i] == U'õ' &&
                     (i + 1 == word.size() || word[i + 1] != 'e'));
        }
        fitting |= fits ? LanguageSet(1) << l : 0;
    }
    return fitting;
}

// The commonest words of each language of kLetterFrequencies, in its order. Those the pages read
// alike round a word they read apart say which language the text is in; a word one reading
// gives that is common in its language is likelier than one the other gives that is not
// ("să" and "vă" are Romanian, while "sã" and "vã" are rare in Portuguese). Words as common in
// English, which either page may carry, are left out ("to", "a", "do", "in", "is", "by", "as").
const char32_t* const kCommonWords[] = {
    // French
    U"le la les des du de un une et est sont pas que qui dans pour avec sur il elle nous vous "
    U"ils elles ce cette ces mais ou au aux je tu sa ses mon ma mes été était avait madame "
    U"monsieur rue merci bonjour plus tout comme fait peut aussi bien leur ont sans chez votre "
    U"notre vos nos qu à où là très déjà voilà être même père mère frère après tête fête "
    U"fenêtre bientôt tôt plaît ça français sûr en y lundi mardi mercredi jeudi vendredi "
    U"samedi dimanche moi toi lui ici oui si quand aujourd hui demain soir matin chose rien",
    // German
    U"der die das und ist nicht ein eine einen dem den des zu mit von sich auf für ich sie er "
    U"es wir ihr sind auch aus bei nach wie noch oder aber wenn dass daß über schön vom zum "
    U"zur im ins ja nein danke bitte hier heute mich dich uns euch ihn ihm morgen jetzt hallo",
    // Spanish
    U"el la los las de del que y en un una es por con para se su sus al lo como pero más muy "
    U"está están hay este esta eso ese yo tú él ella usted gracias hola también donde cuando "
    U"porque sí qué cómo año años niño niña mañana señor señora español españa pequeño lunes "
    U"martes miércoles jueves viernes sábado domingo aquí ahora hoy ayer bien mucho mucha nada "
    U"algo mi tu si",
    // Portuguese
    U"de que o os da dos das em uma uns umas para com por na nos nas se mas mais muito muita "
    U"eu ele ela nós é está minha meu seu sua obrigado obrigada bom boa dia também até só não "
    U"são à às então mãe pão irmão mão você três português e ao aos pelo pela isso isto esse "
    U"essa este esta aqui ser ter foi tem há hoje ontem agora vocês ainda onde quando porque "
    U"coisa nada casa",
    // Italian
    U"il di che la per non una sono con del della delle degli gli le lo nel nella alla alle al "
    U"dal ma anche questo questa sei siamo ci mi ti vi ho ha hanno essere molto tutto grazie "
    U"ciao domani oggi sempre ancora dove quando perché cosa chi io noi voi loro suo sua mio "
    U"mia buongiorno signora signore è più però così già città può sarà là lì e da su tra fra "
    U"se si ne un uno qui qua ecco lunedì martedì mercoledì giovedì venerdì sabato domenica sì adesso ora "
    U"ieri niente qualcosa bene lei sera",
    // Catalan
    U"el la els les de del dels que amb per un una és es en al als són molt molta també aquest "
    U"aquesta aquí ara jo tu ell ella nosaltres bon bona dia doncs ha ho seu seva meu meva "
    U"però això allò què perquè així més vostè avui ahir demà sí bé res cosa quan",
    // Dutch
    U"de het een en van dat niet op te zijn met voor er maar ook als bij nog naar wat ze hij "
    U"zij wij ik je jij om dan dit die deze geen heb heeft hebben wordt kan uit ja nee hoe "
    U"waar wanneer goed dag nu hier daar",
    // Danish, Norwegian
    U"og er det en et til som med af av den de ikke jeg han hun vi var har kan skal vil fra om "
    U"meget mye hvad hva hvor der dag tak takk på så også være før får går år både når hej ja "
    U"nej hvordan nu godt",
    // Swedish
    U"och att det som en är av för med till den har de inte om ett var jag han hon vi ni kan "
    U"ska vill eller mycket här där tack hej på så också två år då ja nej hur nu",
    // Finnish
    U"ja ei se että oli hän mutta kun niin tämä ole olen ovat mitä kuin myös sen voi jos nyt "
    U"vain minä sinä te kiitos hyvä",
    // Icelandic
    U"og er í á sem um til ekki en var hann hún ég eru fyrir hér líka vera mjög takk það þú "
    U"við að þetta því með eða hvað",
    // Estonian
    U"ja ei et oli ka kui aga ta mis ning oma nii mina sina meie tema veel siis ole olen kas "
    U"tere aitäh väga ära hea või kõik",
    // Polish
    U"w z na nie jest jak co ale po od tak za dla czy ta mnie mi jego jej ich bardzo tylko "
    U"jeszcze przez przy pan pani tu tam kiedy gdzie dobrze ja ty wy oni się są już też że "
    U"może będzie był była było mój który która które więc dziękuję proszę dzień dobry teraz "
    U"dziś jutro wczoraj",
    // Czech
    U"je se na že v z k o u jsou jsem jsi jak ale si není už pro tak jako který která které "
    U"také ta tam tady co kde když mám máte dobrý den prosím ano ne nebo jen po od za bez jeho "
    U"její mi při před ještě však mě mně tě být byl bylo děkuji něco pondělí úterý středa "
    U"čtvrtek pátek sobota neděle dnes zítra včera teď ahoj děkuju",
    // Slovak
    U"je sa na že v z k o u sú som si ako ale nie už pre tak ktorý ktorá ktoré aj tá tam kde "
    U"prosím áno alebo len po od za pri bez jeho jej mi dobrý čo keď ďakujem ešte byť deň dnes "
    U"zajtra včera teraz ahoj",
    // Hungarian
    U"az és hogy nem egy van de meg ez azt csak már még vagy mint volt lesz ki el fel le után "
    U"nagyon köszönöm igen jó szia jól hol mit mi te én neki itt ott kell lehet minden amikor "
    U"ő ők előtt első idő nő ma holnap tegnap",
    // Romanian
    U"în de la cu pe nu o un ca din sunt este mai pentru ce se al ale lui dar sau foarte ai "
    U"era fost acest acum bine eu tu el ea noi voi ei ele să că şi mă vă până când aşa după "
    U"fără încă e iar dacă doar poate trebuie această aceasta asta da azi mâine ieri bună",
    // Croatian, Bosnian, Serbian, Slovene
    U"je u na se da za su od ne sa iz ali kao ili bi sam smo ste što koji koja koje ima nije "
    U"biti bio bila ovo ono taj ta tu kad gdje hvala dobar dan molim će već čak ću danas sutra "
    U"jučer sada bok evo",
    // Lithuanian
    U"ir yra kad ne su bet kaip tai jis ji kas jau labai taip dar iki apie jo jos mes jie buvo "
    U"gali tik labas ar nuo prie po ačiū už",
    // Latvian
    U"un ir ka ar uz par bet es tu vai kas ja tas ta mes labi paldies lai pie bija tik jau arī "
    U"kā tā",
    // Turkish
    U"bir ve bu da de ne için çok gibi ama daha olarak var yok ben sen biz siz onlar mi mu mü "
    U"ile kadar sonra bunu ki ya diye bana sana evet merhaba güzel gün bugün iyi şey değil mı "
    U"şu şimdi",
};
static_assert(sizeof(kCommonWords) / sizeof(kCommonWords[0]) == kLanguages,
              "a list of words for each language");

// Each common word (kCommonWords) and the languages it is common in, one bit each, in order.
const std::vector<std::pair<std::u32string, uint32_t>>& commonWords() {
    static const std::vector<std::pair<std::u32string, uint32_t>> words = [] {
        std::vector<std::pair<std::u32string, uint32_t>> each;
        for (size_t l = 0; l < kLanguages; ++l) {
            const std::u32string_view list = kCommonWords[l];
            for (size_t at = 0; at < list.size();) {
                const size_t end = std::min(list.find(U' ', at), list.size());
                each.emplace_back(list.substr(at, end - at), uint32_t(1) << l);
                at = end + 1;
            }
        }
        std::sort(each.begin(), each.end());
        std::vector<std::pair<std::u32string, uint32_t>> all;
        for (const auto& word : each) {
            if (!all.empty() && all.back().first == word.first) {
                all.back().second |= word.second;
            } else {
                all.push_back(word);
            }
        }
        return all;
    }();
    return words;
}

// The languages a word (small) is one of the common words of (kCommonWords), one bit each.
LanguageSet commonWordLanguages(const std::u32string& word) {
    const auto& words = commonWords();
    auto it =
        std::lower_bound(words.begin(), words.end(), word,
                         [](const auto& w, const std::u32string& key) { return w.first < key; });
    return it != words.end() && it->first == word ? it->second : 0;
}

// Letter sequences typical of a few languages and rare in the others, as far as the pages read
// them alike, inside a word or (atEnd) ending it: French "eau" and "-ée", Italian "gli",
// Portuguese "nh", Polish "cz" and "prz", Hungarian "gy" and "zs" (not "lh", as in the
// Hungarian "felhő", nor "sch", as in the Czech "schody"). Within a word that the two readings
// read apart they tell its language where nothing round it does ("brûlée" is French, not the
// Hungarian "brűlée").
struct TypicalLetters {
    const char32_t* letters;
    bool atEnd;
    LanguageSet languages;
};
constexpr LanguageSet languageBit(size_t l) {
    return LanguageSet(1) << l;
}
// Indices into kLetterFrequencies.
enum : size_t {
    kFrenchAt = 0,
    kGermanAt = 1,
    kSpanishAt = 2,
    kItalianAt = 4,
    kCatalanAt = 5,
    kSwedishAt = 8,
    kPolishAt = 12,
    kHungarianAt = 15,
    kRomanianAt = 16,
    kCroatianAt = 17,
};
const TypicalLetters kTypicalLetters[] = {
    {U"eau", false, languageBit(kFrenchAt)},
    {U"ée", true, languageBit(kFrenchAt)},
    {U"ées", true, languageBit(kFrenchAt)},
    {U"aux", true, languageBit(kFrenchAt)},
    {U"eux", true, languageBit(kFrenchAt)},
    {U"qu", false,
     languageBit(kFrenchAt) | languageBit(kSpanishAt) | languageBit(kPortuguese) |
         languageBit(kItalianAt) | languageBit(kCatalanAt)},
    {U"gli", false, languageBit(kItalianAt)},
    {U"cch", false, languageBit(kItalianAt)},
    {U"ción", true, languageBit(kSpanishAt)},
    {U"nh", false, languageBit(kPortuguese)},
    {U"ck", false, languageBit(kGermanAt) | languageBit(kSwedishAt)},
    {U"tz", false, languageBit(kGermanAt)},
    {U"cz", false, languageBit(kPolishAt)},
    {U"prz", false, languageBit(kPolishAt)},
    {U"trz", false, languageBit(kPolishAt)},
    {U"sz", false, languageBit(kPolishAt) | languageBit(kHungarianAt)},
    {U"gy", false, languageBit(kHungarianAt)},
    {U"cs", false, languageBit(kHungarianAt)},
    {U"zs", false, languageBit(kHungarianAt)},
    {U"ului", false, languageBit(kRomanianAt)},
    {U"lj", false, languageBit(kCroatianAt)},
};

// The languages whose typical letter sequences (kTypicalLetters) a word (small) holds where both
// readings read each of their letters alike (alike, one flag a letter), one bit each.
LanguageSet typicalLettersLanguages(const std::u32string& word, const std::vector<bool>& alike) {
    LanguageSet languages = 0;
    for (const TypicalLetters& typical : kTypicalLetters) {
        const std::u32string_view letters = typical.letters;
        for (size_t at = word.find(letters); at != std::u32string::npos;
             at = word.find(letters, at + 1)) {
            if ((!typical.atEnd || at + letters.size() == word.size()) &&
                std::all_of(alike.begin() + static_cast<long>(at),
                            alike.begin() + static_cast<long>(at + letters.size()),
                            [](bool same) { return same; })) {
                languages |= typical.languages;
            }
        }
    }
    return languages;
}

// The evidence of each language (by kLetterFrequencies index) in what two readings of the same
// bytes read alike: the common words of it (kCommonWords) among the words both read alike, and
// its typical letter sequences (kTypicalLetters) where both read each of their letters alike.
// Each counts one, shared among the languages it belongs to: "madame" says French, "je" says
// French, Dutch, Czech, Slovak or Croatian, a fifth as much for each. Typical letters count once
// a word, and for a language no more than its common words do: a foreign name or dish
// ("Bordeaux", "gnocchi") or English word ("Czech", "economics") says nothing of the text round
// it, while in a text of that language it confirms the words.
std::vector<double> sharedEvidenceOfLanguages(const std::vector<uint32_t>& a,
                                              const std::vector<uint32_t>& b) {
    std::vector<double> counts(kLanguages, 0);
    auto add = [&counts](LanguageSet languages) {
        const auto among = static_cast<double>(std::bitset<32>(languages).count());
        for (size_t l = 0; l < counts.size(); ++l) {
            counts[l] += (languages >> l) & 1 ? 1.0 / among : 0;
        }
    };
    LanguageSet spoken = 0;
    std::vector<LanguageSet> typicalOfWords;
    for (size_t i = 0; i < a.size();) {
        if (!isLetterPoint(a[i]) && !isLetterPoint(b[i])) {
            ++i;
            continue;
        }
        std::u32string word;
        std::vector<bool> alike;
        for (; i < a.size() && (isLetterPoint(a[i]) || isLetterPoint(b[i])); ++i) {
            alike.push_back(a[i] == b[i]);
            word += static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(a[i])));
        }
        const LanguageSet typicalOfWord = typicalLettersLanguages(word, alike);
        if (typicalOfWord != 0) {
            typicalOfWords.push_back(typicalOfWord);
        }
        if (std::find(alike.begin(), alike.end(), false) == alike.end()) {
            const LanguageSet common = commonWordLanguages(word);
            spoken |= common;
            add(common);
        }
    }
    std::vector<double> typicalCounts(kLanguages, 0);
    for (const LanguageSet typical : typicalOfWords) {
        const LanguageSet of = typical & spoken;
        const auto among = static_cast<double>(std::bitset<32>(of).count());
        for (size_t l = 0; l < kLanguages; ++l) {
            typicalCounts[l] += (of >> l) & 1 ? 1.0 / among : 0;
        }
    }
    for (size_t l = 0; l < kLanguages; ++l) {
        counts[l] += std::min(typicalCounts[l], counts[l]);
    }
    return counts;
}

// How much more evidence one reading's language must have than the other's to decide.
const double kDecidingEvidence = 0.5;

// The most evidence (sharedEvidenceOfLanguages) that any of the languages has, one bit each,
// with one word more, shared as the others are, for the languages the word itself is a common
// word of (own): a word that both readings give words of the text's language ties, whatever
// other languages either fits. The word's own typical letters (typical) count one more the same
// way: "brûlée" alone is French for its "-ée", not the Hungarian "brűlée".
double mostEvidence(const std::vector<double>& shared, LanguageSet languages, LanguageSet own,
                    LanguageSet typical) {
    own &= languages;
    typical &= languages;
    const auto among = static_cast<double>(std::bitset<32>(own).count());
    const auto amongTypical = static_cast<double>(std::bitset<32>(typical).count());
    double most = 0;
    for (size_t l = 0; l < shared.size(); ++l) {
        const double evidence = shared[l] + ((own >> l) & 1 ? 1.0 / among : 0) +
                                ((typical >> l) & 1 ? 1.0 / amongTypical : 0);
        most = (languages >> l) & 1 ? std::max(most, evidence) : most;
    }
    return most;
}

// Word by word, how many more of the words that two readings of the same bytes read apart are
// words of a's languages in a than words of b's languages in b (negative: fewer). A word is a
// run of letters in either reading; a sign inside it in one reading makes no word there
// ("Za¿ó³æ"), one at its edge is punctuation beside it. A line mixing languages reads right
// word by word where no one language fits it whole ("Genève" in French, "São" in Portuguese).
long wordVotes(const std::vector<uint32_t>& a, LanguageSet aLanguages,
               const std::vector<uint32_t>& b, LanguageSet bLanguages) {
    if (a.size() != b.size() || aLanguages == 0 || bLanguages == 0) {
        return 0;
    }
    // The languages of the set whose word the run is in a reading, and the word.
    auto wordIn = [](const std::vector<uint32_t>& points, size_t from, size_t to,
                     LanguageSet languages, std::u32string* word) -> LanguageSet {
        while (from < to && !isLetterPoint(points[from])) {
            ++from;
        }
        while (to > from && !isLetterPoint(points[to - 1])) {
            --to;
        }
        std::vector<uint32_t> letters;
        for (size_t i = from; i < to; ++i) {
            if (!isLetterPoint(points[i])) {
                return 0;
            }
            letters.push_back(
                static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(points[i]))));
        }
        word->assign(letters.begin(), letters.end());
        return letters.empty() ? 0 : wordLanguages(letters, languages);
    };
    // Where both readings give a word, the one in the language what both read alike is in: "lã"
    // in "Uma camisola de lã." is Portuguese, not the Romanian "lă". Weighed when first asked.
    std::vector<double> shared;
    long votes = 0;
    for (size_t i = 0; i < a.size();) {
        if (!isLetterPoint(a[i]) && !isLetterPoint(b[i])) {
            ++i;
            continue;
        }
        const size_t from = i;
        bool apart = false;
        for (; i < a.size() && (isLetterPoint(a[i]) || isLetterPoint(b[i])); ++i) {
            apart = apart || a[i] != b[i];
        }
        // A run one reading gives no letter in ("¼" against Slovak "Ľ") says nothing of the
        // language: the symbol is no word to weigh against the letter.
        auto lettersIn = [from, i](const std::vector<uint32_t>& points) {
            for (size_t k = from; k < i; ++k) {
                if (isLetterPoint(points[k])) {
                    return true;
                }
            }
            return false;
        };
        const bool lettersInBoth = lettersIn(a) && lettersIn(b);
        if (apart && lettersInBoth) {
            std::u32string wordA, wordB;
            const LanguageSet inA = wordIn(a, from, i, aLanguages, &wordA);
            const LanguageSet inB = wordIn(b, from, i, bLanguages, &wordB);
            if (inA != 0 && inB != 0) {
                if (shared.empty()) {
                    shared = sharedEvidenceOfLanguages(a, b);
                }
                // Evidence of half a word more for the language of one reading's word decides,
                // the word itself counting where it is a common one ("să" is Romanian, "sã" rare
                // in Portuguese, but "Ela está sã" is Portuguese). A sign at a word's edge in one
                // reading ("ma»" for the Slovak "mať") leaves a shorter word there, which says
                // nothing of the letter the other reads.
                std::u32string run;
                std::vector<bool> alike;
                for (size_t k = from; k < i; ++k) {
                    run += static_cast<char32_t>(
                        utf8proc_tolower(static_cast<utf8proc_int32_t>(a[k])));
                    alike.push_back(a[k] == b[k]);
                }
                const LanguageSet typical = typicalLettersLanguages(run, alike);
                const double evidence =
                    mostEvidence(shared, inA, commonWordLanguages(wordA), typical) -
                    mostEvidence(shared, inB, commonWordLanguages(wordB), typical);
                if (wordA.size() == wordB.size()) {
                    votes += evidence >= kDecidingEvidence    ? 1
                             : evidence <= -kDecidingEvidence ? -1
                                                              : 0;
                }
            } else {
                votes += static_cast<long>(inA != 0) - static_cast<long>(inB != 0);
            }
        }
    }
    return votes;
}

// Whether the text holds a control character but tab and the line and page breaks.
bool holdsControls(const std::vector<uint32_t>& points) {
    return std::any_of(points.begin(), points.end(), [](uint32_t p) {
        return (p < 0x20 && p != '\t' && p != '\n' && p != '\v' && p != '\f' && p != '\r') ||
               (p >= 0x7F && p < 0xA0);
    });
}

size_t bytesPastAscii(const char* bytes, size_t n) {
    return static_cast<size_t>(std::count_if(
        bytes, bytes + n, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
}

// The code pages that read the same script from the same bytes as one uchardet may name: an
// ISO page and the Windows page built on it, which puts letters and signs where the ISO page
// has its C1 control characters (0x80 to 0x9F); and the Central European pages beside the
// Western ones, whose signs they read as letters ("Za\xBF\xF3\xB3\xE6" is "Zażółć" in
// ISO-8859-2, "Za¿ó³æ" in Windows-1252); the first is Western.
constexpr size_t kFamilySize = 5;
struct CodePageFamily {
    const char* members[kFamilySize];
};
const CodePageFamily kCodePageFamilies[] = {
    {{"WINDOWS-1252", "ISO-8859-1", "ISO-8859-15", "WINDOWS-1250", "ISO-8859-2"}},
    {{"WINDOWS-1251", "ISO-8859-5"}},
    {{"WINDOWS-1253", "ISO-8859-7"}},
    {{"WINDOWS-1254", "ISO-8859-9"}},
    {{"WINDOWS-1255", "ISO-8859-8"}},
    {{"WINDOWS-1256", "ISO-8859-6"}},
    {{"WINDOWS-1257", "ISO-8859-13"}},
    {{"WINDOWS-874", "TIS-620"}},
};

// Windows-1252 (which reads Latin-1 text alike) in place of the Latin code page uchardet named,
// when it reads the text better (fewer odd characters), and for a text with too few characters
// past ASCII for uchardet to be sure, in place of a Western code page that reads it no better
// and of one neither Western nor of a region of its own that reads it not clearly better.
const char* preferWindows1252(const char* bytes, size_t n, const char* guess) {
    const LatinCodePage* page = nullptr;
    for (const LatinCodePage& p : kLatinCodePages) {
        if (strcasecmp(guess, p.name) == 0) {
            page = &p;
        }
    }
    if (page == nullptr) {
        return guess;
    }
    const std::vector<uint32_t> western = decodeSingleByte(bytes, n, "WINDOWS-1252");
    if (western.empty()) {
        return guess; // bytes Windows-1252 leaves unassigned
    }
    const std::vector<uint32_t> guessed = decodeSingleByte(bytes, n, guess);
    if (guessed.empty()) {
        return "WINDOWS-1252";
    }
    const size_t oddWestern = latinOddness(western);
    const size_t oddGuessed = latinOddness(guessed);
    const size_t kFewPastAscii = 8;
    const bool few = bytesPastAscii(bytes, n) < kFewPastAscii;
    // In a short text one odd character is no sign against Windows-1252 ("é¬"): a code page
    // neither Western nor regional stands only where it reads two fewer. Of readings alike,
    // Windows-1252 stands where its letters are clearly a language's and the guessed page's are
    // not (Icelandic "Guðmundur" is no Turkish "Guğmundur").
    const double fitWestern = languageFit(western);
    const double fitGuessed = languageFit(guessed);
    // Of readings alike, the one that gives more real words stands.
    const long votes =
        oddWestern == oddGuessed
            ? wordVotes(western, languagesOfPage("WINDOWS-1252"), guessed, languagesOfPage(guess))
            : 0;
    // Words that read better in a Baltic or Turkish page than in the Western one may read as
    // well in a Central European one ("betű" and "betū"), which is weighed against the Western
    // page later (readingTheBytesSupport): the guess stands only by the rules below then.
    const bool westernFamily = std::any_of(
        std::begin(kCodePageFamilies[0].members), std::end(kCodePageFamilies[0].members),
        [guess](const char* m) { return strcasecmp(m, guess) == 0; });
    bool centralAsGood = false;
    if (votes < 0 && !westernFamily) {
        for (const char* central : {"WINDOWS-1250", "ISO-8859-2"}) {
            const std::vector<uint32_t> points = decodeSingleByte(bytes, n, central);
            centralAsGood =
                centralAsGood ||
                (!points.empty() && latinOddness(points) <= oddGuessed &&
                 wordVotes(points, languagesOfPage(central), guessed, languagesOfPage(guess)) >= 0);
        }
    }
    if (votes < 0 && !centralAsGood) {
        return guess;
    }
    if (oddWestern < oddGuessed || votes > 0 ||
        (few && page->kind == LatinKind::western && oddWestern == oddGuessed) ||
        (few && page->kind == LatinKind::other && oddWestern < oddGuessed + 2) ||
        (oddWestern == oddGuessed && fitWestern > fitGuessed + kClearlyBetterFit)) {
        return "WINDOWS-1252";
    }
    // Of a few letters the two pages read alike, the letters both read the same say which:
    // "Grüße aus Köln, naïve" is German beside the one letter they differ on ("naďve" fits
    // Slovak as well), and German is written in the Western page.
    if (few && page->kind == LatinKind::regional && oddWestern == oddGuessed &&
        fitGuessed <= fitWestern + kClearlyBetterFit && western.size() == guessed.size()) {
        std::vector<uint32_t> shared;
        bool markedShared = false;
        for (size_t i = 0; i < western.size(); ++i) {
            if (western[i] == guessed[i]) {
                shared.push_back(western[i]);
                markedShared = markedShared || (western[i] >= 0x80 && isLetterPoint(western[i]));
            }
        }
        size_t language = SIZE_MAX;
        if (markedShared && languageFit(shared, &language) > -HUGE_VAL &&
            language < kWesternLanguages) {
            return "WINDOWS-1252";
        }
    }
    return guess;
}

// Where the bytes and the code page named disagree, the reading they support: the code page of
// its family (kCodePageFamilies) that reads them with the fewest odd characters and misread
// letters (latinOddness), a C1 control counting as one, when that is fewer than the named one's;
// of readings alike, the one whose letters fit a language better (languageFit) by
// kClearlyBetterFit at least, the first of the family on a tie. So Windows-1252 gives
// way for Polish ("Za¿ó³æ gêœl¹"), Hungarian ("tûz" for "tűz") and Croatian ("kljuè"), while a
// French text that quotes "Ã©" as a sample of garbled text stays Western: read as Central
// European, its other letters come out wrong. A page of another script or region that reads
// the bytes oddly ("Kως" in Greek for the Czech "Kůň", Latin and Greek in one word) gives way to
// the Western or Central European page that reads them with fewer odd characters.
const char* readingTheBytesSupport(const char* bytes, size_t n, const char* named) {
    std::vector<uint32_t> namedPoints = decodeSingleByte(bytes, n, named);
    // iconv's Hebrew pages hold a letter back for the points that may follow it, and join them:
    // fewer points than bytes.
    const bool hebrew =
        strcasecmp(named, "WINDOWS-1255") == 0 || strcasecmp(named, "ISO-8859-8") == 0;
    if (namedPoints.empty() && hebrew) {
        decodePoints(bytes, n, named, false, &namedPoints);
    }
    // A page that leaves some of the bytes unassigned (0x9D, the Czech "ť" of Windows-1250, in
    // Windows-1252) gives way to the one of its family that reads them all.
    const bool unread = namedPoints.empty();
    const bool inFamily = std::any_of(
        std::begin(kCodePageFamilies), std::end(kCodePageFamilies), [named](const auto& family) {
            return std::any_of(
                std::begin(family.members), std::end(family.members),
                [named](const char* m) { return m != nullptr && strcasecmp(m, named) == 0; });
        });
    if (unread && !inFamily) {
        return named; // no single-byte code page, or bytes it leaves unassigned
    }
    size_t fewest = unread ? SIZE_MAX : latinOddness(namedPoints);
    // Three Hebrew letters or fewer are no evidence of Hebrew: the few letters of a short Latin
    // text ("æøå") read as a Hebrew word as often as not.
    const size_t kFewHebrewBytes = 4;
    const bool fewForHebrew = bytesPastAscii(bytes, n) < kFewHebrewBytes;
    if (hebrew && fewForHebrew) {
        fewest = SIZE_MAX;
    }
    double bestFit = unread ? -HUGE_VAL : languageFit(namedPoints);
    const char* best = named;
    std::vector<uint32_t> bestPoints = namedPoints;
    auto weigh = [&](const char* page) {
        const std::vector<uint32_t> points = decodeSingleByte(bytes, n, page);
        if (points.empty() || (hebrew && fewForHebrew)) {
            return;
        }
        const size_t odd = latinOddness(points);
        const double fit = languageFit(points);
        const long votes = odd == fewest ? wordVotes(points, languagesOfPage(page), bestPoints,
                                                     languagesOfPage(best))
                                         : 0;
        if (odd < fewest || votes > 0 ||
            (odd == fewest && votes == 0 && fit > bestFit + kClearlyBetterFit)) {
            fewest = odd;
            bestFit = fit;
            best = page;
            bestPoints = points;
        }
    };
    bool latinFamily = false;
    for (const CodePageFamily& family : kCodePageFamilies) {
        const bool member = std::any_of(
            std::begin(family.members), std::end(family.members),
            [named](const char* m) { return m != nullptr && strcasecmp(m, named) == 0; });
        for (size_t i = 0; member && i < kFamilySize && family.members[i] != nullptr; ++i) {
            weigh(family.members[i]);
        }
        latinFamily = latinFamily || (member && &family == kCodePageFamilies);
    }
    if (!latinFamily && fewest > 0) {
        const char* latinBest = nullptr;
        double latinFit = -HUGE_VAL;
        std::vector<uint32_t> latinPoints;
        for (const char* page : kCodePageFamilies[0].members) {
            const std::vector<uint32_t> points = decodeSingleByte(bytes, n, page);
            const size_t odd = points.empty() ? SIZE_MAX : latinOddness(points);
            const double fit = points.empty() ? -HUGE_VAL : languageFit(points);
            const long votes = latinBest != nullptr && odd == fewest
                                   ? wordVotes(points, languagesOfPage(page), latinPoints,
                                               languagesOfPage(latinBest))
                                   : 0;
            if (!points.empty() && odd <= fewest &&
                (latinBest == nullptr || odd < fewest || votes > 0 ||
                 (votes == 0 && fit > latinFit))) {
                fewest = odd;
                latinFit = fit;
                latinBest = page;
                latinPoints = points;
            }
        }
        best = latinBest != nullptr ? latinBest : best;
    }
    return best;
}

// Whether the bytes but for their zero bytes read as text of a byte-oriented charset: no
// control character, and ASCII, UTF-8, or Windows-1252 whose characters past ASCII are all
// letters inside words, none odd (Latin-1 records parted by zero bytes,
// "caf\xE9\0th\xE9\0"). UTF-16 without its zero bytes reads as none of these: its units past
// Latin-1 give signs, capitals inside words and letters between digits in Windows-1252
// ("\xE9\0\xAC\x20", é€, gives "é¬ "; 日本語 中文 in UTF-16BE "eåg,Šž N-e‡"; kana "0Š0V").
bool readsAsByteText(const unsigned char* b, size_t n, bool mayBeCut) {
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (isControlByte(b[i])) {
            return false;
        }
        // A zero byte parts records: a line break, lest the words beside it run together.
        text += b[i] != 0 ? static_cast<char>(b[i]) : '\n';
    }
    if (bytesPastAscii(text.data(), text.size()) == 0 ||
        readsAsUTF8(text.data(), text.size(), mayBeCut)) {
        return true;
    }
    const std::vector<uint32_t> western =
        decodeSingleByte(text.data(), text.size(), "WINDOWS-1252");
    if (western.empty() || oddCharacters(western) != 0) {
        return false;
    }
    auto letter = [&](size_t i) {
        if (i >= western.size()) {
            return false;
        }
        const auto c = utf8proc_category(static_cast<utf8proc_int32_t>(western[i]));
        return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_LO;
    };
    for (size_t i = 0; i < western.size(); ++i) {
        if (western[i] >= 0x80 && !(letter(i) && ((i > 0 && letter(i - 1)) || letter(i + 1)))) {
            return false;
        }
    }
    return true;
}

// Unicode told without a statistical guess: by its byte-order mark, or, without one, by its
// zero bytes and the control characters its units' high bytes make. Text in every other charset
// holds no such byte, while UTF-16 has a zero byte in each space, line break and Latin letter
// and a control character in the high byte of each Greek, Cyrillic, Hebrew or Arabic letter,
// and UTF-32 two or three zero bytes in every character; uchardet recognises neither form
// without a mark. A zero byte among text of a byte-oriented charset (a stray a program slipped
// in, or records parted by zero bytes) makes no UTF-16: read so, a line of UTF-8 or Latin-1
// would come out as ideographs. Null for anything else: text without such bytes, and binary
// data, whose control characters do not decode as text.
const char* detectUnicode(const unsigned char* b, size_t n, bool mayBeCut) {
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return "UTF-8";
    }
    // iconv's "UTF-16" and "UTF-32" read the mark for the byte order and drop it.
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        return "UTF-32";
    }
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        return "UTF-16";
    }
    size_t zerosEven = 0, zerosOdd = 0, controls = 0;
    for (size_t i = 0; i < n; ++i) {
        (i % 2 == 0 ? zerosEven : zerosOdd) += b[i] == 0;
        controls += isControlByte(b[i]);
    }
    // Without zero bytes, UTF-16 is told by the control characters that the high bytes of its
    // letters past Latin-1 are, one in four bytes at least; a few among text are strays.
    if (zerosEven + zerosOdd == 0 && controls * 4 < n) {
        return nullptr;
    }
    if (n >= 4 && zerosEven + zerosOdd > 0 && decodesAsText(b, n, 4, false)) {
        return "UTF-32LE";
    }
    if (n >= 4 && zerosEven + zerosOdd > 0 && decodesAsText(b, n, 4, true)) {
        return "UTF-32BE";
    }
    const bool bytesAreText = readsAsByteText(b, n, mayBeCut);
    const bool little = readsAsUTF16(b, n, false, bytesAreText);
    const bool big = readsAsUTF16(b, n, true, bytesAreText);
    // Where both orders read, the side with more zero bytes holds the high bytes: ASCII in
    // little-endian order would decode as CJK in the other order too.
    if (little && big) {
        return zerosEven > zerosOdd ? "UTF-16BE" : "UTF-16LE";
    }
    return little ? "UTF-16LE" : big ? "UTF-16BE" : nullptr;
}

// Whether the zero bytes of a sample that is no Unicode are strays among text: records parted
// by zero bytes, a byte a program slipped in, beside which a few other control characters may
// stand (a bell, a terminal's colour codes). Binary data holds zero bytes by the dozen, or
// control characters in one byte in ten and more.
bool zerosAmongText(const char* bytes, size_t n) {
    size_t zeros = 0, controls = 0, plain = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        controls += isControlByte(c);
        zeros += c == 0;
        // Bytes from 0xA0 up are the letters of legacy Latin code pages: a short Polish or
        // Czech note holds one in three.
        plain += (c >= 0x20 && c < 0x7F) || c >= 0xA0 || c == '\t' || c == '\n' || c == '\r';
    }
    const size_t kTextPerStray = 16;
    if (zeros * 2 >= n) {
        return false;
    }
    if (controls == 0 || (zeros + controls) * kTextPerStray <= n) {
        return true;
    }
    // A short note may hold a few more strays: where nine in ten of its other bytes are plain
    // text, a stray in every eight bytes is still a stray (compressed or other binary data has
    // such bytes in three of four, the rest in 0x80 to 0x9F and below 0x20).
    const size_t kPlainTextPerStray = 8;
    const size_t rest = n - zeros - controls;
    return (zeros + controls) * kPlainTextPerStray <= n && plain * 10 >= rest * 9;
}

// uchardet's name for the bytes; null when it reaches no decision.
const char* askUchardet(const char* bytes, size_t n) {
    uchardet_t detector = uchardet_new();
    if (detector == nullptr) {
        return nullptr;
    }
    const char* result = nullptr;
    if (uchardet_handle_data(detector, bytes, n) == 0) {
        uchardet_data_end(detector);
        const char* name = uchardet_get_charset(detector);
        // An empty name is uchardet's way of saying it reached no decision.
        if (name != nullptr && name[0] != '\0') {
            result = internCharsetName(name);
        }
    }
    uchardet_delete(detector);
    return result;
}

// The code points of UTF-8 text as the conversion reads it, each stray as strayReading gives
// it, for judging the reading: the bytes of a malformed character (a lead byte and the
// continuation bytes after it, as a truncated, overlong or surrogate form has them) count as a
// blank, being no reading's text; a character cut by the end of a sample that may be cut is
// left out.
std::vector<uint32_t> readingAsUTF8(const char* bytes, size_t n, bool mayBeCut,
                                    bool straysAsBlanks) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::vector<uint32_t> points;
    for (size_t at = 0; at < n;) {
        const char* p = bytes + at;
        const char* whole = p + jx_utf8_well_formed_length(p, n - at);
        while (p < whole) {
            points.push_back(jx_decode_utf8(&p));
        }
        at = static_cast<size_t>(p - bytes);
        if (at == n || (mayBeCut && cutAtTheEnd(b + at, n - at))) {
            break;
        }
        size_t malformed = 1;
        while (b[at] >= 0xC0 && at + malformed < n && malformed < 4 &&
               (b[at + malformed] & 0xC0) == 0x80) {
            ++malformed;
        }
        points.push_back(malformed > 1 || straysAsBlanks ? ' ' : strayReading(b[at], true));
        at += malformed;
    }
    return points;
}

// The Latin code page the bytes support in place of the one uchardet named (preferWindows1252,
// readingTheBytesSupport); any other name as it is.
const char* refineCodePage(const char* bytes, size_t n, const char* named) {
    return internCharsetName(readingTheBytesSupport(bytes, n, preferWindows1252(bytes, n, named)));
}

// The charset of bytes uchardet calls UTF-8 though they are none (readsAsUTF8): uchardet takes
// a text for UTF-8 when its first characters past ASCII are, whatever strays follow ("Фё" in
// Windows-1251 is a UTF-8 character, and so is many a pair of GBK bytes). It is asked again
// twice: without the characters before the first stray, ASCII kept, which leaves too little of
// a line of GBK whose first characters pair up; and about the whole behind a byte no UTF-8
// character starts with, which ends its UTF-8 reading at once but also its Big5, EUC and
// Shift-JIS readings. Of its answers that read every byte as text (no control character), the
// one with the fewest odd characters is taken when it has no more than UTF-8 with its strays
// read as Windows-1252 letters, which is the reading of a Western text with Latin-1 letters
// pasted in ("caf\xC3\xA9", "na\xEFve"); else UTF-8 stands.
const char* legacyCharsetOf(const char* bytes, size_t n, bool mayBeCut) {
    const size_t firstStray = jx_utf8_well_formed_length(bytes, n);
    std::string fromStray;
    for (size_t i = 0; i < firstStray; ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            fromStray += bytes[i];
        }
    }
    fromStray.append(bytes + firstStray, n - firstStray);
    const std::string questions[] = {fromStray, "\x80" + std::string(bytes, n)};
    const char* best = internCharsetName("UTF-8");
    size_t fewest = oddCharacters(readingAsUTF8(bytes, n, mayBeCut, false));
    bool legacy = false;
    for (const std::string& question : questions) {
        const char* name = askUchardet(question.data(), question.size());
        if (name == nullptr || strcmp(name, "UTF-8") == 0) {
            continue;
        }
        name = refineCodePage(bytes, n, name);
        std::vector<uint32_t> points;
        if (decodePoints(bytes, n, name, mayBeCut, &points) && !holdsControls(points)) {
            const size_t odd = oddCharacters(points);
            if (odd < fewest || (odd == fewest && !legacy)) {
                best = name;
                fewest = odd;
                legacy = true;
            }
        }
    }
    return best;
}

const char* detectWithoutControls(const char* bytes, size_t n, bool mayBeCut);

// The charset of the bytes, or null when none is recognised. mayBeCut: the bytes are the
// start of a longer text.
const char* detectCharset(const char* bytes, size_t n, bool mayBeCut) {
    if (const char* unicode =
            detectUnicode(reinterpret_cast<const unsigned char*>(bytes), n, mayBeCut)) {
        return internCharsetName(unicode);
    }
    // Zero bytes that are no Unicode text are binary data, whatever uchardet would guess; but
    // a few among text are strays the conversion leaves out, and the text is told with line
    // breaks in their place, as records parted by them would be.
    if (memchr(bytes, 0, n) != nullptr) {
        if (!zerosAmongText(bytes, n)) {
            return nullptr;
        }
        std::string text(bytes, n);
        std::replace(text.begin(), text.end(), '\0', '\n');
        return detectCharset(text.data(), text.size(), mayBeCut);
    }
    // The other control characters are left out of the text as well: it is weighed without
    // them, lest a bell or an escape tip a short Latin-1 text into another code page. Only
    // what they are beside tells whether the bytes are text at all.
    const bool controls = std::any_of(
        bytes, bytes + n, [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
    if (controls) {
        std::string text;
        text.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            if (!isControlByte(static_cast<unsigned char>(bytes[i]))) {
                text += bytes[i];
            }
        }
        return text.empty() ? nullptr : detectWithoutControls(text.data(), text.size(), mayBeCut);
    }
    return detectWithoutControls(bytes, n, mayBeCut);
}

const char* detectWithoutControls(const char* bytes, size_t n, bool mayBeCut) {
    if (readsAsUTF8(bytes, n, mayBeCut)) {
        return internCharsetName("UTF-8");
    }
    const char* name = askUchardet(bytes, n);
    if (name == nullptr) {
        // uchardet decides nothing on a few letters alone ("ÆØÅ"); they are still text, read
        // as the Latin code page they fit best.
        return refineCodePage(bytes, n, "WINDOWS-1252");
    }
    return strcmp(name, "UTF-8") == 0 ? legacyCharsetOf(bytes, n, mayBeCut)
                                      : refineCodePage(bytes, n, name);
}

} // namespace

const char* JXStringDetectEncodeFile(FILE* file) {
    if (file == nullptr || fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    char buffer[kDetectBytes] = {};
    size_t got = fread(buffer, 1, sizeof(buffer), file);
    if (got == 0) {
        return nullptr;
    }
    return detectCharset(buffer, got, got == sizeof(buffer));
}

const char* JXStringDetectEncodePath(const char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    FILE* file = jx_fopen_utf8(path, "rt");
    if (file == nullptr) {
        return nullptr;
    }
    const char* name = JXStringDetectEncodeFile(file);
    fclose(file);
    return name;
}

char* charReadFile(FILE* file, unsigned long* length) {
    if (length != nullptr) {
        *length = 0;
    }
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    long size = ftell(file);
    if (size < 0 || fseek(file, 0, SEEK_SET) != 0 ||
        static_cast<unsigned long>(size) >= ULONG_MAX) {
        return nullptr;
    }
    char* data = static_cast<char*>(jx_try_malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) {
        return nullptr;
    }
    size_t total = 0;
    while (total < static_cast<size_t>(size)) {
        size_t want = static_cast<size_t>(size) - total;
        if (want > 1024) {
            want = 1024;
        }
        size_t got = fread(data + total, 1, want, file);
        if (got == 0) {
            break;
        }
        total += got;
    }
    data[total] = '\0';
    if (length != nullptr) {
        *length = total;
    }
    fseek(file, 0, SEEK_SET);
    return data;
}

namespace {

// Converts length bytes from one charset to another in one pass. The output buffer starts at
// four bytes per input byte plus room for a terminator and grows if a converter needs more, so
// no text is cut. Returns a zero-filled malloc'd buffer or null; "Error, iconv, ..." is printed
// when the bytes are invalid in the source charset.
char* convertData(const char* data, unsigned long length, unsigned long* outLength,
                  const char* from, const char* to) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    if (from == nullptr || (data == nullptr && length > 0)) {
        return nullptr;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return nullptr;
    }
    if (length > (ULONG_MAX - 16) / 4) {
        iconv_close(cd);
        return nullptr;
    }
    size_t capacity = static_cast<size_t>(length) * 4 + 16;
    char* out = static_cast<char*>(jx_try_calloc(capacity, 1));
    if (out == nullptr) {
        iconv_close(cd);
        return nullptr;
    }
    char* in = const_cast<char*>(data);
    size_t inLeft = length;
    size_t used = 0;
    bool flushing = false;
    bool ok = true;
    for (;;) {
        char* outPtr = out + used;
        size_t outLeft = capacity - used - 4; // keep a zero code unit behind the text
        size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                             : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<size_t>(outPtr - out);
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true; // emit the shift sequence a stateful charset may still owe
            continue;
        }
        if (errno != E2BIG || capacity > SIZE_MAX / 2) {
            ok = false;
            break;
        }
        char* grown = static_cast<char*>(jx_try_realloc(out, capacity * 2));
        if (grown == nullptr) {
            ok = false;
            errno = ENOMEM;
            break;
        }
        memset(grown + capacity, 0, capacity);
        out = grown;
        capacity *= 2;
    }
    if (!ok) {
        fprintf(stdout, "Error, iconv, %s\n", strerror(errno));
        free(out);
        iconv_close(cd);
        return nullptr;
    }
    iconv_close(cd);
    if (outLength != nullptr) {
        *outLength = used;
    }
    return out;
}

// UTF-32 in the machine's byte order, without byte-order mark, so that the units read as
// plain unsigned values.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const char kNativeUTF32[] = "UTF-32BE";
#else
const char kNativeUTF32[] = "UTF-32LE";
#endif

} // namespace

char* _convertData2UTF8(char* data, unsigned long length, unsigned long* outLength,
                        const char* charset) {
    return convertData(data, length, outLength, charset, "UTF-8");
}

const char* JXStringDetectEncodeData(char* text) {
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    size_t len = strlen(text);
    char buffer[kDetectBytes] = {};
    size_t used = 0;
    if (len < 512) {
        // A short text is repeated to give the detector more to go on.
        while (used < 512 - len) {
            memcpy(buffer + used, text, len);
            used += len;
        }
    } else {
        used = len < sizeof(buffer) ? len : sizeof(buffer);
        memcpy(buffer, text, used);
    }
    return detectCharset(buffer, used, used < len);
}

int code_convert(const char* fromCharset, const char* toCharset, char* in, unsigned long inLength,
                 char* out, unsigned long outSize) {
    if (out == nullptr || outSize == 0 || (in == nullptr && inLength > 0)) {
        return -1;
    }
    memset(out, 0, outSize);
    iconv_t cd = iconv_open(toCharset, fromCharset);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return -1;
    }
    char* src = in;
    size_t srcLeft = inLength;
    char* dst = out;
    size_t dstLeft = outSize - 1; // the zero behind the text stays
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    return rc == static_cast<size_t>(-1) ? -1 : 0;
}

int u2g(char* in, unsigned long inLength, char* out, unsigned long outSize) {
    return code_convert("utf-8", "gb2312", in, inLength, out, outSize);
}

int g2u(char* in, unsigned long inLength, char* out, unsigned long outSize) {
    return code_convert("gb2312", "utf-8", in, inLength, out, outSize);
}

std::string GBKToUTF8(const std::string& gbk) {
    std::string out(gbk.size() * 2 + 1, '\0');
    if (code_convert("gb2312", "utf-8", const_cast<char*>(gbk.data()), gbk.size(), &out[0],
                     out.size()) != 0) {
        return std::string();
    }
    out.resize(strlen(out.c_str()));
    return out;
}

std::string UTFtoGBK(const char* utf8) {
    if (utf8 == nullptr) {
        return std::string();
    }
    size_t len = strlen(utf8);
    // One byte more than the input: an all-ASCII text keeps its length and needs a terminator.
    std::string out(len + 1, '\0');
    if (code_convert("utf-8", "gb2312", const_cast<char*>(utf8), len, &out[0], out.size()) != 0) {
        return std::string();
    }
    out.resize(strlen(out.c_str()));
    return out;
}

unsigned* _convertData2Echar(char* data, unsigned long length, unsigned long* outLength,
                             const char* charset) {
    return reinterpret_cast<unsigned*>(convertData(data, length, outLength, charset, kNativeUTF32));
}

unsigned* utf8conv2echar(char* data, unsigned long length, unsigned long* outLength) {
    return _convertData2Echar(data, length, outLength, "UTF-8");
}

unsigned* echarReadChar(char* data, unsigned long length, unsigned long* outLength) {
    if (outLength != nullptr) {
        *outLength = 0;
    }
    const char* charset = JXStringDetectEncodeData(data);
    if (charset == nullptr) {
        return nullptr;
    }
    return _convertData2Echar(data, length, outLength, charset);
}

unsigned long estrlen(const unsigned* text) {
    unsigned long n = 0;
    while (text != nullptr && text[n] != 0) {
        ++n;
    }
    return n;
}

char* _convertEchar2Code(unsigned* text, unsigned long* outLength, const char* charset) {
    unsigned long units = estrlen(text);
    if (units > ULONG_MAX / 4) {
        return nullptr;
    }
    return convertData(reinterpret_cast<char*>(text), units * 4, outLength, kNativeUTF32, charset);
}

char* convert2UTF8(unsigned* text, unsigned long* outLength) {
    return _convertEchar2Code(text, outLength, "UTF-8");
}

unsigned* echarReadFile(FILE* file, unsigned long* length) {
    unsigned long size = 0;
    char* data = charReadFile(file, &size);
    if (data == nullptr) {
        return nullptr;
    }
    unsigned* result = nullptr;
    const char* charset = JXStringDetectEncodeFile(file);
    if (charset != nullptr) {
        result = _convertData2Echar(data, size, length, charset);
    }
    free(data);
    return result;
}

void free_str(void** block) {
    if (block != nullptr) {
        free(*block);
        *block = nullptr;
    }
}

long getFileSize(FILE* file) {
    if (file == nullptr || fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    return size;
}

namespace {

// How a charset lays out its characters: in units of one byte, or of two or four in a byte
// order (read from the byte-order mark where the name gives none, the mark left out of the
// text); stateful charsets (ISO-2022) shift with escape, SO and SI.
struct UnitLayout {
    std::string charset; // the name to convert with: the byte order spelt out
    size_t unitBytes = 1;
    bool bigEndian = false;
    size_t markBytes = 0;
    bool shifts = false;
};

UnitLayout layoutOf(const char* charset, const unsigned char* b, size_t n) {
    UnitLayout layout;
    layout.charset = charset;
    const bool utf16 = strncasecmp(charset, "UTF-16", 6) == 0 || strcasecmp(charset, "UCS-2") == 0;
    const bool utf32 = strncasecmp(charset, "UTF-32", 6) == 0 || strcasecmp(charset, "UCS-4") == 0;
    if (!utf16 && !utf32) {
        layout.shifts = strncasecmp(charset, "ISO-2022", 8) == 0;
        return layout;
    }
    layout.unitBytes = utf16 ? 2 : 4;
    const size_t nameLength = strlen(charset);
    if (nameLength > 2 && strcasecmp(charset + nameLength - 2, "LE") == 0) {
        return layout;
    }
    layout.bigEndian = true;
    if (nameLength > 2 && strcasecmp(charset + nameLength - 2, "BE") == 0) {
        return layout;
    }
    // A mark that says little-endian; iconv reads text without a mark as big-endian.
    const bool little = utf16 ? n >= 2 && b[0] == 0xFF && b[1] == 0xFE
                              : n >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0;
    const bool big = utf16 ? n >= 2 && b[0] == 0xFE && b[1] == 0xFF
                           : n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF;
    layout.bigEndian = !little;
    layout.markBytes = little || big ? layout.unitBytes : 0;
    layout.charset = std::string(utf16 ? "UTF-16" : "UTF-32") + (little ? "LE" : "BE");
    return layout;
}

// The offset of the first unit from at that no document holds: a zero, which no text holds,
// the other control characters but tab and the line breaks, which XML has no place for (in a
// stateful charset, its shifts are no characters), and delete, which no text shows. n when there
// is none; *value gets the unit's value.
size_t nextUnheldUnit(const unsigned char* b, size_t at, size_t n, const UnitLayout& layout,
                      uint32_t* value) {
    for (; at + layout.unitBytes <= n; at += layout.unitBytes) {
        const uint32_t v = unitAt(b, at, layout.unitBytes, layout.bigEndian);
        const bool shift = layout.shifts && (v == 0x1B || v == 0x0E || v == 0x0F);
        if ((v < 0x20 && v != '\t' && v != '\n' && v != '\r' && !shift) || v == 0x7F) {
            *value = v;
            return at;
        }
    }
    return n;
}

// The bytes in the charset as UTF-8, every byte kept: one that starts no character of the
// charset (or a sequence cut by the end) becomes its strayReading (a unit of UTF-16 or UTF-32
// goes whole, listed by its first byte), and a unit no document holds (nextUnheldUnit) is left
// out; each is listed in strays. False when iconv does not know the charset.
bool convertKeepingStrays(const char* data, size_t n, const char* charset, std::string* out,
                          std::vector<JXTextStrayByte>* strays) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const UnitLayout layout = layoutOf(charset, bytes, n);
    iconv_t cd = iconv_open("UTF-8", layout.charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    const bool utf8 = strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
    auto stray = [&](size_t at, unsigned char byte, uint32_t readAs) {
        strays->push_back({static_cast<uint64_t>(at), byte, readAs});
        if (readAs != 0) {
            jx_utf8_append(*out, readAs);
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // the next character starts afresh
    };
    out->clear();
    std::vector<char> buffer(16384);
    size_t at = std::min(layout.markBytes, n);
    while (at < n) {
        uint32_t unheld = 0;
        const size_t end = nextUnheldUnit(bytes, at, n, layout, &unheld);
        char* in = const_cast<char*>(data + at);
        size_t inLeft = end - at;
        while (inLeft > 0) {
            char* put = buffer.data();
            size_t putLeft = buffer.size();
            const size_t rc = iconv(cd, &in, &inLeft, &put, &putLeft);
            const int error = errno;
            out->append(buffer.data(), buffer.size() - putLeft);
            if (rc != static_cast<size_t>(-1) || error == E2BIG) {
                continue;
            }
            // EILSEQ: a byte no character starts with; EINVAL: a character cut by the end.
            const size_t bad = static_cast<size_t>(in - data);
            stray(bad, bytes[bad], strayReading(bytes[bad], utf8));
            const size_t skip = std::min(layout.unitBytes, inLeft);
            in += skip;
            inLeft -= skip;
        }
        at = end;
        if (end < n) {
            // Named by the byte that holds its value.
            stray(at + (layout.bigEndian ? layout.unitBytes - 1 : 0),
                  static_cast<unsigned char>(unheld), 0);
            at += layout.unitBytes;
        }
    }
    char* put = buffer.data();
    size_t putLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &put, &putLeft); // the shift sequence a stateful charset owes
    out->append(buffer.data(), buffer.size() - putLeft);
    iconv_close(cd);
    return true;
}

} // namespace

bool JXStringConvert2UTF8File(const char* inPath, const char* outPath,
                              std::vector<JXTextStrayByte>* strays) {
    std::vector<JXTextStrayByte> ignored;
    std::vector<JXTextStrayByte>& kept = strays != nullptr ? *strays : ignored;
    kept.clear();
    if (inPath == nullptr || outPath == nullptr) {
        return false;
    }
    FILE* input = jx_fopen_utf8(inPath, "rb");
    if (input == nullptr) {
        return false;
    }
    unsigned long length = 0;
    char* data = charReadFile(input, &length);
    const char* charset = JXStringDetectEncodeFile(input);
    fclose(input);
    fprintf(stdout, "input file(%s), length = %d\n", charset != nullptr ? charset : "(null)",
            static_cast<int>(length));
    // The detector saw the start alone: text it calls ASCII may hold UTF-8 further on.
    if (charset != nullptr &&
        (strcasecmp(charset, "ASCII") == 0 || strcasecmp(charset, "US-ASCII") == 0)) {
        charset = "UTF-8";
    }

    bool result = false;
    std::string converted;
    if (charset != nullptr && data != nullptr && length > 0 &&
        convertKeepingStrays(data, length, charset, &converted, &kept) && !converted.empty()) {
        FILE* output = jx_fopen_utf8(outPath, "w+");
        if (output != nullptr) {
            // Written by count: a U+0000 in the text must not cut the rest of the file.
            result = fwrite(converted.data(), 1, converted.size(), output) == converted.size();
            if (fclose(output) != 0) {
                result = false;
            }
        }
    }
    free(data);
    return result;
}

bool JXStringIsCleanUTF8File(const char* path) {
    FILE* file = path != nullptr ? jx_fopen_utf8(path, "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    // A character may straddle two reads: its first bytes wait for the rest.
    char buffer[65536];
    size_t held = 0;
    bool clean = true;
    for (;;) {
        const size_t got = fread(buffer + held, 1, sizeof(buffer) - held, file);
        const size_t n = held + got;
        if (n == 0) {
            break;
        }
        if (std::any_of(buffer, buffer + n, [](char c) {
                return (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
                        c != '\r') ||
                       c == 0x7F;
            })) {
            clean = false; // bytes no document holds, to be named
            break;
        }
        const size_t whole = jx_utf8_well_formed_length(buffer, n);
        held = n - whole;
        if (got == 0 || held > 3) {
            clean = held == 0;
            break;
        }
        memmove(buffer, buffer + whole, held);
    }
    clean = clean && !ferror(file);
    fclose(file);
    return clean;
}
