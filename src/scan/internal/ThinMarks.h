// How wide the thin marks of a picture (lines and bars thinner than a device draws them) may be
// drawn. A device draws a thin line at least about a pixel wide, so a picture that keeps only
// a line's own coverage shows staves and hairlines paler than the page; widening every one of
// them blackens fine hatching instead. A mark is therefore widened only where it stands alone:
// in dense hatching a line of its own width keeps it, which gives the hatching the page's grey,
// in sparser hatching it gains no more than a little ink over the room beside it, and a
// hairline, which has none, fills a share of the room its parallel neighbours leave it.
#ifndef JX_SCAN_INTERNAL_THINMARKS_H
#define JX_SCAN_INTERNAL_THINMARKS_H

#include <cstddef>
#include <vector>

namespace jx_scan {

// One straight piece of a thin mark, in page units, and the index of the mark it belongs to.
struct ThinPiece {
    double x0, y0, x1, y1;
    size_t mark;
};

// The share of the distance to its nearest parallel neighbour that a thin mark may fill: dense
// hatching keeps about this share of ink, as a page drawn at reading size shows it.
constexpr double kThinMarkShare = 0.3;

// The share of the distance to its nearest parallel neighbour by which a thin mark with a width
// of its own may be widened: hatching of 0.15 pt lines 2 pt apart, all widened to half a point,
// showed at over three times the page's ink; this keeps what widening adds to a tenth of the
// hatching's area, about 25 grey levels.
constexpr double kThinMarkAddedShare = 0.1;

// For each of markCount marks, the width it may be drawn up to: upTo, or, where a piece of it
// runs beside a parallel piece (of any mark, itself included) along a stretch of their lengths
// at least upTo / share long: for a mark with a width of its own (own[mark], where own is given
// and that is above 0 and below upTo), that width where the piece is closer than upTo / share,
// else, where a neighbour within upTo / kThinMarkAddedShare runs beside it for 30 units or more
// (hatching), that width plus
// kThinMarkAddedShare times the distance, up to upTo; for any other mark,
// share times the distance where it is closer than upTo / share. Pieces on one line (a
// line drawn in parts, or twice) are not neighbours, nor are pieces that lie side by side for
// less than that stretch (the short zigzags of a traced coast). Marks without pieces get upTo.
std::vector<double> thinMarkWidths(const std::vector<ThinPiece>& pieces, size_t markCount,
                                   double upTo, double share = kThinMarkShare,
                                   const std::vector<double>* own = nullptr);

} // namespace jx_scan

#endif
