#include "fonts/GfxFont.h"

#include "support/FontDocFixture.h"
#include "support/FontFixtures.h"
#include "support/FontsTestUtil.h"
#include "support/TrueTypeFixtures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using fontdoc::Obj;
using fontdoc::OneFont;
using U = std::vector<Unicode>;

Gfx8BitFont* simple(OneFont& f) {
    EXPECT_FALSE(f.font->isCIDFont());
    return static_cast<Gfx8BitFont*>(f.font.get());
}

std::string cff8Bit() {
    fixtures::CffLayout desc;
    desc.charStrings = {"\x0e"};
    return fixtures::buildCff(desc);
}

std::string trueType() {
    return fixtures::buildSfnt(std::string("\x00\x01\x00\x00", 4),
                               {{"cmap", std::string(4, '\0')},
                                {"glyf", std::string(4, '\0')},
                                {"head", std::string(54, '\0')},
                                {"loca", std::string(4, '\0')}});
}

std::string type1(const std::string& fontName, const std::string& encodingLines) {
    return "%!PS-AdobeFont-1.0: " + fontName + "\n/FontName /" + fontName +
           " def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n" + encodingLines +
           "readonly def\ncurrentdict end\ncurrentfile eexec\n";
}

class GfxFontTest : public ::testing::Test {
protected:
    fontdoc::ConfigScope config;
};

TEST_F(GfxFontTest, BaseFontNames) {
    struct Case {
        const char* baseFont;
        const char* name; // null: no name
    };
    const Case cases[] = {{"/Helvetica", "Helvetica"},
                          {"/*ABC", "ABC"},
                          {"/AB*C*D", "C*D"},
                          {"(Helvetica)", nullptr}};
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") + c.baseFont + " >>");
        ASSERT_TRUE(f.font && f.font->isOk());
        if (c.name) {
            ASSERT_NE(f.font->getName(), nullptr);
            EXPECT_STREQ(f.font->getName()->getCString(), c.name);
        } else {
            EXPECT_EQ(f.font->getName(), nullptr);
        }
    }
    // Every byte, those after a NUL too (a name in UTF-16).
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /*A#00B >>");
    ASSERT_TRUE(f.font && f.font->getName());
    EXPECT_EQ(std::string(f.font->getName()->getCString(), f.font->getName()->getLength()),
              std::string("A\0B", 3));
}

TEST_F(GfxFontTest, TypeDetection) {
    struct Case {
        std::string dict;
        std::vector<Obj> more;
        GfxFontType type;
        int mismatches;
        const char* otherMessage; // a further message expected once, or null
    };
    const std::vector<Case> cases = {
        {"<< /Type /Font /BaseFont /X >>",
         {},
         fontUnknownType,
         0,
         "Unknown font type: '??"
         "?'"},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /X >>", {}, fontUnknownType, 0, nullptr},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>",
         {{11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>"},
          {12, fontdoc::stream("/Subtype /Type1C", cff8Bit())}},
         fontType1C,
         0,
         nullptr},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>",
         {{11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"},
          {12, fontdoc::stream("", trueType())}},
         fontTrueType,
         1,
         nullptr},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 11 0 R >>",
         {{11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>"},
          {12, fontdoc::stream("", trueType())}},
         fontTrueType,
         0,
         nullptr},
        {"<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>",
         {{11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"},
          {12, fontdoc::stream("", type1("X", ""))}},
         fontType1,
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        Errors r;
        OneFont f(c.dict, c.more);
        ASSERT_TRUE(f.font) << c.dict;
        EXPECT_EQ(f.font->getType(), c.type) << c.dict;
        EXPECT_FALSE(f.font->isCIDFont()) << c.dict;
        EXPECT_EQ(r.countExact("Mismatch between font type and embedded font file"), c.mismatches)
            << c.dict;
        if (c.otherMessage) {
            EXPECT_EQ(r.countExact(c.otherMessage), 1) << c.dict;
        }
    }
}

TEST_F(GfxFontTest, StandardFontAliasesGiveBuiltinMetrics) {
    for (const char* base : {"/ABCDEF+Arial,Bold", "/Arial#2C#20Bold", "/Helvetica-Bold"}) {
        OneFont f(std::string("<< /Type /Font /Subtype /TrueType /BaseFont ") + base + " >>");
        Gfx8BitFont* font = simple(f);
        ASSERT_NE(font->getBase14(), nullptr) << base;
        EXPECT_STREQ(font->getBase14()->base14Name, "Helvetica-Bold");
        EXPECT_DOUBLE_EQ(font->getAscent(), 0.718) << base;
        EXPECT_DOUBLE_EQ(font->getDescent(), -0.207) << base;
        EXPECT_DOUBLE_EQ(font->getWidth(32), 0.278) << base;
        EXPECT_DOUBLE_EQ(font->getWidth('A'), 0.722) << base;
    }
}

// A TrueType program whose one character map, Unicode or symbol, draws codes 0x61 and 0x62.
std::string trueTypeMapping(int platform, int encoding) {
    int first = platform == 3 && encoding == 0 ? 0xF061 : 0x61;
    auto tables = fixtures::basicTables();
    tables.push_back(
        {"cmap", fixtures::cmapTable(
                     {{{platform, encoding},
                       fixtures::cmapFormat4(
                           {{first, first + 1, 1 - first, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}})});
    return fixtures::buildSfnt(std::string("\x00\x01\x00\x00", 4), tables);
}

// The Symbol and ZapfDingbats faces read their codes by their built-in encodings only where
// nothing else reads them: an encoding the font names, an embedded Type 1 program's own, or an
// embedded TrueType program with a Unicode map keeps the letters the page draws. Read as
// letters, the standard Symbol face's metrics, which have none of them, do not leave them 0 wide.
TEST_F(GfxFontTest, SymbolFacesReadByWhatNamesTheirCodes) {
    struct Case {
        const char* font;
        std::vector<Obj> more;
        Unicode a, b;  // the text of codes 0x61 and 0x62
        bool symbolic; // flagged a symbol font
    };
    const char* descriptor = "<< /Type /FontDescriptor /Flags 4 /FontFile2 12 0 R >>";
    const char* type1Descriptor = "<< /Type /FontDescriptor /Flags 4 /FontFile 12 0 R >>";
    const Case cases[] = {
        {"/Subtype /Type1 /BaseFont /Symbol", {}, 0x3B1, 0x3B2, true},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding", {}, 'a', 'b', false},
        {"/Subtype /TrueType /BaseFont /Symbol,Bold /Encoding /MacRomanEncoding",
         {},
         'a',
         'b',
         false},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /BaseEncoding /WinAnsiEncoding "
         "/Differences [98 /beta] >>",
         {},
         'a',
         0x3B2,
         false},
        {"/Subtype /Type1 /BaseFont /ZapfDingbats /Encoding /WinAnsiEncoding", {}, 'a', 'b', false},
        {"/Subtype /TrueType /BaseFont /ABCDEF+Symbol /FontDescriptor 11 0 R",
         {{11, descriptor}, {12, fontdoc::stream("", trueTypeMapping(3, 1))}},
         'a',
         'b',
         true},
        {"/Subtype /TrueType /BaseFont /Symbol /FontDescriptor 11 0 R",
         {{11, descriptor}, {12, fontdoc::stream("", trueTypeMapping(3, 0))}},
         0x3B1,
         0x3B2,
         true},
        {"/Subtype /Type1 /BaseFont /Symbol /FontDescriptor 11 0 R",
         {{11, type1Descriptor},
          {12, fontdoc::stream("", type1("Symbol", "dup 97 /a put\ndup 98 /b put\n"))}},
         'a',
         'b',
         true},
        {"/Subtype /Type1 /BaseFont /Symbol /FontDescriptor 11 0 R",
         {{11, type1Descriptor},
          {12, fontdoc::stream("", type1("Symbol", "dup 97 /alpha put\ndup 98 /beta put\n"))}},
         0x3B1,
         0x3B2,
         true},
        // The Dingbats program's own encoding names its glyphs, which only that face's table
        // reads.
        {"/Subtype /Type1 /BaseFont /ZapfDingbats /FontDescriptor 11 0 R",
         {{11, type1Descriptor},
          {12, fontdoc::stream("", type1("ZapfDingbats", "dup 97 /a1 put\ndup 98 /a2 put\n"))}},
         0x2701,
         0x2702,
         true},
        // A program of symbols under a name of its own and without widths.
        {"/Subtype /Type1 /BaseFont /ABCDEF+StandardSymbolsPS /FontDescriptor 11 0 R",
         {{11, type1Descriptor},
          {12, fontdoc::stream(
                   "", type1("StandardSymbolsPS", "dup 97 /alpha put\ndup 98 /beta put\n"))}},
         0x3B1,
         0x3B2,
         true},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding /StandardEncoding", {}, 'a', 'b', false},
        // Differences naming Latin letters over the built-in encoding.
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [97 /a /b] >>",
         {},
         'a',
         'b',
         true},
        // A Dingbats program under a name of its own, by its encoding.
        {"/Subtype /Type1 /BaseFont /ABCDEF+D050000L /FontDescriptor 11 0 R",
         {{11, type1Descriptor},
          {12, fontdoc::stream("", type1("D050000L",
                                         "dup 33 /a1 put\ndup 34 /a2 put\ndup 35 /a202 put\n"
                                         "dup 36 /a3 put\ndup 37 /a4 put\ndup 38 /a5 put\n"
                                         "dup 39 /a119 put\ndup 40 /a118 put\n"
                                         "dup 41 /a117 put\ndup 42 /a11 put\n"
                                         "dup 97 /a60 put\ndup 98 /a61 put\n"))}},
         0x2741,
         0x2742,
         true},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font ") + c.font + " >>", c.more);
        Gfx8BitFont* font = simple(f);
        EXPECT_EQ(f.text(0x61), U{c.a}) << c.font;
        EXPECT_EQ(f.text(0x62), U{c.b}) << c.font;
        EXPECT_EQ(font->isSymbolic() != 0, c.symbolic) << c.font;
        EXPECT_GT(font->getWidth(0x61), 0.3) << c.font;
    }
}

// A Symbol or Dingbats face left to the reader under a name of its own draws its codes by that
// face's built-in encoding where the font gives none, beneath its Differences too; an encoding
// named by the font, or a name that only ends in Symbol, keeps the codes' letters. Without
// widths its glyphs are as wide as the standard face's: none is 0 wide, which would draw the
// letters on one spot and lose them.
TEST_F(GfxFontTest, SymbolFamiliesWithoutEncoding) {
    struct Case {
        const char* font;
        int charSet;
        Unicode a, b; // the text of codes 0x61 and 0x62
    };
    const Case cases[] = {
        {"/Subtype /TrueType /BaseFont /SymbolMT", 5, 0x3B1, 0x3B2},
        {"/Subtype /TrueType /BaseFont /ABCDEF+SymbolMT,Bold", 5, 0x3B1, 0x3B2},
        {"/Subtype /Type1 /BaseFont /Symbol-Italic", 5, 0x3B1, 0x3B2},
        {"/Subtype /TrueType /BaseFont /SymbolMT /Encoding << /Differences [98 /A] >>", 5, 0x3B1,
         'A'},
        {"/Subtype /Type1 /BaseFont /Symbol-Bold", 5, 0x3B1, 0x3B2},
        {"/Subtype /TrueType /BaseFont /Dingbats", 6, 0x2741, 0x2742},
        {"/Subtype /Type1 /BaseFont /Dingbats", 6, 0x2741, 0x2742},
        {"/Subtype /Type1 /BaseFont /ITCZapfDingbats", 6, 0x2741, 0x2742},
        {"/Subtype /TrueType /BaseFont /SymbolMT /Encoding /WinAnsiEncoding", 1, 'a', 'b'},
        {"/Subtype /TrueType /BaseFont /SegoeUISymbol", 0, 'a', 'b'},
        {"/Subtype /TrueType /BaseFont /SymbolicSans", 0, 'a', 'b'},
    };
    OneFont symbol("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>");
    OneFont dingbats("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>");
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font ") + c.font + " >>");
        Gfx8BitFont* font = simple(f);
        EXPECT_EQ(font->getPredefinedCharSet(), c.charSet) << c.font;
        EXPECT_EQ(f.text(0x61), U{c.a}) << c.font;
        EXPECT_EQ(f.text(0x62), U{c.b}) << c.font;
        EXPECT_GT(font->getWidth(0x61), 0) << c.font;
        EXPECT_GT(font->getWidth(0x62), 0) << c.font;
        if (c.charSet == 5 || c.charSet == 6) {
            Gfx8BitFont* standard = simple(c.charSet == 5 ? symbol : dingbats);
            EXPECT_DOUBLE_EQ(font->getWidth(0x61), standard->getWidth(0x61)) << c.font;
        }
    }
}

TEST_F(GfxFontTest, Differences) {
    {
        Errors r;
        OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /X "
                  "/Encoding << /Differences [ 65 /A /B 300 /x /y ] >> >>");
        Gfx8BitFont* font = simple(f);
        EXPECT_STREQ(font->getCharName(65), "A");
        EXPECT_STREQ(font->getCharName(66), "B");
        EXPECT_TRUE(font->getHasEncoding());
        EXPECT_TRUE(r.messages.empty());
    }
    {
        Errors r;
        OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /X "
                  "/Encoding << /Differences [ 32.0 /space ] >> >>");
        EXPECT_STREQ(simple(f)->getCharName(0), "space");
        EXPECT_EQ(r.countExact("Wrong type in font encoding resource differences (Real)"), 1);
    }
}

TEST_F(GfxFontTest, GlyphNamesToUnicode) {
    struct Case {
        const char* encoding;
        unsigned char code;
        U expected;
    };
    const Case cases[] = {
        // Unknown names in a WinAnsi font fall back on the encoding's own value.
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [65 /g65] >>", 65, {0x41}},
        {"/WinAnsiEncoding", 0x80, {0x20AC}},
        {"/MacRomanEncoding", 0x8A, {0xE4}},
        // Hex-like names make the two-digit names hexadecimal.
        {"<< /Differences [1 /G41 /g7f] >>", 1, {0x41}},
        {"<< /Differences [1 /G41 /g7f] >>", 2, {0x7F}},
        // Without hex-like names, digits are decimal.
        {"<< /Differences [1 /G65 /c32] >>", 1, {0x41}},
        {"<< /Differences [1 /G65 /c32] >>", 2, {0x20}},
        {"<< /Differences [1 /uni20AC /uni20ACx /uni20AC0041 /Gx] >>", 1, {0x20AC}},
        {"<< /Differences [1 /uni20AC /uni20ACx /uni20AC0041 /Gx] >>", 2, {0x20AC}},
        {"<< /Differences [1 /uni20AC /uni20ACx /uni20AC0041 /Gx] >>", 3, {0x20AC, 0x41}},
        {"<< /Differences [1 /uni20AC /uni20ACx /uni20AC0041 /Gx] >>", 4, {}},
        {"<< /Differences [1 /Alpha /fi /.notdef] >>", 1, {0x391}},
        {"<< /Differences [1 /Alpha /fi /.notdef] >>", 2, {0xFB01}},
        {"<< /Differences [1 /Alpha /fi /.notdef] >>", 3, {}},
        // Composed names spell their parts' letters: ligatures, variants, Unicode parts.
        {"<< /Differences [1 /f_f_i /T_h /a.sc /f_f_i.liga /uni0066_0069] >>", 1, {'f', 'f', 'i'}},
        {"<< /Differences [1 /f_f_i /T_h /a.sc /f_f_i.liga /uni0066_0069] >>", 2, {'T', 'h'}},
        {"<< /Differences [1 /f_f_i /T_h /a.sc /f_f_i.liga /uni0066_0069] >>", 3, {'a'}},
        {"<< /Differences [1 /f_f_i /T_h /a.sc /f_f_i.liga /uni0066_0069] >>", 4, {'f', 'f', 'i'}},
        {"<< /Differences [1 /f_f_i /T_h /a.sc /f_f_i.liga /uni0066_0069] >>", 5, {'f', 'i'}},
        // Unknown names elsewhere in the font (numeric-name rules at work) change none of it.
        {"<< /Differences [1 /uni0066_0069 /G65 /xyz] >>", 1, {'f', 'i'}},
        {"<< /Differences [1 /uni0066_0069 /G65 /xyz] >>", 2, {'A'}},
        {"<< /Differences [1 /uni00660069.sc /u1F600 /zero.taboldstyle /f_bogus /_f] >>",
         1,
         {'f', 'i'}},
        {"<< /Differences [1 /uni00660069.sc /u1F600 /zero.taboldstyle /f_bogus /_f] >>",
         2,
         {0x1F600}},
        {"<< /Differences [1 /uni00660069.sc /u1F600 /zero.taboldstyle /f_bogus /_f] >>", 3, {'0'}},
        {"<< /Differences [1 /uni00660069.sc /u1F600 /zero.taboldstyle /f_bogus /_f] >>", 4, {}},
        {"<< /Differences [1 /uni00660069.sc /u1F600 /zero.taboldstyle /f_bogus /_f] >>", 5, {}},
        // ... before the encoding's own letter for the code.
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [221 /f_h] >>", 221, {'f', 'h'}},
        // Names that number glyphs give no letter, neither their number nor the code's.
        {"<< /Differences [1 /g481 /g36 /g65] >>", 1, {}},
        {"<< /Differences [1 /g481 /g36 /g65] >>", 2, {}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [65 /g481 /g36] >>", 65, {}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [65 /glyph12 /index7 /cid123] >>", 65, {}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [65 /glyph12 /index7 /cid123] >>", 66, {}},
        {"<< /Differences [1 /gid5] >>", 1, {}},
        // Names of Unicode values are no glyph numbers: "uniA749" is not "uniA" and 749, and
        // leaves the font's other names their letters, in a font that numbers glyphs too.
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [1 /uniA749 /g481 /uni2713] >>",
         1,
         {0xA749}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [1 /uniA749 /g481 /uni2713] >>", 2, {}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [1 /uniA749 /g481 /uni2713] >>",
         3,
         {0x2713}},
        {"<< /BaseEncoding /WinAnsiEncoding /Differences [1 /uniA749 /g481 /uni2713] >>",
         'A',
         {'A'}},
        // Real glyph names that look alike keep their letters.
        {"<< /Differences [1 /g /gcircumflex /afii10017 /g481] >>", 1, {'g'}},
        {"<< /Differences [1 /g /gcircumflex /afii10017 /g481] >>", 2, {0x11D}},
        {"<< /Differences [1 /g /gcircumflex /afii10017 /g481] >>", 3, {0x410}},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /NotStandard "
                              "/Encoding ") +
                  c.encoding + " >>");
        EXPECT_EQ(f.text(c.code), c.expected) << c.encoding << " code " << (int)c.code;
    }
}

// A font whose names are all Unicode names: none of them marks the font as numbering its
// glyphs, so the letters of Latvian and the symbols stay what they are (not the § ’ Ž of the
// codes 167, 146 and 142 in WinAnsi).
TEST_F(GfxFontTest, UnicodeGlyphNamesGiveTheirLetters) {
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /NotStandard /Encoding << /BaseEncoding "
              "/WinAnsiEncoding /Differences [1 /uniA749 /uniA751 /uniFB00 /uni2606 /uni2640 "
              "/u1F600 /uni00410301 142 /uni0122 146 /uni013B 167 /uni0136] >> >>");
    const std::pair<unsigned char, U> cases[] = {
        {1, {0xA749}},  {2, {0xA751}},  {3, {0xFB00}},     {4, {0x2606}},
        {5, {0x2640}},  {6, {0x1F600}}, {7, {'A', 0x301}}, {142, {0x122}},
        {146, {0x13B}}, {167, {0x136}}, {'z', {'z'}},      {0xE9, {0xE9}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.text(c.first), c.second) << "code " << (int)c.first;
    }
}

// A TrueType font without an encoding whose program maps its codes through the Mac Roman
// character map only shows Mac Roman letters; a named encoding, the nonsymbolic flag or a
// Unicode map in the program keep the usual reading, and a code that the symbol map (3,0)
// draws is a symbol font's.
TEST_F(GfxFontTest, TrueTypeWithMacRomanMapOnly) {
    // Codes 0xD5 (a closing quote in Mac Roman, O tilde in Latin-1), 0xA5 (bullet, yen) and
    // A are drawn; 0xE9 (E circumflex, e acute) is not.
    std::string macRoman = fixtures::be16(0) + fixtures::be16(262) + fixtures::be16(0);
    for (int c = 0; c < 256; ++c) {
        macRoman += static_cast<char>(c == 0xD5 ? 1 : c == 0xA5 ? 2 : c == 'A' ? 3 : 0);
    }
    std::string symbol =
        fixtures::cmapFormat4({{0xF0D5, 0xF0D5, 1 - 0xF0D5, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
    std::string unicode =
        fixtures::cmapFormat4({{0x2019, 0x2019, 1 - 0x2019, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
    auto program = [&](const fixtures::Tables& cmaps) {
        fixtures::Tables tables = fixtures::basicTables();
        std::vector<std::pair<std::pair<int, int>, std::string>> subs;
        for (const auto& c : cmaps) {
            subs.push_back({{c.first == "mac" ? 1 : 3, c.first == "unicode" ? 1 : 0}, c.second});
        }
        tables.push_back({"cmap", fixtures::cmapTable(subs)});
        return fixtures::buildSfnt(std::string("\0\1\0\0", 4), tables);
    };
    struct Case {
        const char* what;
        const char* entries; // further entries of the font dictionary
        int flags;
        fixtures::Tables cmaps;
        U quote, bullet, eAcute;
    };
    const Case cases[] = {
        {"Mac Roman map only", "", 4, {{"mac", macRoman}}, {0x2019}, {0x2022}, {0xE9}},
        {"no flags", "", 0, {{"mac", macRoman}}, {0x2019}, {0x2022}, {0xE9}},
        {"named encoding",
         "/Encoding /WinAnsiEncoding",
         4,
         {{"mac", macRoman}},
         {0xD5},
         {0xA5},
         {0xE9}},
        {"nonsymbolic", "", 32, {{"mac", macRoman}}, {0xD5}, {0xA5}, {0xE9}},
        {"Unicode map too",
         "",
         4,
         {{"mac", macRoman}, {"unicode", unicode}},
         {0xD5},
         {0xA5},
         {0xE9}},
        {"symbol map drawing 0xD5",
         "",
         4,
         {{"mac", macRoman}, {"symbol", symbol}},
         {0xD5},
         {0x2022},
         {0xE9}},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Custom "
                              "/FontDescriptor 11 0 R ") +
                      c.entries + " >>",
                  {{11, "<< /Type /FontDescriptor /Flags " + std::to_string(c.flags) +
                            " /FontFile2 12 0 R >>"},
                   {12, fontdoc::stream("", program(c.cmaps))}});
        EXPECT_EQ(f.text(0xD5), c.quote) << c.what;
        EXPECT_EQ(f.text(0xA5), c.bullet) << c.what;
        EXPECT_EQ(f.text(0xE9), c.eAcute) << c.what;
        EXPECT_EQ(f.text('A'), U{'A'}) << c.what;
    }
}

TEST_F(GfxFontTest, ToUnicodeOverridesGlyphNames) {
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding /WinAnsiEncoding "
              "/ToUnicode 11 0 R >>",
              {{11, fontdoc::stream("", "1 beginbfchar <41> <00660069> endbfchar")}});
    EXPECT_EQ(f.text('A'), (U{0x66, 0x69}));
    EXPECT_EQ(f.text('B'), U{0x42});
}

// A ToUnicode entry of control codes alone hides no letter the glyph's name spells: the
// name's value stays; with nothing from the name, the entry stays too.
TEST_F(GfxFontTest, ToUnicodeControlCodesKeepTheNamedLetter) {
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding "
              "/WinAnsiEncoding /Differences [1 /f_i /g481] >> /ToUnicode 11 0 R >>",
              {{11, fontdoc::stream("", "5 beginbfchar <63> <000D> <64> <0041> <01> <0009> "
                                        "<02> <000D> <41> <0085> endbfchar")}});
    EXPECT_EQ(f.text('c'), U{'c'});
    EXPECT_EQ(f.text('d'), U{'A'});
    EXPECT_EQ(f.text(1), (U{'f', 'i'}));
    EXPECT_EQ(f.text(2), U{0x0D});
    EXPECT_EQ(f.text('A'), U{'A'});
}

TEST_F(GfxFontTest, EmbeddedType1GivesNameAndEncoding) {
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Other /FontDescriptor 11 0 R >>",
              {{11, "<< /Type /FontDescriptor /FontName /ABCDEF+Other /FontFile 12 0 R >>"},
               {12, fontdoc::stream("", type1("RealName", "dup 65 /Alpha put\n"))}});
    Gfx8BitFont* font = simple(f);
    ASSERT_NE(font->getEmbeddedFontName(), nullptr);
    EXPECT_STREQ(font->getEmbeddedFontName()->getCString(), "RealName");
    EXPECT_STREQ(font->getCharName(65), "Alpha");
    EXPECT_EQ(f.text(65), U{0x391});
}

TEST_F(GfxFontTest, EmbeddedTrueTypeWithoutEncoding) {
    OneFont f("<< /Type /Font /Subtype /TrueType /BaseFont /Custom /FontDescriptor 11 0 R >>",
              {{11, "<< /Type /FontDescriptor /Flags 32 /FontFile2 12 0 R >>"},
               {12, fontdoc::stream("", trueType())}});
    Gfx8BitFont* font = simple(f);
    EXPECT_FALSE(font->getHasEncoding());
    EXPECT_EQ(font->getPredefinedCharSet(), 0);
    EXPECT_STREQ(font->getCharName(0x80), "Euro");
    EXPECT_FALSE(font->isUnicodeCompatible());
}

TEST_F(GfxFontTest, EmbeddedFileThatIsNoStream) {
    Errors r;
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 11 0 R >>",
              {{11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"}, {12, "<< /A 1 >>"}});
    Ref emb;
    EXPECT_FALSE(f.font->getEmbeddedFontID(&emb));
    EXPECT_EQ(r.countExact("Embedded font file is not a stream"), 1);
}

TEST_F(GfxFontTest, FontDescriptor) {
    struct Case {
        const char* entries;
        double ascent, descent;
        int flags;
    };
    const Case cases[] = {
        {"/Ascent 0 /Descent 0", 0.95, -0.35, 0x2},
        {"/Ascent 3000", 0.95, -0.35, 0x2},
        {"/Ascent -800 /Descent 200", 0.8, -0.2, 0x2},
        {"/Flags 4.0", 0.95, -0.35, 0x2},
        {"/Flags 262212", 0.95, -0.35, 0x40044},
        // A weight of 600 or more is bold, whatever the flags.
        {"/Flags 32 /FontWeight 600", 0.95, -0.35, 0x40020},
        {"/Flags 32 /FontWeight 500", 0.95, -0.35, 0x20},
    };
    for (const Case& c : cases) {
        OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor 11 0 R >>",
                  {{11, std::string("<< /Type /FontDescriptor ") + c.entries + " >>"}});
        EXPECT_DOUBLE_EQ(f.font->getAscent(), c.ascent) << c.entries;
        EXPECT_DOUBLE_EQ(f.font->getDescent(), c.descent) << c.entries;
        EXPECT_EQ(f.font->getFlags(), c.flags) << c.entries;
    }
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /Custom /FontDescriptor 11 0 R >>",
              {{11, "<< /Type /FontDescriptor /Flags 262212 >>"}});
    EXPECT_TRUE(f.font->isBold());
    EXPECT_TRUE(f.font->isItalic());
    EXPECT_TRUE(f.font->isSymbolic());
    f.font->setFontBold(0);
    f.font->setFontAllCap(1);
    EXPECT_EQ(f.font->getFlags(), 0x444);
}

TEST_F(GfxFontTest, Widths) {
    struct Case {
        const char* entries;
        bool fixed;
        int code;
        double width;
    };
    const Case cases[] = {
        {"/FirstChar 32 /LastChar 34 /Widths [500 500 500]", true, 33, 0.5},
        {"/FirstChar 32 /LastChar 34 /Widths [500 500 600]", false, 34, 0.6},
        {"/FirstChar 34 /LastChar 32 /Widths [500 500 600]", true, 34, 0.0},
        // A short array shortens the range; a code past its end is not left without an advance
        // (a glyph of width 0 reads as a mark): the stand-in's (Times) for its glyph, scaled as
        // the font's own widths compare with the stand-in's (0.5 / 0.667 is their median).
        {"/FirstChar 65 /LastChar 90 /Widths [400 400]", true, 65, 0.4},
        {"/FirstChar 65 /LastChar 70 /Widths [500 500]", true, 'C', 0.5},
        // A token that is no number is damage (a changed byte in compressed data). The entries
        // before it stay; those after it count back from LastChar when the length allows; the
        // number glued to the bad token ("5o0" is 5 and o0) and the rest are estimated.
        {"/FirstChar 65 /LastChar 67 /Widths [400 0 04H 500]", false, 65, 0.4},
        {"/FirstChar 65 /LastChar 67 /Widths [400 0 04H 500]", false, 'C', 0.667 * (0.4 / 0.722)},
        {"/FirstChar 65 /LastChar 90 /Widths [400 /x]", true, 65, 0.4},
        {"/FirstChar 65 /LastChar 68 /Widths [400 5o0 600 700]", false, 'C', 0.6},
        {"/FirstChar 65 /LastChar 68 /Widths [400 5o0 600 700]", false, 'B', 0.6},
        // A FirstChar that is no code: the array ends at LastChar.
        {"/FirstChar /x /LastChar 67 /Widths [500 600 700]", false, 'A', 0.5},
        {"/FirstChar 300 /LastChar 1 /Widths [700]", true, 1, 0.7},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Custom ") + c.entries +
                  " >>");
        EXPECT_EQ(f.font->isFixedWidth() != 0, c.fixed) << c.entries;
        EXPECT_NEAR(simple(f)->getWidth((unsigned char)c.code), c.width, 1e-9) << c.entries;
    }
    // No widths and no standard name: the substitute chosen by the flags.
    OneFont courier("<< /Type /Font /Subtype /TrueType /BaseFont /Mono /FontDescriptor 11 0 R >>",
                    {{11, "<< /Type /FontDescriptor /Flags 1 >>"}});
    EXPECT_DOUBLE_EQ(simple(courier)->getWidth('x'), 0.6);
    OneFont times("<< /Type /Font /Subtype /TrueType /BaseFont /Serif >>");
    EXPECT_DOUBLE_EQ(simple(times)->getWidth(32), 0.25);
}

// A font whose Widths are all 0 places no glyph by its advance; its glyphs are drawn as wide as
// the metrics standing in for it say (the base-14 font named, else the family of its flags).
TEST_F(GfxFontTest, ZeroWidths) {
    struct Case {
        const char* entries;
        bool zero;
        int code;
        double drawn;
    };
    const Case cases[] = {
        {"/BaseFont /Helvetica /FirstChar 65 /LastChar 70 /Widths [0 0 0 0 0 0]", true, 'A', 0.667},
        {"/BaseFont /Times-Roman /FirstChar 97 /LastChar 97 /Widths [0]", true, 'a', 0.444},
        // No standard name: the flags choose Times.
        {"/BaseFont /Custom /FirstChar 65 /LastChar 70 /Widths [0 0 0 0 0 0] "
         "/FontDescriptor 11 0 R",
         true, 'B', 0.667},
        {"/BaseFont /Helvetica /FirstChar 65 /LastChar 70 /Widths [0 0 0 0 0 500]", false, 'A', 0},
        {"/BaseFont /Helvetica /FirstChar 65 /LastChar 70 /Widths []", false, 'A', 0},
        {"/BaseFont /Helvetica", false, 'A', 0},
        // Codes beyond the array have a width of their own.
        {"/BaseFont /Custom /FirstChar 65 /LastChar 70 /Widths [0 0 0 0 0 0] "
         "/FontDescriptor 12 0 R",
         false, 'A', 0},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding ") +
                      c.entries + " >>",
                  {{11, "<< /Type /FontDescriptor /Flags 34 >>"},
                   {12, "<< /Type /FontDescriptor /Flags 32 /MissingWidth 500 >>"}});
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        EXPECT_EQ(f.font->hasZeroWidths(), c.zero) << c.entries;
        EXPECT_NEAR(f.font->getDrawnWidth((CharCode)c.code), c.drawn, 1e-9) << c.entries;
        if (c.zero) {
            EXPECT_EQ(simple(f)->getWidth((unsigned char)c.code), 0) << c.entries;
        }
    }
}

TEST_F(GfxFontTest, Type3Font) {
    OneFont f("<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] "
              "/FontBBox [0 0 100 100] /FirstChar 0 /LastChar 0 /Widths [50] "
              "/Encoding << /Differences [0 /square] >> /CharProcs << /square 11 0 R >> >>",
              {{11, fontdoc::stream("", "0 0 100 100 re f")}});
    Gfx8BitFont* font = simple(f);
    EXPECT_EQ(font->getType(), fontType3);
    EXPECT_DOUBLE_EQ(font->getWidth(0), 0.5);
    EXPECT_DOUBLE_EQ(font->getFontBBox()[2], 100);
    Object proc;
    EXPECT_TRUE(font->getCharProc(0, &proc)->isStream());
    proc.free();
    EXPECT_TRUE(font->getCharProc(1, &proc)->isNull());
    proc.free();
}

// A Type 3 font's em in text units: what its FontBBox spans through its FontMatrix once that
// is more than a few units (a glyph space of pixels set at a fraction of a point), else the
// font size itself, as for every other font.
TEST_F(GfxFontTest, TextSpaceEm) {
    struct Case {
        const char* dict;
        double em;
    };
    const Case cases[] = {
        {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 -10 40 46]", 56},
        {"/Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 46 40 -10]", 56},
        {"/Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [-1021 -463 1793 1232]", 1},
        {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 0 0]", 1},
        {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 3 4]", 1},
        {"/Subtype /Type1 /BaseFont /Helvetica /FontMatrix [1 0 0 1 0 0]", 1},
        // A box that tells nothing: twice the median advance, once that is many units wide.
        {"/Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 0 1 -1] /FirstChar 65 "
         "/LastChar 69 /Widths [117 77 86 0 0]",
         172},
        {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 0 0] /FirstChar 65 "
         "/LastChar 67 /Widths [60 -50 70]",
         120},
        {"/Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 0 0] /FirstChar 65 "
         "/LastChar 67 /Widths [600 500 700]",
         1},
        {"/Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FontBBox [0 0 1 1] /FirstChar 65 "
         "/LastChar 67 /Widths [3 2 4]",
         1},
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font ") + c.dict + " /CharProcs << >> >>");
        ASSERT_TRUE(f.font && f.font->isOk()) << c.dict;
        EXPECT_DOUBLE_EQ(f.font->getTextSpaceEm(), c.em) << c.dict;
    }
}

TEST_F(GfxFontTest, BlankSpaceWidth) {
    struct Case {
        const char* entries;
        double expected;
    };
    const Case cases[] = {
        {"/FirstChar 32 /LastChar 32 /Widths [250]", 0.25},
        {"/FirstChar 32 /LastChar 33 /Widths [1200 500]", 0.5},
        {"/FirstChar 32 /LastChar 32 /Widths [1200]", 1.0}, // a one-entry array is fixed-width
    };
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /Custom ") + c.entries +
                  " >>");
        EXPECT_DOUBLE_EQ(f.font->getBlankSpaceWidth(), c.expected) << c.entries;
    }
    // A width that code 32 shares with the codes no glyph name or Unicode value stands for is
    // a filler: the narrowest glyph the font draws stands in for the space. Codes 0 to 31
    // have no name in the standard encoding; the letters a, b and c come from Differences.
    auto widths = [](int unused) {
        std::string w = "/FirstChar 0 /LastChar 99 /Widths [";
        for (int c = 0; c < 97; ++c)
            w += std::to_string(c < 32 ? unused : 500) + " ";
        return w + "300 260 600] /Encoding << /Differences [97 /a /b /c] >>";
    };
    const Case fillers[] = {{"filler", 0.26}, {"no filler", 0.5}};
    for (const Case& c : fillers) {
        OneFont font(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Custom ") +
                     widths(c.expected == 0.5 ? 0 : 500) + " >>");
        EXPECT_DOUBLE_EQ(font.font->getBlankSpaceWidth(), c.expected) << c.entries;
    }
    OneFont f("<< /Type /Font /Subtype /TrueType /BaseFont /Custom /FirstChar 32 /LastChar 32 "
              "/Widths [250] >>");
    EXPECT_DOUBLE_EQ(f.font->getBlankSpaceWidth(0.2), 0.2);
    EXPECT_DOUBLE_EQ(f.font->getBlankSpaceWidth(0.3), 0.2);
    EXPECT_DOUBLE_EQ(f.font->getBlankSpaceWidth(0), 0.2);
}

TEST_F(GfxFontTest, UnicodeCompatibility) {
    struct Case {
        const char* encoding;
        bool compatible;
    };
    const Case cases[] = {{"/Encoding /WinAnsiEncoding", true},
                          {"/Encoding /MacRomanEncoding", true},
                          {"/Encoding /Symbol", false},
                          {"", false}};
    for (const Case& c : cases) {
        OneFont f(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Custom ") + c.encoding +
                  " >>");
        EXPECT_EQ(f.font->isUnicodeCompatible(), c.compatible) << c.encoding;
        EXPECT_FALSE(f.font->isHaveChar_FullWidth());
    }
}

} // namespace

namespace {

TEST(GfxFontLimitsTest, OversizedEmbeddedProgramIsNotRead) {
    fontdoc::ConfigScope config;
    // A run-length stream that decodes to just over the cap: a header, then runs of 128 zeros.
    std::string header = "%!PS-AdobeFont-1.0: Huge\n/FontName /Huge def\n";
    std::string packed = std::string(1, (char)(header.size() - 1)) + header;
    for (long n = (long)header.size(); n <= GfxFont::maxEmbeddedFontFileSize; n += 128) {
        packed += std::string("\x81\x00", 2);
    }
    packed += "\x80";
    Errors r;
    OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /Huge /FontDescriptor 11 0 R >>",
              {{11, "<< /Type /FontDescriptor /FontFile 12 0 R >>"},
               {12, fontdoc::stream("/Filter /RunLengthDecode", packed)}});
    ASSERT_TRUE(f.font && f.font->isOk());
    EXPECT_EQ(r.countExact("Embedded font file is too large"), 1);
    EXPECT_EQ(f.font->getEmbeddedFontName(), nullptr);
}

TEST(GfxFontRemapTest, UnicodeToUnicodeOfSimpleFont) {
    std::string utu = fontdoc::writeTempFile("0041 0391\n0042 0062 0063\n");
    {
        fontdoc::ConfigScope config("unicodeToUnicode Greekish " + fontdoc::cfgPath(utu) + "\n");
        OneFont f("<< /Type /Font /Subtype /Type1 /BaseFont /GreekishBold "
                  "/Encoding /WinAnsiEncoding >>");
        EXPECT_EQ(f.text('A'), U{0x391});
        EXPECT_EQ(f.text('B'), (U{0x62, 0x63}));
        // Codes the configured map does not cover lose their value.
        EXPECT_TRUE(f.text('C').empty());
        OneFont other("<< /Type /Font /Subtype /Type1 /BaseFont /Other "
                      "/Encoding /WinAnsiEncoding >>");
        EXPECT_EQ(other.text('A'), U{0x41});
    }
    unlink(utu.c_str());
}

} // namespace
