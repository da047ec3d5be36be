/*
 * Builds, copies, tests and prints vector outlines kept as one growing array of elements. The
 * drawing calls and append make room through grow, and the queries, transforms and text writers
 * walk the array from its start. lastMoveToIndex holds the index of the latest move, by which the
 * drawing calls tell whether a subpath has been started. shapeCache remembers a recognised shape
 * (4 a triangle, 5 a rectangle) and directionCache a computed direction, both with 0 for not
 * known. Code that changes the elements directly has to clear what is remembered about them.
 */
#include "foundation/JXPath.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/jx_small_alloc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The attribute makes the compiler check the values, which start at argument 3, against the format
// in argument 2.
void appendFormat(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// vsnprintf returns the length the whole text would have had, so a longer text is cut to the 511
// characters the buffer holds, and a negative result adds nothing. The longest callers here print
// six floats, each at most 47 characters with %f, which fits.
void appendFormat(std::string* out, const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    if (n > 0) {
        out->append(buf, static_cast<size_t>(n) < sizeof(buf) ? static_cast<size_t>(n)
                                                              : sizeof(buf) - 1);
    }
}

JXString* newString(const std::string& text) {
    return new JXString(static_cast<long>(text.size()), text.c_str());
}

bool isCurve(JXPathElementType type) {
    return type == kJXPathElementTypeAddQuadCurveToPoint ||
           type == kJXPathElementTypeAddCurveToPoint;
}

// The point is taken as a row vector: with a = d = 2, b = c = 0, tx = 10 and ty = 0, (3, 4)
// becomes (16, 8).
JXPoint mapPoint(JXTransform t, JXPoint p) {
    return JXPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Compares each axis by itself, not the distance: with t = 1, (0, 0) and (1, 1) still count as the
// same point, because a difference of exactly t is not beyond it.
bool differsBeyond(JXPoint a, JXPoint b, float t) {
    return fabsf(a.x - b.x) > t || fabsf(a.y - b.y) > t;
}

} // namespace

const char* JXPathElementTypeString(JXPathElementType type) {
    switch (type) {
    case kJXPathElementTypeMoveToPoint:
        return "kJXPathElementTypeMoveToPoint";
    case kJXPathElementTypeAddLineToPoint:
        return "kJXPathElementTypeAddLineToPoint";
    case kJXPathElementTypeAddQuadCurveToPoint:
        return "kJXPathElementTypeAddQuadCurveToPoint";
    case kJXPathElementTypeAddCurveToPoint:
        return "kJXPathElementTypeAddCurveToPoint";
    case kJXPathElementTypeCloseSubpath:
        return "kJXPathElementTypeCloseSubpath";
    }
    return "";
}

// In an empty path elementCount and lastMoveToIndex are both 0; the drawing calls recognise a path
// without a move by that equality.
JXPath::JXPath()
    : elements(nullptr), elementCount(0), elementCapacity(0), lastMoveToIndex(0), fillMode(0),
      transform(JXTransformIdentity), directionCache(0), shapeCache(0) {}

// shapeCache may be carried over because the elements are identical; directionCache stays 0 and is
// worked out again when asked for. The capacity equals the count, so the first element added to a
// copy of 5 makes the block grow to 10.
JXPath::JXPath(JXPath* other) : JXPath() {
    if (other == nullptr) {
        return;
    }
    // Just the elements: a page of vector art copies hundreds of thousands of short paths, and
    // the source's spare room, copied along, was most of their memory.
    if (other->elementCount > 0) {
        elements = static_cast<JXPathElement*>(
            jx_small_alloc(static_cast<size_t>(other->elementCount) * sizeof(JXPathElement)));
        if (elements == nullptr) {
            throw std::bad_alloc();
        }
        elementCapacity = other->elementCount;
        memcpy(elements, other->elements,
               static_cast<size_t>(other->elementCount) * sizeof(JXPathElement));
    }
    elementCount = other->elementCount;
    lastMoveToIndex = other->lastMoveToIndex;
    fillMode = other->fillMode;
    transform = other->transform;
    shapeCache = other->shapeCache;
}

JXPath::~JXPath() {
    // The allocator is told the block's size, so elementCapacity must always be the exact number
    // of elements the block was allocated for.
    jx_small_free(elements, static_cast<size_t>(elementCapacity) * sizeof(JXPathElement));
    elements = nullptr;
}

JXObject* JXPath::copy() {
    return new JXPath(this);
}

JXPath* JXPath::retain() {
    JXObject::retain();
    return this;
}

const char* JXPath::idClassName() {
    return "P6JXPath";
}

const char* JXPath::className() {
    return "JXPath";
}

const char* JXPath::descriptionN(int) {
    return idClassName();
}

// Makes room for count more elements without changing elementCount. The block may move, so element
// pointers and references taken before the call are no longer valid.
void JXPath::grow(int count) {
    shapeCache = 0;
    if (count <= 0) {
        return;
    }
    // Keeps required at or below INT32_MAX / 2. The doubling below starts only from a capacity
    // smaller than that, so it cannot overflow int32_t.
    if (elementCount > INT32_MAX / 2 - count) {
        throw std::bad_alloc();
    }
    int32_t required = elementCount + count;
    if (required <= elementCapacity) {
        return;
    }
    // Most paths are a rectangle or a few segments: a small first block, doubled for the rest.
    int32_t capacity = elementCapacity == 0 ? 8 : elementCapacity;
    // For 20 elements added to an empty path the capacity goes 8, 16, 32.
    while (capacity < required) {
        capacity *= 2;
    }
    // Elements come from the small-block cache like the path objects themselves: a page of a
    // million short paths then leaves its memory in pages that any thread reuses and that go
    // back to the system when idle, not scattered in its thread's C-allocator arena, where it
    // stayed resident for the rest of the run.
    void* grown =
        jx_small_realloc(elements, static_cast<size_t>(elementCapacity) * sizeof(JXPathElement),
                         static_cast<size_t>(capacity) * sizeof(JXPathElement));
    elements = static_cast<JXPathElement*>(grown);
    // Points that an element type does not use must read as zero: close copies all three points of
    // the element before it, and the text writers scale all three whatever the type.
    memset(elements + elementCapacity, 0,
           static_cast<size_t>(capacity - elementCapacity) * sizeof(JXPathElement));
    elementCapacity = capacity;
}

// The caller fills in the points. The pointer holds only until the next element is added, since
// growing may move the array.
JXPathElement* JXPath::appendElement(JXPathElementType type) {
    grow(1);
    JXPathElement* e = &elements[elementCount++];
    e->type = type;
    shapeCache = 0;
    return e;
}

// A move directly after another move is refused and the earlier point stays; the result is then
// false. In an empty path the test compares 0 with 1, so the first move is accepted.
bool JXPath::moveTo(float x, float y) {
    if (elementCount == lastMoveToIndex + 1) {
        return false;
    }
    JXPathElement* e = appendElement(kJXPathElementTypeMoveToPoint);
    e->points[0] = JXPoint{x, y};
    lastMoveToIndex = elementCount - 1;
    return true;
}

bool JXPath::moveTo(JXPoint p) {
    return moveTo(p.x, p.y);
}

// False only while the path is empty: once a move is stored, elementCount is at least
// lastMoveToIndex + 1. The curve calls use the same test. After a close, lines are accepted
// without a new move.
bool JXPath::lineTo(float x, float y) {
    if (elementCount == lastMoveToIndex) {
        return false;
    }
    appendElement(kJXPathElementTypeAddLineToPoint)->points[0] = JXPoint{x, y};
    return true;
}

bool JXPath::lineTo(JXPoint p) {
    return lineTo(p.x, p.y);
}

bool JXPath::quadCurveTo(float cx, float cy, float x, float y) {
    if (elementCount == lastMoveToIndex) {
        return false;
    }
    JXPathElement* e = appendElement(kJXPathElementTypeAddQuadCurveToPoint);
    e->points[0] = JXPoint{cx, cy};
    e->points[1] = JXPoint{x, y};
    return true;
}

bool JXPath::quadCurveTo(JXPoint control, JXPoint end) {
    return quadCurveTo(control.x, control.y, end.x, end.y);
}

bool JXPath::curveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    if (elementCount == lastMoveToIndex) {
        return false;
    }
    JXPathElement* e = appendElement(kJXPathElementTypeAddCurveToPoint);
    e->points[0] = JXPoint{c1x, c1y};
    e->points[1] = JXPoint{c2x, c2y};
    e->points[2] = JXPoint{x, y};
    return true;
}

bool JXPath::curveTo(JXPoint control1, JXPoint control2, JXPoint end) {
    return curveTo(control1.x, control1.y, control2.x, control2.y, end.x, end.y);
}

// Closing twice in a row succeeds without adding a second close; only an empty path is refused.
bool JXPath::close(bool) {
    if (elementCount == 0) {
        return false;
    }
    if (elements[elementCount - 1].type == kJXPathElementTypeCloseSubpath) {
        return true;
    }
    JXPathElement* e = appendElement(kJXPathElementTypeCloseSubpath);
    // Taken after appendElement, which may have moved the array. The index cannot be negative, as
    // the path held at least one element before the close was added.
    const JXPathElement& before = elements[elementCount - 2];
    for (int i = 0; i < 3; ++i) {
        e->points[i] = before.points[i];
    }
    return true;
}

// Adds a move and three lines but no close, so a rectangle put into an empty path takes four
// elements. The result is the path's total element count, not the number added.
int JXPath::addRect(JXRect r) {
    float x = r.origin.x;
    float y = r.origin.y;
    float w = r.size.width;
    float h = r.size.height;
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    return elementCount;
}

void JXPath::append(JXPath* other) {
    // An empty path has no move to point at; appending it would leave the move rule broken.
    if (other == nullptr || other->elementCount == 0) {
        return;
    }
    int32_t oldCount = elementCount;
    int32_t n = other->elementCount;
    grow(n);
    // other->elements is read after grow, so a path can be appended to itself: the source is then
    // the block's new place, and the copied range ends where the new one begins.
    memcpy(elements + elementCount, other->elements,
           static_cast<size_t>(n) * sizeof(JXPathElement));
    elementCount += n;
    // The other path's index counts from its own start, so it moves up by the old count: with 4
    // elements here and the other's last move at 0, the new index is 4.
    lastMoveToIndex = oldCount + other->lastMoveToIndex;
    shapeCache = 0;
}

namespace {

// The hull of the stored points after the first element's, from the first point's coordinates,
// each edge as fminf and fmaxf leave it (a NaN gives the other value; of two equal values, such
// as 0 and -0, the first). Once an edge holds a number, a NaN never replaces it and a plain
// comparison gives the same; only a first point with a NaN coordinate needs the full rule.
// Inlined comparisons instead of the library calls: the box of a map's long outlines, which a
// page asks for several times, spent half its time in the calls and in counting each element's
// points out of line.
template <bool kFirstHasNaN>
void growHull(const JXPathElement* elements, int32_t count, float& minX, float& maxX, float& minY,
              float& maxY) {
    for (int32_t i = 1; i < count; ++i) {
        const JXPathElement& e = elements[i];
        for (int k = 0; k < JXPathElementStoredPoints(e.type); ++k) {
            const float x = e.points[k].x, y = e.points[k].y;
            if (kFirstHasNaN) {
                minX = x < minX || minX != minX ? x : minX;
                maxX = x > maxX || maxX != maxX ? x : maxX;
                minY = y < minY || minY != minY ? y : minY;
                maxY = y > maxY || maxY != maxY ? y : maxY;
            } else {
                minX = x < minX ? x : minX;
                maxX = x > maxX ? x : maxX;
                minY = y < minY ? y : minY;
                maxY = y > maxY ? y : maxY;
            }
        }
    }
}

} // namespace

// Control points count like end points, so the box can be larger than the drawn curve. An empty
// path gives the zero rectangle, which cannot be told from a single point at the origin by the
// result alone.
JXRect JXPath::boundingBox() {
    if (elementCount == 0) {
        return JXRectZero;
    }
    JXPoint first = elements[0].points[0];
    float minX = first.x, maxX = first.x, minY = first.y, maxY = first.y;
    if (first.x != first.x || first.y != first.y)
        growHull<true>(elements, elementCount, minX, maxX, minY, maxY);
    else
        growHull<false>(elements, elementCount, minX, maxX, minY, maxY);
    return JXRect{JXPoint{minX, minY}, JXSize{maxX - minX, maxY - minY}};
}

bool JXPath::isHasCurve() {
    for (int32_t i = 0; i < elementCount; ++i) {
        if (isCurve(elements[i].type)) {
            return true;
        }
    }
    return false;
}

// Tells whether the path is one rectangle with sides parallel to the axes, in either drawing
// direction. Corners are gathered without near repeats and then compared pairwise. Only a positive
// answer is remembered, so a path that fails is examined again at the next call. The comparisons
// are strict, so with t = 0 no path passes.
bool JXPath::isRectangle(float t) {
    if (shapeCache > 0) {
        return shapeCache == 5;
    }
    // A move and three lines are the least that give four corners; the upper limit matches the
    // size of pts.
    if (elementCount < 4 || elementCount > 8) {
        return false;
    }
    JXPoint pts[8];
    int n = 0;
    // A second subpath that draws anything makes two shapes (two rectangles side by side
    // among them), however its corners line up; a last lone move draws nothing.
    bool movedAgain = false;
    for (int32_t i = 0; i < elementCount && n < 8; ++i) {
        const JXPathElement& e = elements[i];
        if (isCurve(e.type)) {
            return false;
        }
        if (e.type == kJXPathElementTypeMoveToPoint && n > 0) {
            movedAgain = true;
            continue;
        }
        if (movedAgain) {
            return false;
        }
        if (e.type == kJXPathElementTypeCloseSubpath) {
            // The start is added again as a corner past the others. Move (0, 0), lines to (10, 0),
            // (10, 5) and (0, 5) and a close give five points, the fifth equal to the first.
            if (n > 0) {
                pts[n++] = pts[0];
            }
        } else if (n == 0) {
            if (e.type == kJXPathElementTypeMoveToPoint) {
                pts[n++] = e.points[0];
            }
        } else if (differsBeyond(e.points[0], pts[n - 1], t)) {
            pts[n++] = e.points[0];
        }
    }
    if (n < 4) {
        return false;
    }
    // The first side may run along x or along y. In the example of (0, 0), (10, 0), (10, 5), (0,
    // 5) the y values agree in pairs 0-1 and 2-3 and the x values in pairs 1-2 and 3-0, so the
    // first form holds.
    bool horizontalFirst = fabsf(pts[0].y - pts[1].y) < t && fabsf(pts[1].x - pts[2].x) < t &&
                           fabsf(pts[2].y - pts[3].y) < t && fabsf(pts[3].x - pts[0].x) < t;
    bool verticalFirst = fabsf(pts[0].x - pts[1].x) < t && fabsf(pts[1].y - pts[2].y) < t &&
                         fabsf(pts[2].x - pts[3].x) < t && fabsf(pts[3].y - pts[0].y) < t;
    // Corners past the fourth only come back to the first.
    for (int k = 4; k < n; ++k) {
        if (differsBeyond(pts[k], pts[0], t)) {
            return false;
        }
    }
    if (horizontalFirst || verticalFirst) {
        shapeCache = 5;
        return true;
    }
    return false;
}

// Looks for a slanted step in an outline of straight lines; a path with real curves gives false at
// once. With t = 1 and the points (0, 0), (10, 0), (12, 2), (12, 10), the first step is level, and
// the second has dx = dy = 2, so its slope of 1 exceeds 0.1 and the answer is true.
bool JXPath::isHasRoundCorner(float t) {
    if (elementCount < 3 || isHasCurve()) {
        return false;
    }
    std::vector<JXPoint> pts;
    JXPoint start = JXPointZero;
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        if (e.type == kJXPathElementTypeMoveToPoint) {
            // Each move starts the list afresh, so the points examined below are those of the last
            // subpath.
            pts.clear();
            pts.push_back(e.points[0]);
            start = e.points[0];
        } else if (e.type == kJXPathElementTypeAddLineToPoint) {
            pts.push_back(e.points[0]);
        } else if (e.type == kJXPathElementTypeCloseSubpath) {
            pts.push_back(start);
        }
    }
    int n = static_cast<int>(pts.size());
    if (n < 3) {
        return false;
    }
    // r is the point the next step is measured from. It can lag behind pts[k] after short slanted
    // steps, and then e, the way from a back to r, has a slope of its own to compare with.
    JXPoint r = pts[0];
    for (int k = 0; k <= n - 3; ++k) {
        JXPoint a = pts[k];
        JXPoint c = pts[k + 1];
        float dx = c.x - r.x;
        float dy = c.y - r.y;
        if (fabsf(dx) > t || fabsf(dy) > t) {
            float ex = r.x - a.x;
            float ey = r.y - a.y;
            bool dSlanted = fabsf(dx) >= 0.1f && fabsf(dy) >= 0.1f;
            bool hasSlope = false;
            float s = 0.0f;
            if (fabsf(ex) >= 0.1f && fabsf(ey) >= 0.1f) {
                s = ey / ex;
                if (dSlanted) {
                    s -= dy / dx;
                }
                hasSlope = true;
            } else if (dSlanted) {
                s = -dy / dx;
                hasSlope = true;
            }
            if (hasSlope && fabsf(s) > 0.1f) {
                return true;
            }
            // A step within t moves r only when it is nearly level or upright. A short slanted one
            // leaves r in place, so that several of them add up until they pass t.
            r = c;
        } else if (fabsf(dx) < 0.01f || fabsf(dy) < 0.01f) {
            r = c;
        }
    }
    return false;
}

// Rebuilds the outline point by point and asks JXIsContainTriangle after each added point, once
// there are more than three. A move starts the list over. With at most 6 elements, the list stays
// within its 7 places.
bool JXPath::isContainTriangle(float tolerance) {
    if (elementCount < 3 || elementCount > 6 || isHasCurve()) {
        return false;
    }
    JXPoint pts[7];
    int n = 0;
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        bool added = false;
        if (e.type == kJXPathElementTypeMoveToPoint) {
            pts[0] = e.points[0];
            n = 1;
            added = true;
        } else if (e.type == kJXPathElementTypeAddLineToPoint) {
            if (n > 0 && n < 7 && differsBeyond(e.points[0], pts[n - 1], tolerance)) {
                pts[n++] = e.points[0];
                added = true;
            }
        } else if (e.type == kJXPathElementTypeCloseSubpath) {
            if (n >= 1 && n <= 6) {
                // The start is added without the distance test, so a move, two lines and a close
                // give four points, the least that is tested.
                pts[n] = pts[0];
                ++n;
                added = true;
            }
        }
        if (added && n > 3 && JXIsContainTriangle(pts, n, 1.0f, true)) {
            return true;
        }
    }
    return false;
}

// Counts the distinct corners, wherever in the path they come back, and needs exactly three of
// them with every side longer than minSide. As with the rectangle test, only a positive answer is
// remembered.
bool JXPath::isTriangle(float minSide, float mergeDistance) {
    if (shapeCache > 0) {
        return shapeCache == 4;
    }
    if (elementCount < 3 || elementCount > 6 || isHasCurve()) {
        return false;
    }
    JXPoint corners[6];
    int n = 0;
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        // A close holds a copy of the points before it and brings no corner of its own.
        if (e.type == kJXPathElementTypeCloseSubpath) {
            continue;
        }
        bool known = false;
        for (int k = 0; k < n; ++k) {
            if (!differsBeyond(e.points[0], corners[k], mergeDistance)) {
                known = true;
                break;
            }
        }
        if (!known) {
            // A line back to the start adds nothing here: (0, 0), (10, 0), (0, 10), (0, 0) and a
            // close leave three corners. Six elements at most keep the array from overflowing.
            corners[n++] = e.points[0];
        }
    }
    if (n != 3) {
        return false;
    }
    auto side = [](JXPoint p, JXPoint q) { return hypotf(q.x - p.x, q.y - p.y); };
    if (side(corners[0], corners[1]) <= minSide || side(corners[1], corners[2]) <= minSide ||
        side(corners[2], corners[0]) <= minSide ||
        !JXIsTriangle(corners[0], corners[1], corners[2], minSide)) {
        return false;
    }
    shapeCache = 4;
    return true;
}

// Adds (b.x - a.x) * (a.y + b.y) over the edges, the last point joined to the first, which gives
// minus twice the signed area. The square (0, 0), (10, 0), (10, 10), (0, 10) sums to -200 and
// gives 2; walked the other way it gives 1. A shape without area also gives 2. Doubles keep small
// areas at large coordinates from being lost to rounding.
int JXPath::getSubPathDirection(const JXPoint* p, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const JXPoint& a = p[i];
        const JXPoint& b = p[(i + 1) % n];
        sum += (static_cast<double>(b.x) - a.x) * (static_cast<double>(a.y) + b.y);
    }
    return sum > 0.0 ? 1 : 2;
}

// 1 or 2 when all subpaths agree, as getSubPathDirection tells it, and 3 when they differ. 0 never
// leaves this method, as it marks the direction as not yet computed.
int JXPath::getPathDirection() {
    if (directionCache != 0) {
        return directionCache;
    }
    int result = 0;
    std::vector<JXPoint> pts;
    JXPoint start = JXPointZero;
    // Ends the subpath gathered so far and merges its direction into the result. It runs at each
    // move and once after the loop, because the last subpath has no move after it.
    auto finish = [&]() {
        if (pts.empty()) {
            return;
        }
        int sign = getSubPathDirection(pts.data(), static_cast<int>(pts.size()));
        if (result == 0) {
            result = sign;
        } else if (result != sign) {
            result = 3;
        }
        pts.clear();
    };
    for (int32_t i = 0; i < elementCount && result != 3; ++i) {
        const JXPathElement& e = elements[i];
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            finish();
            start = e.points[0];
            pts.push_back(start);
            break;
        case kJXPathElementTypeCloseSubpath:
            if (!pts.empty()) {
                // The repeated start adds an edge of zero length, so it does not change the sum;
                // it makes lines drawn after the close continue from the right point.
                pts.push_back(start);
            }
            break;
        default:
            if (!pts.empty()) {
                pts.push_back(e.points[0]);
            }
            break;
        }
    }
    if (result != 3) {
        finish();
    }
    // A path without any points is stored as 2, so that it too counts as computed.
    directionCache = result == 0 ? 2 : result;
    return directionCache;
}

// The text belongs to the thread: the pointer holds until the next call on the same thread, for
// whichever path, so a caller that needs two descriptions at once must copy the first.
const char* JXPath::pathDescription() {
    // One buffer per thread: workers describe their own paths without sharing storage.
    thread_local std::string text;
    text.clear();
    // The length is tested before each element, so the text can pass 9216 by one element; the fill
    // mode and box are added even when elements were left out.
    for (int32_t i = 0; i < elementCount && text.size() <= 9216; ++i) {
        const JXPathElement& e = elements[i];
        const JXPoint* p = e.points;
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            appendFormat(&text, text.empty() ? "moveTo(%f, %f)" : " moveTo(%f, %f)", p[0].x,
                         p[0].y);
            break;
        case kJXPathElementTypeAddLineToPoint:
            appendFormat(&text, " lineTo(%f, %f)", p[0].x, p[0].y);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            appendFormat(&text, " quadCurveTo(%f, %f)(%f, %f)", p[0].x, p[0].y, p[1].x, p[1].y);
            break;
        case kJXPathElementTypeAddCurveToPoint:
            appendFormat(&text, " curveTo(%f, %f)(%f, %f)(%f, %f)", p[0].x, p[0].y, p[1].x, p[1].y,
                         p[2].x, p[2].y);
            break;
        case kJXPathElementTypeCloseSubpath:
            text += " close()";
            break;
        }
    }
    if (text.empty()) {
        text = "(null path)";
    }
    text += fillMode == 1 ? " fillMode(EO)" : " fillMode(Normal)";
    JXRect box = boundingBox();
    appendFormat(&text, " boundingBox(%f, %f, %f, %f)", box.origin.x, box.origin.y, box.size.width,
                 box.size.height);
    return text.c_str();
}

bool JXPath::getCurrentPoint(float* x, float* y) {
    if (elementCount == 0) {
        return false;
    }
    JXPoint p = elements[elementCount - 1].points[0];
    if (x != nullptr) {
        *x = p.x;
    }
    if (y != nullptr) {
        *y = p.y;
    }
    return true;
}

void JXPath::applyTransform(JXTransform t) {
    for (int32_t i = 0; i < elementCount; ++i) {
        JXPathElement& e = elements[i];
        for (int k = 0; k < JXPathElementStoredPoints(e.type); ++k) {
            e.points[k] = mapPoint(t, e.points[k]);
        }
    }
    // A rotation can turn an upright rectangle into a slanted one, which isRectangle does not
    // accept, so the remembered shape cannot be kept.
    shapeCache = 0;
}

// Leaves this path unchanged and returns a new object that is the caller's to release. A mirroring
// transform reverses the direction, so the copy starts with none remembered.
JXPath* JXPath::copyPathByApplyTransform(JXTransform t) {
    JXPath* result = new JXPath(this);
    result->applyTransform(t);
    result->shapeCache = 0;
    result->directionCache = 0;
    return result;
}

void JXPath::offset(float dx, float dy) {
    applyTransform(JXTransformMakeTranslation(dx, dy));
}

namespace {

JXPath* newSubPath(JXPath* source) {
    JXPath* sub = new JXPath();
    sub->fillMode = source->fillMode;
    sub->transform = source->transform;
    return sub;
}

} // namespace

// Splits the path at its moves into new paths that take over the fill mode and transform. Elements
// before the first move are dropped, and a lone move still gives a path of one element. The caller
// gets a new array, empty when there is no move.
JXArray* JXPath::getSubPaths() {
    JXArray* result = new JXArray();
    JXPath* current = nullptr;
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        if (e.type == kJXPathElementTypeMoveToPoint) {
            current = newSubPath(this);
            result->addObject(current);
            // Gives up this method's own reference; the array now keeps the path alive, so current
            // may still be used while result exists.
            current->release(true);
            current->moveTo(e.points[0]);
            continue;
        }
        if (current == nullptr) {
            continue;
        }
        switch (e.type) {
        case kJXPathElementTypeAddLineToPoint:
            current->lineTo(e.points[0]);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            current->curveTo(e.points[0], e.points[1], e.points[1]);
            break;
        case kJXPathElementTypeAddCurveToPoint:
            current->curveTo(e.points[0], e.points[1], e.points[2]);
            break;
        case kJXPathElementTypeCloseSubpath:
            current->close(true);
            break;
        default:
            break;
        }
    }
    return result;
}

// Splits the path like getSubPaths, but only if it consists of level and upright lines. The first
// curve, slanted line or line without a move before it ends the work with null, which a caller
// must tell apart from the empty array an empty path gives.
JXArray* JXPath::getSubPathsByRightAngle(bool closeSubPaths) {
    JXArray* result = new JXArray();
    JXPath* current = nullptr;
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        if (isCurve(e.type)) {
            // Dropping the array also drops the subpaths made so far, since it holds the only
            // reference this method left on them.
            result->release(true);
            return nullptr;
        }
        if (e.type == kJXPathElementTypeMoveToPoint) {
            if (closeSubPaths && current != nullptr && current->elementCount > 0 &&
                current->elements[current->elementCount - 1].type !=
                    kJXPathElementTypeCloseSubpath) {
                current->close(true);
            }
            current = newSubPath(this);
            result->addObject(current);
            current->release(true);
            current->moveTo(e.points[0]);
        } else if (e.type == kJXPathElementTypeAddLineToPoint) {
            if (current == nullptr) {
                result->release(true);
                return nullptr;
            }
            JXPoint last = current->elements[current->elementCount - 1].points[0];
            // One axis has to stay within 0.01 of the last point: from (0, 0) a line to (10,
            // 0.005) passes and one to (10, 5) does not.
            if (!(fabsf(e.points[0].x - last.x) < 0.01f || fabsf(e.points[0].y - last.y) < 0.01f)) {
                result->release(true);
                return nullptr;
            }
            current->lineTo(e.points[0]);
        } else if (e.type == kJXPathElementTypeCloseSubpath && current != nullptr) {
            current->close(true);
        }
    }
    return result;
}

// Writes the path as compact text with coordinates scaled and rounded to whole numbers. With
// factor 10, a move to (1, 2) and a line to (3.26, 4) give "m10,20l33,40". The result is a new
// string that the caller owns.
JXString* JXPath::textString(float factor) {
    std::string out;
    bool pending = false;
    JXPoint move = JXPointZero;
    auto scaled = [factor](JXPoint p) { return JXPoint{p.x * factor, p.y * factor}; };
    // A move is held back until something is drawn from it, so a trailing move leaves no text and
    // of several moves in a row only the last is written.
    auto flushMove = [&]() {
        if (pending) {
            appendFormat(&out, "m%0.0f,%0.0f", move.x, move.y);
            pending = false;
        }
    };
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        JXPoint p0 = scaled(e.points[0]);
        JXPoint p1 = scaled(e.points[1]);
        JXPoint p2 = scaled(e.points[2]);
        switch (e.type) {
        case kJXPathElementTypeMoveToPoint:
            move = p0;
            pending = true;
            break;
        case kJXPathElementTypeAddLineToPoint:
            flushMove();
            appendFormat(&out, "l%0.0f,%0.0f", p0.x, p0.y);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            flushMove();
            appendFormat(&out, "c%0.0f,%0.0f,%0.0f,%0.0f", p0.x, p0.y, p1.x, p1.y);
            break;
        case kJXPathElementTypeAddCurveToPoint:
            flushMove();
            appendFormat(&out, "c%0.0f,%0.0f,%0.0f,%0.0f,%0.0f,%0.0f", p0.x, p0.y, p1.x, p1.y, p2.x,
                         p2.y);
            break;
        case kJXPathElementTypeCloseSubpath:
            out += "x";
            break;
        }
    }
    return newString(out);
}

// Writes SVG path data, with moves held back as in textString. With factor 1, a move to (1, 2) and
// a line to (3, 4) give "M 1.0000 2.0000 L 3.0000 4.0000 ", trailing blank included. The caller
// owns the new string.
JXString* JXPath::svgString(float factor) {
    std::string out;
    bool pending = false;
    JXPoint move = JXPointZero;
    auto scaled = [factor](JXPoint p) { return JXPoint{p.x * factor, p.y * factor}; };
    for (int32_t i = 0; i < elementCount; ++i) {
        const JXPathElement& e = elements[i];
        JXPoint p0 = scaled(e.points[0]);
        JXPoint p1 = scaled(e.points[1]);
        JXPoint p2 = scaled(e.points[2]);
        if (e.type == kJXPathElementTypeMoveToPoint) {
            move = p0;
            pending = true;
            continue;
        }
        if (pending && e.type != kJXPathElementTypeCloseSubpath) {
            // Before a cubic curve the move has no trailing blank: "M x yC ...".
            appendFormat(&out,
                         e.type == kJXPathElementTypeAddCurveToPoint ? "M %0.4f %0.4f"
                                                                     : "M %0.4f %0.4f ",
                         move.x, move.y);
            pending = false;
        }
        switch (e.type) {
        case kJXPathElementTypeAddLineToPoint:
            appendFormat(&out, "L %0.4f %0.4f ", p0.x, p0.y);
            break;
        case kJXPathElementTypeAddQuadCurveToPoint:
            appendFormat(&out, "Q %0.0f %0.0f %0.0f %0.0f ", p0.x, p0.y, p1.x, p1.y);
            break;
        case kJXPathElementTypeAddCurveToPoint:
            appendFormat(&out, "C %0.4f %0.4f %0.4f %0.4f %0.4f %0.4f ", p0.x, p0.y, p1.x, p1.y,
                         p2.x, p2.y);
            break;
        case kJXPathElementTypeCloseSubpath:
            out += "Z ";
            break;
        default:
            break;
        }
    }
    return newString(out);
}

// Gives 0 for a nearly level and for a nearly upright line alike, which also avoids dividing by a
// tiny dx: (0, 0) to (10, 5) gives 0.5, (0, 0) to (0.05, 10) gives 0.
float JXPath::_calculateSlope(JXPoint p1, JXPoint p2) {
    float dx = p2.x - p1.x;
    float dy = p2.y - p1.y;
    if (fabsf(dx) < 0.1f || fabsf(dy) < 0.1f) {
        return 0.0f;
    }
    return dy / dx;
}

// t = 0 gives p0 and t = 1 gives p1 up to rounding; t is not clamped, so values outside 0..1 run
// on past the ends.
JXPoint lineBezier(JXPoint p0, JXPoint p1, float t) {
    return JXPoint{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t};
}

// Blends the two legs and then the two results (de Casteljau). For (0, 0), (10, 10), (20, 0) at t
// = 0.5 the legs give (5, 5) and (15, 5), and the curve point is (10, 5).
JXPoint quardaticBezier(JXPoint p0, JXPoint p1, JXPoint p2, float t) {
    return lineBezier(lineBezier(p0, p1, t), lineBezier(p1, p2, t), t);
}

// Goes one level further: blends the quadratic of the first three points with that of the last
// three.
JXPoint cubicBezier(JXPoint p0, JXPoint p1, JXPoint p2, JXPoint p3, float t) {
    return lineBezier(quardaticBezier(p0, p1, p2, t), quardaticBezier(p1, p2, p3, t), t);
}

JXPoint GeneratePoint(JXPoint p0, JXPoint p1, float t) {
    return lineBezier(p0, p1, t);
}

JXPoint GeneratePoint2(JXPoint p0, JXPoint p1, JXPoint p2, float t) {
    return quardaticBezier(p0, p1, p2, t);
}

JXPoint GeneratePoint3(JXPoint p0, JXPoint p1, JXPoint p2, JXPoint p3, float t) {
    return cubicBezier(p0, p1, p2, p3, t);
}

float GetCurveLenght(JXPoint p0, JXPoint p1, JXPoint p2) {
    // B'(t) = 2(a t + b) with a = p0 - 2 p1 + p2, b = p1 - p0; the length integrates
    // sqrt(A t^2 + B t + C) over 0..1.
    double ax = static_cast<double>(p0.x) - 2.0 * p1.x + p2.x;
    double ay = static_cast<double>(p0.y) - 2.0 * p1.y + p2.y;
    double bx = 2.0 * (static_cast<double>(p1.x) - p0.x);
    double by = 2.0 * (static_cast<double>(p1.y) - p0.y);
    double A = 4.0 * (ax * ax + ay * ay);
    double B = 4.0 * (ax * bx + ay * by);
    double C = bx * bx + by * by;
    // A is a divisor below, so a control point at the middle of the chord must not get there: (0,
    // 0), (1, 1), (2, 2) has A = 0, and the chord's length of about 2.83 is returned.
    if (A < 1e-12) {
        // No curvature: a straight segment.
        return static_cast<float>(
            std::hypot(static_cast<double>(p2.x) - p0.x, static_cast<double>(p2.y) - p0.y));
    }
    // The terms of the closed-form integral: sabc is twice the speed at t = 1 and c2 twice the
    // speed at t = 0.
    double sabc = 2.0 * std::sqrt(A + B + C);
    double a2 = std::sqrt(A);
    double a32 = 2.0 * A * a2;
    double c2 = 2.0 * std::sqrt(C);
    double ba = B / a2;
    double logArg = (2.0 * a2 + ba + sabc) / (ba + c2);
    double length = a32 * sabc + a2 * B * (sabc - c2);
    // When all points lie on one line, the divisor ba + c2 can be 0, but the factor 4CA - B² is
    // then 0 too, so leaving the logarithm out loses nothing. For (0, 0), (0, 0), (2, 0): A = 16,
    // B = C = 0, logArg is infinite, and 1024 / 512 gives the right length 2.
    if (logArg > 0.0 && std::isfinite(logArg)) {
        length += (4.0 * C * A - B * B) * std::log(logArg);
    }
    return static_cast<float>(length / (4.0 * a32));
}
