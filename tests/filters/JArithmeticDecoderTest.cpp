/*
 * Checks the decoding of arithmetic-coded bits, integers and ids, the statistics that adapt along
 * the way, and how many bytes are taken from the source. Coded input is a fixed reference
 * sequence, raw bytes, or the output of a test encoder that is itself checked against the
 * reference. The decoding tests rewind a memory stream, hand it to setStream with or without a
 * length limit, and call start before asking for a decision. Statistics live outside the decoder
 * and change as decisions are decoded, so a decoder has to use the same contexts in the same order
 * as the encoder did.
 */
#include "filters/JArithmeticDecoder.h"

#include "support/FilterTestSupport.h"
#include "support/MQEncoder.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

using filtertest::hex;
using filtertest::memStream;
using filtertest::MQEncoder;

namespace {

// The test sequence of the JBIG2 standard's annex: 256 decisions coded in one context.
const char* kAnnexPlain = "00 02 00 51 00 00 00 C0 03 52 87 2A AA AA AA AA"
                          "82 C0 20 00 FC D7 9E F6 BF 7F ED 90 4F 46 A3 BF";
const char* kAnnexCoded = "84 C7 3B FC E1 A1 43 04 02 20 00 00 41 0D BB 86"
                          "F4 31 7F FF 88 FF 37 47 1A DB 6A DF FF AC";

// Counts the bytes a decoder takes from its source.
struct Source {
    // Rewinding puts the stream at position 0, which lets getPos serve as the count of bytes
    // taken.
    explicit Source(const std::string& bytes) : str(memStream(bytes)) { str->reset(); }
    int consumed() { return str->getPos(); }
    std::unique_ptr<Stream> str;
};

TEST(JArithmeticDecoderTest, DecodesTheStandardTestSequence) {
    std::string plain = hex(kAnnexPlain);
    // The 30 coded bytes end with the marker FF AC. Open-ended reading ends at that marker and
    // limited reading at the given length, and both have to produce the same 256 decisions.
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited);
        std::string coded = hex(kAnnexCoded);
        Source src(coded);
        // Built anew for each pass, because decoding leaves the context adapted and a second pass
        // on it would go astray from the first decisions.
        JArithmeticDecoderStats stats(1);
        JArithmeticDecoder dec;
        if (limited) {
            dec.setStream(src.str.get(), (int)coded.size());
        } else {
            dec.setStream(src.str.get());
        }
        dec.start();
        std::string out;
        for (size_t i = 0; i < plain.size(); ++i) {
            out += (char)dec.decodeByte(0, &stats);
        }
        EXPECT_EQ(plain, out);
    }
}

TEST(JArithmeticDecoderTest, TestEncoderReproducesTheStandardSequence) {
    // Guards the fixture encoder that the JBIG2 tests rely on.
    std::string plain = hex(kAnnexPlain);
    MQEncoder enc;
    for (unsigned char byte : plain) {
        // The highest bit goes first, matching the order in which decodeByte assembles its result,
        // so the 32 plain bytes become 256 decisions.
        for (int k = 7; k >= 0; --k) {
            enc.encodeBit(0, 0, (byte >> k) & 1);
        }
    }
    // The comparison includes the closing FF AC, so finish has to write the end marker as well as
    // flush the code bits.
    EXPECT_EQ(hex(kAnnexCoded), enc.finish());
}

TEST(JArithmeticDecoderTest, RoundTripsBitsIntegersAndIds) {
    // A fixed seed with plain modulo gives the same bits on every platform; the standard library's
    // distributions may differ between implementations.
    std::mt19937 rng(7);
    std::vector<int> bits, ctxs;
    // The magnitudes sit at the edges of the integer code's ranges, which end at 3, 19, 83, 339
    // and 4435. The two large values use the last, 32-bit range.
    std::vector<int> ints = {0,  1,   -1,  3,     4,    -19,        20,         83,
                             84, 339, 340, -4435, 4436, 2000000000, -2000000000};
    MQEncoder enc;
    for (int i = 0; i < 3000; ++i) {
        // Context cx sees a 1 about once in cx + 2 draws, from one in two at context 0 to one in
        // 17 at context 15.
        int cx = rng() % 16;
        // Skewed bits so the states move through the whole table.
        int bit = (rng() % (cx + 2)) == 0;
        bits.push_back(bit);
        ctxs.push_back(cx);
        enc.encodeBit(0, cx, bit);
    }
    for (int v : ints) {
        enc.encodeInt(1, v);
    }
    enc.encodeOOB(1);
    enc.encodeIAID(2, 5, 19);
    enc.encodeIAID(2, 5, 0);
    std::string coded = enc.finish();

    Source src(coded);
    // These mirror the encoder's tables 0, 1 and 2, which keep bits, integers and ids from
    // disturbing each other's statistics. Integer decoding uses a 9-bit context, hence 512
    // entries.
    JArithmeticDecoderStats s0(16), s1(512), s2(64);
    JArithmeticDecoder dec;
    dec.setStream(src.str.get());
    dec.start();
    for (size_t i = 0; i < bits.size(); ++i) {
        // One wrong decision puts the decoder out of step with the coded data, so the test stops
        // at the first mismatch.
        ASSERT_EQ(bits[i], dec.decodeBit(ctxs[i], &s0)) << i;
    }
    for (int v : ints) {
        int x = 12345;
        ASSERT_TRUE(dec.decodeInt(&x, &s1));
        EXPECT_EQ(v, x);
    }
    // The out-of-band code is reported by a false result, and the caller's variable has to keep
    // its old value.
    int x = 777;
    EXPECT_FALSE(dec.decodeInt(&x, &s1));
    EXPECT_EQ(777, x);
    EXPECT_EQ(19u, dec.decodeIAID(5, &s2));
    EXPECT_EQ(0u, dec.decodeIAID(5, &s2));
    // An id of zero bits takes no decisions, so it is 0 without any coded data left for it.
    EXPECT_EQ(0u, dec.decodeIAID(0, &s2));
}

TEST(JArithmeticDecoderTest, StatsCopyResetAndEntries) {
    JArithmeticDecoderStats stats(32);
    stats.setEntry(18, 46, 0);
    stats.setEntry(3, 5, 1);
    std::unique_ptr<JArithmeticDecoderStats> copy(stats.copy());
    EXPECT_EQ(32, copy->getContextSize());
    JArithmeticDecoderStats other(32);
    other.copyFrom(copy.get());
    // Resetting the original after both copies were made shows that they hold their own entries.
    stats.reset();

    // A table in state 46 decodes differently from a fresh one; compare decoded runs.
    auto run = [](JArithmeticDecoderStats* s, unsigned int cx) {
        // Every run gets a new stream and decoder, so two runs can differ only through the
        // statistics passed in.
        std::unique_ptr<Stream> str(memStream(hex(kAnnexCoded)));
        str->reset();
        JArithmeticDecoder dec;
        dec.setStream(str.get());
        dec.start();
        std::string bits;
        for (int i = 0; i < 64; ++i) {
            bits += (char)('0' + dec.decodeBit(cx, s));
        }
        return bits;
    };
    JArithmeticDecoderStats fresh(32);
    std::string freshRun = run(&fresh, 18);
    EXPECT_EQ(freshRun, run(&stats, 18));
    EXPECT_NE(freshRun, run(&other, 18));
    // By now other has already been through one run while copy has not. They still agree because
    // state 46 of the coder's table leads back to itself; with an adapting state the second run
    // would start from different statistics.
    EXPECT_EQ(run(&other, 18), run(copy.get(), 18));
}

TEST(JArithmeticDecoderTest, OpenEndedSourceStopsTwoBytesPastItsEnd) {
    Source src(hex("12 34 56"));
    JArithmeticDecoderStats stats(1);
    JArithmeticDecoder dec;
    dec.setStream(src.str.get());
    // The counter is cleared before start because start already takes bytes from the source.
    dec.resetByteCounter();
    dec.start();
    for (int i = 0; i < 2000; ++i) {
        dec.decodeBit(0, &stats);
    }
    // Three real bytes plus two attempts beyond the end make five. The second batch of decisions
    // below must not raise the count, since the decoder then supplies its own bits.
    EXPECT_EQ(5u, dec.getByteCounter());
    for (int i = 0; i < 2000; ++i) {
        dec.decodeBit(0, &stats);
    }
    EXPECT_EQ(5u, dec.getByteCounter());
}

TEST(JArithmeticDecoderTest, MarkerStopsOpenEndedReadingButIsDataWhenLimited) {
    std::string bytes = hex("00 FF 90 11 22 33 44");
    {
        Source src(bytes);
        JArithmeticDecoderStats stats(1);
        JArithmeticDecoder dec;
        dec.setStream(src.str.get());
        dec.start();
        for (int i = 0; i < 200; ++i) {
            dec.decodeBit(0, &stats);
        }
        // The bytes taken are 00, FF and 90. An FF followed by a byte above 8F is a marker, so
        // nothing behind it is read.
        EXPECT_EQ(3, src.consumed());
    }
    {
        Source src(bytes);
        JArithmeticDecoderStats stats(1);
        JArithmeticDecoder dec;
        dec.setStream(src.str.get(), (int)bytes.size());
        dec.start();
        for (int i = 0; i < 200; ++i) {
            dec.decodeBit(0, &stats);
        }
        EXPECT_EQ((int)bytes.size(), src.consumed());
    }
}

TEST(JArithmeticDecoderTest, LimitedSegmentsReadExactlyTheirLength) {
    // A zero-length segment reads nothing at all.
    Source empty(hex("01 02 03"));
    JArithmeticDecoderStats stats(1);
    {
        JArithmeticDecoder dec;
        dec.setStream(empty.str.get(), 0);
        dec.start();
        // With a limit of zero this decision runs wholly on supplied bits. The position is checked
        // again after the block because the destructor drains too, and here it has nothing to
        // drain.
        dec.decodeBit(0, &stats);
        EXPECT_EQ(0, empty.consumed());
    }
    EXPECT_EQ(0, empty.consumed());

    // Destroying a decoder drains what is left of its segment, and nothing beyond.
    Source src(hex("01 02 03 04 05 06 07 08 09 0A"));
    {
        JArithmeticDecoder dec;
        dec.setStream(src.str.get(), 7);
        dec.start();
        // Starting takes three bytes, which leaves four of the seven for the destructor.
        EXPECT_EQ(3, src.consumed());
    }
    EXPECT_EQ(7, src.consumed());
}

TEST(JArithmeticDecoderTest, RestartJoinsSplitSegments) {
    std::string coded = hex(kAnnexCoded);
    std::string plain = hex(kAnnexPlain);
    std::string expected;
    for (unsigned char byte : plain) {
        for (int k = 7; k >= 0; --k) {
            expected += (char)('0' + ((byte >> k) & 1));
        }
    }
    // The first part is decoded until all of it has been read, then `extra` more decisions
    // run on supplied bytes (none, only the look-ahead, several) before the rest arrives.
    for (int split : {3, 4, 10, 17}) {
        for (int extra : {0, 1, 9, 24}) {
            SCOPED_TRACE(testing::Message() << split << " " << extra);
            Source src(coded);
            JArithmeticDecoderStats stats(1);
            JArithmeticDecoder dec;
            dec.setStream(src.str.get(), split);
            dec.start();
            std::string out;
            // With a split of 3, start has already read the whole first part and this loop does
            // not run at all.
            while (src.consumed() < split) {
                out += (char)('0' + dec.decodeBit(0, &stats));
            }
            for (int i = 0; i < extra; ++i) {
                out += (char)('0' + dec.decodeBit(0, &stats));
            }
            // cleanup finishes the first segment before restart announces the length of the
            // second, for example 27 bytes after a split of 3. The statistics carry over
            // untouched, so the decisions continue as if the data had never been divided.
            dec.cleanup();
            dec.restart((int)coded.size() - split);
            while (out.size() < expected.size()) {
                out += (char)('0' + dec.decodeBit(0, &stats));
            }
            EXPECT_EQ(expected, out);
        }
    }
}

} // namespace
