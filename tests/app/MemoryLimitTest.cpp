// A limit on memory never ends a run by a fault or an abort. A test of its own: a program built
// with the address sanitizer cannot run under such a limit, and the test is skipped there.
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

// A limit on the address space (ulimit -v) never ends a run by a fault or an abort: each run
// either writes its whole output or fails with one line that names the input and says memory
// ran out, keeps the earlier output and leaves nothing. A long document at eight threads fits
// in 250 MB, which the heaps and stacks the threads reserve once exceeded by themselves.
TEST(MemoryLimit, RunsFailCleanly) {
    SKIP_WITHOUT_PROGRAM();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address-space limit";
#endif
    std::string longPDF = makeLongPDF(40);
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Line " + std::to_string(i) + " of a text that Text2Word lays out.\n";
    struct Case {
        std::vector<std::string> args;
        const char* output;
        const char* input;
    } cases[] = {
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.docx", "-t", "8"}, "o.docx", "long.pdf"},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.html", "-t", "8"}, "o.html", "long.pdf"},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.xlsx", "-t", "2"}, "o.xlsx", "long.pdf"},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.pptx", "-t", "1"}, "o.pptx", "long.pdf"},
        {{"-a", "Text2Word", "-i", "long.txt", "-o", "o.docx"}, "o.docx", "long.txt"},
        {{"-a", "Images2PDF", "-i", "imgs", "-o", "o.pdf"}, "o.pdf", "imgs"},
    };
    for (long megabytes : {24L, 32L, 40L, 56L, 250L}) {
        for (const Case& c : cases) {
            Scene s;
            writeFile(s.run + "/long.pdf", longPDF);
            writeFile(s.run + "/long.txt", text);
            writeNoisyImages(s.run + "/imgs", 4);
            writeFile(s.run + "/" + c.output, "the earlier output");
            std::vector<std::string> before = listing(s.run);
            RunOptions limited;
            limited.addressLimit = megabytes << 20;
            Result r = s.go(c.args, limited);
            std::string what = c.args[1] + " " + c.output + " " + std::to_string(megabytes) + " MB";
            EXPECT_TRUE(r.status == 0 || r.status == 1) << what << "\n" << r.err;
            if (megabytes == 250) {
                EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
            }
            if (r.status == 0) {
                EXPECT_EQ(r.err, "") << what;
                EXPECT_NE(readFile(s.run + "/" + c.output), "the earlier output") << what;
            } else {
                EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
                EXPECT_TRUE(r.err.find(c.input) != std::string::npos ||
                            r.err.find(std::string("cannot write ") + c.output) !=
                                std::string::npos)
                    << what << "\n"
                    << r.err;
                EXPECT_NE(r.err.find("emory"), std::string::npos) << what << "\n" << r.err;
                EXPECT_EQ(readFile(s.run + "/" + c.output), "the earlier output") << what;
            }
            EXPECT_EQ(listing(s.run), before) << what;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
    }
}
