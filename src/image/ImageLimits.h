// Limits shared by the image loaders and savers.
#ifndef JX_IMAGE_IMAGELIMITS_H
#define JX_IMAGE_IMAGELIMITS_H

#include <cstddef>

namespace jx_image {

// Largest picture, in pixels, that a loader or saver allocates for (256 MB at 4 bytes a pixel).
// Sizes come from files, so every buffer size is checked against it in size_t first.
const size_t kMaxImagePixels = size_t(1) << 26;

// Bytes of a width x height x channels buffer, or 0 when either side is 0 or the picture is
// larger than kMaxImagePixels.
inline size_t imageBytes(size_t width, size_t height, size_t channels) {
    if (width == 0 || height == 0 || width > kMaxImagePixels || height > kMaxImagePixels ||
        width * height > kMaxImagePixels)
        return 0;
    return width * height * channels;
}

// The widest or tallest picture that can be written: the PNG writer refuses more.
const size_t kMaxPictureSide = 1000000;

// Whether a picture of width x height pixels can be written; a page leaves out one that cannot.
// The pixel count is not judged here: a large JPEG is copied as it is stored, never decoded.
inline bool pictureFits(size_t width, size_t height) {
    return width <= kMaxPictureSide && height <= kMaxPictureSide;
}

} // namespace jx_image

#endif
