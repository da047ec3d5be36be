// The program as a script runs it: every slip is an error that names the file, exit status 1,
// the input unchanged and nothing left behind; a signal stops a run and leaves nothing; one
// overwrite rule for every output.
#include "../pdf/support/PdfBuilder.h"
#include "image/ImageSavers.h"
#include "testsupport/Files.h"
#include "testsupport/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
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

// How a run is set up beyond its arguments.
struct RunOptions {
    int signal = 0; // sent the moment standard output shows signalWhen
    const char* signalWhen = "The conversion progress:";
    bool closedStdout = false; // standard output a pipe that nobody reads
    long fileSizeLimit = 0;    // bytes any one file may reach (a full disk), 0 for none
};

// Runs the program in a folder with TMPDIR set, arguments through argv.
Result runIn(const std::string& folder, const std::string& tmp, std::vector<std::string> args,
             const RunOptions& options = RunOptions()) {
    std::string outPath = folder + "/../stdout.txt", errPath = folder + "/../stderr.txt";
    // Standard output is a pipe when a signal waits for a line of it, or when nobody reads it
    // (its reader is gone before the program writes a line).
    int pipeEnds[2] = {-1, -1};
    if ((options.signal || options.closedStdout) && pipe(pipeEnds) != 0)
        return Result();
    if (options.closedStdout)
        close(pipeEnds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        int out = pipeEnds[1] >= 0 ? pipeEnds[1]
                                   : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (options.signal)
            close(pipeEnds[0]);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        setenv("TMPDIR", tmp.c_str(), 1);
        signal(SIGPIPE, SIG_DFL);
        if (options.fileSizeLimit > 0) {
            // Writes past the limit fail with EFBIG, as a full disk fails with ENOSPC.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {(rlim_t)options.fileSizeLimit, (rlim_t)options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(kProgram.c_str())};
        for (auto& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(kProgram.c_str(), argv.data());
        _exit(127);
    }
    Result r;
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    if (options.signal) {
        bool sent = false;
        char buffer[4096];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            r.out.append(buffer, (size_t)n);
            if (!sent && r.out.find(options.signalWhen) != std::string::npos)
                sent = kill(pid, options.signal) == 0;
        }
        close(pipeEnds[0]);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    if (!options.signal && !options.closedStdout)
        r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Lines of a text.
size_t lineCount(const std::string& text) {
    return (size_t)std::count(text.begin(), text.end(), '\n');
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
    Result go(const std::vector<std::string>& args, const RunOptions& options = RunOptions()) {
        return runIn(run, tmp, args, options);
    }
};

} // namespace

#define SKIP_WITHOUT_PROGRAM()                                                                     \
    if (access(kProgram.c_str(), X_OK) != 0)                                                       \
    GTEST_SKIP() << "program not built"

// Every slip a new user made: refused before anything is written, with exactly one line that
// names what is wrong; the input and the folder stay as they were, and TMPDIR stays empty.
TEST(SafeOutput, SlipsAreErrorsThatNameTheFileAndTouchNothing) {
    SKIP_WITHOUT_PROGRAM();
    const std::string v = "VAD2Ivivi", i2p = "Images2PDF", t2w = "Text2Word";
    struct Case {
        std::vector<std::string> args;
        const char* message;
        const char* prepare; // "fifo", "link", "png", "text", "empty" or ""
    } cases[] = {
        // csv onto a folder of the user's files (the first report)
        {{"-a", v, "-i", "in.pdf", "-f", "csv", "-o", "work"},
         "work is a folder this program did not write",
         ""},
        {{"-a", v, "-i", "in.pdf", "-f", "html", "-o", "work"},
         "work is a folder this program did not write",
         ""},
        {{"-a", v, "-i", "in.pdf", "-o", "in.pdf", "-f", "docx"}, "is the input file", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "./in.pdf"}, "is the input file", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "alias.docx"}, "is the input file", "link"},
        {{"-a", v, "-i", "in.pdf", "-o", "pipe.txt"}, "pipe.txt is not a regular file", "fifo"},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "/dev/stdout"},
         "/dev/stdout is a device",
         ""},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "-"},
         "-o - (standard output) is not supported",
         ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.htm"}, "the output x.htm ends in .htm, no format", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.doc"}, "the output x.doc ends in .doc, no format", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x"}, "the output x has no suffix naming a format", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "word"}, "-f word is no output format", ""},
        // formats the program does not write are refused before any work
        {{"-a", v, "-i", "in.pdf", "-o", "out.png"},
         "out.png ends in .png, no format this program writes; use one of docx, html, txt",
         ""},
        {{"-a", v, "-i", "in.pdf", "-o", "out.jpg"}, "out.jpg ends in .jpg, no format", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "png"},
         "-f png is no output format; use one of: docx, html, txt, pptx, xlsx, csv",
         ""},
        // values outside the range the help states
        {{"-a", v, "-i", "in.pdf", "-t", "0"},
         "-t 0: the number of threads is a whole number from 1 to 20",
         ""},
        {{"-a", v, "-i", "in.pdf", "-t", "-1"}, "-t -1: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-t", "abc"}, "-t abc: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-t", "1000"}, "-t 1000: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-t", "2.5"}, "-t 2.5: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.html", "-l", "2"},
         "-l 2: the HTML layout mode is a whole number from 0 to 1",
         ""},
        {{"-a", v, "-i", "in.pdf", "-d", "10"}, "-d 10: the image resolution in dpi", ""},
        // options the format does not read
        {{"-a", v, "-i", "in.pdf", "-f", "docx", "-z"},
         "-z applies to html output only; this output is docx",
         ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.txt", "-x"}, "-x applies to xlsx and csv output", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.pptx", "-m", "1"}, "-m applies to html output", ""},
        {{"-a", v, "-i", "in.pdf", "b.pdf"}, "unexpected argument \"b.pdf\"", ""},
        {{"-a", v, "-i", "in.pdf", "-i", "b.pdf"}, "-i is given twice", ""},
        {{"-a", v, "-i", "in.pdf", "-l", "-o", "out.html"}, "option requires argument -l", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "html", "-b", "-z"}, "option requires argument -b", ""},
        {{"-a", v, "-i", "in.pdf", "-q"}, "unknown option -q", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "0"}, "the page range \"0\" names no page of", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "4"}, "the page range \"4\" names no page of", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "secret"}, "the page range \"secret\" names no page", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "1,3-2"}, "the page range \"3-2\" names no page", ""},
        {{"-a", v, "-i", "missing.pdf"}, "cannot open", ""},
        {{"-a", v, "-i", "work"}, "work is a directory, not a PDF", ""},
        {{"-a", v, "-i", "/dev/null"}, "/dev/null is not a regular file", ""},
        {{"-a", v, "-i", "/dev/zero"}, "/dev/zero is not a regular file", ""},
        {{"-a", v, "-i", "empty.pdf"}, "empty.pdf is empty, not a PDF", "empty"},
        {{"-a", v, "-i", "notes.pdf"}, "notes.pdf is a text file", "text"},
        {{"-a", v, "-i", "picture.pdf"}, "picture.pdf is a PNG image", "png"},
        {{"-a", v, "-i", "in.pdf", "-o", "nowhere/x.docx"},
         "cannot write nowhere/x.docx: the folder nowhere: No such file or directory",
         ""},
        {{"-a", v}, "The input file is null", ""},
        // the mode itself
        {{}, "no mode given: name one with -a", ""},
        {{"-a", "PDF2Word"}, "unknown mode \"PDF2Word\"", ""},
        {{"in.pdf", "-a", v}, "unexpected argument \"in.pdf\" before -a", ""},
        {{"-q", "-r", "-a", v}, "unknown option -q", ""},
        // the creation modes: their output, its suffix and their numbers
        {{"-a", i2p, "-i", "work"}, "-o is missing: name the PDF to write", ""},
        {{"-a", t2w, "-i", "notes.pdf"}, "-o is missing: name the Word document", "text"},
        {{"-a", i2p, "-o", "x.pdf"}, "-i is missing: name the folder of images", ""},
        {{"-a", i2p, "-i", "work", "-o", "x.docx"}, "the output x.docx does not end in .pdf", ""},
        {{"-a", i2p, "-i", "nowhere", "-o", "x.pdf"},
         "cannot open the folder nowhere: No such file or directory",
         ""},
        {{"-a", i2p, "-i", "work", "-o", "x.pdf"}, "work holds no image", ""},
        {{"-a", i2p, "-i", "work", "-o", "x.pdf", "-m", "abc"}, "-m abc: the margin is", ""},
        {{"-a", i2p, "-i", "work", "-o", "x.pdf", "-w", "0"}, "-w 0: the paper width", ""},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "t2.txt"},
         "the output t2.txt does not end in .docx",
         "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "out.pdf"}, "out.pdf does not end in .docx", "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-e", "0"},
         "-e 0: the number of columns is a whole number from 1 to 10",
         "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-d", "abc"},
         "-d abc: the font size is a number of points from 1 to 1638",
         "text"},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string what;
        for (const std::string& a : c.args)
            what += a + " ";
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
        Result r = s.go(c.args);
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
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

// A PDF of many pages whose text keeps the page parser busy for a while.
std::string makeLongPDF(int pages) {
    std::string line = "BT /F1 10 Tf 20 20 Td ";
    for (int i = 0; i < 60; ++i)
        line += "(A line of text that keeps the page parser busy for a while) Tj 0 12 Td ";
    line += "ET";
    return makePDF(pages, line);
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long run stop it: exit status 128 + the signal,
// one line that names the file, the earlier output as it was, no work folder beside it and
// nothing in TMPDIR.
TEST(SafeOutput, SignalsStopTheRunAndLeaveNothing) {
    SKIP_WITHOUT_PROGRAM();
    std::string longPDF = makeLongPDF(3000);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* name : {"long.docx", "long.html"}) {
            Scene s;
            writeFile(s.run + "/long.pdf", longPDF);
            ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name}).status, 0);
            std::string marker = std::string(name) + "/.vivizozovavari-output";
            std::string old = readFile(s.run + "/" + (name[5] == 'h' ? marker : name));
            RunOptions stop;
            stop.signal = sig;
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", name, "-t", "2"}, stop);
            EXPECT_EQ(r.status, 128 + sig) << name << " " << sig << "\n" << r.err;
            // Stopped in the middle: pages were done, the document was not.
            EXPECT_NE(r.out.find("The conversion progress:"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("Successfully converted!"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("long.pdf: stopped by signal " + std::to_string(sig)),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << r.err;
            EXPECT_EQ(readFile(s.run + "/" + (name[5] == 'h' ? marker : name)), old) << name;
            EXPECT_EQ(listing(s.run), sorted({"in.pdf", "long.pdf", name, "work"}))
                << name << " " << sig;
            EXPECT_TRUE(listing(s.tmp).empty()) << name << " " << sig;
        }
    }
}

// A signal that comes once the output is being saved is too late to stop the run: the new
// output goes in place and the status says the run succeeded, never a new output with a
// failure status.
TEST(SafeOutput, SignalWhileSavingLetsTheRunComplete) {
    SKIP_WITHOUT_PROGRAM();
    std::string longPDF = makeLongPDF(20);
    struct Case {
        const char* name;
        const char* part; // a file of the output that the new one changes or adds
    } cases[] = {
        {"long.docx", ""},
        {"long.html", "/index.html"},
        {"long.csv", "/Sheet 20.csv"},
    };
    for (const Case& c : cases) {
        Scene s;
        writeFile(s.run + "/long.pdf", longPDF);
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", c.name}).status, 0);
        std::string part = s.run + "/" + c.name + c.part;
        std::string old = readFile(part);
        RunOptions late;
        late.signal = SIGINT;
        late.signalWhen = "The converter will save document to disk";
        Result r = s.go({"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", c.name}, late);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(r.out.find("Successfully converted!"), std::string::npos) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_NE(readFile(part), old) << c.name << ": the new output is in place";
        EXPECT_EQ(listing(s.run), sorted({"in.pdf", "long.pdf", c.name, "work"})) << c.name;
        EXPECT_TRUE(listing(s.tmp).empty()) << c.name;
    }
}

// A reader that goes away (| head -1) ends the progress lines, not the run: the output is
// written, the status is 0 and no work file stays.
TEST(SafeOutput, ClosedStandardOutputEndsThePrintingNotTheRun) {
    SKIP_WITHOUT_PROGRAM();
    RunOptions closed;
    closed.closedStdout = true;
    for (const char* name : {"x.docx", "x.html", "x.xlsx"}) {
        Scene s;
        Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name}, closed);
        EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(listing(s.run), sorted({"in.pdf", name, "work"})) << name;
        EXPECT_TRUE(listing(s.tmp).empty()) << name;
    }
    Scene s;
    writeFile(s.run + "/notes.txt", "first line\nsecond line\n");
    Result r = s.go({"-a", "Text2Word", "-i", "notes.txt", "-o", "notes.docx"}, closed);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(s.run),
              (std::vector<std::string>{"in.pdf", "notes.docx", "notes.txt", "work"}));
    EXPECT_TRUE(listing(s.tmp).empty());
}

// A full disk (here a file-size limit: writes fail with EFBIG as they fail with ENOSPC) fails
// every format with one line that names the output and the cause; the earlier output stays as
// it was and no work file is left.
TEST(SafeOutput, FullDiskGivesOneLineAndKeepsTheOldOutput) {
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

// Images2PDF reads the images of its folder and never writes one of them, whatever name leads
// there: the output named as an image, a link to one, and a folder that also holds a bad image.
TEST(SafeOutput, Images2PDFNeverWritesAnInputImage) {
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
TEST(SafeOutput, FoldersWithTheUsersFilesAreLeftAlone) {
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
TEST(SafeOutput, StaleWorkOfAGoneRunIsRemovedAndALiveRunsKept) {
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
