// Text widths measured on one canvas per thread: the canvas is never attached to pixels, it
// only loads the face and sums the advances (with kerning), so threads measure in parallel.
// Faces of very large font files (the East Asian collections) are the exception: an opened face
// of one holds a megabyte or more, and a copy on every thread's canvas multiplied that by the
// threads, so one canvas measures them for all threads in turn.
#include "fontmatch/internal/JXSystemFontList.h"
#include "image/JXCanvas.h"

#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

namespace {

// Font files from this size on are measured on the shared canvas.
constexpr long long kSharedFaceFileBytes = 8LL << 20;

bool isLargeFontFile(const char* file) {
    // The answer per file is kept on the thread: a handful of files, asked for every text.
    thread_local std::unordered_map<std::string, bool> known;
    thread_local std::string lastFile;
    thread_local bool lastLarge = false;
    if (lastFile == file) {
        return lastLarge;
    }
    auto it = known.find(file);
    if (it == known.end()) {
        struct stat st {};
        const bool large = ::stat(file, &st) == 0 && (long long)st.st_size >= kSharedFaceFileBytes;
        it = known.emplace(file, large).first;
    }
    lastFile = file;
    lastLarge = it->second;
    return lastLarge;
}

float measureOn(JXCanvas& canvas, const char* file, int faceIndex, float fontSize, bool bold,
                const char* text) {
    if (!canvas.setFont(file, fontSize, bold, false, faceIndex, JXCanvas::RasterFontCache, 0.0)) {
        return 0;
    }
    return static_cast<float>(canvas.textWidth(text));
}

} // namespace

float jx_measure_text_width(const char* file, int faceIndex, float fontSize, bool bold,
                            const char* text) {
    if (file == nullptr || text == nullptr || !(fontSize > 0)) {
        return 0;
    }
    if (isLargeFontFile(file)) {
        static std::mutex sharedMutex;
        static JXCanvas shared;
        std::lock_guard<std::mutex> lock(sharedMutex);
        return measureOn(shared, file, faceIndex, fontSize, bold, text);
    }
    thread_local JXCanvas canvas;
    return measureOn(canvas, file, faceIndex, fontSize, bold, text);
}
