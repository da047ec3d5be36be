// Every font of every page of the shared corpus loads and decodes without a crash, and a few
// known texts come out right.
#include "fonts/GfxFont.h"
#include "pdf/Catalog.h"
#include "pdf/Page.h"
#include "support/FontDocFixture.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string corpus = JX_CORPUS_DIR;
const std::string japan1 = std::string(JX_DATA_DIR) + "/cmap-resources/Adobe-Japan1-7/CMap";

// Reads the tab-separated manifest into a map from file name (first column) to password (fifth
// column). Shorter rows add nothing, including one that ends in the tab after its fourth column,
// since getline yields no empty last field. A manifest that can't be opened gives an empty map.
std::map<std::string, std::string> passwords() {
    std::map<std::string, std::string> out;
    std::ifstream in(corpus + "/MANIFEST.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) {
            cols.push_back(col);
        }
        if (cols.size() > 4) {
            out[cols[0]] = cols[4];
        }
    }
    return out;
}

// An empty password goes in as null, and a real one serves for both password arguments. The
// document takes the file name over, while the password stays the caller's and is freed here once
// the constructor has run.
std::unique_ptr<PDFDoc> open(const std::string& file, const std::string& password) {
    GString* pw = password.empty() ? nullptr : new GString(password.c_str());
    auto doc = std::make_unique<PDFDoc>(new GString((corpus + "/" + file).c_str()), pw, pw);
    delete pw;
    return doc;
}

// Calls `visit` with every font dictionary of the page and of its form XObjects (one level).
template <typename F> void forEachFontDict(XRef* xref, Dict* resources, F visit, int depth = 0) {
    // The page's resources are depth 0 and those of its forms depth 1, so a form inside a form
    // arrives with depth 2 and stops here. The limit also ends the recursion when a form's
    // resources lead back to itself.
    if (!resources || depth > 1) {
        return;
    }
    Object fonts, fontsRef;
    // The entry is read twice: unresolved, to learn whether it is an indirect reference, and
    // resolved, to get the dictionary. For a direct dictionary GfxFontDict gets null, and Ref{-1,
    // 0} is just a filler.
    resources->lookupNF("Font", &fontsRef);
    if (resources->lookup("Font", &fonts)->isDict()) {
        Ref r = fontsRef.isRef() ? fontsRef.getRef() : Ref{-1, 0};
        GfxFontDict dict(xref, fontsRef.isRef() ? &r : nullptr, fonts.getDict());
        visit(dict);
    }
    fonts.free();
    fontsRef.free();
    Object xobjs;
    if (resources->lookup("XObject", &xobjs)->isDict()) {
        for (int i = 0; i < xobjs.getDict()->getLength(); ++i) {
            Object xo, res;
            if (xobjs.getDict()->getVal(i, &xo)->isStream() &&
                xo.getStream()->getDict()->lookup("Resources", &res)->isDict()) {
                forEachFontDict(xref, res.getDict(), visit, depth + 1);
            }
            res.free();
            xo.free();
        }
    }
    xobjs.free();
}

// Walks the string by the number of bytes each call consumes and gathers the Unicode values it
// reports. The string is taken by value, so getNextChar gets a pointer into a private, writable
// copy.
std::vector<Unicode> decodeAll(GfxFont* font, std::string bytes) {
    std::vector<Unicode> out;
    int pos = 0, len = (int)bytes.size();
    while (pos < len) {
        CharCode code;
        Unicode u[8];
        int n = 0;
        double dx, dy, ox = 0, oy = 0;
        int used = font->getNextChar(&bytes[pos], len - pos, &code, u, 8, &n, &dx, &dy, &ox, &oy);
        out.insert(out.end(), u, u + (n > 0 ? n : 0));
        // Step at least one byte, or a call that consumes nothing would loop forever.
        pos += used > 0 ? used : 1;
    }
    return out;
}

// SetUp builds a CID-to-Unicode file and a configuration that names it; TearDown drops the
// configuration first and then deletes the file. With no corpus SetUp skips before either exists,
// and TearDown, which googletest still runs, finds a null pointer and an empty path.
class CorpusFontsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!opendir_ok(corpus)) {
            GTEST_SKIP() << "no corpus";
        }
        cidFile = fontdoc::makeCidToUnicodeFile(japan1 + "/UniJIS-UTF32-H");
        config = std::make_unique<fontdoc::ConfigScope>(
            cidFile.empty()
                ? ""
                : "cMapDir Adobe-Japan1 " + fontdoc::cfgPath(japan1) +
                      "\ncidToUnicode Adobe-Japan1 " + fontdoc::cfgPath(cidFile) + "\n");
    }
    void TearDown() override {
        config.reset();
        if (!cidFile.empty()) {
            unlink(cidFile.c_str());
        }
    }
    static bool opendir_ok(const std::string& path) {
        DIR* d = opendir(path.c_str());
        if (d) {
            closedir(d);
        }
        return d != nullptr;
    }
    // The fonts of page `page` of `file` by resource name.
    std::vector<Unicode> pageText(const std::string& file, int page, const char* tag,
                                  const std::string& bytes) {
        std::vector<Unicode> out;
        auto doc = open(file, "");
        if (!doc->isOk() || page > doc->getNumPages()) {
            return out;
        }
        Page* p = doc->getCatalog()->getPage(page);
        forEachFontDict(doc->getXRef(), p ? p->getResourceDict() : nullptr, [&](GfxFontDict& dict) {
            // lookup gets a writable copy of the tag. The page's own fonts are visited before
            // those of its forms, so a form font with the same tag replaces the result.
            std::string t = tag;
            if (GfxFont* f = dict.lookup(&t[0])) {
                out = decodeAll(f, bytes);
            }
        });
        return out;
    }
    std::string cidFile;
    std::unique_ptr<fontdoc::ConfigScope> config;
};

TEST_F(CorpusFontsTest, EveryFontLoads) {
    std::map<std::string, std::string> pw = passwords();
    DIR* d = opendir(corpus.c_str());
    int files = 0, fontsSeen = 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 4) != ".pdf") {
            continue;
        }
        // operator[] gives an empty password for a file the manifest doesn't list, which open()
        // turns into null.
        auto doc = open(name, pw[name]);
        if (!doc->isOk()) {
            continue;
        }
        ++files;
        for (int i = 1; i <= doc->getNumPages(); ++i) {
            Page* page = doc->getCatalog()->getPage(i);
            if (!page) {
                continue;
            }
            forEachFontDict(doc->getXRef(), page->getResourceDict(), [&](GfxFontDict& dict) {
                for (int k = 0; k < dict.getNumFonts(); ++k) {
                    GfxFont* f = dict.getFont(k);
                    if (!f) {
                        continue;
                    }
                    ++fontsSeen;
                    // All 256 byte values in order: a one-byte font sees each code once, while a
                    // two-byte font reads the pairs 00 01, 02 03 and so on. The decoded text is
                    // dropped, as the point is to get through it.
                    std::string all;
                    for (int c = 0; c < 256; ++c) {
                        all += (char)c;
                    }
                    decodeAll(f, all);
                    f->getFontLanguage();
                    double w = f->getBlankSpaceWidth();
                    EXPECT_GT(w, 0) << name << " " << f->getTag()->getCString();
                    EXPECT_LE(w, 1.0) << name;
                }
            });
        }
    }
    closedir(d);
    // Documents that don't open are skipped above, so these floors keep the test from passing on
    // an almost empty run.
    EXPECT_GT(files, 10);
    EXPECT_GT(fontsSeen, 20);
}

TEST_F(CorpusFontsTest, KnownTexts) {
    if (cidFile.empty()) {
        GTEST_SKIP() << "Adobe-Japan1 CMaps not found";
    }
    // Shift-JIS through 90ms-RKSJ-H: "あいうえお".
    EXPECT_EQ(pageText("noembed-sjis.pdf", 1, "Font1", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8"),
              (std::vector<Unicode>{0x3042, 0x3044, 0x3046, 0x3048, 0x304A}));
    // Identity-V, no ToUnicode: CIDs through the collection's map.
    EXPECT_EQ(pageText("vertical.pdf", 1, "F1", std::string("\x03\x4b\x03\x4d\x03\x4f", 6)),
              (std::vector<Unicode>{0x3042, 0x3044, 0x3046}));
    // A subset standard font and an embedded LaTeX Type 1 font decode plain Latin text.
    std::vector<Unicode> abc = {'A', 'b', 'c'};
    EXPECT_EQ(pageText("zen_of_python_corrupted.pdf", 1, "R8", "Abc"), abc);
    EXPECT_EQ(pageText("multicolumn.pdf", 1, "F19", "Abc"), abc);
}

} // namespace
