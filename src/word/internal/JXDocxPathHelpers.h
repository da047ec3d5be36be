// Geometry and style helpers shared by the path-run operations.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"

#include <algorithm>

namespace jxpath {

// A box with exactly one side under this is a bar (a line drawn as a filled rectangle).
constexpr float kThinBarSide = 4.0f;

inline JXDocxRunPath* at(JXArray* a, long i) {
    return static_cast<JXDocxRunPath*>(a->slots[i]);
}

inline float area(JXRect r) {
    return r.size.width * r.size.height;
}

// a holds b, edges included. Compared side by side, not through a union, so float rounding of
// the union's size cannot turn a containment into a miss.
inline bool contains(JXRect a, JXRect b) {
    return a.origin.x <= b.origin.x && a.origin.y <= b.origin.y &&
           a.origin.x + a.size.width >= b.origin.x + b.size.width &&
           a.origin.y + a.size.height >= b.origin.y + b.size.height;
}

inline bool isEmptyBox(JXRect r) {
    return r.size.width == 0 || r.size.height == 0;
}

// The overlap of the two boxes is wider and higher than the limit.
inline bool overlapsMoreThan(JXRect a, JXRect b, float limit) {
    // An overlap of positive size is an intersection, and boxes apart overlap by a zero box:
    // for a limit of zero or more the intersection test adds nothing (grouping a drawing's
    // paths asks this of every pair).
    if (limit >= 0) {
        JXRect i = JXRectIntersection(a, b);
        return i.size.width > limit && i.size.height > limit;
    }
    if (!JXRectIntersectsRect(a, b)) {
        return false;
    }
    JXRect i = JXRectIntersection(a, b);
    return i.size.width > limit && i.size.height > limit;
}

inline float intersectionArea(JXRect a, JXRect b) {
    if (!JXRectIntersectsRect(a, b)) {
        return 0;
    }
    JXRect i = JXRectIntersection(a, b);
    return i.size.width > 0 && i.size.height > 0 ? area(i) : 0;
}

inline bool isThinBar(JXRect r) {
    float w = r.size.width, h = r.size.height;
    return (w < kThinBarSide && h >= kThinBarSide) || (h < kThinBarSide && w >= kThinBarSide);
}

inline bool filled(JXDocxRunPath* p) {
    return p->pathInfo != nullptr && p->pathInfo->filled;
}
inline bool stroked(JXDocxRunPath* p) {
    return p->pathInfo != nullptr && p->pathInfo->stroked;
}
inline float weight(JXDocxRunPath* p) {
    return p->pathInfo != nullptr ? p->pathInfo->strokeweight : 0;
}

// The stroke weight of a stroked path, the smaller side of a filled box, else 0.
inline float thickness(JXDocxRunPath* p) {
    if (stroked(p)) {
        return weight(p);
    }
    if (filled(p) && (p->runLineType == JXDocxRunPathLineType_SmallSquare ||
                      p->runLineType == JXDocxRunPathLineType_Rectangle)) {
        return std::min(p->boundingBox.size.width, p->boundingBox.size.height);
    }
    return 0;
}

// Stroke colour of a stroked path, else fill colour of a filled one, else black.
inline JXDocx_Color lineColor(JXDocxRunPath* p) {
    if (stroked(p)) {
        return p->pathInfo->strokeDocxColor;
    }
    if (filled(p)) {
        return p->pathInfo->fillDocxColor;
    }
    return JXDocx_Color{0, 0, 0, 1};
}

// The box of a path widened for hairline strokes, as a run's bounding box is.
inline JXRect widenForStroke(JXRect box, JXDocxRunPath* p) {
    if (stroked(p)) {
        float half = weight(p) * 0.5f;
        if (box.size.width < 0.01f) {
            box = JXRectInset(box, -half, 0);
        }
        if (box.size.height < 0.01f) {
            box = JXRectInset(box, 0, -half);
        }
    }
    return box;
}

} // namespace jxpath
