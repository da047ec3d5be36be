#include "filters/JBIG2Stream.h"

#include "pdf/gmem.h"
#include "support/FilterTestSupport.h"
#include "support/JBIG2Fixtures.h"
#include "support/MQEncoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

using namespace filtertest;

namespace {

// Decodes page data (and optional globals) and returns the page as stored: 1 for black.
struct Decoded {
    std::string bytes;
    std::vector<std::string> errors;
};

Decoded decode(const std::string& data, const std::string* globals = nullptr) {
    Object globalsObj;
    if (globals) {
        globalsObj.initStream(memStream(*globals));
    } else {
        globalsObj.initNull();
    }
    ErrorLog log;
    JBIG2Stream str(memStream(data), &globalsObj);
    globalsObj.free();
    Decoded out;
    str.reset();
    int c;
    while ((c = str.getChar()) != EOF) {
        out.bytes += (char)(c ^ 0xff);
    }
    str.close();
    out.errors = log.messages();
    return out;
}

bool hasError(const Decoded& d, const std::string& prefix) {
    for (const std::string& m : d.errors) {
        if (m.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

const std::vector<int> nominalAT0 = {3, -1, -3, -1, 2, -2, -2, -2};

std::string genericRegion(unsigned int num, const Bits& b, int templ, bool tpgd,
                          const std::vector<int>& at, unsigned int x = 0, unsigned int y = 0,
                          int type = 38, int combOp = 0) {
    std::string data = regionInfo(b.w, b.h, x, y, combOp) + (char)((templ << 1) | (tpgd << 3));
    for (int v : at) {
        data += (char)v;
    }
    return segment(num, type, {}, data + encodeGeneric(b, templ, tpgd, at));
}

std::string page(unsigned int w, unsigned int h, int defPixel = 0, unsigned int striping = 0) {
    return segment(0, 48, {}, pageInfo(w, h, defPixel, striping));
}

Bits withRepeatedRows(Bits b) {
    for (int x = 0; x < b.w; ++x) {
        b.set(x, 0, 0);
        b.set(x, 1, 0);
        b.set(x, 5, b.get(x, 4));
        b.set(x, 6, b.get(x, 4));
    }
    return b;
}

TEST(JBIG2StreamTest, PageInformationAloneDeliversTheDefaultPixel) {
    struct Case {
        std::string data;
        std::string expected; // as stored, 1 black
    } cases[] = {
        {"", ""},
        {page(10, 2, 0), std::string(4, '\0')},
        {page(10, 2, 1), std::string(4, '\xff')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, decode(c.data).bytes);
    }
    // Delivered bytes are inverted: white arrives as 1 bits.
    Object none;
    none.initNull();
    JBIG2Stream str(memStream(page(10, 2, 0)), &none);
    EXPECT_EQ(EOF, str.getChar());
    str.reset();
    char buf[8];
    EXPECT_EQ(0, str.getBlock(buf, 0));
    EXPECT_EQ(0xff, str.lookChar());
    EXPECT_EQ(4, str.getBlock(buf, 8));
    EXPECT_EQ(std::string(4, '\xff'), std::string(buf, 4));
    EXPECT_EQ(strJBIG2, str.getKind());
}

TEST(JBIG2StreamTest, GenericRegionsInEveryTemplate) {
    // Coded with a test encoder whose output the independent jbig2dec decodes to the same
    // bitmaps; the repeated rows exercise typical prediction.
    Bits b = withRepeatedRows(Bits::pattern(37, 23, 3));
    for (int templ = 0; templ < 4; ++templ) {
        for (bool tpgd : {false, true}) {
            SCOPED_TRACE(testing::Message() << templ << " " << tpgd);
            std::vector<int> at =
                templ == 0 ? nominalAT0 : std::vector<int>{templ <= 1 ? 3 : 2, -1};
            Decoded d = decode(page(37, 23) + genericRegion(1, b, templ, tpgd, at));
            EXPECT_EQ(b.packed(), d.bytes);
            EXPECT_TRUE(d.errors.empty());
        }
    }
    // Rows wider than the stretch of pixels decoded between checks of the data, ending
    // inside a byte.
    Bits wide = Bits::pattern(8203, 3, 11);
    for (int templ = 0; templ < 4; ++templ) {
        std::vector<int> at = templ == 0 ? nominalAT0 : std::vector<int>{2, -1};
        Decoded d = decode(page(8203, 3) + genericRegion(1, wide, templ, false, at));
        EXPECT_EQ(wide.packed(), d.bytes) << templ;
    }
}

TEST(JBIG2StreamTest, WideRowWhoseDataEndsStopsBeforeItsCheckPixel) {
    // The data of a wide region is checked before pixel 8190 of each row. Cut short, the
    // region keeps its whole rows; the row where the end is seen stays white from that
    // pixel on, as do the rows after it, however the decoder groups the row's pixels.
    const int w = 8200, h = 4;
    Bits b = Bits::pattern(w, h, 7);
    std::string coded = encodeGeneric(b, 0, false, nominalAT0);
    std::string info = regionInfo(w, h, 0, 0) + (char)0;
    for (int v : nominalAT0) {
        info += (char)v;
    }
    struct Case {
        size_t kept;
        int stopRow;
    } cases[] = {{1000, 1}, {2200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        Decoded d = decode(page(w, h) + segment(1, 38, {}, info + coded.substr(0, c.kept)) +
                           segment(2, 49, {}, ""));
        ASSERT_EQ(b.packed().size(), d.bytes.size());
        Bits got(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                got.set(x, y, (d.bytes[(size_t)y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1);
            }
        }
        for (int y = 0; y < h; ++y) {
            int ink = 0, inkFromCheck = 0;
            for (int x = 0; x < w; ++x) {
                EXPECT_TRUE(y >= c.stopRow || got.get(x, y) == b.get(x, y)) << x << "," << y;
                ink += got.get(x, y);
                inkFromCheck += x >= 8190 && got.get(x, y);
            }
            if (y == c.stopRow) {
                EXPECT_GT(ink, 0);
                EXPECT_EQ(0, inkFromCheck);
            } else if (y > c.stopRow) {
                EXPECT_EQ(0, ink) << y;
            }
        }
    }
}

TEST(JBIG2StreamTest, AdaptivePixelsAwayFromTheirNominalPlaces) {
    Bits b = Bits::pattern(30, 12, 5);
    struct Case {
        int templ;
        std::vector<int> at;
    } cases[] = {
        {0, {-9, 0, 9, -1, -1, -3, 0, -1}}, // far left, far right, two rows up, overlapping
        {1, {-12, -2}},
        {3, {20, -1}},
        {2, {-5, 0}}, // this row, within the byte being decoded
        {1, {-8, 0}},
        {3, {2, 0}}, // not yet decoded: white
        {0, {-128, -1, 127, -2, -4, 0, 1, 1}}, // far to both sides, and below
    };
    for (const Case& c : cases) {
        Decoded d = decode(page(30, 12) + genericRegion(1, b, c.templ, false, c.at));
        EXPECT_EQ(b.packed(), d.bytes) << c.templ;
    }
}

TEST(JBIG2StreamTest, MmrGenericRegion) {
    // Group 4 data from libtiff (through Pillow) for a 150 x 12 picture with long runs.
    const char* mmrHex =
        "26b1846d183308da306611b460cc2368c19846d183308da306611b460cc2368c1984082d041329d0453a08"
        "2653a08a74104ca74114e820994e8229d041329d0453a082653a08a74104ca74114e820994e8229d04132"
        "9d28a410422904562082114822b104108a41158820845208ac410422904562082114822b104108a411588"
        "20845208ac4104229444211111111111111111111111111111188cba242308908c2242308908c22423089"
        "08c2242308908c289cc44e622731139889cc44e622731139889ce9a69a69a69a69c444622220cda2ecba3"
        "e8bb2e8fa2ecba3e8bb2e8114e5b95e5396e5794e5b95e5396e5794e097fffffffffffff4822b911d2411"
        "5c88e9208ae447490457223a4822b911d24115c88e9208ae447490457223a4822b94448ec44448ec4444"
        "8ec44448ec44448ec44448ec44448ec44448ec44448ec60020020";
    std::string mmr = hex(mmrHex);
    Bits expected(150, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 150; ++x) {
            int v = y == 3 ? (x >= 10 && x < 140) : y == 7 ? x >= 75 : (x * x + 3 * y * y) % 17 < 5;
            expected.set(x, y, v);
        }
    }
    std::string region = regionInfo(150, 12, 0, 0) + (char)1;
    Decoded d = decode(page(150, 12) + segment(1, 38, {}, region + mmr));
    EXPECT_EQ(expected.packed(), d.bytes);
    EXPECT_TRUE(d.errors.empty());

    // Data that ends at once reads as 1-bits: vertical-0 codes over a white line, all white.
    std::string empty = regionInfo(20, 3, 0, 0) + (char)1;
    d = decode(page(20, 3) + segment(1, 38, {}, empty));
    EXPECT_EQ(std::string(9, '\0'), d.bytes);
}

TEST(JBIG2StreamTest, MmrWithUnknownLengthNeedsItsEndOfBlock) {
    // An intermediate region of unknown length: end-of-block rule. Without the code the bitmap
    // still stands and the loss is reported.
    std::string rows = BitWriter().bytes();
    BitWriter w;
    w.put(1, 1); // V0: row 0 white
    w.put(1, 1); // V0: row 1 white
    w.put(0x001001, 24);
    std::string withEOFB = w.bytes();
    std::string data = regionInfo(8, 2, 0, 0) + (char)1;
    Decoded ok = decode(page(8, 2) + segment(1, 38, {}, data + withEOFB, 0xffffffffLL) + be32(2));
    EXPECT_EQ(std::string(2, '\0'), ok.bytes);
    EXPECT_FALSE(hasError(ok, "Missing EOFB"));
    EXPECT_TRUE(ok.errors.empty());

    BitWriter v;
    v.put(3, 2); // two V0 codes and then zero bits
    Decoded bad = decode(page(8, 2) +
                         segment(1, 38, {}, data + v.bytes() + std::string(3, '\0'), 0xffffffffLL));
    EXPECT_TRUE(hasError(bad, "Missing EOFB in JBIG2 MMR bitmap data"));
    EXPECT_EQ(std::string(2, '\0'), bad.bytes);
}

TEST(JBIG2StreamTest, RefinementRegions) {
    int w = 37, h = 23;
    Bits ref = Bits::pattern(w, h, 3);
    Bits target = Bits::pattern(w, h, 9);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < 4; ++y) {
            target.set(x, y, ref.get(x, y));
        }
        // A white band, whose rows typical prediction passes over whole.
        for (int y = 10; y < 16; ++y) {
            ref.set(x, y, 0);
            target.set(x, y, 0);
        }
    }
    std::vector<int> at = {-1, -1, -1, -1};
    for (int templ = 0; templ < 2; ++templ) {
        for (bool tpgr : {false, true}) {
            SCOPED_TRACE(testing::Message() << templ << " " << tpgr);
            std::string r = regionInfo(w, h, 0, 0, 4) + (char)(templ | (tpgr << 1));
            if (templ == 0) {
                for (int v : at) {
                    r += (char)v;
                }
            }
            r += encodeRefinement(target, ref, 0, 0, templ, tpgr, at);
            // Refining the page's own content (immediate, no reference).
            Decoded d = decode(page(w, h) + genericRegion(1, ref, 0, false, nominalAT0) +
                               segment(2, 42, {}, r));
            EXPECT_EQ(target.packed(), d.bytes);
            // Refining a stored region, which is consumed: a second refinement of it fails.
            Decoded d2 = decode(page(w, h) + genericRegion(1, ref, 0, false, nominalAT0, 0, 0, 36) +
                                segment(2, 42, {1}, r) + segment(3, 42, {1}, r));
            EXPECT_EQ(target.packed(), d2.bytes);
            EXPECT_TRUE(hasError(d2, "Bad bitmap reference in JBIG2 generic refinement"));
        }
    }
}

TEST(JBIG2StreamTest, RefinementBeyondWhatItsDataCanCodeKeepsTheReference) {
    // A black page refined into itself without typical prediction: four million decisions of
    // one sure context take a few dozen bytes, more than a real refinement's data codes. The
    // decoding stops early and the pixels left are the reference's (black), not blank.
    int w = 2048, h = 2048;
    Bits black(w, h);
    std::fill(black.px.begin(), black.px.end(), 1);
    std::string r =
        regionInfo(w, h, 0, 0, 4) + (char)1 + encodeRefinement(black, black, 0, 0, 1, false, {});
    Decoded d = decode(page(w, h, 1) + segment(2, 42, {}, r));
    EXPECT_EQ(black.packed(), d.bytes);
    EXPECT_TRUE(hasError(d, "JBIG2 refinement region codes more pixels than its data can"));
}

TEST(JBIG2StreamTest, RefinementFarWiderThanItsPage) {
    // Under typical prediction the pixels past the page's ink are white uncoded: a region
    // thousands of times wider than its page decodes only near the ink. The ink starts away
    // from the left edge, so the windows are set up in the middle of a row.
    int pageW = 37, h = 8, w = 100000;
    Bits ref(w, h);
    Bits onPage = Bits::pattern(pageW - 20, h, 5);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < onPage.w; ++x) {
            ref.set(20 + x, y, onPage.get(x, y));
        }
    }
    // Changed only where the reference block is mixed, so every row stays typical.
    Bits target = ref;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < pageW + 1; ++x) {
            int sum = 0;
            for (int j = -1; j <= 1; ++j) {
                for (int i = -1; i <= 1; ++i) {
                    sum += ref.get(x + i, y + j);
                }
            }
            if (sum != 0 && sum != 9 && (x + y) % 3 == 0) {
                target.set(x, y, 1 - ref.get(x, y));
            }
        }
    }
    Bits expected(pageW, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < pageW; ++x) {
            expected.set(x, y, target.get(x, y));
        }
    }
    Bits refOnPage(pageW, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < pageW; ++x) {
            refOnPage.set(x, y, ref.get(x, y));
        }
    }
    std::vector<int> at = {-1, -1, -1, -1};
    for (int templ = 0; templ < 2; ++templ) {
        SCOPED_TRACE(templ);
        std::string r = regionInfo(w, h, 0, 0, 4) + (char)(templ | 2);
        if (templ == 0) {
            for (int v : at) {
                r += (char)v;
            }
        }
        r += encodeRefinement(target, ref, 0, 0, templ, true, at);
        Decoded d = decode(page(pageW, h) + genericRegion(1, refOnPage, 0, false, nominalAT0) +
                           segment(2, 42, {}, r));
        EXPECT_EQ(expected.packed(), d.bytes);
        EXPECT_FALSE(hasError(d, "JBIG2 refinement region codes more pixels"));
    }
}

TEST(JBIG2StreamTest, AStoppedConversionEndsRegionsAtTheirFirstCheck) {
    // Decoding on a thread whose conversion was stopped leaves every region white; once the
    // scope ends the same data decodes whole.
    Bits b = Bits::pattern(37, 23, 3);
    std::string data = page(37, 23) + genericRegion(1, b, 0, false, nominalAT0);
    std::atomic<bool> stop(true);
    {
        StreamStopScope scope(&stop);
        EXPECT_EQ(std::string(b.packed().size(), '\0'), decode(data).bytes);
        // A scope without a flag keeps the one named outside it.
        StreamStopScope inner(nullptr);
        EXPECT_TRUE(streamStopRequested());
    }
    EXPECT_FALSE(streamStopRequested());
    EXPECT_EQ(b.packed(), decode(data).bytes);
}

TEST(JBIG2StreamTest, ImmediateRegionsOffThePageArePassedOver) {
    // Regions wholly below, right of or left of (a negative place) the page, each with data
    // that would decode a million pixels of noise: their data is passed over and the region
    // after them lands.
    Bits b = Bits::pattern(16, 4, 2);
    std::string noise(200, '\x5a');
    struct Place {
        unsigned int x, y;
    } places[] = {{0, 100}, {16, 0}, {0xffe00000u, 0}};
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        std::string off = regionInfo(1 << 20, 1, p.x, p.y) + (char)0;
        for (int v : nominalAT0) {
            off += (char)v;
        }
        Decoded d = decode(page(16, 4) + segment(1, 38, {}, off + noise) +
                           genericRegion(2, b, 0, false, nominalAT0));
        EXPECT_EQ(b.packed(), d.bytes);
        EXPECT_TRUE(d.errors.empty());
    }
}

TEST(JBIG2StreamTest, PageRowsNoRegionReachedComeAsTheyAreRead) {
    // The page holds rows only down to the lowest one a region reached; the rows below are
    // made as they are read. A region half way down, each default pixel, read in pieces that
    // straddle where the held rows end.
    Bits b = Bits::pattern(16, 4, 7);
    for (int defPixel = 0; defPixel < 2; ++defPixel) {
        SCOPED_TRACE(defPixel);
        std::string fill(2, defPixel ? '\xff' : '\0');
        std::string expected;
        for (int y = 0; y < 1000; ++y) {
            expected += y >= 500 && y < 504 ? b.packed().substr((size_t)(y - 500) * 2, 2) : fill;
        }
        std::string data =
            page(16, 1000, defPixel) + genericRegion(1, b, 0, false, nominalAT0, 0, 500, 38, 4);
        EXPECT_EQ(expected, decode(data).bytes);
        Object none;
        none.initNull();
        JBIG2Stream str(memStream(data), &none);
        str.reset();
        std::string got;
        char buf[7];
        int n;
        while ((n = str.getBlock(buf, (int)sizeof(buf))) > 0) {
            for (int i = 0; i < n; ++i) {
                got += (char)(buf[i] ^ 0xff);
            }
        }
        EXPECT_EQ(expected, got);
        str.close();
    }
    // A refinement with no reference reads rows of the page no region has reached yet: they
    // hold the default pixel (black here), which it keeps.
    int w = 8, h = 4;
    Bits black(w, h);
    std::fill(black.px.begin(), black.px.end(), 1);
    std::string r =
        regionInfo(w, h, 0, 700, 4) + (char)1 + encodeRefinement(black, black, 0, 0, 1, false, {});
    EXPECT_EQ(std::string(1000, '\xff'), decode(page(8, 1000, 1) + segment(2, 42, {}, r)).bytes);
}

TEST(JBIG2StreamTest, RefinementReferenceErrors) {
    std::string r = regionInfo(4, 4, 0, 0, 4) + (char)1 +
                    encodeRefinement(Bits(4, 4), Bits(4, 4), 0, 0, 1, false, {});
    Decoded two = decode(page(4, 4) + segment(2, 42, {0, 0}, r));
    EXPECT_TRUE(hasError(two, "Bad reference in JBIG2 generic refinement segment"));
}

TEST(JBIG2StreamTest, CombinationIntoThePageAndStripedGrowth) {
    Bits b(8, 4);
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 4; ++y) {
            b.set(x, y, 1);
        }
    }
    // Striped page of unknown height, maximum stripe 16: a region at y 20 grows it to 24
    // rows; rows 16 to 19 hold the default pixel.
    Decoded d = decode(page(8, 0xffffffff, 1, 16) +
                       genericRegion(1, b, 0, false, nominalAT0, 0, 20, 38, 2));
    ASSERT_EQ(24u, d.bytes.size());
    EXPECT_EQ(std::string(20, '\xff') + std::string(4, '\0'), d.bytes);

    // Combination operators of a region against a page of default pixel 1.
    struct Case {
        int op;
        char expected;
    } cases[] = {{0, '\xff'}, {1, '\xff'}, {2, '\0'}, {3, '\xff'}, {4, '\xff'}, {5, '\xff'}};
    for (const Case& c : cases) {
        Decoded r =
            decode(page(8, 4, 1) + genericRegion(1, b, 0, false, nominalAT0, 0, 0, 38, c.op));
        EXPECT_EQ(std::string(4, c.expected), r.bytes) << c.op;
    }
}

TEST(JBIG2StreamTest, SegmentHeaderForms) {
    Bits b = Bits::pattern(16, 4, 1);
    std::string region = genericRegion(0, b, 0, false, nominalAT0);
    std::string regionData = region.substr(11);
    struct Case {
        const char* name;
        std::string header; // everything before the data length
    } cases[] = {
        // Segment number 300: references take two bytes.
        {"two-byte refs", be32(300) + (char)38 + (char)(1 << 5) + be16(5) + (char)1},
        // Number 70000: four bytes.
        {"four-byte refs", be32(70000) + (char)38 + (char)(1 << 5) + be32(5) + (char)1},
        // Long form: 20 references and 3 retention bytes.
        {"long form", be32(3) + (char)38 + be32(0xE0000000u | 20) + std::string(3, '\0') +
                          std::string(20, '\x01') + (char)1},
        // Four-byte page association.
        {"long page", be32(3) + (char)(38 | 0x40) + (char)0 + be32(1)},
    };
    for (const Case& c : cases) {
        std::string seg = c.header + be32((unsigned int)regionData.size()) + regionData;
        Decoded d = decode(page(16, 4) + seg);
        EXPECT_EQ(b.packed(), d.bytes) << c.name;
        EXPECT_TRUE(d.errors.empty()) << c.name;
    }
}

TEST(JBIG2StreamTest, SegmentLoopErrors) {
    Bits b = Bits::pattern(16, 4, 1);
    std::string region = genericRegion(1, b, 0, false, nominalAT0);

    // A region before any page information ends decoding: nothing delivered.
    Decoded first = decode(region + page(16, 4));
    EXPECT_EQ("", first.bytes);
    EXPECT_TRUE(hasError(first, "First JBIG2 segment associated with a page must be a page"));

    // End of page and end of file are not supported: skipped once, decoding goes on.
    Decoded unknown =
        decode(page(16, 4) + segment(2, 49, {}, "abc") + segment(3, 51, {}, "") + region);
    EXPECT_EQ(b.packed(), unknown.bytes);
    EXPECT_TRUE(hasError(unknown, "Unknown segment type in JBIG2 stream"));

    // A page information whose length leaves more than 65536 bytes unread ends the loop; one
    // that leaves fewer is skipped to its end.
    std::string info = pageInfo(16, 4);
    Decoded tooLong =
        decode(segment(0, 48, {}, info + std::string(70000 - info.size(), '\0'), 70000) + region);
    EXPECT_TRUE(hasError(tooLong, "Invalid segment length in JBIG2 stream"));
    EXPECT_EQ(std::string(8, '\0'), tooLong.bytes);
    Decoded skipped =
        decode(segment(0, 48, {}, info + std::string(60000 - info.size(), '\0'), 60000) + region);
    EXPECT_EQ(b.packed(), skipped.bytes);

    // A header cut short.
    Decoded cut = decode(page(16, 4) + region.substr(0, 7));
    EXPECT_TRUE(hasError(cut, "Unexpected EOF in JBIG2 stream"));
    EXPECT_EQ(std::string(8, '\0'), cut.bytes);
}

TEST(JBIG2StreamTest, ResetDecodesAgainFromAClearState) {
    Bits b = Bits::pattern(16, 4, 1);
    // The first page information is replaced by the second within one pass; a second reset
    // must start over with no trace of the first pass (page values, statistics, segments).
    std::string data = page(16, 4) + genericRegion(1, b, 1, true, {3, -1}) +
                       genericRegion(2, b, 0, false, nominalAT0, 0, 0, 36);
    Object none;
    none.initNull();
    JBIG2Stream str(memStream(data), &none);
    std::string passes[2];
    for (std::string& pass : passes) {
        str.reset();
        int c;
        while ((c = str.getChar()) != EOF) {
            pass += (char)(c ^ 0xff);
        }
        str.close();
    }
    EXPECT_EQ(b.packed(), passes[0]);
    EXPECT_EQ(passes[0], passes[1]);
}

TEST(JBIG2StreamTest, ImpossibleSizesThrowBeforeAllocating) {
    const unsigned int sizes[][2] = {
        {0, 10}, {10, 0}, {0x7fffffff, 0x7fffffff}, {0xffffffff, 4}, {1 << 20, 1 << 12}};
    for (const auto& s : sizes) {
        Object none;
        none.initNull();
        JBIG2Stream str(memStream(page(s[0], s[1])), &none);
        EXPECT_THROW(str.reset(), GMemException) << s[0] << "x" << s[1];
        str.close();
        EXPECT_EQ(EOF, str.getChar());
    }
}

TEST(JBIG2StreamTest, HostileCountsEndQuickly) {
    // Regions and loops whose sizes come from the file stop with the segment's data instead
    // of decoding supplied bits for ever.
    auto start = std::chrono::steady_clock::now();

    // A 30000 x 4000 generic region with ten bytes of data.
    std::string big = regionInfo(30000, 4000, 0, 0) + (char)0;
    for (int v : nominalAT0) {
        big += (char)v;
    }
    decode(page(30000, 4000) + segment(1, 38, {}, big + std::string(10, '\x55')));

    // A text region with 2^32 - 1 instances referring to a one-symbol dictionary.
    MQEncoder enc;
    enc.encodeInt(1, 1); // height class delta 1
    enc.encodeInt(2, 1); // width delta 1
    encodeGenericInto(enc, 0, Bits({"1"}), 0, false, nominalAT0);
    enc.encodeOOB(2);    // end of class
    enc.encodeInt(3, 0); // export runs: none skipped
    enc.encodeInt(3, 1); // one exported
    std::string dict = be16(0) + std::string((const char*)"\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8) +
                       be32(1) + be32(1) + enc.finish();
    std::string text = regionInfo(64, 64, 0, 0) + be16(0) + be32(0xffffffff) + "\x12\x34";
    Decoded d = decode(page(64, 64) + segment(1, 0, {}, dict) + segment(2, 6, {1}, text));
    EXPECT_EQ(64u * 8, d.bytes.size());

    // A symbol dictionary claiming 2^31 new symbols.
    Decoded many = decode(page(8, 8) + segment(1, 0, {},
                                               be16(0) + std::string(8, '\0') + be32(1) +
                                                   be32(0x80000000u) + "\x01\x02"));
    EXPECT_TRUE(hasError(many, "Too many symbols in JBIG2 symbol dictionary"));

    // A bound that catches a hang, not a benchmark: sanitizer builds on a loaded two-core
    // machine run these inputs several times slower than a release build.
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 60);
}

TEST(JBIG2StreamTest, CorpusHuffmanSymbolsAndText) {
    // A Huffman-coded symbol dictionary and text region from a real file. The expected page
    // is jbig2dec's decoding of the same stream: its FNV-1a hash and black pixel count.
    std::ifstream f(std::string(JX_CORPUS_DIR) + "/bitmap-symbol-symhuff-texthuff.pdf",
                    std::ios::binary);
    if (!f) {
        GTEST_SKIP() << "corpus file missing";
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string pdf = ss.str();
    size_t start = pdf.find("stream\n", pdf.find("/JBIG2Decode"));
    ASSERT_NE(std::string::npos, start);
    Decoded d = decode(pdf.substr(start + 7, 471));
    ASSERT_EQ(20000u, d.bytes.size()); // 400 rows of 50 bytes
    unsigned long long hash = 0xcbf29ce484222325ULL;
    int black = 0;
    for (unsigned char c : d.bytes) {
        hash = (hash ^ c) * 0x100000001b3ULL;
        for (int k = 0; k < 8; ++k) {
            black += (c >> k) & 1;
        }
    }
    EXPECT_EQ(0xa559fc277eb2f538ULL, hash);
    EXPECT_EQ(10950, black);
    EXPECT_TRUE(d.errors.empty());
}

} // namespace
