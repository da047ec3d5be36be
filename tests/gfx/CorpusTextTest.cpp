// pdfprobe text over the corpus: every file runs without a crash (ctest's time limit catches a
// hang; speed is the benchmark's business) and its
// words agree with an independent extractor (mutool) at a word-level F1 of at least 0.95.
#include "../pdf/support/PdfBuilder.h"
#include "support/CorpusManifest.h"
#include "testsupport/RunCommand.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using jx_test::quote;
using jx_test::run;
using jx_test::RunResult;

TEST(CorpusTextTest, WordsAgreeWithAnIndependentExtractor) {
    std::string dir = JX_CORPUS_DIR;
    std::string probe = std::string(JX_BIN_DIR) + "/pdfprobe";
    std::string f1Script = std::string(JX_SOURCE_DIR) + "/tests/gfx/support/text_f1.py";
    if (access((dir + "/MANIFEST.tsv").c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no corpus";
    }
    // Both tools are looked up at fixed paths, the same ones the commands below call, so a copy
    // elsewhere on the PATH does not count.
    if (access("/usr/bin/mutool", X_OK) != 0 || access("/usr/bin/python3", X_OK) != 0) {
        GTEST_SKIP() << "mutool or python3 missing";
    }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/jxcorpustextXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string tmp = tmpl;
    for (const auto& entry : readCorpusPasswords(dir)) {
        const std::string& file = entry.first;
        std::string path = dir + "/" + file;
        // The manifest may name files that are not present here; those are passed over without
        // failing.
        if (access(path.c_str(), R_OK) != 0) {
            continue;
        }
        // With an empty password the option is left out altogether, not passed with an empty
        // argument.
        std::string pw = entry.second.empty() ? "" : " -w " + quote(entry.second);
        std::string ours = tmp + "/ours.txt", theirs = tmp + "/theirs.txt";
        // The extracted text goes to the file, so the only thing left in r.out is the exit status
        // printed by echo. A probe killed by a signal gives 128 plus its number, such as 139 for a
        // segmentation fault, and fails the comparison.
        RunResult r = run(quote(probe) + " text " + quote(path) + pw + " > " + quote(ours) +
                          " 2>/dev/null; echo $?");
        EXPECT_EQ(r.out, "0\n") << file;

        std::string mupw = entry.second.empty() ? "" : " -p " + quote(entry.second);
        run("/usr/bin/mutool draw -q" + mupw + " -F txt -o " + quote(theirs) + " " + quote(path) +
            " 2>/dev/null");
        RunResult f1 =
            run("/usr/bin/python3 " + quote(f1Script) + " " + quote(ours) + " " + quote(theirs));
        // atof gives 0 for empty or non-numeric output, so a script that fails counts as a score
        // of 0 and fails the threshold.
        double score = atof(f1.out.c_str());
        EXPECT_GE(score, 0.95) << file;
    }
    run("rm -rf " + quote(tmp));
}

TEST(CorpusTextTest, EventsAndTextOfAGeneratedPage) {
    PdfBuilder b;
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.addObject(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                   "/Resources << /Font << /F1 4 0 R >> >> >>");
    b.addObject(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.addStream(5, "",
                "1 0 0 1 10 20 cm 0 0 30 40 re f BT /F1 10 Tf 5 5 Td (Hi) Tj [(a) -400 (b)] TJ "
                "0 -12 Td (c) Tj ET");
    std::string pdf = b.finish();
    char path[] = "/tmp/jxprobeeventsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, pdf.data(), pdf.size()), (ssize_t)pdf.size());
    close(fd);
    std::string probe = std::string(JX_BIN_DIR) + "/pdfprobe";

    // The cm moves the origin to (10, 20), so the 30 x 40 rectangle ends at (40, 60) and the Td of
    // 5 5 starts the text at (15, 25). Helvetica's H is 722 thousandths wide, which at size 10
    // advances 7.22.
    RunResult ev = run(quote(probe) + " events " + quote(path) + " 1");
    EXPECT_EQ(ev.status, 0);
    std::istringstream lines(ev.out);
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    EXPECT_EQ(first, "path flags=F key= bbox=10.00,20.00,40.00,60.00");
    EXPECT_EQ(second, "font key=F1 name=Helvetica size=10");
    EXPECT_EQ(third, "text flags=0 key=F1 text=\"H\" font=Helvetica size=10 pos=15.00,25.00 "
                     "adv=7.220,0.000");

    RunResult text = run(quote(probe) + " text " + quote(path));
    EXPECT_EQ(text.status, 0);
    // The TJ number -400 moves the pen right by 0.4 x 10 = 4 units, wide enough to read as a
    // space, while "a" follows "Hi" without a gap. The Td of -12 starts a new line, and a form
    // feed ends the page.
    EXPECT_EQ(text.out, "Hia b\nc\n\f");

    // The document has one page, so asking for page 2 must end with exit status 2.
    EXPECT_EQ(run(quote(probe) + " events " + quote(path) + " 2 2>/dev/null").status, 2);
    unlink(path);
}

} // namespace
