// Floating objects keep their place in the text flow: a picture or turned text drawn between
// two paragraphs comes between them in flowing HTML and in plain text, and a figure page whose
// turned axis label is long stays upright. Each case runs the program on a small PDF.
#include "../pdf/support/PdfBuilder.h"
#include "support/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace exporttest;

namespace {

std::string program() {
    return std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
}

// Runs the program with the arguments (no shell); its exit status.
int run(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = freopen("/dev/null", "w", stdout);
        (void)f;
        dup2(1, 2);
        std::vector<char*> argv{const_cast<char*>(program().c_str())};
        static std::string exe = program();
        argv[0] = const_cast<char*>(exe.c_str());
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A page of the content with Helvetica as F1 and a 16 x 16 grey picture as /Im1.
std::string pageWithPicture(const std::string& content) {
    return PdfBuilder::fromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 "
         "R >> /XObject << /Im1 6 0 R >> >> /Contents 5 0 R >>",
         PdfBuilder::streamText("", content),
         PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 16 /Height 16 "
                                "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                std::string(256, '\x40'))},
        "%PDF-1.4\n");
}

std::string text(float x, float y, const std::string& words) {
    return "BT /F1 12 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + words +
           ") Tj ET ";
}

const char* const kFirst = "The first paragraph stands above the figure";
const char* const kSecond = "The second paragraph follows below the figure";

// Positions of the needles in the haystack, npos for a missing one.
std::vector<size_t> positions(const std::string& s, const std::vector<std::string>& needles) {
    std::vector<size_t> out;
    for (const auto& n : needles)
        out.push_back(s.find(n));
    return out;
}

} // namespace

TEST(FloatingOrder, PictureBetweenParagraphsStaysBetweenThem) {
    if (access(program().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    // A picture and a turned label between the paragraphs.
    writeFile(pdf, pageWithPicture(text(72, 700, kFirst) + "q 200 0 0 150 72 450 cm /Im1 Do Q " +
                                   "BT /F1 12 Tf 0 1 -1 0 320 460 Tm (Label) Tj ET " +
                                   text(72, 400, kSecond)));
    // Flowing HTML: the picture between the paragraphs.
    std::string site = folder.file("flow.html");
    ASSERT_EQ(run({"-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-l", "1", "-o", site}), 0);
    std::string html = readFile(site + "/index.html");
    // Words of one look on a line share a span.
    std::vector<size_t> at = positions(html, {"stands above", "<img", "follows below"});
    for (size_t p : at)
        ASSERT_NE(p, std::string::npos) << html;
    EXPECT_LT(at[0], at[1]) << html;
    EXPECT_LT(at[1], at[2]) << html;
    // Plain text: the turned label between the paragraphs.
    std::string txt = folder.file("out.txt");
    ASSERT_EQ(run({"-a", "VAD2Ivivi", "-i", pdf, "-f", "txt", "-o", txt}), 0);
    std::string plain = readFile(txt);
    at = positions(plain, {kFirst, "Label", kSecond});
    for (size_t p : at)
        ASSERT_NE(p, std::string::npos) << plain;
    EXPECT_LT(at[0], at[1]) << plain;
    EXPECT_LT(at[1], at[2]) << plain;
}

// A figure page: an upright caption of a few words and one long turned axis label. The label
// is one run of many glyphs but fewer runs than the caption's, so the page stays upright and
// the caption reads as text, not as a turned text box.
TEST(FloatingOrder, FigurePageWithLongTurnedLabelStaysUpright) {
    ParsedPage page = parsePage(makePdf(
        {text(72, 100, "Figure 3 shows the yield") +
         "BT /F1 10 Tf 0 1 -1 0 60 200 Tm (Measured yield of the samples in grams per square "
         "metre over the whole season) Tj ET"}));
    EXPECT_EQ(page.rotation, 0);
    bool caption = false;
    for (const auto& line : page.lines)
        caption = caption || line.find("Figure 3 shows the yield") != std::string::npos;
    EXPECT_TRUE(caption);
}

// In the exact HTML layout a table in the flow of laid-out paragraphs follows them rather than
// standing at its absolute place, where text set wider by the browser would run into it.
TEST(FloatingOrder, ExactLayoutTableFollowsTheParagraphsAbove) {
    if (access(program().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(pdf, makePdf({text(72, 700, "Words above the table on the page") +
                            text(72, 686, "and a second line of words above it") +
                            "0 0 0 RG 1 w 72 600 m 372 600 l S 72 570 m 372 570 l S "
                            "72 540 m 372 540 l S 72 600 m 72 540 l S 222 600 m 222 540 l S "
                            "372 600 m 372 540 l S " +
                            text(80, 580, "Apples") + text(230, 580, "Pears") +
                            text(80, 550, "Plums") + text(230, 550, "Figs") +
                            text(72, 480, "Words below the table on the page")}));
    std::string site = folder.file("exact.html");
    ASSERT_EQ(run({"-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-l", "0", "-o", site}), 0);
    std::string html = readFile(site + "/index.html");
    size_t table = html.find("<table");
    ASSERT_NE(table, std::string::npos) << html;
    // No positioned box around the table, and the text above comes first.
    size_t box = html.rfind("table-container", table);
    EXPECT_TRUE(box == std::string::npos || html.find("position: absolute", box) > table)
        << html.substr(box == std::string::npos ? 0 : box, 400);
    // The words may stand in spans of their own, each blank with its spacing.
    EXPECT_LT(html.find("second"), table);
    size_t below = html.find("below the table");
    EXPECT_TRUE(below != std::string::npos && below > table);
}
