/*
 * Builds small PDF files from numbered objects, opens them and asks the catalog for page counts,
 * pages, destinations and attachments. Page trees come in sound and faulty shapes; a faulty place
 * yields a placeholder page and a captured report, not a failed document. A page obtained with
 * getPage stays held until doneWithPage, and several tests let pages go and fetch them again to
 * see that a second lookup agrees with the first. The last two tests cover a page table made by
 * one document and handed to another opened on the same file.
 */
#include "pdf/Catalog.h"

#include "pdf/GString.h"
#include "pdf/Link.h"
#include "pdf/Page.h"
#include "pdf/XRef.h"
#include "pdf/gmem.h"
#include "support/PdfFileBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Object 2 is thereby the root of the page tree wherever this catalog is used.
const char* const kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// A leaf carries no media box of its own unless extra gives one, so its size comes from its
// ancestors or from the default.
std::string leaf(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R " + extra + " >>";
}

// The 50 by 50 size is what tells the placeholder apart, as ordinary leaves here often have no
// resources either.
bool isEmptyPage(Page* p) {
    return p && p->getMediaWidth() == 50 && p->getMediaHeight() == 50 &&
           p->getResourceDict() == nullptr;
}

} // namespace

// For a root Count of 3 over two leaves, pages 1 and 2 are real and page 3 is the placeholder.
// Where a node lists itself first among the kids, page 1 is the placeholder and the real leaf
// becomes page 2.
TEST(CatalogTest, PageTreeShapes) {
    struct {
        const char* name;
        std::vector<PdfObj> objs;
        int pages;
        int emptyPage;       // a page number that must come out empty, or 0
        const char* message; // the report that goes with it, or null
    } cases[] = {
        {"Count 0 is counted from the leaves",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>"},
          {3, leaf(2)},
          {4, leaf(2)}},
         2,
         0,
         nullptr},
        {"root Pages that is itself a page",
         {{1, kCatalog}, {2, "<< /Type /Page /MediaBox [0 0 10 10] >>"}},
         1,
         0,
         nullptr},
        {"kid counts short of the root Count",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"},
          {3, leaf(2)},
          {4, leaf(2)}},
         3,
         3,
         "Invalid page count in page tree"},
        {"node that lists itself among its kids",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [4 0 R 3 0 R] /Count 2 >>"},
          {3, leaf(2)},
          {4, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"}},
         2,
         1,
         "Loop in Pages tree"},
        {"Count far beyond the file is counted instead",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1000000000 >>"},
          {3, leaf(2)},
          {4, leaf(2)}},
         2,
         0,
         nullptr},
        {"cycle met while counting ends",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>"},
          {3, leaf(2)},
          {4, "<< /Type /Pages /Kids [2 0 R 3 0 R] >>"}},
         2,
         0,
         nullptr},
        {"kid of the wrong type is skipped",
         {{1, kCatalog},
          {2, "<< /Type /Pages /Kids [7 3 0 R] /Count 1 >>"},
          {3, leaf(2, "/MediaBox [0 0 70 70]")}},
         1,
         0,
         "Page tree reference is wrong type (Integer)"},
    };
    for (auto& c : cases) {
        // The capture starts before the file is opened, so reports made while opening are counted
        // as well.
        ErrorCapture errors;
        auto opened = openPdf(buildPdf(c.objs, "/Root 1 0 R"));
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << c.name;
        Catalog* cat = doc->getCatalog();
        // A fatal check, because the loop below asks for exactly this many pages.
        ASSERT_EQ(cat->getNumPages(), c.pages) << c.name;
        for (int i = 1; i <= c.pages; ++i) {
            Page* p = cat->getPage(i);
            ASSERT_NE(p, nullptr) << c.name;
            EXPECT_EQ(p->getNum(), i) << c.name;
            // Checked in both directions: the named page must be the placeholder and no other may
            // be. An emptyPage of 0 matches no page number.
            EXPECT_EQ(isEmptyPage(p), i == c.emptyPage) << c.name << " page " << i;
        }
        if (c.message) {
            // Exactly once, although every page of the tree is fetched.
            EXPECT_EQ(errors.count(c.message), 1) << c.name;
        }
    }
}

TEST(CatalogTest, LongFlatTreeFindsEveryPageInAnyOrder) {
    // 300 leaves, a node of three, 200 more leaves; page i is i points wide.
    std::vector<PdfObj> objs = {{1, kCatalog}};
    std::string kids;
    // Objects 1 and 2 are the catalog and the root, so leaves start at 3.
    int num = 3, page = 0;
    auto addLeaf = [&](int parent) {
        ++page;
        objs.push_back({num, leaf(parent, "/MediaBox [0 0 " + std::to_string(page) + " 10]")});
        return num++;
    };
    for (int i = 0; i < 300; ++i) {
        kids += std::to_string(addLeaf(2)) + " 0 R ";
    }
    // The node's number is taken before its leaves are made because they name it as their parent;
    // the node itself is written once its kids are known. It becomes object 303, with leaves 304
    // to 306.
    int node = num++;
    std::string nodeKids;
    for (int i = 0; i < 3; ++i) {
        nodeKids += std::to_string(addLeaf(node)) + " 0 R ";
    }
    objs.push_back({node, "<< /Type /Pages /Parent 2 0 R /Kids [" + nodeKids + "] /Count 3 >>"});
    kids += std::to_string(node) + " 0 R ";
    for (int i = 0; i < 200; ++i) {
        kids += std::to_string(addLeaf(2)) + " 0 R ";
    }
    objs.push_back(
        {2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(page) + " >>"});
    auto opened = openPdf(buildPdf(objs, "/Root 1 0 R"));
    Catalog* cat = opened->doc->getCatalog();
    ASSERT_EQ(cat->getNumPages(), page);
    // First backwards, then forwards in steps of 37, then across both edges of the inner node: 300
    // is the last leaf before it, 301 to 303 lie inside and 304 is the first after it.
    std::vector<int> order;
    for (int i = page; i >= 1; --i) {
        order.push_back(i);
    }
    for (int i = 1; i <= page; i += 37) {
        order.push_back(i);
    }
    for (int i : {300, 301, 302, 303, 304, 1, page}) {
        order.push_back(i);
    }
    for (int i : order) {
        Page* p = cat->getPage(i);
        ASSERT_NE(p, nullptr) << i;
        // Page i was made i points wide, so the width proves that the right leaf was found.
        EXPECT_EQ(p->getMediaWidth(), i) << i;
        // Letting each page go makes a repeated number in the order a new lookup and not a cached
        // page.
        cat->doneWithPage(i);
    }
}

TEST(CatalogTest, PageCacheAndLookups) {
    auto opened = openPdf(buildPdf({{1, kCatalog},
                                    {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>"},
                                    {3, leaf(2)},
                                    {5, "<< /Type /Pages /Parent 2 0 R /Kids [6 0 R 7 0 R] "
                                        "/Count 2 >>"},
                                    {6, leaf(5)},
                                    {7, leaf(5)}},
                                   "/Root 1 0 R"));
    Catalog* cat = opened->doc->getCatalog();
    ASSERT_EQ(cat->getNumPages(), 3);
    // Out of range: no page rather than a read past the cache.
    EXPECT_EQ(cat->getPage(0), nullptr);
    EXPECT_EQ(cat->getPage(4), nullptr);
    EXPECT_EQ(cat->getPage(-7), nullptr);
    EXPECT_EQ(cat->getPageRef(4), nullptr);

    Page* first = cat->getPage(2);
    // While the page is held, asking again gives the same object.
    EXPECT_EQ(cat->getPage(2), first);
    // The first pointer is not used after this. The second is checked by its page number and not
    // by address, since a new page may land at the same address.
    cat->doneWithPage(2);
    cat->doneWithPage(99); // ignored
    Page* second = cat->getPage(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getNum(), 2);

    EXPECT_EQ(cat->findPage(7, 0), 3);
    // Object 5 is an inner node and not a page, so it has no page number and gives 0.
    EXPECT_EQ(cat->findPage(5, 0), 0);
    EXPECT_EQ(cat->getPageRef(1)->num, 3);
    // With no file name and no URI Base.
    ASSERT_NE(cat->getBaseURI(), nullptr);
    EXPECT_STREQ(cat->getBaseURI()->getCString(), "file://localhost/");
}

TEST(CatalogTest, NamedDestinationsAndEmbeddedFiles) {
    // One stream serves both the name tree entry and the page's attachment.
    std::string ef = pdfStream("/Type /EmbeddedFile", "hello");
    auto opened = openPdf(buildPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R /Dests << /top [3 0 R /Fit] >> "
             "/Names << /Dests 4 0 R /EmbeddedFiles 8 0 R >> /URI << /Base (http://x.org/) >> >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, leaf(2, "/Annots [<< /Subtype /FileAttachment /Contents (fallback) "
                     "/FS << /EF << /F 7 0 R >> >> >>]")},
         // A name tree whose second kid refers back to the root.
         {4, "<< /Kids [5 0 R 4 0 R] >>"},
         {5, "<< /Limits [(a) (m)] /Names [(alpha) [3 0 R /XYZ null 700 null] "
             "(beta) << /D [0 /FitH 10] >> (gamma) 42] >>"},
         {7, ef},
         {8, "<< /Names [(x) << /UF <FEFF00410042> /EF << /F 7 0 R >> >> "
             "(y) << /F (noStream) >>] >>"}},
        "/Root 1 0 R"));
    PDFDoc* doc = opened->doc.get();
    ASSERT_TRUE(doc->isOk());
    Catalog* cat = doc->getCatalog();
    EXPECT_STREQ(cat->getBaseURI()->getCString(), "http://x.org/");

    struct {
        const char* name;
        bool found;
        int kind;
    } dests[] = {
        {"top", true, destFit}, {"alpha", true, destXYZ}, {"beta", true, destFitH},
        {"gamma", false, 0},    {"zeta", false, 0},
    };
    for (auto& d : dests) {
        ErrorCapture errors;
        GString name(d.name);
        LinkDest* dest = cat->findDest(&name);
        EXPECT_EQ(dest != nullptr, d.found) << d.name;
        if (dest) {
            EXPECT_EQ(dest->getKind(), d.kind) << d.name;
            // The caller owns the destination it gets.
            delete dest;
        }
    }

    // The tree entry with a stream, then the page's file attachment; "y" has no stream.
    ASSERT_EQ(doc->getNumEmbeddedFiles(), 2);
    // Lengths count characters, not bytes: the name is UTF-16 with a byte order mark, and the six
    // bytes hold just A and B.
    ASSERT_EQ(doc->getEmbeddedFileNameLength(0), 2);
    EXPECT_EQ(doc->getEmbeddedFileName(0)[0], 0x41u);
    EXPECT_EQ(doc->getEmbeddedFileName(0)[1], 0x42u);
    EXPECT_EQ(doc->getEmbeddedFileNameLength(1), 8); // "fallback"
    int size = 0;
    char* bytes = doc->getEmbeddedFileMem(0, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, size), "hello");
    // The buffer belongs to the caller and comes from the gmem allocator, so it goes back through
    // gfree.
    gfree(bytes);
    // An index past the two attachments gives null.
    EXPECT_EQ(doc->getEmbeddedFileMem(5, &size), nullptr);
}

TEST(CatalogTest, DeepInheritedTreeKeepsEveryPageAttributeWhenRevisited) {
    // Each level adds one inherited attribute; page 2 overrides the media box, which also
    // clips the inherited crop box.
    std::vector<PdfObj> objs = {
        {1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 200 300] >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 10 0 R] /Count 3 /Rotate 90 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R] /Count 1 /Rotate 180 >>"},
        {5, "<< /Type /Pages /Parent 3 0 R /Kids [6 0 R] /Count 2 /CropBox [10 10 100 100] "
            "/Resources << /ProcSet [/PDF] >> >>"},
        {6, "<< /Type /Pages /Parent 5 0 R /Kids [7 0 R 8 0 R] /Count 2 >>"},
        {7, leaf(6)},
        {8, leaf(6, "/MediaBox [0 0 50 60]")},
        {10, leaf(3)},
        {11, leaf(4)},
    };
    struct Want {
        int ref;
        double mediaW, mediaH, cropW, cropH;
        int rotate;
        bool resources;
    };
    // Indexed by page number less one. Page 1 has the inherited crop box, 10 to 100 each way, so
    // 90 by 90. Page 2 clips it to its own 50 by 60 media box, leaving 40 by 50. Pages 3 and 4 lie
    // outside the node with the crop box and fall back to the full media box. Sizes are given
    // before rotation.
    const Want want[] = {{7, 200, 300, 90, 90, 90, true},
                         {8, 50, 60, 40, 50, 90, true},
                         {10, 200, 300, 200, 300, 90, false},
                         {11, 200, 300, 200, 300, 180, false}};
    auto opened = openPdf(buildPdf(objs, "/Root 1 0 R"));
    Catalog* cat = opened->doc->getCatalog();
    ASSERT_EQ(cat->getNumPages(), 4);
    // Leaves first met from the deepest node, then again after being let go.
    for (int i : {2, 4, 1, 3, 2, 1, 4, 3}) {
        // Page 2 is fetched before page 1, its sibling, so an override that leaked into the shared
        // inherited values would show in page 1.
        Page* p = cat->getPage(i);
        ASSERT_NE(p, nullptr) << i;
        const Want& w = want[i - 1];
        EXPECT_EQ(cat->getPageRef(i)->num, w.ref) << i;
        EXPECT_EQ(p->getMediaWidth(), w.mediaW) << i;
        EXPECT_EQ(p->getMediaHeight(), w.mediaH) << i;
        EXPECT_EQ(p->getCropWidth(), w.cropW) << i;
        EXPECT_EQ(p->getCropHeight(), w.cropH) << i;
        EXPECT_EQ(p->getRotate(), w.rotate) << i;
        EXPECT_EQ(p->getResourceDict() != nullptr, w.resources) << i;
        cat->doneWithPage(i);
    }
}

namespace {

// The file's bytes at a fresh path, removed with the object.
struct TempPdf {
    std::string path;
    explicit TempPdf(const std::string& pdf) {
        char name[] = "/tmp/catalog-table-XXXXXX";
        // mkstemp fills in the name and opens the file in one step. fdopen then takes the
        // descriptor over, so fclose closes both.
        int fd = mkstemp(name);
        path = name;
        FILE* f = fdopen(fd, "wb");
        fwrite(pdf.data(), 1, pdf.size(), f);
        fclose(f);
    }
    ~TempPdf() { unlink(path.c_str()); }
};

} // namespace

TEST(CatalogTest, CopyWithSharedTableFindsWhatItsOwnWalkFinds) {
    // Inherited attributes at several levels, a level without any, and a file attachment.
    std::vector<PdfObj> objs = {
        {1, kCatalog},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 200 300] >>"},
        {3, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 10 0 R] /Count 3 /Rotate 90 >>"},
        {4, "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] /Count 2 >>"},
        {5, "<< /Type /Pages /Parent 3 0 R /Kids [7 0 R 8 0 R] /Count 2 /CropBox [10 10 100 "
            "100] /Resources << /ProcSet [/PDF] >> >>"},
        {7, leaf(5)},
        {8, leaf(5, "/MediaBox [0 0 50 60] /Annots [<< /Subtype /FileAttachment /Contents "
                    "(note) /FS << /EF << /F 13 0 R >> >> >>]")},
        {10, leaf(3)},
        {11, leaf(4, "/Rotate 270")},
        {12, leaf(4)},
        {13, pdfStream("/Type /EmbeddedFile", "hello")},
    };
    // Declared ahead of the documents so that it is destroyed after them; they open the file by
    // its path.
    TempPdf file(buildPdf(objs, "/Root 1 0 R"));
    PDFDoc first(new GString(file.path.c_str()));
    ASSERT_TRUE(first.isOk());
    // The table comes from a third document, so neither of the two compared below has made it
    // itself.
    std::shared_ptr<const SharedPageTable> table = first.getCatalog()->makeSharedPageTable();
    ASSERT_TRUE(table);
    // This document gets no table and walks the tree, which makes it the reference for the one
    // opened with the table.
    PDFDoc own(new GString(file.path.c_str()));
    PDFDoc shared(new GString(file.path.c_str()), nullptr, nullptr, table);
    ASSERT_TRUE(shared.isOk());
    Catalog* a = own.getCatalog();
    Catalog* b = shared.getCatalog();
    ASSERT_EQ(b->getNumPages(), 5);
    // Out of order and with page 2 twice, so a page let go is also built again from the table.
    for (int i : {4, 2, 5, 1, 3, 2}) {
        Page* p = a->getPage(i);
        Page* q = b->getPage(i);
        ASSERT_TRUE(p && q) << i;
        EXPECT_EQ(b->getPageRef(i)->num, a->getPageRef(i)->num) << i;
        EXPECT_EQ(q->getMediaWidth(), p->getMediaWidth()) << i;
        EXPECT_EQ(q->getMediaHeight(), p->getMediaHeight()) << i;
        EXPECT_EQ(q->getCropWidth(), p->getCropWidth()) << i;
        EXPECT_EQ(q->getCropHeight(), p->getCropHeight()) << i;
        EXPECT_EQ(q->getRotate(), p->getRotate()) << i;
        EXPECT_EQ(q->getResourceDict() != nullptr, p->getResourceDict() != nullptr) << i;
        a->doneWithPage(i);
        b->doneWithPage(i);
    }
    // Tree order gives objects 7, 8, 10, 11 and 12, so page 3 is object 10.
    EXPECT_EQ(b->getPageRef(3)->num, 10);
    // A copy holds a page until it is done with it, and finds pages by reference as the walk does.
    Page* held = b->getPage(4);
    EXPECT_EQ(b->getPage(4), held);
    EXPECT_EQ(b->findPage(11, 0), a->findPage(11, 0));
    // The file has no object 9, so there is no page to find.
    EXPECT_EQ(b->findPage(9, 0), 0);
    // The stream is reached only through the annotation on page 2, so attachments must still be
    // found when the pages come from a table.
    ASSERT_EQ(shared.getNumEmbeddedFiles(), 1);
    ASSERT_EQ(shared.getEmbeddedFileNameLength(0), 4);
    EXPECT_EQ(shared.getEmbeddedFileName(0)[0], (unsigned int)'n');
}

TEST(CatalogTest, TreeWithFaultsHasNoSharedTable) {
    // Each fault makes the document's own walk report something, so copies must walk too.
    const char* cases[] = {
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>", // counts short of the total
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>", // a loop
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", // a kid that is missing
    };
    for (const char* root : cases) {
        // Object 4 is written every time, though only the first root lists it, so the cases differ
        // in nothing but the root.
        TempPdf file(
            buildPdf({{1, kCatalog}, {2, root}, {3, leaf(2)}, {4, leaf(2)}}, "/Root 1 0 R"));
        ErrorCapture errors;
        PDFDoc doc(new GString(file.path.c_str()));
        // The document itself opens despite the fault; only the request for a table comes back
        // empty.
        ASSERT_TRUE(doc.isOk()) << root;
        EXPECT_FALSE(doc.getCatalog()->makeSharedPageTable()) << root;
    }
}
