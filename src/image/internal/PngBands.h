// The image data of a large PNG, deflated in bands of rows on several threads at once. Each
// band is its own raw deflate stream, ended on a byte boundary without a final block but for the
// last, so that their concatenation under one zlib header and checksum is a single valid zlib
// stream: any reader inflates it as it would one made in one go.
#ifndef JX_IMAGE_INTERNAL_PNGBANDS_H
#define JX_IMAGE_INTERNAL_PNGBANDS_H

#include "image/internal/EncodedPngCache.h"

#include <cstddef>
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
// once, the caller's among them. False when memory or zlib fails.
bool deflatePngBands(const PngRows& rows, PngRowStyle style, unsigned threads,
                     std::vector<unsigned char>& out);

// png_utils_save_buffer_to_png for the pixels of a decoded photograph, filtered and deflated
// in the Photograph style. 1 or 0.
int savePhotographPng(const char* path, const unsigned char* pixels, int width, int height,
                      int format);

// savePngKeeping for a shading's picture, filtered and deflated in the Smooth style. 1 or 0.
int saveSmoothPngKeeping(const char* path, const agg::rendering_buffer& image,
                         EncodedPngCache::Bytes* kept);

// The threads a picture may use, as JXPictureSetThreadLimit set them.
unsigned pictureThreadLimit();

} // namespace jx_image

#endif
