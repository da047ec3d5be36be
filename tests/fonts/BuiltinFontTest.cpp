/*
 * Checks the built-in font tables: glyph widths looked up by font and glyph name, the twelve
 * substitution fonts in their fixed order, and the glyph names and Unicode values of the
 * predefined encodings. The fixture calls initBuiltinFontTables() before every test, so repeated
 * calls in one process must leave the shared tables usable. The checks mostly loop over small case
 * tables.
 */
#include "fonts/BuiltinFont.h"

#include "fonts/FontEncodingTables.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class BuiltinFontTest : public ::testing::Test {
protected:
    void SetUp() override { initBuiltinFontTables(); }
};

// Searches the shared builtinFonts table by exact, case-sensitive name. The result points into
// that table, so a change through it would be seen by later tests; an unknown name gives null.
BuiltinFont* font(const char* name) {
    for (BuiltinFont& f : builtinFonts) {
        if (!strcmp(f.name, name)) {
            return &f;
        }
    }
    return nullptr;
}

TEST_F(BuiltinFontTest, Widths) {
    struct Case {
        const char* font;
        const char* glyph;
        int width; // -1: no such glyph
    };
    const Case cases[] = {
        {"Courier", "space", 600},     {"Courier-BoldOblique", "space", 600},
        {"Helvetica", "space", 278},   {"Helvetica-Bold", "space", 278},
        {"Times-Roman", "space", 250}, {"Times-BoldItalic", "space", 250},
        {"Symbol", "space", 250},      {"ZapfDingbats", "space", 278},
        {"Courier", "Euro", 600},      {"Helvetica", "Euro", 556},
        {"Times-Roman", "Euro", 500},  {"Symbol", "Euro", 750},
        {"Helvetica", "g65", -1},      {"Times-Roman", "", -1},
        {"ZapfDingbats", "a1", 974},   {"Helvetica", "A", 667},
    };
    for (const Case& c : cases) {
        BuiltinFont* f = font(c.font);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(f->widths, nullptr);
        // A value that no case expects, so a failed lookup that still wrote to w would be noticed.
        unsigned short w = 12345;
        bool found = f->widths->getWidth(c.glyph, &w);
        if (c.width < 0) {
            EXPECT_FALSE(found) << c.font << " " << c.glyph;
            EXPECT_EQ(w, 12345) << "width left untouched";
        } else {
            EXPECT_TRUE(found) << c.font << " " << c.glyph;
            EXPECT_EQ(w, c.width) << c.font << " " << c.glyph;
        }
    }
}

TEST_F(BuiltinFontTest, SubstitutesFollowFlagOrder) {
    // The index is 4 * family + 2 * bold + italic, with Courier, Helvetica and Times as families
    // 0, 1 and 2. Index 7 is 4 + 2 + 1, Helvetica-BoldOblique, and 10 is 8 + 2, Times-Bold.
    const char* expected[12] = {
        "Courier",     "Courier-Oblique",   "Courier-Bold",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Italic",      "Times-Bold",     "Times-BoldItalic"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(builtinFontSubst[i]->name, expected[i]);
    }
}

TEST_F(BuiltinFontTest, PredefinedEncodings) {
    EXPECT_EQ(PDF_UnicodesForPredefinedCharSet(0), nullptr);
    EXPECT_EQ(PDF_UnicodesForPredefinedCharSet(9), nullptr);
    EXPECT_EQ(PDF_UnicodesForPredefinedCharSet(8), MSSymbolEncoding);

    struct NameCase {
        int set;
        unsigned char code;
        const char* name; // null: none
    };
    const NameCase names[] = {
        {7, 0x20, "space"}, {7, 0x17, nullptr},      {7, 0x18, "breve"},    {7, 0x80, "bullet3"},
        {1, 0x41, "A"},     {4, 0x27, "quoteright"}, {1, 0x1F, nullptr},    {1, 0x81, "bullet"},
        {1, 0xA0, "space"}, {2, 0xCA, "space"},      {2, 0xAD, "notequal"}, {3, 0x61, "Asmall"},
        {5, 0x44, "Delta"}, {6, 0x21, "a1"},         {9, 0x41, nullptr},
    };
    for (const NameCase& c : names) {
        // The last case asks for set 9, which has no table. It must give a null name, just as an
        // unassigned code such as 0x1F in set 1 does.
        const char* n = PDF_CharNameFromPredefinedCharSet(c.set, c.code);
        if (!c.name) {
            EXPECT_EQ(n, nullptr) << c.set << " " << (int)c.code;
        } else {
            ASSERT_NE(n, nullptr) << c.set << " " << (int)c.code;
            EXPECT_STREQ(n, c.name);
        }
    }

    struct UniCase {
        int set;
        unsigned char code;
        unsigned short u;
    };
    const UniCase unis[] = {
        {1, 0x7F, 0x2022}, {1, 0x8D, 0x2022}, {1, 0xA0, 0x0020}, {1, 0xAD, 0x002D},
        {1, 0x80, 0x20AC}, {2, 0xCA, 0x0020}, {2, 0xDB, 0x00A4}, {2, 0xAD, 0},
        {2, 0xF0, 0},      {5, 0x44, 0x0394}, {5, 0x57, 0x03A9}, {5, 0x6D, 0x03BC},
        {5, 0x60, 0xF8E5}, {5, 0xA0, 0x20AC}, {8, 0x60, 0x203E}, {8, 0xA4, 0x2215},
        {6, 0x21, 0x2701}, {6, 0x25, 0x260E}, {6, 0x48, 0x2605}, {7, 0x80, 0x2022},
        {7, 0x9E, 0x017E}, {7, 0xA0, 0x20AC}, {7, 0x18, 0x02D8}, {7, 0x05, 0x0005},
        {3, 0x27, 0xF7B4}, {4, 0x20, 0x0020}, {1, 0x1F, 0},
    };
    for (const UniCase& c : unis) {
        // The table is indexed without a null check, so the cases may use only sets that have one.
        // An expected 0 means no Unicode value, even where the code has a name: 0xAD in set 2 is
        // "notequal" above.
        EXPECT_EQ(PDF_UnicodesForPredefinedCharSet(c.set)[c.code], c.u)
            << c.set << " " << (int)c.code;
    }

    EXPECT_EQ(PDF_FindCode(AdobeWinAnsiEncoding, 0x2022), 0x7F);
    EXPECT_EQ(PDF_FindCode(AdobeWinAnsiEncoding, 0x41), 0x41);
    // A value that is not in the table gives 0, so this result alone cannot be told from a match
    // at code 0.
    EXPECT_EQ(PDF_FindCode(AdobeWinAnsiEncoding, 0x4E00), 0);
}

} // namespace
