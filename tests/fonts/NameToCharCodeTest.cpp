#include "fonts/NameToCharCode.h"

#include "fonts/generated/NameToUnicodeTable.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(NameToCharCodeTest, AddReplaceAndLookup) {
    NameToCharCode t;
    t.add("", 7); // the empty name hashes to slot 0
    t.add("A", 0x41);
    t.add("A", 0x61);
    t.add("\xe9t\xe9", 0xE9); // bytes above 127 hash as unsigned values
    EXPECT_EQ(t.lookup(""), 7u);
    EXPECT_EQ(t.lookup("A"), 0x61u);
    EXPECT_EQ(t.lookup("\xe9t\xe9"), 0xE9u);
    EXPECT_EQ(t.lookup("B"), 0u);
    // Replacing counts as an add: 4 adds reach half of 31 slots only after 15.
    EXPECT_EQ(t.getSize(), 31);
}

TEST(NameToCharCodeTest, GrowthKeepsEveryNameAndAbsentNamesStayAbsent) {
    NameToCharCode t;
    for (int i = 0; i < 2000; ++i) {
        t.add(("g" + std::to_string(i)).c_str(), static_cast<unsigned int>(i + 1));
    }
    EXPECT_EQ(t.getSize(), 4095);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(t.lookup(("g" + std::to_string(i)).c_str()), static_cast<unsigned int>(i + 1));
    }
    EXPECT_EQ(t.lookup("g2000"), 0u);
    EXPECT_EQ(t.lookup("h1"), 0u);
}

TEST(NameToCharCodeTest, BuiltInGlyphList) {
    NameToCharCode t;
    for (int i = 0; i < nameToUnicodeTabSize; ++i) {
        t.add(nameToUnicodeTab[i].name, nameToUnicodeTab[i].u);
    }
    EXPECT_EQ(t.getSize(), 16383);
    struct {
        const char* name;
        unsigned int u;
    } rows[] = {{"space", 0x20},   {"nbspace", 0xA0},  {"Delta", 0x2206}, {"Deltagreek", 0x394},
                {"Omega", 0x2126}, {"Euro", 0x20AC},   {"ff", 0xFB00},    {"fi", 0xFB01},
                {"apple", 0xF8FF}, {"controlCR", 0xD}, {"dalet", 0x5D3},  {"A", 0x41},
                {"~", 0x7E},       {"[", 0},           {"!", 0x21}};
    for (const auto& r : rows) {
        EXPECT_EQ(t.lookup(r.name), r.u) << r.name;
    }
}

// The glyph list held as compiled, found by name order, answers as the table filled from it;
// a name added later wins over it, a stored 0 included.
TEST(NameToCharCodeTest, BuiltInGlyphListWithoutFilling) {
    NameToCharCode filled;
    for (int i = 0; i < nameToUnicodeTabSize; ++i) {
        filled.add(nameToUnicodeTab[i].name, nameToUnicodeTab[i].u);
    }
    NameToCharCode t(nameToUnicodeTab, nameToUnicodeByName, nameToUnicodeTabSize);
    EXPECT_EQ(t.getSize(), 31);
    for (int i = 0; i < nameToUnicodeTabSize; ++i) {
        ASSERT_EQ(t.lookup(nameToUnicodeTab[i].name), filled.lookup(nameToUnicodeTab[i].name))
            << nameToUnicodeTab[i].name;
    }
    for (const char* absent : {"", "[", "AAA", "zzzzzz", "spac", "spacex"}) {
        EXPECT_EQ(t.lookup(absent), 0u) << absent;
    }
    t.add("A", 0x61);
    t.add("space", 0);
    t.add("myglyph", 0xE000);
    EXPECT_EQ(t.lookup("A"), 0x61u);
    EXPECT_EQ(t.lookup("space"), 0u);
    EXPECT_EQ(t.lookup("myglyph"), 0xE000u);
    EXPECT_EQ(t.lookup("B"), 0x42u);
}

} // namespace
