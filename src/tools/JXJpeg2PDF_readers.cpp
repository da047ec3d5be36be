// Header readers of JPEG and BMP data and the BMP row functions. Every offset is checked
// against the data's size: the data comes from user files.
#include "tools/JXJpeg2PDF.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Works out what a page needs to know of a JPEG or BMP: pixel size, resolution, colour depth and,
// for JPEG, orientation. The JPEG side walks the marker segments up to the frame header and hands
// an Exif block to a sub-reader that follows the block's own byte order. For a BMP, get_bmp_size
// comes first, because the copy step takes the width, height, depth and pixel offset it reports;
// the copied rows are then turned over in place. One row formula serves sizing, copying and
// turning, so their buffers agree, and no state is kept between calls.
unsigned be16(const unsigned char* p) {
    return (static_cast<unsigned>(p[0]) << 8) | p[1];
}
// Each byte is widened before its shift: a top byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

double jfifDensity(unsigned unit, unsigned density) {
    if (density == 0)
        return 72.0; // an unset density must not give an infinite page
    // Unit 2 counts dots per centimetre, so 118 becomes 299.72 dpi.
    return unit == 2 ? density * 2.54 : density;
}

// The facts of an Exif block (the payload of an APP1 segment) that size and turn a photo: the
// orientation and the resolution of its first image directory. Every offset is checked
// against n; a block that is not Exif or is cut short leaves the facts as they were.
struct ExifFacts {
    unsigned orientation = 1;
    double xdpi = 0; // 0: not stated
    double ydpi = 0;
};

void readExif(const unsigned char* p, size_t n, ExifFacts* facts) {
    // 14 bytes are the 6 of the signature and the 8 of the TIFF header, so the reads up to t[7]
    // need no further check.
    if (n < 14 || memcmp(p, "Exif\0\0", 6) != 0)
        return;
    const unsigned char* t = p + 6; // the TIFF header, from which offsets count
    const size_t tn = n - 6;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M'))
        return;
    // Neither reader checks bounds; the code must show that the bytes lie within tn before calling
    // them.
    auto u16 = [&](size_t at) -> unsigned {
        return little ? t[at] | (t[at + 1] << 8) : (t[at] << 8) | t[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? le32(t + at) : (static_cast<uint32_t>(u16(at)) << 16) | u16(at + 2);
    };
    if (u16(2) != 42)
        return;
    // Held in 64 bits so that adding 2 to an offset near 4 GiB cannot wrap to a small number that
    // passes the check.
    const uint64_t ifd = u32(4);
    if (ifd + 2 > tn)
        return;
    // The stated count is cut to the 12-byte entries that fit: with tn 100 and ifd 8, at most (100
    // - 8 - 2) / 12 = 7 are read.
    const uint64_t count = std::min<uint64_t>(u16(ifd), (tn - ifd - 2) / 12);
    double xres = 0, yres = 0;
    unsigned unit = 2; // inches, the Exif default
    for (uint64_t i = 0; i < count; ++i) {
        const size_t e = static_cast<size_t>(ifd + 2 + 12 * i);
        const unsigned tag = u16(e);
        const unsigned type = u16(e + 2);
        // A SHORT sits in the first two bytes of the entry's value field, at e + 8, in either byte
        // order.
        if ((tag == 0x0112 || tag == 0x0128) && type == 3) { // SHORT
            const unsigned v = u16(e + 8);
            if (tag == 0x0112 && v >= 1 && v <= 8)
                facts->orientation = v;
            if (tag == 0x0128)
                unit = v;
        } else if ((tag == 0x011A || tag == 0x011B) && type == 5) { // RATIONAL, stored apart
            // The value field holds an offset to a numerator and a denominator of four bytes each;
            // a zero denominator is passed over.
            const uint64_t at = u32(e + 8);
            if (at + 8 <= tn && u32(static_cast<size_t>(at) + 4) != 0) {
                const double r = static_cast<double>(u32(static_cast<size_t>(at))) /
                                 u32(static_cast<size_t>(at) + 4);
                (tag == 0x011A ? xres : yres) = r;
            }
        }
    }
    // Converted after the loop because the unit entry may follow the resolutions. Both axes are
    // needed, and unit 3 is per centimetre.
    if (xres > 0 && yres > 0 && (unit == 2 || unit == 3)) {
        facts->xdpi = unit == 3 ? xres * 2.54 : xres;
        facts->ydpi = unit == 3 ? yres * 2.54 : yres;
    }
}

// Bytes of pixel data in a row, without the file's padding. Depths 1 and 4 round up to 16-bit
// units: 5 pixels at 4 bits give (20 + 15) / 16 * 2 = 4 bytes.
uint64_t bmpRowBytes(uint64_t width, unsigned bitCount) {
    if (bitCount == 24)
        return 3 * width;
    if (bitCount == 1 || bitCount == 4)
        return (width * bitCount + 15) / 16 * 2;
    return width;
}

// File rows end on a four-byte boundary: 15 bytes need 1 more, and the outer remainder turns 4
// into 0 for a row of 12.
uint64_t bmpRowPadding(uint64_t width, unsigned bitCount) {
    return (4 - bmpRowBytes(width, bitCount) % 4) % 4;
}

} // namespace

// Returns 1 only when a frame header was read. A nonnull info is filled either way, so density and
// orientation can be set even when the result is 0.
int JXJpeg2PDF_ReadJpegHeader(const unsigned char* data, size_t size, JXJpegHeaderInfo* info) {
    JXJpegHeaderInfo out;
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        if (info)
            *info = out;
        return 0;
    }
    // The density is read from a JFIF segment only, never from whatever bytes another first
    // segment holds at the JFIF offsets; then from the Exif resolution; else one pixel a point.
    bool jfifDpi = false;
    ExifFacts exif;
    bool exifSeen = false;
    int found = 0;
    if (size > 5) {
        // From the first segment, so that an APP14 written first is seen too.
        size_t pos = 2;
        while (pos + 1 < size && data[pos] == 0xFF) {
            const unsigned char marker = data[pos + 1];
            // These are the baseline, extended and progressive frame headers. The walk ends here,
            // so a segment after the frame header has no effect.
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
            if (pos + 4 <= size) {
                const size_t length = be16(data + pos + 2);
                const unsigned char* payload = data + pos + 4;
                // The length field counts its own two bytes. The payload is also cut to the data
                // at hand, so n bounds the reads below.
                const size_t n = std::min(length < 2 ? 0 : length - 2, size - (pos + 4));
                if (marker == 0xE0 && !jfifDpi && n >= 12 && memcmp(payload, "JFIF", 5) == 0 &&
                    (payload[7] == 1 || payload[7] == 2)) {
                    out.xdpi = jfifDensity(payload[7], be16(payload + 8));
                    out.ydpi = jfifDensity(payload[7], be16(payload + 10));
                    jfifDpi = true;
                }
                // APP1 also carries XMP, so the signature decides. Only the first Exif block
                // counts, even if it yields nothing.
                if (marker == 0xE1 && !exifSeen && n >= 6 && memcmp(payload, "Exif\0\0", 6) == 0) {
                    readExif(payload, n, &exif);
                    exifSeen = true;
                }
            }
            pos += 2;
            if (pos + 1 >= size)
                break;
            // The length is added from its own position: a segment at 2 with length 16 moves pos
            // to 4, then to 20.
            pos += be16(data + pos);
        }
    }
    out.orientation = exif.orientation;
    if (!jfifDpi && exif.xdpi > 0) {
        out.xdpi = exif.xdpi;
        out.ydpi = exif.ydpi;
    }
    if (info)
        *info = out;
    return found;
}

// Walks segments and scans to the end marker and returns true only on reaching it; bytes after it
// are not looked at.
bool JXJpeg2PDF_JpegIsComplete(const unsigned char* data, size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    size_t pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != 0xFF)
            return false; // a segment or the scan data ended somewhere else
        const unsigned char marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos; // fill byte
            continue;
        }
        if (marker == 0xD9)
            return true;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            pos += 2; // markers without a length
            continue;
        }
        if (pos + 3 >= size)
            return false;
        const size_t length = be16(data + pos + 2);
        if (length < 2)
            return false;
        // May land past the end of cut data; both loops then stop and the result is false.
        pos += 2 + length;
        if (marker != 0xDA)
            continue;
        // Scan data runs to the next marker that is neither a stuffed zero nor a restart.
        while (pos < size) {
            const void* ff = memchr(data + pos, 0xFF, size - pos);
            if (!ff)
                return false;
            pos = static_cast<size_t>(static_cast<const unsigned char*>(ff) - data);
            const unsigned char next = pos + 1 < size ? data[pos + 1] : 0;
            // A real marker ends the scan and goes back to the outer loop, which lets a
            // progressive file's further tables and scans through.
            if (pos + 1 < size && next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break;
            pos += 2;
        }
    }
    return false;
}

// The densities are written even on failure; width, height and bitsPerPixel keep the caller's
// values unless a frame was found. Three components give 24 bits.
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
    // In 64 bits this cannot overflow with sides up to 65535. A 10 by 10 image at 24 bits needs 54
    // + (30 + 2) * 10 = 374 bytes.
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
    // Drops the padding but keeps the file's row order. The buffer must hold rowBytes * height
    // bytes.
    const uint64_t rowBytes = bmpRowBytes(width, bitCount);
    const uint64_t stride = rowBytes + bmpRowPadding(width, bitCount);
    // The offset is compared first so that size - offset cannot wrap below zero.
    if (offset > size || stride * height > size - offset)
        return 0;
    for (uint64_t y = 0; y < height; ++y)
        memcpy(buffer + y * rowBytes, data + offset + y * stride, rowBytes);
    return 1;
}

// Reverses the row order and, at 24 bits, swaps blue and red. Returns false only when the row
// buffer cannot be had, with the data untouched; null data, zero width or another depth changes
// nothing and returns true.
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
    // bottom is one past the row to swap. With 3 rows, 0 and 2 change places, then 1 + 1 < 2 fails
    // and the middle row stays.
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

// Size of the buffer that the copy fills; 0 marks a depth that is not handled.
uint64_t JXJpeg2PDF_BMP_GetBitsSize(unsigned width, unsigned height, unsigned bitCount) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return 0;
    return bmpRowBytes(width, bitCount) * height;
}
