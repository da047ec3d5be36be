#include "word/JXDocxTableArea.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "internal/JXDocxTableHelpers.h"
#include "scan/JXPDFLineUtilities.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTableParser.h"
#include "word/JXDocxTablePoint.h"

#include <algorithm>
#include <cmath>
#include <vector>

using jxtable::at;
using jxtable::countOf;
using jxtable::stopped;

namespace {

// Fewer lines than this are a single box at most.
constexpr long kMinTableLines = 5;
constexpr float kMinTableSide = 6.0f;
// Areas grown by this that overlap belong together.
constexpr float kAreaGrowth = 5.1f;
// Points whose y differ by less than this share a row.
constexpr float kRowTolerance = 3.1f;
// Lines shorter than this are set aside; more than this share of them rejects the area.
constexpr float kShortLine = 5.1f;
constexpr double kShortLineShare = 0.85;
// Four points are one box; six make a box split in two, the smallest table.
constexpr long kMinPoints = 4;
constexpr long kMinTablePoints = 6;
// A table has at least 2 rows of points with at least 2 points each, or it has no cell.
constexpr long kMinRows = 2;
constexpr long kMinPointsPerRow = 2;
// The Word table grid holds at most 64 column widths: a wider grid cannot be written whole.
constexpr long kMaxColumns = 64;
// Watermark: more than 8 in 10 strokes transparent.
constexpr long kWaterMarkNumerator = 8;
constexpr long kWaterMarkDenominator = 10;
constexpr float kTriangleTolerance = 1.5f;
constexpr float kRoundCornerTolerance = 3.0f;
// Chart tests.
constexpr int kChartScanSlack = 5;
constexpr double kChartCover = 0.45;
constexpr float kChartLineLength = 15.1f;
constexpr long kChartFilledPaths = 2;
constexpr long kChartStrokeExcess = 3;
constexpr float kBarShare = 0.75f;
// Two filled shapes: one inside the other, within this margin, is no table.
constexpr float kMinShapeMargin = 3.0f;

// A vertical line that stops further than this from the rules above and below it ends at a
// row edge drawn by nothing else (a header cell spanning the sub-columns beneath it). Closer
// ends are taken as drawn short, as the line merging takes strokes closer than this as one.
constexpr float kRowEdgeGap = 7.1f;
// A rule counts for a vertical line when the line's x lies on it within this.
constexpr float kOnRuleTolerance = 1.0f;
// Grid points closer than this are one point.
constexpr float kSamePoint = 4.0f;
constexpr uint8_t kCompletionPoint = 4;

JXDocxRunPath* path(JXArray* a, long i) {
    return at<JXDocxRunPath>(a, i);
}

JXDocxTableLine* line(JXArray* a, long i) {
    return at<JXDocxTableLine>(a, i);
}

// Every stroke, closing ones included, is horizontal or vertical. Such an outline encloses no
// triangle, though a thin bar's corners, merged within the triangle test's tolerance, collapse
// into a degenerate one.
bool isAxisAlignedOutline(JXPath* path) {
    JXPoint start{0, 0}, current{0, 0};
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            start = current = e.points[0];
            break;
        case kJXPathElementTypeAddLineToPoint:
            if (!isHVLine(current, e.points[0])) {
                return false;
            }
            current = e.points[0];
            break;
        case kJXPathElementTypeCloseSubpath:
            if (!isHVLine(current, start)) {
                return false;
            }
            current = start;
            break;
        default:
            return false;
        }
    }
    return true;
}

bool containsTriangle(JXPath* path) {
    return path != nullptr && !isAxisAlignedOutline(path) &&
           path->isContainTriangle(kTriangleTolerance);
}

void replace(JXArray*& slot, JXArray* fresh) {
    if (slot != nullptr) {
        slot->release();
    }
    slot = fresh;
}

} // namespace

JXDocxTableArea::JXDocxTableArea()
    : tableLines(new JXArray()), shortTableLines(new JXArray()), runPaths(new JXArray()),
      bounds(JXRectZero), minPathPDFScanIndex(0), maxPathPDFScanIndex(0),
      nestedTableAreas(new JXArray()), otherRunPaths(new JXArray()), runTexts(new JXArray()),
      runImages(new JXArray()), tablePoints(nullptr), tablePointRows(nullptr) {}

JXDocxTableArea::JXDocxTableArea(JXArray* lines) : JXDocxTableArea() {
    bounds = JXDocxTableLine::BoundsOfTableLines(lines);
    if (lines != nullptr) {
        tableLines->addObjectsFromArray(lines);
    }
    for (long i = 0; i < tableLines->count; ++i) {
        JXDocxTableLine* l = line(tableLines, i);
        if (l->tableLines->count > 0) {
            for (long j = 0; j < l->tableLines->count; ++j) {
                JXArray* paths = line(l->tableLines, j)->runPaths;
                for (long k = 0; k < countOf(paths); ++k) {
                    jxtable::addOnce(runPaths, paths->slots[k]);
                }
            }
        } else {
            for (long k = 0; k < countOf(l->runPaths); ++k) {
                jxtable::addOnce(runPaths, l->runPaths->slots[k]);
            }
        }
    }
    for (long i = 0; i < runPaths->count; ++i) {
        JXDocxRunPath* p = path(runPaths, i);
        int32_t lo = p->pdfScanIndex, hi = p->pdfScanIndex + p->pdfScanLength;
        minPathPDFScanIndex = i == 0 ? lo : std::min(minPathPDFScanIndex, lo);
        maxPathPDFScanIndex = i == 0 ? hi : std::max(maxPathPDFScanIndex, hi);
    }
}

JXDocxTableArea::~JXDocxTableArea() {
    for (JXArray* a : {tableLines, shortTableLines, runPaths, nestedTableAreas, otherRunPaths,
                       runTexts, runImages, tablePoints, tablePointRows}) {
        if (a != nullptr) {
            a->release();
        }
    }
}

JXObject* JXDocxTableArea::copy() {
    auto* c = new JXDocxTableArea();
    c->bounds = bounds;
    c->minPathPDFScanIndex = minPathPDFScanIndex;
    c->maxPathPDFScanIndex = maxPathPDFScanIndex;
    auto share = [](JXArray*& to, JXArray* from) {
        replace(to, from != nullptr ? from->retain() : nullptr);
    };
    share(c->tableLines, tableLines);
    share(c->shortTableLines, shortTableLines);
    share(c->runPaths, runPaths);
    share(c->nestedTableAreas, nestedTableAreas);
    share(c->otherRunPaths, otherRunPaths);
    share(c->runTexts, runTexts);
    share(c->runImages, runImages);
    share(c->tablePoints, tablePoints);
    share(c->tablePointRows, tablePointRows);
    return c;
}

bool JXDocxTableArea::isValidTableLines() {
    if (countOf(tableLines) < kMinTableLines) {
        return false;
    }
    return !(bounds.size.width < kMinTableSide || bounds.size.height < kMinTableSide);
}

void JXDocxTableArea::setAllTableLinesInvalid() {
    for (JXArray* lines : {tableLines, shortTableLines}) {
        for (long i = 0; i < countOf(lines); ++i) {
            line(lines, i)->setIsInvalid(true);
        }
    }
    for (long i = 0; i < countOf(nestedTableAreas); ++i) {
        auto* nested = at<JXDocxTableArea>(nestedTableAreas, i);
        if (nested != this) {
            nested->setAllTableLinesInvalid();
        }
    }
}

bool JXDocxTableArea::addRunText(JXDocxRunText* text) {
    jxtable::addOnce(runTexts, text);
    return true;
}

bool JXDocxTableArea::addRunImage(JXDocxRunImage* image) {
    jxtable::addOnce(runImages, image);
    return true;
}

namespace {

bool hasPointNear(JXArray* points, float x, float y) {
    for (long i = 0; i < countOf(points); ++i) {
        JXPoint q = at<JXDocxTablePoint>(points, i)->point;
        float dx = q.x - x, dy = q.y - y;
        if (dx * dx + dy * dy < kSamePoint * kSamePoint) {
            return true;
        }
    }
    return false;
}

// A horizontal rule as the row-end test reads it: its x range widened by the tolerance, and its y.
struct Rule {
    float lo, hi, y;
};

std::vector<Rule> rulesOf(JXArray* lines) {
    std::vector<Rule> rules;
    for (long i = 0; i < countOf(lines); ++i) {
        auto* h = at<JXDocxTableLine>(lines, i);
        if (h->isHorizontalLine) {
            rules.push_back({std::min(h->startPoint.x, h->endPoint.x) - kOnRuleTolerance,
                             std::max(h->startPoint.x, h->endPoint.x) + kOnRuleTolerance,
                             h->min_y()});
        }
    }
    return rules;
}

// The y of the nearest horizontal rule through x above (or below) y; false when none.
bool nearestRule(const std::vector<Rule>& rules, float x, float y, bool above, float* found) {
    bool any = false;
    for (const Rule& h : rules) {
        if (x < h.lo || x > h.hi || (above ? h.y >= y : h.y <= y)) {
            continue;
        }
        if (!any || (above ? h.y > *found : h.y < *found)) {
            *found = h.y;
            any = true;
        }
    }
    return any;
}

// Where a vertical line runs across rules and then stops inside a row, well away from the
// rules around its end, the cells beside its end are split there although no rule is drawn:
// the row edge gets its grid points, one at every column, so that the cells above span the
// columns the line divides below. The sweep alone joins such an end to the rule beyond it.
void addRowsAtLineEnds(JXArray* lines, JXArray* points) {
    std::vector<float> columns;
    for (long i = 0; i < countOf(points); ++i) {
        float x = at<JXDocxTablePoint>(points, i)->point.x;
        bool known = false;
        for (size_t c = 0; c < columns.size() && !known; ++c) {
            known = std::fabs(columns[c] - x) < kSamePoint;
        }
        if (!known) {
            columns.push_back(x);
        }
    }
    std::sort(columns.begin(), columns.end());
    const std::vector<Rule> rules = rulesOf(lines);
    for (long i = 0; i < countOf(lines); ++i) {
        auto* v = at<JXDocxTableLine>(lines, i);
        if (v->isHorizontalLine) {
            continue;
        }
        float x = v->min_x();
        float top = std::min(v->startPoint.y, v->endPoint.y);
        float bottom = std::max(v->startPoint.y, v->endPoint.y);
        for (int end = 0; end < 2; ++end) {
            float y = end == 0 ? top : bottom;
            float above = 0, below = 0;
            if (!nearestRule(rules, x, y, true, &above) ||
                !nearestRule(rules, x, y, false, &below) || y - above <= kRowEdgeGap ||
                below - y <= kRowEdgeGap) {
                continue;
            }
            // Only a line that reaches across the rule on its other side divides cells.
            if (end == 0 ? bottom < below : top > above) {
                continue;
            }
            if (hasPointNear(points, x, y)) {
                continue;
            }
            for (float c : columns) {
                if (!hasPointNear(points, c, y)) {
                    auto* p = new JXDocxTablePoint();
                    p->type = kCompletionPoint;
                    p->point = JXPoint{c, y};
                    points->addObject(p);
                    p->release();
                }
            }
        }
    }
}

// The grid points of the lines without the lines through each (a new array, or null).
JXArray* gridPointsOf(JXArray* lines) {
    JXArray* points = JXDocxTableParser::KDFindIntersectionPoints(lines);
    if (points != nullptr) {
        addRowsAtLineEnds(lines, points);
    }
    return points;
}

} // namespace

void JXDocxTableArea::calculateIntersectionPoints() {
    replace(tablePoints, gridPointsOf(tableLines));
    JXDocxTableParser::SetInterTableLinesOfPoints(tableLines, tablePoints);
}

bool JXDocxTableArea::isWaterMark() {
    long n = countOf(runPaths);
    if (n == 0) {
        return false;
    }
    long transparent = 0;
    for (long i = 0; i < n; ++i) {
        JXDocxPathInfo* info = path(runPaths, i)->pathInfo;
        if (info != nullptr && info->isTransparent()) {
            ++transparent;
        }
    }
    return transparent > (n * kWaterMarkNumerator) / kWaterMarkDenominator;
}

bool JXDocxTableArea::isFlowChart() {
    for (long i = 0; i < countOf(otherRunPaths); ++i) {
        if (containsTriangle(path(otherRunPaths, i)->getRunJXPath())) {
            return true;
        }
    }
    for (long i = 0; i < countOf(runPaths); ++i) {
        if (containsTriangle(path(runPaths, i)->getRunJXPath())) {
            return true;
        }
    }
    for (long i = 0; i < countOf(runPaths); ++i) {
        JXPath* p = path(runPaths, i)->getRunJXPath();
        if (p != nullptr && p->isHasRoundCorner(kRoundCornerTolerance)) {
            return true;
        }
    }
    return false;
}

bool JXDocxTableArea::isGraphChart() {
    // Curves or slanted strokes drawn with the grid and spanning much of it.
    for (long i = 0; i < countOf(otherRunPaths); ++i) {
        JXDocxRunPath* p = path(otherRunPaths, i);
        if (p->pdfScanIndex < minPathPDFScanIndex - kChartScanSlack ||
            p->pdfScanIndex > maxPathPDFScanIndex + kChartScanSlack) {
            continue;
        }
        if (!p->isHaveCurve && p->runLineType != JXDocxRunPathLineType_Italic) {
            continue;
        }
        if (jxtable::contains(p->boundingBox, bounds)) {
            continue;
        }
        JXRect overlap = JXRectIntersection(p->boundingBox, bounds);
        if (overlap.size.width > kChartCover * bounds.size.width ||
            overlap.size.height > kChartCover * bounds.size.height) {
            return true;
        }
    }
    std::vector<JXDocxTableLine*> hs, vs, hf, vf;
    for (long i = 0; i < countOf(tableLines); ++i) {
        JXDocxTableLine* l = line(tableLines, i);
        if (!(l->lineLength > kChartLineLength)) {
            continue;
        }
        if (l->isStroked()) {
            (l->isHorizontalLine ? hs : vs).push_back(l);
        }
        if (l->isFilled()) {
            (l->isHorizontalLine ? hf : vf).push_back(l);
        }
    }
    long filledOthers = 0;
    for (long i = 0; i < countOf(otherRunPaths); ++i) {
        JXDocxPathInfo* info = path(otherRunPaths, i)->pathInfo;
        if (info != nullptr && info->filled) {
            ++filledOthers;
        }
    }
    if (filledOthers <= kChartFilledPaths) {
        return false;
    }
    // Bars: filled strokes that share their base and do not all span the area.
    auto bars = [](const std::vector<JXDocxTableLine*>& filled, float span) {
        auto* array = new JXArray();
        bool shorter = false;
        for (JXDocxTableLine* l : filled) {
            array->addObject(l);
            shorter = shorter || l->lineLength < kBarShare * span;
        }
        bool same = shorter && JXDocxTableLine::IsHaveSameStartLines(array);
        array->release();
        return same;
    };
    if (static_cast<long>(hs.size()) - static_cast<long>(hf.size()) < kChartStrokeExcess &&
        bars(hf, bounds.size.width)) {
        return true;
    }
    if (static_cast<long>(vs.size()) - static_cast<long>(vf.size()) < kChartStrokeExcess &&
        bars(vf, bounds.size.height)) {
        return true;
    }
    return false;
}

bool JXDocxTableArea::isValidTableArea(std::atomic<bool>* stop) {
    auto* shortLines = new JXArray();
    for (long i = 0; i < countOf(tableLines) && !stopped(stop); ++i) {
        if (line(tableLines, i)->lineLength < kShortLine) {
            shortLines->addObject(tableLines->slots[i]);
        }
    }
    if (shortLines->count > kShortLineShare * static_cast<double>(countOf(tableLines))) {
        shortLines->release();
        return false;
    }
    for (long i = 0; i < shortLines->count; ++i) {
        tableLines->removeObject(shortLines->slots[i]);
        shortTableLines->addObject(shortLines->slots[i]);
    }
    shortLines->release();

    if (stopped(stop) || isWaterMark() || stopped(stop) || isFlowChart() || stopped(stop) ||
        isGraphChart() || stopped(stop)) {
        return false;
    }
    if (countOf(tableLines) == 0) {
        return false;
    }
    // The lines through each point serve only to build the table: they are found once the
    // area passes, as a chart's grid of thousands of points is refused by its rows.
    replace(tablePoints, gridPointsOf(tableLines));
    if (stopped(stop)) {
        return false;
    }
    // Four points are a single box; fewer than six a framed box, not a table.
    if (countOf(tablePoints) < kMinPoints || countOf(tablePoints) < kMinTablePoints) {
        return false;
    }
    replace(tablePointRows, SortTablePointsGroup(tablePoints));
    if (stopped(stop)) {
        return false;
    }
    // A single row of points, or rows of a single point, would give a table without rows or
    // rows without cells; more columns than the grid holds would lose widths.
    if (tablePointRows->count < kMinRows) {
        return false;
    }
    const long perRow = at<JXArray>(tablePointRows, 0)->count;
    if (perRow < kMinPointsPerRow || perRow - 1 > kMaxColumns) {
        return false;
    }
    for (long r = 1; r < tablePointRows->count; ++r) {
        if (stopped(stop)) {
            break;
        }
        if (at<JXArray>(tablePointRows, r)->count != perRow) {
            return false;
        }
    }
    if (runPaths->count == 2) {
        JXDocxRunPath* a = path(runPaths, 0);
        JXDocxRunPath* b = path(runPaths, 1);
        if (a->pathInfo != nullptr && b->pathInfo != nullptr && a->pathInfo->filled &&
            b->pathInfo->filled) {
            if (!JXRectIntersectsRect(a->boundingBox, b->boundingBox)) {
                return false;
            }
            float w =
                std::max({a->pathInfo->strokeweight, b->pathInfo->strokeweight, kMinShapeMargin});
            if (jxtable::contains(a->boundingBox, JXRectInset(b->boundingBox, w, w)) ||
                jxtable::contains(b->boundingBox, JXRectInset(a->boundingBox, w, w))) {
                return false;
            }
        }
    }
    JXDocxTableParser::SetInterTableLinesOfPoints(tableLines, tablePoints);
    return true;
}

JXArray* JXDocxTableArea::FindIntersectTableAreas(JXArray* areas) {
    auto* group = new JXArray();
    if (countOf(areas) == 0) {
        return group;
    }
    group->addObject(areas->slots[0]);
    std::vector<JXDocxTableArea*> rest;
    for (long i = 1; i < areas->count; ++i) {
        rest.push_back(at<JXDocxTableArea>(areas, i));
    }
    // Each member pulls in the rest that overlaps it: the group is everything connected to the
    // first area.
    for (long g = 0; g < group->count && !rest.empty(); ++g) {
        JXRect m = at<JXDocxTableArea>(group, g)->bounds;
        for (auto it = rest.begin(); it != rest.end();) {
            JXRect grown = JXRectInset((*it)->bounds, -kAreaGrowth, -kAreaGrowth);
            bool overlaps =
                JXRectIntersectsRect(grown, m) &&
                jxtable::area(JXRectUnion(grown, m)) < jxtable::area(grown) + jxtable::area(m);
            if (overlaps) {
                group->addObject(*it);
                it = rest.erase(it);
            } else {
                ++it;
            }
        }
    }
    return group;
}

JXArray* JXDocxTableArea::FindTable(JXDocxTableArea* area, JXArray* areas) {
    auto* result = new JXArray();
    for (long i = 0; area != nullptr && i < countOf(areas); ++i) {
        auto* other = at<JXDocxTableArea>(areas, i);
        if (jxtable::contains(area->bounds, other->bounds)) {
            result->addObject(other);
        }
    }
    return result;
}

JXArray* JXDocxTableArea::SortTablePointsGroup(JXArray* points) {
    auto* result = new JXArray();
    auto* work = new JXArray(points);
    work->sortUsingComparator(Comparator_SortTablePointsByPointY);
    long next = 0;
    // Sorted by y, each row is a run of the points within the tolerance of its first.
    while (next < work->count) {
        auto* first = at<JXDocxTablePoint>(work, next);
        auto* row = new JXArray();
        while (next < work->count && std::fabs(at<JXDocxTablePoint>(work, next)->point.y -
                                               first->point.y) < kRowTolerance) {
            row->addObject(work->slots[next]);
            ++next;
        }
        row->sortUsingComparator(Comparator_SortTablePointsByPointX);
        result->addObject(row);
        row->release();
    }
    work->release();
    return result;
}
