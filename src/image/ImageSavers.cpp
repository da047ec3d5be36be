#include "image/ImageSavers.h"

#include "foundation/JXOutputPath.h"
#include "foundation/JXWorkStop.h"
#include "foundation/jx_alloc.h"
#include "image/CBmp.h"
#include "image/ImageLimits.h"
#include "image/internal/EncodedPngCache.h"
#include "image/internal/PackedRows.h"
#include "image/internal/PngBands.h"
#include "image/internal/SilentLibraries.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <new>
#include <png.h>
#include <system_error>
#include <thread>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

namespace {

int bytesPerPixel(int format) {
    switch (format) {
    case JXImagePixelFormatGray:
        return 1;
    case JXImagePixelFormatBGR:
    case JXImagePixelFormatRGB:
        return 3;
    case JXImagePixelFormatRGBA:
    case JXImagePixelFormatRGBX:
    case JXImagePixelFormatCMYK:
        return 4;
    default:
        return 0;
    }
}

unsigned char pngCmykChannel(unsigned char c, unsigned char k) {
    return (unsigned char)((1.0 - c / 255.0) * 255.0 * (1.0 - k / 255.0));
}

unsigned char jpegCmykChannel(unsigned char c, unsigned char k) {
    return (unsigned char)((1.0 - ((255.0 - c) / 255.0) * (1.0 - k / 255.0)) * 255.0);
}

// Converts every pixel of a buffer to packed RGB; the caller frees the result. Null when memory
// runs out. jpegCmyk selects the JPEG saver's CMYK rule.
unsigned char* convertToRGB(const unsigned char* rows, size_t stride, size_t width, size_t height,
                            int format, bool jpegCmyk) {
    unsigned char* out = static_cast<unsigned char*>(jx_try_malloc(width * height * 3));
    if (!out)
        return nullptr;
    const size_t bpp = size_t(bytesPerPixel(format));
    for (size_t i = 0; i < height; ++i) {
        const unsigned char* s = rows + i * stride;
        unsigned char* d = out + i * width * 3;
        for (size_t j = 0; j < width; ++j, s += bpp, d += 3) {
            switch (format) {
            case JXImagePixelFormatBGR:
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                break;
            case JXImagePixelFormatCMYK:
                for (int c = 0; c < 3; ++c)
                    d[c] = jpegCmyk ? jpegCmykChannel(s[c], s[3]) : pngCmykChannel(s[c], s[3]);
                break;
            default:
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                break;
            }
        }
    }
    return out;
}

bool sizeAccepted(long width, long height, int format) {
    return width > 0 && height > 0 && size_t(width) <= jx_image::kMaxPictureSide &&
           size_t(height) <= jx_image::kMaxPictureSide && bytesPerPixel(format) > 0 &&
           jx_image::imageBytes(size_t(width), size_t(height), 4) != 0;
}

// Writes a new file at path through encode; a failed write leaves no file behind. Frees
// converted (the pixels encode reads, when they had to be converted) either way. 1 or 0.
// What the PNG encoder's result says of pixels in memory, which it cannot find wrong: a failure
// that is no failed write and no stop request is memory that ran out, and the picture it loses
// must not let the run pass for whole.
bool pngEncoded(bool ok, FILE* f) {
    if (!ok && !std::ferror(f) && !JXWorkStopRequested())
        jx_note_memory_ran_out();
    return ok;
}

template <class Encode>
int writeNewFile(const char* path, unsigned char* converted, Encode encode) {
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        JXFileNoteWriteError(errno);
        std::free(converted);
        return 0;
    }
    bool ok = encode(f);
    // A full disk is the cause to name, not the encoder's own words for it.
    if (std::ferror(f))
        JXFileNoteWriteError(errno);
    if (std::fclose(f) != 0) {
        JXFileNoteWriteError(errno);
        ok = false;
    }
    std::free(converted);
    if (!ok)
        std::remove(path);
    return ok ? 1 : 0;
}

using jx_image::PngRowStyle;

// Where the encoder's bytes go: kept in memory while the file may still be kept whole, then
// written to the open file, so a large picture costs no more memory than before.
struct PngSink {
    FILE* file;
    size_t keepAtMost;
    std::vector<unsigned char> kept;
    bool spilled = false;
};

void writeToSink(png_structp png, png_bytep data, png_size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (!sink->spilled && sink->kept.size() + n <= sink->keepAtMost) {
        // No exception may pass through libpng's frames: running out of memory is its own
        // error.
        try {
            sink->kept.insert(sink->kept.end(), data, data + n);
            return;
        } catch (const std::bad_alloc&) {
            png_error(png, "out of memory");
        }
    }
    if (!sink->spilled) {
        sink->spilled = true;
        size_t held = sink->kept.size();
        if (held && std::fwrite(sink->kept.data(), 1, held, sink->file) != held)
            png_error(png, "write failed");
        std::vector<unsigned char>().swap(sink->kept);
    }
    if (std::fwrite(data, 1, n, sink->file) != n)
        png_error(png, "write failed");
}

void flushNothing(png_structp) {}

// The palette's colours, and their alphas up to the last that is not opaque.
void setPalette(png_structp png, png_infop info, const unsigned char* rgba, int count) {
    png_color colours[256] = {};
    png_byte alphas[256] = {};
    int translucent = 0;
    for (int i = 0; i < count; ++i) {
        colours[i].red = rgba[4 * i];
        colours[i].green = rgba[4 * i + 1];
        colours[i].blue = rgba[4 * i + 2];
        alphas[i] = rgba[4 * i + 3];
        if (alphas[i] != 255)
            translucent = i + 1;
    }
    png_set_PLTE(png, info, colours, count);
    if (translucent > 0)
        png_set_tRNS(png, info, alphas, translucent, nullptr);
}

// The image data deflated ahead is written in chunks of this size.
constexpr size_t kIdatChunk = size_t(1) << 20;

// Encodes the rows into the sink; false after any libpng error. Kept apart from the buffer
// handling so that nothing it reads changes between setjmp and a library error. idat, when
// given, is the image data deflated already: libpng writes it as it is, in chunks.
// With headOnly, only what comes before the image data is written.
bool encodePng(PngSink* out, const jx_image::PngRows& r, PngRowStyle style,
               const std::vector<unsigned char>* idat, bool headOnly = false) {
    png_structp png = jx_image::pngNewSilentWriteStruct();
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, out, writeToSink, flushNothing);
        // Chosen by measuring pictures of real pages (shadings, clipped and merged pictures,
        // decoded scans, charts and raster strips): the difference from the left neighbour
        // packs them within a few percent of trying every filter on every row, at a third of
        // the time; and zlib level 3 takes half the time of the default level 6 on smooth
        // shadings for pictures half as large again, and about the same size elsewhere. The
        // pictures are read once, by a word processor or a browser. A hash of 4K entries
        // instead of 32K (memory level 5) gives files of the same size, while zlib rebases a
        // far smaller table for every 32K of input and clears less for every picture: a tenth
        // less time deflating shadings and charts.
        // Palette indexes and packed levels have no neighbours to take differences from.
        // Decoded photographs are filtered and deflated their own way (see PngRowStyle).
        const bool samples = r.bitDepth < 8 || r.colorType == PNG_COLOR_TYPE_PALETTE;
        png_set_filter(png, PNG_FILTER_TYPE_BASE,
                       samples ? PNG_FILTER_NONE : jx_image::pngRowFilter(style));
        png_set_compression_level(png, jx_image::pngDeflateLevel(style));
        png_set_compression_mem_level(png, jx_image::kPngMemLevel);
        if (!samples && style != PngRowStyle::Drawn)
            png_set_compression_strategy(png, jx_image::pngDeflateStrategy(style));
        png_set_IHDR(png, info, png_uint_32(r.width), png_uint_32(r.height), r.bitDepth,
                     r.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (r.colorType == PNG_COLOR_TYPE_PALETTE)
            setPalette(png, info, r.palette, r.paletteCount);
        png_write_info(png, info);
        bool whole = true;
        if (headOnly) {
        } else if (idat) {
            // A stop request ends the picture between chunks: the run throws it away.
            for (size_t at = 0; at < idat->size() && whole; at += kIdatChunk) {
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat->data() + at,
                                std::min(kIdatChunk, idat->size() - at));
                whole = !JXWorkStopRequested();
            }
            if (whole)
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
        } else {
            if (r.dropAlpha)
                png_set_filler(png, 0, PNG_FILLER_AFTER);
            // A stop request ends the picture: the run throws it away.
            for (int i = 0; i < r.height && whole; ++i) {
                png_write_row(png, r.rows + size_t(i) * r.stride);
                whole = (i & 63) != 63 || !JXWorkStopRequested();
            }
            if (whole)
                png_write_end(png, info);
        }
        ok = whole;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return ok;
}

bool isOpaque(const unsigned char* rows, size_t stride, size_t width, size_t height) {
    for (size_t i = 0; i < height; ++i) {
        const unsigned char* p = rows + i * stride + 3;
        for (size_t j = 0; j < width; ++j, p += 4)
            if (*p != 255)
                return false;
    }
    return true;
}

// The deflate style of a drawn picture's rows (chooseDrawnStyle), tried on a thread of its own
// when beside is set and a thread starts, else here when the result is asked for. The thread is
// joined on every way out.
class StyleTrial {
  public:
    StyleTrial(const jx_image::PngRows& rows, bool wanted, bool beside)
        : rows(rows), wanted(wanted) {
        if (!wanted || !beside)
            return;
        try {
            worker = std::thread([this] {
                try {
                    chosen = jx_image::chooseDrawnStyle(this->rows);
                } catch (...) {
                    chosen = PngRowStyle::Drawn; // no exception may leave the thread
                }
            });
        } catch (const std::system_error&) {
            // tried here instead when asked for
        }
    }
    StyleTrial(const StyleTrial&) = delete;
    StyleTrial& operator=(const StyleTrial&) = delete;
    ~StyleTrial() {
        if (worker.joinable())
            worker.join();
    }
    PngRowStyle result() {
        if (worker.joinable()) {
            worker.join();
            return chosen;
        }
        return wanted ? jx_image::chooseDrawnStyle(rows) : PngRowStyle::Drawn;
    }

  private:
    const jx_image::PngRows& rows;
    const bool wanted;
    PngRowStyle chosen = PngRowStyle::Drawn;
    std::thread worker;
};

// kept (when given) gets the file's bytes when they are kept in memory, null otherwise.
int savePngRows(const char* path, const jx_image::PngRows& pixels, unsigned char* converted,
                jx_image::EncodedPngCache::Bytes* kept, PngRowStyle style);

int savePng(const char* path, const unsigned char* rows, size_t stride, int width, int height,
            int format, jx_image::EncodedPngCache::Bytes* kept = nullptr,
            PngRowStyle style = PngRowStyle::Drawn) {
    if (!path || !rows || format == JXImagePixelFormatRGBX || !sizeAccepted(width, height, format))
        return 0;
    unsigned char* converted = nullptr;
    int colorType = PNG_COLOR_TYPE_RGB;
    // An opaque picture is written without its alpha: a quarter fewer bytes to filter and
    // deflate, and the same pixels.
    bool dropAlpha = false;
    if (format == JXImagePixelFormatGray) {
        colorType = PNG_COLOR_TYPE_GRAY;
    } else if (format == JXImagePixelFormatRGBA) {
        dropAlpha = isOpaque(rows, stride, size_t(width), size_t(height));
        colorType = dropAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    } else if (format == JXImagePixelFormatBGR || format == JXImagePixelFormatCMYK) {
        converted = convertToRGB(rows, stride, size_t(width), size_t(height), format, false);
        if (!converted)
            return 0;
        rows = converted;
        stride = size_t(width) * 3;
    }
    const int rowBytesPerPixel = converted ? 3 : bytesPerPixel(format);
    const jx_image::PngRows pixels{rows,      stride,   width, height, rowBytesPerPixel,
                                   colorType, dropAlpha};
    return savePngRows(path, pixels, converted, kept, style);
}

// savePng for the rows as they will be written; frees converted (see writeNewFile).
int savePngRows(const char* path, const jx_image::PngRows& pixels, unsigned char* converted,
                jx_image::EncodedPngCache::Bytes* kept, PngRowStyle style) {
    // The same picture saved again is written from the file kept the first time.
    jx_image::EncodedPngCache& cache = jx_image::EncodedPngCache::shared();
    // A shading's picture that its caller keeps is found again by the inputs it was drawn from;
    // looking it up by its pixels as well found nothing in the shared samples, and hashing them
    // took a twentieth of the time of a page of shadings.
    const bool lookUp = jx_image::EncodedPngCache::worthKeeping(pixels) &&
                        !(kept && style == PngRowStyle::Smooth);
    // A large picture's rows are deflated in bands on several threads; a drawn one's style is
    // tried on a sample of its rows first, beside the hash when a second thread may run: both
    // read every part of a slide's picture, one after the other they stood between its drawing
    // and its deflating.
    // Rows made on request are always deflated here: libpng would want them in memory.
    const bool bands = style == PngRowStyle::Smooth ? jx_image::pngTakesSmoothBands(pixels)
                       : pixels.source              ? jx_image::pngTakesSmoothBands(pixels)
                                                    : jx_image::pngTakesBands(pixels);
    if (pixels.source && !bands) {
        std::free(converted);
        return 0;
    }
    StyleTrial trial(pixels, bands && style == PngRowStyle::Drawn,
                     lookUp && jx_image::pictureThreadLimit() > 1);
    const uint64_t hash = lookUp ? jx_image::EncodedPngCache::hashOf(pixels) : 0;
    jx_image::EncodedPngCache::Bytes known = lookUp ? cache.find(pixels, hash) : nullptr;
    if (bands && style == PngRowStyle::Drawn && !known)
        style = trial.result();
    return writeNewFile(path, converted, [&](FILE* f) {
        if (known) {
            if (kept)
                *kept = known;
            return std::fwrite(known->data(), 1, known->size(), f) == known->size();
        }
        // A caller that keeps the file gets it however few the pixels, as it spares more than
        // the encoding.
        // A large picture's rows are deflated in bands on several threads first.
        // Rows made on request may fail for their source's own reasons; rows in memory do not.
        auto encoded = [&](bool ok) { return pixels.source ? ok : pngEncoded(ok, f); };
        std::vector<unsigned char> idat;
        if (bands && !encoded(jx_image::deflatePngBands(pixels, style,
                                                        jx_image::pictureThreadLimit(), idat)))
            return false;
        PngSink sink{f, lookUp || kept ? cache.largestKept() : 0, {}};
        if (!encoded(encodePng(&sink, pixels, style, bands ? &idat : nullptr)))
            return false;
        if (sink.spilled)
            return true;
        bool written = std::fwrite(sink.kept.data(), 1, sink.kept.size(), f) == sink.kept.size();
        // Without memory to keep it the file is simply encoded again next time.
        try {
            auto file = std::make_shared<const std::vector<unsigned char>>(std::move(sink.kept));
            if (kept)
                *kept = file;
            if (lookUp)
                cache.add(pixels, hash, std::move(file));
        } catch (const std::bad_alloc&) {
        }
        return written;
    });
}

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jpegSaveErrorExit(j_common_ptr cinfo) {
    // Nothing is printed: the caller sees the failed save.
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Writes the rows to the open file; false after any libjpeg error, which returns here through
// the error exit instead of ending the process.
bool encodeJpeg(FILE* f, const unsigned char* rows, size_t stride, unsigned width, int height,
                int quality, bool grey, double xdpi, double ydpi) {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.output_message = jx_image::jpegSilentMessage;
    err.pub.error_exit = jpegSaveErrorExit;
    volatile bool ok = false;
    if (setjmp(err.jump) == 0) {
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        cinfo.image_width = width;
        cinfo.image_height = JDIMENSION(height);
        cinfo.input_components = grey ? 1 : 3;
        cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality, TRUE);
        if (xdpi > 0 && ydpi > 0) {
            // JFIF densities are whole numbers from 1 to 65535, here per inch.
            auto density = [](double dpi) {
                return UINT16(std::min(65535.0, std::max(1.0, std::floor(dpi + 0.5))));
            };
            cinfo.density_unit = 1;
            cinfo.X_density = density(xdpi);
            cinfo.Y_density = density(ydpi);
        }
        jpeg_start_compress(&cinfo, TRUE);
        // A stop request ends the picture: the run throws it away.
        while (cinfo.next_scanline < cinfo.image_height) {
            if ((cinfo.next_scanline & 63) == 0 && cinfo.next_scanline > 0 &&
                JXWorkStopRequested())
                longjmp(err.jump, 1);
            JSAMPROW row[16];
            JDIMENSION n = 0;
            while (n < 16 && cinfo.next_scanline + n < cinfo.image_height) {
                row[n] = const_cast<JSAMPROW>(rows + size_t(cinfo.next_scanline + n) * stride);
                ++n;
            }
            jpeg_write_scanlines(&cinfo, row, n);
        }
        jpeg_finish_compress(&cinfo);
        ok = true;
    }
    jpeg_destroy_compress(&cinfo);
    return ok;
}

int saveJpeg(const char* path, const unsigned char* rows, size_t stride, unsigned width, int height,
             int quality, unsigned format, double xdpi = 0, double ydpi = 0) {
    // A zero size is left to the encoder, which rejects it through the error exit.
    const bool empty = width == 0 || height == 0;
    if (!path || !rows || format > JXImagePixelFormatCMYK || format == JXImagePixelFormatRGBX ||
        height < 0 || (!empty && !sizeAccepted(long(width), height, int(format))) ||
        width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        return 0;
    unsigned char* converted = nullptr;
    if (!empty && (format == JXImagePixelFormatBGR || format == JXImagePixelFormatRGBA ||
                   format == JXImagePixelFormatCMYK)) {
        converted = convertToRGB(rows, stride, width, size_t(height), int(format), true);
        if (!converted)
            return 0;
        rows = converted;
        stride = size_t(width) * 3;
    }
    return writeNewFile(path, converted, [&](FILE* f) {
        return encodeJpeg(f, rows, stride, width, height, quality, format == JXImagePixelFormatGray,
                          xdpi, ydpi);
    });
}

int saveTiff(const char* path, const unsigned char* rows, size_t stride, int width, int height,
             int format) {
    if (!path || !rows || !sizeAccepted(width, height, format))
        return 0;
    unsigned char* converted = nullptr;
    if (format != JXImagePixelFormatGray && format != JXImagePixelFormatRGB) {
        converted = convertToRGB(rows, stride, size_t(width), size_t(height), format, false);
        if (!converted)
            return 0;
        rows = converted;
        stride = size_t(width) * 3;
    }
    jx_image::tiffSilence();
    TIFF* tif = TIFFOpen(path, "w");
    if (!tif) {
        std::free(converted);
        return 0;
    }
    const bool gray = format == JXImagePixelFormatGray;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, gray ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    bool ok = true;
    for (int i = 0; i < height && ok; ++i) {
        ok = TIFFWriteScanline(tif, const_cast<unsigned char*>(rows + size_t(i) * stride),
                               uint32_t(i), 0) == 1;
    }
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif);
    std::free(converted);
    if (!ok)
        std::remove(path);
    return ok ? 1 : 0;
}

// The wrappers' format rule, on the stride's magnitude so that a bottom-up RGB buffer is not
// read as RGBA past its end.
int wrapperFormat(const agg::rendering_buffer& image) {
    unsigned stride = unsigned(image.stride_abs());
    if (image.width() == 0)
        return JXImagePixelFormatRGB;
    return stride / image.width() > 3 ? JXImagePixelFormatRGBA : JXImagePixelFormatRGB;
}

} // namespace

int png_utils_save_buffer_to_png(const char* path, const unsigned char* pixels, int width,
                                 int height, int format) {
    return savePng(path, pixels, size_t(width > 0 ? width : 0) * size_t(bytesPerPixel(format)),
                   width, height, format);
}

int png_utils_save_samples_to_png(const char* path, const unsigned char* samples, int width,
                                  int height, int bitDepth, const unsigned char* palette,
                                  int paletteCount) {
    const bool depthOk = bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    if (!path || !samples || !depthOk || !sizeAccepted(width, height, JXImagePixelFormatGray) ||
        (palette && (paletteCount < 1 || paletteCount > (1 << bitDepth))))
        return 0;
    jx_image::PngRows rows{samples, (size_t(width) * size_t(bitDepth) + 7) / 8, width, height, 1,
                           palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, false};
    rows.bitDepth = bitDepth;
    rows.palette = palette;
    rows.paletteCount = paletteCount;
    return writeNewFile(path, nullptr, [&](FILE* f) {
        PngSink sink{f, 0, {}};
        return pngEncoded(encodePng(&sink, rows, PngRowStyle::Drawn, nullptr), f);
    });
}

int jpeg_utils_save_buffer_to_jpeg(const char* path, const unsigned char* pixels, unsigned width,
                                   int height, int quality, unsigned format) {
    int bpp = format <= JXImagePixelFormatCMYK ? bytesPerPixel(int(format)) : 0;
    return saveJpeg(path, pixels, size_t(width) * size_t(bpp), width, height, quality, format);
}

int tiff_utils_save_buffer_to_tiff(const char* path, const unsigned char* pixels, int width,
                                   int height, int format) {
    return saveTiff(path, pixels, size_t(width > 0 ? width : 0) * size_t(bytesPerPixel(format)),
                    width, height, format);
}

int agg_save_png(const char* path, const agg::rendering_buffer& image) {
    return jx_image::savePngKeeping(path, image, nullptr);
}

namespace jx_image {

namespace {

int saveBufferKeeping(const char* path, const agg::rendering_buffer& image,
                      EncodedPngCache::Bytes* kept, PngRowStyle style) {
    if (kept)
        kept->reset();
    int format = wrapperFormat(image);
    size_t rowBytes = size_t(image.width()) * size_t(bytesPerPixel(format));
    if (size_t(image.stride_abs()) < rowBytes)
        return 0;
    return savePng(path, image.buf(), size_t(image.stride_abs()), int(image.width()),
                   int(image.height()), format, kept, style);
}

} // namespace

int savePngKeeping(const char* path, const agg::rendering_buffer& image,
                   EncodedPngCache::Bytes* kept) {
    return saveBufferKeeping(path, image, kept, PngRowStyle::Drawn);
}

int saveSmoothPngKeeping(const char* path, const agg::rendering_buffer& image,
                         EncodedPngCache::Bytes* kept) {
    return saveBufferKeeping(path, image, kept, PngRowStyle::Smooth);
}

int savePackedPngKeeping(const char* path, const PackedRows& rows, EncodedPngCache::Bytes* kept,
                         bool smooth) {
    if (kept)
        kept->reset();
    if (!path || !sizeAccepted(rows.width(), rows.height(), JXImagePixelFormatRGBA))
        return 0;
    const bool opaque = rows.opaque();
    PngRows pixels{nullptr, 0, rows.width(), rows.height(), 4,
                   opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, opaque};
    pixels.source = &rows;
    return savePngRows(path, pixels, nullptr, kept,
                       smooth ? PngRowStyle::Smooth : PngRowStyle::Drawn);
}

int savePhotographPng(const char* path, const unsigned char* pixels, int width, int height,
                      int format) {
    return savePng(path, pixels, size_t(width > 0 ? width : 0) * size_t(bytesPerPixel(format)),
                   width, height, format, nullptr, PngRowStyle::Photograph);
}

bool photographStreams(int width, int height, int format) {
    const int bpp = bytesPerPixel(format);
    const bool layout = format == JXImagePixelFormatGray || format == JXImagePixelFormatRGB ||
                        format == JXImagePixelFormatRGBA;
    if (!layout || !sizeAccepted(width, height, format) || pictureThreadLimit() != 1)
        return false;
    // Opacity leaves the bytes a pixel as they are for the size test.
    const PngRows shape{nullptr, 0, width, height, bpp, PNG_COLOR_TYPE_RGB, false};
    return imageBytes(size_t(width), size_t(height), size_t(bpp)) >= kStreamedPhotographBytes &&
           pngTakesBands(shape);
}

namespace {

// One PNG chunk as libpng writes it: length, type, data and the checksum of type and data.
// Written here, not by libpng: its errors jump back to a setjmp, and the frames of the decoder
// that gives the rows between two chunks must not be jumped over.
bool writeChunk(FILE* f, const char* type, const unsigned char* data, size_t n) {
    unsigned char head[8] = {(unsigned char)(n >> 24), (unsigned char)(n >> 16),
                             (unsigned char)(n >> 8), (unsigned char)n};
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0L, head + 4, 4);
    if (n > 0)
        crc = crc32(crc, data, static_cast<uInt>(n));
    const unsigned char tail[4] = {(unsigned char)(crc >> 24), (unsigned char)(crc >> 16),
                                   (unsigned char)(crc >> 8), (unsigned char)crc};
    return std::fwrite(head, 1, 8, f) == 8 && (n == 0 || std::fwrite(data, 1, n, f) == n) &&
           std::fwrite(tail, 1, 4, f) == 4;
}

} // namespace

int savePhotographPngRows(const char* path, int width, int height, int format, bool opaque,
                          const std::function<bool(unsigned char* row)>& nextRow) {
    if (!path || !photographStreams(width, height, format))
        return 0;
    const int bpp = bytesPerPixel(format);
    const bool dropAlpha = format == JXImagePixelFormatRGBA && opaque;
    const int colorType = format == JXImagePixelFormatGray   ? PNG_COLOR_TYPE_GRAY
                          : format == JXImagePixelFormatRGBA && !dropAlpha ? PNG_COLOR_TYPE_RGBA
                                                                           : PNG_COLOR_TYPE_RGB;
    const PngRows shape{nullptr, 0, width, height, bpp, colorType, dropAlpha};
    return writeNewFile(path, nullptr, [&](FILE* f) {
        PngSink sink{f, 0, {}};
        if (!encodePng(&sink, shape, PngRowStyle::Photograph, nullptr, true))
            return false;
        // The image data goes out in the chunks savePhotographPng cuts it into.
        try {
            // Two rows in turn: the one handed over last stands above the next.
            std::vector<unsigned char> chunk, rows[2];
            rows[0].resize(size_t(width) * size_t(bpp));
            rows[1].resize(rows[0].size());
            chunk.reserve(kIdatChunk);
            auto emit = [&](const unsigned char* p, size_t n) {
                while (n > 0) {
                    const size_t take = std::min(n, kIdatChunk - chunk.size());
                    chunk.insert(chunk.end(), p, p + take);
                    p += take;
                    n -= take;
                    if (chunk.size() == kIdatChunk) {
                        if (!writeChunk(f, "IDAT", chunk.data(), chunk.size()))
                            return false;
                        chunk.clear();
                    }
                }
                return true;
            };
            PngBandWriter writer(shape, PngRowStyle::Photograph, emit);
            for (int y = 0; y < height; ++y) {
                unsigned char* row = rows[y % 2].data();
                if (!nextRow(row) || !writer.addRow(row))
                    return false;
            }
            return writer.finish() &&
                   (chunk.empty() || writeChunk(f, "IDAT", chunk.data(), chunk.size())) &&
                   writeChunk(f, "IEND", nullptr, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
    });
}

int writeKeptPng(const char* path, const std::vector<unsigned char>& png) {
    if (!path)
        return 0;
    return writeNewFile(path, nullptr, [&](FILE* f) {
        return std::fwrite(png.data(), 1, png.size(), f) == png.size();
    });
}

} // namespace jx_image

int agg_save_jpeg(const char* path, const agg::rendering_buffer& image, int quality, double xdpi,
                  double ydpi) {
    int format = wrapperFormat(image);
    size_t rowBytes = size_t(image.width()) * size_t(bytesPerPixel(format));
    if (size_t(image.stride_abs()) < rowBytes)
        return 0;
    return saveJpeg(path, image.buf(), size_t(image.stride_abs()), image.width(),
                    int(image.height()), quality, unsigned(format), xdpi, ydpi);
}

int agg_save_tiff(const char* path, const agg::rendering_buffer& image) {
    int format = wrapperFormat(image);
    size_t rowBytes = size_t(image.width()) * size_t(bytesPerPixel(format));
    if (size_t(image.stride_abs()) < rowBytes)
        return 0;
    return saveTiff(path, image.buf(), size_t(image.stride_abs()), int(image.width()),
                    int(image.height()), format);
}

int agg_save_bmp(const char* path, const agg::rendering_buffer& image) {
    if (!path || !image.buf())
        return 0;
    int format = wrapperFormat(image);
    const size_t stride = size_t(image.stride_abs());
    const size_t rowBytes = size_t(image.width()) * size_t(bytesPerPixel(format));
    if (stride < rowBytes || jx_image::imageBytes(image.width(), image.height(), 4) == 0)
        return 0;
    // CBmp reads packed rows: padded rows are packed first.
    const unsigned char* rows = image.buf();
    unsigned char* packed = nullptr;
    if (stride != rowBytes) {
        packed = static_cast<unsigned char*>(jx_try_malloc(rowBytes * image.height()));
        if (!packed)
            return 0;
        for (size_t i = 0; i < image.height(); ++i)
            std::memcpy(packed + i * rowBytes, rows + i * stride, rowBytes);
        rows = packed;
    }
    CBmp bmp;
    bool ok = bmp.LoadBuffer(
                  rows, image.width(), image.height(), unsigned(rowBytes),
                  format == JXImagePixelFormatRGBA ? BMPColorSpaceRGBA : BMPColorSpaceRGB, true) &&
              bmp.Save(path);
    std::free(packed);
    return ok ? 1 : 0;
}
