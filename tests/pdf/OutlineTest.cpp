/*
 * Builds small PDFs in memory, opens them and checks the outline items read back. One helper wraps
 * an outline object and its items in a fixed one-page document, and two accessors reach into the
 * top-level list of the opened result. The first test covers where a Next chain ends and which
 * items start open; the second covers the choice of action and how children come and go with
 * open() and close().
 */
#include "pdf/Outline.h"

#include "pdf/GList.h"
#include "pdf/Link.h"
#include "support/PdfFileBuilder.h"

#include <gtest/gtest.h>

namespace {

// Objects 1, 2, 3 and 10 are taken here, so the items passed in need other numbers; the tests
// start at 11.
std::unique_ptr<OpenedPdf> docWithOutline(const std::string& outlines,
                                          const std::vector<PdfObj>& items) {
    std::vector<PdfObj> objs = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R >>"},
        {10, outlines},
    };
    objs.insert(objs.end(), items.begin(), items.end());
    return openPdf(buildPdf(objs, "/Root 1 0 R"));
}

// -1 keeps a null list apart from an empty one, which would give 0.
int itemCount(PDFDoc* doc) {
    GList* items = doc->getOutline()->getItems();
    return items ? items->getLength() : -1;
}

// Needs a non-null list holding index i, so the tests assert itemCount() first.
OutlineItem* item(PDFDoc* doc, int i) {
    return (OutlineItem*)doc->getOutline()->getItems()->get(i);
}

} // namespace

TEST(OutlineTest, TopLevelChains) {
    // The Counts set the initial state: 2 is open, -3 is closed, and 2.0, positive but a real, is
    // not open.
    std::vector<PdfObj> chain = {
        {11, "<< /Title (One) /Next 12 0 R /Count 2 >>"},
        {12, "<< /Title (Two) /Next 13 0 R /Count -3 >>"},
        {13, "<< /Title (Three) /Count 2.0 >>"},
    };
    std::vector<PdfObj> loop = {
        {11, "<< /Title (One) /Next 12 0 R >>"},
        {12, "<< /Title (Two) /Next 11 0 R >>"},
    };
    std::vector<PdfObj> toNonDict = {
        {11, "<< /Title (One) /Next 12 0 R >>"},
        {12, "[1 2 3]"},
    };
    // Last 99 0 R names an object the file lacks, so the walk cannot stop on reaching Last: the
    // loop check or the non-dictionary has to end it.
    struct {
        const char* name;
        std::string outlines;
        std::vector<PdfObj> items;
        int count; // -1: no list read at all
        int loopMessages;
    } cases[] = {
        {"three items", "<< /First 11 0 R /Last 13 0 R >>", chain, 3, 0},
        {"First without Last", "<< /First 11 0 R >>", chain, -1, 0},
        {"Next back to the first item", "<< /First 11 0 R /Last 99 0 R >>", loop, 2, 1},
        {"Next to a non-dictionary", "<< /First 11 0 R /Last 99 0 R >>", toNonDict, 1, 0},
        {"Outlines not a dictionary", "[11 0 R]", chain, -1, 0},
    };
    for (auto& c : cases) {
        // Set up before the file is opened, and anew for each case, so loop messages count from
        // zero.
        ErrorCapture errors;
        auto opened = docWithOutline(c.outlines, c.items);
        PDFDoc* doc = opened->doc.get();
        ASSERT_TRUE(doc->isOk()) << c.name;
        ASSERT_NE(doc->getOutline(), nullptr) << c.name;
        EXPECT_EQ(itemCount(doc), c.count) << c.name;
        EXPECT_EQ(errors.count("Loop detected in outline item list"), c.loopMessages) << c.name;
    }

    auto opened = docWithOutline("<< /First 11 0 R /Last 13 0 R >>", chain);
    PDFDoc* doc = opened->doc.get();
    ASSERT_EQ(itemCount(doc), 3);
    EXPECT_TRUE(item(doc, 0)->isOpen());
    EXPECT_FALSE(item(doc, 1)->isOpen());
    EXPECT_FALSE(item(doc, 2)->isOpen());
    ASSERT_EQ(item(doc, 1)->getTitleLength(), 3);
    EXPECT_EQ(item(doc, 1)->getTitle()[0], (unsigned int)'T');
}

TEST(OutlineTest, ActionsAndKids) {
    auto opened = docWithOutline(
        "<< /First 11 0 R /Last 11 0 R >>",
        {{11, "<< /Title (Parent) /Dest [3 0 R /Fit] /A << /S /URI /URI (http://a) >> "
              "/First 12 0 R /Last 13 0 R >>"},
         {12, "<< /Title (Kid one) /A << /S /URI /URI (http://b) >> /Next 13 0 R >>"},
         {13, "<< /Title (Kid two) /A << /S /Named /N /NextPage >> >>"}});
    PDFDoc* doc = opened->doc.get();
    ASSERT_EQ(itemCount(doc), 1);
    OutlineItem* parent = item(doc, 0);
    // Dest wins over A.
    ASSERT_NE(parent->getAction(), nullptr);
    EXPECT_EQ(parent->getAction()->getKind(), actionGoTo);
    EXPECT_TRUE(parent->hasKids());
    // Children are known from the start but listed only after open().
    EXPECT_EQ(parent->getKids(), nullptr);

    parent->open();
    ASSERT_NE(parent->getKids(), nullptr);
    ASSERT_EQ(parent->getKids()->getLength(), 2);
    OutlineItem* kid = (OutlineItem*)parent->getKids()->get(0);
    ASSERT_NE(kid->getAction(), nullptr);
    EXPECT_EQ(kid->getAction()->getKind(), actionURI);
    EXPECT_STREQ(((LinkURI*)kid->getAction())->getURI()->getCString(), "http://b");
    // The kid pointer came from the list dropped here, so it is not used again; reopening must
    // give two children once more.
    parent->close();
    EXPECT_EQ(parent->getKids(), nullptr);
    parent->open();
    EXPECT_EQ(parent->getKids()->getLength(), 2);
}
