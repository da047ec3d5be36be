// Tables of a minimal TrueType font for the TrueType parser and converter tests.
#ifndef JX_TESTS_FONTS_TRUETYPEFIXTURES_H
#define JX_TESTS_FONTS_TRUETYPEFIXTURES_H

#include "FontFixtures.h"
#include "fonts/FoFiTrueType.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// Each pair is a table tag and that table's raw bytes, the form that basicTables returns.
typedef std::vector<std::pair<std::string, std::string>> Tables;

// A parsed font with its bytes, which must outlive the parser.
struct Font {
    // Declared before ff, so it is destroyed after it; ff was built from a pointer into this
    // string, and changing or replacing the string would leave it stale.
    std::string bytes;
    std::unique_ptr<FoFiTrueType> ff;
};

// The Font lives on the heap and is handed over by pointer, so bytes stays at one address; moving
// a short string could move its characters too. Nothing checks the result of make here, so ff is
// whatever make returned.
inline std::unique_ptr<Font> makeFont(const std::string& bytes) {
    auto f = std::make_unique<Font>();
    f->bytes = bytes;
    f->ff.reset(FoFiTrueType::make(&f->bytes[0], static_cast<int>(f->bytes.size())));
    return f;
}

// locaFormat sits at byte 50 and must match the loca table: 0 for halved 16-bit offsets, 1 for
// 32-bit ones. 0xFFF6 and 0xFFEC are -10 and -20 as signed 16-bit values.
inline std::string headTable(int locaFormat, int unitsPerEm = 1000) {
    std::string h = be32(0x00010000) + be32(0x00010000) + be32(0x12345678) + be32(0x5F0F3CF5) +
                    be16(0) + be16(unitsPerEm) + std::string(16, '\0') + be16(0xFFF6) +
                    be16(0xFFEC) + be16(500) + be16(800) + be16(0) + be16(8) + be16(2) +
                    be16(locaFormat) + be16(0);
    return h; // 54 bytes; bbox -10 -20 500 800
}

// Comes to 36 bytes, with numHMetrics in the last two; it must agree with the number of width
// entries at the start of hmtx.
inline std::string hheaTable(int numHMetrics) {
    return be32(0x00010000) + std::string(30, '\0') + be16(numHMetrics);
}

// The six-byte form of the table, which holds the glyph count and nothing else after its version.
inline std::string maxpTable(int numGlyphs) {
    return be32(0x00005000) + be16(numGlyphs);
}

// Glyph data from byte lengths: each glyph is its length of bytes 1, 2, 3, ...
inline std::string glyfTable(const std::vector<int>& lengths) {
    std::string g;
    for (size_t i = 0; i < lengths.size(); ++i) {
        g += std::string(lengths[i], static_cast<char>(i + 1));
    }
    return g;
}

// The short format stores half of each offset, so offsets must be even and at most 131070: 20 is
// written as 10, while 21 would also become 10.
inline std::string locaTable(const std::vector<int>& offsets, bool longFormat) {
    std::string l;
    for (int o : offsets) {
        l += longFormat ? be32(o) : be16(o / 2);
    }
    return l;
}

// Gives one more entry than there are glyphs, since a glyph's size is the difference to the next
// offset. Lengths 0, 20, 12, 10 give 0, 0, 20, 32, 42; the equal first pair marks glyph 0 as
// empty.
inline std::vector<int> offsetsOf(const std::vector<int>& lengths) {
    std::vector<int> offs(1, 0);
    for (int l : lengths) {
        offs.push_back(offs.back() + l);
    }
    return offs;
}

// With rangeOffset 0 the glyph is the code plus delta, modulo 65536. Otherwise rangeOffset counts
// bytes from the segment's own idRangeOffset word: with two segments, 4 in the first one reaches
// glyphIds[0].
struct Seg {
    int start, end, delta, rangeOffset;
};

// A format 4 subtable; glyphIds follow the idRangeOffset array.
inline std::string cmapFormat4(const std::vector<Seg>& segs, const std::vector<int>& glyphIds) {
    int n = static_cast<int>(segs.size());
    std::string ends, starts, deltas, ranges, ids;
    for (const auto& s : segs) {
        ends += be16(s.end);
        starts += be16(s.start);
        deltas += be16(s.delta & 0xFFFF);
        ranges += be16(s.rangeOffset);
    }
    for (int g : glyphIds) {
        ids += be16(g);
    }
    // The three search fields after the doubled segment count stay 0, and a zero padding word
    // separates ends from starts. The length below adds 6 for format, length and language, so two
    // segments without glyph ids give 32. Segments are written as given, including any closing
    // 0xFFFF one.
    std::string body =
        be16(2 * n) + be16(0) + be16(0) + be16(0) + ends + be16(0) + starts + deltas + ranges + ids;
    return be16(4) + be16(static_cast<unsigned>(body.size() + 6)) + be16(0) + body;
}

// Each entry is ((platform, encoding), subtable bytes). Offsets count from the start of the table,
// so they begin after the 4-byte header and the 8-byte records: two subtables, the first of 32
// bytes, land at 20 and 52.
inline std::string cmapTable(const std::vector<std::pair<std::pair<int, int>, std::string>>& subs) {
    std::string recs, data;
    int off = 4 + 8 * static_cast<int>(subs.size());
    for (const auto& s : subs) {
        recs += be16(s.first.first) + be16(s.first.second) +
                be32(static_cast<uint32_t>(off + data.size()));
        data += s.second;
    }
    return be16(0) + be16(static_cast<unsigned>(subs.size())) + recs + data;
}

struct NameRec {
    int platform, encoding, language, nameID;
    std::string bytes;
};

// String offsets count from the storage area, which begins after the 6-byte header and the 12-byte
// records, at 30 for two records. The offset is taken before the bytes are appended.
inline std::string nameTable(const std::vector<NameRec>& recs) {
    int n = static_cast<int>(recs.size());
    std::string head = be16(0) + be16(n) + be16(6 + 12 * n);
    std::string strings;
    for (const auto& r : recs) {
        head += be16(r.platform) + be16(r.encoding) + be16(r.language) + be16(r.nameID) +
                be16(static_cast<unsigned>(r.bytes.size())) +
                be16(static_cast<unsigned>(strings.size()));
        strings += r.bytes;
    }
    return head + strings;
}

// Puts a zero byte before each character, which is correct UTF-16 for ASCII input only.
inline std::string utf16be(const std::string& ascii) {
    std::string s;
    for (char c : ascii) {
        s += '\0';
        s += c;
    }
    return s;
}

// A post table of format 2 naming glyphs by index into the Mac names or own strings.
inline std::string postFormat2(const std::vector<int>& indexes,
                               const std::vector<std::string>& strings) {
    // The count follows a 32-byte header. Indexes up to 257 pick a standard Mac name and 258 + k
    // picks strings[k]; each string has a one-byte length, so it can hold at most 255 bytes.
    std::string p =
        be32(0x00020000) + std::string(28, '\0') + be16(static_cast<unsigned>(indexes.size()));
    for (int i : indexes) {
        p += be16(i);
    }
    for (const auto& s : strings) {
        p += static_cast<char>(s.size()) + s;
    }
    return p;
}

// The tables of a small TrueType font with 4 glyphs (lengths 0, 20, 12, 10).
inline std::vector<std::pair<std::string, std::string>> basicTables(bool longLoca = false) {
    // Even lengths keep the offsets valid for the short loca format, and longLoca sets both head
    // and loca so that they agree. There is no cmap, name or post table; a test that needs one
    // appends it.
    std::vector<int> lengths = {0, 20, 12, 10};
    return {{"head", headTable(longLoca ? 1 : 0)},
            {"hhea", hheaTable(4)},
            {"maxp", maxpTable(4)},
            {"hmtx",
             be16(500) + be16(0) + be16(600) + be16(0) + be16(700) + be16(0) + be16(800) + be16(0)},
            {"loca", locaTable(offsetsOf(lengths), longLoca)},
            {"glyf", glyfTable(lengths)}};
}

} // namespace fixtures

#endif
