// The DCT decoder against libjpeg: fixtures are encoded by libjpeg in the test run and our
// samples must lie within 2 levels of libjpeg's decoding of the same data.
#include "filters/DCTStream.h"

#include "filters/internal/DCTTables.h"
#include "pdf/Dict.h"
#include "pdf/gmem.h"
#include "support/FilterTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <jpeglib.h>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

enum class Space { gray, ycc, rgb, ycck };

struct EncodeOptions {
    int width, height;
    Space space;
    int hSamp = 1, vSamp = 1; // first component
    bool progressive = false;
    int restartMcus = 0;
    bool optimize = false;
    bool separateScans = false; // sequential, one scan per component
    bool extraSegments = false; // COM and APP1 before the frame
    int quality = 85;
};

int componentsOf(Space s) {
    return s == Space::gray ? 1 : (s == Space::ycck ? 4 : 3);
}

// A deterministic picture with gradients, edges and noise, so that blocks carry positive and
// negative AC coefficients of every size.
Bytes makePicture(int w, int h, int comps) {
    Bytes px(size_t(w) * h * comps);
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < comps; ++c) {
                seed = seed * 1103515245 + 12345;
                int v = (x * 255) / (w > 1 ? w - 1 : 1);
                if (c == 1) {
                    v = (y * 255) / (h > 1 ? h - 1 : 1);
                } else if (c == 2) {
                    v = ((x / 5 + y / 3) & 1) ? 220 : 30;
                } else if (c == 3) {
                    v = (x + y) * 3 & 255;
                }
                v += int((seed >> 16) % 41) - 20;
                px[(size_t(y) * w + x) * comps + c] =
                    static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
    return px;
}

Bytes encode(const EncodeOptions& o, const Bytes& px) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = o.width;
    cinfo.image_height = o.height;
    cinfo.input_components = componentsOf(o.space);
    cinfo.in_color_space =
        o.space == Space::gray ? JCS_GRAYSCALE : (o.space == Space::ycck ? JCS_CMYK : JCS_RGB);
    jpeg_set_defaults(&cinfo);
    if (o.space == Space::rgb) {
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    } else if (o.space == Space::ycck) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    cinfo.comp_info[0].h_samp_factor = o.hSamp;
    cinfo.comp_info[0].v_samp_factor = o.vSamp;
    for (int c = 1; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.restart_interval = o.restartMcus;
    cinfo.optimize_coding = o.optimize ? TRUE : FALSE;
    jpeg_scan_info scans[4];
    if (o.progressive) {
        jpeg_simple_progression(&cinfo);
    } else if (o.separateScans) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            scans[c].comps_in_scan = 1;
            scans[c].component_index[0] = c;
            scans[c].Ss = 0;
            scans[c].Se = 63;
            scans[c].Ah = scans[c].Al = 0;
        }
        cinfo.scan_info = scans;
        cinfo.num_scans = cinfo.num_components;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (o.extraSegments) {
        const char text[] = "a comment \xff\xd9 that looks like EOI";
        jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(text), sizeof text);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>("Exif\0\0"), 6);
    }
    int rowBytes = o.width * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(px.data() + size_t(cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(mem, mem + memSize);
    free(mem);
    return out;
}

// libjpeg's decoding with plain replication of subsampled components, which is what our
// decoder does; `rawYCC` asks for the samples before the colour transform.
Bytes oracleDecode(const Bytes& jpeg, bool rawYCC = false, unsigned maxRows = ~0u) {
    jpeg_decompress_struct dinfo;
    jpeg_error_mgr jerr;
    dinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&dinfo);
    jpeg_mem_src(&dinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&dinfo, TRUE);
    dinfo.do_fancy_upsampling = FALSE;
    dinfo.dct_method = JDCT_ISLOW;
    if (rawYCC) {
        dinfo.out_color_space = dinfo.jpeg_color_space;
    }
    jpeg_start_decompress(&dinfo);
    int rowBytes = dinfo.output_width * dinfo.output_components;
    unsigned rows = std::min(maxRows, unsigned(dinfo.output_height));
    Bytes out(size_t(rowBytes) * rows);
    while (dinfo.output_scanline < rows) {
        JSAMPROW row = out.data() + size_t(dinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&dinfo, &row, 1);
    }
    if (rows == dinfo.output_height) {
        jpeg_finish_decompress(&dinfo);
    }
    jpeg_destroy_decompress(&dinfo);
    return out;
}

Bytes ourDecode(const Bytes& jpeg, int colorTransform = -1) {
    DCTStream str(makeMemStream(jpeg), colorTransform);
    return readAll(&str);
}

// Two IDCTs that each stay within one level of the exact transform may differ by one level in
// Y, Cb and Cr; the colour transform turns that into up to 3 levels of R, G or B (1 + 1.772).
constexpr int colorTolerance = 3;

int maxDifference(const Bytes& a, const Bytes& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// Splices bytes into a JPEG after its SOI marker, or replaces the byte at an offset.
size_t findMarker(const Bytes& jpeg, int code, size_t from = 0) {
    for (size_t i = from; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) {
            return i;
        }
    }
    return std::string::npos;
}

TEST(DCTStreamTest, ZigZagTableWalksTheAntiDiagonals) {
    // Rebuild T.81 Figure A.6 by walking the diagonals in alternating directions.
    int expected[64];
    int k = 0;
    for (int s = 0; s < 15; ++s) {
        for (int i = 0; i <= s; ++i) {
            int row = (s & 1) ? i : s - i;
            int col = s - row;
            if (row < 8 && col < 8) {
                expected[k++] = row * 8 + col;
            }
        }
    }
    ASSERT_EQ(k, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(dctZigZag[i], expected[i]) << "position " << i;
    }
}

struct MatchCase {
    const char* name;
    EncodeOptions options;
};

TEST(DCTStreamTest, MatchesLibjpegWithinTwoLevels) {
    const MatchCase cases[] = {
        {"grey baseline", {37, 29, Space::gray}},
        {"grey one pixel", {1, 1, Space::gray}},
        {"RGB 4:4:4", {40, 24, Space::ycc}},
        {"RGB 4:2:0, width 100", {100, 50, Space::ycc, 2, 2}},
        {"RGB 4:2:2 with restarts every 2 MCUs", {33, 17, Space::ycc, 2, 1, false, 2}},
        {"RGB optimized tables, COM and APP1",
         {41, 19, Space::ycc, 1, 1, false, 0, true, false, true}},
        // Lone-component scans cover ceil(100 / 8) = 13 luma blocks across, not the 14 of the
        // MCU grid.
        {"RGB 4:2:0 one scan per component", {100, 50, Space::ycc, 2, 2, false, 0, false, true}},
        {"RGB stored untransformed (Adobe flag 0)", {20, 20, Space::rgb}},
        {"CMYK as YCCK (Adobe flag 2)", {24, 16, Space::ycck}},
        {"grey with 2x2 sampling in its header", {27, 21, Space::gray, 2, 2}},
        {"grey progressive", {45, 31, Space::gray, 1, 1, true}},
        {"RGB progressive 4:2:0", {100, 50, Space::ycc, 2, 2, true}},
        {"RGB progressive 4:2:2", {61, 43, Space::ycc, 2, 1, true}},
        {"RGB progressive with restarts", {50, 34, Space::ycc, 2, 2, true, 3}},
        {"CMYK progressive", {23, 18, Space::ycck, 1, 1, true}},
        // Frames of a megabyte and more are mapped on their own and trimmed once packed.
        {"grey progressive, large frame", {800, 700, Space::gray, 1, 1, true}},
        {"RGB progressive 4:2:0, large frames", {776, 770, Space::ycc, 2, 2, true}},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodeOptions& o = c.options;
        Bytes jpeg = encode(o, makePicture(o.width, o.height, componentsOf(o.space)));
        Bytes expected = oracleDecode(jpeg);
        Bytes actual = ourDecode(jpeg);
        ASSERT_EQ(actual.size(), size_t(o.width) * o.height * componentsOf(o.space));
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_LE(maxDifference(actual, expected), colorTolerance);
        // Before the colour transform the samples themselves are within 2 levels (YCCK data
        // carries an Adobe marker, which overrides ColorTransform 0).
        if (o.space != Space::ycck) {
            Bytes raw = ourDecode(jpeg, 0);
            ASSERT_EQ(raw.size(), actual.size());
            EXPECT_LE(maxDifference(raw, oracleDecode(jpeg, true)), 2);
        }
    }
}

// Coefficients as large as 8-bit data makes them: at quality 100 every step is 1, so single
// pixel checks of black and white, and flat black and white blocks, give AC and DC terms near
// +-1024, which a progressive frame must hold whole.
TEST(DCTStreamTest, ExtremeCoefficientsSurviveTheProgressiveFrame) {
    const int w = 48, h = 32;
    Bytes px(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int block = x / 8 + y / 8;
            bool checks = block % 3 == 0;
            bool white = checks ? ((x ^ y) & 1) != 0 : block % 3 == 1;
            px[size_t(y) * w + x] = white ? 255 : 0;
        }
    }
    EncodeOptions o = {w, h, Space::gray, 1, 1, true};
    o.quality = 100;
    Bytes jpeg = encode(o, px);
    Bytes actual = ourDecode(jpeg);
    ASSERT_EQ(actual.size(), px.size());
    EXPECT_LE(maxDifference(actual, oracleDecode(jpeg)), 2);
}

TEST(DCTStreamTest, ColorTransformFollowsParameterAndMarkers) {
    Bytes px = makePicture(24, 16, 3);
    Bytes jfif = encode({24, 16, Space::ycc}, px);
    // ColorTransform 0 and no Adobe marker: the YCbCr samples themselves.
    EXPECT_LE(maxDifference(ourDecode(jfif, 0), oracleDecode(jfif, true)), 2);
    EXPECT_EQ(ourDecode(jfif, 0).size(), 24u * 16 * 3);

    // Without JFIF, component ids R, G, B mean RGB data; ids 1, 2, 3 mean YCbCr.
    size_t app0 = findMarker(jfif, 0xE0);
    ASSERT_NE(app0, std::string::npos);
    int app0Len = (jfif[app0 + 2] << 8) | jfif[app0 + 3];
    Bytes noJfif = jfif;
    noJfif.erase(noJfif.begin() + app0, noJfif.begin() + app0 + 2 + app0Len);
    size_t sof = findMarker(noJfif, 0xC0);
    ASSERT_NE(sof, std::string::npos);
    Bytes rgbIds = noJfif;
    size_t sos = findMarker(rgbIds, 0xDA);
    const unsigned char ids[3] = {82, 71, 66};
    for (int c = 0; c < 3; ++c) {
        rgbIds[sof + 10 + 3 * c] = ids[c];
        ASSERT_EQ(rgbIds[sos + 5 + 2 * c], c + 1);
        rgbIds[sos + 5 + 2 * c] = ids[c];
    }
    EXPECT_LE(maxDifference(ourDecode(rgbIds), oracleDecode(jfif, true)), 2);
    EXPECT_LE(maxDifference(ourDecode(noJfif), oracleDecode(jfif)), 2);

    // Four components without an Adobe marker are delivered as they are.
    Bytes ycck = encode({24, 16, Space::ycck}, makePicture(24, 16, 4));
    size_t app14 = findMarker(ycck, 0xEE);
    ASSERT_NE(app14, std::string::npos);
    Bytes noAdobe = ycck;
    noAdobe.erase(noAdobe.begin() + app14,
                  noAdobe.begin() + app14 + 2 + ((ycck[app14 + 2] << 8) | ycck[app14 + 3]));
    EXPECT_LE(maxDifference(ourDecode(noAdobe), oracleDecode(noAdobe)), 2);
    EXPECT_GT(maxDifference(ourDecode(noAdobe), ourDecode(ycck)), 100);

    // An Adobe marker with flag 0 overrides ColorTransform 1.
    Bytes stored = encode({24, 16, Space::rgb}, px);
    EXPECT_LE(maxDifference(ourDecode(stored, 1), oracleDecode(stored)), 2);
}

TEST(DCTStreamTest, BlockReadsGiveTheBytesOfSingleReads) {
    // Blocks of odd sizes end inside pixels and rows, after single reads and before more.
    for (bool progressive : {false, true}) {
        for (Space space : {Space::gray, Space::ycc, Space::ycck}) {
            SCOPED_TRACE(std::to_string(progressive) + " " + std::to_string(int(space)));
            EncodeOptions o = {37, 23, space, 1, 1, progressive};
            Bytes jpeg = encode(o, makePicture(o.width, o.height, componentsOf(space)));
            Bytes single = ourDecode(jpeg);
            DCTStream str(makeMemStream(jpeg), -1);
            str.reset();
            Bytes blocks;
            for (int i = 0; i < 5; ++i) {
                blocks.push_back((unsigned char)str.getChar());
            }
            char buf[97];
            int n;
            while ((n = str.getBlock(buf, 97)) > 0) {
                blocks.insert(blocks.end(), buf, buf + n);
                int c = str.getChar();
                if (c >= 0) {
                    blocks.push_back((unsigned char)c);
                }
            }
            EXPECT_EQ(str.getChar(), -1);
            str.close();
            EXPECT_EQ(blocks, single);
        }
    }
}

TEST(DCTStreamTest, ResetDecodesAgainFromTheStart) {
    Bytes px = makePicture(30, 20, 3);
    for (bool progressive : {false, true}) {
        Bytes jpeg = encode({30, 20, Space::ycc, 2, 2, progressive}, px);
        DCTStream str(makeMemStream(jpeg), -1);
        Bytes first = readAll(&str);
        // A read abandoned halfway must not leak into the next one.
        str.reset();
        for (int i = 0; i < 100; ++i) {
            str.getChar();
        }
        Bytes second = readAll(&str);
        EXPECT_EQ(first, second);
        EXPECT_EQ(first.size(), 30u * 20 * 3);
        EXPECT_EQ(str.getKind(), strDCT);
    }
}

// Writes a minimal baseline grey JPEG by hand: one 8x8 block per MCU, DC-only Huffman tables.
struct HandMadeJpeg {
    int width = 16, height = 8, precision = 8;
    int sofMarker = 0xC0;
    int huffCount = 1; // symbols in the DC table
    int scanDcTable = 0, scanAcTable = 0;
    bool defineTables = true;
    int restartInterval = 0;
    int restartMarkerShift = 0; // added to the RSTn code written
    // The size the frame states, when not the one the data holds.
    int frameWidth = -1, frameHeight = -1;

    Bytes build() const {
        Bytes b = {0xFF, 0xD8};
        if (defineTables) {
            b.insert(b.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});
            b.insert(b.end(), 64, 1);
            // DC table 0: huffCount symbols, all of length 8 (one symbol, code 0, means "size 0").
            int len = 2 + 1 + 16 + huffCount;
            b.insert(b.end(), {0xFF, 0xC4, Byte(len >> 8), Byte(len), 0x00});
            for (int n = 1; n <= 16; ++n) {
                b.push_back(n == 8 ? Byte(huffCount > 255 ? 255 : huffCount) : 0);
            }
            if (huffCount > 255) {
                b[b.size() - 8] = Byte(huffCount - 255); // the rest as 9-bit codes
            }
            b.insert(b.end(), huffCount, 0);
            // AC table 0: one symbol (EOB) of length 1.
            b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x14, 0x10, 1});
            b.insert(b.end(), 15, 0);
            b.push_back(0x00);
        }
        if (restartInterval) {
            b.insert(b.end(), {0xFF, 0xDD, 0x00, 0x04, 0x00, Byte(restartInterval)});
        }
        const int fw = frameWidth < 0 ? width : frameWidth;
        const int fh = frameHeight < 0 ? height : frameHeight;
        b.insert(b.end(), {0xFF, Byte(sofMarker), 0x00, 0x0B, Byte(precision), Byte(fh >> 8),
                           Byte(fh), Byte(fw >> 8), Byte(fw), 0x01, 0x01, 0x11, 0x00});
        b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
                           Byte((scanDcTable << 4) | scanAcTable), 0x00, 0x3F, 0x00});
        // Each block: DC code 00000000 (size 0), then EOB code 0: 9 zero bits. Pad per MCU row
        // group with restart markers when asked.
        int blocks = ((width + 7) / 8) * ((height + 7) / 8);
        int done = 0, rst = 0;
        while (done < blocks) {
            int n = restartInterval ? std::min(restartInterval, blocks - done) : blocks;
            int bits = 9 * n;
            b.insert(b.end(), (bits + 7) / 8, 0x00);
            done += n;
            if (restartInterval && done < blocks) {
                b.insert(b.end(), {0xFF, Byte(0xD0 + ((rst + restartMarkerShift) & 7))});
                ++rst;
            }
        }
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    }
    using Byte = unsigned char;
};

TEST(DCTStreamTest, HandMadeStreamsDecodeOrEndCleanly) {
    struct Case {
        const char* name;
        HandMadeJpeg jpeg;
        size_t expectedSize; // samples delivered
    };
    HandMadeJpeg ok;
    HandMadeJpeg twelveBit = ok;
    twelveBit.precision = 12;
    HandMadeJpeg arithmetic = ok;
    arithmetic.sofMarker = 0xC9;
    HandMadeJpeg fullHuffman = ok;
    fullHuffman.huffCount = 256;
    HandMadeJpeg badDcSelector = ok;
    badDcSelector.scanDcTable = 5;
    HandMadeJpeg undefinedAc = ok;
    undefinedAc.scanAcTable = 2;
    HandMadeJpeg noTables = ok;
    noTables.defineTables = false;
    HandMadeJpeg restarts = ok;
    restarts.width = 64;
    restarts.height = 16;
    restarts.restartInterval = 1;
    HandMadeJpeg wrongRestart = restarts;
    wrongRestart.restartMarkerShift = 1;
    HandMadeJpeg zeroWidth = ok;
    zeroWidth.width = 0;
    HandMadeJpeg zeroHeight = ok;
    zeroHeight.frameHeight = 0;
    HandMadeJpeg claimsMore = ok;
    claimsMore.frameWidth = claimsMore.frameHeight = 65000;
    const Case cases[] = {
        {"valid", ok, 16 * 8},
        {"12-bit precision", twelveBit, 0},
        {"arithmetic coding (SOF9)", arithmetic, 0},
        {"Huffman table of 256 codes", fullHuffman, 0},
        {"DC table selector 5", badDcSelector, 0},
        {"AC table never defined", undefinedAc, 0},
        {"no tables at all", noTables, 0},
        // 16 MCUs: restart markers D0..D7, D0..D6 in order.
        {"restart markers in order", restarts, 64 * 16},
        // D1 where D0 is due, at the second MCU: the first MCU row keeps its first MCU, then
        // the data ends.
        {"wrong restart marker", wrongRestart, 64 * 8},
        {"zero width", zeroWidth, 0},
        // The height left to a later marker: rows as long as the data lasts.
        {"zero height", zeroHeight, 16 * 8},
        // The two blocks of data start the first row of a far larger frame.
        {"frame far larger than its data", claimsMore, 65000 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.jpeg.build();
        Bytes out = ourDecode(data);
        EXPECT_EQ(out.size(), c.expectedSize);
        for (unsigned char v : out) {
            ASSERT_EQ(v, 128); // every block is flat mid-grey
        }
    }
}

TEST(DCTStreamTest, TruncatedDataEndsCleanly) {
    Bytes px = makePicture(64, 64, 3);
    Bytes baseline = encode({64, 64, Space::ycc, 2, 2}, px);
    Bytes expected = oracleDecode(baseline);
    // Cut the baseline data in the middle of its entropy-coded segment: the complete MCU rows
    // before the cut come out (matching libjpeg's), then the row the cut falls in, its blocks
    // read so far as decoded; then the data ends.
    const size_t band = 64 * 3 * 16;
    size_t sos = findMarker(baseline, 0xDA);
    Bytes cut(baseline.begin(), baseline.begin() + sos + (baseline.size() - sos) / 2);
    Bytes out = ourDecode(cut);
    ASSERT_EQ(out.size() % band, 0u);
    ASSERT_GT(out.size(), band);
    EXPECT_LT(out.size(), expected.size());
    const size_t whole = out.size() - band;
    EXPECT_LE(maxDifference(Bytes(out.begin(), out.begin() + whole), expected), colorTolerance);
    // The last row's first MCU was read (the rest of a row the cut falls in is mid-grey, as
    // the hand-made streams show).
    EXPECT_LE(maxDifference(Bytes(out.begin() + whole, out.begin() + whole + 16 * 3),
                            Bytes(expected.begin() + whole, expected.begin() + whole + 16 * 3)),
              colorTolerance);
    // Data that ends at a row's start gives nothing of that row.
    Bytes noData(baseline.begin(), baseline.begin() + sos + 14);
    EXPECT_TRUE(ourDecode(noData).empty());

    // A progressive image cut anywhere still gives the whole image, never more.
    Bytes progressive = encode({64, 64, Space::ycc, 2, 2, true}, px);
    for (size_t keep : {size_t(20), progressive.size() / 3, progressive.size() - 3}) {
        Bytes p(progressive.begin(), progressive.begin() + keep);
        Bytes o = ourDecode(p);
        EXPECT_TRUE(o.empty() || o.size() == 64u * 64 * 3) << keep;
    }

    // Every corruption of a byte of the scans decodes to at most the full image.
    Bytes small = encode({17, 9, Space::ycc, 2, 2, true}, makePicture(17, 9, 3));
    for (size_t i = findMarker(small, 0xDA); i < small.size(); i += 2) {
        Bytes bad = small;
        bad[i] ^= 0x5A;
        EXPECT_LE(ourDecode(bad).size(), 17u * 9 * 3) << i;
    }
}

TEST(DCTStreamTest, HugeDimensionsAreRefusedBeforeAllocating) {
    // A progressive frame of 65535 x 65535 would need 16 GiB of coefficients.
    HandMadeJpeg base;
    Bytes data = base.build();
    size_t sof = findMarker(data, 0xC0);
    data[sof + 1] = 0xC2;
    data[sof + 5] = data[sof + 6] = data[sof + 7] = data[sof + 8] = 0xFF;
    EXPECT_TRUE(ourDecode(data).empty());
}

TEST(DCTStreamTest, MakeFilterBuildsTheDecoderWithItsParameter) {
    Bytes px = makePicture(16, 16, 3);
    Bytes jpeg = encode({16, 16, Space::ycc}, px);
    for (const char* name : {"DCTDecode", "DCT"}) {
        Object dict;
        dict.initDict(static_cast<XRef*>(nullptr));
        Object filter, parms, ct;
        filter.initName(name);
        dict.getDict()->add(copyString("Filter"), &filter);
        parms.initDict(static_cast<XRef*>(nullptr));
        parms.getDict()->add(copyString("ColorTransform"), ct.initInt(0));
        dict.getDict()->add(copyString("DecodeParms"), &parms);
        Stream* str = makeMemStream(jpeg)->addFilters(&dict);
        EXPECT_EQ(str->getKind(), strDCT);
        EXPECT_LE(maxDifference(readAll(str), oracleDecode(jpeg, true)), 2);
        delete str;
        dict.free();
    }
}

} // namespace

namespace {

// A scanner's full-page JPEG, wrapped in Flate, read through the filter chain as the parser
// builds it, against libjpeg's decoding of the inflated data.
TEST(DCTStreamTest, CorpusScanMatchesLibjpeg) {
    std::ifstream f(std::string(JX_CORPUS_DIR) + "/scan-bad.pdf", std::ios::binary);
    if (!f) {
        GTEST_SKIP() << "corpus file missing";
    }
    std::string pdf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t filterAt = pdf.find("/Filter [ /FlateDecode /DCTDecode ] /Length ");
    ASSERT_NE(filterAt, std::string::npos);
    int length = std::atoi(pdf.c_str() + filterAt + 44);
    size_t streamAt = pdf.find("stream\n", filterAt) + 7;
    Bytes raw(pdf.begin() + streamAt, pdf.begin() + streamAt + length);

    Bytes jpeg(1 << 20);
    uLongf jpegSize = jpeg.size();
    ASSERT_EQ(uncompress(jpeg.data(), &jpegSize, raw.data(), raw.size()), Z_OK);
    jpeg.resize(jpegSize);

    Object dict, filters, name;
    dict.initDict(static_cast<XRef*>(nullptr));
    filters.initArray(static_cast<XRef*>(nullptr));
    filters.arrayAdd(name.initName("FlateDecode"));
    filters.arrayAdd(name.initName("DCTDecode"));
    dict.getDict()->add(copyString("Filter"), &filters);
    Stream* str = makeMemStream(raw)->addFilters(&dict);
    ASSERT_EQ(str->getKind(), strDCT);
    // The first 240 rows keep the test quick: baseline rows are decoded as they are read.
    const unsigned rows = 240;
    Bytes ours(size_t(2550) * 3 * rows);
    str->reset();
    ASSERT_EQ(str->getBlock(reinterpret_cast<char*>(ours.data()), int(ours.size())),
              int(ours.size()));
    str->close();
    delete str;
    dict.free();

    Bytes expected = oracleDecode(jpeg, false, rows);
    ASSERT_EQ(expected.size(), ours.size());
    EXPECT_LE(maxDifference(ours, expected), colorTolerance);
}

} // namespace
