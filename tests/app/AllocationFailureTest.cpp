// Memory that runs out at any one allocation of a run ends it cleanly: the program of a test
// build makes the N-th allocation fail on purpose (JX_FAIL_ALLOCATION), and N is swept over the
// whole run of a few real pages, in every format, with one worker and with four. Each run ends
// with status 0 and the whole output, or with status 1 and one line that says memory ran out,
// the earlier output as it was and nothing left behind, never with a fault or a sanitizer report.
//
// The sweep takes JX_ALLOCATION_SWEEP runs per case (8 by default, spread over the run);
// JX_ALLOCATION_SWEEP=every fails every allocation in turn, which takes hours: for local use.
#include "support/ProgramRun.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;
using jx_test::readFile;
using jx_test::writeFile;

namespace {

struct Case {
    const char* file; // in the corpus
    int pages;
    const char* format;
    int threads;
};

std::string describe(const Case& c) {
    return std::string(c.file) + " " + c.format + " -t " + std::to_string(c.threads);
}

// What an output holds: a folder's files with their paths, a package's parts without its date
// (docProps/core.xml), any other file's bytes.
std::string outputContent(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<std::string> files;
        for (auto& e : fs::recursive_directory_iterator(path, ec))
            if (e.is_regular_file())
                files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::string all;
        for (const std::string& f : files)
            all += f.substr(path.size()) + "\n" + readFile(f) + "\n";
        return all;
    }
    std::string bytes = readFile(path);
    if (bytes.compare(0, 2, "PK") == 0)
        return jx_test::run("unzip -p " + jx_test::quote(path) + " -x docProps/core.xml").out;
    return bytes;
}

// One run of the program in a fresh folder holding the input and, unless fresh, a copy of the
// earlier output; failAt 0 fails nothing.
struct SweepRun {
    jx_test::TempFolder root{"jx_oom_"};
    std::string run = root.file("run"), tmp = root.file("tmp"), report = root.file("report");
    Result result;
    SweepRun(const Case& c, const std::string& earlier, unsigned long long failAt) {
        std::filesystem::create_directory(run);
        std::filesystem::create_directory(tmp);
        std::filesystem::copy_file(std::string(JX_CORPUS_DIR) + "/" + c.file, run + "/in.pdf");
        if (!earlier.empty())
            std::filesystem::copy(earlier, output(c), std::filesystem::copy_options::recursive);
        RunOptions options;
        const char* asan = getenv("ASAN_OPTIONS");
        // A sanitizer report must not pass for the status of a failed run.
        options.environment = {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":exitcode=86",
                               "UBSAN_OPTIONS=exitcode=87", "LSAN_OPTIONS=exitcode=88",
                               "JX_ALLOCATION_REPORT=" + report};
        if (failAt > 0)
            options.environment.push_back("JX_FAIL_ALLOCATION=" + std::to_string(failAt));
        result = runIn(run, tmp,
                       {"-a", "VAD2Ivivi", "-i", "in.pdf", "-o", outputName(c), "-t",
                        std::to_string(c.threads)},
                       options);
    }
    static std::string outputName(const Case& c) { return std::string("o.") + c.format; }
    std::string output(const Case& c) const { return run + "/" + outputName(c); }
    // The allocations the run made, 0 when it did not end normally.
    unsigned long long allocations() const {
        std::string text = readFile(report);
        size_t at = text.find("allocations ");
        return at == std::string::npos ? 0 : strtoull(text.c_str() + at + 12, nullptr, 10);
    }
    bool failedOne() const { return readFile(report).find("failed ") != std::string::npos; }
};

// The allocations to fail: JX_ALLOCATION_SWEEP of them spread over the run (the first at an
// offset that differs from case to case), or every one.
std::vector<unsigned long long> allocationsToFail(unsigned long long total, unsigned offset) {
    const char* asked = getenv("JX_ALLOCATION_SWEEP");
    std::vector<unsigned long long> chosen;
    if (asked && std::string(asked) == "every") {
        for (unsigned long long n = 1; n <= total; ++n)
            chosen.push_back(n);
        return chosen;
    }
    unsigned long long runs = asked ? std::max(1ull, strtoull(asked, nullptr, 10)) : 8;
    unsigned long long stride = std::max(1ull, total / runs);
    for (unsigned long long n = 1 + (offset * 7919ull) % stride; n <= total; n += stride)
        chosen.push_back(n);
    // The last allocation: the end of the save and what follows it.
    if (chosen.empty() || chosen.back() != total)
        chosen.push_back(total);
    return chosen;
}

// Why the failed run's end is wrong, or "" when it is as it must be.
std::string judge(const Case& c, const SweepRun& r, const std::string& earlierContent,
                  const std::string& referenceContent) {
    const std::vector<std::string> expected = sorted({"in.pdf", SweepRun::outputName(c)});
    std::string wrong;
    if (listing(r.run) != expected)
        wrong += "left in the output's folder; ";
    if (!listing(r.tmp).empty())
        wrong += "left in TMPDIR; ";
    if (r.result.status == 0) {
        // Only a failure once the output is in place passes: the clean-up after it failed.
        if (!r.result.err.empty())
            wrong += "a line on standard error; ";
        if (r.failedOne() && outputContent(r.output(c)) != referenceContent)
            wrong += "an output not whole; ";
    } else if (r.result.status == 1) {
        static const std::regex line(
            "Error, cannot convert (.*/)?in\\.pdf: (Out of memory while (converting page ([0-9]+)|"
            "preparing the output|converting the pages|saving the output)\\.|out of memory)\n");
        std::smatch m;
        if (!std::regex_match(r.result.err, m, line))
            wrong += "not the one line that says memory ran out; ";
        else if (m[4].matched && (std::stoi(m[4]) < 1 || std::stoi(m[4]) > c.pages))
            wrong += "a page the document does not have; ";
        if (!r.failedOne())
            wrong += "a failure without a failed allocation; ";
        if (outputContent(r.output(c)) != earlierContent)
            wrong += "the earlier output changed; ";
    } else {
        wrong += "status " + std::to_string(r.result.status) + "; ";
    }
    return wrong;
}

void sweep(const char* format) {
    SKIP_WITHOUT_PROGRAM();
#if !JX_ALLOCATION_FAULTS
    GTEST_SKIP() << "the program is built without JX_ALLOCATION_FAULTS";
#endif
    if (!have("/usr/bin/unzip"))
        GTEST_SKIP() << "unzip is missing";
    // A page of vector drawing and text, a page with a picture, three pages of text that
    // several workers convert at once.
    const struct {
        const char* file;
        int pages;
    } inputs[] = {{"matplotlib.pdf", 1}, {"lichtenstein.pdf", 1}, {"vertical.pdf", 3}};
    std::vector<Case> cases;
    for (const auto& in : inputs) {
        if (access((std::string(JX_CORPUS_DIR) + "/" + in.file).c_str(), R_OK) != 0)
            GTEST_SKIP() << in.file << " is missing from the corpus";
        for (int threads : {1, 4})
            cases.push_back({in.file, in.pages, format, threads});
    }
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < cases.size();) {
            const Case& c = cases[i];
            // The earlier output: one the program wrote, of another document.
            jx_test::TempFolder earlier{"jx_oom_earlier_"};
            const std::string folder = earlier.file("run");
            const std::string earlierOutput = folder + "/" + SweepRun::outputName(c);
            std::filesystem::create_directory(folder);
            writeFile(folder + "/tiny.pdf", makePDF(1));
            Result made =
                runIn(folder, folder, {"-a", "VAD2Ivivi", "-i", "tiny.pdf", "-o", earlierOutput});
            SweepRun reference(c, "", 0);
            const unsigned long long total = reference.allocations();
            std::string problem;
            if (made.status != 0 || reference.result.status != 0 || total == 0) {
                problem = "no earlier output or reference run: " + made.err + reference.result.err;
            } else {
                const std::string earlierContent = outputContent(earlierOutput);
                const std::string referenceContent = outputContent(reference.output(c));
                bool failed = false;
                for (unsigned long long n : allocationsToFail(total, (unsigned)i)) {
                    SweepRun r(c, earlierOutput, n);
                    failed = failed || r.result.status == 1;
                    std::string wrong = judge(c, r, earlierContent, referenceContent);
                    if (!wrong.empty())
                        problem += "\n  allocation " + std::to_string(n) + " of " +
                                   std::to_string(total) + ": " + wrong + "status " +
                                   std::to_string(r.result.status) + "\n" + r.result.err;
                }
                // Allocations that did not fail would prove nothing.
                if (!failed)
                    problem += "\n  no run failed for want of memory";
            }
            if (!problem.empty()) {
                std::lock_guard<std::mutex> lock(mutex);
                failures.push_back(describe(c) + ": " + problem);
            }
        }
    };
    // Two runs at a time: each case's runs one after the other.
    std::thread other(work);
    work();
    other.join();
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

TEST(AllocationFailure, Docx) {
    sweep("docx");
}
TEST(AllocationFailure, Html) {
    sweep("html");
}
TEST(AllocationFailure, Txt) {
    sweep("txt");
}
TEST(AllocationFailure, Pptx) {
    sweep("pptx");
}
TEST(AllocationFailure, Xlsx) {
    sweep("xlsx");
}
TEST(AllocationFailure, Csv) {
    sweep("csv");
}

} // namespace
