/*
 * Answers geometric questions about line segments and point lists, such as whether they are
 * upright, level, straight or rectangular, and how far two of them overlap. Coordinates are
 * compared within tolerances, some fixed here and some given by the caller, and whether a
 * difference equal to the tolerance passes varies by function. The last function turns a path
 * without curves into an array of its points. Nothing is shared between calls.
 */
#include "scan/JXPDFLineUtilities.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"

#include <algorithm>
#include <cmath>

bool CGFloatEqual(float a, float b, float tol) {
    return std::fabs(a - b) < tol;
}

float PointsDistance(JXPoint p, JXPoint q) {
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool isHVLine(JXPoint p, JXPoint q) {
    return CGFloatEqual(p.x, q.x, 0.1f) || CGFloatEqual(p.y, q.y, 0.1f);
}

// The coordinates are widened before they are subtracted, as the caller below compares sums of
// distances whose differences are small.
static double distance(JXPoint p, JXPoint q) {
    double dx = static_cast<double>(q.x) - p.x;
    double dy = static_cast<double>(q.y) - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool IsAlmostPointOnRange(JXPoint p, JXPoint a, JXPoint b, float tol) {
    double pa = distance(p, a);
    double pb = distance(p, b);
    double ab = distance(a, b);
    // On the segment the two distances add up to its length. The slack here is a fixed 1, not tol,
    // and the sideways room it leaves grows with length: at the middle about 2.3 for a segment 10
    // long, about 7 for one 100 long.
    if (std::fabs(pa + pb - ab) < 1) {
        return true;
    }
    // Here p lies beyond a on the line's extension, and passes if no further than tol from a. With
    // a at 0, b at 10 and p at -2, pa is 2 and pb 12, so a tol of 3 accepts it. The next test does
    // the same beyond b.
    if (std::fabs(ab + pa - pb) < tol) {
        return pa <= tol;
    }
    if (std::fabs(ab + pb - pa) < tol) {
        return pb <= tol;
    }
    return false;
}

bool IsEqualRect(JXRect r, JXRect s, float tol) {
    return std::fabs(r.origin.x - s.origin.x) <= tol && std::fabs(r.origin.y - s.origin.y) <= tol &&
           std::fabs(r.size.width - s.size.width) <= tol &&
           std::fabs(r.size.height - s.size.height) <= tol;
}

// Each range may be given from either end: 10 to 0 against 4 to 15 overlaps from 4 to 10, giving
// 6. Ranges that only touch give 0.
float OverlapeOfLine(float a1, float a2, float b1, float b2) {
    float lo = std::max(std::min(a1, a2), std::min(b1, b2));
    float hi = std::min(std::max(a1, a2), std::max(b1, b2));
    return hi > lo ? hi - lo : 0;
}

// Measures only two upright or two level lines, each allowed a drift of less than 1 between its
// ends; slanted or mixed pairs give 0. Uprights at x 100 and 102, running from 0 to 50 and from 30
// to 80, overlap by 20 with a tol of 3.
float ParallelLineOverlapLength(JXPoint p1, JXPoint p2, JXPoint q1, JXPoint q2, float tol) {
    if (std::fabs(p1.x - p2.x) < 1 && std::fabs(q1.x - q2.x) < 1) {
        // Either end of one line may come within tol of either end of the other, since both may
        // lean slightly.
        if (std::fabs(p1.x - q1.x) < tol || std::fabs(p1.x - q2.x) < tol ||
            std::fabs(p2.x - q1.x) < tol || std::fabs(p2.x - q2.x) < tol) {
            return OverlapeOfLine(p1.y, p2.y, q1.y, q2.y);
        }
        return 0;
    }
    if (std::fabs(p1.y - p2.y) < 1 && std::fabs(q1.y - q2.y) < 1) {
        if (std::fabs(p1.y - q1.y) < tol || std::fabs(p1.y - q2.y) < tol ||
            std::fabs(p2.y - q1.y) < tol || std::fabs(p2.y - q2.y) < tol) {
            return OverlapeOfLine(p1.x, p2.x, q1.x, q2.x);
        }
        return 0;
    }
    return 0;
}

float JXPDFLineUtilities::LineWidthApplyTransform(float w, JXTransform t) {
    // Averages the two extents of the transformed vector (w, w): a width of 3 under a plain scale
    // of 2 gives 6. Results below 0.1, and NaN, come back as 0.1.
    float v = (std::fabs(w * t.a + w * t.c) + std::fabs(w * t.b + w * t.d)) * 0.5f;
    if (static_cast<double>(v) >= 0.1) {
        return v;
    }
    return 0.1f;
}

bool JXPDFLineUtilities::IsVerticalLine(const JXPoint* points, int count) {
    if (points == nullptr || count < 2) {
        return false;
    }
    for (int i = 1; i < count; ++i) {
        // Each point is held against the first, not its neighbour, so small steps can't add up to
        // a slant: x values 0, 0.06 and 0.12 fail at the third.
        if (!CGFloatEqual(points[i].x, points[0].x, 0.1f)) {
            return false;
        }
    }
    return true;
}

bool JXPDFLineUtilities::IsHorizontalLine(const JXPoint* points, int count) {
    if (points == nullptr || count < 2) {
        return false;
    }
    for (int i = 1; i < count; ++i) {
        if (!CGFloatEqual(points[i].y, points[0].y, 0.1f)) {
            return false;
        }
    }
    return true;
}

bool JXPDFLineUtilities::IsItaliclLine(const JXPoint* points, int count) {
    // Two points or fewer, or a null list, count as straight, whereas the two tests above reject a
    // null list or a single point.
    if (points == nullptr || count <= 2) {
        return true;
    }
    JXPoint p0 = points[0], p1 = points[1];
    for (int i = 2; i < count; ++i) {
        JXPoint pi = points[i];
        // The cross product of the first segment and the step from p1 to this point is zero when
        // they are in line. It grows with their lengths, so the fixed limit is stricter for long
        // segments.
        float cross = (p1.y - p0.y) * (pi.x - p1.x) - (pi.y - p1.y) * (p1.x - p0.x);
        if (std::fabs(cross) > 0.0001f) {
            return false;
        }
    }
    return true;
}

bool JXPDFLineUtilities::IsHorizontalRectangle(JXPoint* points, int count, float tol) {
    if (points == nullptr || count < 4 || count > 7) {
        return false;
    }
    JXPoint* p = points;
    // Only the first four points are tested, including the side from the fourth back to the first;
    // up to three more are accepted unread. The two forms cover outlines that start along a level
    // side or an upright one.
    bool firstHorizontal = std::fabs(p[0].y - p[1].y) < tol && std::fabs(p[1].x - p[2].x) < tol &&
                           std::fabs(p[2].y - p[3].y) < tol && std::fabs(p[3].x - p[0].x) < tol;
    bool firstVertical = std::fabs(p[0].x - p[1].x) < tol && std::fabs(p[1].y - p[2].y) < tol &&
                         std::fabs(p[2].x - p[3].x) < tol && std::fabs(p[3].y - p[0].y) < tol;
    return firstHorizontal || firstVertical;
}

// The caller owns the returned array, which is never null. A null path gives an empty one.
JXArray* JXPDFLineUtilities::JXPointArrayFromJXPath_NoCurve(JXPath* path) {
    JXArray* points = new JXArray();
    if (path == nullptr) {
        return points;
    }
    for (int i = 0; i < path->elementCount; ++i) {
        const JXPathElement& e = path->elements[i];
        if (e.type == kJXPathElementTypeMoveToPoint || e.type == kJXPathElementTypeAddLineToPoint) {
            JXPointClass* p = new JXPointClass(e.points[0]);
            points->addObject(p);
            p->release();
        } else if (e.type == kJXPathElementTypeAddQuadCurveToPoint ||
                   e.type == kJXPathElementTypeAddCurveToPoint) {
            // One curve discards the points gathered so far, so the caller gets the whole outline
            // or none of it, never a part.
            points->removeAllObjects();
            return points;
        }
    }
    return points;
}
