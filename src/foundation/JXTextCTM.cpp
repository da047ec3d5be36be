/*
 * Derives angles, boxes and page transforms from text matrices, in the parts not defined inline in
 * the header. The full box record is built by the header's inline functions once the rotation is
 * worked out here; two functions then widen such a record at its front or back. Angles come from
 * atan2f in radians and are wrapped to degrees by adding or taking away full turns. Records are
 * passed by value, so a caller must keep the returned one.
 */
#include "foundation/JXTextCTM.h"

#include <cmath>

using jxtextctm::apply;
using jxtextctm::distance;
using jxtextctm::normaliseMetrics;

namespace {

constexpr float kPi = 3.14159265358979323846f;

float wholeDegrees(float radians) {
    float degrees = radians * 180.0f / kPi;
    while (degrees < 0.0f) {
        degrees += 360.0f;
    }
    while (degrees >= 360.0f) {
        degrees -= 360.0f;
    }
    // Rounding comes after the wrap, so 359.6 gives 360 rather than 0.
    return roundf(degrees);
}

} // namespace

float JXPDFTransformGetRotation(JXTransform m, float, float, float) {
    // When the x axis has almost no length its direction is meaningless, so the angle is taken as
    // 0.
    if (fabsf(m.a) < 1e-5f && fabsf(m.b) < 1e-5f) {
        return 0.0f;
    }
    float r = fmodf(atan2f(m.b, m.a), 2.0f * kPi);
    // Treats rounding noise as level text; a tiny negative angle would otherwise wrap to nearly
    // 360.
    if (fabsf(r) < 1e-5f) {
        return 0.0f;
    }
    r = r * 180.0f / kPi;
    while (r < 0.0f) {
        r += 360.0f;
    }
    while (r >= 360.0f) {
        r -= 360.0f;
    }
    return r;
}

JXTransform _JXPDFTransformGetFontTransform(JXTransform m, float) {
    return m;
}

JXPDFCTMInfo JXPDFTransformGetFontCTMInfo(JXTransform m, float fontSize, float ascent,
                                          float descent) {
    return JXPDFTransformGetFontCTMInfoWithRotation(m, fontSize, ascent, descent,
                                                    JXPDFTransformGetRotation(m, 0, 0, 0));
}

JXPDFCTMInfo JXPDFCTMInfo_UpdateWithNewTextWidthFront(JXPDFCTMInfo info, float width) {
    // Going from width 10 to 14 moves the left side by -4 while xRight stays, so the box grows
    // towards the front. A smaller width makes the growth negative and moves the left side right.
    float growth = width - info.frame.size.width;
    info.frame.size.width = width;
    info.xLeft -= growth;
    info.frame.origin.x -= growth;
    info.topLeft.x -= growth;
    info.bottomLeft.x -= growth;
    return info;
}

JXPDFCTMInfo JXPDFCTMInfo_AddSpaceBehind(JXPDFCTMInfo info, float space) {
    JXPDFCTMInfo_AddSpaceBehindInPlace(&info, space);
    return info;
}

JXRect JXPDFTransformGetFontFrame(JXTransform m1, JXTransform m2, float fontSize, float ascent,
                                  float descent) {
    normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    float d = descent * fontSize;
    // With a size of zero or less, the box starts at the second matrix and its width is measured
    // back to the first.
    JXTransform top = fontSize > 0.0f ? m1 : m2;
    JXTransform other = fontSize > 0.0f ? m2 : m1;
    JXPoint origin = apply(top, 0.0f, a);
    // Both ends at the ascent: under a shear the baseline point lies off by the slant, and
    // an oblique space would measure narrower than its advance.
    float width = fabsf(apply(other, 0.0f, a).x - origin.x);
    float height = fabsf(apply(top, 0.0f, d).y - origin.y);
    return JXRect{origin, JXSize{width, height}};
}

float JXPDFTransformGetShear(JXTransform m, float, float rotation) {
    // The image of (0, -1) is (-c, -d). Upright text with c 0, d 1 and rotation 0 gives -90, which
    // wraps to 270, so 270 rather than 0 stands for no slant.
    float degrees = atan2f(-m.d, -m.c) * 180.0f / kPi - rotation;
    while (degrees < 0.0f) {
        degrees += 360.0f;
    }
    while (degrees >= 360.0f) {
        degrees -= 360.0f;
    }
    return roundf(degrees);
}

float JXPDFTwoPointDirectionAngle(JXPoint p1, JXPoint p2) {
    return wholeDegrees(atan2f(p2.y - p1.y, p2.x - p1.x));
}

JXTransform JXPDFTransformGetTransfromForRotatedPage(JXSize pageSize, int rotation) {
    // The remainder keeps its sign, so -90 stays -90 and becomes 270 below, while 450 becomes 90.
    // Angles other than 90, 180 and 270 get the vertical flip alone.
    rotation %= 360;
    if (rotation < 0) {
        rotation += 360;
    }
    float w = pageSize.width;
    float h = pageSize.height;
    JXTransform t = JXTransformIdentity;
    t = JXTransformTranslate(t, 0.0f, h);
    t = JXTransformScale(t, 1.0f, -1.0f);
    if (rotation == 90) {
        t = JXTransformTranslate(t, 0.0f, h);
        t = JXTransformRotate(t, -kPi / 2.0f);
    } else if (rotation == 180) {
        t = JXTransformTranslate(t, w, h);
        t = JXTransformRotate(t, kPi);
    } else if (rotation == 270) {
        t = JXTransformTranslate(t, w, 0.0f);
        t = JXTransformRotate(t, kPi / 2.0f);
    }
    return t;
}

int RectPointIndex(JXPoint p1, JXPoint p2) {
    // Both comparisons are strict, so equal coordinates count as not right and not above, and two
    // identical points give 0.
    bool right = p1.x > p2.x;
    bool above = p1.y > p2.y;
    if (!right) {
        return above ? 1 : 0;
    }
    return above ? 2 : 3;
}
