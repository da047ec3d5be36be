// Fuzz target for the Images to PDF header readers: the bytes are read as a JPEG header and as
// a BMP, and an accepted BMP is unpacked and turned, as the converter does.
#include "tools/JXJpeg2PDF.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JXJpegHeaderInfo info;
    JXJpeg2PDF_ReadJpegHeader(data, size, &info);
    unsigned short w16 = 0, h16 = 0;
    unsigned char bpp = 0;
    double xd = 0, yd = 0;
    if (size < 0x7FFFFFFF)
        get_jpeg_size(data, static_cast<int>(size), &w16, &h16, &bpp, &xd, &yd);

    unsigned w = 0, h = 0, bits = 0;
    uint64_t offset = 0;
    if (get_bmp_size(data, size, &w, &h, &xd, &yd, &bits, &offset) && (bits == 8 || bits == 24)) {
        std::vector<unsigned char> pixels(JXJpeg2PDF_BMP_GetBitsSize(w, h, bits));
        if (JXJpeg2PDF_BMP_GetBitsData(data, size, offset, pixels.data(), w, h, bits))
            JXJpeg2PDF_BMP_TurnBits(pixels.data(), pixels.size(), w, bits);
    }
    return 0;
}
