// The JPXDecode filter against images encoded by opj_compress: lossless images decode
// bit-exact, the 9-7 case stays close to opj_decompress, and damaged headers leave the stream
// empty with the matching report.
#include "filters/JPXStream.h"

#include "pdf/GString.h"
#include "pdf/PDFDoc.h"
#include "pdf/XRef.h"
#include "support/FilterTestSupport.h"
#include "support/JPXFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace jpxtest;

namespace {

// Builds JPEG 2000 input with the fixture helpers, runs it through JPXStream and compares samples,
// image parameters and reports with expected values. Most tests take random samples through the
// encoder and back, some of them patching a header or wrapping the codestream in hand-made JP2
// boxes on the way. The grey samples and their codestream are cached and shared, so input and
// expected bytes come from one source. Tests that encode check for the external tools before
// touching a fixture. The size 17 x 13 is a multiple of neither 8 nor the tile sizes used, which
// leaves partial bytes and cut edge tiles.
const int W = 17, H = 13;

// GTEST_SKIP returns from the function it is expanded in, so this has to stand directly in a test
// body, ahead of the first call that needs the tools. Inside a helper it would leave the helper
// and let the test run on.
#define REQUIRE_OPJ()                                                                              \
    if (!haveOpenJpegTools()) {                                                                    \
        GTEST_SKIP() << "opj_compress/opj_decompress not available";                               \
    }

// Compares whole messages, so a report with extra text around the expected words does not match.
bool hasMessage(const std::vector<std::string>& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

// A lossless 8-bit grey codestream of W x H random samples, encoded once.
const std::string& greySamples() {
    // Built on first use and kept for the process, so the returned reference stays valid and
    // matches what greyCodestream encoded.
    static std::string s = randomSamples(W * H, 1);
    return s;
}
const std::string& greyCodestream() {
    // The encoder runs on the first call and its result is kept, whatever it is, so a test has to
    // pass REQUIRE_OPJ before calling this.
    static std::string cs = encodePnm(W, H, 1, false, greySamples(), ".j2k", "-n 3");
    return cs;
}

// 1-bit rows packed most significant bit first, each row padded to a byte.
std::string packBits(const std::string& samples, int width, int height) {
    std::string out;
    for (int y = 0; y < height; ++y) {
        // The accumulator starts afresh for each row, so no byte mixes bits of two rows.
        int acc = 0, n = 0;
        for (int x = 0; x < width; ++x) {
            acc = (acc << 1) | (samples[y * width + x] & 1);
            if (++n == 8) {
                out.push_back((char)acc);
                acc = n = 0;
            }
        }
        // Left-aligns a partial last byte. A row of 17 samples gives two full bytes and one
        // left-over bit, which is shifted by 7 into the top of a third byte.
        if (n) {
            out.push_back((char)(acc << (8 - n)));
        }
    }
    return out;
}

struct LosslessCase {
    const char* name;
    int comps;
    const char* extension;
    const char* options;
};

} // namespace

TEST(JPXStreamTest, LosslessImagesDecodeBitExact) {
    REQUIRE_OPJ();
    // The options go to opj_compress as they stand. In the layered cases the -r list ends in 1,
    // which makes the last layer lossless; without it the bit-exact comparison below could not
    // hold. The -n value counts resolutions, so -n 1 means no wavelet decomposition at all.
    const LosslessCase cases[] = {
        {"grey, bare codestream", 1, ".j2k", "-n 3"},
        {"RGB with the colour transform, JP2", 3, ".jp2", "-n 2"},
        {"RGB without the colour transform", 3, ".j2k", "-n 2 -mct 0"},
        {"grey, 8x8 tiles", 1, ".j2k", "-n 2 -t 8,8"},
        {"RGB, 5x7 tiles, one tile-part per resolution", 3, ".j2k", "-n 1 -t 5,7 -TP R"},
        {"grey, no decomposition", 1, ".j2k", "-n 1"},
        {"grey, 4x4 code blocks, three layers", 1, ".j2k", "-n 2 -b 4,4 -r 20,5,1"},
        {"RGB, RLCP, three layers", 3, ".j2k", "-n 2 -p RLCP -r 20,10,1"},
        {"RGB, RPCL, three layers", 3, ".j2k", "-n 2 -p RPCL -r 20,10,1"},
        {"RGB, PCRL, three layers", 3, ".j2k", "-n 2 -p PCRL -r 20,10,1"},
        {"RGB, CPRL, three layers", 3, ".j2k", "-n 2 -p CPRL -r 20,10,1"},
        {"grey, SOP and EPH markers", 1, ".j2k", "-n 2 -SOP -EPH -r 10,1"},
        {"grey, reset, termination, causal, segmentation symbols", 1, ".j2k", "-n 2 -M 62"},
        {"grey, terminated passes over layers", 1, ".j2k", "-n 2 -M 4 -r 10,3,1"},
        {"grey, image and tile offsets", 1, ".j2k", "-n 2 -d 3,5 -T 1,2 -t 8,8"},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The sample count grows with the number of components, because the comparison below
        // covers the interleaved bytes of all of them.
        std::string samples = randomSamples((size_t)W * H * c.comps, 7);
        std::string encoded = encodePnm(W, H, c.comps, false, samples, c.extension, c.options);
        ASSERT_FALSE(encoded.empty());
        std::vector<std::string> messages;
        std::string decoded = decodeJpx(encoded, &messages);
        EXPECT_EQ(samples, decoded);
        // Checks both directions: a .j2k input has to give the report about the missing wrapper,
        // and a .jp2 input must not give it.
        EXPECT_EQ(std::string(c.extension) == ".j2k",
                  hasMessage(messages, "Naked JPEG 2000 codestream, missing JP2/JPX wrapper"));
    }
}

TEST(JPXStreamTest, SampleWidthsAndPacking) {
    REQUIRE_OPJ();
    // 16-bit: two bytes per sample, most significant first
    std::string wide = randomSamples((size_t)W * H * 2, 3);
    // The fourth argument selects 16-bit samples, so the 442 random bytes are 221 samples of a
    // single component.
    std::string encoded = encodePnm(W, H, 1, true, wide, ".j2k", "-n 2");
    ASSERT_FALSE(encoded.empty());
    EXPECT_EQ(wide, decodeJpx(encoded));

    // 1-bit, rows padded to whole bytes. The encoder is given 2-bit samples 1 + b; with the
    // precision patched to 1 bit the level shift maps their coefficients back onto b.
    std::string bits = randomSamples((size_t)W * H, 5, 2);
    // Unsigned samples are level-shifted by half their range. At 2 bits the encoder stores (1 + b)
    // - 2 = b - 1; at 1 bit the decoder adds 1 and gets b back. This works for b of 0 and 1, the
    // two values the samples are limited to.
    std::string shifted = bits;
    for (char& c : shifted) {
        c = (char)(c + 1);
    }
    // The raw format string repeats W and H as literal numbers, so it has to change together with
    // those constants.
    encoded = encodeRaw(shifted, "17,13,1,2,u", "-n 2");
    Codestream cs;
    ASSERT_TRUE(cs.parse(encoded));
    // Ssiz of the first component follows 2 capability bytes, eight 4-byte sizes and offsets and
    // the 2-byte component count: 2 + 32 + 2 = 36. It holds the depth minus one, with the top bit
    // marking signed samples.
    cs.find(0x51)->body[36] = 0; // Ssiz: unsigned, 1 bit
    std::string packed = decodeJpx(cs.bytes());
    EXPECT_EQ(packBits(bits, W, H), packed);
    // A 17-bit row takes 3 bytes, so 13 rows give 39 bytes.
    EXPECT_EQ((size_t)3 * H, packed.size());

    // Signed 8-bit: no level shift, two's complement output, so every byte has its top bit
    // flipped against the unsigned source.
    ASSERT_TRUE(cs.parse(greyCodestream()));
    // 0x87 is the signed flag plus a depth of 7 + 1 bits. A source sample of 0xC8 (200) is coded
    // as 200 - 128 = 72; without the shift back, 72 comes out as 0x48, which is 0xC8 with its top
    // bit flipped.
    cs.find(0x51)->body[36] = (char)0x87;
    std::string expected = greySamples();
    for (char& c : expected) {
        c = (char)(c ^ 0x80);
    }
    EXPECT_EQ(expected, decodeJpx(cs.bytes()));
}

TEST(JPXStreamTest, SubsampledComponentIsRepeated) {
    REQUIRE_OPJ();
    // The second component has half the width and height, matching the 2x2 in the raw format
    // below. The encoder takes the components one after the other, while the decoder's output
    // interleaves them.
    std::string full = randomSamples(16 * 12, 11), half = randomSamples(8 * 6, 12);
    std::string encoded = encodeRaw(full + half, "16,12,2,8,u@1x1:2x2", "-n 1");
    ASSERT_FALSE(encoded.empty());
    std::string expected;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            expected.push_back(full[y * 16 + x]);
            expected.push_back(half[std::min((y + 1) / 2, 5) * 8 + std::min((x + 1) / 2, 7)]);
        }
    }
    EXPECT_EQ(expected, decodeJpx(encoded));
}

TEST(JPXStreamTest, IrreversibleImageIsCloseToReferenceDecoder) {
    REQUIRE_OPJ();
    std::string encoded = encodePnm(W, H, 1, false, greySamples(), ".j2k", "-n 3 -I -r 5");
    ASSERT_FALSE(encoded.empty());
    std::string reference = decodeWithOpenJpeg(encoded, ".j2k", W * H);
    std::string decoded = decodeJpx(encoded);
    // The sizes have to agree before the loop, which indexes both strings by the same counter.
    ASSERT_EQ(reference.size(), decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        // The casts matter where char is signed: 127 and 128 differ by 1 as samples but by 255 as
        // signed chars.
        ASSERT_LE(std::abs((unsigned char)decoded[i] - (unsigned char)reference[i]), 2) << i;
    }
}

TEST(JPXStreamTest, ResetRestartsAndCloseFreesTheImage) {
    REQUIRE_OPJ();
    JPXStream str(filtertest::memStream(greyCodestream()));
    EXPECT_EQ(strJPX, str.getKind());
    EXPECT_EQ(greySamples(), filtertest::readByChars(&str));
    // a second pass yields the same bytes, in blocks as by characters
    EXPECT_EQ(greySamples(), filtertest::readByBlocks(&str, 10));
    str.reset();
    // Reading one character starts the decode and leaves 220 of the 221 bytes unread, so the -1
    // after close comes from the closing and not from the end of the data.
    str.getChar();
    str.close();
    EXPECT_EQ(-1, str.getChar());
}

TEST(JPXStreamTest, ImageParamsWithoutDecoding) {
    REQUIRE_OPJ();
    struct Case {
        const char* name;
        std::string bytes;
        int bpc;
        StreamColorSpaceMode cs;
    };
    // Three components from a .jp2 file, so bit depth and colour space can come from its header
    // boxes. The 4-component image below has no boxes to consult.
    std::string rgb = encodePnm(W, H, 3, false, randomSamples(W * H * 3, 2), ".jp2", "-n 2");
    std::string cmyk = encodeRaw(randomSamples(8 * 8 * 4, 4), "8,8,4,8,u", "-n 1");
    // A JP2 header that says 7 bits and sRGB, in front of the grey codestream
    std::string jp2 =
        box("jP  ", "\r\n\x87\n") +
        box("jp2h", box("ihdr", be32(H) + be32(W) + be16(1) + std::string("\x06\x07\x00\x00", 4)) +
                        box("colr", std::string("\x01\x00\x00", 3) + be32(16))) +
        box("jp2c", greyCodestream());
    // The grey codestream alone gives 8 bits and DeviceGray. The hand-made header around it says
    // otherwise, so 7 bits and DeviceRGB prove which source was used. Its depth byte 0x06 holds
    // the depth minus one. The explicit string lengths are needed because the boxes contain zero
    // bytes, which would end a plain literal.
    const Case cases[] = {
        {"JP2 with sRGB", rgb, 8, streamCSDeviceRGB},
        {"bare 4-component codestream", cmyk, 8, streamCSDeviceCMYK},
        {"bare grey codestream", greyCodestream(), 8, streamCSDeviceGray},
        {"header boxes win over the codestream", jp2, 7, streamCSDeviceRGB},
        {"no SIZ: outputs untouched", std::string("\xff\x4f\xff\xd9"), -5, streamCSNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops at once if the encoder produced nothing, since an empty input would look like a
        // wrong parameter.
        ASSERT_FALSE(c.bytes.empty());
        JPXStream str(filtertest::memStream(c.bytes));
        // Start values that no decodable case expects; the case without a SIZ marker passes when
        // both come back unchanged.
        int bpc = -5;
        StreamColorSpaceMode cs = streamCSNone;
        str.getImageParams(&bpc, &cs);
        EXPECT_EQ(c.bpc, bpc);
        EXPECT_EQ(c.cs, cs);
    }
}

TEST(JPXStreamTest, FileBoxes) {
    REQUIRE_OPJ();
    const std::string& cs = greyCodestream();
    std::string sig = box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + be32(0) + "jp2 ");
    std::string ihdr =
        box("ihdr", be32(H) + be32(W) + be16(1) + std::string("\x07\x07\x00\x00", 4));
    // Enumerated colour box: method 1, the given precedence, approximation 0, then the colour
    // space number. The braces build a three-character string that keeps its zero bytes.
    auto colr = [](int prec, unsigned int enumCS) {
        return box("colr", std::string{'\x01', (char)prec, '\x00'} + be32(enumCS));
    };
    std::string lab7 = box("colr", std::string("\x01\x00\x00", 3) + be32(14));
    // The payload is 3 + 4 + 13 = 20 bytes. The 7-byte form above stops after the colour space
    // number and is accepted with default parameters; this length in between is refused.
    std::string lab20 = box("colr", std::string("\x01\x00\x00", 3) + be32(14) + std::string(13, 0));
    // Method 2 announces an ICC profile. The 20 filler bytes are no real profile, yet the image
    // still has to decode, with a report.
    std::string icc = box("colr", std::string("\x02\x00\x00", 3) + std::string(20, 'i'));
    struct Case {
        const char* name;
        std::string bytes;
        // True expects the exact grey samples, false expects no output at all, not even a decoded
        // part.
        bool decodes;
        const char* message; // expected report, or null
    };
    // Most cases share the grey codestream and vary the boxes in front of it. LBox 0 is written by
    // hand, without box(), to let the last box run to the end. LBox 1 means a 64-bit length
    // follows; its high word of 1 puts the size above 4 GiB. In the last case the xml box has 12
    // bytes and is cut to 10, so 2 of its 4 content bytes are absent.
    const Case cases[] = {
        {"plain JP2", sig + box("jp2h", ihdr + colr(0, 17)) + box("jp2c", cs), true, nullptr},
        {"codestream box running to the end (LBox 0)",
         sig + box("jp2h", ihdr + colr(0, 17)) + be32(0) + "jp2c" + cs, true, nullptr},
        {"palette and component mapping are not applied",
         sig +
             box("jp2h", ihdr + colr(0, 16) +
                             box("pclr", be16(2) + std::string("\x01\x07\x0a\x0b", 4)) +
                             box("cmap", std::string("\x00\x00\x01\x00", 4))) +
             box("jp2c", cs),
         true, nullptr},
        {"ICC only", sig + box("jp2h", ihdr + icc) + box("jp2c", cs), true,
         "JPX stream has no supported color spec"},
        {"CIELab with default parameters", sig + box("jp2h", ihdr + lab7) + box("jp2c", cs), true,
         nullptr},
        {"CIELab of a wrong length", sig + box("jp2h", ihdr + lab20) + box("jp2c", cs), false,
         "Error in JPX color spec"},
        {"unknown enumerated space", sig + box("jp2h", ihdr + colr(0, 99)) + box("jp2c", cs), false,
         "Error in JPX color spec"},
        {"bits per component before the image header",
         sig + box("jp2h", box("bpcc", "\x07") + ihdr + colr(0, 17)) + box("jp2c", cs), false,
         "Found bits per component box before image header box in JPX stream"},
        {"bits per component box of the wrong size",
         sig + box("jp2h", ihdr + box("bpcc", "\x07\x07") + colr(0, 17)) + box("jp2c", cs), false,
         "Invalid bits per component box in JPX stream"},
        {"box larger than 4 GiB", sig + be32(1) + "uuid" + be32(1) + be32(20) + box("jp2c", cs),
         false, "JPX stream contains a box larger than 2^32 bytes"},
        {"no image header", sig + box("jp2c", cs), true,
         "JPX stream is missing the image header box"},
        {"component count differs from the header",
         sig +
             box("jp2h",
                 box("ihdr", be32(H) + be32(W) + be16(3) + std::string("\x07\x07\x00\x00", 4)) +
                     colr(0, 16)) +
             box("jp2c", cs),
         false, "Different number of components in JPX SIZ marker segment"},
        {"truncated skipped box", sig + box("xml ", "<a/>").substr(0, 10), false,
         "Unexpected EOF in JPX stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        std::string decoded = decodeJpx(c.bytes, &messages);
        EXPECT_EQ(c.decodes ? greySamples() : std::string(), decoded);
        // A null message leaves the collected reports unexamined; such a case is judged by its
        // samples alone.
        if (c.message) {
            EXPECT_TRUE(hasMessage(messages, c.message)) << c.message;
        }
    }
}

TEST(JPXStreamTest, ColourSpecPrecedence) {
    // The colour box kept by a decode is internal; getImageParams follows the same rule, so it
    // shows which box won.
    auto colr = [](int prec, unsigned int enumCS) {
        return box("colr", std::string{'\x01', (char)prec, '\x00'} + be32(enumCS));
    };
    struct Case {
        std::string boxes;
        StreamColorSpaceMode expected;
    };
    // The boxes in each case name different colour spaces, so the result identifies the winner: 12
    // is CMYK, 16 is sRGB and 17 is grey. In the last case a later box of lower precedence must
    // not replace the first.
    const Case cases[] = {
        {colr(0, 17) + colr(1, 16), streamCSDeviceRGB},  // higher precedence wins
        {colr(0, 17) + colr(0, 16), streamCSDeviceGray}, // the first of equal precedence wins
        {colr(1, 12) + colr(0, 16), streamCSDeviceCMYK},
    };
    for (const Case& c : cases) {
        // There is no codestream box here, so the parameters have to come from the header alone.
        // The depth byte 0x07 gives the 8 bits checked below.
        std::string bytes = box(
            "jp2h", box("ihdr", be32(1) + be32(1) + be16(1) + std::string("\x07\x07\x00\x00", 4)) +
                        c.boxes);
        JPXStream str(filtertest::memStream(bytes));
        int bpc = 0;
        StreamColorSpaceMode cs = streamCSNone;
        str.getImageParams(&bpc, &cs);
        EXPECT_EQ(c.expected, cs);
        EXPECT_EQ(8, bpc);
    }
}

TEST(JPXStreamTest, CorpusImageMatchesReferenceDecoder) {
    REQUIRE_OPJ();
    std::string path = std::string(JX_CORPUS_DIR) + "/lichtenstein.pdf";
    // Opened just to tell a missing corpus file, which skips the test, from a document that fails
    // to load, which is an error.
    FILE* probe = fopen(path.c_str(), "rb");
    if (!probe) {
        GTEST_SKIP() << "corpus file missing";
    }
    fclose(probe);
    PDFDoc doc(new GString(path.c_str()));
    ASSERT_TRUE(doc.isOk());
    int images = 0;
    // Starts at 1 because object 0 of a PDF heads the free list and holds no content.
    for (int num = 1; num < doc.getXRef()->getNumObjects(); ++num) {
        Object obj;
        doc.getXRef()->fetch(num, 0, &obj);
        if (obj.isStream() && obj.getStream()->getKind() == strJPX) {
            ++images;
            Stream* str = obj.getStream();
            int bpc = 0;
            StreamColorSpaceMode cs = streamCSNone;
            str->getImageParams(&bpc, &cs);
            EXPECT_EQ(8, bpc);
            EXPECT_EQ(streamCSDeviceGray, cs);
            std::string decoded = filtertest::readByChars(str);
            EXPECT_EQ((size_t)512 * 512, decoded.size());
            // The decoder draws on the same undecoded stream, so this read comes after the decoded
            // pass has finished.
            std::string raw = filtertest::readByChars(str->getUndecodedStream());
            std::string reference = decodeWithOpenJpeg(raw, ".jp2", decoded.size());
            ASSERT_EQ(reference.size(), decoded.size());
            // Keeps the largest difference and checks it once, instead of reporting each of the
            // 262144 samples.
            int worst = 0;
            for (size_t i = 0; i < decoded.size(); ++i) {
                worst = std::max(worst,
                                 std::abs((unsigned char)decoded[i] - (unsigned char)reference[i]));
            }
            // 9-7 samples are floored where the reference decoder rounds
            EXPECT_LE(worst, 1);
        }
        obj.free();
    }
    // Without this count the test would pass on a document in which no JPX stream was found.
    EXPECT_EQ(1, images);
}
