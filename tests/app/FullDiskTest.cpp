// A full disk fails a run of any mode with one line that names the output and the cause, and
// leaves the earlier output and nothing else.
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

// A full disk (here a file-size limit: writes fail with EFBIG as they fail with ENOSPC) fails
// every format with one line that names the output and the cause; the earlier output stays as
// it was and no work file is left.
TEST(FullDisk, OneLineAndTheOldOutputKept) {
    SKIP_WITHOUT_PROGRAM();
    RunOptions full;
    full.fileSizeLimit = 6000;
    struct Case {
        std::vector<std::string> args;
        const char* output;
        bool folder; // the earlier output is a folder this program wrote, else a file
    } cases[] = {
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.docx"}, "o.docx", false},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.txt"}, "o.txt", false},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.html"}, "o.html", true},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.html", "-z"}, "o.html.zip", false},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.csv"}, "o.csv", true},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.xlsx"}, "o.xlsx", false},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.pptx"}, "o.pptx", false},
        {{"-a", "Text2Word", "-i", "long.txt", "-o", "o.docx"}, "o.docx", false},
        {{"-a", "Images2PDF", "-i", "images", "-o", "o.pdf"}, "o.pdf", false},
    };
    std::string longPDF = makeLongPDF(8);
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "A line of text for the Word document, long enough to fill a page.\n";
    // Noise, so that the JPEG stays large.
    std::vector<unsigned char> pixels(300 * 300 * 3);
    unsigned seed = 1;
    for (unsigned char& p : pixels)
        p = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    for (const Case& c : cases) {
        Scene s;
        writeFile(s.run + "/long.pdf", longPDF);
        writeFile(s.run + "/long.txt", text);
        mkdir((s.run + "/images").c_str(), 0755);
        ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((s.run + "/images/a.jpg").c_str(), pixels.data(),
                                                 300, 300, 100, JXImagePixelFormatRGB),
                  1);
        if (c.folder)
            ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", c.output}).status, 0);
        else
            writeFile(s.run + "/" + c.output, "the earlier output");
        std::string kept = s.run + "/" + c.output + (c.folder ? "/.vivizozovavari-output" : "");
        std::string old = readFile(kept);
        std::vector<std::string> before = listing(s.run);
        Result r = s.go(c.args, full);
        std::string what = c.args[1] + " " + c.output;
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_EQ(r.err,
                  std::string("Error, cannot write ") + c.output + ": " + strerror(EFBIG) + "\n")
            << what;
        EXPECT_EQ(readFile(kept), old) << what;
        EXPECT_EQ(listing(s.run), before) << what;
        EXPECT_TRUE(listing(s.tmp).empty()) << what;
    }
}
