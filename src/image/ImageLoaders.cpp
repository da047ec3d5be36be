#include "image/ImageLoaders.h"

#include "foundation/JXWorkStop.h"
#include "foundation/jx_alloc.h"
#include "image/CBmp.h"
#include "image/ImageLimits.h"
#include "image/internal/SilentLibraries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

using jx_image::imageBytes;

namespace {

// Why the calling thread's last load failed; a loader sets it on each way out.
thread_local std::string t_loadFailure;

// The resolution the file of the calling thread's last load states, in dots per inch; 0 when
// it states none. Cleared as a load starts, set by the decoder that finds one.
struct Resolution {
    double x = 0, y = 0;
};
thread_local Resolution t_resolution;

// Keeps a stated resolution, above 0 and up to a million dots per inch; one value given alone
// serves for both.
void keepResolution(double x, double y) {
    if (!(x > 0) || x > 1e6)
        x = y;
    if (!(y > 0) || y > 1e6)
        y = x;
    if (x > 0 && x <= 1e6 && y > 0 && y <= 1e6)
        t_resolution = {x, y};
}

// Out of line, like every helper that makes a text for the decoders that jump back through
// setjmp: no string may live across the jump.
__attribute__((noinline)) int failLoad(const std::string& reason) {
    t_loadFailure = reason;
    return 0;
}
__attribute__((noinline)) int failLoad(const char* reason) {
    t_loadFailure = reason;
    return 0;
}

std::string tooLarge(size_t width, size_t height) {
    return "too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(jx_image::kMaxImagePixels) +
           " this program decodes";
}

// The reason for a buffer of the picture's size that could not be had.
__attribute__((noinline)) std::string keepNoBuffer(size_t width, size_t height, size_t channels) {
    t_loadFailure = jx_image::imageBytes(width, height, channels) == 0 ? tooLarge(width, height)
                                                                       : "out of memory";
    return t_loadFailure;
}

__attribute__((noinline)) int failDamaged(const char* kind, const char* message) {
    return failLoad(std::string("a damaged ") + kind + (*message ? ": " : "") + message);
}

// A new array of width x height x channels bytes filled with 255 (opaque white), or null; null
// too when a stop is asked while it is filled. A large picture's memory is first touched here,
// page by page: filled in one go, a 6000 x 6000 picture kept a stop waiting half a second.
unsigned char* newWhite(size_t width, size_t height, size_t channels) {
    size_t bytes = imageBytes(width, height, channels);
    if (bytes == 0)
        return nullptr;
    unsigned char* p = static_cast<unsigned char*>(jx_try_malloc(bytes));
    constexpr size_t kFilledAtOnce = size_t(4) << 20;
    for (size_t at = 0; p && at < bytes; at += kFilledAtOnce) {
        if (at > 0 && JXWorkStopRequested()) {
            std::free(p);
            failLoad("stopped");
            return nullptr;
        }
        std::memset(p + at, 255, std::min(kFilledAtOnce, bytes - at));
    }
    return p;
}

void attach(agg::rendering_buffer& image, unsigned char* pixels, unsigned width, unsigned height,
            unsigned channels) {
    image.attach(pixels, width, height, int(width * channels));
}

inline size_t destRow(size_t i, size_t height, int flip) {
    return flip ? height - 1 - i : i;
}

struct Signature {
    const unsigned char* bytes;
    size_t length;
    int type;
};

const unsigned char kPng8[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
const unsigned char kHeicIsom[] = {0,   0,   0,   0x12, 'f', 't', 'y', 'p',
                                   'i', 's', 'o', 'm',  0,   0,   0,   0};
const unsigned char kHeicMoov[] = {0,   0,   0,   0x12, 'f', 't', 'y', 'p',
                                   'm', 'o', 'o', 'v',  0,   0,   0,   0};
// An icon file's header: reserved 0, type 1 (icon).
const unsigned char kIcon[] = {0, 0, 1, 0};
#define JX_SIG(text) reinterpret_cast<const unsigned char*>(text), sizeof(text) - 1

const Signature kSignatures[] = {
    {kPng8, 4, JXImageFileTypePNG},
    {kJpeg, 3, JXImageFileTypeJPEG},
    {kPng8, 8, JXImageFileTypePNG},
    {kJpeg, 2, JXImageFileTypeJPEG},
    {JX_SIG("BM"), JXImageFileTypeBMP},
    {JX_SIG("II"), JXImageFileTypeTIFF},
    {JX_SIG("MM"), JXImageFileTypeTIFF},
    {JX_SIG("P3"), JXImageFileTypePPM},
    {JX_SIG("P6"), JXImageFileTypePPM},
    {JX_SIG("%PDF"), JXImageFileTypePDF},
    {JX_SIG("%!"), JXImageFileTypePostScript},
    {kHeicIsom, 16, JXImageFileTypeHEIC},
    {kHeicMoov, 16, JXImageFileTypeHEIC},
    {JX_SIG("UNIRAST"), JXImageFileTypeURF},
    {JX_SIG("GIF87a"), JXImageFileTypeGIF},
    {JX_SIG("GIF89a"), JXImageFileTypeGIF},
    {kIcon, 4, JXImageFileTypeICO},
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Decodes a JPEG into packed RGBA (channels 4) or RGB (channels 3); closes the file.
int decodeJpeg(FILE* f, agg::rendering_buffer& image, int flip, size_t channels) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.output_message = jx_image::jpegSilentMessage;
    err.pub.error_exit = agg_jpeg_error_exit;
    unsigned char* volatile result = nullptr;
    unsigned char* volatile row = nullptr;
    if (int jumped = setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
        std::free(row);
        std::free(result);
        // 2: the reason is already kept.
        return jumped == 2 ? 0 : failDamaged("JPEG", err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // JFIF density unit 1 is the inch, 2 the centimetre; 0 states only the pixels' aspect.
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        const double perInch = cinfo.density_unit == 2 ? 2.54 : 1.0;
        keepResolution(cinfo.X_density * perInch, cinfo.Y_density * perInch);
    }
    jpeg_start_decompress(&cinfo);
    const size_t width = cinfo.output_width;
    const size_t height = cinfo.output_height;
    const size_t comps = size_t(cinfo.output_components);
    result = newWhite(width, height, channels);
    row = static_cast<unsigned char*>(jx_try_malloc(width * comps + 1));
    if (!result || !row) {
        // Too large for the pixel limit, or out of memory.
        keepNoBuffer(width, height, channels);
        jpeg_abort_decompress(&cinfo);
        longjmp(err.jump, 2);
    }
    const J_COLOR_SPACE space = cinfo.out_color_space;
    // Adobe's four-component files store inverted ink (0 is full ink); others store plain ink.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        size_t i = cinfo.output_scanline;
        // A stop request ends a large picture: the run throws it away.
        if ((i & 63) == 63 && JXWorkStopRequested()) {
            failLoad("stopped");
            longjmp(err.jump, 2);
        }
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) {
            failDamaged("JPEG", "its rows end early");
            longjmp(err.jump, 2);
        }
        unsigned char* d = result + destRow(i, height, flip) * width * channels;
        for (size_t j = 0; j < width; ++j, d += channels) {
            const unsigned char* s = row + j * comps;
            if (space == JCS_GRAYSCALE && comps == 1) {
                d[0] = d[1] = d[2] = s[0];
            } else if (space == JCS_RGB && comps == 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else if (space == JCS_CMYK && comps == 4) {
                if (inverted)
                    agg_cmyk_to_rgb(s[0], s[1], s[2], s[3], &d[0], &d[1], &d[2]);
                else
                    agg_cmyk_to_rgb(255 - s[0], 255 - s[1], 255 - s[2], 255 - s[3], &d[0], &d[1],
                                    &d[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    std::free(row);
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

// libpng's errors end the load through its jump with the message kept, and its warnings are
// not printed: a damaged picture is reported once, by the loader's caller.
void pngError(png_structp png, png_const_charp message) {
    failDamaged("PNG", message ? message : "");
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

// Decodes any PNG to 8-bit RGBA: palettes and low-bit grey expand (with their transparency as
// alpha), 16-bit samples are scaled to 8 bits, grey becomes RGB and opaque alpha is added.
// Closes the file.
int decodePng(FILE* f, agg::rendering_buffer& image, int flip, size_t channels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
        std::fclose(f);
        return failLoad("out of memory");
    }
    unsigned char* volatile decoded = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        std::free(decoded);
        std::free(rows);
        return 0; // the reason was kept by pngError or below
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_uint_32 resX = 0, resY = 0;
    int resUnit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &resX, &resY, &resUnit) && resUnit == PNG_RESOLUTION_METER)
        keepResolution(resX * 0.0254, resY * 0.0254);
    const size_t width = png_get_image_width(png, info);
    const size_t height = png_get_image_height(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != width * 4 || imageBytes(width, height, 4) == 0) {
        keepNoBuffer(width, height, 4);
        png_longjmp(png, 1);
    }
    decoded = newWhite(width, height, 4);
    rows = static_cast<png_bytep*>(jx_try_malloc(height * sizeof(png_bytep)));
    if (!decoded || !rows) {
        keepNoBuffer(1, 1, 1);
        png_longjmp(png, 1);
    }
    for (size_t i = 0; i < height; ++i)
        rows[i] = decoded + destRow(i, height, flip) * rowBytes;
    // The chunks after the image data are not read: a file cut after its pixels still loads.
    // An interlaced file is read whole, in its passes; another row by row, so that a stop
    // request ends a large picture (the run throws it away).
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_read_image(png, rows);
    } else {
        for (size_t i = 0; i < height; ++i) {
            if ((i & 63) == 63 && JXWorkStopRequested()) {
                failLoad("stopped");
                png_longjmp(png, 1);
            }
            png_read_row(png, rows[i], nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    std::free(rows);
    unsigned char* result = decoded;
    if (channels == 3) {
        // Alpha dropped in place: each RGB pixel moves down to its packed position.
        for (size_t p = 0, n = width * height; p < n; ++p) {
            result[p * 3] = decoded[p * 4];
            result[p * 3 + 1] = decoded[p * 4 + 1];
            result[p * 3 + 2] = decoded[p * 4 + 2];
        }
        if (unsigned char* shrunk =
                static_cast<unsigned char*>(jx_try_realloc(decoded, width * height * 3)))
            result = shrunk;
    }
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

// The decoders jump back through setjmp, so the file is opened and closed outside them.
int loadJpeg(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    return f ? decodeJpeg(f, image, flip, channels) : failLoad("cannot be opened");
}

int loadPng(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    return f ? decodePng(f, image, flip, channels) : failLoad("cannot be opened");
}

int loadBmp(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    CBmp bmp;
    if (!path || !bmp.Load(path))
        return failLoad("a BMP this program does not read (only uncompressed 24-bit ones)");
    keepResolution(bmp.InfoHeader().biXPelsPerMeter * 0.0254,
                   bmp.InfoHeader().biYPelsPerMeter * 0.0254);
    const size_t width = bmp.Width();
    const size_t height = bmp.Height();
    unsigned char* result = newWhite(width, height, channels);
    if (!result)
        return failLoad(keepNoBuffer(width, height, channels));
    const size_t rowLength = size_t(bmp.RowLength());
    for (size_t i = 0; i < height; ++i) {
        // Stored rows run bottom row first.
        const unsigned char* s = bmp.Data() + i * rowLength;
        unsigned char* d = result + (flip ? i : height - 1 - i) * width * channels;
        for (size_t j = 0; j < width; ++j, s += 3, d += channels) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    }
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

int keepTiffError(TIFF*, void* firstError, const char* module, const char* fmt, va_list ap) {
    std::string& kept = *static_cast<std::string*>(firstError);
    if (kept.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        kept = std::string(module ? module : "") + (module ? ": " : "") + text;
    }
    return 1; // handled: nothing reaches the process-wide handler
}

int ignoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

} // namespace

int agg_tiff_frame_count(const char* path) {
    // A FIFO or device named like a TIFF would block the open.
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    std::string ignored;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return 0;
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffError, &ignored);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    TIFF* tif = TIFFOpenExt(path, "r", options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return 0;
    const int count = static_cast<int>(TIFFNumberOfDirectories(tif));
    TIFFClose(tif);
    return count;
}

namespace {

// Whether the strips or tiles the file holds can fill the declared picture. A TIFF declares
// its size apart from its data: a few hundred bytes can claim 8000 x 8000 pixels, and the
// pixels would be allocated and cleared before a strip is found missing. Each compression is
// given the most it can expand to (PackBits 128 bytes from 2; Deflate about 1032 times; LZW
// a 4096-byte string per 9-bit code; JPEG a 16 x 16 block from a few bits); fax codings spend
// at least a bit a row. Compressions without such a bound are not judged.
bool tiffDataCanFill(TIFF* tif, const char* path, size_t width, size_t height, uint16_t spp,
                     uint16_t bps) {
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size <= 0)
        return true;
    const uint64_t fileSize = (uint64_t)st.st_size;
    const bool tiled = TIFFIsTiled(tif);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (TIFFGetField(tif, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
        TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) !=
            1 ||
        !offsets || !counts)
        return true;
    const uint32_t parts = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    uint64_t held = 0;
    for (uint32_t i = 0; i < parts; ++i)
        if (offsets[i] < fileSize)
            held += std::min(counts[i], fileSize - offsets[i]);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t rowBytes = ((uint64_t)width * spp * bps + 7) / 8;
    const uint64_t needed = rowBytes * height;
    switch (compression) {
    case COMPRESSION_NONE:
        return needed <= held;
    case COMPRESSION_PACKBITS:
        return needed <= held * 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return needed <= held * 1100;
    case COMPRESSION_LZW:
        return needed <= held * 4096;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return needed <= held * 2048;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
        return height <= held * 8 * (uint64_t)(spp ? spp : 1);
    default:
        return true;
    }
}

// Reads 8-bit contiguous strips of grey (min-is-black or min-is-white) or RGB directly; every
// other layout goes through libtiff's RGBA reader, which converts bit depths, palettes, tiles,
// planes and colour models correctly.
int loadTiff(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    if (!path)
        return failLoad("cannot be opened");
    // libtiff's messages are kept, not printed: a damaged picture is reported once, by the
    // loader's caller, with the first error libtiff gave.
    std::string firstError;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return failLoad("out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, keepTiffError, &firstError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreTiffWarning, nullptr);
    TIFF* tif = TIFFOpenExt(path, "r", options);
    TIFFOpenOptionsFree(options);
    auto damaged = [&] {
        return failLoad(firstError.empty() ? std::string("a damaged TIFF")
                                           : "a damaged TIFF: " + firstError);
    };
    if (!tif)
        return damaged();
    uint32_t w = 0, h = 0;
    uint16_t photometric = 0, spp = 1, bps = 1, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    bool havePhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    float resX = 0, resY = 0;
    uint16_t resUnit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &resUnit);
    if (resUnit == RESUNIT_INCH || resUnit == RESUNIT_CENTIMETER) {
        const double perInch = resUnit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resX);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resY);
        keepResolution(resX * perInch, resY * perInch);
    }
    const size_t width = w, height = h;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool direct = havePhotometric && !TIFFIsTiled(tif) && bps == 8 &&
                        planar == PLANARCONFIG_CONTIG &&
                        ((grey && spp >= 1) || (photometric == PHOTOMETRIC_RGB && spp >= 3));
    char message[1024];
    // A layout neither reader takes is refused before the pixels are allocated, as is a
    // compression this libtiff cannot decode: its first strip would fail, after a picture of the
    // declared size had been allocated and cleared.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const bool codec = TIFFIsCODECConfigured(compression) != 0;
    if (!codec)
        std::snprintf(message, sizeof message, "compression %u", unsigned(compression));
    const bool readable = codec && (direct || TIFFRGBAImageOK(tif, message));
    if (readable && !tiffDataCanFill(tif, path, width, height, spp, bps)) {
        TIFFClose(tif);
        return failLoad("a damaged TIFF: its data cannot fill " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels");
    }
    unsigned char* result = readable ? newWhite(width, height, channels) : nullptr;
    if (!result) {
        TIFFClose(tif);
        if (!readable)
            return failLoad(std::string("a TIFF this program does not read: ") + message);
        return failLoad(keepNoBuffer(width, height, channels));
    }
    bool ok = false;
    if (direct) {
        tmsize_t lineSize = TIFFScanlineSize(tif);
        unsigned char* line = lineSize >= tmsize_t(width * spp)
                                  ? static_cast<unsigned char*>(jx_try_malloc(size_t(lineSize)))
                                  : nullptr;
        ok = line != nullptr;
        const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
        for (size_t i = 0; ok && i < height; ++i) {
            // A stop request ends a large picture: the run throws it away.
            ok = ((i & 63) != 63 || !JXWorkStopRequested()) &&
                 TIFFReadScanline(tif, line, uint32_t(i), 0) == 1;
            unsigned char* d = result + destRow(i, height, flip) * width * channels;
            for (size_t j = 0; ok && j < width; ++j, d += channels) {
                const unsigned char* s = line + j * spp;
                if (grey) {
                    d[0] = d[1] = d[2] = invert ? (unsigned char)(255 - s[0]) : s[0];
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
            }
        }
        std::free(line);
    } else {
        uint32_t* raster = static_cast<uint32_t*>(_TIFFmalloc(tmsize_t(width * height * 4)));
        if (raster) {
            // Stop at the first strip that cannot be read, as the direct reader does: going on
            // costs a failed read and an error message for every strip, millions of them in a
            // damaged file of a few hundred bytes.
            ok = TIFFReadRGBAImageOriented(tif, w, h, raster, ORIENTATION_TOPLEFT, 1) == 1;
            for (size_t i = 0; ok && i < height; ++i) {
                const uint32_t* s = raster + i * width;
                unsigned char* d = result + destRow(i, height, flip) * width * channels;
                for (size_t j = 0; j < width; ++j, d += channels) {
                    d[0] = (unsigned char)TIFFGetR(s[j]);
                    d[1] = (unsigned char)TIFFGetG(s[j]);
                    d[2] = (unsigned char)TIFFGetB(s[j]);
                }
            }
        }
        _TIFFfree(raster);
    }
    TIFFClose(tif);
    if (!ok) {
        std::free(result);
        return damaged();
    }
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

// Pixels not yet drawn: transparent white for RGBA (white for RGB), what a GIF frame or an icon
// leaves uncovered.
unsigned char* newTransparent(size_t width, size_t height, size_t channels) {
    unsigned char* p = newWhite(width, height, channels);
    if (p && channels == 4)
        for (size_t i = 3, n = width * height * 4; i < n; i += 4)
            p[i] = 0;
    return p;
}

// A GIF screen above this many pixels that is more than kGifScreenPerFrameArea times its
// first frame's area is cut to the frame (see loadGif): 2000 x 2000 pixels, and 256 times.
const size_t kGifScreenPixelsAlwaysKept = 4000000;
const size_t kGifScreenPerFrameArea = 256;

// One pixel of colour and alpha into a result pixel; alpha is dropped for RGB.
inline void putPixel(unsigned char* d, size_t channels, unsigned char r, unsigned char g,
                     unsigned char b, unsigned char a) {
    d[0] = r;
    d[1] = g;
    d[2] = b;
    if (channels == 4)
        d[3] = a;
}

__attribute__((noinline)) int failGif(int error) {
    const char* text = GifErrorString(error);
    return failDamaged("GIF", text ? text : "");
}

// The first frame of a GIF, at its place on the logical screen; its transparent colour and what
// it leaves of the screen are transparent. Later frames, which only an animation shows, are not
// read.
int loadGif(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    int error = 0;
    GifFileType* gif = path ? DGifOpenFileName(path, &error) : nullptr;
    // giflib names an unreadable header badly (no code, or "failed to open" for a file it
    // opened); the file was opened to recognise it, so its start is what is wrong.
    if (!gif)
        return path ? failDamaged("GIF", "its header ends early or is wrong")
                    : failLoad("cannot be opened");
    int transparent = NO_TRANSPARENT_COLOR;
    unsigned char* result = nullptr;
    GifPixelType* line = nullptr;
    int status = 0;
    for (bool done = false; !done;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            status = failGif(gif->Error);
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            status = failDamaged("GIF", "it holds no picture");
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            bool ok = DGifGetExtension(gif, &code, &block) != GIF_ERROR;
            GraphicsControlBlock control;
            if (ok && code == GRAPHICS_EXT_FUNC_CODE && block &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (ok && block)
                ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
            if (!ok) {
                status = failGif(gif->Error);
                break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        done = true;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            status = failGif(gif->Error);
            break;
        }
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0) {
            status = failDamaged("GIF", "its frame has no size");
            break;
        }
        if (!colours || !colours->Colors) {
            status = failDamaged("GIF", "it has no colour table");
            break;
        }
        // The screen holds the frame; a frame that reaches past it widens the picture.
        size_t width = size_t(std::max(gif->SWidth, frame.Left + frame.Width));
        size_t height = size_t(std::max(gif->SHeight, frame.Top + frame.Height));
        int left = frame.Left, top = frame.Top;
        // A screen of millions of pixels around a frame that covers almost none of it is
        // damaged (real first frames cover most of their screen): the frame alone is the
        // picture, so that a few bytes cannot make tens of megabytes of empty screen.
        // A screen past the size limits is refused below, as any picture that large.
        const size_t frameArea = size_t(frame.Width) * size_t(frame.Height);
        if (imageBytes(width, height, channels) != 0 && width * height > kGifScreenPixelsAlwaysKept &&
            width * height / kGifScreenPerFrameArea > frameArea) {
            width = size_t(frame.Width);
            height = size_t(frame.Height);
            left = top = 0;
        }
        // Only the screen around the frame is filled beforehand: the frame's rows are written
        // whole as they are read, so a few bytes claiming a frame of millions of pixels cost
        // no more than the rows they hold.
        const size_t bytes = imageBytes(width, height, channels);
        result = bytes ? static_cast<unsigned char*>(jx_try_malloc(bytes)) : nullptr;
        line = static_cast<GifPixelType*>(jx_try_malloc(size_t(frame.Width)));
        if (!result || !line) {
            status = failLoad(keepNoBuffer(width, height, channels));
            break;
        }
        // One pixel, then doubling copies of what is written: a screen of millions of pixels
        // around a small frame costs a few copies a row, not a step a pixel.
        auto clear = [&](unsigned char* row, size_t from, size_t to) {
            if (from >= to)
                return;
            unsigned char* p = row + from * channels;
            const size_t n = (to - from) * channels;
            putPixel(p, channels, 255, 255, 255, 0);
            for (size_t done = channels; done < n;) {
                const size_t k = std::min(done, n - done);
                std::memcpy(p + done, p, k);
                done += k;
            }
        };
        for (size_t y = 0; y < height; ++y) {
            unsigned char* row = result + destRow(y, height, flip) * width * channels;
            if (y < size_t(top) || y >= size_t(top + frame.Height)) {
                clear(row, 0, width);
            } else {
                clear(row, 0, size_t(left));
                clear(row, size_t(left + frame.Width), width);
            }
        }
        // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th
        // from 2, every 2nd from 1.
        static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; ok && pass < passes; ++pass) {
            const int step = frame.Interlace ? kStep[pass] : 1;
            for (int y = frame.Interlace ? kStart[pass] : 0; ok && y < frame.Height; y += step) {
                ok = DGifGetLine(gif, line, frame.Width) != GIF_ERROR;
                unsigned char* d = result +
                                   destRow(size_t(top + y), height, flip) * width * channels +
                                   size_t(left) * channels;
                for (int x = 0; ok && x < frame.Width; ++x, d += channels) {
                    const int index = line[x];
                    if (index == transparent)
                        putPixel(d, channels, 255, 255, 255, 0);
                    // An index past the table is drawn black, as viewers do.
                    else if (index >= colours->ColorCount)
                        putPixel(d, channels, 0, 0, 0, 255);
                    else
                        putPixel(d, channels, colours->Colors[index].Red,
                                 colours->Colors[index].Green, colours->Colors[index].Blue, 255);
                }
            }
        }
        if (!ok) {
            status = failGif(gif->Error);
            break;
        }
        attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
        result = nullptr;
        t_loadFailure.clear();
        status = 1;
    }
    DGifCloseFile(gif, &error);
    std::free(line);
    std::free(result);
    return status;
}

// Little-endian fields of icon data.
inline unsigned le16(const unsigned char* p) {
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}
inline uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t be32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The largest icon file this program reads whole; its pictures are small, even at 1024 pixels.
const size_t kMaxIconFileBytes = size_t(64) << 20;

// One picture of an icon file: PNG data, or a bitmap without its file header.
struct IconPicture {
    const unsigned char* data;
    size_t size;
    bool png;
    size_t width, height;
    unsigned bits;
};

// Reads the size of one picture of an icon file; false for data that is neither a PNG nor a
// bitmap with a 40-byte (or longer) header. A bitmap's height counts its colour rows and its
// mask rows: the picture is half as high.
bool measureIconPicture(IconPicture* p) {
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (p->size >= 24 && std::memcmp(p->data, kPngSignature, 8) == 0) {
        p->png = true;
        p->width = be32(p->data + 16);
        p->height = be32(p->data + 20);
        p->bits = 32;
        return true;
    }
    if (p->size < 40 || le32(p->data) < 40 || le32(p->data) > p->size)
        return false;
    const int32_t width = int32_t(le32(p->data + 4)), height = int32_t(le32(p->data + 8));
    if (width <= 0 || height <= 1)
        return false;
    p->png = false;
    p->width = size_t(width);
    p->height = size_t(height) / 2;
    p->bits = le16(p->data + 14);
    return true;
}

// A bitmap picture of an icon: 1, 4 or 8 bits through a palette, 24 bits, or 32 with alpha;
// the mask that follows the colour rows makes pixels transparent below 32 bits (and at 32 bits
// when no pixel has alpha). Rows are stored bottom first.
int decodeIconBitmap(const IconPicture& p, agg::rendering_buffer& image, int flip,
                     size_t channels) {
    const unsigned char* d = p.data;
    const size_t headerSize = le32(d);
    const unsigned bits = p.bits;
    if (le32(d + 16) != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return failLoad("an ICO picture this program does not read (" + std::to_string(bits) +
                        "-bit or compressed)");
    const size_t width = p.width, height = p.height;
    if (imageBytes(width, height, channels) == 0)
        return failLoad(tooLarge(width, height));
    // Sizes below come from the file: each is checked against the data before it is read.
    size_t colours = 0;
    if (bits <= 8) {
        const size_t used = le32(d + 32);
        colours = used > 0 && used < (size_t(1) << bits) ? used : size_t(1) << bits;
    }
    const size_t rowBytes = (width * bits + 31) / 32 * 4;
    const size_t maskRowBytes = (width + 31) / 32 * 4;
    const size_t pixelsAt = headerSize + colours * 4;
    if (pixelsAt > p.size || (p.size - pixelsAt) / rowBytes < height)
        return failDamaged("ICO", "its picture ends early");
    const unsigned char* palette = d + headerSize;
    const unsigned char* rows = d + pixelsAt;
    const size_t maskAt = pixelsAt + rowBytes * height;
    // A missing mask leaves every pixel opaque.
    const unsigned char* mask = (p.size - maskAt) / maskRowBytes >= height ? d + maskAt : nullptr;
    bool anyAlpha = false;
    if (bits == 32)
        for (size_t i = 0; i < height && !anyAlpha; ++i)
            for (size_t x = 0; x < width && !anyAlpha; ++x)
                anyAlpha = rows[i * rowBytes + x * 4 + 3] != 0;
    unsigned char* result = newTransparent(width, height, channels);
    if (!result)
        return failLoad(keepNoBuffer(width, height, channels));
    for (size_t i = 0; i < height; ++i) {
        // Stored row i is picture row height - 1 - i.
        const unsigned char* s = rows + i * rowBytes;
        const unsigned char* m = mask ? mask + i * maskRowBytes : nullptr;
        unsigned char* out = result + (flip ? i : height - 1 - i) * width * channels;
        for (size_t x = 0; x < width; ++x, out += channels) {
            unsigned char b, g, r, a = 255;
            if (bits >= 24) {
                const unsigned char* px = s + x * (bits / 8);
                b = px[0], g = px[1], r = px[2];
                if (bits == 32 && anyAlpha)
                    a = px[3];
            } else {
                const size_t bit = x * bits;
                const unsigned index = (s[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                const unsigned char* entry = index < colours ? palette + index * 4 : nullptr;
                b = entry ? entry[0] : 0, g = entry ? entry[1] : 0, r = entry ? entry[2] : 0;
            }
            if (m && !(bits == 32 && anyAlpha) && (m[x / 8] >> (7 - x % 8)) & 1)
                continue; // masked: stays transparent
            putPixel(out, channels, r, g, b, a);
        }
    }
    keepResolution(int32_t(le32(d + 24)) * 0.0254, int32_t(le32(d + 28)) * 0.0254);
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

// The largest picture of an icon file (the one of most colours among equals): a PNG picture
// is decoded as any PNG, a bitmap picture by decodeIconBitmap.
int loadIco(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return failLoad("cannot be opened");
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return failLoad("cannot be read");
    }
    if (st.st_size < 6 || size_t(st.st_size) > kMaxIconFileBytes) {
        std::fclose(f);
        return failLoad(st.st_size < 6 ? "a damaged ICO: it ends early"
                                       : "too large for an icon file");
    }
    const size_t size = size_t(st.st_size);
    unsigned char* data = static_cast<unsigned char*>(jx_try_malloc(size));
    const bool read = data && std::fread(data, 1, size, f) == size;
    std::fclose(f);
    if (!read) {
        std::free(data);
        return failLoad(data ? "a damaged ICO: it ends early" : "out of memory");
    }
    const size_t count = le16(data + 4);
    IconPicture best = {nullptr, 0, false, 0, 0, 0};
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
        const unsigned char* entry = data + 6 + 16 * i;
        const size_t length = le32(entry + 8), offset = le32(entry + 12);
        if (offset > size || length > size - offset)
            continue;
        IconPicture p = {data + offset, length, false, 0, 0, 0};
        if (!measureIconPicture(&p))
            continue;
        if (!best.data || p.width * p.height > best.width * best.height ||
            (p.width * p.height == best.width * best.height && p.bits > best.bits))
            best = p;
    }
    int status;
    if (!best.data) {
        status = failDamaged("ICO", "it holds no picture");
    } else if (best.png) {
        FILE* png = fmemopen(const_cast<unsigned char*>(best.data), best.size, "rb");
        status = png ? decodePng(png, image, flip, channels) : failLoad("out of memory");
    } else {
        status = decodeIconBitmap(best, image, flip, channels);
    }
    std::free(data);
    return status;
}

int typeOfHead(const unsigned char* head, size_t n) {
    for (const Signature& s : kSignatures) {
        if (n >= s.length && std::memcmp(head, s.bytes, s.length) == 0)
            return s.type;
    }
    return JXImageFileTypeUnknown;
}

// PNG and JPEG, the pictures written during a conversion, are decoded from the file opened to
// recognise them; the rest reopen it by name.
int loadByContent(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    t_resolution = {};
    // A run asked to stop throws its pictures away: none is begun.
    if (JXWorkStopRequested())
        return failLoad("stopped");
    errno = 0;
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    int type = JXImageFileTypeUnknown;
    if (path && !f && errno != 0) {
        // A file that cannot be opened is no file of another kind: say why (out of file
        // handles, no permission).
        return failLoad(std::string("cannot be opened: ") + strerror(errno));
    }
    if (f) {
        // Read at the start without moving the stream, which the decoder then reads from there.
        unsigned char head[16];
        ssize_t n = pread(fileno(f), head, sizeof(head), 0);
        type = n > 0 ? typeOfHead(head, size_t(n)) : JXImageFileTypeUnknown;
        if (type == JXImageFileTypePNG || type == JXImageFileTypeJPEG) {
            return type == JXImageFileTypePNG ? decodePng(f, image, flip, channels)
                                              : decodeJpeg(f, image, flip, channels);
        }
        std::fclose(f);
    }
    switch (type) {
    case JXImageFileTypeBMP:
        return loadBmp(path, image, flip, channels);
    case JXImageFileTypeTIFF:
        return loadTiff(path, image, flip, channels);
    case JXImageFileTypeGIF:
        return loadGif(path, image, flip, channels);
    case JXImageFileTypeICO:
        return loadIco(path, image, flip, channels);
    default:
        return failLoad(type == JXImageFileTypeUnknown
                            ? "not a PNG, JPEG, BMP, TIFF, GIF or ICO image"
                            : "a kind of file this program does not read as a picture");
    }
}

} // namespace

int agg_detectFileType(const char* path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return JXImageFileTypeUnknown;
    unsigned char head[16];
    size_t n = std::fread(head, 1, sizeof(head), f);
    std::fclose(f);
    return typeOfHead(head, n);
}

int agg_getFileType(const char* path) {
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot)
        return JXImageFileTypeUnknown;
    char ext[5] = {0};
    for (int i = 0; i < 4 && dot[1 + i]; ++i)
        ext[i] = char(std::tolower((unsigned char)dot[1 + i]));
    struct Name {
        const char* ext;
        int type;
    };
    static const Name kNames[] = {
        {"png", JXImageFileTypePNG},       {"jpg", JXImageFileTypeJPEG},
        {"jpeg", JXImageFileTypeJPEG},     {"bmp", JXImageFileTypeBMP},
        {"tiff", JXImageFileTypeTIFF},     {"tif", JXImageFileTypeTIFF},
        {"ppm", JXImageFileTypePPM},       {"urf", JXImageFileTypeURF},
        {"heic", JXImageFileTypeHEIC},     {"pdf", JXImageFileTypePDF},
        {"ps", JXImageFileTypePostScript},
    };
    for (const Name& n : kNames) {
        if (std::strcmp(ext, n.ext) == 0)
            return n.type;
    }
    return JXImageFileTypeUnknown;
}

int agg_load_image_rgb24(const char* path, agg::rendering_buffer& image, int flip) {
    return loadByContent(path, image, flip, 3);
}

int agg_load_image_rgba32(const char* path, agg::rendering_buffer& image, int flip) {
    return loadByContent(path, image, flip, 4);
}

int agg_load_png_rgb24(const char* path, agg::rendering_buffer& image, int flip) {
    return loadPng(path, image, flip, 3);
}

int agg_load_png_rgba32(const char* path, agg::rendering_buffer& image, int flip) {
    return loadPng(path, image, flip, 4);
}

int agg_load_jpeg_rgb24(const char* path, agg::rendering_buffer& image, int flip) {
    return loadJpeg(path, image, flip, 3);
}

int agg_load_jpeg_rgba32(const char* path, agg::rendering_buffer& image, int flip) {
    return loadJpeg(path, image, flip, 4);
}

int agg_load_bmp_rgb24(const char* path, agg::rendering_buffer& image, int flip) {
    return loadBmp(path, image, flip, 3);
}

int agg_load_bmp_rgba32(const char* path, agg::rendering_buffer& image, int flip) {
    return loadBmp(path, image, flip, 4);
}

int agg_load_tiff_rgb24(const char* path, agg::rendering_buffer& image, int flip) {
    return loadTiff(path, image, flip, 3);
}

int agg_load_tiff_rgba32(const char* path, agg::rendering_buffer& image, int flip) {
    return loadTiff(path, image, flip, 4);
}

void agg_jpeg_error_exit(jpeg_common_struct* cinfo) {
    JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

const char* agg_image_load_failure() {
    return t_loadFailure.c_str();
}

bool agg_image_load_resolution(double* xdpi, double* ydpi) {
    if (!t_loadFailure.empty() || !(t_resolution.x > 0))
        return false;
    if (xdpi)
        *xdpi = t_resolution.x;
    if (ydpi)
        *ydpi = t_resolution.y;
    return true;
}

void agg_cmyk_to_rgb(unsigned char c, unsigned char m, unsigned char y, unsigned char k,
                     unsigned char* r, unsigned char* g, unsigned char* b) {
    // Each colour is what its ink and the black ink leave of the paper's light.
    *r = (unsigned char)(c * (k / 255.0));
    *g = (unsigned char)(m * (k / 255.0));
    *b = (unsigned char)(y * (k / 255.0));
}

void agg_rgba_to_rgb(unsigned char r, unsigned char g, unsigned char b, unsigned char /*a*/,
                     unsigned char* outR, unsigned char* outG, unsigned char* outB) {
    *outR = r;
    *outG = g;
    *outB = b;
}

void agg_rgba_to_rgb_bg(unsigned char r, unsigned char g, unsigned char b, unsigned char a,
                        unsigned char bgR, unsigned char bgG, unsigned char bgB,
                        unsigned char* outR, unsigned char* outG, unsigned char* outB) {
    const double alpha = a / 255.0;
    *outR = (unsigned char)(r * alpha + bgR * (1.0 - alpha));
    *outG = (unsigned char)(g * alpha + bgG * (1.0 - alpha));
    *outB = (unsigned char)(b * alpha + bgB * (1.0 - alpha));
}
