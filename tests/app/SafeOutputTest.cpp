// The program as a script runs it: every slip is an error with one line that names the file,
// exit status 1, the input unchanged and nothing left behind; one overwrite rule for every
// output.
#include "../pdf/support/PdfBuilder.h"
#include "image/ImageSavers.h"
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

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
        // the input named as the output: its suffix names another format than -f
        {{"-a", v, "-i", "in.pdf", "-o", "in.pdf", "-f", "docx"}, "in.pdf ends in .pdf, but", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "./in.pdf"}, "in.pdf ends in .pdf", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "alias.docx"}, "is the input file", "link"},
        {{"-a", v, "-i", "in.pdf", "-o", "pipe.txt"}, "pipe.txt is not a regular file", "fifo"},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "/dev/stdout"},
         "/dev/stdout is a device",
         ""},
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "-"},
         "-o - (standard output) is not supported",
         ""},
        // links that lead to the program itself and to what standard output was sent to
        {{"-a", v, "-i", "in.pdf", "-o", "me.txt"},
         "me.txt leads to /proc/self/exe, a device or system file; it is not written",
         "proc"},
        {{"-a", v, "-i", "in.pdf", "-o", "out.txt"}, "out.txt leads to /proc/self/fd/1", "proc"},
        {{"-a", t2w, "-i", "in.pdf", "-o", "me.docx"}, "me.docx leads to /proc/self/exe", "proc"},
        {{"-a", v, "-i", "in.pdf", "-f", "html", "-o", "own.html/"},
         "the output own.html/ ends in a slash; name the output without it",
         ""},
        {{"-a", v, "-i", "in.pdf", "-o", "own.csv/"}, "the output own.csv/ ends in a slash", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.htm"}, "the output x.htm ends in .htm, no format", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x.doc"}, "the output x.doc ends in .doc, no format", ""},
        {{"-a", v, "-i", "in.pdf", "-o", "x"}, "the output x has no suffix naming a format", ""},
        {{"-a", v, "-i", "in.pdf", "-f", "word"}, "-f word is no output format", ""},
        // -f and a suffix that names another format: a txt file named .docx is no document
        {{"-a", v, "-i", "in.pdf", "-f", "txt", "-o", "y.docx"},
         "the output y.docx ends in .docx, but -f names txt; give the output the suffix .txt",
         ""},
        {{"-a", v, "-i", "in.pdf", "-f", "DOCX", "-o", "y.Txt"},
         "the output y.Txt ends in .Txt, but -f names docx",
         ""},
        {{"-a", v, "-i", "in.pdf", "-f", "csv", "-o", "y.pdf"},
         "ends in .pdf, but -f names csv",
         ""},
        // empty values name the option, not an empty path
        {{"-a", v, "-i", "in.pdf", "-o", ""}, "-o is empty: name the output", ""},
        {{"-a", v, "-i", "", "-o", "x.txt"}, "-i is empty: name the PDF to convert", ""},
        {{"-a", v, "-i", "in.pdf", "-f", ""}, "-f is empty: name one of docx, html", ""},
        {{"-a", i2p, "-i", "work", "-o", ""}, "-o is empty: name the PDF to write", ""},
        {{"-a", t2w, "-i", "", "-o", "x.docx"}, "-i is empty: name the text file", ""},
        // an output named by where it is, in a folder of the user's: the folder is named
        {{"-a", v, "-i", "in.pdf", "-f", "csv", "-o", "work/."},
         "/run/work is a folder this program did not write",
         ""},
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
        {{"-a", v, "-i", "in.pdf", "-o", "x.html", "-d", "300"},
         "-d applies to page images only, which this program does not write; this output is html",
         ""},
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
        {{"-a", v, "-i", "in.pdf", "-q"}, "Error, unknown option -q; -a MODE -h lists", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "0"}, "the page range \"0\" names no page of", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "4"}, "the page range \"4\" names no page of", ""},
        // a part no document could read is malformed, told before the PDF is opened
        {{"-a", v, "-i", "in.pdf", "-p", "secret"}, "-p secret: \"secret\" is malformed", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "1,3-2"}, "-p 1,3-2: \"3-2\" is malformed", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "1-2-3"}, "\"1-2-3\" is malformed; a part is", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "3-1"}, "\"3-1\" is malformed", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "1.5"}, "\"1.5\" is malformed", ""},
        {{"-a", v, "-i", "in.pdf", "-p", "+1"}, "\"+1\" is malformed", ""},
        {{"-a", v, "-i", "missing.pdf", "-p", "2,x"}, "-p 2,x: \"x\" is malformed", ""},
        {{"-a", v, "-i", "in.pdf", "-t", "0x10"}, "-t 0x10: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-t", " 4"}, "-t  4: the number of threads", ""},
        {{"-a", v, "-i", "in.pdf", "-t", "+4"}, "-t +4: the number of threads", ""},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-t", "4"}, "unknown option -t", "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-z", "x"}, "unknown option -z", "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-r", "x"}, "unknown option -r", "text"},
        {{"-a", t2w, "-i", "notes.pdf", "-o", "x.docx", "-d", "0x10"},
         "-d 0x10: the font size",
         "text"},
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
        {{"-a", v}, "-i is missing: name the PDF to convert", ""},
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
        if (prepare == "proc") {
            for (const char* name : {"me.txt", "me.docx"})
                ASSERT_EQ(symlink("/proc/self/exe", (s.run + "/" + name).c_str()), 0);
            ASSERT_EQ(symlink("/proc/self/fd/1", (s.run + "/out.txt").c_str()), 0);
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
        EXPECT_EQ(r.err.compare(0, 7, "Error, "), 0) << what << "\n" << r.err;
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
    // -f is matched as the suffix is, and agrees with a suffix of the same format in any case.
    r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-f", "TXT", "-o", "x.TXT", "-p", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(readFile(s.run + "/x.TXT").find("PAGE2"), std::string::npos);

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
// A zip named as one (in any case) is written under that name, its format told by the name
// before the ".zip".
TEST(SafeOutput, OneOverwriteRuleForEveryFormat) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    for (const char* name : {"a.docx", "a.txt", "a.xlsx", "a.pptx", "a.html", "a.csv"}) {
        for (int round = 0; round < 2; ++round) {
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name});
            ASSERT_EQ(r.status, 0) << name << " round " << round << "\n" << r.err;
        }
    }
    const struct {
        std::vector<std::string> options;
        const char* zip;
        const char* top; // the zip's one top folder
    } zips[] = {
        {{"-o", "z.html", "-z"}, "z.html.zip", "z.html"},
        {{"-f", "html", "-z", "-o", "y.html.zip"}, "y.html.zip", "y.html"},
        {{"-z", "-o", "X.HTML.ZIP"}, "X.HTML.ZIP", "X.HTML"},
        {{"-f", "html", "-z", "-o", "w.zip"}, "w.zip", "w"},
    };
    for (const auto& z : zips) {
        std::vector<std::string> args = {"-a", "VAD2Ivivi", "-i", "in.pdf"};
        args.insert(args.end(), z.options.begin(), z.options.end());
        for (int round = 0; round < 2; ++round) {
            Result r = s.go(args);
            ASSERT_EQ(r.status, 0) << z.zip << "\n" << r.err;
        }
        if (!have("/usr/bin/unzip"))
            continue;
        std::string list = s.root.file("entries.txt");
        ASSERT_EQ(
            system(("/usr/bin/unzip -Z1 '" + s.run + "/" + z.zip + "' > '" + list + "'").c_str()),
            0);
        std::string entries = readFile(list);
        const std::string top = std::string(z.top) + "/";
        EXPECT_NE(entries.find(top + "index.html\n"), std::string::npos) << entries;
        for (size_t at = 0; at < entries.size(); at = entries.find('\n', at) + 1)
            EXPECT_EQ(entries.compare(at, top.size(), top), 0) << entries.substr(at, 40);
    }
    EXPECT_EQ(listing(s.run),
              (std::vector<std::string>{"X.HTML.ZIP", "a.csv", "a.docx", "a.html", "a.pptx",
                                        "a.txt", "a.xlsx", "in.pdf", "w.zip", "work", "y.html.zip",
                                        "z.html.zip"}));
    EXPECT_TRUE(listing(s.tmp).empty());
}

namespace {

// The inputs of the creation modes beside in.pdf: a text (notes.txt) and a folder of one
// image (imgs).
bool writeCreationInputs(const Scene& s) {
    writeFile(s.run + "/notes.txt", "A line.\n");
    mkdir((s.run + "/imgs").c_str(), 0755);
    std::vector<unsigned char> pixels(8 * 8 * 3, 60);
    return jpeg_utils_save_buffer_to_jpeg((s.run + "/imgs/a.jpg").c_str(), pixels.data(), 8, 8, 90,
                                          JXImagePixelFormatRGB) == 1;
}

// One output of every mode and format, made from in.pdf and the creation inputs.
struct EveryOutput {
    std::vector<std::string> args;
    const char* output;
    const char* inside; // a file inside a folder output; null for a file output
};
const EveryOutput kEveryOutput[] = {
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.docx"}, "a.docx", nullptr},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.txt"}, "a.txt", nullptr},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.pptx"}, "a.pptx", nullptr},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.xlsx"}, "a.xlsx", nullptr},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.html"}, "a.html", "index.html"},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "a.csv"}, "a.csv", "Sheet 2.csv"},
    {{"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", "z.html", "-z"}, "z.html.zip", nullptr},
    {{"-a", "Text2Word", "-i", "notes.txt", "-o", "t.docx"}, "t.docx", nullptr},
    {{"-a", "Images2PDF", "-i", "imgs", "-o", "i.pdf"}, "i.pdf", nullptr},
};

} // namespace

// A replaced output keeps the mode of the one it replaces, so the text of a decrypted PDF kept
// private stays private; a new one gets what the umask allows. Every format, folders too.
TEST(SafeOutput, ReplacedOutputsKeepTheirMode) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    ASSERT_TRUE(writeCreationInputs(s));
    auto modeOf = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 01000u;
    };
    mode_t saved = umask(027);
    for (const EveryOutput& c : kEveryOutput) {
        const bool folder = c.inside != nullptr;
        std::string path = s.run + "/" + c.output;
        Result r = s.go(c.args);
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        EXPECT_EQ(modeOf(path), folder ? 0750u : 0640u) << c.output;
        ASSERT_EQ(chmod(path.c_str(), folder ? 0700 : 0600), 0);
        r = s.go(c.args);
        ASSERT_EQ(r.status, 0) << c.output << "\n" << r.err;
        EXPECT_EQ(modeOf(path), folder ? 0700u : 0600u) << c.output;
    }
    umask(saved);
    EXPECT_TRUE(listing(s.tmp).empty());
}

// An output the user write-protected is refused before any work, whoever runs (root by its
// mode): one line names it and the reason, and it stays as it was. A folder output is protected
// by its own mode or by that of a file inside it. Every mode and format.
TEST(SafeOutput, WriteProtectedOutputsAreRefused) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    ASSERT_TRUE(writeCreationInputs(s));
    // The output's bytes, a folder's as its entries and what its files hold.
    auto snapshot = [](const std::string& path) {
        if (!isDirectory(path))
            return readFile(path);
        std::string all;
        for (const std::string& name : listing(path))
            all += name + ":" + (isDirectory(path + "/" + name) ? "" : readFile(path + "/" + name));
        return all;
    };
    for (const EveryOutput& c : kEveryOutput) {
        const std::string output = s.run + "/" + c.output;
        // Named as the run names them, from its folder.
        std::vector<std::string> protect = {c.output};
        if (c.inside)
            protect.push_back(std::string(c.output) + "/" + c.inside);
        for (const std::string& name : protect) {
            const std::string locked = s.run + "/" + name;
            Result r = s.go(c.args);
            ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
            const std::string before = snapshot(output);
            const bool folder = isDirectory(locked);
            ASSERT_EQ(chmod(locked.c_str(), folder ? 0555 : 0444), 0);
            r = s.go(c.args);
            const std::string after = snapshot(output);
            chmod(locked.c_str(), folder ? 0755 : 0644);
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(lineCount(r.err), 1u) << name << "\n" << r.err;
            EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("The converter has started."), std::string::npos) << name;
            EXPECT_EQ(after, before) << name;
        }
    }
    EXPECT_TRUE(listing(s.tmp).empty());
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

// A run started inside the earlier output (cd out.html, then -i ../in.pdf) replaces it as a run
// from anywhere else does: the paths are worked out before that folder moves aside.
TEST(SafeOutput, ReRunFromInsideTheEarlierOutput) {
    SKIP_WITHOUT_PROGRAM();
    struct Case {
        const char* folder;
        std::vector<std::string> args;
    } cases[] = {
        {"in.html", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-f", "html"}},
        {"in.csv", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-f", "csv"}},
        {"in.html", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-o", "../in.html", "-z"}},
        {"x.csv", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-o", "./../x.csv"}},
        // named by where it is: the folder's name gives the format, and the work goes beside it
        {"x.csv", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-o", ".", "-f", "csv"}},
        {"x.html", {"-a", "VAD2Ivivi", "-i", "../in.pdf", "-o", "."}},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string folder = s.run + "/" + c.folder;
        ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", c.folder}).status, 0);
        std::vector<std::string> before = listing(s.run);
        std::string marker = readFile(folder + "/.vivizozovavari-output");
        RunOptions inside;
        inside.where = c.folder;
        Result r = s.go(c.args, inside);
        EXPECT_EQ(r.status, 0) << c.args[5] << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.args[5];
        bool zipped = c.args.back() == "-z";
        EXPECT_EQ(listing(s.run),
                  zipped ? sorted({"in.html", "in.html.zip", "in.pdf", "work"}) : before)
            << c.args[5];
        EXPECT_TRUE(isDirectory(folder)) << c.args[5];
        if (!zipped) {
            EXPECT_NE(readFile(folder + "/.vivizozovavari-output"), "") << c.args[5];
        }
        EXPECT_TRUE(listing(s.tmp).empty()) << c.args[5];
    }
}

// Output names as long as a name may be (248 to 255 bytes) are written in every mode: the
// work files' names never add to them.
TEST(SafeOutput, LongestOutputNames) {
    SKIP_WITHOUT_PROGRAM();
    Scene s;
    writeFile(s.run + "/notes.txt", "A line.\n");
    for (size_t length : {248u, 255u}) {
        for (const char* suffix : {".docx", ".txt", ".html"}) {
            std::string name = std::string(length - strlen(suffix), 'n') + suffix;
            Result r = s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name});
            EXPECT_EQ(r.status, 0) << length << suffix << "\n" << r.err;
            EXPECT_TRUE(access((s.run + "/" + name).c_str(), F_OK) == 0) << length << suffix;
        }
        std::string name = std::string(length - 5, 't') + ".docx";
        Result r = s.go({"-a", "Text2Word", "-i", "notes.txt", "-o", name});
        EXPECT_EQ(r.status, 0) << length << "\n" << r.err;
        EXPECT_TRUE(access((s.run + "/" + name).c_str(), F_OK) == 0) << length;
    }
    for (const std::string& entry : listing(s.run))
        EXPECT_EQ(entry.find(".jxwork-"), std::string::npos) << entry;
    EXPECT_TRUE(listing(s.tmp).empty());
}

namespace {

// A PDF whose fourth page object is gone, its number taken by a null: the page tree names it
// and the cross-reference table is whole, yet the page cannot be read.
std::string pdfWithAPageMissing() {
    std::string pdf = makePDF(5);
    size_t at = pdf.find("\n8 0 obj\n");
    size_t body = at + 9, end = pdf.find("\nendobj", body);
    return pdf.replace(body, end - body, "null" + std::string(end - body - 4, ' '));
}

// A PDF whose table sends its pages' content streams a few bytes off their objects: it opens
// (the catalog and pages are where the table says), and its text is where the file holds it.
std::string pdfWithContentsMisplaced() {
    std::string pdf = makePDF(3);
    size_t table = pdf.find('\n', pdf.rfind("\nxref\n") + 6) + 1;
    for (size_t num : {5, 7, 9}) {
        char digits[16];
        snprintf(digits, sizeof(digits), "%010lu",
                 std::stoul(pdf.substr(table + 20 * num, 10)) + 3);
        pdf.replace(table + 20 * num, 10, digits);
    }
    return pdf;
}

// Three pages whose second holds what `page2` says as its content stream (with its filter
// entries): the other pages are sound.
std::string pdfWithPage2(const std::string& filter, const std::string& page2) {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; ++i) {
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        std::string text = "BT /F1 24 Tf 72 700 Td (PAGE" + std::to_string(i + 1) + ") Tj ET";
        if (i == 1)
            b.addStream(5 + 2 * i, filter, page2);
        else
            b.addStream(5 + 2 * i, "", text);
    }
    return b.finish();
}

// Page 2's text in a zlib stream of one stored block that promises more than it holds.
std::string pdfWithPage2CutShort() {
    const std::string text = "BT /F1 24 Tf 72 700 Td (PAGE2) Tj ET ";
    std::string flate = "\x78\x01";
    flate += '\0';
    flate += "\xc8\x00\x37\xff"; // 200 bytes promised
    return pdfWithPage2("/Filter /FlateDecode", flate + text);
}

// Page 2's content is bytes of noise, as when a filter is missing from its dictionary.
std::string pdfWithPage2OfGarbage() {
    std::string noise;
    unsigned seed = 5;
    for (int i = 0; i < 4000; ++i)
        noise += (char)((seed = seed * 1103515245u + 12345u) >> 16);
    return pdfWithPage2("", noise);
}

// Page 2's text array is never closed; what follows it is still read.
std::string pdfWithPage2ArrayUnclosed() {
    return pdfWithPage2("", "BT /F1 24 Tf 72 700 Td [(PAGE) (2) TJ ET BT 72 600 Td (AFTER) Tj ET");
}

// Page 2 shows its text in a Type 3 font whose glyph for "P" breaks off inside a string.
std::string pdfWithPage2Type3Unclosed() {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type3 /Name /Boxes /FontBBox [0 0 1000 1000] "
                   "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /P 8 0 R /A 9 0 R >> "
                   "/Encoding << /Type /Encoding /Differences [65 /A 80 /P] >> /FirstChar 65 "
                   "/LastChar 80 /Widths [600 0 0 0 0 0 0 0 0 0 0 0 0 0 0 600] >>");
    for (int i = 0; i < 2; ++i) {
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "", i == 1 ? "BT /F1 24 Tf 72 700 Td (PAPA) Tj ET" : "");
    }
    b.addStream(8, "", "600 0 0 0 500 700 d1 0 0 500 700 re f (never closed");
    b.addStream(9, "", "600 0 0 0 500 700 d1 0 0 500 700 re f");
    return b.finish();
}

// Page 2 draws a grey picture 1,200,000 pixels wide beside its text: too wide to be written.
std::string pdfWithPage2PictureTooLarge(const std::string& width, const std::string& height,
                                        const std::string& filter = "",
                                        const std::string& data = std::string(1000, '\x80'),
                                        const std::string& mask = "") {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 2; ++i) {
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R >> /XObject << /Wide 8 0 R >> >> "
                               "/Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "",
                    std::string(i == 1 ? "q 500 0 0 20 50 600 cm /Wide Do Q " : "") +
                        "BT /F1 24 Tf 72 700 Td (PAGE" + std::to_string(i + 1) + ") Tj ET");
    }
    b.addStream(8, "/Type /XObject /Subtype /Image /Width " + width + " /Height " + height +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8" + filter,
                data);
    // The picture's /Mask or /SMask, when filter names object 9.
    if (!mask.empty())
        b.addStream(9, mask, std::string(256, '\xff'));
    return b.finish();
}

// Three pages; the second and third set their text in a font whose own data is damaged:
// `descriptor` and `toUnicode` are added to its dictionary, with streams 10 (its program) and
// 11 (its map) holding `program` and `map` under their filter entries.
std::string pdfWithDamagedFont(const std::string& programFilter, const std::string& program,
                               const std::string& mapFilter, const std::string& map) {
    PdfBuilder b("%PDF-1.4\n");
    b.addObject(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.addObject(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>");
    b.addObject(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 3; ++i) {
        b.addObject(4 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources "
                               "<< /Font << /F1 3 0 R /F2 12 0 R >> >> /Contents " +
                                   std::to_string(5 + 2 * i) + " 0 R >>");
        b.addStream(5 + 2 * i, "",
                    std::string("BT ") + (i ? "/F2" : "/F1") + " 24 Tf 72 700 Td (PAGE" +
                        std::to_string(i + 1) + ") Tj ET");
    }
    b.addStream(10, programFilter, program);
    b.addStream(11, mapFilter, map);
    b.addObject(12, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Damaged "
                                "/Encoding /WinAnsiEncoding /FontDescriptor 13 0 R") +
                        (map.empty() ? "" : " /ToUnicode 11 0 R") + " >>");
    b.addObject(13, "<< /Type /FontDescriptor /FontName /ABCDEF+Damaged /Flags 32 /FontBBox "
                    "[0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 "
                    "/StemV 80 /FontFile2 10 0 R >>");
    return b.finish();
}

// An sfnt program whose one table reaches past its end.
std::string sfntCutShort() {
    std::string p("\0\1\0\0\0\1\0\0\0\0\0\0", 12);
    p += std::string("glyf") + std::string("\0\0\0\0\0\0\0\x1c\0\0\x03\xe8", 12);
    return p + std::string(40, '\0');
}

// A PDF cut short after its page tree, which names two pages the file no longer holds.
std::string pdfWithNoPageLeft() {
    std::string pdf = makePDF(2);
    return pdf.substr(0, pdf.find("\n4 0 obj\n") + 1);
}

// A folder of JPEGs of noise, about a megabyte each: big enough that a run takes a while.
void writeNoisyJpegs(const std::string& folder, const std::vector<std::string>& names) {
    mkdir(folder.c_str(), 0755);
    const int side = 900;
    std::vector<unsigned char> pixels(side * side * 3);
    unsigned seed = 11;
    for (unsigned char& p : pixels)
        p = (unsigned char)((seed = seed * 1103515245u + 12345u) >> 16);
    for (const std::string& name : names)
        ASSERT_EQ(jpeg_utils_save_buffer_to_jpeg((folder + "/" + name).c_str(), pixels.data(), side,
                                                 side, 95, JXImagePixelFormatRGB),
                  1);
}

} // namespace

// What was read of a damaged PDF is converted and a warning line says what it was, but a PDF of
// which no page asked for can be read fails; a PDF, a text or an image that changes while it is
// read fails, since what was read is part of the old file and part of the new, and the earlier
// output stays.
TEST(SafeOutput, DamagedAndChangingInputs) {
    SKIP_WITHOUT_PROGRAM();
    std::string whole = makePDF(6);
    std::string longPDF = makeLongPDF(300);
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "Line " + std::to_string(i) + " of a text that grows shorter while it is read.\n";
    struct Case {
        const char* what;
        std::string input; // its bytes; for a folder, "" and the folder is made of noisy JPEGs
        std::vector<std::string> args;
        bool cut; // the input (in a folder, its image a.jpg) is cut short once the run started
        int status;
        const char* message;
        const char* writes = nullptr; // a text the output holds
        size_t lines = 1;             // on standard error
    } cases[] = {
        {"a PDF cut short",
         whole.substr(0, whole.size() * 2 / 3),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged and was repaired to be read: ",
         nullptr,
         2}, // the cut also ends page 5's content inside a string
        {"a PDF with a page missing",
         pdfWithAPageMissing(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf is damaged: 4 of the 5 pages could be read; the other is left empty"},
        {"a PDF whose table sends objects elsewhere",
         pdfWithContentsMisplaced(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged and was repaired to be read: 3 pages converted",
         "PAGE3"},
        // A page whose content cannot be decoded to its end, or cannot be read, converts what
        // could be read; the other pages are whole.
        {"a page whose content stream is cut short",
         pdfWithPage2CutShort(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged: the content stream of page 2 could not be decoded to its end; what "
         "the damage took is not in the output",
         "PAGE2"},
        {"a page of garbage",
         pdfWithPage2OfGarbage(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf is damaged: the content of page 2 could not be read; what the damage took is "
         "not in the output"},
        {"a page whose text array is never closed",
         pdfWithPage2ArrayUnclosed(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged: the content of page 2 holds an unclosed array; what the damage took "
         "is not in the output",
         "AFTER"},
        {"a Type 3 glyph that breaks off inside a string",
         pdfWithPage2Type3Unclosed(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged: the glyph procedures of the font F1 on page 2 break off inside a "
         "string; what the damage took is not in the output",
         "PAPA"},
        {"a picture too wide to hold (docx)",
         pdfWithPage2PictureTooLarge("1200000", "1"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 is too large to hold (1200000 x 1 pixels); it is left "
         "out"},
        {"a picture too wide to hold (pptx)",
         pdfWithPage2PictureTooLarge("1200000", "1"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.pptx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 is too large to hold (1200000 x 1 pixels); it is left "
         "out"},
        // One side that fits, but more pixels than a picture is allowed to hold.
        {"a picture of too many pixels to hold (docx)",
         pdfWithPage2PictureTooLarge("8192", "8193"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 is too large to hold (8192 x 8193 pixels); it is left "
         "out"},
        // A JPEG frame of 65000 x 16 pixels where the page draws 16 x 16, without its tables
        // and data: no reader could show it.
        {"a JPEG whose frame is not the picture's and whose data is missing",
         pdfWithPage2PictureTooLarge(
             "16", "16", " /Filter /DCTDecode",
             std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x10\xfd\xe8\x01\x01\x11\x00\xff\xd9",
                         17)),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 cannot be decoded (16 x 16 pixels); it is left out"},
        // So is one that has a mask of its own.
        {"a masked JPEG whose frame is not the picture's and whose data is missing",
         pdfWithPage2PictureTooLarge(
             "16", "16", " /Filter /DCTDecode /Mask 9 0 R",
             std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x10\xfd\xe8\x01\x01\x11\x00\xff\xd9",
                         17),
             "/Subtype /Image /Width 16 /Height 16 /ImageMask true /BitsPerComponent 1"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.pptx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 cannot be decoded (16 x 16 pixels); it is left out"},
        {"a soft-masked JPEG whose frame is not the picture's and whose data is missing",
         pdfWithPage2PictureTooLarge(
             "16", "16", " /Filter /DCTDecode /SMask 9 0 R",
             std::string("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x10\xfd\xe8\x01\x01\x11\x00\xff\xd9",
                         17),
             "/Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf: the picture Wide on page 2 cannot be decoded (16 x 16 pixels); it is left out"},
        // A font whose program or map is damaged: its text is kept, and the first page it is
        // on is named, once.
        {"a font program cut short",
         pdfWithDamagedFont("", sfntCutShort(), "", ""),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt"},
         false,
         0,
         "x.pdf is damaged: the program of the font Damaged on page 2 is cut short; what the "
         "damage took is not in the output",
         "PAGE3"},
        {"a ToUnicode map that cannot be decoded to its end",
         pdfWithDamagedFont("", sfntCutShort().substr(0, 12), "/Filter /FlateDecode",
                            std::string("\x78\x01\0\xc8\x00\x37\xff", 7) +
                                "/CIDInit /ProcSet findresource begin 1 begincodespacerange "
                                "<00> <FF> endcodespacerange 1 beginbfrange <41> <5A> <0041> "
                                "endbfrange"),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         0,
         "x.pdf is damaged: the ToUnicode map of the font Damaged on page 2 could not be decoded "
         "to its end; what the damage took is not in the output"},
        {"a PDF of which no page can be read",
         pdfWithNoPageLeft(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.docx"},
         false,
         1,
         "x.pdf: it is damaged and none of its 2 pages could be read"},
        // The pages after the lost one move up: the fifth place is the one left empty.
        {"the one page asked for cannot be read",
         pdfWithAPageMissing(),
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt", "-p", "5"},
         false,
         1,
         "x.pdf: it is damaged and the page asked for could not be read"},
        {"a PDF cut short while it is read",
         longPDF,
         {"-a", "VAD2Ivivi", "-i", "x.pdf", "-o", "x.txt", "-t", "2"},
         true,
         1,
         "x.pdf: the file changed while it was being read"},
        {"a text cut short while it is read",
         text,
         {"-a", "Text2Word", "-i", "x.txt", "-o", "x.docx"},
         true,
         1,
         "x.txt: the file changed while it was being read"},
        {"an image cut short while the PDF is made",
         "",
         {"-a", "Images2PDF", "-i", "imgs", "-o", "x.pdf"},
         true,
         1,
         "imgs/a.jpg: the file changed while it was being read"},
    };
    for (const Case& c : cases) {
        Scene s;
        std::string input = s.run + "/" + c.args[3];
        std::string output = s.run + "/" + c.args[5];
        std::string cut = input;
        if (c.input.empty()) {
            writeNoisyJpegs(input, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
            cut = input + "/a.jpg";
        } else {
            writeFile(input, c.input);
        }
        struct stat whole;
        ASSERT_EQ(stat(cut.c_str(), &whole), 0);
        writeFile(output, "the earlier output");
        RunOptions options;
        // The file keeps shrinking until the run ends: the start is announced before the input
        // is first looked at, so one cut could come before the reading and be no change at all.
        std::atomic<bool> ended{false};
        std::thread cutter;
        if (c.cut) {
            options.signalWhen = "The converter has started.";
            options.then = [&] {
                cutter = std::thread([&] {
                    for (off_t size = whole.st_size / 3; !ended && size > 0; --size) {
                        (void)!truncate(cut.c_str(), size);
                        usleep(2000);
                    }
                });
            };
        }
        Result r = s.go(c.args, options);
        ended = true;
        if (cutter.joinable())
            cutter.join();
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err.compare(0, 7, c.status == 0 ? "Warning" : "Error, "), 0) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(lineCount(r.err), c.lines) << c.what << "\n" << r.err;
        EXPECT_EQ(readFile(output) == "the earlier output", c.status != 0) << c.what;
        if (c.writes) {
            EXPECT_NE(readFile(output).find(c.writes), std::string::npos) << c.what;
        }
        EXPECT_EQ(listing(s.run), sorted({"in.pdf", "work", c.args[3], c.args[5]})) << c.what;
        EXPECT_TRUE(listing(s.tmp).empty()) << c.what;
    }
}
