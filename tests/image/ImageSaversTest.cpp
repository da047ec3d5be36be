/*
 * Checks the image savers by writing small in-memory pictures to disk and inspecting what lands
 * there. Saved files are judged in up to three ways: the raw bytes of the PNG or JPEG header, the
 * pixels that come back through loadRGBA, and byte equality between whole files. Each test makes
 * its own TempDir, so no test depends on files or order of another. Refused input is checked twice
 * over, by the zero result and by the absence of a file.
 */
#include "image/ImageSavers.h"

#include "image/ImageLoaders.h"
#include "support/ImageTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using jx_test::fileExists;
using jx_test::readFile;
using jx_test::TempDir;

namespace {

// Pixels of a loaded file as RGBA, rows top first; empty when the load fails.
std::vector<unsigned char> loadRGBA(const std::string& path, unsigned* w = nullptr,
                                    unsigned* h = nullptr) {
    // The loader fills in this buffer object and leaves the memory to the caller, so the pixels
    // are copied out before the free below. On a failed load w and h keep the values the caller
    // gave them.
    agg::rendering_buffer image;
    if (!agg_load_image_rgba32(path.c_str(), image, 0))
        return {};
    // Copies the picture as one run of width * height * 4 bytes, which relies on rows being packed
    // without gaps.
    std::vector<unsigned char> px(image.buf(), image.buf() + image.width() * image.height() * 4);
    if (w)
        *w = image.width();
    if (h)
        *h = image.height();
    std::free(image.buf());
    return px;
}

// PNG colour type and bit depth from the IHDR chunk.
int pngColorType(const std::string& path) {
    std::vector<unsigned char> b = readFile(path);
    // The 8-byte signature, the chunk's length and type (4 + 4) and the width and height (4 + 4)
    // come first, so the bit depth is byte 24 and the colour type byte 25. A file too short to
    // hold it gives -1, which matches no expected type.
    return b.size() > 25 ? b[25] : -1;
}

TEST(ImageSavers, PngWritesEveryFormatAsEightBitPixels) {
    TempDir dir;
    struct Case {
        const char* name;
        int format;
        std::vector<unsigned char> src; // 2 x 1 pixels
        int colorType;
        std::vector<unsigned char> rgba; // expected, read back
    };
    // PNG colour types here are 0 for grey, 2 for RGB and 6 for RGB with alpha. The bgr source
    // 0,0,255 must come back as red 255,0,0, which shows that the channels are swapped. PNG has no
    // CMYK type, so that case is stored as RGB.
    const Case cases[] = {
        {"grey", JXImagePixelFormatGray, {128, 3}, 0, {128, 128, 128, 255, 3, 3, 3, 255}},
        {"bgr", JXImagePixelFormatBGR, {0, 0, 255, 255, 0, 0}, 2, {255, 0, 0, 255, 0, 0, 255, 255}},
        {"rgb", JXImagePixelFormatRGB, {1, 2, 3, 4, 5, 6}, 2, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba", JXImagePixelFormatRGBA, {1, 2, 3, 4, 5, 6, 7, 8}, 6, {1, 2, 3, 4, 5, 6, 7, 8}},
        // Opaque pixels are written without their alpha and read back the same.
        {"opaque rgba",
         JXImagePixelFormatRGBA,
         {1, 2, 3, 255, 5, 6, 7, 255},
         2,
         {1, 2, 3, 255, 5, 6, 7, 255}},
        // No ink is white, full black is black.
        {"cmyk",
         JXImagePixelFormatCMYK,
         {0, 0, 0, 0, 0, 0, 0, 255},
         2,
         {255, 255, 255, 255, 0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".png");
        ASSERT_EQ(1, png_utils_save_buffer_to_png(path.c_str(), c.src.data(), 2, 1, c.format));
        EXPECT_EQ(8, readFile(path)[24]);
        EXPECT_EQ(c.colorType, pngColorType(path));
        // Comparing whole vectors also checks the size, so a failed load, which gives an empty
        // vector, cannot pass.
        EXPECT_EQ(c.rgba, loadRGBA(path));
    }
}

TEST(ImageSavers, PackedSamplesAreWrittenAtTheirDepth) {
    TempDir dir;
    const unsigned char red[4] = {255, 0, 0, 255}, clear[4] = {9, 8, 7, 0};
    const unsigned char blue[4] = {0, 0, 255, 255}, half[4] = {1, 2, 3, 128};
    struct Case {
        const char* name;
        int depth;
        std::vector<unsigned char> palette; // RGBA entries; none for grey
        std::vector<unsigned char> rows;    // 3 x 2 pixels, each row starting a byte
        int colorType;
        std::vector<unsigned char> rgba; // expected, read back
    };
    // Joins 4-byte RGBA pixels into one vector; it builds both the palettes and the expected
    // pictures.
    auto px = [](std::initializer_list<const unsigned char*> pixels) {
        std::vector<unsigned char> v;
        for (const unsigned char* p : pixels)
            v.insert(v.end(), p, p + 4);
        return v;
    };
    const unsigned char k[4] = {0, 0, 0, 255}, w[4] = {255, 255, 255, 255};
    // Pixels are packed from the high bits down. In the two-bit case 0x1b is 00 01 10 11: entries
    // 0, 1, 2 make the first row and the last pair is padding. 0xe4 is 11 10 01 00, giving entries
    // 3, 2, 1. The colour under a fully transparent entry (9, 8, 7) must survive too.
    const Case cases[] = {
        // 101 and 010, the padding bits set: they are no pixels.
        {"one bit of grey", 1, {}, {0xbf, 0x5f}, 0, px({w, k, w, k, w, k})},
        {"two-bit palette with alpha",
         2,
         px({red, clear, blue, half}),
         {0x1b, 0xe4},
         3,
         px({red, clear, blue, half, blue, clear})},
        {"eight-bit palette", 8, px({red, blue}), {1, 0, 1, 0, 0, 0}, 3,
         px({blue, red, blue, red, red, red})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(std::string(c.name) + ".png");
        std::vector<unsigned char> rows = c.rows;
        if (c.depth == 8)
            rows.resize(6);
        const unsigned char* palette = c.palette.empty() ? nullptr : c.palette.data();
        // The last argument counts palette entries, not bytes, hence the division by 4. Grey
        // samples go with a null palette and a count of 0.
        ASSERT_EQ(1, png_utils_save_samples_to_png(path.c_str(), rows.data(), 3, 2, c.depth,
                                                   palette, int(c.palette.size() / 4)));
        EXPECT_EQ(c.depth, readFile(path)[24]);
        EXPECT_EQ(c.colorType, pngColorType(path));
        EXPECT_EQ(c.rgba, loadRGBA(path));
    }
    // Three refusals: a depth of 3 bits, five palette entries where two bits can index only four,
    // and a width of 0. They share one path, so a single check at the end shows that none of them
    // left a file.
    const unsigned char rows[2] = {0, 0};
    std::vector<unsigned char> five = px({red, red, red, red, red});
    std::string path = dir.path("refused.png");
    EXPECT_EQ(0, png_utils_save_samples_to_png(path.c_str(), rows, 3, 2, 3, nullptr, 0));
    EXPECT_EQ(0, png_utils_save_samples_to_png(path.c_str(), rows, 3, 2, 2, five.data(), 5));
    EXPECT_EQ(0, png_utils_save_samples_to_png(path.c_str(), rows, 0, 2, 1, nullptr, 0));
    EXPECT_FALSE(fileExists(path));
}

TEST(ImageSavers, RefusedInputLeavesNoFile) {
    TempDir dir;
    const unsigned char px[16] = {0};
    struct Case {
        const char* name;
        int (*save)(const char* path, const unsigned char* px, int w, int h, int format);
        int w, h, format;
    };
    // Gives the JPEG saver the signature the table needs, with quality fixed at 90. The format is
    // cast to unsigned, so -1 reaches the saver as the largest unsigned value. The lambda captures
    // nothing, which is what lets it convert to a plain function pointer.
    auto jpeg = [](const char* p, const unsigned char* b, int w, int h, int f) {
        return jpeg_utils_save_buffer_to_jpeg(p, b, unsigned(w), h, 90, unsigned(f));
    };
    // The width of 70000 does not fit the 16-bit size field of a JPEG frame header. It has to be
    // refused before pixels are read, since px holds only 16 bytes.
    const Case cases[] = {
        {"png format 4", png_utils_save_buffer_to_png, 1, 1, 4},
        {"png format 9", png_utils_save_buffer_to_png, 1, 1, 9},
        {"png zero width", png_utils_save_buffer_to_png, 0, 1, 2},
        {"png zero height", png_utils_save_buffer_to_png, 1, 0, 2},
        {"jpeg format 4", jpeg, 1, 1, 4},
        {"jpeg format -1", jpeg, 1, 1, -1},
        {"jpeg zero width", jpeg, 0, 1, 2},
        {"jpeg too wide", jpeg, 70000, 1, 0},
        {"tiff format 7", tiff_utils_save_buffer_to_tiff, 1, 1, 7},
        {"tiff zero height", tiff_utils_save_buffer_to_tiff, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path("out");
        EXPECT_EQ(0, c.save(path.c_str(), px, c.w, c.h, c.format));
        EXPECT_FALSE(fileExists(path));
    }
    // A folder that does not exist.
    std::string missing = dir.path("none/out.png");
    EXPECT_EQ(0, png_utils_save_buffer_to_png(missing.c_str(), px, 1, 1, 0));
    EXPECT_EQ(0, jpeg_utils_save_buffer_to_jpeg(missing.c_str(), px, 1, 1, 90, 0));
    EXPECT_EQ(0, tiff_utils_save_buffer_to_tiff(missing.c_str(), px, 1, 1, 0));
}

TEST(ImageSavers, JpegEncoderErrorIsAFailedSaveNotAnExit) {
    // libjpeg itself rejects a picture without rows; the call must return in this process.
    TempDir dir;
    std::string path = dir.path("x.jpg");
    const unsigned char px[3] = {0};
    // libjpeg's default error handler ends the process, which would take the whole test run with
    // it. The call therefore runs in a child whose exit code tells the outcomes apart: 42 for a
    // refused save, 43 for a reported success, anything else for an exit from inside the library.
    pid_t pid = fork();
    if (pid == 0) {
        int r = jpeg_utils_save_buffer_to_jpeg(path.c_str(), px, 1, 0, 90, 2);
        // _exit skips destructors and exit handlers, so the child neither destroys its copy of dir
        // nor flushes output buffers inherited from the parent.
        _exit(r == 0 ? 42 : 43);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // False when a signal killed the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status));
    EXPECT_FALSE(fileExists(path));
}

TEST(ImageSavers, JpegBatchesAndConversionsGiveTheSameFile) {
    // 20 rows: converted formats go through in batches of 16 and 4 rows, RGB row by row.
    TempDir dir;
    const unsigned w = 9, h = 20;
    std::vector<unsigned char> rgb(w * h * 3), bgr(w * h * 3), rgba(w * h * 4);
    // The same colours are laid out in three channel orders. The products wrap at 256 (p = 60
    // gives r = 300 - 256 = 44), which makes a busy picture where a swapped channel or misplaced
    // row changes the file. The alpha of 7 must have no influence.
    for (unsigned p = 0; p < w * h; ++p) {
        unsigned char r = (unsigned char)(p * 5), g = (unsigned char)(p * 3), b = (unsigned char)p;
        rgb[p * 3] = r, rgb[p * 3 + 1] = g, rgb[p * 3 + 2] = b;
        bgr[p * 3] = b, bgr[p * 3 + 1] = g, bgr[p * 3 + 2] = r;
        rgba[p * 4] = r, rgba[p * 4 + 1] = g, rgba[p * 4 + 2] = b, rgba[p * 4 + 3] = 7;
    }
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(dir.path("rgb.jpg").c_str(), rgb.data(), w, h, 92,
                                                JXImagePixelFormatRGB));
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(dir.path("bgr.jpg").c_str(), bgr.data(), w, h, 92,
                                                JXImagePixelFormatBGR));
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(dir.path("rgba.jpg").c_str(), rgba.data(), w, h, 92,
                                                JXImagePixelFormatRGBA));
    std::vector<unsigned char> file = readFile(dir.path("rgb.jpg"));
    // JPEG is lossy, but equal samples at equal quality through the same encoder give equal bytes,
    // so no tolerance is needed.
    EXPECT_EQ(file, readFile(dir.path("bgr.jpg")));
    EXPECT_EQ(file, readFile(dir.path("rgba.jpg")));

    // Baseline (SOF0) with three components.
    bool sof0 = false;
    // After the marker FF C0 come the length (2 bytes), precision (1), height (2) and width (2),
    // so the component count is at offset 9. Adding 9 to i, rather than subtracting it from the
    // size, keeps the bound right for an empty or short file.
    for (size_t i = 0; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            sof0 = true;
            EXPECT_EQ(3, file[i + 9]);
            break;
        }
    }
    EXPECT_TRUE(sof0);
}

TEST(ImageSavers, CmykRulesDifferBetweenPngAndJpeg) {
    TempDir dir;
    // 8 x 8 blocks so that the JPEG holds flat colours.
    struct Case {
        unsigned char c, m, y, k;
        unsigned char png, jpeg; // grey level read back
    };
    // For these inks the two savers give opposite greys: without ink the PNG is white and the JPEG
    // black, and with full black ink the reverse.
    const Case cases[] = {
        {0, 0, 0, 0, 255, 0}, {0, 0, 0, 255, 0, 255}, {255, 255, 255, 255, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.k));
        std::vector<unsigned char> px;
        for (int i = 0; i < 64; ++i)
            px.insert(px.end(), {c.c, c.m, c.y, c.k});
        ASSERT_EQ(1, png_utils_save_buffer_to_png(dir.path("c.png").c_str(), px.data(), 8, 8,
                                                  JXImagePixelFormatCMYK));
        ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(dir.path("c.jpg").c_str(), px.data(), 8, 8, 100,
                                                    JXImagePixelFormatCMYK));
        // The first byte, red of the top left pixel, stands for the grey level. The JPEG is
        // allowed 2 levels of coding loss.
        EXPECT_EQ(c.png, loadRGBA(dir.path("c.png"))[0]);
        EXPECT_NEAR(c.jpeg, loadRGBA(dir.path("c.jpg"))[0], 2);
    }
}

TEST(ImageSavers, WrappersChooseTheFormatFromTheStride) {
    TempDir dir;
    // Two rows of 2 pixels; memory row 0 is red, row 1 blue.
    std::vector<unsigned char> rgba = {255, 0, 0,   255, 255, 0, 0,   255,
                                       0,   0, 255, 128, 0,   0, 255, 128};
    std::vector<unsigned char> rgb = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    struct Case {
        const char* name;
        unsigned char* buf;
        int stride;
        int colorType;
    };
    // A stride of 8 over 2 pixels means 4 bytes each, and 6 means 3; only the magnitude counts.
    // The half-transparent second row in rgba matters: a fully opaque picture would be written as
    // type 2, as the opaque case above shows.
    const Case cases[] = {
        {"rgba", rgba.data(), 8, 6},
        {"rgb", rgb.data(), 6, 2},
        {"bottom-up rgba", rgba.data(), -8, 6},
        {"bottom-up rgb", rgb.data(), -6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agg::rendering_buffer buf(c.buf, 2, 2, c.stride);
        std::string png = dir.path("w.png");
        ASSERT_EQ(1, agg_save_png(png.c_str(), buf));
        EXPECT_EQ(c.colorType, pngColorType(png));
        // Rows are written in memory order whatever the stride's sign.
        std::vector<unsigned char> back = loadRGBA(png);
        ASSERT_EQ(16u, back.size());
        EXPECT_EQ(255, back[0]);
        // Byte 10 is the blue of the first pixel in the second row: 2 pixels * 4 + 2. With byte 0
        // red, this fixes the row order.
        EXPECT_EQ(255, back[10]);
    }
}

TEST(ImageSavers, RoundTripsThroughEveryFileType) {
    TempDir dir;
    const unsigned w = 5, h = 3;
    std::vector<unsigned char> px(w * h * 4);
    // A smooth picture, so that the JPEG's chroma subsampling stays within a few levels.
    for (unsigned p = 0; p < w * h; ++p) {
        // Evaluated left to right: column * 20 + 40 runs from 40 to 120, and the next line's row *
        // 30 + 60 from 60 to 120.
        px[p * 4] = (unsigned char)(p % w * 20 + 40);
        px[p * 4 + 1] = (unsigned char)(p / w * 30 + 60);
        px[p * 4 + 2] = 128;
        px[p * 4 + 3] = 255;
    }
    agg::rendering_buffer buf(px.data(), w, h, int(w * 4));
    struct Case {
        const char* name;
        int (*save)(const char*, const agg::rendering_buffer&);
        int tolerance;
    };
    const Case cases[] = {
        {"a.png", agg_save_png, 0},
        {"a.tif", agg_save_tiff, 0},
        {"a.bmp", agg_save_bmp, 0},
        {"a.jpg",
         [](const char* p, const agg::rendering_buffer& b) { return agg_save_jpeg(p, b, 100); },
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path(c.name);
        ASSERT_EQ(1, c.save(path.c_str(), buf));
        // Both ways of asking for a file's type must agree on what was just saved.
        EXPECT_EQ(agg_getFileType(path.c_str()), agg_detectFileType(path.c_str()));
        unsigned bw = 0, bh = 0;
        std::vector<unsigned char> back = loadRGBA(path, &bw, &bh);
        // A failed load leaves bw at 0 and stops here, so the loop below cannot pass on an empty
        // vector. Matching sizes also keep px[i] within range.
        ASSERT_EQ(w, bw);
        ASSERT_EQ(h, bh);
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_NEAR(px[i], back[i], c.tolerance) << "byte " << i;
    }
}

} // namespace
