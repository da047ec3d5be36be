/*
 * Checks the Unicode-to-bytes maps that GlobalParams hands out: resident ones, those parsed from
 * files, and the cache that keeps the parsed ones. The fixture writes map files and a
 * configuration into a scratch folder and installs that configuration globally for each test. A
 * map obtained from it carries a reference, which the test gives back with decRefCnt before the
 * fixture deletes the configuration.
 */
#include "fonts/UnicodeMap.h"

#include "fonts/GlobalParams.h"
#include "pdf/GString.h"
#include "support/FontsTestUtil.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// size must not exceed the 16 bytes of buf. A count of 0, for a character that is unmapped or does
// not fit, becomes an empty string.
std::string mapped(UnicodeMap* m, Unicode u, int size = 16) {
    char buf[16];
    int n = m->mapUnicode(u, buf, size);
    return std::string(buf, static_cast<size_t>(n));
}

class UnicodeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("maps/test", "0041 42\n00e9 c3a9\n0100 0110 0200\n1f600 f09f9880aabb\n"
                               "1f601 1f601 f09f9880aabb\nlonely\n"
                               "1f602 000102030405060708090a0b0c0d0e0f10\n");
        dir.write("maps/ext", "20ac 0102030405\n");
        // A, B and C name the same file as Test, yet the cache treats each encoding name as a map
        // of its own.
        std::string cfg = dir.write("cmapfile", "unicodeMap Test /maps/test\n"
                                                "unicodeMap Ext /maps/ext\n"
                                                "unicodeMap A /maps/test\nunicodeMap B /maps/test\n"
                                                "unicodeMap C /maps/test\n");
        params = new GlobalParams(cfg.c_str());
        saved = globalParams;
        globalParams = params;
    }
    void TearDown() override {
        // Restored before the delete, so globalParams is never left pointing at a destroyed
        // object.
        globalParams = saved;
        delete params;
    }
    UnicodeMap* get(const char* name) {
        GString n(name);
        return params->getUnicodeMap(&n);
    }

    ScratchDir dir;
    GlobalParams* params = nullptr;
    GlobalParams* saved = nullptr;
};

TEST_F(UnicodeMapTest, ResidentMaps) {
    // Output that does not fit is withheld whole: U+2026 needs three bytes in Latin1, so size 3
    // gives "..." and size 2 gives nothing rather than "..".
    struct {
        const char* map;
        Unicode u;
        int size;
        std::string out;
    } cases[] = {
        {"Latin1", 0xE9, 16, "\xe9"},
        {"Latin1", 0x2026, 3, "..."},
        {"Latin1", 0x2026, 2, ""}, // buffer too small
        {"Latin1", 0xA0, 16, " "},
        {"Latin1", 0xAD, 16, ""},
        {"Latin1", 0x0152, 16, "OE"},
        {"Latin1", 0x2013, 16, "\xad"},
        {"Latin1", 0x0009, 16, ""}, // below the first range
        {"ASCII7", 0xC5, 16, "A"},
        {"ASCII7", 0xA9, 16, "(c)"},
        {"ASCII7", 0x60, 16, ""},
        {"Symbol", 0xAC, 16, "\xd8"},
        {"Symbol", 0x21, 16, "!"},
        {"ZapfDingbats", 0x2192, 16, "\xd5"},
        {"ZapfDingbats", 0x2469, 16, "\xb5"},
        {"ZapfDingbats", 0x25A0, 16, "\x6e"},
        {"UTF-8", 0x20AC, 16, "\xe2\x82\xac"},
        {"UTF-8", 0x1F600, 16, "\xf0\x9f\x98\x80"},
        {"UTF-8", 0x1F600, 3, ""},
        {"UTF-8", 0x110000, 16, ""},
        {"UCS-2", 0x20AC, 16, std::string("\x20\xac", 2)},
        {"UCS-2", 0x1F600, 16, ""},
    };
    for (const auto& c : cases) {
        UnicodeMap* m = get(c.map);
        ASSERT_NE(m, nullptr) << c.map;
        EXPECT_EQ(mapped(m, c.u, c.size), c.out) << c.map << " U+" << std::hex << c.u;
        // Among the names in the table, just UTF-8 and UCS-2 begin with U.
        EXPECT_EQ(m->isUnicode(), c.map[0] == 'U') << c.map;
        m->decRefCnt();
    }
}

TEST_F(UnicodeMapTest, FileMaps) {
    // Must exist before the first get, because bad lines are reported while the file is being
    // parsed.
    Errors errors;
    UnicodeMap* m = get("Test");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->isUnicode());
    EXPECT_EQ(mapped(m, 0x41), "B");
    EXPECT_EQ(mapped(m, 0xE9), "\xc3\xa9");
    // 0x108 lies 8 past the range start 0x100, so it maps to 0x200 + 8 = 0x208, written as two
    // bytes.
    EXPECT_EQ(mapped(m, 0x108), std::string("\x02\x08", 2));
    EXPECT_EQ(mapped(m, 0x1F600), "\xf0\x9f\x98\x80\xaa\xbb");
    EXPECT_EQ(mapped(m, 0x1F600, 4), "") << "an extended entry never overruns the buffer";
    EXPECT_EQ(mapped(m, 0x1F601), "") << "three tokens with more than 4 bytes";
    EXPECT_EQ(mapped(m, 0x1F602), "") << "more than the 16 bytes an entry holds";
    EXPECT_EQ(mapped(m, 0x20), "");
    EXPECT_EQ(errors.count("Bad line (5) in unicodeMap file for the 'Test' encoding"), 1);
    EXPECT_EQ(errors.count("Bad line (6) in unicodeMap file for the 'Test' encoding"), 1);
    EXPECT_EQ(errors.count("Bad line (7) in unicodeMap file for the 'Test' encoding"), 1);
    m->decRefCnt();

    // A map with extended entries only.
    m = get("Ext");
    EXPECT_EQ(mapped(m, 0x20AC), std::string("\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(mapped(m, 0x41), "");
    m->decRefCnt();

    EXPECT_EQ(get("Missing"), nullptr);
    EXPECT_EQ(errors.count("Couldn't find unicodeMap file for the 'Missing' encoding"), 1);
}

TEST_F(UnicodeMapTest, CacheKeepsFourMostRecentlyUsed) {
    UnicodeMap* held = get("Test");
    UnicodeMap* again = get("Test");
    EXPECT_EQ(held, again);
    // Gives back the second reference only; held keeps its own through the evictions below.
    again->decRefCnt();
    for (const char* n : {"Ext", "A", "B", "C"}) { // the fourth evicts Test
        get(n)->decRefCnt();
    }
    UnicodeMap* reparsed = get("Test");
    // The comparison is meaningful because held is still alive, so the new map cannot have been
    // allocated at the same address.
    EXPECT_NE(reparsed, held);
    EXPECT_EQ(mapped(held, 0x41), "B") << "still alive for its holder";
    held->decRefCnt();
    reparsed->decRefCnt();
    // Resident maps are not cached: the same object every time.
    UnicodeMap* l1 = get("Latin1");
    UnicodeMap* l2 = get("Latin1");
    EXPECT_EQ(l1, l2);
    l1->decRefCnt();
    l2->decRefCnt();
}

} // namespace
