// The image data of a large PNG, deflated in bands of rows on several threads at once. Each
// band is its own raw deflate stream, ended on a byte boundary without a final block but for the
// last, so that their concatenation under one zlib header and checksum is a single valid zlib
// stream: any reader inflates it as it would one made in one go.
#ifndef JX_IMAGE_INTERNAL_PNGBANDS_H
#define JX_IMAGE_INTERNAL_PNGBANDS_H

#include "image/internal/EncodedPngCache.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace jx_image {

// How a picture's rows are filtered and deflated.
enum class PngRowStyle {
    // Each row by its left neighbour at zlib level 3: drawn pictures whose rows repeat or
    // shade smoothly (matches a pixel or a row back) pack best this way for the time.
    Drawn,
    // The Paeth predictor with run-length matching: decoded photographs, whose noise leaves
    // long matches rare, pack a fifth smaller in less time than with level 3.
    Photograph,
    // Each row by the one above with run-length matching: drawn pictures that are mostly
    // flat paint and clear space (the shapes of a slide) pack a fifth smaller in far less time
    // than at level 3, while smooth shadings pack twice as large. Taken only where a trial on
    // a sample of the rows says so (see chooseDrawnStyle). The row above, not the left
    // neighbour: the edges of a chart's axes, grid, bars and frames run down the picture and
    // leave zeros below their first row, so that a slide's picture packs a sixth smaller in
    // less time, and none of the samples larger by more than a fortieth.
    DrawnRuns,
    // Each row by its left neighbour at zlib level 1: shadings, whose every row changes a
    // little everywhere. Their matches are short and many, so that a longer search at level 3
    // costs a fifth more time for a file a fifth smaller; no trial of the runs style, which
    // packs them twice as large.
    Smooth,
};

// The settings of a style: libpng's PNG_FILTER_* flag, zlib's strategy.
int pngRowFilter(PngRowStyle style);
int pngDeflateStrategy(PngRowStyle style);
// zlib's level and memory level for every picture (see encodePng); the level of a style.
constexpr int kPngLevel = 3;
constexpr int kPngSmoothLevel = 1;
int pngDeflateLevel(PngRowStyle style);
constexpr int kPngMemLevel = 5;
// Run-length streams use no hash, and a larger memory level only gathers more matches in a
// block before its codes are built: fewer, better blocks (memory level 7 measured best).
constexpr int kPngRunsMemLevel = 7;

// Drawn or DrawnRuns for a drawn picture, whichever packs a sample of its rows (groups of
// neighbouring rows spread over the picture), each filtered by its left neighbour, smaller: a
// few percent of the work of deflating it. Runs of the left neighbour's differences tell the
// styles apart where the row above's do not: the groups are too few to show how far the
// picture's rows repeat down its height.
PngRowStyle chooseDrawnStyle(const PngRows& rows);

// Whether the rows are worth deflating here: 8-bit rows without a palette, enough of them to
// keep two threads busy. On one thread too: filtering whole rows here and deflating a band in
// one call costs a large drawn picture an eighth less than libpng's row-by-row writing.
bool pngTakesBands(const PngRows& rows);
// The same for a Smooth picture, at any size: it needs no trial, and filtering here costs less
// than libpng's row by row.
bool pngTakesSmoothBands(const PngRows& rows);

// The zlib stream of the rows' image data (8 bits, no palette; RGBA rows written as RGB when
// dropAlpha): each row its filter byte and filtered samples. At most `threads` threads work at
// once, the caller's among them; the bytes are the same for any number. False when memory or
// zlib fails.
bool deflatePngBands(const PngRows& rows, PngRowStyle style, unsigned threads,
                     std::vector<unsigned char>& out);

// The zlib stream that deflatePngBands gives, made here on this thread from rows
// handed over one at a time, top to bottom: the same bytes, while only a row of the picture is
// in memory. shape's rows pointer and stride are not read. emit takes the stream's bytes in
// order; false from it fails the writer.
class PngBandWriter {
  public:
    using Emit = std::function<bool(const unsigned char*, size_t)>;
    PngBandWriter(const PngRows& shape, PngRowStyle style, Emit emit);
    ~PngBandWriter();
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;
    // The next row, in the shape's pixel layout (RGBA when alpha is dropped), which must stay
    // as it is until the next call returns: it is the row above that one. False once any step
    // has failed, or past the last row.
    bool addRow(const unsigned char* row);
    // The checksum after the last row; false unless every row came and every step held.
    bool finish();

  private:
    struct Work;
    bool drain(bool ended);
    Emit emit;
    std::unique_ptr<Work> work;
    bool ok = false;
};

// png_utils_save_buffer_to_png for the pixels of a decoded photograph, filtered and deflated
// in the Photograph style. 1 or 0.
int savePhotographPng(const char* path, const unsigned char* pixels, int width, int height,
                      int format);

// Pictures of at least this many bytes of pixels stream (see savePhotographPngRows): smaller
// ones are few megabytes, and the kept files that spare their encoding when saved again are
// the smaller ones.
constexpr size_t kStreamedPhotographBytes = size_t(8) << 20;

// Whether savePhotographPngRows takes a picture of this size and format (grey, RGB or RGBA):
// one large enough, deflated on one thread, in bands as savePhotographPng deflates it.
bool photographStreams(int width, int height, int format);

// savePhotographPng for the pixels nextRow gives, one row a call from the top, into a row of the
// format's bytes: the same file, without the picture whole in memory, and without the kept files
// (see EncodedPngCache) which only pictures in memory can be found by. opaque says that every
// alpha of RGBA rows is 255, which savePhotographPng finds by reading them. 1 or 0; 0 also
// when nextRow fails or photographStreams does not hold.
int savePhotographPngRows(const char* path, int width, int height, int format, bool opaque,
                          const std::function<bool(unsigned char* row)>& nextRow);

// savePngKeeping for a shading's picture, filtered and deflated in the Smooth style. 1 or 0.
int saveSmoothPngKeeping(const char* path, const agg::rendering_buffer& image,
                         EncodedPngCache::Bytes* kept);

class PackedRows;

// savePngKeeping (with smooth, saveSmoothPngKeeping) for the rows of a picture drawn a band at
// a time: the file its pixels would give whole. 1 or 0.
int savePackedPngKeeping(const char* path, const PackedRows& rows, EncodedPngCache::Bytes* kept,
                         bool smooth);

// The threads a picture may use, as JXPictureSetThreadLimit set them.
unsigned pictureThreadLimit();

} // namespace jx_image

#endif
