#include "image/PDXImageKit.h"

#include "filters/ImageStream.h"
#include "foundation/JXFileManager.h"
#include "foundation/JXOutputPath.h"
#include "foundation/JXString.h"
#include "foundation/JXWorkStop.h"
#include "foundation/PixelBuffer.h"
#include "foundation/jx_utf8.h"
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxImageColorMap.h"
#include "image/ImageLimits.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/PictureNames.h"
#include "image/internal/PngBands.h"
#include "image/internal/SilentLibraries.h"
#include "pdf/Dict.h"
#include "pdf/Object.h"
#include "pdf/Stream.h"
#include "pdf/StreamDecodeCache.h"
#include "pdf/gmem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using jx_image::kNameSize;
using jx_image::pictureName;
using jx_image::picturePath;

// Decoded rows live in the thread's kept picture memory when it is free: fresh memory for each
// image cost a page fault for every page of it the rows filled.
struct FreeClearPixels {
    size_t bytes = 0;
    void operator()(unsigned char* p) const { jx_image::freeClearPixels(p, bytes); }
};
using PixelArray = std::unique_ptr<unsigned char, FreeClearPixels>;

PixelArray clearPixels(size_t bytes) {
    return PixelArray(jx_image::allocateClearPixels(bytes), FreeClearPixels{bytes});
}

unsigned char toByte(GfxColorComp v) {
    long b = ((long)v * 255 + 32768) >> 16;
    return (unsigned char)(b < 0 ? 0 : b > 255 ? 255 : b);
}

bool fileExists(JXString* path) {
    bool isDirectory = false;
    return path && JXFileManagerIsExistItemS(path, &isDirectory) && !isDirectory;
}

unsigned bigEndian16(const unsigned char* p) {
    return (unsigned)p[0] << 8 | p[1];
}

// The frame header of a JPEG read a byte at a time (next gives EOF at its end; skip(n) passes
// n bytes): its segments are walked from the start up to the first start-of-frame marker, each
// skipped by its length. The height may be 0 (set by a later marker).
template <class Next, class Skip>
bool jpegFrameHeader(Next next, Skip skip, int* width, int* height, int* components) {
    if (next() != 0xFF || next() != 0xD8) {
        return false;
    }
    auto read = [&](unsigned char* to, int n) {
        for (int i = 0; i < n; ++i) {
            const int c = next();
            if (c == EOF) {
                return false;
            }
            to[i] = (unsigned char)c;
        }
        return true;
    };
    // Far more segments than a real file puts before its frame.
    for (int segments = 0; segments < 4096; ++segments) {
        int c = next();
        if (c != 0xFF) {
            return false;
        }
        while ((c = next()) == 0xFF) {
        }
        if (c == EOF) {
            return false;
        }
        // Markers without a segment: restarts, TEM.
        if ((c >= 0xD0 && c <= 0xD7) || c == 0x01) {
            continue;
        }
        unsigned char length[2];
        if (!read(length, 2) || bigEndian16(length) < 2) {
            return false;
        }
        const unsigned n = bigEndian16(length) - 2;
        const bool frame = c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC;
        if (frame) {
            unsigned char sof[6];
            if (n < 6 || !read(sof, 6)) {
                return false;
            }
            *height = (int)bigEndian16(sof + 1);
            *width = (int)bigEndian16(sof + 3);
            *components = sof[5];
            return true;
        }
        if (c == 0xD9 || c == 0xDA || !skip(n)) {
            return false;
        }
    }
    return false;
}

bool jpegFileFrameHeader(FILE* f, int* width, int* height, int* components) {
    return jpegFrameHeader([f] { return fgetc(f); },
                           [f](unsigned n) { return fseek(f, (long)n, SEEK_CUR) == 0; }, width,
                           height, components);
}

// Whether the stream's JPEG data, copied as it is, states the picture that the page draws:
// width x height pixels of components samples. A reader sizes the picture by the data alone:
// a frame claiming 65000 x 65000 pixels over a few blocks has it allocate for the claim or show
// garbage, and one of another size shows other pixels than the page does. Every copy of JPEG
// data into a package asks this first.
bool jpegDataAgrees(Stream* stream, int width, int height, int components) {
    Stream* encoded = stream->getNextStream();
    if (!encoded) {
        return false;
    }
    auto next = [encoded] { return encoded->getChar(); };
    auto skip = [encoded](unsigned n) {
        for (; n > 0; --n) {
            if (encoded->getChar() == EOF) {
                return false;
            }
        }
        return true;
    };
    int w = 0, h = 0, n = 0;
    encoded->reset();
    const bool read = jpegFrameHeader(next, skip, &w, &h, &n);
    encoded->close();
    return read && w == width && h == height && n == components;
}

// The picture of a JPEG whose data our decoder could not read at all is left out; the page
// that drew it says so.
thread_local bool t_undecodable = false;

// Whether the decoder gives any sample of the stream.
bool decodesAnything(Stream* stream) {
    bool any = false;
    try {
        stream->reset();
        any = stream->getChar() != EOF;
    } catch (GMemException&) {
        any = false;
    }
    stream->close();
    return any;
}

// Copies the encoded JPEG data in front of the DCT decoder to path. A copy that fails or that
// does not start like a JPEG file is removed. A write that fails is noted as the savers note
// theirs: the picture would be left out of a page that passes for whole.
bool copyJPEGData(Stream* stream, const char* path) {
    Stream* encoded = stream->getNextStream();
    if (!encoded) {
        return false;
    }
    FILE* f = jx_fopen_utf8(path, "wb");
    if (!f) {
        JXFileNoteWriteError(errno);
        return false;
    }
    encoded->reset();
    unsigned char buf[4096];
    size_t n = 0;
    size_t total = 0;
    bool ok = true;
    unsigned char head[2] = {0, 0};
    int c;
    while ((c = encoded->getChar()) != EOF) {
        if (total < 2) {
            head[total] = (unsigned char)c;
        }
        buf[n++] = (unsigned char)c;
        ++total;
        if (n == sizeof(buf)) {
            ok = ok && fwrite(buf, 1, n, f) == n;
            n = 0;
        }
    }
    if (n > 0) {
        ok = ok && fwrite(buf, 1, n, f) == n;
    }
    encoded->close();
    if (!ok || std::ferror(f)) {
        JXFileNoteWriteError(errno != 0 ? errno : EIO);
    }
    if (fclose(f) != 0) {
        JXFileNoteWriteError(errno);
        ok = false;
    }
    ok = ok && total > 2 && head[0] == 0xff && head[1] == 0xd8;
    if (!ok) {
        jx_unlink_utf8(path);
    }
    return ok;
}

Object* lookup2(Dict* dict, const char* key, const char* shortKey, Object* obj);

// Whether a reader shows the JPEG's own samples as the page shows them through the map: grey or
// RGB values taken as they are (an ICC profile of one or three components is read by its device
// space here too), over the plain decode range. Calibrated, CMYK, indexed and other spaces, and
// a decode array that inverts or narrows a component, change what the page shows.
bool showsJPEGSamples(GfxImageColorMap* map) {
    GfxColorSpace* space = map->getColorSpace();
    int nComps = map->getNumPixelComps();
    if (!space || (nComps != 1 && nComps != 3)) {
        return false;
    }
    GfxColorSpaceMode mode = space->getMode();
    if (mode != csDeviceGray && mode != csDeviceRGB && mode != csICCBased) {
        return false;
    }
    for (int i = 0; i < nComps; ++i) {
        if (map->getDecodeLow(i) != 0 || map->getDecodeHigh(i) != 1) {
            return false;
        }
    }
    return true;
}

// Whether the stream names a colour transform of its own: a reader of the JPEG file decides it
// from the data alone, so the file could show other colours.
bool namesColorTransform(Stream* stream) {
    Dict* dict = stream->getDict();
    if (!dict) {
        return false;
    }
    Object parms;
    lookup2(dict, "DecodeParms", "DP", &parms);
    bool named = false;
    if (parms.isDict()) {
        Object transform;
        parms.dictLookup("ColorTransform", &transform);
        named = !transform.isNull();
        transform.free();
    } else {
        // An array of parameters (one per filter) is not looked into.
        named = !parms.isNull();
    }
    parms.free();
    return named;
}

// True when _ExportPDFStreamToImage_Source copies the stream's JPEG data rather than decoding
// it: only where the file shows the pixels the page does.
bool copiesJPEG(Stream* stream, GfxImageColorMap* map, int inlineImage) {
    return stream->getKind() == strDCT && stream->getNextStream() && !inlineImage &&
           showsJPEGSamples(map) && !namesColorTransform(stream);
}

// Whether a JPEG that would be copied states another picture in its frame, so is decoded at
// the dictionary's size as the page draws it, and its data gives not one sample: then the
// picture is left out, and the page names it.
bool jpegLeftOut(Stream* stream, int width, int height, GfxImageColorMap* map, int inlineImage) {
    if (!copiesJPEG(stream, map, inlineImage) ||
        jpegDataAgrees(stream, width, height, map->getNumPixelComps()) || decodesAnything(stream)) {
        return false;
    }
    t_undecodable = true;
    return true;
}

// One pixel's sample through the map into channels bytes.
void mapPixel(GfxImageColorMap* map, unsigned char* px, bool greyOnly, int channels,
              unsigned char* out) {
    if (greyOnly) {
        GfxGray g;
        map->getGray(px, &g);
        unsigned char v = toByte(g);
        for (int k = 0; k < channels; ++k) {
            out[k] = v;
        }
    } else {
        GfxRGB rgb;
        map->getRGB(px, &rgb);
        out[0] = toByte(rgb.r);
        out[1] = toByte(rgb.g);
        out[2] = toByte(rgb.b);
    }
}

// Whether each RGB output byte follows from its own sample alone, so that a table per
// component stands for the map: RGB spaces, and ICC ones read through an RGB alternate.
bool mapsComponentsApart(GfxImageColorMap* map, int nComps, bool greyOnly, int channels) {
    if (nComps != 3 || greyOnly || channels != 3) {
        return false;
    }
    GfxColorSpace* space = map->getColorSpace();
    if (space->getMode() == csICCBased) {
        space = static_cast<GfxICCBasedColorSpace*>(space)->getAlt();
    }
    return space && space->getMode() == csDeviceRGB;
}

// An image's rows through its map into RGB (channels 3) or grey (channels 1) bytes, a row at a
// time: into a picture in memory, or straight on to its encoder.
class RowDecoder {
  public:
    RowDecoder(ImageStream* img, int width, GfxImageColorMap* map, int channels, int nComps,
               bool greyOnly)
        : img(img), map(map), width(width), channels(channels), nComps(nComps),
          greyOnly(greyOnly) {
        // A pixel of one sample has at most 256 values: the map is asked once for each instead
        // of once per pixel; so is each component of an RGB pixel, which photographs need, since
        // their neighbouring pixels seldom repeat. Other pixels reuse the colour of the pixel
        // before when it is the same, as along the flat areas of charts and drawings.
        if (nComps == 1) {
            for (int v = 0; v < 256; ++v) {
                unsigned char px = (unsigned char)v;
                mapPixel(map, &px, greyOnly, channels, table[v]);
            }
        }
        apart = mapsComponentsApart(map, nComps, greyOnly, channels);
        if (apart) {
            for (int v = 0; v < 256; ++v) {
                for (int c = 0; c < 3; ++c) {
                    unsigned char px[3] = {0, 0, 0};
                    unsigned char rgb[3];
                    px[c] = (unsigned char)v;
                    mapPixel(map, px, false, 3, rgb);
                    table[v][c] = rgb[c];
                }
            }
        }
        // A map that gives every sample back unchanged (RGB or grey over the plain decode
        // range) leaves the rows to be copied.
        same = nComps == 1 ? channels == 1 : apart;
        for (int v = 0; v < 256 && same; ++v) {
            for (int c = 0; c < (nComps == 1 ? 1 : 3); ++c) {
                same = same && table[v][c] == v;
            }
        }
    }

    // The next row into row (width x channels bytes); false, leaving row as it is, once the
    // stream has no more lines: the rows from there on are black.
    bool next(unsigned char* row) {
        unsigned char* line = ended ? nullptr : img->getLine();
        if (!line) {
            ended = true;
            return false;
        }
        if (same) {
            memcpy(row, line, (size_t)width * channels);
        } else if (nComps == 1 && channels == 1) {
            for (int x = 0; x < width; ++x) {
                row[x] = table[line[x]][0];
            }
        } else if (nComps == 1) {
            for (int x = 0; x < width; ++x) {
                memcpy(row + (size_t)x * channels, table[line[x]], (size_t)channels);
            }
        } else if (apart) {
            for (size_t i = 0; i < (size_t)width * 3; i += 3) {
                row[i] = table[line[i]][0];
                row[i + 1] = table[line[i + 1]][1];
                row[i + 2] = table[line[i + 2]][2];
            }
        } else {
            for (int x = 0; x < width; ++x) {
                unsigned char* px = line + (size_t)x * nComps;
                unsigned char* o = row + (size_t)x * channels;
                if (x > 0 && memcmp(px, px - nComps, (size_t)nComps) == 0) {
                    memcpy(o, o - channels, (size_t)channels);
                } else {
                    mapPixel(map, px, greyOnly, channels, o);
                }
            }
        }
        return true;
    }

  private:
    ImageStream* img;
    GfxImageColorMap* map;
    int width, channels, nComps;
    bool greyOnly;
    unsigned char table[256][3];
    bool apart = false, same = false, ended = false;
};

// The rows of an image stream through its map, one at a time: rows past the stream's end are
// black.
class StreamedRows {
  public:
    // False when the image stream cannot be made.
    bool open(Stream* stream, int width, GfxImageColorMap* map, int channels) {
        rowBytes = (size_t)width * channels;
        int nComps = map->getNumPixelComps();
        try {
            img.reset(new ImageStream(stream, width, nComps, map->getBits()));
            bool greyOnly = channels == 1 || (nComps == 1 && map->getBits() == 1);
            decoder.reset(new RowDecoder(img.get(), width, map, channels, nComps, greyOnly));
            img->reset();
        } catch (GMemException&) {
            return false;
        }
        return true;
    }
    // The next row into row; false when the decoder gives up. A damaged stream (a JBIG2
    // segment claiming a huge region, say) gives up with the allocation exception: that image
    // is lost, not the page. A stop request gives up too: the run throws the picture away.
    bool next(unsigned char* row) {
        if ((++given & 63) == 0 && JXWorkStopRequested()) {
            return false;
        }
        try {
            if (!decoder->next(row)) {
                memset(row, 0, rowBytes);
            }
        } catch (GMemException&) {
            return false;
        }
        return true;
    }
    // The next height rows, one after another from out; false when the decoder gives up.
    bool read(unsigned char* out, int height) {
        for (int y = 0; y < height; ++y) {
            if (!next(out + (size_t)y * rowBytes)) {
                return false;
            }
        }
        return true;
    }

  private:
    std::unique_ptr<ImageStream> img;
    std::unique_ptr<RowDecoder> decoder;
    size_t rowBytes = 0;
    unsigned given = 0;
};

// Decodes height rows of the stream through the map into out (channels 3 for RGB, 1 for grey).
// Rows that cannot be read stay black. False when the image stream cannot be made or its
// decoder gives up.
bool decodeRows(Stream* stream, int width, int height, GfxImageColorMap* map, int channels,
                unsigned char* out) {
    StreamedRows rows;
    return rows.open(stream, width, map, channels) && rows.read(out, height);
}

// The rows of a one-component image of 1, 2, 4 or 8 bits as the stream holds them: its sample
// values, packed from the high bits of each byte as PNG packs them; and the colour of each
// value (grey levels for a two-level image, as the RGB rows have them).
struct Samples {
    PixelArray values;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
    int rows = 0; // decoded: the rows below are black
    int bits = 0;
    unsigned char colours[256][3];

    int count() const { return 1 << bits; }
    bool grey() const {
        for (int v = 0; v < count(); ++v) {
            if (colours[v][0] != colours[v][1] || colours[v][1] != colours[v][2]) {
                return false;
            }
        }
        return true;
    }
    bool blackAndWhite() const {
        if (bits != 1 || !grey()) {
            return false;
        }
        return (colours[0][0] == 0 || colours[0][0] == 255) &&
               (colours[1][0] == 0 || colours[1][0] == 255);
    }
    // The colours as opaque RGBA palette entries, count() of them.
    void paletteInto(unsigned char* palette) const {
        for (int c = 0; c < count(); ++c) {
            memcpy(palette + 4 * c, colours[c], 3);
            palette[4 * c + 3] = 255;
        }
    }
    // The value of pixel x of a row.
    int valueAt(const unsigned char* row, int x) const {
        size_t bit = (size_t)x * bits;
        return (row[bit / 8] >> (8 - bits - bit % 8)) & (count() - 1);
    }
};

bool takesSamples(GfxImageColorMap* map) {
    int bits = map->getBits();
    return map->getNumPixelComps() == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// Reads the rows of a map that takesSamples, as ImageStream reads them: a row the stream cannot
// fill ends the image. False when nothing can be decoded.
bool decodeSamples(Stream* stream, int width, int height, GfxImageColorMap* map, bool greyOnly,
                   Samples* out) {
    out->width = width;
    out->height = height;
    out->bits = map->getBits();
    out->rowBytes = ((size_t)width * out->bits + 7) / 8;
    size_t bytes = jx_image::imageBytes(out->rowBytes, (size_t)height, 1);
    if (width <= 0 || bytes == 0 || out->rowBytes > (size_t)INT_MAX) {
        return false;
    }
    for (int v = 0; v < out->count(); ++v) {
        unsigned char px = (unsigned char)v;
        mapPixel(map, &px, greyOnly, 3, out->colours[v]);
    }
    out->values = clearPixels(bytes);
    if (!out->values) {
        return false;
    }
    // A damaged stream (a JBIG2 segment claiming a huge region, say) gives up with the
    // allocation exception: that image is lost, not the page.
    try {
        stream->reset();
        for (; out->rows < height; ++out->rows) {
            // A stop request ends the image: the run throws it away.
            if ((out->rows & 63) == 63 && JXWorkStopRequested()) {
                return false;
            }
            char* row = reinterpret_cast<char*>(out->values.get() + out->rows * out->rowBytes);
            if (stream->getBlock(row, (int)out->rowBytes) < (int)out->rowBytes) {
                break;
            }
        }
    } catch (GMemException&) {
        return false;
    }
    return true;
}

// Sets every value of the rows from `from` on to v.
void fillRows(Samples& s, int from, int v) {
    unsigned char byte = (unsigned char)v;
    for (int b = s.bits; b < 8; b *= 2) {
        byte = (unsigned char)(byte | byte << b);
    }
    memset(s.values.get() + from * s.rowBytes, byte, (s.height - from) * s.rowBytes);
}

// The samples with one more palette entry, black, for the rows not decoded: at a depth that
// holds it, or as RGB when the palette is full.
bool saveWithBlackAdded(Samples& s, const char* path) {
    const int count = s.count() + 1;
    int depth = s.bits * 2;
    if (s.bits == 8) {
        PixelArray rgb = clearPixels(jx_image::imageBytes((size_t)s.width, (size_t)s.height, 3));
        for (int y = 0; rgb && y < s.rows; ++y) {
            const unsigned char* row = s.values.get() + y * s.rowBytes;
            for (int x = 0; x < s.width; ++x) {
                memcpy(rgb.get() + 3 * ((size_t)y * s.width + x), s.colours[row[x]], 3);
            }
        }
        return rgb && png_utils_save_buffer_to_png(path, rgb.get(), s.width, s.height,
                                                   JXImagePixelFormatRGB) != 0;
    }
    Samples wider;
    wider.width = s.width;
    wider.height = s.height;
    wider.bits = depth;
    wider.rowBytes = ((size_t)s.width * depth + 7) / 8;
    wider.values = clearPixels(jx_image::imageBytes(wider.rowBytes, (size_t)s.height, 1));
    if (!wider.values) {
        return false;
    }
    for (int y = 0; y < s.height; ++y) {
        const unsigned char* from = s.values.get() + y * s.rowBytes;
        unsigned char* to = wider.values.get() + y * wider.rowBytes;
        for (int x = 0; x < s.width; ++x) {
            int v = y < s.rows ? s.valueAt(from, x) : count - 1;
            size_t bit = (size_t)x * depth;
            to[bit / 8] = (unsigned char)(to[bit / 8] | v << (8 - depth - bit % 8));
        }
    }
    unsigned char palette[256 * 4] = {};
    s.paletteInto(palette);
    palette[4 * (count - 1) + 3] = 255;
    return png_utils_save_samples_to_png(path, wider.values.get(), s.width, s.height, depth,
                                         palette, count) != 0;
}

// Writes the samples as the PNG of fewest bytes with the pixels of their RGB rows: one bit of
// grey for black and white (scans and stencils), 8 bits of grey for grey levels, otherwise a
// palette of the colours at the samples' depth. Rows not decoded are black.
bool saveSamples(Samples& s, const char* path) {
    unsigned char* v = s.values.get();
    const size_t decoded = s.rowBytes * s.rows;
    if (s.blackAndWhite()) {
        // One bit of grey is black for 0 and white for 1: the rows as they are, inverted, or
        // all of one level.
        const bool zeroWhite = s.colours[0][0] == 255, oneWhite = s.colours[1][0] == 255;
        for (size_t i = 0; i < decoded; ++i) {
            v[i] = zeroWhite == oneWhite ? (oneWhite ? 0xff : 0) : zeroWhite ? ~v[i] : v[i];
        }
        fillRows(s, s.rows, 0);
        return png_utils_save_samples_to_png(path, v, s.width, s.height, 1, nullptr, 0) != 0;
    }
    if (s.bits == 8 && s.grey()) {
        for (size_t i = 0; i < decoded; ++i) {
            v[i] = s.colours[v[i]][0];
        }
        fillRows(s, s.rows, 0);
        return png_utils_save_buffer_to_png(path, v, s.width, s.height, JXImagePixelFormatGray) !=
               0;
    }
    int black = -1;
    for (int c = 0; c < s.count() && s.rows < s.height && black < 0; ++c) {
        if (s.colours[c][0] == 0 && s.colours[c][1] == 0 && s.colours[c][2] == 0) {
            black = c;
        }
    }
    if (s.rows < s.height && black < 0) {
        return saveWithBlackAdded(s, path);
    }
    if (black >= 0) {
        fillRows(s, s.rows, black);
    }
    unsigned char palette[256 * 4];
    s.paletteInto(palette);
    return png_utils_save_samples_to_png(path, v, s.width, s.height, s.bits, palette,
                                         s.count()) != 0;
}

// Decoded JPEG and JPEG 2000 data are mostly photographs, whose noise packs best saved in the
// photograph style.
bool decodesPhotograph(Stream* stream) {
    return stream->getKind() == strDCT || stream->getKind() == strJPX;
}

// png_utils_save_buffer_to_png, in the style the stream's pixels suit.
bool savePixels(Stream* stream, const char* path, const unsigned char* pixels, int width,
                int height, int format) {
    return decodesPhotograph(stream)
               ? jx_image::savePhotographPng(path, pixels, width, height, format) != 0
               : png_utils_save_buffer_to_png(path, pixels, width, height, format) != 0;
}

JXString* decodeAndSave(Stream* stream, int width, int height, GfxImageColorMap* map, int channels,
                        JXString* path) {
    size_t bytes = jx_image::imageBytes((size_t)width, (size_t)height, (size_t)channels);
    if (!path || width <= 0 || height <= 0 || bytes == 0) {
        return nullptr;
    }
    // A one-component image has few colours: its samples are kept, not spread to RGB.
    if (takesSamples(map)) {
        Samples samples;
        bool greyOnly = channels == 1 || map->getBits() == 1;
        bool ok = decodeSamples(stream, width, height, map, greyOnly, &samples) &&
                  saveSamples(samples, path->UTF8String());
        stream->close();
        return ok ? path : nullptr;
    }
    // A large photograph goes to its file as it is decoded: held whole beside the decoder's own
    // frame (a progressive JPEG's, a JPEG 2000 image's), it was held twice.
    const int format = channels == 1 ? JXImagePixelFormatGray : JXImagePixelFormatRGB;
    if (decodesPhotograph(stream) && jx_image::photographStreams(width, height, format)) {
        bool ok = false;
        {
            StreamedRows rows;
            ok = rows.open(stream, width, map, channels) &&
                 jx_image::savePhotographPngRows(
                     path->UTF8String(), width, height, format, true,
                     [&](unsigned char* row) { return rows.next(row); }) != 0;
        }
        stream->close();
        return ok ? path : nullptr;
    }
    // Owned here: a decoder that gives up with the allocation exception (a damaged JBIG2
    // stream does) must not take the picture buffer with it.
    PixelArray buf = clearPixels(bytes);
    if (!buf) {
        return nullptr;
    }
    bool ok = decodeRows(stream, width, height, map, channels, buf.get());
    ok = ok && savePixels(stream, path->UTF8String(), buf.get(), width, height, format);
    stream->close();
    return ok ? path : nullptr;
}

// A one-bit grey map over decode [0 1], or [1 0] when inverted; null when not valid.
GfxImageColorMap* makeStencilMap(bool decodeOneZero) {
    Object decode;
    decode.initArray(nullptr);
    Object v;
    decode.arrayAdd(v.initInt(decodeOneZero ? 1 : 0));
    decode.arrayAdd(v.initInt(decodeOneZero ? 0 : 1));
    GfxImageColorMap* map = new GfxImageColorMap(1, &decode, new GfxDeviceGrayColorSpace());
    decode.free();
    if (!map->isOk()) {
        delete map;
        return nullptr;
    }
    return map;
}

// Dictionary entry under its full or abbreviated key; the caller frees obj.
Object* lookup2(Dict* dict, const char* key, const char* shortKey, Object* obj) {
    dict->lookup(key, obj);
    if (obj->isNull() && shortKey) {
        obj->free();
        dict->lookup(shortKey, obj);
    }
    return obj;
}

bool lookupInt(Dict* dict, const char* key, const char* shortKey, int* out) {
    Object o;
    lookup2(dict, key, shortKey, &o);
    bool ok = o.isInt();
    if (ok) {
        *out = o.getInt();
    }
    o.free();
    return ok;
}

// Decode array of a mask: 0 no inversion, 1 inverted, -1 not acceptable.
int maskInversion(Dict* dict) {
    Object d;
    lookup2(dict, "Decode", "D", &d);
    int result = 0;
    if (d.isArray()) {
        Object first;
        d.arrayGet(0, &first);
        result = first.isNum() && first.getNum() == 1 ? 1 : 0;
        first.free();
    } else if (!d.isNull()) {
        result = -1;
    }
    d.free();
    return result;
}

// The map of an image or soft mask: colour space parsed from the dictionary, or taken from
// the stream's own mode. Null when anything is missing or invalid.
GfxImageColorMap* imageColorMap(Dict* dict, int bits, StreamColorSpaceMode csMode) {
    Object csObj;
    lookup2(dict, "ColorSpace", "CS", &csObj);
    GfxColorSpace* cs = nullptr;
    if (csObj.isNull()) {
        switch (csMode) {
        case streamCSDeviceGray:
            cs = new GfxDeviceGrayColorSpace();
            break;
        case streamCSDeviceRGB:
            cs = new GfxDeviceRGBColorSpace();
            break;
        case streamCSDeviceCMYK:
            cs = new GfxDeviceCMYKColorSpace();
            break;
        default:
            break;
        }
    } else {
        cs = GfxColorSpace::parse(&csObj);
    }
    csObj.free();
    if (!cs) {
        return nullptr;
    }
    Object decode;
    lookup2(dict, "Decode", "D", &decode);
    GfxImageColorMap* map = new GfxImageColorMap(bits, &decode, cs);
    decode.free();
    if (!map->isOk()) {
        delete map;
        return nullptr;
    }
    return map;
}

// Each RGBA pixel's alpha from the mask's luminance sampled at the image's size (nearest pixel),
// so a mask of another size still covers it. The mask's pixels are maskBytes apart, RGB first,
// or one grey level each when maskBytes is 1.
class MaskAlpha {
  public:
    MaskAlpha(unsigned w, unsigned h, const unsigned char* mask, size_t maskStride,
              unsigned maskBytes, unsigned mw, unsigned mh)
        : w(w), h(h), mask(mask), maskStride(maskStride), maskBytes(maskBytes), mh(mh),
          columns(w) {
        // Each column's mask pixel is found once rather than by a division in every row, and
        // the grey levels a grey mask mostly holds are looked up: the same luminance, worked
        // out once.
        for (unsigned x = 0; x < w; ++x) {
            columns[x] = maskBytes * (size_t)((unsigned long long)x * mw / w);
        }
        for (unsigned v = 0; v < 256; ++v) {
            grey[v] = agg_rgbToGray((unsigned char)v, (unsigned char)v, (unsigned char)v);
        }
    }

    // Row y of the image, its alpha set.
    void apply(unsigned char* row, unsigned y) const {
        write(row, y, [](size_t, unsigned char*) {});
    }

    // Row y of the image made RGBA from its RGB pixels.
    void spread(const unsigned char* rgb, unsigned char* row, unsigned y) const {
        write(row, y, [rgb](size_t x, unsigned char* px) {
            px[0] = rgb[3 * x];
            px[1] = rgb[3 * x + 1];
            px[2] = rgb[3 * x + 2];
        });
    }

    // Whether every pixel of the image comes out opaque.
    bool opaque() const {
        for (unsigned y = 0; y < h; ++y) {
            const unsigned char* mrow = maskRow(y);
            for (unsigned x = 0; x < w; ++x) {
                if (alpha(mrow + columns[x]) != 255) {
                    return false;
                }
            }
        }
        return true;
    }

  private:
    // Sets each pixel's alpha, and its colour through colour(x, pixel) unless it is clear.
    template <class Colour> void write(unsigned char* row, unsigned y, Colour colour) const {
        const unsigned char* mrow = maskRow(y);
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* px = row + 4 * (size_t)x;
            px[3] = alpha(mrow + columns[x]);
            // No one sees the colour of a clear pixel: one colour for all of them packs the
            // picture much smaller than the noise a JPEG leaves there.
            if (px[3] == 0) {
                px[0] = px[1] = px[2] = 0;
            } else {
                colour(x, px);
            }
        }
    }

    const unsigned char* maskRow(unsigned y) const {
        return mask + (size_t)((unsigned long long)y * mh / h) * maskStride;
    }
    unsigned char alpha(const unsigned char* m) const {
        return maskBytes == 1 || (m[0] == m[1] && m[1] == m[2]) ? grey[m[0]]
                                                                : agg_rgbToGray(m[0], m[1], m[2]);
    }

    unsigned w, h;
    const unsigned char* mask;
    size_t maskStride;
    unsigned maskBytes, mh;
    std::vector<size_t> columns;
    unsigned char grey[256];
};

// Sets each RGBA pixel's alpha as MaskAlpha gives it.
void alphaFromMask(unsigned char* rgba, size_t stride, unsigned w, unsigned h,
                   const unsigned char* mask, size_t maskStride, unsigned maskBytes, unsigned mw,
                   unsigned mh) {
    MaskAlpha alpha(w, h, mask, maskStride, maskBytes, mw, mh);
    for (unsigned y = 0; y < h; ++y) {
        alpha.apply(rgba + (size_t)y * stride, y);
    }
}

// Image and mask loaded as RGBA; the result is the image with the mask's luminance as alpha.
bool combineWithMask(const char* imagePath, const char* maskPath, const char* outPath) {
    agg::rendering_buffer image;
    agg::rendering_buffer mask;
    if (!agg_load_image_rgba32(imagePath, image, 0)) {
        return false;
    }
    if (!agg_load_image_rgba32(maskPath, mask, 0)) {
        free(image.buf());
        return false;
    }
    unsigned w = image.width();
    unsigned h = image.height();
    unsigned mw = mask.width();
    unsigned mh = mask.height();
    bool ok = w > 0 && h > 0 && mw > 0 && mh > 0;
    if (ok) {
        alphaFromMask(image.row_ptr(0), (size_t)image.stride_abs(), w, h, mask.row_ptr(0),
                      (size_t)mask.stride_abs(), 4, mw, mh);
        ok = agg_save_png(outPath, image) != 0;
    }
    free(image.buf());
    free(mask.buf());
    return ok;
}

// Where an image combined with its mask is saved.
JXString* maskedPicturePath(char* name, JXString* folder) {
    char nm[kNameSize];
    pictureName(name, "Masked", nm);
    return picturePath(folder, "/IMG_%s_Masked_%s.PNG", nm, 32, false);
}

} // namespace

JXString* _ExportPDFStreamToImage_Source(Stream* stream, int width, int height,
                                         GfxImageColorMap* colorMap, int* /*maskColors*/,
                                         int inlineImage, char* name, JXString* folder) {
    if (!stream || !colorMap || !folder) {
        return nullptr;
    }
    char nm[kNameSize];
    pictureName(name, "Image", nm);
    // Without a reachable encoded stream the copy is impossible: decode instead.
    if (copiesJPEG(stream, colorMap, inlineImage) &&
        jpegDataAgrees(stream, width, height, colorMap->getNumPixelComps())) {
        JXString* path = picturePath(folder, "/IMG_%s_%s.JPEG", nm, 16, true);
        return path && copyJPEGData(stream, path->UTF8String()) ? path : nullptr;
    }
    if (jpegLeftOut(stream, width, height, colorMap, inlineImage)) {
        return nullptr;
    }
    JXString* path = picturePath(folder, "/IMG_%s_%s.PNG", nm, 16, true);
    return decodeAndSave(stream, width, height, colorMap, 3, path);
}

JXString* _ExportPDFStreamToImage_Mask(Stream* stream, int width, int height,
                                       GfxImageColorMap* /*colorMap*/, int invert, int inlineImage,
                                       GfxRGB /*fillColor*/, char* name, JXString* folder) {
    if (!stream || !folder) {
        return nullptr;
    }
    char nm[kNameSize];
    pictureName(name, "Mask", nm);
    // A stencil's samples are one component. A JPEG that states another picture is decoded as
    // any other stencil is, data that gives nothing as an empty mask.
    if (stream->getKind() == strDCT && !inlineImage && jpegDataAgrees(stream, width, height, 1)) {
        JXString* path = picturePath(folder, "/IMG_%s_Mask1_%s.JPEG", nm, 32, false);
        return path && copyJPEGData(stream, path->UTF8String()) ? path : nullptr;
    }
    // A painted sample (0 unless inverted) becomes white.
    std::unique_ptr<GfxImageColorMap> map(makeStencilMap(!invert));
    if (!map) {
        return nullptr;
    }
    JXString* path = picturePath(folder, "/IMG_%s_Mask4_%s.PNG", nm, 32, false);
    return decodeAndSave(stream, width, height, map.get(), 1, path);
}

JXString* PDXExportStencilInFillColor(Stream* stream, int width, int height, int invert,
                                      GfxRGB fillColor, char* name, JXString* folder) {
    if (!stream || !folder) {
        return nullptr;
    }
    size_t grey = jx_image::imageBytes((size_t)width, (size_t)height, 1);
    std::unique_ptr<GfxImageColorMap> map(makeStencilMap(!invert));
    if (!map || width <= 0 || height <= 0 || grey == 0) {
        return nullptr;
    }
    char nm[kNameSize];
    pictureName(name, "Mask", nm);
    JXString* path = picturePath(folder, "/IMG_%s_Glyph_%s.PNG", nm, 32, false);
    Samples cover;
    bool ok = path && decodeSamples(stream, width, height, map.get(), true, &cover);
    stream->close();
    if (!ok) {
        return nullptr;
    }
    // The fill colour where the stencil paints (white in it) and the same colour transparent
    // elsewhere, rows not decoded included: two palette entries, one bit a pixel.
    unsigned char* v = cover.values.get();
    const size_t decoded = cover.rowBytes * cover.rows;
    const bool zeroPaints = cover.colours[0][0] == 255;
    for (size_t i = 0; zeroPaints && i < decoded; ++i) {
        v[i] = (unsigned char)~v[i];
    }
    fillRows(cover, cover.rows, 0);
    const unsigned char r = toByte(fillColor.r), g = toByte(fillColor.g), b = toByte(fillColor.b);
    const unsigned char palette[8] = {r, g, b, 0, r, g, b, 255};
    return png_utils_save_samples_to_png(path->UTF8String(), v, width, height, 1, palette, 2)
               ? path
               : nullptr;
}

JXString* _CreateImageWithMaskImagePath(JXString* imagePath, JXString* maskPath,
                                        JXTransform /*transform*/, char* name, JXString* folder) {
    if (!imagePath || !maskPath || !folder) {
        return nullptr;
    }
    JXString* path = maskedPicturePath(name, folder);
    if (!path) {
        return nullptr;
    }
    return combineWithMask(imagePath->UTF8String(), maskPath->UTF8String(), path->UTF8String())
               ? path
               : nullptr;
}

namespace {

void suffixedName(const char* name, const char* suffix, char* out) {
    char base[kNameSize];
    pictureName(name, "Image", base);
    snprintf(out, kNameSize, "%.100s%s", base, suffix);
}

JXString* combineExported(JXString* image, JXString* mask, char* name, JXString* folder) {
    if (!fileExists(image) || !fileExists(mask)) {
        return nullptr;
    }
    JXString* out = _CreateImageWithMaskImagePath(image, mask, JXTransformIdentity, name, folder);
    return fileExists(out) ? out : nullptr;
}

// The RGB rows that _ExportPDFStreamToImage_Source saves for a stream it decodes (grey levels
// when channels is 1), at the start of out, a zeroed buffer of at least channels bytes a pixel.
bool decodeInto(Stream* stream, int width, int height, GfxImageColorMap* map, int channels,
                unsigned char* out) {
    bool ok = decodeRows(stream, width, height, map, channels == 1 ? 1 : 3, out);
    stream->close();
    return ok;
}

// A zeroed buffer for width x height pixels of channels bytes; null where nothing would be saved.
PixelArray pixelsFor(int width, int height, int channels) {
    size_t bytes = jx_image::imageBytes((size_t)width, (size_t)height, (size_t)channels);
    return width > 0 && height > 0 && bytes != 0 ? clearPixels(bytes) : PixelArray();
}

// The rows of an image decoded through its map into a buffer of their own (channels 1 or 3),
// which is taken only once the decoder has read what it reads first: a progressive JPEG's whole
// frame, by then packed to a byte a sample, so the frame's coefficients and the rows are never in
// memory together. Empty when the image cannot be decoded.
PixelArray decodedPixels(Stream* stream, int width, int height, GfxImageColorMap* map,
                         int channels) {
    PixelArray out;
    {
        StreamedRows rows;
        if (rows.open(stream, width, map, channels)) {
            out = pixelsFor(width, height, channels);
            if (out && !rows.read(out.get(), height)) {
                out.reset();
            }
        }
    }
    stream->close();
    return out;
}

// A grey soft mask's alpha is its level: its rows are decoded as one byte a pixel, the same
// alpha as from the RGB rows they would give, in a third of the memory.
int maskChannels(GfxImageColorMap* map) {
    return map->getNumPixelComps() == 1 && map->getColorSpace()->getMode() == csDeviceGray ? 1 : 3;
}

// A soft mask decoded whole before the image's rows are read, its decoder's buffers gone by
// then, and the alpha it gives the image's pixels. False when the mask cannot be decoded.
class DecodedSoftMask {
public:
    DecodedSoftMask(Stream* maskStream, int maskWidth, int maskHeight,
                    GfxImageColorMap* maskColorMap, int width, int height)
        : bytes(maskChannels(maskColorMap)),
          pixels(decodedPixels(maskStream, maskWidth, maskHeight, maskColorMap, bytes)),
          alpha((unsigned)width, (unsigned)height, pixels.get(), (size_t)bytes * (size_t)maskWidth,
                (unsigned)bytes, (unsigned)maskWidth, (unsigned)maskHeight) {}

    explicit operator bool() const { return pixels != nullptr; }

private:
    const int bytes;
    const PixelArray pixels;

public:
    const MaskAlpha alpha;
};

// The picture that combineWithMask makes of the image and soft mask files, made from their
// decoded rows without writing and reading back the two files. Null when either image cannot
// be decoded or the picture cannot be saved.
JXString* combineDecodedSoftMask(Stream* stream, int width, int height, GfxImageColorMap* colorMap,
                                 Stream* maskStream, int maskWidth, int maskHeight,
                                 GfxImageColorMap* maskColorMap, char* name, JXString* folder) {
    const int maskBytes = maskChannels(maskColorMap);
    // A large photograph on one thread: the mask is decoded first, its decoder's buffers (a
    // progressive JPEG's whole frame) gone before the image's rows go one by one, with their
    // alpha, to the file. The picture is never whole in memory.
    if (decodesPhotograph(stream) && jx_image::photographStreams(width, height,
                                                                 JXImagePixelFormatRGBA)) {
        const DecodedSoftMask mask(maskStream, maskWidth, maskHeight, maskColorMap, width, height);
        if (!mask) {
            return nullptr;
        }
        const MaskAlpha& alpha = mask.alpha;
        JXString* path = maskedPicturePath(name, folder);
        bool ok = false;
        {
            StreamedRows rows;
            std::vector<unsigned char> rgb((size_t)width * 3);
            unsigned y = 0;
            ok = path && rows.open(stream, width, colorMap, 3) &&
                 jx_image::savePhotographPngRows(
                     path->UTF8String(), width, height, JXImagePixelFormatRGBA, alpha.opaque(),
                     [&](unsigned char* row) {
                         if (!rows.next(rgb.data())) {
                             return false;
                         }
                         alpha.spread(rgb.data(), row, y++);
                         return true;
                     }) != 0;
        }
        stream->close();
        return ok ? path : nullptr;
    }
    // The image's rows are spread to RGBA in their own buffer, so that the pictures in memory
    // take no more than the two files read back did. Both buffers are taken and given back on
    // this thread, as the kept picture memory asks.
    PixelArray out = pixelsFor(width, height, 4);
    PixelArray mask = pixelsFor(maskWidth, maskHeight, maskBytes);
    if (!out || !mask) {
        return nullptr;
    }
    // The mask of a large image is decoded beside it, which for a photograph's takes as long as
    // the image: the two streams share nothing but the file, which each reads at its own
    // offsets. The mask of an image under 512 x 512 pixels is decoded in less time than a thread
    // takes to start and end (a third of a millisecond here; a one-page document of five small
    // masked pictures took a twentieth longer with them). An image that is its own mask is one
    // stream, read twice in turn; so is every mask without a second thread.
    const size_t kMaskThreadPixels = size_t(1) << 18;
    bool maskOk = false;
    std::thread maskThread;
    if (jx_image::pictureThreadLimit() > 1 && maskStream != stream &&
        size_t(width) * size_t(height) >= kMaskThreadPixels) {
        try {
            maskThread = std::thread([&] {
                // Nothing may leave the thread: running out of memory loses the picture, as
                // it does on this one.
                try {
                    maskOk = decodeInto(maskStream, maskWidth, maskHeight, maskColorMap,
                                        maskBytes, mask.get());
                } catch (...) {
                    maskOk = false;
                }
            });
        } catch (const std::system_error&) {
        }
    }
    // Joined on every way out, an exception from the image's decoder too.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } joiner{maskThread};
    // Without a second thread the mask comes first: its decoder's buffers (a progressive
    // JPEG's whole frame) are gone before the image's rows fill the picture's memory.
    bool imageOk = false;
    if (maskThread.joinable()) {
        imageOk = decodeInto(stream, width, height, colorMap, 4, out.get());
        maskThread.join();
    } else {
        maskOk = decodeInto(maskStream, maskWidth, maskHeight, maskColorMap, maskBytes, mask.get());
        imageOk = maskOk && decodeInto(stream, width, height, colorMap, 4, out.get());
    }
    if (!imageOk || !maskOk) {
        return nullptr;
    }
    const unsigned w = (unsigned)width;
    const unsigned h = (unsigned)height;
    // From the last pixel back: each RGBA pixel lands at or after the RGB pixel it comes from,
    // and after every RGB pixel still to be read.
    unsigned char* px = out.get();
    for (size_t i = (size_t)w * h; i-- > 0;) {
        unsigned char r = px[3 * i], g = px[3 * i + 1], b = px[3 * i + 2];
        px[4 * i] = r;
        px[4 * i + 1] = g;
        px[4 * i + 2] = b;
    }
    alphaFromMask(px, 4 * (size_t)w, w, h, mask.get(), (size_t)maskBytes * (size_t)maskWidth,
                  (unsigned)maskBytes, (unsigned)maskWidth, (unsigned)maskHeight);
    JXString* path = maskedPicturePath(name, folder);
    return path && savePixels(stream, path->UTF8String(), px, width, height,
                              JXImagePixelFormatRGBA)
               ? path
               : nullptr;
}

} // namespace

namespace {

// Writes the part at of a picture whose rows next gives one at a time from the top (width
// pixels of the format's bytes) as the whole picture's export writes its pixels: a photograph
// in its own style, streamed when the part is large, other pixels as drawn pictures are. The
// rows below the part are not read. opaque says every alpha of RGBA rows is 255.
bool savePartOfRows(const char* path, int width, int format, bool photograph, bool opaque,
                    const PDXPixelPart& at, const std::function<bool(unsigned char*)>& next) {
    const size_t bpp = format == JXImagePixelFormatRGBA   ? 4
                       : format == JXImagePixelFormatGray ? 1
                                                          : 3;
    const int pw = at.x1 - at.x0, ph = at.r1 - at.r0;
    PixelArray line = clearPixels(jx_image::imageBytes((size_t)width, 1, bpp));
    if (!path || !line) {
        return false;
    }
    int read = 0;
    auto partRow = [&](unsigned char* row) {
        for (; read < at.r0; ++read) {
            if (!next(line.get())) {
                return false;
            }
        }
        if (!next(line.get())) {
            return false;
        }
        ++read;
        memcpy(row, line.get() + (size_t)at.x0 * bpp, (size_t)pw * bpp);
        return true;
    };
    if (photograph && jx_image::photographStreams(pw, ph, format)) {
        return jx_image::savePhotographPngRows(path, pw, ph, format, opaque, partRow) != 0;
    }
    PixelArray part = clearPixels(jx_image::imageBytes((size_t)pw, (size_t)ph, bpp));
    if (!part) {
        return false;
    }
    for (int y = 0; y < ph; ++y) {
        if (!partRow(part.get() + (size_t)y * pw * bpp)) {
            return false;
        }
    }
    const bool saved =
        photograph ? jx_image::savePhotographPng(path, part.get(), pw, ph, format) != 0
                   : png_utils_save_buffer_to_png(path, part.get(), pw, ph, format) != 0;
    // The part's buffer is not kept as the thread's spare: held on, it stayed in memory
    // beside the encoding of every part made after it.
    part.reset();
    jx_image::releaseSparePixels();
    return saved;
}

bool partWithin(const PDXPixelPart& at, int width, int height) {
    return width > 0 && height > 0 && at.x0 >= 0 && at.x0 < at.x1 && at.x1 <= width &&
           at.r0 >= 0 && at.r0 < at.r1 && at.r1 <= height;
}

JXString* partPath(char* name, JXString* folder) {
    char nm[kNameSize];
    pictureName(name, "Image", nm);
    return picturePath(folder, "/IMG_%s_Cut_%s.PNG", nm, 16, true);
}

} // namespace

bool PDXExportsPartOfSource(Stream* stream, GfxImageColorMap* colorMap, int inlineImage) {
    return stream && colorMap && !copiesJPEG(stream, colorMap, inlineImage) &&
           !takesSamples(colorMap);
}

JXString* PDXExportPartOfSource(Stream* stream, int width, int height, GfxImageColorMap* colorMap,
                                int inlineImage, PDXPixelPart at, char* name, JXString* folder) {
    if (!folder || !PDXExportsPartOfSource(stream, colorMap, inlineImage) ||
        !partWithin(at, width, height) || JXWorkStopRequested()) {
        return nullptr;
    }
    // Each part reads the stream again, mostly stopping short of its end: the file's cache
    // of decoded streams would copy the bytes on every read and keep none.
    StreamDecodeCache::excludeChain(stream);
    JXString* path = partPath(name, folder);
    bool ok = false;
    {
        StreamedRows rows;
        ok = path && rows.open(stream, width, colorMap, 3) &&
             savePartOfRows(path->UTF8String(), width, JXImagePixelFormatRGB,
                            decodesPhotograph(stream), true, at,
                            [&](unsigned char* row) { return rows.next(row); });
    }
    stream->close();
    return ok ? path : nullptr;
}

bool PDXExportsPartOfSoftMasked(Stream* stream, GfxImageColorMap* colorMap, Stream* maskStream,
                                GfxImageColorMap* maskColorMap) {
    return stream && colorMap && maskStream && maskColorMap && maskStream != stream &&
           !copiesJPEG(maskStream, maskColorMap, 0);
}

JXString* PDXExportPartOfSoftMasked(Stream* stream, int width, int height,
                                    GfxImageColorMap* colorMap, Stream* maskStream, int maskWidth,
                                    int maskHeight, GfxImageColorMap* maskColorMap,
                                    PDXPixelPart at, char* name, JXString* folder) {
    if (!folder || !PDXExportsPartOfSoftMasked(stream, colorMap, maskStream, maskColorMap) ||
        !partWithin(at, width, height) || maskWidth <= 0 || maskHeight <= 0 ||
        JXWorkStopRequested()) {
        return nullptr;
    }
    const DecodedSoftMask mask(maskStream, maskWidth, maskHeight, maskColorMap, width, height);
    if (!mask) {
        return nullptr;
    }
    const MaskAlpha& alpha = mask.alpha;
    StreamDecodeCache::excludeChain(stream);
    JXString* path = partPath(name, folder);
    PixelArray rgb = clearPixels(jx_image::imageBytes((size_t)width, 1, 3));
    bool ok = false;
    {
        StreamedRows rows;
        unsigned y = 0;
        ok = path && rgb && rows.open(stream, width, colorMap, 3) &&
             savePartOfRows(path->UTF8String(), width, JXImagePixelFormatRGBA,
                            decodesPhotograph(stream), alpha.opaque(), at,
                            [&](unsigned char* row) {
                                if (!rows.next(rgb.get())) {
                                    return false;
                                }
                                alpha.spread(rgb.get(), row, y++);
                                return true;
                            });
    }
    stream->close();
    return ok ? path : nullptr;
}

JXString* _ExportPDFStreamToImage_AfterMasked(Stream* stream, int width, int height,
                                              GfxImageColorMap* colorMap, Stream* maskStream,
                                              int maskWidth, int maskHeight,
                                              GfxImageColorMap* maskColorMap, int maskInvert,
                                              char* name, JXString* folder) {
    JXString* image =
        _ExportPDFStreamToImage_Source(stream, width, height, colorMap, nullptr, 0, name, folder);
    if (!fileExists(image)) {
        return nullptr;
    }
    char maskName[kNameSize];
    suffixedName(name, "_Mask", maskName);
    GfxRGB white = {65536, 65536, 65536};
    JXString* mask = _ExportPDFStreamToImage_Mask(maskStream, maskWidth, maskHeight, maskColorMap,
                                                  maskInvert, 0, white, maskName, folder);
    return combineExported(image, mask, name, folder);
}

JXString* _ExportPDFStreamToImage_AfterMaskedSoft(Stream* stream, int width, int height,
                                                  GfxImageColorMap* colorMap, Stream* maskStream,
                                                  int maskWidth, int maskHeight,
                                                  GfxImageColorMap* maskColorMap, double* /*matte*/,
                                                  char* name, JXString* folder) {
    if (!stream || !colorMap || !maskStream || !maskColorMap || !folder) {
        return nullptr;
    }
    // A soft mask that must be decoded is combined in memory with the decoded image: written
    // to a file and read back, with the image's JPEG copy read back too, it cost three times
    // as much. A mask kept as JPEG is read back through the loader, whose decoder gives the
    // pixels.
    if (!copiesJPEG(maskStream, maskColorMap, 0) ||
        !jpegDataAgrees(maskStream, maskWidth, maskHeight, maskColorMap->getNumPixelComps())) {
        if (jpegLeftOut(stream, width, height, colorMap, 0)) {
            return nullptr;
        }
        return combineDecodedSoftMask(stream, width, height, colorMap, maskStream, maskWidth,
                                      maskHeight, maskColorMap, name, folder);
    }
    JXString* image =
        _ExportPDFStreamToImage_Source(stream, width, height, colorMap, nullptr, 0, name, folder);
    if (!fileExists(image)) {
        return nullptr;
    }
    char maskName[kNameSize];
    suffixedName(name, "_SMask", maskName);
    JXString* mask = _ExportPDFStreamToImage_Source(maskStream, maskWidth, maskHeight, maskColorMap,
                                                    nullptr, 0, maskName, folder);
    return combineExported(image, mask, name, folder);
}

JXString* PDXExportPDFStreamToImageXObject(Stream* stream, int inlineImage, char* name,
                                           JXString* folder) {
    if (!stream || !folder) {
        return nullptr;
    }
    int bits = 0;
    StreamColorSpaceMode csMode = streamCSNone;
    stream->getImageParams(&bits, &csMode);
    Dict* dict = stream->getDict();
    if (!dict) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    if (!lookupInt(dict, "Width", "W", &width) || width < 1 ||
        !lookupInt(dict, "Height", "H", &height) || height < 1) {
        return nullptr;
    }
    bool stencil = false;
    {
        Object im;
        lookup2(dict, "ImageMask", "IM", &im);
        bool bad = !im.isNull() && !im.isBool();
        stencil = im.isBool() && im.getBool();
        im.free();
        if (bad) {
            return nullptr;
        }
    }
    if (bits == 0 && !lookupInt(dict, "BitsPerComponent", "BPC", &bits)) {
        if (!stencil) {
            return nullptr;
        }
        bits = 1;
    }
    if (stencil) {
        int invert = maskInversion(dict);
        if (bits != 1 || invert < 0) {
            return nullptr;
        }
        std::unique_ptr<GfxImageColorMap> map(makeStencilMap(invert != 0));
        if (!map) {
            return nullptr;
        }
        GfxRGB black = {0, 0, 0};
        return _ExportPDFStreamToImage_Mask(stream, width, height, map.get(), invert, inlineImage,
                                            black, name, folder);
    }
    std::unique_ptr<GfxImageColorMap> map(imageColorMap(dict, bits, csMode));
    if (!map) {
        return nullptr;
    }
    Object maskObj;
    Object smaskObj;
    dict->lookup("Mask", &maskObj);
    dict->lookup("SMask", &smaskObj);
    JXString* result = nullptr;
    if (smaskObj.isStream()) {
        Stream* sm = smaskObj.getStream();
        Dict* sd = sm->getDict();
        int mw = 0, mh = 0, mbits = 0;
        std::unique_ptr<GfxImageColorMap> smap;
        if (!inlineImage && sd && lookupInt(sd, "Width", "W", &mw) &&
            lookupInt(sd, "Height", "H", &mh) && lookupInt(sd, "BitsPerComponent", "BPC", &mbits)) {
            smap.reset(imageColorMap(sd, mbits, streamCSNone));
        }
        if (smap && smap->getColorSpace()->getMode() == csDeviceGray) {
            result = _ExportPDFStreamToImage_AfterMaskedSoft(
                stream, width, height, map.get(), sm, mw, mh, smap.get(), nullptr, name, folder);
        }
    } else if (maskObj.isStream()) {
        Stream* ms = maskObj.getStream();
        Dict* md = ms->getDict();
        int mw = 0, mh = 0, mbits = 0;
        bool ok = !inlineImage && md && lookupInt(md, "Width", "W", &mw) &&
                  lookupInt(md, "Height", "H", &mh) &&
                  lookupInt(md, "BitsPerComponent", "BPC", &mbits);
        if (ok) {
            Object im;
            lookup2(md, "ImageMask", "IM", &im);
            ok = im.isBool() && im.getBool();
            im.free();
        }
        int invert = ok ? maskInversion(md) : -1;
        if (ok && invert >= 0 && mbits == 1) {
            std::unique_ptr<GfxImageColorMap> mmap(makeStencilMap(invert != 0));
            result = _ExportPDFStreamToImage_AfterMasked(stream, width, height, map.get(), ms, mw,
                                                         mh, mmap.get(), invert, name, folder);
        }
    } else {
        result = _ExportPDFStreamToImage_Source(stream, width, height, map.get(), nullptr,
                                                inlineImage, name, folder);
    }
    maskObj.free();
    smaskObj.free();
    return result;
}

namespace {

bool isGrey(const agg::rendering_buffer& image) {
    for (unsigned y = 0; y < image.height(); ++y) {
        const unsigned char* p = image.row_ptr((int)y);
        for (unsigned x = 0; x < image.width(); ++x, p += 3) {
            if (p[0] != p[1] || p[1] != p[2]) {
                return false;
            }
        }
    }
    return true;
}

bool isOpaque(const agg::rendering_buffer& image) {
    for (unsigned y = 0; y < image.height(); ++y) {
        const unsigned char* p = image.row_ptr((int)y);
        for (unsigned x = 0; x < image.width(); ++x, p += 4) {
            if (p[3] != 255) {
                return false;
            }
        }
    }
    return true;
}

// Packs each pixel's first keep of its from bytes, in place.
void packPixels(agg::rendering_buffer& image, unsigned from, unsigned keep) {
    unsigned char* out = image.buf();
    for (unsigned y = 0; y < image.height(); ++y) {
        const unsigned char* p = image.row_ptr((int)y);
        for (unsigned x = 0; x < image.width(); ++x, p += from) {
            for (unsigned k = 0; k < keep; ++k) {
                *out++ = p[k];
            }
        }
    }
}

} // namespace

JXString* PDXTurnPictureUpsideDown(JXString* path, const char* name, JXString* folder,
                                   int quality) {
    JXRect whole = {{0, 0}, {1, 1}};
    return PDXCutPicture(path, &whole, true, name, folder, quality);
}

namespace {

// The part of a PNG that a cut keeps, read as the file stores it: grey levels or palette
// indexes one to a byte, RGB or RGBA of 8 bits.
struct PngPart {
    int width = 0, height = 0, bits = 0, channels = 0;
    bool palette = false;
    unsigned char colours[256 * 4] = {}; // red, green, blue, alpha
    int count = 0;
    PDXPixelPart at;
    PixelArray rows; // the part's rows, top first (the file's last first when turned)
};

// Reads the part of a PNG nearest crop (see PDXPixelPartOfCrop), its rows in reverse order when
// turned, without decoding the whole picture into memory: 1 when read; 0 for a file of a kind
// left to the general way (16 bits, interlaced, grey with alpha or a transparent colour); -1
// when the part holds no whole pixel, the file is damaged or the run is asked to stop.
int readPngPart(FILE* f, JXRect crop, bool turned, PngPart* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                             jx_image::pngSilentError, jx_image::pngSilentWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        return -1;
    }
    unsigned char* volatile line = nullptr;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(line);
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const int bits = png_get_bit_depth(png, info);
    const size_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const bool palette = type == PNG_COLOR_TYPE_PALETTE;
    const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : type == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    const bool transparentColour = type != PNG_COLOR_TYPE_PALETTE &&
                                   png_get_valid(png, info, PNG_INFO_tRNS);
    const bool kind = type == PNG_COLOR_TYPE_GRAY || palette ||
                      ((type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGBA) && bits == 8);
    if (!kind || bits > 8 || transparentColour ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width > INT_MAX ||
        height > INT_MAX || jx_image::imageBytes(width, 1, (size_t)channels) == 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    if (palette) {
        png_colorp colours = nullptr;
        int count = 0;
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        if (!png_get_PLTE(png, info, &colours, &count) || count < 1) {
            png_destroy_read_struct(&png, &info, nullptr);
            return -1;
        }
        // No sample reaches past what its bits hold.
        count = std::min(count, 1 << bits);
        png_get_tRNS(png, info, &alphas, &alphaCount, nullptr);
        for (int i = 0; i < count; ++i) {
            out->colours[4 * i] = colours[i].red;
            out->colours[4 * i + 1] = colours[i].green;
            out->colours[4 * i + 2] = colours[i].blue;
            out->colours[4 * i + 3] = alphas && i < alphaCount ? alphas[i] : 255;
        }
        out->count = count;
    }
    PDXPixelPart at;
    if (!PDXPixelPartOfCrop((int)width, (int)height, crop, &at)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    if (bits < 8) {
        png_set_packing(png);
    }
    png_read_update_info(png, info);
    const size_t lineBytes = png_get_rowbytes(png, info);
    const size_t partBytes = (size_t)(at.x1 - at.x0) * channels;
    out->rows = clearPixels(jx_image::imageBytes(partBytes, (size_t)(at.r1 - at.r0), 1));
    line = static_cast<unsigned char*>(jx_try_malloc(lineBytes));
    if (!out->rows || !line || lineBytes != width * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(line);
        return -1;
    }
    // The rows past the part are not read.
    bool whole = true;
    for (int i = 0; i < at.r1 && whole; ++i) {
        png_read_row(png, line, nullptr);
        if (i >= at.r0) {
            const int y = turned ? at.r1 - 1 - i : i - at.r0;
            memcpy(out->rows.get() + (size_t)y * partBytes, line + (size_t)at.x0 * channels,
                   partBytes);
        }
        whole = (i & 63) != 63 || !JXWorkStopRequested();
    }
    png_destroy_read_struct(&png, &info, nullptr);
    free(line);
    out->width = (int)width;
    out->height = (int)height;
    out->bits = bits;
    out->channels = channels;
    out->palette = palette;
    out->at = at;
    return whole ? 1 : -1;
}

// The filter byte of a PNG's first row, read from the start of its image data: -1 when it
// cannot be read. The photograph style (see PngRowStyle) marks every row Paeth, 4.
int firstRowFilter(FILE* f) {
    unsigned char signature[8];
    if (fread(signature, 1, 8, f) != 8) {
        return -1;
    }
    // Far more chunks than a real file puts before its image data.
    for (int chunks = 0; chunks < 1024; ++chunks) {
        unsigned char head[8];
        if (fread(head, 1, 8, f) != 8) {
            return -1;
        }
        const uint32_t n = (uint32_t)head[0] << 24 | (uint32_t)head[1] << 16 |
                           (uint32_t)head[2] << 8 | head[3];
        if (memcmp(head + 4, "IDAT", 4) != 0) {
            if (n > INT32_MAX || fseek(f, (long)n + 4, SEEK_CUR) != 0) {
                return -1;
            }
            continue;
        }
        unsigned char data[64];
        const size_t take = std::min<size_t>(n, sizeof data);
        z_stream z{};
        if (take == 0 || fread(data, 1, take, f) != take || inflateInit(&z) != Z_OK) {
            return -1;
        }
        unsigned char first = 0;
        z.next_in = data;
        z.avail_in = (uInt)take;
        z.next_out = &first;
        z.avail_out = 1;
        const int inflated = inflate(&z, Z_SYNC_FLUSH);
        inflateEnd(&z);
        return (inflated == Z_OK || inflated == Z_STREAM_END) && z.avail_out == 0 ? first : -1;
    }
    return -1;
}

// One row of a PNG read into line; false after a libpng error. Its own frame holds the jump
// buffer, so that an error returns here whoever called it.
bool readPngRow(png_structp png, unsigned char* line) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_read_row(png, line, nullptr);
    return true;
}

// PDXCutPicture, not turned, for an 8-bit RGB or RGBA PNG saved in the photograph style and a
// part large enough to stream (jx_image::photographStreams): each row of the part goes from the
// reader to the writer, in that style, as it is read, so that neither picture is ever in
// memory. Null with *taken false for any other file or part.
JXString* cutPhotographPng(FILE* f, JXRect* crop, const char* name, JXString* folder,
                           bool* taken) {
    *taken = false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                             jx_image::pngSilentError, jx_image::pngSilentWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        return nullptr;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    const int type = png_get_color_type(png, info);
    const size_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int format = type == PNG_COLOR_TYPE_RGBA ? JXImagePixelFormatRGBA : JXImagePixelFormatRGB;
    const int channels = type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
    PDXPixelPart at;
    if ((type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) ||
        png_get_bit_depth(png, info) != 8 || png_get_valid(png, info, PNG_INFO_tRNS) ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width > INT_MAX ||
        height > INT_MAX || !PDXPixelPartOfCrop((int)width, (int)height, *crop, &at) ||
        !jx_image::photographStreams(at.x1 - at.x0, at.r1 - at.r0, format) ||
        png_get_rowbytes(png, info) != width * channels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    *taken = true;
    std::vector<unsigned char> line(width * channels);
    char nm[kNameSize];
    pictureName(name, "Image", nm);
    JXString* out = picturePath(folder, "/IMG_%s_Cut_%s.PNG", nm, 16, true);
    // The rows above the part are read and dropped, those below it not read.
    const int pw = at.x1 - at.x0, ph = at.r1 - at.r0;
    int read = 0, wanted = at.r0;
    const bool saved =
        out != nullptr &&
        jx_image::savePhotographPngRows(
            out->UTF8String(), pw, ph, format, false, [&](unsigned char* row) {
                for (; read <= wanted; ++read) {
                    if (((read & 63) == 63 && JXWorkStopRequested()) ||
                        !readPngRow(png, line.data())) {
                        return false;
                    }
                }
                memcpy(row, line.data() + (size_t)at.x0 * channels, (size_t)pw * channels);
                ++wanted;
                return true;
            }) != 0;
    png_destroy_read_struct(&png, &info, nullptr);
    if (!saved) {
        return nullptr;
    }
    *crop = PDXCropOfPixelPart((int)width, (int)height, at);
    return out;
}

// PDXCutPicture for a PNG, read and written at its own depth, a row at a time: a one-bit scan
// stays one bit, not 24, and only the part is ever in memory. Null with *taken false for a file
// of a kind left to the general way.
JXString* cutPng(const char* from, JXRect* crop, bool upsideDown, const char* name,
                 JXString* folder, bool* taken) {
    *taken = false;
    FILE* f = jx_fopen_utf8(from, "rb");
    if (!f) {
        return nullptr;
    }
    // A decoded photograph is cut in its own style: in the style of drawn pictures its part
    // came out a quarter larger than the whole picture, and took longer.
    const bool photograph = firstRowFilter(f) == 4;
    rewind(f);
    if (photograph && !upsideDown) {
        JXString* part = cutPhotographPng(f, crop, name, folder, taken);
        if (*taken) {
            fclose(f);
            return part;
        }
        rewind(f);
    }
    PngPart s;
    const int read = readPngPart(f, *crop, upsideDown, &s);
    fclose(f);
    *taken = read != 0;
    if (read <= 0) {
        return nullptr;
    }
    const int pw = s.at.x1 - s.at.x0, ph = s.at.r1 - s.at.r0;
    char nm[kNameSize];
    pictureName(name, "Image", nm);
    const bool cut = pw != s.width || ph != s.height;
    JXString* out =
        picturePath(folder, cut ? "/IMG_%s_Cut_%s.PNG" : "/IMG_%s_Turned_%s.PNG", nm, 16, true);
    if (!out) {
        return nullptr;
    }
    int saved = 0;
    if (s.channels > 1) {
        // An opaque RGBA part is written without its alpha by the saver.
        const int format = s.channels == 4 ? JXImagePixelFormatRGBA : JXImagePixelFormatRGB;
        saved = photograph && s.bits == 8 && !s.palette
                    ? jx_image::savePhotographPng(out->UTF8String(), s.rows.get(), pw, ph, format)
                    : png_utils_save_buffer_to_png(out->UTF8String(), s.rows.get(), pw, ph,
                                                   format);
    } else {
        // Samples one to a byte, packed from the high bits as PNG packs them.
        const size_t rowBytes = ((size_t)pw * s.bits + 7) / 8;
        PixelArray packed = s.bits == 8
                                ? PixelArray()
                                : clearPixels(jx_image::imageBytes(rowBytes, (size_t)ph, 1));
        if (s.bits < 8 && !packed) {
            return nullptr;
        }
        for (int y = 0; s.bits < 8 && y < ph; ++y) {
            const unsigned char* in = s.rows.get() + (size_t)y * pw;
            unsigned char* to = packed.get() + (size_t)y * rowBytes;
            for (int x = 0; x < pw; ++x) {
                const size_t bit = (size_t)x * s.bits;
                to[bit / 8] = (unsigned char)(to[bit / 8] | in[x] << (8 - s.bits - bit % 8));
            }
        }
        saved = png_utils_save_samples_to_png(out->UTF8String(),
                                              s.bits == 8 ? s.rows.get() : packed.get(), pw, ph,
                                              s.bits, s.palette ? s.colours : nullptr, s.count);
    }
    if (!saved) {
        return nullptr;
    }
    *crop = PDXCropOfPixelPart(s.width, s.height, s.at);
    return out;
}

} // namespace

JXString* PDXCutPicture(JXString* path, JXRect* crop, bool upsideDown, const char* name,
                        JXString* folder, int quality) {
    // A run asked to stop throws its pictures away: none is begun.
    if (!path || !folder || !crop || JXWorkStopRequested()) {
        return nullptr;
    }
    const char* from = path->UTF8String();
    const int type = agg_detectFileType(from);
    if (type != 1 && type != 2) {
        return nullptr;
    }
    const bool jpeg = type == 2;
    if (!jpeg) {
        bool taken = false;
        JXString* part = cutPng(from, crop, upsideDown, name, folder, &taken);
        if (taken) {
            return part;
        }
    }
    agg::rendering_buffer image;
    // The loaders' flip reverses the rows.
    const int flip = upsideDown ? 1 : 0;
    if (!(jpeg ? agg_load_image_rgb24(from, image, flip)
               : agg_load_image_rgba32(from, image, flip))) {
        return nullptr;
    }
    const double w = image.width(), h = image.height();
    PDXPixelPart at;
    if (!PDXPixelPartOfCrop((int)image.width(), (int)image.height(), *crop, &at)) {
        free(image.buf());
        return nullptr;
    }
    const int x0 = at.x0, x1 = at.x1, r0 = at.r0, r1 = at.r1;
    // The part's rows as loaded: upside down they start at the file's last row of the part.
    const int first = upsideDown ? (int)h - r1 : r0;
    const int pw = x1 - x0, ph = r1 - r0;
    const unsigned bpp = jpeg ? 3 : 4;
    if (pw != (int)w || ph != (int)h) {
        unsigned char* out = image.buf();
        for (int y = 0; y < ph; ++y) {
            memmove(out + (size_t)y * pw * bpp, image.row_ptr(first + y) + (size_t)x0 * bpp,
                    (size_t)pw * bpp);
        }
        image.attach(out, (unsigned)pw, (unsigned)ph, pw * (int)bpp);
    }
    char nm[kNameSize];
    pictureName(name, "Image", nm);
    const bool cut = pw != (int)w || ph != (int)h;
    const char* format = jpeg ? (cut ? "/IMG_%s_Cut_%s.JPEG" : "/IMG_%s_Turned_%s.JPEG")
                              : (cut ? "/IMG_%s_Cut_%s.PNG" : "/IMG_%s_Turned_%s.PNG");
    JXString* out = picturePath(folder, format, nm, 16, true);
    int saved = 0;
    if (out && jpeg) {
        // A grey photograph stays one component.
        const bool grey = isGrey(image);
        if (grey) {
            packPixels(image, 3, 1);
        }
        saved = jpeg_utils_save_buffer_to_jpeg(
            out->UTF8String(), image.buf(), (unsigned)pw, ph, quality,
            grey ? JXImagePixelFormatGray : JXImagePixelFormatRGB);
    } else if (out) {
        const bool opaque = isOpaque(image);
        if (opaque) {
            packPixels(image, 4, 3);
        }
        saved =
            png_utils_save_buffer_to_png(out->UTF8String(), image.buf(), pw, ph,
                                         opaque ? JXImagePixelFormatRGB : JXImagePixelFormatRGBA);
    }
    free(image.buf());
    if (!saved) {
        return nullptr;
    }
    *crop = PDXCropOfPixelPart((int)w, (int)h, at);
    return out;
}

bool PDXPixelPartOfCrop(int width, int height, JXRect crop, PDXPixelPart* part) {
    if (width < 1 || height < 1 || !part) {
        return false;
    }
    const double w = width, h = height;
    const double left = std::max(0.0, (double)crop.origin.x);
    const double right = std::min(1.0, (double)crop.origin.x + crop.size.width);
    const double bottom = std::max(0.0, (double)crop.origin.y);
    const double top = std::min(1.0, (double)crop.origin.y + crop.size.height);
    // NaN fails these too.
    if (!(left <= right) || !(bottom <= top)) {
        return false;
    }
    const int x0 = (int)std::lround(left * w), x1 = (int)std::lround(right * w);
    const int r0 = (int)std::lround((1 - top) * h), r1 = (int)std::lround((1 - bottom) * h);
    if (!(x1 > x0) || !(r1 > r0)) {
        return false;
    }
    *part = PDXPixelPart{x0, x1, r0, r1};
    return true;
}

JXRect PDXCropOfPixelPart(int width, int height, PDXPixelPart part) {
    const double w = width, h = height;
    return JXRect{{(float)(part.x0 / w), (float)((h - part.r1) / h)},
                  {(float)((part.x1 - part.x0) / w), (float)((part.r1 - part.r0) / h)}};
}

namespace {

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

bool jpegFramePixels(FILE* f, int* width, int* height) {
    int components = 0;
    return jpegFileFrameHeader(f, width, height, &components) && *width > 0 && *height > 0;
}

} // namespace

bool PDXTakePictureUndecodable() {
    const bool was = t_undecodable;
    t_undecodable = false;
    return was;
}

bool PDXPictureFilePixels(JXString* path, int* width, int* height) {
    if (!path || !width || !height) {
        return false;
    }
    FILE* f = jx_fopen_utf8(path->UTF8String(), "rb");
    if (!f) {
        return false;
    }
    unsigned char head[24];
    bool ok = false;
    const size_t n = fread(head, 1, sizeof head, f);
    if (n == sizeof head && memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 &&
        memcmp(head + 12, "IHDR", 4) == 0) {
        const uint32_t w = bigEndian32(head + 16), h = bigEndian32(head + 20);
        ok = w > 0 && h > 0 && w <= INT_MAX && h <= INT_MAX;
        *width = (int)w;
        *height = (int)h;
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        ok = fseek(f, 0, SEEK_SET) == 0 && jpegFramePixels(f, width, height);
    }
    fclose(f);
    return ok;
}
