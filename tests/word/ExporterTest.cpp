// The Word exporter end to end: the program on the sample PDF for each output kind, the format
// taken from the output name, and a stopped or failed run leaving nothing behind.
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxDocument.h"
#include "word/JXDocxPDFExporter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace {

struct Result {
    int status = -1;
    std::string out;
};

// Arguments through argv, no shell; standard output and error together.
Result runProgram(const std::vector<std::string>& args) {
    std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    TempFolder folder;
    std::string log = folder.file("log");
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = freopen(log.c_str(), "w", stdout);
        (void)f;
        dup2(1, 2);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(log);
    return r;
}

} // namespace

TEST(Exporter, ProgramConvertsTheSample) {
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)
        GTEST_SKIP() << "program not built";
    std::string sample = std::string(JX_SOURCE_DIR) + "/samples/hello.pdf";
    TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        const char* output;
        int status;
        const char* starts; // the output's first bytes, or the expected message
    } cases[] = {
        // The suffix of -o names the format when -f is missing.
        {{"-o", folder.file("a.txt")}, "a.txt", 0, "\xEF\xBB\xBFHello from VIVIZOzovavari\n"},
        {{"-o", folder.file("b.docx")}, "b.docx", 0, "PK"},
        {{"-o", folder.file("c.out")}, "c.out", 0, "PK"},
        {{"-f", "txt", "-o", folder.file("d.docx")}, "d.docx", 0, "\xEF\xBB\xBF"},
        // No exporter for HTML yet: a clear failure and nothing written.
        {{"-f", "html", "-o", folder.file("e.html")}, "e.html", 1, "Error, "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", sample};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        EXPECT_EQ(r.status, c.status) << c.output << r.out;
        std::string written = readFile(folder.file(c.output));
        if (c.status == 0) {
            EXPECT_EQ(written.compare(0, strlen(c.starts), c.starts), 0) << c.output;
            EXPECT_NE(r.out.find("Successfully converted!"), std::string::npos) << r.out;
        } else {
            EXPECT_TRUE(written.empty()) << c.output;
            EXPECT_NE(r.out.find(c.starts), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Successfully"), std::string::npos) << r.out;
        }
    }
    // Only the outputs: no work folder is left beside them.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"a.txt", "b.docx", "c.out", "d.docx"}));
}

TEST(Exporter, StoppedOrFailedRunLeavesNothing) {
    setUpParserConfiguration();
    TempFolder folder;
    std::string pdf = folder.file("in.pdf");
    writeFile(
        pdf, makePdf({"BT /F1 12 Tf 72 700 Td (One) Tj ET", "BT /F1 12 Tf 72 700 Td (Two) Tj ET"}));
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    auto* path = new JXString(-1L, pdf.c_str());
    PDXDocument doc(path, nullptr, nullptr, nullptr);
    path->release();
    ASSERT_TRUE(doc.isOpenSuccess());
    JXPDFOptions options;
    options.wordOptions = new JXDED2IdirOptions();
    for (bool stopAfterFirst : {true, false}) {
        std::unique_ptr<JXPDFExporter> exporter(JXDocxPDFExporterCreate("docx", &options));
        ASSERT_NE(exporter, nullptr);
        auto* format = new JXString(-1L, "docx");
        auto* output = new JXString(-1L, folder.file("out.docx").c_str());
        exporter->convertPDFBegin(format, output, 2);
        format->release();
        output->release();
        std::atomic<bool> stop{false};
        EXPECT_TRUE(exporter->convertPDFPage(doc.getPage(1), 1, 1, 2, &stop, false));
        EXPECT_TRUE(exporter->mergeDocumentPageTempFileInOrderIfReady());
        if (stopAfterFirst) {
            stop.store(true);
            EXPECT_FALSE(exporter->convertPDFPage(doc.getPage(2), 2, 2, 2, &stop, false));
            // A stopped run writes nothing at its end.
            exporter->convertPDFEnd(nullptr);
        } else {
            // The page never converts: the driver discards the run.
            EXPECT_FALSE(exporter->convertPDFPage(nullptr, 2, 2, 2, &stop, false));
        }
        EXPECT_EQ(folder.entries().size(), 2u) << "the work folder is there until the end";
        exporter->convertPDFDiscard();
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.pdf"}) << stopAfterFirst;
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
