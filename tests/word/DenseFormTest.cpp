// A dense filled form in a narrow face that is not embedded: each run keeps the width it has on
// the page in the face the document names, so labels neither wrap nor run into their
// neighbours, and the page stays one page.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"
#include "testsupport/Fonts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

std::string program() {
    return std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
}

bool haveTool(const char* name) {
    return jx_test::run(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// Glyph widths of the narrow face, in thousandths of the size: a condensed sans face is about
// four fifths as wide as Helvetica.
int narrowWidth(unsigned char c) {
    if (strchr(" .,:;il!|'()-", c) != nullptr)
        return 230;
    if ((c >= 'A' && c <= 'Z') || c == 'm' || c == 'w')
        return 560;
    return 440;
}

float narrowTextWidth(const std::string& text, float size) {
    float w = 0;
    for (unsigned char c : text)
        w += narrowWidth(c) * size / 1000;
    return w;
}

std::string text(float x, float y, const std::string& s, float size = 8) {
    char head[64];
    snprintf(head, sizeof head, "BT /F1 %g Tf %g %g Td (", size, x, y);
    return head + s + ") Tj ET\n";
}

std::string rule(float y) {
    return "0.5 w 36 " + std::to_string(y) + " m 576 " + std::to_string(y) + " l S\n";
}

std::string box(float x, float y) {
    return "0.6 w " + std::to_string(x) + " " + std::to_string(y) + " 6 6 re S\n";
}

const char* const kIrsLabel = "IRS Use Only\\227Do not write or staple in this space.";

// A tax form's head and income lines: two stacked 6-point header lines, a title with a label
// set flush right on its baseline, checkboxes, numbered lines with leader dots and amounts at
// the right edge, two items on one baseline, two lines only 9 points apart, thin rules.
std::string formPage() {
    std::string c;
    c += text(36, 770, "Department of the Treasury\\227Internal Revenue Service", 6);
    c += text(36, 763, "(99) U.S. Individual Income Tax Return", 6);
    c += text(36, 744, "Form 1040", 14);
    // The label is drawn in 7 points, flush with the right edge of the form.
    float irs = narrowTextWidth("IRS Use Only-Do not write or staple in this space.", 7);
    c += text(576 - irs, 744, kIrsLabel, 7);
    c += rule(738);
    c += box(36, 726) + text(45, 727, "Single") + box(90, 726) +
         text(99, 727, "Married filing jointly") + box(200, 726) +
         text(209, 727, "Head of household");
    c += rule(720);
    const std::string dots = " . . . . . . . . . . . . . . . . . .";
    float y = 706;
    struct Pair {
        const char* a;
        const char* labelA;
        const char* b;
        const char* labelB;
        const char* amount;
    } pairs[] = {
        {"2a", "Tax-exempt interest", "2b", "Taxable interest", "140."},
        {"3a", "Qualified dividends", "3b", "Ordinary dividends", "85."},
        {"6a", "Social security benefits", "6b", "Taxable amount", "0."},
    };
    c += text(36, y, "1a") + text(50, y, "Total amount from Form(s) W-2, box 1" + dots) +
         text(470, y, "1a") + text(540, y, "52,300.") + rule(y - 4);
    for (const Pair& p : pairs) {
        y -= 13;
        c += text(36, y, p.a) + text(50, y, p.labelA) + text(180, y, p.a) + text(230, y, "0.");
        c += text(300, y, "b") + text(310, y, std::string(p.labelB) + " . . . . .") +
             text(470, y, p.b) + text(540, y, p.amount) + rule(y - 4);
    }
    y -= 13;
    c += text(36, y, "9b") + text(50, y, "Adjustments to income from Schedule 1, line 26") +
         text(470, y, "9b") + text(540, y, "1,200.");
    y -= 9;
    c += text(36, y, "10") +
         text(50, y, "Subtract line 9b from line 9. This is your adjusted gross income" + dots) +
         text(470, y, "10") + text(540, y, "51,325.") + rule(y - 4);
    y -= 13;
    c += text(36, y, "15a") + text(52, y, "Taxable income") + text(180, y, "15a") +
         text(230, y, "38,475.") + box(300, y - 1) + text(309, y, "16a Tax from tables") +
         text(470, y, "16a") + text(540, y, "4,380.") + rule(y - 4);
    return c;
}

// The form in the narrow face, named but not embedded: its widths come from the font
// dictionary alone.
std::string narrowFormPdf() {
    std::string widths;
    for (int c = 32; c <= 255; c++)
        widths += std::to_string(narrowWidth((unsigned char)c)) + " ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /HelveticaNeueLTStd-Cn /Encoding "
        "/WinAnsiEncoding /FirstChar 32 /LastChar 255 /Widths [" +
            widths + "] /FontDescriptor 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents 5 0 R >>",
        PdfBuilder::streamText("", formPage()),
        "<< /Type /FontDescriptor /FontName /HelveticaNeueLTStd-Cn /Flags 32 /FontBBox [-166 "
        "-214 1106 957] /ItalicAngle 0 /Ascent 716 /Descent -207 /CapHeight 716 /StemV 80 >>",
    };
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

int convert(const std::string& pdf, const std::string& out) {
    return jx_test::run(quote(program()) + " -a VAD2Ivivi -i " + quote(pdf) + " -f docx -o " +
                        quote(out) + " >/dev/null 2>&1")
        .status;
}

std::string documentXml(const std::string& docx) {
    return jx_test::run("unzip -p " + quote(docx) + " word/document.xml").out;
}

// The character spacing of the Word run that holds the text, in twentieths of a point; 0 when
// the run has none, and "missing" is set when no run holds it.
int spacingOfRunWith(const std::string& xml, const std::string& needle, bool* missing) {
    size_t at = xml.find(needle);
    *missing = at == std::string::npos;
    if (*missing)
        return 0;
    size_t run = xml.rfind("<w:r>", at);
    size_t spacing = xml.find("<w:spacing w:val=\"", run);
    if (spacing == std::string::npos || spacing > at)
        return 0;
    return atoi(xml.c_str() + spacing + strlen("<w:spacing w:val=\""));
}

struct Converted {
    std::string docx, xml;
};

// Both faces of the form: Helvetica, which readers set in a face of the same widths, and the
// narrow face, which they set in a wider one.
TEST(DenseForm, RunsKeepTheirPageWidthInTheFaceNamed) {
    if (access(program().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    JX_REQUIRE_FACES("Liberation Sans"); // else nothing measures Arial
    TempFolder folder;
    writeFile(folder.file("helvetica.pdf"), makePdf({formPage()}));
    writeFile(folder.file("narrow.pdf"), narrowFormPdf());
    for (const char* name : {"helvetica", "narrow"}) {
        SCOPED_TRACE(name);
        std::string docx = folder.file(std::string(name) + ".docx");
        ASSERT_EQ(convert(folder.file(std::string(name) + ".pdf"), docx), 0);
        std::string xml = documentXml(docx);
        bool missing = false;
        int irs = spacingOfRunWith(xml, "IRS Use Only", &missing);
        ASSERT_FALSE(missing);
        int subtract = spacingOfRunWith(xml, "Subtract line 9b", &missing);
        ASSERT_FALSE(missing);
        if (std::string(name) == "narrow") {
            // Arial is about a quarter wider than the narrow face: each letter gives back
            // about a third of a point at these sizes.
            EXPECT_LT(irs, -3);
            EXPECT_LT(subtract, -3);
        } else {
            EXPECT_GE(irs, -2);
            EXPECT_GE(subtract, -2);
        }
        // The header lines keep their order, and the checkboxes come out as shapes.
        size_t first = xml.find("Department of the Treasury");
        size_t second = xml.find("(99) U.S. Individual Income Tax Return");
        ASSERT_NE(first, std::string::npos);
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
        EXPECT_NE(xml.find("Small Square"), std::string::npos);
    }
}

// In the office suite the form stays one page, and the flush-right label stays on one line.
TEST(DenseForm, StaysOnePageInTheOfficeSuite) {
    if (access(program().c_str(), X_OK) != 0 || !haveTool("qpdf") || !haveTool("mutool"))
        GTEST_SKIP() << "program, qpdf or mutool missing";
    if (!haveTool("soffice"))
        GTEST_SKIP() << "the office suite (soffice) is not installed: pages not counted";
    JX_REQUIRE_FACES("Liberation Sans");
    TempFolder folder;
    writeFile(folder.file("narrow.pdf"), narrowFormPdf());
    std::string docx = folder.file("narrow.docx");
    ASSERT_EQ(convert(folder.file("narrow.pdf"), docx), 0);
    std::string out = folder.file("office");
    jx_test::run("soffice -env:UserInstallation=file://" + folder.file("profile") +
                 " --headless --norestore --convert-to pdf --outdir " + quote(out) + " " +
                 quote(docx) + " >/dev/null 2>&1");
    std::string rendered = out + "/narrow.pdf";
    ASSERT_EQ(access(rendered.c_str(), R_OK), 0) << "the office suite wrote no PDF";
    EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "1\n");
    std::string lines =
        jx_test::run("mutool draw -F txt -o - " + quote(rendered) + " 2>/dev/null").out;
    size_t at = lines.find("IRS Use Only");
    ASSERT_NE(at, std::string::npos) << lines;
    size_t end = lines.find('\n', at);
    EXPECT_NE(lines.substr(at, end - at).find("this space."), std::string::npos) << lines;
}

} // namespace
