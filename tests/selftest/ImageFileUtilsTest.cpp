/*
 * Writes small pictures with the image file helpers, reads them back and compares pixels, for PPM,
 * PNG, JPEG and TIFF. Every test works in its own temporary folder, and later steps reuse files
 * from earlier ones to make damaged copies. Failure paths are checked too: missing folders, short
 * buffers, cut files and layouts that do not fit have to be reported through the return value or
 * leave no file behind. The first test also covers the black frame and the folder of the
 * executable.
 */
#include "selftest/ImageFileUtils.h"

#include "testsupport/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <tiffio.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Supplies the name prefix, so that tests can create a folder without arguments.
struct TempFolder : jx_test::TempFolder {
    TempFolder() : jx_test::TempFolder("jx_selftest_files_") {}
};

// Binary mode keeps line-end translation from changing the bytes. A file that cannot be opened
// gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ImageFileUtils, PpmFrameAndExeFolder) {
    TempFolder dir;
    const unsigned char px[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(write_RGB_ppm(dir.file("a.ppm").c_str(), 2, 1, px));
    // The header "P6 2 1 255 " takes 11 bytes and the two RGB pixels 6, hence the explicit length
    // 17.
    EXPECT_EQ(slurp(dir.file("a.ppm")), std::string("P6 2 1 255 \x01\x02\x03\x04\x05\x06", 17));
    EXPECT_FALSE(write_RGB_ppm(dir.file("no/such/a.ppm").c_str(), 2, 1, px));

    // With a height of 1 the top and bottom edges are the same row, so all 12 bytes turn black. In
    // the 4 x 4 picture below, row 1 is black at columns 0 and 3 but keeps 200 at column 1.
    std::vector<unsigned char> one(4 * 3, 200);
    agg::rendering_buffer row(one.data(), 4, 1, 12);
    draw_black_frame(row);
    EXPECT_EQ(one, std::vector<unsigned char>(12, 0));
    std::vector<unsigned char> box(4 * 4 * 3, 200);
    agg::rendering_buffer rbuf(box.data(), 4, 4, 12);
    draw_black_frame(rbuf);
    EXPECT_EQ(box[(1 * 4 + 0) * 3], 0);
    EXPECT_EQ(box[(1 * 4 + 3) * 3 + 2], 0);
    EXPECT_EQ(box[(1 * 4 + 1) * 3], 200);

    char buf[1024];
    ASSERT_NE(getAppExePath(buf, sizeof(buf)), nullptr);
    EXPECT_TRUE(fs::is_directory(buf));
    // One byte has room for the terminator alone, so the result is an empty string in the caller's
    // buffer. A null buffer or a size of 0 gives a null pointer instead.
    char tiny[1] = {'x'};
    EXPECT_EQ(getAppExePath(tiny, 1), tiny);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(getAppExePath(nullptr, 10), nullptr);
    EXPECT_EQ(getAppExePath(buf, 0), nullptr);
}

TEST(ImageFileUtils, PngBufferFormAndReader) {
    TempFolder dir;
    // The component count and the layout have to agree. Four components declared as RGB are
    // refused, and so are the cast values 3 and -1, although their counts of 3 and 1 are accepted
    // with a matching layout.
    struct Case {
        int components;
        JXColorSpace layout;
        bool written;
    } cases[] = {
        {1, JXColorSpaceGray, true}, {3, JXColorSpaceRGB, true},  {4, JXColorSpaceRGBA, true},
        {4, JXColorSpaceRGB, false}, {3, JXColorSpace(3), false}, {1, JXColorSpace(-1), false},
    };
    const unsigned char grey[2] = {10, 250};
    const unsigned char rgb[6] = {1, 2, 3, 4, 5, 6};
    const unsigned char rgba[8] = {1, 2, 3, 40, 5, 6, 7, 80};
    int n = 0;
    for (const Case& c : cases) {
        // The second case leaves p1.png, which the damage checks below reuse. Since n has already
        // moved on, failure messages show the case index plus one.
        std::string path = dir.file(("p" + std::to_string(n++) + ".png").c_str());
        const unsigned char* data = c.components == 1 ? grey : (c.components == 3 ? rgb : rgba);
        write_png_file(path.c_str(), 2, 1, const_cast<unsigned char*>(data), c.components,
                       c.layout);
        ASSERT_EQ(fs::exists(path), c.written) << n;
        if (!c.written)
            continue;
        unsigned char** rows = nullptr;
        png_structp png = nullptr;
        png_infop info = nullptr;
        int w = 0, h = 0;
        ASSERT_TRUE(read_png_file(path.c_str(), rows, png, info, w, h));
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        // Every layout reads back as RGBA, opaque unless the file has alpha.
        std::vector<int> second(rows[0] + 4, rows[0] + 8);
        // The second pixel is compared: grey 250 spreads to three equal channels with alpha 255,
        // while the RGBA pixel keeps its own alpha of 80.
        std::vector<int> want = c.components == 1   ? std::vector<int>{250, 250, 250, 255}
                                : c.components == 3 ? std::vector<int>{4, 5, 6, 255}
                                                    : std::vector<int>{5, 6, 7, 80};
        EXPECT_EQ(second, want) << n;
        // After a successful read the caller owns the rows and both libpng structures, and gives
        // them back together with the height.
        free_png_rows(rows, h, png, info);
    }

    // A damaged file fails instead of aborting, and hands nothing over.
    std::string good = slurp(dir.file("p1.png"));
    // The last 20 bytes include the whole 12-byte IEND chunk. The temporary stream closes at the
    // end of the statement, so the file is complete on disk before it is read.
    std::ofstream(dir.file("cut.png"), std::ios::binary) << good.substr(0, good.size() - 20);
    std::string bad = good;
    // The signature takes 8 bytes and IHDR 25, so the next chunk starts at 33 and byte 40 is the
    // last letter of its type.
    bad[40] ^= 0x55;
    std::ofstream(dir.file("bad.png"), std::ios::binary) << bad;
    for (const char* name : {"cut.png", "bad.png", "missing.png"}) {
        unsigned char** rows = nullptr;
        png_structp png = nullptr;
        png_infop info = nullptr;
        int w = 0, h = 0;
        EXPECT_FALSE(read_png_file(dir.file(name).c_str(), rows, png, info, w, h)) << name;
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(png, nullptr);
    }
}

TEST(ImageFileUtils, JpegRoundTripOrderAndRefusals) {
    TempFolder dir;
    // Rows from the bottom: buffer rows 8-15 are the picture's upper half (red), rows 0-7
    // its lower half (blue). Halves of 8 rows keep chroma subsampling from mixing them.
    std::vector<unsigned char> src;
    for (int i = 0; i < 16 * 8; ++i)
        src.insert(src.end(), {0, 0, 255});
    for (int i = 0; i < 16 * 8; ++i)
        src.insert(src.end(), {255, 0, 0});
    const std::string path = dir.file("a.jpg");
    // The writer takes R, G, B while the reader returns B, G, R, so a blue pixel goes in as 0, 0,
    // 255 and comes back with its high value first. The limits 60 and 190 leave room for lossy
    // compression.
    ASSERT_TRUE(write_JPEG_file(path.c_str(), 16, 16, src.data()));
    std::vector<unsigned char> out(16 * 16 * 3, 0);
    ASSERT_TRUE(read_JPEG_file(path.c_str(), 0, 0, out.data(), out.size()));
    // The picture's top row (red) lands in the last buffer row, each pixel as B, G, R.
    const size_t last = 15 * 16 * 3;
    EXPECT_LT(out[last + 0], 60);
    EXPECT_GT(out[last + 2], 190);
    EXPECT_GT(out[0], 190);
    EXPECT_LT(out[2], 60);

    // The picture needs 16 * 16 * 3 = 768 bytes and this buffer holds 48, so the read has to fail.
    std::vector<unsigned char> small(16 * 3, 7);
    EXPECT_FALSE(read_JPEG_file(path.c_str(), 0, 0, small.data(), small.size()));
    std::string bytes = slurp(path);
    std::ofstream(dir.file("cut.jpg"), std::ios::binary) << bytes.substr(0, 30);
    EXPECT_FALSE(read_JPEG_file(dir.file("cut.jpg").c_str(), 0, 0, out.data(), out.size()));
    EXPECT_FALSE(read_JPEG_file(dir.file("none.jpg").c_str(), 0, 0, out.data(), out.size()));
    EXPECT_FALSE(write_JPEG_file(dir.file("no/such/a.jpg").c_str(), 16, 16, src.data()));
    // A zero size, which libjpeg would stop the process over, is a failure.
    EXPECT_FALSE(write_JPEG_file(dir.file("zero.jpg").c_str(), 0, 16, src.data()));
}

TEST(ImageFileUtils, TiffRoundTripAndLayoutChecks) {
    TempFolder dir;
    const unsigned char px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    write_tiff(dir.file("a.tif").c_str(), 2, 2, const_cast<unsigned char*>(px));
    unsigned w = 0, h = 0;
    unsigned char* data = read_tiff(dir.file("a.tif").c_str(), &w, &h);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(std::vector<unsigned char>(data, data + 12), std::vector<unsigned char>(px, px + 12));
    // The pixels come back in a malloc buffer that the caller releases.
    std::free(data);

    // A grey TIFF has shorter scanlines than the RGB rows the reader fills: refused.
    TIFF* tif = TIFFOpen(dir.file("grey.tif").c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    unsigned char row[4] = {1, 2, 3, 4};
    TIFFWriteScanline(tif, row, 0, 0);
    // Closing writes the TIFF directory, so it has to come before the read.
    TIFFClose(tif);
    // The marker value 99 shows that a refused file leaves the caller's width untouched.
    w = h = 99;
    EXPECT_EQ(read_tiff(dir.file("grey.tif").c_str(), &w, &h), nullptr);
    EXPECT_EQ(w, 99u);
    EXPECT_EQ(read_tiff(dir.file("none.tif").c_str(), &w, &h), nullptr);
}
