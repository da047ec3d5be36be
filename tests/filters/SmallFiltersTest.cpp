// LZW, RunLength, ASCIIHex and ASCII85 decoding.
#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "support/FilterTestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace filtertest;

namespace {

// Feeds short hand-written inputs to the ASCIIHex, ASCII85, RunLength and LZW decoders and checks
// their output, reports, kinds and binary flags. A factory wraps a memory stream in the chosen
// filter, so one table can drive all four. LZW input is written as lists of codes and packed into
// bits by helpers; the two longer LZW tests work out the code widths themselves, following the
// decoder's table as it grows. Table cases are read by characters and then again in blocks of
// several sizes, which also exercises restarting the filter.
enum class Kind { Hex, A85, RunLength, LZW };

// The last argument reaches the LZW filter alone; the other kinds ignore it.
std::unique_ptr<Stream> makeFilter(Kind kind, const std::string& input, int earlyChange = 1) {
    Stream* raw = memStream(input);
    switch (kind) {
    case Kind::Hex:
        return std::unique_ptr<Stream>(new ASCIIHexStream(raw));
    case Kind::A85:
        return std::unique_ptr<Stream>(new ASCII85Stream(raw));
    case Kind::RunLength:
        return std::unique_ptr<Stream>(new RunLengthStream(raw));
    case Kind::LZW:
        // LZW leaves the switch and is built after it, so the function returns a filter on each
        // path.
        break;
    }
    // Predictor 1 means no prediction, so the output is the plain LZW data and the other layout
    // values have no effect.
    return std::unique_ptr<Stream>(new LZWStream(raw, 1, 1, 1, 8, earlyChange));
}

// Packs LZW codes most significant bit first; each code has its own width.
std::string packCodes(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    unsigned long long acc = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        // Old bits stay above the new ones and may run off the top, which does no harm because at
        // most 7 of them are still waiting to be written. Codes 256 and 65 at 9 bits give 0x80,
        // then 0x10 with the two bits 01 left over.
        acc = (acc << width) | (unsigned)code;
        bits += width;
        while (bits >= 8) {
            out.push_back((char)((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    if (bits > 0) {
        // Pads the last byte with zero bits on the right.
        out.push_back((char)((acc << (8 - bits)) & 0xff));
    }
    return out;
}

// Suits short sequences, where the table stays far below the point at which codes become 10 bits
// wide.
std::string nineBit(std::initializer_list<int> codes) {
    std::vector<std::pair<int, int>> v;
    for (int c : codes) {
        v.push_back({c, 9});
    }
    return packCodes(v);
}

struct Case {
    const char* what;
    Kind kind;
    std::string input;
    std::string expected;
    const char* error; // prefix of an expected report, or null for none
};

TEST(SmallFilters, DecodeTable) {
    // In RunLength data a length byte n below 128 copies n + 1 bytes and one above 128 repeats the
    // next byte 257 - n times: FE gives 3 copies, 81 gives 128, and 80 ends the data. In LZW, 258
    // is the first free code. After 65, 66 it stands for "AB"; directly after 65 it is not yet
    // defined and means the previous string plus its own first character, "AA". A clear makes it
    // free again, so the same code later yields "CD". After a bad code such as 300, the following
    // 67 is not decoded.
    const Case cases[] = {
        {"hex with white space", Kind::Hex, "48 65\n6C6C6F>", "Hello", nullptr},
        {"hex odd digit before the end marker", Kind::Hex, "414>", hex("41 40"), nullptr},
        {"hex odd digit at the end of input", Kind::Hex, "41 4", hex("41 40"), nullptr},
        {"hex illegal digit counts as 0", Kind::Hex, "4G>", hex("40"),
         "Illegal character <47> in ASCIIHex stream"},
        {"hex without end marker", Kind::Hex, "4142", "AB", nullptr},
        {"hex lower case", Kind::Hex, "6a6B>ff", "jk", nullptr},
        {"a85 zero group", Kind::A85, "z~>", std::string(4, '\0'), nullptr},
        {"a85 short last group", Kind::A85, "87cURDZ~>", "Hello", nullptr},
        {"a85 final single character gives nothing", Kind::A85, "87cURD~>", "Hell", nullptr},
        {"a85 white space inside groups", Kind::A85, std::string("87c\0U\rR D\nZ~>", 13), "Hello",
         nullptr},
        {"a85 without end marker", Kind::A85, "87cURDZ", "Hello", nullptr},
        {"a85 empty", Kind::A85, "~>", "", nullptr},
        {"runlength literal and repeat", Kind::RunLength, hex("02 41 42 43 FE 44 80"), "ABCDDD",
         nullptr},
        {"runlength end byte first", Kind::RunLength, hex("80 41 42"), "", nullptr},
        {"runlength longest repeat", Kind::RunLength, hex("81 7a 80"), std::string(128, 'z'),
         nullptr},
        {"runlength cut run is filled with FF", Kind::RunLength, hex("04 41 42"),
         hex("41 42 ff ff ff"), nullptr},
        {"runlength without end byte", Kind::RunLength, hex("00 41"), "A", nullptr},
        {"lzw with a defined code", Kind::LZW, nineBit({256, 65, 66, 258, 257}), "ABAB", nullptr},
        {"lzw without leading clear", Kind::LZW, nineBit({65, 66, 258, 257}), "ABAB", nullptr},
        {"lzw code equal to the next code", Kind::LZW, nineBit({256, 65, 258, 257}), "AAA",
         nullptr},
        {"lzw input ends without end code", Kind::LZW, nineBit({256, 65, 66}), "AB", nullptr},
        {"lzw code above the next code", Kind::LZW, nineBit({256, 65, 66, 300, 67}), "AB",
         "Bad LZW stream - unexpected code"},
        {"lzw table code right after a clear", Kind::LZW, nineBit({65, 256, 258, 257}), "A",
         "Bad LZW stream - unexpected code"},
        {"lzw clear in the middle", Kind::LZW, nineBit({65, 66, 256, 67, 68, 258, 257}), "ABCDCD",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log for each case, so reports of earlier inputs cannot satisfy or spoil the
        // checks.
        ErrorLog log;
        std::unique_ptr<Stream> str = makeFilter(c.kind, c.input);
        EXPECT_EQ(c.expected, readByChars(str.get()));
        if (c.error) {
            EXPECT_TRUE(log.has(c.error));
        } else {
            // The streamed text is evaluated only when the check fails, and then the list holds at
            // least one message, so front() is not called on an empty list.
            EXPECT_TRUE(log.messages().empty()) << log.messages().front();
        }
        // Block reads of every shape and a second pass after reset give the same bytes.
        for (int size : {1, 3, 4096}) {
            EXPECT_EQ(c.expected, readByBlocks(str.get(), size)) << "block size " << size;
        }
    }
}

TEST(SmallFilters, LZWEarlyChangeMovesTheWidthSwitch) {
    // 254 literal codes bring the next code to 511: with EarlyChange 1 the following code is
    // 10 bits wide, with EarlyChange 0 one more 9-bit code comes first.
    std::vector<std::pair<int, int>> early = {{256, 9}};
    std::string expected;
    // The first literal after the clear defines no entry, so 254 literals add 253 and move the
    // next code from 258 to 511.
    for (int i = 0; i < 254; ++i) {
        early.push_back({'a' + i % 26, 9});
        expected.push_back((char)('a' + i % 26));
    }
    // Copied here so that both inputs share the clear code and the 254 literals and differ just in
    // what follows.
    std::vector<std::pair<int, int>> late = early;
    early.push_back({'Z', 10});
    early.push_back({257, 10});
    // This literal is still 9 bits wide and brings the next code to 512, which makes the codes
    // after it 10 bits wide.
    late.push_back({'Y', 9});
    late.push_back({'Z', 10});
    late.push_back({257, 10});

    std::unique_ptr<Stream> one = makeFilter(Kind::LZW, packCodes(early), 1);
    EXPECT_EQ(expected + "Z", readByChars(one.get()));
    std::unique_ptr<Stream> zero = makeFilter(Kind::LZW, packCodes(late), 0);
    EXPECT_EQ(expected + "YZ", readByChars(zero.get()));
}

TEST(SmallFilters, LZWFullTableWithoutClearRestarts) {
    // Each literal after the first defines an entry; after 3840 codes the table is full, so the
    // next code, still 12 bits wide, is taken as the first after a clear.
    std::vector<std::pair<int, int>> codes;
    std::string expected;
    // Follows the decoder's table in step with the codes, using the EarlyChange 1 rule that
    // makeFilter applies by default.
    int nextCode = 258;
    int width = 9;
    for (int i = 0; i < 3840; ++i) {
        // Pushed before the width is updated, because the entry a code defines affects the width
        // of the codes after it.
        codes.push_back({'a' + i % 7, width});
        expected.push_back((char)('a' + i % 7));
        if (i > 0) {
            ++nextCode;
            // The width grows one code early, at 511, 1023 and 2047. There is no step at 4095,
            // since 12 bits is the longest LZW code.
            if (nextCode + 1 == 512 || nextCode + 1 == 1024 || nextCode + 1 == 2048) {
                ++width;
            }
        }
    }
    // Confirms the count the test relies on: 258 plus the 3839 entries defined by 3840 literals.
    ASSERT_EQ(4097, nextCode);
    codes.push_back({'Q', 12});
    // The restart has put the width back to 9. Q and R define entry 258 anew, so the next code
    // repeats "QR".
    codes.push_back({'R', 9});
    codes.push_back({258, 9});
    codes.push_back({257, 9});
    ErrorLog log;
    std::unique_ptr<Stream> str = makeFilter(Kind::LZW, packCodes(codes));
    EXPECT_EQ(expected + "QRQR", readByChars(str.get()));
    EXPECT_TRUE(log.has("Bad LZW stream - expected clear-table code"));
}

TEST(SmallFilters, KindsAndBinaryFlags) {
    // Empty input is enough here, as nothing is read; all four filters sit on the same sort of
    // memory stream, so the differing flags come from the filters.
    std::unique_ptr<Stream> hexStr = makeFilter(Kind::Hex, "");
    std::unique_ptr<Stream> a85 = makeFilter(Kind::A85, "");
    std::unique_ptr<Stream> lzw = makeFilter(Kind::LZW, "");
    std::unique_ptr<Stream> rl = makeFilter(Kind::RunLength, "");
    EXPECT_EQ(strASCIIHex, hexStr->getKind());
    EXPECT_EQ(strASCII85, a85->getKind());
    EXPECT_EQ(strLZW, lzw->getKind());
    EXPECT_EQ(strRunLength, rl->getKind());
    // Text filters ask their input about text, binary filters about binary data.
    EXPECT_FALSE(hexStr->isBinary());
    EXPECT_FALSE(a85->isBinary());
    EXPECT_TRUE(lzw->isBinary());
    EXPECT_TRUE(rl->isBinary());
}

} // namespace
