// Header readers of JPEG and BMP data and the BMP row functions. Every offset is checked
// against the data's size: the data comes from user files.
#include "tools/JXJpeg2PDF.h"

#include <cstring>
#include <new>

namespace {

unsigned be16(const unsigned char* p) {
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

double jfifDensity(unsigned unit, unsigned density) {
    if (density == 0)
        return 72.0; // an unset density must not give an infinite page
    return unit == 2 ? density * 2.54 : density;
}

uint64_t bmpRowBytes(uint64_t width, unsigned bitCount) {
    if (bitCount == 24)
        return 3 * width;
    if (bitCount == 1 || bitCount == 4)
        return (width * bitCount + 15) / 16 * 2;
    return width;
}

uint64_t bmpRowPadding(uint64_t width, unsigned bitCount) {
    return (4 - bmpRowBytes(width, bitCount) % 4) % 4;
}

} // namespace

int JXJpeg2PDF_ReadJpegHeader(const unsigned char* data, size_t size, JXJpegHeaderInfo* info) {
    JXJpegHeaderInfo out;
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        if (info)
            *info = out;
        return 0;
    }
    if (size >= 18 && (data[13] == 1 || data[13] == 2)) {
        out.xdpi = jfifDensity(data[13], be16(data + 14));
        out.ydpi = jfifDensity(data[13], be16(data + 16));
    }
    int found = 0;
    if (size > 5) {
        // From the first segment, so that an APP14 written first is seen too.
        size_t pos = 2;
        while (pos + 1 < size && data[pos] == 0xFF) {
            const unsigned char marker = data[pos + 1];
            if (marker >= 0xC0 && marker <= 0xC2) {
                if (pos + 9 < size) {
                    out.height = be16(data + pos + 5);
                    out.width = be16(data + pos + 7);
                    out.components = data[pos + 9];
                    found = 1;
                }
                break;
            }
            if (marker == 0xEE && pos + 9 <= size && memcmp(data + pos + 4, "Adobe", 5) == 0)
                out.adobe = true;
            pos += 2;
            if (pos + 1 >= size)
                break;
            pos += be16(data + pos);
        }
    }
    if (info)
        *info = out;
    return found;
}

int get_jpeg_size(const unsigned char* data, int size, unsigned short* width,
                  unsigned short* height, unsigned char* bitsPerPixel, double* xdpi, double* ydpi) {
    JXJpegHeaderInfo info;
    int found = JXJpeg2PDF_ReadJpegHeader(data, size > 0 ? static_cast<size_t>(size) : 0, &info);
    if (xdpi)
        *xdpi = info.xdpi;
    if (ydpi)
        *ydpi = info.ydpi;
    if (found) {
        if (width)
            *width = static_cast<unsigned short>(info.width);
        if (height)
            *height = static_cast<unsigned short>(info.height);
        if (bitsPerPixel)
            *bitsPerPixel = static_cast<unsigned char>((info.components * 8) & 0xFF);
    }
    return found;
}

int get_bmp_size(const unsigned char* data, size_t size, unsigned* width, unsigned* height,
                 double* xdpi, double* ydpi, unsigned* bitCount, uint64_t* pixelOffset) {
    if (!data || size < 54 || data[0] != 'B' || data[1] != 'M')
        return 0;
    const uint64_t offset = le32(data + 10);
    if (le32(data + 14) != 40)
        return 0;
    const int32_t w = static_cast<int32_t>(le32(data + 18));
    const int32_t h = static_cast<int32_t>(le32(data + 22));
    // Sizes above 65535 were once cut to 16 bits, which drew garbage; refuse them instead.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535)
        return 0;
    const unsigned bits = data[28];
    const uint64_t rowBytes = bmpRowBytes(static_cast<uint64_t>(w), bits);
    const uint64_t need = offset + (rowBytes + bmpRowPadding(static_cast<uint64_t>(w), bits)) *
                                       static_cast<uint64_t>(h);
    if (offset < 54 || need > size) // a short file is refused
        return 0;
    const int32_t xres = static_cast<int32_t>(le32(data + 38));
    const int32_t yres = static_cast<int32_t>(le32(data + 42));
    if (width)
        *width = static_cast<unsigned>(w);
    if (height)
        *height = static_cast<unsigned>(h);
    if (xdpi)
        *xdpi = xres <= 0 ? 72.0 : xres * 0.0254;
    if (ydpi)
        *ydpi = yres <= 0 ? 72.0 : yres * 0.0254;
    if (bitCount)
        *bitCount = bits;
    if (pixelOffset)
        *pixelOffset = offset;
    return 1;
}

int JXJpeg2PDF_BMP_GetBitsData(const unsigned char* data, size_t size, uint64_t offset,
                               unsigned char* buffer, unsigned width, unsigned height,
                               unsigned bitCount) {
    if (!data || !buffer)
        return 0;
    const uint64_t rowBytes = bmpRowBytes(width, bitCount);
    const uint64_t stride = rowBytes + bmpRowPadding(width, bitCount);
    if (offset > size || stride * height > size - offset)
        return 0;
    for (uint64_t y = 0; y < height; ++y)
        memcpy(buffer + y * rowBytes, data + offset + y * stride, rowBytes);
    return 1;
}

bool JXJpeg2PDF_BMP_TurnBits(unsigned char* data, uint64_t size, unsigned width,
                             unsigned bitCount) {
    uint64_t rowBytes = 0;
    if (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24)
        rowBytes = bmpRowBytes(width, bitCount);
    if (!data || rowBytes == 0)
        return true;
    unsigned char* row = new (std::nothrow) unsigned char[rowBytes];
    if (!row)
        return false;
    const uint64_t rows = size / rowBytes;
    for (uint64_t top = 0, bottom = rows; top + 1 < bottom; ++top, --bottom) {
        memcpy(row, data + top * rowBytes, rowBytes);
        memcpy(data + top * rowBytes, data + (bottom - 1) * rowBytes, rowBytes);
        memcpy(data + (bottom - 1) * rowBytes, row, rowBytes);
    }
    delete[] row;
    if (bitCount == 24) {
        for (uint64_t i = 0; i + 2 < rows * rowBytes; i += 3) {
            unsigned char b = data[i];
            data[i] = data[i + 2];
            data[i + 2] = b;
        }
    }
    return true;
}

uint64_t JXJpeg2PDF_BMP_GetBitsSize(unsigned width, unsigned height, unsigned bitCount) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return 0;
    return bmpRowBytes(width, bitCount) * height;
}
