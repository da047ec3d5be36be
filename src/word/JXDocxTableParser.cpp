/*
 * Collects the straight path runs of a page and builds table areas from them. Between begainPage
 * and endPage, addRunPathIfNeed screens each path and keeps those made of horizontal and vertical
 * strokes. createAllTableAreas then cuts the kept paths into lines, sets a page frame aside,
 * groups and merges touching lines, and nests the resulting areas. The steps share the isInvalid
 * flags of the lines in allTableLines, which clearTableLineInvalidRunPaths reads afterwards to
 * release paths that ended up in no table. The remaining methods find where lines cross and which
 * lines pass through a point or along an edge.
 */
#include "word/JXDocxTableParser.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "internal/JXDocxCellGrid.h"
#include "internal/JXDocxTableHelpers.h"
#include "scan/JXPDFLineUtilities.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"
#include "word/KDScanLine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

using jxtable::at;
using jxtable::countOf;
using jxtable::stopped;

namespace {

// Strokes wider than this are shapes, not grid lines.
constexpr float kMaxRuleWeight = 6.25f;
// Pieces of this length or shorter are dropped.
constexpr float kMinPieceLength = 1.0f;
// Grid lines are lengthened by this before crossing them.
constexpr int kSweepExtension = 15;
// A line passes through a point prolonged by at most this; parallel lines cover within it.
constexpr float kLineReach = 15.1f;
// A floor for the overlap a caller asks for: a larger minimum replaces it, a smaller one has no
// effect.
constexpr float kMinOverlap = 2.0f;
// The page's default font size, which sets the band of parallel merging.
constexpr float kDefaultFontSize = 12.0f;
// Frames are looked for among at least this many lines; fewer than 3 lines make no table.
constexpr long kMinLinesForFrame = 6;
constexpr long kMinLinesForTable = 3;
// A frame becomes page borders on a page larger than 100 x 100 when it covers more than half
// and less than 90 % of it; one over 98 % is taken out of the grid.
constexpr float kMinBorderPageSide = 100.0f;
constexpr double kBorderMinShare = 0.5;
constexpr double kBorderMaxShare = 0.9;
constexpr float kPageFrameShare = 0.98f;
constexpr float kFrameRectTolerance = 3.0f;

JXDocxTableLine* line(JXArray* a, long i) {
    return at<JXDocxTableLine>(a, i);
}

// Rounds to hundredths, so that 9.996 and 10.004 both become 10 and ends that differ only by noise
// compare as equal.
float roundCoordinate(float v) {
    return std::round(v * 100.0f) / 100.0f;
}

JXPoint roundPoint(JXPoint p) {
    return {roundCoordinate(p.x), roundCoordinate(p.y)};
}

// The array holds the only reference once the creation reference is released, so the line lives as
// long as some array keeps it.
void appendLine(JXArray* lines, JXPoint from, JXPoint to) {
    auto* l = new JXDocxTableLine();
    l->startPoint = from;
    l->endPoint = to;
    lines->addObject(l);
    l->release();
}

} // namespace

// Both arrays exist from the start and are only ever replaced, so the other methods use them
// without a null check.
JXDocxTableParser::JXDocxTableParser()
    : page(nullptr), pageSize{0, 0}, allSampleRunPaths(new JXArray()), allTableLines(new JXArray()),
      pageBordersType(0), pageBorders(JXDocxUtilities::defaultPageBordersNone()) {}

// Only the two arrays are owned here; page is not released.
JXDocxTableParser::~JXDocxTableParser() {
    allSampleRunPaths->release();
    allTableLines->release();
}

// The arrays are replaced rather than emptied, so one that a caller has retained keeps its
// content. page and pageSize are left as they are and have to be set separately.
void JXDocxTableParser::begainPage() {
    pageBordersType = 0;
    pageBorders = JXDocxUtilities::defaultPageBordersNone();
    allSampleRunPaths->release();
    allSampleRunPaths = new JXArray();
    allTableLines->release();
    allTableLines = new JXArray();
}

void JXDocxTableParser::endPage() {
    begainPage();
}

// True means that the path was examined, not that it was kept: a path with a diagonal stroke also
// returns true, with isTableLine cleared. On false the flag is not touched. A weight of exactly
// 6.25 is still accepted, and a path without pathInfo skips the weight test.
bool JXDocxTableParser::addRunPathIfNeed(JXDocxRunPath* path) {
    if (path == nullptr || path->isHaveCurve) {
        return false;
    }
    if (path->pathInfo != nullptr && path->pathInfo->strokeweight > kMaxRuleWeight) {
        return false;
    }
    // Must be set before the call below, which returns at once when the flag is false and can only
    // clear it.
    path->isTableLine = true;
    DetectPathIsTableLine(path);
    if (!path->isTableLine) {
        return true;
    }
    jxtable::addOnce(allSampleRunPaths, path);
    return true;
}

// One stroke that is neither horizontal nor vertical rejects the whole path. A path without
// elements keeps its flag here; creatTableLines clears it later, when no pieces come out.
void JXDocxTableParser::DetectPathIsTableLine(JXDocxRunPath* path) {
    JXPath* p = path != nullptr ? path->getRunJXPath() : nullptr;
    if (p == nullptr || !path->isTableLine || p->elementCount == 0) {
        return;
    }
    JXPoint current{0, 0};
    bool hasCurrent = false;
    for (int i = 0; i < p->elementCount && path->isTableLine; ++i) {
        const JXPathElement& e = p->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            current = e.points[0];
            hasCurrent = true;
            break;
        case kJXPathElementTypeAddLineToPoint:
            // A line with no current point, at the start or straight after a close, rejects the
            // path as well.
            if (!hasCurrent || !isHVLine(current, e.points[0])) {
                path->isTableLine = false;
            }
            current = e.points[0];
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
        case kJXPathElementTypeAddCurveToPoint:
            path->isTableLine = false;
            break;
        case kJXPathElementTypeCloseSubpath:
            // The closing stroke is not examined.
            hasCurrent = false;
            current = {0, 0};
            break;
        default:
            break;
        }
    }
}

// Each side longer than 1 becomes a line of its own. A filled rectangle of 100 by 0.5 gives two
// lines of 100, since both sides of 0.5 are dropped. The caller owns the array, which is null only
// for a null path and may be empty.
JXArray* JXDocxTableParser::JXPathToJXDocxTableLines(JXPath* path) {
    if (path == nullptr) {
        return nullptr;
    }
    auto* lines = new JXArray();
    JXPoint start{0, 0}, current{0, 0};
    bool hasCurrent = false;
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            start = current = roundPoint(e.points[0]);
            hasCurrent = true;
            break;
        case kJXPathElementTypeAddLineToPoint: {
            JXPoint p = roundPoint(e.points[0]);
            if (hasCurrent && PointsDistance(current, p) > kMinPieceLength) {
                appendLine(lines, current, p);
            }
            // Moves on even when the piece was dropped, so the next piece starts where the path
            // really is. A run of steps of 1 or less therefore gives no line, however far it
            // leads.
            current = p;
            break;
        }
        case kJXPathElementTypeAddQuadCurveToPoint:
        case kJXPathElementTypeAddCurveToPoint:
            start = current = {0, 0};
            hasCurrent = false;
            break;
        case kJXPathElementTypeCloseSubpath:
            // A subpath that already came back to its start has a distance of 0 here, so its last
            // side is not added twice.
            if (hasCurrent && PointsDistance(current, start) > kMinPieceLength) {
                appendLine(lines, current, start);
            }
            start = current = {0, 0};
            hasCurrent = false;
            break;
        default:
            break;
        }
    }
    return lines;
}

// The caller owns the array. Each line retains its path and also lists it in runPaths, the list by
// which later steps get from a line back to its path.
JXArray* JXDocxTableParser::creatTableLines() {
    auto* result = new JXArray();
    for (long i = 0; i < allSampleRunPaths->count; ++i) {
        auto* path = at<JXDocxRunPath>(allSampleRunPaths, i);
        JXArray* pieces = JXPathToJXDocxTableLines(path->getRunJXPath());
        if (countOf(pieces) == 0) {
            // A path that gave no line can belong to no table, and no line would carry it to
            // clearTableLineInvalidRunPaths, so its flag is cleared here.
            path->isTableLine = false;
        }
        for (long j = 0; j < countOf(pieces); ++j) {
            JXDocxTableLine* l = line(pieces, j);
            l->initRunPath = static_cast<JXDocxRunPath*>(path->retain());
            l->runPaths->addObject(path);
            // Comes after the end points and initRunPath are set, because the box it computes
            // covers the stroke and so depends on the path's line width.
            l->updateTableLineInfo();
            result->addObject(l);
        }
        if (pieces != nullptr) {
            pieces->release();
        }
    }
    return result;
}

// Returns an array owned by the caller, empty rather than null when nothing is found. Outermost
// areas are listed directly, and the areas inside them hang on nestedTableAreas.
JXArray* JXDocxTableParser::createAllTableAreas(std::atomic<bool>* stop) {
    allTableLines->release();
    allTableLines = creatTableLines();
    // A second array over the same line objects. Frame lines taken out of it stay in
    // allTableLines, where clearTableLineInvalidRunPaths still finds them and their flags.
    auto* work = new JXArray(allTableLines);
    auto* result = new JXArray();
    auto finish = [&]() {
        work->release();
        return result;
    };

    if (work->count >= kMinLinesForFrame) {
        JXArray* frame = JXDocxTableLine::FindRemoveFrameLinesIfNeed(work);
        if (countOf(frame) > 0) {
            pageBordersType = 0;
            bool plainStroke = true;
            for (long i = 0; i < frame->count; ++i) {
                // Relies on the frame lines being cut pieces, as a merged line has a null
                // initRunPath.
                JXDocxPathInfo* info = line(frame, i)->initRunPath->pathInfo;
                plainStroke = plainStroke && info != nullptr && info->stroked && !info->filled;
            }
            if (plainStroke) {
                JXRect b = JXDocxTableLine::BoundsOfTableLines(frame);
                const float w = pageSize.width, h = pageSize.height;
                double frameArea = static_cast<double>(b.size.width) * b.size.height;
                // On a page of 600 by 800 the frame area must lie between 240000 and 432000. A
                // frame of 540 by 720 covers 388800 and becomes borders. One of 595 by 795 covers
                // 473025, over the 98 % mark of 470400, and is only removed. Frames of half the
                // page or less, or between 90 % and 98 %, stay in the grid as ordinary lines.
                if (w > kMinBorderPageSide && h > kMinBorderPageSide &&
                    w * kBorderMinShare * h < frameArea && frameArea < w * kBorderMaxShare * h) {
                    JXDocxTableLine* top = line(frame, 0);
                    // Not null here, because plainStroke holds only when every frame line has a
                    // pathInfo.
                    JXDocxPathInfo* info = top->initRunPath->pathInfo;
                    JXDocx_Border border = JXDocxUtilities::defaultBorder_SingleLine();
                    border.size = info->strokeweight;
                    border.color = JXDocxUtilities::JXDocxColorFromJXColor(info->strokeJXColor);
                    pageBordersType = 2;
                    pageBorders.top = pageBorders.bottom = pageBorders.left = pageBorders.right =
                        border;
                    // The top line's box supplies all four distances: its upper edge for top and
                    // bottom, its left edge for the two sides.
                    pageBorders.top.space = pageBorders.bottom.space = top->min_y();
                    pageBorders.left.space = pageBorders.right.space = top->min_x();
                }
                // The other lines of the path that draws the frame belong to it too.
                for (long i = 0; i < allSampleRunPaths->count; ++i) {
                    auto* candidate = at<JXDocxRunPath>(allSampleRunPaths, i);
                    if (!IsEqualRect(candidate->boundingBox, b, kFrameRectTolerance)) {
                        continue;
                    }
                    for (long j = 0; j < work->count; ++j) {
                        if (line(work, j)->runPaths->containObject(candidate)) {
                            // May add a line that frame already holds, so the removal below has to
                            // cope with a line that has already left work.
                            frame->addObject(work->slots[j]);
                        }
                    }
                    break;
                }
                bool pageFrame = jxtable::area(b) > w * h * kPageFrameShare;
                if (pageBordersType == 2 || pageFrame) {
                    // Out of the grid, so the frame does not join every table on the page into
                    // one. Marked invalid so that its paths go back to the page: a frame that
                    // became no border and no table must still be drawn.
                    for (long i = 0; i < frame->count; ++i) {
                        work->removeObject(frame->slots[i]);
                        line(frame, i)->isInvalid = true;
                    }
                }
            }
        }
        if (frame != nullptr) {
            frame->release();
        }
    }

    // Counted after the frame has gone, so a page with little more than a frame ends here and its
    // paths are handed back.
    if (work->count < kMinLinesForTable) {
        for (long i = 0; i < work->count; ++i) {
            line(work, i)->isInvalid = true;
        }
        return finish();
    }
    if (stopped(stop)) {
        return finish();
    }
    JXArray* groups = JXDocxTableLine::FindIntersectLinesGroups(work, kDefaultFontSize, stop);
    if (stopped(stop)) {
        groups->release();
        return finish();
    }
    auto* areas = new JXArray();
    for (long g = 0; g < groups->count && !stopped(stop); ++g) {
        JXArray* merged =
            JXDocxTableLine::MergeParallelLinesIfNeed(at<JXArray>(groups, g), kDefaultFontSize);
        auto* area = new JXDocxTableArea(merged);
        if (area->isValidTableLines()) {
            areas->addObject(area);
        } else {
            // The flag has to reach the cut pieces, since allTableLines holds those and not the
            // merged lines; setIsInvalid on a merged line passes it on to them.
            area->setAllTableLinesInvalid();
        }
        area->release();
        merged->release();
    }
    groups->release();

    // Outer areas take the areas that lie inside them.
    areas->sortUsingComparator(Comparator_SortJXDocxTableAreasByArea);
    // The areas are sorted largest first, so an area is taken as outer before any smaller one it
    // could contain. Only this loop fills result, so a stop during the earlier steps gives an
    // empty array.
    while (areas->count > 0 && !stopped(stop)) {
        auto* outer = at<JXDocxTableArea>(areas, 0);
        // The array may hold the last reference, so the area is retained before it is removed.
        outer->retain();
        areas->removeObjectAtIndex(0);
        JXArray* nested = JXDocxTableArea::FindTable(outer, areas);
        outer->nestedTableAreas->release();
        // Ownership of the new array passes to outer, which is why it is neither retained nor
        // released here.
        outer->nestedTableAreas = nested;
        for (long i = 0; i < nested->count; ++i) {
            // Keeps a nested area from being listed as an outer one too; nested still holds it.
            areas->removeObject(nested->slots[i]);
        }
        result->addObject(outer);
        outer->release();
    }
    areas->release();
    if (result->count > 1) {
        // The comparator puts large areas first and the reversal turns that round: areas of 900,
        // 400 and 100 come out as 100, 400, 900.
        result->sortUsingComparator(Comparator_SortJXDocxTableAreasByArea);
        result->reverseOrder();
    }
    return finish();
}

// Run after createAllTableAreas, which sets the flags. A path can have pieces in several groups,
// and it stays a table path as long as one of its pieces is valid: a rectangle with three rejected
// sides and one accepted side keeps its flag.
void JXDocxTableParser::clearTableLineInvalidRunPaths() {
    auto* invalid = new JXArray();
    auto* valid = new JXArray();
    for (long i = 0; i < allTableLines->count; ++i) {
        JXDocxTableLine* l = line(allTableLines, i);
        JXArray* target = l->isInvalid ? invalid : valid;
        for (long j = 0; j < countOf(l->runPaths); ++j) {
            jxtable::addOnce(target, l->runPaths->slots[j]);
        }
    }
    for (long i = 0; i < invalid->count; ++i) {
        if (!valid->containObject(invalid->slots[i])) {
            at<JXDocxRunPath>(invalid, i)->isTableLine = false;
        }
    }
    invalid->release();
    valid->release();
}

JXArray* JXDocxTableParser::FindInterTableLines(JXArray* lines, JXPoint point) {
    auto* result = new JXArray();
    for (long i = 0; i < countOf(lines); ++i) {
        JXDocxTableLine* l = line(lines, i);
        // The reach of 15.1 is slightly more than the 15 by which the sweep lengthens lines, so a
        // crossing found on a line's prolongation still counts as on that line. Raise both
        // constants together.
        if (IsAlmostPointOnRange(point, l->startPoint, l->endPoint, kLineReach)) {
            result->addObject(l);
        }
    }
    return result;
}

namespace {

// The cells that each line's reach covers: a point further than that from a line's box is on
// no line. IsAlmostPointOnRange holds within the ellipse about the line's ends whose axis is
// one longer than the line, whose points lie within its half minor axis of the line, or within
// the reach of an end; one more covers the rounding.
class LineReachCells {
public:
    explicit LineReachCells(JXArray* lines) {
        for (long i = 0; i < countOf(lines); ++i) {
            JXDocxTableLine* l = line(lines, i);
            JXPoint a = l->startPoint, b = l->endPoint;
            double ab = std::hypot(double(a.x) - b.x, double(a.y) - b.y);
            // The root is the half minor axis: with an axis of ab + 1 and foci ab apart, its
            // square is (2ab + 1) / 4. A line of 100 gives 7.1, so the reach of 15.1 decides and
            // the margin is 16.1; a line of 1000 gives 22.4 and a margin of 23.4. Too small a
            // margin would lose lines without notice.
            double reach = std::max<double>(kLineReach, std::sqrt((2 * ab + 1) / 4)) + 1;
            jxtable::CellGrid::Cell lo, hi;
            // The order matters: lo and hi are read for the cell count only after both corners
            // were placed.
            bool placed =
                grid.cellOf(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, &lo) &&
                grid.cellOf(std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach, &hi) &&
                (hi.x - lo.x + 1) * (hi.y - lo.y + 1) <= kMostCells;
            if (!placed) {
                everywhere.push_back(int(i));
                continue;
            }
            for (int64_t x = lo.x; x <= hi.x; ++x) {
                for (int64_t y = lo.y; y <= hi.y; ++y) {
                    grid.add({x, y}, int(i));
                }
            }
        }
    }

    // The indexes of the lines that may pass through p, in increasing order; all of them
    // (count) for a point that is not finite.
    void candidates(JXPoint p, long count, std::vector<int>& out) const {
        out.clear();
        jxtable::CellGrid::Cell c;
        if (!grid.cellOf(p.x, p.y, &c)) {
            for (long i = 0; i < count; ++i) {
                out.push_back(int(i));
            }
            return;
        }
        const std::vector<int>* cell = grid.find(c);
        if (cell == nullptr) {
            out = everywhere;
            return;
        }
        // Both lists are in increasing order because lines are added by rising index, and no index
        // is in both, so the merge yields each candidate once and in the order of the lines.
        std::merge(cell->begin(), cell->end(), everywhere.begin(), everywhere.end(),
                   std::back_inserter(out));
    }

private:
    // A line reaching over more cells than this (a far or huge coordinate) is tested for
    // every point.
    static constexpr int64_t kMostCells = 4096;
    jxtable::CellGrid grid{32.0};
    std::vector<int> everywhere;
};

} // namespace

// Gives each point the lines FindInterTableLines would find, in the same order. The cells only
// narrow down the candidates; the exact test below still decides.
void JXDocxTableParser::SetInterTableLinesOfPoints(JXArray* lines, JXArray* points) {
    LineReachCells cells(lines);
    std::vector<int> near;
    for (long i = 0; i < countOf(points); ++i) {
        auto* p = at<JXDocxTablePoint>(points, i);
        cells.candidates(p->point, countOf(lines), near);
        auto* through = new JXArray();
        for (int k : near) {
            JXDocxTableLine* l = line(lines, k);
            if (IsAlmostPointOnRange(p->point, l->startPoint, l->endPoint, kLineReach)) {
                through->addObject(l);
            }
        }
        p->setInterTableLines(through);
        through->release();
    }
}

// The lines running along the edge from a to b, shortest overlap first and longest last; equal
// overlaps keep their input order. With a minimum of 1 the limit is 2, so overlaps of 40, 5 and 2
// return the lines of 5 and 40. Missing input gives an empty array, not null.
JXArray* JXDocxTableParser::FindTableLinesOverlap(JXArray* lines, JXDocxTablePoint* a,
                                                  JXDocxTablePoint* b, float minimum) {
    auto* result = new JXArray();
    if (countOf(lines) == 0 || a == nullptr || b == nullptr) {
        return result;
    }
    const float m = std::max(kMinOverlap, minimum);
    std::vector<std::pair<float, JXDocxTableLine*>> covers;
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        float ov =
            ParallelLineOverlapLength(l->startPoint, l->endPoint, a->point, b->point, kLineReach);
        if (ov > m) {
            covers.emplace_back(ov, l);
        }
    }
    std::stable_sort(covers.begin(), covers.end(), [](const auto& p, const auto& q) {
        return jxtable::compareFloat(p.first, q.first) < 0;
    });
    for (const auto& c : covers) {
        result->addObject(c.second);
    }
    return result;
}

// Returns a length, not a point: the overlap FindTableLinesOverlap measures, without its minimum.
float JXDocxTableParser::LineStartPoint(JXPoint p1, JXPoint p2, JXPoint q1, JXPoint q2) {
    return ParallelLineOverlapLength(p1, p2, q1, q2, kLineReach);
}

// Null for null or empty input, unlike the other finders here, which return an empty array. The
// lengthening lets lines that stop a little short of each other still cross, so a crossing may lie
// outside both lines as drawn.
JXArray* JXDocxTableParser::KDFindIntersectionPoints(JXArray* lines) {
    if (countOf(lines) == 0) {
        return nullptr;
    }
    std::vector<KDLine> segments;
    segments.reserve(lines->count);
    for (long i = 0; i < lines->count; ++i) {
        JXDocxTableLine* l = line(lines, i);
        KDLine s;
        s.startCode = s.endCode = KDPointCode_EndPoint;
        s.start = {KDPointCode_EndPoint, l->startPoint.x, l->startPoint.y};
        s.end = {KDPointCode_EndPoint, l->endPoint.x, l->endPoint.y};
        segments.push_back(s);
    }
    KDScanLine scan(segments, kSweepExtension);
    scan.FindIntersection();
    auto* result = new JXArray();
    for (const KDPoint& p : scan.GetAllPoint()) {
        auto* point = new JXDocxTablePoint();
        point->type = p.code;
        point->point = {p.x, p.y};
        result->addObject(point);
        point->release();
    }
    return result;
}

bool JXDocxTableParser::KDIsCanMergeRects(JXArray*) {
    return false;
}

// The arguments point to array slots, hence the double indirection. The negated result puts the
// larger area first, which the nesting loop in createAllTableAreas depends on.
int Comparator_SortJXDocxTableAreasByArea(const void* a, const void* b) {
    float p = jxtable::area((*static_cast<JXDocxTableArea* const*>(a))->bounds);
    float q = jxtable::area((*static_cast<JXDocxTableArea* const*>(b))->bounds);
    return -jxtable::compareFloat(p, q);
}
