/*
 * Holds one 24-bit picture as BMP headers plus a malloc'd block of blue, green, red rows, each
 * padded to four bytes. Pictures come in from a BMP file, a BMP in memory or raw pixels in several
 * colour layouts, and go out through Save. The loaders build the new block completely or refuse
 * before dropping the old one, so a failed load keeps the previous picture. The headers, the row
 * length and the block describe each other and must change together.
 */
#include "image/CBmp.h"

#include "foundation/jx_alloc.h"
#include "image/ImageLimits.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The headers are copied to and from files as raw bytes, so padding inside either struct would
// shift each field after it.
static_assert(sizeof(BmpFileHeader) == 14, "file header is 14 bytes in a file");
static_assert(sizeof(BmpInfoHeader) == 40, "information header is 40 bytes in a file");

namespace {

const uint16_t kBmpType = 0x4D42; // "BM"
const unsigned kHeadersSize = 54;

// Rounds a row up to a multiple of four bytes, as BMP requires: width 5 gives 15 + 3 = 18, cut
// down to 16, while width 4 stays at 12.
size_t rowLengthFor(size_t width) {
    return (width * 3 + 3) & ~size_t(3);
}

size_t bytesPerPixel(BMPColorSpace space) {
    switch (space) {
    case BMPColorSpaceGray:
        return 1;
    case BMPColorSpaceBGR:
    case BMPColorSpaceRGB:
        return 3;
    default:
        return 4;
    }
}

// One source pixel to blue, green, red.
void toBGR(const unsigned char* s, BMPColorSpace space, unsigned char* d) {
    switch (space) {
    case BMPColorSpaceGray:
        d[0] = d[1] = d[2] = s[0];
        break;
    case BMPColorSpaceBGR:
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        break;
    case BMPColorSpaceCMYK: {
        unsigned char rgb[3];
        CBmp::CMYKToRGBApprox(s[0], s[1], s[2], s[3], rgb);
        d[0] = rgb[2];
        d[1] = rgb[1];
        d[2] = rgb[0];
        break;
    }
    // RGB and any space not named above swap the first three bytes; with four-byte pixels the
    // fourth is dropped.
    default:
        CBmp::RGBToBGR(s, d);
        break;
    }
}

// Bytes of a rows x rowLength block for a picture within the pixel limit, else 0.
size_t pixelBytes(size_t width, size_t height) {
    // Asked first so that zero serves as the one refusal value that callers test.
    if (jx_image::imageBytes(width, height, 1) == 0)
        return 0;
    return height * rowLengthFor(width);
}

} // namespace

CBmp::CBmp() : m_rowLength(0), m_pData(nullptr) {
    std::memset(&m_fileHeader, 0, sizeof(m_fileHeader));
    std::memset(&m_infoHeader, 0, sizeof(m_infoHeader));
}

CBmp::~CBmp() {
    FreeData();
}

// Delegates to the default constructor so that the block pointer is null before the assignment
// tries to free it.
CBmp::CBmp(const CBmp& other) : CBmp() {
    *this = other;
}

CBmp& CBmp::operator=(const CBmp& other) {
    if (this == &other)
        return *this;
    if (!other.m_pData) {
        FreeData();
        m_rowLength = 0;
        return *this;
    }
    // Rebuilds headers and block from the source's size. Equal widths give equal row lengths, so
    // the pixels can then be copied as one run.
    Init(unsigned(other.m_infoHeader.biWidth), unsigned(other.m_infoHeader.biHeight));
    if (m_pData)
        std::memcpy(m_pData, other.m_pData, size_t(m_infoHeader.biSizeImage));
    return *this;
}

// Clearing the pointer makes a second call harmless. The headers and row length stay as they were,
// so a null block, not a zero size, marks an empty bitmap.
void CBmp::FreeData() {
    std::free(m_pData);
    m_pData = nullptr;
}

// Zeroes both headers before filling them, so whatever must survive has to be set afterwards. A 5
// x 2 picture gets rows of 16 bytes, an image size of 32 and a file size of 54 + 32 = 86.
void CBmp::SetHeaders(unsigned width, unsigned height) {
    size_t rowLength = rowLengthFor(width);
    uint32_t imageSize = uint32_t(rowLength * height);
    std::memset(&m_fileHeader, 0, sizeof(m_fileHeader));
    std::memset(&m_infoHeader, 0, sizeof(m_infoHeader));
    m_fileHeader.bfType = kBmpType;
    m_fileHeader.bfSize = kHeadersSize + imageSize;
    m_fileHeader.bfOffBits = kHeadersSize;
    m_infoHeader.biSize = 40;
    m_infoHeader.biWidth = int32_t(width);
    m_infoHeader.biHeight = int32_t(height);
    m_infoHeader.biPlanes = 1;
    m_infoHeader.biBitCount = 24;
    m_infoHeader.biCompression = 0;
    m_infoHeader.biSizeImage = imageSize;
    m_rowLength = int(rowLength);
}

// Starts an all-zero, hence black, picture. The old one is freed first, so on refusal or lack of
// memory the bitmap ends up empty; callers learn of it from the null block.
void CBmp::Init(unsigned width, unsigned height) {
    FreeData();
    m_rowLength = 0;
    size_t bytes = pixelBytes(width, height);
    if (bytes == 0)
        return;
    m_pData = static_cast<unsigned char*>(jx_try_calloc(bytes, 1));
    if (!m_pData)
        return;
    SetHeaders(width, height);
}

bool CBmp::LoadFileData(const unsigned char* data, unsigned long length) {
    if (!data || length < kHeadersSize)
        return false;
    BmpFileHeader fh;
    BmpInfoHeader ih;
    std::memcpy(&fh, data, sizeof(fh));
    std::memcpy(&ih, data + sizeof(fh), sizeof(ih));
    // Only plain bottom-up 24-bit rows are understood; anything else is refused rather than
    // read with a guessed layout.
    if (fh.bfType != kBmpType || ih.biBitCount != 24 || ih.biCompression != 0 || ih.biSize < 40 ||
        ih.biWidth <= 0 || ih.biHeight <= 0)
        return false;
    size_t bytes = pixelBytes(size_t(ih.biWidth), size_t(ih.biHeight));
    // The offset is compared with the length before it is subtracted, because the unsigned
    // difference would otherwise wrap to a huge value and pass the size test.
    size_t offset = fh.bfOffBits;
    if (bytes == 0 || offset < kHeadersSize || offset > length || length - offset < bytes)
        return false;
    unsigned char* pixels = static_cast<unsigned char*>(jx_try_malloc(bytes));
    if (!pixels)
        return false;
    // Copied before the old block is released, so a refusal above leaves the present picture
    // untouched.
    std::memcpy(pixels, data + offset, bytes);
    FreeData();
    m_pData = pixels;
    // Headers are rewritten so that a later Save writes a consistent file.
    SetHeaders(unsigned(ih.biWidth), unsigned(ih.biHeight));
    // Resolution is restored last because SetHeaders has just zeroed it.
    m_infoHeader.biXPelsPerMeter = ih.biXPelsPerMeter;
    m_infoHeader.biYPelsPerMeter = ih.biYPelsPerMeter;
    return true;
}

bool CBmp::Load(std::string path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Only the fixed headers are read at first; they decide whether the rest is worth memory.
    unsigned char head[kHeadersSize];
    bool ok = std::fread(head, 1, sizeof(head), f) == sizeof(head);
    if (ok) {
        BmpFileHeader fh;
        BmpInfoHeader ih;
        std::memcpy(&fh, head, sizeof(fh));
        std::memcpy(&ih, head + sizeof(fh), sizeof(ih));
        ok = fh.bfType == kBmpType && ih.biBitCount == 24 && ih.biCompression == 0 &&
             ih.biSize >= 40 && ih.biWidth > 0 && ih.biHeight > 0 && fh.bfOffBits >= kHeadersSize;
        size_t bytes = ok ? pixelBytes(size_t(ih.biWidth), size_t(ih.biHeight)) : 0;
        // A file too short for its rows is refused before their memory is taken: a header
        // of a few dozen bytes may claim a hundred megabytes.
        long fileSize = -1;
        // Any failure from here on turns bytes to 0, which leaves pixels null and makes the load
        // fail below. A 2 x 2 picture needs 2 rows of 8 bytes, so with offset 54 the file must
        // have at least 70.
        if (bytes && std::fseek(f, 0, SEEK_END) == 0) {
            fileSize = std::ftell(f);
        }
        if (fileSize < 0 || size_t(fileSize) < fh.bfOffBits ||
            size_t(fileSize) - fh.bfOffBits < bytes) {
            bytes = 0;
        }
        unsigned char* pixels = nullptr;
        if (bytes) {
            pixels = static_cast<unsigned char*>(jx_try_malloc(bytes));
        }
        // A file shorter than its rows is refused: the missing rows would be undefined.
        ok = pixels && std::fseek(f, long(fh.bfOffBits), SEEK_SET) == 0 &&
             std::fread(pixels, 1, bytes, f) == bytes;
        if (ok) {
            FreeData();
            m_pData = pixels;
            SetHeaders(unsigned(ih.biWidth), unsigned(ih.biHeight));
            m_infoHeader.biXPelsPerMeter = ih.biXPelsPerMeter;
            m_infoHeader.biYPelsPerMeter = ih.biYPelsPerMeter;
        } else {
            std::free(pixels);
        }
    }
    std::fclose(f);
    return ok;
}

// Source rows must be packed, width times the pixel size apart, and data must not point into this
// bitmap's own block, which is freed before the source is read.
bool CBmp::LoadBuffer(const unsigned char* data, unsigned width, unsigned height,
                      unsigned /*stride*/, BMPColorSpace space, bool flip) {
    size_t bytes = pixelBytes(width, height);
    if (!data || bytes == 0)
        return false;
    // Zeroed memory gives the padding at the end of each row a defined value, since the loop
    // writes only the pixels.
    unsigned char* pixels = static_cast<unsigned char*>(jx_try_calloc(bytes, 1));
    if (!pixels)
        return false;
    FreeData();
    m_pData = pixels;
    SetHeaders(width, height);
    const size_t bpp = bytesPerPixel(space);
    const size_t rowLength = size_t(m_rowLength);
    for (size_t i = 0; i < height; ++i) {
        const unsigned char* src = data + i * width * bpp;
        // Stored rows run bottom-up, so a top-down source needs flip: with height 3, source row 0
        // lands in stored row 2.
        unsigned char* dst = m_pData + (flip ? height - 1 - i : i) * rowLength;
        for (size_t j = 0; j < width; ++j)
            toBGR(src + j * bpp, space, dst + j * 3);
    }
    return true;
}

bool CBmp::Save(std::string path) {
    if (!m_pData)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    size_t bytes = size_t(m_infoHeader.biHeight) * size_t(m_rowLength);
    bool ok = std::fwrite(&m_fileHeader, sizeof(m_fileHeader), 1, f) == 1 &&
              std::fwrite(&m_infoHeader, sizeof(m_infoHeader), 1, f) == 1 &&
              std::fwrite(m_pData, 1, bytes, f) == bytes;
    // Closing stands on the left so that it runs even after a failed write; its result counts
    // because buffered data may fail to reach the disk only then.
    ok = (std::fclose(f) == 0) && ok;
    // A partly written file is removed rather than left looking like a picture.
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

// Row y counts stored rows, so 0 is the bottom one. With width 5, pixel (2, 1) lies at 16 + 6 = 22
// bytes. The block is tested first because the headers may still hold the size of a freed picture.
unsigned char* CBmp::PixelAt(unsigned x, unsigned y) {
    if (!m_pData || x >= unsigned(m_infoHeader.biWidth) || y >= unsigned(m_infoHeader.biHeight))
        return nullptr;
    return m_pData + size_t(y) * size_t(m_rowLength) + size_t(x) * 3;
}

// Unlike the bitmap's own rows, the output rows have no padding: out must hold width x height x 3
// bytes, and width 5 puts rows 15 bytes apart.
void CBmp::ConvertToBGR(const unsigned char* data, unsigned long width, unsigned long height,
                        BMPColorSpace space, bool flip, unsigned char* out) {
    if (!out || !data)
        return;
    const size_t bpp = bytesPerPixel(space);
    for (size_t i = 0; i < height; ++i) {
        const unsigned char* src = data + i * width * bpp;
        unsigned char* dst = out + (flip ? height - 1 - i : i) * width * 3;
        for (size_t j = 0; j < width; ++j)
            toBGR(src + j * bpp, space, dst + j * 3);
    }
}

void CBmp::RGBToBGR(const unsigned char* src, unsigned char* dst) {
    // All three bytes are read before any is written, so a pixel may be converted in place.
    unsigned char r = src[0], g = src[1], b = src[2];
    dst[0] = b;
    dst[1] = g;
    dst[2] = r;
}

void CBmp::RGBAToBGR(const unsigned char* src, unsigned char* dst) {
    RGBToBGR(src, dst);
}

void CBmp::RGBAToBGRA(const unsigned char* src, unsigned char* dst) {
    // Alpha is saved before the swap writes, so overlapping pixels still keep it.
    unsigned char a = src[3];
    RGBToBGR(src, dst);
    dst[3] = a;
}

void CBmp::CMYKToRGBApprox(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                           unsigned char* out) {
    float x = 255.0f - float(k);
    out[0] = (unsigned char)(255.0f - float(c) * x / 255.0f);
    out[1] = (unsigned char)(255.0f - float(m) * x / 255.0f);
    out[2] = (unsigned char)(255.0f - float(y) * x / 255.0f);
}

// Reverses the order of the bytes, 1 2 3 becoming 3 2 1. The two ranges must not overlap, as
// writing from the far end would destroy source bytes not yet read.
void CBmp::bmp_reverse_memcpy(unsigned char* dst, const unsigned char* src, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dst[n - 1 - i] = src[i];
}
