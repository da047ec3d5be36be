// Plain geometry records of the page models, their value functions, the length units of the
// HTML output and the two small object wrappers that let a rectangle or a point live in a
// JXArray. All records are single precision; nothing here validates its arguments.
#ifndef JX_FOUNDATION_JXGEOMETRY_H
#define JX_FOUNDATION_JXGEOMETRY_H

#include "foundation/JXObject.h"
#include "foundation/JXRange.h" // _JXRange and JXRangeZero

#include <cstdint>

class JXString;

struct JXPoint {
    float x;
    float y;
};

struct JXVector {
    float dx;
    float dy;
};

struct JXSize {
    float width;
    float height;
};

// A negative width or height extends the rectangle to the left of or below its origin.
struct JXRect {
    JXPoint origin;
    JXSize size;
};

struct JXEdgeInsets {
    float top;
    float left;
    float bottom;
    float right;
};

extern const JXPoint JXPointZero;
extern const JXVector JXVectorZero;
extern const JXSize JXSizeZero;
extern const JXRect JXRectZero;
extern const JXEdgeInsets JXEdgeInsetsZero;
extern const JXRect JXRectNull;     // {0, 0, -1, -1}
extern const JXRect JXRectInfinite; // {0, 0, FLT_MAX, FLT_MAX}

// Length unit of the HTML output: 1 rem is 10 px, and a pt value equals the px value.
enum JXUnitType { JXUnitTypePx = 0, JXUnitTypePt = 1, JXUnitTypeRem = 2 };

// Unit names by JXUnitType: "px", "pt", "rem".
extern const char* const JXUnitTypeStringArray[3];

// The layout asks these per glyph and per line: they live here to be inlined.
inline float JXMinF(float a, float b) {
    return a > b ? b : a;
}
inline float JXMaxF(float a, float b) {
    return a > b ? a : b;
}

// Edges: the smaller / larger of x and x + width (y and y + height).
inline float JXRectGetMinX(JXRect r) {
    return JXMinF(r.origin.x, r.origin.x + r.size.width);
}
inline float JXRectGetMaxX(JXRect r) {
    return JXMaxF(r.origin.x, r.origin.x + r.size.width);
}
inline float JXRectGetMinY(JXRect r) {
    return JXMinF(r.origin.y, r.origin.y + r.size.height);
}
inline float JXRectGetMaxY(JXRect r) {
    return JXMaxF(r.origin.y, r.origin.y + r.size.height);
}
inline float JXRectGetMidX(JXRect r) {
    return static_cast<float>(static_cast<double>(r.origin.x) + r.size.width / 2.0);
}
inline float JXRectGetMidY(JXRect r) {
    return static_cast<float>(static_cast<double>(r.origin.y) + r.size.height / 2.0);
}
// The stored size, sign kept.
inline float JXRectGetWidth(JXRect r) {
    return r.size.width;
}
inline float JXRectGetHeight(JXRect r) {
    return r.size.height;
}

// True when the width or the height is exactly 0 (a negative size is not empty).
inline bool JXRectIsEmpty(JXRect r) {
    return r.size.width == 0 || r.size.height == 0;
}
// True when the width and the height are both 0 or less.
bool JXRectIsNull(JXRect r);
// True when any of x, y, width, height is at least FLT_MAX.
bool JXRectIsInfinite(JXRect r);
// Edges included.
bool JXRectContainsPoint(JXRect r, JXPoint p);
// True when the union of a and b equals a exactly.
bool JXRectContainsRect(JXRect a, JXRect b);
// True when either origin lies within the other rectangle (edges included), or the overlap
// has a positive width and height.
bool JXRectIntersectsRect(JXRect a, JXRect b);
bool IsAlmostEqualPoint(JXPoint a, JXPoint b, float tolerance);
bool IsAlmostEqualRect(JXRect a, JXRect b, float tolerance);

// The smallest rectangle holding both; no argument is treated specially.
inline JXRect JXRectUnion(JXRect a, JXRect b) {
    float minX = JXMinF(JXRectGetMinX(a), JXRectGetMinX(b));
    float minY = JXMinF(JXRectGetMinY(a), JXRectGetMinY(b));
    float maxX = JXMaxF(JXRectGetMaxX(a), JXRectGetMaxX(b));
    float maxY = JXMaxF(JXRectGetMaxY(a), JXRectGetMaxY(b));
    return JXRect{{minX, minY}, {maxX - minX, maxY - minY}};
}
// The overlap; JXRectZero when it has no positive width or height.
inline JXRect JXRectIntersection(JXRect a, JXRect b) {
    float minX = JXMaxF(JXRectGetMinX(a), JXRectGetMinX(b));
    float minY = JXMaxF(JXRectGetMinY(a), JXRectGetMinY(b));
    float width = JXMinF(JXRectGetMaxX(a), JXRectGetMaxX(b)) - minX;
    float height = JXMinF(JXRectGetMaxY(a), JXRectGetMaxY(b)) - minY;
    if (!(width > 0) || !(height > 0)) {
        return JXRect{{0, 0}, {0, 0}};
    }
    return JXRect{{minX, minY}, {width, height}};
}
// {x + dx, y + dy, width - 2dx, height - 2dy}, sizes clamped at 0.
JXRect JXRectInset(JXRect r, float dx, float dy);
JXRect JXRectOffset(JXRect r, float dx, float dy);
// Each field rounded to the nearest integer, halves away from zero.
JXRect JXRectIntegral(JXRect r);
// Sizes made non-negative, origin unchanged.
JXRect JXRectStandardize(JXRect r);

// Text forms ("%f" gives six decimals); each a new autoreleased JXString.
JXString* JXStringFromJXPoint(JXPoint p);
JXString* JXStringFromJXVector(JXVector v);
JXString* JXStringFromJXSize(JXSize s);
JXString* JXStringFromJXRect(JXRect r);
JXString* JXStringFromJXEdgeInsets(JXEdgeInsets e);

// The value divided by 10 for rem; unchanged for px, pt and any other unit.
float JXPixel2UnitType(double value, JXUnitType unit);
// Writes "%0.2fpx", "%0.2fpt" or "%0.2frem" (value / 10) into the buffer, cut to fit and
// always terminated; an unknown unit writes the empty text. Returns snprintf's result; 0 and
// nothing written when there is no buffer or its size is 0.
int JXPixel2UnitString(double value, JXUnitType unit, char* buffer, unsigned size);
int JXPixel2RemString(double value, char* buffer, unsigned size);
double JXPixel2Point(double value);
// value * 72 / resolution (dpi).
double JXPixel2Point(double value, int resolution);
double JXPixel2Rem(double value);
// value / n; 0 when n < 1.
double JXPixel2Rem(double value, int n);

// False when minSide > 0 and the first side, or both others, are shorter than minSide, and
// when one side is longer than the sum of the other two. Collinear points pass.
bool JXIsTriangle(JXPoint p1, JXPoint p2, JXPoint p3, float minSide);
// True when some window of three consecutive points is a triangle; with closed, only windows
// whose first point and the point three further on coincide within 0.01 count.
bool JXIsContainTriangle(JXPoint* points, int count, float minSide, bool closed);

class JXRectClass : public JXObject {
public:
    JXRect rect;

    JXRectClass();
    JXRectClass(float x, float y, float width, float height);
    explicit JXRectClass(JXRect r);
    ~JXRectClass() override;

    JXObject* copy() override;
    JXRectClass* retain() override;
    const char* idClassName() override;
    const char* className() override;
    // "<indent><class 0x...>{{x, y}, {w, h}}", kept in the object's description buffer.
    const char* descriptionN(int level) override;

    float Width() const { return rect.size.width; }
    float Height() const { return rect.size.height; }
    float Girth() const { return 2 * (rect.size.width + rect.size.height); }
    float Area() const { return rect.size.width * rect.size.height; }
};

class JXPointClass : public JXObject {
public:
    JXPoint point;

    JXPointClass();
    JXPointClass(float x, float y);
    explicit JXPointClass(JXPoint p);
    ~JXPointClass() override;

    JXObject* copy() override;
    JXPointClass* retain() override;
    const char* idClassName() override;
    const char* className() override;
    const char* descriptionN(int level) override;
};

#endif
