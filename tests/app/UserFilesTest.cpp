// What the user did not name is never lost: the input images, folders that only look like an
// earlier output, files the user put into one, and the work of a run that still exists.
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

// Images2PDF reads the images of its folder and never writes one of them, whatever name leads
// there: the output named as an image, a link to one, and a folder that also holds a bad image.
TEST(UserFiles, Images2PDFNeverWritesAnInputImage) {
    SKIP_WITHOUT_PROGRAM();
    std::vector<unsigned char> pixels(20 * 20 * 3, 200);
    struct Case {
        const char* output;
        bool badImage;
        const char* message;
    } cases[] = {
        {"imgs/a.png", false, "the output imgs/a.png does not end in .pdf"},
        {"link.pdf", false, "the output link.pdf is the input image imgs/b.jpg"},
        {"link.pdf", true, "the output link.pdf is the input image imgs/b.jpg"},
        {"hard.pdf", true, "the output hard.pdf is the input image imgs/a.png"},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string imgs = s.run + "/imgs";
        mkdir(imgs.c_str(), 0755);
        ASSERT_EQ(png_utils_save_buffer_to_png((imgs + "/a.png").c_str(), pixels.data(), 20, 20,
                                               JXImagePixelFormatRGB),
                  1);
        ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((imgs + "/b.jpg").c_str(), pixels.data(), 20, 20,
                                                 90, JXImagePixelFormatRGB),
                  1);
        if (c.badImage)
            writeFile(imgs + "/c.png", "not a picture");
        ASSERT_EQ(symlink("imgs/b.jpg", (s.run + "/link.pdf").c_str()), 0);
        ASSERT_EQ(link((imgs + "/a.png").c_str(), (s.run + "/hard.pdf").c_str()), 0);
        std::string a = readFile(imgs + "/a.png"), b = readFile(imgs + "/b.jpg");
        std::vector<std::string> before = listing(s.run), inside = listing(imgs);
        Result r = s.go({"-a", "Images2PDF", "-i", "imgs", "-o", c.output});
        EXPECT_EQ(r.status, 1) << c.output << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_EQ(readFile(imgs + "/a.png"), a) << c.output;
        EXPECT_EQ(readFile(imgs + "/b.jpg"), b) << c.output;
        EXPECT_EQ(listing(s.run), before) << c.output;
        EXPECT_EQ(listing(imgs), inside) << c.output;
        EXPECT_TRUE(isLink(s.run + "/link.pdf"));
        EXPECT_TRUE(listing(s.tmp).empty()) << c.output;
    }
}

// A folder is replaced only while it holds nothing but what this program wrote there. A
// marker file alone (empty, or copied from a real output) does not make the user's folder
// one; a file the user added to an earlier output, or changed in it, keeps that output.
TEST(UserFiles, FoldersWithTheUsersFilesAreLeftAlone) {
    SKIP_WITHOUT_PROGRAM();
    for (const char* format : {"csv", "html"}) {
        Scene s;
        std::string own = std::string("own.") + format;
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", own}).status, 0);
        std::string realMarker = readFile(s.run + "/" + own + "/.vivizozovavari-output");
        struct Case {
            const char* what;
            std::string folder;
            std::string marker; // written into the folder, unless the folder is own
            const char* userFile;
            const char* message;
        } cases[] = {
            {"an empty marker", "thesis", "", "thesis.txt",
             "thesis is a folder this program did not write"},
            {"a copied marker", "copy", realMarker, "user.txt", "copy holds user.txt"},
            {"a file added to an earlier output", own, "", "user.txt", "holds user.txt"},
            {"a file of an earlier output changed", own, "", nullptr, "which is not as"},
        };
        for (const Case& c : cases) {
            std::string folder = s.run + "/" + c.folder;
            if (c.folder != own) {
                mkdir(folder.c_str(), 0755);
                writeFile(folder + "/.vivizozovavari-output", c.marker);
            }
            std::string changed = format == std::string("csv") ? "Sheet 1.csv" : "index.html";
            if (c.userFile)
                writeFile(folder + "/" + c.userFile, "the user's own words");
            else
                writeFile(folder + "/" + changed, readFile(folder + "/" + changed) + "edited");
            std::vector<std::string> before = listing(folder);
            std::string kept = readFile(folder + "/" + (c.userFile ? c.userFile : changed.c_str()));
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", format, "-o", c.folder});
            EXPECT_EQ(r.status, 1) << format << ", " << c.what << "\n" << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(listing(folder), before) << format << ", " << c.what;
            EXPECT_EQ(readFile(folder + "/" + (c.userFile ? c.userFile : changed.c_str())), kept);
            if (c.userFile && c.folder == own)
                unlink((folder + "/" + c.userFile).c_str());
        }
        // An output the program wrote and nobody touched is replaced.
        std::string fresh = std::string("fresh.") + format;
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", fresh}).status, 0);
        Result again = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", fresh});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(listing(s.tmp).empty());
    }
}

// Work files that a killed run left beside the output (a work folder, a zip being written) are
// removed by the next run over that output; those of a run that still exists, links and the
// user's files that merely look alike stay.
TEST(UserFiles, StaleWorkOfAGoneRunIsRemovedAndALiveRunsKept) {
    SKIP_WITHOUT_PROGRAM();
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone), live = std::to_string(getpid());
    for (const char* name : {"out.docx", "out.html", "out.pdf"}) {
        Scene s;
        std::string start = s.run + "/." + name + ".jxwork-";
        mkdir((start + dead + "-Ab3dE9").c_str(), 0700);
        writeFile(start + dead + "-Ab3dE9/word.xml", "left by a killed run");
        writeFile(start + dead + "-k2J8mQ0z.tmp", "a zip being written");
        mkdir((start + live + "-Zz9yX8").c_str(), 0700);
        writeFile(start + live + "-Zz9yX8/word.xml", "a running conversion's");
        writeFile(start + "notes", "the user's");
        ASSERT_EQ(symlink("in.pdf", (start + dead + "-link00").c_str()), 0);
        std::string tmpDead = s.tmp + "/vivizozovavari-" + dead + "-q1w2e3";
        mkdir(tmpDead.c_str(), 0700);
        std::vector<std::string> args{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name};
        if (name == std::string("out.pdf")) {
            mkdir((s.run + "/imgs").c_str(), 0755);
            std::vector<unsigned char> pixels(8 * 8 * 3, 60);
            ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((s.run + "/imgs/a.jpg").c_str(), pixels.data(),
                                                     8, 8, 90, JXImagePixelFormatRGB),
                      1);
            args = {"-a", "Images2PDF", "-i", "imgs", "-o", name};
        }
        Result r = s.go(args);
        ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
        std::string hidden = std::string(".") + name + ".jxwork-";
        std::vector<std::string> left;
        for (const std::string& entry : listing(s.run))
            if (entry.compare(0, hidden.size(), hidden) == 0)
                left.push_back(entry.substr(hidden.size()));
        EXPECT_EQ(left, sorted({dead + "-link00", live + "-Zz9yX8", "notes"})) << name;
        EXPECT_EQ(readFile(start + live + "-Zz9yX8/word.xml"), "a running conversion's");
        // The creation modes clear their kind in the temporary folder too.
        EXPECT_EQ(access(tmpDead.c_str(), F_OK) == 0, name != std::string("out.pdf")) << name;
    }
}
