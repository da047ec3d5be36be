#include "fonts/internal/WideCodePage.h"

#include "fonts/GfxFont.h"
#include "support/FontDocFixture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using U = std::vector<Unicode>;

// A font's names and declared charsets, and the code page each tells (null: none).
TEST(WideCodePageTest, NamesAndCharsetsTellTheCodePage) {
    struct Case {
        const char* name;
        const char* cMap; // the code page's CMap, or null
    };
    const Case names[] = {
        {"SimSun", "GBK-EUC-H"},
        {"ABCDEF+SimHei,Bold", "GBK-EUC-H"},
        {"KaiTi_GB2312", "GBK-EUC-H"},
        {"FangSong-GB2312", "GBK-EUC-H"},
        {"STSong-Light", "GBK-EUC-H"},
        {"\xba\xda\xcc\xe5", "GBK-EUC-H"},         // 黑体 in GBK
        {"\xb7\xc2\xcb\xce_GB2312", "GBK-EUC-H"},  // 仿宋_GB2312
        {"\xbf\xac_GB2312", "GBK-EUC-H"},          // 楷_GB2312: a family not listed
        {"\xe6\xa5\xb7-GBK", "GBK-EUC-H"},         // 楷-GBK in UTF-8
        {"\xe5\xae\x8b\xe4\xbd\x93", "GBK-EUC-H"}, // 宋体 in UTF-8
        {"MingLiU", "ETen-B5-H"},
        {"\xb7\x73\xb2\xd3\xa9\xfa\xc5\xe9", "ETen-B5-H"}, // 新細明體 in Big5
        {"MS-Mincho", "90ms-RKSJ-H"},
        {"MS Gothic", "90ms-RKSJ-H"},
        {"\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", "90ms-RKSJ-H"}, // ＭＳ 明朝 in Shift-JIS
        {"Batang", "KSCms-UHC-H"},
        {"\xb1\xbc\xb8\xb2", "KSCms-UHC-H"}, // 굴림 in UHC
        {"Helvetica", nullptr},
        {"Century Gothic", nullptr},
        {"TimesNewRoman,Bold", nullptr},
        {"Caf\xe9", nullptr},      // Latin-1
        {"\xe5\xa4\xa7", nullptr}, // 大 in UTF-8: no family
    };
    for (const Case& c : names) {
        const widecodes::CodePage* page =
            widecodes::codePageOfFontName(c.name, (int)strlen(c.name));
        EXPECT_STREQ(page ? page->cMapName : nullptr, c.cMap) << c.name;
    }
    const Case charSets[] = {
        {"GB2312", "GBK-EUC-H"},      {"gb2312_charset", "GBK-EUC-H"}, {"Big5", "ETen-B5-H"},
        {"Shift-JIS", "90ms-RKSJ-H"}, {"Hangul", "KSCms-UHC-H"},       {"/G/B/K", nullptr},
        {"Latin1", nullptr},
    };
    for (const Case& c : charSets) {
        const widecodes::CodePage* page = widecodes::codePageOfCharSet(c.name, (int)strlen(c.name));
        EXPECT_STREQ(page ? page->cMapName : nullptr, c.cMap) << c.name;
    }
    EXPECT_STREQ(widecodes::collectionOfEncodingCMap("GBK-EUC-H"), "Adobe-GB1");
    EXPECT_STREQ(widecodes::collectionOfEncodingCMap("B5pc-H"), "Adobe-CNS1");
    EXPECT_STREQ(widecodes::collectionOfEncodingCMap("90ms-RKSJ-H"), "Adobe-Japan1");
    EXPECT_STREQ(widecodes::collectionOfEncodingCMap("KSCms-UHC-H"), "Adobe-Korea1");
    EXPECT_EQ(widecodes::collectionOfEncodingCMap("Identity-H"), nullptr);
    EXPECT_EQ(widecodes::collectionOfEncodingCMap("CustomEncoding"), nullptr);
}

class WideFontTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!config.available()) {
            GTEST_SKIP() << "bundled CMaps not built (target jx_cmap_resources)";
        }
    }

    struct Glyph {
        U text;
        int bytes;
        double dx;
    };
    // The characters of a string in the font of the given dictionary entries.
    static std::vector<Glyph> read(fontdoc::OneFont& f, const std::string& s) {
        std::vector<Glyph> out;
        std::vector<char> bytes(s.begin(), s.end());
        for (size_t at = 0; at < bytes.size();) {
            CharCode code;
            Unicode u[8];
            int n = 0;
            double dx = 0, dy, ox, oy;
            int used = f.font->getNextChar(bytes.data() + at, (int)(bytes.size() - at), &code, u, 8,
                                           &n, &dx, &dy, &ox, &oy);
            out.push_back({U(u, u + n), used, dx});
            at += used > 0 ? used : 1;
        }
        return out;
    }
    static std::string font(const std::string& entries) {
        bool encoded = entries.find("/Encoding") != std::string::npos;
        return "<< /Type /Font /Subtype /TrueType /FirstChar 32 /LastChar 255 /Widths [" +
               widths() + "] " + (encoded ? "" : "/Encoding /WinAnsiEncoding ") + entries + " >>";
    }
    static std::string widths() {
        std::string w;
        for (int c = 32; c <= 255; ++c) {
            w += c < 128 ? "600 " : "500 ";
        }
        return w;
    }

    fontdoc::ShippedConfigScope config;
};

// Two bytes a character where the name, a declared charset or the encoding says the code
// page; Latin bytes and bytes that form no character stay single.
TEST_F(WideFontTest, SystemFontsOfACodePageReadTwoBytes) {
    struct Case {
        const char* entries;
        std::string text;
        U expected;     // the text of every character, one after the other
        int characters; // how many characters the bytes make
        unsigned language;
    };
    const Case cases[] = {
        {"/BaseFont /#ba#da#cc#e5", "\xc8\xab A", {0x5168, ' ', 'A'}, 3, 14},
        {"/BaseFont /SimSun /FontDescriptor << /Flags 4 >>",
         "\xd6\xd0\xce\xc4",
         {0x4E2D, 0x6587},
         2,
         14},
        {"/BaseFont /Custom /Encoding /GBK-EUC-H", "\xd6\xd0", {0x4E2D}, 1, 14},
        {"/BaseFont /Custom /WinCharSet 134", "\xd6\xd0", {0x4E2D}, 1, 14},
        {"/BaseFont /Custom /FontDescriptor << /CharSet (GB2312) >>", "\xd6\xd0", {0x4E2D}, 1, 14},
        {"/BaseFont /MingLiU", "\xa4\xa4\xa4\xe5", {0x4E2D, 0x6587}, 2, 15},
        {"/BaseFont /MS-Mincho", "\x82\xa0\xb1", {0x3042, 0xFF71}, 2, 17},
        {"/BaseFont /Batang", "\xb0\xa1", {0xAC00}, 1, 16},
        // A lead byte without its second byte, or before a space, is one WinAnsi byte.
        {"/BaseFont /SimSun", "\xc8 ", {0xC8, ' '}, 2, 14},
        {"/BaseFont /SimSun", "\xc8", {0xC8}, 1, 14},
    };
    for (const Case& c : cases) {
        fontdoc::OneFont f(font(c.entries));
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        std::vector<Glyph> glyphs = read(f, c.text);
        U all;
        size_t at = 0;
        for (const Glyph& g : glyphs) {
            all.insert(all.end(), g.text.begin(), g.text.end());
            // Each byte keeps its own width: 0.6 below 128, 0.5 above.
            double dx = 0;
            for (int i = 0; i < g.bytes; ++i) {
                dx += (unsigned char)c.text[at + i] < 128 ? 0.6 : 0.5;
            }
            EXPECT_DOUBLE_EQ(g.dx, dx) << c.entries;
            at += g.bytes;
        }
        EXPECT_EQ(all, c.expected) << c.entries;
        EXPECT_EQ((int)glyphs.size(), c.characters) << c.entries;
        EXPECT_EQ(f.font->getFontLanguage(), c.language) << c.entries;
    }
    // Without widths for its bytes, an ideograph advances an em, a half-width kana half one.
    fontdoc::OneFont f("<< /Type /Font /Subtype /TrueType /BaseFont /MS-Gothic /FirstChar 32 "
                       "/LastChar 126 /Widths [" +
                       widths().substr(0, 95 * 4) + "] >>");
    std::vector<Glyph> glyphs = read(f, "\x93\xfa\xb1");
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(glyphs[0].text, U{0x65E5});
    EXPECT_DOUBLE_EQ(glyphs[0].dx, 1.0);
    EXPECT_EQ(glyphs[1].text, U{0xFF71});
    EXPECT_DOUBLE_EQ(glyphs[1].dx, 0.5);
}

// Fonts whose bytes are single: an embedded program draws one glyph a byte, a ToUnicode map
// says what each byte is, and other names are no system font of a code page.
TEST_F(WideFontTest, OtherFontsKeepSingleBytes) {
    const std::vector<fontdoc::Obj> program = {
        {11, "<< /Type /FontDescriptor /FontName /SimSun /Flags 4 /FontFile2 12 0 R >>"},
        {12, fontdoc::stream("", std::string("\x00\x01\x00\x00", 4))}};
    const std::vector<fontdoc::Obj> toUnicode = {
        {11, fontdoc::stream("", "1 beginbfchar <d6> <0044> endbfchar")}};
    struct Case {
        std::string entries;
        std::vector<fontdoc::Obj> more;
        U expected;
    };
    const Case cases[] = {
        {"/BaseFont /SimSun /FontDescriptor 11 0 R", program, {0xD6, 0xD0}},
        {"/BaseFont /SimSun /ToUnicode 11 0 R", toUnicode, {'D', 0xD0}},
        {"/BaseFont /Arial", {}, {0xD6, 0xD0}},
    };
    for (const Case& c : cases) {
        fontdoc::OneFont f(font(c.entries), c.more);
        ASSERT_TRUE(f.font && f.font->isOk()) << c.entries;
        U all;
        for (const Glyph& g : read(f, "\xd6\xd0")) {
            EXPECT_EQ(g.bytes, 1) << c.entries;
            all.insert(all.end(), g.text.begin(), g.text.end());
        }
        EXPECT_EQ(all, c.expected) << c.entries;
    }
}

} // namespace
