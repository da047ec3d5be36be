// The program as a script runs it: every slip is an error that names the file, exit status 1,
// the input unchanged and nothing left behind; a signal stops a run and leaves nothing; one
// overwrite rule for every output.
#include "../pdf/support/PdfBuilder.h"
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using jx_test::readFile;
using jx_test::writeFile;

const std::string kProgram = std::string(JX_BIN_DIR) + "/VIVIZOzovavari";

// A PDF whose page n shows the text "PAGEn"; all pages share one content stream when
// sharedText is given (a long document in a small file).
std::string makePDF(int pages, const std::string& sharedText = "") {
    PdfBuilder b("%PDF-1.4\n");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages; ++i) {
        std::string text = sharedText.empty()
                               ? "BT /F1 24 Tf 72 700 Td (PAGE" + std::to_string(i + 1) + ") Tj ET"
                               : sharedText;
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "", text);
    }
    return b.finish();
}

struct Result {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out, err;
};

// Runs the program in a folder with TMPDIR set, arguments through argv. When signalAfter is
// set, that signal is sent once the first page is reported done.
Result runIn(const std::string& folder, const std::string& tmp, std::vector<std::string> args,
             int signalAfter = 0) {
    std::string outPath = folder + "/../stdout.txt", errPath = folder + "/../stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("TMPDIR", tmp.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    if (signalAfter) {
        // Bounded wait for the first finished page; the run then has workers and work files.
        for (int i = 0; i < 6000; ++i) {
            if (readFile(outPath).find("The conversion progress:") != std::string::npos)
                break;
            usleep(10 * 1000);
        }
        kill(pid, signalAfter);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

// Names in a folder (hidden ones too), sorted.
std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool isFifo(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool have(const char* tool) {
    return access(tool, X_OK) == 0;
}

// A folder for the run ("run") beside an empty TMPDIR ("tmp"), with in.pdf (3 pages) and a
// folder "work" that holds the user's other files.
struct Scene {
    jx_test::TempFolder root{"jx_safe_"};
    std::string run = root.file("run"), tmp = root.file("tmp");
    std::string pdf;
    Scene() {
        mkdir(run.c_str(), 0755);
        mkdir(tmp.c_str(), 0755);
        pdf = makePDF(3);
        writeFile(run + "/in.pdf", pdf);
        mkdir((run + "/work").c_str(), 0755);
        writeFile(run + "/work/other.txt", "the user's notes");
        writeFile(run + "/work/in.pdf", pdf);
    }
    Result go(const std::vector<std::string>& args, int signalAfter = 0) {
        return runIn(run, tmp, args, signalAfter);
    }
};

} // namespace

#define SKIP_WITHOUT_PROGRAM()                                                                     \
    if (access(kProgram.c_str(), X_OK) != 0)                                                       \
    GTEST_SKIP() << "program not built"

// Every slip a new user made: refused before anything is written, with one line that names
// what is wrong; the input and the folder stay as they were, and TMPDIR stays empty.
TEST(SafeOutput, SlipsAreErrorsThatNameTheFileAndTouchNothing) {
    SKIP_WITHOUT_PROGRAM();
    struct Case {
        std::vector<std::string> args; // after "-a VAD2Ivivi"
        const char* message;
        const char* prepare; // "fifo", "link", "png", "text", "empty" or ""
    } cases[] = {
        // csv onto a folder of the user's files (the first report)
        {{"-i", "in.pdf", "-f", "csv", "-o", "work"},
         "work is a folder this program did not write",
         ""},
        {{"-i", "in.pdf", "-f", "html", "-o", "work"},
         "work is a folder this program did not write",
         ""},
        {{"-i", "in.pdf", "-o", "in.pdf", "-f", "docx"}, "is the input file", ""},
        {{"-i", "in.pdf", "-f", "txt", "-o", "./in.pdf"}, "is the input file", ""},
        {{"-i", "in.pdf", "-o", "alias.docx"}, "is the input file", "link"},
        {{"-i", "in.pdf", "-o", "pipe.txt"}, "pipe.txt is not a regular file", "fifo"},
        {{"-i", "in.pdf", "-f", "txt", "-o", "/dev/stdout"}, "/dev/stdout is a device", ""},
        {{"-i", "in.pdf", "-f", "txt", "-o", "-"}, "-o - (standard output) is not supported", ""},
        {{"-i", "in.pdf", "-o", "x.htm"}, "the output x.htm has no suffix naming a format", ""},
        {{"-i", "in.pdf", "-o", "x.doc"}, "the output x.doc has no suffix naming a format", ""},
        {{"-i", "in.pdf", "-f", "word"}, "-f word is no output format", ""},
        {{"-i", "in.pdf", "b.pdf"}, "unexpected argument \"b.pdf\"", ""},
        {{"-i", "in.pdf", "-i", "b.pdf"}, "-i is given twice", ""},
        {{"-i", "in.pdf", "-l", "-o", "out.html"}, "option requires argument -l", ""},
        {{"-i", "in.pdf", "-f", "html", "-b", "-z"}, "option requires argument -b", ""},
        {{"-i", "in.pdf", "-q"}, "unknown option -q", ""},
        {{"-i", "in.pdf", "-p", "0"}, "the page range \"0\" names no page of", ""},
        {{"-i", "in.pdf", "-p", "4"}, "the page range \"4\" names no page of", ""},
        {{"-i", "in.pdf", "-p", "secret"}, "the page range \"secret\" names no page", ""},
        {{"-i", "in.pdf", "-p", "1,3-2"}, "the page range \"3-2\" names no page", ""},
        {{"-i", "missing.pdf"}, "cannot open", ""},
        {{"-i", "work"}, "work is a directory, not a PDF", ""},
        {{"-i", "/dev/null"}, "/dev/null is not a regular file", ""},
        {{"-i", "/dev/zero"}, "/dev/zero is not a regular file", ""},
        {{"-i", "empty.pdf"}, "empty.pdf is empty, not a PDF", "empty"},
        {{"-i", "notes.pdf"}, "notes.pdf is a text file", "text"},
        {{"-i", "picture.pdf"}, "picture.pdf is a PNG image", "png"},
        {{"-i", "in.pdf", "-o", "nowhere/x.docx"},
         "cannot write nowhere/x.docx: the folder nowhere: No such file or directory",
         ""},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string what = c.args.back();
        std::string prepare = c.prepare;
        if (prepare == "fifo") {
            ASSERT_EQ(mkfifo((s.run + "/pipe.txt").c_str(), 0644), 0);
        }
        if (prepare == "link") {
            ASSERT_EQ(symlink("in.pdf", (s.run + "/alias.docx").c_str()), 0);
        }
        if (prepare == "empty")
            writeFile(s.run + "/empty.pdf", "");
        if (prepare == "text")
            writeFile(s.run + "/notes.pdf", "Dear reader,\nthis is no PDF.\n");
        if (prepare == "png")
            writeFile(s.run + "/picture.pdf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        std::vector<std::string> before = listing(s.run);
        std::vector<std::string> args{"-a", "VAD2Ivivi"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.go(args);
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(r.out.find("Successfully converted!"), std::string::npos) << what;
        EXPECT_EQ(readFile(s.run + "/in.pdf"), s.pdf) << what;
        EXPECT_EQ(listing(s.run), before) << what;
        EXPECT_EQ(listing(s.run + "/work"), (std::vector<std::string>{"in.pdf", "other.txt"}))
            << what;
        EXPECT_EQ(readFile(s.run + "/work/other.txt"), "the user's notes") << what;
        EXPECT_TRUE(listing(s.tmp).empty()) << what;
        if (prepare == "fifo") {
            EXPECT_TRUE(isFifo(s.run + "/pipe.txt"));
        }
        if (prepare == "link") {
            EXPECT_TRUE(isLink(s.run + "/alias.docx"));
        }
    }
}

// The output's suffix names the format whatever its case; pages named twice are converted once,
// in the order first named; an output reached through a link replaces the link's target.
TEST(SafeOutput, SuffixCasePageOrderAndLinks) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "x.TXT", "-p", "3,1-3,odd"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = readFile(s.run + "/x.TXT");
    size_t p3 = text.find("PAGE3"), p1 = text.find("PAGE1"), p2 = text.find("PAGE2");
    ASSERT_NE(p3, std::string::npos) << text;
    ASSERT_NE(p1, std::string::npos) << text;
    ASSERT_NE(p2, std::string::npos) << text;
    EXPECT_LT(p3, p1);
    EXPECT_LT(p1, p2);
    EXPECT_EQ(text.find("PAGE3", p3 + 1), std::string::npos) << text;
    EXPECT_EQ(text.find("PAGE1", p1 + 1), std::string::npos) << text;

    writeFile(s.run + "/target.txt", "old");
    ASSERT_EQ(symlink("target.txt", (s.run + "/link.txt").c_str()), 0);
    r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "link.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(isLink(s.run + "/link.txt"));
    EXPECT_NE(readFile(s.run + "/target.txt").find("PAGE2"), std::string::npos);
    EXPECT_EQ(listing(s.run),
              (std::vector<std::string>{"in.pdf", "link.txt", "target.txt", "work", "x.TXT"}));
    EXPECT_TRUE(listing(s.tmp).empty());
}

// A complete new output replaces the old one for every format: files, the HTML and CSV
// folders this program wrote, and the zip, which holds one top folder named after the output.
TEST(SafeOutput, OneOverwriteRuleForEveryFormat) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    for (const char* name : {"a.docx", "a.txt", "a.xlsx", "a.pptx", "a.html", "a.csv"}) {
        for (int round = 0; round < 2; ++round) {
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name});
            ASSERT_EQ(r.status, 0) << name << " round " << round << "\n" << r.err;
        }
    }
    Result r;
    for (int round = 0; round < 2; ++round) {
        r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "z.html", "-z"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(listing(s.run),
              (std::vector<std::string>{"a.csv", "a.docx", "a.html", "a.pptx", "a.txt", "a.xlsx",
                                        "in.pdf", "work", "z.html.zip"}));
    EXPECT_TRUE(listing(s.tmp).empty());
    if (have("/usr/bin/unzip")) {
        std::string list = s.root.file("entries.txt");
        ASSERT_EQ(
            system(("/usr/bin/unzip -Z1 '" + s.run + "/z.html.zip' > '" + list + "'").c_str()), 0);
        std::string entries = readFile(list);
        EXPECT_NE(entries.find("z.html/index.html\n"), std::string::npos) << entries;
        for (size_t at = 0; at < entries.size(); at = entries.find('\n', at) + 1)
            EXPECT_EQ(entries.compare(at, 7, "z.html/"), 0) << entries.substr(at, 40);
    }
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long run stop it: exit status 128 + the signal,
// no output, no work folder beside it and nothing in TMPDIR.
TEST(SafeOutput, SignalsStopTheRunAndLeaveNothing) {
    SKIP_WITHOUT_PROGRAM();
    std::string line = "BT /F1 10 Tf 20 20 Td ";
    for (int i = 0; i < 60; ++i)
        line += "(A line of text that keeps the page parser busy for a while) Tj 0 12 Td ";
    line += "ET";
    std::string longPDF = makePDF(3000, line);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* name : {"long.docx", "long.html"}) {
            Scene s;
            writeFile(s.run + "/long.pdf", longPDF);
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", name, "-t", "2"}, sig);
            EXPECT_EQ(r.status, 128 + sig) << name << " " << sig << "\n" << r.err;
            // Stopped in the middle: pages were done, the document was not.
            EXPECT_NE(r.out.find("The conversion progress:"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Successfully converted!"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("stopped by signal"), std::string::npos) << r.err;
            EXPECT_EQ(listing(s.run), (std::vector<std::string>{"in.pdf", "long.pdf", "work"}))
                << name << " " << sig;
            EXPECT_TRUE(listing(s.tmp).empty()) << name << " " << sig;
        }
    }
}

// Revision 6 (AES-256) files are refused with their own message; a wrong and a missing password
// have two different ones, and the right one opens a file qpdf encrypted with AES-128.
TEST(SafeOutput, PasswordMessages) {
    SKIP_WITHOUT_PROGRAM();
    if (!have("/usr/bin/qpdf"))
        GTEST_SKIP() << "qpdf missing";
    Scene s;
    std::string q = "cd '" + s.run + "' && /usr/bin/qpdf --encrypt user owner ";
    ASSERT_EQ(system((q + "256 -- in.pdf r6.pdf").c_str()), 0);
    ASSERT_EQ(system((q + "128 --use-aes=y -- in.pdf r4.pdf").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"-i", "r6.pdf", "-w", "user"},
         1,
         "r6.pdf uses AES-256 revision 6 encryption, which this program does not read"},
        {{"-i", "r4.pdf", "-w", "wrong"}, 1, "the password given with -w does not open"},
        {{"-i", "r4.pdf"}, 1, "r4.pdf is encrypted: give its password with -w"},
        {{"-i", "r4.pdf", "-w", "user", "-o", "r4.txt"}, 0, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-a", "VAD2Ivivi"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.go(args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_NE(readFile(s.run + "/r4.txt").find("PAGE1"), std::string::npos);
}
