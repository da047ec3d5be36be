// The rows of a drawn RGBA picture held packed as runs of one colour and stretches of pixels
// as they stand: a slide's 300-dpi picture of its shapes, mostly clear space and flat paint,
// takes a twentieth of its pixels' bytes, so that it can be drawn a band at a time and saved
// once every band is drawn.
#ifndef JX_IMAGE_INTERNAL_PACKEDROWS_H
#define JX_IMAGE_INTERNAL_PACKEDROWS_H

#include "image/internal/EncodedPngCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace jx_image {

class PackedRows final : public PngRowSource {
public:
    // Rows of width RGBA pixels, expected to number about height.
    PackedRows(int width, int height);

    // Appends the next row; false when memory runs out, which leaves the rows as they were.
    bool add(const unsigned char* rgba);
    int width() const { return pixels; }
    int height() const { return int(places.size()); }
    // Whether every alpha added so far is 255.
    bool opaque() const { return allOpaque; }
    // Bytes held for the rows.
    size_t bytes() const { return held; }

    const unsigned char* row(int y, unsigned char* out) const override;

private:
    struct Place {
        uint32_t block;
        uint32_t offset;
        uint32_t length;
        bool raw; // the row's bytes as they stand: packing would not have made them fewer
    };
    // A row packed into packing; its length.
    size_t pack(const unsigned char* rgba);

    // From the heap: the next picture's rows take the same blocks again, where blocks mapped
    // on their own would be faulted in anew for every picture.
    using Bytes = std::vector<unsigned char>;
    int pixels;
    std::vector<Bytes> blocks;
    std::vector<Place> places;
    Bytes packing;
    size_t held = 0;
    bool allOpaque = true;
};

} // namespace jx_image

#endif
