// pdfprobe over the shared corpus: page counts agree with qpdf where qpdf reads the file,
// and a file ours cannot open exits with 2. Speed is the benchmark's business, not a test's:
// ctest's time limit catches a hang.

#include "testsupport/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using jx_test::quote;
using jx_test::run;
using jx_test::RunResult;

// Maps a file name (column 0) to its password (column 4) from the tab-separated manifest. Rows
// without a password get no entry, so pw.count(name) tells whether one must be passed. A manifest
// that can't be opened gives an empty map, and a repeated name keeps its last password.
std::map<std::string, std::string> passwords() {
    std::map<std::string, std::string> pw;
    std::ifstream f(std::string(JX_CORPUS_DIR) + "/MANIFEST.tsv");
    std::string line;
    while (std::getline(f, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t')) {
            cols.push_back(col);
        }
        // getline yields no column after a trailing tab, so a row whose fifth field is empty at
        // the line's end has four columns. The size check must come before cols[4] is read.
        if (cols.size() > 4 && !cols[4].empty()) {
            pw[cols[0]] = cols[4];
        }
    }
    return pw;
}

// Reads the number after the first "key: " in the output. In "pages: 12" the offset 5 + 2 lands on
// the 1. A missing key gives -1, which keeps it apart from a printed 0.
int field(const std::string& out, const std::string& key) {
    size_t p = out.find(key + ": ");
    return p == std::string::npos ? -1 : atoi(out.c_str() + p + key.size() + 2);
}

} // namespace

TEST(PdfProbeTest, CorpusPageCountsMatchQpdf) {
    std::string probe = std::string(JX_BIN_DIR) + "/pdfprobe";
    DIR* dir = opendir(JX_CORPUS_DIR);
    if (!dir) {
        GTEST_SKIP() << "corpus missing";
    }
    // The shell prints qpdf's exit status, so the text is "0\n" when the tool ran and something
    // else when it is not installed.
    bool haveQpdf = run("qpdf --version >/dev/null 2>&1; echo $?").out == "0\n";
    std::map<std::string, std::string> pw = passwords();
    std::vector<std::string> files;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf") {
            files.push_back(name);
        }
    }
    // The names are collected and the directory closed before the first ASSERT, since a failed
    // ASSERT returns from the test at once.
    closedir(dir);
    ASSERT_FALSE(files.empty());

    for (const std::string& name : files) {
        std::string path = std::string(JX_CORPUS_DIR) + "/" + name;
        std::string pwArg = pw.count(name) ? " -w " + quote(pw[name]) : "";
        RunResult ours = run(quote(probe) + " info " + quote(path) + pwArg + " 2>/dev/null");
        ASSERT_TRUE(ours.status == 0 || ours.status == 2) << name << " exit " << ours.status;
        int ourPages = field(ours.out, "pages");
        if (ours.status == 2) {
            EXPECT_NE(field(ours.out, "error"), 0) << name;
            // A missing "pages" line reads as -1 and fails here, so a refused file must still
            // print a count of 0.
            EXPECT_EQ(ourPages, 0) << name;
        } else {
            EXPECT_EQ(field(ours.out, "error"), 0) << name;
            // One line per page.
            int lines = 0;
            // The leading newline ties the match to a line start, and the space after "page" keeps
            // the "pages: " line out of the count.
            for (size_t p = ours.out.find("\npage "); p != std::string::npos;
                 p = ours.out.find("\npage ", p + 1)) {
                ++lines;
            }
            EXPECT_EQ(lines, ourPages) << name;
        }
        if (!haveQpdf || ours.status != 0) {
            continue;
        }
        std::string qpw = pw.count(name) ? " --password=" + quote(pw[name]) : "";
        RunResult theirs = run("qpdf" + qpw + " --show-npages " + quote(path) + " 2>/dev/null");
        // qpdf exits with 3 when it succeeded with warnings, so its page count still holds.
        if (theirs.status == 0 || theirs.status == 3) {
            EXPECT_EQ(ourPages, atoi(theirs.out.c_str())) << name;
        }
    }
}

TEST(PdfProbeTest, ObjAndBadArguments) {
    std::string probe = std::string(JX_BIN_DIR) + "/pdfprobe";
    std::string path = std::string(JX_CORPUS_DIR) + "/vertical.pdf";
    std::ifstream f(path);
    if (!f) {
        GTEST_SKIP() << "corpus file missing";
    }
    RunResult obj = run(quote(probe) + " obj " + quote(path) + " 1 2>/dev/null");
    EXPECT_EQ(obj.status, 0);
    EXPECT_FALSE(obj.out.empty());
    RunResult missing = run(quote(probe) + " info /nonexistent/file.pdf 2>/dev/null");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(field(missing.out, "error"), 1);
    // Exit status 1 is for a bad command line, as opposed to 2 for a file that can't be opened.
    RunResult usage = run(quote(probe) + " bogus 2>/dev/null");
    EXPECT_EQ(usage.status, 1);
}

TEST(PdfProbeTest, ErrorReportsGoToStandardError) {
    std::string probe = std::string(JX_BIN_DIR) + "/pdfprobe";
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char dir[] = "/tmp/pdfprobe-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string damaged = std::string(dir) + "/damaged.pdf";
    std::string noisy = std::string(dir) + "/noisy.pdf";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the probe reads it.
    std::ofstream(damaged) << "%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n";
    // A catalog whose hex string holds 300 bad digits, each of them reported.
    std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /X <" +
                      std::string(300, 'z') + "> >>\nendobj\n" +
                      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n" +
                      "trailer\n<< /Root 1 0 R /Size 3 >>\n";
    std::ofstream(noisy) << pdf;

    // Standard error only: the reasons of the failure, one a line.
    RunResult r = run(quote(probe) + " info " + quote(damaged) + " 2>&1 >/dev/null");
    // Redirections apply left to right: standard error joins the captured pipe first, then
    // standard output alone is dropped. The reverse order would discard both.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Syntax Error: Couldn't read xref table\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Syntax Error: Couldn't find trailer dictionary\n"), std::string::npos);

    // A flood of reports is cut short with a count of the rest; positions are shown.
    r = run(quote(probe) + " info " + quote(noisy) + " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0);
    // The opening "<" of the hex string is at offset 51 and the first z at 52, so 53 is the
    // position just after that z has been read.
    EXPECT_NE(r.out.find("Syntax Error (53): Illegal character <7a> in hex string\n"),
              std::string::npos)
        << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("more error reports not shown\n"), std::string::npos);
    size_t lines = 0;
    for (char c : r.out) {
        lines += c == '\n';
    }
    EXPECT_LT(lines, 300u);
    remove(damaged.c_str());
    remove(noisy.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
}
