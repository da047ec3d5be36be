#include "image/ImageLoaders.h"

#include "image/CBmp.h"
#include "image/ImageLimits.h"
#include "image/internal/SilentLibraries.h"

#include <cctype>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <tiffio.h>
#include <unistd.h>

using jx_image::imageBytes;

namespace {

// Why the calling thread's last load failed; a loader sets it on each way out.
thread_local std::string t_loadFailure;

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

// A new array of width x height x channels bytes filled with 255 (opaque white), or null.
unsigned char* newWhite(size_t width, size_t height, size_t channels) {
    size_t bytes = imageBytes(width, height, channels);
    if (bytes == 0)
        return nullptr;
    unsigned char* p = static_cast<unsigned char*>(std::malloc(bytes));
    if (p)
        std::memset(p, 255, bytes);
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
    jpeg_start_decompress(&cinfo);
    const size_t width = cinfo.output_width;
    const size_t height = cinfo.output_height;
    const size_t comps = size_t(cinfo.output_components);
    result = newWhite(width, height, channels);
    row = static_cast<unsigned char*>(std::malloc(width * comps + 1));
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
    rows = static_cast<png_bytep*>(std::malloc(height * sizeof(png_bytep)));
    if (!decoded || !rows) {
        keepNoBuffer(1, 1, 1);
        png_longjmp(png, 1);
    }
    for (size_t i = 0; i < height; ++i)
        rows[i] = decoded + destRow(i, height, flip) * rowBytes;
    // The chunks after the image data are not read: a file cut after its pixels still loads.
    png_read_image(png, rows);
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
                static_cast<unsigned char*>(std::realloc(decoded, width * height * 3)))
            result = shrunk;
    }
    attach(image, result, unsigned(width), unsigned(height), unsigned(channels));
    t_loadFailure.clear();
    return 1;
}

// The decoders jump back through setjmp, so the file is opened and closed outside them.
int loadJpeg(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    return f ? decodeJpeg(f, image, flip, channels) : failLoad("cannot be opened");
}

int loadPng(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    return f ? decodePng(f, image, flip, channels) : failLoad("cannot be opened");
}

int loadBmp(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
    CBmp bmp;
    if (!path || !bmp.Load(path))
        return failLoad("a BMP this program does not read (only uncompressed 24-bit ones)");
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

// Reads 8-bit contiguous strips of grey (min-is-black or min-is-white) or RGB directly; every
// other layout goes through libtiff's RGBA reader, which converts bit depths, palettes, tiles,
// planes and colour models correctly.
int loadTiff(const char* path, agg::rendering_buffer& image, int flip, size_t channels) {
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
    const size_t width = w, height = h;
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool direct = havePhotometric && !TIFFIsTiled(tif) && bps == 8 &&
                        planar == PLANARCONFIG_CONTIG &&
                        ((grey && spp >= 1) || (photometric == PHOTOMETRIC_RGB && spp >= 3));
    char message[1024];
    // A layout neither reader takes is refused before the pixels are allocated.
    const bool readable = direct || TIFFRGBAImageOK(tif, message);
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
                                  ? static_cast<unsigned char*>(std::malloc(size_t(lineSize)))
                                  : nullptr;
        ok = line != nullptr;
        const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
        for (size_t i = 0; ok && i < height; ++i) {
            ok = TIFFReadScanline(tif, line, uint32_t(i), 0) == 1;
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
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    int type = JXImageFileTypeUnknown;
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
    default:
        return failLoad(type == JXImageFileTypeUnknown
                            ? "not a PNG, JPEG, BMP or TIFF image"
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
