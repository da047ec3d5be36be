// A full disk fails a run of any mode with one line that names the output and the cause, and
// leaves the earlier output and nothing else.
#include "../pdf/support/PdfBuilder.h"
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

namespace {

// A JPEG of noise, large for its size, one for each seed: the file's bytes.
std::string noiseJPEG(int side, unsigned seed) {
    std::vector<unsigned char> pixels((size_t)side * side * 3);
    for (unsigned char& p : pixels)
        p = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    std::string path = testing::TempDir() + "/full-disk-noise.jpg";
    EXPECT_EQ(jpeg_utils_save_buffer_to_jpeg(path.c_str(), pixels.data(), (unsigned)side, side, 100,
                                             JXImagePixelFormatRGB),
              1);
    std::string bytes = readFile(path);
    unlink(path.c_str());
    return bytes;
}

// Pages of text, each with a picture of its own: noise, so that every picture file is larger
// than the pages' other files. A JPEG picture goes into the output as the PDF holds it.
std::string picturesPDF(int pages, bool jpeg = false) {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + 3 * i) + " 0 R ";
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    unsigned seed = 11;
    for (int i = 0; i < pages; ++i) {
        int page = 4 + 3 * i;
        b.addObject(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << "
                          "/Font << /F1 3 0 R >> /XObject << /Im " +
                              std::to_string(page + 2) + " 0 R >> >> /Contents " +
                              std::to_string(page + 1) + " 0 R >>");
        b.addStream(page + 1, "",
                    "BT /F1 12 Tf 72 720 Td (Picture " + std::to_string(i + 1) +
                        " of the paper) Tj ET q 200 0 0 200 72 400 cm /Im Do Q");
        if (jpeg) {
            b.addStream(page + 2,
                        "/Type /XObject /Subtype /Image /Width 160 /Height 160 /ColorSpace "
                        "/DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                        noiseJPEG(160, 5u + (unsigned)i));
            continue;
        }
        std::string pixels(120 * 120 * 3, '\0');
        for (char& p : pixels)
            p = (char)((seed = seed * 1103515245u + 12345u) >> 16);
        b.addStream(page + 2,
                    "/Type /XObject /Subtype /Image /Width 120 /Height 120 /ColorSpace "
                    "/DeviceRGB /BitsPerComponent 8",
                    pixels);
    }
    return b.finish();
}

// The pictures an output holds: the media parts of a package, the files of an HTML folder's
// images.
size_t pictureCount(const std::string& output) {
    if (isDirectory(output))
        return listing(output + "/images").size();
    std::string names = jx_test::run("unzip -Z1 " + jx_test::quote(output)).out;
    size_t n = 0;
    for (size_t at = names.find("/media/"); at != std::string::npos;
         at = names.find("/media/", at + 1))
        ++n;
    return n;
}

} // namespace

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

// A picture that cannot be written (here larger than the file-size limit, which the pages'
// other files and the package without it are not) fails the run as any other write does: no
// output that looks whole without its pictures.
TEST(FullDisk, APictureThatCannotBeWrittenFailsTheRun) {
    SKIP_WITHOUT_PROGRAM();
    if (!have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip missing";
    RunOptions full;
    full.fileSizeLimit = 30000;
    for (bool jpeg : {false, true})
        for (const char* output : {"o.docx", "o.html", "o.pptx"}) {
            std::string pdf = picturesPDF(3, jpeg);
            std::string what = std::string(output) + (jpeg ? " of JPEGs" : "");
            Scene s;
            writeFile(s.run + "/pictures.pdf", pdf);
            // Each picture alone is too large, the package without them is not.
            Result whole = s.go({"-a", "VAD2Ivivi", "-i", "pictures.pdf", "-o", output});
            ASSERT_EQ(whole.status, 0) << what << "\n" << whole.err;
            ASSERT_EQ(pictureCount(s.run + "/" + output), 3u) << what;
            std::vector<std::string> before = listing(s.run);
            Result r =
                s.go({"-a", "VAD2Ivivi", "-i", "pictures.pdf", "-o", output, "-t", "2"}, full);
            EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
            EXPECT_EQ(r.err,
                      std::string("Error, cannot write ") + output + ": " + strerror(EFBIG) + "\n")
                << what;
            EXPECT_EQ(pictureCount(s.run + "/" + output), 3u) << what;
            EXPECT_EQ(listing(s.run), before) << what;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
}

// Few file descriptors (ulimit -n): each run writes its whole output, or fails with one line
// that names the cause and leaves nothing, its work folders removed with the descriptors left.
// An earlier output whose files cannot be opened to be checked is not taken for a stranger's. Skipped in a program
// built with the sanitizers: their checks need descriptors of their own, and without them take
// sound objects for broken ones.
TEST(FullDisk, FewFileDescriptorsGiveTheWholeOutputOrOneLine) {
    SKIP_WITHOUT_PROGRAM();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks fail without descriptors";
#endif
    if (!have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip missing";
    std::string pdf = picturesPDF(4);
    for (const char* output : {"o.docx", "o.html", "o.pptx"}) {
        Scene s;
        writeFile(s.run + "/pictures.pdf", pdf);
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "pictures.pdf", "-o", output}).status, 0);
        ASSERT_EQ(pictureCount(s.run + "/" + output), 4u) << output;
        std::vector<std::string> before = listing(s.run);
        int failed = 0;
        for (int descriptors = 5; descriptors <= 12; ++descriptors) {
            RunOptions few;
            few.openFiles = descriptors;
            Result r =
                s.go({"-a", "VAD2Ivivi", "-i", "pictures.pdf", "-o", output, "-t", "2"}, few);
            std::string what = std::string(output) + " -n " + std::to_string(descriptors);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << what << "\n" << r.err;
            if (r.status == 0)
                EXPECT_EQ(r.err, "") << what;
            else
                EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
            if (r.status != 0)
                EXPECT_NE(r.err.find(strerror(EMFILE)), std::string::npos) << what << "\n" << r.err;
            failed += r.status != 0;
            EXPECT_EQ(pictureCount(s.run + "/" + output), 4u) << what;
            EXPECT_EQ(listing(s.run), before) << what;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
        // The limits span both outcomes: the fewest descriptors cannot hold a run.
        EXPECT_GT(failed, 0) << output;
        EXPECT_LT(failed, 8) << output;
    }
}

// The creation modes too: short of descriptors, the one line names that cause, not a text in
// another encoding or a picture of no known kind.
TEST(FullDisk, FewFileDescriptorsNameTheCauseInTheCreationModes) {
    SKIP_WITHOUT_PROGRAM();
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' checks fail without descriptors";
#endif
    Scene s;
    writeFile(s.run + "/notes.txt", "Grocery list\nmilk, bread\n");
    mkdir((s.run + "/pics").c_str(), 0755);
    std::vector<unsigned char> pixels(20 * 20 * 3, 200);
    ASSERT_EQ(png_utils_save_buffer_to_png((s.run + "/pics/a.png").c_str(), pixels.data(), 20, 20,
                                           JXImagePixelFormatRGB),
              1);
    const struct {
        const char* what;
        std::vector<std::string> args;
    } runs[] = {
        {"Text2Word", {"-a", "Text2Word", "-i", "notes.txt", "-o", "t.docx"}},
        {"Images2PDF", {"-a", "Images2PDF", "-i", "pics", "-o", "p.pdf"}},
    };
    for (const auto& run : runs) {
        int failed = 0;
        for (int descriptors = 6; descriptors <= 14; ++descriptors) {
            RunOptions few;
            few.openFiles = descriptors;
            Result r = s.go(run.args, few);
            std::string what = std::string(run.what) + " -n " + std::to_string(descriptors);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << what << "\n" << r.err;
            if (r.status != 0) {
                EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
                EXPECT_NE(r.err.find(strerror(EMFILE)), std::string::npos) << what << "\n" << r.err;
            }
            failed += r.status == 1;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
        EXPECT_GT(failed, 0) << run.what;
    }
}
