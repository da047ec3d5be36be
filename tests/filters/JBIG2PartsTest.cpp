// Bitmaps, Huffman tables and the bit reader of the JBIG2 decoder, on their own.
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2Huffman.h"
#include "filters/internal/JBIG2Segments.h"
#include "pdf/gmem.h"
#include "support/FilterTestSupport.h"
#include "support/JBIG2Fixtures.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>

using namespace filtertest;

namespace {

// Builds a one-row bitmap with a pixel set for each '1', leftmost character first. The string must
// not be empty, since a bitmap of width 0 throws.
std::unique_ptr<JBIG2Bitmap> row(const std::string& bits) {
    std::unique_ptr<JBIG2Bitmap> b(new JBIG2Bitmap(0, (int)bits.size(), 1));
    b->clearToZero();
    for (size_t x = 0; x < bits.size(); ++x) {
        if (bits[x] == '1') {
            b->setPixel((int)x, 0);
        }
    }
    return b;
}

std::string pixels(JBIG2Bitmap* b, int y = 0) {
    std::string s;
    for (int x = 0; x < b->getWidth(); ++x) {
        s += (char)('0' + b->getPixel(x, y));
    }
    return s;
}

TEST(JBIG2BitmapTest, CombineOperatorsAndClipping) {
    // Operators 0 to 4 are OR, AND, XOR, XNOR and REPLACE. In the XNOR case the source 1100 meets
    // the destination's last four pixels, 1010, and a pixel becomes 1 where the two agree, giving
    // 1001. A negative x drops the source's first pixels: 00011 at -3 leaves only 11.
    struct Case {
        const char* dest;
        const char* src;
        int x;
        unsigned int op;
        const char* expected;
    } cases[] = {
        {"0000000000000000", "11111111", 3, 0, "0001111111100000"},
        {"00000000", "0001111111000000", -3, 0, "11111110"},
        {"00000000", "00011", -3, 0, "11000000"},
        {"11111111", "000", 2, 4, "11000111"},  // REPLACE touches only the footprint
        {"11111111", "000", 2, 1, "11000111"},  // AND
        {"10101010", "1111", 2, 2, "10010110"}, // XOR
        {"10101010", "1100", 4, 3, "10101001"}, // XNOR
        {"10101010", "1111", 2, 5, "10101010"}, // unknown operator: nothing
        {"0000000000", "111", 9, 0, "0000000001"},
        {"0000000000", "111", 10, 0, "0000000000"},
        {"0000000000", "111", -3, 0, "0000000000"},
        {"000000000000000000000", "10110011100011110000110", -1, 0, "011001110001111000011"},
    };
    for (const Case& c : cases) {
        auto dest = row(c.dest);
        auto src = row(c.src);
        dest->combine(src.get(), c.x, 0, c.op);
        EXPECT_EQ(c.expected, pixels(dest.get())) << c.dest << " " << c.src << " " << c.x;
    }
    // Rows outside the destination, and y = INT_MIN, change nothing.
    auto dest = row("0000");
    auto src = row("1111");
    dest->combine(src.get(), 0, 1, 0);
    // INT_MIN has no positive counterpart in an int, so clipping that simply negated y would
    // overflow.
    dest->combine(src.get(), 0, INT_MIN, 0);
    EXPECT_EQ("0000", pixels(dest.get()));
}

TEST(JBIG2BitmapTest, SliceExpandAndCursor) {
    auto b = row("1100110011");
    // The bitmap is 10 pixels wide and one row high, so only columns 8 and 9 of the slice's first
    // row exist; everything else has to read as 0.
    std::unique_ptr<JBIG2Bitmap> slice(b->getSlice(8, 0, 5, 2));
    EXPECT_EQ("11000", pixels(slice.get(), 0));
    EXPECT_EQ("00000", pixels(slice.get(), 1));
    // Not on a byte boundary, and reaching past the right edge (whatever the row's last byte
    // holds there) and past the last row.
    b->getDataPtr()[1] |= 0x3f;
    // The second byte holds columns 8 and 9 in its top two bits, and this sets the six pad bits
    // below them. If a slice copied those, the one from column 7 would end in ones instead of
    // 0110000.
    for (auto c : {std::make_pair(3, "0110011"), std::make_pair(7, "0110000"),
                   std::make_pair(10, "0000000")}) {
        slice.reset(b->getSlice((unsigned int)c.first, 0, 7, 2));
        EXPECT_EQ(c.second, pixels(slice.get(), 0)) << c.first;
        EXPECT_EQ("0000000", pixels(slice.get(), 1));
    }

    JBIG2Bitmap grow(0, 12, 3);
    grow.clearToZero();
    // A height below the current one is ignored, so expand never shrinks the bitmap.
    grow.expand(2, 1);
    EXPECT_EQ(3, grow.getHeight());
    grow.expand(5, 1);
    ASSERT_EQ(5, grow.getHeight());
    // Twelve pixels take two bytes a row: three cleared rows give six zero bytes, and the two
    // added rows give four bytes of ff, pad bits included.
    EXPECT_EQ(std::string(6, '\0') + std::string(4, '\xff'),
              std::string((char*)grow.getDataPtr(), grow.getDataSize()));

    JBIG2BitmapPtr ptr;
    // The walk starts two pixels left of the row and ends two past its right edge. Both sides read
    // as 0 around the ten real pixels.
    b->getPixelPtr(-2, 0, &ptr);
    std::string walked;
    for (int i = 0; i < 14; ++i) {
        walked += (char)('0' + b->nextPixel(&ptr));
    }
    EXPECT_EQ("00110011001100", walked);
    b->getPixelPtr(0, 1, &ptr);
    EXPECT_EQ(0, b->nextPixel(&ptr));

    // The last size would need 2^27 bytes a row for 2^10 rows, 2^37 bytes in all, which is more
    // than an int can hold.
    for (auto size : {std::make_pair(0, 1), std::make_pair(1, 0), std::make_pair(-1, 5),
                      std::make_pair(1 << 30, 1 << 10)}) {
        EXPECT_THROW(JBIG2Bitmap(0, size.first, size.second), GMemException);
    }
}

// Decodes with a table from bits written MSB first.
struct HuffCase {
    const JBIG2HuffmanTable* table;
    std::vector<std::pair<unsigned int, int>> bits; // (value, count) fields
    bool ok;
    int value;
};

TEST(JBIG2HuffmanTest, StandardTables) {
    // Each case writes a prefix code and then the offset within its range. In table A, code 10
    // with the 8-bit offset 1 gives 16 + 1 = 17. Lower ranges count downwards: in table C the
    // offset 3 is taken from -257 and gives -260.
    HuffCase cases[] = {
        {huffTableA, {{0, 1}, {5, 4}}, true, 5},
        {huffTableA, {{2, 2}, {1, 8}}, true, 17},
        {huffTableA, {{7, 3}, {0, 32}}, true, 65808},
        {huffTableB, {{0x3f, 6}}, false, 0},
        {huffTableB, {{0xe, 4}, {7, 3}}, true, 10},
        {huffTableC, {{0xff, 8}, {3, 32}}, true, -260},
        {huffTableC, {{0x7e, 7}, {5, 32}}, true, 80},
        {huffTableH, {{1, 2}}, false, 0}, // out-of-band
        {huffTableH, {{0, 2}, {1, 1}}, true, 1},
        {huffTableN, {{0, 1}}, true, 0},
        {huffTableN, {{7, 3}}, true, 2},
        {huffTableO, {{0x7e, 7}, {1, 32}}, true, -26}, // lower range
        {huffTableK, {{0x7f, 7}, {2, 32}}, true, 143},
        {huffTableJ, {{2, 2}}, false, 0}, // out-of-band
        {huffTableJ, {{1, 2}, {63, 6}}, true, 69},
        {huffTableJ, {{0x7a, 7}, {15, 4}}, true, -6},
        {huffTableJ, {{0xfe, 8}, {3, 32}}, true, -25},  // lower range
        {huffTableJ, {{0xff, 8}, {1, 32}}, true, 4167}, // upper range
    };
    for (const HuffCase& c : cases) {
        BitWriter w;
        for (auto& f : c.bits) {
            w.put(f.first, f.second);
        }
        std::unique_ptr<Stream> str(memStream(w.bytes()));
        str->reset();
        JBIG2HuffmanDecoder dec;
        dec.setStream(str.get());
        int x = 12345;
        EXPECT_EQ(c.ok, dec.decodeInt(&x, c.table)) << c.value;
        if (c.ok) {
            EXPECT_EQ(c.value, x);
        }
    }
}

TEST(JBIG2HuffmanTest, StandardTablesHoldTheirCanonicalCodes) {
    // Typed codes must be the ones the canonical assignment gives their prefix lengths, and
    // each table's codes fill the whole code space (a mistyped length breaks one or the other).
    const JBIG2HuffmanTable* tables[] = {huffTableA, huffTableB, huffTableC, huffTableD,
                                         huffTableE, huffTableF, huffTableG, huffTableH,
                                         huffTableI, huffTableJ, huffTableK, huffTableL,
                                         huffTableM, huffTableN, huffTableO};
    for (size_t k = 0; k < sizeof(tables) / sizeof(tables[0]); ++k) {
        std::vector<JBIG2HuffmanTable> copy;
        double space = 0;
        for (const JBIG2HuffmanTable* t = tables[k]; t->rangeLen != jbig2HuffmanEOT; ++t) {
            copy.push_back(*t);
            // Cleared so that the comparison below sees the codes buildTable assigns and not the
            // ones just copied.
            copy.back().prefix = 0;
            // A code of n bits takes up 1/2^n of the code space, so a complete table adds up to 1.
            // Powers of two this size are exact in a double.
            space += 1.0 / (double)(1u << t->prefixLen);
        }
        unsigned int n = (unsigned int)copy.size();
        // buildTable expects the end marker behind the lines, and n does not count it.
        copy.push_back({0, 0, jbig2HuffmanEOT, 0});
        JBIG2HuffmanDecoder::buildTable(copy.data(), n);
        for (unsigned int i = 0; i < n; ++i) {
            // buildTable also reorders lines by prefix length, so comparing by index requires the
            // standard tables to be listed in that order.
            EXPECT_EQ(tables[k][i].prefix, copy[i].prefix) << "table " << k << " line " << i;
        }
        EXPECT_DOUBLE_EQ(1.0, space) << "table " << k;
    }
}

TEST(JBIG2HuffmanTest, BitReaderAndTableBuilding) {
    std::unique_ptr<Stream> str(memStream(hex("A5 3C")));
    str->reset();
    JBIG2HuffmanDecoder dec;
    dec.setStream(str.get());
    dec.resetByteCounter();
    // Reading zero bits must not fetch a byte, which the counter confirms.
    EXPECT_EQ(0u, dec.readBits(0));
    EXPECT_EQ(0u, dec.getByteCounter());
    EXPECT_EQ(1u, dec.readBit());
    EXPECT_EQ(0x12u, dec.readBits(6));  // 010010
    EXPECT_EQ(0x13cu, dec.readBits(9)); // 1 00111100
    // Past the end every bit is 1.
    EXPECT_EQ(0xffffffffu, dec.readBits(32));
    dec.reset();
    EXPECT_EQ(1u, dec.readBit());

    JBIG2HuffmanTable lines[] = {{10, 2, 0, 0}, {20, 1, 0, 0}, {30, 0, 0, 0}, // no code: dropped
                                 {40, 3, 0, 0}, {50, 3, 0, 0}, {0, 0, jbig2HuffmanEOT, 0}};
    // The lines end up ordered by prefix length 1, 2, 3, 3 and receive the codes 0, 10, 110 and
    // 111, which are 0, 2, 6 and 7. Lines of equal length keep their order, so 40 comes before 50.
    JBIG2HuffmanDecoder::buildTable(lines, 5);
    EXPECT_EQ(20, lines[0].val);
    EXPECT_EQ(0u, lines[0].prefix);
    EXPECT_EQ(10, lines[1].val);
    EXPECT_EQ(2u, lines[1].prefix);
    EXPECT_EQ(40, lines[2].val);
    EXPECT_EQ(6u, lines[2].prefix);
    EXPECT_EQ(50, lines[3].val);
    EXPECT_EQ(7u, lines[3].prefix);
    // One line was dropped, so the end marker moves up from index 5 to index 4.
    EXPECT_EQ(jbig2HuffmanEOT, lines[4].rangeLen);
}

TEST(JBIG2HuffmanTest, CodeTableSegments) {
    // Decodes a small page followed by one code table segment and returns the errors logged. No
    // region uses the table, so the log is the only place where the outcome shows.
    auto messages = [](const std::string& table) {
        Object none;
        none.initNull();
        ErrorLog log;
        JBIG2Stream str(memStream(segment(0, 48, {}, pageInfo(8, 1)) + segment(1, 53, {}, table)),
                        &none);
        str.reset();
        str.close();
        return log.messages();
    };
    // Flags 0x10: no out-of-band line, 1-bit PREFLEN and 2-bit RANGELEN fields; HTLOW 0 and
    // HTHIGH 4 hold one range line (PREFLEN 1, RANGELEN 2), then the lower and upper lines.
    BitWriter lines;
    // The range line covers 2^2 = 4 values, 0 to 3, and so reaches HTHIGH at once. The last two
    // 1-bit fields are the prefix lengths of the lower and upper lines.
    lines.put(1, 1);
    lines.put(2, 2);
    lines.put(1, 1);
    lines.put(1, 1);
    EXPECT_TRUE(messages(std::string(1, '\x10') + be32(0) + be32(4) + lines.bytes()).empty());

    // A RANGELEN of 32 or more is refused (6-bit RANGELEN field holding 40).
    BitWriter big;
    // The flags 5 << 4 leave the PREFLEN field at one bit and widen RANGELEN to 5 + 1 = 6 bits,
    // enough to hold 40.
    big.put(1, 1);
    big.put(40, 6);
    std::vector<std::string> bad =
        messages(std::string(1, (char)(5 << 4)) + be32(0) + be32(100) + big.bytes());
    ASSERT_EQ(1u, bad.size());
    EXPECT_EQ("Bad code table in JBIG2 stream", bad[0]);
}

} // namespace
