// The page's foot (page numbers, running footers, what is drawn beside them) stands at its place
// on the page, out of the text flow: text the reader sets a little taller than the PDF runs
// into the foot's room instead of pushing the foot onto a page of its own.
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

// The text of the w:t elements of a piece of markup, joined.
std::string textOf(const std::string& xml) {
    std::string text;
    for (const std::string& t : allBetween(xml, "<w:t", "</w:t>")) {
        if (t[4] != '>' && t[4] != ' ')
            continue; // w:tab, w:tabs, w:txbxContent
        size_t start = t.find('>') + 1;
        text += t.substr(start, t.size() - start - 6);
    }
    return text;
}

// Lines of body text from the top of a Letter page (ten unless said), then what follows.
std::string bodyAnd(const std::string& rest, int lines = 10) {
    std::string c = "BT /F1 11 Tf 14 TL 72 740 Td\n";
    for (int i = 0; i < lines; i++)
        c += "(The body of the page goes on here, line " + std::to_string(i + 1) + ") Tj T*\n";
    return c + "ET\n" + rest;
}

std::string textAt(float x, float y, float size, const std::string& text) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + text + ") Tj ET\n";
}

struct FootCase {
    const char* name;
    std::string content;
    // The texts of the boxes placed on the page, in the order written; none keeps the foot in
    // the text flow.
    std::vector<std::string> boxes;
};

TEST(PageFoot, TheFootFloatsAtItsPlaceAfterThePageText) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    const FootCase cases[] = {
        {"a page number", bodyAnd(textAt(290, 36, 9, "Page 3")), {"Page 3"}},
        // Each part of a running footer has its box: one the reader sets wider pushes no other.
        {"a footer's parts",
         bodyAnd(textAt(72, 36, 9, "Annual report") + textAt(500, 36, 9, "Page 3")),
         {"Annual report", "Page 3"}},
        {"two rows of a footer",
         bodyAnd(textAt(72, 46, 8, "Annual report") + textAt(72, 36, 8, "Second row")),
         {"Annual reportSecond row"}},
        // Text that runs down to the bottom is the page's text, not its foot.
        {"text down to the bottom", bodyAnd("", 50), {}},
        {"three rows",
         bodyAnd(textAt(72, 58, 8, "One") + textAt(72, 48, 8, "Two") + textAt(72, 38, 8, "Three")),
         {}},
        {"a line halfway down", bodyAnd(textAt(290, 300, 9, "Page 3")), {}},
        {"nothing above it", textAt(290, 36, 9, "Page 3"), {}},
    };
    TempFolder folder;
    int n = 0;
    for (const FootCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = folder.file("foot" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("foot" + std::to_string(n++) + ".docx");
        writeFile(pdf, makePdf({c.content}));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        std::string xml = documentXmlOf(docx);
        ASSERT_FALSE(xml.empty());
        std::vector<std::string> boxes;
        for (const std::string& shape : allBetween(xml, "<v:shape ", "</v:shape>")) {
            if (shape.find("<w:txbxContent>") == std::string::npos)
                continue;
            boxes.push_back(textOf(shape));
            // On the page, growing to fit its lines, and pushing no text aside.
            EXPECT_NE(shape.find("mso-position-vertical-relative:page"), std::string::npos);
            EXPECT_NE(shape.find("mso-fit-shape-to-text:t"), std::string::npos);
            EXPECT_NE(shape.find("<w10:wrap type=\"none\""), std::string::npos);
        }
        EXPECT_EQ(boxes, c.boxes);
        // The foot is written once, after the page's text.
        for (const std::string& box : c.boxes) {
            size_t at = xml.find(box.substr(0, 6));
            EXPECT_EQ(at, xml.rfind(box.substr(0, 6)));
            EXPECT_GT(at, xml.find("line 10"));
        }
    }
}

// Plain text writes the foot as a line of the page, not as a box between braces.
TEST(PageFoot, PlainTextKeepsTheFootAsALine) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    TempFolder folder;
    std::string pdf = folder.file("foot.pdf"), txt = folder.file("foot.txt");
    writeFile(pdf, makePdf({bodyAnd(textAt(290, 36, 9, "Page 3"))}));
    ASSERT_EQ(convertPdf(pdf, txt, "txt"), 0);
    std::string text = readFile(txt);
    EXPECT_NE(text.find("Page 3"), std::string::npos) << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
}

// A bar drawn behind the footer stays with it at the foot of the page, whatever text moves
// above it; a shape beside the text keeps to its paragraph.
TEST(PageFoot, ShapesAtTheFootStayOnThePage) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    TempFolder folder;
    std::string pdf = folder.file("bar.pdf"), docx = folder.file("bar.docx");
    writeFile(pdf, makePdf({"0 0 1 rg 0 30 612 20 re f 1 0 0 rg 400 600 60 40 re f\n" +
                            bodyAnd("1 1 1 rg " + textAt(290, 36, 9, "Page 3"))}));
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string xml = documentXmlOf(docx);
    int onPage = 0, beside = 0;
    for (const std::string& shape : allBetween(xml, "<v:shape ", ">")) {
        if (shape.find("Rectangle") == std::string::npos)
            continue;
        bool page = shape.find("mso-position-vertical-relative:page") != std::string::npos;
        bool low = shape.find("Rect(0, 742") != std::string::npos;
        EXPECT_EQ(page, low) << shape;
        onPage += page;
        beside += !page;
    }
    EXPECT_EQ(onPage, 1);
    EXPECT_EQ(beside, 1);
}

// Pages whose fine print the document sets on lines of Word's least height, a little taller
// than the PDF's: the print grows into the room of the page number below it, which stays on
// its page, and every page of the PDF stays one page in the office suite.
TEST(PageFoot, GrowingTextKeepsThePageCountInTheOfficeSuite) {
    if (access(converterPath().c_str(), X_OK) != 0 || !haveCommand("qpdf"))
        GTEST_SKIP() << "program or qpdf missing";
    if (!haveCommand("soffice"))
        GTEST_SKIP() << "the office suite (soffice) is not installed: pages not counted";
    JX_REQUIRE_FACES("Liberation Sans");
    static const char* words[] = {"the",  "quick", "brown", "fox",   "jumps", "over", "a",
                                  "lazy", "dog",   "while", "seven", "wise",  "owls"};
    std::vector<std::string> pages;
    for (int p = 0; p < 3; p++) {
        std::string fine = "BT /F1 3 Tf 3.4 TL 72 150 Td\n";
        for (int line = 0; line < 25; line++) {
            std::string text;
            for (int w = 0; w < 20; w++)
                text += std::string(w ? " " : "") + words[(line + w) % 13];
            fine += "(" + text + ") Tj T*\n";
        }
        pages.push_back(
            bodyAnd(fine + "ET\n" + textAt(290, 20, 9, "Page " + std::to_string(p + 1))));
    }
    TempFolder folder;
    std::string pdf = folder.file("fine.pdf"), docx = folder.file("fine.docx");
    writeFile(pdf, makePdf(pages));
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
    ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
    EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "3\n");
}

} // namespace
