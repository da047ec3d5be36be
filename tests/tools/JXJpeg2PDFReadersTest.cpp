// JPEG and BMP header readers over hand-made byte sequences, short and hostile ones included.
#include "tools/JXJpeg2PDF.h"

#include "image/ImageSavers.h"
#include "testsupport/Files.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// SOI, a JFIF APP0 of the given unit and densities, then the extra segments and a SOF.
Bytes jfif(unsigned char unit, unsigned xd, unsigned yd, const Bytes& middle,
           unsigned char sof = 0xC0, unsigned char comps = 3) {
    Bytes b = {0xFF,
               0xD8,
               0xFF,
               0xE0,
               0x00,
               0x10,
               'J',
               'F',
               'I',
               'F',
               0,
               1,
               1,
               unit,
               static_cast<unsigned char>(xd >> 8),
               static_cast<unsigned char>(xd),
               static_cast<unsigned char>(yd >> 8),
               static_cast<unsigned char>(yd),
               0,
               0};
    b.insert(b.end(), middle.begin(), middle.end());
    Bytes frame = {0xFF, sof, 0x00, 0x11, 8, 0x01, 0x2C /*300*/, 0x02, 0x58 /*600*/, comps};
    b.insert(b.end(), frame.begin(), frame.end());
    b.resize(b.size() + 3 * comps, 0x11);
    return b;
}

const Bytes kAdobe = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
// SOI, the segments, then a frame (of three components, 600 x 300, by default) and its
// component table.
Bytes withSegments(const Bytes& segments,
                   const Bytes& frame = {0xFF, 0xC0, 0x00, 0x11, 8, 0x01, 0x2C, 0x02, 0x58, 3}) {
    Bytes b = {0xFF, 0xD8};
    b.insert(b.end(), segments.begin(), segments.end());
    b.insert(b.end(), frame.begin(), frame.end());
    b.resize(b.size() + 3 * frame.back(), 0x11);
    return b;
}

// SOI, APP14 first (no JFIF), then a four-component frame.
Bytes adobeFirst() {
    return withSegments(kAdobe, {0xFF, 0xC0, 0x00, 0x14, 8, 0x00, 0x10, 0x00, 0x20, 4});
}

const Bytes kComment = {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'};

// An APP1 Exif segment whose first directory holds the orientation and, when resolution is not
// 0, X and Y resolution (resolution / 1) in the unit (2 inch, 3 cm). ifdOffset moves the
// directory (8 is where it is written).
Bytes exif(unsigned orientation, uint32_t resolution, unsigned unit, bool bigEndian,
           uint32_t ifdOffset = 8) {
    Bytes t = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            t.push_back(static_cast<unsigned char>(v >> shift));
        }
    };
    put(ifdOffset, 4);
    const unsigned entries = resolution ? 4 : 1;
    put(entries, 2);
    const uint32_t rationals = 8 + 2 + 12 * entries + 4;
    auto entry = [&](unsigned tag, unsigned type, uint32_t value) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        if (type == 3) {
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    };
    entry(0x0112, 3, orientation);
    if (resolution) {
        entry(0x011A, 5, rationals);
        entry(0x011B, 5, rationals + 8);
        entry(0x0128, 3, unit);
    }
    put(0, 4); // no next directory
    if (resolution) {
        for (int i = 0; i < 2; ++i) {
            put(resolution, 4);
            put(1, 4);
        }
    }
    Bytes b = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), t.begin(), t.end());
    b[2] = static_cast<unsigned char>((b.size() - 2) >> 8);
    b[3] = static_cast<unsigned char>(b.size() - 2);
    return b;
}

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The density comes from a JFIF segment, else from the Exif resolution, else one pixel a point;
// the orientation from the Exif block.
TEST(JXJpegHeader, FrameAndDensityTable) {
    // The JFIF segment alone, taken from a whole file.
    const Bytes withJfif150 = jfif(1, 150, 150, {});
    const Bytes jfif150(withJfif150.begin() + 2, withJfif150.begin() + 20);
    struct Case {
        const char* what;
        Bytes data;
        int found;
        unsigned width, height, comps;
        double xdpi, ydpi;
        bool adobe;
        unsigned orientation = 1;
    } cases[] = {
        {"inch", jfif(1, 300, 150, {}), 1, 600, 300, 3, 300, 150, false},
        {"centimetre", jfif(2, 100, 100, kComment), 1, 600, 300, 3, 254, 254, false},
        {"no unit", jfif(0, 1, 1, {}), 1, 600, 300, 3, 72, 72, false},
        {"density 0", jfif(1, 0, 96, {}), 1, 600, 300, 3, 72, 96, false},
        {"progressive", jfif(1, 72, 72, {}, 0xC2, 1), 1, 600, 300, 1, 72, 72, false},
        {"Adobe CMYK", jfif(1, 72, 72, kAdobe, 0xC0, 4), 1, 600, 300, 4, 72, 72, true},
        {"Adobe first", adobeFirst(), 1, 32, 16, 4, 72, 72, true},
        {"no frame", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9}, 0, 0, 0, 0, 72, 72,
         false},
        {"too short", Bytes{0xFF, 0xD8, 0xFF}, 0, 0, 0, 0, 72, 72, false},
        {"not JPEG", Bytes{'B', 'M', 0, 0, 0, 0}, 0, 0, 0, 0, 72, 72, false},
        {"phone photo", withSegments(exif(6, 300, 2, false)), 1, 600, 300, 3, 300, 300, false, 6},
        {"Exif in Motorola order, centimetres", withSegments(exif(8, 100, 3, true)), 1, 600, 300, 3,
         254, 254, false, 8},
        {"JFIF density before Exif resolution", withSegments(join(jfif150, exif(3, 300, 2, false))),
         1, 600, 300, 3, 150, 150, false, 3},
        {"orientation only", withSegments(exif(2, 0, 2, false)), 1, 600, 300, 3, 72, 72, false, 2},
        // A comment whose bytes stand where a JFIF segment keeps its density (unit 1, 16 dpi).
        {"density bytes outside JFIF",
         withSegments(
             Bytes{0xFF, 0xFE, 0x00, 0x0E, 'n', 'o', 't', 'J', 'F', 'I', 'F', 1, 0, 16, 0, 16}),
         1, 600, 300, 3, 72, 72, false},
        {"orientation out of range", withSegments(exif(9, 0, 2, false)), 1, 600, 300, 3, 72, 72,
         false},
        {"directory past the block", withSegments(exif(6, 300, 2, false, 4000)), 1, 600, 300, 3, 72,
         72, false},
    };
    for (const Case& c : cases) {
        JXJpegHeaderInfo info;
        EXPECT_EQ(c.found, JXJpeg2PDF_ReadJpegHeader(c.data.data(), c.data.size(), &info))
            << c.what;
        EXPECT_EQ(c.width, info.width) << c.what;
        EXPECT_EQ(c.height, info.height) << c.what;
        EXPECT_EQ(c.comps, info.components) << c.what;
        EXPECT_DOUBLE_EQ(c.xdpi, info.xdpi) << c.what;
        EXPECT_DOUBLE_EQ(c.ydpi, info.ydpi) << c.what;
        EXPECT_EQ(c.adobe, info.adobe) << c.what;
        EXPECT_EQ(c.orientation, info.orientation) << c.what;
    }
    unsigned short w = 0, h = 0;
    unsigned char bpp = 0;
    double xd = 0, yd = 0;
    Bytes cmyk = jfif(1, 72, 72, {}, 0xC1, 4);
    ASSERT_EQ(1, get_jpeg_size(cmyk.data(), static_cast<int>(cmyk.size()), &w, &h, &bpp, &xd, &yd));
    EXPECT_EQ(600, w);
    EXPECT_EQ(300, h);
    EXPECT_EQ(32, bpp);
}

// Every cut of a valid header: the reader never reads past the end (ASan watches) and finds the
// frame only when all of it is there.
TEST(JXJpegHeader, TruncatedDataIsNeverOverread) {
    const Bytes full = jfif(1, 300, 300, kAdobe, 0xC0, 4);
    const size_t frameEnd = full.size() - 3 * 4; // through the frame's component count
    for (size_t n = 0; n <= full.size(); ++n) {
        std::vector<unsigned char> copy(full.begin(), full.begin() + static_cast<long>(n));
        JXJpegHeaderInfo info;
        int found = JXJpeg2PDF_ReadJpegHeader(copy.empty() ? nullptr : copy.data(), n, &info);
        EXPECT_EQ(n >= frameEnd ? 1 : 0, found) << n;
    }
    // Every cut of an Exif block, and a block whose own length claims more than the file has.
    const Bytes photo = withSegments(exif(6, 300, 2, true));
    for (size_t n = 0; n <= photo.size(); ++n) {
        std::vector<unsigned char> copy(photo.begin(), photo.begin() + static_cast<long>(n));
        JXJpegHeaderInfo info;
        JXJpeg2PDF_ReadJpegHeader(copy.empty() ? nullptr : copy.data(), n, &info);
    }
    Bytes longer = withSegments(exif(6, 300, 2, false));
    longer[5] = 0xF0; // the segment's length, low byte
    JXJpeg2PDF_ReadJpegHeader(longer.data(), 60, nullptr);
    // A segment length pointing far past the end.
    Bytes wild = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0};
    EXPECT_EQ(0, JXJpeg2PDF_ReadJpegHeader(wild.data(), wild.size(), nullptr));
    // Zero-length segments still advance.
    Bytes zeros = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xE1, 0x00, 0x00, 0xFF};
    EXPECT_EQ(0, JXJpeg2PDF_ReadJpegHeader(zeros.data(), zeros.size(), nullptr));
}

// A JPEG is whole when its segments lead to the end-of-image marker: every cut of a real one
// is not, whatever else it holds (an embedded thumbnail's own end marker, restart markers and
// stuffed zeros in the scan data, bytes after the end).
TEST(JXJpegHeader, CompleteOnlyThroughTheEndOfImageMarker) {
    const std::string path = testing::TempDir() + "jx_complete_test.jpg";
    std::vector<unsigned char> pixels(32 * 24 * 3);
    unsigned seed = 7;
    for (unsigned char& p : pixels)
        p = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 24);
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(path.c_str(), pixels.data(), 32, 24, 90,
                                                JXImagePixelFormatRGB));
    const std::string saved = jx_test::readFile(path);
    unlink(path.c_str());
    const Bytes photo(saved.begin(), saved.end());
    ASSERT_GT(photo.size(), 200u);
    EXPECT_TRUE(JXJpeg2PDF_JpegIsComplete(photo.data(), photo.size()));
    for (size_t n = 0; n < photo.size(); ++n)
        ASSERT_FALSE(JXJpeg2PDF_JpegIsComplete(photo.data(), n)) << n;
    EXPECT_TRUE(JXJpeg2PDF_JpegIsComplete(join(photo, {0, 0, 'x'}).data(), photo.size() + 3));

    // A thumbnail in an APP1 segment ends in FF D9 too; the walk steps over the segment.
    const Bytes thumbnail = {0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0x00, 0x00, 0xFF, 0xD9};
    const Bytes withThumbnail = join(join({0xFF, 0xD8}, thumbnail), Bytes(photo.begin() + 2,
                                                                            photo.end()));
    EXPECT_TRUE(JXJpeg2PDF_JpegIsComplete(withThumbnail.data(), withThumbnail.size()));
    EXPECT_FALSE(JXJpeg2PDF_JpegIsComplete(withThumbnail.data(), 2 + thumbnail.size() + 40));

    // Scan data with a stuffed zero, a restart marker and fill bytes before the end.
    const Bytes scan = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00, 0x12, 0xFF, 0x00,
                        0x34, 0xFF, 0xD0, 0x56, 0xFF, 0xFF, 0xD9};
    EXPECT_TRUE(JXJpeg2PDF_JpegIsComplete(scan.data(), scan.size()));
    EXPECT_FALSE(JXJpeg2PDF_JpegIsComplete(scan.data(), scan.size() - 1));
    // A length that leads off the markers, and one too small to be a length.
    const Bytes astray = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0xFF, 0xD9};
    EXPECT_FALSE(JXJpeg2PDF_JpegIsComplete(astray.data(), astray.size()));
    const Bytes tiny = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9};
    EXPECT_FALSE(JXJpeg2PDF_JpegIsComplete(tiny.data(), tiny.size()));
    EXPECT_FALSE(JXJpeg2PDF_JpegIsComplete(nullptr, 10));
}

void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

Bytes bmp(int32_t w, int32_t h, unsigned bits, int32_t res, size_t pixelBytes) {
    Bytes b(54 + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(w));
    put32(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = static_cast<unsigned char>(bits);
    put32(b, 38, static_cast<uint32_t>(res));
    put32(b, 42, static_cast<uint32_t>(res));
    return b;
}

Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

TEST(JXBmpHeader, AcceptsOnlyWholeFilesOfSaneSize) {
    struct Case {
        const char* what;
        Bytes data;
        int ok;
        double dpi;
    } cases[] = {
        {"24-bit 3x2 with padding", bmp(3, 2, 24, 2835, 24), 1, 72.009},
        {"8-bit, resolution 0", bmp(5, 1, 8, 0, 8), 1, 72},
        {"16-bit header passes", bmp(2, 2, 16, -5, 8), 1, 72},
        {"top-down", bmp(3, -2, 24, 0, 24), 0, 0},
        {"zero width", bmp(0, 2, 24, 0, 24), 0, 0},
        {"one byte short", bmp(3, 2, 24, 0, 23), 0, 0},
        {"huge sizes", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 16), 0, 0},
        {"over 16 bits", bmp(70000, 1, 8, 0, 70000), 0, 0},
        {"header only", cut(bmp(1, 1, 24, 0, 4), 30), 0, 0},
    };
    for (const Case& c : cases) {
        unsigned w = 0, h = 0, bits = 0;
        double xd = 0, yd = 0;
        uint64_t off = 0;
        EXPECT_EQ(c.ok, get_bmp_size(c.data.data(), c.data.size(), &w, &h, &xd, &yd, &bits, &off))
            << c.what;
        if (c.ok) {
            EXPECT_NEAR(c.dpi, xd, 0.001) << c.what;
            EXPECT_EQ(54u, off);
        }
    }
    Bytes wrongHeader = bmp(1, 1, 24, 0, 4);
    put32(wrongHeader, 14, 108);
    EXPECT_EQ(0, get_bmp_size(wrongHeader.data(), wrongHeader.size(), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr));
}

TEST(JXBmpHeader, RowsComeOutTopFirstInRgbOrder) {
    // 3 x 2, 24 bits: each stored row is 9 bytes plus 3 of padding; the bottom row first.
    Bytes file = bmp(3, 2, 24, 0, 24);
    const unsigned char bottom[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const unsigned char top[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    memcpy(&file[54], bottom, 9);
    memcpy(&file[54 + 12], top, 9);
    Bytes pixels(JXJpeg2PDF_BMP_GetBitsSize(3, 2, 24));
    ASSERT_EQ(18u, pixels.size());
    ASSERT_EQ(1, JXJpeg2PDF_BMP_GetBitsData(file.data(), file.size(), 54, pixels.data(), 3, 2, 24));
    ASSERT_TRUE(JXJpeg2PDF_BMP_TurnBits(pixels.data(), pixels.size(), 3, 24));
    EXPECT_EQ((Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}), pixels);
    // Rows that run past the end are refused rather than read.
    EXPECT_EQ(
        0, JXJpeg2PDF_BMP_GetBitsData(file.data(), file.size() - 1, 54, pixels.data(), 3, 2, 24));
    EXPECT_EQ(0,
              JXJpeg2PDF_BMP_GetBitsData(file.data(), file.size(), 1000, pixels.data(), 3, 2, 24));

    // 8 bits, width 5: 3 bytes of padding per row.
    Bytes grey = bmp(5, 2, 8, 0, 16);
    for (int i = 0; i < 5; ++i) {
        grey[54 + static_cast<size_t>(i)] = static_cast<unsigned char>(i);
        grey[62 + static_cast<size_t>(i)] = static_cast<unsigned char>(100 + i);
    }
    Bytes g(10);
    ASSERT_EQ(1, JXJpeg2PDF_BMP_GetBitsData(grey.data(), grey.size(), 54, g.data(), 5, 2, 8));
    ASSERT_TRUE(JXJpeg2PDF_BMP_TurnBits(g.data(), g.size(), 5, 8));
    EXPECT_EQ((Bytes{100, 101, 102, 103, 104, 0, 1, 2, 3, 4}), g);
}

} // namespace
