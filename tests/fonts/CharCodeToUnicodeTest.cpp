/*
 * Tests the maps from character codes to Unicode text, built from ToUnicode CMap text, from
 * configured text files, from 256-entry base tables or as an identity. parse() turns text into a
 * map and lookup() reads one code back as a list of values, where an empty list means no mapping.
 * Maps are reference counted, so a test drops what it was given, and the last tests check that
 * count together with the cache and with threads. Errors objects gather the reported messages, and
 * clearing their list starts a new count.
 */
#include "fonts/CharCodeToUnicode.h"

#include "pdf/Error.h"
#include "pdf/GString.h"
#include "support/FontDocFixture.h"
#include "support/FontsTestUtil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// The buffer has eight slots, which is also the most values that a code keeps, so no text is cut
// short here.
std::vector<Unicode> lookup(CharCodeToUnicode* ctu, CharCode c) {
    Unicode u[8];
    int n = ctu->mapToUnicode(c, u, 8);
    return std::vector<Unicode>(u, u + n);
}

// Passing the length lets the text contain a NUL byte. The buffer is gone when this returns, so
// the map must not refer to it; the caller owns one reference.
CharCodeToUnicode* parse(const std::string& text, int nBits) {
    GString buf(text.data(), (int)text.size());
    return CharCodeToUnicode::parseCMap(&buf, nBits);
}

using U = std::vector<Unicode>;

TEST(CharCodeToUnicodeTest, ToUnicodeBlocks) {
    struct Case {
        const char* cmap;
        int nBits;
        CharCode code;
        U expected;
    };
    // The counting range ends at 0x41 + 0xFF = 0x140. The range F0 to 0100 is cut at the 8-bit
    // limit: FF gets 0x41 + 0x0F = 0x50 and 0x100 gets nothing, although a single bfchar entry for
    // 0x100 is kept.
    const Case cases[] = {
        // A range with one destination counts up from it.
        {"1 beginbfrange <0000> <00FF> <0041> endbfrange", 16, 0, {0x41}},
        {"1 beginbfrange <0000> <00FF> <0041> endbfrange", 16, 0xFF, {0x140}},
        // A range with an array gives each code its own text; a short array leaves the rest.
        {"1 beginbfrange <20> <22> [<0041> <0042004300440045>] endbfrange", 8, 0x20, {0x41}},
        {"1 beginbfrange <20> <22> [<0041> <0042004300440045>] endbfrange",
         8,
         0x21,
         {0x42, 0x43, 0x44, 0x45}},
        {"1 beginbfrange <20> <22> [<0041> <0042004300440045>] endbfrange", 8, 0x22, {}},
        // Surrogates stay two values.
        {"1 beginbfchar <01> <D835DC00> endbfchar", 8, 1, {0xD835, 0xDC00}},
        // At most 8 values per code.
        {"1 beginbfchar <02> <0041004200430044004500460047004800490050> endbfchar",
         8,
         2,
         {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48}},
        // A code past an 8-bit font's range is still kept.
        {"1 beginbfchar <0100> <0041> endbfchar", 8, 0x100, {0x41}},
        {"1 beginbfrange <F0> <0100> <0041> endbfrange", 8, 0xFF, {0x50}},
        {"1 beginbfrange <F0> <0100> <0041> endbfrange", 8, 0x100, {}},
        // Bad digits in a destination store nothing.
        {"1 beginbfchar <05> <00G1> endbfchar", 8, 5, {}},
    };
    for (const Case& c : cases) {
        CharCodeToUnicode* ctu = parse(c.cmap, c.nBits);
        EXPECT_EQ(lookup(ctu, c.code), c.expected) << c.cmap << " code " << c.code;
        ctu->decRefCnt();
    }
    // Parsing stops at a NUL byte.
    CharCodeToUnicode* ctu =
        parse(std::string(
                  "1 beginbfchar <03> <0041> endbfchar\0 1 beginbfchar <04> <0042> endbfchar", 72),
              8);
    EXPECT_EQ(lookup(ctu, 3), U{0x41});
    // The length 72 covers both halves: 35 characters, the NUL byte and 36 more. Code 4 is
    // therefore missing because of the NUL and not because the text was cut off.
    EXPECT_TRUE(lookup(ctu, 4).empty());
    ctu->decRefCnt();
}

TEST(CharCodeToUnicodeTest, WarningsAndHugeCodes) {
    Errors r;
    CharCodeToUnicode* ctu = parse("1 beginbfchar <0100> <0041> endbfchar", 8);
    // A code beyond the font's 8 bits is reported but still stored, and the direct array grows to
    // 512 entries to take it.
    EXPECT_EQ(r.countExact("Invalid entry in bfchar block in ToUnicode CMap"), 1);
    EXPECT_EQ(ctu->getLength(), 512u);
    ctu->decRefCnt();

    // Codes past 16 bits (UTF-8 code spaces use three and four bytes) are kept without
    // growing the direct array; a range over millions of them stops at a bound.
    r.messages.clear();
    ctu = parse("3 beginbfchar <00FFFFFF> <0041> <01000000> <0042> <f0a8a780> <d862ddc0> "
                "endbfchar 2 beginbfrange <FFFFFF00> <FFFFFFFF> <0041> "
                "<e38080> <e38082> [<3000> <30013002>] endbfrange "
                "1 beginbfchar <01000000> <0043> endbfchar "
                "1 beginbfrange <00010000> <FFFFFFFE> <0041> endbfrange",
                32);
    // The length counts only the direct array. The bound shows that codes such as 0xF0A8A780 are
    // held elsewhere and do not enlarge it.
    EXPECT_LE(ctu->getLength(), 0x10000u);
    EXPECT_EQ(lookup(ctu, 0xFFFFFF), U{0x41});
    EXPECT_EQ(lookup(ctu, 0xF0A8A780), (U{0xD862, 0xDDC0}));
    EXPECT_EQ(lookup(ctu, 0xFFFFFF00), U{0x41});
    // The range starts at FFFFFF00, so its last code gets 0x41 + 0xFF = 0x140. It also ends at the
    // largest 32-bit code, where a plain "less than or equal" loop over 32-bit values would wrap
    // around and never finish.
    EXPECT_EQ(lookup(ctu, 0xFFFFFFFF), U{0x140});
    EXPECT_EQ(lookup(ctu, 0xE38081), (U{0x3001, 0x3002}));
    // The last entry of a long code wins, as a later single value does.
    EXPECT_EQ(lookup(ctu, 0x01000000), U{0x43});
    // The last range spans more than four billion codes. Its first code is stored, then the bound
    // ends it with the single message counted below. 0xFFFFFEFF lies within it but just below the
    // earlier range at FFFFFF00, so an entry there could come only from the huge one.
    EXPECT_EQ(lookup(ctu, 0x10000), U{0x41});
    EXPECT_TRUE(lookup(ctu, 0xFFFFFEFF).empty());
    EXPECT_EQ(r.countExact("Invalid entry in ToUnicode CMap"), 1);
    // A private copy keeps them.
    CharCodeToUnicode* own = ctu->copy();
    EXPECT_EQ(lookup(own, 0xF0A8A780), (U{0xD862, 0xDDC0}));
    own->decRefCnt();
    ctu->decRefCnt();

    // Malformed entries are reported and skipped.
    r.messages.clear();
    // The bare 0041 lacks its angle brackets, so the entry for 06 is dropped, and reading goes on
    // with 07. In the second block /x is neither a hex string nor an array.
    ctu = parse("2 beginbfchar <06> 0041 <07> <0043> endbfchar "
                "1 beginbfrange <08> <09> /x endbfrange",
                8);
    EXPECT_EQ(r.countExact("Illegal entry in bfchar block in ToUnicode CMap"), 1);
    EXPECT_EQ(r.countExact("Illegal entry in bfrange block in ToUnicode CMap"), 1);
    EXPECT_EQ(lookup(ctu, 7), U{0x43});
    ctu->decRefCnt();
}

TEST(CharCodeToUnicodeTest, MergeOverDerivedValues) {
    Unicode base[256] = {0};
    base[0x41] = 'A';
    CharCodeToUnicode* ctu = CharCodeToUnicode::make8BitToUnicode(base);
    auto merge = [&](const char* text) {
        GString buf(text);
        // The map is changed in place, so each call below builds on the results of those before
        // it.
        ctu->mergeCMap(&buf, 8);
    };
    merge("1 beginbfchar <41> <0061> endbfchar");
    EXPECT_EQ(lookup(ctu, 0x41), U{0x61});
    merge("1 beginbfchar <41> <00610062> endbfchar");
    EXPECT_EQ(lookup(ctu, 0x41), (U{0x61, 0x62}));
    // The older multi-value entry of a code is found first.
    merge("1 beginbfchar <41> <00630064> endbfchar");
    EXPECT_EQ(lookup(ctu, 0x41), (U{0x61, 0x62}));
    // Text without any mapping still sets the name of the map.
    merge("/CIDInit /ProcSet findresource begin /CMapName /Custom-UCS def");
    ASSERT_NE(ctu->getCMapName(), nullptr);
    EXPECT_STREQ(ctu->getCMapName()->getCString(), "Custom-UCS");
    ctu->decRefCnt();
}

TEST(CharCodeToUnicodeTest, IdentityAndPrivateCopies) {
    CharCodeToUnicode* id = CharCodeToUnicode::makeIdentityMapping();
    EXPECT_EQ(lookup(id, 0x41), U{0x41});
    // A code above 16 bits comes back as one value; the identity map does not split it into
    // surrogates.
    EXPECT_EQ(lookup(id, 0x2A6D6), U{0x2A6D6});
    id->decRefCnt();

    Unicode base[256] = {0};
    base[1] = 0x100;
    CharCodeToUnicode* shared = CharCodeToUnicode::make8BitToUnicode(base);
    CharCodeToUnicode* own = shared->copy();
    Unicode x = 0x200;
    // Only the copy may change, since the shared map can have other users at the same time.
    own->setMapping(1, &x, 1);
    EXPECT_EQ(lookup(shared, 1), U{0x100});
    EXPECT_EQ(lookup(own, 1), U{0x200});
    own->decRefCnt();
    shared->decRefCnt();
}

TEST(CharCodeToUnicodeTest, UseCMapNamesNeverBecomePaths) {
    Errors r;
    fontdoc::ConfigScope config("toUnicodeDir /\n");
    // The names "." and ".." stand for directories, which fopen() can open for reading on Linux,
    // so a successful open would not prove that a CMap was found. The message shows that each name
    // counts as not found.
    for (const char* name : {"..", ".", "a\\b"}) {
        r.messages.clear();
        CharCodeToUnicode* ctu = parse(std::string("/") + name + " usecmap", 16);
        EXPECT_EQ(r.countExact(std::string("Couldn't find ToUnicode CMap file for '") + name + "'"), 1)
            << name;
        ctu->decRefCnt();
    }
}

TEST(CharCodeToUnicodeTest, UseCMapLoadsFileAndStopsOnLoops) {
    // A ToUnicode file that names itself: the chain ends at the depth limit.
    char dir[] = "/tmp/jxtouXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/Loop-UCS";
    {
        // The inner scope closes the file, so the text is written out before parse() reads it.
        std::ofstream f(path);
        f << "/Loop-UCS usecmap\n1 beginbfchar <0001> <263A> endbfchar\n";
    }
    {
        Errors r;
        fontdoc::ConfigScope config("toUnicodeDir " + fontdoc::cfgPath(dir) + "\n");
        CharCodeToUnicode* ctu = parse("/Loop-UCS usecmap", 16);
        // The bfchar line follows the usecmap line in the file. It takes effect only because
        // parsing goes on after the nested load has given up.
        EXPECT_EQ(lookup(ctu, 1), U{0x263A});
        // The end of the chain is reported with the same message as a missing file. The check asks
        // for at least one, so it does not depend on the depth limit.
        EXPECT_GE(r.countExact("Couldn't find ToUnicode CMap file for 'Loop-UCS'"), 1);
        ctu->decRefCnt();
    }
    unlink(path.c_str());
    rmdir(dir);
}

TEST(CharCodeToUnicodeTest, ConfiguredFiles) {
    Errors r;
    // The line number, counted from 0, is the CID. The bad line "zz" still takes up CID 2, so 3042
    // belongs to CID 3, and the CR before its line end must do no harm.
    std::string cid = fontdoc::writeTempFile("0000\n0041\nzz\n3042\r\n");
    GString cidName(cid.c_str()), coll("Adobe-Test");
    CharCodeToUnicode* ctu = CharCodeToUnicode::parseCIDToUnicode(&cidName, &coll);
    ASSERT_NE(ctu, nullptr);
    EXPECT_EQ(ctu->getLength(), 4u);
    EXPECT_EQ(lookup(ctu, 1), U{0x41});
    EXPECT_TRUE(lookup(ctu, 2).empty());
    EXPECT_EQ(lookup(ctu, 3), U{0x3042});
    EXPECT_TRUE(ctu->match(&coll));
    EXPECT_EQ(r.messages.size(), 1u);
    ctu->decRefCnt();

    r.messages.clear();
    // Four lines are reported: the one with the bad source xyz, 0043 without a target, the one
    // ending in q, and FFFFFFFF. The line for 0044 still keeps the 0064 before its bad value.
    // FFFFFFFF cannot be taken, since a table reaching one past it would need a length that does
    // not fit in 32 bits.
    std::string utu =
        fontdoc::writeTempFile("0041 0061\n0042 0062 0063\nxyz 0041\n0043\n1F600 263A\n"
                               "0044 0064 q\nFFFFFFFF 0041\n");
    GString utuName(utu.c_str());
    ctu = CharCodeToUnicode::parseUnicodeToUnicode(&utuName);
    ASSERT_NE(ctu, nullptr);
    EXPECT_EQ(lookup(ctu, 0x41), U{0x61});
    EXPECT_EQ(lookup(ctu, 0x42), (U{0x62, 0x63}));
    EXPECT_EQ(lookup(ctu, 0x44), U{0x64});
    EXPECT_EQ(ctu->getLength(), 0x1F601u); // one past the largest source
    EXPECT_EQ(lookup(ctu, 0x1F600), U{0x263A});
    EXPECT_EQ(r.messages.size(), 4u);
    ctu->decRefCnt();
    unlink(cid.c_str());
    unlink(utu.c_str());

    GString missing("/nonexistent/cid.txt");
    EXPECT_EQ(CharCodeToUnicode::parseCIDToUnicode(&missing, &coll), nullptr);
    EXPECT_EQ(CharCodeToUnicode::parseUnicodeToUnicode(&missing), nullptr);
}

TEST(CharCodeToUnicodeTest, CacheKeepsMostRecentlyUsed) {
    CharCodeToUnicodeCache cache(4);
    std::vector<CharCodeToUnicode*> maps;
    for (int i = 0; i < 5; ++i) {
        Unicode base[256] = {0};
        base[0] = (Unicode)(0x100 + i);
        // base goes out of scope after each round while the map lives on, so the map needs a copy
        // of its own. The first value, 0x100 + i, tells the maps apart.
        CharCodeToUnicode* m = new CharCodeToUnicode(
            new GString(("tag" + std::to_string(i)).c_str()), base, 256, true, nullptr, 0, 0);
        maps.push_back(m);
    }
    for (int i = 0; i < 4; ++i) {
        cache.add(maps[i]);
    }
    GString tag0("tag0"), tag1("tag1"), tag4("tag4");
    // Using tag0 makes tag1 the least recently used, so the fifth map evicts it.
    CharCodeToUnicode* hit = cache.getCharCodeToUnicode(&tag0);
    ASSERT_EQ(hit, maps[0]);
    // A cache hit brings an additional reference, separate from the one held in maps.
    hit->decRefCnt();
    cache.add(maps[4]);
    EXPECT_EQ(cache.getCharCodeToUnicode(&tag1), nullptr);
    hit = cache.getCharCodeToUnicode(&tag0);
    EXPECT_EQ(hit, maps[0]);
    hit->decRefCnt();
    hit = cache.getCharCodeToUnicode(&tag4);
    EXPECT_EQ(hit, maps[4]);
    hit->decRefCnt();
    // The evicted map lives on while its owner holds it.
    EXPECT_EQ(lookup(maps[1], 0), U{0x101});
    // Drops only the references of this test. The cache still holds its own until it goes out of
    // scope, so the order of the two does not matter.
    for (CharCodeToUnicode* m : maps) {
        m->decRefCnt();
    }
}

TEST(CharCodeToUnicodeTest, SharedMapAcrossThreads) {
    Unicode base[256];
    for (int i = 0; i < 256; ++i) {
        base[i] = (Unicode)(0x3000 + i);
    }
    CharCodeToUnicode* shared = CharCodeToUnicode::make8BitToUnicode(base);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Every round takes and drops a reference, so that eight threads change the count
                // at once. A lost update would free the map too early or leave it allocated at the
                // end. In 2000 rounds each of the 256 codes is read at least seven times.
                shared->incRefCnt();
                Unicode u[8];
                CharCode c = (CharCode)(i & 0xFF);
                if (shared->mapToUnicode(c, u, 8) != 1 || u[0] != 0x3000 + c) {
                    ++wrong;
                }
                shared->decRefCnt();
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    shared->decRefCnt(); // the last reference: ASan reports a leak or a double free
}

} // namespace
