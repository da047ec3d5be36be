// The multi-threaded driver with a recording exporter over generated documents.
#include "../pdf/support/PdfBuilder.h"
#include "driver/VIVIZOzovavariMultiThread.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXNumber.h"
#include "foundation/JXObject.h"
#include "foundation/JXString.h"
#include "pdf/Page.h"
#include "scan/JXPDFExporter.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A PDF with `pages` empty pages, offsets computed. The pages in `drawn` share one content
// stream of `contentBytes` stored bytes (blanks: nothing to draw, only the size counts) and,
// with `imageRows`, name one grey image of 1000 x imageRows pixels (no data: only its
// dictionary counts).
std::string makePDF(int pages, const std::vector<int>& drawn = {}, size_t contentBytes = 0,
                    int imageRows = 0) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " >>");
    const std::string contentRef = std::to_string(3 + pages) + " 0 R";
    for (int i = 0; i < pages; ++i) {
        bool isDrawn = false;
        for (int d : drawn)
            isDrawn = isDrawn || d == i + 1;
        // Every other page names its stream in an array: both forms are counted.
        std::string contents = !isDrawn ? ""
                               : i % 2  ? " /Contents " + contentRef
                                        : " /Contents [" + contentRef + "]";
        std::string image = isDrawn && imageRows > 0 ? " /Resources << /XObject << /I " +
                                                           std::to_string(4 + pages) +
                                                           " 0 R >> >>"
                                                     : "";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]" + contents +
                          image + " >>");
    }
    if (!drawn.empty())
        objects.push_back("<< /Length " + std::to_string(contentBytes) + " >>\nstream\n" +
                          std::string(contentBytes, ' ') + "\nendstream");
    if (!drawn.empty() && imageRows > 0)
        objects.push_back("<< /Subtype /Image /Width 1000 /Height " + std::to_string(imageRows) +
                          " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 0 >>\nstream\n"
                          "\nendstream");
    return PdfBuilder::fromObjects(objects, "%PDF-1.4\n");
}

std::string writeTempPDF(int pages, const std::vector<int>& drawn = {}, size_t contentBytes = 0,
                         int imageRows = 0) {
    char path[] = "/tmp/jx_driver_XXXXXX.pdf";
    int fd = mkstemps(path, 4);
    std::string data = makePDF(pages, drawn, contentBytes, imageRows);
    EXPECT_EQ(write(fd, data.data(), data.size()), (ssize_t)data.size());
    close(fd);
    return path;
}

struct PageCall {
    int pageNumber, order, total;
};

class RecordingExporter : public JXPDFExporter {
public:
    int failPage = 0;   // this page number fails
    int stopAtPage = 0; // converting this page asks the driver to stop
    int throwPage = 0;  // converting this page runs out of memory
    VIVIZOzovavariMultiThread* driver = nullptr;

    std::mutex mutex;
    std::vector<PageCall> pages;
    std::vector<int> merged; // page numbers in merge order
    std::vector<PageCall> done;
    int beginCount = -1;
    bool ended = false;
    int cancels = 0;
    bool countedExclusively = false;
    std::vector<int> slowPages; // these pages take a while, so that others run beside them
    int slowRunning = 0;
    int slowRunningMost = 0;

    // Pages are surveyed before any converts; the survey of this page asks the driver to stop.
    bool survey = false;
    int stopAtSurvey = 0;
    int surveyFailsAt = 0; // the survey of this page throws surveyFailure
    std::function<void()> surveyFailure;
    std::vector<int> surveyed; // orders, as surveyed
    std::vector<std::thread::id> surveyors; // the thread of each, beside it
    int surveyMillis = 0; // every page's survey takes this long, so that the workers interleave
    int convertedBeforeSurveyed = 0;

    bool wantsPageSurvey() override { return survey; }
    void surveyPDFPage(Page* page, int order, int total, std::atomic<bool>*) override {
        EXPECT_NE(page, nullptr);
        if (page != nullptr && page->getNum() == stopAtSurvey && driver)
            driver->stopConversionIfNeed();
        if (page != nullptr && page->getNum() == surveyFailsAt && surveyFailure)
            surveyFailure();
        // The first page takes a while: a worker that did not wait would convert meanwhile.
        if (order == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (surveyMillis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(surveyMillis));
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(total, beginCount);
        surveyed.push_back(order);
        surveyors.push_back(std::this_thread::get_id());
    }

    void convertPDFBegin(JXString* format, JXString* path, int count) override {
        JXPDFExporter::convertPDFBegin(format, path, count);
        beginCount = count;
    }
    bool convertPDFPage(Page* page, int pageNumber, int order, int total, std::atomic<bool>* stop,
                        bool) override {
        EXPECT_NE(page, nullptr);
        stopFlag = stop;
        // The worker counts references, as a real exporter does on every page.
        JXObject* counted = new JXObject();
        counted->retain()->release(true);
        counted->release(true);
        if (pageNumber == stopAtPage && driver)
            driver->stopConversionIfNeed();
        if (pageNumber == throwPage)
            throw std::bad_alloc();
        bool slow = false;
        for (int p : slowPages)
            slow = slow || p == pageNumber;
        if (slow) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                slowRunningMost = std::max(slowRunningMost, ++slowRunning);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> lock(mutex);
            --slowRunning;
        }
        std::lock_guard<std::mutex> lock(mutex);
        countedExclusively = countedExclusively || JXObjectCountingExclusively();
        if (survey && (int)surveyed.size() < total)
            convertedBeforeSurveyed++;
        pages.push_back({pageNumber, order, total});
        if (pageNumber == failPage)
            return false;
        done.push_back({pageNumber, order, total});
        return true;
    }
    // Appends every finished page that is next in request order.
    bool mergeDocumentPageTempFileInOrderIfReady() override {
        std::lock_guard<std::mutex> lock(mutex);
        bool any = false;
        for (bool progress = true; progress;) {
            progress = false;
            for (const auto& d : done) {
                if (d.order == (int)merged.size() + 1) {
                    merged.push_back(d.pageNumber);
                    progress = any = true;
                }
            }
        }
        return any;
    }
    int getMergePagesCount() override {
        std::lock_guard<std::mutex> lock(mutex);
        return (int)merged.size();
    }
    void convertPDFEnd(JXPDFInfo*) override { ended = true; }
    void convertPDFCancel() override { ++cancels; }
};

class RecordingDelegate : public VIVIZOzovavariMultiThreadDelegate {
public:
    std::mutex mutex;
    void reset() {
        starts = ends = saves = 0;
        success = false;
        message.clear();
        totals.clear();
    }
    int starts = 0, ends = 0, saves = 0;
    bool success = false;
    std::string message;
    std::vector<int> totals;

    void VIVIZOzovavariMultiThreadDelegate_didStartConversion(VIVIZOzovavariMultiThread*, bool,
                                                              const char*) override {
        ++starts;
    }
    void VIVIZOzovavariMultiThreadDelegate_didEndConversion(VIVIZOzovavariMultiThread*, bool ok,
                                                            const char* m) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        success = ok;
        message = m ? m : "";
    }
    void VIVIZOzovavariMultiThreadDelegate_didEndPageIndex(VIVIZOzovavariMultiThread*, int,
                                                           int total, bool, const char*) override {
        std::lock_guard<std::mutex> lock(mutex);
        totals.push_back(total);
    }
    void VIVIZOzovavariMultiThreadDelegate_willSaveDoc(VIVIZOzovavariMultiThread*) override {
        ++saves;
    }
    void VIVIZOzovavariMultiThreadDelegate_catchException(VIVIZOzovavariMultiThread*,
                                                          void*) override {}
};

// One driver for the whole binary: destroying it ends the parser configuration for the process.
RecordingDelegate* g_delegate = nullptr;
VIVIZOzovavariMultiThread* sharedDriver() {
    static VIVIZOzovavariMultiThread* driver = [] {
        g_delegate = new RecordingDelegate();
        return new VIVIZOzovavariMultiThread(g_delegate);
    }();
    return driver;
}

struct RunResult {
    RecordingDelegate* delegate;
    int workers;
};

RunResult runDriver(RecordingExporter& exporter, const std::string& pdf, std::vector<int> pages,
                    int threads, PDXDocument* opened = nullptr) {
    VIVIZOzovavariMultiThread* driver = sharedDriver();
    g_delegate->reset();
    exporter.driver = driver;
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    JXPDFOptions options;
    options.threadCount = threads;
    auto* array = new JXArray();
    for (int p : pages) {
        auto* n = new JXNumber(p);
        array->addObject(n);
        n->release();
    }
    // Heap texts: the driver and the exporter keep references beyond the call.
    auto* path = new JXString(-1L, pdf.c_str());
    auto* format = new JXString(-1L, "docx");
    auto* out = new JXString(-1L, "/tmp/never-written.docx");
    driver->convertPDFAtPath(&exporter, path, nullptr, array, format, out, &options, opened);
    for (JXObject* o : std::initializer_list<JXObject*>{array, path, format, out})
        o->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    return {g_delegate, driver->startedWorkerCount()};
}

} // namespace

TEST(Driver, WorkerCountFollowsTasksAndLimit) {
    std::string pdf = writeTempPDF(100);
    struct Case {
        int tasks, threads, workers;
    } cases[] = {{8, 20, 8}, {100, 20, 16}, {2, 0, 1}, {5, 3, 3}};
    for (const auto& c : cases) {
        RecordingExporter exporter;
        std::vector<int> pages;
        for (int i = 1; i <= c.tasks; ++i)
            pages.push_back(i);
        RunResult r = runDriver(exporter, pdf, pages, c.threads);
        EXPECT_EQ(r.workers, c.workers) << c.tasks << " tasks, " << c.threads << " threads";
        EXPECT_TRUE(r.delegate->success) << r.delegate->message;
        EXPECT_EQ((int)exporter.pages.size(), c.tasks);
        EXPECT_TRUE(exporter.ended);
    }
    unlink(pdf.c_str());
}

TEST(Driver, MergesInRequestOrderAndCountsQueuedTasks) {
    std::string pdf = writeTempPDF(5);
    RecordingExporter exporter;
    // 0 and 9 are outside the document: skipped, and not counted in the total.
    RunResult r = runDriver(exporter, pdf, {3, 0, 5, 9, 1, 3, 2, 4}, 4);
    EXPECT_TRUE(r.delegate->success) << r.delegate->message;
    EXPECT_EQ(r.delegate->starts, 1);
    EXPECT_EQ(r.delegate->ends, 1);
    EXPECT_EQ(r.delegate->saves, 1);
    EXPECT_EQ(exporter.beginCount, 6);
    EXPECT_EQ(exporter.merged, (std::vector<int>{3, 5, 1, 3, 2, 4}));
    EXPECT_EQ(r.delegate->totals, std::vector<int>(6, 6));
    for (const auto& p : exporter.pages)
        EXPECT_EQ(p.total, 6);
    unlink(pdf.c_str());
}

// Pages with much drawing run together only while their weight fits the budget (4 MiB of
// content bytes; images count by their samples); the others go on beside them, a deferred
// page keeps its place in the output, and one heavy page always runs, however large.
TEST(Driver, HeavyPagesRunTogetherOnlyWithinTheBudget) {
    struct Case {
        size_t contentBytes;
        int imageRows; // of 1000 grey samples
        int threads;
        int mostTogether; // heavy pages running at once, at most
    } cases[] = {
        {5u << 20, 0, 8, 1},    // above the budget alone: one at a time, and it still runs
        {1536u << 10, 0, 8, 2}, // two fit, a third does not
        {100u << 10, 0, 8, 8},  // light pages are not held back
        // A page of little drawing and a large picture (1.5 MiB of weight in samples).
        {1000, (int)(1536 * 1024 * PDXDocument::kImageSamplesPerContentByte / 1000), 8, 2},
    };
    const std::vector<int> drawn = {2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& c : cases) {
        std::string pdf = writeTempPDF(12, drawn, c.contentBytes, c.imageRows);
        RecordingExporter exporter;
        exporter.slowPages = drawn;
        std::vector<int> pages;
        for (int i = 1; i <= 12; ++i)
            pages.push_back(i);
        RunResult r = runDriver(exporter, pdf, pages, c.threads);
        EXPECT_TRUE(r.delegate->success) << r.delegate->message;
        EXPECT_EQ(exporter.merged, pages) << c.contentBytes;
        EXPECT_EQ(r.delegate->totals.size(), 12u);
        EXPECT_LE(exporter.slowRunningMost, c.mostTogether) << c.contentBytes;
        if (c.contentBytes < (256u << 10) && c.imageRows == 0) {
            EXPECT_GT(exporter.slowRunningMost, 1) << "light pages were held back";
        }
        unlink(pdf.c_str());
    }
}

TEST(Driver, ReadsTheDocumentTheCallerOpened) {
    std::string named = writeTempPDF(1);
    std::string other = writeTempPDF(3);
    auto* otherPath = new JXString(-1L, other.c_str());
    auto* opened = new PDXDocument(otherPath, nullptr, nullptr, nullptr);
    otherPath->release();
    ASSERT_TRUE(opened->isOpenSuccess());
    // The run takes the opened document over: its three pages are there, though the named
    // file has one.
    RecordingExporter exporter;
    RunResult r = runDriver(exporter, named, {1, 2, 3}, 2, opened);
    EXPECT_TRUE(r.delegate->success) << r.delegate->message;
    EXPECT_EQ(exporter.merged, (std::vector<int>{1, 2, 3}));
    // The next run opens the named file again.
    RecordingExporter next;
    r = runDriver(next, named, {1, 2, 3}, 2);
    EXPECT_EQ(next.merged, (std::vector<int>{1}));
    // A request refused still frees what it was handed.
    auto* path = new JXString(-1L, named.c_str());
    sharedDriver()->convertPDFAtPath(nullptr, path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     new PDXDocument(path, nullptr, nullptr, nullptr));
    path->release();
    unlink(named.c_str());
    unlink(other.c_str());
}

TEST(Driver, FailuresEndWithoutSaving) {
    std::string pdf = writeTempPDF(6);
    {
        RecordingExporter exporter;
        exporter.failPage = 4;
        RunResult r = runDriver(exporter, pdf, {1, 2, 3, 4, 5, 6}, 3);
        EXPECT_FALSE(r.delegate->success);
        EXPECT_NE(r.delegate->message.find("page 4"), std::string::npos) << r.delegate->message;
        EXPECT_EQ(r.delegate->saves, 0);
        EXPECT_FALSE(exporter.ended);
        // The other pages are still converted and reported.
        EXPECT_EQ(exporter.pages.size(), 6u);
        EXPECT_EQ(r.delegate->totals.size(), 6u);
    }
    {
        // Running out of memory fails the page, not the process.
        RecordingExporter exporter;
        exporter.throwPage = 2;
        RunResult r = runDriver(exporter, pdf, {1, 2, 3}, 2);
        EXPECT_FALSE(r.delegate->success);
        EXPECT_NE(r.delegate->message.find("Out of memory"), std::string::npos)
            << r.delegate->message;
        EXPECT_FALSE(exporter.ended);
        EXPECT_EQ(r.delegate->totals.size(), 3u);
    }
    struct Case {
        std::vector<int> pages;
        const char* path;
        const char* message;
    } cases[] = {
        {{}, nullptr, "No valid page"},
        {{0, 7, -1}, nullptr, "No valid page"},
        {{1}, "/nonexistent/file.pdf", "Source File doesn't exist."},
        {{1}, "/tmp", "Source File doesn't exist."},
    };
    for (const auto& c : cases) {
        RecordingExporter exporter;
        RunResult r = runDriver(exporter, c.path ? c.path : pdf, c.pages, 2);
        EXPECT_FALSE(r.delegate->success);
        EXPECT_NE(r.delegate->message.find(c.message), std::string::npos) << r.delegate->message;
        EXPECT_EQ(exporter.beginCount, -1);
        EXPECT_FALSE(exporter.ended);
        EXPECT_EQ(r.workers, 0);
    }
    unlink(pdf.c_str());
}

TEST(Driver, StopMidRunCancels) {
    std::string pdf = writeTempPDF(10);
    RecordingExporter exporter;
    exporter.stopAtPage = 3;
    RunResult r = runDriver(exporter, pdf, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1);
    EXPECT_FALSE(r.delegate->success);
    EXPECT_EQ(r.delegate->message, "Conversion has been canceled.");
    EXPECT_EQ(r.delegate->saves, 0);
    EXPECT_FALSE(exporter.ended);
    EXPECT_EQ(exporter.cancels, 1);
    // One worker: the pages after the stop are never taken.
    EXPECT_EQ(exporter.pages.size(), 3u);
    EXPECT_FALSE(sharedDriver()->isConverting());
    unlink(pdf.c_str());
}

// An exporter that asks for it has every page surveyed before any page converts, whichever
// worker takes which; a stop during the survey cancels the run before any page converts.
TEST(Driver, SurveysEveryPageBeforeAnyConverts) {
    std::string pdf = writeTempPDF(12);
    std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int threads : {1, 4}) {
        RecordingExporter exporter;
        exporter.survey = true;
        RunResult r = runDriver(exporter, pdf, all, threads);
        EXPECT_TRUE(r.delegate->success) << r.delegate->message;
        std::sort(exporter.surveyed.begin(), exporter.surveyed.end());
        EXPECT_EQ(exporter.surveyed, all) << threads << " threads";
        EXPECT_EQ(exporter.convertedBeforeSurveyed, 0) << threads << " threads";
        EXPECT_EQ(exporter.merged, all);
    }
    // Each worker surveys stretches of neighbouring pages, which tend to share their fonts,
    // not pages taken one by one: a page mostly follows the page before it on its thread.
    {
        std::string longer = writeTempPDF(80);
        std::vector<int> pages;
        for (int p = 1; p <= 80; p++)
            pages.push_back(p);
        RecordingExporter exporter;
        exporter.survey = true;
        exporter.surveyMillis = 2;
        RunResult r = runDriver(exporter, longer, pages, 4);
        EXPECT_TRUE(r.delegate->success) << r.delegate->message;
        int followers = 0;
        for (size_t i = 0; i < exporter.surveyed.size(); i++) {
            for (size_t j = i; j-- > 0;) {
                if (exporter.surveyors[j] == exporter.surveyors[i]) {
                    followers += exporter.surveyed[j] + 1 == exporter.surveyed[i];
                    break;
                }
            }
        }
        EXPECT_GE(followers, 48);
        std::sort(exporter.surveyed.begin(), exporter.surveyed.end());
        EXPECT_EQ(exporter.surveyed, pages);
        EXPECT_EQ(exporter.convertedBeforeSurveyed, 0);
        unlink(longer.c_str());
    }
    RecordingExporter stopped;
    stopped.survey = true;
    stopped.stopAtSurvey = 3;
    RunResult r = runDriver(stopped, pdf, all, 4);
    EXPECT_FALSE(r.delegate->success);
    EXPECT_EQ(r.delegate->message, "Conversion has been canceled.");
    EXPECT_TRUE(stopped.pages.empty());
    EXPECT_FALSE(stopped.ended);
    EXPECT_FALSE(sharedDriver()->isConverting());

    // A page whose survey fails fails the run under its number; nothing is saved.
    const struct {
        std::function<void()> failure;
        const char* message;
    } failures[] = {
        {[] { throw std::runtime_error("unreadable glyphs"); },
         "Failed to convert page 5: unreadable glyphs"},
        {[] { throw std::bad_alloc(); }, "Out of memory while converting page 5."},
        {[] { throw 7; }, "Failed to convert page 5."},
    };
    for (int threads : {1, 4}) {
        for (const auto& f : failures) {
            RecordingExporter exporter;
            exporter.survey = true;
            exporter.surveyFailsAt = 5;
            exporter.surveyFailure = f.failure;
            RunResult failed = runDriver(exporter, pdf, all, threads);
            EXPECT_FALSE(failed.delegate->success);
            EXPECT_EQ(failed.delegate->message, f.message) << threads << " threads";
            EXPECT_EQ(failed.delegate->saves, 0);
            EXPECT_FALSE(exporter.ended);
        }
    }
    unlink(pdf.c_str());
}

// A lone worker counts references without locked instructions only when the program allows
// it and the caller waits for the run; several workers, or a caller that goes on beside a run
// in the background, keep locked counting. Debug builds stop the program if a second thread
// counts during the worker's turn.
TEST(Driver, LoneWorkerCountsExclusivelyOnlyForAWaitingCaller) {
    std::string pdf = writeTempPDF(4);
    struct Case {
        bool allow;
        int threads;
        bool exclusive;
    } cases[] = {{false, 1, false}, {true, 1, true}, {true, 2, false}};
    for (const auto& c : cases) {
        if (c.allow)
            JXObjectAllowExclusiveCounting();
        RecordingExporter exporter;
        RunResult r = runDriver(exporter, pdf, {1, 2, 3, 4}, c.threads);
        EXPECT_TRUE(r.delegate->success) << r.delegate->message;
        EXPECT_EQ(exporter.merged, (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(exporter.countedExclusively, c.exclusive) << c.threads << " threads";
        EXPECT_FALSE(JXObjectCountingExclusively());
    }

    VIVIZOzovavariMultiThread* driver = sharedDriver();
    g_delegate->reset();
    RecordingExporter exporter;
    JXPDFOptions options;
    options.threadCount = 1;
    auto* pages = new JXArray();
    for (int p = 1; p <= 4; ++p)
        pages->addObject(p);
    auto* path = new JXString(-1L, pdf.c_str());
    auto* format = new JXString(-1L, "docx");
    auto* out = new JXString(-1L, "/tmp/never-written.docx");
    driver->convertPDFAtPathInBackground(&exporter, path, nullptr, pages, format, out, &options,
                                         nullptr);
    // This thread counts references while the run goes on.
    for (bool ended = false; !ended;) {
        for (JXObject* o : std::initializer_list<JXObject*>{pages, path, format, out})
            o->retain()->release(true);
        std::this_thread::yield();
        std::lock_guard<std::mutex> lock(g_delegate->mutex);
        ended = g_delegate->ends > 0;
    }
    for (JXObject* o : std::initializer_list<JXObject*>{pages, path, format, out})
        o->release(true);
    {
        std::lock_guard<std::mutex> lock(g_delegate->mutex);
        EXPECT_TRUE(g_delegate->success) << g_delegate->message;
    }
    std::lock_guard<std::mutex> lock(exporter.mutex);
    EXPECT_EQ(exporter.pages.size(), 4u);
    EXPECT_FALSE(exporter.countedExclusively);
    unlink(pdf.c_str());
}
