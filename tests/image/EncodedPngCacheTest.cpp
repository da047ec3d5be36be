#include "image/internal/EncodedPngCache.h"

#include "image/ImageSavers.h"
#include "support/ImageTestSupport.h"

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

} // namespace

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
