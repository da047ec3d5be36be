/*
 * Tests how CMaps, which turn the bytes of a string into CIDs, are found, parsed, decoded and
 * shared. The fixture writes CMap text into a scratch folder that its own GlobalParams searches;
 * get() requests a map by name and decode() runs the first code of a byte string through it. A map
 * that is handed out carries a reference, which the test gives back with decRefCnt(). An Errors
 * object gathers the messages reported during its lifetime, so it has to exist before the step
 * whose messages are counted.
 */
#include "pdf/Stream.h"
#include "fonts/CMap_pdf.h"
#include "fonts/GlobalParams.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/Object.h"
#include "pdf/gmem.h"
#include "support/FontsTestUtil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A configuration whose CMap folder for collection "Test" is <scratch>/CMap, installed as the
// process-wide one for the duration of a test.
class CMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A path with a leading slash is joined to the folder of the configuration file, so /CMap
        // means <scratch>/CMap. Collection Test gets two folders, and their order here is the
        // search order.
        cfg = dir.write("cmapfile", "cMapDir Test /CMap\ncMapDir Test /CMap2\n"
                                    "cMapDir Adobe-Japan1 /Japan1\n");
        // The result is ignored on purpose of independence: a link can be made even if its target
        // does not exist, and then only PredefinedJapaneseCMaps is affected, which skips itself.
        symlink((std::string(JX_DATA_DIR) + "/cmap-resources/Adobe-Japan1-7/CMap").c_str(),
                (dir.path + "/Japan1").c_str());
        params = new GlobalParams(cfg.c_str());
        // CMap_pdf::parse() takes no GlobalParams argument, so names met while parsing can reach
        // the scratch folders only through the global pointer.
        saved = globalParams;
        globalParams = params;
    }
    void TearDown() override {
        // The old pointer goes back first, so that the global does not point to a deleted object.
        globalParams = saved;
        delete params;
    }

    // Writes a file whose name and inner CMap name agree. The cache goes by the inner name, so a
    // test that needs the two to differ has to call dir.write() itself.
    void cmap(const std::string& name, const std::string& body, const char* folder = "CMap") {
        dir.write(std::string(folder) + "/" + name, cmapText(name, body));
    }
    // Returns null if nothing is found; otherwise the caller owns one reference and must drop it.
    CMap_pdf* get(const char* name, const char* coll = "Test") {
        GString c(coll), n(name);
        return params->getCMap(&c, &n);
    }
    struct Decoded {
        CID cid;
        unsigned int code;
        int used;
    };
    // Decodes just the first code of s; used tells how many bytes it took. The copy provides the
    // writable buffer that getCID() is given.
    static Decoded decode(CMap_pdf* m, const std::string& s) {
        Decoded d{0, 0, 0};
        std::string copy = s;
        d.cid = m->getCID(&copy[0], static_cast<int>(copy.size()), &d.code, &d.used);
        return d;
    }

    ScratchDir dir;
    std::string cfg;
    GlobalParams* params = nullptr;
    GlobalParams* saved = nullptr;
};

TEST_F(CMapTest, IdentityCMapsAreBuiltIn) {
    struct {
        const char* name;
        int wMode;
    } cases[] = {{"Identity-H", 0}, {"Identity-V", 1}, {"Identity", 0}};
    for (const auto& c : cases) {
        CMap_pdf* m = get(c.name);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->getWMode(), c.wMode) << c.name;
        // Identity maps read two bytes, high byte first: 12 34 gives 0x1234 and the third byte
        // stays unread. A single byte cannot form a code, so it gives CID 0 but still counts as
        // used, which lets a caller move on.
        Decoded d = decode(m, "\x12\x34\x56");
        EXPECT_EQ(d.cid, 0x1234u);
        EXPECT_EQ(d.code, 0x1234u);
        EXPECT_EQ(d.used, 2);
        d = decode(m, "\x41");
        EXPECT_EQ(d.cid, 0u) << "one byte left";
        EXPECT_EQ(d.code, 0x41u);
        EXPECT_EQ(d.used, 1);
        m->decRefCnt();
    }
}

TEST_F(CMapTest, RangesAndSingleCodes) {
    Errors errors;
    cmap("R", "/WMode 1 def\n"
              "2 begincidrange\n<8140> <827e> 633\n<20> <7e> 1\nendcidrange\n"
              "3 begincidchar\n<123> 5\n<8240> 900\n<0102030405> 6\nendcidchar\n"
              "1 begincidchar\n<81> 4\nendcidchar\n");
    CMap_pdf* m = get("R");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getWMode(), 1);
    EXPECT_STREQ(m->getCMapName()->getCString(), "R");
    // Inside a range the CID counts up from the first code. 0x817e - 0x8140 is 62, so the CID is
    // 633 + 62 = 695; "A" is 0x41 - 0x20 = 33 past the start of its range, so 1 + 33 = 34.
    struct {
        std::string in;
        CID cid;
        unsigned int code;
        int used;
    } cases[] = {
        {"\x81\x40", 633, 0x8140, 2}, {"\x81\x7e", 695, 0x817e, 2},
        {"\x82\x40", 900, 0x8240, 2}, // the range's end <827e> does not reach the 0x82 array
        {"\x82\x41", 0, 0x8241, 2},   {"A", 34, 0x41, 1},
        {"\x90\x40", 0, 0x90, 1}, // a byte with no entry
        {"\x81", 0, 0x81, 1},     // ends inside the tree: one byte, CID 0
    };
    for (const auto& c : cases) {
        Decoded d = decode(m, c.in);
        EXPECT_EQ(d.cid, c.cid) << std::hex << c.code;
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.used, c.used);
    }
    // Odd digits and codes beyond 4 bytes are refused, the block goes on; the 1-byte <81>
    // after 2-byte codes under 0x81 is an invalid CID.
    EXPECT_EQ(errors.count("Illegal entry in cidchar block in CMap_pdf"), 2);
    EXPECT_EQ(errors.count("Invalid CID (81 - 81 [1 bytes]) in CMap_pdf"), 1);
    m->decRefCnt();
}

TEST_F(CMapTest, ShorterCodeFirstIsShadowedByLongerOne) {
    // Here <81> is first a code of its own and then the first byte of <8140>. The longer code puts
    // a sub-array in place of the entry for 0x81, so 81 41 finds nothing and does not fall back to
    // CID 4. In the opposite order, as in the test above, the short code is refused instead.
    cmap("S", "2 begincidchar\n<81> 4\n<8140> 7\nendcidchar\n");
    CMap_pdf* m = get("S");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(decode(m, "\x81\x40").cid, 7u);
    EXPECT_EQ(decode(m, "\x81\x41").cid, 0u);
    m->decRefCnt();
}

TEST_F(CMapTest, UnknownAndUnsafeNamesFindNothing) {
    Errors errors;
    // A readable CMap outside the CMap folder must not be reachable by a crafted name.
    cmap("secret", "1 begincidchar\n<41> 99\nendcidchar\n", ".");
    // This file does exist below the folder, so "sub/x" has to fail because of the separator in
    // the name and not for want of a file.
    cmap("sub/x", "1 begincidchar\n<41> 99\nendcidchar\n");
    // The length is passed explicitly, since a plain literal would end at the NUL byte.
    std::string nul("a\0b", 3);
    std::vector<GString*> names = {new GString("Missing"),    new GString("../secret"),
                                   new GString("sub/x"),      new GString("sub\\x"),
                                   new GString("."),          new GString(".."),
                                   new GString(nul.data(), 3)};
    GString coll("Test");
    for (GString* n : names) {
        EXPECT_EQ(params->getCMap(&coll, n), nullptr) << n->getCString();
        // The file search is checked on its own as well, because a null from getCMap() does not
        // show whether a file was opened on the way.
        EXPECT_EQ(params->findCMapFile(&coll, n), nullptr) << n->getCString();
        delete n;
    }
    EXPECT_EQ(errors.count("Couldn't find 'Missing' CMap_pdf file for 'Test' collection"), 1);
    // Through a font's Encoding the name is reported once more.
    Object enc;
    enc.initName("../secret");
    GString c("Test");
    EXPECT_EQ(CMap_pdf::parse(nullptr, &c, &enc), nullptr);
    EXPECT_EQ(errors.count("Unknown CMap_pdf '../secret' for character collection 'Test'"), 1);
    enc.free();
    // No CMap folder for the collection: only the Identity names work.
    CMap_pdf* m = get("Identity-H", "Other");
    ASSERT_NE(m, nullptr);
    m->decRefCnt();
    EXPECT_EQ(get("R", "Other"), nullptr);
}

TEST_F(CMapTest, SecondFolderIsSearchedAfterTheFirst) {
    cmap("Two", "1 begincidchar\n<41> 2\nendcidchar\n", "CMap2");
    CMap_pdf* m = get("Two");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(decode(m, "A").cid, 2u);
    m->decRefCnt();
    // A file named Identity-H takes precedence over the built-in one.
    cmap("Identity-H", "1 begincidchar\n<41> 3\nendcidchar\n");
    m = get("Identity-H");
    EXPECT_EQ(decode(m, "A").cid, 3u);
    m->decRefCnt();
}

TEST_F(CMapTest, UseCMapCopiesTheUsedTreeAndSelfUseIsBounded) {
    Errors errors;
    cmap("Base", "1 begincidrange\n<8140> <8142> 10\nendcidrange\n");
    // The usecmap line stands between two blocks because its position matters. Base first replaces
    // the CID 1 of 8140 with 10 and sets 8141 to 11 and 8142 to 12; the block after it then
    // changes 8141 to 50.
    cmap("Top", "1 begincidchar\n<8140> 1\nendcidchar\n/Base usecmap\n"
                "1 begincidchar\n<8141> 50\nendcidchar\n");
    CMap_pdf* m = get("Top");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(decode(m, "\x81\x40").cid, 10u) << "the used CMap overwrites earlier entries";
    EXPECT_EQ(decode(m, "\x81\x41").cid, 50u);
    EXPECT_EQ(decode(m, "\x81\x42").cid, 12u);
    m->decRefCnt();

    // The file uses itself, so loading would never end without the depth limit. Reaching the limit
    // reports an error but leaves a usable map with its own entry.
    cmap("Loop", "1 begincidchar\n<41> 1\nendcidchar\n/Loop usecmap\n");
    // Using an identity map passes on the identity property, while <814041> adds a tree beside it.
    // Input 81 40 follows that tree for two bytes and then runs out, so it is read as the two-byte
    // code 0x8140. Input 20 20 leaves the tree at its first byte and gets CID 0.
    cmap("IdUser", "/Identity-H usecmap\n1 begincidchar\n<814041> 9\nendcidchar\n");
    m = get("Loop");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(decode(m, "A").cid, 1u);
    EXPECT_GE(errors.count("nested too deeply"), 1);
    m->decRefCnt();
    m = get("IdUser");
    EXPECT_TRUE(m->isIdentity());
    EXPECT_EQ(decode(m, "\x81\x40").cid, 0x8140u) << "ends inside the tree: identity rule";
    EXPECT_EQ(decode(m, "\x20\x20").cid, 0u) << "no sub-array: CID 0, one byte";
    EXPECT_EQ(decode(m, "\x20\x20").used, 1);
    m->decRefCnt();
}

TEST_F(CMapTest, EmbeddedStreamWithUseCMap) {
    std::string body = "begincmap /CMapName /Emb def 1 begincidchar <814041> 9 endcidchar";
    Object dict;
    dict.initDict(static_cast<XRef*>(nullptr));
    Object use;
    use.initName("Identity-H");
    // The used map is named in the stream's dictionary here, not by a usecmap operator in the
    // text. The results below match those of IdUser in the previous test.
    dict.getDict()->add(copyString("UseCMap"), &use);
    // The stream is given a pointer into body, which therefore stays alive until after obj.free().
    MemStream* str = new MemStream(&body[0], 0, static_cast<unsigned int>(body.size()), &dict);
    Object obj;
    obj.initStream(str);
    GString coll("Test");
    CMap_pdf* m = CMap_pdf::parse(nullptr, &coll, &obj);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getCMapName()->getCString(), "Emb");
    EXPECT_EQ(decode(m, "\x81\x40\x41").cid, 9u);
    EXPECT_EQ(decode(m, "\x81\x40").cid, 0x8140u);
    EXPECT_EQ(decode(m, "\x41\x42").cid, 0u);
    m->decRefCnt();
    obj.free();

    Errors errors;
    Object bad;
    // An Encoding has to be a name or a stream; another type gives null and one message.
    bad.initInt(3);
    EXPECT_EQ(CMap_pdf::parse(nullptr, &coll, &bad), nullptr);
    EXPECT_EQ(errors.count("Invalid Encoding in Type 0 font"), 1);
}

TEST_F(CMapTest, CacheKeepsFourMostRecentlyUsed) {
    const char* names[] = {"C0", "C1", "C2", "C3", "C4"};
    for (const char* n : names) {
        cmap(n, "1 begincidchar\n<41> 1\nendcidchar\n");
    }
    // Rewriting a file shows whether a request parses it again.
    auto version = [&](const char* n) {
        // Gives 1 or 2 depending on which text of the file was parsed. The reference is dropped at
        // once, so after the call only the cache keeps the map alive.
        CMap_pdf* m = get(n);
        CID cid = decode(m, "A").cid;
        m->decRefCnt();
        return cid;
    };
    // This reference is kept throughout the steps below, so that C0 can still be decoded after the
    // cache has let go of it.
    CMap_pdf* held = get("C0");
    for (const char* n : {"C1", "C2", "C3"}) {
        version(n);
    }
    cmap("C0", "1 begincidchar\n<41> 2\nendcidchar\n");
    // The hit also moves C0 to the front. From newest to oldest the cache now holds C0, C3, C2,
    // C1.
    EXPECT_EQ(version("C0"), 1u) << "cached";
    version("C4"); // evicts C1, the least recently used
    cmap("C1", "1 begincidchar\n<41> 2\nendcidchar\n");
    EXPECT_EQ(version("C1"), 2u) << "parsed again after eviction";
    // From newest to oldest the cache holds C1, C4, C0, C3 at this point. C2 pushes out C3, C3
    // then pushes out C0, and C4 is still there.
    version("C2");
    version("C3");
    version("C4"); // C0 is now the least recently used: evicted, but still held here
    EXPECT_EQ(decode(held, "A").cid, 1u);
    held->decRefCnt();

    // Cached under the name from the file: a request by the other name parses every time.
    dir.write("CMap/Alias", cmapText("Real", "1 begincidchar\n<41> 1\nendcidchar\n"));
    EXPECT_EQ(version("Alias"), 1u);
    dir.write("CMap/Alias", cmapText("Real", "1 begincidchar\n<41> 2\nendcidchar\n"));
    EXPECT_EQ(version("Alias"), 2u);
}

TEST_F(CMapTest, PredefinedJapaneseCMaps) {
    CMap_pdf* h = get("90ms-RKSJ-H", "Adobe-Japan1");
    if (!h) {
        GTEST_SKIP() << "Adobe-Japan1 CMaps not found under " << JX_DATA_DIR;
    }
    struct {
        std::string in;
        CID cid;
        int used;
    } cases[] = {{"A", 264, 1}, {"\x81\x40", 633, 2}, {"\x82\x9f", 842, 2}, {"\x82\xa0", 843, 2}};
    for (const auto& c : cases) {
        Decoded d = decode(h, c.in);
        EXPECT_EQ(d.cid, c.cid);
        EXPECT_EQ(d.used, c.used);
    }
    EXPECT_EQ(h->getWMode(), 0);
    CMap_pdf* v = get("90ms-RKSJ-V", "Adobe-Japan1");
    ASSERT_NE(v, nullptr);
    // The vertical map keeps its own writing mode 1, although the horizontal map it uses has mode
    // 0.
    EXPECT_EQ(v->getWMode(), 1);
    EXPECT_EQ(decode(v, "\x82\x9f").cid, 7918u) << "its own vertical form";
    EXPECT_EQ(decode(v, "\x82\xa0").cid, 843u) << "through usecmap 90ms-RKSJ-H";
    h->decRefCnt();
    v->decRefCnt();
}

TEST_F(CMapTest, ManyThreadsShareTheCache) {
    const int nNames = 6; // more than the cache holds, so entries are evicted under load
    for (int i = 0; i < nNames; ++i) {
        // The first CIDs lie 100 apart and each range covers only 63 codes, so a mix-up of two
        // maps shows in the CID. In T2 the code 8141 gives 300 + 1 = 301.
        cmap("T" + std::to_string(i),
             "1 begincidrange\n<8140> <817e> " + std::to_string(100 * (i + 1)) + "\nendcidrange\n");
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 40; ++k) {
                // Neighbouring threads start one name apart, so different maps are requested at
                // the same time, while threads six apart, such as 0 and 6, compete for the same
                // one.
                int i = (t + k) % nNames;
                std::string name = "T" + std::to_string(i);
                CMap_pdf* m = get(name.c_str());
                if (!m || decode(m, "\x81\x41").cid != static_cast<CID>(100 * (i + 1) + 1)) {
                    // Failures are only counted here, and the total is checked once after all
                    // threads have been joined.
                    ++wrong;
                }
                if (m) {
                    m->decRefCnt();
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

TEST_F(CMapTest, HostileStreamCannotGrowTheTreeWithoutBound) {
    // 40,000 four-byte codes with distinct three-byte prefixes.
    std::string body = "begincmap 40000 begincidchar\n";
    char line[32];
    for (int i = 0; i < 40000; ++i) {
        // i fills the first three bytes and the last one stays 00: 1 gives <00000100> and 39999
        // gives <009c3f00>. No two codes share their first three bytes, so each needs a last-level
        // array of its own, which makes the tree grow as fast as possible per entry.
        snprintf(line, sizeof line, "<%06x00> 1\n", i);
        body += line;
    }
    body += "endcidchar\n";
    Object dict;
    dict.initDict(static_cast<XRef*>(nullptr));
    MemStream* str = new MemStream(&body[0], 0, static_cast<unsigned int>(body.size()), &dict);
    Object obj;
    obj.initStream(str);
    Errors errors;
    GString coll("Test");
    CMap_pdf* m = CMap_pdf::parse(nullptr, &coll, &obj);
    ASSERT_NE(m, nullptr);
    // The limit is reported once and not for every code after it, and the parser still returns a
    // map.
    EXPECT_EQ(errors.count("Too many codes in CMap_pdf"), 1);
    EXPECT_EQ(decode(m, std::string("\x00\x00\x00\x00", 4)).cid, 1u) << "early codes kept";
    m->decRefCnt();
    obj.free();
}

} // namespace
