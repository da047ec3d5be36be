// Characters told by their Unicode category, whatever their script.
#include "foundation/JXUnicodeKind.h"

#include <gtest/gtest.h>

TEST(JXUnicodeKind, CategoriesOfEveryScript) {
    struct Case {
        uint32_t codePoint;
        JXUnicodeKind kind;
    } cases[] = {
        {'a', JXUnicodeKind::letter},
        {'Z', JXUnicodeKind::letter},
        {0x00E0, JXUnicodeKind::letter}, // à
        {0x0414, JXUnicodeKind::letter}, // Cyrillic De
        {0x0628, JXUnicodeKind::letter}, // Arabic beh
        {0x4E2D, JXUnicodeKind::letter}, // an ideograph
        {'7', JXUnicodeKind::digit},
        {0x0663, JXUnicodeKind::digit}, // Arabic-Indic three
        {0x06F5, JXUnicodeKind::digit}, // extended Arabic-Indic five
        {0x0969, JXUnicodeKind::digit}, // Devanagari three
        {0xFF11, JXUnicodeKind::digit}, // full-width one
        {0x0301, JXUnicodeKind::mark},  // combining acute
        {0x093F, JXUnicodeKind::mark},  // Devanagari vowel sign i
        // Numbers that are no decimal digits, punctuation, blanks and what lies past Unicode.
        {0x00B2, JXUnicodeKind::other}, // superscript two
        {0x2163, JXUnicodeKind::other}, // Roman numeral four
        {'.', JXUnicodeKind::other},
        {' ', JXUnicodeKind::other},
        {0x060C, JXUnicodeKind::other}, // Arabic comma
        {0x110000, JXUnicodeKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JXUnicodeKindOf(c.codePoint), c.kind) << std::hex << c.codePoint;
}
