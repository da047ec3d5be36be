#include "tools/JXToolsImageToPDF.h"

#include "foundation/JXWorkFiles.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "tools/JXJpeg2PDF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A folder only this process can enter (mkdtemp makes it 0700), so re-encoded copies never
// land beside the user's inputs; removed with its files when the run ends, on every path.
class PrivateTempFolder {
public:
    ~PrivateTempFolder() {
        for (const std::string& f : m_files)
            unlink(f.c_str());
        if (!m_dir.empty())
            rmdir(m_dir.c_str());
    }
    // Path for the n-th file, or "" when the folder cannot be made.
    std::string fileFor(int n) {
        if (m_dir.empty()) {
            const char* base = getenv("TMPDIR");
            // Named with the process id, so a later run removes it when this one is killed.
            std::string templ = std::string(base && *base ? base : "/tmp") + "/" +
                                JXWorkTempFolderPrefix() + "XXXXXX";
            std::vector<char> buf(templ.begin(), templ.end());
            buf.push_back('\0');
            if (!mkdtemp(buf.data()))
                return "";
            m_dir = buf.data();
        }
        std::string path = m_dir + "/" + std::to_string(n) + "-Image2JPEG.jpeg";
        m_files.push_back(path);
        return path;
    }

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};

bool convertImageToJPEG(const char* source, const char* target) {
    agg::rendering_buffer image;
    if (!agg_load_image_rgb24(source, image, 0))
        return false;
    int saved = agg_save_jpeg(target, image, kJpegQuality);
    free(image.buf());
    return saved != 0 && access(target, F_OK) == 0;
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
    std::string firstFailure;
    int skipped = 0;
    for (int i = 0; inputFiles && i < inputCount; ++i) {
        const char* path = inputFiles[i];
        if (!path || strlen(path) < 4)
            continue;
        const std::string lower = lowerAscii(path);
        if (endsWith(lower, ".jpg") || endsWith(lower, ".jpeg")) {
            accepted.push_back(path);
            continue;
        }
        char message[JXJpeg2PDFErrorInfoSize];
        struct stat st;
        if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            // The loader opens the path itself: a FIFO would block it for good.
            snprintf(message, sizeof message, "The image is not a regular file: %s", path);
        } else {
            const std::string target = temp.fileFor(i);
            if (!target.empty() && convertImageToJPEG(path, target.c_str())) {
                accepted.push_back(target);
                continue;
            }
            // Types the folder scan offers but the loader cannot decode (.gif, .ico) cost
            // their page only.
            snprintf(message, sizeof message, "Failed to convert image to jpeg: %s", path);
        }
        ++skipped;
        fprintf(stderr, "Warning: %s. Skipped.\n", message);
        if (firstFailure.empty())
            firstFailure = message;
    }
    if (accepted.empty() && !firstFailure.empty()) {
        if (errorInfo)
            snprintf(errorInfo, JXJpeg2PDFErrorInfoSize, "%s", firstFailure.c_str());
        return 0;
    }
    std::vector<char*> list;
    for (std::string& p : accepted)
        list.push_back(&p[0]);
    int skippedLater = 0;
    int written = JXJpeg2PDFConvert(
        list.empty() ? nullptr : list.data(), static_cast<int>(list.size()), outputFile,
        pageSizeFromImages, orientation, scaleMethod, pageWidthFromImage, pageHeightFromImage,
        pageWidth, pageHeight, pageMargin, title, author, keywords, subject, creator, stop,
        errorInfo, &skippedLater);
    if (written != 1)
        return written;
    skipped += skippedLater;
    if (skippedCount)
        *skippedCount = skipped;
    // A document with missing pages is not a full success: the caller says so.
    if (skipped > 0 && errorInfo)
        snprintf(errorInfo, JXJpeg2PDFErrorInfoSize,
                 "%d image(s) skipped; the PDF was written without them.", skipped);
    return written;
}
