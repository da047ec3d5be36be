// Option scanning, the page-range grammar and the options records of the command line.
#include "app/JXAppMainCLI.h"
#include "scan/JXPDFOptions.h"

#include <gtest/gtest.h>
#include <string>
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
        // "--x" reads as the options '-' (unknown) and 'x'
        {{"prog", "--x"}, {"?", "x"}, 2},
        // an argument that starts with "-" is still the option's value
        {{"prog", "-w", "-secret", "-z"}, {"w=-secret", "z"}, 4},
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
        {"4,1, -3, 5-,odd, even, 3, all", 8, {4, 1, 1, 2, 3, 5, 6, 7, 8, 1, 3, 5, 7,
                                              2, 4, 6, 8, 3, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"ODD", 5, {1, 3, 5}},
        {"2 - 4", 5, {2, 3, 4}},
        {"-", 3, {1, 2, 3}},
        {"0", 5, {1}},
        {"abc", 5, {1}},
        {"x-y", 3, {1, 2, 3}},
        {"even", 1, {}},
        {"9", 5, {}},
        {"5-3", 5, {}},
        {"7-", 5, {}},
        {"3-99", 5, {3, 4, 5}},
        {"1,1", 5, {1, 1}},
        {",,, ,", 5, {}},
        {"3a", 5, {3}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> pages(100);
        int count = -1;
        ASSERT_EQ(parsePageRanges(c.text, pages.data(), 100, c.pageCount, &count), 0) << c.text;
        EXPECT_EQ(std::vector<int>(pages.begin(), pages.begin() + count), c.expected) << c.text;
    }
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
    // Text past 1022 characters is not read.
    std::string longText(1021, ' ');
    longText += "2,3";
    ASSERT_EQ(parsePageRanges(longText.c_str(), pages, 5, 5, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(pages[0], 2);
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
