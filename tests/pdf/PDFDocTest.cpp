/*
 * Opens small generated PDFs and one corpus file through PDFDoc and checks what it reports:
 * success or an error code, version, title, page count and the messages raised on the way. Most
 * tests walk a table of cases in which buildPdf turns a list of objects and a trailer fragment
 * into file bytes and openPdf reads them from memory. Where messages matter, the ErrorCapture is
 * constructed before the document, because they are raised during the open. Tests that need a path
 * write a temporary file and unlink it when done.
 */
#include "pdf/PDFDoc.h"

#include "pdf/Catalog.h"
#include "pdf/GString.h"
#include "pdf/XRef.h"
#include "support/PdfFileBuilder.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A count of zero does not prove that no rebuild took place: the case below whose trailer lacks
// Root recovers its catalog without this message.
const char* const kDamaged = "PDF file is damaged - attempting to reconstruct xref table...";
const char* const kNotPdf = "May not be a PDF file (continuing anyway)";

// Tests copy this list and extend it, so added objects start at number 4. The catalog has to stay
// first, because the title test rewrites it as objs[0].
const std::vector<PdfObj> kOnePage = {
    {1, "<< /Type /Catalog /Pages 2 0 R >>"},
    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
};

// The comparison yields 0 or 1, so a message that holds the text twice still counts once. Callers
// need to know only a fixed part of the wording.
int countContaining(const ErrorCapture& errors, const std::string& text) {
    int n = 0;
    for (const CapturedError& e : errors.errors) {
        n += e.message.find(text) != std::string::npos;
    }
    return n;
}

// Joins the name to the corpus directory set at compile time and does not look at the disk, so
// callers must handle a file that is absent.
std::string corpusFile(const char* name) {
    return std::string(JX_CORPUS_DIR) + "/" + name;
}

} // namespace

// The files differ only in what stands before the first object, and each must open with one page
// and no damage message: an odd or absent header alone is no reason to rebuild.
TEST(PDFDocTest, HeaderIsFoundAndVersionRead) {
    struct {
        const char* name;
        std::string junk;
        std::string header;
        double version;
        // A version that is too new or unreadable gives one version warning. An absent header
        // gives none of these but the not-a-PDF message instead.
        int versionWarnings;
        int notPdfWarnings;
    } cases[] = {
        {"plain", "", "%PDF-1.4\n", 1.4, 0, 0},
        // Offsets count from the "%" of the header, not from the start of the file.
        {"300 bytes of junk first", std::string(300, 'j'), "%PDF-1.4\n", 1.4, 0, 0},
        {"newer version", "", "%PDF-2.0\n", 2.0, 1, 0},
        {"version not a number", "", "%PDF-x\n", 0, 1, 0},
        {"no header at all", "", "", 0, 0, 1},
    };
    for (auto& c : cases) {
        ErrorCapture errors;
        // The junk is put before a finished file, so buildPdf's offsets know nothing of it: with
        // 300 bytes in front, an object recorded at offset 9 lies at byte 309.
        auto opened = openPdf(c.junk + buildPdf(kOnePage, "/Root 1 0 R", c.header));
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << c.name;
        EXPECT_EQ(doc->getErrorCode(), docErrNone) << c.name;
        EXPECT_DOUBLE_EQ(doc->getPDFVersion(), c.version) << c.name;
        EXPECT_EQ(countContaining(errors, "PDF version"), c.versionWarnings) << c.name;
        EXPECT_EQ(errors.count(kNotPdf), c.notPdfWarnings) << c.name;
        EXPECT_EQ(errors.count(kDamaged), 0) << c.name;
        EXPECT_EQ(doc->getNumPages(), 1) << c.name;
    }
}

TEST(PDFDocTest, DamagedFilesRebuildOrFail) {
    std::string broken = buildPdf(kOnePage, "/Root 1 0 R");
    // Four letters replace four, so the file keeps its length and its other offsets; only the
    // table's keyword is lost. The search also matches the end of "startxref", but find returns
    // the first hit, which is the table.
    broken.replace(broken.find("xref\n"), 4, "xxxx");
    std::string hopeless = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    std::string noRoot = buildPdf(kOnePage, "");
    std::string badCatalog = buildPdf({{1, "[1 2 3]"}}, "/Root 1 0 R");

    struct {
        const char* name;
        std::string pdf;
        bool ok;
        int code;
        int damageWarnings;
    } cases[] = {
        {"broken table rebuilds", broken, true, docErrNone, 1},
        {"trailer without Root rebuilds and takes the catalog object", noRoot, true, docErrNone, 0},
        // The catalog object is found, but its page tree is missing.
        {"no startxref and no trailer", hopeless, false, docErrBadCatalog, 1},
        {"catalog of the wrong type", badCatalog, false, docErrBadCatalog, 1},
    };
    for (auto& c : cases) {
        ErrorCapture errors;
        auto opened = openPdf(c.pdf);
        PDFDoc* doc = opened->doc.get();
        EXPECT_EQ(doc->isOk(), c.ok) << c.name;
        EXPECT_EQ(doc->getErrorCode(), c.code) << c.name;
        EXPECT_EQ(errors.count(kDamaged), c.damageWarnings) << c.name;
        if (!c.ok) {
            // After a failed open the getters can still be called and must give empty answers,
            // with copying refused.
            EXPECT_EQ(doc->getXRef(), nullptr) << c.name;
            EXPECT_EQ(doc->getCatalog(), nullptr) << c.name;
            EXPECT_EQ(doc->getNumPages(), 0) << c.name;
            EXPECT_FALSE(doc->okToCopy()) << c.name;
        }
    }
}

TEST(PDFDocTest, FileIsOpenedOnlyUnderItsOwnName) {
    char dir[] = "/tmp/jxdocdirXXXXXX";
    // mkdtemp writes the chosen name over the six X characters, which is why dir is an array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string lower = std::string(dir) + "/file.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // PDFDoc opens the path.
    std::ofstream(lower, std::ios::binary) << buildPdf(kOnePage, "/Root 1 0 R");

    PDFDoc good(new GString(lower.c_str()));
    EXPECT_TRUE(good.isOk());
    EXPECT_NE(good.getFileName(), nullptr);

    // Another spelling is another file: no retry in lower or upper case.
    std::string upper = std::string(dir) + "/FILE.PDF";
    PDFDoc other(new GString(upper.c_str()));
    EXPECT_FALSE(other.isOk());
    EXPECT_EQ(other.getErrorCode(), docErrOpenFile);

    unlink(lower.c_str());
    // rmdir removes only an empty directory, so the file has to be unlinked first.
    rmdir(dir);
}

TEST(PDFDocTest, PasswordsOfEncryptedFiles) {
    std::string path = corpusFile("rc4-40.pdf");
    if (access(path.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "corpus file missing";
    }
    struct {
        const char* name;
        const char* owner;
        const char* user;
        bool ok;
        // Checked in one direction only: true demands the rights to copy and change, while false
        // asserts nothing about them. The owner password must bring those rights even when it is
        // passed as the user password.
        bool ownerRights;
    } cases[] = {
        {"user password as user", nullptr, "baz", true, false},
        {"owner password as user", nullptr, "foo", true, true},
        {"owner password as owner", "foo", nullptr, true, true},
        {"user password as owner", "baz", nullptr, true, false},
        {"wrong password", nullptr, "wrong", false, false},
        {"no password", nullptr, nullptr, false, false},
    };
    for (auto& c : cases) {
        GString* owner = c.owner ? new GString(c.owner) : nullptr;
        GString* user = c.user ? new GString(c.user) : nullptr;
        PDFDoc doc(new GString(path.c_str()), owner, user);
        // Unlike the file name, the password strings stay with the caller. They are gone before
        // the checks below, so the document may use them only during construction. Deleting a null
        // pointer does nothing.
        delete owner;
        delete user;
        EXPECT_EQ(doc.isOk(), c.ok) << c.name;
        // This must hold even when the password was refused, so it stands outside the branch;
        // isEncrypted is asked only of a document that opened.
        EXPECT_TRUE(doc.isEncrypted_wend()) << c.name;
        if (c.ok) {
            EXPECT_TRUE(doc.isEncrypted()) << c.name;
            EXPECT_EQ(doc.getNumPages(), 1) << c.name;
            if (c.ownerRights) {
                EXPECT_TRUE(doc.okToCopy()) << c.name;
                EXPECT_TRUE(doc.okToChange()) << c.name;
            }
        } else {
            EXPECT_EQ(doc.getErrorCode(), docErrEncrypted) << c.name;
            EXPECT_EQ(doc.getXRef(), nullptr) << c.name;
            EXPECT_EQ(doc.getCatalog(), nullptr) << c.name;
        }
    }
}

TEST(PDFDocTest, UnknownSecurityHandlerFails) {
    std::vector<PdfObj> objs = kOnePage;
    objs.push_back({4, "<< /Filter /NoSuchHandler /V 1 /R 2 >>"});
    ErrorCapture errors;
    auto opened = openPdf(buildPdf(objs, "/Root 1 0 R /Encrypt 4 0 R"));
    PDFDoc* doc = opened->doc.get();
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(doc->getErrorCode(), docErrEncrypted);
    // The error code is the same as for a wrong password, but this flag is true there and false
    // here, so it tells the two failures apart.
    EXPECT_FALSE(doc->isEncrypted_wend());
    // A password problem is no damage: no rebuild is tried.
    EXPECT_EQ(errors.count(kDamaged), 0);
}

TEST(PDFDocTest, TitleFromInfoOrMetadata) {
    // The title holds an entity, a character reference and a line break with indentation. The
    // expected text has both decoded and the break with its two spaces reduced to one space.
    const std::string xmp =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF><rdf:Description>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Fish &amp; Chips\n  &#x263A;</rdf:li>"
        "</rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
    struct {
        const char* name;
        std::string info;     // the Info dictionary's entries, none when empty
        bool withMetadata;    // the catalog carries the XMP packet above
        // Octal 351 is 0xE9, which becomes the bytes C3 A9. The pair D83D DE00 gives 0x10000 +
        // 0x3D * 0x400 + 0x200 = 0x1F600, which becomes F0 9F 98 80.
        std::string expected; // UTF-8
    } cases[] = {
        {"PDFDocEncoding", "/Title (Caf\\351 \\(1\\))", false, "Caf\xC3\xA9 (1)"},
        // A surrogate pair is one character; a line break in a title becomes a space.
        {"UTF-16 with a pair", "/Title <FEFF0041D83DDE00000A0042>", false, "A\xF0\x9F\x98\x80 B"},
        {"Info wins over XMP", "/Title (Info)", true, "Info"},
        {"empty Info title falls back to XMP", "/Title ()", true, "Fish & Chips \xE2\x98\xBA"},
        {"XMP alone", "", true, "Fish & Chips \xE2\x98\xBA"},
        {"no title at all", "/Author (Someone)", false, ""},
    };
    for (auto& c : cases) {
        std::vector<PdfObj> objs = kOnePage;
        objs[0].body = c.withMetadata ? "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"
                                      : "<< /Type /Catalog /Pages 2 0 R >>";
        // The packet is in every file, linked or not. The last case therefore also shows that
        // metadata the catalog does not name is ignored.
        objs.push_back({4, pdfStream("/Type /Metadata /Subtype /XML", xmp)});
        std::string trailer = "/Root 1 0 R";
        if (!c.info.empty()) {
            objs.push_back({5, "<< " + c.info + " >>"});
            trailer += " /Info 5 0 R";
        }
        auto opened = openPdf(buildPdf(objs, trailer));
        ASSERT_TRUE(opened->doc->isOk()) << c.name;
        EXPECT_EQ(opened->doc->readTitle(), c.expected) << c.name;
    }
}

// Damaged files that other readers repair open with their pages: the table and trailer cut
// off (the catalog is found by its type), and a page tree that is lost (the page objects are
// found by theirs).
TEST(PDFDocTest, PagesOfFilesWithoutTrailerOrTree) {
    // The widths 200 and 300 differ so that the checks at the end can tell the pages apart and
    // notice a swapped order.
    const std::vector<PdfObj> twoPages = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>"},
    };
    std::string whole = buildPdf(twoPages, "/Root 1 0 R");
    std::string noTrailer = whole.substr(0, whole.find("xref\n"));
    std::string tableNoTrailer = whole.substr(0, whole.find("trailer"));
    // Neither the catalog nor the Pages node leads to objects 3 and 4 any more, so they can be
    // found only by their type.
    std::vector<PdfObj> lost = twoPages;
    lost[0].body = "<< /Type /Catalog /Pages 9 0 R >>"; // no such object
    lost[1].body = "<< /Type /Pages /Count 2 >>";       // a stray node without kids
    std::vector<PdfObj> noPages = lost;
    // Keeps the catalog and the stray node and drops both pages. The node's Count of 2 must not be
    // taken as proof of pages, so the open fails.
    noPages.resize(2);
    // A linearized file's first part: its trailer comes before the objects.
    std::string trailerFirst = "%PDF-1.4\ntrailer << /Root 1 0 R >>\nstartxref\n0\n%%EOF\n" +
                               noTrailer.substr(noTrailer.find("1 0 obj"));
    struct {
        const char* name;
        // The truncated case borrows the length of noTrailer, but its own Pages node is 20
        // characters shorter without Kids. The cut thus falls 20 bytes past its last object, not
        // right at it.
        std::string pdf;
        bool ok;
        int pages;
    } cases[] = {
        {"no table, no trailer", noTrailer, true, 2},
        {"table without trailer", tableNoTrailer, true, 2},
        {"catalog's tree lost", buildPdf(lost, "/Root 1 0 R"), true, 2},
        {"lost tree truncated", buildPdf(lost, "/Root 1 0 R").substr(0, noTrailer.size()), true, 2},
        {"trailer before the objects", trailerFirst, true, 2},
        {"no page anywhere", buildPdf(noPages, "/Root 1 0 R"), false, 0},
    };
    for (auto& c : cases) {
        // From memory and from a file: the file's reader keeps a position the scan relies on.
        std::string path = std::string(testing::TempDir()) + "pdfdoc-damaged.pdf";
        std::ofstream(path, std::ios::binary) << c.pdf;
        for (bool fromFile : {false, true}) {
            SCOPED_TRACE(fromFile ? "file" : "memory");
            ErrorCapture errors;
            // Exactly one of opened and fileDoc is set in each round. The plain pointer doc
            // borrows from that one, and both live until the round ends.
            auto opened = fromFile ? nullptr : openPdf(c.pdf);
            std::unique_ptr<PDFDoc> fileDoc(fromFile ? new PDFDoc(new GString(path.c_str()))
                                                     : nullptr);
            PDFDoc* doc = fromFile ? fileDoc.get() : opened->doc.get();
            ASSERT_EQ(doc->isOk(), c.ok) << c.name;
            // Moves on to the other source of the same case, since a document that failed to open
            // has no pages to measure.
            if (!c.ok) {
                continue;
            }
            ASSERT_EQ(doc->getNumPages(), c.pages) << c.name;
            // In file order, each with its own box.
            EXPECT_DOUBLE_EQ(doc->getPageMediaWidth(1), 200) << c.name;
            EXPECT_DOUBLE_EQ(doc->getPageMediaWidth(2), 300) << c.name;
        }
        unlink(path.c_str());
    }
}
