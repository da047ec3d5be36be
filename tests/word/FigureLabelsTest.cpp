// The small labels of a paper's figures become text boxes of their own, which the office suite
// opens and lays out as the page has them: such boxes once kept it busy for good.
#include "../pdf/support/PdfBuilder.h"
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

std::string num(double v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
}

const char* const kLabels[] = {"0.25", "Speedup", "time (s)", "10", "x",           "(a)",
                               "1.5",  "k=2",     "Fig. 3",   "n",  "TraceMonkey", "y"};
constexpr int kLabelCount = sizeof(kLabels) / sizeof(kLabels[0]);
constexpr int kPages = 2;
constexpr int kLabelsPerPage = 35;

// Lines of body text in the column at x, from y0 down to y1; word is where the text goes on.
std::string bodyText(double x, double y0, double y1, int& word) {
    static const char* const words[] = {"the",  "quick", "brown", "fox",   "jumps", "over",
                                        "a",    "lazy",  "dog",   "while", "seven", "wise",
                                        "owls", "watch", "from",  "old",   "oak",   "trees"};
    const int count = sizeof(words) / sizeof(words[0]);
    std::string c;
    for (double y = y0; y > y1; y -= 11) {
        std::string line;
        while (line.size() < 44)
            line += std::string(line.empty() ? "" : " ") + words[word++ % count];
        c += "BT /F1 9 Tf " + num(x) + " " + num(y) + " Td (" + line + ") Tj ET\n";
    }
    return c;
}

// A chart: two axes, a curve of many points (a drawing complex enough to stay a picture) and
// small labels in Helvetica scattered over it.
std::string figure(double x, double y, double w, double h, int labels, int seed) {
    std::string c = "0.5 w 0 G " + num(x) + " " + num(y + h) + " m " + num(x) + " " + num(y) +
                    " l " + num(x + w) + " " + num(y) + " l S\n";
    for (int i = 0; i < 60; i++) {
        double px = x + w * i / 59.0, py = y + h / 2 + h / 3 * std::sin(i / 6.0 + seed);
        c += num(px) + " " + num(py) + (i == 0 ? " m " : " l ");
    }
    c += "S\n";
    for (int i = 0; i < labels; i++) {
        double lx = x + 4 + (i * 37) % (int)(w - 40), ly = y + 4 + (i * 23) % (int)(h - 12);
        c += "BT /F2 7 Tf " + num(lx) + " " + num(ly) + " Td (" +
             kLabels[(i + seed) % kLabelCount] + ") Tj ET\n";
    }
    return c;
}

// Two pages of a two-column paper whose columns each end in a labelled chart at the page's foot.
// The body is set in a face the suite lacks (Garamond, not embedded): its wider substitute
// pushes text on from page to page, and the labels' anchors with it.
std::string paper() {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Garamond >>");
    b.addObject(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    int word = 0;
    for (int p = 0; p < kPages; p++) {
        std::string c;
        for (int column = 0; column < 2; column++) {
            double x = 56 + column * 260;
            c += bodyText(x, 740, 230, word);
            int labels = column == 0 ? (kLabelsPerPage + 1) / 2 : kLabelsPerPage / 2;
            c += figure(x + 10, 30, 220, 180, labels, column + p);
            c += "BT /F1 7 Tf " + num(x + 100) + " 12 Td (Speedup) Tj ET\n";
        }
        int content = b.addStream(5 + 2 * p, "", c);
        int page = b.addObject(6 + 2 * p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                          "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> "
                                          "/Contents " +
                                              std::to_string(content) + " 0 R >>");
        kids += std::to_string(page) + " 0 R ";
    }
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    return b.finish();
}

// Every value of the attribute name="..." in the text, in order.
std::vector<std::string> attributeValues(const std::string& xml, const std::string& name) {
    std::vector<std::string> values;
    const std::string open = " " + name + "=\"";
    for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        size_t start = at + open.size(), end = xml.find('"', start);
        values.push_back(xml.substr(start, end - start));
    }
    return values;
}

class FigureLabels : public ::testing::Test {
protected:
    void SetUp() override {
        if (access(converterPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "program missing";
        pdf = folder.file("paper.pdf");
        docx = folder.file("paper.docx");
        writeFile(pdf, paper());
        ASSERT_EQ(jx_test::run(quote(converterPath()) + " -a VAD2Ivivi -i " + quote(pdf) + " -o " +
                               quote(docx) + " >/dev/null 2>&1")
                      .status,
                  0);
        xml = jx_test::run("unzip -p " + quote(docx) + " word/document.xml").out;
        ASSERT_FALSE(xml.empty());
    }

    TempFolder folder;
    std::string pdf, docx, xml;
};

TEST_F(FigureLabels, EachLabelIsATextBoxOfItsOwnSizedByTheLayout) {
    std::vector<std::string> ids, spids;
    int labels = 0;
    for (size_t at = xml.find("<v:shape "); at != std::string::npos;
         at = xml.find("<v:shape ", at + 1)) {
        std::string start = xml.substr(at, xml.find('>', at) - at);
        if (start.find("type=\"#_x0000_t202\"") == std::string::npos)
            continue;
        ids.push_back(attributeValues(start, "id")[0]);
        spids.push_back(attributeValues(start, "o:spid")[0]);
        // The captions at the pages' foot float on the page in boxes that grow to fit their
        // lines; the labels above end more than two of their lines over them, and text the
        // reader sets lower passes the captions above and below. The labels keep the size the
        // layout gave them.
        std::string shape = xml.substr(at, xml.find("</v:shape>", at) - at);
        if (shape.find("mso-fit-shape-to-text") == std::string::npos)
            labels++;
        else
            EXPECT_NE(shape.find("<w10:wrap type=\"topAndBottom\""), std::string::npos) << shape;
    }
    EXPECT_EQ(labels, kPages * kLabelsPerPage);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(std::set<std::string>(spids.begin(), spids.end()).size(), spids.size());
    // The type the boxes name is defined before the first of them.
    size_t type = xml.find("<v:shapetype id=\"_x0000_t202\"");
    ASSERT_NE(type, std::string::npos);
    EXPECT_LT(type, xml.find("type=\"#_x0000_t202\""));
}

TEST_F(FigureLabels, TheOfficeSuiteOpensThePagesWithEveryLabel) {
    if (!haveCommand("soffice") || !haveCommand("mutool"))
        GTEST_SKIP() << "the office suite (soffice) or mutool is not installed: not rendered";
    std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
    ASSERT_FALSE(rendered.empty()) << "the office suite gave no PDF within 60 s of processor time";
    // The long labels come out whole, each once, as on the PDF's pages: a box too narrow for
    // its text as the suite sets it would break them or cut them off.
    auto count = [](const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            n++;
        return n;
    };
    std::string original = jx_test::run("mutool draw -q -F txt " + quote(pdf)).out;
    std::string office = jx_test::run("mutool draw -q -F txt " + quote(rendered)).out;
    for (const char* label : {"TraceMonkey", "Speedup"}) {
        EXPECT_GT(count(original, label), 0) << label;
        EXPECT_EQ(count(office, label), count(original, label)) << label;
    }
}

} // namespace
