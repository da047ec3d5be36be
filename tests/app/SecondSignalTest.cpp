// A second signal while a stopped run cleans up (Ctrl-C pressed twice, GNU timeout's signal to
// the process and then to its group) changes nothing: the run still ends with 128 + the first
// signal and its one line, leaves no work files and keeps the earlier output, in every mode.
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

TEST(SecondSignal, CleanUpGoesOnAndIsReported) {
    SKIP_WITHOUT_PROGRAM();
    const std::string longPDF = makeLongPDF(400);
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "Line " + std::to_string(i) + " of a long text that Text2Word lays out.\n";
    const char* progress = "The conversion progress:";
    const char* started = "The converter has started.";
    struct Case {
        std::vector<std::string> args;
        int sig;
        const char* when;
    } cases[] = {
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.docx"}, SIGINT, progress},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.html"}, SIGTERM, progress},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.csv"}, SIGINT, progress},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.xlsx"}, SIGTERM, progress},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.pptx"}, SIGINT, progress},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.txt"}, SIGTERM, progress},
        {{"-a", "Text2Word", "-i", "long.txt", "-o", "out.docx"}, SIGINT, started},
        {{"-a", "Images2PDF", "-i", "imgs", "-o", "out.pdf"}, SIGTERM, started},
    };
    for (const Case& c : cases) {
        Scene s;
        const std::string output = c.args[5];
        const std::string what = c.args[1] + " " + output + " " + std::to_string(c.sig);
        writeFile(s.run + "/long.pdf", longPDF);
        writeFile(s.run + "/long.txt", text);
        if (c.args[1] == "Images2PDF")
            writeNoisyImages(s.run + "/imgs", 120);
        // The earlier output: a folder this program wrote, or a file.
        const bool folder = output == "out.html" || output == "out.csv";
        std::string kept = s.run + "/" + output;
        if (folder) {
            ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", output}).status, 0) << what;
            kept += "/.vivizozovavari-output";
        } else {
            writeFile(kept, "the earlier output");
        }
        const std::string old = readFile(kept);
        const std::vector<std::string> before = listing(s.run);
        RunOptions twice;
        twice.signal = c.sig;
        twice.signalTwice = true;
        twice.signalWhen = c.when;
        Result r = s.go(c.args, twice);
        EXPECT_EQ(r.status, 128 + c.sig) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.args[3] + ": stopped by signal " + std::to_string(c.sig)),
                  std::string::npos)
            << what << "\n"
            << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
        EXPECT_NE(r.out.find("=== Thank you for using our product! ==="), std::string::npos)
            << what;
        EXPECT_EQ(readFile(kept), old) << what;
        EXPECT_EQ(listing(s.run), before) << what;
        EXPECT_TRUE(listing(s.tmp).empty()) << what;
    }
}
