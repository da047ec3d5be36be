/*
 * Checks loading pictures into AGG rendering buffers, from recognising the format by its first
 * bytes to the pixels, size, row order, resolution and failure message that come out. Inputs are
 * made on the spot: libpng, libtiff, libjpeg and giflib write some, others are assembled or
 * damaged byte by byte, and the project's own savers supply the rest. A loader attaches memory
 * that the caller must free and, when it fails, leaves the buffer as it was. The failure text and
 * the resolution belong to the latest load, so they are read right after it. Mask application and
 * rectangle copying are tested on the same kind of buffer.
 */
#include "image/ImageLoaders.h"

#include "image/ImageSavers.h"
#include "support/ImageTestSupport.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

using jx_test::readFile;
using jx_test::TempDir;
using jx_test::writeFile;

namespace {

typedef std::vector<unsigned char> Bytes;

// Owns the pixels a loader attaches.
struct Loaded {
    agg::rendering_buffer image;
    // The loaders' memory is released with free. After a failed load buf() is still null, for
    // which free does nothing.
    ~Loaded() { std::free(image.buf()); }
    const unsigned char* px(unsigned x, unsigned y, unsigned channels) const {
        return image.row_ptr(int(y)) + x * channels;
    }
    // Takes whole rows, stride included, so padding between rows would show up here. The tests
    // that index into the result rely on rows without any.
    Bytes all() const {
        return Bytes(image.buf(), image.buf() + size_t(image.stride_abs()) * image.height());
    }
};

// The members with defaults come last, so a case can list the leading ones and leave the rest out.
struct PngDesc {
    unsigned w, h;
    int colorType, depth;
    Bytes rows; // packed rows as libpng takes them
    std::vector<png_color> palette;
    Bytes trns;
    bool interlaced = false;
    png_uint_32 pixelsPerMetre = 0; // a pHYs chunk when above 0
};

void writePng(const std::string& path, const PngDesc& s) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // An ASSERT returns from the function it stands in, which is why the writers return nothing.
    // The test itself goes on after a failure here.
    ASSERT_NE(nullptr, f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, s.w, s.h, s.depth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty())
        png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    // The list may be shorter than the palette: entries beyond it are opaque.
    if (!s.trns.empty())
        png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    if (s.pixelsPerMetre > 0)
        png_set_pHYs(png, info, s.pixelsPerMetre, s.pixelsPerMetre, PNG_RESOLUTION_METER);
    // The header and the optional chunks must be set before this call writes them out.
    png_write_info(png, info);
    // The row length follows from the data, whatever the depth: two RGB pixels of 16 bits make 12
    // bytes, two grey ones of 1 bit a single byte. The rows vector must therefore hold exactly h
    // equal rows.
    size_t rowBytes = s.rows.size() / s.h;
    std::vector<png_bytep> rows;
    for (unsigned i = 0; i < s.h; ++i)
        rows.push_back(const_cast<png_bytep>(s.rows.data() + i * rowBytes));
    // png_write_image goes through the passes of an interlaced picture itself, which is why it
    // gets pointers to all the rows instead of one row at a time.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

struct TiffDesc {
    unsigned w, h;
    uint16_t spp, bps, photometric;
    Bytes rows;
    std::vector<uint16_t> colormap; // 3 x 2^bps entries for palettes
    float resolution = 0;           // resolution tags when above 0
    uint16_t resolutionUnit = RESUNIT_INCH;
};

void writeTiff(const std::string& path, const TiffDesc& s) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(nullptr, tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (s.resolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, s.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, s.resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, s.resolutionUnit);
    }
    // Without this tag the fourth sample would be an extra channel of no stated meaning; it
    // declares plain alpha, with colours not multiplied by it.
    if (s.spp == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!s.colormap.empty()) {
        // libtiff takes three separate tables, and the vector holds them one after the other: with
        // 768 entries, red is at 0, green at 256 and blue at 512.
        size_t n = s.colormap.size() / 3;
        TIFFSetField(tif, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n,
                     s.colormap.data() + 2 * n);
    }
    // Samples of 16 bits are handed to libtiff in the host's byte order, so the bytes in a
    // description are low byte first on a little-endian machine.
    size_t rowBytes = s.rows.size() / s.h;
    for (unsigned i = 0; i < s.h; ++i)
        TIFFWriteScanline(tif, const_cast<unsigned char*>(s.rows.data() + i * rowBytes), i, 0);
    TIFFClose(tif);
}

// An 8 x 8 four-component JPEG of one flat colour, values stored as given.
void writeCmykJpeg(const std::string& path, const unsigned char cmyk[4], bool adobe) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 4;
    // The colour space must be set before jpeg_set_defaults, which chooses the stored one from it.
    // CMYK input is stored as CMYK, so the values go in without conversion.
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    // jpeg_set_defaults turns the marker on for CMYK, so switching it off has to come afterwards.
    c.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    // Eight pixels of four bytes. The same row is written eight times.
    unsigned char row[32];
    for (int i = 0; i < 8; ++i)
        std::memcpy(row + i * 4, cmyk, 4);
    for (int i = 0; i < 8; ++i) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

TEST(ImageLoaders, DetectsTypeFromTheFirstBytes) {
    TempDir dir;
    // Several entries hold just enough bytes to be recognised: two for a JPEG, four for a PNG, six
    // for a GIF. One byte less of a PNG, or "GIF8" without its version, is unknown. For HEIC the
    // four letters after "ftyp" make no difference, as "isom" and "moov" show.
    const struct {
        Bytes bytes;
        int type;
    } cases[] = {
        {{0x89, 'P', 'N', 'G'}, JXImageFileTypePNG},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, JXImageFileTypePNG},
        {{0xFF, 0xD8}, JXImageFileTypeJPEG},
        {{0xFF, 0xD8, 0xFF, 0xE0}, JXImageFileTypeJPEG},
        {{'B', 'M', 0}, JXImageFileTypeBMP},
        {{'I', 'I', 42, 0}, JXImageFileTypeTIFF},
        {{'M', 'M', 0, 42}, JXImageFileTypeTIFF},
        {{'P', '6', '\n'}, JXImageFileTypePPM},
        {{'%', 'P', 'D', 'F', '-', '1'}, JXImageFileTypePDF},
        {{'%', '!', 'P', 'S'}, JXImageFileTypePostScript},
        {{0, 0, 0, 0x12, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0}, JXImageFileTypeHEIC},
        {{0, 0, 0, 0x12, 'f', 't', 'y', 'p', 'm', 'o', 'o', 'v', 0, 0, 0, 0}, JXImageFileTypeHEIC},
        {{'U', 'N', 'I', 'R', 'A', 'S', 'T', 0}, JXImageFileTypeURF},
        {{'G', 'I', 'F', '8', '7', 'a'}, JXImageFileTypeGIF},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, JXImageFileTypeGIF},
        {{0, 0, 1, 0, 1, 0}, JXImageFileTypeICO},
        {{0x89, 'P', 'N'}, JXImageFileTypeUnknown},
        {{'G', 'I', 'F', '8'}, JXImageFileTypeUnknown},
        {{0, 0, 2, 0, 1, 0}, JXImageFileTypeUnknown}, // a cursor
        {{}, JXImageFileTypeUnknown},
    };
    for (const auto& c : cases) {
        std::string path = dir.path("f");
        writeFile(path, c.bytes);
        EXPECT_EQ(c.type, agg_detectFileType(path.c_str())) << c.bytes.size() << " bytes";
    }
    // A file that cannot be opened gives 0.
    EXPECT_EQ(0, agg_detectFileType(dir.path("missing").c_str()));

    // A PDF is recognised but not loaded.
    std::string pdf = dir.path("doc");
    writeFile(pdf, {'%', 'P', 'D', 'F', '-', '1', '.', '4', '\n'});
    Loaded l;
    EXPECT_EQ(0, agg_load_image_rgb24(pdf.c_str(), l.image, 0));
    EXPECT_EQ(nullptr, l.image.buf());
}

TEST(ImageLoaders, TypeFromTheNameUsesAtMostFourCharacters) {
    // The part after the last dot counts, in either case, and no more than four characters of it:
    // "tiffany" is read as "tiff" and matches, while "pngx" is compared with its x and does not. A
    // GIF gives 0 here although its first bytes identify it.
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"a.png", 1},       {"a.JPEG", 2}, {"a.jpg", 2},     {"x.y/a.Bmp", 3},
        {"a.TIFF", 4},      {"a.tif", 4},  {"a.tiffany", 4}, {"a.ppm", 5},
        {"a.pdf", 6},       {"a.ps", 7},   {"a.heic", 8},    {"a.urf", 9},
        {"noextension", 0}, {"a.gif", 0},  {"a.", 0},        {"a.pngx", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.type, agg_getFileType(c.name)) << c.name;
    // A null name is answered like one without an extension.
    EXPECT_EQ(0, agg_getFileType(nullptr));
}

TEST(ImageLoaders, PngColourTypesExpandToEightBitRGBA) {
    TempDir dir;
    // The expected bytes follow from the packing. The 1-bit byte 0x40 starts with the bits 0 and
    // 1, so black then white. The palette picture uses entry 1 and then entry 0, and its single
    // transparency value of 77 belongs to entry 0, so the second pixel is the translucent one. At
    // 16 bits the high byte is what remains: 0xABCD gives 0xAB.
    const struct {
        const char* name;
        PngDesc desc;
        Bytes rgba; // the two pixels expected
    } cases[] = {
        {"grey",
         {2, 1, PNG_COLOR_TYPE_GRAY, 8, {9, 250}, {}, {}},
         {9, 9, 9, 255, 250, 250, 250, 255}},
        {"grey 1-bit",
         {2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x40}, {}, {}},
         {0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey alpha",
         {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {9, 10, 250, 200}, {}, {}},
         {9, 9, 9, 10, 250, 250, 250, 200}},
        {"palette with transparency",
         {2, 1, PNG_COLOR_TYPE_PALETTE, 8, {1, 0}, {{10, 20, 30}, {40, 50, 60}}, {77}},
         {40, 50, 60, 255, 10, 20, 30, 77}},
        {"rgb 16-bit",
         {2,
          1,
          PNG_COLOR_TYPE_RGB,
          16,
          {0xAB, 0xCD, 0, 0, 0xFF, 0xFF, 0, 0, 0x12, 0x34, 0, 1},
          {},
          {}},
         {0xAB, 0, 255, 255, 0, 0x12, 0, 255}},
        {"rgba",
         {2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"interlaced",
         {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}, {}, {}, true},
         {1, 2, 3, 255, 4, 5, 6, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path("p.png");
        writePng(path, c.desc);
        Loaded rgba, rgb;
        ASSERT_EQ(1, agg_load_png_rgba32(path.c_str(), rgba.image, 0));
        // Two pixels of four bytes and no padding, which lets the loop index all() directly.
        EXPECT_EQ(8, rgba.image.stride());
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(c.rgba[i], rgba.all()[i], 1) << "byte " << i;
        ASSERT_EQ(1, agg_load_image_rgb24(path.c_str(), rgb.image, 0));
        EXPECT_EQ(6, rgb.image.stride());
        // Loading without alpha drops it and does not blend: the grey pixel of value 9 and alpha
        // 10 still gives 9 in each channel.
        const Bytes three = rgb.all();
        for (size_t p = 0; p < 2; ++p)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(c.rgba[p * 4 + k], three[p * 3 + k], 1);
    }
}

TEST(ImageLoaders, FlipReversesTheRowsOfEveryFormat) {
    TempDir dir;
    const unsigned w = 5, h = 4;
    // Rows differ strongly so that even a JPEG keeps them apart.
    Bytes px(w * h * 4);
    // Red tells the rows apart (0, 80, 160, 240) and green the columns. The width of 5 makes a
    // 24-bit BMP row 15 bytes long, which that format pads to 16.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* p = &px[(y * w + x) * 4];
            p[0] = (unsigned char)(y * 80);
            p[1] = (unsigned char)(x * 10);
            p[2] = 100;
            p[3] = 255;
        }
    agg::rendering_buffer buf(px.data(), w, h, int(w * 4));
    const char* names[] = {"f.png", "f.jpg", "f.bmp", "f.tif"};
    ASSERT_EQ(1, agg_save_png(dir.path(names[0]).c_str(), buf));
    ASSERT_EQ(1, agg_save_jpeg(dir.path(names[1]).c_str(), buf, 95));
    ASSERT_EQ(1, agg_save_bmp(dir.path(names[2]).c_str(), buf));
    ASSERT_EQ(1, agg_save_tiff(dir.path(names[3]).c_str(), buf));
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (unsigned channels : {3u, 4u}) {
            Loaded up, down;
            std::string path = dir.path(name);
            // The two loaders share one signature, so a plain function pointer picks the channel
            // count.
            auto load = channels == 3 ? agg_load_image_rgb24 : agg_load_image_rgba32;
            ASSERT_EQ(1, load(path.c_str(), up.image, 0));
            ASSERT_EQ(1, load(path.c_str(), down.image, 1));
            ASSERT_EQ(w, up.image.width());
            ASSERT_EQ(h, up.image.height());
            EXPECT_EQ(int(w * channels), up.image.stride());
            for (unsigned y = 0; y < h; ++y) {
                // Row 0 of the upright picture must be row 3 of the flipped one. The match is
                // exact even for the JPEG, since both loads decode the same data and differ only
                // in where the rows go.
                EXPECT_EQ(0, std::memcmp(up.image.row_ptr(int(y)),
                                         down.image.row_ptr(int(h - 1 - y)), w * channels));
                // The JPEG's chroma subsampling blurs the strong steps between rows.
                EXPECT_NEAR(y * 80, up.px(2, y, channels)[0], name[2] == 'j' ? 40 : 0);
                if (channels == 4) {
                    // Of these formats the JPEG stores no alpha at all; asked for four channels,
                    // the loader must fill in 255.
                    EXPECT_EQ(255, up.px(2, y, channels)[3]);
                }
            }
        }
    }
}

TEST(ImageLoaders, BmpOfWidthFiveLoadsWithoutSkew) {
    TempDir dir;
    // Stored rows (bottom first) of 16 bytes: 15 pixel bytes and one pad byte.
    Bytes file = {'B', 'M', 86, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                  0,   0,   0,  5, 0, 0, 0, 2, 0, 0, 0,  1, 0, 24, 0};
    // The 30 bytes listed reach as far as the bit count, 24. The other header fields are zero,
    // among them the compression, and the pixels begin at 54 as the header says. The file size of
    // 86 is 54 + 2 * 16.
    file.resize(54, 0);
    for (int row = 0; row < 2; ++row) {
        // Pixels are stored blue, green, red: blue is the column, green the stored row and red is
        // 200 throughout.
        for (int x = 0; x < 5; ++x)
            file.insert(file.end(), {(unsigned char)(x), (unsigned char)(row), 200});
        // A pad byte unlike any pixel value: a reader that took it for a pixel would shift the
        // second stored row by one byte.
        file.push_back(0xEE);
    }
    writeFile(dir.path("w5.bmp"), file);
    Loaded top, bottom;
    ASSERT_EQ(1, agg_load_bmp_rgb24(dir.path("w5.bmp").c_str(), top.image, 0));
    // The second load differs in both channels and direction, so the padding is checked on either
    // path.
    ASSERT_EQ(1, agg_load_bmp_rgba32(dir.path("w5.bmp").c_str(), bottom.image, 1));
    for (unsigned x = 0; x < 5; ++x) {
        // Without flip the first result row is the picture's top, the file's last stored row.
        const unsigned char* t = top.px(x, 0, 3);
        // The loader has turned the stored order into red, green, blue, so 200 is first and the
        // column last. Green is 1 because the upper row was stored second.
        EXPECT_EQ(200, t[0]);
        EXPECT_EQ(1, t[1]);
        EXPECT_EQ(x, t[2]);
        const unsigned char* b = bottom.px(x, 0, 4);
        // With flip the first result row is the first stored one, whose green is 0.
        EXPECT_EQ(0, b[1]);
        EXPECT_EQ(x, b[2]);
        EXPECT_EQ(255, b[3]);
    }
}

TEST(ImageLoaders, JpegColourSpaces) {
    TempDir dir;
    // Adobe's four-component JPEGs hold inverted ink (0 is full ink); without its marker the
    // values are plain ink.
    const struct {
        // Ink is listed as cyan, magenta, yellow, black. With the marker, {0, 255, 255, 255} is
        // full cyan and nothing else, so red vanishes: 0, 255, 255. Without it, {0, 255, 0, 0} is
        // full magenta, which takes away green: 255, 0, 255.
        unsigned char cmyk[4];
        bool adobe;
        unsigned char rgb[3];
    } cmykCases[] = {
        {{0, 0, 0, 0}, true, {0, 0, 0}},           {{255, 255, 255, 255}, true, {255, 255, 255}},
        {{0, 255, 255, 255}, true, {0, 255, 255}}, {{255, 255, 255, 0}, true, {0, 0, 0}},
        {{0, 0, 0, 0}, false, {255, 255, 255}},    {{0, 255, 0, 0}, false, {255, 0, 255}},
    };
    for (const auto& c : cmykCases) {
        writeCmykJpeg(dir.path("c.jpg"), c.cmyk, c.adobe);
        Loaded l;
        ASSERT_EQ(1, agg_load_jpeg_rgba32(dir.path("c.jpg").c_str(), l.image, 0));
        // The tolerance allows for the rounding of a lossy format; the picture is flat, so any
        // pixel would do.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c.rgb[k], l.px(3, 3, 4)[k], 2) << int(c.cmyk[0]) << " " << k;
        EXPECT_EQ(255, l.px(3, 3, 4)[3]);
    }
    Bytes grey(64, 90);
    ASSERT_EQ(1, jpeg_utils_save_buffer_to_jpeg(dir.path("g.jpg").c_str(), grey.data(), 8, 8, 100,
                                                JXImagePixelFormatGray));
    Loaded g;
    ASSERT_EQ(1, agg_load_jpeg_rgb24(dir.path("g.jpg").c_str(), g.image, 0));
    // Grey spread over three channels must be equal in them exactly, while the level itself may be
    // off by one from the compression.
    EXPECT_EQ(g.px(1, 1, 3)[0], g.px(1, 1, 3)[2]);
    EXPECT_NEAR(90, g.px(1, 1, 3)[1], 1);
}

TEST(ImageLoaders, TiffLayouts) {
    TempDir dir;
    // The tables for red, green and blue follow each other, 256 entries each, so map[256 + 2] is
    // the green part of entry 2. Entries have 16 bits and 0xFFFF must come out as 255.
    std::vector<uint16_t> map(3 * 256, 0);
    map[1] = 0xFFFF;       // entry 1: red
    map[256 + 2] = 0xFFFF; // entry 2: green
    // Where white is zero, the stored 0 must load as 255. The 16-bit samples are written low byte
    // first: {0, 0x80} is 0x8000 and gives 128. The bilevel picture is eight pixels wide, but only
    // the first two are compared; the byte 0x80 makes the first white and the second black.
    const struct {
        const char* name;
        TiffDesc desc;
        Bytes rgb; // the two pixels expected
    } cases[] = {
        {"grey", {2, 1, 1, 8, PHOTOMETRIC_MINISBLACK, {10, 240}, {}}, {10, 10, 10, 240, 240, 240}},
        {"white is zero",
         {2, 1, 1, 8, PHOTOMETRIC_MINISWHITE, {0, 255}, {}},
         {255, 255, 255, 0, 0, 0}},
        {"rgb", {2, 1, 3, 8, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5, 6}, {}}, {1, 2, 3, 4, 5, 6}},
        {"rgba, alpha skipped",
         {2, 1, 4, 8, PHOTOMETRIC_RGB, {1, 2, 3, 255, 4, 5, 6, 255}, {}},
         {1, 2, 3, 4, 5, 6}},
        {"rgb 16-bit",
         {2, 1, 3, 16, PHOTOMETRIC_RGB, {0, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0, 0, 0, 0}, {}},
         {255, 0, 128, 255, 0, 0}},
        {"palette", {2, 1, 1, 8, PHOTOMETRIC_PALETTE, {1, 2}, map}, {255, 0, 0, 0, 255, 0}},
        {"bilevel", {8, 1, 1, 1, PHOTOMETRIC_MINISBLACK, {0x80}, {}}, {255, 255, 255, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.path("t.tif");
        writeTiff(path, c.desc);
        Loaded rgb, rgba;
        ASSERT_EQ(1, agg_load_tiff_rgb24(path.c_str(), rgb.image, 0));
        ASSERT_EQ(1, agg_load_image_rgba32(path.c_str(), rgba.image, 0));
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(c.rgb[i], rgb.all()[i], 1) << "byte " << i;
            // Maps a byte of the three-channel result to its place among four channels: i = 4 is
            // green of the second pixel, at 4 / 3 * 4 + 4 % 3 = 5.
            EXPECT_NEAR(c.rgb[i], rgba.all()[i / 3 * 4 + i % 3], 1) << "byte " << i;
        }
        EXPECT_EQ(255, rgba.all()[3]);
    }
}

TEST(ImageLoaders, DamagedFilesFailAndLeaveTheAccessor) {
    TempDir dir;
    Bytes px(16 * 16 * 3, 77);
    // One flat colour of 77 in 16 x 16 pixels is the sound picture from which the damaged ones
    // below are cut or altered.
    ASSERT_EQ(1, png_utils_save_buffer_to_png(dir.path("ok.png").c_str(), px.data(), 16, 16, 2));
    ASSERT_EQ(1,
              jpeg_utils_save_buffer_to_jpeg(dir.path("ok.jpg").c_str(), px.data(), 16, 16, 90, 2));
    ASSERT_EQ(1, tiff_utils_save_buffer_to_tiff(dir.path("ok.tif").c_str(), px.data(), 16, 16, 2));
    Bytes png = readFile(dir.path("ok.png"));
    Bytes jpg = readFile(dir.path("ok.jpg"));
    Bytes tif = readFile(dir.path("ok.tif"));
    // The width is at byte 16 of a PNG and the height at byte 20, high byte first. The header's
    // checksum is left as it was, so the file must fail on that before its size matters.
    Bytes hugePng = png;
    hugePng[16] = 0x00, hugePng[17] = 0x00, hugePng[18] = 0x40, hugePng[19] = 0x00; // width 16384
    hugePng[20] = 0x00, hugePng[21] = 0x00, hugePng[22] = 0x40, hugePng[23] = 0x00;
    // The same PNG claiming 10000 x 10000 pixels, its header's checksum mended.
    Bytes wide = png;
    // 0x2710 is 10000. The two upper bytes of each size are already zero, because the picture was
    // 16 x 16.
    wide[18] = 0x27, wide[19] = 0x10, wide[22] = 0x27, wide[23] = 0x10;
    // Starts at byte 12, behind the signature and the chunk's length, and covers four bytes of
    // type and 13 of data. The result goes to byte 29, high byte first. With a valid checksum the
    // size itself is what gets the file refused: 100,000,000 pixels against a limit of 67,108,864.
    const uLong crc = crc32(0, wide.data() + 12, 17); // over the chunk's type and data
    for (int k = 0; k < 4; ++k)
        wide[29 + size_t(k)] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    const std::string pdf = "%PDF-1.4\n";
    // Each failure keeps a reason for the caller's message, and the decoders print nothing.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"png cut", Bytes(png.begin(), png.begin() + long(png.size() / 2)), "a damaged PNG: "},
        {"png header only", Bytes(png.begin(), png.begin() + 8), "a damaged PNG: "},
        {"png size without its checksum", hugePng, "a damaged PNG: IHDR: CRC error"},
        {"png too large", wide,
         "too large: 10000 x 10000 pixels, more than the 67108864 this program decodes"},
        {"jpeg cut header", Bytes(jpg.begin(), jpg.begin() + 40), "a damaged JPEG: "},
        {"jpeg garbage", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7}, "a damaged JPEG: "},
        {"tiff cut", Bytes(tif.begin(), tif.begin() + 8), "a damaged TIFF"},
        {"bmp short", {'B', 'M', 1, 2, 3}, "a BMP this program does not read"},
        {"gif cut", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "a damaged GIF: "},
        {"ico cut", {0, 0, 1, 0, 1}, "a damaged ICO: it ends early"},
        {"ico entry past the end",
         {0, 0, 1, 0, 1, 0, 8, 8, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 22, 0, 0, 0},
         "a damaged ICO: it holds no picture"},
        {"text", {'t', 'e', 'x', 't'}, "not a PNG, JPEG, BMP, TIFF, GIF or ICO image"},
        {"pdf", Bytes(pdf.begin(), pdf.end()),
         "a kind of file this program does not read as a picture"},
    };
    unsigned char sentinel[4];
    // Capturing starts before the first load and ends after the last, so output from any of the
    // cases would show in the one comparison that follows.
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("bad"), c.bytes);
        for (auto load : {agg_load_image_rgb24, agg_load_image_rgba32}) {
            // The buffer already points at memory of the test, so a loader that attached or
            // cleared it before it was sure of success would be caught.
            agg::rendering_buffer image(sentinel, 1, 1, 4);
            EXPECT_EQ(0, load(dir.path("bad").c_str(), image, 0));
            EXPECT_EQ(sentinel, image.buf());
            EXPECT_EQ(1u, image.width());
            // The text is copied before another load can replace it. Only its beginning is
            // compared, since the decoding libraries may add their own words behind it.
            const std::string reason = agg_image_load_failure();
            EXPECT_EQ(0u, reason.find(c.reason)) << reason;
        }
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Pixels complete, end chunk missing: the picture is still there.
    writeFile(dir.path("noend.png"), Bytes(png.begin(), png.end() - 12));
    // The 12 bytes removed above are the whole end chunk: length, type and checksum, with no data.
    Loaded noEnd;
    ASSERT_EQ(1, agg_load_png_rgb24(dir.path("noend.png").c_str(), noEnd.image, 0));
    EXPECT_EQ(77, noEnd.px(15, 15, 3)[2]);
    // A successful load also clears the reason left by the failures before it.
    EXPECT_STREQ("", agg_image_load_failure());

    // A file that does not exist leaves an empty buffer empty, here for each format's own loader.
    agg::rendering_buffer image;
    EXPECT_EQ(0, agg_load_png_rgb24(dir.path("missing.png").c_str(), image, 0));
    EXPECT_EQ(0, agg_load_jpeg_rgb24(dir.path("missing.jpg").c_str(), image, 0));
    EXPECT_EQ(0, agg_load_tiff_rgb24(dir.path("missing.tif").c_str(), image, 0));
    EXPECT_EQ(nullptr, image.buf());
}

TEST(ImageLoaders, TiffWhoseDataCannotFillItsSizeFailsBeforeAllocating) {
    // A few bytes of strip claiming 8000 x 8000 pixels: refused from the strip sizes, before
    // 256 MB are allocated and cleared for a picture whose first rows are all there is.
    TempDir dir;
    // Every strip is far too short for its claim. Uncompressed, 8000 x 8000 bytes are 64,000,000,
    // and 64 are there. In PackBits a count byte of 0x81 repeats the next byte 128 times, so those
    // four bytes expand to 256. The 1-bit group 4 picture would need 8,000,000 bytes and has 16.
    const struct {
        const char* name;
        uint16_t compression, bps;
        Bytes strip;
    } cases[] = {
        {"uncompressed", COMPRESSION_NONE, 8, Bytes(64, 0x80)},
        {"deflate", COMPRESSION_ADOBE_DEFLATE, 8, Bytes(64, 0x80)},
        {"packbits", COMPRESSION_PACKBITS, 8, {0x81, 0x80, 0x81, 0x80}},
        {"group 4", COMPRESSION_CCITTFAX4, 1, Bytes(16, 0x80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("claim.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(nullptr, tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8000u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8000u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, c.bps);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        // One strip holds all the rows, so the single strip written below is all the data there
        // is.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8000u);
        // The raw call stores the bytes as they are, with no encoder and no check against the size
        // claimed.
        TIFFWriteRawStrip(tif, 0, const_cast<unsigned char*>(c.strip.data()),
                          tmsize_t(c.strip.size()));
        TIFFClose(tif);
        agg::rendering_buffer image;
        EXPECT_EQ(0, agg_load_image_rgb24(path.c_str(), image, 0));
        EXPECT_EQ(nullptr, image.buf());
        EXPECT_STREQ("a damaged TIFF: its data cannot fill 8000 x 8000 pixels",
                     agg_image_load_failure());
    }
    // A flat picture compresses far, yet within what its compression can expand to.
    Bytes flat(600 * 400, 200);
    // The check must not refuse sound files that compress very well. In PackBits a row of 600
    // equal bytes takes five runs, ten bytes in all, which is close to the 64 to 1 that the format
    // can reach at best.
    for (uint16_t compression : {COMPRESSION_ADOBE_DEFLATE, COMPRESSION_LZW, COMPRESSION_PACKBITS}) {
        SCOPED_TRACE(compression);
        const std::string path = dir.path("flat.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(nullptr, tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 600u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 400u);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 400u);
        for (unsigned i = 0; i < 400; ++i)
            TIFFWriteScanline(tif, flat.data() + i * 600, i, 0);
        TIFFClose(tif);
        Loaded l;
        ASSERT_EQ(1, agg_load_image_rgb24(path.c_str(), l.image, 0)) << agg_image_load_failure();
        // The last pixel of the last row, to show that the picture was decoded to its end.
        EXPECT_EQ(200, l.px(599, 399, 3)[1]);
    }
}

TEST(ImageLoaders, TiffOfACompressionLibtiffLacksFailsBeforeAllocating) {
    // 8000 x 8000 in one strip of compression 24832, which no libtiff decodes: refused before
    // 256 MB are allocated and cleared for each load (the check of what the data can fill
    // cannot judge a compression it does not know).
    auto le16 = [](Bytes& b, unsigned v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto le32 = [&](Bytes& b, unsigned v) {
        le16(b, v & 0xffff);
        le16(b, v >> 16);
    };
    // The tags are in rising order, as TIFF demands of a directory. They give width, height, bits
    // per sample, compression, photometric meaning, strip offset, rows per strip and strip length.
    // The offset is 0 here and filled in while writing.
    const unsigned entries[][3] = {// tag, type (3 short, 4 long), value
                                   {256, 4, 8000}, {257, 4, 8000}, {258, 3, 1},
                                   {259, 3, 24832}, {262, 3, 1},  {273, 4, 0},
                                   {278, 4, 8000}, {279, 4, 16}};
    const unsigned count = sizeof entries / sizeof entries[0];
    // Header 8, entry count 2, eight entries of 12 and the link to the next directory 4: the strip
    // begins at 8 + 2 + 96 + 4 = 110.
    const unsigned stripAt = 8 + 2 + count * 12 + 4;
    Bytes file = {'I', 'I', 42, 0};
    // The first directory follows the 8-byte header directly.
    le32(file, 8);
    le16(file, count);
    for (const auto& e : entries) {
        le16(file, e[0]);
        le16(file, e[1]);
        // Each entry holds one value, which therefore fits in the entry itself and needs no
        // offset.
        le32(file, 1);
        unsigned v = e[0] == 273 ? stripAt : e[2];
        // A short takes the first two bytes of the four-byte value field, and the two behind it
        // are filled with zeros. Without them the following entries would be out of place.
        if (e[1] == 3) {
            le16(file, v);
            le16(file, 0);
        } else {
            le32(file, v);
        }
    }
    // No further directory follows.
    le32(file, 0);
    // The file is 110 bytes long by now, so this appends the 16 strip bytes that tag 279
    // announces.
    file.resize(stripAt + 16, 0x80);
    TempDir dir;
    const std::string path = dir.path("codec.tif");
    writeFile(path, file);
    agg::rendering_buffer image;
    EXPECT_EQ(0, agg_load_image_rgb24(path.c_str(), image, 0));
    EXPECT_EQ(nullptr, image.buf());
    EXPECT_STREQ("a TIFF this program does not read: compression 24832", agg_image_load_failure());
}

TEST(ImageLoaders, MaskLuminanceBecomesAlpha) {
    // The weighted sum is cut and not rounded: pure green at about 0.587 * 255 = 149.7 gives 149.
    // Equal channels can lose a step as well, 128 becoming 127 and 1 becoming 0, while full white
    // stays 255.
    const struct {
        unsigned char r, g, b, grey;
    } greys[] = {{128, 128, 128, 127}, {1, 1, 1, 0},     {255, 255, 255, 255},
                 {255, 0, 0, 76},      {0, 255, 0, 149}, {0, 0, 255, 29}};
    for (const auto& c : greys)
        EXPECT_EQ(c.grey, agg_rgbToGray(c.r, c.g, c.b)) << int(c.r) << "," << int(c.g);

    // A 2 x 2 image, a 1 x 1 mask, a 3 x 1 output.
    unsigned char img[16] = {10, 20, 30, 1, 40, 50, 60, 2, 70, 80, 90, 3, 1, 2, 3, 4};
    unsigned char msk[4] = {128, 128, 128, 0};
    unsigned char out[12];
    // A fill value that shows which output pixels were never written.
    std::memset(out, 0xAA, sizeof(out));
    // Three sizes on purpose. The first output pixel has both image and mask, the second is
    // outside the mask, and the third is outside the image.
    agg::rendering_buffer image(img, 2, 2, 8), mask(msk, 1, 1, 4), output(out, 3, 1, 12);
    EXPECT_EQ(1, agg_apply_image_mask_buffer_rgba32(image, mask, output));
    // The mask's grey replaces the image's own alpha: pixel one gets 127 instead of 1. Outside the
    // mask the alpha is 0 but the colour is still copied. Outside the image nothing is written, so
    // the fill remains.
    const unsigned char expected[12] = {10, 20, 30, 127, 40, 50, 60, 0, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(0, std::memcmp(expected, out, 12));

    TempDir dir;
    Bytes colour(4 * 4 * 3, 200), grey(4 * 4, 0);
    // Index 5 in rows of four is the pixel (1, 1), the single opaque one in the result.
    grey[5] = 255;
    ASSERT_EQ(1, png_utils_save_buffer_to_png(dir.path("c.png").c_str(), colour.data(), 4, 4, 2));
    ASSERT_EQ(1, png_utils_save_buffer_to_png(dir.path("m.png").c_str(), grey.data(), 4, 4, 0));
    ASSERT_EQ(1, agg_apply_image_mask(dir.path("c.png").c_str(), dir.path("m.png").c_str(),
                                      dir.path("out.png").c_str(), 90));
    Loaded l;
    ASSERT_EQ(1, agg_load_png_rgba32(dir.path("out.png").c_str(), l.image, 0));
    EXPECT_EQ(255, l.px(1, 1, 4)[3]);
    EXPECT_EQ(0, l.px(2, 1, 4)[3]);
    // A pixel made fully transparent keeps its colour of 200.
    EXPECT_EQ(200, l.px(2, 1, 4)[0]);
    for (const char* out : {"out.jpg", "out.bmp"}) {
        EXPECT_EQ(1, agg_apply_image_mask(dir.path("c.png").c_str(), dir.path("m.png").c_str(),
                                          dir.path(out).c_str(), 90))
            << out;
    }
    // TIFF is refused as the output format, although the loaders read it.
    EXPECT_EQ(0, agg_apply_image_mask(dir.path("c.png").c_str(), dir.path("m.png").c_str(),
                                      dir.path("out.tif").c_str(), 90));
    EXPECT_EQ(0, agg_apply_image_mask(dir.path("c.png").c_str(), dir.path("none.png").c_str(),
                                      dir.path("x.png").c_str(), 90));
    // A mask that cannot be loaded must fail before the output is created.
    EXPECT_FALSE(jx_test::fileExists(dir.path("x.png")));
}

TEST(ImageLoaders, CopyRectangleClipsToTheSource) {
    Bytes px(100 * 100 * 4);
    // Each pixel records its own position, x in the first byte and y in the second, so the first
    // pixel of a copy tells where it was taken from.
    for (unsigned y = 0; y < 100; ++y)
        for (unsigned x = 0; x < 100; ++x) {
            px[(y * 100 + x) * 4] = (unsigned char)x;
            px[(y * 100 + x) * 4 + 1] = (unsigned char)y;
        }
    agg::rendering_buffer src(px.data(), 100, 100, 400);
    // The corners may come in either order, and the larger ones are exclusive: {10, 10, 0, 0}
    // copies 0 to 9 each way. Flipped, it starts with row 9. Past the right or lower edge the
    // rectangle is cut, so 90 to 120 leaves ten columns. A negative corner or a start at 100 or
    // beyond gives an empty result, not a cut one.
    const struct {
        agg::rect_i rect;
        bool flip;
        unsigned w, h;
        unsigned char firstX, firstY;
    } cases[] = {
        {{10, 10, 0, 0}, false, 10, 10, 0, 0},    {{10, 10, 0, 0}, true, 10, 10, 0, 9},
        {{90, 0, 120, 10}, false, 10, 10, 90, 0}, {{5, 95, 15, 200}, false, 10, 5, 5, 95},
        {{-5, 0, 10, 10}, false, 0, 0, 0, 0},     {{0, -1, 10, 10}, false, 0, 0, 0, 0},
        {{101, 0, 120, 10}, false, 0, 0, 0, 0},   {{100, 0, 120, 10}, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect.x1);
        agg::rendering_buffer r = agg_copy_rendering_buffer_rect(src, c.rect, c.flip);
        EXPECT_EQ(c.w, r.width());
        EXPECT_EQ(c.h, r.height());
        // An empty result has no memory, so there is nothing more to compare or to free.
        if (c.w == 0) {
            EXPECT_EQ(nullptr, r.buf());
            continue;
        }
        // Rows of the copy are packed, and do not keep the source's stride of 400.
        EXPECT_EQ(int(c.w * 4), r.stride());
        EXPECT_EQ(c.firstX, r.row_ptr(0)[0]);
        EXPECT_EQ(c.firstY, r.row_ptr(0)[1]);
        // The copy has its own memory, and a rendering_buffer does not release what it points to,
        // so the caller must.
        std::free(r.buf());
    }
}

// One frame of a GIF written with giflib's encoder: its place, its colour indexes (rows top
// first), interlaced or not, and its transparent index (-1 for none).
struct GifFrame {
    int left, top, width, height;
    std::vector<GifPixelType> pixels;
    bool interlace = false;
    int transparent = -1;
};

// A GIF of a screen of the given size whose colour table is black, red, green, blue.
void writeGif(const std::string& path, int screenWidth, int screenHeight,
              const std::vector<GifFrame>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    ASSERT_NE(nullptr, gif);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Transparency is stored in an extension that belongs to GIF89a, hence the newer version.
    EGifSetGifVersion(gif, true);
    ASSERT_EQ(GIF_OK, EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map));
    for (const GifFrame& f : frames) {
        // The control block applies to the image that follows it, so it goes out before that
        // image's descriptor.
        if (f.transparent >= 0) {
            GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
            GifByteType block[4];
            EGifGCBToExtension(&control, block);
            ASSERT_EQ(GIF_OK, EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block));
        }
        ASSERT_EQ(GIF_OK,
                  EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr));
        // An interlaced frame's rows are written in the order of its four passes.
        std::vector<int> rows;
        // For 11 rows the passes give 0 and 8, then 4, then 2, 6 and 10, then the odd rows. A
        // frame that is not interlaced makes one pass from top to bottom.
        for (int pass = 0; pass < (f.interlace ? 4 : 1); ++pass) {
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int y = f.interlace ? start[pass] : 0; y < f.height;
                 y += f.interlace ? step[pass] : 1)
                rows.push_back(y);
        }
        // The rows in f.pixels stay in picture order; only the order of writing changes.
        for (int y : rows)
            ASSERT_EQ(GIF_OK,
                      EGifPutLine(gif,
                                  const_cast<GifPixelType*>(&f.pixels[size_t(y) * size_t(f.width)]),
                                  f.width));
    }
    EGifCloseFile(gif, &error);
    // giflib keeps its own copy of the colour table, so this one is freed separately.
    GifFreeMapObject(map);
}

// A GIF is its first frame at its place on the screen: its transparent colour and the rest of
// the screen are transparent (white without alpha), later frames are not drawn, and the rows of
// an interlaced frame come back in their places. A screen too large is refused before it is
// allocated, one far larger than its frame is cut to it, and a file cut short is damaged.
TEST(ImageLoaders, GifIsItsFirstFrameOnItsScreen) {
    TempDir dir;
    // Placed at (1, 1), so the pixel (2, 2) of the screen is the frame's (1, 1), which has index
    // 0, the transparent one. Its other neighbours in that row have index 3, blue.
    GifFrame first = {1, 1, 4, 3, {1, 1, 2, 2, 3, 0, 3, 3, 1, 2, 3, 1}, false, 0};
    // Green over the whole screen: had it been drawn, the corners tested below would no longer be
    // transparent.
    GifFrame second = {0, 0, 6, 5, std::vector<GifPixelType>(30, 2)};
    writeGif(dir.path("a.gif"), 6, 5, {first, second});
    Loaded rgba, rgb;
    ASSERT_EQ(1, agg_load_image_rgba32(dir.path("a.gif").c_str(), rgba.image, 0));
    ASSERT_EQ(1, agg_load_image_rgb24(dir.path("a.gif").c_str(), rgb.image, 0));
    ASSERT_EQ(6u, rgba.image.width());
    ASSERT_EQ(5u, rgba.image.height());
    const struct {
        unsigned x, y;
        unsigned char r, g, b, a;
    } pixels[] = {
        {0, 0, 255, 255, 255, 0}, {5, 4, 255, 255, 255, 0}, // the screen around the frame
        {1, 1, 255, 0, 0, 255},   {3, 1, 0, 255, 0, 255},
        {1, 2, 0, 0, 255, 255},   {2, 2, 255, 255, 255, 0}, // the transparent index
        {4, 3, 255, 0, 0, 255},
    };
    for (const auto& p : pixels) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(Bytes({p.r, p.g, p.b, p.a}),
                  Bytes(rgba.px(p.x, p.y, 4), rgba.px(p.x, p.y, 4) + 4));
        EXPECT_EQ(Bytes({p.r, p.g, p.b}), Bytes(rgb.px(p.x, p.y, 3), rgb.px(p.x, p.y, 3) + 3));
    }
    double dpi = 0;
    EXPECT_FALSE(agg_image_load_resolution(&dpi, &dpi)); // a GIF states none

    // A single column whose rows run red, green, blue and over again, so a row put back in the
    // wrong place mostly shows a wrong colour.
    GifFrame column = {0, 0, 1, 11, {}, true};
    for (int y = 0; y < 11; ++y)
        column.pixels.push_back(GifPixelType(1 + y % 3));
    writeGif(dir.path("interlaced.gif"), 1, 11, {column});
    Loaded interlaced;
    ASSERT_EQ(1, agg_load_image_rgb24(dir.path("interlaced.gif").c_str(), interlaced.image, 1));
    for (unsigned y = 0; y < 11; ++y) {
        const unsigned char* p = interlaced.px(0, 10 - y, 3); // flipped: bottom row first
        EXPECT_EQ(y % 3 == 0 ? 255 : 0, p[0]) << y;
        EXPECT_EQ(y % 3 == 1 ? 255 : 0, p[1]) << y;
        EXPECT_EQ(y % 3 == 2 ? 255 : 0, p[2]) << y;
    }

    // A screen of millions of pixels that its frame covers almost none of is cut to the frame;
    // one that the frame covers enough of stays whole.
    writeGif(dir.path("empty-screen.gif"), 2100, 2100, {{5, 7, 3, 2, {1, 2, 3, 3, 2, 1}}});
    // The screen has 4,410,000 pixels and the frame six. The result is 3 x 2 and starts at the
    // frame's own corner, no longer at the screen's.
    Loaded cropped;
    ASSERT_EQ(1, agg_load_image_rgba32(dir.path("empty-screen.gif").c_str(), cropped.image, 0));
    ASSERT_EQ(3u, cropped.image.width());
    ASSERT_EQ(2u, cropped.image.height());
    EXPECT_EQ(Bytes({255, 0, 0, 255}), Bytes(cropped.px(0, 0, 4), cropped.px(0, 0, 4) + 4));
    EXPECT_EQ(Bytes({0, 0, 255, 255}), Bytes(cropped.px(0, 1, 4), cropped.px(0, 1, 4) + 4));
    writeGif(dir.path("covered-screen.gif"), 2100, 2100,
             {{0, 0, 200, 100, std::vector<GifPixelType>(20000, 1)}});
    // Here the frame covers 20,000 of the 4,410,000 pixels, less than half a percent, and that is
    // already enough to keep the screen whole.
    Loaded whole;
    ASSERT_EQ(1, agg_load_image_rgb24(dir.path("covered-screen.gif").c_str(), whole.image, 0));
    EXPECT_EQ(2100u, whole.image.width());
    EXPECT_EQ(2100u, whole.image.height());

    // About 4.3 thousand million pixels of screen for a frame of one: the size is refused although
    // cutting it to the frame would leave a single pixel.
    writeGif(dir.path("huge.gif"), 65535, 65535, {{0, 0, 1, 1, {1}}});
    Bytes cut = readFile(dir.path("a.gif"));
    cut.resize(cut.size() - 20);
    writeFile(dir.path("cut.gif"), cut);
    const struct {
        const char* name;
        const char* reason;
    } failures[] = {
        {"huge.gif", "too large: 65535 x 65535 pixels"},
        {"cut.gif", "a damaged GIF: "},
    };
    for (const auto& f : failures) {
        Loaded l;
        EXPECT_EQ(0, agg_load_image_rgba32(dir.path(f.name).c_str(), l.image, 0)) << f.name;
        EXPECT_EQ(0u, std::string(agg_image_load_failure()).find(f.reason))
            << f.name << ": " << agg_image_load_failure();
    }
}

// A bitmap picture of an icon file: a 40-byte header (height counting the mask's rows), the
// palette, the colour rows and the mask rows, bottom row first, each padded to 4 bytes.
// colour(x, y) gives a palette index below 24 bits, else blue, green, red (and alpha).
Bytes iconBitmap(unsigned w, unsigned h, unsigned bits, const std::vector<uint32_t>& palette,
                 uint32_t (*colour)(unsigned x, unsigned y), bool (*masked)(unsigned x, unsigned y),
                 uint32_t compression = 0) {
    Bytes out;
    // Writes the lowest byte first, as icon files have their numbers.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back((unsigned char)(v >> (8 * i)));
    };
    // The header gives twice the picture's height, because the mask's rows are counted with the
    // colour rows.
    put(40, 4), put(w, 4), put(2 * h, 4), put(1, 2), put(bits, 2), put(compression, 4);
    put(0, 4), put(2835, 4), put(2835, 4), put(uint32_t(palette.size()), 4), put(0, 4);
    for (uint32_t entry : palette)
        put(entry, 4);
    // Rounds each row up to whole groups of 32 bits: 8 pixels of 24 bits are 192 bits and take 24
    // bytes, while 8 pixels of 1 bit still take 4.
    const size_t rowBytes = (w * bits + 31) / 32 * 4, maskBytes = (w + 31) / 32 * 4;
    for (unsigned i = 0; i < h; ++i) {
        Bytes row(rowBytes, 0);
        for (unsigned x = 0; x < w; ++x) {
            // The loop runs in stored order, bottom row first, so the picture row is h - 1 - i.
            const uint32_t v = colour(x, h - 1 - i);
            if (bits >= 16) {
                // The low byte comes first, so a value such as 0xFF0000 is stored as blue 0, green
                // 0, red 255.
                for (unsigned k = 0; k < bits / 8; ++k)
                    row[x * (bits / 8) + k] = (unsigned char)(v >> (8 * k));
            } else {
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, pixel 0 is
                // shifted by 4 and pixel 1 by 0; at 8 bits the shift is 0 throughout.
                row[x * bits / 8] |= (unsigned char)(v << (8 - bits - x * bits % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    // A set mask bit marks a transparent pixel, again with the leftmost one in the highest bit.
    for (unsigned i = 0; i < h; ++i) {
        Bytes row(maskBytes, 0);
        for (unsigned x = 0; x < w; ++x)
            if (masked(x, h - 1 - i))
                row[x / 8] |= (unsigned char)(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// An icon file of the pictures, each with its directory entry.
Bytes iconFile(const std::vector<Bytes>& pictures) {
    Bytes out = {0, 0, 1, 0, (unsigned char)pictures.size(), 0};
    // The first picture follows the 6-byte header and one 16-byte entry for each picture: with two
    // pictures it begins at 38.
    uint32_t offset = uint32_t(6 + 16 * pictures.size());
    for (const Bytes& p : pictures) {
        const uint32_t fields[] = {uint32_t(p.size()), offset};
        // Every entry claims 16 x 16 at 32 bits, whatever its picture really is. A loader that
        // chose by the directory could not tell the pictures apart.
        Bytes entry = {16, 16, 0, 0, 1, 0, 32, 0};
        for (uint32_t v : fields)
            for (int i = 0; i < 4; ++i)
                entry.push_back((unsigned char)(v >> (8 * i)));
        out.insert(out.end(), entry.begin(), entry.end());
        // The pictures are appended below in the same order with no gaps, which is what makes
        // these offsets right.
        offset += uint32_t(p.size());
    }
    for (const Bytes& p : pictures)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An icon file gives its largest picture (its sizes read from the pictures, not the
// directory): a PNG picture as any PNG, a bitmap of 1, 4, 8, 24 or 32 bits with its mask, or
// its alpha at 32 bits, making pixels transparent. A picture the file does not hold whole, or
// compressed, is refused.
TEST(ImageLoaders, IcoIsItsLargestPicture) {
    TempDir dir;
    // The lambdas capture nothing, so they convert to the plain function pointers that iconBitmap
    // takes. This one gives palette index 1 on the left half and 2 on the right.
    auto halves = [](unsigned x, unsigned) -> uint32_t { return x < 4 ? 1 : 2; };
    auto corner = [](unsigned x, unsigned y) { return x < 2 && y < 2; };
    auto none = [](unsigned, unsigned) { return false; };
    // Palette entries hold blue, green, red and 0: black, red, blue.
    const std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x0000FF};
    // The palette is written low byte first as well, so entry 1, 0xFF0000, is red and entry 2 is
    // blue. The mask hides the 2 x 2 pixels at the upper left.
    const Bytes four = iconBitmap(8, 8, 4, palette, halves, corner);
    const Bytes one = iconBitmap(
        8, 8, 1, {0x000000, 0xFF0000}, [](unsigned x, unsigned) -> uint32_t { return x < 4; },
        corner);
    const Bytes eight = iconBitmap(8, 8, 8, palette, halves, corner);
    const Bytes twentyFour = iconBitmap(
        8, 8, 24, {}, [](unsigned x, unsigned) -> uint32_t { return x < 4 ? 0xFF0000 : 0xFF; },
        corner);
    // 16 x 16 green, its top row without alpha; its mask (all clear) is not read.
    const Bytes thirtyTwo = iconBitmap(
        16, 16, 32, {},
        [](unsigned, unsigned y) -> uint32_t { return y == 0 ? 0xC800 : 0xFF00C800; }, none);
    // At 24 x 20 it is larger than either bitmap, and its case places it between them, so neither
    // being first nor being last can explain the choice.
    PngDesc png = {24, 20, PNG_COLOR_TYPE_RGB, 8, Bytes(24 * 20 * 3, 90), {}, {}};
    writePng(dir.path("p.png"), png);
    const Bytes pngPicture = readFile(dir.path("p.png"));
    // Pixels hidden by a mask are expected as white with alpha 0. A 32-bit picture keeps the
    // colour under its own alpha of 0, so its top row is expected as 0, 200, 0, 0.
    const struct {
        const char* what;
        std::vector<Bytes> pictures;
        unsigned width, height;
        // pixels (x, y) with their red, green, blue and alpha
        std::vector<std::array<unsigned, 6>> expected;
    } cases[] = {
        {"4 bits with a mask",
         {four},
         8,
         8,
         {{{0, 0, 255, 255, 255, 0}}, {{2, 0, 255, 0, 0, 255}}, {{7, 7, 0, 0, 255, 255}}}},
        {"1 bit",
         {one},
         8,
         8,
         {{{0, 1, 255, 255, 255, 0}}, {{2, 2, 255, 0, 0, 255}}, {{6, 2, 0, 0, 0, 255}}}},
        {"8 bits", {eight}, 8, 8, {{{1, 1, 255, 255, 255, 0}}, {{5, 5, 0, 0, 255, 255}}}},
        {"24 bits",
         {twentyFour},
         8,
         8,
         {{{0, 0, 255, 255, 255, 0}}, {{3, 3, 255, 0, 0, 255}}, {{4, 3, 0, 0, 255, 255}}}},
        {"the larger of two bitmaps",
         {four, thirtyTwo},
         16,
         16,
         {{{3, 0, 0, 200, 0, 0}}, {{3, 1, 0, 200, 0, 255}}}},
        {"a PNG larger than both",
         {four, pngPicture, thirtyTwo},
         24,
         20,
         {{{10, 10, 90, 90, 90, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.path("i.ico"), iconFile(c.pictures));
        Loaded l;
        ASSERT_EQ(1, agg_load_image_rgba32(dir.path("i.ico").c_str(), l.image, 0))
            << agg_image_load_failure();
        EXPECT_EQ(c.width, l.image.width());
        EXPECT_EQ(c.height, l.image.height());
        for (const auto& p : c.expected) {
            const unsigned char* px = l.px(p[0], p[1], 4);
            EXPECT_EQ((std::array<unsigned, 4>{p[2], p[3], p[4], p[5]}),
                      (std::array<unsigned, 4>{px[0], px[1], px[2], px[3]}))
                << p[0] << "," << p[1];
        }
    }
    Bytes cut = iconFile({four});
    // The picture has 40 bytes of header, 12 of palette, 32 of colour and 32 of mask. Taking 40
    // off removes the mask and the last 8 bytes of colour.
    cut.resize(cut.size() - 40); // into the colour rows
    // The compressed case differs from a readable one in the header's compression field alone; its
    // rows are stored plainly. The message names the bit count in both of the last two cases.
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } failures[] = {
        {"picture cut", cut, "a damaged ICO: "},
        {"compressed", iconFile({iconBitmap(8, 8, 8, palette, halves, corner, 1)}),
         "an ICO picture this program does not read (8-bit or compressed)"},
        {"16 bits", iconFile({iconBitmap(8, 8, 16, {}, halves, corner)}),
         "an ICO picture this program does not read (16-bit or compressed)"},
    };
    for (const auto& f : failures) {
        writeFile(dir.path("bad.ico"), f.file);
        Loaded l;
        EXPECT_EQ(0, agg_load_image_rgba32(dir.path("bad.ico").c_str(), l.image, 0)) << f.what;
        EXPECT_EQ(0u, std::string(agg_image_load_failure()).find(f.reason))
            << f.what << ": " << agg_image_load_failure();
    }
}

// The resolution a picture states comes with it, per inch whatever its file's unit: a PNG's
// pHYs chunk, a JPEG's JFIF density (the saver writes the one it is given), a TIFF's tags, a
// BMP's pixels per metre. A picture that states none, and a failed load, give none.
TEST(ImageLoaders, ResolutionTheFileStates) {
    TempDir dir;
    // The grey rows serve the savers and both writers, at three bytes a pixel and 48 bytes a row.
    Bytes grey(16 * 16 * 3, 128);
    agg::rendering_buffer buf(grey.data(), 16, 16, 48);
    PngDesc png = {16, 16, PNG_COLOR_TYPE_RGB, 8, grey, {}, {}};
    // 11811 pixels per metre times 0.0254 metres per inch is 299.9994, within the 0.01 allowed
    // below.
    png.pixelsPerMetre = 11811; // 300 dpi
    writePng(dir.path("300.png"), png);
    // The same picture again, now without a pHYs chunk, which is written only for values above 0.
    png.pixelsPerMetre = 0;
    writePng(dir.path("none.png"), png);
    ASSERT_EQ(1, agg_save_jpeg(dir.path("150.jpg").c_str(), buf, 90, 150, 150));
    ASSERT_EQ(1, agg_save_jpeg(dir.path("none.jpg").c_str(), buf, 90));
    TiffDesc tiff = {16, 16, 3, 8, PHOTOMETRIC_RGB, grey, {}};
    // Stated per centimetre: 40 * 2.54 = 101.6.
    tiff.resolution = 40; // per centimetre: 101.6 dpi
    tiff.resolutionUnit = RESUNIT_CENTIMETER;
    writeTiff(dir.path("cm.tif"), tiff);
    ASSERT_EQ(1, agg_save_bmp(dir.path("600.bmp").c_str(), buf));
    // The saver is given no resolution for a BMP, so the two header fields are overwritten in the
    // finished file.
    Bytes bmp = readFile(dir.path("600.bmp"));
    // 0x5C46 is 23622, stored low byte first; times 0.0254 it is 599.9988.
    for (size_t at : {38u, 42u}) // pixels per metre, both directions: 23622
        bmp[at] = 0x46, bmp[at + 1] = 0x5C, bmp[at + 2] = 0, bmp[at + 3] = 0;
    writeFile(dir.path("600.bmp"), bmp);
    const struct {
        const char* name;
        double dpi; // 0 for none
    } cases[] = {
        {"300.png", 300},  {"none.png", 0},  {"150.jpg", 150},   {"none.jpg", 0},
        {"cm.tif", 101.6}, {"600.bmp", 600}, {"missing.png", 0},
    };
    for (const auto& c : cases) {
        Loaded l;
        // The result is ignored because the missing file is one of the cases. It comes right after
        // a picture of 600 dpi, so a resolution left over from the load before would be noticed.
        agg_load_image_rgba32(dir.path(c.name).c_str(), l.image, 0);
        // A value that no picture states: if there is no resolution, the call must leave the
        // numbers it was given alone.
        double x = -1, y = -1;
        EXPECT_EQ(c.dpi > 0, agg_image_load_resolution(&x, &y)) << c.name;
        if (c.dpi > 0) {
            EXPECT_NEAR(c.dpi, x, 0.01) << c.name;
            EXPECT_NEAR(c.dpi, y, 0.01) << c.name;
        } else {
            EXPECT_EQ(-1, x) << c.name;
        }
    }
}

} // namespace
