// Damaged or hostile codestreams: each fails the image (no bytes at all) with its report,
// or, for the segments that are only skipped, still decodes.
#include "filters/JPXStream.h"
#include "support/FilterTestSupport.h"
#include "support/JPXFixtures.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using namespace jpxtest;

namespace {

// Feeds JPEG 2000 codestreams to decodeJpx and checks both the returned samples and the reported
// messages. Apart from one codestream built by hand, the input is random grey samples encoded by
// the OpenJPEG tools, parsed into a Codestream whose segments and tile-parts can be edited, then
// written back with bytes(). A stream that must fail has to give an empty string, so partly
// decoded output counts as an error. Tests that need the encoder check haveOpenJpegTools() before
// they touch the shared encoded stream.
const int W = 17, H = 13;

const std::string& samples() {
    static std::string s = randomSamples(W * H, 21);
    return s;
}

// Lossless grey codestream with two tiles across, one tile-part per resolution level.
const std::string& tiledCodestream() {
    // The static runs the encoder once, on the first call, so callers must pass the tool check
    // first. Width 17 with 16-wide tiles gives tile 0 sixteen columns and tile 1 a single one.
    static std::string cs = encodePnm(W, H, 1, false, samples(), ".j2k", "-n 2 -t 16,16 -TP R");
    return cs;
}

// Overwrites four bytes in place, most significant first; the string must already reach at + 3.
void putBE32(std::string* s, size_t at, unsigned int v) {
    (*s)[at] = (char)(v >> 24);
    (*s)[at + 1] = (char)(v >> 16);
    (*s)[at + 2] = (char)(v >> 8);
    (*s)[at + 3] = (char)v;
}

// Matches a whole message, not a part of one, so the expected texts must be complete.
bool has(const std::vector<std::string>& messages, const std::string& text) {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

struct Damage {
    const char* name;
    // Changes a freshly parsed stream in place, before it is serialised again.
    std::function<void(Codestream&)> edit;
    const char* message; // expected report, or null when the failure is silent
};

// Packet-header bits, with the bit after each 0xFF byte left out (stuffed as 0).
class HeaderBits {
public:
    // Appends the low count bits of value, highest first, and carries an unfinished byte over to
    // the next call.
    void put(unsigned int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((value >> i) & 1);
            if (++n == width) {
                flush();
            }
        }
    }
    std::string finish() {
        if (n) {
            // Pads the last byte with zero bits on the right. After eight 1 bits, a further single
            // 1 is shifted left by 6 and gives 0x40, its top bit being the stuffed 0.
            acc <<= width - n;
            flush();
        }
        return out;
    }

private:
    void flush() {
        out.push_back((char)acc);
        // A byte following 0xFF takes just 7 bits, which leaves its top bit 0. Such a byte can't
        // be 0xFF itself, so the width then returns to 8.
        width = (acc & 0xff) == 0xff ? 7 : 8;
        acc = 0;
        n = 0;
    }
    std::string out;
    unsigned int acc = 0;
    int n = 0, width = 8;
};

// A 4x4 grey codestream without decomposition, one code block and one packet, whose header
// grows Lblock by lblockIncrease and declares a zero-length segment.
std::string oneBlockCodestream(int lblockIncrease) {
    Codestream cs;
    // The explicit lengths on these literals matter, because a plain conversion would stop at the
    // first zero byte.
    cs.mainHeader.push_back({0x51, be16(0) + be32(4) + be32(4) + be32(0) + be32(0) + be32(4) +
                                       be32(4) + be32(0) + be32(0) + be16(1) +
                                       std::string("\x07\x01\x01", 3)});
    cs.mainHeader.push_back({0x52, std::string("\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01", 10)});
    cs.mainHeader.push_back({0x5c, std::string("\x20\x40", 2)});
    HeaderBits bits;
    bits.put(1, 1); // not empty
    bits.put(1, 1); // included in layer 0
    bits.put(1, 1); // no missing bit-planes
    bits.put(0, 1); // one coding pass
    // Each 1 bit raises Lblock by one from its initial 3, and the 0 after the loop ends the run.
    for (int i = 0; i < lblockIncrease; ++i) {
        bits.put(1, 1);
    }
    bits.put(0, 1);
    // With a single coding pass the length field is exactly Lblock bits wide: an increase of 22
    // makes it 25 bits.
    bits.put(0, 3 + lblockIncrease); // segment length 0
    cs.tileParts.push_back({0, 0, 1, {}, bits.finish()});
    return cs.bytes();
}

} // namespace

TEST(JPXCodestreamTest, DamagedHeadersFailTheImage) {
    if (!haveOpenJpegTools()) {
        GTEST_SKIP() << "opj_compress not available";
    }
    // SIZ body: Rsiz 0, Xsiz 2, Ysiz 6, XOsiz 10, YOsiz 14, XTsiz 18, YTsiz 22, XTOsiz 26,
    // YTOsiz 30, Csiz 34, then Ssiz/XRsiz/YRsiz per component from 36.
    // COD body: Scod 0, order 1, layers 2, MCT 4, levels 5, xcb 6, ycb 7, style 8, wavelet 9.
    const Damage cases[] = {
        {"tile origin right of the image origin",
         [](Codestream& c) { putBE32(&c.find(0x51)->body, 26, 1); },
         "Error in JPX SIZ marker segment"},
        {"no components",
         [](Codestream& c) {
             std::string& b = c.find(0x51)->body;
             b[34] = b[35] = 0;
             // Trims the component entries too, so that the segment length agrees with a count of
             // zero.
             b.resize(36);
         },
         "Error in JPX SIZ marker segment"},
        {"zero sub-sampling", [](Codestream& c) { c.find(0x51)->body[37] = 0; },
         "Error in JPX SIZ marker segment"},
        {"a million tiles",
         [](Codestream& c) {
             std::string& b = c.find(0x51)->body;
             // 100000 / 10 gives 10000 tiles each way, 100 million in all, more than a 16-bit tile
             // index can number.
             putBE32(&b, 2, 100000);
             putBE32(&b, 6, 100000);
             putBE32(&b, 18, 10);
             putBE32(&b, 22, 10);
         },
         "Bad tile count in JPX SIZ marker segment"},
        {"33 decomposition levels", [](Codestream& c) { c.find(0x52)->body[5] = 33; },
         "Error in JPX COD marker segment"},
        {"code-block width exponent 9", [](Codestream& c) { c.find(0x52)->body[6] = 9; },
         "Error in JPX COD marker segment"},
        {"quantisation style 3", [](Codestream& c) { c.find(0x5c)->body[0] = 3; },
         "Error in JPX QCD marker segment"},
        {"too few quantisation steps", [](Codestream& c) { c.find(0x5c)->body.resize(3); },
         "Missing quantization steps in JPX stream"},
        {"COC for component 5",
         [](Codestream& c) {
             // The first body byte is the component index; the image has only component 0.
             c.mainHeader.insert(c.mainHeader.begin() + 2,
                                 Segment{0x53, std::string("\x05\x00\x02\x04\x04\x00\x01", 7)});
         },
         "Error in JPX COC marker segment"},
        {"COC giving component 0 fewer levels",
         [](Codestream& c) {
             // A second component is added first, since one component alone has nothing to differ
             // from. The COC then gives component 0 zero levels, while component 1 keeps those of
             // the COD.
             c.find(0x51)->body[34] = 0;
             c.find(0x51)->body[35] = 2;
             c.find(0x51)->body += std::string("\x07\x01\x01", 3);
             c.mainHeader.insert(c.mainHeader.begin() + 2,
                                 Segment{0x53, std::string("\x00\x00\x00\x04\x04\x00\x01", 7)});
         },
         "Components with different decomposition levels in JPX stream"},
        {"COD in a later tile-part",
         [](Codestream& c) { c.tileParts[1].header.push_back(*c.find(0x52)); },
         "Coding parameters after the first tile-part in JPX stream"},
        {"later tile-part of a tile never started",
         [](Codestream& c) { c.tileParts.erase(c.tileParts.begin()); },
         "Weird tile index in JPX stream"},
        {"tile index beyond the table", [](Codestream& c) { c.tileParts[0].tile = 7; },
         "Weird tile index in JPX stream"},
        {"a tile without tile-parts",
         [](Codestream& c) {
             // Removes every tile-part of tile 1 and leaves tile 0 whole, so the gap shows only
             // once the tiles are checked for completeness.
             c.tileParts.erase(std::remove_if(c.tileParts.begin(), c.tileParts.end(),
                                              [](const TilePart& tp) { return tp.tile == 1; }),
                               c.tileParts.end());
         },
         "Uninitialized tile in JPX codestream"},
        {"no EOC", [](Codestream& c) { c.withEOC = false; }, "Error in JPX codestream"},
        {"colour transform on one component", [](Codestream& c) { c.find(0x52)->body[4] = 1; },
         nullptr},
        {"code-block data beyond the tile-part",
         [](Codestream& c) { c.tileParts[0].data.resize(c.tileParts[0].data.size() / 2); },
         "Error in JPX stream"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        Codestream cs;
        ASSERT_TRUE(cs.parse(tiledCodestream()));
        // The unedited stream must survive parsing and writing back, so a failure further down
        // comes from the edit alone. Parsing anew for each case keeps edits from piling up.
        ASSERT_EQ(samples(), decodeJpx(cs.bytes()));
        d.edit(cs);
        std::vector<std::string> messages;
        EXPECT_EQ("", decodeJpx(cs.bytes(), &messages));
        if (d.message) {
            EXPECT_TRUE(has(messages, d.message)) << d.message;
        }
    }
}

TEST(JPXCodestreamTest, SegmentLengthFieldsAreBounded) {
    // Lblock 25 still fits the packet-header reader; 26 fails the image.
    EXPECT_EQ(16u, decodeJpx(oneBlockCodestream(22)).size());
    std::vector<std::string> messages;
    EXPECT_EQ("", decodeJpx(oneBlockCodestream(23), &messages));
    EXPECT_TRUE(has(messages, "Error in JPX stream"));
}

TEST(JPXCodestreamTest, SkippedSegmentsChangeNothing) {
    if (!haveOpenJpegTools()) {
        GTEST_SKIP() << "opj_compress not available";
    }
    Codestream cs;
    ASSERT_TRUE(cs.parse(tiledCodestream()));
    // RGN, POC, TLM, PLM, CRG and COM, then a code the decoder doesn't know. All get the same
    // three filler bytes, so the samples can match only if the contents have no effect on
    // decoding.
    const int mainCodes[] = {0x5e, 0x5f, 0x55, 0x57, 0x63, 0x64, 0x6f};
    for (int code : mainCodes) {
        cs.mainHeader.push_back({code, std::string("\x00\x01\x02", 3)});
    }
    // PLT and COM, this time in a tile-part header.
    cs.tileParts[0].header.push_back({0x58, std::string("\x00\x05", 2)});
    cs.tileParts[0].header.push_back({0x64, "comment"});
    std::vector<std::string> messages;
    EXPECT_EQ(samples(), decodeJpx(cs.bytes(), &messages));
    EXPECT_TRUE(has(messages, "got a JPX RGN segment"));
    EXPECT_TRUE(has(messages, "Unknown marker segment 6f in JPX stream"));
}

TEST(JPXCodestreamTest, TilePartRunningToTheEnd) {
    if (!haveOpenJpegTools()) {
        GTEST_SKIP() << "opj_compress not available";
    }
    std::string one = encodePnm(W, H, 1, false, samples(), ".j2k", "-n 2");
    Codestream cs;
    ASSERT_TRUE(cs.parse(one));
    std::string bytes = cs.bytes();
    // Psot 0: the only tile-part ends at EOC
    size_t sot = bytes.find("\xff\x90");
    ASSERT_NE(std::string::npos, sot);
    // Psot follows the marker, the segment length and the tile index, two bytes each, hence offset
    // 6.
    putBE32(&bytes, sot + 6, 0);
    EXPECT_EQ(samples(), decodeJpx(bytes));
}

TEST(JPXCodestreamTest, HostileSizesFailQuickly) {
    if (!haveOpenJpegTools()) {
        GTEST_SKIP() << "opj_compress not available";
    }
    struct Case {
        const char* name;
        unsigned int width, height, tileW, tileH, codeBlockExponent;
    };
    // Tile and image sizes are equal, so there is one tile and the tile count can't be what
    // rejects the stream. In the last case exponent 0 means 4x4 blocks: 2000 x 2000 of them.
    const Case cases[] = {
        {"one huge tile", 60000, 60000, 60000, 60000, 4},
        {"largest extent", 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 4},
        {"four million 4x4 code blocks", 8000, 8000, 8000, 8000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Codestream cs;
        ASSERT_TRUE(cs.parse(encodePnm(W, H, 1, false, samples(), ".j2k", "-n 2")));
        std::string& siz = cs.find(0x51)->body;
        putBE32(&siz, 2, c.width);
        putBE32(&siz, 6, c.height);
        putBE32(&siz, 18, c.tileW);
        putBE32(&siz, 22, c.tileH);
        cs.find(0x52)->body[6] = (char)c.codeBlockExponent;
        cs.find(0x52)->body[7] = (char)c.codeBlockExponent;
        // The clock starts after encoding and editing, so the two seconds cover the decoder and
        // the message check, not the external tool.
        auto start = std::chrono::steady_clock::now();
        std::vector<std::string> messages;
        EXPECT_EQ("", decodeJpx(cs.bytes(), &messages));
        EXPECT_TRUE(has(messages, "JPX image is too large"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}
