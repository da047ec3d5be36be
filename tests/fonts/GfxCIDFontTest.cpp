/*
 * Builds tiny PDF documents around a Type 0 font and its descendant and checks what the loaded
 * font says about widths, vertical metrics, text, language and scripts. The helpers type0 and
 * descendant write the two dictionaries as objects 10 and 11, OneFont turns them into a loaded
 * font, and next decodes one code into a Glyph. Error texts are counted through an Errors object
 * that has to exist before the font is loaded. The fixtures hold a configuration in place for the
 * length of a test; the second one also needs the Adobe-Japan1 CMap resources and skips its tests
 * without them.
 */
#include "fonts/GfxFont.h"
#include "support/FontDocFixture.h"
#include "support/FontsTestUtil.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using fontdoc::Obj;
using fontdoc::OneFont;
using U = std::vector<Unicode>;

// A Type 0 font (object 10) over a descendant (object 11) with the given entries.
std::string type0(const std::string& encoding, const std::string& fontEntries = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding +
           " /DescendantFonts [11 0 R] " + fontEntries + " >>";
}
// The number 11 must match the reference in /DescendantFonts. Registry Adobe and the ordering
// together name the character collection, for instance Adobe-Japan1, which decides where Unicode
// values come from when there is no /ToUnicode.
Obj descendant(const std::string& entries, const char* ordering = "Identity",
               const char* subtype = "CIDFontType2") {
    return {11, std::string("<< /Type /Font /Subtype /") + subtype +
                    " /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
                    ") /Supplement 0 >> " + entries + " >>"};
}

// One decoded code: used is the number of bytes it took, dx and dy the advance, ox and oy the
// origin offset for vertical writing. Lengths are for a font size of 1, so a width of 500 reads
// 0.5.
struct Glyph {
    CharCode code;
    U text;
    double dx, dy, ox, oy;
    int used;
};

// Decodes only the first code in bytes; to go on, pass the rest of the string from used onwards.
// The copy is there because getNextChar takes a modifiable pointer.
Glyph next(GfxFont* font, const std::string& bytes) {
    Glyph g{};
    Unicode u[8];
    int n = 0;
    std::string copy = bytes;
    g.used = font->getNextChar(&copy[0], (int)copy.size(), &g.code, u, 8, &n, &g.dx, &g.dy, &g.ox,
                               &g.oy);
    g.text.assign(u, u + (n > 0 ? n : 0));
    return g;
}

class GfxCIDFontTest : public ::testing::Test {
protected:
    fontdoc::ConfigScope config;
};

TEST_F(GfxCIDFontTest, HorizontalWidths) {
    // Both forms of W in one array: 1 [500 600] gives CIDs 1 and 2 a width each, 10 20 1000 gives
    // one width to CIDs 10 to 20.
    OneFont f(type0("/Identity-H"), {descendant("/W [1 [500 600] 10 20 1000]")});
    ASSERT_TRUE(f.font && f.font->isOk());
    EXPECT_TRUE(f.font->isCIDFont());
    struct Case {
        const char* bytes;
        double dx;
    };
    // CIDs 10, 15 and 20 are the ends and the inside of the range; 5, 21 and 0 have no entry and
    // get the default. As both widths are 1.0, only the exception table checked below shows the
    // range itself.
    const Case cases[] = {{"\x00\x01", 0.5}, {"\x00\x02", 0.6}, {"\x00\x0a", 1.0},
                          {"\x00\x0f", 1.0}, {"\x00\x14", 1.0}, {"\x00\x05", 1.0},
                          {"\x00\x15", 1.0}, {"\x00\x00", 1.0}};
    for (const Case& c : cases) {
        // The length is given because these codes begin with a NUL byte, where a plain C string
        // would end.
        Glyph g = next(f.font.get(), std::string(c.bytes, 2));
        EXPECT_EQ(g.used, 2);
        EXPECT_DOUBLE_EQ(g.dx, c.dx) << "CID " << g.code;
        EXPECT_EQ(g.dy, 0);
    }
    auto* cid = static_cast<GfxCIDFont*>(f.font.get());
    ASSERT_EQ(cid->getWidths()->nExceps, 3);
    EXPECT_EQ(cid->getWidths()->exceps[2].first, 10u);
    EXPECT_EQ(cid->getWidths()->exceps[2].last, 20u);
}

TEST_F(GfxCIDFontTest, BadWidthArrays) {
    struct Case {
        const char* entries;
        int errors;
        int exceptions;
        double defWidth;
    };
    // After a bad element reading goes on at the next one: in [/x 1 2 3] the name is reported and
    // 1 2 3 still makes a range. A range that lacks its width is reported and adds nothing. A /DW
    // that is not an integer is ignored without a message, so 800.5 leaves the default of 1.0.
    const Case cases[] = {
        {"/W [1 [500 /x 600]]", 1, 2, 1.0}, {"/W [5 10]", 1, 0, 1.0}, {"/W [5 10 /x]", 1, 0, 1.0},
        {"/W [/x 1 2 3]", 1, 1, 1.0},       {"/DW 800.5", 0, 0, 1.0}, {"/DW 800", 0, 0, 0.8},
    };
    for (const Case& c : cases) {
        Errors r;
        OneFont f(type0("/Identity-H"), {descendant(c.entries)});
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        auto* cid = static_cast<GfxCIDFont*>(f.font.get());
        EXPECT_EQ(r.countExact("Bad widths array in Type 0 font"), c.errors) << c.entries;
        EXPECT_EQ(cid->getWidths()->nExceps, c.exceptions) << c.entries;
        EXPECT_DOUBLE_EQ(cid->getWidths()->defWidth, c.defWidth) << c.entries;
    }
    // In [first [w ...]] a bad element does not use up a CID.
    OneFont f(type0("/Identity-H"), {descendant("/W [1 [500 /x 600]]")});
    EXPECT_DOUBLE_EQ(next(f.font.get(), std::string("\x00\x02", 2)).dx, 0.6);
}

// A default width of 0 that no W entry overrides gives no glyph an advance.
TEST_F(GfxCIDFontTest, ZeroWidths) {
    struct Case {
        const char* entries;
        bool zero;
    } cases[] = {{"/DW 0", true},
                 {"/DW 0 /W [1 [0 0] 5 9 0]", true},
                 {"/DW 0 /W [1 [0 500]]", false},
                 {"", false},
                 {"/W [1 3 0]", false}};
    // The default counts even when W gives zeros: with /W [1 3 0] the other CIDs keep 1.0, so the
    // answer is false. With /DW 0 a single nonzero entry, 500 for CID 2, is enough to turn it
    // false.
    for (const Case& c : cases) {
        OneFont f(type0("/Identity-H"), {descendant(c.entries)});
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        EXPECT_EQ(f.font->hasZeroWidths(), c.zero) << c.entries;
        EXPECT_EQ(f.font->getDrawnWidth(3), 0) << c.entries;
    }
}

// W2 follows the W rules with three numbers an entry.
TEST_F(GfxCIDFontTest, BadVerticalWidthArrays) {
    struct Case {
        const char* entries;
        int errors;
        int exceptions;
    };
    // The first array holds three triples. The one starting with /x is dropped whole, with one
    // message, and the other two become entries. An inner list with fewer than three numbers, as
    // in the last case, adds nothing and is not reported.
    const Case cases[] = {
        {"/W2 [1 [-500 250 800 /x 1 2 -600 300 700]]", 1, 2},
        {"/W2 [5 10 -500 /x 800]", 1, 0},
        {"/W2 [/x 1 [-500 250 800]]", 1, 1},
        {"/W2 [1 [-500 250]]", 0, 0},
    };
    for (const Case& c : cases) {
        Errors r;
        OneFont f(type0("/Identity-V"), {descendant(c.entries)});
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        auto* cid = static_cast<GfxCIDFont*>(f.font.get());
        EXPECT_EQ(r.countExact("Bad widths (W2) array in Type 0 font"), c.errors) << c.entries;
        EXPECT_EQ(cid->getWidths()->nExcepsV, c.exceptions) << c.entries;
    }
    // The bad triple does not use up a CID: CID 2 takes the third one.
    OneFont f(type0("/Identity-V"), {descendant("/W2 [1 [-500 250 800 /x 1 2 -600 300 700]]")});
    EXPECT_DOUBLE_EQ(next(f.font.get(), std::string("\x00\x02", 2)).dy, -0.6);
}

TEST_F(GfxCIDFontTest, VerticalMetrics) {
    {
        // DW2 holds the origin height and then the advance: 880 gives oy 0.88 and -1000 gives dy
        // -1.0; the third number changes nothing. Without a W2 entry the origin's x is half the
        // horizontal width, here 800 / 2 = 400.
        OneFont f(type0("/Identity-V"), {descendant("/DW 800 /DW2 [880 -1000 0]")});
        ASSERT_TRUE(f.font && f.font->isOk());
        EXPECT_EQ(f.font->getWMode(), 1);
        Glyph g = next(f.font.get(), std::string("\x00\x07", 2));
        EXPECT_EQ(g.dx, 0);
        EXPECT_DOUBLE_EQ(g.dy, -1.0);
        EXPECT_DOUBLE_EQ(g.ox, 0.4);
        EXPECT_DOUBLE_EQ(g.oy, 0.88);
    }
    {
        // Range form: first CID, last CID, advance, origin x, origin y, so CID 8 gets -0.5, 0.25
        // and 0.8. CID 20 comes from the list form with the same order, and CID 1 has no entry and
        // falls back on DW2.
        OneFont f(type0("/Identity-V"),
                  {descendant("/DW2 [900 -900] /W2 [7 8 -500 250 800 20 [-600 300 700]]")});
        Glyph g = next(f.font.get(), std::string("\x00\x08", 2));
        EXPECT_DOUBLE_EQ(g.dy, -0.5);
        EXPECT_DOUBLE_EQ(g.ox, 0.25);
        EXPECT_DOUBLE_EQ(g.oy, 0.8);
        g = next(f.font.get(), std::string("\x00\x14", 2));
        EXPECT_DOUBLE_EQ(g.dy, -0.6);
        g = next(f.font.get(), std::string("\x00\x01", 2));
        EXPECT_DOUBLE_EQ(g.dy, -0.9);
        EXPECT_DOUBLE_EQ(g.oy, 0.9);
    }
}

TEST_F(GfxCIDFontTest, UnicodeSources) {
    // A ToUnicode map is keyed by character code.
    OneFont withMap(type0("/Identity-H", "/ToUnicode 12 0 R"),
                    {descendant(""),
                     {12, fontdoc::stream("", "1 beginbfchar <0041> <263A> "
                                              "endbfchar")}});
    EXPECT_EQ(next(withMap.font.get(), std::string("\x00\x41", 2)).text, U{0x263A});
    EXPECT_TRUE(static_cast<GfxCIDFont*>(withMap.font.get())->getHasToUnicode());
    // Without one, Adobe-Identity gives each CID as its own value.
    OneFont identity(type0("/Identity-H"), {descendant("")});
    Glyph g = next(identity.font.get(), std::string("\x4e\x00", 2));
    EXPECT_EQ(g.code, 0x4E00u);
    EXPECT_EQ(g.text, U{0x4E00});
    EXPECT_EQ(identity.font->getFontLanguage(), 25u); // nothing to count in the identity map
    EXPECT_TRUE(identity.font->isUnicodeCompatible());
    // An unknown collection is reported; the font still decodes.
    Errors r;
    OneFont unknown(type0("/Identity-H"), {descendant("", "Nowhere")});
    ASSERT_TRUE(unknown.font && unknown.font->isOk());
    EXPECT_EQ(r.countExact("Unknown character collection 'Adobe-Nowhere'"), 1);
    EXPECT_TRUE(next(unknown.font.get(), std::string("\x00\x41", 2)).text.empty());
}

TEST_F(GfxCIDFontTest, BrokenFontsAreDropped) {
    struct Case {
        std::string fontDict;
        std::vector<Obj> more;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"<< /Type /Font /Subtype /Type0 /BaseFont /T /DescendantFonts [11 0 R] >>",
         {descendant("")},
         "Missing Encoding entry in Type 0 font"},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H "
         "/DescendantFonts [11 0 R] >>",
         {{11, "<< /Type /Font /Subtype /CIDFontType2 >>"}},
         "Missing CIDSystemInfo dictionary in Type 0 descendant font"},
        {"<< /Type /Font /Subtype /Type0 /BaseFont /T /Encoding /Identity-H "
         "/DescendantFonts [11 0 R] >>",
         {{11, "<< /Type /Font /Subtype /CIDFontType2 /CIDSystemInfo << /Registry /Adobe >> >>"}},
         "Invalid CIDSystemInfo dictionary in Type 0 descendant font"},
    };
    for (const Case& c : cases) {
        Errors r;
        std::vector<Obj> objs = c.more;
        // Object 10 is the broken font and is reached as F1; F2 is a direct dictionary beside it,
        // which must still load when F1 is dropped.
        objs.push_back({10, c.fontDict});
        fontdoc::Doc doc(fontdoc::buildPdf(objs, "<< /F1 10 0 R /F2 << /Type /Font /Subtype "
                                                 "/Type1 /BaseFont /Helvetica >> >>"));
        Object page, res, fonts;
        doc.xref()->fetch(3, 0, &page);
        page.getDict()->lookup("Resources", &res);
        res.getDict()->lookup("Font", &fonts);
        Ref fontsRef{12, 0};
        GfxFontDict dict(doc.xref(), &fontsRef, fonts.getDict());
        char f1[] = "F1", f2[] = "F2";
        EXPECT_EQ(dict.lookup(f1), nullptr) << c.message;
        EXPECT_EQ(r.countExact(c.message), 1) << c.message;
        ASSERT_NE(dict.lookup(f2), nullptr);
        EXPECT_EQ(dict.lookup(f2)->getID()->num, 1);
        // This is 100000 plus the 12 of the reference. The number 1 is F2's place in the
        // dictionary, counted although F1 before it was dropped.
        EXPECT_EQ(dict.lookup(f2)->getID()->gen, 100012);
        fonts.free();
        res.free();
        page.free();
    }
}

TEST_F(GfxCIDFontTest, FontDictInventsIdsForDirectFonts) {
    fontdoc::Doc doc(fontdoc::buildPdf({}, "<< >>"));
    const char* direct = "<< /A << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                         "/B << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /C 5 >>";
    Object obj;
    GString text(direct);
    // Parse the dictionary text through a one-object document.
    fontdoc::Doc holder(fontdoc::buildPdf({{10, direct}}));
    holder.xref()->fetch(10, 0, &obj);
    ASSERT_TRUE(obj.isDict());
    for (bool withRef : {true, false}) {
        Errors r;
        Ref dictRef{12, 0};
        GfxFontDict dict(holder.xref(), withRef ? &dictRef : nullptr, obj.getDict());
        ASSERT_EQ(dict.getNumFonts(), 3);
        // The generation carries the number of the dictionary's own reference; without a reference
        // the fixed 999999 is used. The index serves as the object number in both cases.
        int gen = withRef ? 100012 : 999999;
        EXPECT_EQ(dict.getFont(0)->getID()->num, 0);
        EXPECT_EQ(dict.getFont(0)->getID()->gen, gen);
        EXPECT_EQ(dict.getFont(1)->getID()->num, 1);
        EXPECT_EQ(dict.getFont(1)->getID()->gen, gen);
        EXPECT_EQ(dict.getFont(2), nullptr);
        EXPECT_EQ(r.countExact("font resource is not a dictionary"), 1);
        char b[] = "B", z[] = "Z";
        EXPECT_EQ(dict.lookup(b), dict.getFont(1));
        EXPECT_EQ(dict.lookup(z), nullptr);
    }
    obj.free();
}

// Tags alike in length, in their last byte or as prefixes of one another must still be told
// apart: the lookup compares lengths and last bytes before the rest.
TEST_F(GfxCIDFontTest, FontDictLookupMatchesWholeTags) {
    const char* fonts = "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                        "/F10 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> "
                        "/G1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
                        "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> >>";
    fontdoc::Doc holder(fontdoc::buildPdf({{10, fonts}}));
    Object obj;
    holder.xref()->fetch(10, 0, &obj);
    ASSERT_TRUE(obj.isDict());
    GfxFontDict dict(holder.xref(), nullptr, obj.getDict());
    ASSERT_EQ(dict.getNumFonts(), 4);
    // E1 has the length and last byte of F1 and G1, and F20 those of F10; only the leading bytes
    // tell them apart. F is a prefix of three tags, and the empty tag has no last byte to compare.
    const struct {
        const char* tag;
        int index; // -1: none
    } cases[] = {{"F1", 0}, {"F10", 1}, {"G1", 2}, {"F2", 3}, {"F", -1}, {"F11", -1},
                 {"E1", -1}, {"1", -1},  {"F20", -1}, {"", -1}};
    for (const auto& c : cases) {
        std::string tag = c.tag;
        GfxFont* want = c.index < 0 ? nullptr : dict.getFont(c.index);
        if (c.index >= 0) {
            // Stops a null font from matching a null result of lookup and passing as found.
            ASSERT_NE(want, nullptr) << c.tag;
        }
        EXPECT_EQ(dict.lookup(&tag[0]), want) << c.tag;
    }
    EXPECT_EQ(dict.lookup(nullptr), nullptr);
    obj.free();
}

TEST_F(GfxCIDFontTest, FontLanguage) {
    struct Case {
        const char* what;
        std::vector<std::vector<Unicode>> values; // one mapping per code
        unsigned expected;
    };
    auto repeat = [](Unicode first, int n) {
        std::vector<std::vector<Unicode>> v;
        for (int i = 0; i < n; ++i) {
            v.push_back({first + (Unicode)i});
        }
        return v;
    };
    auto join = [](std::vector<std::vector<Unicode>> a,
                   const std::vector<std::vector<Unicode>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Of 40 mapped characters, 30 ideographs give 14 and 30 kana give 17. The pair D840 DC00 is
    // 0x10000 + 0x40 * 0x400 = 0x20000 and gives the ideographs' value. A lone surrogate or a byte
    // order mark by itself comes out as 1, like plain ASCII.
    const std::vector<Case> cases = {
        {"ASCII only", repeat(0x41, 20), 1},
        {"10 kana, 30 ideographs", join(repeat(0x3042, 10), repeat(0x4E00, 30)), 14},
        {"30 kana, 10 ideographs", join(repeat(0x3042, 30), repeat(0x4E00, 10)), 17},
        {"CJK punctuation ties, kana first", repeat(0x3001, 5), 17},
        {"German umlauts", {{0xE4}, {0xF6}, {0xFC}}, 2},
        {"e acute", {{0xE9}}, 3},
        {"Hangul", repeat(0xAC00, 5), 16},
        {"Cyrillic", repeat(0x410, 5), 19},
        {"Greek", repeat(0x3B1, 5), 18},
        {"Arabic", repeat(0x627, 5), 20},
        {"surrogate pair of U+20000", {{0xD840, 0xDC00}}, 14},
        {"lone high surrogate", {{0xD840}}, 1},
        {"byte order mark then kana", {{0xFEFF, 0x3042}}, 17},
        {"byte order mark alone", {{0xFEFF}}, 1},
    };
    for (const Case& c : cases) {
        // Code i + 1 maps to entry i, and the values of one entry are written in one run of hex
        // digits, so the pair comes out as <D840DC00>.
        std::string cmap = std::to_string(c.values.size()) + " beginbfchar\n";
        char buf[64];
        for (size_t i = 0; i < c.values.size(); ++i) {
            snprintf(buf, sizeof(buf), "<%04zx> <", i + 1);
            cmap += buf;
            for (Unicode u : c.values[i]) {
                snprintf(buf, sizeof(buf), "%04X", u);
                cmap += buf;
            }
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
        OneFont f(type0("/Identity-H", "/ToUnicode 12 0 R"),
                  {descendant(""), {12, fontdoc::stream("", cmap)}});
        ASSERT_TRUE(f.font && f.font->isOk()) << c.what;
        EXPECT_EQ(f.font->getFontLanguage(), c.expected) << c.what;
    }
}

TEST_F(GfxCIDFontTest, ScriptCoverage) {
    OneFont identity(type0("/Identity-H"), {descendant("")});
    EXPECT_TRUE(identity.font->isHaveChar_FullWidth());
    // Identity with a map of 256 entries or fewer answers nothing.
    EXPECT_FALSE(identity.font->isHaveChar_Japanese(false));

    // Codes 0x0100 to 0x0110 go to U+3042 to U+3052. Starting at 0x0100 takes the map past 256
    // entries; a shorter one would answer nothing.
    std::string cmap = "1 beginbfrange <0100> <0110> <3042> endbfrange";
    OneFont kana(type0("/Identity-H", "/ToUnicode 12 0 R"),
                 {descendant(""), {12, fontdoc::stream("", cmap)}});
    EXPECT_TRUE(kana.font->isHaveChar_Japanese(true));
    EXPECT_FALSE(kana.font->isHaveChar_Korean(false));
    // Kana lie in the Simplified Chinese exclusions only.
    EXPECT_FALSE(kana.font->isHaveChar_ChineseSimplified(false));

    std::string han = "1 beginbfrange <0100> <0110> <4E00> endbfrange";
    OneFont ideographs(type0("/Identity-H", "/ToUnicode 12 0 R"),
                       {descendant(""), {12, fontdoc::stream("", han)}});
    EXPECT_TRUE(ideographs.font->isHaveChar_ChineseSimplified(false));
    // The argument asks for more than ideographs: with true, U+4E00 to U+4E10 alone are not
    // enough.
    EXPECT_FALSE(ideographs.font->isHaveChar_ChineseSimplified(true));

    OneFont korea(type0("/Identity-H"), {descendant("", "Korea1")});
    EXPECT_TRUE(korea.font->isHaveChar_Korean(false));
    EXPECT_FALSE(korea.font->isHaveChar_Japanese(false));
}

class PredefinedCMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string japan1 = std::string(JX_DATA_DIR) + "/cmap-resources/Adobe-Japan1-7/CMap";
        cidFile = fontdoc::makeCidToUnicodeFile(japan1 + "/UniJIS-UTF32-H");
        if (cidFile.empty()) {
            GTEST_SKIP() << "Adobe-Japan1 CMaps not found";
        }
        // Sends U+3042 to U+30A2, hiragana to katakana. The configuration ties it to the word
        // Katakana, which the font name KatakanaFont contains and PlainFont does not.
        utuFile = fontdoc::writeTempFile("3042 30A2\n");
        config = std::make_unique<fontdoc::ConfigScope>(
            "cMapDir Adobe-Japan1 " + fontdoc::cfgPath(japan1) + "\ncidToUnicode Adobe-Japan1 " +
            fontdoc::cfgPath(cidFile) + "\nunicodeToUnicode Katakana " + fontdoc::cfgPath(utuFile) +
            "\n");
    }
    void TearDown() override {
        // GoogleTest calls this after a skipped SetUp too; then config is null and the paths are
        // empty, so reset does nothing and unlink only fails.
        config.reset();
        unlink(cidFile.c_str());
        unlink(utuFile.c_str());
    }
    std::string cidFile, utuFile;
    std::unique_ptr<fontdoc::ConfigScope> config;
};

std::string japaneseFont(const char* baseFont, const char* encoding) {
    return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /") + baseFont + " /Encoding /" +
           encoding + " /DescendantFonts [11 0 R] >>";
}

TEST_F(PredefinedCMapTest, ShiftJISText) {
    OneFont f(japaneseFont("MS-Gothic", "90ms-RKSJ-H"), {descendant("", "Japan1")});
    ASSERT_TRUE(f.font && f.font->isOk());
    // The literal is split because a hex escape takes every hex digit after it, so an A right
    // after \xa2 would join the escape. The codes are two bytes for each kana and one for A.
    const std::string text = "\x82\xa0\x82\xa2"
                             "A";
    Glyph g = next(f.font.get(), text);
    EXPECT_EQ(g.used, 2);
    EXPECT_EQ(g.text, U{0x3042});
    g = next(f.font.get(), text.substr(2));
    EXPECT_EQ(g.text, U{0x3044});
    g = next(f.font.get(), text.substr(4));
    EXPECT_EQ(g.used, 1);
    EXPECT_TRUE(f.font->isHaveChar_Japanese(false));
}

TEST_F(PredefinedCMapTest, UnicodeRemapStaysWithItsFont) {
    // The remapped font works on its own copy: a second font of the collection, and the
    // configuration's cached map, still give hiragana.
    OneFont remapped(japaneseFont("KatakanaFont", "90ms-RKSJ-H"), {descendant("", "Japan1")});
    // Loaded after the remapped font and while that one is alive, so a change to a shared map
    // would show here.
    OneFont plain(japaneseFont("PlainFont", "90ms-RKSJ-H"), {descendant("", "Japan1")});
    EXPECT_EQ(next(remapped.font.get(), "\x82\xa0").text, U{0x30A2});
    EXPECT_EQ(next(plain.font.get(), "\x82\xa0").text, U{0x3042});
    GString coll("Adobe-Japan1");
    CharCodeToUnicode* cached = globalParams->getCIDToUnicode(&coll);
    ASSERT_NE(cached, nullptr);
    Unicode u[8];
    ASSERT_EQ(cached->mapToUnicode(next(plain.font.get(), "\x82\xa0").code, u, 8), 1);
    EXPECT_EQ(u[0], 0x3042u);
    cached->decRefCnt();
}

TEST_F(PredefinedCMapTest, ThreadsShareTheCaches) {
    std::string pdf = fontdoc::OneFont::build(japaneseFont("MS-Gothic", "90ms-RKSJ-H"),
                                              {descendant("", "Japan1")});
    // One counter for each thread, written by that thread alone, so no lock is needed; the main
    // thread reads them after join.
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Each pass opens its own document from the shared string, so what the threads
                // have in common is the configuration and its caches.
                fontdoc::Doc doc(pdf);
                std::unique_ptr<GfxFont> font = doc.font(10);
                if (!font || !font->isOk() || next(font.get(), "\x82\xa4").text != U{0x3046}) {
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

} // namespace
