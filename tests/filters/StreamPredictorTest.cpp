// TIFF and PNG predictors, reached through the Flate and LZW filters that own them.
#include "filters/FlateStream.h"
#include "filters/LZWStream.h"
#include "support/DeflateFixtures.h"
#include "support/FilterTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace filtertest;

namespace {

// Checks that predicted rows come out of the Flate and LZW filters as the original bytes. Fixed
// cases give the predicted bytes and the result by hand, while a round-trip test filters generated
// images with its own PNG encoder and expects them back. Either way the rows are compressed,
// wrapped in a filter with the given row layout and read several times, by characters and in
// blocks, so that state left over from one pass would show in the next.
struct Params {
    int predictor;
    int colors;
    int bits;
    int columns;
};

// The filter takes the columns before the colours and bits, unlike the order in Params, so the
// fields are passed by name and not in sequence.
std::unique_ptr<Stream> predictedFlate(const std::string& rows, const Params& p) {
    return std::unique_ptr<Stream>(new FlateStream(memStream(zlibCompress(rows, 6)), p.predictor,
                                                   p.columns, p.colors, p.bits));
}

void expectEveryRead(Stream* str, const std::string& expected) {
    EXPECT_EQ(expected, readByChars(str));
    // A second pass after reset starts from a zero previous row again.
    EXPECT_EQ(expected, readByChars(str));
    EXPECT_EQ(expected, readByBlocks(str, 1));
    // Five bytes do not line up with most of the row lengths used, so blocks begin and end inside
    // rows.
    EXPECT_EQ(expected, readByBlocks(str, 5));
    EXPECT_EQ(expected, readByBlocks(str, 4096));
}

struct Case {
    const char* what;
    Params params;
    std::string rows; // the predicted bytes, before compression
    std::string expected;
};

TEST(StreamPredictor, DecodeTable) {
    // For PNG the type byte in front of each row picks the filter; the predictor number does not.
    // In the Average case 64 + (00 + c8) / 2 gives c8, and the next byte needs (c8 + c8) / 2 = c8,
    // where a sum cut to 8 bits would give 48. TIFF adds sample by sample: 4-bit samples 1, 2, 3
    // become 1, 3, 6 and the pad 5 stays, while 2-bit samples 3, 3, 3, 3 become 3, 2, 1, 0, which
    // is e4. Layouts out of range pass the data through unchanged, type bytes included.
    const Case cases[] = {
        {"two PNG Up rows",
         {12, 1, 8, 3},
         hex("02 01 01 01 02 01 01 01"),
         hex("01 01 01 02 02 02")},
        {"PNG filter type 7 is taken unfiltered", {10, 1, 8, 2}, hex("07 05 06"), hex("05 06")},
        {"PNG Sub, Average and Paeth",
         {15, 1, 8, 2},
         hex("01 0a 05 03 01 02 04 01 01"),
         hex("0a 0f 06 0c 07 0d")},
        {"PNG Average sums before halving",
         {15, 1, 8, 2},
         hex("00 c8 c8 03 64 00"),
         hex("c8 c8 c8 c8")},
        {"PNG Sub with three-byte pixels",
         {11, 3, 8, 2},
         hex("01 01 02 03 10 20 30"),
         hex("01 02 03 11 22 33")},
        {"TIFF 8 bits, 3 colours",
         {2, 3, 8, 2},
         hex("10 20 30 01 02 03"),
         hex("10 20 30 11 22 33")},
        {"TIFF 1 bit", {2, 1, 1, 8}, hex("80"), hex("ff")},
        {"TIFF 16 bits", {2, 1, 16, 2}, hex("00 ff 00 01"), hex("00 ff 01 00")},
        {"TIFF 4 bits keeps the pad bits", {2, 1, 4, 3}, hex("12 35"), hex("13 65")},
        {"TIFF 2 bits wraps modulo 4", {2, 1, 2, 4}, hex("ff"), hex("e4")},
        {"TIFF rows restart at the left", {2, 1, 8, 2}, hex("05 01 07 01"), hex("05 06 07 08")},
        {"no predictor for 0 columns", {15, 1, 8, 0}, hex("01 02 03"), hex("01 02 03")},
        {"no predictor for 17 bits", {15, 1, 17, 1}, hex("01 02 03"), hex("01 02 03")},
        {"no predictor for 33 colours", {15, 33, 8, 1}, hex("01 02 03"), hex("01 02 03")},
        {"no predictor for a huge row", {15, 32, 16, 0x7fffffff}, hex("01 02"), hex("01 02")},
        {"data ends after a filter-type byte",
         {12, 1, 8, 3},
         hex("02 01 01 01 02"),
         hex("01 01 01")},
        {"a cut row keeps the previous row's bytes",
         {12, 1, 8, 3},
         hex("02 01 02 03 02 05"),
         hex("01 02 03 06 02 03")},
        {"a cut first row is filled with zeros", {10, 1, 8, 3}, hex("00 07"), hex("07 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Stream> str = predictedFlate(c.rows, c.params);
        expectEveryRead(str.get(), c.expected);
    }
}

// The PNG filters of RFC 2083, applied to a row against the previous one.
std::string pngEncode(const std::string& image, int rowBytes, int pixelBytes) {
    std::string out;
    // The row above the first one counts as zeros, as the PNG filters define it.
    std::string prev(rowBytes, '\0');
    for (size_t start = 0, row = 0; start < image.size(); start += rowBytes, ++row) {
        // The image has to be a whole number of rows; a shorter last piece would be indexed past
        // its end below.
        std::string cur = image.substr(start, rowBytes);
        int type = (int)(row % 5);
        out.push_back((char)type);
        for (int i = 0; i < rowBytes; ++i) {
            int x = (unsigned char)cur[i];
            // The left neighbour is the same byte of the previous pixel, not the previous byte,
            // and counts as 0 in the first pixel of a row.
            int a = i >= pixelBytes ? (unsigned char)cur[i - pixelBytes] : 0;
            int b = (unsigned char)prev[i];
            int c = i >= pixelBytes ? (unsigned char)prev[i - pixelBytes] : 0;
            int pred = 0;
            if (type == 1) {
                pred = a;
            } else if (type == 2) {
                pred = b;
            } else if (type == 3) {
                pred = (a + b) / 2;
            } else if (type == 4) {
                int p = a + b - c;
                int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
                // Ties are settled in the order left, above, upper left. The decoder has to use
                // the same order, or the rows drift apart from the first tie on.
                pred = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
            }
            // The difference is kept modulo 256, so a negative one wraps and the decoder's
            // addition wraps it back.
            out.push_back((char)(x - pred));
        }
        // Prediction works on the original bytes, not the filtered ones, because the decoder has
        // just the restored row to look back at.
        prev = cur;
    }
    return out;
}

TEST(StreamPredictor, PngRoundTripsForEveryFilterType) {
    // Rows cycle through the five filter types; pixels of 1 to 8 bytes.
    const Params shapes[] = {
        {15, 1, 8, 37}, {15, 3, 8, 17}, {15, 4, 16, 9}, {15, 1, 1, 70}, {14, 2, 4, 11}};
    // A fixed seed gives the same images on each run.
    std::mt19937 rng(11);
    for (const Params& p : shapes) {
        SCOPED_TRACE(testing::Message() << p.colors << " colours, " << p.bits << " bits");
        // Rounded up, so pixels smaller than a byte still look back one whole byte. Four 16-bit
        // colours make 8 bytes.
        int pixelBytes = (p.colors * p.bits + 7) / 8;
        // Rows are padded to a byte: 70 one-bit pixels take 9 bytes. The two pad bits hold image
        // data as well and have to survive.
        int rowBytes = (p.columns * p.colors * p.bits + 7) / 8;
        std::string image;
        // Twelve rows run through the five filter types twice and then begin a third round.
        for (int i = 0; i < rowBytes * 12; ++i) {
            // Smooth values with noise so every filter sees carries and ties.
            image.push_back((char)((i * 3 + rng() % 40) & 0xff));
        }
        std::unique_ptr<Stream> str = predictedFlate(pngEncode(image, rowBytes, pixelBytes), p);
        expectEveryRead(str.get(), image);
    }
}

TEST(StreamPredictor, LZWOutputIsPredictedToo) {
    // 9-bit codes 256, 2, 1, 1, 1, 2, 1, 1, 1, 257 give the two Up rows of the table above.
    std::string packed;
    unsigned long long acc = 0;
    int bits = 0;
    for (int code : {256, 2, 1, 1, 1, 2, 1, 1, 1, 257}) {
        acc = (acc << 9) | (unsigned)code;
        bits += 9;
        while (bits >= 8) {
            packed.push_back((char)((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Ten 9-bit codes are 90 bits, or 11 bytes and 2 bits, so a partial byte is left to write
    // here.
    packed.push_back((char)((acc << (8 - bits)) & 0xff));
    std::unique_ptr<Stream> str(new LZWStream(memStream(packed), 12, 3, 1, 8, 1));
    expectEveryRead(str.get(), hex("01 01 01 02 02 02"));
    str->reset();
    // The first raw byte is the Up type byte of the first row, which the predicted output does not
    // contain.
    EXPECT_EQ(2, str->getRawChar()) << "getRawChar gives the bytes before prediction";
    str->close();
}

} // namespace
