// The CCITT fax decoder against libtiff: bilevel images are coded by libtiff (G3 1-D, G3 2-D,
// G4, Modified Huffman) in the test run, and our rows must equal libtiff's decoding.
#include "filters/CCITTFaxStream.h"

#include "filters/internal/CCITTFaxTables.h"
#include "pdf/Dict.h"
#include "pdf/gmem.h"
#include "support/FilterTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct FaxParams {
    int k = 0;
    bool endOfLine = false;
    bool byteAlign = false;
    int columns = 1728;
    int rows = 0;
    bool endOfBlock = true;
    bool blackIs1 = false;
};

Bytes decode(const Bytes& data, const FaxParams& p) {
    CCITTFaxStream str(makeMemStream(data), p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                       p.endOfBlock, p.blackIs1);
    return readAll(&str);
}

// A bilevel picture, one byte per pixel (1 = black), with runs of every length class: short
// runs, runs past 64 (make-up codes), and in wide images runs past 1728 (the shared codes).
std::vector<Bytes> makePicture(int w, int h) {
    std::vector<Bytes> rows(h, Bytes(w, 0));
    unsigned seed = 99;
    for (int y = 0; y < h; ++y) {
        int x = 0, colour = (y % 3 == 1);
        while (x < w) {
            seed = seed * 1103515245 + 12345;
            int kind = (seed >> 16) % 10;
            int len = kind < 6 ? 1 + (seed >> 20) % 9
                               : (kind < 9 ? 10 + (seed >> 20) % 200 : 1 + (seed >> 18) % 3000);
            // Every fourth row repeats the one above with small shifts: vertical modes.
            for (int i = 0; i < len && x < w; ++i, ++x) {
                rows[y][x] = static_cast<unsigned char>(colour);
            }
            colour ^= 1;
        }
        if (y % 4 == 3) {
            for (int i = 0; i < w; ++i) {
                rows[y][i] = rows[y - 1][(i + (y % 7) - 3 + w) % w];
            }
        }
    }
    if (h > 0) {
        std::fill(rows[0].begin(), rows[0].end(), 0); // an all-white row
    }
    return rows;
}

struct TiffCoding {
    int compression;
    uint32_t group3Options;
};

// Codes the picture with libtiff into one strip and returns the strip's raw bytes, with
// libtiff's own decoding of it in `decoded` (one byte per pixel).
Bytes tiffEncode(const std::vector<Bytes>& pic, int w, TiffCoding coding,
                 std::vector<Bytes>* decoded) {
    char path[] = "/tmp/jxfaxtestXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    int h = static_cast<int>(pic.size());
    TIFF* tif = TIFFOpen(path, "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, coding.compression);
    if (coding.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding.group3Options);
    }
    Bytes line((w + 7) / 8);
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < w; ++x) {
            if (pic[y][x]) {
                line[x / 8] |= 0x80 >> (x % 8);
            }
        }
        TIFFWriteScanline(tif, line.data(), y, 0);
    }
    TIFFClose(tif);

    tif = TIFFOpen(path, "r");
    tmsize_t size = TIFFRawStripSize(tif, 0);
    Bytes raw(size);
    TIFFReadRawStrip(tif, 0, raw.data(), size);
    decoded->assign(h, Bytes(w));
    for (int y = 0; y < h; ++y) {
        TIFFReadScanline(tif, line.data(), y, 0);
        for (int x = 0; x < w; ++x) {
            (*decoded)[y][x] = (line[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    TIFFClose(tif);
    unlink(path);
    return raw;
}

// Our packed output as one byte per pixel (1 = black), dropping the fill bits of each row.
std::vector<Bytes> unpack(const Bytes& out, int w, bool blackIs1) {
    int rowBytes = (w + 7) / 8;
    std::vector<Bytes> rows;
    for (size_t y = 0; (y + 1) * rowBytes <= out.size(); ++y) {
        Bytes row(w);
        for (int x = 0; x < w; ++x) {
            int bit = (out[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            row[x] = static_cast<unsigned char>(blackIs1 ? bit : !bit);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(CCITTFaxStreamTest, CodeTablesMatchTheRecommendation) {
    // Within each set the codes are distinct and prefix-free, and they fill the whole code
    // space except what T.4 leaves to other codes: a mistyped bit breaks one of the two.
    auto check = [](std::vector<FaxCodeWord> codes, double expectedKraft) {
        double kraft = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            std::string a = codes[i].bits;
            kraft += 1.0 / (1 << a.size());
            for (size_t j = 0; j < codes.size(); ++j) {
                std::string b = codes[j].bits;
                EXPECT_TRUE(i == j || b.compare(0, a.size(), a) != 0) << a << " prefixes " << b;
            }
        }
        EXPECT_DOUBLE_EQ(kraft, expectedKraft);
    };
    std::vector<FaxCodeWord> white(std::begin(faxWhiteCodes), std::end(faxWhiteCodes));
    std::vector<FaxCodeWord> black(std::begin(faxBlackCodes), std::end(faxBlackCodes));
    std::vector<FaxCodeWord> shared(std::begin(faxSharedCodes), std::end(faxSharedCodes));
    // Terminating and make-up codes use everything but the prefix 0000000, which belongs to
    // the shared make-up codes and the end-of-line code.
    check(white, 127.0 / 128);
    check(black, 127.0 / 128);
    for (const FaxCodeWord& c : shared) {
        EXPECT_EQ(std::string(c.bits).compare(0, 7, "0000000"), 0) << c.bits;
        white.push_back(c);
        black.push_back(c);
    }
    check(white, 127.0 / 128 + 17.0 / 4096);
    check(black, 127.0 / 128 + 17.0 / 4096);
    // The mode codes leave 000000 to the extension codes.
    check(std::vector<FaxCodeWord>(std::begin(faxTwoDimCodes), std::end(faxTwoDimCodes)),
          63.0 / 64);
    // Run values: 0..63 in order, then the make-up codes 64..1728 in steps of 64.
    for (int i = 0; i < 91; ++i) {
        int value = i < 64 ? i : (i - 63) * 64;
        EXPECT_EQ(faxWhiteCodes[i].value, value);
        EXPECT_EQ(faxBlackCodes[i].value, value);
    }

    // Every code is found through the lookup tables the decoder uses with 12 or 13 bits of
    // look-ahead, with its own length and value.
    auto lookWhite = [](int code12) {
        return (code12 >> 5) == 0 ? whiteTab1[code12 & 0x1F] : whiteTab2[code12 >> 3];
    };
    auto lookBlack = [](int code13) {
        if ((code13 >> 7) == 0) {
            return blackTab1[code13 & 0x7F];
        }
        if ((code13 >> 9) == 0) {
            return blackTab2[(code13 >> 1) - 64];
        }
        return blackTab3[code13 >> 7];
    };
    for (const FaxCodeWord& c : white) {
        int len = faxtables::codeLength(c.bits);
        FaxCodeEntry e = lookWhite(faxtables::codeValue(c.bits) << (12 - len));
        EXPECT_EQ(e.codeLen, len) << c.bits;
        EXPECT_EQ(e.value, c.value) << c.bits;
    }
    for (const FaxCodeWord& c : black) {
        int len = faxtables::codeLength(c.bits);
        FaxCodeEntry e = lookBlack(faxtables::codeValue(c.bits) << (13 - len));
        EXPECT_EQ(e.codeLen, len) << c.bits;
        EXPECT_EQ(e.value, c.value) << c.bits;
    }
    for (const FaxCodeWord& c : faxTwoDimCodes) {
        int len = faxtables::codeLength(c.bits);
        EXPECT_EQ(twoDimTab1[faxtables::codeValue(c.bits) << (7 - len)].value, c.value);
    }
    EXPECT_EQ(twoDimTab1[0b0000001].codeLen, -1); // extension codes are not supported
}

struct TiffCase {
    const char* name;
    TiffCoding coding;
    FaxParams params; // columns and rows are filled in from the picture
    int width;
};

TEST(CCITTFaxStreamTest, MatchesLibtiff) {
    const TiffCase cases[] = {
        {"G3 1-D, EndOfLine", {COMPRESSION_CCITTFAX3, 0}, {0, true}, 1728},
        {"G3 1-D, rows counted, no end of block",
         {COMPRESSION_CCITTFAX3, 0},
         {0, true, false, 0, -1, false},
         1728},
        {"G3 1-D, EOL found without EndOfLine", {COMPRESSION_CCITTFAX3, 0}, {0}, 300},
        {"G3 1-D, wide rows with extended make-up codes",
         {COMPRESSION_CCITTFAX3, 0},
         {0, true},
         5000},
        {"G3 1-D, fill bits before each EOL",
         {COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS},
         {0, true, true},
         1000},
        {"G3 2-D", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}, {4, true}, 1728},
        {"G3 2-D, BlackIs1, narrow",
         {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
         {4, true, false, 0, 0, true, true},
         37},
        {"G3 2-D with fill bits",
         {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS},
         {1, true, true},
         2600},
        {"G4", {COMPRESSION_CCITTFAX4, 0}, {-1}, 1728},
        {"G4, wide", {COMPRESSION_CCITTFAX4, 0}, {-1}, 5000},
        {"G4, rows counted, no end of block",
         {COMPRESSION_CCITTFAX4, 0},
         {-1, false, false, 0, -1, false},
         333},
        {"G4, ten columns", {COMPRESSION_CCITTFAX4, 0}, {-1}, 10},
        {"Modified Huffman, byte-aligned rows",
         {COMPRESSION_CCITTRLE, 0},
         {0, false, true, 0, -1, false},
         203},
    };
    const int height = 40;
    for (const TiffCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> pic = makePicture(c.width, height);
        std::vector<Bytes> expected;
        Bytes raw = tiffEncode(pic, c.width, c.coding, &expected);
        ASSERT_EQ(expected, pic); // libtiff round-trips the picture
        FaxParams p = c.params;
        p.columns = c.width;
        if (p.rows == -1) {
            p.rows = height;
        }
        Bytes out = decode(raw, p);
        EXPECT_EQ(out.size(), size_t(height) * ((c.width + 7) / 8));
        std::vector<Bytes> rows = unpack(out, c.width, p.blackIs1);
        ASSERT_EQ(rows.size(), expected.size());
        for (int y = 0; y < height; ++y) {
            ASSERT_EQ(rows[y], expected[y]) << "row " << y;
        }
        // Fill bits: 0, or 1 with BlackIs1.
        if (c.width % 8) {
            unsigned char fill = (1 << (8 - c.width % 8)) - 1;
            EXPECT_EQ(out[(c.width + 7) / 8 - 1] & fill, p.blackIs1 ? fill : 0);
        }
    }
}

// Bits written as text ("0101...", spaces ignored), packed MSB first, zero-padded.
Bytes bits(const std::string& text) {
    Bytes out;
    int n = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') {
            continue;
        }
        if (n % 8 == 0) {
            out.push_back(0);
        }
        if (ch == '1') {
            out.back() |= 0x80 >> (n % 8);
        }
        ++n;
    }
    return out;
}

const std::string eol = "000000000001";
const std::string white1728 = "010011011 00110101"; // make-up 1728, terminating 0

struct HandCase {
    const char* name;
    std::string data;
    FaxParams params;
    Bytes expected;
};

Bytes repeat(unsigned char b, size_t n) {
    return Bytes(n, b);
}

TEST(CCITTFaxStreamTest, HandCodedRows) {
    FaxParams defaults;
    FaxParams blackIs1;
    blackIs1.blackIs1 = true;
    FaxParams ten;
    ten.columns = 10;
    FaxParams tenBlack = ten;
    tenBlack.blackIs1 = true;
    FaxParams twoRows;
    twoRows.rows = 2;
    twoRows.endOfBlock = false;
    FaxParams t6;
    t6.k = -1;
    t6.columns = 8;
    FaxParams t6Aligned = t6;
    t6Aligned.byteAlign = true;
    FaxParams k4;
    k4.k = 4;
    k4.columns = 8;
    FaxParams oneColumn = t6;
    oneColumn.columns = 1;
    FaxParams t6Counted = t6;
    t6Counted.endOfBlock = false;
    t6Counted.rows = 5;

    // Columns 10: white 3 (1000), black 2 (11), white 5 (1100).
    const std::string row10 = "1000 11 1100";
    const HandCase cases[] = {
        {"one white row of 1728", white1728, defaults, repeat(0xFF, 216)},
        {"the same with BlackIs1", white1728, blackIs1, repeat(0x00, 216)},
        {"ten columns", row10, ten, {0xE7, 0xC0}},
        {"ten columns, BlackIs1", row10, tenBlack, {0x18, 0x3F}},
        {"Rows 2 without end of block stops after two rows",
         row10 + row10 + row10,
         [&] {
             FaxParams p = ten;
             p.rows = 2;
             p.endOfBlock = false;
             return p;
         }(),
         {0xE7, 0xC0, 0xE7, 0xC0}},
        {"with end of block, Rows is ignored",
         row10 + row10 + row10,
         [&] {
             FaxParams p = ten;
             p.rows = 2;
             return p;
         }(),
         {0xE7, 0xC0, 0xE7, 0xC0, 0xE7, 0xC0}},
        {"leading fill and EOL switch EndOfLine on",
         "0000" + eol + row10 + eol + row10,
         ten,
         {0xE7, 0xC0, 0xE7, 0xC0}},
        // T.6 rows of 8: horizontal white 2 (0111) black 3 (10) then V0 to the end... the
        // second row copies the first with two V0 codes, then the end-of-block pattern; the
        // row after it is never read.
        {"T.6 end of facsimile block",
         "001 0111 10 1 "
         "1 1 1 " +
             eol + eol + "1 1 1",
         t6,
         {0xC7, 0xC7}},
        // After a row, 00 10 01 (aligned) is two EOLs: the end.
        {"T.6 aligned, end of block found",
         "001 0111 10 1 000000 00000000 00010000 00000001 1000",
         t6Aligned,
         {0xC7}},
        // AB 10 01 is data: a row (V0, VL1, V0), then a pass code and an invalid code.
        {"T.6 aligned, AB 10 01 is a row",
         "001 0111 10 1 000000 10101011 00010000 00000001",
         t6Aligned,
         {0xC7, 0xCF, 0xFF}},
        // K 4: tag bit 1 (1-D row) then tag 0 (2-D row copying it).
        {"K 4 tag bits",
         eol + "1" + "0111 10 1000" + eol + "0" + "1 1 1" + eol + "1" + eol + "1" + eol + "1" +
             eol + "1" + eol + "1" + eol + "1",
         k4,
         {0xC7, 0xC7}},
        // A run of 1800 (1792 + 8) in a 1728-column row: cut at 1728.
        {"run longer than the row", "00000001000 10011", defaults, repeat(0xFF, 216)},
        // An undefined 2-D code (extension 0000001) in the second row: that row is completed
        // in white and the image ends.
        {"undefined two-dimensional code",
         "001 0111 10 1 "
         "0000001 111",
         t6,
         {0xC7, 0xFF}},
        // One column: VL1, then a horizontal pair whose first run fills the row; the second
        // run must not add an entry past the row's end (the next 2-D row copies them all).
        {"horizontal runs past the row end", "010 001 010 000111 1", oneColumn, {0x00, 0x80}},
        // Data that ends: rows counted would ask for 5, but T.6 data ends after one row.
        {"end of data stops a counted image", "001 0111 10 1", t6Counted, {0xC7}},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(bits(c.data), c.params), c.expected);
    }
}

TEST(CCITTFaxStreamTest, DamagedDataEndsCleanly) {
    std::vector<Bytes> pic = makePicture(300, 30);
    std::vector<Bytes> unused;
    const TiffCoding codings[] = {{COMPRESSION_CCITTFAX3, 0},
                                  {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING},
                                  {COMPRESSION_CCITTFAX4, 0}};
    const int ks[] = {0, 1, -1};
    for (int i = 0; i < 3; ++i) {
        Bytes raw = tiffEncode(pic, 300, codings[i], &unused);
        for (bool eob : {true, false}) {
            FaxParams p;
            p.k = ks[i];
            p.columns = 300;
            p.endOfBlock = eob;
            // Truncations and byte flips: each decodes to whole rows, never more than one
            // row per input bit (the decoder consumes input for every row it makes).
            for (size_t cut = 0; cut < raw.size(); cut += 7) {
                Bytes d(raw.begin(), raw.begin() + cut);
                Bytes out = decode(d, p);
                EXPECT_EQ(out.size() % 38, 0u);
                EXPECT_LE(out.size() / 38, d.size() * 8 + 1) << cut;
            }
            for (size_t at = 0; at < raw.size(); at += 5) {
                Bytes d = raw;
                d[at] ^= 0x24;
                Bytes out = decode(d, p);
                EXPECT_EQ(out.size() % 38, 0u);
                EXPECT_LE(out.size() / 38, d.size() * 8 + 1) << at;
            }
        }
    }
    // Zero bits forever are not an image: all-zero input ends.
    FaxParams p;
    p.endOfBlock = false;
    EXPECT_LE(decode(Bytes(64, 0), p).size(), 216u * 64 * 8);
    // Absurd widths are refused without allocating.
    p.columns = 2147483647;
    EXPECT_TRUE(decode(bits(white1728), p).empty());
}

TEST(CCITTFaxStreamTest, ResetStartsOver) {
    std::vector<Bytes> pic = makePicture(100, 12);
    std::vector<Bytes> unused;
    Bytes raw = tiffEncode(pic, 100, {COMPRESSION_CCITTFAX4, 0}, &unused);
    CCITTFaxStream str(makeMemStream(raw), -1, false, false, 100, 0, true, false);
    Bytes first = readAll(&str);
    str.reset();
    for (int i = 0; i < 30; ++i) {
        str.getChar();
    }
    EXPECT_EQ(readAll(&str), first);
    EXPECT_EQ(first.size(), 13u * 12);
    EXPECT_EQ(str.getKind(), strCCITTFax);
}

// mutool's decoding of object `num` of a PDF (`mutool show -b`), or empty when mutool is
// not there. It pads rows with 1 bits where we pad with 0 bits.
Bytes mutoolDecode(const std::string& pdf, int num) {
    std::string cmd = "mutool show -b '" + pdf + "' " + std::to_string(num) + " 2>/dev/null";
    Bytes out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        return out;
    }
    int c;
    while ((c = fgetc(p)) != EOF) {
        out.push_back(static_cast<unsigned char>(c));
    }
    pclose(p);
    return out;
}

// The corpus file codes three pictures as G4, G3 1-D and G3 2-D, each with EndOfBlock false
// and true. Each pair must agree, and agree with mutool's decoding when mutool is installed.
TEST(CCITTFaxStreamTest, CorpusStreamsMatchMutool) {
    std::string path = std::string(JX_CORPUS_DIR) + "/ccitt_EndOfBlock_false.pdf";
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        GTEST_SKIP() << "corpus file missing";
    }
    std::string pdf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto intAfter = [&](size_t from, size_t to, const char* key) {
        size_t at = pdf.find(key, from);
        return at < to ? std::atoi(pdf.c_str() + at + std::strlen(key)) : 0;
    };
    std::vector<Bytes> results;
    for (size_t at = 0; (at = pdf.find("/DecodeParms <<", at)) != std::string::npos; ++at) {
        size_t end = pdf.find(">>", at);
        size_t streamAt = pdf.find("stream\r\n", end);
        ASSERT_NE(streamAt, std::string::npos);
        size_t objAt = pdf.rfind(" 0 obj", at);
        size_t numAt = pdf.rfind('\n', objAt) + 1;
        int objNum = std::atoi(pdf.c_str() + numAt);
        FaxParams p;
        p.columns = intAfter(at, end, "/Columns ");
        p.rows = intAfter(at, end, "/Rows ");
        p.k = intAfter(at, end, "/K ");
        p.endOfBlock = pdf.find("/EndOfBlock true", at) < end;
        int length = intAfter(end, streamAt, "/Length ");
        Bytes data(pdf.begin() + streamAt + 8, pdf.begin() + streamAt + 8 + length);

        // Through the filter chain, as the parser builds it.
        Object dict, filter, parms, v;
        dict.initDict(static_cast<XRef*>(nullptr));
        dict.getDict()->add(copyString("Filter"), filter.initName("CCF"));
        parms.initDict(static_cast<XRef*>(nullptr));
        parms.getDict()->add(copyString("K"), v.initInt(p.k));
        parms.getDict()->add(copyString("Columns"), v.initInt(p.columns));
        parms.getDict()->add(copyString("Rows"), v.initInt(p.rows));
        parms.getDict()->add(copyString("EndOfBlock"), v.initBool(p.endOfBlock));
        dict.getDict()->add(copyString("DecodeParms"), &parms);
        Stream* str = makeMemStream(data)->addFilters(&dict);
        ASSERT_EQ(str->getKind(), strCCITTFax);
        Bytes out = readAll(str);
        delete str;
        dict.free();
        std::vector<Bytes> rows = unpack(out, p.columns, false);
        EXPECT_EQ(rows.size(), size_t(p.rows)) << "object " << objNum;
        Bytes oracle = mutoolDecode(path, objNum);
        if (!oracle.empty()) {
            EXPECT_EQ(rows, unpack(oracle, p.columns, false)) << "object " << objNum;
        }
        results.push_back(out);
    }
    ASSERT_EQ(results.size(), 6u);
    for (size_t i = 0; i < results.size(); i += 2) {
        EXPECT_EQ(results[i], results[i + 1]) << "images " << i << " and " << i + 1;
    }
    EXPECT_NE(results[0], results[2]);
}

} // namespace
