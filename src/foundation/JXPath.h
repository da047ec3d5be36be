// Vector path of the page models: a growable array of move, line, curve and close elements with
// a fill mode, two classification caches and the VML and SVG path-text writers.
// A path belongs to one thread at a time.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"
#include "foundation/JXTransform.h"

#include <cstdint>

class JXArray;
class JXString;

enum JXPathElementType : int32_t {
    kJXPathElementTypeMoveToPoint = 0,         // point 0: the new current point
    kJXPathElementTypeAddLineToPoint = 1,      // point 0: the line's end
    kJXPathElementTypeAddQuadCurveToPoint = 2, // point 0: control; point 1: end
    kJXPathElementTypeAddCurveToPoint = 3,     // points 0, 1: controls; point 2: end
    kJXPathElementTypeCloseSubpath = 4,        // a copy of the points of the element before it
};

struct JXPathElement {
    JXPathElementType type;
    JXPoint points[3]; // points a type does not use keep whatever they held
};

// The enumerator's name; "" for other values.
const char* JXPathElementTypeString(JXPathElementType type);
// How many points an element of the type stores: 1 to 3; 0 for a close, whose points are
// copies that mapping leaves as they were. Inline: the walks over every point of a path ask it
// once per element.
inline int JXPathElementStoredPoints(JXPathElementType type) {
    switch (type) {
    case kJXPathElementTypeMoveToPoint:
    case kJXPathElementTypeAddLineToPoint:
        return 1;
    case kJXPathElementTypeAddQuadCurveToPoint:
        return 2;
    case kJXPathElementTypeAddCurveToPoint:
        return 3;
    default:
        return 0;
    }
}

class JXPath : public JXObject {
public:
    JXPath();
    // Deep copy (caches: the shape kept, the direction recomputed); null gives an empty path.
    explicit JXPath(JXPath* other);
    ~JXPath() override;

    JXObject* copy() override;
    JXPath* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;

    // Builders: true when an element was added. A move right after a move is dropped (the first
    // stays); lines and curves need an earlier element. Growth failure throws std::bad_alloc.
    bool moveTo(float x, float y);
    bool moveTo(JXPoint p);
    bool lineTo(float x, float y);
    bool lineTo(JXPoint p);
    bool quadCurveTo(float cx, float cy, float x, float y);
    bool quadCurveTo(JXPoint control, JXPoint end);
    bool curveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    bool curveTo(JXPoint control1, JXPoint control2, JXPoint end);
    // Refused on an empty path; closing a closed sub-path adds nothing and answers true.
    bool close(bool unused);
    // Move to the origin and lines along three sides; no close element. Returns the count.
    int addRect(JXRect rect);
    void grow(int count);
    // Appends every element of the other path; a null or empty path changes nothing.
    void append(JXPath* other);

    // Hull of the stored points (control points included, closes skipped, NaN ignored);
    // JXRectZero for an empty path.
    JXRect boundingBox();
    bool isHasCurve();
    // One axis-aligned rectangle of 4 to 8 elements within the tolerance: one subpath whose
    // corners past the fourth come back to its start. A success is cached.
    bool isRectangle(float tolerance);
    // A straight-line outline with a slanted step or a bend.
    bool isHasRoundCorner(float tolerance);
    // A curve-free path of 3 to 6 elements closing on a triangle. A line adds its point when it
    // differs from the last collected one by more than the tolerance.
    bool isContainTriangle(float tolerance);
    // A curve-free path of 3 to 6 elements whose corners, merged within mergeDistance, are three
    // points with sides longer than minSide; a success is cached.
    bool isTriangle(float minSide, float mergeDistance);
    // 1 when the shoelace sum of every sub-path is positive, 2 when it is not (and for an empty
    // path), 3 when the sub-paths disagree; cached.
    int getPathDirection();
    // Debugging text; valid until the next call on the same thread.
    const char* pathDescription();
    // Point 0 of the last element; false on an empty path.
    bool getCurrentPoint(float* x, float* y);

    // Maps every stored point in place; the path's own transform is left alone.
    void applyTransform(JXTransform t);
    // A new mapped copy (count 1, owned by the caller).
    JXPath* copyPathByApplyTransform(JXTransform t);
    void offset(float dx, float dy);

    // A new array (owned by the caller) of one new path per move element.
    JXArray* getSubPaths();
    // The same, or null when a curve or a slanted line occurs; with closeSubPaths every
    // sub-path but the last gets a close element.
    JXArray* getSubPathsByRightAngle(bool closeSubPaths);

    // VML path text ("m", "l", "c", "x") of the points times the factor; new, caller releases.
    JXString* textString(float factor);
    // SVG path data ("M", "L", "Q", "C", "Z") of the points times the factor; new, caller
    // releases.
    JXString* svgString(float factor);

    // dy / dx from p1 to p2; 0 when |dx| or |dy| is below 0.1.
    static float _calculateSlope(JXPoint p1, JXPoint p2);

    JXPathElement* elements;
    int32_t elementCount;
    int32_t elementCapacity;
    int32_t lastMoveToIndex;
    int32_t fillMode; // 1 even-odd, anything else nonzero winding
    JXTransform transform;
    int32_t directionCache;
    int32_t shapeCache; // 0 unknown, 4 triangle, 5 rectangle

private:
    JXPathElement* appendElement(JXPathElementType type);
    int getSubPathDirection(const JXPoint* points, int count);
};

// Points of Bézier segments at parameter t in 0..1, by repeated linear interpolation.
JXPoint lineBezier(JXPoint p0, JXPoint p1, float t);
JXPoint quardaticBezier(JXPoint p0, JXPoint p1, JXPoint p2, float t);
JXPoint cubicBezier(JXPoint p0, JXPoint p1, JXPoint p2, JXPoint p3, float t);
JXPoint GeneratePoint(JXPoint p0, JXPoint p1, float t);
JXPoint GeneratePoint2(JXPoint p0, JXPoint p1, JXPoint p2, float t);
JXPoint GeneratePoint3(JXPoint p0, JXPoint p1, JXPoint p2, JXPoint p3, float t);
// Length of the quadratic Bézier segment p0, p1 (control), p2 from t = 0 to 1, in closed form.
float GetCurveLenght(JXPoint p0, JXPoint p1, JXPoint p2);
