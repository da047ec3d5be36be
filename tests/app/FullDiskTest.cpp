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
// every format with one line that names what could not be written and the cause: the output,
// or the work files in TMPDIR where the creation modes write first. The earlier output stays as
// it was and no work file is left.
TEST(FullDisk, OneLineAndTheOldOutputKept) {
    SKIP_WITHOUT_PROGRAM();
    RunOptions full;
    full.fileSizeLimit = 6000;
    const char* const kTmp = "TMPDIR";
    struct Case {
        std::vector<std::string> args;
        const char* output;
        bool folder;       // the earlier output is a folder this program wrote, else a file
        const char* named; // what the line names, when not the output
    } cases[] = {
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.docx"}, "o.docx", false, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.txt"}, "o.txt", false, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.html"}, "o.html", true, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.html", "-z"}, "o.html.zip", false, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.csv"}, "o.csv", true, nullptr},
        // Sheets that fit, in a folder whose list of them does not.
        {{"-a", "VAD2Ivivi", "-i", "many.pdf", "-o", "o.csv"}, "o.csv", true, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.xlsx"}, "o.xlsx", false, nullptr},
        {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "o.pptx"}, "o.pptx", false, nullptr},
        {{"-a", "Text2Word", "-i", "long.txt", "-o", "o.docx"}, "o.docx", false, kTmp},
        {{"-a", "Images2PDF", "-i", "images", "-o", "o.pdf"}, "o.pdf", false, nullptr},
        {{"-a", "Images2PDF", "-i", "pngs", "-o", "o.pdf"}, "o.pdf", false, kTmp},
    };
    std::string longPDF = makeLongPDF(8);
    std::string manyPDF = makePDF(300);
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
        writeNoisyImages(s.run + "/pngs", 1);
        writeFile(s.run + "/many.pdf", manyPDF);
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
        std::string named = c.named ? "work files in TMPDIR (" + s.tmp + ")" : c.output;
        EXPECT_EQ(r.err, "Error, cannot write " + named + ": " + strerror(EFBIG) + "\n") << what;
        EXPECT_EQ(readFile(kept), old) << what;
        EXPECT_EQ(listing(s.run), before) << what;
        EXPECT_TRUE(listing(s.tmp).empty()) << what;
    }
}

// A TMPDIR that is missing or no folder is named as such, not as the output failing.
TEST(FullDisk, AMissingTemporaryFolderIsNamed) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    writeNoisyImages(s.run + "/pngs", 1);
    writeFile(s.run + "/notes.txt", "A line.\n");
    writeFile(s.root.file("plain"), "a file");
    struct Case {
        std::string tmp;
        int error;
    } folders[] = {{s.root.file("none"), ENOENT}, {s.root.file("plain"), ENOTDIR}};
    for (const Case& t : folders) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-a", "Images2PDF", "-i", "pngs", "-o", "o.pdf"},
              std::vector<std::string>{"-a", "Text2Word", "-i", "notes.txt", "-o", "o.docx"}}) {
            std::vector<std::string> before = listing(s.run);
            Result r = runIn(s.run, t.tmp, args);
            EXPECT_EQ(r.status, 1) << args[1] << " " << t.tmp << "\n" << r.err;
            EXPECT_EQ(r.err, "Error, cannot write work files in TMPDIR (" + t.tmp +
                                 "): " + strerror(t.error) + "\n")
                << args[1];
            EXPECT_EQ(listing(s.run), before) << args[1];
        }
    }
}
