/*
 * Works out how one cell edge is drawn from the ruling lines shared by its two end points. The
 * constructor picks lines by direction and position, removeTableLinesFromNextBorder may then take
 * some away, and initProcessTableLines boils the rest down to covering lines, their path runs and
 * style lines. borderProperty reads those results to choose colour, width and style. It must
 * therefore run after initProcessTableLines; before that the style lines are empty, and the colour
 * and width fall back to (0, 0, 0, 1) and 0.
 */
#include "word/JXDocxTableBorder.h"

#include "foundation/JXArray.h"
#include "internal/JXDocxTableHelpers.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTableParser.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"

#include <algorithm>
#include <cmath>

using jxtable::at;
using jxtable::countOf;

namespace {

// A line lies on the edge when it does not stop more than this before the edge's position.
constexpr float kEdgeSlack = 1.0f;
// Covering minimum: 0.6 of the edge beyond 15.1, at least 2; pieces shorter than the minimum
// (at most 7.1) do not count.
constexpr double kCoverBase = 15.1;
constexpr double kCoverShare = 0.6;
constexpr float kMinCover = 2.0f;
constexpr float kMaxShortLimit = 7.1f;
// A filled bar thinner than this draws the edge with its fill colour.
constexpr float kThinFill = 6.0f;
// Sum of the components of opaque white: nothing lighter can be the darkest colour.
constexpr int kLightestSum = 1020;
// Widths of the large-gap styles are given by the gap itself when it exceeds this.
constexpr float kMinGapWidth = 0.25f;

const JXDocx_Color kWhite{255, 255, 255, 255};

// Alpha is part of the sum, so a transparent colour ranks as dark: (100, 100, 0, 0) gives 200,
// below the 255 of opaque black.
int colorSum(JXDocx_Color c) {
    return c.r + c.g + c.b + c.a;
}

JXDocxTableLine* line(JXArray* a, long i) {
    return at<JXDocxTableLine>(a, i);
}

// Takes over the caller's reference to fresh without retaining it. The old array is released
// first, so fresh must not be the slot's own array unless the caller holds another reference.
void replace(JXArray*& slot, JXArray* fresh) {
    if (slot != nullptr) {
        slot->release();
    }
    slot = fresh;
}

bool isLargeGapStyle(int style) {
    return style == JXDocx_Border_Style_ThickThinLargeGap ||
           style == JXDocx_Border_Style_ThinThickLargeGap ||
           style == JXDocx_Border_Style_ThinThickThinLargeGap;
}

} // namespace

JXDocxTableBorder::JXDocxTableBorder()
    : isHorizontal(false), length(0), startPoint(nullptr), endPoint(nullptr),
      tableLineArray(new JXArray()), overlapLineArray(new JXArray()), styleLineArray(new JXArray()),
      runPathArray(new JXArray()) {}

JXDocxTableBorder::JXDocxTableBorder(JXDocxTablePoint* start, JXDocxTablePoint* end,
                                     bool horizontal)
    : JXDocxTableBorder() {
    if (start != nullptr) {
        startPoint = static_cast<JXDocxTablePoint*>(start->retain());
    }
    if (end != nullptr) {
        endPoint = static_cast<JXDocxTablePoint*>(end->retain());
    }
    isHorizontal = horizontal;
    JXArray* fromStart = start != nullptr ? start->interTableLines : nullptr;
    JXArray* fromEnd = end != nullptr ? end->interTableLines : nullptr;
    // A line must pass through both points. The count test comes first so that a null list at the
    // end point is not dereferenced; the edge then simply gets no lines.
    for (long i = 0; i < countOf(fromStart); ++i) {
        JXDocxTableLine* l = line(fromStart, i);
        if (countOf(fromEnd) == 0 || !fromEnd->containObject(l) ||
            l->isHorizontalLine != isHorizontal) {
            continue;
        }
        // One-sided, and either end may satisfy it, so the smaller coordinate sets the limit: with
        // ends at y 100 and 102, a line at 99.5 passes (above 99) and one at 98.5 does not.
        bool onEdge = horizontal ? (l->min_y() > start->point.y - kEdgeSlack ||
                                    l->min_y() > end->point.y - kEdgeSlack)
                                 : (l->min_x() > start->point.x - kEdgeSlack ||
                                    l->min_x() > end->point.x - kEdgeSlack);
        if (onEdge) {
            jxtable::addOnce(tableLineArray, l);
        }
    }
    updateLength();
}

JXDocxTableBorder::~JXDocxTableBorder() {
    for (JXObject* o :
         {static_cast<JXObject*>(startPoint), static_cast<JXObject*>(endPoint),
          static_cast<JXObject*>(tableLineArray), static_cast<JXObject*>(overlapLineArray),
          static_cast<JXObject*>(styleLineArray), static_cast<JXObject*>(runPathArray)}) {
        if (o != nullptr) {
            o->release();
        }
    }
}

JXObject* JXDocxTableBorder::copy() {
    auto* c = new JXDocxTableBorder();
    c->isHorizontal = isHorizontal;
    c->length = length;
    if (startPoint != nullptr) {
        c->startPoint = static_cast<JXDocxTablePoint*>(startPoint->retain());
    }
    if (endPoint != nullptr) {
        c->endPoint = static_cast<JXDocxTablePoint*>(endPoint->retain());
    }
    // Retains first, then drops the empty array made by the default constructor. Since the arrays
    // are shared, removeTableLinesFromNextBorder on a copy also changes the original, while
    // initProcessTableLines swaps in new arrays and leaves the original alone.
    auto share = [](JXArray*& to, JXArray* from) {
        replace(to, from != nullptr ? from->retain() : nullptr);
    };
    share(c->tableLineArray, tableLineArray);
    share(c->overlapLineArray, overlapLineArray);
    share(c->styleLineArray, styleLineArray);
    share(c->runPathArray, runPathArray);
    return c;
}

void JXDocxTableBorder::updateLength() {
    if (startPoint == nullptr || endPoint == nullptr) {
        length = 0;
        return;
    }
    length = isHorizontal ? std::fabs(endPoint->point.x - startPoint->point.x)
                          : std::fabs(endPoint->point.y - startPoint->point.y);
}

void JXDocxTableBorder::removeTableLinesFromNextBorder(JXDocxTableBorder* next) {
    // Without the test against this, the loop would remove entries from the very array it is
    // walking.
    if (next != nullptr && next != this) {
        for (long i = 0; i < countOf(next->tableLineArray); ++i) {
            tableLineArray->removeObject(next->tableLineArray->slots[i]);
        }
    }
    updateLength();
}

void JXDocxTableBorder::initProcessTableLines() {
    if (countOf(tableLineArray) == 0 || startPoint == nullptr || endPoint == nullptr) {
        return;
    }
    // A length of 100 gives (100 - 15.1) * 0.6 = 50.94 as minimum and 7.1 as short limit; a length
    // of 20 gives 2.94 for both; a length of 10 goes negative and is raised to 2.
    float t = static_cast<float>((length - kCoverBase) * kCoverShare);
    float minimum = t >= kMinCover ? t : kMinCover;
    float shortLimit = std::min(kMaxShortLimit, minimum);

    auto* candidates = new JXArray();
    auto consider = [&](JXDocxTableLine* l) {
        if (l->isHorizontalLine == isHorizontal && !l->isShortLine(shortLimit)) {
            jxtable::addOnce(candidates, l);
        }
    };
    for (long i = 0; i < tableLineArray->count; ++i) {
        JXDocxTableLine* l = line(tableLineArray, i);
        // A line that holds pieces is represented by them and not by itself, so each piece has to
        // pass the direction and length tests alone.
        if (l->tableLines->count > 0) {
            for (long j = 0; j < l->tableLines->count; ++j) {
                consider(line(l->tableLines, j));
            }
        } else {
            consider(l);
        }
    }
    // The slot takes over the returned array. The loop below reads its count directly, so this
    // result must not be null, unlike the style array, whose readers go through countOf.
    replace(overlapLineArray,
            JXDocxTableParser::FindTableLinesOverlap(candidates, startPoint, endPoint, minimum));
    candidates->release();

    auto* paths = new JXArray();
    for (long i = 0; i < overlapLineArray->count; ++i) {
        JXArray* own = line(overlapLineArray, i)->runPaths;
        for (long j = 0; j < countOf(own); ++j) {
            jxtable::addOnce(paths, own->slots[j]);
        }
    }
    replace(runPathArray, paths);
    replace(styleLineArray, JXDocxTableLine::CreateStyleLineArray(
                                overlapLineArray, startPoint->point, endPoint->point, kWhite));
}

JXDocx_Color JXDocxTableBorder::borderColor() {
    int darkest = kLightestSum;
    JXDocx_Color found{0, 0, 0, 1};
    bool any = false;
    // Strictly darker wins, so the first of two equal sums stays. Opaque red sums to 510 and loses
    // to opaque black at 255; opaque white sums to 1020 and is not accepted at all.
    auto offer = [&](JXDocx_Color c) {
        if (colorSum(c) < darkest) {
            darkest = colorSum(c);
            found = c;
            any = true;
        }
    };
    for (long i = 0; i < countOf(styleLineArray); ++i) {
        JXDocxTableLine* l = line(styleLineArray, i);
        JXColor* stroke = l->initRunPath != nullptr ? l->tableLineColor() : nullptr;
        if (stroke != nullptr) {
            offer(JXDocxUtilities::JXDocxColorFromJXColor(stroke));
        }
    }
    // Strokes take priority: fills are looked at only when no stroke was accepted, even if a fill
    // would be darker.
    if (any) {
        return found;
    }
    // Edges drawn as thin filled bars take the bar's fill.
    for (long i = 0; i < countOf(styleLineArray); ++i) {
        JXDocxRunPath* p = line(styleLineArray, i)->initRunPath;
        if (p == nullptr || p->pathInfo == nullptr || !p->pathInfo->filled) {
            continue;
        }
        // One thin side is enough: a bar of 200 x 0.5 counts, a block of 8 x 8 does not.
        if ((p->boundingBox.size.width < kThinFill || p->boundingBox.size.height < kThinFill) &&
            p->pathInfo->fillJXColor != nullptr) {
            offer(JXDocxUtilities::JXDocxColorFromJXColor(p->pathInfo->fillJXColor));
        }
    }
    return any ? found : JXDocx_Color{0, 0, 0, 1};
}

float JXDocxTableBorder::borderWidth(JXDocx_Color color) {
    auto* paths = new JXArray();
    for (long i = 0; i < countOf(styleLineArray); ++i) {
        JXDocxRunPath* p = line(styleLineArray, i)->initRunPath;
        if (p != nullptr && p->pathInfo != nullptr &&
            IsEqualColor(p->pathInfo->strokeDocxColor, color)) {
            paths->addObject(p);
        }
    }
    float width = paths->count > 0 ? JXDocxRunPath::MaxBorderWidthForRunPaths(paths) : 0;
    paths->release();
    return width;
}

JXDocx_Border JXDocxTableBorder::borderProperty() {
    if (countOf(tableLineArray) == 0 || startPoint == nullptr || endPoint == nullptr) {
        JXDocx_Border none = JXDocxUtilities::defaultBorder_None();
        none.style = JXDocx_Border_Style_Nil;
        return none;
    }
    JXDocx_Border border = JXDocxUtilities::defaultBorder_SingleLine();
    // The colour has to be settled before the size, because borderWidth measures only the paths
    // whose stroke has exactly this colour.
    border.color = borderColor();
    float value = 0;
    int style = JXDocxTableLine::BorderStyleForTableLines(styleLineArray, startPoint->point,
                                                          endPoint->point, kWhite, &value);
    // Large-gap styles round up to a whole number, so 1.2 becomes 2. Other styles round up to the
    // next quarter: 0.6 * 4 = 2.4, raised to 3, gives 0.75.
    if (isLargeGapStyle(style)) {
        float w = value > kMinGapWidth ? value : borderWidth(border.color);
        border.size = std::ceil(w);
    } else {
        border.size = std::ceil(borderWidth(border.color) * 4) / 4;
    }
    border.style = static_cast<JXDocx_Border_Style>(style);
    return border;
}
