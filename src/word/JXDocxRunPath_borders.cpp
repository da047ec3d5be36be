// Cell-border styles: which paths draw a table cell's edge and which border style they make.
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "scan/JXPDFLineUtilities.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/internal/JXDocxPathHelpers.h"

#include <algorithm>
#include <cmath>

using namespace jxpath;

namespace {

// A bar-shaped piece of a filled outline counts as a line when it runs this far along the edge
// (the table parser's end-point tolerance is the slack across).
constexpr float kEdgeOverlapTolerance = 15.1f;
// The overlap has to exceed this, so a bar running exactly 12 along the edge does not count.
constexpr float kEdgeOverlapMin = 12.0f;
// Paths drawn on one line: lower than kSameLineSide and within kSameLineDistance.
constexpr float kSameLineSide = 6.0f;
constexpr float kSameLineDistance = 1.0f;
// Floor of the width MaxBorderWidthForRunPaths reports for a non-empty array, even when no path in
// it is stroked.
constexpr float kMinBorderWidth = 0.01f;
// Two lines closer than this are one line; weights closer than this (halved) are equal.
constexpr double kTouching = 0.2;
// Added to half the summed weights when deciding whether two paths without a measurable gap touch.
constexpr double kTouchSlack = 0.1;
// The later of two overlapping lines covers the earlier within this slack (along, across).
constexpr float kCoverAlong = 1.0f;
constexpr float kCoverAcross = 0.1f;
// A sliver of a cell's area narrower or lower than this is not shaded.
constexpr float kMinShadeSide = 1.0f;
constexpr float kEqualWeight = 0.1f;

// Guards the uses of gapBetween, which only makes sense for these two types.
bool isLineType(int t) {
    return t == JXDocxRunPathLineType_Horizontal || t == JXDocxRunPathLineType_Vertical;
}

// Thick-thin style of a gap g between lines of the larger weight big.
int widthClass(double g, double big, float* gap) {
    // With big 3, a gap above 2.8 is large, one above 1.3 is medium and the rest are small. Only
    // the large class writes the gap out, so the caller's variable keeps its value for the others.
    if (g > big - kTouching) {
        if (gap != nullptr) {
            *gap = static_cast<float>(g);
        }
        return JXDocx_Border_Style_ThickThinLargeGap;
    }
    if (g > 0.5 * big - kTouching) {
        return JXDocx_Border_Style_ThickThinMediumGap;
    }
    return JXDocx_Border_Style_ThickThinSmallGap;
}

// The free space between two parallel lines of one type, rounded to single precision.
float gapBetween(JXDocxRunPath* a, JXDocxRunPath* b) {
    JXRect ra = a->boundingBox, rb = b->boundingBox;
    double g;
    if (a->runLineType == JXDocxRunPathLineType_Horizontal) {
        g = std::fabs(static_cast<double>(JXRectGetMidY(ra)) - JXRectGetMidY(rb)) -
            (static_cast<double>(ra.size.height) + rb.size.height) / 2;
    } else {
        // Any type but horizontal is measured across x, so callers must check isLineType first.
        g = std::fabs(static_cast<double>(JXRectGetMidX(ra)) - JXRectGetMidX(rb)) -
            (static_cast<double>(ra.size.width) + rb.size.width) / 2;
    }
    return static_cast<float>(g);
}

// A dash array without entries counts as a solid stroke.
bool hasDash(JXDocxRunPath* p) {
    return p->pathInfo != nullptr && p->pathInfo->strokeDash != nullptr &&
           p->pathInfo->strokeDash->count > 0;
}

// Judges two of three paths by the two-path rules. The distance is passed as 0 because parallel
// lines get their real gap from their boxes there. Both paths have their borderStyle written again
// on the way.
int pairStyle(JXDocxRunPath* a, JXDocxRunPath* b, JXPoint p1, JXPoint p2, JXDocx_Color c,
              float* gap) {
    JXArray* pair = new JXArray();
    pair->addObject(a);
    pair->addObject(b);
    int h = JXDocxRunPath::BorderStyleFor2RunPaths(pair, p1, p2, c, gap, 0);
    pair->release();
    return h;
}

} // namespace

// The path's own paint decides first. Only when that gives less than a single border is the
// outline searched for a thin bar along the edge p1 to p2, since a filled outline can draw a line
// without any stroke.
int JXDocxRunPath::RunPath(JXDocxRunPath* path, JXPoint p1, JXPoint p2, JXDocx_Color c) {
    if (path == nullptr) {
        return JXDocx_Border_Style_Nil;
    }
    int s = path->pathInfo != nullptr ? path->pathInfo->BorderStyleForPathInfo(c)
                                      : static_cast<int>(JXDocx_Border_Style_Nil);
    if (s >= JXDocx_Border_Style_Single) {
        return s;
    }
    JXArray* subs = path->subPaths();
    // The search is for outlines of several pieces; one with fewer than two sub-paths keeps the
    // style its paint gave.
    if (subs == nullptr || subs->count < 2) {
        return s;
    }
    for (long i = 0; i < subs->count; i++) {
        JXPath* sub = dynamic_cast<JXPath*>(subs->slots[i]);
        if (sub == nullptr) {
            continue;
        }
        // The stroke adds to the thickness seen on the page, so the box is widened before it is
        // tested for being thin.
        JXRect box = widenForStroke(sub->boundingBox(), path);
        if (!isThinBar(box)) {
            continue;
        }
        JXPoint top{box.origin.x, box.origin.y};
        JXPoint bottom{box.origin.x, box.origin.y + box.size.height};
        if (ParallelLineOverlapLength(top, bottom, p1, p2, kEdgeOverlapTolerance) >
            kEdgeOverlapMin) {
            return JXDocx_Border_Style_Single;
        }
    }
    return s;
}

// Stores the style found on every path, including those it leaves out. The result is a new array
// the caller releases: null for empty input, but an empty array when no path draws a border.
JXArray* JXDocxRunPath::FilterStrokePaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c) {
    if (paths == nullptr || paths->count == 0) {
        return nullptr;
    }
    JXArray* out = new JXArray();
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        p->borderStyle = RunPath(p, p1, p2, c);
        if (p->borderStyle > JXDocx_Border_Style_Nil) {
            out->addObject(p);
        }
    }
    return out;
}

// Compares only the position across the line, not the extent along it: two flat pieces at y 100
// and 100.5 are one line even if they lie far apart in x. A path small in both directions is
// compared by y, and one large in both matches nothing.
bool JXDocxRunPath::IsHaveSameXYPath(JXDocxRunPath* path, JXArray* kept) {
    if (path == nullptr || kept == nullptr || kept->count == 0) {
        return false;
    }
    JXRect r = path->displayRect();
    bool byY = r.size.height < kSameLineSide;
    if (!byY && !(r.size.width < kSameLineSide)) {
        return false;
    }
    for (long i = 0; i < kept->count; i++) {
        JXRect k = at(kept, i)->displayRect();
        float d = byY ? std::fabs(k.origin.y - r.origin.y) : std::fabs(k.origin.x - r.origin.x);
        if (d < kSameLineDistance) {
            return true;
        }
    }
    return false;
}

// The first path of each line stays, so the input order decides which one represents it. Paths are
// compared with kept ones only: at y 100, 100.8 and 101.6 the second is dropped, while the third
// is 1.6 from the first and stays.
JXArray* JXDocxRunPath::FilterParallelPaths(JXArray* paths) {
    if (paths == nullptr || paths->count == 0) {
        return nullptr;
    }
    JXArray* kept = new JXArray();
    kept->addObject(at(paths, 0));
    for (long i = 1; i < paths->count; i++) {
        if (!IsHaveSameXYPath(at(paths, i), kept)) {
            kept->addObject(at(paths, i));
        }
    }
    return kept;
}

JXArray* JXDocxRunPath::FindBorderRunPathArray(JXArray* paths, JXPoint p1, JXPoint p2,
                                               JXDocx_Color c) {
    // When no path draws, this array is empty and FilterParallelPaths turns it into null, so
    // callers get either null or at least one path.
    JXArray* drawn = FilterStrokePaths(paths, p1, p2, c);
    if (drawn == nullptr) {
        return nullptr;
    }
    JXArray* out = FilterParallelPaths(drawn);
    drawn->release();
    return out;
}

float JXDocxRunPath::MaxBorderWidthForRunPaths(JXArray* paths) {
    if (paths == nullptr || paths->count == 0) {
        return 0;
    }
    float widest = kMinBorderWidth;
    for (long i = 0; i < paths->count; i++) {
        JXDocxRunPath* p = at(paths, i);
        // Paths that are only filled add nothing to the width.
        if (stroked(p) && weight(p) > 0) {
            widest = std::max(widest, weight(p));
        }
    }
    return widest;
}

// The number of lines picks the rule. gap is written only on some branches, so the caller must
// give it a value beforehand.
int JXDocxRunPath::BorderStyleForRunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                          float* gap) {
    long n = paths != nullptr ? paths->count : 0;
    switch (n) {
    case 0:
        return JXDocx_Border_Style_Nil;
    case 1: {
        JXDocxRunPath* p = at(paths, 0);
        p->borderStyle = RunPath(p, p1, p2, c);
        return p->borderStyle;
    }
    case 2:
        return BorderStyleFor2RunPaths(paths, p1, p2, c, gap, 0);
    case 3:
        return BorderStyleFor3RunPaths(paths, p1, p2, c, gap);
    default:
        // Four or more paths are triple without being looked at, and their borderStyle stays as it
        // was.
        return JXDocx_Border_Style_Triple;
    }
}

int JXDocxRunPath::BorderStyleFor2RunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                           float* gap, float distance) {
    if (paths == nullptr || paths->count != 2) {
        return JXDocx_Border_Style_Nil;
    }
    JXDocxRunPath* a = at(paths, 0);
    JXDocxRunPath* b = at(paths, 1);
    double wa = weight(a), wb = weight(b);
    double big = std::max(wa, wb), small = std::min(wa, wb);
    double dist = distance;

    int preliminary;
    // Half the difference is compared: weights 1 and 1.3 give 0.15 and count as equal, 1 and 1.5
    // give 0.25 and do not.
    if ((big - small) * 0.5 < kTouching) {
        preliminary = JXDocx_Border_Style_Double;
    } else if (dist < kTouching) {
        preliminary = JXDocx_Border_Style_Single;
    } else {
        preliminary = widthClass(dist, big, nullptr);
    }
    if (preliminary == JXDocx_Border_Style_ThickThinLargeGap && gap != nullptr) {
        *gap = distance;
    }

    int type = a->runLineType;
    // Paths of different types, or closed shapes, have no gap that gapBetween could measure, so
    // only the distance passed in can separate them.
    if (a->runLineType != b->runLineType || type == JXDocxRunPathLineType_Shape ||
        type == JXDocxRunPathLineType_SmallSquare || type == JXDocxRunPathLineType_Rectangle) {
        // A distance of 0, which both calls in this code pass, always ends here as single, because
        // 0 is below the slack even for zero weights.
        if (dist < 0.5 * std::fabs(wa + wb) + kTouchSlack) {
            if (gap != nullptr) {
                *gap = 0;
            }
            return JXDocx_Border_Style_Single;
        }
        return preliminary;
    }

    int ra = RunPath(a, p1, p2, c);
    int rb = RunPath(b, p1, p2, c);
    a->borderStyle = ra;
    b->borderStyle = rb;
    if (ra > JXDocx_Border_Style_Nil && rb > JXDocx_Border_Style_Nil) {
        if (isLineType(type)) {
            // The path with the higher scan index is drawn on top; on a tie the first one is taken
            // as the later.
            bool bLater = b->pdfScanIndex > a->pdfScanIndex;
            JXDocxRunPath* later = bLater ? b : a;
            JXDocxRunPath* earlier = bLater ? a : b;
            // Negative insets enlarge the box, by 1 along the line and 0.1 across. An earlier line
            // inside it is hidden, so only the later line's style counts.
            JXRect grown = type == JXDocxRunPathLineType_Horizontal
                               ? JXRectInset(later->boundingBox, -kCoverAlong, -kCoverAcross)
                               : JXRectInset(later->boundingBox, -kCoverAcross, -kCoverAlong);
            if (contains(grown, earlier->boundingBox)) {
                return bLater ? rb : ra;
            }
        }
        // Tested after the cover check, so the dash of a hidden line has no say. From here neither
        // the weights nor the gap matter.
        if (hasDash(a) || hasDash(b)) {
            return JXDocx_Border_Style_DoubleWave;
        }
        if (!isLineType(type)) {
            return preliminary;
        }
        // The gap measured from the boxes replaces the distance argument. Weights 3 and 1 with a
        // gap of 2.9 give the large class, since 2.9 is above 2.8.
        double g = gapBetween(a, b);
        if (g < kTouching) {
            return JXDocx_Border_Style_Single;
        }
        if ((big - small) * 0.5 < kTouching) {
            return JXDocx_Border_Style_Double;
        }
        return widthClass(g, big, gap);
    }
    // At most one of the two draws here, and its style is the answer.
    if (ra <= JXDocx_Border_Style_Nil) {
        return rb >= JXDocx_Border_Style_Single ? rb : static_cast<int>(JXDocx_Border_Style_Nil);
    }
    return ra;
}

int JXDocxRunPath::BorderStyleFor3RunPaths(JXArray* paths, JXPoint p1, JXPoint p2, JXDocx_Color c,
                                           float* gap) {
    if (paths == nullptr || paths->count != 3) {
        return JXDocx_Border_Style_Nil;
    }
    JXDocxRunPath* a = at(paths, 0);
    JXDocxRunPath* b = at(paths, 1);
    JXDocxRunPath* d = at(paths, 2);
    int type = a->runLineType;
    // Small squares are not sorted out here; three visible ones end as a single border below.
    if (b->runLineType != type || d->runLineType != type || type == JXDocxRunPathLineType_Shape ||
        type == JXDocxRunPathLineType_Rectangle) {
        return JXDocx_Border_Style_Triple;
    }
    int ra = RunPath(a, p1, p2, c);
    int rb = RunPath(b, p1, p2, c);
    int rd = RunPath(d, p1, p2, c);
    a->borderStyle = ra;
    b->borderStyle = rb;
    d->borderStyle = rd;
    bool va = ra > 1, vb = rb > 1, vd = rd > 1;
    int visible = (va ? 1 : 0) + (vb ? 1 : 0) + (vd ? 1 : 0);
    if (visible == 3) {
        if (!isLineType(type)) {
            return JXDocx_Border_Style_Single;
        }
        // The order of the lines across the edge is unknown, so all pairs are measured. Lines of
        // weight 1 centred at 0, 3 and 6 give gaps of 2, 5 and 2, so the smallest is the space
        // between neighbours.
        double gaps[3] = {gapBetween(a, b), gapBetween(a, d), gapBetween(b, d)};
        double gmax = *std::max_element(gaps, gaps + 3);
        double gmin = *std::min_element(gaps, gaps + 3);
        // If even the widest gap is closed, all three lie together as one line.
        if (gmax < kTouching) {
            return JXDocx_Border_Style_Single;
        }
        // One closed gap joins two of the lines, which leaves two to be seen.
        if (gmin < kTouching) {
            return JXDocx_Border_Style_Double;
        }
        double w[3] = {weight(a), weight(b), weight(d)};
        // The largest weight sets the scale wherever that line lies; the middle line is not
        // checked to be the thick one.
        double big = *std::max_element(w, w + 3);
        double small = *std::min_element(w, w + 3);
        if ((big - small) * 0.5 < kTouching) {
            return JXDocx_Border_Style_Triple;
        }
        if (gmin > big - kTouching) {
            if (gap != nullptr) {
                *gap = static_cast<float>(gmin);
            }
            return JXDocx_Border_Style_ThinThickThinLargeGap;
        }
        if (gmin > 0.5 * big - kTouching) {
            return JXDocx_Border_Style_ThinThickThinMediumGap;
        }
        return JXDocx_Border_Style_ThinThickThinSmallGap;
    }
    if (visible == 2) {
        if (va && vb) {
            int h = pairStyle(a, b, p1, p2, c, gap);
            // A pair that does not amount to a double border falls back to the style of its first
            // visible path. The comparison relies on the order of the enumerators.
            return h >= JXDocx_Border_Style_Double ? h : ra;
        }
        if (va && vd) {
            int h = pairStyle(a, d, p1, p2, c, gap);
            return h >= JXDocx_Border_Style_Double ? h : ra;
        }
        int h = pairStyle(b, d, p1, p2, c, gap);
        return h >= JXDocx_Border_Style_Double ? h : rb;
    }
    if (visible == 1) {
        return va ? ra : (vb ? rb : rd);
    }
    return JXDocx_Border_Style_Nil;
}

// Compares paint only, not position or shape. Without path info on both sides the answer is false,
// even for a path compared with itself. Fill colours are not compared.
bool JXDocxRunPath::isBorderEqualToPath(JXDocxRunPath* other) {
    if (pathInfo == nullptr || other == nullptr || other->pathInfo == nullptr) {
        return false;
    }
    JXDocxPathInfo* a = pathInfo;
    JXDocxPathInfo* b = other->pathInfo;
    if (a->filled != b->filled || a->stroked != b->stroked) {
        return false;
    }
    if (a->stroked) {
        return std::fabs(a->strokeweight - b->strokeweight) < kEqualWeight &&
               IsEqualColor(a->strokeDocxColor, b->strokeDocxColor);
    }
    return true;
}

// Adds up bounding boxes, not true outlines, so sub-paths that overlap each other are counted more
// than once and the sum can exceed the area of rect.
float JXDocxRunPath::areaIntersectionRect(JXRect rect) {
    if (runJXPath == nullptr || runJXPath->elementCount == 0) {
        return 0;
    }
    auto shared = [&](JXRect box) -> float {
        if (!JXRectIntersectsRect(box, rect)) {
            return 0;
        }
        JXRect i = JXRectIntersection(box, rect);
        // Both sides must be over 1: a strip of 0.8 by 50 adds 0, not 40, so a neighbour's fill
        // reaching slightly into the cell does not count.
        return i.size.width > kMinShadeSide && i.size.height > kMinShadeSide ? area(i) : 0;
    };
    JXArray* subs = subPaths();
    // Without sub-paths the box of the whole path stands in for them.
    if (subs == nullptr || subs->count == 0) {
        return shared(runJXPath->boundingBox());
    }
    float sum = 0;
    for (long i = 0; i < subs->count; i++) {
        JXPath* sub = dynamic_cast<JXPath*>(subs->slots[i]);
        if (sub != nullptr) {
            sum += shared(sub->boundingBox());
        }
    }
    return sum;
}
