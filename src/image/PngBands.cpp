#include "image/internal/PngBands.h"

#include "foundation/JXSystem.h"
#include "foundation/JXWorkStop.h"
#include "foundation/jx_alloc.h"
#include "image/ImageSavers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <system_error>
#include <thread>
#include <utility>
#include <zlib.h>

namespace jx_image {

namespace {

// A band's rows are this many bytes at least: starting a thread costs far less than deflating
// them, and the dictionary each band starts afresh costs a few hundred bytes of the file.
constexpr size_t kMinBandBytes = size_t(512) << 10;
constexpr unsigned kMaxPictureThreads = 8;
std::atomic<unsigned> gPictureThreads{kMaxPictureThreads};

// Leaves the bytes of a growing vector as they are: deflate writes them before anything reads
// them, and clearing the output buffer of a large picture cost more than copying it.
template <class T> struct UninitializedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U> UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <class U> void construct(U* p) { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct Band {
    int first = 0;
    int end = 0;
    bool last = false;
    std::vector<unsigned char, UninitializedAllocator<unsigned char>> out;
    uLong adler = 0;
    size_t length = 0; // bytes fed to deflate: the filter byte and samples of each row
    bool ok = false;
};

// The bytes of a row as the rows hold it, which a scratch row must have room for.
size_t sourceRowBytes(const PngRows& r) {
    return size_t(r.width) * size_t(r.bytesPerPixel);
}

// Row y as the file holds it: RGBA rows lose their alpha when it is dropped. scratch has room
// for a row as the rows hold it.
const unsigned char* fileRow(const PngRows& r, int y, size_t rowBytes, unsigned char* scratch) {
    const unsigned char* s = pngRow(r, y, scratch);
    if (!r.dropAlpha)
        return s;
    // In place when the row was made into scratch: each byte is read before it is written.
    for (size_t i = 0, j = 0; i < rowBytes; i += 3, j += 4) {
        scratch[i] = s[j];
        scratch[i + 1] = s[j + 1];
        scratch[i + 2] = s[j + 2];
    }
    return scratch;
}

// Row filters of the PNG format into d, from the second pixel on (i >= bpp); the rows do not
// overlap d, so that the loops run on whole vectors. Sub: the difference from the pixel to the
// left. Paeth: from the neighbour (left a, above b, above left c) nearest to a + b - c, ties to
// a, then b.
void subFrom(const unsigned char* __restrict row, size_t rowBytes, size_t bpp,
             unsigned char* __restrict d) {
    for (size_t i = bpp; i < rowBytes; ++i)
        d[i] = (unsigned char)(row[i] - row[i - bpp]);
}

void paethSpan(const unsigned char* __restrict row, const unsigned char* __restrict up,
               size_t from, size_t to, size_t bpp, unsigned char* __restrict d) {
    for (size_t i = from; i < to; ++i) {
        int a = row[i - bpp], b = up[i], c = up[i - bpp];
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int predicted = ((pa <= pb) & (pa <= pc)) ? a : (pb <= pc ? b : c);
        d[i] = (unsigned char)(row[i] - predicted);
    }
}

bool allZero(const unsigned char* p, size_t n) {
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i)
        any |= p[i];
    return any == 0;
}

void paethFrom(const unsigned char* row, const unsigned char* up, size_t rowBytes, size_t bpp,
               unsigned char* d) {
    // Where this row and the one above are zero (the clear pixels of a masked photograph, most
    // of it) the differences are zero: spans of them are written without the predictor.
    const size_t kSpan = 64;
    size_t i = bpp;
    for (; i + kSpan <= rowBytes; i += kSpan) {
        if (allZero(row + i - bpp, kSpan + bpp) && allZero(up + i - bpp, kSpan + bpp))
            std::memset(d + i, 0, kSpan);
        else
            paethSpan(row, up, i, i + kSpan, bpp, d);
    }
    paethSpan(row, up, i, rowBytes, bpp, d);
}

void upFrom(const unsigned char* __restrict row, const unsigned char* __restrict up,
            size_t rowBytes, unsigned char* __restrict d) {
    for (size_t i = 0; i < rowBytes; ++i)
        d[i] = (unsigned char)(row[i] - up[i]);
}

// out[0] is the filter type, out[1..] the filtered samples; up is null for the first row.
void filterRow(PngRowStyle style, const unsigned char* row, const unsigned char* up,
               size_t rowBytes, size_t bpp, unsigned char* out) {
    unsigned char* d = out + 1;
    if (style == PngRowStyle::DrawnRuns) {
        // The first row has zeros above it.
        out[0] = 2;
        if (up)
            upFrom(row, up, rowBytes, d);
        else
            std::memcpy(d, row, rowBytes);
        return;
    }
    const size_t first = std::min(bpp, rowBytes);
    // Paeth without a row above predicts from the left alone, as Sub does.
    const bool paeth = style == PngRowStyle::Photograph;
    out[0] = paeth ? 4 : 1;
    if (!paeth || !up) {
        for (size_t i = 0; i < first; ++i)
            d[i] = row[i];
        subFrom(row, rowBytes, bpp, d);
        return;
    }
    for (size_t i = 0; i < first; ++i)
        d[i] = (unsigned char)(row[i] - up[i]);
    paethFrom(row, up, rowBytes, bpp, d);
}

// The checksum of the image data, as zlib's adler32 gives it. A run of zero bytes (the clear
// space and flat paint of a drawn picture, filtered) leaves the first sum as it is and adds it
// to the second once per byte, so that long runs are taken in one step.
uLong zeroRunAdler(uLong adler, size_t n) {
    const uLong base = 65521;
    uLong a = adler & 0xffff, b = adler >> 16;
    b = (b + uLong(n % base) * a) % base;
    return b << 16 | a;
}

uLong adlerSkippingZeros(uLong adler, const unsigned char* p, size_t n) {
    // Spans of 64: a drawn row's edges lie a few hundred bytes apart, and longer spans would
    // sum most of its zeros through adler32.
    const size_t kSpan = 64;
    size_t from = 0, i = 0;
    while (i + kSpan <= n) {
        if (!allZero(p + i, kSpan)) {
            i += kSpan;
            continue;
        }
        size_t end = i + kSpan;
        while (end + kSpan <= n && allZero(p + end, kSpan))
            end += kSpan;
        adler = adler32(adler, p + from, static_cast<uInt>(i - from));
        adler = zeroRunAdler(adler, end - i);
        from = i = end;
    }
    return adler32(adler, p + from, static_cast<uInt>(n - from));
}

// zlib moves its window and rebases every hash entry for each 32K of input once 64K are in,
// which costs a run-length stream more than its matching: such a stream starts afresh before
// that point, byte aligned, its matches lying one byte back lose nothing by it.
constexpr size_t kRunStreamBytes = 64000;

bool runsStyle(PngRowStyle style) {
    return style == PngRowStyle::Photograph || style == PngRowStyle::DrawnRuns;
}

// Whether the stream starts afresh as above. A Smooth picture does too: at level 1 the
// rebasing was two fifths of the instructions of its deflating, while starting afresh loses
// only the matches of each new stream's first row into the rows above: a hundredth of the
// file for the shadings of the shared samples.
bool restartsStream(PngRowStyle style) {
    return runsStyle(style) || style == PngRowStyle::Smooth;
}

// A raw deflate stream of the style; false when zlib fails.
bool startStream(z_stream& zs, PngRowStyle style) {
    zs = {};
    jx_count_zlib_memory(zs);
    return deflateInit2(&zs, pngDeflateLevel(style), Z_DEFLATED, -MAX_WBITS,
                        runsStyle(style) ? kPngRunsMemLevel : kPngMemLevel,
                        pngDeflateStrategy(style)) == Z_OK;
}

bool deflateInto(z_stream& zs, Band& band, int flush) {
    for (;;) {
        if (zs.avail_out == 0) {
            size_t used = band.out.size();
            band.out.resize(used + std::max<size_t>(used, 64 << 10));
            zs.next_out = band.out.data() + used;
            zs.avail_out = static_cast<uInt>(band.out.size() - used);
        }
        int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0))
            return true;
    }
}

// Deflates n bytes; with restarts the stream starts afresh (see kRunStreamBytes) each time
// streamBytes, the bytes it has taken since it started, reach the limit.
bool feed(z_stream& zs, Band& band, const unsigned char* p, size_t n, bool restarts,
          size_t& streamBytes) {
    while (n > 0) {
        const size_t take = restarts ? std::min(n, kRunStreamBytes - streamBytes) : n;
        zs.next_in = const_cast<unsigned char*>(p);
        zs.avail_in = static_cast<uInt>(take);
        if (!deflateInto(zs, band, Z_NO_FLUSH))
            return false;
        p += take;
        n -= take;
        streamBytes += take;
        if (restarts && streamBytes == kRunStreamBytes) {
            if (!deflateInto(zs, band, Z_SYNC_FLUSH) || deflateReset(&zs) != Z_OK)
                return false;
            streamBytes = 0;
        }
    }
    return true;
}

// One band's rows into its raw deflate stream, a row at a time: the work of deflateBand, which
// PngBandWriter also does for rows handed to it in order.
struct BandDeflater {
    PngRowStyle style;
    size_t bpp, rowBytes;
    bool restarts;
    z_stream zs;
    bool started = false;
    size_t streamBytes = 0;
    std::vector<unsigned char> filtered, current, above;
    // The row above the next one added, as the file holds it; null above the picture's first.
    // It carries over from one band to the next.
    const unsigned char* up = nullptr;

    BandDeflater(const PngRows& r, PngRowStyle style)
        : style(style), bpp(r.dropAlpha ? 3 : size_t(r.bytesPerPixel)),
          rowBytes(size_t(r.width) * bpp), restarts(restartsStream(style)),
          filtered(rowBytes + 1), current(std::max(rowBytes, sourceRowBytes(r))),
          above(current.size()) {}
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;
    ~BandDeflater() {
        if (started)
            deflateEnd(&zs);
    }
    bool start(Band& band) {
        if (!startStream(zs, style))
            return false;
        started = true;
        streamBytes = 0;
        band.out.resize(std::max<size_t>(rowBytes, 64 << 10));
        zs.next_out = band.out.data();
        zs.avail_out = static_cast<uInt>(band.out.size());
        band.adler = adler32(0L, Z_NULL, 0);
        return true;
    }
    // Row y of r stands above the next row added.
    void startBelow(const PngRows& r, int y) { up = fileRow(r, y, rowBytes, above.data()); }
    // Row y of r, filtered by the row above, into the band's stream.
    bool add(Band& band, const PngRows& r, int y) {
        const unsigned char* row = fileRow(r, y, rowBytes, current.data());
        filterRow(style, row, up, rowBytes, bpp, filtered.data());
        band.adler = adlerSkippingZeros(band.adler, filtered.data(), rowBytes + 1);
        band.length += rowBytes + 1;
        // The row just read stands above the next: its copy is kept when it was made here, the
        // source row otherwise, which must then stay as it is until that one.
        if (row == current.data()) {
            current.swap(above);
            up = above.data();
        } else {
            up = row;
        }
        return feed(zs, band, filtered.data(), rowBytes + 1, restarts, streamBytes);
    }
    // A band that is not the last ends on a byte boundary with a block that is not final.
    bool end(Band& band) {
        bool ok = deflateInto(zs, band, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        band.out.resize(band.out.size() - zs.avail_out);
        deflateEnd(&zs);
        started = false;
        return ok;
    }
};

void deflateBand(const PngRows& r, PngRowStyle style, Band& band) {
    // No exception may leave a band's thread: running out of memory fails the band.
    try {
        BandDeflater d(r, style);
        if (!d.start(band))
            return;
        if (band.first > 0)
            d.startBelow(r, band.first - 1);
        bool ok = true;
        // A stop request ends the band: the run throws the picture away.
        for (int y = band.first; ok && y < band.end; ++y)
            ok = d.add(band, r, y) && ((y & 63) != 63 || !JXWorkStopRequested());
        band.ok = d.end(band) && ok;
    } catch (const std::bad_alloc&) {
        band.ok = false;
    }
}

// The bands deflatePngBands cuts the rows into: their first and end rows. They depend on the
// picture alone, never on the threads that deflate them, so that a picture is the same file
// whatever number of threads a conversion runs on.
std::vector<Band> bandsFor(const PngRows& rows) {
    const size_t bpp = rows.dropAlpha ? 3 : size_t(rows.bytesPerPixel);
    const size_t rowBytes = size_t(rows.width) * bpp + 1;
    const size_t total = rowBytes * size_t(rows.height);
    size_t count = std::max<size_t>(1, std::min<size_t>(kMaxPictureThreads, total / kMinBandBytes));
    count = std::min(count, size_t(rows.height));
    std::vector<Band> bands(count);
    for (size_t i = 0; i < count; ++i) {
        bands[i].first = int(size_t(rows.height) * i / count);
        bands[i].end = int(size_t(rows.height) * (i + 1) / count);
    }
    bands.back().last = true;
    return bands;
}

// The zlib header names a 32K window and the effort (0 fastest, 1 fast); its check bits make it
// a multiple of 31.
void zlibHeader(PngRowStyle style, unsigned char out[2]) {
    const unsigned cmf = 0x78;
    unsigned flg = (runsStyle(style) || pngDeflateLevel(style) < 2 ? 0u : 1u) << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    out[0] = (unsigned char)cmf;
    out[1] = (unsigned char)flg;
}

} // namespace

int pngRowFilter(PngRowStyle style) {
    return style == PngRowStyle::Photograph  ? PNG_FILTER_PAETH
           : style == PngRowStyle::DrawnRuns ? PNG_FILTER_UP
                                             : PNG_FILTER_SUB;
}

int pngDeflateStrategy(PngRowStyle style) {
    return runsStyle(style) ? Z_RLE : Z_DEFAULT_STRATEGY;
}

int pngDeflateLevel(PngRowStyle style) {
    return style == PngRowStyle::Smooth ? kPngSmoothLevel : kPngLevel;
}

namespace {

// The deflated size of the data in a style; 0 when zlib fails.
size_t trialSize(const std::vector<unsigned char>& data, PngRowStyle style) {
    z_stream zs;
    if (!startStream(zs, style))
        return 0;
    // Only the size counts: the output goes round one small buffer.
    unsigned char out[16 << 10];
    zs.next_in = const_cast<unsigned char*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = out;
        zs.avail_out = sizeof out;
        rc = deflate(&zs, Z_FINISH);
    }
    const size_t size = rc == Z_STREAM_END ? zs.total_out : 0;
    deflateEnd(&zs);
    return size;
}

} // namespace

PngRowStyle chooseDrawnStyle(const PngRows& rows) {
    // Groups of neighbouring rows keep the matches a row finds in the one above, which smooth
    // shadings and repeated outlines live on. The groups stand at up to eight places spread
    // over the picture, one row in sixteen at most, and every other place is read: half the
    // trial's cost, and the same choice as all eight on every picture of the shared samples
    // but one map whose few drawn rows pack smaller as runs.
    const int kGroupRows = 8, kMaxPlaces = 8;
    const int places = std::min(kMaxPlaces, rows.height / (16 * kGroupRows));
    if (places < 1 || rows.width <= 0)
        return PngRowStyle::Drawn;
    const size_t bpp = rows.dropAlpha ? 3 : size_t(rows.bytesPerPixel);
    const size_t rowBytes = size_t(rows.width) * bpp;
    try {
        std::vector<unsigned char> sample, scratch(std::max(rowBytes, sourceRowBytes(rows))),
            filtered(rowBytes + 1);
        for (int g = 0; g < places; g += 2) {
            const int first = int(int64_t(rows.height - kGroupRows) * g / std::max(1, places - 1));
            for (int y = first; y < first + kGroupRows; ++y) {
                filterRow(PngRowStyle::Drawn, fileRow(rows, y, rowBytes, scratch.data()), nullptr,
                          rowBytes, bpp, filtered.data());
                // A row of one colour packs to nearly nothing either way: only rows with
                // something drawn on them tell the styles apart.
                if (rowBytes > bpp && !allZero(filtered.data() + 1 + bpp, rowBytes - bpp))
                    sample.insert(sample.end(), filtered.begin(), filtered.end());
            }
        }
        // A sample that packs this small says too little to leave the usual style for (half
        // the rows, half the bytes of all eight places').
        const size_t kEvidence = 512;
        const size_t level3 = trialSize(sample, PngRowStyle::Drawn);
        if (level3 < kEvidence)
            return PngRowStyle::Drawn;
        const size_t runs = trialSize(sample, PngRowStyle::DrawnRuns);
        return runs > 0 && runs <= level3 ? PngRowStyle::DrawnRuns : PngRowStyle::Drawn;
    } catch (const std::bad_alloc&) {
        return PngRowStyle::Drawn;
    }
}

unsigned pictureThreadLimit() {
    return std::min({gPictureThreads.load(), kMaxPictureThreads, JXSystemProcessorCount()});
}

bool pngTakesSmoothBands(const PngRows& rows) {
    return rows.bitDepth == 8 && rows.colorType != PNG_COLOR_TYPE_PALETTE && rows.width > 0 &&
           rows.height >= 2;
}

bool pngTakesBands(const PngRows& rows) {
    if (!pngTakesSmoothBands(rows))
        return false;
    const size_t bpp = rows.dropAlpha ? 3 : size_t(rows.bytesPerPixel);
    return size_t(rows.width) * bpp * size_t(rows.height) >= 2 * kMinBandBytes;
}

bool deflatePngBands(const PngRows& rows, PngRowStyle style, unsigned threads,
                     std::vector<unsigned char>& out) {
    try {
        std::vector<Band> bands = bandsFor(rows);
        const size_t count = bands.size();
        // Each thread, this one among them, deflates the next band nobody has taken.
        std::atomic<size_t> next{0};
        auto deflateBands = [&] {
            for (size_t i; (i = next.fetch_add(1)) < count;)
                deflateBand(rows, style, bands[i]);
        };
        const size_t helpers = std::min<size_t>(std::max(threads, 1u), count) - 1;
        // Room for every thread first: no allocation may fail while one runs unjoined.
        std::vector<std::thread> running;
        running.reserve(helpers);
        for (size_t i = 0; i < helpers; ++i) {
            try {
                running.emplace_back(deflateBands);
            } catch (const std::system_error&) {
                break; // the bands left over are deflated here
            }
        }
        deflateBands();
        for (std::thread& t : running)
            t.join();

        size_t size = 6;
        uLong adler = adler32(0L, Z_NULL, 0);
        for (const Band& b : bands) {
            if (!b.ok)
                return false;
            size += b.out.size();
            adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.length));
        }
        out.clear();
        out.reserve(size);
        unsigned char header[2];
        zlibHeader(style, header);
        out.insert(out.end(), header, header + 2);
        for (const Band& b : bands)
            out.insert(out.end(), b.out.begin(), b.out.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back((unsigned char)(adler >> shift));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct PngBandWriter::Work {
    PngRows shape;
    std::vector<Band> bands;
    size_t band = 0;
    int y = 0;
    BandDeflater deflater;
    uLong adler = adler32(0L, Z_NULL, 0);
    Work(const PngRows& shape, PngRowStyle style)
        : shape(shape), bands(bandsFor(shape)), deflater(shape, style) {}
};

PngBandWriter::PngBandWriter(const PngRows& shape, PngRowStyle style, Emit emit)
    : emit(std::move(emit)) {
    try {
        work = std::make_unique<Work>(shape, style);
        unsigned char header[2];
        zlibHeader(style, header);
        ok = work->deflater.start(work->bands[0]) && this->emit(header, 2);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
}

PngBandWriter::~PngBandWriter() = default;

// The band's deflated bytes so far go out, and its buffer takes the next ones from its start.
bool PngBandWriter::drain(bool ended) {
    Work& w = *work;
    Band& band = w.bands[w.band];
    const size_t used = ended ? band.out.size() : band.out.size() - w.deflater.zs.avail_out;
    if (used > 0 && !emit(band.out.data(), used))
        return false;
    if (!ended) {
        w.deflater.zs.next_out = band.out.data();
        w.deflater.zs.avail_out = static_cast<uInt>(band.out.size());
    }
    return true;
}

bool PngBandWriter::addRow(const unsigned char* pixels) {
    if (!ok)
        return false;
    Work& w = *work;
    if (w.y >= w.shape.height)
        return ok = false;
    PngRows one = w.shape;
    one.rows = pixels;
    one.stride = 0;
    one.source = nullptr;
    try {
        Band& band = w.bands[w.band];
        ok = w.deflater.add(band, one, 0) && drain(false);
        if (ok && ++w.y == band.end) {
            ok = w.deflater.end(band) && drain(true);
            w.adler = adler32_combine(w.adler, band.adler, static_cast<z_off_t>(band.length));
            decltype(band.out)().swap(band.out);
            if (ok && !band.last)
                ok = w.deflater.start(w.bands[++w.band]);
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    return ok;
}

bool PngBandWriter::finish() {
    if (!ok || work->y != work->shape.height)
        return false;
    unsigned char trailer[4];
    for (int i = 0; i < 4; ++i)
        trailer[i] = (unsigned char)(work->adler >> (24 - 8 * i));
    return emit(trailer, 4);
}

} // namespace jx_image

void JXPictureSetThreadLimit(unsigned threads) {
    jx_image::gPictureThreads = threads < 1 ? 1 : threads;
}

unsigned JXPictureThreadLimit() {
    return jx_image::gPictureThreads.load();
}
