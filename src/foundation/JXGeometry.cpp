/*
 * Float geometry on points and rectangles, pixel conversion to px, pt and rem, a search for
 * triangles in point lists, and two object wrappers holding a rectangle or a point. The plain
 * functions keep no state; the text forms of plain values come from _JXString. The wrappers
 * instead format their record on the stack and pass it to storeDescription, which adds indent,
 * class name and address and leaves the finished text with the object.
 */
#include "foundation/JXGeometry.h"

#include "foundation/JXString.h"
#include "foundation/jx_alloc.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const JXPoint JXPointZero = {0, 0};
const JXVector JXVectorZero = {0, 0};
const JXSize JXSizeZero = {0, 0};
const JXRect JXRectZero = {{0, 0}, {0, 0}};
const JXEdgeInsets JXEdgeInsetsZero = {0, 0, 0, 0};
// Negative sides satisfy JXRectIsNull, but so do the zero sides of JXRectZero.
const JXRect JXRectNull = {{0, 0}, {-1, -1}};
const JXRect JXRectInfinite = {{0, 0}, {FLT_MAX, FLT_MAX}};

const char* const JXUnitTypeStringArray[3] = {"px", "pt", "rem"};

// Both sides must be without extent: a rectangle 10 wide and 0 high is not null.
bool JXRectIsNull(JXRect r) {
    return r.size.width <= 0 && r.size.height <= 0;
}

// One component at FLT_MAX is enough; large negative values do not count.
bool JXRectIsInfinite(JXRect r) {
    return r.origin.x >= FLT_MAX || r.origin.y >= FLT_MAX || r.size.width >= FLT_MAX ||
           r.size.height >= FLT_MAX;
}

bool JXRectContainsPoint(JXRect r, JXPoint p) {
    return p.x >= JXRectGetMinX(r) && p.x <= JXRectGetMaxX(r) && p.y >= JXRectGetMinY(r) &&
           p.y <= JXRectGetMaxY(r);
}

// The union must leave a exactly as it was; no tolerance is applied.
bool JXRectContainsRect(JXRect a, JXRect b) {
    JXRect u = JXRectUnion(a, b);
    return u.origin.x == a.origin.x && u.origin.y == a.origin.y && u.size.width == a.size.width &&
           u.size.height == a.size.height;
}

// An origin on the other rectangle's edge already counts, so {0, 0, 10, 10} intersects a rectangle
// starting at (10, 10).
bool JXRectIntersectsRect(JXRect a, JXRect b) {
    if (JXRectContainsPoint(a, b.origin) || JXRectContainsPoint(b, a.origin)) {
        return true;
    }
    // Rectangles crossing like a plus sign hold neither origin, so here an overlap of positive
    // width and height decides.
    JXRect i = JXRectIntersection(a, b);
    return i.size.width > 0 && i.size.height > 0;
}

bool IsAlmostEqualPoint(JXPoint a, JXPoint b, float tolerance) {
    // The negated comparison accepts a difference equal to the tolerance, and also a NaN one, as
    // two equal infinities give.
    return !(std::fabs(a.x - b.x) > tolerance) && !(std::fabs(a.y - b.y) > tolerance);
}

bool IsAlmostEqualRect(JXRect a, JXRect b, float tolerance) {
    return IsAlmostEqualPoint(a.origin, b.origin, tolerance) &&
           !(std::fabs(a.size.width - b.size.width) > tolerance) &&
           !(std::fabs(a.size.height - b.size.height) > tolerance);
}

// The origin moves by the full inset even when the size stops at 0: width 10 with dx 8 gives x + 8
// and width 0. Negative insets enlarge.
JXRect JXRectInset(JXRect r, float dx, float dy) {
    return JXRect{{r.origin.x + dx, r.origin.y + dy},
                  {JXMaxF(r.size.width - 2 * dx, 0), JXMaxF(r.size.height - 2 * dy, 0)}};
}

JXRect JXRectOffset(JXRect r, float dx, float dy) {
    return JXRect{{r.origin.x + dx, r.origin.y + dy}, r.size};
}

// Origin and size are rounded separately, halves away from zero, so the result may not cover r: x
// 0.4 and width 1.4 become 0 and 1.
JXRect JXRectIntegral(JXRect r) {
    return JXRect{{std::round(r.origin.x), std::round(r.origin.y)},
                  {std::round(r.size.width), std::round(r.size.height)}};
}

JXRect JXRectStandardize(JXRect r) {
    return JXRect{r.origin, {std::fabs(r.size.width), std::fabs(r.size.height)}};
}

JXString* JXStringFromJXPoint(JXPoint p) {
    return _JXString("{%f, %f}", p.x, p.y);
}

JXString* JXStringFromJXVector(JXVector v) {
    return _JXString("{%f, %f}", v.dx, v.dy);
}

JXString* JXStringFromJXSize(JXSize s) {
    return _JXString("{%f, %f}", s.width, s.height);
}

JXString* JXStringFromJXRect(JXRect r) {
    return _JXString("{{%f, %f}, {%f, %f}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
}

JXString* JXStringFromJXEdgeInsets(JXEdgeInsets e) {
    return _JXString("{%f, %f, %f, %f}", e.top, e.left, e.bottom, e.right);
}

float JXPixel2UnitType(double value, JXUnitType unit) {
    if (unit == JXUnitTypeRem) {
        return static_cast<float>(value / 10);
    }
    return static_cast<float>(value);
}

// Returns the length of the whole text, which may exceed what fits: 12.5 in px with size 4 stores
// "12." and returns 7.
int JXPixel2UnitString(double value, JXUnitType unit, char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    switch (unit) {
    case JXUnitTypePx:
        return snprintf(buffer, size, "%0.2fpx", value);
    case JXUnitTypePt:
        return snprintf(buffer, size, "%0.2fpt", value);
    case JXUnitTypeRem:
        return snprintf(buffer, size, "%0.2frem", value / 10);
    }
    buffer[0] = '\0';
    return 0;
}

int JXPixel2RemString(double value, char* buffer, unsigned size) {
    return JXPixel2UnitString(value, JXUnitTypeRem, buffer, size);
}

double JXPixel2Point(double value) {
    return value;
}

// Pixels at the given resolution per inch, 72 points to the inch: 150 at 144 gives 75.
double JXPixel2Point(double value, int resolution) {
    return value * 72 / resolution;
}

double JXPixel2Rem(double value) {
    return value / 10;
}

double JXPixel2Rem(double value, int n) {
    if (n < 1) {
        return 0;
    }
    return value / n;
}

static float sideLength(JXPoint p, JXPoint q) {
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    // fma rounds dx * dx and the sum in one step, so the last bit can differ from the plain
    // expression; JXIsTriangle compares these lengths without tolerance.
    return std::sqrt(std::fma(dx, dx, dy * dy));
}

bool JXIsTriangle(JXPoint p1, JXPoint p2, JXPoint p3, float minSide) {
    float s12 = sideLength(p1, p2);
    float s23 = sideLength(p2, p3);
    float s31 = sideLength(p3, p1);
    // A short first side rejects alone, the other two only together: with minSide 5, sides 6, 4, 7
    // pass and 4, 6, 7 do not. A minSide of 0 or less turns this off.
    if (minSide > 0 && (s12 < minSide || (s23 < minSide && s31 < minSide))) {
        return false;
    }
    // Equality passes, so points on one line at x = 0, 1 and 3, with sides 1, 2 and 3, are
    // accepted.
    if (s31 > s12 + s23 || s23 > s31 + s12 || s12 > s31 + s23) {
        return false;
    }
    return true;
}

bool JXIsContainTriangle(JXPoint* points, int count, float minSide, bool closed) {
    if (points == nullptr) {
        return false;
    }
    if (!closed) {
        for (int i = 0; i + 2 < count; i++) {
            if (JXIsTriangle(points[i], points[i + 1], points[i + 2], minSide)) {
                return true;
            }
        }
        return false;
    }
    // Closed means that the fourth point of a run returns to the first within 0.01 on each axis,
    // so at least four points are needed.
    for (int i = 0; i + 3 < count; i++) {
        if (std::fabs(points[i].x - points[i + 3].x) > 0.01f ||
            std::fabs(points[i].y - points[i + 3].y) > 0.01f) {
            continue;
        }
        if (JXIsTriangle(points[i], points[i + 1], points[i + 2], minSide)) {
            return true;
        }
    }
    return false;
}

// Keeps the text in the object's description buffer, replacing the previous one, so the
// result lives as long as the object or until the next description.
static const char* storeDescription(JXObject* object, int level, const char* record) {
    char* indent = object->_newTabSpace(level);
    const char* name = object->idClassName();
    // The first pass only measures; the length excludes the terminator, hence the + 1 below.
    int n = snprintf(nullptr, 0, "%s<%s 0x%p>%s", indent ? indent : "", name,
                     static_cast<void*>(object), record);
    char* text = n >= 0 ? static_cast<char*>(jx_try_malloc(static_cast<size_t>(n) + 1)) : nullptr;
    if (text != nullptr) {
        snprintf(text, static_cast<size_t>(n) + 1, "%s<%s 0x%p>%s", indent ? indent : "", name,
                 static_cast<void*>(object), record);
        // The object takes over the buffer, so only indent is freed here.
        object->keepDescription(text);
    }
    free(indent);
    // When measuring or allocation fails the caller still gets a text, the class name.
    return text != nullptr ? text : name;
}

JXRectClass::JXRectClass() : rect(JXRectZero) {}

JXRectClass::JXRectClass(float x, float y, float width, float height)
    : rect{{x, y}, {width, height}} {}

JXRectClass::JXRectClass(JXRect r) : rect(r) {}

JXRectClass::~JXRectClass() = default;

JXObject* JXRectClass::copy() {
    return new JXRectClass(rect);
}

JXRectClass* JXRectClass::retain() {
    JXObject::retain();
    return this;
}

// P, the name's length and the name, as the Itanium C++ ABI encodes a pointer to the class; a
// rename must adjust the 11 too.
const char* JXRectClass::idClassName() {
    return "P11JXRectClass";
}

const char* JXRectClass::className() {
    return "JXRectClass";
}

const char* JXRectClass::descriptionN(int level) {
    // FLT_MAX takes 46 characters with %f, so four signed numbers and the punctuation need at most
    // 200.
    char record[256];
    snprintf(record, sizeof record, "{{%f, %f}, {%f, %f}}", rect.origin.x, rect.origin.y,
             rect.size.width, rect.size.height);
    return storeDescription(this, level, record);
}

JXPointClass::JXPointClass() : point(JXPointZero) {}

JXPointClass::JXPointClass(float x, float y) : point{x, y} {}

JXPointClass::JXPointClass(JXPoint p) : point(p) {}

JXPointClass::~JXPointClass() = default;

JXObject* JXPointClass::copy() {
    return new JXPointClass(point);
}

JXPointClass* JXPointClass::retain() {
    JXObject::retain();
    return this;
}

const char* JXPointClass::idClassName() {
    return "P12JXPointClass";
}

const char* JXPointClass::className() {
    return "JXPointClass";
}

const char* JXPointClass::descriptionN(int level) {
    // Two such numbers need at most 98 characters.
    char record[128];
    snprintf(record, sizeof record, "{%f, %f}", point.x, point.y);
    return storeDescription(this, level, record);
}
