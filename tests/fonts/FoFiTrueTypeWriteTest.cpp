// The TrueType converters to PostScript and the TrueType writer.
#include "fonts/FoFiTrueType.h"
#include "support/TrueTypeFixtures.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

using namespace fixtures;

namespace {

// Sink for the writer's output. The call count matters as well as the bytes: a font that needs no
// rebuilding must arrive in a single call.
struct Output {
    std::string bytes;
    int calls = 0;
};

void collect(void* stream, const char* data, int len) {
    auto* o = static_cast<Output*>(stream);
    o->bytes.append(data, len);
    ++o->calls;
}

// The length 4 is needed because the version starts with a zero byte; built from the bare literal,
// the string would be empty.
std::string ttf(const Tables& t) {
    return buildSfnt(std::string("\0\1\0\0", 4), t);
}

// Reads four bytes, high byte first. The casts to unsigned char stop bytes from 0x80 up from being
// sign-extended, and the top byte is widened first because such a byte shifted by 24 does not fit
// a signed int.
uint32_t u32(const std::string& s, size_t at) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<unsigned char>(s[at + 1]) << 16) |
           (static_cast<unsigned char>(s[at + 2]) << 8) | static_cast<unsigned char>(s[at + 3]);
}

unsigned u16(const std::string& s, size_t at) {
    return (static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]);
}

// Sums big-endian words modulo 2^32, taking bytes missing from the last word as zero, so an
// unpadded length can be passed. 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304.
uint32_t checksum(const std::string& s, size_t at, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i < len; i += 4) {
        uint32_t w = 0;
        for (size_t k = 0; k < 4; ++k) {
            w = (w << 8) | (i + k < len ? static_cast<unsigned char>(s[at + i + k]) : 0);
        }
        sum += w;
    }
    return sum;
}

struct Entry {
    uint32_t checksum;
    uint32_t offset;
    uint32_t length;
};

// The directory of an sfnt, in order, checking that each table's checksum matches its
// bytes ('head' with checksumAdjustment as 0) and that the whole font sums to 0xB1B0AFBA.
std::vector<std::pair<std::string, Entry>> checkedDirectory(const std::string& s) {
    std::vector<std::pair<std::string, Entry>> dir;
    unsigned n = u16(s, 4);
    for (unsigned i = 0; i < n; ++i) {
        size_t at = 12 + 16 * i;
        Entry e{u32(s, at + 4), u32(s, at + 8), u32(s, at + 12)};
        std::string tag = s.substr(at, 4);
        EXPECT_LE(e.offset + e.length, s.size()) << tag;
        uint32_t sum = checksum(s, e.offset, e.length);
        if (tag == "head") {
            // checksumAdjustment is the word at offset 8 of 'head'. As 8 is a multiple of 4 it was
            // summed as one whole word, so subtracting it equals a sum with zero in its place.
            sum -= u32(s, e.offset + 8);
        }
        EXPECT_EQ(e.checksum, sum) << tag;
        dir.push_back({tag, e});
    }
    EXPECT_EQ(0xB1B0AFBAu, checksum(s, 0, s.size()));
    return dir;
}

// The bytes of an /sfnts array, each hex string without its final extra byte.
std::string sfntsBytes(const std::string& out, const std::string& key = "/sfnts [\n") {
    size_t at = out.find(key);
    EXPECT_NE(std::string::npos, at);
    size_t end = out.find("] def\n", at);
    std::string bytes;
    for (size_t p = out.find('<', at); p < end; p = out.find('<', p)) {
        std::string str;
        size_t q = p + 1;
        for (; out[q] != '>'; ++q) {
            if (isxdigit(static_cast<unsigned char>(out[q]))) {
                str += out[q];
            }
        }
        for (size_t k = 0; k + 1 < str.size(); k += 2) {
            bytes += static_cast<char>(std::stoi(str.substr(k, 2), nullptr, 16));
        }
        // Done once per string: <010203040500000000> decodes to nine bytes and leaves eight, the
        // table and its padding.
        bytes.pop_back();
        p = q;
    }
    return bytes;
}

// The result points into dir, so it holds only while that vector lives unchanged. Null means that
// the tag is absent.
const Entry* find(const std::vector<std::pair<std::string, Entry>>& dir, const char* tag) {
    for (const auto& d : dir) {
        if (d.first == tag) {
            return &d.second;
        }
    }
    return nullptr;
}

// A font whose glyphs are stored out of order: glyph 2 first, then 1, then 3.
Tables unsortedTables(int locaFormat) {
    Tables t = basicTables(true);
    t[0].second = headTable(locaFormat);
    // Glyphs 0 and 2 both start at 0 and glyph 1 at 12, so a length cannot be taken as the next
    // entry minus this one: for glyph 1 that gives 0 - 12. Ordered by start, the lengths of glyphs
    // 0 to 3 are 0, 20, 12 and 10.
    t[4].second = locaTable({0, 12, 0, 32, 42}, true);
    t[5].second = std::string(12, '\2') + std::string(20, '\1') + std::string(10, '\3');
    return t;
}

} // namespace

TEST(FoFiTrueTypeWriteTest, Type42RebuildsLocaAndChecksums) {
    // indexToLocFormat 0x0100 is neither format: written as 1, with a long 'loca'.
    Tables t = unsortedTables(0x0100);
    t.push_back({"prep", "\x01\x02\x03\x04\x05"});
    auto f = makeFont(ttf(t));
    ASSERT_TRUE(f->ff);
    Output out;
    int codeToGID[256] = {};
    char name[] = "F";
    f->ff->convertToType42(name, nullptr, codeToGID, collect, &out);
    EXPECT_EQ(0u, out.bytes.find("%!PS-TrueTypeFont- 1\n10 dict begin\n/FontName /F def\n"));
    EXPECT_NE(std::string::npos, out.bytes.find("/FontBBox [-10 -20 500 800] def\n"));
    // No 'cmap': only .notdef among the CharStrings.
    EXPECT_NE(std::string::npos, out.bytes.find("/CharStrings 256 dict dup begin\n/.notdef 0 "
                                                "def\nend readonly def\n"));
    // A 5-byte table: ten digits, three padding bytes and the extra byte.
    EXPECT_NE(std::string::npos, out.bytes.find("<010203040500000000>\n"));

    std::string font = sfntsBytes(out.bytes);
    auto dir = checkedDirectory(font);
    ASSERT_EQ(9u, dir.size()); // the nine required tables, missing ones with length 0
    EXPECT_EQ("cvt ", dir[0].first);
    EXPECT_EQ(0u, dir[0].second.length);
    EXPECT_EQ(0u, find(dir, "fpgm")->length);
    const Entry* head = find(dir, "head");
    EXPECT_EQ(1u, u16(font, head->offset + 50));
    const Entry* loca = find(dir, "loca");
    ASSERT_EQ(20u, loca->length);
    // Data now follows glyph order, with lengths rounded up to 4: glyph 0 is empty, glyph 1 takes
    // 20 bytes, glyph 2 takes 12, and the 10 of glyph 3 become 12.
    const uint32_t wantLoca[5] = {0, 0, 20, 32, 44};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(wantLoca[i], u32(font, loca->offset + 4 * i)) << i;
    }
    const Entry* glyf = find(dir, "glyf");
    EXPECT_EQ(44u, glyf->length);
    // Only 42 of the 44 bytes are compared, as the last two are glyph 3's padding.
    EXPECT_EQ(std::string(20, '\1') + std::string(12, '\2') + std::string(10, '\3'),
              font.substr(glyf->offset, 42));
    auto reparsed = makeFont(font);
    EXPECT_TRUE(reparsed->ff);
}

TEST(FoFiTrueTypeWriteTest, Type42CharStringsAndVerticalMetrics) {
    std::string cmap =
        cmapTable({{{3, 1}, cmapFormat4({{65, 67, -64, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {})}});
    Tables t = basicTables();
    t.push_back({"cmap", cmap});
    auto f = makeFont(ttf(t));
    ASSERT_TRUE(f->ff);
    int codeToGID[256] = {};
    codeToGID[65] = 1;
    // The font's own 'cmap' gives glyph 2 here (66 - 64), so the expected "/B 1 def" shows that
    // the caller's map decides.
    codeToGID[66] = 1;
    codeToGID[67] = 3;
    codeToGID[68] = 4; // not below the glyph count
    char* enc[256] = {};
    char a[] = "A", b[] = "B", c[] = "C", d[] = "D";
    enc[65] = a;
    enc[66] = b;
    enc[67] = c;
    enc[68] = d;
    Output out;
    char name[] = "F";
    f->ff->convertToType42(name, enc, codeToGID, collect, &out);
    EXPECT_NE(std::string::npos, out.bytes.find("dup 65 /A put\ndup 66 /B put\n"));
    EXPECT_NE(std::string::npos, out.bytes.find("dup 0 /.notdef put\n"));
    // The entries run from high codes to low. D would stand before C, but its glyph 4 is out of
    // range in a font of four glyphs, so it gets no entry.
    EXPECT_NE(std::string::npos,
              out.bytes.find("/.notdef 0 def\n/C 3 def\n/B 1 def\n/A 1 def\nend readonly"));

    Output cid;
    // Without a map the CIDs are the glyph numbers: four glyphs give a CIDMap string of 2 * 4 = 8
    // bytes. The argument 1 asks for vertical metrics, which adds 'vhea' and 'vmtx' to the nine
    // tables.
    f->ff->convertToCIDType2(name, nullptr, 0, 1, collect, &cid);
    EXPECT_NE(std::string::npos, cid.bytes.find("/CIDCount 4 def\n/CIDMap 8 string\n  0 1 3 {\n"));
    auto dir = checkedDirectory(sfntsBytes(cid.bytes));
    EXPECT_EQ(11u, dir.size());
    EXPECT_EQ(36u, find(dir, "vhea")->length);
    // One full metric of 4 bytes, then a 2-byte bearing for each of the other three glyphs: 4 + 3
    // * 2 = 10.
    EXPECT_EQ(10u, find(dir, "vmtx")->length);
}

TEST(FoFiTrueTypeWriteTest, LargeCIDMapsAndType0Blocks) {
    auto f = makeFont(ttf(basicTables()));
    ASSERT_TRUE(f->ff);
    // At two bytes a CID this map needs 80000 bytes, more than the 65535 a PostScript string can
    // hold, so it has to become an array of strings.
    std::vector<int> map(40000, 1);
    Output out;
    char name[] = "F";
    f->ff->convertToCIDType2(name, map.data(), 40000, 0, collect, &out);
    size_t start = out.bytes.find("/CIDMap [<\n");
    ASSERT_NE(std::string::npos, start);
    size_t mid = out.bytes.find("  ><\n", start);
    size_t end = out.bytes.find("  >\n] def\n", mid);
    ASSERT_NE(std::string::npos, mid);
    ASSERT_NE(std::string::npos, end);
    auto entries = [&](size_t from, size_t to) {
        size_t digits = 0;
        for (size_t i = from; i < to; ++i) {
            digits += isxdigit(static_cast<unsigned char>(out.bytes[i])) != 0;
        }
        return digits / 4;
    };
    // The offsets 11 and 5 skip the marker text found above. 32752 CIDs fill a string of 65504
    // bytes, and the other 40000 - 32752 = 7248 go into the second.
    EXPECT_EQ(32752u, entries(start + 11, mid));
    EXPECT_EQ(7248u, entries(mid + 5, end));

    // 3000 glyphs of which only the first 100 have outlines: one descendant of 256 codes.
    std::vector<int> lengths(3000, 0);
    for (int i = 0; i < 100; ++i) {
        lengths[i] = 12;
    }
    Tables big = basicTables();
    big[1].second = hheaTable(1);
    big[2].second = maxpTable(3000);
    big[3].second = be16(500) + be16(0);
    big[4].second = locaTable(offsetsOf(lengths), false);
    big[5].second = glyfTable(lengths);
    auto g = makeFont(ttf(big));
    ASSERT_TRUE(g->ff);
    Output t0;
    g->ff->convertToType0(name, nullptr, 0, 0, collect, &t0);
    EXPECT_NE(std::string::npos, t0.bytes.find("/F_sfnts [\n"));
    EXPECT_NE(std::string::npos, t0.bytes.find("/FontName /F_00 def\n"));
    EXPECT_EQ(std::string::npos, t0.bytes.find("/FontName /F_01 def\n"));
    EXPECT_NE(std::string::npos, t0.bytes.find("/cff 255 def\nend readonly def\n"));
    EXPECT_NE(std::string::npos, t0.bytes.find("/Encoding [\n0\n] def\n"));

    // A 'head' cut to 52 bytes at the end of the file: no sfnts array, and the last used
    // glyph stays -1, so 300 glyphs give one block of 256.
    Tables cut = big;
    cut[2].second = maxpTable(300);
    cut[4].second = locaTable(std::vector<int>(301, 0), false);
    cut[5].second = "";
    std::string head = headTable(0).substr(0, 52);
    // Must come after the replacements by index above, because removing the first table shifts the
    // rest down.
    cut.erase(cut.begin());
    cut.push_back({"head", head});
    auto h = makeFont(ttf(cut));
    ASSERT_TRUE(h->ff);
    Output noSfnts;
    h->ff->convertToType0(name, nullptr, 0, 0, collect, &noSfnts);
    EXPECT_EQ(std::string::npos, noSfnts.bytes.find("/F_sfnts ["));
    EXPECT_NE(std::string::npos, noSfnts.bytes.find("/cff 255 def\n"));
    EXPECT_EQ(std::string::npos, noSfnts.bytes.find("/FontName /F_01 def\n"));
}

TEST(FoFiTrueTypeWriteTest, LongTablesAreSplitIntoStrings) {
    Tables t = basicTables();
    // 65504 bytes fill one string exactly, so the split falls at the very end of the table and the
    // extra byte is left alone in a string of its own, "<00>".
    t.push_back({"cvt ", std::string(65504, '\x11')});
    auto f = makeFont(ttf(t));
    ASSERT_TRUE(f->ff);
    Output out;
    int codeToGID[256] = {};
    char name[] = "F";
    f->ff->convertToType42(name, nullptr, codeToGID, collect, &out);
    size_t at = out.bytes.find("<1111");
    ASSERT_NE(std::string::npos, at);
    size_t close = out.bytes.find(">\n<00>\n", at);
    ASSERT_NE(std::string::npos, close);
    std::string body = out.bytes.substr(at, close - at);
    // At 32 bytes a line there are 65504 / 32 = 2047 lines, and so 2046 breaks between them.
    EXPECT_EQ(2046, std::count(body.begin(), body.end(), '\n'));
}

TEST(FoFiTrueTypeWriteTest, WriteTTF) {
    // Each length is 0 or at least 12 and a multiple of 4, which leaves the writer no glyph to
    // empty or pad.
    std::vector<int> lengths = {0, 20, 12, 16};
    Tables clean = basicTables();
    clean[4].second = locaTable(offsetsOf(lengths), false);
    clean[5].second = glyfTable(lengths);
    clean.push_back({"cmap", cmapTable({{{3, 1}, cmapFormat4({{0xFFFF, 0xFFFF, 1, 0}}, {})}})});
    clean.push_back({"name", nameTable({{3, 1, 0x409, 4, utf16be("Old")}})});
    clean.push_back({"post", be32(0x00030000) + std::string(28, '\0')});
    clean.push_back({"OS/2", std::string(86, '\0')});
    std::string cleanBytes = ttf(clean);
    auto f = makeFont(cleanBytes);
    ASSERT_TRUE(f->ff);
    Output same;
    f->ff->writeTTF(collect, &same, nullptr, nullptr);
    EXPECT_EQ(1, same.calls);
    EXPECT_EQ(cleanBytes, same.bytes);

    // A new name and character map.
    Output renamed;
    char newName[] = "NewName";
    int codeToGID[256] = {};
    codeToGID[65] = 2;
    // A negative glyph number must read back as glyph 0.
    codeToGID[66] = -5;
    f->ff->writeTTF(collect, &renamed, newName, codeToGID);
    auto dir = checkedDirectory(renamed.bytes);
    for (size_t i = 1; i < dir.size(); ++i) {
        EXPECT_LT(dir[i - 1].first, dir[i].first);
    }
    auto re = makeFont(renamed.bytes);
    ASSERT_TRUE(re->ff);
    EXPECT_STREQ("NewName", re->ff->getName());
    int cm = re->ff->findCmap(3, 1);
    ASSERT_GE(cm, 0);
    EXPECT_EQ(2, re->ff->mapCodeToGID(cm, 65));
    EXPECT_EQ(0, re->ff->mapCodeToGID(cm, 66));
    EXPECT_EQ(0, re->ff->mapCodeToGID(cm, 256));

    // Missing 'post' and 'OS/2' are supplied; 12 tables give searchRange 128.
    Tables bare = clean;
    bare.pop_back();
    bare.pop_back();
    bare.push_back({"cvt ", std::string(4, '\0')});
    bare.push_back({"fpgm", "\1\2"});
    bare.push_back({"zero", ""}); // length 0: dropped
    // The literal is split because a hex escape takes in every hex digit that follows it: unsplit,
    // "ad" would become part of \x01.
    bare.push_back({std::string("b\x01"
                                "ad",
                                4),
                    "xxxx"}); // control byte in the tag
    auto b = makeFont(ttf(bare));
    ASSERT_TRUE(b->ff);
    Output fixed;
    b->ff->writeTTF(collect, &fixed, nullptr, nullptr);
    dir = checkedDirectory(fixed.bytes);
    ASSERT_EQ(12u, dir.size());
    // The largest power of two not above 12 is 8, so searchRange is 8 * 16 = 128, entrySelector is
    // log2(8) = 3 and rangeShift is 12 * 16 - 128 = 64.
    EXPECT_EQ(128u, u16(fixed.bytes, 6));
    EXPECT_EQ(3u, u16(fixed.bytes, 8));
    EXPECT_EQ(64u, u16(fixed.bytes, 10));
    EXPECT_TRUE(find(dir, "post"));
    EXPECT_EQ(86u, find(dir, "OS/2")->length);
    EXPECT_FALSE(find(dir, "zero"));

    // A 10-byte glyph is emptied (its bytes stay behind the glyph before it, which the
    // rebuild measures up to the next start); a 12-byte one is kept; 'loca' stays short.
    auto s = makeFont(ttf(basicTables()));
    ASSERT_TRUE(s->ff);
    Output rebuilt;
    s->ff->writeTTF(collect, &rebuilt, nullptr, nullptr);
    dir = checkedDirectory(rebuilt.bytes);
    const Entry* loca = find(dir, "loca");
    ASSERT_EQ(10u, loca->length);
    // Glyph 2 counts as its own 12 bytes plus the 10 left by glyph 3, and 22 rounds up to 24. That
    // gives 20 + 24 = 44, where the emptied glyph 3 both starts and ends.
    const unsigned want[5] = {0, 0, 10, 22, 22}; // halves of 0, 0, 20, 44, 44
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(want[i], u16(rebuilt.bytes, loca->offset + 2 * i)) << i;
    }
    EXPECT_EQ(44u, find(dir, "glyf")->length);
}
