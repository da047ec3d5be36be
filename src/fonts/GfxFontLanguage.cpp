// Dominant script of a font, blank-space width and East Asian script coverage.
#include "fonts/CMap_pdf.h"
#include "fonts/GfxFont.h"
#include "pdf/GString.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

// One row of the script table. Pairs are inclusive and need no order; rows left out of the
// initializer are zero, which supplies the end mark, so a script can have at most 29 pairs.
struct FontLanguageRanges {
    // The number getFontLanguage reports, not the row's index: row 0 carries 16. Counts and mask
    // bits go by row and are turned into this number at the end.
    int language;
    int ranges[30][2]; // ends at the first {0, 0}
};

// Row order matters, because getFontLanguage settles a tie for the earlier row. Scripts may
// overlap: 0x3000 lies in the rows numbered 17 and 14 and counts for both. The row count 23 is
// repeated in the spans, the counters and the loops below, and must stay within the 32 bits of a
// mask.
const FontLanguageRanges allFontLanguageRanges[23] = {
    {16,
     {{0xAC00, 0xD7AF},
      {0x1100, 0x11FF},
      {0x3130, 0x318F},
      {0x3200, 0x321F},
      {0x3260, 0x327F},
      {0xFFA0, 0xFFDC}}},
    {17,
     {{0x3040, 0x309F},
      {0x30A0, 0x30FF},
      {0x31F0, 0x31FF},
      {0x3000, 0x303F},
      {0xFF5F, 0xFF9F},
      {0x1B000, 0x1B0FF}}},
    {15, {{0x3100, 0x312F}, {0x2E80, 0x2EFF}, {0x31C0, 0x31EF}, {0xFE50, 0xFE6F}}},
    {14,
     {{0x4E00, 0x9FFF},
      {0x3400, 0x4DBF},
      {0x20000, 0x2A6DF},
      {0x2A700, 0x2B73F},
      {0x2B740, 0x2B81F},
      {0x2B820, 0x2CEAF},
      {0x3000, 0x303F},
      {0xFF00, 0xFFEF},
      {0xFE30, 0xFE4F}}},
    {2,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC4, 0xC4},
      {0xD6, 0xD6},
      {0xDC, 0xDC},
      {0xE4, 0xE4},
      {0xF6, 0xF6},
      {0xFC, 0xFC},
      {0xDF, 0xDF}}},
    {3,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xC3},
      {0xC8, 0xCB},
      {0xCC, 0xCF},
      {0xD2, 0xD5},
      {0xD9, 0xDB},
      {0xE0, 0xE3},
      {0xE8, 0xEB},
      {0xEC, 0xEF},
      {0xF2, 0xF5},
      {0xF9, 0xFB}}},
    {4,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xC0},
      {0xC8, 0xC8},
      {0xCC, 0xCC},
      {0xD2, 0xD2},
      {0xD9, 0xD9},
      {0xE0, 0xE0},
      {0xE8, 0xE8},
      {0xEC, 0xEC},
      {0xF2, 0xF2},
      {0xF9, 0xF9}}},
    {5,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC1, 0xC1},
      {0xC9, 0xC9},
      {0xCD, 0xCD},
      {0xD3, 0xD3},
      {0xDA, 0xDA},
      {0xD1, 0xD1},
      {0xE1, 0xE1},
      {0xE9, 0xE9},
      {0xED, 0xED},
      {0xF3, 0xF3},
      {0xFA, 0xFA},
      {0xF1, 0xF1}}},
    {6,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC1, 0xC1},
      {0xC9, 0xC9},
      {0xCD, 0xCD},
      {0xD3, 0xD3},
      {0xDA, 0xDA},
      {0xC7, 0xC7},
      {0xE1, 0xE1},
      {0xE9, 0xE9},
      {0xED, 0xED},
      {0xF3, 0xF3},
      {0xFA, 0xFA},
      {0xE7, 0xE7}}},
    {7,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC4, 0xC4},
      {0xC9, 0xC9},
      {0xCB, 0xCB},
      {0xCF, 0xCF},
      {0xD6, 0xD6},
      {0xDC, 0xDC},
      {0xE4, 0xE4},
      {0xE9, 0xE9},
      {0xEB, 0xEB},
      {0xEF, 0xEF},
      {0xF6, 0xF6},
      {0xFC, 0xFC}}},
    {11,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC7, 0xC7},
      {0x11E, 0x11E},
      {0x130, 0x130},
      {0xD6, 0xD6},
      {0x15E, 0x15E},
      {0xDC, 0xDC},
      {0xE7, 0xE7},
      {0x11F, 0x11F},
      {0x131, 0x131},
      {0xF6, 0xF6},
      {0x15F, 0x15F},
      {0xFC, 0xFC}}},
    {8,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC6, 0xC6},
      {0xD8, 0xD8},
      {0xC5, 0xC5},
      {0xE6, 0xE6},
      {0xF8, 0xF8},
      {0xE5, 0xE5}}},
    {9,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xD6},
      {0xE0, 0xF6},
      {0xD8, 0xD8},
      {0xF8, 0xF8},
      {0xC4, 0xC4},
      {0xE4, 0xE4},
      {0xD6, 0xD6},
      {0xF6, 0xF6},
      {0xC5, 0xC5},
      {0xE5, 0xE5},
      {0x100, 0x101},
      {0x112, 0x113},
      {0x12A, 0x12B},
      {0x14C, 0x14D},
      {0x16A, 0x16B}}},
    {10,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xD6},
      {0xE0, 0xF6},
      {0xC4, 0xC4},
      {0xE4, 0xE4},
      {0xD6, 0xD6},
      {0xF6, 0xF6},
      {0xC5, 0xC5},
      {0xE5, 0xE5},
      {0x100, 0x101},
      {0x112, 0x113},
      {0x12A, 0x12B},
      {0x14C, 0x14D},
      {0x16A, 0x16B}}},
    {12,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xFF},
      {0x102, 0x103},
      {0x110, 0x111},
      {0x1AF, 0x1B0},
      {0x1EA, 0x1EB},
      {0x1EE, 0x1EF}}},
    {13,
     {{0x41, 0x5A},
      {0x61, 0x7A},
      {0xC0, 0xFF},
      {0x100, 0x101},
      {0x112, 0x113},
      {0x12A, 0x12B},
      {0x14C, 0x14D},
      {0x16A, 0x16B}}},
    {18, {{0x370, 0x3FF}, {0x1F00, 0x1FFF}}},
    {19, {{0x410, 0x44F}, {0x401, 0x401}, {0x451, 0x451}}},
    {20,
     {{0x600, 0x6FF},
      {0x750, 0x77F},
      {0x8A0, 0x8FF},
      {0xFB50, 0xFDFF},
      {0xFE70, 0xFEFF},
      {0x1EE00, 0x1EEFF}}},
    {21, {{0xE01, 0xE3A}, {0xE3F, 0xE5B}}},
    {22, {{0x900, 0x97F}}},
    {23, {{0x1780, 0x17FF}, {0x19E0, 0x19FF}}},
    {24, {{0x1000, 0x109F}, {0x10A0, 0x10FF}, {0xAA60, 0xAA7F}, {0xA9E0, 0xA9FF}}},
};

// These lists have no {0, 0} end mark and are passed with a count. They are compared with the
// first value of a mapping alone, so the surrogate ranges match a single UTF-16 unit, not a
// decoded pair.
const int UTF16ChineseSimplifiedRanges[][2] = {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xD840, 0xD869},
                                               {0xDC00, 0xDFFF}, {0xD848, 0xD869}, {0xDC00, 0xDFFF},
                                               {0xD848, 0xD869}, {0xDC00, 0xDFFF}, {0xF900, 0xFAFF},
                                               {0xD87E, 0xD87F}, {0xDC00, 0xDFFF}};
// Takes back most of the list above: with exclusions in force, just 0x3400-0x4DBF and
// 0xD840-0xD869 can still match. A font whose map holds nothing but 0x4E00-0x9FFF then fails the
// test.
const int UTF16ChineseSimplifiedRangesExclude[][2] = {
    {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF},
    {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x31F0, 0x31FF}, {0x3200, 0x33FF}, {0xFF00, 0xFFEF}};
// An alias, not a copy, so a change to the simplified list changes this one too. The bound 11 has
// to equal the number of pairs there, or the reference does not compile.
const int (&UTF16ChineseTraditionalRanges)[11][2] = UTF16ChineseSimplifiedRanges;
const int UTF16ChineseTraditionalRangesExclude[][2] = {
    {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF},
    {0xAC00, 0xD7AF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}};
const int UTF16JapaneseRanges[][2] = {{0x4E00, 0x9FFF}, {0x3040, 0x309F}, {0x30A0, 0x30FF},
                                      {0x4E00, 0x9FFF}, {0xFF65, 0xFF9F}, {0x3000, 0x303F},
                                      {0x31F0, 0x31FF}};
// Removes the ideographs but leaves kana: with exclusions 0x3042 still matches and 0x4E00 does
// not.
const int UTF16JapaneseRangesExclude[][2] = {
    {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0xD87E, 0xD87F}, {0xDC00, 0xDFFF}, {0xAC00, 0xD7AF}};
const int UTF16KoreanRanges[][2] = {
    {0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7AF}, {0xD7B0, 0xD7FF}};
// The simple-font Japanese test uses the union of the Japanese ranges.
const int UTF16JapaneseUnionRanges[][2] = {
    {0x3000, 0x30FF}, {0x31F0, 0x31FF}, {0x4E00, 0x9FFF}, {0xFF65, 0xFF9F}};

// Collection names are compared whole, so a longer or differently spelled name does not match.
const char* chineseSimplifiedCollections[] = {"Adobe-GB1", "ISO-2022-CN", "GB2312",
                                              "EUC-CN",    "GBK",         "GB18030"};
const char* chineseTraditionalCollections[] = {"Adobe-CNS1", "Big5", "Big5ascii", "Big5-HKSCS"};
const char* koreanCollections[] = {"Adobe-Korea1", "ISO-2022-KR"};
const char* japaneseCollections[] = {"Adobe-Japan1", "ISO-2022-JP", "Shift-JIS", "EUC-JP"};

// Lowest and highest code of one script, both inclusive. Codes between them may still belong to no
// range, so a hit needs the exact test as well.
struct LanguageSpan {
    int low, high;
};

// Seeds each span from the row's first pair, because the pairs are unsorted and a low starting at
// zero would stay zero. The row numbered 15 starts at 0x3100 but gets the span 0x2E80-0xFE6F.
std::array<LanguageSpan, 23> languageSpans() {
    std::array<LanguageSpan, 23> spans{};
    for (int r = 0; r < 23; ++r) {
        const int(*ranges)[2] = allFontLanguageRanges[r].ranges;
        spans[r] = LanguageSpan{ranges[0][0], ranges[0][1]};
        for (int i = 0; ranges[i][0] || ranges[i][1]; ++i) {
            spans[r].low = std::min(spans[r].low, ranges[i][0]);
            spans[r].high = std::max(spans[r].high, ranges[i][1]);
        }
    }
    return spans;
}

// Works on true arrays and references to them. On a pointer parameter it would compile and give a
// wrong count, which is why callers take the count before passing the list on.
#define COUNT(a) ((int)(sizeof(a) / sizeof((a)[0])))

// For lists with a known length; both ends of a pair belong to the range.
bool isInRange(int code, const int (*ranges)[2], int count) {
    for (int i = 0; i < count; ++i) {
        if (code >= ranges[i][0] && code <= ranges[i][1]) {
            return true;
        }
    }
    return false;
}

// For rows of allFontLanguageRanges, which close with {0, 0}. A list without that mark would be
// read past its end.
bool IsCodeInRange(int code, const int (*ranges)[2]) {
    for (int i = 0; ranges[i][0] || ranges[i][1]; ++i) {
        if (code >= ranges[i][0] && code <= ranges[i][1]) {
            return true;
        }
    }
    return false;
}

// Any code whose first value lies in the ranges and, with exclusions, in none of them.
bool mapHasCharIn(CharCodeToUnicode* ctu, const int (*ranges)[2], int nRanges,
                  const int (*excludes)[2], int nExcludes) {
    // Up to eight values are fetched per code but just the first is judged, so a code mapped to
    // several characters counts by its leading one. The scan stops at the first hit; a font
    // without one costs a pass over the whole map.
    Unicode u[8];
    for (CharCode c = 0; c < ctu->getLength(); ++c) {
        if (ctu->mapToUnicode(c, u, 8) > 0 && isInRange((int)u[0], ranges, nRanges) &&
            (!excludes || !isInRange((int)u[0], excludes, nExcludes))) {
            return true;
        }
    }
    return false;
}

// Which of the 23 scripts' ranges hold a code: bit r for allFontLanguageRanges[r]. Fonts map
// the same few blocks of the Basic Multilingual Plane again and again, so each block of 256
// codes is worked out once per run of the program, by the first font that needs it; codes
// beyond the plane are tested directly.
constexpr int kScriptBlockBits = 8;
// 0x10000 >> 8 gives 256 blocks of 256 codes each.
constexpr int kScriptBlocks = 0x10000 >> kScriptBlockBits;
// Static storage starts these out null, meaning not worked out yet. A block is filled before it is
// published and is not changed or freed afterwards, so readers need no lock.
std::atomic<const uint32_t*> scriptBlocks[kScriptBlocks];

// The span test comes first because it rejects most rows with two comparisons. For 0xE9 the result
// has bits 5, 7, 8, 9, 12, 13, 14 and 15 set, one for each row with a range holding it.
uint32_t scriptsOfCode(int cp, const std::array<LanguageSpan, 23>& bounds) {
    uint32_t mask = 0;
    for (int r = 0; r < 23; ++r) {
        if (cp >= bounds[r].low && cp <= bounds[r].high &&
            IsCodeInRange(cp, allFontLanguageRanges[r].ranges)) {
            mask |= 1u << r;
        }
    }
    return mask;
}

// For 0x3042 the slot is 0x30, the block starts at 0x3000 and the index in it is 0x42; the mask
// found there is 2, row 1 alone. Blocks outlive the call, so every caller must pass the same
// bounds.
uint32_t scriptsOf(int cp, const std::array<LanguageSpan, 23>& bounds) {
    // Codes outside the plane, negative ones included, would index outside scriptBlocks.
    if (cp < 0 || cp >= 0x10000) {
        return scriptsOfCode(cp, bounds);
    }
    std::atomic<const uint32_t*>& slot = scriptBlocks[cp >> kScriptBlockBits];
    // Acquire pairs with the release in the exchange below: a thread that sees the pointer also
    // sees the 256 masks written before it.
    const uint32_t* block = slot.load(std::memory_order_acquire);
    if (block == nullptr) {
        auto* made = new uint32_t[1 << kScriptBlockBits];
        int first = cp & ~((1 << kScriptBlockBits) - 1);
        for (int i = 0; i < (1 << kScriptBlockBits); ++i) {
            made[i] = scriptsOfCode(first + i, bounds);
        }
        const uint32_t* expected = nullptr;
        // Kept for the rest of the run; a thread that lost the race drops its own copy.
        if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            block = made;
        } else {
            delete[] made;
            // A failed exchange has stored the winner's pointer in expected.
            block = expected;
        }
    }
    return block[cp & ((1 << kScriptBlockBits) - 1)];
}

} // namespace

// Counts, for each script, the mappings whose first character lies in its ranges, and reports the
// script with the most. The answer is kept in fontLanguage, where zero means not yet determined;
// that works because no result is zero. A font without a Unicode map gives 25, one whose map
// counts for no script gives 1.
unsigned GfxFont::getFontLanguage() {
    if (fontLanguage) {
        return (unsigned)fontLanguage;
    }
    if (!toUnicode || toUnicode->getLength() == 0) {
        fontLanguage = 25;
        return 25;
    }
    // Most values lie outside every range of a script: its span rules them out at once.
    static const std::array<LanguageSpan, 23> bounds = languageSpans();
    int counts[23] = {0};
    toUnicode->forEachMapping([&counts](CharCode, const Unicode* u, int n) {
        int i = 0;
        // A leading byte order mark is skipped and the character after it judged. Left in, it
        // would count for the row numbered 20, whose last range but one ends at 0xFEFF. A mark
        // standing alone is no character and is dropped.
        if (u[0] == 0xFEFF) {
            if (n < 2) {
                return;
            }
            i = 1;
        }
        Unicode cp = u[i];
        // Joins a surrogate pair into one code point: 0xD840 0xDC0B gives 0x10000 + 0x40 * 0x400 +
        // 0x0B = 0x2000B, which falls in the row numbered 14. A high half without its low half is
        // ignored.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= n || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) {
                return;
            }
            cp = 0x10000 + (cp - 0xD800) * 0x400 + (u[i + 1] - 0xDC00);
        }
        // The basic letters are in all twelve Latin rows and would raise each alike, so they tell
        // nothing apart. A font that maps to ASCII alone therefore ends with result 1.
        if (cp < 128) {
            return;
        }
        // Visits the set bits from the lowest up: the count of trailing zeros is the row, and mask
        // & (mask - 1) clears that bit. The loop ends at zero, for which __builtin_ctz is
        // undefined.
        for (uint32_t mask = scriptsOf((int)cp, bounds); mask != 0; mask &= mask - 1) {
            ++counts[__builtin_ctz(mask)];
        }
    });
    // The strict comparison keeps the earlier row on a tie. With one mapping to 0xE9 and one to
    // 0xFC, the rows numbered 7, 12 and 13 each reach 2, and 7 is reported because it stands
    // first.
    int result = 1, best = 0;
    for (int r = 0; r < 23; ++r) {
        if (counts[r] > best) {
            best = counts[r];
            result = allFontLanguageRanges[r].language;
        }
    }
    fontLanguage = result;
    return (unsigned)result;
}

// A width under 0.00001 counts as unknown and is replaced by a guess, which is stored, so later
// calls return the same value until the field is set again.
double GfxFont::getBlankSpaceWidth() {
    if (blankSpaceWidth < 0.00001) {
        blankSpaceWidth = isFixedWidth() ? 1.0 : 0.5;
    }
    return blankSpaceWidth;
}

namespace {

// Codes that stand for nothing sharing the width of code 32 make that width a filler.
constexpr int kFillerCodesMin = 8;

} // namespace

// Trusts the width of code 32 when it lies between 0.00001 and 1.0, and otherwise guesses as the
// base class does. Fixed-width fonts skip the filler test, since codes sharing one width are
// normal there.
double Gfx8BitFont::getBlankSpaceWidth() {
    if (blankSpaceWidth < 0.00001) {
        blankSpaceWidth = widths[32];
        if (blankSpaceWidth < 0.00001 || blankSpaceWidth > 1.0) {
            blankSpaceWidth = isFixedWidth() ? 1.0 : 0.5;
        } else if (!isFixedWidth()) {
            blankSpaceWidth = std::min(blankSpaceWidth, fillerSpaceStandIn());
        }
    }
    return blankSpaceWidth;
}

// Example: code 32 is 0.6 wide, twenty codes without name or Unicode value are 0.6 too, and the
// narrowest drawn glyph is 0.25. Twenty reaches kFillerCodesMin, so 0.25 is returned.
double Gfx8BitFont::fillerSpaceStandIn() {
    // A producer that writes one width for every code its font does not use gives code 32
    // that width too when the text has no space glyph: widths[32] is then no space's. The
    // narrowest glyph the font does draw stands in, as the smallest advance a page offers
    // (getBlankSpaceWidth(candidate)) would, before any is offered.
    double filler = widths[32];
    // A code counts as drawn if the encoding names a glyph for it or the Unicode map gives it a
    // value; either is enough.
    auto draws = [&](int c) {
        Unicode u[8];
        return encoding[c] != nullptr || (toUnicode && toUnicode->mapToUnicode(c, u, 8) > 0);
    };
    // The widths are compared first: most fonts give no other code the width of code 32
    // without a name, and their Unicode map is not read.
    int fillers = 0;
    for (int c = 0; c < 256; ++c)
        fillers += c != 32 && widths[c] == filler && encoding[c] == nullptr && !draws(c);
    // Too few such codes to speak of a filler. Returning the width unchanged makes the caller's
    // minimum a no-op.
    if (fillers < kFillerCodesMin)
        return filler;
    // If no drawn glyph is narrower than 1.0, this start value is returned and the caller keeps
    // the width of code 32. Widths near zero are passed over, as they would leave a space with no
    // advance.
    double narrowest = 1.0;
    for (int c = 0; c < 256; ++c)
        if (c != 32 && widths[c] > 0.00001 && widths[c] < narrowest && draws(c))
            narrowest = widths[c];
    return narrowest;
}

// Depends on predefinedCharSet alone; whether the font has a Unicode map plays no part, unlike in
// the CID version.
bool Gfx8BitFont::isUnicodeCompatible() {
    return predefinedCharSet != 0 && predefinedCharSet != 5 && predefinedCharSet != 6;
}

// Without a Unicode map the answer is false, as a simple font has no collection name to go by
// here.
bool Gfx8BitFont::isHaveChar_Language(const int (*ranges)[2], int nRanges, const int (*excludes)[2],
                                      int nExcludes) {
    return toUnicode && mapHasCharIn(toUnicode, ranges, nRanges, excludes, nExcludes);
}

// The exclusion count is passed even when the list is null; mapHasCharIn looks at the pointer
// first and then leaves the count unused.
bool Gfx8BitFont::isHaveChar_ChineseSimplified(bool withExclusions) {
    return isHaveChar_Language(UTF16ChineseSimplifiedRanges, COUNT(UTF16ChineseSimplifiedRanges),
                               withExclusions ? UTF16ChineseSimplifiedRangesExclude : nullptr,
                               COUNT(UTF16ChineseSimplifiedRangesExclude));
}

bool Gfx8BitFont::isHaveChar_ChineseTraditional(bool withExclusions) {
    return isHaveChar_Language(UTF16ChineseTraditionalRanges, COUNT(UTF16ChineseTraditionalRanges),
                               withExclusions ? UTF16ChineseTraditionalRangesExclude : nullptr,
                               COUNT(UTF16ChineseTraditionalRangesExclude));
}

// The flag is ignored because there is no Korean exclusion list: both settings give the same
// answer.
bool Gfx8BitFont::isHaveChar_Korean(bool) {
    return isHaveChar_Language(UTF16KoreanRanges, COUNT(UTF16KoreanRanges), nullptr, 0);
}

bool Gfx8BitFont::isHaveChar_Japanese(bool withExclusions) {
    return isHaveChar_Language(UTF16JapaneseUnionRanges, COUNT(UTF16JapaneseUnionRanges),
                               withExclusions ? UTF16JapaneseRangesExclude : nullptr,
                               COUNT(UTF16JapaneseRangesExclude));
}

bool GfxCIDFont::isUnicodeCompatible() {
    return toUnicode != nullptr || (cMap && cMap->getCollection());
}

// A known collection name settles the matter without a look at the map, so exclusions have no
// effect on such a font. Otherwise the map is searched if the name contains "Identity" and the map
// has more than 256 codes; one of exactly 256 is not searched. A font without a collection gives
// false even if it has a map.
bool GfxCIDFont::isHaveChar_Language(const char** collections, int nCollections,
                                     const int (*ranges)[2], int nRanges, const int (*excludes)[2],
                                     int nExcludes) {
    GString* coll = getCollection();
    if (coll) {
        for (int i = 0; i < nCollections; ++i) {
            // cmp gives zero for equal strings, hence the negation.
            if (!coll->cmp(collections[i])) {
                return true;
            }
        }
        if (strstr(coll->getCString(), "Identity") && toUnicode && toUnicode->getLength() > 256) {
            return mapHasCharIn(toUnicode, ranges, nRanges, excludes, nExcludes);
        }
    }
    return false;
}

bool GfxCIDFont::isHaveChar_ChineseSimplified(bool withExclusions) {
    return isHaveChar_Language(chineseSimplifiedCollections, COUNT(chineseSimplifiedCollections),
                               UTF16ChineseSimplifiedRanges, COUNT(UTF16ChineseSimplifiedRanges),
                               withExclusions ? UTF16ChineseSimplifiedRangesExclude : nullptr,
                               COUNT(UTF16ChineseSimplifiedRangesExclude));
}

bool GfxCIDFont::isHaveChar_ChineseTraditional(bool withExclusions) {
    return isHaveChar_Language(chineseTraditionalCollections, COUNT(chineseTraditionalCollections),
                               UTF16ChineseTraditionalRanges, COUNT(UTF16ChineseTraditionalRanges),
                               withExclusions ? UTF16ChineseTraditionalRangesExclude : nullptr,
                               COUNT(UTF16ChineseTraditionalRangesExclude));
}

bool GfxCIDFont::isHaveChar_Korean(bool) {
    return isHaveChar_Language(koreanCollections, COUNT(koreanCollections), UTF16KoreanRanges,
                               COUNT(UTF16KoreanRanges), nullptr, 0);
}

// The ranges cover the same codes as the union list of the simple-font test, merely split and with
// one pair repeated, so both classes judge a map alike.
bool GfxCIDFont::isHaveChar_Japanese(bool withExclusions) {
    return isHaveChar_Language(japaneseCollections, COUNT(japaneseCollections), UTF16JapaneseRanges,
                               COUNT(UTF16JapaneseRanges),
                               withExclusions ? UTF16JapaneseRangesExclude : nullptr,
                               COUNT(UTF16JapaneseRangesExclude));
}
