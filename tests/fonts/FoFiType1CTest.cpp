#include "fonts/FoFiType1C.h"

#include "fonts/internal/FoFiTables.h"
#include "pdf/GString.h"
#include "pdf/gmem.h"
#include "support/FontFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace fixtures;

namespace {

std::unique_ptr<FoFiType1C> makeFont(std::string bytes) {
    // The parser keeps reading the buffer for glyph names, so it stays with the test.
    static std::string keep[64];
    static int next = 0;
    std::string& slot = keep[next++ % 64];
    slot = std::move(bytes);
    return std::unique_ptr<FoFiType1C>(FoFiType1C::make(&slot[0], static_cast<int>(slot.size())));
}

// Three glyphs: .notdef, "A" (SID 34) and "myglyph" (SID 391, from the String INDEX);
// codes 65 and 66 by a format 0 encoding.
CffLayout simpleFont() {
    CffLayout s;
    s.name = "ABCDEF+Simple";
    s.strings = {"myglyph"};
    s.charset = std::string(1, '\0') + be16(34) + be16(391);
    s.encoding = std::string{0, 2, 65, 66};
    s.charStrings = {"\x0e", "\x0e", "\x0e"};
    s.privateDict = dictInt(500) + op(20) + dictInt(0) + op(21);
    return s;
}

CffLayout cidFont() {
    CffLayout s;
    s.name = "CIDFont";
    s.strings = {"Adobe", "Japan1"};
    s.topPrefix = dictInt(391) + dictInt(392) + dictInt(2) + op(0x0C1E);
    // CIDs 0, 5, 6, 7 for glyphs 0..3 (format 2 range of 3 from CID 5).
    s.charset = std::string(1, '\2') + be16(5) + be16(2);
    s.charStrings = {"\x0e", "\x0e", "\x0e", "\x0e"};
    s.fdArray = {dictInt(0) + dictInt(0) + op(18)};
    // Format 3: glyphs 0..3 in Font DICT 0, sentinel 4.
    s.fdSelect = std::string(1, '\3') + be16(1) + be16(0) + std::string(1, '\0') + be16(4);
    return s;
}

// The font converted to Type 1, as text.
std::string toType1(FoFiType1C* ff) {
    std::string type1;
    ff->convertToType1(
        nullptr, nullptr, 1,
        [](void* out, const char* data, int len) {
            static_cast<std::string*>(out)->append(data, len);
        },
        &type1);
    return type1;
}

} // namespace

TEST(FoFiType1CTest, ParsesNameEncodingCharsetAndWidths) {
    for (std::string prefix : {"", "\x07"}) { // a stray leading byte is skipped
        auto ff = makeFont(prefix + buildCff(simpleFont()));
        ASSERT_TRUE(ff) << prefix.size();
        EXPECT_STREQ("ABCDEF+Simple", ff->getName());
        EXPECT_EQ(3, ff->getNumGlyphs());
        char** enc = ff->getEncoding();
        ASSERT_TRUE(enc);
        EXPECT_STREQ("A", enc[65]);
        EXPECT_STREQ("myglyph", enc[66]);
        EXPECT_EQ(nullptr, enc[67]);
        std::unique_ptr<GString> g(ff->getGlyphName(2));
        ASSERT_TRUE(g);
        EXPECT_STREQ("myglyph", g->getCString());
        EXPECT_EQ(nullptr, ff->getGlyphName(3));
        int n = -1;
        EXPECT_EQ(nullptr, ff->getCIDToGIDMap(&n));
        EXPECT_EQ(0, n);
        double mat[6];
        ff->getFontMatrix(mat);
        EXPECT_DOUBLE_EQ(0.001, mat[0]);
        EXPECT_DOUBLE_EQ(0.001, mat[3]);
    }
}

TEST(FoFiType1CTest, EncodingVariants) {
    CffLayout standard = simpleFont();
    standard.encoding.clear();
    auto ff = makeFont(buildCff(standard));
    ASSERT_TRUE(ff);
    EXPECT_EQ(fofiType1StandardEncoding, ff->getEncoding());

    CffLayout expert = simpleFont();
    expert.encoding.clear();
    expert.topPrefix = dictInt(1) + op(16);
    ff = makeFont(buildCff(expert));
    ASSERT_TRUE(ff);
    EXPECT_EQ(fofiType1ExpertEncoding, ff->getEncoding());

    // Format 1 with a supplement: range of codes 70..71 for glyphs 1..2, then code 32 named
    // by SID 391.
    CffLayout ranges = simpleFont();
    ranges.encoding = std::string{static_cast<char>(0x81), 1, 70, 1, 1, 32} + be16(391);
    ff = makeFont(buildCff(ranges));
    ASSERT_TRUE(ff);
    EXPECT_STREQ("A", ff->getEncoding()[70]);
    EXPECT_STREQ("myglyph", ff->getEncoding()[71]);
    EXPECT_STREQ("myglyph", ff->getEncoding()[32]);

    // An unknown charset format leaves every glyph .notdef and still parses.
    CffLayout unknownCharset = simpleFont();
    unknownCharset.charset = std::string{9, 0, 0};
    ff = makeFont(buildCff(unknownCharset));
    ASSERT_TRUE(ff);
    std::unique_ptr<GString> g(ff->getGlyphName(1));
    EXPECT_STREQ(".notdef", g->getCString());
}

TEST(FoFiType1CTest, RefusesBrokenFonts) {
    CffLayout noCharStrings = simpleFont();
    noCharStrings.omitCharStrings = true;
    CffLayout badSid = simpleFont();
    badSid.charset = std::string(1, '\0') + be16(34) + be16(392); // past the String INDEX
    CffLayout shortPrivate = cidFont();
    shortPrivate.fdArray = {dictInt(0) + op(18)};
    CffLayout fdSelectPastEnd = cidFont();
    fdSelectPastEnd.fdSelect =
        std::string(1, '\3') + be16(1) + be16(0) + std::string(1, '\0') + be16(9);
    std::string emptyName =
        std::string{1, 0, 4, 1} + cffIndex({}) + cffIndex({"x"}) + cffIndex({}) + cffIndex({});
    std::string emptyTop =
        std::string{1, 0, 4, 1} + cffIndex({"F"}) + cffIndex({}) + cffIndex({}) + cffIndex({});
    std::string cut = buildCff(simpleFont());
    cut.resize(cut.size() - 8);

    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"empty Name INDEX", emptyName},
        {"empty Top DICT INDEX", emptyTop},
        {"no CharStrings offset", buildCff(noCharStrings)},
        {"encoding names a SID past the String INDEX", buildCff(badSid)},
        {"Private operator with one operand", buildCff(shortPrivate)},
        {"FDSelect range past the glyph count", buildCff(fdSelectPastEnd)},
        {"truncated file", cut},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(makeFont(c.data)) << c.what;
    }
}

TEST(FoFiType1CTest, CIDKeyedFont) {
    CffLayout s = cidFont();
    s.topPrefix +=
        dictInt(2) + dictInt(0) + dictInt(0) + dictInt(2) + dictInt(0) + dictInt(0) + op(0x0C07);
    s.fdArray = {std::string("\x1e\x1a\x5f", 3) + dictInt(0) + dictInt(0) +
                 std::string("\x1e\x1a\x5f", 3) + dictInt(0) + dictInt(0) + op(0x0C07) +
                 dictInt(0) + dictInt(0) + op(18)};
    auto ff = makeFont(buildCff(s));
    ASSERT_TRUE(ff);
    EXPECT_EQ(nullptr, ff->getEncoding());
    int n = 0;
    int* map = ff->getCIDToGIDMap(&n);
    ASSERT_TRUE(map);
    ASSERT_EQ(8, n);
    const int want[8] = {0, 0, 0, 0, 0, 1, 2, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(want[i], map[i]) << i;
    }
    gfree(map);
    // Top DICT matrix [2 0 0 2 0 0] times the Font DICT's [1.5 0 0 1.5 0 0].
    double mat[6];
    ff->getFontMatrix(mat);
    EXPECT_DOUBLE_EQ(3, mat[0]);
    EXPECT_DOUBLE_EQ(3, mat[3]);
    EXPECT_DOUBLE_EQ(0, mat[4]);
}

TEST(FoFiType1CTest, DictOperandLimits) {
    // A real of more than 64 characters is read from its first 64: 1 and 70 zeros -> 1e63.
    std::string longReal = "\x1e\x10";
    for (int i = 0; i < 35; ++i) {
        longReal += '\0';
    }
    longReal += "\xff";
    CffLayout s = simpleFont();
    s.topPrefix =
        longReal + dictInt(0) + dictInt(0) + dictInt(1) + dictInt(0) + dictInt(0) + op(0x0C07);
    auto ff = makeFont(buildCff(s));
    ASSERT_TRUE(ff);
    double mat[6];
    ff->getFontMatrix(mat);
    EXPECT_DOUBLE_EQ(1e63, mat[0]);

    // A Subrs offset given as a real far beyond int range (2.2e32) means no Subrs; the
    // font still parses and converts.
    CffLayout hugeSubrs = simpleFont();
    hugeSubrs.privateDict = std::string("\x1e\x2a\x2b\x32\xff", 5) + op(19);
    ff = makeFont(buildCff(hugeSubrs));
    ASSERT_TRUE(ff);
    EXPECT_NE(toType1(ff.get()).find("eexec"), std::string::npos);

    // A glyph width of 1000 over a nominal width at the top of int range leaves int range
    // only as a sum: the converted width is held at the limit instead of overflowing.
    CffLayout wide = simpleFont();
    wide.privateDict = dictInt(0) + op(20) + dictInt5(2147483647) + op(21);
    wide.charStrings = {"\x0e", std::string("\xfa\x7c\x0e", 3), "\x0e"};
    ff = makeFont(buildCff(wide));
    ASSERT_TRUE(ff);
    EXPECT_NE(toType1(ff.get()).find("eexec"), std::string::npos);

    // 48 operands and an operator fit the stack; with 49 the operator and everything after
    // it in the DICT are lost, the CharStrings offset included.
    for (int count : {48, 49}) {
        CffLayout many = simpleFont();
        many.topPrefix.clear();
        for (int i = 0; i < count; ++i) {
            many.topPrefix += dictInt(i % 7 + 1);
        }
        many.topPrefix += op(0x0C07);
        ff = makeFont(buildCff(many));
        if (count == 48) {
            ASSERT_TRUE(ff);
            ff->getFontMatrix(mat);
            EXPECT_DOUBLE_EQ(1, mat[0]);
            EXPECT_DOUBLE_EQ(6, mat[5]);
        } else {
            EXPECT_FALSE(ff);
        }
    }
}
