#include "image/internal/EncodedPngCache.h"

#include "image/ImageSavers.h"
#include "support/ImageTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>

using jx_image::EncodedPngCache;
using jx_image::PngRows;
using jx_test::readFile;
using jx_test::TempDir;

namespace {

const int kSide = 64;

// An opaque RGBA gradient, with one pixel changed when odd is set.
std::vector<unsigned char> picture(bool odd) {
    std::vector<unsigned char> px(kSide * kSide * 4);
    for (int i = 0; i < kSide * kSide; ++i) {
        px[i * 4] = (unsigned char)(i % kSide * 4);
        px[i * 4 + 1] = (unsigned char)(i / kSide * 4);
        px[i * 4 + 2] = 90;
        px[i * 4 + 3] = 255;
    }
    if (odd)
        px[(kSide * kSide / 2) * 4 + 2] ^= 1;
    return px;
}

PngRows rowsOf(const std::vector<unsigned char>& px, bool dropAlpha) {
    return PngRows{px.data(), kSide * 4, kSide,
                   kSide,     4,         dropAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                   dropAlpha};
}

EncodedPngCache::Bytes encoded(const TempDir& dir, const std::vector<unsigned char>& px) {
    std::string path = dir.path("p.png");
    EXPECT_EQ(png_utils_save_buffer_to_png(path.c_str(), px.data(), kSide, kSide, 3), 1);
    return std::make_shared<const std::vector<unsigned char>>(readFile(path));
}

// Writes the rows with libpng's own choice of filter for each row, as another program would.
std::vector<unsigned char> encodedElsewhere(const TempDir& dir, const PngRows& r) {
    std::string path = dir.path("other.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_IHDR(png, info, r.width, r.height, 8, r.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (r.dropAlpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int i = 0; i < r.height; ++i)
        png_write_row(png, r.rows + size_t(i) * r.stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return readFile(path);
}

} // namespace

// A kept file matches the pixels it was made from in every form the saver writes, and no
// others, whichever byte of a row differs; files from another encoder are compared as well.
TEST(EncodedPngCache, FileMatchesOnlyItsOwnPixels) {
    struct Form {
        int format, bytesPerPixel, colorType;
        bool dropAlpha;
        unsigned char alpha;
    };
    const Form forms[] = {
        {0, 1, PNG_COLOR_TYPE_GRAY, false, 255},
        {2, 3, PNG_COLOR_TYPE_RGB, false, 255},
        {3, 4, PNG_COLOR_TYPE_RGBA, false, 128}, // translucent: its alpha is kept
        {3, 4, PNG_COLOR_TYPE_RGB, true, 255},   // opaque: written without its alpha
    };
    const int w = 37, h = 5;
    TempDir dir;
    for (const Form& form : forms) {
        SCOPED_TRACE(testing::Message() << "colour type " << form.colorType);
        const size_t stride = size_t(w) * size_t(form.bytesPerPixel);
        std::vector<unsigned char> px(stride * h);
        unsigned seed = 7;
        for (size_t i = 0; i < px.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            px[i] = (unsigned char)(seed >> 16);
        }
        if (form.bytesPerPixel == 4)
            for (size_t i = 3; i < px.size(); i += 4)
                px[i] = form.alpha;
        const PngRows rows{px.data(),      stride,        w, h, form.bytesPerPixel,
                           form.colorType, form.dropAlpha};
        std::string path = dir.path("p.png");
        ASSERT_EQ(png_utils_save_buffer_to_png(path.c_str(), px.data(), w, h, form.format), 1);
        const std::vector<unsigned char> own = readFile(path);
        const std::vector<unsigned char> other = encodedElsewhere(dir, rows);
        EXPECT_TRUE(jx_image::pngMatchesRows(own, rows));
        EXPECT_TRUE(jx_image::pngMatchesRows(other, rows));
        // The first byte of a row, one inside its first pixel, one in the middle and the last.
        const size_t changed[] = {stride, 1, 2 * stride + stride / 2, stride * h - 2};
        for (size_t at : changed) {
            SCOPED_TRACE(testing::Message() << "byte " << at);
            px[at] ^= 0x10;
            EXPECT_FALSE(jx_image::pngMatchesRows(own, rows));
            EXPECT_FALSE(jx_image::pngMatchesRows(other, rows));
            px[at] ^= 0x10;
        }
        EXPECT_TRUE(jx_image::pngMatchesRows(own, rows));
    }
}

// A kept file is handed out only for the very pixels it was made from, even when another
// picture's key is the same.
TEST(EncodedPngCache, AnswersOnlyForTheSamePixels) {
    TempDir dir;
    std::vector<unsigned char> a = picture(false), b = picture(true);
    EncodedPngCache::Bytes fileA = encoded(dir, a);
    EncodedPngCache cache;
    const uint64_t sameKey = 42;
    cache.add(rowsOf(a, true), sameKey, fileA);
    EXPECT_EQ(cache.find(rowsOf(a, true), sameKey), fileA);
    EXPECT_EQ(cache.find(rowsOf(b, true), sameKey), nullptr);
    // The same pixels written another way are another file.
    EXPECT_EQ(cache.find(rowsOf(a, false), sameKey), nullptr);
    EXPECT_EQ(cache.find(rowsOf(a, true), sameKey + 1), nullptr);
}

TEST(EncodedPngCache, DropsTheOldestBeyondItsCapacity) {
    TempDir dir;
    std::vector<unsigned char> a = picture(false), b = picture(true);
    EncodedPngCache::Bytes fileA = encoded(dir, a), fileB = encoded(dir, b);
    EncodedPngCache cache(fileA->size() + fileB->size() - 1);
    cache.add(rowsOf(a, true), 1, fileA);
    cache.add(rowsOf(b, true), 2, fileB);
    EXPECT_EQ(cache.find(rowsOf(a, true), 1), nullptr);
    EXPECT_EQ(cache.find(rowsOf(b, true), 2), fileB);
}

// Saving a picture again, and one that differs in a single pixel, gives each its own file.
TEST(EncodedPngCache, SaverWritesEachPictureItsOwnFile) {
    TempDir dir;
    std::vector<unsigned char> a = picture(false), b = picture(true);
    std::vector<unsigned char> first = *encoded(dir, a);
    std::vector<unsigned char> other = *encoded(dir, b);
    std::vector<unsigned char> again = *encoded(dir, a);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
}
