// The page's foot (page numbers, running footers, what is drawn beside them) stands at its place
// on the page, out of the text flow: text the reader sets a little taller than the PDF runs
// into the foot's room instead of pushing the foot onto a page of its own.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "foundation/JXArray.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "testsupport/Fonts.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPDFPageParser.h"
#include "word/JXDocxPage.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxTextBoxParagraph.h"

#include <cmath>
#include <functional>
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

// The text as a plain reader takes it: the w:t elements in document order, a line break where a
// paragraph ends (a text box's paragraphs where the box is anchored).
std::string readerText(const std::string& xml) {
    std::string text;
    size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        if (xml.compare(at, 6, "</w:p>") == 0) {
            text += '\n';
        } else if (xml.compare(at, 5, "<w:t>") == 0 || xml.compare(at, 5, "<w:t ") == 0) {
            size_t start = xml.find('>', at) + 1;
            text += xml.substr(start, xml.find("</w:t>", start) - start);
        }
        at++;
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

// What the Word layout made of one page's foot.
struct PageFoot {
    // The texts of the boxes placed on the page, left to right, a box's lines joined by " / ".
    std::vector<std::string> boxes;
    // Each line of each box: its runs' widths as the reader sets them, with their spacing.
    std::vector<float> widths;
    // The boxes keep the text off: text the reader sets lower passes them above and below.
    bool keepsTextOff = false;
};

// The feet of the given pages (numbered from 1) of the PDF, as the Word layout finds them.
std::vector<PageFoot> feetOf(const std::vector<std::string>& contents, std::vector<int> pages,
                             const std::string& pdf = "",
                             const std::string& mediaBox = "[0 0 612 792]") {
    std::vector<PageFoot> feet;
    withPageParser(
        pdf.empty() ? makePdf(contents, "", mediaBox) : pdf, "docx",
        [&](PDXDocument& doc, JXDocxPDFPageParser& parser) {
            JXPDFOptions options;
            options.wordOptions = new JXDED2IdirOptions();
            JXDocxManager::SharedInstance()->options = &options;
            for (int n : pages) {
                PageFoot foot;
                EXPECT_TRUE(parser.convertPDFPage(doc.getPage(n), n, n == 1, false, false));
                JXDocxPage* page = parser.currentPage;
                if (page == nullptr)
                    continue;
                for (long i = 0; i < page->allRunTextBoxArray->count; i++) {
                    auto* box = static_cast<JXDocxRunTextBox*>(page->allRunTextBoxArray->slots[i]);
                    if (!box->placedOnPage)
                        continue;
                    std::string text;
                    for (const std::string& line : box->textLines())
                        text += (text.empty() ? "" : " / ") + line;
                    while (!text.empty() && text.back() == ' ')
                        text.pop_back();
                    foot.boxes.push_back(text);
                    foot.keepsTextOff = foot.keepsTextOff || box->keepsTextOff;
                    for (long k = 0; k < box->paragraphs->count; k++) {
                        auto* line =
                            static_cast<JXDocxTextBoxParagraph*>(box->paragraphs->slots[k]);
                        float set = 0;
                        for (long r = 0; r < line->runs->count; r++) {
                            auto* run = static_cast<JXDocxRunText*>(line->runs->slots[r]);
                            set += run->textWidth + run->outsideSpacing;
                        }
                        foot.widths.push_back(set);
                    }
                }
                feet.push_back(foot);
            }
            JXDocxManager::SharedInstance()->options = nullptr;
        });
    return feet;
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
        // At the body's own size only a page number makes a foot; the end of the body, a
        // closing paragraph or a signature, stays in the text.
        {"a page number at the body's size", bodyAnd(textAt(300, 36, 11, "42")), {"42"}},
        {"a footer that numbers its page",
         bodyAnd(textAt(72, 36, 11, "Annual report") + textAt(480, 36, 11, "Page 3 of 12")),
         {"Annual report", "Page 3 of 12"}},
        {"a footer that numbers its page in German",
         bodyAnd(textAt(72, 36, 11, "Jahresbericht") + textAt(480, 36, 11, "Seite 3 von 12")),
         {"Jahresbericht", "Seite 3 von 12"}},
        {"a closing paragraph",
         bodyAnd(textAt(72, 60, 11, "In closing, the members thanked the chair") +
                 textAt(72, 46, 11, "and resolved to meet again.")),
         {}},
        {"a signature", bodyAnd(textAt(72, 50, 11, "Jane Q. Smith, Director of Finance")), {}},
        {"a mark in the margin", bodyAnd(textAt(20, 36, 11, "Draft")), {"Draft"}},
        {"a chart's scale",
         bodyAnd(textAt(100, 40, 11, "0") + textAt(200, 40, 11, "2") + textAt(300, 40, 11, "4") +
                 textAt(400, 40, 11, "6")),
         {}},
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
            // On the page, growing to fit its lines; the text, ending well above it, passes it
            // above and below where the reader sets it lower.
            EXPECT_NE(shape.find("mso-position-vertical-relative:page"), std::string::npos);
            EXPECT_NE(shape.find("mso-fit-shape-to-text:t"), std::string::npos);
            EXPECT_NE(shape.find("<w10:wrap type=\"topAndBottom\""), std::string::npos);
        }
        EXPECT_EQ(boxes, c.boxes);
        // The foot is written once, with the page's first paragraph, and a reader taking the
        // text in order reads it on lines of its own.
        std::string read = readerText(xml);
        for (const std::string& box : c.boxes) {
            size_t at = read.find(box.substr(0, 3));
            ASSERT_NE(at, std::string::npos) << read;
            EXPECT_EQ(at, read.rfind(box.substr(0, 3)));
            EXPECT_LT(at, read.find("line 1"));
            EXPECT_TRUE(at == 0 || read[at - 1] == '\n') << read;
            std::string line = read.substr(at, read.find('\n', at) - at);
            EXPECT_EQ(box.compare(0, line.size(), line), 0) << line;
        }
    }
}

// A PDF of the pages' contents in Helvetica, F1, and Helvetica whose digits read as
// Arabic-Indic digits, whose a, b, c and d as the Arabic letters alif, ba, jim and dal, and
// whose e, f and g as the Hebrew letters alef, bet and gimel, F2.
std::string pagesPdf(const std::vector<std::string>& contents) {
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                             "/CMapName /Test def 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 1 beginbfrange <30> <39> <0660> endbfrange "
                             "7 beginbfchar <61> <0627> <62> <0628> <63> <062C> <64> <062F> "
                             "<65> <05D0> <66> <05D1> <67> <05D2> endbfchar endcmap CMapName "
                             "currentdict /CMap defineresource pop end end";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
        "/ToUnicode 5 0 R >>",
        PdfBuilder::streamText("", cmap)};
    std::string kids;
    for (size_t i = 0; i < contents.size(); i++) {
        kids += std::to_string(6 + 2 * i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                          "/Font << /F1 3 0 R /F2 4 0 R >> >> /Contents " +
                          std::to_string(7 + 2 * i) + " 0 R >>");
        objects.push_back(PdfBuilder::streamText("", contents[i]));
    }
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

// In a document of pages, the foot is what recurs at its place from page to page, whatever its
// size or script; what does not recur stays in the text, however it is set.
TEST(PageFoot, TheFootOfADocumentIsWhatRecurs) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    // Three pages of body text, each under a heading of its own, and what the function gives
    // the page at its foot.
    auto threePages = [](const std::function<std::string(int)>& foot) {
        std::vector<std::string> pages;
        for (int p = 1; p <= 3; p++)
            pages.push_back(textAt(72, 760, 11, "Part " + std::to_string(p) + " of the report") +
                            bodyAnd(foot(p)));
        return pages;
    };
    // Five, six and seven; ba, jim and dal (2, 3 and 4): none the number of its page.
    const std::string arabicIndic[] = {"\xd9\xa5", "\xd9\xa6", "\xd9\xa7"};
    const std::string abjad[] = {"\xd8\xa8", "\xd8\xac", "\xd8\xaf"};
    const std::string hebrew[] = {"\xd7\x90", "\xd7\x91", "\xd7\x92"};
    // The page's text runs on down to its footer on the lines of the text, other words on each
    // page.
    auto onTheLines = [](int p, const std::string& footer) {
        static const char* kWords[] = {"the",  "quick", "brown", "fox",   "jumps", "over", "a",
                                       "lazy", "dog",   "while", "seven", "wise",  "owls"};
        std::string c = "BT /F1 11 Tf 14 TL 72 600 Td\n";
        for (int line = 0; line < 40; line++) {
            std::string text;
            for (int w = 1; w <= 8; w++)
                text += std::string(w > 1 ? " " : "") + kWords[(line + p * w) % 13];
            c += "(" + text + ") Tj T*\n";
        }
        return c + "ET\n" + textAt(72, 40, 11, footer);
    };
    const struct {
        const char* name;
        std::vector<std::string> pages;
        // The texts of each page's boxes.
        std::vector<std::vector<std::string>> boxes;
    } cases[] = {
        // At the body's size, which a page alone does not take for a foot.
        {"a running footer",
         threePages([](int) { return textAt(72, 36, 11, "Annual report of the society"); }),
         {{"Annual report of the society"},
          {"Annual report of the society"},
          {"Annual report of the society"}}},
        {"page numbers in Arabic-Indic digits",
         threePages([](int p) {
             return "BT /F2 11 Tf 300 36 Td (" + std::to_string(p + 4) + ") Tj ET\n";
         }),
         {{arabicIndic[0]}, {arabicIndic[1]}, {arabicIndic[2]}}},
        {"page numbers in abjad letters",
         threePages([](int p) {
             return "BT /F2 11 Tf 300 36 Td (" + std::string(1, (char)('a' + p)) + ") Tj ET\n";
         }),
         {{abjad[0]}, {abjad[1]}, {abjad[2]}}},
        // Letters count in their alphabet: C and D are no roman 100 and 500 here.
        {"page letters",
         threePages([](int p) { return textAt(290, 36, 11, std::string("Page ") + "BCD"[p - 1]); }),
         {{"Page B"}, {"Page C"}, {"Page D"}}},
        {"page numbers in Hebrew letters",
         threePages([](int p) {
             return "BT /F2 11 Tf 300 36 Td (" + std::string(1, (char)('d' + p)) + ") Tj ET\n";
         }),
         {{hebrew[0]}, {hebrew[1]}, {hebrew[2]}}},
        // Its dashes of one face, its digits of another: one line, read in order.
        {"a page number in two faces",
         threePages([](int p) {
             return textAt(290, 36, 11, "-") + textAt(312, 36, 11, "-") +
                    "BT /F2 11 Tf 298 36 Td (" + std::to_string(p + 4) + ") Tj ET\n";
         }),
         {{"- " + arabicIndic[0] + " -"},
          {"- " + arabicIndic[1] + " -"},
          {"- " + arabicIndic[2] + " -"}}},
        // A row on the text's lines, in its face and size, is the text's, whatever it
        // counts: a ledger's last record, numbered as the pages are.
        {"a row on the text's lines that counts",
         threePages([&](int p) {
             return onTheLines(p, "Record " + std::to_string(p + 6) + " - Paid - 1,200.00");
         }),
         {{}, {}, {}}},
        {"a footer on the text's lines",
         threePages([&](int p) {
             return onTheLines(p, "Company confidential - page " + std::to_string(p));
         }),
         {{}, {}, {}}},
        // The same row a line and a half below the text stands apart.
        {"a footer below the text's lines",
         threePages([&](int p) {
             return onTheLines(p, "") +
                    textAt(72, 26, 11, "Company confidential - page " + std::to_string(p));
         }),
         {{"Company confidential - page 1"},
          {"Company confidential - page 2"},
          {"Company confidential - page 3"}}},
        // A part that is the page's own number, or ends a part behind a separator, numbers
        // the page even where nothing else shows what recurs.
        {"a footer's title beside the page number",
         threePages([](int p) {
             return textAt(72, 40, 8, "Annual Report 2019") + textAt(530, 40, 8, std::to_string(p));
         }),
         {{"Annual Report 2019", "1"}, {"Annual Report 2019", "2"}, {"Annual Report 2019", "3"}}},
        {"a footer's title ending in the page number",
         threePages([](int p) {
             return textAt(250, 40, 8, "Annual Report 2019 \xb7 " + std::to_string(p));
         }),
         {{"Annual Report 2019 \xc2\xb7 1"},
          {"Annual Report 2019 \xc2\xb7 2"},
          {"Annual Report 2019 \xc2\xb7 3"}}},
        {"a footer's title after the page number",
         threePages(
             [](int p) { return textAt(250, 40, 8, std::to_string(p) + " | Annual Report 2019"); }),
         {{"1 | Annual Report 2019"}, {"2 | Annual Report 2019"}, {"3 | Annual Report 2019"}}},
        // Its last line recurs too: the page's text is no footer.
        {"the text's last line on the text's lines",
         threePages([&](int p) { return onTheLines(p, "Company confidential"); }),
         {{}, {}, {}}},
        // A row above a gap all of which recurs is the foot's too.
        {"a line over the page number",
         threePages([](int p) {
             return (p < 3 ? textAt(400, 60, 11, "Continued on next page") : "") +
                    textAt(300, 36, 11, std::to_string(p));
         }),
         {{"1", "Continued on next page"}, {"2", "Continued on next page"}, {"3"}}},
        // A note as wide as the text over a footer of three parts: the parts stay apart.
        {"a note across the footer's parts",
         threePages([](int p) {
             return textAt(72, 60, 8,
                           "Notes: G is implemented in Graphite, O in OpenType and T in TypeTuner, "
                           "the command line version and the web version") +
                    textAt(72, 36, 8, "Font features") + textAt(300, 36, 8, "June 18, 2020") +
                    textAt(500, 36, 8, "Page " + std::to_string(p));
         }),
         {{"Font features", "June 18, 2020", "Page 1"},
          {"Font features", "June 18, 2020", "Page 2"},
          {"Font features", "June 18, 2020", "Page 3"}}},
        // A notice as wide as the text just over a footer of three parts: each part keeps a
        // box of its own, not a line spread across the notice by letter spacing.
        {"a notice close over the footer's parts",
         threePages([](int p) {
             return textAt(72, 46, 8,
                           "Notice: this document is confidential and meant only for those "
                           "named on its cover page, who keep it") +
                    textAt(72, 36, 8, "Font features") + textAt(300, 36, 8, "June 18, 2020") +
                    textAt(500, 36, 8, "Page " + std::to_string(p));
         }),
         {{"Notice: this document is confidential and meant only for those named on its cover "
           "page, who keep it",
           "Font features", "June 18, 2020", "Page 1"},
          {"Notice: this document is confidential and meant only for those named on its cover "
           "page, who keep it",
           "Font features", "June 18, 2020", "Page 2"},
          {"Notice: this document is confidential and meant only for those named on its cover "
           "page, who keep it",
           "Font features", "June 18, 2020", "Page 3"}}},
        // Blanks before a page number stay in its box; blanks far after a part stand apart,
        // and the part's letters are not spread out to them.
        {"a footer's blanks",
         threePages([](int p) {
             return textAt(100, 36, 9, "        page " + std::to_string(p) + " / 3") +
                    textAt(300, 36, 9, "Draft") + textAt(330, 36, 9, "      ");
         }),
         {{"        page 1 / 3", "Draft", "      "},
          {"        page 2 / 3", "Draft", "      "},
          {"        page 3 / 3", "Draft", "      "}}},
        // A refrain that ends each page a stanza's gap under its stanza, nearer the text than
        // the foot: it stays in the text.
        {"a refrain over the page number",
         threePages([](int p) {
             std::string stanza = "BT /F1 11 Tf 14 TL 72 160 Td\n";
             for (int line = 1; line <= 4; line++)
                 stanza += "(Where the stanza " + std::to_string(p) + " goes, line " +
                           std::to_string(line) + ") Tj T*\n";
             return stanza + "ET\n" + textAt(72, 96, 11, "And still the river runs.") +
                    textAt(300, 60, 11, std::to_string(p));
         }),
         {{"1"}, {"2"}, {"3"}}},
        // A ledger's last row: its word recurs, its running total does not count as pages do.
        {"a ledger's total",
         threePages([](int p) {
             static const char* kTotals[] = {"1,204.50", "2,311.75", "3,020.10"};
             return textAt(72, 40, 11, "Total") + textAt(480, 40, 11, kTotals[p - 1]);
         }),
         {{}, {}, {}}},
        {"numbers counting up beside a chart's scale",
         threePages([](int p) {
             return textAt(100, 40, 11, "0") + textAt(200, 40, 11, "50") +
                    textAt(540, 40, 11, std::to_string(p + 9));
         }),
         {{"0", "50", "10"}, {"0", "50", "11"}, {"0", "50", "12"}}},
        // More rows than a foot has, where each recurs: a letterhead's address block.
        {"a footer of three rows",
         threePages([](int) {
             return textAt(72, 58, 8, "Example Holdings") + textAt(72, 48, 8, "1 Main Street") +
                    textAt(72, 38, 8, "Springfield");
         }),
         {{"Example Holdings1 Main StreetSpringfield"},
          {"Example Holdings1 Main StreetSpringfield"},
          {"Example Holdings1 Main StreetSpringfield"}}},
        {"three rows of which one recurs",
         threePages([](int p) {
             static const char* kNotes[] = {"A first note", "The second one", "Third"};
             return textAt(72, 58, 8, kNotes[p - 1]) + textAt(72, 48, 8, "1 Main Street") +
                    textAt(72, 38, 8, "Springfield");
         }),
         {{}, {}, {}}},
        // A slide's foot bar, the section it names changing from slide to slide.
        {"text on a bar",
         threePages([](int p) {
             static const char* kSections[] = {"Introduction", "Methods", "Results"};
             return "0 0 1 rg 0 20 612 40 re f 1 1 1 rg " + textAt(72, 36, 11, kSections[p - 1]) +
                    "0 0 0 rg";
         }),
         {{"Introduction"}, {"Methods"}, {"Results"}}},
        // The same bar drawn in other ways: in a space scaled down tenfold, filled and stroked,
        // and as one piece of a path with a rule running up the page's edge.
        {"text on a bar in a scaled space",
         threePages([](int p) {
             static const char* kSections[] = {"Introduction", "Methods", "Results"};
             return "q 0.1 0 0 0.1 0 0 cm 0 0 1 rg 0 200 6120 400 re f Q 1 1 1 rg " +
                    textAt(72, 36, 11, kSections[p - 1]) + "0 0 0 rg";
         }),
         {{"Introduction"}, {"Methods"}, {"Results"}}},
        {"text on a bar filled and stroked",
         threePages([](int p) {
             static const char* kSections[] = {"Introduction", "Methods", "Results"};
             return "0 0 1 rg 0 0 1 RG 0 20 612 40 re B 1 1 1 rg " +
                    textAt(72, 36, 11, kSections[p - 1]) + "0 0 0 rg";
         }),
         {{"Introduction"}, {"Methods"}, {"Results"}}},
        {"text on a bar with a rule up the page",
         threePages([](int p) {
             static const char* kSections[] = {"Introduction", "Methods", "Results"};
             return "0 0 1 rg 0 20 612 40 re 4 60 4 700 re f 1 1 1 rg " +
                    textAt(72, 36, 11, kSections[p - 1]) + "0 0 0 rg";
         }),
         {{"Introduction"}, {"Methods"}, {"Results"}}},
        // Footnotes set smaller, each page's its own: no box, though a page alone would take
        // them.
        {"footnotes",
         threePages([](int p) {
             static const char* kNotes[] = {"1 As the survey of 1998 found.",
                                            "2 Figures for the north only.",
                                            "3 See the appendix, table 4."};
             return textAt(72, 40, 8, kNotes[p - 1]);
         }),
         {{}, {}, {}}},
        {"a chart's scale drawn alike on every page",
         threePages([](int) {
             return textAt(100, 40, 11, "0") + textAt(200, 40, 11, "2") + textAt(300, 40, 11, "4") +
                    textAt(400, 40, 11, "6");
         }),
         {{}, {}, {}}},
        {"a closing paragraph",
         threePages([](int p) {
             return p < 3 ? std::string() : textAt(72, 50, 11, "Jane Q. Smith, Director");
         }),
         {{}, {}, {}}},
        // A footer without a number on every third page: a page listed alone finds it three
        // pages on, or back, as the whole run does.
        {"a footer every third page",
         [] {
             std::vector<std::string> pages;
             for (int p = 1; p <= 7; p++)
                 pages.push_back(textAt(72, 760, 11, "Part " + std::to_string(p)) +
                                 bodyAnd(p % 3 == 1 ? textAt(240, 40, 9, "Every third footer")
                                                    : std::string()));
             return pages;
         }(),
         {{"Every third footer"}, {}, {}, {"Every third footer"}, {}, {}, {"Every third footer"}}},
    };
    // Each page's boxes in the docx, between its bookmark and the next page's.
    auto boxesOf = [](const std::string& docx, int from, int to) {
        std::vector<std::vector<std::string>> boxes;
        std::string xml = documentXmlOf(docx);
        EXPECT_FALSE(xml.empty());
        for (int p = from; p <= to; p++) {
            size_t begin = xml.find("w:name=\"" + std::to_string(p) + "\"");
            size_t end = xml.find("w:name=\"" + std::to_string(p + 1) + "\"");
            EXPECT_NE(begin, std::string::npos);
            boxes.emplace_back();
            if (begin == std::string::npos)
                continue;
            for (const std::string& shape :
                 allBetween(xml.substr(begin, end == std::string::npos ? end : end - begin),
                            "<v:shape ", "</v:shape>")) {
                if (shape.find("<w:txbxContent>") == std::string::npos)
                    continue;
                boxes.back().push_back(textOf(shape));
                // The parts keep their places by their boxes, not by spreading letters: no
                // more than 2 points between letters.
                for (const std::string& spacing : allBetween(shape, "<w:spacing w:val=", "/>"))
                    EXPECT_LE(std::stoi(spacing.substr(18)), 40) << shape;
            }
        }
        return boxes;
    };
    TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = folder.file("feet" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("feet" + std::to_string(n++) + ".docx");
        writeFile(pdf, pagesPdf(c.pages));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        EXPECT_EQ(boxesOf(docx, 1, (int)c.pages.size()), c.boxes);
        // A page converted alone is read beside the pages the list left out: it boxes the
        // foot the document gives it, and nothing more, and only it is written.
        for (int p = 1; p <= (int)c.pages.size(); p++) {
            SCOPED_TRACE("-p " + std::to_string(p));
            std::string alone = folder.file("alone.docx");
            ASSERT_EQ(convertPdf(pdf, alone, "docx", "-p " + std::to_string(p)), 0);
            EXPECT_EQ(boxesOf(alone, 1, 1).front(), c.boxes[(size_t)p - 1]);
            EXPECT_EQ(documentXmlOf(alone).find("w:name=\"2\""), std::string::npos);
        }
    }
}

// Each measure of the foot on both sides of its limit, in the layout of one page.
TEST(PageFoot, TheFootsLimits) {
    // A page of 612 by 300 points with two lines of 30-point text at its top.
    auto shortPage = [](const std::string& rest) {
        return "BT /F1 30 Tf 34 TL 72 250 Td (The body of the page) Tj T* (goes on here) Tj ET\n" +
               rest;
    };
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> boxes;
        const char* mediaBox;
    } cases[] = {
        // Set smaller than the body (11 points): at most 0.92 of its size.
        {"10 points", bodyAnd(textAt(72, 36, 10, "Annual report")), {"Annual report"}, ""},
        {"10.5 points", bodyAnd(textAt(72, 36, 10.5f, "Annual report")), {}, ""},
        // In the lowest fifth of the page, which begins 158 points above its bottom.
        {"in the lowest fifth",
         bodyAnd(textAt(72, 140, 9, "Annual report")),
         {"Annual report"},
         ""},
        {"above the lowest fifth", bodyAnd(textAt(72, 160, 9, "Annual report")), {}, ""},
        // Rows of one foot stand less than 0.8 of a line apart; further apart, the upper row
        // is the end of the text.
        {"rows close together",
         bodyAnd(textAt(72, 49, 8, "Annual report") + textAt(72, 36, 8, "Second row")),
         {"Annual report / Second row"},
         ""},
        {"rows further apart",
         bodyAnd(textAt(72, 53, 8, "Annual report") + textAt(72, 36, 8, "Second row")),
         {"Second row"},
         ""},
        // Two rows of at most 0.15 of the page's height (45 points of 300).
        {"a low foot",
         shortPage(textAt(72, 24, 16, "Annual report") + textAt(72, 6, 16, "Second row")),
         {"Annual report / Second row"},
         "[0 0 612 300]"},
        // Its descenders clear of the page's edge, which would place a row it cuts.
        {"a tall foot",
         shortPage(textAt(72, 34, 24, "Annual report") + textAt(72, 10, 24, "Second row")),
         {},
         "[0 0 612 300]"},
        // Rows the page's bottom edge cuts stand on the page; rows there that lie over each
        // other (a scan's text layer), or a row the edge cuts only in part, keep to the text.
        {"a row the edge cuts",
         bodyAnd(textAt(72, 1, 11, "Last record of the scan")),
         {"Last record of the scan"},
         ""},
        {"rows the edge cuts lying over each other",
         bodyAnd(textAt(72, 4, 11, "Record 54 of the scan") +
                 textAt(72, 2, 11, "Last record of the scan")),
         {},
         ""},
        {"a tilted row the edge cuts in part",
         bodyAnd([] {
             std::string row;
             const char* words[] = {"Last", "record", "of", "the", "scan", "ends", "here"};
             for (int w = 0; w < 7; w++)
                 row += textAt(72 + 50 * w, 5 - 0.7f * w, 11, words[w]);
             return row;
         }()),
         {},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PageFoot> feet =
            feetOf({c.content}, {1}, "", *c.mediaBox ? c.mediaBox : "[0 0 612 792]");
        ASSERT_EQ(feet.size(), 1u);
        EXPECT_EQ(feet[0].boxes, c.boxes);
    }
}

// A foot under text that ends two of its lines or more above it keeps the text off: text the
// reader sets lower (a figure laid out taller) passes it rather than running over it. Under text
// that runs down to it, the page is full, and text the reader sets lower runs over the page's
// end anyway: it passes under the foot, pushing nothing.
TEST(PageFoot, TextEndingShortOfTheFootPassesIt) {
    // The page number at baseline 120, the text's last line the given distance above it in the
    // given size, and forty lines of body 14 points apart over that, the lowest the given lift
    // above the last line.
    auto page = [](float below, float size, const std::string& last, float lift) {
        std::string c;
        for (int k = 40; k >= 1; k--)
            c += textAt(72, 120 + below + lift + 14 * (k - 1), 11,
                        "The body of the page goes on here, line " + std::to_string(41 - k));
        return c + textAt(72, 120 + below, size, last) + textAt(300, 120, 9, "17");
    };
    const std::string line = "The last line of the body of the page";
    const struct {
        const char* name;
        std::string content;
        bool keepsTextOff;
    } cases[] = {
        // Two of the body's lines (28 points) between the text's bottom and the foot's top.
        {"the foot a line and a half below the text", page(32, 11, line, 14), false},
        {"the foot two lines and a half below the text", page(46, 11, line, 14), true},
        // A last line in another face and size: the pitch is its single spacing (20 points).
        {"a heading close above the foot", page(40, 16, "Heading", 24), false},
        {"a heading far above the foot", page(62, 16, "Heading", 24), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PageFoot> feet = feetOf({c.content}, {1});
        ASSERT_EQ(feet.size(), 1u);
        EXPECT_EQ(feet[0].boxes, std::vector<std::string>{"17"});
        EXPECT_EQ(feet[0].keepsTextOff, c.keepsTextOff);
    }
}

// A footer in a face narrower than any the reader has keeps the page's width: its runs' spacing
// takes up what the reader's face sets wider, as the text's own runs do.
TEST(PageFoot, TheFootKeepsThePagesWidth) {
    std::string widths;
    for (int c = 32; c <= 126; c++)
        widths += " 300";
    std::string footer = "BT /F2 9 Tf 72 24 Td (Copyright 2026 Example Holdings Limited, "
                         "all rights reserved, Page 3 of 12) Tj ET\n";
    std::string pdf = PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
         "/F2 6 0 R >> >> /Contents 5 0 R >>",
         PdfBuilder::streamText("", bodyAnd(footer)),
         "<< /Type /Font /Subtype /TrueType /BaseFont /NarrowCustomSans /FirstChar 32 "
         "/LastChar 126 /Widths [" +
             widths + "] /FontDescriptor 7 0 R /Encoding /WinAnsiEncoding >>",
         "<< /Type /FontDescriptor /FontName /NarrowCustomSans /Flags 32 /FontBBox [0 -200 1000 "
         "900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"},
        "%PDF-1.4\n");
    std::vector<PageFoot> feet = feetOf({}, {1}, pdf);
    ASSERT_EQ(feet.size(), 1u);
    ASSERT_EQ(feet[0].boxes.size(), 1u);
    ASSERT_EQ(feet[0].widths.size(), 1u);
    // 74 glyphs of 2.7 points.
    EXPECT_NEAR(feet[0].widths[0], 74 * 2.7f, 1.0f);
}

// On a right-to-left page the page number stays where the PDF has it: the paragraph that holds
// it reads left to right, as one of right-to-left text would mirror it to the other side.
TEST(PageFoot, ARightToLeftPageKeepsItsNumberInPlace) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    // a, b and c are Hebrew letters.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                             "/CMapName /Test def 1 begincodespacerange <00> <FF> "
                             "endcodespacerange 3 beginbfchar <61> <05D0> <62> <05D1> "
                             "<63> <05D2> endbfchar endcmap CMapName currentdict "
                             "/CMap defineresource pop end end";
    std::string body = "BT /F1 11 Tf 14 TL 72 740 Td\n";
    for (int i = 0; i < 10; i++)
        body += "(abc bca cab abc bca cab abc bca cab abc bca cab) Tj T*\n";
    body += "ET\n" + textAt(300, 36, 9, "7");
    TempFolder folder;
    std::string pdf = folder.file("rtl.pdf"), docx = folder.file("rtl.docx");
    writeFile(pdf,
              PdfBuilder::fromObjects(
                  {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                   "/WinAnsiEncoding /ToUnicode 6 0 R >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                   "/Font << /F1 3 0 R >> >> /Contents 5 0 R >>",
                   PdfBuilder::streamText("", body), PdfBuilder::streamText("", cmap)},
                  "%PDF-1.4\n"));
    ASSERT_EQ(convertPdf(pdf, docx), 0);
    std::string xml = documentXmlOf(docx);
    ASSERT_NE(xml.find("<w:bidi/>"), std::string::npos) << "the text reads right to left";
    size_t box = xml.find("<w:txbxContent>");
    ASSERT_NE(box, std::string::npos);
    EXPECT_NE(xml.rfind("margin-left:300pt", box), std::string::npos);
    size_t plain = xml.rfind("<w:p>", box), attributed = xml.rfind("<w:p ", box);
    ASSERT_TRUE(plain != std::string::npos || attributed != std::string::npos);
    size_t holder = plain == std::string::npos        ? attributed
                    : attributed == std::string::npos ? plain
                                                      : std::max(plain, attributed);
    std::string holderStart = xml.substr(holder, xml.find("<w:r>", holder) - holder);
    EXPECT_EQ(holderStart.find("<w:bidi/>"), std::string::npos) << holderStart;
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


// A slide's side bar whose last button the slide's bottom edge cuts, or ends on: the button
// stays on its slide, raised onto it, rather than starting a page of its own; every slide stays
// one page in the office suite.
TEST(PageFoot, ASideBarRunningOffTheSlideStaysOnItsSlide) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    const struct {
        const char* name;
        float width, height;
        // How far the last button stands below the slide's bottom edge.
        float past;
        float size;
    } cases[] = {{"4:3, cut by the edge", 364, 273, 3, 9},
                 {"16:9, on the edge", 455, 256, 0, 7},
                 {"16:9, cut by the edge", 455, 256, 3, 9}};
    TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> slides;
        for (int s = 1; s <= 3; s++) {
            std::string slide = "0.2 0.3 0.5 rg 0 0 70 " + std::to_string(c.height) + " re f\n";
            float step = (c.height - 10) / 24;
            for (int i = 0; i < 24; i++) {
                float y = i == 23 ? -c.past : c.height - 10 - (i + 1) * step;
                slide += "1 1 1 rg " +
                         textAt(4, y + 2, c.size,
                                i % 4 ? "Subsection " + std::to_string(i / 4) + "." +
                                            std::to_string(i % 4)
                                      : "Section " + std::to_string(i / 4));
            }
            slide += "0 0 0 rg " + textAt(90, c.height - 40, 16, "Slide " + std::to_string(s));
            slide += "BT /F1 10 Tf 14 TL 90 " + std::to_string(c.height - 70) + " Td\n";
            for (int line = 1; line <= 6; line++)
                slide += "(Point " + std::to_string(line) + " of the slide goes here) Tj T*\n";
            slides.push_back(slide + "ET\n");
        }
        std::string pdf = folder.file("bar" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("bar" + std::to_string(n++) + ".docx");
        writeFile(pdf, makePdf(slides, "",
                               "[0 0 " + std::to_string(c.width) + " " +
                                   std::to_string(c.height) + "]"));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        std::string xml = documentXmlOf(docx);
        // The last button of each slide: in a box placed on the slide, ending on it.
        int boxes = 0;
        for (const std::string& shape : allBetween(xml, "<v:shape ", "</v:shape>")) {
            if (textOf(shape).find("Subsection 5.3") == std::string::npos)
                continue;
            boxes++;
            size_t top = shape.find("margin-top:"), height = shape.find(";height:");
            ASSERT_NE(top, std::string::npos);
            ASSERT_NE(height, std::string::npos);
            EXPECT_NE(shape.find("mso-position-vertical-relative:page"), std::string::npos);
            EXPECT_LE(std::stof(shape.substr(top + 11)) + std::stof(shape.substr(height + 8)),
                      c.height + 0.5f)
                << shape;
        }
        EXPECT_EQ(boxes, 3);
        if (!haveCommand("soffice") || !haveCommand("qpdf"))
            continue;
        std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
        ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
        EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "3\n");
    }
}

// A chart's label that the page's end cuts stands in a box that rises to end on the page (a
// reader would move a box reaching past the end onto a page of its own), unless it would rise
// onto a label above it; a label inside the page keeps its place.
TEST(PageFoot, ALabelThePagesEndCutsRisesOntoThePage) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    // Body text down to the chart, a curve of many points that stays a picture, labels over it.
    auto page = [](float lastBaseline, const std::string& above) {
        std::string c = "BT /F1 9 Tf 11 TL 56 740 Td\n";
        for (int line = 0; line < 46; line++)
            c += "(the quick brown fox jumps over a lazy dog, line " + std::to_string(line) +
                 ") Tj T*\n";
        c += "ET\n0.5 w 0 G 66 182 m 66 2 l 286 2 l S\n";
        for (int i = 0; i < 60; i++)
            c += std::to_string(66 + 220 * i / 59.0) + " " +
                 std::to_string(92 + 60 * std::sin(i / 6.0)) + (i == 0 ? " m " : " l ");
        c += "S\n";
        const char* labels[] = {"Speedup", "time (s)", "x", "(a)"};
        for (int i = 0; i < 4; i++)
            c += textAt(70 + 37 * i, 32 + 23 * i, 7, labels[i]);
        return c + above + "BT /F1 12 Tf 126 " + std::to_string(lastBaseline) +
               " Td (Edge label) Tj ET\n";
    };
    // A row of small labels just over the cut one: rising onto them would hide both.
    std::string row;
    for (int i = 0; i < 8; i++)
        row += textAt(70 + 24 * i, 10, 6, "L" + std::to_string(i));
    const struct {
        const char* name;
        float baseline;
        std::string above;
        bool rises;
    } cases[] = {{"cut by the page's end", -3, "", true},
                 {"inside the page", 12, "", false},
                 {"cut under a row of labels", -3, row, false},
                 {"cut under labels beside it", -3, textAt(240, 10, 6, "L9"), true}};
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = folder.file("label.pdf"), docx = folder.file("label.docx");
        writeFile(pdf, makePdf({page(c.baseline, c.above)}));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        bool found = false;
        for (const std::string& shape : allBetween(documentXmlOf(docx), "<v:shape ", "</v:shape>")) {
            if (textOf(shape).find("Edge label") == std::string::npos)
                continue;
            found = true;
            size_t top = shape.find("margin-top:"), height = shape.find(";height:");
            ASSERT_NE(top, std::string::npos);
            ASSERT_NE(height, std::string::npos);
            ASSERT_NE(shape.find("mso-position-vertical-relative:page"), std::string::npos);
            float y = std::stof(shape.substr(top + 11)), h = std::stof(shape.substr(height + 8));
            // The box's top where the glyphs' ascent puts it, or raised by what passed the end
            // to end on the page.
            float drawn = 792 - c.baseline - 12;
            if (c.rises) {
                EXPECT_LE(y + h, 792.5f) << shape;
                EXPECT_LT(y, drawn - 1) << shape;
            } else {
                EXPECT_GT(y, drawn - 4) << shape;
            }
        }
        EXPECT_TRUE(found);
    }
}

} // namespace
