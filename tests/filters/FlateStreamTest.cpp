// The inflater: stored, fixed and dynamic blocks checked against zlib's compressor, and the
// outcome of bad, truncated and finished data.
#include "filters/FlateStream.h"

#include "support/DeflateFixtures.h"
#include "support/FilterTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <zlib.h>

using namespace filtertest;

namespace {

std::unique_ptr<Stream> flate(const std::string& input) {
    return std::unique_ptr<Stream>(new FlateStream(memStream(input), 1, 1, 1, 8));
}

TEST(FlateStream, MatchesZlibOnEveryBlockKind) {
    // Levels and strategies chosen so that stored, fixed and dynamic blocks all occur; the data
    // is longer than the window so back-references wrap around it.
    const std::string data = sampleData(100000, 7);
    const struct {
        int level;
        int strategy;
    } settings[] = {{0, Z_DEFAULT_STRATEGY},
                    {1, Z_DEFAULT_STRATEGY},
                    {6, Z_DEFAULT_STRATEGY},
                    {9, Z_FILTERED},
                    {6, Z_FIXED},
                    {6, Z_HUFFMAN_ONLY},
                    {6, Z_RLE}};
    for (const auto& s : settings) {
        SCOPED_TRACE(testing::Message() << "level " << s.level << " strategy " << s.strategy);
        ErrorLog log;
        std::unique_ptr<Stream> str = flate(zlibCompress(data, s.level, s.strategy));
        EXPECT_EQ(data, readByChars(str.get()));
        EXPECT_EQ(data, readByBlocks(str.get(), 7));
        EXPECT_EQ(data, readByBlocks(str.get(), 65536));
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST(FlateStream, StoredBlockAfterHuffmanBlock) {
    // A sync flush ends a Huffman-coded block and adds an empty stored block; the rest is then
    // stored. The decoder has fetched bits ahead when the stored blocks start.
    const std::string first = sampleData(5000, 1);
    const std::string second = sampleData(70000, 2);
    z_stream zs{};
    ASSERT_EQ(Z_OK, deflateInit(&zs, 6));
    std::string out(200000, '\0');
    zs.next_out = (Bytef*)&out[0];
    zs.avail_out = (uInt)out.size();
    zs.next_in = (Bytef*)first.data();
    zs.avail_in = (uInt)first.size();
    ASSERT_EQ(Z_OK, deflate(&zs, Z_SYNC_FLUSH));
    ASSERT_EQ(Z_OK, deflateParams(&zs, 0, Z_DEFAULT_STRATEGY));
    zs.next_in = (Bytef*)second.data();
    zs.avail_in = (uInt)second.size();
    ASSERT_EQ(Z_STREAM_END, deflate(&zs, Z_FINISH));
    out.resize(zs.total_out);
    deflateEnd(&zs);

    std::unique_ptr<Stream> str = flate(out);
    EXPECT_EQ(first + second, readByChars(str.get()));
    EXPECT_EQ(first + second, readByBlocks(str.get(), 1000));
}

TEST(FlateStream, HuffmanBlocksBetweenStoredBlocks) {
    // Levels switched after each sync flush: stored data is copied straight from the input
    // while the decoder has bits of it fetched ahead, and Huffman blocks follow it again.
    z_stream zs{};
    ASSERT_EQ(Z_OK, deflateInit(&zs, 6));
    std::string out(400000, '\0');
    zs.next_out = (Bytef*)&out[0];
    zs.avail_out = (uInt)out.size();
    std::string all;
    const int levels[] = {6, 0, 6, 0, 1, 0, 9};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(Z_OK, deflateParams(&zs, levels[i], Z_DEFAULT_STRATEGY));
        const std::string part = sampleData(3000 + 7919 * i, 10 + i);
        all += part;
        zs.next_in = (Bytef*)part.data();
        zs.avail_in = (uInt)part.size();
        ASSERT_EQ(i == 6 ? Z_STREAM_END : Z_OK, deflate(&zs, i == 6 ? Z_FINISH : Z_SYNC_FLUSH));
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);

    ErrorLog log;
    std::unique_ptr<Stream> str = flate(out);
    EXPECT_EQ(all, readByChars(str.get()));
    EXPECT_EQ(all, readByBlocks(str.get(), 333));
    EXPECT_TRUE(log.messages().empty());
}

std::string fixedBlock(std::initializer_list<int> symbols, bool final = true) {
    DeflateWriter w;
    w.bits(final ? 1 : 0, 1);
    w.bits(1, 2);
    for (int s : symbols) {
        w.fixedLiteral(s);
    }
    w.fixedLiteral(256);
    return w.bytes();
}

struct Case {
    const char* what;
    std::string input;
    std::string expected;
    std::vector<const char*> errors; // prefixes of the reports expected, in any order
    // The data could not be decoded to its end as it stands: the stream says it met damage.
    bool damaged = false;
};

TEST(FlateStream, HandMadeStreams) {
    DeflateWriter fixedDist30;
    fixedDist30.bits(1, 1);
    fixedDist30.bits(1, 2);
    fixedDist30.fixedLiteral('a');
    fixedDist30.fixedLiteral(257);
    fixedDist30.fixedDistance(30);

    DeflateWriter longRun; // 'x', then length 258 at distance 1
    longRun.bits(1, 1);
    longRun.bits(1, 2);
    longRun.fixedLiteral('x');
    longRun.fixedLiteral(285);
    longRun.fixedDistance(0);
    longRun.fixedLiteral(256);

    DeflateWriter tooManyDist; // dynamic block declaring 31 distance codes
    tooManyDist.bits(1, 1);
    tooManyDist.bits(2, 2);
    tooManyDist.bits(0, 5);
    tooManyDist.bits(30, 5);
    tooManyDist.bits(0, 4);
    tooManyDist.bits(0, 12);

    DeflateWriter badRepeat; // a repeat code before any length, running past the table
    badRepeat.bits(1, 1);
    badRepeat.bits(2, 2);
    badRepeat.bits(0, 5);
    badRepeat.bits(0, 5);
    badRepeat.bits(0, 4); // four code-length codes: 16, 17, 18, 0
    badRepeat.bits(0, 3);
    badRepeat.bits(0, 3);
    badRepeat.bits(1, 3); // only 18 has a code (one bit, 0)
    badRepeat.bits(0, 3);
    for (int i = 0; i < 3; ++i) {
        badRepeat.code(0, 1);
        badRepeat.bits(127, 7); // 138 zeros each: 414 > 258
    }

    DeflateWriter overSubscribed; // three code-length codes of one bit each
    overSubscribed.bits(1, 1);
    overSubscribed.bits(2, 2);
    overSubscribed.bits(0, 5);
    overSubscribed.bits(0, 5);
    overSubscribed.bits(0, 4);
    for (int len : {1, 1, 1, 0}) {
        overSubscribed.bits((unsigned)len, 3);
    }
    overSubscribed.bits(0, 16);

    DeflateWriter storedAfterFixed;
    storedAfterFixed.bits(0, 1);
    storedAfterFixed.bits(1, 2);
    storedAfterFixed.fixedLiteral('a');
    storedAfterFixed.fixedLiteral(256);
    storedAfterFixed.bits(1, 1);
    storedAfterFixed.bits(0, 2);
    storedAfterFixed.align();
    for (unsigned v : {0x02u, 0x00u, 0xfdu, 0xffu, unsigned('b'), unsigned('c')}) {
        storedAfterFixed.bits(v, 8);
    }

    DeflateWriter type3;
    type3.bits(7, 3);

    DeflateWriter tooFarBack; // 'a', then length 3 at distance 5, before the first byte
    tooFarBack.bits(1, 1);
    tooFarBack.bits(1, 2);
    tooFarBack.fixedLiteral('a');
    tooFarBack.fixedLiteral(257);
    tooFarBack.fixedDistance(4);
    tooFarBack.bits(0, 1);
    tooFarBack.fixedLiteral('b');
    tooFarBack.fixedLiteral(256);

    const Case cases[] = {
        {"empty stream", hex("78 9c 03 00"), "", {}},
        {"only one header byte", hex("78"), "", {}},
        {"no data at all", "", "", {}},
        {"bad check bits", hex("78 9d 03 00"), "", {"Bad FCHECK in flate stream"}, true},
        {"method 9", hex("79 9c 03 00"), "", {"Unknown compression method in flate stream"}, true},
        {"preset dictionary",
         hex("78 20 00 00 00 00 03 00"),
         "",
         {"FDICT bit set in flate stream"},
         true},
        {"stored block of length 0", hex("78 01 01 00 00 ff ff"), "", {}},
        {"stored block with a wrong NLEN",
         hex("78 01 01 03 00 00 00 61 62 63"),
         "abc",
         {"Bad uncompressed block length in flate stream"}},
        {"stored block cut short",
         hex("78 01 01 05 00 fa ff 61 62"),
         "ab",
         {"Unexpected end of file in flate stream"},
         true},
        {"stored header cut short", hex("78 01 01 05"), "", {"Bad block header in flate stream"}, true},
        {"length 258 at distance 1", longRun.bytes(), std::string(259, 'x'), {}},
        {"fixed distance code 30",
         fixedDist30.bytes(),
         "a",
         {"Unexpected end of file in flate stream"},
         true},
        {"31 distance codes",
         tooManyDist.bytes(),
         "",
         {"Bad dynamic code table in flate stream", "Bad block header in flate stream"},
         true},
        {"repeat past the end of the lengths",
         badRepeat.bytes(),
         "",
         {"Bad dynamic code table in flate stream", "Bad block header in flate stream"},
         true},
        {"over-subscribed code lengths",
         overSubscribed.bytes(),
         "",
         {"Bad dynamic code table in flate stream", "Bad block header in flate stream"},
         true},
        {"block type 3", type3.bytes(), "", {"Bad block header in flate stream"}, true},
        // Data that ends where a block would start (a flushed stream never finished) lost no
        // block that began; one cut inside a block's header did.
        {"no final block",
         fixedBlock({'a', 'b'}, false),
         "ab",
         {"Bad block header in flate stream"}},
        {"a block header cut short",
         fixedBlock({'a', 'b'}, false) + hex("01"),
         "ab",
         {"Bad block header in flate stream"},
         true},
        // The bytes before the first one read as zeros; what follows is decoded, but from
        // made-up bytes.
        {"distance before the first byte",
         tooFarBack.bytes(),
         std::string("a\0\0\0b", 5),
         {"Distance too far back in flate stream"},
         true},
        {"checksum and garbage after the final block",
         zlibCompress("hello", 9) + "garbage",
         "hello",
         {}},
        {"stored block after a fixed block", storedAfterFixed.bytes(), "abc", {}},
        // A changed byte that still decodes is caught by the checksum; a checksum the data
        // leaves out (or cuts short) is no damage.
        {"a stored byte changed",
         [] {
             std::string s = zlibCompress("hello", 0);
             s[s.find("hello") + 4] = 'p';
             return s;
         }(),
         "hellp",
         {"Bad checksum in flate stream"},
         true},
        {"a wrong checksum",
         [] {
             std::string s = zlibCompress(sampleData(3000, 4), 6);
             s[s.size() - 1] ^= 1;
             return s;
         }(),
         sampleData(3000, 4),
         {"Bad checksum in flate stream"},
         true},
        // Sums of many bytes, the highest too, checked right: reduced in time, none taken for
        // damage.
        {"a long run of the highest bytes",
         zlibCompress(std::string(100003, '\xff'), 6),
         std::string(100003, '\xff'),
         {}},
        {"many mixed bytes", zlibCompress(sampleData(70001, 7), 6), sampleData(70001, 7), {}},
        {"a checksum cut short",
         zlibCompress("hello", 9).substr(0, zlibCompress("hello", 9).size() - 2),
         "hello",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorLog log;
        std::unique_ptr<Stream> str = flate(c.input);
        EXPECT_EQ(c.expected, readByChars(str.get()));
        EXPECT_EQ(FilterStream::chainMetDamage(str.get()), c.damaged);
        for (const char* e : c.errors) {
            EXPECT_TRUE(log.has(e)) << e;
        }
        if (c.errors.empty()) {
            EXPECT_TRUE(log.messages().empty()) << log.messages().front();
        }
        EXPECT_EQ(c.expected, readByBlocks(str.get(), 5));
        EXPECT_EQ(FilterStream::chainMetDamage(str.get()), c.damaged);
    }
}

TEST(FlateStream, TruncationDeliversAPrefixThenEnds) {
    const std::string data = sampleData(3000, 3);
    for (int level : {0, 6}) {
        const std::string full = zlibCompress(data, level);
        // Cuts before the 4 checksum bytes remove real deflate bits.
        for (size_t cut = 2; cut + 4 < full.size(); ++cut) {
            ErrorLog log;
            std::unique_ptr<Stream> str = flate(full.substr(0, cut));
            std::string got = readByChars(str.get());
            ASSERT_EQ(data.substr(0, got.size()), got) << "cut at " << cut;
            ASSERT_TRUE(log.has("Unexpected end of file in flate stream") ||
                        log.has("Bad block header in flate stream"))
                << "cut at " << cut;
        }
    }
}

// Everything zlib can inflate from a cut stream, without the cut part.
std::string zlibPrefix(const std::string& cut) {
    z_stream z = {};
    inflateInit(&z);
    std::string out(1 << 20, '\0');
    z.next_in = (Bytef*)cut.data();
    z.avail_in = (uInt)cut.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    inflate(&z, Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

TEST(FlateStream, CutStreamDeliversAllItDecodedBeforeTheCut) {
    // Long enough for many refills of the window: the bytes decoded before the damage within
    // one refill must reach the reader too, as many as zlib recovers.
    const std::string data = sampleData(100000, 7);
    for (int level : {1, 6}) {
        const std::string full = zlibCompress(data, level);
        for (size_t cut : {full.size() / 4, full.size() / 2 + 1, full.size() - 9}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " cut at " << cut);
            const std::string expected = zlibPrefix(full.substr(0, cut));
            ASSERT_GT(expected.size(), 1000u);
            ErrorLog log;
            std::unique_ptr<Stream> str = flate(full.substr(0, cut));
            EXPECT_EQ(expected, readByChars(str.get()));
            EXPECT_EQ(expected, readByBlocks(str.get(), 1000));
            EXPECT_TRUE(log.has("Unexpected end of file in flate stream"));
        }
    }
}

TEST(FlateStream, ResetClearsTheWindow) {
    // A back-reference before the first byte reads zeros, on the first pass and again after a
    // reset, even though the first pass filled the whole window.
    DeflateWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixedLiteral(257); // length 3
    w.fixedDistance(4);  // distance 5
    w.bits(0, 1);
    std::string expected(3, '\0');
    for (int i = 0; i < 40000; ++i) {
        int c = 'a' + i % 23;
        w.fixedLiteral(c);
        expected.push_back((char)c);
    }
    w.fixedLiteral(256);
    std::unique_ptr<Stream> str = flate(w.bytes());
    EXPECT_EQ(expected, readByChars(str.get()));
    EXPECT_EQ(expected, readByChars(str.get()));
    EXPECT_EQ(expected, readByBlocks(str.get(), 4096));
}

// zlib's inflation of a whole stream; false when zlib does not reach the stream's end.
bool zlibInflate(const std::string& in, std::string* out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    zs.next_in = (Bytef*)in.data();
    zs.avail_in = (uInt)in.size();
    char buf[16384];
    int rc;
    do {
        zs.next_out = (Bytef*)buf;
        zs.avail_out = sizeof(buf);
        rc = inflate(&zs, Z_NO_FLUSH);
        out->append(buf, sizeof(buf) - zs.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

TEST(FlateStream, AgreesWithZlibOnCorpusStreams) {
    // Every stream body of the shared PDFs that zlib inflates completely (the unencrypted Flate
    // streams: content, fonts, images, object and cross-reference streams) must inflate to the
    // same bytes here, before any predictor.
    const std::filesystem::path dir(JX_CORPUS_DIR);
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << "no corpus at " << dir;
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pdf") {
            continue;
        }
        std::ifstream f(entry.path(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
        for (size_t pos = file.find("stream"); pos != std::string::npos;
             pos = file.find("stream", pos + 6)) {
            size_t start = pos + 6;
            if (pos >= 3 && file.compare(pos - 3, 3, "end") == 0) {
                continue;
            }
            if (file.compare(start, 2, "\r\n") == 0) {
                start += 2;
            } else if (start < file.size() && file[start] == '\n') {
                start += 1;
            } else {
                continue;
            }
            size_t end = file.find("endstream", start);
            if (end == std::string::npos) {
                break;
            }
            const std::string body = file.substr(start, end - start);
            std::string expected;
            if (!zlibInflate(body, &expected)) {
                continue;
            }
            SCOPED_TRACE(entry.path().filename().string() + " at " + std::to_string(start));
            std::unique_ptr<Stream> str = flate(body);
            ASSERT_EQ(expected, readByBlocks(str.get(), 4096));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0) << "the corpus held no Flate stream";
}

// A dynamic block whose literal codes have every length from 1 to 15: 'a' gets 1 bit, 'b' 2
// bits, ... 'o' 15 bits, and the end-of-block code 15 bits too (a complete code). The codes
// longer than the primary lookup table's bits go through its second level. Without the
// end-of-block code the 15-bit code 111111111111111 is left unassigned.
void writeLongCodeBlock(DeflateWriter& w, const std::string& text, bool withEndCode,
                        bool endCodeAfterText, bool last) {
    int lengths[258] = {0};
    for (int k = 0; k < 15; ++k) {
        lengths['a' + k] = k + 1;
    }
    if (withEndCode) {
        lengths[256] = 15;
    }
    // Canonical codes (RFC 1951 section 3.2.2).
    int count[16] = {0}, next[16] = {0}, codes[258] = {0};
    for (int len : lengths) {
        ++count[len];
    }
    count[0] = 0;
    for (int len = 1, code = 0; len <= 15; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    for (int sym = 0; sym < 258; ++sym) {
        if (lengths[sym]) {
            codes[sym] = next[lengths[sym]]++;
        }
    }

    w.bits(last ? 1 : 0, 1);
    w.bits(2, 2);
    w.bits(0, 5);  // 257 literal/length codes
    w.bits(0, 5);  // 1 distance code
    w.bits(15, 4); // all 19 code-length codes: 0 to 15 get 4 bits, 16 to 18 none
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int sym : order) {
        w.bits(sym <= 15 ? 4 : 0, 3);
    }
    for (int sym = 0; sym < 257; ++sym) {
        w.code((unsigned)lengths[sym], 4); // with all lengths 4, symbol n's code is n
    }
    w.code(1, 4); // the distance code: one code of 1 bit
    for (char c : text) {
        w.code((unsigned)codes[(unsigned char)c], lengths[(unsigned char)c]);
    }
    if (endCodeAfterText) {
        w.code(withEndCode ? (unsigned)codes[256] : 0x7fffu, 15);
    }
}

std::string longCodeBlock(const std::string& text, bool withEndCode, bool endCodeAfterText) {
    DeflateWriter w;
    writeLongCodeBlock(w, text, withEndCode, endCodeAfterText, true);
    return w.bytes();
}

TEST(FlateStream, CodesLongerThanThePrimaryTable) {
    const std::string text = "abcdefghijklmnoonmlkjihgfedcbaooooaaaaonon";
    const std::string block = longCodeBlock(text, true, true);
    {
        // zlib agrees that the hand-made block is sound.
        std::string z(1024, '\0');
        z_stream zs{};
        ASSERT_EQ(Z_OK, inflateInit(&zs));
        zs.next_in = (Bytef*)block.data();
        zs.avail_in = (uInt)block.size();
        zs.next_out = (Bytef*)&z[0];
        zs.avail_out = (uInt)z.size();
        int rc = inflate(&zs, Z_SYNC_FLUSH);
        EXPECT_TRUE(rc == Z_OK || rc == Z_BUF_ERROR) << rc;
        z.resize(zs.total_out);
        inflateEnd(&zs);
        EXPECT_EQ(text, z);
    }
    ErrorLog log;
    std::unique_ptr<Stream> str = flate(block);
    EXPECT_EQ(text, readByChars(str.get()));
    EXPECT_EQ(text, readByBlocks(str.get(), 3));
    EXPECT_TRUE(log.messages().empty());

    // The unassigned 15-bit code after some good ones: what came before it, then the report.
    log.clear();
    str = flate(longCodeBlock("onmo", false, true));
    EXPECT_EQ("onmo", readByChars(str.get()));
    EXPECT_TRUE(log.has("Unexpected end of file in flate stream"));

    // The tables are kept from block to block: the code a second block's set lacks reads as
    // missing, not as the end code the first block's complete set gave it.
    log.clear();
    DeflateWriter twoBlocks;
    writeLongCodeBlock(twoBlocks, "abc", true, true, false);
    writeLongCodeBlock(twoBlocks, "onmo", false, true, true);
    str = flate(twoBlocks.bytes());
    EXPECT_EQ("abconmo", readByChars(str.get()));
    EXPECT_TRUE(log.has("Unexpected end of file in flate stream"));

    // Cut anywhere, also inside a 15-bit code: a prefix, then the report.
    const std::string full = longCodeBlock(text, true, true);
    for (size_t cut = 2; cut < full.size(); ++cut) {
        ErrorLog cutLog;
        str = flate(full.substr(0, cut));
        std::string got = readByChars(str.get());
        ASSERT_EQ(text.substr(0, got.size()), got) << "cut at " << cut;
        ASSERT_TRUE(cutLog.has("Unexpected end of file in flate stream") ||
                    cutLog.has("Bad block header in flate stream"))
            << "cut at " << cut;
    }
}

// Matches of every overlap: the copy moves several bytes at a time only where no byte it
// reads is one it writes, and a source just ahead of the destination (a distance near the
// window size, after the window has wrapped) reads the old bytes.
TEST(FlateStream, MatchesAtEveryDistance) {
    const int history = 40000;
    const struct {
        int distance;
        int length;
    } cases[] = {{1, 258},   {2, 10},      {3, 258},     {7, 258},     {8, 258},    {9, 11},
                 {15, 3},    {16, 258},    {300, 258},   {32760, 258}, {32767, 258}, {32768, 258},
                 // Short and odd lengths around the block size, overlapping or not.
                 {8, 3},     {8, 4},       {8, 7},       {8, 9},       {8, 17},     {9, 8},
                 {9, 15},    {12, 21},     {15, 100},    {16, 16},     {17, 5},     {17, 16},
                 {300, 3},   {300, 4},     {300, 6},     {300, 8},     {300, 13},   {300, 31},
                 {300, 257}, {32763, 9},   {32767, 5},   {32768, 3},   {32768, 15}, {5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "distance " << c.distance << " length " << c.length);
        DeflateWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        std::string expected;
        for (int i = 0; i < history; ++i) {
            int byte = (i * 7 + i / 256) & 0xff;
            w.fixedLiteral(byte);
            expected.push_back((char)byte);
        }
        int lengthCode = 28;
        while (FlateStream::lengthDecode[lengthCode].base > c.length) {
            --lengthCode;
        }
        w.fixedLiteral(257 + lengthCode);
        w.bits((unsigned)(c.length - FlateStream::lengthDecode[lengthCode].base),
               FlateStream::lengthDecode[lengthCode].extraBits);
        int distCode = 29;
        while (FlateStream::distDecode[distCode].base > c.distance) {
            --distCode;
        }
        w.fixedDistance(distCode);
        w.bits((unsigned)(c.distance - FlateStream::distDecode[distCode].base),
               FlateStream::distDecode[distCode].extraBits);
        for (int k = 0; k < c.length; ++k) {
            expected.push_back(expected[expected.size() - c.distance]);
        }
        // The oldest bytes of the window, just past the match: a copy must not write beyond it.
        w.fixedLiteral(257);
        w.fixedDistance(29);
        w.bits(32768 - FlateStream::distDecode[29].base, FlateStream::distDecode[29].extraBits);
        for (int k = 0; k < 3; ++k) {
            expected.push_back(expected[expected.size() - 32768]);
        }
        // Enough input after the match that it is decoded with input to spare.
        for (int i = 0; i < 20; ++i) {
            w.fixedLiteral('z');
            expected.push_back('z');
        }
        w.fixedLiteral(256);
        ErrorLog log;
        std::unique_ptr<Stream> str = flate(w.bytes());
        EXPECT_EQ(expected, readByChars(str.get()));
        EXPECT_EQ(expected, readByBlocks(str.get(), 4096));
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST(FlateStream, ZlibOutputWithLongCodes) {
    // Symbol frequencies falling off like the Fibonacci numbers make zlib's Huffman-only
    // blocks use codes up to its limit of 15 bits.
    std::string data;
    unsigned long long a = 1, b = 1;
    for (int sym = 0; sym < 24; ++sym) {
        data.append((size_t)(a < 40000 ? a : 40000), (char)('A' + sym));
        unsigned long long c = a + b;
        a = b;
        b = c;
    }
    // Spread the symbols so that each block sees all of them.
    std::string mixed;
    for (size_t step = 0; step < 7919; ++step) {
        for (size_t i = step; i < data.size(); i += 7919) {
            mixed.push_back(data[i]);
        }
    }
    for (int strategy : {Z_HUFFMAN_ONLY, Z_DEFAULT_STRATEGY}) {
        SCOPED_TRACE(strategy);
        ErrorLog log;
        std::unique_ptr<Stream> str = flate(zlibCompress(mixed, 9, strategy));
        EXPECT_EQ(mixed, readByBlocks(str.get(), 4096));
        EXPECT_TRUE(log.messages().empty());
    }
}

TEST(FlateStream, InlineDataLeavesTheRestOfItsContentStream) {
    // An inline image's Flate data is read through the content stream that goes on after it:
    // the decoder must not take bytes beyond the compressed data, which the content
    // interpreter reads next.
    const std::string data = sampleData(20000, 5);
    const std::string compressed = zlibCompress(data, 6);
    const std::string rest = "\nEI Q " + std::string(10000, ' ') + "BT ET";
    std::unique_ptr<Stream> outer(memStream(compressed + rest));
    outer->reset();
    Object noDict;
    noDict.initNull();
    {
        FlateStream str(new EmbedStream(outer.get(), &noDict, 0, 0), 1, 1, 1, 8);
        str.reset();
        char buf[1000];
        std::string got;
        int n;
        while ((n = str.getBlock(buf, sizeof(buf))) > 0) {
            got.append(buf, n);
        }
        EXPECT_EQ(data, got);
    }
    EXPECT_LE(outer->getPos(), (int)compressed.size());
    char buf[8];
    outer->setPos((unsigned)compressed.size());
    EXPECT_EQ(5, outer->getBlock(buf, 5));
    EXPECT_EQ("\nEI Q", std::string(buf, 5));
}

TEST(FlateStream, KindAndRawChars) {
    std::unique_ptr<Stream> str = flate(zlibCompress("abc", 6));
    EXPECT_EQ(strFlate, str->getKind());
    EXPECT_TRUE(str->isBinary());
    str->reset();
    EXPECT_EQ('a', str->getRawChar());
    EXPECT_EQ('b', str->getChar());
    str->close();
}

} // namespace
