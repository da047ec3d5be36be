// The Word exporter end to end: the program on the sample PDF for each output kind, the format
// taken from the output name, a stopped or failed run leaving nothing behind, and the HTML
// options through the program.
#include "../pdf/support/PdfBuilder.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Arguments through argv, no shell; standard output and error together.
Result runProgram(const std::vector<std::string>& args) {
    std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    TempFolder folder;
    std::string log = folder.file("log");
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = freopen(log.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(log);
    return r;
}

} // namespace

TEST(Exporter, ProgramConvertsTheSample) {
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    std::string sample = std::string(JX_SOURCE_DIR) + "/samples/hello.pdf";
    TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        const char* output;
        int status;
        const char* starts; // the output's first bytes, or the expected message
    } cases[] = {
        // The suffix of -o names the format when -f is missing.
        // Each paragraph of plain text starts its own line.
        {{"-o", folder.file("a.txt")}, "a.txt", 0, "\xEF\xBB\xBFHello from VIVIZOzovavari\n"},
        {{"-o", folder.file("b.docx")}, "b.docx", 0, "PK"},
        // A suffix that names no format is an error, not a docx under that name.
        {{"-o", folder.file("c.out")}, "c.out", 1, "ends in .out, no format this program writes"},
        // Nor is plain text named .docx.
        {{"-f", "txt", "-o", folder.file("d.docx")},
         "d.docx",
         1,
         "ends in .docx, but -f names txt"},
        // HTML is a folder: its viewer document starts like this.
        {{"-f", "html", "-o", folder.file("e.html")},
         "e.html/index.html",
         0,
         "\xEF\xBB\xBF<!DOCTYPE html>"},
        // An output path that cannot be replaced: a clear failure, and what was there stays.
        {{"-f", "html", "-o", folder.file("f.html")}, "f.html/keep", 1, "Error, "},
    };
    mkdir(folder.file("f.html").c_str(), 0700);
    writeFile(folder.file("f.html/keep"), "");
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", sample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        EXPECT_EQ(r.status, c.status) << c.output << r.out;
        std::string written = readFile(folder.file(c.output));
        if (c.status == 0) {
            EXPECT_EQ(written.compare(0, strlen(c.starts), c.starts), 0) << c.output;
            EXPECT_NE(r.out.find("Successfully converted!"), std::string::npos) << r.out;
        } else {
            EXPECT_TRUE(written.empty()) << c.output;
            EXPECT_EQ(access(folder.file(c.output).c_str(), F_OK), strstr(c.output, "/") ? 0 : -1)
                << c.output;
            EXPECT_NE(r.out.find(c.starts), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << r.out;
        }
    }
    // Only the outputs: no work folder is left beside them.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "b.docx", "e.html", "f.html"}));
    // The package holds its parts and nothing of the work that made them.
    std::string listing = folder.file("parts");
    std::string command = "unzip -Z1 '" + folder.file("b.docx") + "' > '" + listing + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    std::string names = readFile(listing);
    EXPECT_NE(names.find("word/document.xml\n"), std::string::npos) << names;
    EXPECT_EQ(names.find("deflated"), std::string::npos) << names;
}

TEST(Exporter, StoppedOrFailedRunLeavesNothing) {
    setUpParserConfiguration();
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(
        pdf, makePdf({"BT /F1 12 Tf 72 700 Td (One) Tj ET", "BT /F1 12 Tf 72 700 Td (Two) Tj ET"}));
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto* path = new JXString(-1L, pdf.c_str());
    PDXDocument doc(path, nullptr, nullptr, nullptr);
    path->release();
    ASSERT_TRUE(doc.isOpenSuccess());
    JXPDFOptions options;
    options.wordOptions = new JXDED2IdirOptions();
    for (bool stopAfterFirst : {true, false}) {
        std::unique_ptr<JXPDFExporter> exporter(JXDocxPDFExporterCreate("docx", &options));
        ASSERT_NE(exporter, nullptr);
        auto* format = new JXString(-1L, "docx");
        auto* output = new JXString(-1L, folder.file("out.docx").c_str());
        exporter->convertPDFBegin(format, output, 2);
        format->release();
        output->release();
        std::atomic<bool> stop{false};
        EXPECT_TRUE(exporter->convertPDFPage(doc.getPage(1), 1, 1, 2, &stop, false));
        EXPECT_TRUE(exporter->mergeDocumentPageTempFileInOrderIfReady());
        if (stopAfterFirst) {
            stop.store(true);
            EXPECT_FALSE(exporter->convertPDFPage(doc.getPage(2), 2, 2, 2, &stop, false));
            // A stopped run writes nothing at its end.
            exporter->convertPDFEnd(nullptr);
        } else {
            // The page never converts: the driver discards the run.
            EXPECT_FALSE(exporter->convertPDFPage(nullptr, 2, 2, 2, &stop, false));
        }
        EXPECT_EQ(folder.entries().size(), 3u)
            << "the work folder and the package being written are there until the end";
        exporter->convertPDFDiscard();
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.pdf"}) << stopAfterFirst;
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

namespace {

// A page with text, a ruled two-by-two table, a small image and one too large to embed
// (noise, which no image format can shrink below the data-URL limit).
std::string htmlTestPdf() {
    std::string noise(160 * 160 * 3, '\0');
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = (char)(state >> 16);
    }
    std::string content =
        "BT /F1 14 Tf 72 720 Td (Quarterly report) Tj ET "
        "BT /F1 11 Tf 72 690 Td (Plain words before the table.) Tj ET "
        "0 0 0 RG 1 w 72 600 m 372 600 l S 72 570 m 372 570 l S 72 540 m 372 540 l S "
        "72 600 m 72 540 l S 222 600 m 222 540 l S 372 600 m 372 540 l S "
        "BT /F1 11 Tf 80 580 Td (Apples) Tj ET BT /F1 11 Tf 230 580 Td (Pears) Tj ET "
        "BT /F1 11 Tf 80 550 Td (Plums) Tj ET BT /F1 11 Tf 230 550 Td (Figs) Tj ET "
        "q 40 0 0 40 72 450 cm /Small Do Q q 160 0 0 160 200 300 cm /Large Do Q";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 "
        "R >> /XObject << /Small 6 0 R /Large 7 0 R >> >> /Contents 5 0 R >>",
        PdfBuilder::streamText("", content),
        PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                               "/ColorSpace /DeviceGray /BitsPerComponent 8",
                               std::string(64, '\x80')),
        PdfBuilder::streamText("/Type /XObject /Subtype /Image /Width 160 /Height 160 "
                               "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                               noise),
    };
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

int runArgv(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The values of every src and href attribute.
std::vector<std::string> references(const std::string& html) {
    std::vector<std::string> out;
    for (const char* name : {" src=\"", " href=\""}) {
        for (size_t at = html.find(name); at != std::string::npos; at = html.find(name, at + 1)) {
            size_t start = at + strlen(name);
            size_t end = html.find('"', start);
            if (end == std::string::npos)
                break;
            out.push_back(html.substr(start, end - start));
        }
    }
    return out;
}

// The text a reader sees: tags dropped, a tab as a space, white space runs as one space.
// Words of one line may sit in separate spans.
std::string visibleText(const std::string& html) {
    std::string text;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            if (html.compare(i, 18, "<span class=\"tab\"") == 0)
                text += ' ';
            i = end + 1;
            continue;
        }
        if (html.compare(i, 6, "&nbsp;") == 0) {
            text += ' ';
            i += 6;
            continue;
        }
        char c = html[i++];
        bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!blank)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return text;
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// Every layout, merging mode and packaging through the program: the viewer document names
// only files that exist, keeps the text, inlines or links its style sheet and script, and
// embeds exactly the images the mode asks for.
TEST(Exporter, HTMLOptionMatrix) {
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(pdf, htmlTestPdf());
    const bool haveUnzip = runArgv({"unzip", "-v"}) == 0;
    struct Case {
        int layout, merge;
        bool zip;
        int bar = 1, paragraph = 0;
    };
    std::vector<Case> cases;
    for (int layout : {0, 1})
        for (int merge : {0, 1, 2, 3})
            for (bool zip : {false, true})
                cases.push_back({layout, merge, zip});
    cases.push_back({0, 0, false, 0, 0});
    cases.push_back({1, 2, false, 0, 1});
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " merge " << c.merge << " zip "
                                        << c.zip << " bar " << c.bar << " e " << c.paragraph);
        std::string output = folder.file("out" + std::to_string(n++) + ".html");
        std::vector<std::string> args = {"-a", "VAD2Ivivi",
                                         "-i", pdf,
                                         "-f", "html",
                                         "-o", output,
                                         "-l", std::to_string(c.layout),
                                         "-m", std::to_string(c.merge),
                                         "-b", std::to_string(c.bar),
                                         "-e", std::to_string(c.paragraph)};
        if (c.zip)
            args.push_back("-z");
        Result r = runProgram(args);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Successfully converted!"), std::string::npos) << r.out;
        // Nothing but the program's own report lines: no size announcements.
        EXPECT_EQ(r.out.find("\xE6\x96\x87\xE4\xBB\xB6"), std::string::npos) << r.out;
        std::string site = output;
        if (c.zip) {
            EXPECT_FALSE(exists(output));
            ASSERT_TRUE(exists(output + ".zip"));
            if (!haveUnzip)
                continue;
            // The zip holds one top folder named after the output.
            std::string unzipped = output + ".unzipped";
            ASSERT_EQ(runArgv({"unzip", "-q", output + ".zip", "-d", unzipped}), 0);
            EXPECT_EQ(entriesOf(unzipped).size(), 1u);
            site = unzipped + "/" + output.substr(output.rfind('/') + 1);
        }
        // Only the viewer's files (and the folder's marker): no work files of the conversion.
        for (const std::string& name : entriesOf(site))
            EXPECT_TRUE(
                std::set<std::string>({"index.html", "example.html", "jx-pdf-viewer.css",
                                       "jx-pdf-viewer.min.js", "images", ".vivizozovavari-output"})
                    .count(name))
                << name;
        std::string index = readFile(site + "/index.html");
        ASSERT_FALSE(index.empty());
        EXPECT_TRUE(exists(site + "/example.html"));
        EXPECT_NE(index.find(c.layout == 0 ? "exact-page-layout" : "text-flow-layout"),
                  std::string::npos);
        EXPECT_EQ(index.find("id=\"jx-pdf-navbar\"") != std::string::npos, c.bar != 0);
        const std::string text = visibleText(index);
        for (const char* word : {"Quarterly report", "Plain words before the table.", "Apples",
                                 "Pears", "Plums", "Figs"})
            EXPECT_NE(text.find(word), std::string::npos) << word;
        EXPECT_EQ(exists(site + "/jx-pdf-viewer.css"), c.merge == 0);
        EXPECT_EQ(exists(site + "/jx-pdf-viewer.min.js"), c.merge == 0);
        EXPECT_EQ(index.find("<style type=\"text/css\">") != std::string::npos &&
                      index.find(":root") != std::string::npos,
                  c.merge != 0);

        int embedded = 0, linked = 0;
        for (const std::string& target : references(index)) {
            if (target.rfind("data:", 0) == 0) {
                embedded++;
                continue;
            }
            EXPECT_EQ(target.find(".."), std::string::npos) << target;
            EXPECT_TRUE(exists(site + "/" + target)) << target;
            if (target.find("images/") != std::string::npos)
                linked++;
        }
        // Two pictures: linked below merging 2, the small one embedded at 2, both at 3.
        int expectEmbedded = c.merge >= 3 ? 2 : c.merge == 2 ? 1 : 0;
        EXPECT_EQ(embedded, expectEmbedded);
        EXPECT_EQ(linked, 2 - expectEmbedded);
        EXPECT_EQ(exists(site + "/images"), linked > 0);
    }
    // No hidden work folder stays behind.
    for (const std::string& name : folder.entries())
        EXPECT_NE(name[0], '.') << name;
}

// One overwrite rule: a complete new zip replaces the old one, and it holds one top folder
// named after the output.
TEST(Exporter, HTMLZipReplacesTheOldOne) {
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    TempFolder folder;
    std::string sample = std::string(JX_SOURCE_DIR) + "/samples/hello.pdf";
    writeFile(folder.file("site.html.zip"), "mine");
    Result r = runProgram(
        {"-a", "VAD2Ivivi", "-i", sample, "-f", "html", "-z", "-o", folder.file("site.html")});
    EXPECT_EQ(r.status, 0) << r.out;
    std::string zip = readFile(folder.file("site.html.zip"));
    EXPECT_EQ(zip.compare(0, 2, "PK"), 0);
    EXPECT_NE(zip.find("site.html/index.html"), std::string::npos);
    EXPECT_FALSE(exists(folder.file("site (2).html.zip")));
}

// The document's own title reaches docProps/core.xml, escaped; without one the part keeps its
// stand-in text.
TEST(Exporter, CorePropertiesCarryTheTitle) {
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    if (runArgv({"unzip", "-v"}) != 0)
        GTEST_SKIP() << "unzip missing";
    TempFolder folder;
    struct Case {
        const char* name;
        std::string trailer;
        const char* expected;
    } cases[] = {
        {"titled", "/Root 1 0 R /Info 4 0 R", "<dc:title>Q&amp;A &lt;draft&gt;</dc:title>"},
        {"untitled", "/Root 1 0 R", "<dc:title>core.xml</dc:title>"},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        b.addObject("<< /Type /Catalog /Pages 2 0 R >>");
        b.addObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.addObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
        b.addObject("<< /Title (Q&A <draft>) >>");
        std::string pdf = folder.file(std::string(c.name) + ".pdf");
        writeFile(pdf, b.finish(c.trailer));
        std::string docx = folder.file(std::string(c.name) + ".docx");
        Result r = runProgram({"-a", "VAD2Ivivi", "-i", pdf, "-o", docx});
        ASSERT_EQ(r.status, 0) << c.name << r.out;
        std::string core = folder.file(std::string(c.name) + "-core.xml");
        ASSERT_EQ(runArgv({"sh", "-c", "unzip -p \"$0\" docProps/core.xml > \"$1\"", docx, core}),
                  0);
        EXPECT_NE(readFile(core).find(c.expected), std::string::npos) << c.name << readFile(core);
    }
}
