// Geometric tests over page points, segments, rectangles and paths (page points, floats).
//
// The tolerances are part of the behaviour: the table detector and the path classifiers were
// tuned against them. A tolerance comparison is strict (|a - b| < tol) unless noted. None of
// these keeps state.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

class JXArray;
class JXPath;

// |a - b| < tol.
bool CGFloatEqual(float a, float b, float tol);
// Euclidean distance in single precision.
float PointsDistance(JXPoint p, JXPoint q);
// Horizontal or vertical within 0.1 (a pair of near points counts).
bool isHVLine(JXPoint p, JXPoint q);
// p on the segment a-b (slack 1), or beyond one end by at most tol.
bool IsAlmostPointOnRange(JXPoint p, JXPoint a, JXPoint b, float tol);
// Every field within tol, inclusive.
bool IsEqualRect(JXRect r, JXRect s, float tol);
// Length of the intersection of [min(a1,a2), max(a1,a2)] and [min(b1,b2), max(b1,b2)]; 0 when
// they do not meet.
float OverlapeOfLine(float a1, float a2, float b1, float b2);
// The overlap of two horizontal (or two vertical) segments whose ends lie within tol of each
// other across the lines; 0 otherwise.
float ParallelLineOverlapLength(JXPoint p1, JXPoint p2, JXPoint q1, JXPoint q2, float tol);

class JXPDFLineUtilities {
public:
    // (|w·a + w·c| + |w·b + w·d|) / 2, at least 0.1; the translation is ignored.
    static float LineWidthApplyTransform(float w, JXTransform t);
    // Every x (resp. y) within 0.1 of the first point's; false for null or fewer than 2.
    static bool IsVerticalLine(const JXPoint* points, int count);
    static bool IsHorizontalLine(const JXPoint* points, int count);
    // All points on the line through the first two (unnormalised cross product ≤ 0.0001);
    // true for 2 points or fewer.
    static bool IsItaliclLine(const JXPoint* points, int count);
    // The first four of 4 to 7 points trace an axis-aligned rectangle within tol.
    static bool IsHorizontalRectangle(JXPoint* points, int count, float tol);
    // A new array (the caller releases it) of JXPointClass for every move and line point;
    // empty, never null, when the path holds a curve.
    static JXArray* JXPointArrayFromJXPath_NoCurve(JXPath* path);
};
