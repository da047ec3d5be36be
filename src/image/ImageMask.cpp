// Mask combination and rectangle copies of rendering buffers.
#include "image/ImageLoaders.h"
#include "foundation/jx_alloc.h"
#include "image/ImageSavers.h"
#include "image/ImageLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Puts a picture's colours together with a mask's brightness as alpha, and cuts rectangles out of
// RGBA32 buffers. The file-level mask function loads both pictures, has the buffer-level one fill
// a new buffer of the picture's size, then saves that by the output's extension. The rectangle
// copy stands apart and hands its new pixel array to the caller. No state is shared between calls.
unsigned char agg_rgbToGray(unsigned char r, unsigned char g, unsigned char b) {
    // The cast truncates rather than rounds: pure red (255, 0, 0) gives 76.245 and so 76.
    return (unsigned char)(unsigned(0.299 * r + 0.587 * g + 0.114 * b) & 0xFF);
}

int agg_apply_image_mask_buffer_rgba32(const agg::rendering_buffer& image,
                                       const agg::rendering_buffer& mask,
                                       agg::rendering_buffer& output) {
    for (unsigned i = 0; i < image.height(); ++i) {
        if (i >= output.height())
            break;
        const unsigned char* src = image.row_ptr(int(i));
        // Null marks a row below the mask's last one, whose pixels then keep alpha 0.
        const unsigned char* msk = i < mask.height() ? mask.row_ptr(int(i)) : nullptr;
        unsigned char* dst = output.row_ptr(int(i));
        const unsigned n = std::min(image.width(), output.width());
        for (unsigned j = 0; j < n; ++j) {
            const unsigned char* s = src + size_t(j) * 4;
            unsigned char* d = dst + size_t(j) * 4;
            unsigned char alpha = 0;
            if (msk && j < mask.width()) {
                const unsigned char* m = msk + size_t(j) * 4;
                alpha = agg_rgbToGray(m[0], m[1], m[2]);
            }
            // Colours are copied without being multiplied by the new alpha, and the picture's own
            // alpha is replaced, not combined.
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = alpha;
        }
    }
    return 1;
}

int agg_apply_image_mask(const char* imagePath, const char* maskPath, const char* outputPath,
                         int quality) {
    // Checked before loading, so an unsupported extension costs no decoding and leaves nothing to
    // free.
    const int type = agg_getFileType(outputPath);
    if (type != JXImageFileTypePNG && type != JXImageFileTypeJPEG && type != JXImageFileTypeBMP)
        return 0;
    agg::rendering_buffer image, mask;
    if (!agg_load_image_rgba32(imagePath, image, 0))
        return 0;
    if (!agg_load_image_rgba32(maskPath, mask, 0)) {
        std::free(image.buf());
        return 0;
    }
    const size_t bytes = jx_image::imageBytes(image.width(), image.height(), 4);
    unsigned char* pixels = bytes ? static_cast<unsigned char*>(jx_try_malloc(bytes)) : nullptr;
    int result = 0;
    if (pixels) {
        std::memset(pixels, 255, bytes);
        agg::rendering_buffer output(pixels, image.width(), image.height(), int(image.width() * 4));
        agg_apply_image_mask_buffer_rgba32(image, mask, output);
        switch (type) {
        case JXImageFileTypePNG:
            result = agg_save_png(outputPath, output);
            break;
        case JXImageFileTypeJPEG:
            // The saver drops the fourth byte, so a JPEG shows the picture's plain colours without
            // the mask's effect.
            result = jpeg_utils_save_buffer_to_jpeg(outputPath, pixels, image.width(),
                                                    int(image.height()), quality,
                                                    JXImagePixelFormatRGBA);
            break;
        default:
            result = agg_save_bmp(outputPath, output);
            break;
        }
    }
    // Failed allocations and failed saves come through here too; freeing null does nothing.
    std::free(pixels);
    std::free(image.buf());
    std::free(mask.buf());
    return result;
}

agg::rendering_buffer agg_copy_rendering_buffer_rect(const agg::rendering_buffer& source,
                                                     const agg::rect_i& rect, bool flip) {
    agg::rendering_buffer result;
    const int left = std::min(rect.x1, rect.x2);
    const int right = std::max(rect.x1, rect.x2);
    const int top = std::min(rect.y1, rect.y2);
    const int bottom = std::max(rect.y1, rect.y2);
    // Compared unsigned, so a negative left or top is outside too.
    if (uint32_t(left) > source.width() || uint32_t(top) > source.height())
        return result;
    // The right edge is exclusive: x from 90 to 130 on a source 100 wide gives w = 10. The test
    // above keeps left within the width, so the difference cannot be negative.
    const size_t w = size_t(std::min<int64_t>(right, source.width()) - left);
    const size_t h = size_t(std::min<int64_t>(bottom, source.height()) - top);
    const size_t bytes = jx_image::imageBytes(w, h, 4);
    unsigned char* pixels = bytes ? static_cast<unsigned char*>(jx_try_malloc(bytes)) : nullptr;
    if (!pixels)
        return result;
    std::memset(pixels, 255, bytes);
    for (size_t i = 0; i < h; ++i) {
        const unsigned char* s = source.row_ptr(int(top + int(i))) + size_t(left) * 4;
        // With flip and h = 3, source row 0 lands in row 2. Going through row_ptr keeps this right
        // for bottom-up sources.
        std::memcpy(pixels + (flip ? h - 1 - i : i) * w * 4, s, w * 4);
    }
    result.attach(pixels, unsigned(w), unsigned(h), int(w * 4));
    return result;
}
