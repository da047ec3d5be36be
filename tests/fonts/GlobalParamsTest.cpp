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
const Collection collections[] = {
    {"Adobe-CNS1", "UniCNS-UTF16-H"},   {"Adobe-GB1", "UniGB-UTF16-H"},
    {"Adobe-Japan1", "UniJIS-UTF16-H"}, {"Adobe-Korea1", "UniKS-UTF16-H"},
    {"Adobe-KR", "UniAKR-UTF16-H"},
};

// The configuration as the program ships it, installed process-wide for one test.
class ShippedConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        scope = std::make_unique<fontdoc::ShippedConfigScope>();
        if (!scope->available()) {
            GTEST_SKIP() << "bundled CMaps not built (target jx_cmap_resources)";
        }
        params = scope->get();
    }
    static Unicode unicodeOf(CharCodeToUnicode* ctu, CharCode c) {
        Unicode u[8] = {0};
        return ctu->mapToUnicode(c, u, 8) > 0 ? u[0] : 0;
    }

    std::unique_ptr<fontdoc::ShippedConfigScope> scope;
    GlobalParams* params = nullptr;
};

TEST_F(ShippedConfigTest, EveryCollectionHasItsCMapsAndCIDToUnicodeFile) {
    for (const Collection& c : collections) {
        GString coll(c.name), name(c.cmap);
        CMap_pdf* cmap = params->getCMap(&coll, &name);
        ASSERT_NE(cmap, nullptr) << c.name;
        unsigned int code;
        int used;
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

TEST_F(ShippedConfigTest, CIDToUnicodeCacheKeepsFourAndParsesOnce) {
    GString first(collections[0].name);
    CharCodeToUnicode* held = params->getCIDToUnicode(&first);
    CharCodeToUnicode* again = params->getCIDToUnicode(&first);
    EXPECT_EQ(held, again) << "parsed once, then cached";
    again->decRefCnt();
    for (int i = 1; i < 5; ++i) { // the fifth collection evicts the first
        GString coll(collections[i].name);
        params->getCIDToUnicode(&coll)->decRefCnt();
    }
    CharCodeToUnicode* reparsed = params->getCIDToUnicode(&first);
    EXPECT_NE(reparsed, held);
    EXPECT_EQ(unicodeOf(held, 34), static_cast<Unicode>('A')) << "still alive for its holder";
    held->decRefCnt();
    reparsed->decRefCnt();
}

TEST_F(ShippedConfigTest, EightThreadsLookUpConcurrently) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 12; ++k) {
                const Collection& c = collections[(t + k) % 5];
                GString coll(c.name), name(c.cmap), enc(k % 2 ? "UTF-8" : "Latin1");
                CMap_pdf* cmap = params->getCMap(&coll, &name);
                CharCodeToUnicode* ctu = params->getCIDToUnicode(&coll);
                UnicodeMap* map = params->getUnicodeMap(&enc);
                char a[] = {0, 'A'}, out[8];
                unsigned int code;
                int used;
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
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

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
    for (const auto& c : cases) {
        GString n(c.name);
        GString* p = gp.findFontFile(&n);
        EXPECT_EQ(p ? std::string(p->getCString()) : "(none)", c.path) << c.name;
        delete p;
    }
}

TEST(GlobalParamsTest, SystemFontListMatchesStyleSuffixes) {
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

TEST(GlobalParamsTest, MacRomanCodesOfGlyphNames) {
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
    if (parserSettings != nullptr) {
        GTEST_SKIP() << "another configuration already serves the parser";
    }
    {
        GlobalParams first(nullptr);
        EXPECT_EQ(parserSettings, &first);
        {
            GlobalParams second(nullptr);
            EXPECT_EQ(parserSettings, &first);
        }
        EXPECT_EQ(parserSettings, &first);
        first.setErrQuiet(1);
        EXPECT_EQ(parserSettings->getErrQuiet(), 1);
    }
    EXPECT_EQ(parserSettings, nullptr);
    error(catSyntaxWarning, -1, "reported after the configuration is gone");
}
