/*
 * Builds small TrueType files in memory and checks what the reader finds in them: glyphs for
 * character codes, the font's name, glyph names and embedding rights. The tests take the basic
 * tables, add, drop or damage one, pack the list with buildSfnt and parse it with makeFont, whose
 * result holds a null reader when the file is refused. The UTF-16 helpers are called directly, and
 * a system font is tried last if it is installed.
 */
#include "fonts/FoFiTrueType.h"

#include "pdf/gmem.h"
#include "support/TrueTypeFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

using namespace fixtures;

namespace {

Tables withTable(Tables t, const std::string& tag, const std::string& data) {
    t.push_back({tag, data});
    return t;
}

} // namespace

TEST(FoFiTrueTypeTest, MapsCodesThroughEachCmapFormat) {
    // Format 0 is a 6-byte header and 256 glyph bytes, 262 in all. Code 65 alone gets a glyph, 3.
    std::string f0 = be16(0) + be16(262) + be16(0);
    for (int c = 0; c < 256; ++c) {
        f0 += static_cast<char>(c == 65 ? 3 : 0);
    }
    // Segments: 32..40 delta 1 (range offset 0); 100..101 through the glyph id array with
    // delta 2 (the second id is 0 and stays unmapped); 0xFFFF end.
    std::string f4 =
        cmapFormat4({{32, 40, 1, 0}, {100, 101, 2, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 0});
    // 0xFFF0 + 0x20 = 0x10010, which wraps to glyph 0x10.
    std::string f4wrap = cmapFormat4({{0xFFF0, 0xFFFE, 0x20, 0}}, {});
    // Format 6: codes start at 200 and three glyphs follow, 9, 8 and 7, so 202 gives 7 and 203 is
    // outside. The length is 10 + 3 * 2 = 16.
    std::string f6 =
        be16(6) + be16(16) + be16(0) + be16(200) + be16(3) + be16(9) + be16(8) + be16(7);
    auto font = makeFont(buildSfnt(
        std::string("\0\1\0\0", 4),
        withTable(basicTables(), "cmap",
                  cmapTable({{{1, 0}, f0}, {{3, 1}, f4}, {{3, 10}, f6}, {{0, 3}, f4wrap}}))));
    FoFiTrueType* ff = font->ff.get();
    ASSERT_TRUE(ff);
    ASSERT_EQ(4, ff->getNumCmaps());
    EXPECT_EQ(1, ff->findCmap(3, 1));
    EXPECT_EQ(-1, ff->findCmap(3, 0));
    EXPECT_EQ(3, ff->getCmapPlatform(2));
    EXPECT_EQ(10, ff->getCmapEncoding(2));

    // In the format 4 rows, 32 and 40 add delta 1. Code 100 finds 7 in the glyph array and adds
    // delta 2 for 9, while 101 finds 0, which means no glyph and gets no delta.
    struct Case {
        int cmap, code, gid;
    } cases[] = {
        {0, 65, 3},        {0, 255, 0}, {0, 256, 0},     {0, -1, 0}, // format 0, length 262
        {1, 32, 33},       {1, 40, 41}, {1, 41, 0},      {1, 31, 0}, // format 4, delta 1
        {1, 100, 9},       {1, 101, 0}, {1, 0x10000, 0},             // glyph id array; past the end
        {2, 200, 9},       {2, 202, 7}, {2, 203, 0},     {2, 199, 0}, // format 6
        {3, 0xFFF0, 0x10},                                            // (c + delta) mod 65536
        {4, 65, 0},        {-1, 65, 0},                               // bad indexes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.gid, ff->mapCodeToGID(c.cmap, c.code)) << c.cmap << " " << c.code;
    }
}

TEST(FoFiTrueTypeTest, DirectoryChecks) {
    std::string good = buildSfnt(std::string("\0\1\0\0", 4), basicTables());
    ASSERT_TRUE(makeFont(good)->ff);

    // A collection yields its first font.
    std::string ttc = "ttcf" + be32(0x00010000) + be32(1) + be32(16) + good;
    // buildSfnt offsets are relative to its own start: shift them by the 16-byte header.
    for (int i = 0; i < 6; ++i) {
        // 16 for the collection header, 12 for the font's own header, 16 for each earlier entry
        // and 8 to the offset field within the entry, so the first offset is at 36.
        size_t at = 16 + 12 + 16 * i + 8;
        uint32_t off = (static_cast<unsigned char>(ttc[at]) << 24) |
                       (static_cast<unsigned char>(ttc[at + 1]) << 16) |
                       (static_cast<unsigned char>(ttc[at + 2]) << 8) |
                       static_cast<unsigned char>(ttc[at + 3]);
        ttc.replace(at, 4, be32(off + 16));
    }
    auto f = makeFont(ttc);
    EXPECT_TRUE(f->ff);

    Tables noHmtx = basicTables();
    noHmtx.erase(noHmtx.begin() + 3);
    std::string headPastEnd = good;
    headPastEnd.replace(12 + 12, 4, be32(0x7FFFFFF0)); // head's length
    std::string locaPastEnd = buildSfnt(std::string("\0\1\0\0", 4), basicTables(true));
    size_t locaAt = locaPastEnd.find(be32(0) + be32(0) + be32(20)); // entries 0..2, long
    ASSERT_NE(std::string::npos, locaAt);
    // The third long offset, 8 bytes in, becomes 0x100000, far beyond this small font.
    locaPastEnd.replace(locaAt + 8, 4, be32(0x100000));

    // Each of these must yield no reader at all. The 40 bytes of the cut directory hold the header
    // and one whole entry (12 + 16 = 28), though six were announced.
    struct Case {
        const char* what;
        std::string data;
    } refused[] = {
        {"empty", ""},
        {"no tables", std::string("\0\1\0\0\0\0", 6) + std::string(6, '\0')},
        {"missing hmtx", buildSfnt(std::string("\0\1\0\0", 4), noHmtx)},
        {"OpenType without CFF", buildSfnt("OTTO", basicTables())},
        {"head running past the end is dropped", headPastEnd},
        {"loca entry past the end", locaPastEnd},
        {"directory cut short", good.substr(0, 40)},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(makeFont(c.data)->ff) << c.what;
    }
}

TEST(FoFiTrueTypeTest, FontNameChoice) {
    std::string macName = "MacName";
    // Among records in language 0x409, ID 4 wins wherever it stands; failing that, the last of IDs
    // 1 and 6 is taken. The pair D840 DC00 combines to 0x10000 + (0x40 << 10) = 0x20000, four
    // bytes in UTF-8.
    struct Case {
        const char* what;
        std::vector<NameRec> recs;
        const char* name; // null: none
    } cases[] = {
        {"ID 4 wins over earlier IDs 1 and 6",
         {{3, 1, 0x409, 1, utf16be("Family")},
          {3, 1, 0x409, 6, utf16be("PostScript")},
          {3, 1, 0x409, 4, utf16be("Full Name")},
          {3, 1, 0x409, 6, utf16be("Later")}},
         "Full Name"},
        {"the later of IDs 1 and 6",
         {{3, 1, 0x409, 6, utf16be("PS")}, {3, 1, 0x409, 1, utf16be("Fam")}},
         "Fam"},
        {"Mac record taken byte for byte", {{1, 0, 0x409, 4, macName}}, "MacName"},
        {"other languages never used", {{3, 1, 0x407, 4, utf16be("Deutsch")}}, nullptr},
        {"lone low surrogate ends the text",
         {{3, 1, 0x409, 4, utf16be("ab") + std::string("\xDC\x00", 2) + utf16be("c")}},
         "ab"},
        {"surrogate pair",
         {{0, 3, 0x409, 4, std::string("\xD8\x40\xDC\x00", 4)}},
         "\xF0\xA0\x80\x80"},
        {"cut at NUL", {{1, 0, 0x409, 4, std::string("AB\0CD", 5)}}, "AB"},
    };
    for (const auto& c : cases) {
        auto f = makeFont(buildSfnt(std::string("\0\1\0\0", 4),
                                    withTable(basicTables(), "name", nameTable(c.recs))));
        ASSERT_TRUE(f->ff) << c.what;
        if (c.name) {
            EXPECT_STREQ(c.name, f->ff->getName()) << c.what;
        } else {
            EXPECT_EQ(nullptr, f->ff->getName()) << c.what;
        }
    }
    // A string outside the file fails the parse.
    std::string bad = nameTable({{3, 1, 0x409, 4, utf16be("X")}});
    // The record follows the 6-byte table header, and its string offset is 10 bytes in. 0x7000
    // points beyond the end of the file.
    bad.replace(6 + 10, 2, be16(0x7000));
    EXPECT_FALSE(
        makeFont(buildSfnt(std::string("\0\1\0\0", 4), withTable(basicTables(), "name", bad)))->ff);
}

TEST(FoFiTrueTypeTest, GlyphNamesFromPost) {
    // Format 2 indexes from 258 up pick from the table's own names. In {0, 258, 259, 258} glyphs 1
    // and 3 are both "a", and 3 wins; 262 would need a fifth name where there is one, so even "A"
    // is lost. Format 2.5 adds the glyph's own number: 1 + 0x23 = 36, "A" in the Mac order.
    struct Case {
        const char* what;
        std::string post;
        std::vector<std::pair<const char*, int>> expect;
    } cases[] = {
        {"format 1: the Mac names, renamed entries included",
         be32(0x00010000) + std::string(28, '\0'),
         {{"A", 36}, {"CR", 2}, {"dmacron", 257}, {"nonexistent", 0}}},
        {"format 2: a name used twice maps to the later glyph",
         postFormat2({0, 258, 259, 258}, {"a", "bee"}),
         {{".notdef", 0}, {"a", 3}, {"bee", 2}}},
        {"format 2: a walk past the end leaves no map",
         postFormat2({36, 262}, {"x"}),
         {{"A", 0}, {"x", 0}}},
        {"format 2.5: offsets into the Mac names",
         be32(0x00028000) + std::string(28, '\0') + std::string("\x00\x23\x23\x23", 4),
         {{".notdef", 0}, {"A", 1}, {"B", 2}, {"C", 3}}},
        {"unknown format", be32(0x00030000) + std::string(28, '\0'), {{"A", 0}}},
    };
    for (const auto& c : cases) {
        auto f = makeFont(
            buildSfnt(std::string("\0\1\0\0", 4), withTable(basicTables(), "post", c.post)));
        ASSERT_TRUE(f->ff) << c.what;
        for (const auto& e : c.expect) {
            char name[64];
            snprintf(name, sizeof(name), "%s", e.first);
            EXPECT_EQ(e.second, f->ff->mapNameToGID(name)) << c.what << ": " << e.first;
        }
    }

    // A 'loca' shorter than maxp says lowers the glyph count: only two glyphs get names.
    Tables shortLoca = basicTables();
    // A 'loca' has one entry more than there are glyphs, so three entries mean two glyphs, and the
    // name of glyph 2, "B", is ignored.
    shortLoca[4].second = locaTable({0, 0, 20}, false);
    auto f = makeFont(buildSfnt(std::string("\0\1\0\0", 4),
                                withTable(shortLoca, "post", postFormat2({0, 36, 37}, {}))));
    ASSERT_TRUE(f->ff);
    char a[] = "A", b[] = "B";
    EXPECT_EQ(1, f->ff->mapNameToGID(a));
    EXPECT_EQ(0, f->ff->mapNameToGID(b));
}

TEST(FoFiTrueTypeTest, EmbeddingRights) {
    // Where several bits are set the freer one wins: 0x000C gives 2 by bit 0x0008, and 0x0006
    // gives 1 by 0x0004 despite the restriction bit 0x0002. No bits give 3, and 4 stands for a
    // font without the table.
    struct Case {
        int fsType; // -1: no OS/2 table
        int rights;
    } cases[] = {{0x000C, 2}, {0x0006, 1}, {0x0002, 0}, {0, 3}, {-1, 4}};
    for (const auto& c : cases) {
        Tables t = basicTables();
        if (c.fsType >= 0) {
            // fsType sits at byte 8, after 2 bytes of version and 6 of filler, and the table can
            // end right after it.
            t.push_back({"OS/2", be16(1) + std::string(6, '\0') + be16(c.fsType)});
        }
        auto f = makeFont(buildSfnt(std::string("\0\1\0\0", 4), t));
        ASSERT_TRUE(f->ff);
        EXPECT_EQ(c.rights, f->ff->getEmbeddingRights()) << c.fsType;
    }
}

TEST(FoFiTrueTypeTest, Utf16Conversions) {
    unsigned char out[16];
    const unsigned short pair[] = {0xD840, 0xDC00, 0x41};
    EXPECT_EQ(5, UTF16::toUTF8(pair, 3, out));
    EXPECT_STREQ("\xF0\xA0\x80\x80"
                 "A",
                 reinterpret_cast<char*>(out));
    const unsigned short highLast[] = {0x42, 0xD840};
    // A high surrogate with nothing after it ends the text, so just the 'B' counts. A length of 0
    // still writes the terminator.
    EXPECT_EQ(1, UTF16::toUTF8(highLast, 2, out));
    EXPECT_EQ(0, UTF16::toUTF8(highLast, 0, out));
    EXPECT_EQ('\0', out[0]);
    const unsigned short mixed[] = {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF};
    EXPECT_EQ(1 + 2 + 2 + 3 + 3, UTF16::toUTF8(mixed, 5, out));
    // The form without a length converts a single character and returns its byte count, or -1 when
    // it starts on a low surrogate.
    EXPECT_EQ(4, UTF16::toUTF8(pair, out));
    EXPECT_EQ(-1, UTF16::toUTF8(pair + 1, out));
    unsigned short ucs4[2];
    // U+20000 comes back as two 16-bit halves, the low one first.
    EXPECT_EQ(2, UTF16::toUCS4(pair, ucs4));
    EXPECT_EQ(0x0000, ucs4[0]);
    EXPECT_EQ(0x0002, ucs4[1]);
}

TEST(FoFiTrueTypeTest, RealFont) {
    char path[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(path, R_OK) != 0) {
        GTEST_SKIP() << "DejaVu fonts not installed";
    }
    std::unique_ptr<FoFiTrueType> ff(FoFiTrueType::load(path));
    ASSERT_TRUE(ff);
    EXPECT_FALSE(ff->isOpenTypeCFF());
    EXPECT_STREQ("DejaVu Sans", ff->getName());
    int cmap = ff->findCmap(3, 1);
    ASSERT_GE(cmap, 0);
    int gidA = ff->mapCodeToGID(cmap, 'A');
    EXPECT_GT(gidA, 0);
    char a[] = "A";
    // The cmap and the glyph names are separate ways to a glyph and must agree on 'A'.
    EXPECT_EQ(gidA, ff->mapNameToGID(a));
    char* start;
    int length;
    EXPECT_FALSE(ff->getCFFBlock(&start, &length));
}
