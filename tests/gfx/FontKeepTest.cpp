// Fonts a document keeps for its later pages: every resource dictionary must get a font that
// behaves as a freshly made one, whatever an earlier page did to it.
#include "../pdf/support/ErrorCapture.h"
#include "../pdf/support/PdfBuilder.h"
#include "fonts/BuiltinFont.h"
#include "fonts/GfxFont.h"
#include "fonts/GfxFontCache.h"
#include "fonts/GlobalParams.h"
#include "gfx/GfxState.h"
#include "pdf/Catalog.h"
#include "pdf/Dict.h"
#include "pdf/GString.h"
#include "pdf/PDFDoc.h"
#include "pdf/Page.h"
#include "pdf/Stream.h"
#include "pdf/XRef.h"
#include "support/RecordingScanner.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// What a font looked like when the interpreter announced it.
struct Seen {
    GfxFont* font;
    std::string resource, tag, name;
    bool hasReplace;
    int flags;
    double blankSpace;
    std::vector<double> widths;
    std::vector<std::string> charNames;
};

// Records each announced font, then changes it the way the page scanner and the layout do,
// so that a font handed out again without being restored would show it.
class MutatingScanner : public RecordingScanner {
public:
    std::vector<Seen> seen;

    int pdx_callBack_didScanFont(GfxState*, GfxFont* font, float) override {
        Seen s{font,
               font->resourceName,
               font->getTag() ? font->getTag()->getCString() : "",
               font->getName() ? font->getName()->getCString() : "",
               font->getNameReplace() != nullptr,
               font->getFlags(),
               font->getBlankSpaceWidth(),
               {},
               {}};
        auto* simple = static_cast<Gfx8BitFont*>(font);
        for (int c = 0; c < 256; ++c) {
            s.widths.push_back(simple->getWidth((unsigned char)c));
            const char* n = simple->getCharName(c);
            s.charNames.push_back(n ? n : "");
        }
        seen.push_back(s);
        font->setName(new GString("Changed"));
        font->setNameReplace(new GString("Replacement"));
        font->setFontBold(1);
        font->setFontFixedWidth(1);
        font->getBlankSpaceWidth(0.01);
        return 0;
    }
};

const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 "
                    "/LastChar 67 /Widths [500 600 700] /Encoding << /Differences [65 /B /A] >> >>";

class FontKeepTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!globalParams) {
            initBuiltinFontTables();
            globalParams = new GlobalParams(nullptr);
        }
    }

    void open(PdfBuilder& b) {
        bytes = b.finish();
        Object dict;
        dict.initNull();
        doc.reset(new PDFDoc(new MemStream(&bytes[0], 0, (unsigned int)bytes.size(), &dict)));
        ASSERT_TRUE(doc->isOk());
    }

    void display(int pageNum) {
        Page* page = doc->getCatalog()->getPage(pageNum);
        ASSERT_NE(page, nullptr);
        page->scanner = &scanner;
        page->display(72, 72, 0, 0, 1, 0, &RecordingScanner::abortCheck, &scanner, 0);
        page->scanner = nullptr;
    }

    ErrorCapture errors;
    MutatingScanner scanner;
    std::string bytes;
    std::unique_ptr<PDFDoc> doc;
};

TEST_F(FontKeepTest, EveryPageGetsTheFontAsFreshlyMade) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R 6 0 R 8 0 R] /Count 3 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                   "<< /F1 4 0 R >> >> /Contents 5 0 R >>");
    b.addObject(4, kFont);
    b.addStream(5, "", "BT /F1 10 Tf (AB) Tj /F1 12 Tf (C) Tj ET");
    // The same font object under another name, and again inside a form drawn while the page's
    // font is in use: the form must get a font of its own.
    b.addObject(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                   "<< /F9 4 0 R >> /XObject << /X 10 0 R >> >> /Contents 7 0 R >>");
    b.addStream(7, "", "BT /F9 10 Tf (A) Tj ET /X Do /X Do");
    b.addObject(8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
                   "<< /F1 4 0 R >> >> /Contents 9 0 R >>");
    b.addStream(9, "", "BT /F1 10 Tf (B) Tj ET");
    b.addStream(10,
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /G "
                "4 0 R >> >>",
                "BT /G 8 Tf (A) Tj ET");
    open(b);
    for (int p = 1; p <= 3; ++p) {
        display(p);
    }

    // A font made now, the way the first page found it.
    Object fontObj;
    doc->getXRef()->fetch(4, 0, &fontObj);
    ASSERT_TRUE(fontObj.isDict());
    char tag[] = "F1";
    std::unique_ptr<GfxFont> fresh(
        GfxFont::makeFont(doc->getXRef(), tag, Ref{4, 0}, fontObj.getDict()));
    fontObj.free();
    auto* freshSimple = static_cast<Gfx8BitFont*>(fresh.get());

    // Page 1: F1 twice; page 2: F9, then G in the form twice; page 3: F1.
    const std::vector<std::string> resources = {"F1", "F1", "F9", "G", "G", "F1"};
    ASSERT_EQ(scanner.seen.size(), resources.size());
    for (size_t i = 0; i < scanner.seen.size(); ++i) {
        const Seen& s = scanner.seen[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(s.resource, resources[i]);
        EXPECT_EQ(s.tag, resources[i]);
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(s.widths[c], freshSimple->getWidth((unsigned char)c)) << c;
            const char* n = freshSimple->getCharName(c);
            EXPECT_EQ(s.charNames[c], n ? n : "") << c;
        }
        // The second Tf of a page meets the font as the scanner left it: that is unchanged.
        if (i == 1) {
            EXPECT_EQ(s.name, "Changed");
            continue;
        }
        EXPECT_EQ(s.name, "Helvetica");
        EXPECT_FALSE(s.hasReplace);
        EXPECT_EQ(s.flags, fresh->getFlags());
        EXPECT_EQ(s.blankSpace, fresh->getBlankSpaceWidth());
    }
    EXPECT_EQ(scanner.seen[0].font, scanner.seen[2].font) << "kept for the next page";
    EXPECT_EQ(scanner.seen[0].font, scanner.seen[5].font);
    EXPECT_NE(scanner.seen[2].font, scanner.seen[3].font) << "the form's own font";
}

TEST_F(FontKeepTest, ScanNamesComeBackOnlyForAFreshFont) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.addObject(3, kFont);
    open(b);
    Object fontObj;
    doc->getXRef()->fetch(3, 0, &fontObj);
    GfxFontCache* cache = GfxFontCache::of(doc.get());
    ASSERT_EQ(cache, GfxFontCache::of(doc.get()));
    char tag[] = "F1";
    bool kept = false;
    GfxFont* font = cache->take(doc->getXRef(), tag, Ref{3, 0}, fontObj.getDict(), &kept);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(font->isFresh());
    EXPECT_FALSE(font->applyScanNames()) << "nothing stored yet";
    // Readers skip comparing names while a font's stamp stays: every way the names change
    // renews it, and no two fonts share one.
    std::unique_ptr<GfxFont> other(
        GfxFont::makeFont(doc->getXRef(), tag, Ref{3, 0}, fontObj.getDict()));
    EXPECT_NE(font->getNamesStamp(), other->getNamesStamp());
    unsigned long long stamp = font->getNamesStamp();
    auto renewed = [&](const char* how) {
        EXPECT_NE(font->getNamesStamp(), stamp) << how;
        stamp = font->getNamesStamp();
    };
    font->setName(new GString("Derived"));
    renewed("setName");
    font->setFontItalic(1);
    EXPECT_EQ(font->getNamesStamp(), stamp) << "flags are no names";
    EXPECT_FALSE(font->isFresh());
    font->keepScanNames();
    int derivedFlags = font->getFlags();
    cache->giveBack(font);

    bool keptAgain = false;
    GfxFont* again = cache->take(doc->getXRef(), tag, Ref{3, 0}, fontObj.getDict(), &keptAgain);
    ASSERT_TRUE(keptAgain);
    ASSERT_EQ(again, font);
    renewed("handed out again");
    EXPECT_TRUE(again->isFresh());
    EXPECT_STREQ(again->getName()->getCString(), "Helvetica");
    ASSERT_TRUE(again->applyScanNames());
    renewed("applyScanNames");
    EXPECT_STREQ(again->getName()->getCString(), "Derived");
    EXPECT_EQ(again->getNameReplace(), nullptr);
    EXPECT_EQ(again->getFlags(), derivedFlags);
    EXPECT_FALSE(again->isFresh());
    again->setNameReplace(new GString("Arial"));
    renewed("setNameReplace");
    cache->giveBack(again);
    fontObj.free();
}

TEST_F(FontKeepTest, CacheStaysBoundedAndKeepsWhatIsLent) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const int n = GfxFontCache::maxFonts + 10;
    for (int i = 0; i < n; ++i) {
        b.addObject(3 + i, kFont);
    }
    // Not a font dictionary that gives a usable font.
    b.addObject(3 + n, "<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype "
                       "/CIDFontType2 >>] >>");
    open(b);
    GfxFontCache* cache = GfxFontCache::of(doc.get());
    char tag[] = "F";
    Object first;
    doc->getXRef()->fetch(3, 0, &first);
    bool firstKept = false;
    GfxFont* held = cache->take(doc->getXRef(), tag, Ref{3, 0}, first.getDict(), &firstKept);
    ASSERT_TRUE(firstKept);
    for (int i = 1; i < n; ++i) {
        Object obj;
        doc->getXRef()->fetch(3 + i, 0, &obj);
        bool kept = false;
        GfxFont* f = cache->take(doc->getXRef(), tag, Ref{3 + i, 0}, obj.getDict(), &kept);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(kept);
        cache->giveBack(f);
        obj.free();
        EXPECT_LE(cache->size(), GfxFontCache::maxFonts);
    }
    EXPECT_TRUE(cache->isLent(held)) << "a font in use is never dropped";
    // Asked again while lent: a font of the caller's own.
    bool kept = true;
    std::unique_ptr<GfxFont> own(
        cache->take(doc->getXRef(), tag, Ref{3, 0}, first.getDict(), &kept));
    EXPECT_FALSE(kept);
    EXPECT_NE(own.get(), held);
    cache->giveBack(held);
    first.free();

    Object bad;
    doc->getXRef()->fetch(3 + n, 0, &bad);
    kept = true;
    std::unique_ptr<GfxFont> broken(
        cache->take(doc->getXRef(), tag, Ref{3 + n, 0}, bad.getDict(), &kept));
    EXPECT_FALSE(kept);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->isOk());
    bad.free();
}

// A font made again (asked for while lent, or after the cache let it go) names the damage of
// its program as the first making found it, and once pushed out and made again it has the
// names the scanner derived from the first making.
TEST_F(FontKeepTest, FontMadeAgainKeepsWhatItsFirstMakingFound) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // An sfnt head whose one table reaches past the program's end.
    std::string sfnt("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
    sfnt += std::string("glyf\x00\x00\x00\x00\x00\x00\x00\x1c\x00\x00\x10\x00", 16);
    b.addStream(3, "", sfnt);
    b.addObject(4, "<< /Type /FontDescriptor /FontName /Cut /Flags 32 /FontBBox [0 0 500 700] "
                   "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 "
                   "/FontFile2 3 0 R >>");
    b.addObject(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Cut /FirstChar 65 /LastChar "
                   "65 /Widths [500] /FontDescriptor 4 0 R >>");
    // Enough other fonts to push it out.
    for (int i = 0; i < GfxFontCache::maxFonts + 1; ++i)
        b.addObject(6 + i, kFont);
    open(b);
    GfxFontCache* cache = GfxFontCache::of(doc.get());
    char tag[] = "F";
    Object dict;
    doc->getXRef()->fetch(5, 0, &dict);
    auto damageOf = [&](GfxFont* f) {
        return std::string(f->getDamage() ? f->getDamage() : "") + "/" +
               (f->getDamageHow() ? f->getDamageHow() : "");
    };
    bool kept = false;
    GfxFont* first = cache->take(doc->getXRef(), tag, Ref{5, 0}, dict.getDict(), &kept);
    ASSERT_TRUE(kept);
    const std::string damage = damageOf(first);
    EXPECT_EQ(damage, "program/is cut short");
    // Lent: a font of the caller's own.
    std::unique_ptr<GfxFont> own(cache->take(doc->getXRef(), tag, Ref{5, 0}, dict.getDict(), &kept));
    ASSERT_FALSE(kept);
    EXPECT_EQ(damageOf(own.get()), damage);
    first->setName(new GString("Derived"));
    first->setFontItalic(1);
    first->keepScanNames();
    const int derivedFlags = first->getFlags();
    cache->giveBack(first);
    for (int i = 0; i < GfxFontCache::maxFonts + 1; ++i) {
        Object other;
        doc->getXRef()->fetch(6 + i, 0, &other);
        GfxFont* f = cache->take(doc->getXRef(), tag, Ref{6 + i, 0}, other.getDict(), &kept);
        ASSERT_TRUE(kept);
        cache->giveBack(f);
        other.free();
    }
    GfxFont* again = cache->take(doc->getXRef(), tag, Ref{5, 0}, dict.getDict(), &kept);
    ASSERT_TRUE(kept);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(damageOf(again), damage);
    EXPECT_TRUE(again->isFresh());
    EXPECT_STREQ(again->getName()->getCString(), "Cut");
    ASSERT_TRUE(again->applyScanNames());
    EXPECT_STREQ(again->getName()->getCString(), "Derived");
    EXPECT_EQ(again->getFlags(), derivedFlags);
    cache->giveBack(again);
    dict.free();
}

} // namespace
