/*
 * Pins down how a character set stores its members as UTF-8 text and how lookups, built-in sets,
 * the size limit and edits treat that text. The checks read the public text directly, so they fix
 * the order of members as well as membership. Editing tests run as one chain on a single object,
 * where each step starts from the text the previous one left. Objects made with new are released
 * by hand at the end, while results of the static factories are not released here.
 */
#include "foundation/JXCharacterSet.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

class JXCharacterSetTest : public jx_test::PooledTest {};

bool Has(JXCharacterSet* set, const char* utf8) {
    return set->containsChars(utf8, strlen(utf8));
}

// Number of characters by lead byte.
int CountChars(const char* text) {
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 and they add
    // nothing. U+2022, stored as E2 80 A2, counts once.
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        n += (*p & 0xC0) != 0x80;
    }
    return n;
}

TEST_F(JXCharacterSetTest, MembershipComparesWholeSequences) {
    JXCharacterSet* ab = JXCharacterSet::characterSetWithChars("ab");
    EXPECT_TRUE(Has(ab, "a"));
    // The query is taken as one character, so "ab" is no member although the set's text contains
    // exactly those bytes. An empty query is no member either.
    EXPECT_FALSE(Has(ab, "ab"));
    EXPECT_FALSE(ab->containsChars("a", 0));

    // The inverted flag belongs to the consumers; membership ignores it.
    JXCharacterSet* notDigits = JXCharacterSet::decimalDigitCharacterSet()->invertedSet();
    EXPECT_TRUE(notDigits->inverted);
    EXPECT_TRUE(Has(notDigits, "5"));

    // A truncated sequence at the end counts byte by byte.
    JXCharacterSet* broken = JXCharacterSet::characterSetWithChars("x\xE4\xB8");
    // The stray E4 and B8 stand as separate one-byte members, so E4 alone is found, but the full
    // sequence E4 B8 80 is not.
    EXPECT_TRUE(Has(broken, "\xE4"));
    EXPECT_FALSE(Has(broken, "\xE4\xB8\x80"));

    JXCharacterSet* none = JXCharacterSet::characterSetWithCharactersInChars(nullptr);
    // Null input yields an empty text, not a null pointer, so callers can read characters without
    // a check.
    EXPECT_STREQ(none->characters, "");
    EXPECT_STREQ(JXCharacterSet::characterSetWithCharactersInString(nullptr)->characters, "");
}

TEST_F(JXCharacterSetTest, BuiltInSets) {
    JXCharacterSet* white = JXCharacterSet::whitespaceAndNewlineCharacterSet(false);
    JXCharacterSet* wide = JXCharacterSet::whitespaceAndNewlineCharacterSet(true);
    JXCharacterSet* list = JXCharacterSet::listCharacterSet();
    JXCharacterSet* punct = JXCharacterSet::punctuationCharacterSet();
    struct {
        JXCharacterSet* set;
        const char* member;
        // The white and wide rows differ only by the factory's flag: U+00A0 is outside the set
        // made with false and inside the one made with true.
        bool expected;
    } cases[] = {
        {white, " ", true},       {white, "\v", true},      {white, "\xC2\xA0", false},
        {wide, "\xC2\xA0", true}, {wide, "\u3000", true},   {wide, "\u2028", true},
        {list, " ", true},        {list, "#", true},        {list, "\u2022", true},
        {list, "\uF06C", true},   {list, "\u24CF", true},   {list, "a", false},
        {punct, "\uFF0C", true},  {punct, "\u3000", false}, {punct, "~", true},
        {punct, "0", false},      {punct, "\u301B", true},  {punct, "\u3012", false},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(Has(c.set, c.member), c.expected) << c.member;
    }
    // These totals count characters, not bytes, and catch an entry lost or added that the sample
    // rows above would miss.
    EXPECT_EQ(CountChars(list->characters), 128);
    EXPECT_EQ(CountChars(punct->characters), 169);
    JXCharacterSet* caps = JXCharacterSet::capitalizedLetterCharacterSet(false);
    EXPECT_TRUE(Has(caps, "\u03A9"));
    // U+03A2 is an unassigned gap in the Greek capitals, so a plain range over them would wrongly
    // include it.
    EXPECT_FALSE(Has(caps, "\u03A2"));
    EXPECT_TRUE(Has(caps, "\u042F"));
    // Passing true leaves out the Cyrillic capital that false includes.
    EXPECT_FALSE(Has(JXCharacterSet::capitalizedLetterCharacterSet(true), "\u042F"));
}

TEST_F(JXCharacterSetTest, TextIsCutAt2047Bytes) {
    std::string big(3000, 'x');
    JXCharacterSet* set = JXCharacterSet::characterSetWithChars(big.c_str());
    EXPECT_EQ(strlen(set->characters), 2047u);

    // Adding stops at the first character that would not fit.
    JXCharacterSet* grow = new JXCharacterSet();
    std::string cjk;
    // All 700 code points need three bytes: 0x4E00 becomes E4 B8 80. Together they take 2100
    // bytes, enough to pass the limit.
    for (unsigned cp = 0x4E00; cp < 0x4E00 + 700; cp++) {
        cjk += static_cast<char>(0xE0 | (cp >> 12));
        cjk += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        cjk += static_cast<char>(0x80 | (cp & 0x3F));
    }
    grow->addCharactersInChars("ab");
    grow->addCharactersInChars(cjk.c_str());
    EXPECT_EQ(strlen(grow->characters), 2 + 681u * 3); // 2045 bytes; the next would pass 2047
    grow->release(true);
}

TEST_F(JXCharacterSetTest, EditingOperations) {
    JXCharacterSet* set = new JXCharacterSet();
    set->addCharactersInChars("abca");
    EXPECT_STREQ(set->characters, "abc");
    // A range is a first code point and a length, so 0x41 with 3 means A, B and C.
    set->addCharactersInRange(_JXRange{0x41, 3});
    EXPECT_STREQ(set->characters, "abcABC");
    set->removeCharactersInRange(_JXRange{0x62, 2});
    EXPECT_STREQ(set->characters, "aABC");
    // Removing a character that is not in the set, here U+00E9, changes nothing.
    set->removeCharactersInChars("A\u00e9");
    EXPECT_STREQ(set->characters, "aBC");
    set->addCharactersInRange(_JXRange{0x110000, 3}); // beyond Unicode: one U+FFFD
    EXPECT_STREQ(set->characters, "aBC\uFFFD");

    JXCharacterSet* other = JXCharacterSet::characterSetWithChars("CxBy");
    set->formIntersectionWithCharacterSet(other);
    EXPECT_STREQ(set->characters, "CB"); // in the other set's order
    // Union keeps the present order and appends just the missing members, x and y.
    set->formUnionWithCharacterSet(other);
    EXPECT_STREQ(set->characters, "CBxy");
    // Loading new text into an object already in use replaces the old content; nothing of "CBxy"
    // remains.
    set->initFromChars("aaba");
    set->trimDuplicates();
    EXPECT_STREQ(set->characters, "ab");
    // Inverting sets the flag and leaves the text alone, and a copy carries both.
    set->invert();
    JXCharacterSet* copy = static_cast<JXCharacterSet*>(set->copy());
    EXPECT_TRUE(copy->inverted);
    EXPECT_STREQ(copy->characters, "ab");
    // A null set acts as an empty one, so the intersection clears the text.
    set->formIntersectionWithCharacterSet(nullptr);
    EXPECT_STREQ(set->characters, "");

    char buffer[6];
    EXPECT_TRUE(JXCharacterSet::initFromSeparatorChars(buffer, sizeof buffer, "ab", "cd",
                                                       static_cast<char*>(nullptr)));
    EXPECT_STREQ(buffer, "abcd");
    // Six characters plus the terminator need seven bytes. The call reports failure but still
    // leaves the five that fit, terminated.
    EXPECT_FALSE(JXCharacterSet::initFromSeparatorChars(buffer, sizeof buffer, "abc", "def",
                                                        static_cast<char*>(nullptr)));
    EXPECT_STREQ(buffer, "abcde");
    set->release(true);
    copy->release(true);
}

} // namespace
