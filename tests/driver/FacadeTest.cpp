// The converter facade: format selection failures and tool runs report through the delegate.
#include "driver/JXPDF2AllConverter.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstdio>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Drives the converter facade through a delegate that records how a run ended, and checks that
// refused formats and tool runs each report one end. The tests share one recorder and one
// converter, so each clears the count of ends before a call and reads the last result after it.
// Runs whose last argument is false are checked as soon as the call returns; the background run is
// waited for through the condition variable.
class Recorder : public JXPDF2AllConverterDelegate {
public:
    std::mutex mutex;
    std::condition_variable cv;
    int ends = 0;
    bool success = true;
    std::string message;

    void JXPDF2AllConverterDelegate_didStartConversion(JXPDF2AllConverter*, bool,
                                                       const char*) override {}
    void JXPDF2AllConverterDelegate_didEndConversion(JXPDF2AllConverter*, bool ok,
                                                     const char* m) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        success = ok;
        // A null message is kept as empty text, since a std::string may not be built from a null
        // pointer.
        message = m ? m : "";
        cv.notify_all();
    }
    bool waitForEnd() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers an end reported before the wait began and wakeups without a report.
        // After ten seconds without an end the result is false.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return ends > 0; });
    }
};

// One facade for the binary: its driver, like the program's, lives until the process ends.
Recorder* g_recorder = new Recorder();
JXPDF2AllConverter* g_converter = new JXPDF2AllConverter(g_recorder);

} // namespace

TEST(Facade, UnavailableFormatsAndToolsFailClearly) {
    Recorder& recorder = *g_recorder;
    JXPDF2AllConverter& converter = *g_converter;
    recorder.ends = 0;
    int32_t pages[] = {1};
    struct Case {
        const char* format;
        const char* message;
    } cases[] = {
        {"DOCX", "\"DOCX\" is not supported"},
        {"rtf", "\"rtf\" is not supported"},
        {"", "is not supported"},
    };
    for (const auto& c : cases) {
        recorder.ends = 0;
        // The call returns true although the format is refused. The refusal itself comes through
        // the delegate, and before the call returns.
        EXPECT_TRUE(converter.convertPDFItem("/tmp/in.pdf", nullptr, pages, 1, c.format, "/tmp/out",
                                             new JXPDFOptions(), false));
        EXPECT_EQ(recorder.ends, 1) << c.format;
        EXPECT_FALSE(recorder.success);
        EXPECT_NE(recorder.message.find(c.message), std::string::npos) << recorder.message;
    }

    // A creation tool that fails reports its own message through the delegate.
    recorder.ends = 0;
    converter.convertText2Word("/nonexistent/in.txt", "/nonexistent/out.docx", false, 612, 792,
                               36, false, "Arial", 12, 1, false);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_FALSE(recorder.success);
    EXPECT_FALSE(recorder.message.empty());
}

TEST(Facade, ToolRunsReachTheCreationTools) {
    Recorder& recorder = *g_recorder;
    JXPDF2AllConverter& converter = *g_converter;
    char dir[] = "/tmp/jx_facade_XXXXXX";
    // mkdtemp writes the unique name over the six X characters, so the template has to be a
    // writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string input = std::string(dir) + "/in.txt";
    std::string output = std::string(dir) + "/out.docx";
    FILE* f = fopen(input.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("first line\nsecond line\n", f);
    fclose(f);
    recorder.ends = 0;
    converter.convertText2Word(input.c_str(), output.c_str(), false, 612, 792, 36, false,
                               "Arial", 12, 1, false);
    EXPECT_EQ(recorder.ends, 1);
    EXPECT_TRUE(recorder.success) << recorder.message;
    EXPECT_EQ(access(output.c_str(), F_OK), 0);
    // rmdir removes only an empty folder, so both files go first.
    unlink(input.c_str());
    unlink(output.c_str());
    rmdir(dir);
}

TEST(Facade, BackgroundToolRunOwnsItsTexts) {
    Recorder& recorder = *g_recorder;
    JXPDF2AllConverter& converter = *g_converter;
    recorder.ends = 0;
    // The caller's texts are gone before the thread runs.
    char* input = strdup("/tmp/in.txt");
    char* output = strdup("/tmp/out.docx");
    char* font = strdup("Arial");
    ASSERT_TRUE(
        converter.convertText2Word(input, output, false, 612, 792, 36, false, font, 12, 1, true));
    // The thread may still be running here, so the run must hold its own copies of the three
    // texts.
    free(input);
    free(output);
    free(font);
    ASSERT_TRUE(recorder.waitForEnd());
    // The run is expected to fail, as the test creates no input file.
    EXPECT_FALSE(recorder.success);
}
