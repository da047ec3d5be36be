// Runs the built program the way a user does and checks its output and exit status.
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// One finished run as the tests see it: the exit status and both streams in full. The status stays
// -1 until a child has exited normally, so a run that never started or was killed by a signal
// matches neither the 0 nor the 1 that the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
};

using jx_test::readFile;

// Arguments are passed through argv (no shell), output captured in files.
Result runProgram(const std::vector<std::string>& args) {
    std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    // The tests skip before they get here without a program; a call that does reach this returns
    // the default status -1 and empty streams.
    if (access(exe.c_str(), X_OK) != 0)
        return {};
    // mkstemp overwrites the six X in place, so these must be writable arrays. The finished names
    // are needed again below to read and to unlink the files.
    char outPath[] = "/tmp/jx_app_out_XXXXXX";
    char errPath[] = "/tmp/jx_app_err_XXXXXX";
    int outFd = mkstemp(outPath);
    int errFd = mkstemp(errPath);
    pid_t pid = fork();
    // The child points its standard output and error at the files before execv, which keeps open
    // descriptors 1 and 2. With files instead of pipes the program cannot block on a full pipe
    // while the parent sits in waitpid.
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        // The pointers refer into exe and args, which stay alive in the child until execv replaces
        // its memory. execv finds the end of the list by the null pointer, so that must be pushed
        // last.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        // Reached only when execv fails; 127 is the shell's status for a command that cannot be
        // run. _exit rather than exit keeps the child from running the test process's exit
        // handlers and flushing its copied stdio buffers a second time.
        _exit(127);
    }
    int st = 0;
    // The files are read only after the child has ended, when its output is complete.
    waitpid(pid, &st, 0);
    close(outFd);
    close(errFd);
    Result r;
    // WEXITSTATUS has a meaning only after a normal exit; a crash by signal becomes -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    unlink(outPath);
    unlink(errPath);
    return r;
}

// An empty part is found at position 0 of any text, so a table row with "" for a stream puts no
// demand on its content.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A macro and not a function, because GTEST_SKIP returns from the function it is expanded in: here
// it has to leave the test itself. The caller's semicolon ends the statement.
#define SKIP_WITHOUT_PROGRAM()                                                                     \
    if (access((std::string(JX_BIN_DIR) + "/VIVIZOzovavari").c_str(), X_OK) != 0)                  \
    GTEST_SKIP() << "program not built"

} // namespace

TEST(AppRun, NoArgumentsPrintsBannerAndUsage) {
    SKIP_WITHOUT_PROGRAM();
    Result r = runProgram({});
    EXPECT_EQ(r.status, 1);
    const char* lines[] = {
        "=== Welcome to use Tarnwick PDF Converter! ===\n",
        "VIVIZOzovavari v2.0.2.0, ",
        "The app exe folder: ",
        "Usage: VIVIZOzovavari -a MODE [options]\n",
        "VIVIZOzovavari -a VAD2Ivivi -h",
        "Exit status: 0 when the output was written, 1 on any error",
        "=== Thank you for using our product! ===\n",
    };
    // Each search starts where the last match began, so the texts must appear in the order of the
    // array, with anything allowed between them. A missing one ends the test at once, as npos
    // would be no usable start for the next search.
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n--- output:\n" << r.out;
        at = found;
    }
}

// Each row is one command line with a text expected in each stream and the exit status. The rows
// cover a mode given after another option, a mode joined to its -a, and a mode in lower case,
// whose usage text still shows the mixed-case spelling.
TEST(AppRun, ModeDispatchAndHelp) {
    SKIP_WITHOUT_PROGRAM();
    struct Case {
        std::vector<std::string> args;
        const char* inOut;
        const char* inErr;
        int status;
    } cases[] = {
        {{"-i", "x.pdf", "-a", "VAD2Ivivi"},
         "Usage: VIVIZOzovavari -a MODE",
         "unknown option -i",
         1},
        {{"-a", "nosuchmode"},
         "Usage: VIVIZOzovavari -a MODE",
         "Error, unknown mode \"nosuchmode\"",
         1},
        {{"-aText2Word", "-h"}, "Usage: VIVIZOzovavari -a Text2Word", "", 0},
        {{"-a", "vad2ivivi", "-h"}, "Usage: VIVIZOzovavari -a VAD2Ivivi", "", 0},
        {{"--help"}, "Usage: VIVIZOzovavari -a MODE", "", 0},
        {{"-a", "Images2PDF", "--help"}, "Usage: VIVIZOzovavari -a Images2PDF", "", 0},
        {{"-a", "VAD2Ivivi", "-f", "docx"},
         "Usage: VIVIZOzovavari -a VAD2Ivivi",
         "Error, -i is missing: name the PDF to convert",
         1},
        {{"-a", "Images2PDF", "-i", "/tmp"},
         "Usage: VIVIZOzovavari -a Images2PDF",
         "Error, -o is missing",
         1},
        {{"-a", "Text2Word", "-i", "in.txt", "-o", "/tmp/out.docx"},
         "",
         "Error, cannot open in.txt: No such file or directory",
         1},
    };
    for (const auto& c : cases) {
        Result r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, c.inOut)) << c.args[1] << "\n" << r.out;
        EXPECT_TRUE(contains(r.err, c.inErr)) << c.args[1] << "\n" << r.err;
        // Help is no error; an error is one line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 0 ? 0 : 1)
            << c.args[0] << "\n"
            << r.err;
    }
}

TEST(AppRun, ConversionErrorsAreReported) {
    SKIP_WITHOUT_PROGRAM();
    // The name is given without a folder, yet the expected message has a slash before it: the
    // error must show the file with its folder.
    Result missing = runProgram({"-a", "vad2ivivi", "-i", "missing.pdf", "-f", "docx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "/missing.pdf: No such file or directory\n")) << missing.err;

    std::string plain = std::string(JX_CORPUS_DIR) + "/multicolumn.pdf";
    if (access(plain.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    // Each row holds only what differs; the loop appends it to the mode and input shared by all
    // rows. The last row relies on the sample having fewer than 999 pages.
    struct Case {
        std::vector<std::string> args;
        std::string info;
    } cases[] = {
        {{"-f", "Word"}, "Error, -f Word is no output format; use one of: docx, html"},
        {{"-f", "png", "-t", "3"}, "Error, -f png is no output format"},
        {{"-f", "txt", "-p", "999"}, "Error, the page range \"999\" names no page of " + plain},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", plain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_TRUE(contains(r.err, c.info)) << r.err;
        // A failed run must not also claim success on standard output.
        EXPECT_FALSE(contains(r.out, "Successfully converted!")) << r.out;
    }
}

TEST(AppRun, EncryptedFileAsksForPasswordAndNeverShowsIt) {
    SKIP_WITHOUT_PROGRAM();
    std::string file = std::string(JX_CORPUS_DIR) + "/aes-128.pdf";
    if (access(file.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    // Three runs on one encrypted file: without a password, with a wrong one and with the right
    // one. The two failures must give different messages, so that a user can tell a missing
    // password from a wrong one.
    Result none = runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(contains(none.err, "aes-128.pdf is encrypted: give its password with -w"))
        << none.err;

    // A distinctive word, so that finding it in either stream can only mean that the password was
    // echoed. The settings printout must show three asterisks in its place.
    const std::string secret = "wrongPass7731";
    Result wrong = runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx", "-w", secret});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(contains(wrong.err, "the password given with -w does not open")) << wrong.err;
    EXPECT_TRUE(contains(wrong.out, "pdfPassword: ***\n")) << wrong.out;
    EXPECT_FALSE(contains(wrong.out + wrong.err, secret));

    // The output goes to a private folder, never beside the shared sample.
    char dir[] = "/tmp/jx_app_pw_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string output = std::string(dir) + "/out.docx";
    Result right =
        runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx", "-w", "baz", "-o", output});
    // The page count shows that the password opened the document.
    EXPECT_TRUE(contains(right.out, "The number of pages in this PDF document: 1")) << right.out;
    EXPECT_FALSE(contains(right.out + right.err, "baz"));
    unlink(output.c_str());
    rmdir(dir);
}

TEST(AppRun, PrintsWhatItUnderstood) {
    SKIP_WITHOUT_PROGRAM();
    std::string plain = std::string(JX_CORPUS_DIR) + "/multicolumn.pdf";
    if (access(plain.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    // Drops the four characters of ".pdf". Without -o the output path is expected to be the
    // input's with the format as extension: multicolumn.pdf with -f txt gives multicolumn.txt in
    // the same folder.
    std::string base = plain.substr(0, plain.size() - 4);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        // A page range that names no page ends the run after these lines, so the default
        // output beside the shared sample stays unwritten.
        {{"-f", "txt", "-p", "999"}, {"desPath: " + base + ".txt\n", "Let's convert PDF to txt\n"}},
        {{"-f", "html", "-t", "20", "-p", "999"}, {"desPath: " + base + ".html\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", plain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        for (const auto& line : c.lines)
            EXPECT_TRUE(contains(r.out, line)) << line << r.out;
    }
}

// A zipped HTML output is the output's name plus ".zip", replacing an older file of that name;
// an output folder that is a file fails before anything is converted.
TEST(AppRun, ZippedHTMLReplacesTheOldZip) {
    SKIP_WITHOUT_PROGRAM();
    std::string plain = std::string(JX_CORPUS_DIR) + "/multicolumn.pdf";
    if (access(plain.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    jx_test::TempFolder folder("jx_app_zip_");
    std::string output = folder.file("x.html");
    {
        // The inner block closes the stream, so the old content is on disk before the program
        // starts.
        std::ofstream taken(output + ".zip");
        taken << "mine";
    }
    Result r = runProgram({"-a", "VAD2Ivivi", "-i", plain, "-f", "html", "-z", "-o", output});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "desPath: " + output + ".zip\n")) << r.out;
    // These four bytes open a zip file's first local header; the old content "mine" would fail the
    // comparison.
    EXPECT_EQ(readFile(output + ".zip").compare(0, 4, "PK\x03\x04"), 0);
    // access must fail here: the old file is replaced, and no numbered copy is put beside it.
    EXPECT_NE(access(folder.file("x (2).html.zip").c_str(), F_OK), 0);

    // Uses the zip written by the first run as if it were a folder, so this step depends on that
    // run. The missing "desPath:" line shows that the run stopped before it announced an output.
    Result failed = runProgram(
        {"-a", "VAD2Ivivi", "-i", plain, "-f", "html", "-z", "-o", output + ".zip/y.html"});
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_TRUE(contains(failed.err, "x.html.zip is not a folder")) << failed.err;
    EXPECT_FALSE(contains(failed.out, "desPath:")) << failed.out;
}

TEST(AppRun, CreationModesWriteTheirDocuments) {
    SKIP_WITHOUT_PROGRAM();
    char dir[] = "/tmp/jx_app_create_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d(dir);
    std::string text = d + "/in.txt", docx = d + "/out.docx";
    {
        // Closed at the end of the block, so that the text is flushed before the program reads it.
        std::ofstream out(text);
        out << "first line\nsecond line\n";
    }
    Result t = runProgram({"-a", "Text2Word", "-i", text, "-o", docx});
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_TRUE(contains(t.out, "Successfully converted!")) << t.out;
    EXPECT_EQ(access(docx.c_str(), F_OK), 0);

    // A folder with one image that is not really a JPEG and nothing else fails clearly.
    std::string images = d + "/images", pdf = d + "/out.pdf";
    ASSERT_EQ(mkdir(images.c_str(), 0700), 0);
    {
        std::ofstream bad(images + "/broken.jpg");
        bad << "not an image";
    }
    Result i = runProgram({"-a", "Images2PDF", "-i", images, "-o", pdf});
    EXPECT_EQ(i.status, 1) << i.out << i.err;
    EXPECT_TRUE(contains(i.err, "Error, cannot convert " + images + ": ")) << i.err;
    // The failed run must leave no PDF behind.
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);

    // rmdir removes only empty folders, so the files go first, then the inner folder, then the
    // outer one.
    unlink((images + "/broken.jpg").c_str());
    rmdir(images.c_str());
    unlink(text.c_str());
    unlink(docx.c_str());
    rmdir(dir);
}

// In the sanitizer build (scripts/test) every mode must end with its documented status and
// release all it made: a leak report would turn the status into a failure. The other builds
// check the statuses only.
TEST(AppRun, EveryModeReleasesWhatItMade) {
    SKIP_WITHOUT_PROGRAM();
    const char* asan = getenv("ASAN_OPTIONS");
    // Appended to the caller's options, so those stay in force. Set in this process because the
    // children that runProgram starts inherit its environment.
    std::string options = std::string(asan ? asan : "") + ":detect_leaks=1";
    setenv("ASAN_OPTIONS", options.c_str(), 1);

    jx_test::TempFolder tmp("jx_app_modes_");
    std::string images = tmp.file("images");
    ASSERT_EQ(mkdir(images.c_str(), 0700), 0);
    // A 2 by 2 red RGB PNG.
    static const char kPng[] =
        "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
        "\x00\x02\x08\x02\x00\x00\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\xda\x63"
        "\xf8\xcf\xc0\x00\x44\x0c\x10\x0a\x00\x1f\xee\x03\xfd\x63\x5e\xbb\x5b\x00\x00\x00\x00\x49"
        "\x45\x4e\x44\xae\x42\x60\x82";
    // The length is passed explicitly because the PNG contains zero bytes, which would cut short a
    // string built from a plain pointer; the 1 taken off is the literal's closing null.
    jx_test::writeFile(images + "/red.png", std::string(kPng, sizeof kPng - 1));
    std::string badPdf = tmp.file("bad.pdf");
    jx_test::writeFile(badPdf, "not a PDF at all\n");
    std::string sample = std::string(JX_SOURCE_DIR) + "/samples/hello.txt";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string output; // a file the mode must have written, or ""
    } cases[] = {
        {"no arguments", {}, 1, ""},
        {"help", {"-h"}, 0, ""},
        {"a PDF that does not parse",
         {"-a", "VAD2Ivivi", "-i", badPdf, "-o", tmp.file("bad.docx"), "-f", "docx"},
         1,
         ""},
        {"images to PDF",
         {"-a", "Images2PDF", "-i", images, "-o", tmp.file("images.pdf")},
         0,
         tmp.file("images.pdf")},
        {"text to Word",
         {"-a", "Text2Word", "-i", sample, "-o", tmp.file("hello.docx")},
         0,
         tmp.file("hello.docx")},
    };
    for (const auto& c : cases) {
        Result r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        // The status alone is not enough: AddressSanitizer ends with 1 by default, which the rows
        // that expect an error would accept, and UndefinedBehaviorSanitizer by default prints its
        // "runtime error" line and carries on.
        EXPECT_FALSE(contains(r.err, "Sanitizer")) << c.name << "\n" << r.err;
        EXPECT_FALSE(contains(r.err, "runtime error")) << c.name << "\n" << r.err;
        if (!c.output.empty()) {
            EXPECT_FALSE(readFile(c.output).empty()) << c.name;
        }
    }
    // Puts the variable back for later tests in this process; one that was not set before is
    // removed, not left empty.
    if (asan) {
        setenv("ASAN_OPTIONS", asan, 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
}
