// Each page of the PDF stays one page of the document: section breaks, page sizes and the room
// left for a viewer whose fonts measure a little differently.
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"
#include "testsupport/Fonts.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

// Pages filled from top to bottom like a typeset report: ragged lines of body text in
// paragraphs, each page's number at its foot.
std::vector<std::string> fullPages(int count) {
    static const char* words[] = {"the",  "quick", "brown", "fox",   "jumps", "over",
                                  "a",    "lazy",  "dog",   "while", "seven", "wise",
                                  "owls", "watch", "from",  "old",   "oak",   "trees"};
    const int nWords = sizeof(words) / sizeof(words[0]);
    std::vector<std::string> pages;
    int k = 0;
    for (int p = 0; p < count; p++) {
        std::string c = "BT /F1 11 Tf 13 TL 72 740 Td\n";
        for (int line = 0; line < 53; line++) {
            std::string text;
            while (text.size() < 80)
                text += std::string(text.empty() ? "" : " ") + words[k++ % nWords];
            if (line % 9 == 8)
                text = text.substr(0, 24); // a paragraph's short last line
            c += "(" + text + ") Tj T*\n";
        }
        c += "ET BT /F1 9 Tf 290 36 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
        pages.push_back(c);
    }
    return pages;
}

TEST(Pagination, FullPagesKeepTheirCountInTheOfficeSuite) {
    if (access(converterPath().c_str(), X_OK) != 0 || !haveCommand("qpdf"))
        GTEST_SKIP() << "program or qpdf missing";
    if (!haveCommand("soffice"))
        GTEST_SKIP() << "the office suite (soffice) is not installed: pages not counted";
    // Without a metric-compatible Times the suite sets the text in a wider face, and full pages
    // overflow for a reason that is not ours.
    JX_REQUIRE_FACES("Liberation Serif");
    TempFolder folder;
    std::string pdf = folder.file("three.pdf");
    // In Times, whose metric-compatible face the office suite finds in the Liberation fonts.
    writeFile(pdf, makePdf(fullPages(3), "", "[0 0 612 792]", "Times-Roman"));
    std::string docx = folder.file("three.docx");
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
    ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
    EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "3\n");
}

// The breaks between pages: one new-page break per page after the first and no page break
// besides; the break paragraphs take no room and the bottom margin leaves the whole page.
TEST(Pagination, EachPageStartsWithOneNewPageBreak) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    TempFolder folder;
    std::string pdf = folder.file("three.pdf");
    writeFile(pdf, makePdf(fullPages(3)));
    std::string docx = folder.file("three.docx");
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string xml = documentXmlOf(docx);
    ASSERT_FALSE(xml.empty());

    std::vector<std::string> sections = allBetween(xml, "<w:sectPr>", "</w:sectPr>");
    ASSERT_GE(sections.size(), 3u);
    int newPage = 0;
    for (const std::string& s : sections) {
        if (s.find("w:val=\"continuous\"") == std::string::npos)
            newPage++;
        EXPECT_NE(s.find("w:bottom=\"0\""), std::string::npos) << s;
    }
    // Each page after the first starts a section of its own on a new page.
    EXPECT_EQ(newPage, 2);
    EXPECT_EQ(xml.find("w:type=\"page\""), std::string::npos) << "a page break besides";

    // An empty paragraph that carries a section break is one point high, with no space above.
    int empty = 0;
    for (const std::string& p : allBetween(xml, "<w:p>", "</w:p>")) {
        if (p.find("<w:sectPr>") == std::string::npos || p.find("<w:r>") != std::string::npos)
            continue;
        empty++;
        bool noSpaceAbove = p.find("w:before=") == std::string::npos ||
                            p.find("w:before=\"0\"") != std::string::npos;
        EXPECT_TRUE(noSpaceAbove) << p;
        EXPECT_NE(p.find("w:line=\"20\" w:lineRule=\"exact\""), std::string::npos) << p;
    }
    EXPECT_GT(empty, 0);
}

// A page turned by /Rotate is written in the orientation it is shown in.
TEST(Pagination, TurnedPagesTakeTheirShownOrientation) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    struct Case {
        const char* rotate;
        const char* size;
        bool landscape;
    } cases[] = {
        {"", "w:w=\"12240\" w:h=\"15840\"", false},
        {"/Rotate 90", "w:w=\"15840\" w:h=\"12240\"", true},
        {"/Rotate 180", "w:w=\"12240\" w:h=\"15840\"", false},
        {"/Rotate -90", "w:w=\"15840\" w:h=\"12240\"", true},
        {"/Rotate 450", "w:w=\"15840\" w:h=\"12240\"", true},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        std::string pdf = folder.file("turned" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("turned" + std::to_string(n++) + ".docx");
        writeFile(pdf, makePdf({"BT /F1 12 Tf 72 700 Td (A turned page of text) Tj ET"}, c.rotate));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        std::vector<std::string> sizes = allBetween(documentXmlOf(docx), "<w:pgSz ", "/>");
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_NE(sizes[0].find(c.size), std::string::npos) << sizes[0];
        EXPECT_EQ(sizes[0].find("w:orient=\"landscape\"") != std::string::npos, c.landscape)
            << sizes[0];
    }
}

} // namespace
