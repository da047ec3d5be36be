// Text widths measured on one canvas per thread: the canvas is never attached to pixels, it
// only loads the face and sums the advances (with kerning), so threads measure in parallel.
#include "fontmatch/internal/JXSystemFontList.h"

#include "image/JXCanvas.h"

float jx_measure_text_width(const char* file, int faceIndex, float fontSize, bool bold,
                            const char* text) {
    if (file == nullptr || text == nullptr || !(fontSize > 0)) {
        return 0;
    }
    thread_local JXCanvas canvas;
    if (!canvas.setFont(file, fontSize, bold, false, faceIndex, JXCanvas::RasterFontCache, 0.0)) {
        return 0;
    }
    return static_cast<float>(canvas.textWidth(text));
}
