/*
 * Moves pixels between memory and TIFF, JPEG, PNG and PPM files, and also finds the executable's
 * folder and draws a frame. For JPEG and PNG, a public function opens the file and owns the
 * library structures, while a helper makes the library calls behind a setjmp recovery point. An
 * error inside the library jumps back into the helper, which returns false, and the public
 * function then releases everything. Row order differs by format: JPEG buffers run from the bottom
 * row up, the others from the top down.
 */
#include "selftest/ImageFileUtils.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

namespace {

// Larger pictures are refused before allocating: 2^28 pixels (768 MB at 3 bytes a pixel).
const uint64_t kMaxPixels = uint64_t(1) << 28;

// The 64-bit parameters keep the product from wrapping: 65536 × 65536 would be 0 in 32 bits. 16384
// × 16384 is exactly the limit and passes; one more column is refused.
bool sizeAllowed(uint64_t width, uint64_t height) {
    return width > 0 && height > 0 && width * height <= kMaxPixels;
}

// `mgr` must stay the first member: the library only knows a pointer to it, and my_error_exit
// casts that pointer back to the whole struct to reach `jump`.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Prints the library's message and returns to the caller's recovery point instead of
// ending the process.
void my_error_exit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    // libjpeg expects error_exit not to return, so control leaves by the jump; setjmp then yields
    // 1 and the helper reports failure.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Closes the file on every return path of the function that owns the handle. The handles live
// outside the setjmp helpers, so a long jump does not skip this destructor.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Runs the decompression steps apart from the caller's locals so the long jump of an error
// leaves nothing in an indeterminate state.
bool decodeJpeg(jpeg_decompress_struct& cinfo, JpegError& err, FILE* file, unsigned char* data,
                size_t capacity) {
    // The error manager and the recovery point have to be in place before the first library call,
    // since creating the decompressor can already fail.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = my_error_exit;
    if (setjmp(err.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const uint64_t w = cinfo.output_width, h = cinfo.output_height;
    const uint64_t stride = w * 3;
    // The output size is known only after the start of decompression, and this test precedes the
    // first write to `data`. A 100 × 50 picture needs 15000 bytes; a grey one decodes to 1
    // component and is refused.
    if (cinfo.output_components != 3 || !sizeAllowed(w, h) || stride * h > capacity) {
        std::fputs("JPEG picture does not fit the buffer.\n", stderr);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // File rows come from the top and are stored from the bottom: with h = 4, scanline 0 goes
        // to row 3 and scanline 3 to row 0. The address is taken before the read because reading
        // advances output_scanline.
        unsigned char* row = data + (h - 1 - cinfo.output_scanline) * stride;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (uint64_t x = 0; x < w; ++x)
            std::swap(row[x * 3], row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Takes R, G, B samples, whereas decodeJpeg leaves B, G, R, so a decoded buffer needs its samples
// swapped before it is passed here.
bool encodeJpeg(jpeg_compress_struct& cinfo, JpegError& err, FILE* file, unsigned width,
                unsigned height, unsigned char* data) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = my_error_exit;
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that must be set first; the quality call
    // then adjusts the tables made here.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 60, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        // Starts with the last row in memory, which is the top of the picture: with a height of 4,
        // scanline 0 comes from row 3.
        JSAMPROW rows[1] = {data + size_t(height - 1 - cinfo.next_scanline) * stride};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

// Reads the whole image into malloc'd rows; false on a libpng error.
bool readPngRows(png_structp png, png_infop info, FILE* file, unsigned char**& rows, int& width,
                 int& height) {
    // `rows`, `width` and `height` refer to the caller's variables, so after a jump the caller
    // still sees how much was allocated and can free it.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    width = int(png_get_image_width(png, info));
    height = int(png_get_image_height(png, info));
    if (!sizeAllowed(uint64_t(width), uint64_t(height)))
        return false;
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The transforms bring different layouts to 4 bytes a pixel. A 1-bit grey image, for example,
    // is expanded to 8 bits, spread to three channels and given a filler byte of 0xFF as opaque
    // alpha. Where a tRNS chunk exists, its transparency becomes the alpha instead.
    if (depth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_GRAY ||
        colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Must follow the transforms and precede the row size query, so that rowBytes describes the
    // converted rows: 400 bytes for a width of 100.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // calloc leaves unfilled entries null, so freeRows can run over the full height even if a
    // later allocation or the decoding fails.
    rows = static_cast<unsigned char**>(std::calloc(size_t(height), sizeof(unsigned char*)));
    if (!rows)
        return false;
    for (int y = 0; y < height; ++y) {
        rows[y] = static_cast<unsigned char*>(std::malloc(rowBytes));
        if (!rows[y])
            return false;
    }
    png_read_image(png, rows);
    return true;
}

void freeRows(unsigned char** rows, int height) {
    if (!rows)
        return;
    for (int y = 0; y < height; ++y)
        std::free(rows[y]);
    std::free(rows);
}

// `png` must be a write structure and `info` must already hold the header fields, because nothing
// here sets them. The recovery point ends with this call, so later libpng calls on `png` need
// their own.
bool writePngRows(png_structp png, png_infop info, FILE* file, unsigned char** rows, int height) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows[y]);
    png_write_end(png, nullptr);
    return true;
}

// The row vector belongs to the caller, so a jump out of libpng does not bypass its destructor.
bool writePngBuffer(png_structp png, png_infop info, FILE* file, unsigned width, unsigned height,
                    int colorType, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

} // namespace

char* getAppExePath(char* buffer, int size) {
    if (!buffer || size <= 0)
        return nullptr;
    char link[4096];
    // readlink adds no terminating zero, so the path is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
    if (n < 0) {
        buffer[0] = '\0';
        return nullptr;
    }
    std::string path(link, size_t(n));
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    // One byte is kept for the terminator: "/opt/app/run" gives "/opt/app", and with a size of 5
    // the result is cut to "/opt".
    size_t len = std::min(folder.size(), size_t(size - 1));
    std::memcpy(buffer, folder.data(), len);
    buffer[len] = '\0';
    buffer[size - 1] = '\0';
    return buffer;
}

// Checks the layout before allocating and sets `*width` and `*height` only on success. A failed
// allocation skips the loop and returns null like a refused layout.
unsigned char* read_tiff(const char* path, unsigned* width, unsigned* height) {
    TIFF* tif = TIFFOpen(path, "r");
    if (!tif)
        return nullptr;
    uint32_t w = 0, h = 0;
    uint16_t samples = 0, bits = 0, planar = PLANARCONFIG_CONTIG;
    bool ok =
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // Scanlines are copied straight into rows of width × 3 bytes, so only that layout fits.
    ok = ok && samples == 3 && bits == 8 && planar == PLANARCONFIG_CONTIG && sizeAllowed(w, h) &&
         uint64_t(TIFFScanlineSize64(tif)) == uint64_t(w) * 3;
    unsigned char* data =
        ok ? static_cast<unsigned char*>(std::malloc(size_t(w) * 3 * h)) : nullptr;
    for (uint32_t y = 0; data && y < h; ++y) {
        // A failed row discards the whole picture; the null `data` also ends the loop.
        if (TIFFReadScanline(tif, data + size_t(y) * w * 3, y, 0) < 0) {
            std::free(data);
            data = nullptr;
        }
    }
    TIFFClose(tif);
    if (data) {
        *width = w;
        *height = h;
    }
    return data;
}

// `data` must hold width × height × 3 bytes without row padding. The tags come before the first
// scanline because libtiff fixes the layout when writing starts.
void write_tiff(const char* path, unsigned width, unsigned height, unsigned char* data) {
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif)
        return;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    for (unsigned y = 0; y < height; ++y) {
        if (TIFFWriteScanline(tif, data + size_t(y) * width * 3, y, 0) < 0)
            break;
    }
    TIFFClose(tif);
}

bool read_JPEG_file(const char* path, unsigned, unsigned, unsigned char* data, size_t capacity) {
    File file(std::fopen(path, "rb"));
    if (!file || !data)
        return false;
    jpeg_decompress_struct cinfo;
    JpegError err;
    // With the struct zeroed, the destroy call after the helper finds a null memory manager and
    // does nothing if creation failed.
    std::memset(&cinfo, 0, sizeof(cinfo));
    bool ok = decodeJpeg(cinfo, err, file.get(), data, capacity);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool write_JPEG_file(const char* path, unsigned width, unsigned height, unsigned char* data) {
    // Checked before opening, since "w+" would empty an existing file.
    if (!data || !sizeAllowed(width, height))
        return false;
    File file(std::fopen(path, "w+"));
    if (!file)
        return false;
    jpeg_compress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof(cinfo));
    bool ok = encodeJpeg(cinfo, err, file.get(), width, height, data);
    jpeg_destroy_compress(&cinfo);
    return ok;
}

// Works on local variables and hands them over only on success, so a failure leaves the caller's
// variables unchanged. The file is closed on return, so nothing more can be read through `png`.
bool read_png_file(const char* path, unsigned char**& rows, png_structp& png, png_infop& info,
                   int& width, int& height) {
    File file(std::fopen(path, "rb"));
    if (!file)
        return false;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!p)
        return false;
    png_infop i = png_create_info_struct(p);
    if (!i) {
        png_destroy_read_struct(&p, nullptr, nullptr);
        return false;
    }
    unsigned char** r = nullptr;
    int w = 0, h = 0;
    if (!readPngRows(p, i, file.get(), r, w, h)) {
        freeRows(r, h);
        png_destroy_read_struct(&p, &i, nullptr);
        return false;
    }
    rows = r;
    png = p;
    info = i;
    width = w;
    height = h;
    return true;
}

// The pointers are passed by value, so the caller's copies still hold the old addresses afterwards
// and must not be used or freed again.
void free_png_rows(unsigned char** rows, int height, png_structp png, png_infop info) {
    freeRows(rows, height);
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

bool write_png_file(const char* path, unsigned char** rows, png_structp png, png_infop info, int,
                    int height) {
    if (!png || !info || !rows)
        return false;
    File file(std::fopen(path, "wb"));
    if (!file)
        return false;
    return writePngRows(png, info, file.get(), rows, height);
}

// The pair and the size are checked before the file is opened, so a refused call leaves an
// existing file as it was.
void write_png_file(const char* path, unsigned width, unsigned height, unsigned char* data,
                    int components, JXColorSpace layout) {
    int colorType;
    if (layout == JXColorSpaceGray && components == 1)
        colorType = PNG_COLOR_TYPE_GRAY;
    else if (layout == JXColorSpaceRGB && components == 3)
        colorType = PNG_COLOR_TYPE_RGB;
    else if (layout == JXColorSpaceRGBA && components == 4)
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    else
        return;
    if (!data || !sizeAllowed(width, height))
        return;
    File file(std::fopen(path, "wb"));
    if (!file)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info) {
        std::vector<png_bytep> rows(height);
        for (unsigned y = 0; y < height; ++y)
            rows[y] = data + size_t(y) * width * unsigned(components);
        writePngBuffer(png, info, file.get(), width, height, colorType, rows);
    }
    png_destroy_write_struct(&png, info ? &info : nullptr);
}

bool write_RGB_ppm(const char* path, unsigned width, unsigned height, const unsigned char* data) {
    File file(std::fopen(path, "wb"));
    if (!file)
        return false;
    // The one space after 255 ends the header; the samples must follow it directly.
    std::fprintf(file.get(), "P6 %u %u 255 ", width, height);
    std::fwrite(data, 1, size_t(width) * height * 3, file.get());
    return true;
}

void draw_black_frame(agg::rendering_buffer& rbuf) {
    const unsigned w = rbuf.width(), h = rbuf.height();
    // Without this, `w - 1` and `h - 1` would wrap to huge unsigned values.
    if (w == 0 || h == 0)
        return;
    for (unsigned y = 0; y < h; ++y) {
        unsigned char* row = rbuf.row_ptr(int(y));
        std::memset(row, 0, 3);
        // The last pixel starts at (w - 1) × 3, byte 297 for a width of 100.
        std::memset(row + (w - 1) * 3, 0, 3);
    }
    std::memset(rbuf.row_ptr(0), 0, size_t(w) * 3);
    std::memset(rbuf.row_ptr(int(h - 1)), 0, size_t(w) * 3);
}
