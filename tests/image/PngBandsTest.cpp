#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/internal/PackedRows.h"
#include "image/internal/PngBands.h"
#include "support/ImageTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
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
                // filter: Paeth for photographs; for a drawn picture Up when the trial takes
                // runs, Sub otherwise.
                const int colorType = f.bpp == 1   ? PNG_COLOR_TYPE_GRAY
                                      : f.bpp == 3 ? PNG_COLOR_TYPE_RGB
                                                   : PNG_COLOR_TYPE_RGBA;
                const jx_image::PngRows rows{px.data(), size_t(w) * f.bpp, w, h, f.bpp,
                                             colorType, false};
                const int filter = photo ? 4
                                   : jx_image::chooseDrawnStyle(rows) ==
                                           jx_image::PngRowStyle::DrawnRuns
                                       ? 2
                                       : 1;
                const size_t row = size_t(w) * f.fileBpp + 1;
                std::vector<unsigned char> data = imageData(readFile(path), row * h);
                ASSERT_EQ(data.size(), row * h);
                for (int y = 1; y < h; ++y)
                    ASSERT_EQ(data[y * row], filter) << "row " << y;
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

// Pictures of the kinds the drawn style is chosen for, RGBA: w x h clear pixels with
// something painted on them.
enum class Painted { Shapes, Shading, OneMark };

std::vector<unsigned char> painted(Painted kind, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * h * 4, 0);
    auto put = [&](int x, int y, unsigned r, unsigned g, unsigned b, unsigned a) {
        unsigned char* p = &px[(size_t(y) * w + x) * 4];
        p[0] = (unsigned char)r, p[1] = (unsigned char)g, p[2] = (unsigned char)b;
        p[3] = (unsigned char)a;
    };
    unsigned seed = 7;
    auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    switch (kind) {
    case Painted::Shapes:
        // Discs and rings with smooth edges, of a few colours, here and there: as the shapes of
        // a slide merged into one picture, mostly clear space.
        for (int i = 0; i < 60; ++i) {
            const double cx = next() % unsigned(w), cy = next() % unsigned(h);
            const double r = 10 + next() % 50;
            const bool ring = next() % 2 == 0;
            const unsigned colour = next() % 5;
            for (int y = std::max(0, int(cy - r - 1)); y < std::min(h, int(cy + r + 2)); ++y)
                for (int x = std::max(0, int(cx - r - 1)); x < std::min(w, int(cx + r + 2)); ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    double cover = std::min(1.0, std::max(0.0, r - d + 0.5));
                    if (ring)
                        cover = std::min(cover, std::max(0.0, d - (r - 2.5)));
                    if (cover > 0)
                        put(x, y, 50 * colour, 255 - 40 * colour, 90, unsigned(255 * cover));
                }
        }
        break;
    case Painted::Shading:
        // A radial shading over the whole picture.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double d = std::hypot(x - w / 3.0, y - h / 2.0) / std::hypot(w, h);
                put(x, y, unsigned(255 * d), unsigned(255 * (1 - d)), 128, 255);
            }
        break;
    case Painted::OneMark:
        for (int y = h / 2; y < h / 2 + 3; ++y)
            for (int x = 10; x < 20; ++x)
                put(x, y, 0, 0, 0, 255);
        break;
    }
    return px;
}

jx_image::PngRows rowsOf(const std::vector<unsigned char>& px, int w, int h) {
    return jx_image::PngRows{px.data(), size_t(w) * 4, w, h, 4, PNG_COLOR_TYPE_RGBA, false};
}

TEST(PngBands, DrawnPicturesTakeRunLengthMatchingOnlyWhereItPacksSmaller) {
    using jx_image::PngRowStyle;
    struct Case {
        const char* name;
        Painted kind;
        PngRowStyle expected;
    };
    const Case cases[] = {
        {"shapes on clear space", Painted::Shapes, PngRowStyle::DrawnRuns},
        // Runs of one byte miss the matches a shading finds a pixel or a row back: it would
        // pack about twice as large.
        {"shading", Painted::Shading, PngRowStyle::Drawn},
        // Rows of nothing say nothing either way.
        {"one mark", Painted::OneMark, PngRowStyle::Drawn},
    };
    TempDir dir;
    const int w = 900, h = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> px = painted(c.kind, w, h);
        const jx_image::PngRows rows = rowsOf(px, w, h);
        EXPECT_EQ(c.expected, jx_image::chooseDrawnStyle(rows));
        // And the choice is the smaller of the two whole pictures.
        std::vector<unsigned char> level3, runs;
        ASSERT_TRUE(jx_image::deflatePngBands(rows, PngRowStyle::Drawn, 1, level3));
        ASSERT_TRUE(jx_image::deflatePngBands(rows, PngRowStyle::DrawnRuns, 1, runs));
        if (c.kind != Painted::OneMark) {
            EXPECT_EQ(c.expected == PngRowStyle::DrawnRuns, runs.size() < level3.size())
                << runs.size() << " against " << level3.size();
        }
        // The saver takes the choice, made beside the hash when a second thread may run and
        // in line on one: its zlib header names the fastest effort for runs, and the file reads
        // back the same pixels. A corner pixel differs for each, so that neither picture is
        // taken from the files the saver keeps.
        for (unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << threads << " threads");
            ThreadLimit limit(threads);
            std::vector<unsigned char> marked = px;
            marked[0] = (unsigned char)threads;
            marked[3] = 255;
            const std::string path = dir.path("drawn.png");
            ASSERT_EQ(1, png_utils_save_buffer_to_png(path.c_str(), marked.data(), w, h,
                                                      JXImagePixelFormatRGBA));
            const std::vector<unsigned char> file = readFile(path);
            ASSERT_GT(file.size(), 43u);
            ASSERT_EQ("IDAT", std::string(file.begin() + 37, file.begin() + 41));
            EXPECT_EQ(c.expected == PngRowStyle::DrawnRuns ? 0 : 1, file[42] >> 6);
            EXPECT_EQ(marked, loadRGBA(path));
        }
    }
}

TEST(PngBands, StreamsStartingAfreshInsideARowInflateToTheFilteredRows) {
    // Rows longer than a stream takes at once, on one thread and on several, in both
    // run-length styles and the shadings' style: the image data is one zlib stream with a
    // correct checksum that inflates to every row's filter byte and filtered samples (by the
    // row above for drawn runs, by the left neighbour for shadings).
    using jx_image::PngRowStyle;
    const int w = 17000, h = 40;
    const std::vector<unsigned char> px = painted(Painted::Shapes, w, h);
    const jx_image::PngRows rows = rowsOf(px, w, h);
    const size_t row = size_t(w) * 4 + 1;
    for (PngRowStyle style :
         {PngRowStyle::DrawnRuns, PngRowStyle::Photograph, PngRowStyle::Smooth}) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << int(style) << ", " << threads << " threads");
            std::vector<unsigned char> z;
            ASSERT_TRUE(jx_image::deflatePngBands(rows, style, threads, z));
            std::vector<unsigned char> data(row * h + 1);
            uLongf got = data.size();
            ASSERT_EQ(Z_OK, uncompress(data.data(), &got, z.data(), z.size()));
            ASSERT_EQ(row * h, got);
            for (int y = 0; y < h; ++y) {
                const unsigned char* s = &px[size_t(y) * w * 4];
                const unsigned char* d = &data[size_t(y) * row];
                const bool up = style == PngRowStyle::DrawnRuns;
                ASSERT_EQ(style == PngRowStyle::Photograph ? 4 : up ? 2 : 1, d[0]);
                if (style == PngRowStyle::Photograph)
                    continue; // Paeth's rows are checked by the files read back above
                for (size_t i = 0; i < size_t(w) * 4; ++i) {
                    const unsigned char left = i >= 4 ? s[i - 4] : 0;
                    const unsigned char above = y > 0 ? s[i - size_t(w) * 4] : 0;
                    ASSERT_EQ((unsigned char)(s[i] - (up ? above : left)), d[i + 1])
                        << "row " << y << ", byte " << i;
                }
            }
        }
    }
}

TEST(PngBands, ShadingsAreDeflatedFastestAtAnySizeAndReadBackTheSamePixels) {
    // From a single row (which libpng writes) through pictures below the size that takes bands
    // elsewhere to one split over threads: every file names the fastest effort in its zlib
    // header, filters each row by its left neighbour, reads back the pixels it was given, and
    // is the file handed back to keep.
    using jx_image::PngRowStyle;
    struct Case {
        int w, h;
        unsigned threads;
    };
    const Case cases[] = {{40, 1, 1}, {60, 40, 1}, {300, 400, 1}, {900, 700, 1}, {900, 700, 3}};
    TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", " << c.threads << " threads");
        ThreadLimit limit(c.threads);
        std::vector<unsigned char> px = painted(Painted::Shading, c.w, c.h);
        // Clear corners, as a disc leaves them, and a mark unique to the case, so that no file
        // comes from the saver's cache.
        for (int y = 0; y < std::max(1, c.h / 4); ++y)
            for (int x = 1; x < c.w / 4; ++x)
                std::fill_n(&px[(size_t(y) * c.w + x) * 4], 4, 0);
        px[0] = (unsigned char)(++n);
        agg::rendering_buffer image(px.data(), unsigned(c.w), unsigned(c.h), c.w * 4);
        const std::string path = dir.path("smooth" + std::to_string(n) + ".png");
        jx_image::EncodedPngCache::Bytes kept;
        ASSERT_EQ(1, jx_image::saveSmoothPngKeeping(path.c_str(), image, &kept));
        const std::vector<unsigned char> file = readFile(path);
        ASSERT_GT(file.size(), 43u);
        ASSERT_EQ("IDAT", std::string(file.begin() + 37, file.begin() + 41));
        EXPECT_EQ(0, file[42] >> 6);
        EXPECT_EQ(px, loadRGBA(path));
        const size_t row = size_t(c.w) * 4 + 1;
        std::vector<unsigned char> data = imageData(file, row * c.h);
        ASSERT_EQ(row * c.h, data.size());
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(1, data[y * row]) << "row " << y;
        // The stream starts afresh, byte aligned, before zlib would move its window: each
        // start follows the empty stored block (00 00 FF FF) that ends the one before.
        const std::string idat(file.begin() + 41, file.end());
        size_t restarts = 0;
        for (size_t at = idat.find(std::string("\0\0\xff\xff", 4)); at != std::string::npos;
             at = idat.find(std::string("\0\0\xff\xff", 4), at + 1))
            ++restarts;
        if (c.h > 1) {
            EXPECT_GE(restarts, data.size() / 64000) << data.size() << " bytes";
        }
        ASSERT_TRUE(kept);
        EXPECT_TRUE(*kept == file);
    }
}

// The zlib stream a PngBandWriter makes of the rows handed over one by one, or empty when it
// fails.
std::vector<unsigned char> streamedBands(const jx_image::PngRows& rows,
                                         jx_image::PngRowStyle style) {
    std::vector<unsigned char> out;
    jx_image::PngBandWriter writer(rows, style, [&](const unsigned char* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    for (int y = 0; y < rows.height; ++y)
        if (!writer.addRow(rows.rows + size_t(y) * rows.stride))
            return {};
    if (!writer.finish())
        return {};
    // Past the last row nothing more is taken.
    if (writer.addRow(rows.rows))
        return {};
    return out;
}

TEST(PngBands, RowsHandedOverOneByOneGiveTheBytesOfTheBands) {
    // Bands of several rows and of one, streams started afresh inside rows (the run-length
    // styles), alpha dropped, and rows packed for a palette-less grey picture.
    struct Case {
        const char* name;
        jx_image::PngRowStyle style;
        int w, h, bpp;
        bool opaque;
        unsigned threads;
    };
    using S = jx_image::PngRowStyle;
    const Case cases[] = {
        {"photograph rgba", S::Photograph, 1031, 700, 4, false, 1},
        {"photograph rgba in bands", S::Photograph, 1031, 700, 4, false, 3},
        {"photograph opaque in bands", S::Photograph, 1031, 700, 4, true, 5},
        {"photograph rgb, a band a row", S::Photograph, 90007, 8, 3, false, 8},
        {"photograph grey", S::Photograph, 777, 1500, 1, false, 2},
        {"drawn", S::Drawn, 600, 500, 4, false, 2},
        {"drawn runs", S::DrawnRuns, 600, 500, 4, false, 1},
        {"smooth", S::Smooth, 600, 500, 3, false, 3},
    };
    unsigned seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> px = photograph(c.w, c.h, c.bpp, ++seed);
        for (size_t i = 3; c.opaque && i < px.size(); i += 4)
            px[i] = 255;
        const int colorType = c.bpp == 1                ? PNG_COLOR_TYPE_GRAY
                              : c.bpp == 3 || c.opaque ? PNG_COLOR_TYPE_RGB
                                                        : PNG_COLOR_TYPE_RGBA;
        const jx_image::PngRows rows{px.data(), size_t(c.w) * c.bpp, c.w, c.h, c.bpp,
                                     colorType, c.opaque};
        std::vector<unsigned char> bands;
        ASSERT_TRUE(jx_image::deflatePngBands(rows, c.style, c.threads, bands));
        const std::vector<unsigned char> streamed = streamedBands(rows, c.style);
        ASSERT_EQ(bands.size(), streamed.size());
        EXPECT_TRUE(bands == streamed);
        // The bytes are the picture's alone: one thread or eight make the same stream.
        for (unsigned threads : {1u, 8u}) {
            std::vector<unsigned char> other;
            ASSERT_TRUE(jx_image::deflatePngBands(rows, c.style, threads, other));
            EXPECT_TRUE(other == bands) << threads << " threads";
        }
    }
}

TEST(PngBands, StreamedPhotographIsTheFileSavedFromMemory) {
    TempDir dir;
    ThreadLimit limit(1);
    // Each of at least 8 MiB of pixels, the least that streams.
    struct Case {
        const char* name;
        int format, w, h, bpp;
        bool opaque;
    };
    const Case cases[] = {
        {"rgba", JXImagePixelFormatRGBA, 1450, 1450, 4, false},
        {"rgba opaque", JXImagePixelFormatRGBA, 1450, 1450, 4, true},
        {"rgb", JXImagePixelFormatRGB, 1700, 1650, 3, true},
        {"grey", JXImagePixelFormatGray, 2900, 2900, 1, true},
    };
    unsigned seed = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> px = photograph(c.w, c.h, c.bpp, ++seed);
        for (size_t i = 3; c.bpp == 4 && c.opaque && i < px.size(); i += 4)
            px[i] = 255;
        ASSERT_TRUE(jx_image::photographStreams(c.w, c.h, c.format));
        const std::string whole = dir.path("whole.png"), streamed = dir.path("streamed.png");
        ASSERT_EQ(1, jx_image::savePhotographPng(whole.c_str(), px.data(), c.w, c.h, c.format));
        const size_t rowBytes = size_t(c.w) * c.bpp;
        int y = 0;
        ASSERT_EQ(1, jx_image::savePhotographPngRows(streamed.c_str(), c.w, c.h, c.format,
                                                     c.opaque, [&](unsigned char* row) {
                                                         std::memcpy(row, &px[y++ * rowBytes],
                                                                     rowBytes);
                                                         return true;
                                                     }));
        EXPECT_EQ(c.h, y);
        const std::vector<unsigned char> a = readFile(whole), b = readFile(streamed);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b);
    }

    // A row that cannot be had fails the picture and leaves no file; so does a picture that
    // does not stream: too small, or deflated on several threads.
    const std::string failed = dir.path("failed.png");
    int rows = 0;
    EXPECT_EQ(0, jx_image::savePhotographPngRows(failed.c_str(), 1700, 1650,
                                                 JXImagePixelFormatRGB, true,
                                                 [&](unsigned char*) { return ++rows < 900; }));
    EXPECT_EQ(900, rows);
    EXPECT_TRUE(readFile(failed).empty());
    auto anyRow = [](unsigned char*) { return true; };
    EXPECT_FALSE(jx_image::photographStreams(1000, 1000, JXImagePixelFormatRGB));
    EXPECT_EQ(0, jx_image::savePhotographPngRows(failed.c_str(), 1000, 1000,
                                                 JXImagePixelFormatRGB, true, anyRow));
    {
        ThreadLimit two(2);
        EXPECT_FALSE(jx_image::photographStreams(1700, 1650, JXImagePixelFormatRGB));
    }
    EXPECT_TRUE(readFile(failed).empty());
}

} // namespace

// A picture drawn in bands is held as packed rows and saved from them: every step that reads
// rows (the hash and check of the kept files, the style trial, deflating on one thread or
// several, with alpha kept or dropped) must see the rows the picture has in memory.
TEST(PngBands, PackedRowsGiveTheBytesOfTheRowsInMemory) {
    using jx_image::PngRowStyle;
    TempDir dir;
    const int w = 700, h = 650;
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "clear space");
        std::vector<unsigned char> px = painted(Painted::Shapes, w, h);
        for (size_t i = 3; opaque && i < px.size(); i += 4)
            px[i] = 255;
        jx_image::PackedRows packed(w, h);
        for (int y = 0; y < h; ++y)
            ASSERT_TRUE(packed.add(&px[size_t(y) * w * 4]));
        EXPECT_EQ(opaque, packed.opaque());
        EXPECT_LT(packed.bytes(), px.size() / 4);

        jx_image::PngRows inMemory = rowsOf(px, w, h);
        inMemory.dropAlpha = opaque;
        inMemory.colorType = opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
        jx_image::PngRows made = inMemory;
        made.rows = nullptr;
        made.stride = 0;
        made.source = &packed;
        EXPECT_EQ(jx_image::EncodedPngCache::hashOf(inMemory),
                  jx_image::EncodedPngCache::hashOf(made));
        EXPECT_EQ(jx_image::chooseDrawnStyle(inMemory), jx_image::chooseDrawnStyle(made));
        for (PngRowStyle style : {PngRowStyle::Drawn, PngRowStyle::DrawnRuns}) {
            for (unsigned threads : {1u, 3u}) {
                std::vector<unsigned char> a, b;
                ASSERT_TRUE(jx_image::deflatePngBands(inMemory, style, threads, a));
                ASSERT_TRUE(jx_image::deflatePngBands(made, style, threads, b));
                EXPECT_TRUE(a == b) << int(style) << " on " << threads << " threads";
            }
        }

        // The file saved from the packed rows holds the pixels, and is the one the kept files
        // find for the same pixels in memory.
        const std::string file = dir.path(opaque ? "opaque.png" : "clear.png");
        jx_image::EncodedPngCache::Bytes kept;
        ASSERT_EQ(1, jx_image::savePackedPngKeeping(file.c_str(), packed, &kept, false));
        std::vector<unsigned char> back = loadRGBA(file);
        EXPECT_TRUE(back == px);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(*kept == readFile(file));
        EXPECT_TRUE(jx_image::pngMatchesRows(*kept, inMemory));
        px[size_t(h / 2) * w * 4 + 8] ^= 1;
        EXPECT_FALSE(jx_image::pngMatchesRows(*kept, inMemory));
    }
}
