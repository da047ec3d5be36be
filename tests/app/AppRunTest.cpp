// Runs the built program the way a user does and checks its output and exit status.
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Arguments are passed through argv (no shell), output captured in files.
Result runProgram(const std::vector<std::string>& args) {
    std::string exe = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";
    if (access(exe.c_str(), X_OK) != 0)
        return {};
    char outPath[] = "/tmp/jx_app_out_XXXXXX";
    char errPath[] = "/tmp/jx_app_err_XXXXXX";
    int outFd = mkstemp(outPath);
    int errFd = mkstemp(errPath);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    close(outFd);
    close(errFd);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    unlink(outPath);
    unlink(errPath);
    return r;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
        "Usage: VIVIZOzovavari -a CMD_Name [input]filepath.pdf [options]docx "
        "[output]filepath.docx\n",
        " -c                [open]open converted file[todo]\n\n",
        "=== Thank you for using our product! ===\n",
    };
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n--- output:\n" << r.out;
        at = found;
    }
}

TEST(AppRun, ModeDispatchAndHelp) {
    SKIP_WITHOUT_PROGRAM();
    struct Case {
        std::vector<std::string> args;
        const char* inOut;
        const char* inErr;
        int status;
    } cases[] = {
        {{"-i", "x.pdf", "-a", "VAD2Ivivi"},
         "Usage: VIVIZOzovavari -a CMD_Name",
         "unknown option -i",
         1},
        {{"-a", "nosuchmode"}, "Usage: VIVIZOzovavari -a CMD_Name", "", 1},
        {{"-aText2Word", "-h"}, "Usage: VIVIZOzovavari -a Text2Word", "", 0},
        {{"-a", "vad2ivivi", "-h"}, "Usage: VIVIZOzovavari -a VAD2Ivivi", "", 0},
        {{"-a", "VAD2Ivivi", "-f", "docx"}, "", "Error, The input file is null.", 1},
        {{"-a", "Images2PDF", "-i", "/tmp"}, "Usage: VIVIZOzovavari -a Images2PDF", "", 1},
        {{"-a", "Text2Word", "-i", "in.txt", "-o", "/tmp/out.docx"},
         "",
         "Error, Failed to convert.",
         1},
    };
    for (const auto& c : cases) {
        Result r = runProgram(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << "\n" << r.out << r.err;
        EXPECT_TRUE(contains(r.out, c.inOut)) << c.args[1] << "\n" << r.out;
        EXPECT_TRUE(contains(r.err, c.inErr)) << c.args[1] << "\n" << r.err;
    }
}

TEST(AppRun, ConversionErrorsAreReported) {
    SKIP_WITHOUT_PROGRAM();
    Result missing = runProgram({"-a", "vad2ivivi", "-i", "missing.pdf", "-f", "docx"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "Error, Can't open the PDF Document.\n")) << missing.err;

    std::string plain = std::string(JX_CORPUS_DIR) + "/multicolumn.pdf";
    if (access(plain.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    struct Case {
        std::vector<std::string> args;
        const char* info;
    } cases[] = {
        {{"-f", "DOCX"}, "Error info: The output format \"DOCX\" is not supported"},
        {{"-f", "png", "-t", "3"}, "Error info: Failed to convert page"},
        {{"-f", "png", "-p", "999"}, "Error info: No valid page"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", plain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_TRUE(contains(r.err, "Error, Failed to convert.\n")) << r.err;
        EXPECT_TRUE(contains(r.err, c.info)) << r.err;
        EXPECT_FALSE(contains(r.out, "Successfully converted!")) << r.out;
    }
}

TEST(AppRun, EncryptedFileAsksForPasswordAndNeverShowsIt) {
    SKIP_WITHOUT_PROGRAM();
    std::string file = std::string(JX_CORPUS_DIR) + "/aes-128.pdf";
    if (access(file.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    Result none = runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx"});
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(contains(none.err, "Error, The PDF file requires the correct password to open."))
        << none.err;

    const std::string secret = "wrongPass7731";
    Result wrong = runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx", "-w", secret});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(contains(wrong.out, "pdfPassword: ***\n")) << wrong.out;
    EXPECT_FALSE(contains(wrong.out + wrong.err, secret));

    Result right = runProgram({"-a", "VAD2Ivivi", "-i", file, "-f", "docx", "-w", "baz"});
    EXPECT_TRUE(contains(right.out, "The number of pages in this PDF document: 1")) << right.out;
    EXPECT_FALSE(contains(right.out + right.err, "baz"));
}

TEST(AppRun, PrintsWhatItUnderstood) {
    SKIP_WITHOUT_PROGRAM();
    std::string plain = std::string(JX_CORPUS_DIR) + "/multicolumn.pdf";
    if (access(plain.c_str(), R_OK) != 0)
        GTEST_SKIP() << "corpus file missing";
    std::string base = plain.substr(0, plain.size() - 4);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{"-f", "DOCX", "-t", "0"}, {"Number of threads: 1\n", "desPath: " + base + ".DOCX\n"}},
        {{"-f", "DOCX", "-t", "50"}, {"Number of threads: 20\n"}},
        {{"-f", "DOCX"}, {"Number of threads: 2\n", "Let's convert PDF to DOCX\n"}},
        {{"-f", "html", "-z", "-o", "/tmp/x.html"}, {"desPath: /tmp/x.html.zip\n"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", plain};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = runProgram(args);
        for (const auto& line : c.lines)
            EXPECT_TRUE(contains(r.out, line)) << line << r.out;
    }
}

TEST(AppRun, CreationModesWriteTheirDocuments) {
    SKIP_WITHOUT_PROGRAM();
    char dir[] = "/tmp/jx_app_create_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string d(dir);
    std::string text = d + "/in.txt", docx = d + "/out.docx";
    {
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
    EXPECT_TRUE(contains(i.err, "Error, Failed to convert.")) << i.err;
    EXPECT_NE(access(pdf.c_str(), F_OK), 0);

    unlink((images + "/broken.jpg").c_str());
    rmdir(images.c_str());
    unlink(text.c_str());
    unlink(docx.c_str());
    rmdir(dir);
}
