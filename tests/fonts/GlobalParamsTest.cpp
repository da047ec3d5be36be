/*
 * Checks what a GlobalParams hands out: CMaps, Unicode tables, font paths and glyph codes, and
 * also its role as parserSettings. Tests on the fixture work on the shipped configuration through
 * params, while several others write small files into a ScratchDir and build a GlobalParams of
 * their own from them. CMaps and Unicode tables come back holding a reference for the caller, so
 * lookups are paired with decRefCnt after the results are compared.
 */
#include "fonts/GlobalParams.h"

#include "fonts/CMap_pdf.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/UnicodeMap.h"
#include "pdf/Error.h"
#include "pdf/GString.h"
#include "pdf/ParserSettings.h"
#include "support/FontDocFixture.h"
#include "support/FontsTestUtil.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Collection {
    const char* name;
    const char* cmap; // a predefined CMap of the collection
};
// The cache test needs five entries, one more than the cache keeps, and the thread test takes its
// index modulo 5. A shorter array would break both.
const Collection collections[] = {
    {"Adobe-CNS1", "UniCNS-UTF16-H"},   {"Adobe-GB1", "UniGB-UTF16-H"},
    {"Adobe-Japan1", "UniJIS-UTF16-H"}, {"Adobe-Korea1", "UniKS-UTF16-H"},
    {"Adobe-KR", "UniAKR-UTF16-H"},
};

// The configuration as the program ships it, installed process-wide for one test.
class ShippedConfigTest : public ::testing::Test {
protected:
    // The skip returns from SetUp with params still null; the test body is then not run, so tests
    // may use params unchecked.
    void SetUp() override {
        scope = std::make_unique<fontdoc::ShippedConfigScope>();
        if (!scope->available()) {
            GTEST_SKIP() << "bundled CMaps not built (target jx_cmap_resources)";
        }
        params = scope->get();
    }
    // Gives the first code unit of the mapping, or 0 when the table has none. An unmapped CID and
    // one mapped to U+0000 therefore look the same to callers.
    static Unicode unicodeOf(CharCodeToUnicode* ctu, CharCode c) {
        Unicode u[8] = {0};
        return ctu->mapToUnicode(c, u, 8) > 0 ? u[0] : 0;
    }

    // Held as a member so that the configuration stays installed until the fixture of this one
    // test is destroyed; params comes from it.
    std::unique_ptr<fontdoc::ShippedConfigScope> scope;
    GlobalParams* params = nullptr;
};

// Runs a letter both ways for each collection: the CMap turns the code into a CID, and the
// CID-to-Unicode table must turn that CID back into the same letter.
TEST_F(ShippedConfigTest, EveryCollectionHasItsCMapsAndCIDToUnicodeFile) {
    for (const Collection& c : collections) {
        GString coll(c.name), name(c.cmap);
        CMap_pdf* cmap = params->getCMap(&coll, &name);
        ASSERT_NE(cmap, nullptr) << c.name;
        unsigned int code;
        int used;
        // The two bytes 00 41 are U+0041 in big-endian UTF-16, the input form of these CMaps. CID
        // 34 is expected in all five collections.
        char a[] = {0, 'A'};
        CID cid = cmap->getCID(a, 2, &code, &used);
        EXPECT_EQ(cid, 34u) << c.name;
        cmap->decRefCnt();
        CharCodeToUnicode* ctu = params->getCIDToUnicode(&coll);
        ASSERT_NE(ctu, nullptr) << c.name;
        EXPECT_EQ(unicodeOf(ctu, cid), static_cast<Unicode>('A')) << c.name;
        ctu->decRefCnt();
    }
    GString japan("Adobe-Japan1");
    CharCodeToUnicode* ctu = params->getCIDToUnicode(&japan);
    EXPECT_EQ(unicodeOf(ctu, 842), 0x3041u); // small hiragana a
    ctu->decRefCnt();
    GString unknown("Adobe-Unknown");
    EXPECT_EQ(params->getCIDToUnicode(&unknown), nullptr);
}

// Tells a cached table from a newly parsed one by comparing pointers, which works because the test
// keeps its own reference to the first table throughout.
TEST_F(ShippedConfigTest, CIDToUnicodeCacheKeepsFourAndParsesOnce) {
    GString first(collections[0].name);
    CharCodeToUnicode* held = params->getCIDToUnicode(&first);
    CharCodeToUnicode* again = params->getCIDToUnicode(&first);
    EXPECT_EQ(held, again) << "parsed once, then cached";
    again->decRefCnt();
    // Collections 1 to 4 fill the four places, which pushes out collection 0. Each table is
    // released at once, so after that the cache alone decides whether it stays.
    for (int i = 1; i < 5; ++i) { // the fifth collection evicts the first
        GString coll(collections[i].name);
        params->getCIDToUnicode(&coll)->decRefCnt();
    }
    // As held is still referenced, its memory cannot be reused for the new table, so different
    // pointers really do mean a second parse.
    CharCodeToUnicode* reparsed = params->getCIDToUnicode(&first);
    EXPECT_NE(reparsed, held);
    EXPECT_EQ(unicodeOf(held, 34), static_cast<Unicode>('A')) << "still alive for its holder";
    held->decRefCnt();
    reparsed->decRefCnt();
}

// Mixes lookups of CMaps, CID tables, Unicode maps and glyph names from several threads. Five
// collections compete for four cache places, so tables can be evicted while another thread is
// still using them.
TEST_F(ShippedConfigTest, EightThreadsLookUpConcurrently) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number t is captured by value because the loop changes it while earlier
        // threads run; the rest is shared by reference.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 12; ++k) {
                // Starting points are staggered: thread 0 goes through collections 0, 1, 2 and so
                // on, while thread 3 begins 3, 4, 0.
                const Collection& c = collections[(t + k) % 5];
                GString coll(c.name), name(c.cmap), enc(k % 2 ? "UTF-8" : "Latin1");
                CMap_pdf* cmap = params->getCMap(&coll, &name);
                CharCodeToUnicode* ctu = params->getCIDToUnicode(&coll);
                UnicodeMap* map = params->getUnicodeMap(&enc);
                char a[] = {0, 'A'}, out[8];
                unsigned int code;
                int used;
                // The null checks come first so that a failed lookup stops the chain before
                // anything is dereferenced. Failures are added to an atomic counter and asserted
                // once, after the threads end.
                if (!cmap || !ctu || !map || cmap->getCID(a, 2, &code, &used) != 34 ||
                    unicodeOf(ctu, 34) != 'A' || map->mapUnicode('A', out, 8) != 1 ||
                    params->mapNameToUnicode("Euro") != 0x20AC) {
                    ++wrong;
                }
                if (cmap) {
                    cmap->decRefCnt();
                }
                if (ctu) {
                    ctu->decRefCnt();
                }
                if (map) {
                    map->decRefCnt();
                }
            }
        });
    }
    // Joining comes before the counter is read, and before the locals the threads captured by
    // reference go out of scope.
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The word Gothic in the configuration has to match inside a longer font name, with or without a
// subset prefix and a style suffix. The file maps 0x41 to 0x61, so a capital A comes back as a
// small one.
TEST(GlobalParamsTest, UnicodeToUnicodeByFontNameFragment) {
    ScratchDir dir;
    dir.write("u2u/gothic", "0041 0061\n");
    std::string cfg = dir.write("cmapfile", "unicodeToUnicode Gothic /u2u/gothic\n");
    GlobalParams gp(cfg.c_str());
    GString* names[] = {new GString("MS-Gothic"), new GString("ABCDEF+MS-Gothic,Bold")};
    CharCodeToUnicode* first = nullptr;
    for (GString* n : names) {
        CharCodeToUnicode* ctu = gp.getUnicodeToUnicode(n);
        ASSERT_NE(ctu, nullptr) << n->getCString();
        Unicode u[8];
        ASSERT_EQ(ctu->mapToUnicode(0x41, u, 8), 1);
        EXPECT_EQ(u[0], 0x61u);
        // The first table is kept until after the loop, so the second lookup is compared with a
        // live object; the extra reference is then dropped.
        if (!first) {
            first = ctu;
        } else {
            EXPECT_EQ(ctu, first) << "cached by path";
            ctu->decRefCnt();
        }
        delete n;
    }
    first->decRefCnt();
    GString other("Mincho");
    EXPECT_EQ(gp.getUnicodeToUnicode(&other), nullptr);
}

} // namespace

namespace {

TEST(GlobalParamsTest, FontFilesFromEntriesAndFolders) {
    ScratchDir dir;
    dir.write("fonts/Foo.ttf", "ttf");
    dir.write("fonts/Foo.pfb", "pfb");
    dir.write("fonts/Bar.ttc", "ttc");
    // Neither /named.pfb nor /later.pfb is created, so a fontFile entry is expected to be returned
    // as written, without a check that the file exists. The fontDir names are matched against real
    // files.
    std::string cfg =
        dir.write("cmapfile", "fontDir " + dir.path + "/fonts\n" + "fontFile Named /named.pfb\n" +
                                  "fontFile Named /later.pfb\n");
    GlobalParams gp(cfg.c_str());
    struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"Named", "/later.pfb"},              // the later entry is found first
        {"Foo", dir.path + "/fonts/Foo.pfb"}, // .pfa, .pfb, .ttf, .ttc in that order
        {"Bar", dir.path + "/fonts/Bar.ttc"},
        {"Missing", "(none)"},
        {"../fonts/Foo", "(none)"},
    };
    // Joined to the font folder, "../fonts/Foo" would lead back to the existing Foo.pfb, so
    // "(none)" shows that a name with a path in it is refused.
    for (const auto& c : cases) {
        GString n(c.name);
        // The returned string belongs to the caller, and deleting it is harmless when the lookup
        // gave null.
        GString* p = gp.findFontFile(&n);
        EXPECT_EQ(p ? std::string(p->getCString()) : "(none)", c.path) << c.name;
        delete p;
    }
}

TEST(GlobalParamsTest, SystemFontListMatchesStyleSuffixes) {
    // The two numbers after the name mark bold and italic. Arial gets a plain and a bold face,
    // Times just an italic one, which leaves gaps for the fallback cases.
    SysFontList list;
    list.addFont(new SysFontInfo(new GString("Arial"), 0, 0, new GString("/a.ttf"), sysFontTTF, 0));
    list.addFont(
        new SysFontInfo(new GString("Arial"), 1, 0, new GString("/ab.ttf"), sysFontTTF, 0));
    list.addFont(
        new SysFontInfo(new GString("Times"), 0, 1, new GString("/ti.ttf"), sysFontTTF, 0));
    struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"Arial", "/a.ttf"},
        {"Arial,Bold", "/ab.ttf"},
        {"Arial-BoldMT", "/ab.ttf"},
        {"arial bold", nullptr},    // "bold" is no style suffix
        {"Arial-Italic", "/a.ttf"}, // no italic Arial: falls back to the plain face
        {"Times-BoldItalic", "/ti.ttf"},
        {"TimesNewRoman", nullptr},
    };
    // Times-BoldItalic has no exact face and settles for the italic Times. TimesNewRoman finds
    // nothing, as a family name that merely begins with a listed one is no match.
    for (const auto& c : cases) {
        GString n(c.name);
        SysFontInfo* fi = list.find(&n);
        if (!c.path) {
            EXPECT_EQ(fi, nullptr) << c.name;
        } else {
            ASSERT_NE(fi, nullptr) << c.name;
            EXPECT_STREQ(fi->path->getCString(), c.path) << c.name;
        }
    }
}

} // namespace

namespace {

TEST(GlobalParamsTest, LaterCIDToUnicodeLineReplacesTheEarlier) {
    ScratchDir dir;
    dir.write("first", "0041\n");
    // A line's position is its CID, counted from 0, so CID 1 is 0043 here. The first file has no
    // second line, so neither it nor a merge that favoured it could be mistaken for this one.
    dir.write("second", "0042\n0043\n");
    std::string cfg = dir.write("cmapfile", "cidToUnicode X /first\ncidToUnicode X /second\n");
    GlobalParams gp(cfg.c_str());
    GString coll("X");
    CharCodeToUnicode* ctu = gp.getCIDToUnicode(&coll);
    ASSERT_NE(ctu, nullptr);
    Unicode u[8];
    ASSERT_EQ(ctu->mapToUnicode(1, u, 8), 1);
    EXPECT_EQ(u[0], 0x43u);
    ctu->decRefCnt();
}

} // namespace

namespace {

// A collection the configuration leaves out takes its CMap folder from the system folder, and
// its CID-to-Unicode table from the inverse of its Unicode CMap there (the lowest value
// outside the private-use area where several share a CID); what the configuration names
// stands, and a collection whose Unicode CMap is missing gets nothing.
TEST(GlobalParamsTest, SystemCMapsServeWhatTheConfigurationLeavesOut) {
    ScratchDir dir;
    // The range gives CID 1 to U+0020 and runs on to CID 95 for U+007E. CID 842 is listed twice,
    // and the private-use value e000 must lose to 3041 although it comes first.
    dir.write("system/Adobe-Japan1/UniJIS-UTF32-H",
              "/CIDInit /ProcSet findresource begin\n"
              "1 begincidrange\n<00000020> <0000007e> 1\nendcidrange\n"
              "3 begincidchar\n<0000e000> 842\n<00003041> 842\n<00003042> 843\nendcidchar\n"
              "end\n");
    // Half-width Roman glyphs: a Unicode CMap of their own for some, the one-byte codes of a
    // legacy encoding for the rest.
    dir.write("system/Adobe-Japan1/UniJIS-UCS2-HW-H",
              "1 begincidrange\n<0020> <005b> 231\nendcidrange\n"
              "1 begincidchar\n<00a5> 291\nendcidchar\n");
    // Codes 20 to 7e cover CIDs 231 to 325. Code 5c falls on CID 291, which the half-width CMap
    // above has already given to U+00A5, and that stands; 5d fills the free CID 292. The range
    // from CID 326 has two-byte codes, which are not taken as Unicode, so 326 stays unmapped.
    dir.write("system/Adobe-Japan1/EUC-H", "1 begincidrange\n<20> <7e> 231\n"
                                           "<8ea1> <8edf> 326\nendcidrange\n");
    dir.write("system/Adobe-Japan1/Test-H", "% a CMap\n");
    // This CMap knows just CID 34, whereas the configured table gives CID 1 as 0058. Asking for
    // CID 1 below therefore shows which source was used.
    dir.write("system/Adobe-GB1/UniGB-UTF32-H", "1 begincidchar\n<00000041> 34\nendcidchar\n");
    // Test-H does exist here, yet findCMapFile must return null for it: without a Unicode CMap the
    // whole folder is passed over.
    dir.write("system/Adobe-CNS1/Test-H", "% no Unicode CMap beside it\n");
    dir.write("own/gb", "0000\n0058\n");
    std::string cfg = dir.write("cmapfile", "cidToUnicode Adobe-GB1 /own/gb\n");
    GlobalParams gp(cfg.c_str());
    gp.addSystemCMaps((dir.path + "/system").c_str());

    GString japan("Adobe-Japan1"), gb("Adobe-GB1"), cns("Adobe-CNS1"), test("Test-H");
    CharCodeToUnicode* ctu = gp.getCIDToUnicode(&japan);
    ASSERT_NE(ctu, nullptr);
    Unicode u[8];
    ASSERT_EQ(ctu->mapToUnicode(1, u, 8), 1);
    EXPECT_EQ(u[0], 0x20u);
    ASSERT_EQ(ctu->mapToUnicode(842, u, 8), 1);
    EXPECT_EQ(u[0], 0x3041u);
    ASSERT_EQ(ctu->mapToUnicode(843, u, 8), 1);
    EXPECT_EQ(u[0], 0x3042u);
    EXPECT_EQ(ctu->mapToUnicode(500, u, 8), 0);
    // A second value of 0 means that no mapping is expected. CID 240 is 231 + 9, hence 0x20 + 9 =
    // 0x29.
    const std::pair<CharCode, Unicode> halfWidths[] = {{231, 0x20}, {240, 0x29}, {291, 0xA5},
                                                       {292, 0x5D}, {325, 0x7E}, {326, 0}};
    for (const auto& h : halfWidths) {
        EXPECT_EQ(ctu->mapToUnicode(h.first, u, 8) > 0 ? u[0] : 0, h.second) << h.first;
    }
    ctu->decRefCnt();
    // An open file is returned, which the caller has to close.
    FILE* f = gp.findCMapFile(&japan, &test);
    EXPECT_NE(f, nullptr);
    if (f) {
        fclose(f);
    }
    ctu = gp.getCIDToUnicode(&gb);
    ASSERT_NE(ctu, nullptr);
    ASSERT_EQ(ctu->mapToUnicode(1, u, 8), 1);
    EXPECT_EQ(u[0], 0x58u) << "the configured file stands";
    ctu->decRefCnt();
    EXPECT_EQ(gp.getCIDToUnicode(&cns), nullptr);
    EXPECT_EQ(gp.findCMapFile(&cns, &test), nullptr);
}

// The system's CMaps read inverted give the very tables the build bundles.
TEST_F(ShippedConfigTest, SystemCMapsGiveTheBundledTables) {
    if (access(JX_CMAP_SOURCE_DIR "/Adobe-Japan1/UniJIS-UTF32-H", R_OK) != 0) {
        GTEST_SKIP() << "no system CMaps in " JX_CMAP_SOURCE_DIR;
    }
    // With no configuration file to read, this object names no collections, so what it serves
    // below comes from the folder added next.
    GlobalParams system("/nonexistent/cmapfile");
    system.addSystemCMaps(JX_CMAP_SOURCE_DIR);
    for (const Collection& c : collections) {
        GString coll(c.name), name(c.cmap);
        CharCodeToUnicode* bundled = params->getCIDToUnicode(&coll);
        CharCodeToUnicode* inverted = system.getCIDToUnicode(&coll);
        ASSERT_NE(bundled, nullptr) << c.name;
        ASSERT_NE(inverted, nullptr) << c.name;
        EXPECT_EQ(inverted->getLength(), bundled->getLength()) << c.name;
        // Mismatches are counted and asserted once per collection, so a bad table gives one
        // failure instead of one for every CID. The length is compared separately because this
        // loop runs over the bundled table's range.
        int differ = 0;
        for (CharCode cid = 0; cid < bundled->getLength(); ++cid) {
            differ += unicodeOf(inverted, cid) != unicodeOf(bundled, cid);
        }
        EXPECT_EQ(differ, 0) << c.name;
        bundled->decRefCnt();
        inverted->decRefCnt();
        CMap_pdf* cmap = system.getCMap(&coll, &name);
        EXPECT_NE(cmap, nullptr) << c.name;
        if (cmap) {
            cmap->decRefCnt();
        }
    }
}

// The one-byte codes of the legacy encodings (Shift-JIS, EUC, Big Five) select half-width
// Roman glyphs: they give their ASCII letters, and Shift-JIS's 0x5C its yen sign.
TEST_F(ShippedConfigTest, OneByteCodesOfLegacyEncodingsGiveLetters) {
    const char* const legacy[][2] = {
        {"Adobe-Japan1", "90ms-RKSJ-H"}, {"Adobe-Japan1", "EUC-H"},
        {"Adobe-GB1", "GBK-EUC-H"},      {"Adobe-CNS1", "B5-H"},
        {"Adobe-CNS1", "ETen-B5-H"},     {"Adobe-Korea1", "KSC-EUC-H"}};
    for (const auto& l : legacy) {
        GString coll(l[0]), name(l[1]);
        CMap_pdf* cmap = params->getCMap(&coll, &name);
        ASSERT_NE(cmap, nullptr) << l[1];
        CharCodeToUnicode* ctu = params->getCIDToUnicode(&coll);
        ASSERT_NE(ctu, nullptr) << l[0];
        for (char c : std::string("(81)AP z~")) {
            unsigned int code;
            int used;
            // A length of 1 stops the CMap from reading a second byte, so each letter is looked up
            // as a one-byte code.
            CID cid = cmap->getCID(&c, 1, &code, &used);
            EXPECT_EQ(used, 1);
            Unicode u = unicodeOf(ctu, cid);
            // Two departures are accepted: a space may come back as the en space U+2002, and the
            // tilde of 90ms-RKSJ-H may give any value.
            EXPECT_TRUE(u == (Unicode)c || (c == ' ' && u == 0x2002) ||
                        (c == '~' && !strcmp(l[1], "90ms-RKSJ-H")))
                << l[1] << " " << c << " CID " << cid << " U+" << std::hex << u;
        }
        if (!strcmp(l[1], "90ms-RKSJ-H")) {
            char yen = 0x5C;
            unsigned int code;
            int used;
            EXPECT_EQ(unicodeOf(ctu, cmap->getCID(&yen, 1, &code, &used)), 0xA5u);
        }
        cmap->decRefCnt();
        ctu->decRefCnt();
    }
}

TEST(GlobalParamsTest, MacRomanCodesOfGlyphNames) {
    // The glyph-name lookup needs nothing from a configuration file, so a missing one will do. An
    // unknown name gives 0, which callers must read as "no code".
    GlobalParams gp("/nonexistent/cmapfile");
    char space[] = "space", a[] = "A", apple[] = "apple", none[] = "nosuchglyph";
    EXPECT_EQ(gp.getMacRomanCharCode(space), 32u) << "the lower of two codes";
    EXPECT_EQ(gp.getMacRomanCharCode(a), 65u);
    EXPECT_EQ(gp.getMacRomanCharCode(apple), 0xF0u);
    EXPECT_EQ(gp.getMacRomanCharCode(none), 0u);
}

} // namespace

// The document layer reads its settings through the first configuration made, and only while
// that one lives: error() after its deletion must not reach a freed object.
TEST(GlobalParamsTest, ServesAsTheParserSettingsWhileItLives) {
    // The place is held by the first configuration alive in the process. If one is already there,
    // the objects made below could not claim it and the checks would mean nothing.
    if (parserSettings != nullptr) {
        GTEST_SKIP() << "another configuration already serves the parser";
    }
    {
        GlobalParams first(nullptr);
        EXPECT_EQ(parserSettings, &first);
        {
            // The second object is made and destroyed while the first lives. Neither its
            // constructor nor its destructor may touch the pointer, so a destructor has to clear
            // it only when it points to its own object.
            GlobalParams second(nullptr);
            EXPECT_EQ(parserSettings, &first);
        }
        EXPECT_EQ(parserSettings, &first);
        // Set through the object and read through the pointer, which shows that the parser sees
        // later changes too.
        first.setErrQuiet(1);
        EXPECT_EQ(parserSettings->getErrQuiet(), 1);
    }
    EXPECT_EQ(parserSettings, nullptr);
    // No check follows: the test passes if this call returns with parserSettings null.
    error(catSyntaxWarning, -1, "reported after the configuration is gone");
}
