// Symbol dictionaries, text regions and halftones, built with the test encoder. The streams
// were checked once with the independent jbig2dec; set JX_DUMP_JBIG2 to a folder to write
// them out again.
#include "filters/JBIG2Stream.h"
#include "filters/internal/JBIG2Huffman.h"
#include "pdf/gmem.h"
#include "support/FilterTestSupport.h"
#include "support/JBIG2Fixtures.h"
#include "support/MQEncoder.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace filtertest;

namespace {

enum Table {
    GEN = 0,
    IADH,
    IADW,
    IAEX,
    IAAI,
    IADT,
    IAFS,
    IADS,
    IAIT,
    IAID,
    IARI,
    IARDW,
    IARDH,
    IARDX,
    IARDY,
    REF
};

const std::vector<int> nominalAT0 = {3, -1, -3, -1, 2, -2, -2, -2};

std::string decodePage(const std::string& data, std::vector<std::string>* errors = nullptr) {
    Object none;
    none.initNull();
    ErrorLog log;
    JBIG2Stream str(memStream(data), &none);
    str.reset();
    std::string out;
    int c;
    while ((c = str.getChar()) != EOF) {
        out += (char)(c ^ 0xff);
    }
    str.close();
    if (errors) {
        *errors = log.messages();
    }
    return out;
}

void dump(const char* name, const std::string& data) {
    const char* dir = getenv("JX_DUMP_JBIG2");
    if (!dir) {
        return;
    }
    std::string path = std::string(dir) + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
}

std::string page(unsigned int w, unsigned int h) {
    return segment(0, 48, {}, pageInfo(w, h));
}

// Three symbols in three height classes: 0 is 4 x 2, 1 is 2 x 3, 2 is 3 x 5.
std::vector<Bits> symbols() {
    return {Bits({"#..#", "####"}), Bits({"##", "#.", "##"}),
            Bits({"###", "#.#", "###", "#..", "#.."})};
}

// An arithmetic symbol dictionary exporting all given symbols (one per height class, in
// ascending height).
std::string symbolDict(unsigned int num, const std::vector<Bits>& syms) {
    MQEncoder enc;
    int height = 0;
    for (const Bits& s : syms) {
        enc.encodeInt(IADH, s.h - height);
        height = s.h;
        enc.encodeInt(IADW, s.w);
        encodeGenericInto(enc, GEN, s, 0, false, nominalAT0);
        enc.encodeOOB(IADW);
    }
    enc.encodeInt(IAEX, 0);
    enc.encodeInt(IAEX, (int)syms.size());
    std::string data = be16(0);
    for (int v : nominalAT0) {
        data += (char)v;
    }
    data += be32((unsigned int)syms.size()) + be32((unsigned int)syms.size()) + enc.finish();
    return segment(num, 0, {}, data);
}

struct Instance {
    int curT;
    unsigned int id;
    int ds; // IDS after the instance; INT_MIN for out-of-band (end of strip)
};
struct Strip {
    int dt;
    int dfs;
    std::vector<Instance> instances;
};

struct TextParams {
    int logStrips = 0;
    int refCorner = 1;
    bool transposed = false;
    int sOffset = 0;
    int combOp = 0;
};

std::string textRegion(unsigned int num, unsigned int dictNum, int w, int h, const TextParams& p,
                       int firstT, const std::vector<Strip>& strips, unsigned int codeLen) {
    MQEncoder enc;
    unsigned int n = 0;
    enc.encodeInt(IADT, firstT);
    for (const Strip& s : strips) {
        enc.encodeInt(IADT, s.dt);
        enc.encodeInt(IAFS, s.dfs);
        for (const Instance& in : s.instances) {
            if (p.logStrips > 0) {
                enc.encodeInt(IAIT, in.curT);
            }
            enc.encodeIAID(IAID, codeLen, in.id);
            ++n;
            if (in.ds == INT_MIN) {
                enc.encodeOOB(IADS);
            } else {
                enc.encodeInt(IADS, in.ds);
            }
        }
    }
    unsigned int flags = (p.logStrips << 2) | (p.refCorner << 4) | (p.transposed << 6) |
                         (p.combOp << 7) | ((p.sOffset & 0x1f) << 10);
    std::string data = regionInfo(w, h, 0, 0) + be16(flags) + be32(n) + enc.finish();
    return segment(num, 6, {dictNum}, data);
}

// Where the instances land, following the placement rules independently of the decoder.
Bits expectedText(int w, int h, const TextParams& p, int firstT, const std::vector<Strip>& strips,
                  const std::vector<Bits>& syms) {
    Bits out(w, h);
    int strip = 1 << p.logStrips;
    long long stripT = -(long long)firstT * strip, firstS = 0;
    for (const Strip& s : strips) {
        stripT += (long long)s.dt * strip;
        firstS += s.dfs;
        long long curS = firstS;
        for (const Instance& in : s.instances) {
            long long t = stripT + in.curT;
            if (in.id < syms.size()) {
                const Bits& b = syms[in.id];
                long long left, top;
                if (!p.transposed) {
                    left = curS;
                    top = (p.refCorner & 1) ? t : t - (b.h - 1);
                    curS += b.w - 1;
                } else {
                    top = curS;
                    left = (p.refCorner & 2) ? t - (b.w - 1) : t;
                    curS += b.h - 1;
                }
                for (int y = 0; y < b.h; ++y) {
                    for (int x = 0; x < b.w; ++x) {
                        long long px = left + x, py = top + y;
                        if (b.get(x, y) && px >= 0 && py >= 0 && px < w && py < h) {
                            out.set((int)px, (int)py, 1);
                        }
                    }
                }
            }
            if (in.ds != INT_MIN) {
                curS += p.sOffset + in.ds;
            }
        }
    }
    return out;
}

// A pattern dictionary segment's data: the patterns, each size x size, side by side in one
// generic region, and the largest gray value, the count less one.
std::string patternDictionary(const std::vector<Bits>& patterns, int size) {
    Bits coll(size * (int)patterns.size(), size);
    for (size_t i = 0; i < patterns.size(); ++i) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                coll.set((int)i * size + x, y, patterns[i].get(x, y));
            }
        }
    }
    std::vector<int> patAT = {-size, 0, -3, -1, 2, -2, -2, -2};
    return std::string(1, '\0') + (char)size + (char)size +
           be32((unsigned int)patterns.size() - 1) + encodeGeneric(coll, 0, false, patAT);
}

// A halftone region's gray-value planes (two unless said) over a width x height grid,
// Gray-coded and the higher bit first, as the region decodes them.
std::string grayPlanes(unsigned int width, unsigned int height,
                       const std::function<unsigned int(unsigned int m, unsigned int n)>& gray,
                       int planes = 2) {
    MQEncoder enc;
    std::vector<int> planeAT = {3, -1, -3, -1, 2, -2, -2, -2};
    for (int bit = planes - 1; bit >= 0; --bit) {
        Bits plane((int)width, (int)height);
        for (unsigned int m = 0; m < height; ++m) {
            for (unsigned int n = 0; n < width; ++n) {
                unsigned int g = gray(m, n) ^ (gray(m, n) >> 1);
                plane.set((int)n, (int)m, (g >> bit) & 1);
            }
        }
        encodeGenericInto(enc, GEN, plane, 0, false, planeAT);
    }
    return enc.finish();
}

TEST(JBIG2TextRegionTest, ArithmeticDictionaryAndTextRegionPlacements) {
    std::vector<Bits> syms = symbols();
    std::vector<Strip> strips = {
        {2, 1, {{0, 2, 1}, {1, 0, 0}, {0, 1, INT_MIN}}},
        {4, 3, {{1, 1, -2}, {0, 2, INT_MIN}}},
        {3, -2, {{0, 0, INT_MIN}}},
    };
    struct Case {
        const char* name;
        TextParams p;
    } cases[] = {
        {"top-left", {1, 1, false, 0, 0}},
        {"bottom-left", {1, 0, false, 0, 0}},
        {"bottom-right transposed", {1, 2, true, 0, 0}},
        {"top-right transposed, offset -1", {0, 3, true, -1, 0}},
        {"top-left, offset 3, xor", {0, 1, false, 3, 2}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Strip> s = strips;
        if (c.p.logStrips == 0) {
            for (Strip& st : s) {
                for (Instance& in : st.instances) {
                    in.curT = 0;
                }
            }
        }
        std::string data =
            page(24, 24) + symbolDict(1, syms) + textRegion(2, 1, 24, 24, c.p, 1, s, 2);
        char name[32];
        snprintf(name, sizeof name, "text%d.jb2", i++);
        dump(name, data);
        std::vector<std::string> errors;
        EXPECT_EQ(expectedText(24, 24, c.p, 1, s, syms).packed(), decodePage(data, &errors));
        EXPECT_TRUE(errors.empty());
    }
}

TEST(JBIG2TextRegionTest, InvalidSymbolNumberSkipsOnlyThatInstance) {
    std::vector<Bits> syms = symbols();
    std::vector<Strip> strips = {{1, 0, {{0, 3, 1}, {0, 1, INT_MIN}}}};
    TextParams p;
    std::vector<std::string> errors;
    std::string out = decodePage(
        page(16, 8) + symbolDict(1, syms) + textRegion(2, 1, 16, 8, p, 0, strips, 2), &errors);
    // The skipped instance still counts, and moves nothing: symbol 1 lands at S = 1.
    std::vector<Strip> placed = {{1, 1, {{0, 1, INT_MIN}}}};
    EXPECT_EQ(expectedText(16, 8, p, 0, placed, syms).packed(), out);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ("Invalid symbol number in JBIG2 text region", errors[0]);
}

TEST(JBIG2TextRegionTest, DictionaryFailures) {
    std::vector<Bits> syms = symbols();
    struct Case {
        const char* name;
        std::string dict;
        const char* message;
    } cases[] = {
        // No input and no new symbols, but one to export.
        {"too few",
         segment(1, 0, {},
                 be16(0) + std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8) + be32(1) + be32(0) +
                     std::string(2, '\0')),
         "Too few symbols in JBIG2 symbol dictionary"},
        {"missing user table", segment(1, 0, {}, be16(1 | (2 << 2)) + be32(0) + be32(0)),
         "Missing code table in JBIG2 symbol dictionary"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        decodePage(page(8, 8) + c.dict, &errors);
        bool found = false;
        for (const std::string& m : errors) {
            found = found || m == c.message;
        }
        EXPECT_TRUE(found) << c.name;
    }

    // A height delta that would make the height 0.
    MQEncoder enc;
    enc.encodeInt(IADH, 5);
    enc.encodeInt(IADW, 3);
    encodeGenericInto(enc, GEN, syms[2], 0, false, nominalAT0);
    enc.encodeOOB(IADW);
    enc.encodeInt(IADH, -5);
    std::string data = be16(0) + std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8) + be32(2) +
                       be32(2) + enc.finish();
    std::vector<std::string> errors;
    decodePage(page(8, 8) + segment(1, 0, {}, data), &errors);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ("Bad delta-height value in JBIG2 symbol dictionary", errors.back());
}

TEST(JBIG2TextRegionTest, RefinedAndAggregateSymbols) {
    // A second dictionary builds on the first one's symbol: its symbol 1 refines it, its
    // symbol 2 aggregates the input symbol and symbol 1 side by side.
    Bits base({"####", "#..#", "####"});
    Bits refined({"####", "#.##", "####"});
    std::vector<int> rat = {-1, -1, -1, -1};
    MQEncoder enc;
    enc.encodeInt(IADH, 3);
    enc.encodeInt(IADW, 4);
    enc.encodeInt(IAAI, 1);
    enc.encodeIAID(IAID, 2, 0);
    enc.encodeInt(IARDX, 0);
    enc.encodeInt(IARDY, 0);
    encodeRefinementInto(enc, REF, refined, base, 0, 0, 0, false, rat);
    enc.encodeInt(IADW, 5);
    enc.encodeInt(IAAI, 2);
    enc.encodeInt(IADT, 0);
    enc.encodeInt(IADT, 0);
    enc.encodeInt(IAFS, 0);
    enc.encodeIAID(IAID, 2, 0);
    enc.encodeInt(IARI, 0);
    enc.encodeInt(IADS, 2);
    enc.encodeIAID(IAID, 2, 1);
    enc.encodeInt(IARI, 0);
    enc.encodeOOB(IADS);
    enc.encodeOOB(IADW);
    enc.encodeInt(IAEX, 1);
    enc.encodeInt(IAEX, 2);
    std::string data = be16(2) + std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8) +
                       std::string(4, '\xff') + be32(2) + be32(2) + enc.finish();

    std::vector<Bits> made = {refined, Bits({"####.####", "#..#.#.##", "####.####"})};
    std::vector<Strip> strips = {{0, 0, {{0, 0, 1}, {0, 1, INT_MIN}}}};
    TextParams p;
    std::string stream = page(16, 6) + symbolDict(1, {base}) + segment(2, 0, {1}, data) +
                         textRegion(3, 2, 16, 6, p, -1, strips, 1);
    dump("refagg.jb2", stream);
    std::vector<std::string> errors;
    EXPECT_EQ(expectedText(16, 6, p, -1, strips, made).packed(), decodePage(stream, &errors));
    EXPECT_TRUE(errors.empty());
}

TEST(JBIG2TextRegionTest, PatternDictionaryAndHalftone) {
    // Four 4 x 4 patterns (gray 0 white ... 3 black) and a 3 x 2 grid of gray values painted
    // at 4-pixel steps.
    std::vector<Bits> patterns = {
        Bits({"....", "....", "....", "...."}), Bits({"#...", "....", "..#.", "...."}),
        Bits({"#.#.", ".#.#", "#.#.", ".#.#"}), Bits({"####", "####", "####", "####"})};
    std::string pd = patternDictionary(patterns, 4);

    unsigned int grays[2][3] = {{0, 1, 2}, {3, 2, 1}};
    std::string planes =
        grayPlanes(3, 2, [&](unsigned int m, unsigned int n) { return grays[m][n]; });
    std::string ht = regionInfo(12, 8, 0, 0) + (char)0 + be32(3) + be32(2) + be32(0) + be32(0) +
                     be16(4 * 256) + be16(0) + planes;
    std::string data = page(12, 8) + segment(1, 16, {}, pd) + segment(2, 22, {1}, ht);
    dump("halftone.jb2", data);

    Bits expected(12, 8);
    for (int m = 0; m < 2; ++m) {
        for (int n = 0; n < 3; ++n) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    expected.set(n * 4 + x, m * 4 + y, patterns[grays[m][n]].get(x, y));
                }
            }
        }
    }
    std::vector<std::string> errors;
    EXPECT_EQ(expected.packed(), decodePage(data, &errors));
    EXPECT_TRUE(errors.empty());

    // Two references, and a region height of 0, decode nothing.
    std::vector<std::string> e2, e3;
    decodePage(page(12, 8) + segment(1, 16, {}, pd) + segment(2, 22, {1, 1}, ht), &e2);
    EXPECT_EQ("Bad symbol dictionary reference in JBIG2 halftone segment", e2.at(0));
    std::string flat = regionInfo(12, 0, 0, 0) + ht.substr(17);
    decodePage(page(12, 8) + segment(1, 16, {}, pd) + segment(2, 22, {1}, flat), &e3);
    EXPECT_EQ("Bad bitmap size in JBIG2 halftone segment", e3.at(0));

    // A grid of 3 x 5,570,562 cells over the 12 x 8 region steps by a fraction of a pixel:
    // refused before its gray planes are decoded, which took seconds.
    std::vector<std::string> e4;
    std::string dense = regionInfo(12, 8, 0, 0) + (char)0 + be32(3) + be32(5570562) + be32(0) +
                        be32(0) + be16(4 * 256) + be16(0) + planes;
    decodePage(page(12, 8) + segment(1, 16, {}, pd) + segment(2, 22, {1}, dense), &e4);
    EXPECT_EQ("Bad grid size in JBIG2 halftone segment", e4.at(0));

    // The same grid over a region as large as its cells: its rows run 4 pixels apart, 22
    // million pixels down a region 11,272 high, nearly all outside it; and a grid within its
    // region whose two planes of 4 million cells a few bytes of data cannot code.
    const struct {
        const char* name;
        unsigned int w, h, gridW, gridH, step;
    } refused[] = {
        {"grid far past its region", 1548, 11272, 3, 5570562, 4 * 256},
        {"grid its data cannot fill", 4096, 4096, 2048, 2048, 2 * 256},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        std::string grid = regionInfo(r.w, r.h, 0, 0) + (char)0 + be32(r.gridW) + be32(r.gridH) +
                           be32(0) + be32(0) + be16(r.step) + be16(0) + planes;
        std::vector<std::string> e5;
        decodePage(page(r.w, r.h) + segment(1, 16, {}, pd) + segment(2, 22, {1}, grid), &e5);
        ASSERT_FALSE(e5.empty());
        EXPECT_EQ("Bad grid size in JBIG2 halftone segment", e5.at(0));
    }
}

TEST(JBIG2TextRegionTest, PatternDictionaryBoundedByItsData) {
    // A real dictionary: 1024 gray levels of a 32 x 32 ordered dither, each level one more
    // pixel black than the last, a million pixels in all. Four of its cells are painted.
    const int size = 32, levels = 1024;
    std::vector<int> order(1, 0);
    for (int n = 1; n < size; n *= 2) {
        std::vector<int> next((size_t)4 * n * n);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                int v = 4 * order[(size_t)y * n + x];
                next[(size_t)y * 2 * n + x] = v;
                next[(size_t)y * 2 * n + x + n] = v + 2;
                next[(size_t)(y + n) * 2 * n + x] = v + 3;
                next[(size_t)(y + n) * 2 * n + x + n] = v + 1;
            }
        }
        order = next;
    }
    std::vector<Bits> ramp;
    for (int g = 0; g < levels; ++g) {
        Bits b(size, size);
        for (int i = 0; i < size * size; ++i) {
            b.set(i % size, i / size, order[(size_t)i] < g);
        }
        ramp.push_back(b);
    }
    std::string pd = patternDictionary(ramp, size);
    const unsigned int shown[4] = {0, 1, 500, 1023};
    std::string ht = regionInfo(4 * size, size, 0, 0) + (char)0 + be32(4) + be32(1) + be32(0) +
                     be32(0) + be16(size * 256) + be16(0) +
                     grayPlanes(4, 1, [&](unsigned int, unsigned int n) { return shown[n]; }, 10);
    Bits expected(4 * size, size);
    for (int n = 0; n < 4; ++n) {
        for (int i = 0; i < size * size; ++i) {
            expected.set(n * size + i % size, i / size, ramp[shown[n]].get(i % size, i / size));
        }
    }
    std::vector<std::string> errors;
    EXPECT_EQ(expected.packed(),
              decodePage(page(4 * size, size) + segment(1, 16, {}, pd) + segment(2, 22, {1}, ht),
                         &errors));
    EXPECT_TRUE(errors.empty());

    // 60,929 patterns of 4 x 4, a bitmap 243,716 pixels wide, from 200 bytes: refused before
    // decoding, which took seconds in the fuzz build. Under the bound, the same bytes decode.
    std::string filler;
    for (int i = 0; i < 200; ++i) {
        filler += (char)(i * 73 + 19);
    }
    for (unsigned int count : {60929u, 4000u}) {
        SCOPED_TRACE(count);
        std::string blank = std::string(1, '\0') + (char)4 + (char)4 + be32(count - 1) + filler;
        std::vector<std::string> e;
        decodePage(page(16, 16) + segment(1, 16, {}, blank), &e);
        bool refused = !e.empty() &&
                       e[0] == "Too many patterns for the data of JBIG2 pattern dictionary";
        EXPECT_EQ(count > 4000, refused);
    }
}

TEST(JBIG2TextRegionTest, HalftoneGridTurnedAndReachingPastTheRegion) {
    // A 7 x 6 grid turned against the region and starting left of and above it: cells whose
    // pattern lies wholly outside are passed over, those cut by an edge are painted in part,
    // down to a single column or row inside at each of the four edges.
    std::vector<Bits> patterns = {
        Bits({"....", "....", "....", "...."}), Bits({"#...", "....", "..#.", "...."}),
        Bits({"#.#.", ".#.#", "#.#.", ".#.#"}), Bits({"####", "#..#", "#..#", "####"})};
    std::string pd = patternDictionary(patterns, 4);

    const unsigned int gridW = 7, gridH = 6;
    const int gridX = -6 * 256 - 37, gridY = 2 * 256;
    const unsigned int stepX = 3 * 256 + 128, stepY = 256;
    auto gray = [](unsigned int m, unsigned int n) { return (m * 7 + n * 3 + m * n) % 4; };
    const int w = 13, h = 9;
    std::string ht = regionInfo(w, h, 0, 0) + (char)0 + be32(gridW) + be32(gridH) +
                     be32((unsigned int)gridX) + be32((unsigned int)gridY) + be16(stepX) +
                     be16(stepY) + grayPlanes(gridW, gridH, gray);
    std::string data = page(w, h) + segment(1, 16, {}, pd) + segment(2, 22, {1}, ht);

    Bits expected(w, h);
    int painted = 0, cut = 0;
    for (unsigned int m = 0; m < gridH; ++m) {
        for (unsigned int n = 0; n < gridW; ++n) {
            int cx = (gridX + (int)(m * stepY + n * stepX)) >> 8;
            int cy = (gridY + (int)(m * stepX) - (int)(n * stepY)) >> 8;
            int inside = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    int px = cx + x, py = cy + y;
                    if (px >= 0 && px < w && py >= 0 && py < h) {
                        ++inside;
                        if (patterns[gray(m, n)].get(x, y)) {
                            expected.set(px, py, 1);
                        }
                    }
                }
            }
            painted += inside > 0;
            cut += inside > 0 && inside < 16;
        }
    }
    // The grid must reach past every side for the case to mean anything.
    ASSERT_GT(painted, 0);
    ASSERT_LT(painted, (int)(gridW * gridH));
    ASSERT_GT(cut, 0);
    std::vector<std::string> errors;
    EXPECT_EQ(expected.packed(), decodePage(data, &errors));
    EXPECT_TRUE(errors.empty());
}

TEST(JBIG2TextRegionTest, GrayValuesBeyondThePatternsPaintNothing) {
    // Three patterns need two planes, so gray 3 can be coded but selects no pattern.
    std::string pd =
        patternDictionary({Bits({"..", ".."}), Bits({"##", "##"}), Bits({"##", "##"})}, 2);
    unsigned int grays[2] = {3, 2};
    std::string ht = regionInfo(4, 2, 0, 0) + (char)0 + be32(2) + be32(1) + be32(0) + be32(0) +
                     be16(2 * 256) + be16(0) +
                     grayPlanes(2, 1, [&](unsigned int, unsigned int n) { return grays[n]; });
    std::vector<std::string> errors;
    std::string out =
        decodePage(page(4, 2) + segment(1, 16, {}, pd) + segment(2, 22, {1}, ht), &errors);
    // Cell 0 (gray 3) stays white; cell 1 (gray 2) is black.
    EXPECT_EQ(std::string("\x30\x30", 2), out);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ("Bad gray value in JBIG2 halftone segment", errors[0]);
}

TEST(JBIG2TextRegionTest, GlobalSegmentsThroughTheFilterChain) {
    // The globals hold dictionary 1; the page data holds another dictionary numbered 1, which
    // references to 1 never find. The filter is built by name with its JBIG2Globals entry.
    std::vector<Bits> syms = symbols();
    std::vector<Bits> others = {Bits({"####", "####"}), Bits({"##", "##", "##"}),
                                Bits({"###", "###", "###", "###", "###"})};
    std::vector<Strip> strips = {{2, 1, {{0, 2, 1}, {0, 0, 0}, {0, 1, INT_MIN}}}};
    TextParams p;
    p.logStrips = 0;
    std::string globals = symbolDict(1, syms);
    std::string pageData =
        page(16, 8) + symbolDict(1, others) + textRegion(2, 1, 16, 8, p, 0, strips, 2);

    Object parms, globalsObj, filter, dict;
    parms.initDict((XRef*)nullptr);
    globalsObj.initStream(memStream(globals));
    parms.dictAdd(copyString("JBIG2Globals"), &globalsObj);
    filter.initName("JBIG2Decode");
    dict.initDict((XRef*)nullptr);
    dict.dictAdd(copyString("Filter"), &filter);
    dict.dictAdd(copyString("DecodeParms"), &parms);
    Stream* str = memStream(pageData)->addFilters(&dict);
    ASSERT_EQ(strJBIG2, str->getKind());
    std::string out;
    for (int pass = 0; pass < 2; ++pass) {
        str->reset();
        std::string bytes;
        int c;
        while ((c = str->getChar()) != EOF) {
            bytes += (char)(c ^ 0xff);
        }
        str->close();
        if (pass == 0) {
            out = bytes;
        } else {
            EXPECT_EQ(out, bytes); // the globals are read again on every reset
        }
    }
    EXPECT_EQ(expectedText(16, 8, p, 0, strips, syms).packed(), out);
    delete str;
    dict.free();
}

} // namespace

namespace {

// Writes a value (or the out-of-band code) with a Huffman table, as the decoder reads it.
void putHuff(BitWriter& w, const JBIG2HuffmanTable* table, int v, bool oob = false) {
    const JBIG2HuffmanTable* line = nullptr;
    for (const JBIG2HuffmanTable* t = table; t->rangeLen != jbig2HuffmanEOT; ++t) {
        if (oob ? t->rangeLen == jbig2HuffmanOOB
                : (t->rangeLen < 32 && v >= t->val &&
                   (long long)v < (long long)t->val + (1LL << t->rangeLen))) {
            line = t;
            break;
        }
    }
    for (const JBIG2HuffmanTable* t = table; !line && t->rangeLen != jbig2HuffmanEOT; ++t) {
        if ((t->rangeLen == 32 && v >= t->val) || (t->rangeLen == jbig2HuffmanLOW && v <= t->val)) {
            line = t;
        }
    }
    ASSERT_TRUE(line != nullptr) << v;
    w.put(line->prefix, (int)line->prefixLen);
    if (line->rangeLen == jbig2HuffmanLOW) {
        w.put((unsigned int)(line->val - v), 32);
    } else if (line->rangeLen != jbig2HuffmanOOB && line->rangeLen > 0) {
        w.put((unsigned int)(v - line->val), (int)line->rangeLen);
    }
}

TEST(JBIG2TextRegionTest, HuffmanTextRegionWithRefinedInstance) {
    // Symbol IDs through a symbol ID table (lengths 1, 2, 2), standard tables for the rest,
    // and one instance refined with arithmetic-coded data in the middle of the Huffman data.
    // The Huffman data goes on where the arithmetic decoder stopped (its end marker), which
    // here is also RSIZE bytes after the refinement data starts. (jbig2dec places the
    // instances after the refinement differently; without refinement it agrees.)
    std::vector<Bits> syms = symbols();
    Bits refinedSym({"###", "###", "###", "#..", "#.."});
    std::vector<int> rat;

    BitWriter table;
    for (int code = 0; code < 35; ++code) {
        table.put(code == 1 ? 1 : code == 2 ? 2 : 0, 4);
    }
    table.put(0, 1); // symbol 0: run code 1 (length 1)
    table.put(2, 2); // symbol 1: run code 2 (length 2)
    table.put(2, 2); // symbol 2: run code 2
    std::string data = table.bytes();

    BitWriter w;
    putHuff(w, huffTableK, 1); // first DT: STRIPT = -1
    putHuff(w, huffTableK, 3); // strip DT: STRIPT = 2
    putHuff(w, huffTableF, 1); // FS
    w.put(0, 1);               // symbol 0 (code 0)
    w.put(0, 1);               // not refined
    putHuff(w, huffTableH, 2); // IDS
    w.put(3, 2);               // symbol 2 (code 11)
    w.put(1, 1);               // refined
    for (int k = 0; k < 4; ++k) {
        putHuff(w, huffTableN, 0); // RDW, RDH, RDX, RDY
    }
    MQEncoder enc;
    encodeRefinementInto(enc, 0, refinedSym, syms[2], 0, 0, 1, false, rat);
    std::string refData = enc.finish();
    putHuff(w, huffTableA, (int)refData.size()); // RSIZE
    data += w.bytes() + refData;
    BitWriter rest;
    putHuff(rest, huffTableH, 1);       // IDS
    rest.put(2, 2);                     // symbol 1 (code 10)
    rest.put(0, 1);                     // not refined
    putHuff(rest, huffTableH, 0, true); // end of strip
    data += rest.bytes();

    unsigned int flags = 1 | 2 | (1 << 4) | (1u << 15); // SBHUFF, SBREFINE, top-left, template 1
    std::string region = regionInfo(20, 10, 0, 0) + be16(flags) + be16(0);
    region += be32(3) + data;
    std::string stream = page(20, 10) + symbolDict(1, syms) + segment(2, 6, {1}, region);
    dump("hufftext.jb2", stream);

    std::vector<Bits> placed = {syms[0], refinedSym, syms[1]};
    std::vector<Strip> strips = {{3, 1, {{0, 0, 2}, {0, 1, 1}, {0, 2, INT_MIN}}}};
    TextParams p;
    std::vector<std::string> errors;
    EXPECT_EQ(expectedText(20, 10, p, 1, strips, placed).packed(), decodePage(stream, &errors));
    EXPECT_TRUE(errors.empty());
}

TEST(JBIG2TextRegionTest, HuffmanTextRegionWithDeltaSTableJ) {
    // The S offsets go through standard table J, one value from each of its lines, jumping
    // far right and back so that a wrong line moves every later instance.
    std::vector<Bits> syms = symbols();
    const int ds[] = {4200, -4190, 2200, -2190, 1100, -1090, 600,  -590, 330, -320, 200,
                      -190, 140,   -130,  110,  -100,  75,    -65,  40,   -6,  -21, -5,
                      -4,   -3,    -2,    1,    2,     3,     4,    5,    6,   69,  -30};

    BitWriter table;
    for (int code = 0; code < 35; ++code) {
        table.put(code == 1 ? 1 : code == 2 ? 2 : 0, 4);
    }
    table.put(0, 1); // symbol 0: code 0
    table.put(2, 2); // symbol 1: code 10
    table.put(2, 2); // symbol 2: code 11
    std::string data = table.bytes();

    BitWriter w;
    putHuff(w, huffTableK, 1); // first DT: STRIPT = -1
    putHuff(w, huffTableK, 3); // strip DT: STRIPT = 2
    putHuff(w, huffTableF, 2); // FS
    std::vector<Instance> instances;
    const unsigned int codes[][2] = {{0, 1}, {2, 2}, {3, 2}};
    const size_t n = sizeof(ds) / sizeof(ds[0]);
    for (size_t i = 0; i <= n; ++i) {
        unsigned int id = (unsigned int)(i % 3);
        w.put(codes[id][0], (int)codes[id][1]);
        int d = i < n ? ds[i] : INT_MIN;
        putHuff(w, huffTableJ, d, d == INT_MIN);
        instances.push_back({0, id, d});
    }
    data += w.bytes();

    unsigned int flags = 1 | (1 << 4);                       // SBHUFF, top-left
    std::string region = regionInfo(4400, 6, 0, 0) + be16(flags) + be16(2 << 2); // DS: table J
    region += be32((unsigned int)instances.size()) + data;
    std::string stream = page(4400, 6) + symbolDict(1, syms) + segment(2, 6, {1}, region);
    dump("hufftext-j.jb2", stream);

    std::vector<Strip> strips = {{3, 2, instances}};
    TextParams p;
    std::vector<std::string> errors;
    EXPECT_EQ(expectedText(4400, 6, p, 1, strips, syms).packed(), decodePage(stream, &errors));
    EXPECT_TRUE(errors.empty());
}

} // namespace
