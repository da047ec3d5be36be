// The Images to PDF driver: reads each image, adds its page and writes the document.
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXPrintableText.h"
#include "tools/JXJpeg2PDF.h"
#include "tools/JXToolsStop.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setError(char* errorInfo, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void setError(char* errorInfo, const char* fmt, ...) {
    if (!errorInfo)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(errorInfo, JXJpeg2PDFErrorInfoSize, fmt, ap);
    va_end(ap);
}

// The whole file, or false when it cannot be opened, allocated or read to its end, or is not a
// regular file. Opened without blocking, so a FIFO or device named like an image cannot hang
// the run, and checked on the open descriptor, so a file swapped after the caller's stat is
// caught too.
bool readWholeFile(const char* path, int64_t fileSize, std::vector<unsigned char>& out) {
    if (fileSize < 0)
        return false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // Memory running out is the run's failure, not the image's: it is thrown on.
    try {
        out.resize(static_cast<size_t>(fileSize));
    } catch (...) {
        close(fd);
        throw;
    }
    bool ok = fileSize == 0 ||
              JXFileReadAll(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size());
    close(fd);
    return ok;
}

bool isJpeg(const std::vector<unsigned char>& d) {
    return d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}
bool isBmp(const std::vector<unsigned char>& d) {
    return d.size() >= 2 && d[0] == 'B' && d[1] == 'M';
}

int jpegColour(const JXJpegHeaderInfo& info) {
    if (info.components == 3)
        return JXJpeg2PDFColourRGB;
    if (info.components == 4)
        return info.adobe ? JXJpeg2PDFColourCMYKInverted : JXJpeg2PDFColourCMYK;
    return JXJpeg2PDFColourGray;
}

// Writes the document to a private file beside the output and renames it over the output, so
// that a failure leaves any earlier file whole. Frees the document in every case. *changed is
// the first of the inputs that changed while they were read, found once every byte is written:
// the output is then left as it was.
bool writeAtomically(JXJpeg2PDFDocument* document, const char* outputFile,
                     const std::vector<JXJpeg2PDFInputState>* inputs, bool* created,
                     const JXJpeg2PDFInputState** changed) {
    *created = false;
    *changed = nullptr;
    std::string temp;
    int fd = JXOutputTempFileOpen(outputFile, &temp);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) {
            close(fd);
            JXOutputTempFileDiscard(temp);
        }
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return false;
    }
    *created = true;
    bool ok = JXJpeg2PDF_GetFinalDocumentAndCleanup(document, f) == 0;
    // A full disk is named by the run's error line.
    bool written = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
    if (!written)
        JXFileNoteWriteError(errno);
    if (fclose(f) != 0) {
        JXFileNoteWriteError(errno);
        written = false;
    }
    ok = ok && written;
    if (ok) {
        *changed = JXJpeg2PDF_FirstChangedInput(inputs);
        ok = *changed == nullptr && JXOutputFileCommit(temp, outputFile);
    }
    JXOutputTempFileDiscard(temp);
    return ok;
}

// A page sized by its images may come out beyond the sides a PDF page may have (a long strip
// scanned at 72 dpi, a one-pixel image): it is scaled down whole to fit, keeping the
// proportions of the images it holds, and a side still too short is lengthened. Sizes in inches.
void keepPageWithinPdfLimits(double* width, double* height) {
    const double largest = std::max(*width, *height) * 72;
    if (largest > JXJpeg2PDFMaxPageSide) {
        *width *= JXJpeg2PDFMaxPageSide / largest;
        *height *= JXJpeg2PDFMaxPageSide / largest;
    }
    *width = std::max(*width, JXJpeg2PDFMinPageSide / 72);
    *height = std::max(*height, JXJpeg2PDFMinPageSide / 72);
}

// Why a page of these sides (in inches) cannot be made, or null.
const char* pageSizeProblem(double width, double height) {
    // The writer keeps whole points; a hair below a limit must not turn into a refusal.
    const double w = width * 72 + 1e-6, h = height * 72 + 1e-6;
    if (!(w >= JXJpeg2PDFMinPageSide) || !(h >= JXJpeg2PDFMinPageSide))
        return "too small: a PDF page is at least 3 points (3/72 inch) on a side";
    if (!(w < JXJpeg2PDFMaxPageSide + 1) || !(h < JXJpeg2PDFMaxPageSide + 1))
        return "too large: a PDF page is at most 14,400 points (200 inches) on a side";
    return nullptr;
}

} // namespace

namespace {

// Why a page the writer refused is missing.
std::string refusal(const JXJpeg2PDFDocument* document) {
    if (document && document->pageCount >= JXJpeg2PDFMaxPages)
        return "past the limit of " + std::to_string(JXJpeg2PDFMaxPages) + " pages in one PDF";
    return "too large for the PDF, or out of memory";
}

// The JPEGs cut short, warned of as the run ends: when an input changed while it was read, the
// run fails with that cause and a cut is no news.
struct CutShortWarnings {
    const std::vector<JXJpeg2PDFInputState>* inputs = nullptr;
    std::vector<std::string> paths;
    ~CutShortWarnings() {
        if (paths.empty() || JXJpeg2PDF_FirstChangedInput(inputs))
            return;
        fflush(stdout);
        for (const std::string& path : paths) {
            std::string shown;
            try {
                shown = JXPrintableText(path);
            } catch (...) {
                shown = "an image"; // no memory left: unnamed rather than unescaped
            }
            fprintf(stderr,
                    "Warning, %s is cut short: its page shows only the part of the picture its "
                    "data holds\n",
                    shown.c_str());
        }
    }
};

} // namespace

const JXJpeg2PDFInputState*
JXJpeg2PDF_FirstChangedInput(const std::vector<JXJpeg2PDFInputState>* inputs) {
    if (inputs)
        for (const JXJpeg2PDFInputState& input : *inputs)
            if (JXFileChangedSince(input.path.c_str(), input.before))
                return &input;
    return nullptr;
}

void JXJpeg2PDF_SetChangedError(char* errorInfo, const JXJpeg2PDFInputState& input) {
    setError(errorInfo,
             "%s: the file changed while it was being read; convert it again once it is complete",
             input.path.c_str());
}

int JXJpeg2PDF_insertImageFile(const char* path, int64_t fileSize, JXJpeg2PDFDocument* document,
                               JXPageOrientation orientation, JXScaleMethod scaleMethod,
                               int pageHeightFromImage, int pageWidthFromImage, std::string* reason,
                               bool* cutShort) {
    if (cutShort)
        *cutShort = false;
    std::string ignored;
    std::string& why = reason ? *reason : ignored;
    why.clear();
    std::vector<unsigned char> data;
    if (!path || !readWholeFile(path, fileSize, data)) {
        why = "cannot be read";
        return 1;
    }
    if (isJpeg(data)) {
        JXJpegHeaderInfo info;
        if (!JXJpeg2PDF_ReadJpegHeader(data.data(), data.size(), &info)) {
            why = "a damaged JPEG: no frame header";
            return 1;
        }
        // A refused page (the page limit) is skipped without failing the run.
        if (JXJpeg2PDF_AddJpeg(document, info.width, info.height, data.size(), data.data(),
                               jpegColour(info), orientation, scaleMethod, info.xdpi, info.ydpi,
                               pageHeightFromImage, pageWidthFromImage, info.orientation) != 0) {
            why = refusal(document);
        } else if (cutShort && !JXJpeg2PDF_JpegIsComplete(data.data(), data.size())) {
            // The data passes through as it is, so its page shows what it holds; the user is
            // to be told that this is only part of the picture.
            *cutShort = true;
        }
        return 0;
    }
    if (isBmp(data)) {
        unsigned w = 0, h = 0, bits = 0;
        double xdpi = 72, ydpi = 72;
        uint64_t offset = 0;
        if (!get_bmp_size(data.data(), data.size(), &w, &h, &xdpi, &ydpi, &bits, &offset) ||
            (bits != 8 && bits != 24)) {
            why = "a BMP this program does not read (only uncompressed 8- and 24-bit ones)";
            return 1;
        }
        std::vector<unsigned char> pixels;
        try {
            pixels.resize(JXJpeg2PDF_BMP_GetBitsSize(w, h, bits));
        } catch (const std::length_error&) {
            why = "too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
            return 1;
        }
        if (!JXJpeg2PDF_BMP_GetBitsData(data.data(), data.size(), offset, pixels.data(), w, h,
                                        bits) ||
            !JXJpeg2PDF_BMP_TurnBits(pixels.data(), pixels.size(), w, bits)) {
            why = "a damaged BMP";
            return 1;
        }
        if (JXJpeg2PDF_AddBmp(document, w, h, pixels.size(), pixels.data(),
                              bits == 24 ? JXJpeg2PDFColourRGB : JXJpeg2PDFColourGray, orientation,
                              scaleMethod, xdpi, ydpi, pageHeightFromImage,
                              pageWidthFromImage) != 0)
            why = refusal(document);
        return 0;
    }
    why = data.empty() ? "an empty file" : "not a JPEG or BMP image";
    return 0;
}

int getImageDimension(const char* path, int64_t fileSize, double* width, double* height) {
    std::vector<unsigned char> data;
    if (!path || !readWholeFile(path, fileSize, data))
        return 1;
    if (isJpeg(data)) {
        JXJpegHeaderInfo info;
        if (!JXJpeg2PDF_ReadJpegHeader(data.data(), data.size(), &info))
            return 1;
        *width = info.width / info.xdpi;
        *height = info.height / info.ydpi;
        if (info.orientation >= 5) // shown a quarter turn from how it is stored
            std::swap(*width, *height);
        return 0;
    }
    if (isBmp(data)) {
        unsigned w = 0, h = 0, bits = 0;
        double xdpi = 72, ydpi = 72;
        if (!get_bmp_size(data.data(), data.size(), &w, &h, &xdpi, &ydpi, &bits, nullptr))
            return 1;
        *width = w / xdpi;
        *height = h / ydpi;
    }
    return 0;
}

int findImagesMaximumDimension(char** paths, int count, int fixedOrientation, double* maxWidth,
                               double* maxHeight) {
    *maxWidth = 0;
    *maxHeight = 0;
    bool measured = false;
    for (int i = 0; paths && i < count; ++i) {
        // A file that cannot be measured sizes no page; adding it fails and names it later.
        struct stat st;
        double w = -1, h = -1;
        if (!paths[i] || stat(paths[i], &st) != 0 || !S_ISREG(st.st_mode) ||
            getImageDimension(paths[i], st.st_size, &w, &h) != 0 || w <= 0 || h <= 0)
            continue;
        measured = true;
        if (fixedOrientation) {
            *maxWidth = std::max(*maxWidth, w);
            *maxHeight = std::max(*maxHeight, h);
        } else {
            *maxWidth = std::max(*maxWidth, std::min(w, h));
            *maxHeight = std::max(*maxHeight, std::max(w, h));
        }
    }
    return measured ? 0 : 1;
}

namespace {

// The document information of the PDF: what the caller gave, with the defaults for what it
// did not (the author is the user running the program).
struct DocumentInfo {
    const char* title;
    const char* author;
    const char* keywords;
    const char* subject;
    const char* creator;
};

DocumentInfo documentInfo(const char* title, const char* author, const char* keywords,
                          const char* subject, const char* creator) {
    DocumentInfo info = {title ? title : "", author, keywords ? keywords : "",
                         subject ? subject : "Generated from images",
                         creator ? creator : "Rerez2IVO by Tarnwick"};
    if (!info.author) {
        info.author = "";
        for (const char* name : {"SUDO_USER", "USER", "USERNAME", "LOGNAME"}) {
            const char* v = getenv(name);
            if (v) {
                info.author = v;
                break;
            }
        }
    }
    return info;
}

// The page holds the largest image at its own size inside the margins, never shrinks it to
// make room for them. When no image can be measured the given size stays; every image then
// fails and is named. Sizes in inches.
void sizePageToImages(std::vector<std::string>& paths, JXPageOrientation orientation,
                      double pageMargin, double* pageWidth, double* pageHeight) {
    std::vector<char*> list;
    for (std::string& p : paths)
        list.push_back(&p[0]);
    double w = 0, h = 0;
    if (findImagesMaximumDimension(list.data(), static_cast<int>(list.size()),
                                   orientation == JXPageOrientationPortrait ||
                                       orientation == JXPageOrientationLandscape,
                                   &w, &h) == 0) {
        *pageWidth = w + 2 * pageMargin;
        *pageHeight = h + 2 * pageMargin;
        keepPageWithinPdfLimits(pageWidth, pageHeight);
    }
}

// The time of the run in UTC, "YYYY-MM-DDTHH:MM:SS+00:00", so that no process-wide time-zone
// state is read or changed from this thread. False when it cannot be had.
bool creationDate(char* date, size_t size) {
    time_t now = time(nullptr);
    struct tm tmNow;
    return gmtime_r(&now, &tmNow) && strftime(date, size, "%Y-%m-%dT%H:%M:%S+00:00", &tmNow) != 0;
}

// How adding the pages ended.
enum class PagesAdded { done, stopped, outOfMemory };

// Adds the page of each input, in order. An input that makes no page is listed in missing with
// the reason and costs its page alone; a JPEG cut short is kept for its warning. A stop ends it,
// and so does memory running out, with missing holding that input alone.
PagesAdded addImagePages(JXJpeg2PDFDocument* document, const std::vector<std::string>& paths,
                         JXPageOrientation orientation, JXScaleMethod scaleMethod,
                         int pageWidthFromImage, int pageHeightFromImage, long* stop,
                         std::vector<JXJpeg2PDFSkippedImage>& missing, CutShortWarnings& cutShort,
                         int* reached) {
    const int inputCount = static_cast<int>(paths.size());
    for (int i = 0; i < inputCount; ++i) {
        *reached = i;
        if (JXToolsStopRequested(stop))
            return PagesAdded::stopped;
        const char* path = paths[static_cast<size_t>(i)].c_str();
        std::string reason;
        struct stat st;
        bool cut = false;
        const uint64_t pagesBefore = document->pageCount;
        if (stat(path, &st) != 0)
            reason = std::string("cannot be read: ") + strerror(errno);
        else if (!S_ISREG(st.st_mode))
            reason = "not a regular file";
        else {
            try {
                JXJpeg2PDF_insertImageFile(path, st.st_size, document, orientation, scaleMethod,
                                           pageHeightFromImage, pageWidthFromImage, &reason, &cut);
            } catch (const std::bad_alloc&) {
                missing.assign(1,
                               {i, path, kJXJpeg2PDFOutOfMemory, JXJpeg2PDFSkipKind::outOfMemory});
                return PagesAdded::outOfMemory;
            }
        }
        // One bad image costs its page, not the whole document.
        if (document->pageCount == pagesBefore)
            missing.push_back({i, path, reason.empty() ? "no page was made of it" : reason});
        else if (cut)
            cutShort.paths.push_back(path);
    }
    *reached = inputCount;
    return PagesAdded::done;
}

// Ends the document and writes it over the output; frees it in every case. 1 when the PDF was
// written, else 0 with the failure in errorInfo.
int finishAndWrite(JXJpeg2PDFDocument* document, char* outputFile, char* date,
                   const DocumentInfo& info, long* stop, int inputCount, char* errorInfo,
                   const std::vector<JXJpeg2PDFInputState>* readInputs) {
    if (JXJpeg2PDF_EndDocument(document, date, info.title, info.author, info.keywords, info.subject,
                               info.creator) == 0) {
        setError(errorInfo, "Can't create file '%s'. Aborted.", outputFile);
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    }
    if (!JXToolsBeginSaving(stop)) {
        setError(errorInfo, "Error, We need cancel (%d / %d)....", inputCount, inputCount);
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    }
    bool created = false;
    const JXJpeg2PDFInputState* changed = nullptr;
    if (!writeAtomically(document, outputFile, readInputs, &created, &changed)) {
        if (changed)
            JXJpeg2PDF_SetChangedError(errorInfo, *changed);
        else if (created)
            setError(errorInfo, "Can't write file '%s'. Aborted.", outputFile);
        else
            setError(errorInfo, "Can't create file '%s'. Aborted.", outputFile);
        return 0;
    }
    return 1;
}

} // namespace

int JXJpeg2PDFConvert(char** inputFiles, int inputCount, char* outputFile, int pageSizeFromImages,
                      JXPageOrientation orientation, JXScaleMethod scaleMethod,
                      int pageWidthFromImage, int pageHeightFromImage, double pageWidth,
                      double pageHeight, double pageMargin, const char* title, const char* author,
                      const char* keywords, const char* subject, const char* creator, long* stop,
                      char* errorInfo, std::vector<JXJpeg2PDFSkippedImage>* skipped,
                      int skippedBefore, const std::vector<JXJpeg2PDFInputState>* readInputs) {
    std::vector<JXJpeg2PDFSkippedImage> ignored;
    std::vector<JXJpeg2PDFSkippedImage>& missing = skipped ? *skipped : ignored;
    missing.clear();
    if (!inputFiles || inputCount <= 0) {
        setError(errorInfo, "error, no input file");
        return 0;
    }
    std::vector<std::string> paths;
    for (int i = 0; i < inputCount; ++i)
        paths.push_back(inputFiles[i] ? inputFiles[i] : "");
    if (!outputFile) {
        setError(errorInfo, "error, no output file");
        return 0;
    }
    const DocumentInfo info = documentInfo(title, author, keywords, subject, creator);
    if (pageSizeFromImages)
        sizePageToImages(paths, orientation, pageMargin, &pageWidth, &pageHeight);
    if (const char* wrong = pageSizeProblem(pageWidth, pageHeight)) {
        setError(errorInfo, "The page of %g x %g inches is %s.", pageWidth, pageHeight, wrong);
        return 0;
    }
    char date[40] = {0};
    if (!creationDate(date, sizeof date)) {
        setError(errorInfo, "strftime failed");
        return 0;
    }
    // The room inside the margins, on the page of whole points the writer makes: less than a
    // point either way shows no image, and a margin a hair under half the page would leave
    // nothing once the page is cut to whole points.
    const double across = std::floor(pageWidth * 72 + 1e-6) - 2 * 72 * pageMargin;
    const double down = std::floor(pageHeight * 72 + 1e-6) - 2 * 72 * pageMargin;
    if (!(across >= 1) || !(down >= 1)) {
        setError(errorInfo,
                 "The page margin of %g inches leaves %.2f x %.2f points of the %g x %g inch "
                 "page, no room for an image.",
                 pageMargin, std::max(across, 0.0), std::max(down, 0.0), pageWidth, pageHeight);
        return 0;
    }
    JXJpeg2PDFDocument* document = JXJpeg2PDF_BeginDocument(pageWidth, pageHeight, pageMargin);
    if (!document) {
        setError(errorInfo, "Can't start the PDF document.");
        return 0;
    }
    CutShortWarnings cutShort;
    cutShort.inputs = readInputs;
    int reached = 0;
    switch (addImagePages(document, paths, orientation, scaleMethod, pageWidthFromImage,
                          pageHeightFromImage, stop, missing, cutShort, &reached)) {
    case PagesAdded::stopped:
        setError(errorInfo, "Error, We need cancel (%d / %d)....", reached, inputCount);
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    case PagesAdded::outOfMemory:
        // The caller knows the image by the name the user gave it.
        setError(errorInfo, "Out of memory while adding %s to the PDF.",
                 missing.front().path.c_str());
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    case PagesAdded::done:
        break;
    }
    // A PDF without some of the pages asked for would pass for the whole one: nothing is
    // written, and the caller names the images that are missing.
    if (!missing.empty() || skippedBefore > 0) {
        if (errorInfo)
            errorInfo[0] = '\0';
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    }
    if (document->pageCount == 0) {
        setError(errorInfo, "No image could be added to the PDF.");
        JXJpeg2PDF_GetFinalDocumentAndCleanup(document, nullptr);
        return 0;
    }
    return finishAndWrite(document, outputFile, date, info, stop, inputCount, errorInfo,
                          readInputs);
}
