// A face no reader is sure to have is set by readers who lack it in their default face, whose
// other widths reflow the text: the family of its kind that sets its letters closest stands
// in for it. Twins, symbol fonts and monospaced faces have their own written families.
// None of it depends on the faces the converting machine has.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"
#include "testsupport/Fonts.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

// Advance widths of Times Roman's letters (thousandths of an em), A to Z, then a to z.
const int kTimesCapitals[26] = {722, 667, 667, 722, 611, 556, 722, 722, 333, 389, 722, 611, 889,
                                722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722, 722, 611};
const int kTimesSmall[26] = {444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500, 278, 778,
                             500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444};

// A non-embedded serif font whose widths are Times Roman's scaled (or all 600); other codes
// 500.
std::string fontObject(const std::string& name, double scale, bool monospaced, int descriptor) {
    std::string widths;
    for (int code = 32; code <= 126; code++) {
        int w = 500;
        if (code == 32)
            w = 250;
        else if (code >= 'A' && code <= 'Z')
            w = kTimesCapitals[code - 'A'];
        else if (code >= 'a' && code <= 'z')
            w = kTimesSmall[code - 'a'];
        widths += std::to_string(monospaced ? 600 : (int)(w * scale)) + " ";
    }
    return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
           " /FirstChar 32 /LastChar 126 /Widths [" + widths +
           "] /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(descriptor) + " 0 R >>";
}

std::string descriptorObject(const std::string& name, int flags) {
    return "<< /Type /FontDescriptor /FontName /" + name + " /Flags " + std::to_string(flags) +
           " /FontBBox [0 -220 1000 900] /ItalicAngle 0 /Ascent 890 /Descent -216 "
           "/CapHeight 662 /StemV 80 >>";
}

struct Face {
    std::string name;
    double scale;
    int flags = 34;          // serif, not symbolic
    bool monospaced = false; // every width 600
};

// Pages of the contents, each with the faces as F1, F2, ...
std::string facesPdf(const std::vector<Face>& faces, const std::vector<std::string>& contents) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string fonts, kids;
    int next = 3;
    for (size_t i = 0; i < faces.size(); i++, next += 2) {
        fonts += "/F" + std::to_string(i + 1) + " " + std::to_string(next) + " 0 R ";
        objects.push_back(fontObject(faces[i].name, faces[i].scale, faces[i].monospaced, next + 1));
        objects.push_back(descriptorObject(faces[i].name, faces[i].flags));
    }
    for (const std::string& content : contents) {
        kids += std::to_string(next) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                          "/Font << " +
                          fonts + ">> >> /Contents " + std::to_string(next + 1) + " 0 R >>");
        objects.push_back(PdfBuilder::streamText("", content));
        next += 2;
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

// The families the runs of a converted document name: the defaults' and the run styles'.
std::string runFamilies(const std::string& docx) {
    return jx_test::run("unzip -p " + quote(docx) + " word/styles.xml").out;
}

TEST(StandIn, EachFaceIsWrittenInAFamilyReadersHave) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    struct Case {
        Face face;
        const char* named;   // the family the runs name
        const char* unnamed; // a family no run names
    } cases[] = {
        // Letters a twentieth narrower than Times: Times New Roman stands in.
        {{"Garamond", 0.95}, "Times New Roman", "Garamond"},
        // Far wider letters: the serif family closest to them, never a name readers lack.
        {{"BroadSerif", 1.4}, "Bookman Old Style", "BroadSerif"},
        // A face this machine has installed is written as it would be anywhere.
        {{"DejaVuSerif", 1.0}, "Times New Roman", "DejaVu Serif"},
        // Palatino in its twin, whatever the widths the page gives it.
        {{"Palatino-Roman", 1.3}, "Palatino Linotype", "Times New Roman\" w:hAnsi"},
        // A symbol font the PDF leaves to the system keeps its name: another face would show
        // its codes as letters.
        {{"MTExtra", 1.0, 4}, "MT Extra", "Times New Roman\" w:hAnsi"},
        // A typewriter face in a monospaced family.
        {{"LucidaSansTypewriter", 1.0, 33, true}, "Courier New", "Times New Roman\" w:hAnsi"},
    };
    TempFolder folder;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face.name);
        std::string pdf = folder.file("face" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("face" + std::to_string(n++) + ".docx");
        writeFile(pdf, facesPdf({c.face}, {"BT /F1 12 Tf 72 700 Td (Serif words in the face "
                                           "the page names) Tj ET"}));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        std::string styles = runFamilies(docx);
        EXPECT_NE(styles.find(std::string("w:ascii=\"") + c.named + "\""), std::string::npos)
            << styles;
        EXPECT_EQ(styles.find(std::string("w:ascii=\"") + c.unnamed), std::string::npos) << styles;
    }
}

// The family the run holding the word is set in: its character style's, else the document's
// default; "" where no run holds the word.
std::string familyOfWord(const std::string& docx, const std::string& word) {
    std::string document = documentXmlOf(docx);
    std::string styles = runFamilies(docx);
    size_t at = document.find(word);
    size_t run = at == std::string::npos ? at : document.rfind("<w:r>", at);
    if (run == std::string::npos)
        return "";
    std::string properties = document.substr(run, at - run);
    const std::string style = "<w:rStyle w:val=\"";
    size_t named = properties.find(style);
    size_t from = 0;
    if (named != std::string::npos) {
        named += style.size();
        std::string id = properties.substr(named, properties.find('"', named) - named);
        from = styles.find("w:styleId=\"" + id + "\"");
        if (from == std::string::npos)
            return "";
    }
    const std::string ascii = "w:ascii=\"";
    size_t family = styles.find(ascii, from);
    if (family == std::string::npos)
        return "";
    family += ascii.size();
    return styles.substr(family, styles.find('"', family) - family);
}

// Fonts of one name whose widths differ (a subset on each page) give the names different
// faces. Whatever page converts first and on any number of threads, a docx writes the names in
// the face of the font that shows them first in page order, on every page; other outputs, whose
// pages are not surveyed, in the face of the font that shows them first on each page. Page one
// draws much before its text, so that other pages reach theirs first.
TEST(StandIn, FontsOfOneNameTakeTheFaceOfTheFirstInPageOrder) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    std::string squares;
    for (int i = 0; i < 3000; i++)
        squares +=
            std::to_string(10 + i % 300) + " " + std::to_string(10 + i / 300) + " 2 2 re f\n";
    TempFolder folder;
    std::string pdf = folder.file("subsets.pdf");
    writeFile(pdf, facesPdf({{"AAAAAA+Probe", 1.0}, {"BBBBBB+Probe", 1.4}},
                            {squares + "BT /F1 12 Tf 72 700 Td (Narrow words on page one) Tj ET",
                             "BT /F2 12 Tf 72 700 Td (Broad words on page two) Tj ET",
                             "BT /F2 12 Tf 72 700 Td (Broad words on page three) Tj ET"}));
    struct Case {
        const char* options;
        const char* narrow; // the family of page one's words ("" where not converted)
        const char* broad;  // of page two's
    } cases[] = {
        {"-t 1", "Times New Roman", "Times New Roman"},
        {"-t 4", "Times New Roman", "Times New Roman"},
        {"-p 2", "", "Bookman Old Style"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string docx = folder.file("out" + std::to_string(n++) + ".docx");
        ASSERT_EQ(convertPdf(pdf, docx, "docx", c.options), 0);
        EXPECT_EQ(familyOfWord(docx, "Narrow"), c.narrow);
        EXPECT_EQ(familyOfWord(docx, "Broad"), c.broad);
    }
    // The whole document alike on 1 and 4 threads, its fonts' table and styles with it; the
    // properties name the output and are left out.
    std::string parts[2];
    for (int i = 0; i < 2; i++) {
        std::string docx = folder.file("out" + std::to_string(i) + ".docx");
        parts[i] = jx_test::run("unzip -p " + quote(docx) + " 'word/*'").out;
    }
    EXPECT_NE(parts[0].find("<w:fonts"), std::string::npos);
    EXPECT_TRUE(parts[0] == parts[1]) << "the documents differ on 1 and 4 threads";
    // Under one name, for the viewer names the output.
    std::string pages[2];
    for (int i = 0; i < 2; i++) {
        std::string where = folder.file(i == 0 ? "one" : "four");
        mkdir(where.c_str(), 0755);
        ASSERT_EQ(convertPdf(pdf, where + "/out.html", "html", i == 0 ? "-t 1" : "-t 4"), 0);
        pages[i] = readFile(where + "/out.html/index.html");
    }
    EXPECT_NE(pages[0].find("Bookman Old Style"), std::string::npos);
    EXPECT_TRUE(pages[0] == pages[1]) << "the pages differ on 1 and 4 threads";

    // On one page, the font that shows the names first there: the broad subset, though the
    // narrow one shows them more often on that page and first on the next.
    std::string mixed = folder.file("mixed.pdf");
    writeFile(mixed,
              facesPdf({{"AAAAAA+Probe", 1.0}, {"BBBBBB+Probe", 1.4}},
                       {"BT /F2 12 Tf 72 700 Td (Broad first) Tj /F1 12 Tf 0 -20 Td "
                        "(Narrow after) Tj 0 -20 Td (Narrow again) Tj /F2 12 Tf 0 -20 Td (Broad "
                        "after) Tj ET",
                        "BT /F1 12 Tf 72 700 Td (Narrow words on page two) Tj ET"}));
    for (const char* threads : {"-t 1", "-t 4"}) {
        SCOPED_TRACE(threads);
        std::string docx = folder.file("mixed.docx");
        ASSERT_EQ(convertPdf(mixed, docx, "docx", threads), 0);
        EXPECT_EQ(familyOfWord(docx, "Narrow"), "Bookman Old Style");
        EXPECT_EQ(familyOfWord(docx, "Broad"), "Bookman Old Style");
    }
}

// Full pages of justified text in a face the office suite lacks keep their count: set in its
// default face, a fifth wider, every page's text would run onto another.
TEST(StandIn, PagesInAFaceTheOfficeSuiteLacksKeepTheirCount) {
    if (access(converterPath().c_str(), X_OK) != 0 || !haveCommand("qpdf"))
        GTEST_SKIP() << "program or qpdf missing";
    if (!haveCommand("soffice"))
        GTEST_SKIP() << "the office suite (soffice) is not installed: pages not counted";
    JX_REQUIRE_FACES("Liberation Serif");
    static const char* words[] = {"the",  "quick", "brown", "fox",   "jumps", "over",
                                  "a",    "lazy",  "dog",   "while", "seven", "wise",
                                  "owls", "watch", "from",  "old",   "oak",   "trees"};
    std::vector<std::string> pages;
    int k = 0;
    for (int p = 0; p < 3; p++) {
        std::string c = "BT /F1 11 Tf 13 TL 72 740 Td\n";
        for (int line = 0; line < 52; line++) {
            std::string text;
            while (text.size() < 86)
                text += std::string(text.empty() ? "" : " ") + words[k++ % 18];
            if (line % 9 == 8)
                text = text.substr(0, 30); // a paragraph's short last line
            c += "(" + text + ") Tj T*\n";
        }
        pages.push_back(c + "ET\n");
    }
    TempFolder folder;
    std::string pdf = folder.file("garamond.pdf"), docx = folder.file("garamond.docx");
    writeFile(pdf, facesPdf({{"Garamond", 0.95}}, pages));
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
    ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
    EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "3\n");
}

} // namespace
