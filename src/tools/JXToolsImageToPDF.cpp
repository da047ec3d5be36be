#include "tools/JXToolsImageToPDF.h"

#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXWorkFiles.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "tools/JXJpeg2PDF.h"
#include "tools/JXToolsStop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const int kJpegQuality = 92;

std::string lowerAscii(const char* s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// A work folder in the temporary folder that only this process can enter (mode 0700), so
// re-encoded copies never land beside the user's inputs; removed with its files when the run
// ends, on every path, and by a later run once this one is over.
class PrivateTempFolder {
public:
    ~PrivateTempFolder() {
        if (!m_dir.empty())
            JXFileManagerDeleteItem(m_dir.c_str());
    }
    // Path for the n-th file, or "" when the folder cannot be made.
    std::string fileFor(int n) {
        if (m_dir.empty()) {
            m_dir = JXWorkTempFolderCreate(base());
            if (m_dir.empty())
                return "";
        }
        return m_dir + "/" + std::to_string(n) + "-Image2JPEG.jpeg";
    }
    // How a write error in it is named.
    std::string place() const { return JXWorkTempPlace(base()); }

private:
    static std::string base() {
        const char* dir = getenv("TMPDIR");
        return dir && *dir ? dir : "/tmp";
    }
    std::string m_dir;
};

// Loads the image, lays what is transparent onto white paper and saves it as a JPEG: the JPEG
// keeps no alpha, and the colour under a transparent pixel is whatever the file stored (often
// black). The resolution the image states goes into the JPEG, which sizes its page by it. On
// failure reason says why.
bool convertImageToJPEG(const char* source, const char* target, std::string* reason) {
    agg::rendering_buffer image;
    if (!agg_load_image_rgba32(source, image, 0)) {
        *reason = agg_image_load_failure();
        return false;
    }
    double xdpi = 0, ydpi = 0;
    agg_image_load_resolution(&xdpi, &ydpi);
    unsigned char* pixels = image.buf();
    const size_t count = static_cast<size_t>(image.width()) * image.height();
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* in = pixels + 4 * i;
        unsigned char* out = pixels + 3 * i; // packed in place, behind the reading position
        agg_rgba_to_rgb_bg(in[0], in[1], in[2], in[3], 255, 255, 255, &out[0], &out[1], &out[2]);
    }
    agg::rendering_buffer rgb(pixels, image.width(), image.height(),
                              static_cast<int>(image.width() * 3));
    const int saved = agg_save_jpeg(target, rgb, kJpegQuality, xdpi, ydpi);
    free(pixels);
    if (saved == 0 || access(target, F_OK) != 0) {
        *reason = "could not be saved as a JPEG";
        return false;
    }
    return true;
}

// Only JPEG data passes through unchanged; anything else, whatever its name, is decoded.
bool startsLikeJpeg(const char* path) {
    unsigned char head[3] = {0, 0, 0};
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // the writer names what is wrong with it
    const bool jpeg =
        read(fd, head, 3) == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    close(fd);
    return jpeg;
}

// One line naming every skipped input and why, cut at a whole entry to fit the message buffer.
std::string skippedMessage(const std::vector<JXJpeg2PDFSkippedImage>& skipped, bool anyPage,
                           int inputCount) {
    std::string line = anyPage ? "No PDF was written: " + std::to_string(skipped.size()) + " of " +
                                     std::to_string(inputCount) + " images cannot be used: "
                               : "No page could be made of the images: ";
    for (size_t i = 0; i < skipped.size(); ++i) {
        const std::string separator = i > 0 ? "; " : "";
        const std::string entry = skipped[i].path + " (" + skipped[i].reason + ")";
        const size_t left = skipped.size() - i - 1;
        const std::string room = left > 0 ? "; and " + std::to_string(left) + " more" : "";
        if (line.size() + separator.size() + entry.size() + room.size() >= JXJpeg2PDFErrorInfoSize)
            return line + separator + "and " + std::to_string(left + 1) + " more";
        line += separator + entry;
    }
    return line;
}

} // namespace

bool JXToolsImageToPDF::isSupportImageType(char* extension) {
    if (!extension || !*extension)
        return false;
    const std::string ext = lowerAscii(extension);
    for (const char* known :
         {"jpg", "jpeg", "png", "bmp", "gif", "tif", "tiff", "jp2", "jpe", "jfif"})
        if (ext == known)
            return true;
    return false;
}

int JXToolsImageToPDF::ConvertImages2PDFPro(
    char** inputFiles, int inputCount, char* outputFile, bool pageSizeFromImages, double pageWidth,
    double pageHeight, double pageMargin, JXPageOrientation orientation, JXScaleMethod scaleMethod,
    bool pageWidthFromImage, bool pageHeightFromImage, char* title, char* author, char* keywords,
    char* subject, char* creator, long* stop, char* errorInfo, int* skippedCount) {
    if (skippedCount)
        *skippedCount = 0;
    PrivateTempFolder temp;
    std::vector<std::string> accepted;
    std::vector<int> acceptedInput; // the input each accepted path stands for
    std::vector<JXJpeg2PDFSkippedImage> skipped;
    // Each image as it was before its first byte was read, compared again before the PDF takes
    // the output's place.
    std::vector<JXJpeg2PDFInputState> readInputs;
    // An image that changed while it was read is the cause of whatever failed after it.
    auto failedForAChange = [&]() {
        const JXJpeg2PDFInputState* changed = JXJpeg2PDF_FirstChangedInput(&readInputs);
        if (!changed || JXToolsStopRequested(stop))
            return false;
        JXJpeg2PDF_SetChangedError(errorInfo, *changed);
        return true;
    };
    for (int i = 0; inputFiles && i < inputCount; ++i) {
        // Decoding a folder of large pictures takes a while: a stop is looked for before each.
        if (JXToolsStopRequested(stop)) {
            if (errorInfo)
                snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "Error, We need cancel (%d / %d)....",
                         i, inputCount);
            return 0;
        }
        const char* path = inputFiles[i];
        if (!path || strlen(path) < 4)
            continue;
        const std::string lower = lowerAscii(path);
        struct stat st;
        const bool regular = stat(path, &st) == 0 && S_ISREG(st.st_mode);
        if (regular)
            readInputs.push_back({path, st});
        if ((endsWith(lower, ".jpg") || endsWith(lower, ".jpeg")) &&
            (!regular || startsLikeJpeg(path))) {
            accepted.push_back(path);
            acceptedInput.push_back(i);
            continue;
        }
        std::string reason;
        if (!regular) {
            // The loader opens the path itself: a FIFO would block it for good.
            reason = stat(path, &st) != 0 ? std::string("cannot be read: ") + strerror(errno)
                                          : "not a regular file";
        } else if (st.st_size == 0) {
            reason = "an empty file";
        } else {
            // The temporary folder and memory are the run's: a failure there fails the run with
            // its cause, and no image is blamed for it.
            const std::string target = temp.fileFor(i);
            if (target.empty()) {
                if (errorInfo)
                    snprintf(errorInfo, JXJpeg2PDFErrorInfoSize,
                             "no temporary folder for the JPEG copy of %s", path);
                return 0;
            }
            const int writeErrorBefore = JXFileFirstWriteError();
            if (convertImageToJPEG(path, target.c_str(), &reason)) {
                accepted.push_back(target);
                acceptedInput.push_back(i);
                continue;
            }
            if (writeErrorBefore == 0 && JXFileFirstWriteError() != 0) {
                JXFileNoteWriteErrorPlace(temp.place());
                return 0;
            }
            if (reason == "out of memory") {
                if (errorInfo)
                    snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "Out of memory while reading %s.",
                             path);
                return 0;
            }
        }
        skipped.push_back({i, path, reason});
    }
    if (accepted.empty() && !skipped.empty()) {
        if (failedForAChange())
            return 0;
        if (errorInfo)
            snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "%s",
                     skippedMessage(skipped, false, inputCount).c_str());
        return 0;
    }
    std::vector<char*> list;
    for (std::string& p : accepted)
        list.push_back(&p[0]);
    std::vector<JXJpeg2PDFSkippedImage> skippedLater;
    char writerError[JXJpeg2PDFErrorInfoSize] = {0};
    int written = JXJpeg2PDFConvert(
        list.empty() ? nullptr : list.data(), static_cast<int>(list.size()), outputFile,
        pageSizeFromImages, orientation, scaleMethod, pageWidthFromImage, pageHeightFromImage,
        pageWidth, pageHeight, pageMargin, title, author, keywords, subject, creator, stop,
        writerError, &skippedLater, static_cast<int>(skipped.size()), &readInputs);
    if (written == 1)
        return 1;
    if (failedForAChange())
        return 0;
    // The writer names the copies it was given: the user knows the inputs.
    for (JXJpeg2PDFSkippedImage& s : skippedLater) {
        s.index = acceptedInput[static_cast<size_t>(s.index)];
        s.path = inputFiles[s.index];
        if (s.kind == JXJpeg2PDFSkipKind::outOfMemory) {
            if (errorInfo)
                snprintf(errorInfo, JXJpeg2PDFErrorInfoSize,
                         "Out of memory while adding %s to the PDF.", s.path.c_str());
            return 0;
        }
        skipped.push_back(s);
    }
    // A failure of the writer's own, or images that cannot be used: no PDF either way.
    if (writerError[0] != '\0' || skipped.empty()) {
        if (errorInfo)
            snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "%s", writerError);
        return 0;
    }
    std::sort(skipped.begin(), skipped.end(),
              [](const JXJpeg2PDFSkippedImage& a, const JXJpeg2PDFSkippedImage& b) {
                  return a.index < b.index;
              });
    if (skippedCount)
        *skippedCount = static_cast<int>(skipped.size());
    const bool anyPage = skippedLater.size() < accepted.size();
    if (errorInfo)
        snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "%s",
                 skippedMessage(skipped, anyPage, inputCount).c_str());
    return 0;
}
