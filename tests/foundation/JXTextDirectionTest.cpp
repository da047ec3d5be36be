#include "foundation/JXTextDirection.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Letters used below: alef, beh, meem, and the lam-alef ligature's two letters as one glyph.
const std::string kAlef = "\u0627", kBeh = "\u0628", kMeem = "\u0645";
const std::string kLamAlef = "\u0644\u0627";

// Glyph ends of the glyph texts, joined.
std::string joined(const std::vector<std::string>& glyphs, std::vector<long>* ends) {
    std::string text;
    for (const std::string& g : glyphs) {
        text += g;
        ends->push_back(static_cast<long>(text.size()));
    }
    return text;
}

// The byte test before the direction is decoded: a text it clears never reads from the right,
// whatever its bytes (cut or misaligned sequences too), and each right-to-left block passes it.
TEST(JXTextDirectionTest, ClearsOnlyTextWithoutRightToLeftLetters) {
    const unsigned char tails[] = {0x01, 0x41, 0x80, 0x90, 0x96, 0xA0, 0xA3, 0xA4, 0xAC, 0xB7,
                                   0xB9, 0xBB, 0xBF, 0xC0, 0xD5, 0xD6, 0xE0, 0xEF, 0xF0, 0xFF};
    long cleared = 0;
    for (int lead = 1; lead < 256; lead++)
        for (unsigned char a : tails)
            for (unsigned char b : tails)
                for (unsigned char c : tails) {
                    const char text[] = {(char)lead, (char)a, (char)b, (char)c, 0};
                    if (JXTextMayHoldRightToLeftLetter(text, 4))
                        continue;
                    cleared++;
                    ASSERT_FALSE(JXTextIsMainlyRightToLeft(text)) << lead << " " << (int)a;
                }
    EXPECT_GT(cleared, 0);
    const char* rightToLeft[] = {
        "\xD7\x90",     "\xD8\xA7",         "\xE0\xA2\xA0",     "\xEF\xAC\xAF",
        "\xEF\xBB\xBC", "\xF0\x90\xA4\x80", "\xF0\x9E\xA4\x80", "ab \xD7\x90\xD7\x91\xD7\x92"};
    for (const char* t : rightToLeft) {
        EXPECT_TRUE(JXTextIsMainlyRightToLeft(t)) << t;
        EXPECT_TRUE(JXTextMayHoldRightToLeftLetter(t, (long)strlen(t))) << t;
    }
    const char* latin = "plain text \xE2\x80\x98quoted\xE2\x80\x99 caf\xC3\xA9";
    EXPECT_FALSE(JXTextMayHoldRightToLeftLetter(latin, (long)strlen(latin)));
}

} // namespace

TEST(JXTextDirectionTest, DirectionFromLetters) {
    EXPECT_EQ(JXTextDirection(nullptr), 0);
    EXPECT_EQ(JXTextDirection(" .,"), 0);
    EXPECT_EQ(JXTextDirection((kBeh + " " + kMeem).c_str()), 1);
    EXPECT_EQ(JXTextDirection((kBeh + "7").c_str()), -1); // digits read from the left
    EXPECT_TRUE(JXTextIsMainlyRightToLeft((kBeh + kMeem + kAlef + " ab").c_str()));
    EXPECT_FALSE(JXTextIsMainlyRightToLeft((kBeh + kMeem + " abc").c_str()));
    // Digits take no side: a short word and a long number read from the right.
    EXPECT_TRUE(JXTextIsMainlyRightToLeft((kBeh + kMeem + ": 1,000,000.5").c_str()));
    EXPECT_FALSE(JXTextIsMainlyRightToLeft("12345 ab"));
    EXPECT_FALSE(JXTextIsMainlyRightToLeft(nullptr));
    EXPECT_TRUE(JXIsRightToLeftMark(0x0651));     // shadda
    EXPECT_TRUE(JXIsRightToLeftMark(0x05B8));     // qamats
    EXPECT_FALSE(JXIsRightToLeftMark(0x0628));    // beh, a letter
    EXPECT_FALSE(JXIsRightToLeftMark(0x0301));    // a Latin accent
    EXPECT_TRUE(JXIsRightJoiningLetter(0x0631));  // reh
    EXPECT_FALSE(JXIsRightJoiningLetter(0x0628)); // beh joins both ways
    // The letter a word ends in, past the vowel marks drawn over it; a Latin accent is no such
    // mark.
    EXPECT_EQ(JXLastBaseCodePoint((kBeh + "\xD9\x90\xD9\x91").c_str()), 0x0628u);
    EXPECT_EQ(JXLastBaseCodePoint("e\xCC\x81"), 0x0301u);
    EXPECT_EQ(JXLastBaseCodePoint("\xD9\x8E"), 0u);
    EXPECT_EQ(JXLastBaseCodePoint(""), 0u);
}

// Digits are told by their category, whatever their script: they read from the left and count
// for neither side of a line; those of right-to-left scripts make a number of such text.
TEST(JXTextDirectionTest, DigitsOfEveryScript) {
    struct Case {
        uint32_t cp;
        bool digit, letter;
    } cases[] = {
        {'7', true, false},     {0x0663, true, false},  {0x06F5, true, false}, // Arabic-Indic
        {0x07C3, true, false},  {0x0967, true, false},  {0xFF13, true, false}, // NKo, Devanagari
        {0x1E953, true, false}, {0x00B2, false, false},                        // Adlam, superscript
        {'A', false, true},     {0x05D0, false, true},  {0x0627, false, true},
        {0x4E00, false, true},  {0x0301, false, false}, {'(', false, false},
        {0x00E0, false, true},  {0x0414, false, true},  {0x093F, false, false},   // à, De, vowel i
        {0x2163, false, false}, {0x060C, false, false}, {0x110000, false, false}, // Roman four
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JXIsDigit(c.cp), c.digit) << std::hex << c.cp;
        EXPECT_EQ(JXIsLetter(c.cp), c.letter) << std::hex << c.cp;
        if (c.digit) {
            EXPECT_FALSE(JXIsRightToLeftLetter(c.cp)) << std::hex << c.cp;
            EXPECT_TRUE(JXIsLeftToRightLetter(c.cp)) << std::hex << c.cp;
        }
    }
    // A word of one letter and a number of two digits.
    for (const char* number : {"33", "\u0663\u0663", "\u0969\u0969", "\uFF13\uFF13"})
        EXPECT_TRUE(JXTextIsMainlyRightToLeft((std::string("\u05D0 ") + number).c_str())) << number;
    EXPECT_EQ(JXTextDirection("\u07C3\u07C4"), -2);
    EXPECT_EQ(JXTextDirection("\u0969"), -1);
    EXPECT_TRUE(JXIsOpeningMark(0x201C));
    EXPECT_TRUE(JXIsOpeningMark(0x00AB));
    EXPECT_TRUE(JXIsOpeningMark('('));
    EXPECT_FALSE(JXIsOpeningMark(0x201D));
    EXPECT_FALSE(JXIsOpeningMark('A'));
}

TEST(JXTextDirectionTest, CombiningMarks) {
    struct Case {
        const char* text;
        bool marks;
    } cases[] = {
        {"\xCC\x81", true},                 // combining acute
        {"\xE0\xA5\x87", true},             // Devanagari vowel sign e
        {"\xE0\xA4\x82\xE0\xA5\x8D", true}, // anusvara and virama together
        {"\xF0\x91\xB0\xB0", true},         // a Bhaiksuki vowel sign, beyond the BMP
        {"\xE0\xA4\xB9", false},            // Devanagari ha, a letter
        {"e\xCC\x81", false},               // a letter with its accent
        {"\xC2\xB4", false},                // the spacing acute
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JXTextIsCombiningMarks(c.text), c.marks) << (c.text ? c.text : "null");
}

// Vowel and final jamo go with the letter before them as marks do; those that meet a
// consonant or syllable they compose with make the syllable, older jamo stay jamo.
TEST(JXTextDirectionTest, HangulJamoJoinTheirConsonant) {
    EXPECT_TRUE(JXTextJoinsLetterBefore("\u119E\u11B7"));   // arae-a, final mieum
    EXPECT_TRUE(JXTextJoinsLetterBefore("\u1161\xCC\x81")); // a vowel and an accent
    EXPECT_TRUE(JXTextJoinsLetterBefore("\uD7B0"));         // an extended vowel
    EXPECT_FALSE(JXTextJoinsLetterBefore("\u1100"));        // a leading consonant
    EXPECT_FALSE(JXTextJoinsLetterBefore("\uAC00"));        // a syllable
    EXPECT_FALSE(JXTextJoinsLetterBefore(nullptr));
    struct Case {
        const char* before;
        const char* after;
        const char* joined;
    } cases[] = {
        {"\u1100", "\u1161", "\uAC00"},                   // g + a: ga
        {"\u1100", "\u1161\u11A8", "\uAC01"},             // g + a + final g: gag
        {"x\uAC00", "\u11A8", "x\uAC01"},                 // a syllable takes its final
        {"\uAC01", "\u11A8", "\uAC01\u11A8"},             // a syllable with a final takes none
        {"\u1112", "\u1175", "\uD788"},                   // the last leading consonant
        {"\u1105", "\u119E\u11B7", "\u1105\u119E\u11B7"}, // arae-a: no syllable
        {"\u1147", "\u1167", "\u1147\u1167"},             // an old consonant: none
        {"\u1100", "\u1161\u11C3", "\uAC00\u11C3"},       // an old final stays
        {"", "\u1161", "\u1161"},
        {nullptr, "\u1161", "\u1161"},
        {"\u1100", nullptr, "\u1100"},
        {"a", "\u1161", "a\u1161"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JXJoinHangulJamo(c.before, c.after), c.joined) << c.joined;
}

TEST(JXTextDirectionTest, GlyphsDrawnLeftToRightComeInReadingOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> drawn;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"latin alone stays", {"a", "b", " ", "c"}, "ab c"},
        // Drawn left to right the word is alef beh meem backwards; the ligature stays whole.
        {"one word", {kMeem, kLamAlef, kBeh}, kBeh + kLamAlef + kMeem},
        {"two words, the right one first", {kAlef, kBeh, " ", kMeem}, kMeem + " " + kBeh + kAlef},
        {"latin between arabic in a right-to-left line",
         {kAlef, kBeh, kMeem, " ", "x", "y", " ", kBeh},
         kBeh + " xy " + kMeem + kBeh + kAlef},
        {"arabic in a latin line",
         {"a", "b", "c", " ", kAlef, kBeh, " ", "d"},
         "abc " + kBeh + kAlef + " d"},
        {"digits keep their order",
         {kAlef, kBeh, kMeem, " ", "1", "2"},
         "12 " + kMeem + kBeh + kAlef},
        // The year 1442 in Arabic-Indic digits reads from the left, as European digits do.
        {"arabic-indic digits keep their order",
         {kAlef, kBeh, " ", "\u0661", "\u0664", "\u0664", "\u0662", " ", kMeem},
         kMeem + " \u0661\u0664\u0664\u0662 " + kBeh + kAlef},
        // The full stop drawn at the left end of a right-to-left line ends it.
        {"a full stop ends an Arabic line",
         {".", kBeh, kAlef, " ", kMeem},
         kMeem + " " + kAlef + kBeh + "."},
        // Brackets drawn around a Latin word read as a right-to-left reader sees them.
        {"a Latin word in brackets",
         {kBeh, kAlef, " ", "(", "a", "b", "c", ")", " ", kMeem, kMeem},
         kMeem + kMeem + " (abc) " + kAlef + kBeh},
        // Numbers a blank apart in a right-to-left line each read from the left, and from the
        // right among themselves: drawn "34 12" after the word, they read "12 34".
        {"numbers a blank apart",
         {"3", "4", " ", "1", "2", " ", kMeem, kBeh},
         kBeh + kMeem + " 12 34"},
        {"arabic-indic numbers a blank apart",
         {"\u0663", "\u0664", " ", "\u0661", "\u0662", " ", kMeem},
         kMeem + " \u0661\u0662 \u0663\u0664"},
        {"marks inside a number keep it whole",
         {"1", ",", "2", "5", "0", " ", "1", "2", "/", "3", "4", " ", "3", ".", "5", " ", kMeem},
         kMeem + " 3.5 12/34 1,250"},
        // Beside a Latin word, with no right-to-left letter between, they read with the word.
        {"numbers after a Latin word",
         {"a", "b", " ", "1", "2", " ", "3", "4", " ", kMeem, kBeh, kAlef},
         kAlef + kBeh + kMeem + " ab 12 34"},
        // A mark stays behind the letter that carries it.
        {"a letter with its shadda",
         {kAlef, kMeem + "\u0651", kBeh},
         kBeh + kMeem + "\u0651" + kAlef},
    };
    for (const Case& c : cases) {
        std::vector<long> ends;
        std::string text = joined(c.drawn, &ends);
        EXPECT_EQ(JXTextInReadingOrder(text, ends), c.expected) << c.what;
    }
}

TEST(JXTextDirectionTest, BadGlyphEndsNeverSplitACharacter) {
    // A two-byte letter with an end inside it, ends out of range and out of order: the text
    // keeps whole characters and loses nothing.
    std::string text = kBeh + kMeem;
    std::string out = JXTextInReadingOrder(text, {1, 2, 99, 0, -3});
    EXPECT_EQ(out, kMeem + kBeh);
    EXPECT_EQ(JXTextInReadingOrder(text, {}), text); // one glyph: nothing to reorder
    EXPECT_EQ(JXTextInReadingOrder("", {0}), "");
}

TEST(JXTextDirectionTest, GapBetweenTextsAsksTheirEndLetters) {
    // Em 12: a word gap is at least 2. Each answer is the one the end letters give.
    const std::string kGa = "\uAC00", kNa = "\uB098";
    struct Case {
        const char* what;
        const char* before;
        const char* after;
        float gap;
        int expected;
    };
    const std::string kAlefWord = "x" + kAlef, kWordGa = "ab" + kGa;
    const std::string kChina = "\u4E2D\u570B", kJamoWord = "\u1106\u1161\u11AF\u110A\u119E";
    const Case cases[] = {
        {"Latin words", "ab", "cd", 5, 0},
        {"Korean syllables a word apart", kWordGa.c_str(), kNa.c_str(), 3, 1},
        {"Korean syllables close", kGa.c_str(), kNa.c_str(), 1, 0},
        {"after an alef that does not join", kAlefWord.c_str(), kBeh.c_str(), 1, -1},
        {"after a Latin letter", "x", kBeh.c_str(), 1, 0},
        {"a Korean syllable before a Latin word", kGa.c_str(), "ab", 3, 0},
        // Korean parts the words it writes in Chinese characters as its others.
        {"Korean before Chinese characters a word apart", kGa.c_str(), kChina.c_str(), 3, 1},
        {"old Hangul before Chinese characters", kJamoWord.c_str(), kChina.c_str(), 3, 1},
        {"Chinese characters before Korean a word apart", kChina.c_str(), kNa.c_str(), 2, 1},
        {"Chinese characters before Korean close", kChina.c_str(), kNa.c_str(), 1.9f, 0},
        {"Chinese characters a word apart", kChina.c_str(), kChina.c_str(), 3, 0},
        {"nothing before", "", kNa.c_str(), 3, 0},
        {"no text before", nullptr, kNa.c_str(), 3, 0},
        {"no text after", kGa.c_str(), nullptr, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JXGapBetweenTexts(c.before, c.after, c.gap, 12), c.expected) << c.what;
        EXPECT_EQ(
            JXGapBetweenTexts(c.before, c.after, c.gap, 12),
            JXGapBetweenLetters(JXLastCodePoint(c.before), JXFirstCodePoint(c.after), c.gap, 12))
            << c.what;
    }
    // In Korean text, Chinese characters a word apart part words as Hangul syllables do.
    EXPECT_EQ(JXGapBetweenTexts(kChina.c_str(), kChina.c_str(), 3, 12, true), 1);
    EXPECT_EQ(JXGapBetweenTexts(kChina.c_str(), kChina.c_str(), 1.9f, 12, true), 0);
    EXPECT_EQ(JXGapBetweenTexts("ab", kChina.c_str(), 3, 12, true), 0);
    for (const std::string& korean : {"x" + kGa, kJamoWord, kChina + kNa})
        EXPECT_TRUE(JXHoldsHangul(korean.c_str())) << korean;
    for (const std::string& other : {std::string("abc"), kChina, kAlefWord, std::string()})
        EXPECT_FALSE(JXHoldsHangul(other.c_str())) << other;
}
