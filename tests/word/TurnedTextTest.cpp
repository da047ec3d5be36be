// A line turned a quarter or a half turn on an upright page is written in docx, through the
// program, as a group at the line's place holding a text box turned by the line's turn; the
// package stays valid. A turned form field keeps its label whole, and any glyph a clip's edge
// cuts is kept.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace exporttest;
using jx_test::quote;

namespace {

// The number after "name:" in a VML style, or NAN.
double styleValue(const std::string& style, const std::string& name) {
    size_t at = style.find(name + ":");
    return at == std::string::npos ? NAN : atof(style.c_str() + at + name.size() + 1);
}

} // namespace

TEST(TurnedText, ATurnedLineIsATurnedBoxInAGroupAtItsPlace) {
    if (access(converterPath().c_str(), X_OK) != 0 || !haveCommand("unzip"))
        GTEST_SKIP() << "program or unzip missing";
    struct Case {
        const char* matrix; // the line's text matrix, starting at (300, 600) of the PDF page
        int rotation;       // the turn of the box, clockwise on the displayed page
    } cases[] = {
        {"0 -1 1 0", 90},   // reading down the page
        {"-1 0 0 -1", 180}, // upside down
        {"0 1 -1 0", 270},  // reading up the page
    };
    std::vector<std::string> pages;
    for (const Case& c : cases)
        pages.push_back(
            std::string("BT /F1 12 Tf 72 740 Td (Upright heading) Tj ET BT /F1 12 Tf ") + c.matrix +
            " 300 600 Tm (Turned words here) Tj ET");
    TempFolder folder;
    std::string pdf = folder.file("turned.pdf"), docx = folder.file("turned.docx");
    writeFile(pdf, makePdf(pages));
    ASSERT_EQ(jx_test::run(quote(converterPath()) + " -a VAD2Ivivi -i " + quote(pdf) + " -o " +
                           quote(docx) + " >/dev/null 2>&1")
                  .status,
              0);
    std::string xml = jx_test::run("unzip -p " + quote(docx) + " word/document.xml").out;
    ASSERT_FALSE(xml.empty());

    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const Case& c = cases[i];
        // Shape numbers count from the page's own range.
        std::string id = "<v:group id=\"Group " + std::to_string((i + 1) * 10000 + 1) + "\"";
        size_t group = xml.find(id), end = xml.find("</v:group>", group);
        ASSERT_NE(group, std::string::npos) << c.rotation << "\n" << xml;
        std::string style = xml.substr(group, xml.find('>', group) - group);
        double left = styleValue(style, "margin-left"), top = styleValue(style, "margin-top");
        double width = styleValue(style, "width"), height = styleValue(style, "height");
        // Inside the page, and over the line's first glyph (at 300, 192 from the top left).
        EXPECT_GE(left, 0) << style;
        EXPECT_GE(top, 0) << style;
        EXPECT_LE(left + width, 612) << style;
        EXPECT_LE(top + height, 792) << style;
        EXPECT_NEAR(300, c.rotation == 180 ? left + width : left + width / 2, 14) << style;
        EXPECT_NEAR(192,
                    c.rotation == 270  ? top + height
                    : c.rotation == 90 ? top
                                       : top + height / 2,
                    14)
            << style;
        std::string inside = xml.substr(group, end - group);
        EXPECT_NE(inside.find("rotation:" + std::to_string(c.rotation) + ";"), std::string::npos)
            << inside;
        EXPECT_NE(inside.find("Turned words here"), std::string::npos) << inside;
        EXPECT_EQ(inside.find("layout-flow"), std::string::npos) << inside;
    }
    EXPECT_EQ(xml.find("Turned words here", xml.rfind("</v:group>")), std::string::npos);

    // The package: the zip, the main part's XML and a reader of Word documents.
    std::string checks[] = {
        "unzip -tq " + quote(docx),
        "unzip -p " + quote(docx) + " word/document.xml | xmllint --noout -",
        "/usr/bin/python3 -c 'import docx, sys; docx.Document(sys.argv[1])' " + quote(docx),
    };
    bool have[] = {true, haveCommand("xmllint"),
                   jx_test::run("/usr/bin/python3 -c 'import docx' 2>/dev/null").status == 0};
    for (size_t i = 0; i < 3; i++) {
        if (have[i]) {
            EXPECT_EQ(jx_test::run(checks[i] + " >/dev/null 2>&1").status, 0) << checks[i];
        }
    }
}

// A form field turned by its appearance's matrix, or standing on a turned page, starts its
// label at the edge of its box: the first letter lies inside the box, and is kept, whichever
// way the label reads.
TEST(TurnedText, TurnedFieldLabelsKeepTheirFirstLetter) {
    struct Case {
        const char* page;   // the page's own entries
        const char* matrix; // the appearance's
        const char* clip;   // drawn before the label, in the appearance
        const char* label;
    } cases[] = {
        {"", "0 1 -1 0 0 0", "", "Rot-ccw field"},
        {"", "0 1 -1 0 0 0", "1 1 148 18 re W n", "Rot-ccw field"},
        {"", "0 -1 1 0 0 0", "", "Rot-cw field"},
        {"/Rotate 90", "0 -1 1 0 0 0", "", "Rot-cw field"},
        {"/Rotate 270", "0 1 -1 0 0 0", "", "Rot-ccw field"},
        {"/Rotate 180", "-1 0 0 -1 0 0", "", "Rot-half field"},
    };
    for (const Case& c : cases) {
        const std::string content =
            std::string("q ") + c.clip + " BT /F1 12 Tf 0 5 Td (" + c.label + ") Tj ET Q";
        ParsedImages page = parseImages(
            "BT /F1 12 Tf 72 700 Td (Body text) Tj ET", std::string(c.page) + " /Annots [11 0 R]",
            false,
            {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [300 300 320 450] /F 4 "
             "/AP << /N 12 0 R >> >>",
             PdfBuilder::streamText(
                 std::string("/Type /XObject /Subtype /Form /BBox [0 0 150 20] "
                             "/Resources << /Font << /F1 3 0 R >> >> /Matrix [") +
                     c.matrix + "]",
                 content)});
        EXPECT_NE(page.txt.find(c.label), std::string::npos)
            << c.page << " " << c.matrix << " " << c.clip << ": " << page.txt;
    }
}

// A glyph that a clip's edge cuts shows its part within and is kept: upright text starting a
// point left of the clip, and a letter at the clip's left edge whose spacing sets the pen back
// (right-to-left text set tight).
TEST(TurnedText, GlyphsAClipEdgeCutsAreKept) {
    struct Case {
        const char* content;
        const char* word;
    } cases[] = {
        {"q 101 690 100 30 re W n BT /F1 12 Tf 100 700 Td (Rim) Tj ET Q", "Rim"},
        {"q 100 690 100 30 re W n BT /F1 12 Tf -20 Tc 100 700 Td (W) Tj ET Q", "W"},
    };
    for (const Case& c : cases) {
        ParsedImages page = parseImages(c.content);
        EXPECT_NE(page.txt.find(c.word), std::string::npos) << c.content << ": " << page.txt;
    }
}
