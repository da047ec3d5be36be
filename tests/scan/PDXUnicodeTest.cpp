/*
 * Checks the text conversion a scanned glyph goes through, from integer cells to UTF-8 bytes,
 * along with the helpers around it. Two wrappers, convert and clean, turn the pointer-and-length
 * calls into plain string results, so most checks are tables of input and expected bytes. The last
 * test chains two steps: cells are first normalised in place, then the cells left are converted.
 * Each table row carries a label that is printed when it fails.
 */
#include "scan/PDXUnicode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The scanner's call: a zeroed 17-byte buffer, capacity 16.
std::string convert(std::vector<unsigned int> cells, int capacity = 16) {
    char out[17] = {};
    int n = PDXUTF162UTF8(cells.data(), static_cast<int>(cells.size()), out, capacity);
    // The string is built from the returned byte count, not from a terminator, so the count is
    // tested too. A result of 0 gives an empty string, which is how the tables express refused
    // input.
    return std::string(out, n);
}

// The cleaner edits its argument in place and is given no length, so the input is copied into a
// writable buffer and terminated by hand. The result is read up to the first zero byte, so an
// input holding a zero would be cut there.
std::string clean(const std::string& in) {
    std::vector<char> buf(in.begin(), in.end());
    buf.push_back('\0');
    PDXReplaceAndCleanControlChars_UTF8(buf.data());
    return std::string(buf.data());
}

} // namespace

// Conversion is all or nothing: two three-byte characters with room for 5 bytes give an empty
// text, not the first character. An unpaired high surrogate empties the text too, even after a
// good letter, while an unpaired low one becomes U+FFFD and its neighbours stay.
TEST(PDXUnicode, CellsToUTF8) {
    struct Case {
        const char* what;
        // A cell may hold a UTF-16 unit or a whole code point. The pair D83D DE00 gives 10000 +
        // (3D << 10) + 200 = 1F600 in hex, so it must yield the same bytes as the single cell
        // 1F600.
        std::vector<unsigned int> cells;
        int capacity;
        std::string expected;
    } cases[] = {
        {"two CJK", {0x4F60, 0x597D}, 16, "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"two CJK, no room", {0x4F60, 0x597D}, 5, ""},
        {"radical dropped beside its ideograph", {0x2F08, 0x4EBA}, 16, "\xE4\xBA\xBA"},
        {"single radical kept", {0x2F08}, 16, "\xE2\xBC\x88"},
        {"surrogate pair", {0xD83D, 0xDE00}, 16, "\xF0\x9F\x98\x80"},
        {"lone high surrogate", {0xD83D}, 16, ""},
        {"high surrogate then a letter", {0xD83D, 0x41}, 16, ""},
        {"high surrogate at the end", {0x41, 0xD83D}, 16, ""},
        {"lone low surrogate", {0xDE00}, 16, "\xEF\xBF\xBD"},
        {"low surrogate among letters",
         {0x41, 0xDC00, 0x42},
         16,
         "A\xEF\xBF\xBD"
         "B"},
        {"byte-order mark skipped", {0xFEFF, 0x41}, 16, "A"},
        {"replacement character", {0xFFFD}, 16, "\xEF\xBF\xBD"},
        {"specials skipped", {0xFFFE}, 16, ""},
        {"astral code point", {0x1F600}, 16, "\xF0\x9F\x98\x80"},
        {"beyond Unicode", {0x110000}, 16, ""},
        {"two-byte form", {0xE9}, 16, "\xC3\xA9"},
        {"exact fit", {0x4F60, 0x597D}, 6, "\xE4\xBD\xA0\xE5\xA5\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.cells, c.capacity), c.expected) << c.what;
    }
    unsigned int one = 0x41;
    char out[4];
    // Each call spoils one argument and keeps the others valid: null cells, no cells, no room,
    // null output. All must report 0 bytes.
    EXPECT_EQ(PDXUTF162UTF8(nullptr, 1, out, 4), 0);
    EXPECT_EQ(PDXUTF162UTF8(&one, 0, out, 4), 0);
    EXPECT_EQ(PDXUTF162UTF8(&one, 1, out, 0), 0);
    EXPECT_EQ(PDXUTF162UTF8(&one, 1, nullptr, 4), 0);
}

// Tab, newline and carriage return become spaces, while byte 01 vanishes. Ill-formed sequences are
// dropped without swallowing what follows: in E4 B8 41 the lead wants two continuation bytes, 41
// is not one, and so the A survives. Some literals are split because a hex escape would otherwise
// take in a following letter such as e or b as another digit.
TEST(PDXUnicode, Cleaning) {
    struct Case {
        const char* what;
        std::string in, expected;
    } cases[] = {
        {"controls",
         "a\tb\nc\rd\x01"
         "e",
         "a b c de"},
        {"well-formed kept", "\xE4\xBD\xA0\xF0\x9F\x98\x80\xC3\xA9",
         "\xE4\xBD\xA0\xF0\x9F\x98\x80\xC3\xA9"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "ab"},
        {"lead without its second continuation", "\xE4\xB8\x41", "A"},
        {"lead at the end", "a\xE4", "a"},
        {"bytes F8 to FF",
         "\xF8\xFC\x80\x80\x80\x80\x80\xFF"
         "z",
         "z"},
        {"encoded surrogate",
         "\xED\xA0\xBD"
         "x",
         "x"},
        {"overlong",
         "\xC0\xAF\xE0\x80\xAF"
         "y",
         "y"},
        {"above U+10FFFF",
         "\xF4\x90\x80\x80"
         "q",
         "q"},
        {"DEL kept", "\x7F", "\x7F"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clean(c.in), c.expected) << c.what;
    }
    // There is no result to compare here: a null pointer only has to return without a crash.
    PDXReplaceAndCleanControlChars_UTF8(nullptr);
}

TEST(PDXUnicode, UnusualMapsAndHelpers) {
    unsigned int spaces[] = {9, 13, 32, 160};
    // The count goes in and comes back changed. The four cells 9, 13, 32, 160 together stand for
    // one space, so n falls from 4 to 1 and the first cell holds 32.
    int n = 4;
    EXPECT_TRUE(FixUnusualUnicodeMap(spaces, &n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(spaces[0], 32u);
    unsigned int hyphens[] = {45, 173, 8208};
    n = 3;
    FixUnusualUnicodeMap(hyphens, &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(hyphens[0], 8208u);
    // Only the full sequence is folded. Its first three cells alone do not match, so the call
    // returns false and leaves both count and cells untouched.
    unsigned int three[] = {9, 13, 32};
    n = 3;
    EXPECT_FALSE(FixUnusualUnicodeMap(three, &n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(three[0], 9u);

    uint16_t hi = 0, lo = 0;
    // 1F600 less 10000 is F600 in hex; its upper ten bits, 3D, are added to D800 and its lower
    // ten, 200, to DC00. DeCode is then fed these same halves and must return the start value.
    EnCode(0x1F600, &hi, &lo);
    EXPECT_EQ(hi, 0xD83D);
    EXPECT_EQ(lo, 0xDE00);
    uint32_t cp = 0;
    DeCode(&cp, &hi, &lo);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_TRUE(IsWhiteSpace(0x3000));
    EXPECT_TRUE(IsWhiteSpace(0x0A));
    // U+2005 is a space in Unicode, yet this helper does not count it as one.
    EXPECT_FALSE(IsWhiteSpace(0x2005));
    char ucs[2];
    // The two bytes come high byte first, 4F then 60. A code point above FFFF does not fit in two
    // bytes and gives 0.
    EXPECT_EQ(PDXUnicode2UCS2(0x4F60, ucs, 2), 2);
    EXPECT_EQ(static_cast<unsigned char>(ucs[0]), 0x4F);
    EXPECT_EQ(PDXUnicode2UCS2(0x10000, ucs, 2), 0);
}

// What a glyph's text becomes on the scanner's path: normalised, then converted.
TEST(PDXUnicode, GlyphTextReadsAsSearchableLetters) {
    // One cell may grow into several, as FB04 becomes three letters, or shrink the text, as a
    // radical beside its ideograph does. FDFA stays as it is because its expansion has 18
    // characters and the buffer only 16 cells.
    struct Case {
        const char* what;
        std::vector<unsigned int> cells;
        std::string expected;
    } cases[] = {
        {"fi ligature", {0xFB01}, "fi"},
        {"ffl ligature", {0xFB04}, "ffl"},
        {"long s t ligature", {0xFB05}, "st"},
        {"ligature among letters", {0x61, 0xFB00, 0x62}, "affb"},
        {"Kangxi radical sun", {0x2F47}, "\xE6\x97\xA5"},
        {"radical after a byte-order mark", {0xFEFF, 0x2F47}, "\xE6\x97\xA5"},
        {"radicals supplement", {0x2E9F}, "\xE6\xAF\x8D"},
        {"compatibility ideograph", {0xF900}, "\xE8\xB1\x88"},
        {"supplementary compatibility ideograph as a pair", {0xD87E, 0xDC00}, "\xE4\xB8\xBD"},
        {"radical beside its ideograph still dropped", {0x2F08, 0x4EBA}, "\xE4\xBA\xBA"},
        {"unified ideograph unchanged", {0x65E5}, "\xE6\x97\xA5"},
        {"radical without an equivalent kept", {0x2E80}, "\xE2\xBA\x80"},
        // Vertical presentation forms read as the marks they present.
        {"vertical ideographic comma", {0xFE11}, "\xE3\x80\x81"},
        {"vertical full stop", {0xFE12}, "\xE3\x80\x82"},
        {"vertical left parenthesis", {0xFE35}, "\xEF\xBC\x88"},
        {"vertical right parenthesis", {0xFE36}, "\xEF\xBC\x89"},
        {"vertical left corner bracket", {0xFE41}, "\xE3\x80\x8C"},
        {"vertical right corner bracket", {0xFE42}, "\xE3\x80\x8D"},
        {"vertical ellipsis", {0xFE19}, "\xE2\x80\xA6"},
        {"sesame dot without a horizontal form kept", {0xFE45}, "\xEF\xB9\x85"},
        // Arabic presentation forms read as the letters they present, exactly those.
        {"meem initial form", {0xFEE3}, "\xD9\x85"},
        {"lam with alef ligature", {0xFEFB}, "\xD9\x84\xD8\xA7"},
        {"heh doachashmee initial form", {0xFBAC}, "\xDA\xBE"},
        {"farsi yeh initial form", {0xFBFE}, "\xDB\x8C"},
        {"heh doachashmee, no form, unchanged", {0x06BE}, "\xDA\xBE"},
        {"farsi yeh, no form, unchanged", {0x06CC}, "\xDB\x8C"},
        {"forms among letters", {0xFE8D, 0x0644, 0xFEDF}, "\xD8\xA7\xD9\x84\xD9\x84"},
        {"fathatan form: the mark alone", {0xFE70}, "\xD9\x8B"},
        {"shadda with dammatan form: the marks", {0xFC5E}, "\xD9\x8C\xD9\x91"},
        {"ligature of a word", {0xFDF2}, "\xD8\xA7\xD9\x84\xD9\x84\xD9\x87"},
        {"ligature of a phrase that does not fit kept", {0xFDFA}, "\xEF\xB7\xBA"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned int> cells = c.cells;
        // The count is taken before the resize, which pads the vector with zeros; taken afterwards
        // it would pass the padding off as text.
        int count = static_cast<int>(cells.size());
        cells.resize(16); // the scanner's room
        int n = PDXNormalizeGlyphCells(cells.data(), count, static_cast<int>(cells.size()));
        // Cutting back to the returned count matters because convert hands on the vector's whole
        // size.
        cells.resize(static_cast<size_t>(n));
        EXPECT_EQ(convert(cells), c.expected) << c.what;
    }
    // Letters that do not fit the cells leave the glyph as it was.
    unsigned int tight[2] = {0x41, 0xFB03};
    // The letter and the three letters of the ffi ligature need 4 cells, but the call allows 3, so
    // the count stays 2 and the ligature remains.
    EXPECT_EQ(PDXNormalizeGlyphCells(tight, 2, 3), 2);
    EXPECT_EQ(tight[1], 0xFB03u);
}
