// The embedded font tables and the keyword analysis of font names.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXFontBookData.h"
#include "fontmatch/internal/JXFontBookTables.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the embedded font book from two sides: the parsed plist tables are compared with the
// compiled arrays, and the static JXPDFFontUtilities functions are asked to look up, classify,
// split and normalise names. The fixture opens an autorelease pool before a test body and closes
// it afterwards, and the strings made by S rely on that pool because the tests do not release
// them. Lookup results are owned by the caller instead, so they pass through answer, which turns
// them into plain text and releases them. The cases sit in small tables, with the failing name
// added to most messages.
class FontBook : public ::testing::Test {
protected:
    void SetUp() override { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    void TearDown() override { JXAutoReleasePoolManager::SharedInstance()->endPool(); }
    // Passes null through, so a table row can ask for the null-name behaviour simply by holding
    // nullptr.
    static JXString* S(const char* text) { return text ? _JXString(-1, text) : nullptr; }
    // The lookup's answer, or "(null)".
    static std::string answer(JXString* result) {
        if (result == nullptr) {
            return "(null)";
        }
        // The text is copied before the release, since the UTF-8 pointer may not outlive the
        // string it came from.
        std::string s = result->UTF8String();
        result->release();
        return s;
    }
};

} // namespace

// The compiled names the look-ups read are those of the parsed tables, in the same order.
TEST_F(FontBook, CompiledNamesAreTheTables) {
    // A running index over the flat compiled array while the parsed book is walked family by
    // family. Equal names at each step therefore also prove equal order, not just equal content.
    int at = 0;
    for (const auto& family : _GetFontBookPlist()) {
        for (const auto& f : family.second.as<Plist::dictionary_type>()) {
            const Plist::dictionary_type& face = f.second.as<Plist::dictionary_type>();
            // Has to be a fatal check: with more parsed faces than compiled ones, the next line
            // would read past the end of JXFontBookFaces.
            ASSERT_LT(at, JXFontBookFaceCount);
            const JXFontBookFace& compiled = JXFontBookFaces[at++];
            EXPECT_EQ(face.at("Full name").as<Plist::string_type>(), compiled.fullName) << f.first;
            EXPECT_EQ(face.at("Word name").as<Plist::string_type>(), compiled.wordName) << f.first;
            EXPECT_EQ(face.at("PostScript name").as<Plist::string_type>(), compiled.postScriptName)
                << f.first;
        }
    }
    // The loop only catches a compiled array that is too short; this catches one with extra faces
    // at its end.
    EXPECT_EQ(at, JXFontBookFaceCount);
    at = 0;
    for (const auto& target : _GetFontBookPlist_Replace()) {
        ASSERT_LT(at, JXFontBookReplacementCount);
        const JXFontBookReplacement& compiled = JXFontBookReplacements[at++];
        EXPECT_EQ(target.first, compiled.target);
        const Plist::array_type& sources = target.second.as<Plist::array_type>();
        // The sizes must agree before the loop below, which is bounded by the compiled count but
        // also indexes the parsed array with it.
        ASSERT_EQ((int)sources.size(), compiled.sourceCount) << target.first;
        for (int i = 0; i < compiled.sourceCount; ++i)
            EXPECT_EQ(sources[(size_t)i].as<Plist::string_type>(), compiled.sources[i]);
    }
    EXPECT_EQ(at, JXFontBookReplacementCount);
}

TEST_F(FontBook, TablesParse) {
    const Plist::dictionary_type& book = _GetFontBookPlist();
    ASSERT_FALSE(book.empty());
    // get gives a pointer that can be tested, so a value of the wrong type ends the test at the
    // next line instead of being used.
    const Plist::dictionary_type* arial = book.at("Arial").get<Plist::dictionary_type>();
    ASSERT_NE(arial, nullptr);
    const Plist::dictionary_type& face = arial->at("ArialMT").as<Plist::dictionary_type>();
    EXPECT_EQ(face.at("Full name").as<Plist::string_type>(), "Arial");
    EXPECT_EQ(face.at("Word name").as<Plist::string_type>(), "Arial Regular");
    // 9.052734375 is 9 + 27/512, which a double holds exactly, so the literal itself brings no
    // rounding into the comparison.
    EXPECT_DOUBLE_EQ(face.at("ascender").as<Plist::real_type>(), 9.052734375);
    // Every face record names itself by its key.
    for (const auto& family : book) {
        // The compiled faces carry no separate key, so the PostScript name inside a record has to
        // be the same as the key it is filed under.
        for (const auto& f : family.second.as<Plist::dictionary_type>()) {
            EXPECT_EQ(f.second.as<Plist::dictionary_type>()
                          .at("PostScript name")
                          .as<Plist::string_type>(),
                      f.first);
        }
    }

    const Plist::dictionary_type& replace = _GetFontBookPlist_Replace();
    const Plist::array_type& kaiti = replace.at("KaiTi").as<Plist::array_type>();
    ASSERT_EQ(kaiti.size(), 29u);
    // Compared byte for byte: the entry is six FF bytes, and FF occurs in no valid UTF-8 text, so
    // these names must stay raw bytes and not go through a decoder.
    EXPECT_EQ(kaiti[0].as<Plist::string_type>(), std::string(6, '\xFF'));
    EXPECT_EQ(kaiti[3].as<Plist::string_type>(), std::string(6, '\xFF') + "_GB2312");
    EXPECT_EQ(replace.at("FangSong").as<Plist::array_type>().size(), 45u);
    EXPECT_EQ(replace.at("SimHei").as<Plist::array_type>()[18].as<Plist::string_type>(),
              std::string(6, '\xFF') + " Pro");
    // Only the ASCII capitals change. A, C and Z are lowered, while the FF byte between them
    // passes through and does not end the conversion.
    EXPECT_EQ(to_lowercase("AbC\xFF"
                           "Z"),
              "abc\xFF"
              "z");
}

// All three names of a face lead to its full name: ArialMT (PostScript name), Arial Regular (word
// name) and Arial itself give Arial. A name that is merely part of a known one, or has one inside
// it like NullArial, finds nothing.
TEST_F(FontBook, StandardNames) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"ArialMT", "Arial"},
        {"Arial Regular", "Arial"},
        {"Arial", "Arial"},
        {"arialmt", "(null)"}, // the comparison keeps case
        {"TimesNewRomanPS-BoldMT", "Times New Roman Bold"},
        {"Times New Roman Regular", "Times New Roman"},
        {"AcademyEngravedLetPlain", "Academy Engraved LET Plain:1.0"},
        {"Academy Engraved LET Plain", "Academy Engraved LET Plain:1.0"},
        {"A", "(null)"},
        {"Null", "(null)"},
        {"NullArial", "(null)"},
        {"NoSuchFont", "(null)"},
    };
    // The second pass is answered from what the first one kept.
    for (int pass = 0; pass < 2; pass++) {
        for (const Case& c : cases) {
            // S builds a new string on each pass, so a kept answer has to be found by the text of
            // the name and not by the identity of the object.
            EXPECT_EQ(answer(JXPDFFontUtilities::FontBook_FindStandardNameByFontName(S(c.name))),
                      c.expected)
                << c.name << " pass " << pass;
        }
    }
    EXPECT_EQ(answer(JXPDFFontUtilities::FontBook_FindStandardNameByFontName(nullptr)), "(null)");
}

// The parsed table is keyed by the replacement and lists the names it stands in for, while the
// lookup runs the other way, from a font's name to its replacement.
TEST_F(FontBook, ReplacementNames) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"CMR10", "Century"},
        {"Futura-BookOblique", "Arial Narrow"},
        {"Microsoft YaHei", "SimHei"},
        {"Frutiger-Bold", "Microsoft YaHei"},
        {"Song", "FangSong"},
        {"ST", "FangSong"},
        {"FZKTK--GBK1-0", "KaiTi"},
        {"CMBX12", "Bookman Old Style"},
        {"A", "(null)"},
        {"Null", "(null)"},
        {"Helvetica", "(null)"},
    };
    for (int pass = 0; pass < 2; pass++) {
        for (const Case& c : cases) {
            EXPECT_EQ(
                answer(JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFontName(S(c.name))),
                c.expected)
                << c.name << " pass " << pass;
        }
    }
    // The names are tried until one has a replacement: Helvetica has none, as the table above
    // shows, the null is passed over, and CMR10 gives Century.
    EXPECT_EQ(answer(JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFontNames(
                  S("Helvetica"), nullptr, S("CMR10"))),
              "Century");
}

// The predicates are independent, so several can hold for one name: CMBX10 is both bold and serif
// though it contains neither word. An empty name satisfies none of them.
TEST_F(FontBook, KeywordTests) {
    using U = JXPDFFontUtilities;
    // The flags are filled by position, so a new predicate needs its column in this list, in every
    // row and in the checks below, all in the same order.
    struct Case {
        const char* name;
        bool bold, italic, serif, sans, fixed, light, narrow, symbol;
    } cases[] = {
        {"Helvetica-BoldOblique", true, true, false, true, false, false, false, false},
        {"CMBX10", true, false, true, false, false, false, false, false},
        {"Courier-Oblique", false, true, false, false, true, false, false, false},
        {"MediaSans", true, false, false, true, false, false, false, false},
        {"Bolt", false, false, false, false, false, true, false, false},
        {"ArialNarrow", false, false, false, false, false, false, true, false},
        {"Wingdings-Regular", false, false, false, false, false, false, false, true},
        {"宋体粗斜", false, true, false, false, false, false, false, false},
        {"", false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        JXString* n = S(c.name);
        EXPECT_EQ(U::isBoldFontName(n), c.bold) << c.name;
        EXPECT_EQ(U::isItalicFontName(n), c.italic) << c.name;
        EXPECT_EQ(U::isSerifFontName(n), c.serif) << c.name;
        EXPECT_EQ(U::isSansSerifFontName(n), c.sans) << c.name;
        EXPECT_EQ(U::isFixedWidthFontName(n), c.fixed) << c.name;
        EXPECT_EQ(U::isLightFontName(n), c.light) << c.name;
        EXPECT_EQ(U::isNarrowFontName(n), c.narrow) << c.name;
        EXPECT_EQ(U::isSymbolFontName(n), c.symbol) << c.name;
    }
    // A separate question from isBoldFontName: this same name is expected to be not bold in the
    // table above, yet it counts as extra bold here.
    EXPECT_TRUE(U::isBoldExtraFontName(S("宋体粗斜")));
    EXPECT_TRUE(U::isBoldExtraFontName(S("Impact")));
    EXPECT_TRUE(U::isAllCapFontName(S("CMCSC10")));
    EXPECT_TRUE(U::isMathFontName(S("Cambria Math")));
    EXPECT_FALSE(U::isBoldFontName(nullptr));
}

// Runs of spaces, tabs and line ends act as one separator, and leading or trailing ones produce no
// empty words. The mixed row yields the single word 宋, with neither 体 nor Bold following it.
TEST_F(FontBook, Words) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
    } cases[] = {
        {"Times New Roman", {"Times", "New", "Roman"}},
        {"  a\tb\r\nc  ", {"a", "b", "c"}},
        {"宋体 Bold", {"宋"}},
        {" \t ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        JXArray* words = JXPDFFontUtilities::ComponentsSeparatedByWords(S(c.name));
        // Blank and empty names must give an empty array, not null, so callers can read count
        // without a test.
        ASSERT_NE(words, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < words->count; ++i) {
            got.push_back(static_cast<JXString*>(words->objectAtIndex(i))->UTF8String());
        }
        EXPECT_EQ(got, c.words) << c.name;
        // The array belongs to the caller. The words were copied into got first, so nothing reads
        // them after this.
        words->release();
    }
    JXArray* none = JXPDFFontUtilities::ComponentsSeparatedByWords(nullptr);
    EXPECT_EQ(none->count, 0);
    none->release();
    // A name made of one word has no separate first word, and the answer is null instead of the
    // whole name.
    EXPECT_EQ(JXPDFFontUtilities::GetFirstWord(S("Times")), nullptr);
}

// The result drops the subset prefix and a trailing number and turns hyphens into spaces:
// Times-Roman-1200 becomes Times Roman, while the prefix-free output keeps the -1200. When a
// descriptor name is usable it wins over the font's own name, so F1 yields HelveticaBold.
TEST_F(FontBook, PDFFontNameNormalisation) {
    struct Case {
        const char *name, *descriptor;
        const char *expected, *prefixFree, *embedded;
    } cases[] = {
        {"ABCDEF+Arial-BoldMT", nullptr, "Arial BoldMT", "Arial-BoldMT", nullptr},
        {"Times-Roman-1200", nullptr, "Times Roman", "Times-Roman-1200", nullptr},
        {"F1", "XYZABC+Helvetica*Bold-", "HelveticaBold", "F1", "HelveticaBold"},
        {nullptr, "ABC+Courier", "Courier", "", "Courier"},
        {"ABCDEF+", nullptr, "Null", "", nullptr}, // nothing left of the name
        {"-12", "", "Null", "-12", nullptr},
        {nullptr, nullptr, "Null", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both outputs start as null, so a row expecting null passes only if the call leaves them
        // unset or sets null.
        JXString *p = nullptr, *e = nullptr;
        JXString* a = JXPDFFontUtilities::FontName_Normalize(S(c.name), S(c.descriptor), &p, &e);
        // Never null in these rows: when nothing of the name is left, the answer is the literal
        // text Null.
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->UTF8String(), c.expected) << (c.name ? c.name : "(null)");
        // Null and the empty string are different expectations here: ABCDEF+ must give an empty
        // prefix-free name, while two null inputs must give none at all.
        if (c.prefixFree) {
            ASSERT_NE(p, nullptr);
            EXPECT_STREQ(p->UTF8String(), c.prefixFree);
        } else {
            EXPECT_EQ(p, nullptr);
        }
        if (c.embedded) {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->UTF8String(), c.embedded);
        } else {
            EXPECT_EQ(e, nullptr);
        }
    }
}

TEST_F(FontBook, BundleTablesAbsent) {
    // No resource folder beside the test executable: the tables stay empty.
    EXPECT_TRUE(GetFontBookInMyBundlePlist().empty());
    EXPECT_TRUE(GetFontBookInMyBundlePlist_Replace().empty());
}
