#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/internal/PngBands.h"
#include "support/ImageTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

using jx_test::readFile;
using jx_test::TempDir;

namespace {

// Restores the picture thread limit a test changed.
struct ThreadLimit {
    explicit ThreadLimit(unsigned n) { JXPictureSetThreadLimit(n); }
    ~ThreadLimit() { JXPictureSetThreadLimit(8); }
};

std::vector<unsigned char> loadRGBA(const std::string& path) {
    agg::rendering_buffer image;
    if (!agg_load_image_rgba32(path.c_str(), image, 0))
        return {};
    std::vector<unsigned char> px(image.buf(), image.buf() + image.width() * image.height() * 4);
    std::free(image.buf());
    return px;
}

uint32_t bigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The inflated image data of a PNG file (zlib checks the stream and its checksum); empty when
// it does not inflate to exactly `size` bytes.
std::vector<unsigned char> imageData(const std::vector<unsigned char>& png, size_t size) {
    std::vector<unsigned char> z;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t n = bigEndian(&png[at]);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            z.insert(z.end(), png.begin() + at + 8, png.begin() + at + 8 + n);
        at += 12 + n;
    }
    std::vector<unsigned char> out(size + 1);
    uLongf got = out.size();
    if (uncompress(out.data(), &got, z.data(), z.size()) != Z_OK || got != size)
        return {};
    out.resize(got);
    return out;
}

// A picture with what photographs and masks hold: clear rows, a noisy area, a smooth one and
// rows half clear, at a width no span or vector divides. Each seed gives other noise, so that no
// picture is taken from the saver's cache of files it wrote.
std::vector<unsigned char> photograph(int w, int h, int bpp, unsigned seed) {
    std::vector<unsigned char> px(size_t(w) * h * bpp, 0);
    for (int y = h / 4; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (y > h / 2 && y < 3 * h / 4 && x > w / 2)
                continue; // clear
            for (int c = 0; c < bpp; ++c) {
                seed = seed * 1103515245 + 12345;
                unsigned char v = y < h / 2 ? (unsigned char)(seed >> 16) : (unsigned char)(x + y);
                px[(size_t(y) * w + x) * bpp + c] = c == 3 && y >= h / 2 ? 255 : v;
            }
        }
    }
    return px;
}

std::vector<unsigned char> asRGBA(const std::vector<unsigned char>& px, int bpp) {
    std::vector<unsigned char> out;
    for (size_t i = 0; i < px.size(); i += bpp) {
        for (int c = 0; c < 3; ++c)
            out.push_back(px[i + (bpp == 1 ? 0 : c)]);
        out.push_back(bpp == 4 ? px[i + 3] : 255);
    }
    return out;
}

TEST(PngBands, LargePicturesReadBackTheSamePixelsInEveryStyleAndThreadCount) {
    TempDir dir;
    const int w = 1031, h = 1100;
    struct Format {
        const char* name;
        int format;
        int bpp;
        int fileBpp;
    };
    const Format formats[] = {{"grey", JXImagePixelFormatGray, 1, 1},
                              {"rgb", JXImagePixelFormatRGB, 3, 3},
                              {"rgba", JXImagePixelFormatRGBA, 4, 4}};
    unsigned seed = 0;
    for (const Format& f : formats) {
        for (unsigned threads : {1u, 3u}) {
            ThreadLimit limit(threads);
            for (bool photo : {false, true}) {
                const std::vector<unsigned char> px = photograph(w, h, f.bpp, ++seed);
                const std::vector<unsigned char> expected = asRGBA(px, f.bpp);
                SCOPED_TRACE(testing::Message() << f.name << ", " << threads << " threads, "
                                                << (photo ? "photograph" : "drawn"));
                std::string path = dir.path(std::string(f.name) + ".png");
                int saved = photo ? jx_image::savePhotographPng(path.c_str(), px.data(), w, h,
                                                                f.format)
                                  : png_utils_save_buffer_to_png(path.c_str(), px.data(), w, h,
                                                                 f.format);
                ASSERT_EQ(1, saved);
                EXPECT_EQ(expected, loadRGBA(path));
                // Every row below the first (which has none above it) carries the style's
                // filter: Paeth for photographs, Sub otherwise.
                const size_t row = size_t(w) * f.fileBpp + 1;
                std::vector<unsigned char> data = imageData(readFile(path), row * h);
                ASSERT_EQ(data.size(), row * h);
                for (int y = 1; y < h; ++y)
                    ASSERT_EQ(data[y * row], photo ? 4 : 1) << "row " << y;
            }
        }
    }
}

TEST(PngBands, OpaqueRowsAreWrittenWithoutAlphaInBands) {
    TempDir dir;
    ThreadLimit limit(4);
    const int w = 700, h = 900;
    std::vector<unsigned char> px = photograph(w, h, 4, 99);
    for (size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    std::string path = dir.path("opaque.png");
    ASSERT_EQ(1, jx_image::savePhotographPng(path.c_str(), px.data(), w, h,
                                             JXImagePixelFormatRGBA));
    std::vector<unsigned char> file = readFile(path);
    EXPECT_EQ(2, file[25]); // RGB
    EXPECT_EQ(px, loadRGBA(path));
    EXPECT_EQ(size_t(w * 3 + 1) * h, imageData(file, size_t(w * 3 + 1) * h).size());
}

} // namespace
