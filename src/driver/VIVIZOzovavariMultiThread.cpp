#include "driver/VIVIZOzovavariMultiThread.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "fonts/GlobalParams.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXDictionary.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXNumber.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXSystem.h"
#include "foundation/JXWorkStop.h"
#include "foundation/PixelBuffer.h"
#include "foundation/jx_alloc.h"
#include "foundation/jx_small_alloc.h"
#include "image/ImageSavers.h"
#include "ooxml/JXZipUtils.h"
#include "pdf/Page.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/gmem.h"
#include "scan/JXPDFExporter.h"
#include "scan/JXPDFOptions.h"
#include "scan/PDXDocument.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxWorkers = 16;

// Memory running out, by the stage of the run it ran out in.
const char kPreparingOutOfMemory[] = "Out of memory while preparing the output.";
const char kPagesOutOfMemory[] = "Out of memory while converting the pages.";
const char kSavingOutOfMemory[] = "Out of memory while saving the output.";

// Heaps of the C library's allocator, at least, when the workers share them.
constexpr int kMinMallocArenas = 2;
// Under a limit on the address space: what one more heap of the C library takes of it (its
// reserve of 64 MiB and room to grow into), and what one more worker takes beside its stack
// (a page of text needs a few megabytes, a page of drawing some tens).
constexpr long long kAddressPerHeap = 256LL << 20;
constexpr long long kAddressPerWorker = 24LL << 20;

const struct {
    const char* key;
    const char* name;
} kSupportedTypes[] = {
    {"docx", "Microsoft Word(.docx)"},  {"pptx", "Microsoft PowerPoint(.pptx)"},
    {"xlsx", "Microsoft Excel(.xlsx)"}, {"csv", "Comma-Separated Values(.csv)"},
    {"txt", "UTF-8 Plain Text(.txt)"},  {"rtf", "Rich Text File(.rtf)"},
    {"html", "Web Source File(.html)"}, {"pdf", "Adobe PDF File(.pdf)"},
    {"jpeg", "Image JPEG File(.jpeg)"}, {"png", "Image PNG File(.png)"},
    {"bmp", "Image BMP File(.bmp)"},    {"tiff", "Image TIFF File(.tiff)"},
    {"gif", "Image GIF File(.gif)"},    {"tga", "Image TGA File(.tga)"},
};

void replaceRetained(JXString*& field, JXString* value) {
    if (value)
        value->retain();
    if (field)
        field->release();
    field = value;
}

// A page that weighs this many content bytes or more is heavy: a vector map of a megabyte of
// drawing operators makes a million path objects, some 50 MB while it runs. Forms and images
// count too (PDXDocument::pageWeight): a slide of three 3000 x 2800 photographs is as heavy.
constexpr long long kHeavyPageContentBytes = 256 << 10;
// Heavy pages run together only while their content bytes stay within this; one always runs.
// Neighbouring pages of one source tend to be alike, so without a bound the workers reach a
// file's heavy pages together and the peak is their sum. A tighter bound lined a long
// document's heavy pages up behind each other, longer than all its other pages took.
constexpr long long kHeavyPagesContentBudget = 4 << 20;
// The longest stretch of neighbouring pages one worker surveys at a time: about one source
// document of a long mixed file, and little enough that the others do not wait long for the
// last one.
constexpr size_t kSurveyStretchMax = 32;

// The C library gives every thread that allocates at once a heap of its own, and a heap keeps
// the most its threads ever held: freed memory stays resident, pinned by the few objects that
// outlive a page. Resident memory is then the sum of each heap's worst page, which grows with
// the number of heaps and with the length of the run (more pages, more heaps reach their worst).
// A heap for each worker keeps the picture and package threads from adding heaps of their own
// (a few percent off docx at eight threads). Fewer cost more than they saved: three heaps to
// four workers took a tenth off docx but made text a tenth slower, waiting on the heaps' locks,
// and one heap for all halved the speed. A lone worker shares the heap of the thread that
// opened the document, which only waits while it runs: the memory that thread freed serves the
// pages, and the two heaps' free space is not kept twice (a ninth off the peak of a long mixed
// document). A limit the user set in the environment holds.
//
// Under a limit on the address space (ulimit -v, or ulimit -d, which counts the heaps too), each
// heap reserves 64 MiB of it at once, however little it holds: eight workers' heaps exceeded a
// limit of 250 MB that the run's few dozen megabytes in use fit many times. The heaps are then
// as many as the room left holds, at one per kAddressPerHeap.
void limitMallocArenas(int workers, long long addressRoom) {
#ifdef __GLIBC__
    const char* tunables = getenv("GLIBC_TUNABLES");
    if (getenv("MALLOC_ARENA_MAX") || (tunables && strstr(tunables, "arena_max")))
        return;
    int arenas = workers == 1 ? 1 : std::max(kMinMallocArenas, workers);
    if (addressRoom >= 0)
        arenas = (int)std::max(1LL, std::min((long long)arenas, addressRoom / kAddressPerHeap));
    mallopt(M_ARENA_MAX, arenas);
#else
    (void)workers;
    (void)addressRoom;
#endif
}

// A number from /proc/self/status in bytes ("VmSize:", "VmData:"), or -1.
long long processStatusBytes(const char* key) {
    long long value = -1;
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        size_t n = strlen(key);
        while (value < 0 && fgets(line, sizeof line, f))
            if (strncmp(line, key, n) == 0)
                value = atoll(line + n) * 1024;
        fclose(f);
    }
    return value;
}

// The address space the process may still take under its limits (ulimit -v, ulimit -d), or -1
// when neither is set.
long long addressRoomLeft() {
    long long room = -1;
    const struct {
        int resource;
        const char* used;
    } limits[] = {{RLIMIT_AS, "VmSize:"}, {RLIMIT_DATA, "VmData:"}};
    for (const auto& l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY)
            continue;
        long long used = processStatusBytes(l.used);
        long long left = (long long)r.rlim_cur - std::max(0LL, used);
        room = room < 0 ? std::max(0LL, left) : std::min(room, std::max(0LL, left));
    }
    return room;
}

// The workers that fit the room left: each needs its stack and the memory of the pages it
// converts at once. At least one; a page that needs more than the limit allows fails with a
// message, never the process.
int fitWorkersToAddressRoom(int workers, long long room) {
    if (room < 0)
        return workers;
    size_t stack = 8 << 20;
    pthread_attr_t attr;
    if (pthread_getattr_default_np(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    long long each = (long long)stack + kAddressPerWorker;
    return (int)std::max(1LL, std::min((long long)workers, room / each));
}

// A heavy page put aside until the running heavy pages leave room for it.
struct DeferredTask {
    VIVIZOzovavariMultiThread_ConversionPageTask task;
    long long weight;
};

// What one run shares with its workers.
struct RunQueue {
    std::deque<VIVIZOzovavariMultiThread_ConversionPageTask> tasks;
    std::deque<DeferredTask> deferred; // in request order
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> allQueued{false};
    std::atomic<bool> failed{false};
    std::mutex messageMutex;
    char failure[kVIVIZOzovavariMessageSize] = {0};
    // Heavy pages running and their content bytes; under mutex.
    int heavyRunning = 0;
    long long heavyWeight = 0;

    // Under mutex.
    bool heavyFits(long long weight) const {
        return heavyRunning == 0 || heavyWeight + weight <= kHeavyPagesContentBudget;
    }
    bool deferredFits() const { return !deferred.empty() && heavyFits(deferred.front().weight); }
    void admitHeavy(long long weight) {
        heavyRunning++;
        heavyWeight += weight;
    }
    void endHeavy(long long weight) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            heavyRunning--;
            heavyWeight -= weight;
        }
        cv.notify_all();
    }

    // The pages surveyed before any converts (JXPDFExporter::wantsPageSurvey), in request
    // order; empty without a survey. The next one to take, and those done (under mutex).
    std::vector<VIVIZOzovavariMultiThread_ConversionPageTask> survey;
    size_t surveyNext = 0;
    size_t surveyed = 0;

    // Takes the next stretch of pages to survey, [*from, *to), or false when none is left.
    // Neighbouring pages tend to share their fonts and forms: a worker that surveys a stretch
    // makes them once in its copy, where pages taken one by one had every worker's copy make
    // nearly every font of the document. The stretches shrink as the pages run out, so that
    // the workers end their surveys close together.
    bool takeSurveyStretch(int workers, size_t* from, size_t* to) {
        std::lock_guard<std::mutex> lock(mutex);
        if (surveyNext >= survey.size())
            return false;
        size_t left = survey.size() - surveyNext;
        size_t stretch = left / (2 * (size_t)std::max(1, workers));
        stretch = std::max<size_t>(1, std::min(stretch, kSurveyStretchMax));
        *from = surveyNext;
        *to = surveyNext + stretch;
        surveyNext = *to;
        return true;
    }

    // The pages the file could not give (damaged), converted as empty pages.
    std::atomic<int> unreadable{0};
    // Pages whose own content was damaged, in the order they ended (under messageMutex).
    std::vector<VIVIZOzovavariDamagedPage> damagedPages;
    void noteDamagedPage(int page, Page::ContentDamage damage, const char* unclosed) {
        if (damage == Page::ContentDamage::None)
            return;
        std::lock_guard<std::mutex> lock(messageMutex);
        damagedPages.push_back({page, damage == Page::ContentDamage::Unreadable,
                                damage == Page::ContentDamage::Unclosed ? unclosed : nullptr});
    }
    // Fonts with damaged data of converted pages (under messageMutex).
    std::vector<VIVIZOzovavariDamagedFont> damagedFonts;
    void noteDamagedFont(int page, const std::string& name, const char* what, const char* how) {
        if (!what || !how)
            return;
        std::lock_guard<std::mutex> lock(messageMutex);
        damagedFonts.push_back({page, name, what, how});
    }
    // Pictures left out of converted pages (under messageMutex).
    std::vector<VIVIZOzovavariLeftOutPicture> leftOutPictures;
    void notePicturesLeftOut(int page, const std::vector<Page::LeftOutPicture>& pictures) {
        if (pictures.empty())
            return;
        std::lock_guard<std::mutex> lock(messageMutex);
        for (const Page::LeftOutPicture& p : pictures)
            leftOutPictures.push_back({page, p.name, p.width, p.height, p.undecodable});
    }
    // A worker's copy had to repair the file to read its pages: the damage may lie in what
    // only the pages use (a content stream's place in the table), which opening never reads.
    std::atomic<bool> copyRepaired{false};
    // Workers that opened their copy of the document; the others left at once, the first
    // with its cause (under messageMutex).
    std::atomic<int> openedCopies{0};
    const char* copyFailure = nullptr;

    // A write that failed while the pages ran (a picture, a page file on a full disk, a file
    // that could not be opened for want of handles), or memory that ran out where a page went
    // on without what it asked for (an image left out, a picture not drawn), fails the run:
    // the page would be saved as a success with the picture missing. The command line names a
    // write error.
    bool writeErrorBefore = JXFileFirstWriteError() != 0;
    unsigned long memoryBefore = jx_memory_ran_out_count();
    // The message of such a loss, for page %d when perPage is set, or null when there is none.
    const char* lossOfPage(bool perPage = true) const {
        if (jx_memory_ran_out_count() != memoryBefore ||
            (!writeErrorBefore && JXFileFirstWriteError() == ENOMEM))
            return perPage ? "Out of memory while converting page %d." : kPagesOutOfMemory;
        if (!writeErrorBefore && JXFileFirstWriteError() != 0)
            return perPage ? "A work file of page %d could not be written."
                           : "A work file could not be written.";
        return nullptr;
    }

    // Keeps the first cause of failure for the end report.
    void fail(const char* text) {
        failed.store(true);
        std::lock_guard<std::mutex> lock(messageMutex);
        if (!failure[0])
            snprintf(failure, sizeof(failure), "%s", text);
    }
};

// The page this thread converts, for a line that says memory ran out, while it lives.
struct ConvertingPage {
    explicit ConvertingPage(int page) { jx_memory_set_page(page); }
    ~ConvertingPage() { jx_memory_set_page(0); }
};

// Says why a page failed, from inside the handler of what it threw.
void describePageFailure(char* text, size_t size, int pageNumber) {
    try {
        throw;
    } catch (const GMemException&) {
        snprintf(text, size, "Out of memory while converting page %d.", pageNumber);
    } catch (const std::bad_alloc&) {
        snprintf(text, size, "Out of memory while converting page %d.", pageNumber);
    } catch (const std::exception& e) {
        snprintf(text, size, "Failed to convert page %d: %s", pageNumber, e.what());
    } catch (...) {
        snprintf(text, size, "Failed to convert page %d.", pageNumber);
    }
}

// Converts one page; no exception leaves it, so none crosses the worker thread.
bool convertOneTask(JXPDFExporter* exporter, PDXDocument* copy,
                    const VIVIZOzovavariMultiThread_ConversionPageTask& task,
                    std::atomic<bool>* stop, RunQueue& run) {
    char text[kVIVIZOzovavariMessageSize];
    ConvertingPage converting(task.pageNumber);
    try {
        Page* page = copy->getPage(task.pageNumber);
        if (!page) {
            snprintf(text, sizeof(text), "Can't read page %d.", task.pageNumber);
            run.fail(text);
            return false;
        }
        if (page->standIn() == Page::StandIn::OutOfMemory) {
            copy->doneWithPage(task.pageNumber);
            throw std::bad_alloc();
        }
        // The empty page keeps its place in the output; the run says so at the end.
        if (page->standIn() == Page::StandIn::Unreadable)
            run.unreadable++;
        bool converted =
            page->isOk() && exporter->convertPDFPage(page, task.pageNumber, task.order + 1,
                                                     task.total, stop, false);
        if (converted) {
            run.noteDamagedPage(task.pageNumber, page->contentDamage(), page->unclosedContent());
            run.notePicturesLeftOut(task.pageNumber, page->leftOutPictures());
            run.noteDamagedFont(task.pageNumber, page->damagedFontName(), page->fontDamage(),
                                page->fontDamageManner());
        }
        // A page is converted once: keeping it would hold every page of the document in
        // every worker's copy by the end of a long run.
        copy->doneWithPage(task.pageNumber);
        if (converted && !run.lossOfPage()) {
            exporter->mergeDocumentPageTempFileInOrderIfReady();
            if (!run.lossOfPage())
                return true;
        }
        const char* loss = run.lossOfPage();
        snprintf(text, sizeof(text), loss ? loss : "Failed to convert page %d.", task.pageNumber);
    } catch (...) {
        describePageFailure(text, sizeof(text), task.pageNumber);
    }
    // A stop request makes pages fail on purpose; the end report names the stop instead.
    if (!stop->load())
        run.fail(text);
    return false;
}

// Surveys pages until none is left to take, then waits for the other workers' surveys: no
// page converts before every page was surveyed. A page that cannot be read is left out of the
// survey, and its conversion says what is wrong with it; a page whose survey fails, or runs out
// of memory, fails the run under its own number, as its conversion would.
void surveyPages(JXPDFExporter* exporter, PDXDocument* copy, RunQueue& run, int workers,
                 std::atomic<bool>* stop) {
    size_t i = 0, end = 0;
    for (;; i++) {
        if (i >= end && !run.takeSurveyStretch(workers, &i, &end))
            break;
        const VIVIZOzovavariMultiThread_ConversionPageTask& task = run.survey[i];
        if (!stop->load()) {
            char text[kVIVIZOzovavariMessageSize] = {0};
            ConvertingPage converting(task.pageNumber);
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            try {
                Page* page = copy->getPage(task.pageNumber);
                if (page && page->isOk() && page->standIn() == Page::StandIn::None) {
                    // A listed page is read again to convert: its contents are decoded once
                    // for both, as far as the decode cache has room.
                    std::optional<StreamDecodeCache::KeepForNextRead> keep;
                    if (task.order < task.total)
                        keep.emplace();
                    exporter->surveyPDFPage(page, task.order + 1, task.total, stop);
                }
                if (const char* loss = run.lossOfPage())
                    snprintf(text, sizeof(text), loss, task.pageNumber);
            } catch (...) {
                describePageFailure(text, sizeof(text), task.pageNumber);
            }
            // A page the list left out fails nothing: without its survey the pages beside it
            // tell their feet alone.
            if (task.order >= task.total)
                text[0] = 0;
            try {
                copy->doneWithPage(task.pageNumber);
            } catch (...) {
            }
            JXAutoReleasePoolManager::SharedInstance()->endPool();
            // A stop request makes surveys fail on purpose; the end report names the stop.
            if (text[0] && !stop->load())
                run.fail(text);
        }
        {
            std::lock_guard<std::mutex> lock(run.mutex);
            run.surveyed++;
        }
        run.cv.notify_all();
    }
    std::unique_lock<std::mutex> lock(run.mutex);
    run.cv.wait(lock, [&] { return stop->load() || run.surveyed >= run.survey.size(); });
}

// The pages a page list leaves out that stand within the reach of its pages, in page order;
// none where the list names every page.
std::vector<int>
pagesBesideTheList(const std::deque<VIVIZOzovavariMultiThread_ConversionPageTask>& tasks,
                   int pageCount, int reach) {
    std::vector<int> pages;
    if (pageCount <= 0 || reach <= 0)
        return pages;
    std::vector<bool> listed((size_t)pageCount + 2, false);
    // Where each listed page's reach opens (+1) and closes (-1): linear in the pages however
    // long the list and the reach.
    std::vector<int> opens((size_t)pageCount + 2, 0);
    for (const auto& t : tasks) {
        if (t.pageNumber < 1 || t.pageNumber > pageCount)
            continue;
        listed[(size_t)t.pageNumber] = true;
        opens[(size_t)std::max(1, t.pageNumber - reach)]++;
        opens[(size_t)std::min(pageCount, t.pageNumber + reach) + 1]--;
    }
    int open = 0;
    for (int p = 1; p <= pageCount; p++) {
        open += opens[(size_t)p];
        if (open > 0 && !listed[(size_t)p])
            pages.push_back(p);
    }
    return pages;
}

// Gives a heavy page's room back however its conversion ends: a worker that left without it
// would keep the pages deferred behind it waiting for good.
struct HeavyRoom {
    RunQueue& run;
    long long weight = 0;
    ~HeavyRoom() {
        if (weight > 0)
            run.endHeavy(weight);
    }
};

// Takes the next task, or false when there is none left (or the run stops). A deferred heavy
// page comes with its room taken in heavy.
bool takeTask(RunQueue& run, std::atomic<bool>* stop, PDXDocument* copy, int workers,
              VIVIZOzovavariMultiThread_ConversionPageTask* task, HeavyRoom* heavy) {
    for (;;) {
        std::unique_lock<std::mutex> lock(run.mutex);
        // A deferred page waits for room; a worker with nothing else to take waits with it.
        run.cv.wait(lock, [&] {
            return stop->load() || !run.tasks.empty() || run.deferredFits() ||
                   (run.allQueued.load() && run.deferred.empty());
        });
        if (stop->load())
            return false;
        if (run.deferredFits()) {
            // Deferred pages come first: they are the earliest of the request still open.
            *task = run.deferred.front().task;
            heavy->weight = run.deferred.front().weight;
            run.deferred.pop_front();
            run.admitHeavy(heavy->weight);
            return true;
        }
        if (run.tasks.empty()) {
            if (run.allQueued.load() && run.deferred.empty())
                return false;
            continue;
        }
        *task = run.tasks.front();
        run.tasks.pop_front();
        lock.unlock();

        // A lone worker runs one page at a time anyway.
        if (workers <= 1)
            return true;
        long long weight = 0;
        try {
            weight = copy->pageWeight(task->pageNumber, kHeavyPageContentBytes);
        } catch (...) {
            weight = 0; // the page's own run reports what is wrong with it
        }
        if (weight < kHeavyPageContentBytes)
            return true;
        lock.lock();
        bool deferred = false;
        if (!run.heavyFits(weight)) {
            try {
                run.deferred.push_back({*task, weight});
                deferred = true;
            } catch (const std::bad_alloc&) {
                deferred = false; // no room to wait in line: the page runs now
            }
        }
        if (!deferred) {
            run.admitHeavy(weight);
            heavy->weight = weight;
            return true;
        }
        lock.unlock();
        copy->doneWithPage(task->pageNumber);
    }
}

void workerLoop(VIVIZOzovavariMultiThread* driver, VIVIZOzovavariMultiThreadDelegate* delegate,
                JXPDFExporter* exporter, PDXDocument* document, int workers, RunQueue& run,
                std::atomic<bool>* stop) {
    PDXDocument* copy = nullptr;
    bool noMemory = false;
    try {
        copy = document->copy(workers);
    } catch (...) {
        copy = nullptr;
        noMemory = true;
    }
    if (!copy || !copy->isOpenSuccess()) {
        // Short of memory for one more copy, say: the workers that have theirs take every page.
        // The run fails when none has one, for the first cause.
        noMemory = noMemory || (copy && copy->ranOutOfMemory());
        const bool noHandles = copy && copy->ranOutOfHandles();
        delete copy;
        std::lock_guard<std::mutex> lock(run.messageMutex);
        if (!run.copyFailure)
            run.copyFailure =
                noMemory    ? "Out of memory while opening a copy of the PDF document."
                : noHandles ? "A worker could not open its copy of the PDF document: Too many "
                              "open files."
                            : "A worker could not open its copy of the PDF document.";
        return;
    }
    run.openedCopies++;
    // The pages convert on the copy they were surveyed on: a kept font is handed out again with
    // the names and flags it was made with, and the faces the pages are written with are settled
    // for the document by the survey, so what a worker surveyed tells nothing to the pages it
    // converts. A second copy would read the document's fonts once more and hold two copies at
    // once.
    if (!run.survey.empty())
        surveyPages(exporter, copy, run, workers, stop);
    // Nothing thrown leaves the thread: memory running out fails the page at hand (and with it
    // the run), and the worker goes on to the next, as with any failed page.
    for (;;) {
        VIVIZOzovavariMultiThread_ConversionPageTask task{};
        HeavyRoom heavy{run};
        bool ok = false;
        try {
            if (!takeTask(run, stop, copy, workers, &task, &heavy))
                break;
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            ok = convertOneTask(exporter, copy, task, stop, run);
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        } catch (...) {
            if (task.pageNumber == 0) {
                run.fail("Out of memory while waiting for a page to convert.");
                break;
            }
            char text[kVIVIZOzovavariMessageSize];
            snprintf(text, sizeof(text), "Out of memory while converting page %d.",
                     task.pageNumber);
            if (!stop->load())
                run.fail(text);
        }
        // Many workers give back the canvas memory each keeps, so that their spares do not add
        // to the peak between pages. A lone worker keeps its one canvas while its pages draw
        // one, since faulting its pages in again for every page cost more than holding it; held
        // on after the last such page, a slide's 20 MB stayed in memory for the rest of a long
        // document.
        if (workers > 1)
            jx_image::releaseSparePixels();
        else
            jx_image::releaseIdleSparePixels();
        // What a heavy page's objects took waits idle now; held on, it would stay in the
        // process's memory for the rest of the run.
        jx_small_pool_release_idle();
        if (delegate) {
            int merged = 0;
            try {
                merged = exporter->getMergePagesCount();
            } catch (...) {
                merged = 0;
            }
            char message[kVIVIZOzovavariMessageSize] = {0};
            delegate->VIVIZOzovavariMultiThreadDelegate_didEndPageIndex(driver, merged, task.total,
                                                                        ok, message);
        }
    }
    if (copy->wasRepaired())
        run.copyRepaired.store(true);
    delete copy;
}

} // namespace

VIVIZOzovavariMultiThread::VIVIZOzovavariMultiThread() = default;

VIVIZOzovavariMultiThread::VIVIZOzovavariMultiThread(VIVIZOzovavariMultiThreadDelegate* delegate)
    : delegate_(delegate) {
    JXString relative("/Resources.bundle/JXPDFParser.bundle/PDFCMap/cmapfile");
    cmapPath_ = JXSystemResourceForPath(&relative, 0);
    if (!cmapPath_) {
        fprintf(stderr, "error, strMapFile == NULL.\n");
        return;
    }
    GlobalParams::PDXSetupGlobalParams(cmapPath_->UTF8String());
}

VIVIZOzovavariMultiThread::~VIVIZOzovavariMultiThread() {
    replaceRetained(inputPath_, nullptr);
    replaceRetained(password_, nullptr);
    replaceRetained(format_, nullptr);
    replaceRetained(outputPath_, nullptr);
    if (pages_)
        pages_->release();
    pages_ = nullptr;
    if (JXPDFExporter* e = currentExporter_.load())
        e->convertPDFCancel();
    replaceRetained(cmapPath_, nullptr);
    delete openedDocument_;
    GlobalParams::PDXDeleteGlobalParams();
}

void VIVIZOzovavariMultiThread::setCmapPath(JXString* path) {
    replaceRetained(cmapPath_, path);
}

bool VIVIZOzovavariMultiThread::acceptRequest(JXPDFExporter* exporter, JXString* inputPath,
                                              JXString* password, JXArray* pages, JXString* format,
                                              JXString* outputPath, JXPDFOptions* options,
                                              PDXDocument* opened) {
    std::unique_ptr<PDXDocument> document(opened);
    if (!exporter || !inputPath)
        return false;
    bool expected = false;
    if (!isConverting_.compare_exchange_strong(expected, true))
        return false;
    delete openedDocument_;
    openedDocument_ = document.release();
    replaceRetained(inputPath_, inputPath);
    replaceRetained(password_, password);
    replaceRetained(format_, format);
    replaceRetained(outputPath_, outputPath);
    if (pages)
        pages->retain();
    if (pages_)
        pages_->release();
    pages_ = pages;
    options_ = options;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_.store(false);
        saving_ = false;
    }
    char message[kVIVIZOzovavariMessageSize] = {0};
    if (delegate_)
        delegate_->VIVIZOzovavariMultiThreadDelegate_didStartConversion(this, true, message);
    return true;
}

void VIVIZOzovavariMultiThread::convertPDFAtPath(JXPDFExporter* exporter, JXString* inputPath,
                                                 JXString* password, JXArray* pages,
                                                 JXString* format, JXString* outputPath,
                                                 JXPDFOptions* options, PDXDocument* opened) {
    if (!acceptRequest(exporter, inputPath, password, pages, format, outputPath, options, opened))
        return;
    callerWaits_ = true;
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    performWork(exporter);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

void VIVIZOzovavariMultiThread::convertPDFAtPathInBackground(
    JXPDFExporter* exporter, JXString* inputPath, JXString* password, JXArray* pages,
    JXString* format, JXString* outputPath, JXPDFOptions* options, PDXDocument* opened) {
    if (!acceptRequest(exporter, inputPath, password, pages, format, outputPath, options, opened))
        return;
    callerWaits_ = false;
    try {
        std::thread([this, exporter] {
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            performWork(exporter);
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        }).detach();
    } catch (const std::exception&) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            isConverting_.store(false);
        }
        if (delegate_)
            delegate_->VIVIZOzovavariMultiThreadDelegate_didEndConversion(
                this, false, "Could not start the conversion thread.");
    }
}

void VIVIZOzovavariMultiThread::stopConversionIfNeed() {
    {
        // Once the output is being saved the run completes: a stop then could leave a new
        // output in place and still report a failure.
        std::lock_guard<std::mutex> lock(mutex_);
        if (saving_)
            return;
        stop_.store(true);
    }
    if (JXPDFExporter* e = currentExporter_.load())
        e->convertPDFCancel();
}

bool VIVIZOzovavariMultiThread::beginSaving() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_.load())
        return false;
    saving_ = true;
    return true;
}

void VIVIZOzovavariMultiThread::performWork(JXPDFExporter* exporter) {
    lastRunDamage_ = VIVIZOzovavariRunDamage();
    char message[kVIVIZOzovavariMessageSize] = {0};
    bool success = false;
    bool isFolder = false;
    if (!JXFileManagerIsExistItemS(inputPath_, &isFolder) || isFolder) {
        snprintf(message, sizeof(message), "Source File doesn't exist.");
    } else {
        // The caller's opening of the same file serves; the file is read once more only
        // without it.
        PDXDocument* document = openedDocument_;
        openedDocument_ = nullptr;
        if (!document)
            document = new (std::nothrow) PDXDocument(inputPath_, cmapPath_, password_, nullptr);
        if (!document || !document->isOpenSuccess()) {
            snprintf(message, sizeof(message), "Can't read the PDF Document.");
        } else {
            int limit = options_ ? options_->threadCount : 1;
            success = _startConvertPDFQueue_MultiThread(exporter, document, pages_, limit, message);
            if (stop_.load()) {
                success = false;
                snprintf(message, sizeof(message), "Conversion has been canceled.");
            }
        }
        delete document;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        isConverting_.store(false);
    }
    if (delegate_)
        delegate_->VIVIZOzovavariMultiThreadDelegate_didEndConversion(this, success, message);
}

bool VIVIZOzovavariMultiThread::_startConvertPDFQueue_MultiThread(JXPDFExporter* exporter,
                                                                  PDXDocument* document,
                                                                  JXArray* pages, int threadLimit,
                                                                  char* message) {
    startedWorkers_.store(0);
    RunQueue run;
    int pageCount = document->pageCount();
    if (pages) {
        for (long i = 0; i < pages->count; ++i) {
            auto* number = static_cast<JXNumber*>(pages->objectAtIndex((int)i));
            if (!number)
                continue;
            double v = number->value;
            if (v >= 1 && v <= pageCount)
                run.tasks.push_back({(int)v, (int)run.tasks.size(), 0});
        }
    }
    // Nothing to convert is a failure, not an empty document reported as a success.
    if (run.tasks.empty()) {
        snprintf(message, kVIVIZOzovavariMessageSize,
                 "No valid page to convert: the page list is empty or outside 1-%d.", pageCount);
        return false;
    }
    int total = (int)run.tasks.size();
    for (auto& t : run.tasks)
        t.total = total;

    currentExporter_.store(exporter);
    // The stage a line names when memory runs out where no page is at hand.
    struct Stage {
        explicit Stage(const char* text) { jx_memory_set_stage(text); }
        ~Stage() { jx_memory_set_stage(nullptr); }
    } stage(kPreparingOutOfMemory);
    try {
        exporter->convertPDFBegin(format_, outputPath_, total);
    } catch (const std::bad_alloc&) {
        currentExporter_.store(nullptr);
        snprintf(message, kVIVIZOzovavariMessageSize, "%s", kPreparingOutOfMemory);
        return false;
    } catch (const std::exception& e) {
        currentExporter_.store(nullptr);
        snprintf(message, kVIVIZOzovavariMessageSize, "The output could not be prepared: %s",
                 e.what());
        return false;
    } catch (...) {
        currentExporter_.store(nullptr);
        snprintf(message, kVIVIZOzovavariMessageSize, "The output could not be prepared.");
        return false;
    }
    jx_memory_set_stage(kPagesOutOfMemory);
    // The font list is built once, on this thread, before any worker needs it.
    JXPDFFontUtilities::SystemFont_Initialize();
    try {
        std::vector<int> beside =
            pagesBesideTheList(run.tasks, pageCount, exporter->unlistedSurveyReach());
        bool besideToo = !beside.empty() && exporter->surveysUnlistedPages((int)beside.size());
        if (exporter->wantsPageSurvey()) {
            run.survey.assign(run.tasks.begin(), run.tasks.end());
            for (size_t i = 0; besideToo && i < beside.size(); i++)
                run.survey.push_back({beside[i], total + (int)i, total});
        }
    } catch (...) {
        run.survey.clear(); // the pages convert without it
    }

    int workers = threadLimit < 1 ? 1 : threadLimit;
    const long long addressRoom = addressRoomLeft();
    workers = fitWorkersToAddressRoom(workers, addressRoom);
    JXZipSetThreadLimit(static_cast<unsigned>(workers));
    JXPictureSetThreadLimit(static_cast<unsigned>(workers));
    if (workers > kMaxWorkers)
        workers = kMaxWorkers;
    if (workers > total)
        workers = total;
    // A lone worker of a run whose caller waits is the only thread that counts references
    // until it is joined: this thread only starts it and waits, the program's other threads
    // touch no object (it allowed exclusive counting), and the threads that pack the output or
    // stop the run count nothing. Nothing between here and the joins throws.
    limitMallocArenas(workers, addressRoom);
    bool exclusive = workers == 1 && callerWaits_ && JXObjectExclusiveCountingAllowed();
    if (exclusive)
        JXObjectBeginExclusiveCounting();
    // Drawing, encoding and decoding below the pages poll the run's flag from here on.
    JXWorkStopWatch(&stop_);
    std::vector<std::thread> threads;
    try {
        threads.reserve((size_t)workers);
    } catch (const std::bad_alloc&) {
    }
    for (int i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(workerLoop, this, delegate_, exporter, document, workers,
                                 std::ref(run), &stop_);
        } catch (const std::exception&) {
            // Short of memory for another thread's stack (ulimit -v): the workers that did
            // start take every page from the one queue.
            break;
        }
    }
    startedWorkers_.store((int)threads.size());
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.allQueued.store(true);
    }
    run.cv.notify_all();
    // Without room for any thread, this thread converts the pages itself: it only waited.
    if (threads.empty())
        workerLoop(this, delegate_, exporter, document, 1, run, &stop_);
    for (auto& t : threads)
        t.join();
    JXWorkStopWatch(nullptr);
    if (run.openedCopies.load() == 0)
        run.fail(run.copyFailure ? run.copyFailure : "No worker could open the PDF document.");
    if (const char* loss = run.lossOfPage(false))
        run.fail(loss);
    if (exclusive)
        JXObjectEndExclusiveCounting();
    currentExporter_.store(nullptr);
    // What was read of a file that changed meanwhile is part old, part new, or cut short: that
    // is the cause to name, before the pages it made fail.
    const bool changed = !stop_.load() && document->fileChanged();
    if (stop_.load() || run.failed.load() || changed)
        exporter->convertPDFDiscard();

    if (stop_.load())
        return false;
    if (changed) {
        snprintf(message, kVIVIZOzovavariMessageSize,
                 "the file changed while it was being read; convert it again once it is "
                 "complete");
        return false;
    }
    if (run.failed.load()) {
        snprintf(message, kVIVIZOzovavariMessageSize, "%s", run.failure);
        return false;
    }
    // An output of empty pages alone would pass for a conversion of a blank document.
    if (run.unreadable.load() >= total) {
        exporter->convertPDFDiscard();
        const char* whose = total == pageCount ? "its" : "the";
        const char* asked = total == pageCount ? "" : " asked for";
        if (total == 1)
            snprintf(message, kVIVIZOzovavariMessageSize,
                     "it is damaged and %s page%s could not be read", whose, asked);
        else
            snprintf(message, kVIVIZOzovavariMessageSize,
                     "it is damaged and none of %s %d pages%s could be read", whose, total, asked);
        return false;
    }
    lastRunDamage_.repaired = document->wasRepaired() || run.copyRepaired.load();
    lastRunDamage_.pages = total;
    lastRunDamage_.unreadable = run.unreadable.load();
    {
        std::lock_guard<std::mutex> lock(run.messageMutex);
        lastRunDamage_.damagedPages = run.damagedPages;
        lastRunDamage_.leftOutPictures = run.leftOutPictures;
        lastRunDamage_.damagedFonts = run.damagedFonts;
    }
    // In page order, each font once: the page that first shows it names it.
    std::vector<VIVIZOzovavariDamagedFont>& fonts = lastRunDamage_.damagedFonts;
    std::stable_sort(fonts.begin(), fonts.end(),
                     [](const VIVIZOzovavariDamagedFont& a, const VIVIZOzovavariDamagedFont& b) {
                         return a.page < b.page;
                     });
    for (size_t i = 0; i < fonts.size(); i++)
        for (size_t j = fonts.size(); j-- > i + 1;)
            if (fonts[j].name == fonts[i].name)
                fonts.erase(fonts.begin() + (long)j);
    // In page order, each picture of a page once (a page asked for twice is said once).
    std::vector<VIVIZOzovavariLeftOutPicture>& leftOut = lastRunDamage_.leftOutPictures;
    std::stable_sort(leftOut.begin(), leftOut.end(),
                     [](const VIVIZOzovavariLeftOutPicture& a,
                        const VIVIZOzovavariLeftOutPicture& b) { return a.page < b.page; });
    leftOut.erase(std::unique(leftOut.begin(), leftOut.end(),
                              [](const VIVIZOzovavariLeftOutPicture& a,
                                 const VIVIZOzovavariLeftOutPicture& b) {
                                  return a.page == b.page && a.name == b.name;
                              }),
                  leftOut.end());
    // A page asked for twice is said once.
    std::vector<VIVIZOzovavariDamagedPage>& damaged = lastRunDamage_.damagedPages;
    std::sort(damaged.begin(), damaged.end(),
              [](const VIVIZOzovavariDamagedPage& a, const VIVIZOzovavariDamagedPage& b) {
                  return a.page < b.page;
              });
    damaged.erase(std::unique(damaged.begin(), damaged.end(),
                              [](const VIVIZOzovavariDamagedPage& a,
                                 const VIVIZOzovavariDamagedPage& b) { return a.page == b.page; }),
                  damaged.end());
    if (!beginSaving()) {
        exporter->convertPDFDiscard();
        return false;
    }
    if (delegate_)
        delegate_->VIVIZOzovavariMultiThreadDelegate_willSaveDoc(this);
    bool saved = false;
    jx_memory_set_stage(kSavingOutOfMemory);
    try {
        exporter->convertPDFEnd(nullptr);
        saved = true;
    } catch (const std::bad_alloc&) {
        snprintf(message, kVIVIZOzovavariMessageSize, "%s", kSavingOutOfMemory);
    } catch (const std::exception& e) {
        snprintf(message, kVIVIZOzovavariMessageSize, "%s", e.what());
    } catch (...) {
        snprintf(message, kVIVIZOzovavariMessageSize, "The output could not be written.");
    }
    // What a save that threw left of its work goes now, not when the program ends.
    if (!saved)
        exporter->convertPDFDiscard();
    return saved;
}

JXDictionary* VIVIZOzovavariMultiThread::supportDocTypes() {
    auto* dict = new JXDictionary();
    for (const auto& t : kSupportedTypes)
        dict->setObjectForKey(t.name, t.key);
    return dict;
}

const char* VIVIZOzovavariMultiThread::supportDocTypeNameForKey(const char* key) {
    if (!key)
        return nullptr;
    for (const auto& t : kSupportedTypes)
        if (strcmp(t.key, key) == 0)
            return t.name;
    return nullptr;
}
