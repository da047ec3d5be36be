#include "foundation/JXTextCTM.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;

JXPoint apply(JXTransform m, float x, float y) {
    return JXPoint{m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
}

// Scales ascent and descent to span one unit. Equal values would divide by zero; such a font
// gets a box from the baseline up to one em.
void normaliseMetrics(float* ascent, float* descent) {
    float span = *ascent - *descent;
    if (span == 1.0f) {
        return;
    }
    if (span == 0.0f) {
        *ascent = 1.0f;
        *descent = 0.0f;
        return;
    }
    *ascent /= span;
    *descent /= span;
}

float wholeDegrees(float radians) {
    float degrees = radians * 180.0f / kPi;
    while (degrees < 0.0f) {
        degrees += 360.0f;
    }
    while (degrees >= 360.0f) {
        degrees -= 360.0f;
    }
    return roundf(degrees);
}

float distance(JXPoint p, JXPoint q) {
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    return sqrtf(dx * dx + dy * dy);
}

} // namespace

float JXPDFTransformGetRotation(JXTransform m, float, float, float) {
    if (fabsf(m.a) < 1e-5f && fabsf(m.b) < 1e-5f) {
        return 0.0f;
    }
    float r = fmodf(atan2f(m.b, m.a), 2.0f * kPi);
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

bool JXPDFTransformGetFlip(JXTransform m, float, float, float) {
    // A negative determinant reverses orientation: in y-up page space the glyph is mirrored.
    return m.a * m.d - m.b * m.c < 0.0f;
}

JXTransform _JXPDFTransformGetFontTransform(JXTransform m, float) {
    return m;
}

JXSize JXPDFTransformGetFontSize(JXTransform m, float fontSize, float ascent, float descent) {
    float a = fontSize * ascent;
    float d = fontSize * descent;
    JXPoint originDescent = apply(m, 0.0f, d);
    JXPoint endDescent = apply(m, fontSize, d);
    JXPoint endAscent = apply(m, fontSize, a);
    return JXSize{distance(originDescent, endDescent), distance(endDescent, endAscent)};
}

JXPDFCTMInfo JXPDFTransformGetFontCTMInfo(JXTransform m, float fontSize, float ascent,
                                          float descent) {
    return JXPDFTransformGetFontCTMInfoWithRotation(m, fontSize, ascent, descent,
                                                    JXPDFTransformGetRotation(m, 0, 0, 0));
}

JXPDFCTMInfo JXPDFTransformGetFontCTMInfoWithRotation(JXTransform m, float fontSize, float ascent,
                                                      float descent, float rotation) {
    normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    float d = descent * fontSize;
    JXPoint pA = apply(m, 0.0f, a);
    JXPoint p0 = apply(m, 0.0f, 0.0f);
    JXPoint pD = apply(m, 0.0f, d);
    JXPoint pR = apply(m, 1.0f, 0.0f);

    JXPDFCTMInfo info = {};
    info.yTop = pA.y;
    info.yTop2 = pA.y;
    info.yBase = p0.y;
    info.yBottom2 = pD.y;
    info.yBottom = pD.y;
    info.xTop = pA.x;
    info.xTop2 = pA.x;
    info.xBase = p0.x;
    info.xBottom2 = pD.x;
    info.xBottom = pD.x;
    info.xLeft = p0.x;
    info.xRight = pR.x;
    info.yLeft = p0.y;
    info.yRight = pR.y;

    float width = fabsf(pR.x - p0.x);
    float height = fabsf(pD.y - pA.y);
    if (width == 0.0f || height == 0.0f) {
        // Text standing vertically: measure along the other axis.
        width = fabsf(pR.y - p0.y);
        height = fabsf(pD.x - pA.x);
    }
    info.frame = JXRect{JXPoint{p0.x, pA.y}, JXSize{width, height}};
    info.topLeft = pA;
    info.bottomLeft = pD;
    info.rotation = rotation;
    info.isFlip = JXPDFTransformGetFlip(m, fontSize, ascent, descent);
    // JXPDFTransformGetFontSize with these metrics, whose first point is pD: measured from the
    // points already worked out, with the same arithmetic.
    JXPoint endDescent = apply(m, fontSize, d);
    JXPoint endAscent = apply(m, fontSize, a);
    JXSize em{distance(pD, endDescent), distance(endDescent, endAscent)};
    info.fontSize = JXSize{em.width < 3.0f ? 3.0f : em.width, em.height < 3.0f ? 3.0f : em.height};
    return info;
}

JXPDFCTMInfo JXPDFCTMInfo_UpdateWithNewTextWidthFront(JXPDFCTMInfo info, float width) {
    float growth = width - info.frame.size.width;
    info.frame.size.width = width;
    info.xLeft -= growth;
    info.frame.origin.x -= growth;
    info.topLeft.x -= growth;
    info.bottomLeft.x -= growth;
    return info;
}

JXPDFCTMInfo JXPDFCTMInfo_AddSpaceBehind(JXPDFCTMInfo info, float space) {
    info.frame.size.width += space;
    info.xRight = info.xLeft + info.frame.size.width;
    return info;
}

JXRect JXPDFTransformGetFontFrame(JXTransform m1, JXTransform m2, float fontSize, float ascent,
                                  float descent) {
    normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    float d = descent * fontSize;
    JXTransform top = fontSize > 0.0f ? m1 : m2;
    JXTransform other = fontSize > 0.0f ? m2 : m1;
    JXPoint origin = apply(top, 0.0f, a);
    // Both ends at the ascent: under a shear the baseline point lies off by the slant, and
    // an oblique space would measure narrower than its advance.
    float width = fabsf(apply(other, 0.0f, a).x - origin.x);
    float height = fabsf(apply(top, 0.0f, d).y - origin.y);
    return JXRect{origin, JXSize{width, height}};
}

float JXPDFTransformGetFontFrameWidth(JXTransform m1, float m2tx, float fontSize, float ascent,
                                      float descent) {
    normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    // apply(m, 0, a).x of either matrix: their linear parts agree, only the translations differ.
    float k = m1.a * 0.0f + m1.c * a;
    float x1 = k + m1.tx;
    float x2 = k + m2tx;
    return fontSize > 0.0f ? fabsf(x2 - x1) : fabsf(x1 - x2);
}

float JXPDFTransformGetShear(JXTransform m, float, float rotation) {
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
    bool right = p1.x > p2.x;
    bool above = p1.y > p2.y;
    if (!right) {
        return above ? 1 : 0;
    }
    return above ? 2 : 3;
}
