// Matching against an injected font list: the stages, the cache, and the decisions built on
// them.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXSystemFontList.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Installs made-up font lists and checks which face the matcher, the replacement decision, the
// localized names and the width functions choose from them. The list and the cached answers
// outlive a single test, so a test that depends on installed fonts sets its own list before
// asking. A plain call to jx_system_fonts_set_for_testing also drops the cached matches, while
// passing true keeps them. The default file path is only a label, because matching by name does
// not open the file; the width tests use real fonts and skip when those are missing.
JXSystemFontRecord font(const char* family, const char* style, const char* file = "/f.ttf") {
    JXSystemFontRecord r = {};
    snprintf(r.family, sizeof r.family, "%s", family);
    snprintf(r.style, sizeof r.style, "%s", style);
    snprintf(r.file, sizeof r.file, "%s", file);
    return r;
}

// The pool spans the whole test body. Strings from S, and found names that a test does not
// release, must not be used after TearDown closes it.
class FontMatch : public ::testing::Test {
protected:
    void SetUp() override { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    void TearDown() override { JXAutoReleasePoolManager::SharedInstance()->endPool(); }

    // The matched full name, or "" for none.
    static std::string match(const char* name, bool fullMatch = false) {
        char family[1024], full[1024], file[1024];
        int index = -1;
        // The output buffers start uninitialised, so they are read only after a successful match.
        if (!findFontMatchName(name, nullptr, fullMatch, family, full, file, &index)) {
            return "";
        }
        // The return type makes a std::string copy of the local buffer, so no pointer into this
        // frame gets out.
        return full;
    }
    static JXString* S(const char* text) { return text ? _JXString(-1, text) : nullptr; }
};

} // namespace

// The full name is the family, a space and the style. With a single face listed, each row shows
// only whether some stage reaches it, and the flag shows which spellings a full match refuses.
TEST_F(FontMatch, StagesOverOneFace) {
    jx_system_fonts_set_for_testing({font("Arial", "Bold")});
    struct Case {
        const char* name;
        bool fullMatch;
        const char* expected;
    } cases[] = {
        {"arial bold", false, "Arial Bold"},        // stage 1, ignoring case
        {"ArialBold", false, "Arial Bold"},         // stage 3, without spaces
        {"Arial-Bold", false, "Arial Bold"},        // stage 4: trimmed to Arial
        {"Arial Bold Italic", false, "Arial Bold"}, // stage 4
        {"arial-bold", false, ""},                  // stages 4 and 5 keep case
        {"Arial-Bold", true, ""},                   // full match needs stage 1
        {"arial bold", true, "Arial Bold"},
        {"A", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(match(c.name, c.fullMatch), c.expected) << c.name << " " << c.fullMatch;
    }
    // The failed full match was cached for that flag only.
    EXPECT_EQ(match("Arial-Bold", false), "Arial Bold");
    EXPECT_EQ(match(nullptr), "");
}

TEST_F(FontMatch, StageExamples) {
    jx_system_fonts_set_for_testing({font("Foo", "Heavy")});
    EXPECT_EQ(match("Foo Heavy Italic"), "Foo Heavy"); // stage 2 after trimming
    jx_system_fonts_set_for_testing({font("Times New Roman", "Regular")});
    // Regular may be left out of the request even for a full match, yet the answer still spells it
    // out.
    EXPECT_EQ(match("Times New Roman", true), "Times New Roman Regular");
    jx_system_fonts_set_for_testing({font("DejaVu Sans", "Book"), font("Noto_Sans-CJK", "Bold")});
    // Separators in a listed name are spaces for comparison, or vanish without spaces.
    EXPECT_EQ(match("Noto Sans CJK Bold", true), "Noto_Sans-CJK Bold");
    // With the separators gone, Noto_Sans-CJK Bold becomes NotoSansCJKBold, which equals the
    // request. This needs the looser match, so the flag is left at false.
    EXPECT_EQ(match("NotoSansCJKBold"), "Noto_Sans-CJK Bold");
    char family[1024], full[1024], file[1024];
    int index = -1;
    ASSERT_TRUE(findFontMatchName("DejaVu Sans Book", nullptr, false, family, full, file, &index));
    EXPECT_STREQ(family, "DejaVu Sans");
    EXPECT_STREQ(file, "/f.ttf");
    // The index was -1 before the call, so 0 shows that the match wrote it.
    EXPECT_EQ(index, 0);
    // A full name cut to its 128-byte field keeps whole characters.
    std::string song;
    // 41 characters of 3 bytes make a 123-byte family. The space and x bring the full name to 125
    // bytes, and the last character would make 128, leaving no room for the terminator in 128
    // bytes. That character is dropped whole, so the name ends in x.
    for (int i = 0; i < 41; ++i) {
        song += "\xE5\xAE\x8B"; // U+5B8B
    }
    jx_system_fonts_set_for_testing({font(song.c_str(), "x\xE5\xAE\x8B")});
    EXPECT_EQ(match((song + " x").c_str()), song + " x");
    // A name longer than every buffer is matched, not overrun.
    std::string huge(5000, 'x');
    EXPECT_EQ(match(huge.c_str()), "");
}

// Separators become spaces one for one, then the style words are removed in a fixed order, most of
// them together with the space before them. Arial-BoldItalic turns into Arial BoldItalic and then
// ArialItalic, where Italic stays because no space precedes it any more. Reordering the words
// changes these results.
TEST_F(FontMatch, TrimFontNameStyle) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Arial-BoldItalic", "ArialItalic"}, // " Bold" goes first, taking the space
        {"Foo_Extralight", "Foolight"},      // " Extra" goes before " Extralight" is tried
        {"Times New Roman", "Times"},        {"Segoe UI Semibold", "Segoe"},
        {"FZKTK--GBK1-0", "FZKTK  GBK1 0"},  {"宋体 粗体", "宋体 "},
    };
    for (const Case& c : cases) {
        // The trimming works in place, so the literal has to be copied into a writable buffer
        // first.
        char buf[64];
        snprintf(buf, sizeof buf, "%s", c.in);
        TrimFontNameStyle(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST_F(FontMatch, CacheOfFiftyEntries) {
    jx_system_fonts_set_for_testing({font("Foo", "Regular")});
    EXPECT_EQ(match("Foo"), "Foo Regular");
    EXPECT_EQ(match("Bar1"), "");
    // Answers come from the cache while it holds them.
    jx_system_fonts_set_for_testing({font("Bar1", "Regular")}, true);
    // The list now holds Bar1 and no Foo, the opposite of what was cached. Both answers staying as
    // they were shows that misses are kept as well as hits.
    EXPECT_EQ(match("Foo"), "Foo Regular");
    EXPECT_EQ(match("Bar1"), "");
    // Foo and Bar1 take two entries and these 48 names fill the cache to exactly 50, so nothing
    // has been dropped yet.
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(match(("Zed" + std::to_string(i)).c_str()), "");
    }
    // The 51st distinct request restarts the cache: earlier answers are searched again.
    EXPECT_EQ(match("Zed-last"), "");
    // Both answers flip now, because a fresh search sees the second list: Foo is gone from it and
    // Bar1 is there.
    EXPECT_EQ(match("Foo"), "");
    EXPECT_EQ(match("Bar1"), "Bar1 Regular");
}

TEST_F(FontMatch, FindFullNameAndWidthsWithoutFonts) {
    jx_system_fonts_set_for_testing({});
    // An empty list is an ordinary state: the lookup gives null and the width is 0, with no error
    // to handle.
    EXPECT_EQ(JXPDFFontUtilities::SystemFont_FindFullNameForFontName(S("Arial"), false), nullptr);
    EXPECT_FLOAT_EQ(
        JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("Arial"), 12, false, S("abc")), 0);
    // The path leads nowhere, yet the name is still found below, which separates matching by name
    // from reading the font file.
    jx_system_fonts_set_for_testing({font("Arial", "Regular", "/no/such/file.ttf")});
    JXString* found = JXPDFFontUtilities::SystemFont_FindFullNameForFontName(S("Arial"), true);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->UTF8String(), "Arial Regular");
    // A one-letter name finds nothing although Arial is listed, so it is not treated as the start
    // of a longer name.
    EXPECT_EQ(JXPDFFontUtilities::SystemFont_FindFullNameForFontName(S("A"), false), nullptr);
    EXPECT_TRUE(JXPDFFontUtilities::SystemFont_IsFontNameExist(S("Arial"), true));
    // An unreadable font file measures 0.
    EXPECT_FLOAT_EQ(
        JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("Arial"), 12, false, S("abc")), 0);
    EXPECT_FLOAT_EQ(
        JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("A"), 12, false, S("abc")), 0);
    EXPECT_FLOAT_EQ(
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(nullptr, 12, false, S("abc"), 0),
        0);
}

// The choice falls through in order: the font's own name, its family, the replacement table by
// name and then by style name, and last a family picked from the flags and the style. Only that
// last step sets byStyle. The table's answers need not be installed: Century is returned though it
// is not in the list.
TEST_F(FontMatch, ReplacementDecision) {
    jx_system_fonts_set_for_testing(
        {font("Arial", "Regular"), font("Arial Black", "Regular"), font("Garamond", "Regular")});
    // The first group of flags is what the caller passes in, the second what it must find
    // afterwards. The style can change them: MicrosoftSansSerif clears serif when it comes in set
    // and gives Arial, but sets it when it comes in clear and gives Times New Roman. A font found
    // under its own name leaves them alone, as Foo-BoldItalic shows.
    struct Case {
        const char* what;
        const char *fontName, *familyName, *style, *embedded;
        bool bold, italic, fixed, serif, cap; // flags on entry
        const char* expected;                 // null: no replacement
        bool bold2, italic2, fixed2, serif2, cap2, byStyle;
    } cases[] = {
        {"installed under its name", "Arial", nullptr, "Foo-BoldItalic", nullptr, false, false,
         false, false, false, "Arial Regular", false, false, false, false, false, false},
        {"installed under its family, flags from the style", "XYZ-Bold", "Garamond",
         "Garamond-BoldItalicSC", nullptr, false, false, false, false, false, "Garamond Regular",
         true, true, false, false, false, false},
        {"replacement table", "CMR10", nullptr, "CMR10", nullptr, false, false, false, false, false,
         "Century", false, false, false, false, false, false},
        {"replacement through the style name", "Qqq", nullptr, "Futura-BookOblique", nullptr, false,
         false, false, false, false, "Arial Narrow", false, false, false, false, false, false},
        {"sans wins over serif", "Qqq", nullptr, "MicrosoftSansSerif", nullptr, false, false, false,
         true, false, "Arial", false, false, false, false, false, true},
        {"serif gained", "Qqq", nullptr, "MicrosoftSansSerif", nullptr, false, false, false, false,
         false, "Times New Roman", false, false, false, true, false, true},
        {"fixed and serif", "Qqq", nullptr, "Plain", nullptr, false, false, true, true, false,
         "Courier New", false, false, true, true, false, true},
        {"fixed only", "Qqq", nullptr, "Plain", nullptr, false, false, true, false, false,
         "Consolas", false, false, true, false, false, true},
        {"neither", "Qqq", nullptr, "Plain", nullptr, false, false, false, false, false, "Arial",
         false, false, false, false, false, true},
        {"courier style", "Qqq", nullptr, "Courier-Oblique", nullptr, false, false, false, false,
         false, "Consolas", false, true, true, false, false, true},
        {"symbol font", "Wingdings-Regular", nullptr, "Wingdings-Regular", nullptr, false, false,
         false, false, false, nullptr, false, false, false, false, false, false},
        {"extra bold, Arial Black installed", "Qqq", nullptr, "Impact", nullptr, false, false,
         false, false, false, "Arial Black", false, false, false, false, false, true},
        {"all caps and bold from the style", "Qqq", nullptr, "SmallCapsHeavy", nullptr, false,
         false, false, false, false, "Arial Black", true, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        // The call writes through these pointers, so it gets copies and the table row stays as the
        // record of the input.
        bool bold = c.bold, italic = c.italic, fixed = c.fixed, serif = c.serif, cap = c.cap;
        bool byStyle = false;
        JXString* result = JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFont(
            S(c.fontName), S(c.familyName), &bold, &italic, &fixed, &serif, &cap, S(c.style),
            S(c.embedded), &byStyle);
        // Null is a real answer: a symbol font must not be replaced, since ordinary letters would
        // appear in place of its signs.
        if (c.expected == nullptr) {
            EXPECT_EQ(result, nullptr) << c.what;
        } else {
            ASSERT_NE(result, nullptr) << c.what;
            EXPECT_STREQ(result->UTF8String(), c.expected) << c.what;
            result->release();
        }
        // The flags are compared even when no replacement was given, so a refused font must leave
        // them as listed too.
        EXPECT_EQ(bold, c.bold2) << c.what;
        EXPECT_EQ(italic, c.italic2) << c.what;
        EXPECT_EQ(fixed, c.fixed2) << c.what;
        EXPECT_EQ(serif, c.serif2) << c.what;
        EXPECT_EQ(cap, c.cap2) << c.what;
        EXPECT_EQ(byStyle, c.byStyle) << c.what;
    }
    // Null flag pointers are allowed.
    JXString* r = JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFont(
        S("Qqq"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->UTF8String(), "Arial");
    r->release();
}

TEST_F(FontMatch, LocalizedNames) {
    // Only the second Simplified Chinese candidate of row 2 and none of rows 0, 1 installed.
    jx_system_fonts_set_for_testing(
        {font("DengXian", "Regular"), font("FangSong", "Regular"), font("Batang", "Regular")});
    using U = JXPDFFontUtilities;
    // The first call for a language fixes its choices, so the font list has to be in place before
    // this line.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_ChineseSimplified(S("Arial"), true)->UTF8String(),
                 "DengXian");
    // A different row of the table: its own first installed candidate is FangSong, so the choice
    // is made per row and not once for the language.
    EXPECT_STREQ(
        U::GetLocalizedFontNameDict_ChineseSimplified(S("Times New Roman"), true)->UTF8String(),
        "FangSong");
    // Row 0's generic names are no keys: the first entry's value answers.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_ChineseSimplified(S("Courier"), true)->UTF8String(),
                 "DengXian");
    // Built once: a later call's flag does not rebuild it.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_ChineseSimplified(S("Consolas"), false)->UTF8String(),
                 "DengXian");
    // Without the check, each row's first candidate.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_Japanese(S("Courier New"), false)->UTF8String(),
                 "IPA Mincho");
    EXPECT_STREQ(U::GetLocalizedFontNameDict_Japanese(S("Helvetica"), false)->UTF8String(),
                 "IPA Mincho");
    // Each language has its own table: the checked Simplified Chinese one built above does not
    // affect what Korean picks from the same list.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_Korean(S("Times"), true)->UTF8String(), "Batang");
    // No candidate installed at all: the fixed fallback.
    EXPECT_STREQ(U::GetLocalizedFontNameDict_ChineseTraditional(S("Arial"), true)->UTF8String(),
                 "Microsoft JhengHei");
}

TEST_F(FontMatch, WidthsAreMeasuredWithTheRealFont) {
    const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(dejavu, R_OK) != 0) {
        GTEST_SKIP() << "DejaVu Sans not installed";
    }
    float a =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(dejavu, 10, false, S("A"), 0);
    float v =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(dejavu, 10, false, S("V"), 0);
    float av =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(dejavu, 10, false, S("AV"), 0);
    // An unreadable font measures 0, so positive widths show that the file really was opened
    // before the comparisons below rely on it.
    EXPECT_GT(a, 0);
    EXPECT_GT(v, 0);
    EXPECT_LT(av, a + v); // the pair is kerned
    // Twice the size, twice the width; the same answer from another thread.
    float a20 =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(dejavu, 20, false, S("A"), 0);
    // Doubling the size need not double the width to the last digit, so half a unit of difference
    // is accepted.
    EXPECT_NEAR(a20, 2 * a, 0.5);
    float other = 0;
    // The worker opens and closes a pool of its own around the string it makes. The immediate join
    // ensures that other is written before it is read below.
    std::thread([&] {
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        other =
            JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(dejavu, 10, false, S("A"), 0);
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    }).join();
    EXPECT_FLOAT_EQ(other, a);
}

// A thread keeps the face of the last name it measured a width in: asked again under that
// name it answers as the match cache does, whose answer follows the font list when the list
// changes, and another name takes its own face.
TEST_F(FontMatch, WidthsFollowTheFaceOfEachName) {
    const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (access(sans, R_OK) != 0 || access(mono, R_OK) != 0) {
        GTEST_SKIP() << "DejaVu Sans and Sans Mono not installed";
    }
    // Measures by name, so the result shows which file the name led to. The text has several i's,
    // which are narrow in a proportional face and full width in a monospaced one.
    auto width = [](const char* name) {
        return JXPDFFontUtilities::SystemFont_GetFontWidthForString(S(name), 10, false,
                                                                    S("Wide iiii"));
    };
    float inSans =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(sans, 10, false, S("Wide iiii"), 0);
    float inMono =
        JXPDFFontUtilities::SystemFont_GetFontFileWidthForString(mono, 10, false, S("Wide iiii"), 0);
    // The whole test rests on this: if both files gave the same width, the checks below could not
    // tell which face had been used. The exact comparisons work because font, size and text are
    // identical.
    ASSERT_NE(inSans, inMono);
    jx_system_fonts_set_for_testing({font("Face", "Regular", sans), font("Other", "Regular", mono)});
    EXPECT_EQ(width("Face"), inSans);
    // Asked again at once, the name can be answered from the face this thread kept. The next two
    // lines then switch to another name and back.
    EXPECT_EQ(width("Face"), inSans);
    EXPECT_EQ(width("Other"), inMono);
    EXPECT_EQ(width("Face"), inSans);
    jx_system_fonts_set_for_testing({font("Face", "Regular", mono)});
    // Same name, new file: a face kept from before the list changed would still give the Sans
    // width here.
    EXPECT_EQ(width("Face"), inMono);
    jx_system_fonts_set_for_testing({});
    // With the list empty the name must measure 0, even though this thread has just measured with
    // a face for it.
    EXPECT_EQ(width("Face"), 0);
}

TEST_F(FontMatch, MetricCompatibleFamiliesComeFromFontconfigsRules) {
    if (access("/etc/fonts/conf.d/30-metric-aliases.conf", R_OK) != 0) {
        GTEST_SKIP() << "Fontconfig's metric aliases are not configured";
    }
    // Turns null into an empty string, so one expected column covers both found and not found.
    auto alias = [](const char* name) {
        JXString* found = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(S(name));
        return std::string(found ? found->UTF8String() : "");
    };
    // The rules come from the machine's Fontconfig files, but what counts as installed comes from
    // this list. An alias is therefore given only when its target is listed, whatever fonts the
    // machine has.
    jx_system_fonts_set_for_testing({font("Liberation Sans", "Regular"),
                                     font("Liberation Serif", "Regular"),
                                     font("DejaVu Sans", "Book")});
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", ""},     // Liberation Mono is not installed
        {"Liberation Sans", ""}, // installed itself: nothing to substitute
        {"Verdana", ""},         // DejaVu Sans only looks alike; its widths differ
        {"A", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alias(c.name), c.expected) << c.name;
    }
    // Without the substitute installed, the cached answer is not kept.
    jx_system_fonts_set_for_testing({font("DejaVu Sans", "Book")});
    // The same question gave Liberation Sans a moment ago, so an empty answer shows that the kept
    // name is checked against the current list.
    EXPECT_EQ(alias("Arial"), "");
    EXPECT_EQ(JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(nullptr), nullptr);
}

TEST_F(FontMatch, MetricCompatibleRulesFollowTheConfigurationFile) {
    // The rules are read once and kept: another file must be read anew, not answered from the
    // rules kept for the first. Answers are kept by name, so each name is asked once.
    char dir[] = "/tmp/jx_fontrules_XXXXXX";
    // mkdtemp replaces the six X's in the array itself, so dir must be writable and holds the real
    // path afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Writes a minimal configuration in which each pair maps a requested family to the one
    // accepted for it. The file is closed before its path is returned, so its buffered text is on
    // disk when the rules are read.
    auto writeRules = [&](const char* file,
                          std::vector<std::pair<const char*, const char*>> rules) {
        std::string path = std::string(dir) + "/" + file;
        FILE* f = fopen(path.c_str(), "w");
        fprintf(f, "<?xml version=\"1.0\"?>\n<fontconfig>");
        for (auto& r : rules)
            fprintf(f,
                    "<alias binding=\"same\"><family>%s</family><accept><family>%s</family>"
                    "</accept></alias>",
                    r.first, r.second);
        fprintf(f, "</fontconfig>\n");
        fclose(f);
        return path;
    };
    std::string first =
        writeRules("first.conf", {{"Zzfirst", "Liberation Sans"}, {"Zzgone", "Liberation Sans"}});
    // Shares no name with the first file, so an answer taken from the wrong set of rules cannot
    // look right.
    std::string second = writeRules("second.conf", {{"Zzlater", "Liberation Serif"}});
    jx_system_fonts_set_for_testing(
        {font("Liberation Sans", "Regular"), font("Liberation Serif", "Regular")});
    auto alias = [](const char* name) {
        JXString* found = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(S(name));
        return std::string(found ? found->UTF8String() : "");
    };
    JXPDFFontUtilities::SystemFont_SetConfigFile(first.c_str());
    EXPECT_EQ(alias("Zzfirst"), "Liberation Sans");
    JXPDFFontUtilities::SystemFont_SetConfigFile(second.c_str());
    EXPECT_EQ(alias("Zzlater"), "Liberation Serif");
    // Zzgone has a rule only in the first file, and its target is still listed. It was
    // deliberately not asked while that file was active, since a kept answer could otherwise hide
    // whether the old rules are gone.
    EXPECT_EQ(alias("Zzgone"), "");
    // The chosen file stays in force after this test, so the standard path is put back before the
    // directory with the temporary rules is deleted.
    JXPDFFontUtilities::SystemFont_SetConfigFile("/etc/fonts/fonts.conf");
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    // system gives 0 only when the shell ran and rm succeeded, so leftover files make the test
    // fail.
    EXPECT_EQ(system(cleanup.c_str()), 0);
}
