// Runs that end early: a signal stops a run and leaves the old output, a signal while saving is
// too late to stop it, and a closed standard output stops only the printing; nothing is ever
// left behind.
#include "support/ProgramRun.h"
#include "testsupport/Files.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

// SIGINT, SIGTERM and SIGHUP in the middle of a long run stop it, and so does every other
// signal that ends a process (the user signals, the timers, a quit): exit status 128 + the
// signal, one line that names the file, the earlier output as it was, no work folder beside it
// and nothing in TMPDIR.
TEST(Stop, SignalsStopTheRunAndLeaveNothing) {
    SKIP_WITHOUT_PROGRAM();
    std::string longPDF = makeLongPDF(400);
    struct Case {
        int sig;
        std::vector<const char*> names;
    } cases[] = {
        {SIGINT, {"long.docx", "long.html"}},
        {SIGTERM, {"long.docx", "long.html"}},
        {SIGHUP, {"long.docx", "long.html"}},
        {SIGUSR1, {"long.docx"}},
        {SIGALRM, {"long.csv"}},
        {SIGXCPU, {"long.docx"}},
        {SIGQUIT, {"long.html"}},
        {SIGRTMIN + 2, {"long.txt"}},
    };
    for (const Case& c : cases) {
        int sig = c.sig;
        for (const char* name : c.names) {
            Scene s;
            writeFile(s.run + "/long.pdf", longPDF);
            ASSERT_EQ(s.go({"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", name}).status, 0);
            const std::string suffix = strrchr(name, '.');
            const bool folder = suffix == ".html" || suffix == ".csv";
            std::string marker = std::string(name) + "/.vivizozovavari-output";
            std::string old = readFile(s.run + "/" + (folder ? marker : name));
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
            EXPECT_EQ(readFile(s.run + "/" + (folder ? marker : name)), old) << name;
            EXPECT_EQ(listing(s.run), sorted({"in.pdf", "long.pdf", name, "work"}))
                << name << " " << sig;
            EXPECT_TRUE(listing(s.tmp).empty()) << name << " " << sig;
        }
    }
}

namespace {

// A text long enough that laying it out takes the run well past its start.
std::string longText(int lines = 100000) {
    std::string text;
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) + " of a long text that Text2Word lays out.\n";
    return text;
}

} // namespace

// The creation modes stop as the PDF mode does: a signal once the run has started ends it with
// 128 + the signal and one line, the earlier output as it was, nothing beside it and nothing in
// TMPDIR.
TEST(Stop, CreationModesStopToo) {
    SKIP_WITHOUT_PROGRAM();
    std::string text = longText();
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct Case {
            std::vector<std::string> args;
            const char* output;
            const char* input;
        } cases[] = {
            {{"-a", "Text2Word", "-i", "long.txt", "-o", "out.docx"}, "out.docx", "long.txt"},
            {{"-a", "Images2PDF", "-i", "imgs", "-o", "out.pdf"}, "out.pdf", "imgs"},
        };
        for (const Case& c : cases) {
            Scene s;
            writeFile(s.run + "/long.txt", text);
            // Enough that the run is still at them when the signal comes, on a busy machine too.
            writeNoisyImages(s.run + "/imgs", 120);
            writeFile(s.run + "/" + c.output, "the earlier output");
            std::vector<std::string> before = listing(s.run);
            RunOptions stop;
            stop.signal = sig;
            stop.signalWhen = "The converter has started.";
            Result r = s.go(c.args, stop);
            std::string what = c.args[1] + " " + std::to_string(sig);
            EXPECT_EQ(r.status, 128 + sig) << what << "\n" << r.err;
            EXPECT_NE(
                r.err.find(std::string(c.input) + ": stopped by signal " + std::to_string(sig)),
                std::string::npos)
                << what << "\n"
                << r.err;
            EXPECT_EQ(lineCount(r.err), 1u) << what << "\n" << r.err;
            EXPECT_EQ(readFile(s.run + "/" + c.output), "the earlier output") << what;
            EXPECT_EQ(listing(s.run), before) << what;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
    }
}

// A signal the run was started with ignored stays ignored: under nohup a hang-up, in a
// script's background job an interrupt, leaves the run to complete and write its output.
TEST(Stop, IgnoredSignalsStayIgnored) {
    SKIP_WITHOUT_PROGRAM();
    std::string longPDF = makeLongPDF(6);
    std::string text = longText(20000);
    for (int sig : {SIGHUP, SIGINT}) {
        struct Case {
            std::vector<std::string> args;
            const char* output;
            const char* when;
        } cases[] = {
            {{"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "out.docx", "-t", "2"},
             "out.docx",
             "The conversion progress:"},
            {{"-a", "Text2Word", "-i", "long.txt", "-o", "out.docx"},
             "out.docx",
             "The converter has started."},
        };
        for (const Case& c : cases) {
            Scene s;
            writeFile(s.run + "/long.pdf", longPDF);
            writeFile(s.run + "/long.txt", text);
            RunOptions nohup;
            nohup.ignored = sig;
            nohup.signal = sig;
            nohup.signalWhen = c.when;
            Result r = s.go(c.args, nohup);
            std::string what = c.args[1] + " " + std::to_string(sig);
            EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
            EXPECT_EQ(r.err, "") << what;
            EXPECT_NE(r.out.find("Successfully converted!"), std::string::npos) << what;
            EXPECT_EQ(readFile(s.run + "/" + c.output).compare(0, 2, "PK"), 0) << what;
            EXPECT_TRUE(listing(s.tmp).empty()) << what;
        }
    }
}

// A signal that comes once the output is being saved is too late to stop the run: the new
// output goes in place and the status says the run succeeded, never a new output with a
// failure status.
TEST(Stop, SignalWhileSavingLetsTheRunComplete) {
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
TEST(Stop, ClosedStandardOutputEndsThePrintingNotTheRun) {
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

// A limit on processor time (ulimit -t) ends a long run as its signal, SIGXCPU, does: status
// 152, one line, the earlier output as it was and nothing left. The limit given as one number
// would end the process by SIGKILL; the run takes the warning early enough to stop and clean
// up before it, with many threads busy too. A soft limit alone (ulimit -S -t) warns when set.
TEST(Stop, CpuTimeLimitStopsTheRunCleanly) {
    SKIP_WITHOUT_PROGRAM();
    const std::string longPDF = makeLongPDF(4000);
    const struct {
        const char* threads;
        long seconds;
        bool softOnly;
    } cases[] = {{"4", 2, false}, {"8", 3, false}, {"8", 6, false}, {"2", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("-t ") + c.threads + ", " + std::to_string(c.seconds) + " s" +
                     (c.softOnly ? " soft" : ""));
        Scene s;
        writeFile(s.run + "/long.pdf", longPDF);
        writeFile(s.run + "/long.docx", "the earlier output");
        std::vector<std::string> before = listing(s.run);
        RunOptions limited;
        limited.cpuSeconds = c.seconds;
        limited.cpuSoftOnly = c.softOnly;
        Result r = s.go({"-a", "VAD2Ivivi", "-i", "long.pdf", "-o", "long.docx", "-t", c.threads},
                        limited);
        EXPECT_EQ(r.status, 128 + SIGXCPU) << r.err;
        EXPECT_NE(r.err.find("long.pdf: stopped by signal " + std::to_string(SIGXCPU)),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        EXPECT_EQ(readFile(s.run + "/long.docx"), "the earlier output");
        EXPECT_EQ(listing(s.run), before);
        EXPECT_TRUE(listing(s.tmp).empty());
    }
}
