#include "image/internal/EncodedPngCache.h"

#include "image/internal/SilentLibraries.h"

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <zlib.h>

namespace jx_image {

namespace {

struct MemoryReader {
    const unsigned char* at;
    size_t left;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (n > r->left)
        png_error(png, "truncated");
    std::memcpy(out, r->at, n);
    r->at += n;
    r->left -= n;
}

// Decodes png row by row into row (one row of the pixels' size) and compares. Kept apart so
// that nothing it reads changes between setjmp and a library error.
bool decodeAndCompare(const std::vector<unsigned char>& file, const PngRows& rows,
                      unsigned char* row, unsigned char* mine, size_t rowBytes) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngSilentError, pngSilentWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MemoryReader reader{file.data(), file.size()};
    volatile bool same = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, readFromMemory);
        // The file was made here and kept in memory: its checksums would only cost time, and
        // the rows themselves are compared anyway.
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_read_info(png, info);
        bool fits = png_get_image_width(png, info) == png_uint_32(rows.width) &&
                    png_get_image_height(png, info) == png_uint_32(rows.height) &&
                    png_get_bit_depth(png, info) == 8 &&
                    png_get_color_type(png, info) == rows.colorType &&
                    png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
        if (fits && rows.dropAlpha)
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        fits = fits && png_get_rowbytes(png, info) == rowBytes;
        int i = 0;
        for (; fits && i < rows.height; ++i) {
            png_read_row(png, row, nullptr);
            if (std::memcmp(row, pngRow(rows, i, mine), rowBytes) != 0)
                break;
        }
        same = fits && i == rows.height;
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return same;
}

uint32_t bigEndian(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

enum class Filtered { Same, Different, OtherForm };

// The inflated rows of a PNG file's image data, one after another.
class RowInflater {
public:
    RowInflater(const unsigned char* chunks, const unsigned char* end) : next(chunks), end(end) {
        std::memset(&z, 0, sizeof z);
        ready = inflateInit(&z) == Z_OK;
        // The file was made here and kept in memory: its checksum would only cost time, and the
        // rows themselves are compared anyway.
        ready = ready && inflateValidate(&z, 0) == Z_OK;
    }
    ~RowInflater() { inflateEnd(&z); }
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;

    // Fills out with the next n bytes; false when the data ends early or is damaged.
    bool read(unsigned char* out, size_t n) {
        z.next_out = out;
        z.avail_out = uInt(n);
        while (ready && z.avail_out > 0) {
            if (z.avail_in == 0 && !nextData())
                return false;
            int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END && z.avail_out > 0)
                return false;
            if ((r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) ||
                (r == Z_BUF_ERROR && z.avail_in > 0))
                return false;
        }
        return ready;
    }

private:
    // Moves on to the next IDAT chunk's data; false after the last.
    bool nextData() {
        while (end - next >= 12) {
            uint32_t length = bigEndian(next);
            if (length > size_t(end - next) - 12)
                return false;
            const unsigned char* data = next + 8;
            bool idat = std::memcmp(next + 4, "IDAT", 4) == 0;
            bool iend = std::memcmp(next + 4, "IEND", 4) == 0;
            next = data + length + 4;
            if (iend)
                return false;
            if (idat && length > 0) {
                z.next_in = const_cast<unsigned char*>(data);
                z.avail_in = uInt(length);
                return true;
            }
        }
        return false;
    }

    z_stream z;
    bool ready = false;
    const unsigned char* next;
    const unsigned char* end;
};

// Compares a file in the form this saver writes (8 bits, not interlaced, every row filtered by
// the difference from its left neighbour) with the rows, filtered the same way: filtering
// works on each byte alone and runs many at once, where undoing it is one long chain. Any
// other file is left to the decoder.
Filtered compareFiltered(const std::vector<unsigned char>& file, const PngRows& rows) {
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    const int channels = rows.colorType == PNG_COLOR_TYPE_GRAY   ? 1
                         : rows.colorType == PNG_COLOR_TYPE_RGB  ? 3
                         : rows.colorType == PNG_COLOR_TYPE_RGBA ? 4
                                                                 : 0;
    const int sourceBytes = rows.dropAlpha ? 4 : channels;
    if (file.size() < 33 || std::memcmp(file.data(), signature, 8) != 0 || channels == 0 ||
        sourceBytes != rows.bytesPerPixel)
        return Filtered::OtherForm;
    const unsigned char* header = file.data() + 8;
    if (bigEndian(header) != 13 || std::memcmp(header + 4, "IHDR", 4) != 0)
        return Filtered::OtherForm;
    const unsigned char* h = header + 8;
    if (h[8] != 8 || h[10] != 0 || h[11] != 0 || h[12] != PNG_INTERLACE_NONE)
        return Filtered::OtherForm;
    if (bigEndian(h) != uint32_t(rows.width) || bigEndian(h + 4) != uint32_t(rows.height) ||
        h[9] != rows.colorType)
        return Filtered::Different;
    const size_t width = size_t(rows.width), rowBytes = width * size_t(channels);
    std::vector<unsigned char> got(rowBytes + 1), want(rowBytes);
    std::vector<unsigned char> mine(rows.source ? width * size_t(rows.bytesPerPixel) : 0);
    RowInflater data(header + 25, file.data() + file.size());
    for (int i = 0; i < rows.height; ++i) {
        if (!data.read(got.data(), got.size()))
            return Filtered::Different;
        if (got[0] != PNG_FILTER_VALUE_SUB)
            return Filtered::OtherForm;
        const unsigned char* s = pngRow(rows, i, mine.data());
        unsigned char* w = want.data();
        if (rows.dropAlpha) {
            for (int c = 0; c < 3; ++c)
                w[c] = s[c];
            for (size_t j = 1; j < width; ++j)
                for (int c = 0; c < 3; ++c)
                    w[j * 3 + c] = (unsigned char)(s[j * 4 + c] - s[j * 4 - 4 + c]);
        } else {
            const size_t n = size_t(channels);
            for (size_t j = 0; j < n; ++j)
                w[j] = s[j];
            for (size_t j = n; j < rowBytes; ++j)
                w[j] = (unsigned char)(s[j] - s[j - n]);
        }
        if (std::memcmp(got.data() + 1, w, rowBytes) != 0)
            return Filtered::Different;
    }
    return Filtered::Same;
}

} // namespace

bool pngMatchesRows(const std::vector<unsigned char>& png, const PngRows& rows) {
    if (rows.width <= 0 || rows.height <= 0)
        return false;
    Filtered f = compareFiltered(png, rows);
    if (f != Filtered::OtherForm)
        return f == Filtered::Same;
    size_t rowBytes = size_t(rows.width) * size_t(rows.bytesPerPixel);
    std::vector<unsigned char> row(rowBytes), mine(rows.source ? rowBytes : 0);
    return decodeAndCompare(png, rows, row.data(), mine.data(), rowBytes);
}

EncodedPngCache& EncodedPngCache::shared() {
    static EncodedPngCache cache;
    return cache;
}

bool EncodedPngCache::worthKeeping(const PngRows& rows) {
    return rows.width > 0 && rows.height > 0 &&
           size_t(rows.width) * size_t(rows.height) * size_t(rows.bytesPerPixel) >= kSmallest;
}

uint64_t EncodedPngCache::hashOf(const PngRows& rows) {
    // Words mixed by multiplication in four independent lanes, so that the multiplications
    // overlap: a wrong guess only costs a check. Multiplying by an odd number loses no
    // difference, so the words are taken in without a shift; the lanes' results are mixed
    // with one.
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    auto mix = [k](uint64_t h, uint64_t w) {
        h = (h ^ w) * k;
        return h ^ (h >> 29);
    };
    auto take = [k](uint64_t h, uint64_t w) { return (h ^ w) * k; };
    uint64_t h[4] = {uint64_t(rows.width) * k, uint64_t(rows.height) * k, 1, 2};
    const size_t rowBytes = size_t(rows.width) * size_t(rows.bytesPerPixel);
    std::vector<unsigned char> made(rows.source ? rowBytes : 0);
    for (int i = 0; i < rows.height; ++i) {
        const unsigned char* p = pngRow(rows, i, made.data());
        size_t n = rowBytes;
        for (; n >= 32; n -= 32, p += 32) {
            uint64_t w[4];
            std::memcpy(w, p, 32);
            for (int j = 0; j < 4; ++j)
                h[j] = take(h[j], w[j]);
        }
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            h[0] = take(h[0], w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, p, n);
        h[1] = mix(h[1], tail ^ n);
    }
    return mix(mix(mix(h[0], h[1]), h[2]), h[3]);
}

EncodedPngCache::Bytes EncodedPngCache::find(const PngRows& rows, uint64_t hash) const {
    std::vector<Bytes> candidates;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto range = entries.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            const Entry& e = it->second;
            if (e.width == rows.width && e.height == rows.height && e.colorType == rows.colorType &&
                e.dropAlpha == rows.dropAlpha)
                candidates.push_back(e.png);
        }
    }
    for (Bytes& png : candidates)
        if (pngMatchesRows(*png, rows))
            return png;
    return nullptr;
}

void EncodedPngCache::add(const PngRows& rows, uint64_t hash, Bytes png) {
    if (!png || png->size() > largest || png->size() > capacity)
        return;
    std::lock_guard<std::mutex> guard(lock);
    held += png->size();
    order.emplace_back(hash, png.get());
    entries.emplace(hash,
                    Entry{rows.width, rows.height, rows.colorType, rows.dropAlpha, std::move(png)});
    while (held > capacity && !order.empty()) {
        auto oldest = order.front();
        order.pop_front();
        auto range = entries.equal_range(oldest.first);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.png.get() == oldest.second) {
                held -= it->second.png->size();
                entries.erase(it);
                break;
            }
        }
    }
}

} // namespace jx_image
