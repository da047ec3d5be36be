// Option scanning, the page-range grammar and the options records of the command line.
#include "app/JXAppMainCLI.h"
#include "scan/JXPDFOptions.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the scanner over argv and returns "c=arg" entries ('?' for errors), plus the index where
// it stopped.
std::vector<std::string> scanAll(std::vector<const char*> argv, const char* opts,
                                 int* stoppedAt = nullptr) {
    g_optreset();
    std::vector<std::string> out;
    for (int c; (c = g_getopt((int)argv.size(), argv.data(), opts)) != -1;) {
        std::string e(1, (char)c);
        if (g_optarg)
            e += "=" + std::string(g_optarg);
        out.push_back(e);
    }
    if (stoppedAt)
        *stoppedAt = g_optind;
    return out;
}

} // namespace

TEST(OptionScanner, ReadsOptionsAsTheyStand) {
    struct Case {
        std::vector<const char*> argv;
        std::vector<std::string> expected;
        int stop;
    } cases[] = {
        // attached argument
        {{"prog", "-pall", "-f", "docx"}, {"p=all", "f=docx"}, 4},
        // a long option is one unknown option, named whole; the scan goes on after it
        {{"prog", "--x"}, {"?"}, 2},
        {{"prog", "--version", "-z"}, {"?", "z"}, 3},
        {{"prog", "--help", "-z"}, {"h", "z"}, 3},
        // a value that is an option is a forgotten value: the option is not swallowed
        {{"prog", "-f", "-o", "x.html"}, {"?", "o=x.html"}, 4},
        // a value that starts with "-" is taken when attached, or when no letter follows
        {{"prog", "-w-secret", "-z"}, {"w=-secret", "z"}, 3},
        {{"prog", "-t", "-1"}, {"t=-1"}, 3},
        // unknown option reported, scan goes on
        {{"prog", "-q", "-z"}, {"?", "z"}, 3},
        // grouped flags
        {{"prog", "-zx", "-h"}, {"z", "x", "h"}, 3},
        // stops at the first non-option, and at a lone "-"
        {{"prog", "in.pdf", "-z"}, {}, 1},
        {{"prog", "-z", "-", "-x"}, {"z"}, 2},
        // "--" ends the options and is consumed
        {{"prog", "--", "-z"}, {}, 2},
        // missing argument
        {{"prog", "-f"}, {"?"}, 2},
    };
    for (const auto& c : cases) {
        int stop = 0;
        EXPECT_EQ(scanAll(c.argv, "a:i:w:o:p:f:t:zxh", &stop), c.expected) << c.argv[1];
        EXPECT_EQ(stop, c.stop) << c.argv[1];
    }
}

TEST(PageRanges, ExpandsTheGrammar) {
    struct Case {
        const char* text;
        int pageCount;
        std::vector<int> expected;
    } cases[] = {
        // every page once, in the order first named
        {"4,1, -3, 5-,odd, even, 3, all", 8, {4, 1, 2, 3, 5, 6, 7, 8}},
        {"1-3,odd", 5, {1, 2, 3, 5}},
        {"1,1", 5, {1}},
        {"ODD", 5, {1, 3, 5}},
        {"2 - 4", 5, {2, 3, 4}},
        {"-", 3, {1, 2, 3}},
        {"3-99", 5, {3, 4, 5}},
        {", 2,,", 5, {2}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> pages(100);
        int count = -1;
        ASSERT_EQ(parsePageRanges(c.text, pages.data(), 100, c.pageCount, &count), 0) << c.text;
        EXPECT_EQ(std::vector<int>(pages.begin(), pages.begin() + count), c.expected) << c.text;
    }
}

// A part that names no page of the document is refused and named, never read as page 1 or
// dropped; a part no document could read is malformed, a refusal of its own that is told
// without the document.
TEST(PageRanges, RefusesPartsThatNameNoPageOrAreMalformed) {
    struct Case {
        const char* text;
        int pageCount;
        const char* bad;
        int result; // -1: names no page, -2: malformed
    } cases[] = {
        {"0", 5, "0", -1},
        {"9", 5, "9", -1},
        {"7-", 5, "7-", -1},
        {"0-3", 5, "0-3", -1},
        {"even", 1, "even", -1},
        {"99999999999999999999", 5, "99999999999999999999", -1},
        {"secret", 5, "secret", -2},
        {"1, x-y", 5, "x-y", -2},
        {"5-3", 5, "5-3", -2},
        {"3-1", 9, "3-1", -2},
        {"1-2-3", 5, "1-2-3", -2},
        {"1.5", 5, "1.5", -2},
        {"+1", 5, "+1", -2},
        {"3a", 5, "3a", -2},
        {"2,odd,-4x", 8, "-4x", -2},
        {"0x10", 20, "0x10", -2},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> pages(100);
        int count = 0;
        std::string bad;
        EXPECT_EQ(parsePageRanges(c.text, pages.data(), 100, c.pageCount, &count, &bad), c.result)
            << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
        EXPECT_EQ(malformedPageRangePart(c.text), c.result == -2 ? c.bad : "") << c.text;
    }
    for (const char* good : {"4,1, -3, 5-,odd, even, 3, all", "2 - 4", "-", ", 2,,", "", "9"})
        EXPECT_EQ(malformedPageRangePart(good), "") << good;
    EXPECT_EQ(malformedPageRangePart(nullptr), "");
}

TEST(PageRanges, CapacityAndBadArguments) {
    int32_t pages[5];
    int count = 0;
    EXPECT_EQ(parsePageRanges("all", pages, 3, 5, &count), -1);
    EXPECT_EQ(parsePageRanges("all,1,2", pages, 5, 5, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(parsePageRanges(nullptr, pages, 5, 5, &count), -1);
    EXPECT_EQ(parsePageRanges("1", pages, 0, 5, &count), -1);
    EXPECT_EQ(parsePageRanges("1", pages, 5, 0, &count), -1);
    EXPECT_EQ(parsePageRanges("1", nullptr, 5, 5, &count), -1);
    // A long text is read to its end.
    std::string longText(2000, ' ');
    longText += "2,3";
    ASSERT_EQ(parsePageRanges(longText.c_str(), pages, 5, 5, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pages[1], 3);
}

TEST(ImageFolderScan, NaturalNameOrder) {
    std::vector<std::string> names = {"page10.png",  "page2.png", "Page1.png",  "page1.png",
                                      "page02b.png", "a.png",     "page010.png"};
    std::sort(names.begin(), names.end(), naturalNameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"Page1.png", "a.png", "page1.png", "page2.png",
                                               "page02b.png", "page010.png", "page10.png"}));
}

TEST(OptionsRecords, SubRecordByFormat) {
    JXPDFOptionsCommandLine cl;
    cl.htmlLayoutMode = 1;
    cl.htmlNavigationBar = 0;
    cl.htmlMergeResources = 3;
    cl.htmlZip = true;
    cl.htmlTextFlowParagraph = 1;
    cl.dpi = 600;
    JXPDFOptions* html = JXPDFOptionsCreateForFormat("html", cl);
    ASSERT_NE(html->wordOptions, nullptr);
    EXPECT_EQ(html->wordOptions->htmlLayoutMode, 1);
    EXPECT_EQ(html->wordOptions->htmlNavigationBar, 0);
    EXPECT_EQ(html->wordOptions->htmlMergeResources, 3);
    EXPECT_EQ(html->wordOptions->htmlPackageAsZip, 1);
    EXPECT_EQ(html->wordOptions->htmlTextFlowParagraph, 1);
    EXPECT_EQ(html->threadCount, 2);
    delete html;

    JXPDFOptions* tiff = JXPDFOptionsCreateForFormat("tiff", cl);
    ASSERT_NE(tiff->imageOptions, nullptr);
    EXPECT_EQ(tiff->imageOptions->imageType, 4);
    EXPECT_EQ(tiff->imageOptions->dpi, 600);
    EXPECT_STREQ(tiff->imageOptions->fileNamePrefix, "IMG");
    delete tiff;

    for (const char* f : {"pptx", "DOCX", "pdf"}) {
        JXPDFOptions* o = JXPDFOptionsCreateForFormat(f, cl);
        EXPECT_EQ(o->wordOptions, nullptr) << f;
        EXPECT_EQ(o->excelOptions, nullptr) << f;
        EXPECT_EQ(o->imageOptions, nullptr) << f;
        delete o;
    }
    cl.excelAllInOneSheet = true;
    JXPDFOptions* csv = JXPDFOptionsCreateForFormat("csv", cl);
    ASSERT_NE(csv->excelOptions, nullptr);
    EXPECT_TRUE(csv->excelOptions->allInOneSheet);
    delete csv;
}

// The image scan leaves folders, hidden files and files of other names out, with or without a
// trailing slash on the folder, and lists FIFOs and dangling links named like images without
// opening them and without a word: the converter names them in its one line of skipped images.
// Every entry left out but the hidden ones is listed with its reason.
TEST(ImageFolderScan, FoldersLeftOutOthersListed) {
    char templ[] = "/tmp/jx-scan-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string dir = templ;
    std::ofstream(dir + "/a.jpg") << "x";
    std::ofstream(dir + "/b.txt") << "x";
    // hidden: what macOS leaves beside a picture, and any other name starting with a dot
    std::ofstream(dir + "/._a.jpg") << "x";
    std::ofstream(dir + "/.DS_Store") << "x";
    std::ofstream(dir + "/.hidden.png") << "x";
    ASSERT_EQ(0, symlink((dir + "/a.jpg").c_str(), (dir + "/link.PNG").c_str()));
    ASSERT_EQ(0, symlink((dir + "/gone.jpg").c_str(), (dir + "/dangling.jpg").c_str()));
    ASSERT_EQ(0, mkfifo((dir + "/pipe.jpg").c_str(), 0600));
    ASSERT_EQ(0, mkdir((dir + "/folder.tif").c_str(), 0700));
    ASSERT_EQ(0, symlink((dir + "/folder.tif").c_str(), (dir + "/to-folder.jpg").c_str()));
    std::ofstream(dir + "/photo.JFIF") << "x";
    const char* const suffixes[] = {".jpg", ".png", ".tif"};
    for (const std::string& folder : {dir, dir + "/"}) {
        char** paths = nullptr;
        int count = 0;
        std::vector<JXLeftOutFile> leftOut;
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, scanImageFiles(folder.c_str(), &paths, &count, suffixes, 3, &leftOut));
        std::string warnings = testing::internal::GetCapturedStderr();
        std::vector<std::string> found(paths, paths + count);
        for (int i = 0; i < count; ++i)
            free(paths[i]);
        free(paths);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<std::string>{dir + "/a.jpg", dir + "/dangling.jpg",
                                                   dir + "/link.PNG", dir + "/pipe.jpg"}));
        EXPECT_EQ(warnings, "");
        EXPECT_EQ(leftOutFilesMessage(leftOut),
                  dir + "/b.txt (not named as an image this mode takes (.jpg, .png, .tif)); " +
                      dir + "/folder.tif, " + dir +
                      "/to-folder.jpg (a folder: what it holds is not read); " + dir +
                      "/photo.JFIF (a JPEG name this mode does not take: rename it .jpg)");
    }
    ASSERT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

using namespace app_test;

// A long option is named as given, and an option given twice stops the mode before any work,
// whichever mode and option, with one line and status 1: of two outputs, formats or modes one
// would be dropped without a word.
TEST(CommandLineRuns, RepeatedAndLongOptionsStopBeforeAnyWork) {
    SKIP_WITHOUT_PROGRAM();
    const std::string v = "VAD2Ivivi", i2p = "Images2PDF", t2w = "Text2Word";
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-a", v, "-i", "in.pdf", "-o", "a.docx", "-o", "b.docx"},
         "Error, -o is given twice (\"a.docx\", \"b.docx\"): give it once"},
        {{"-a", v, "-i", "in.pdf", "-o", "d.docx", "-f", "txt", "-f", "html"},
         "Error, -f is given twice (\"txt\", \"html\"): give it once"},
        {{"-a", v, "-a", t2w, "-i", "in.pdf"},
         "Error, -a is given twice (\"VAD2Ivivi\", \"Text2Word\"): give it once"},
        {{"-a", v, "-i", "in.pdf", "-i", "in.pdf"},
         "Error, -i is given twice (\"in.pdf\", \"in.pdf\"): one input per run"},
        {{"-a", v, "-i", "in.pdf", "-f", "html", "-z", "-z"},
         "Error, -z is given twice: give it once"},
        {{"-a", v, "-i", "in.pdf", "-t", "2", "-t", "4"},
         "Error, -t is given twice (\"2\", \"4\")"},
        {{"-a", i2p, "-i", "work", "-o", "a.pdf", "-o", "b.pdf"}, "Error, -o is given twice"},
        {{"-a", i2p, "-i", "work", "-o", "x.pdf", "-p", "A4", "-p", "A5"},
         "Error, -p is given twice (\"A4\", \"A5\")"},
        {{"-a", t2w, "-i", "notes.txt", "-o", "x.docx", "-b", "Arial", "-b", "Calibri"},
         "Error, -b is given twice (\"Arial\", \"Calibri\")"},
        {{"--version"}, "unknown option --version"},
        {{"-a", v, "-i", "in.pdf", "--output=x.docx"}, "unknown option --output=x.docx"},
        {{"-a", i2p, "--version"}, "unknown option --version"},
    };
    for (const auto& c : cases) {
        Scene s;
        std::string what;
        for (const std::string& a : c.args)
            what += a + " ";
        jx_test::writeFile(s.run + "/notes.txt", "a line\n");
        std::vector<std::string> before = listing(s.run);
        Result r = s.go(c.args);
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
        EXPECT_EQ(r.out.find("The converter has started."), std::string::npos) << what;
        EXPECT_EQ(listing(s.run), before) << what;
        EXPECT_TRUE(listing(s.tmp).empty()) << what;
    }
}

// A progress line comes only when the percentage shown grows: a document of 250 pages gives at
// most 101 lines, each higher than the one before, the last at 100%.
TEST(CommandLineRuns, ProgressLinesOnlyWhenThePercentageGrows) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    jx_test::writeFile(s.run + "/long.pdf", makePDF(250));
    Result r = s.go({"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "long.txt", "-t", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string prefix = "The conversion progress:  ";
    std::vector<int> shown;
    for (size_t at = r.out.find(prefix); at != std::string::npos; at = r.out.find(prefix, at + 1))
        shown.push_back(atoi(r.out.c_str() + at + prefix.size()));
    ASSERT_FALSE(shown.empty()) << r.out;
    EXPECT_LE(shown.size(), 101u);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()) &&
                std::adjacent_find(shown.begin(), shown.end()) == shown.end())
        << r.out;
    EXPECT_EQ(shown.back(), 100);
}
