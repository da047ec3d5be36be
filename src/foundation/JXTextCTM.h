// Placement of glyphs from their text rendering matrix: glyph-box corners, frame, rotation and
// em sizes. All functions are pure, single precision, and may run on any thread.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXTransform.h"

#include <cmath>

// A glyph (or run) box. P_A, P_0, P_D and P_R name the images of the text-space points (0, A),
// (0, 0), (0, D) and (1, 0), A and D being the ascent and descent scaled to the font size.
struct JXPDFCTMInfo {
    bool isFlip;    // mirrored glyph (see JXPDFTransformGetFlip)
    float rotation; // degrees of the text's x axis, in [0, 360)
    float yTop;     // P_A.y
    float yBase;    // P_0.y
    float yBottom;  // P_D.y
    float xTop;     // P_A.x
    float xBase;    // P_0.x
    float xBottom;  // P_D.x
    float xLeft;    // P_0.x
    float xRight;   // P_R.x
    float yLeft;    // P_0.y
    float yRight;   // P_R.y
    JXRect frame;   // origin (P_0.x, P_A.y)
    JXPoint topLeft;
    JXPoint bottomLeft;
    JXSize fontSize; // em width and em height, each at least 3
};

// Box of a glyph drawn with the matrix. Ascent and descent are scaled so that they span one
// unit; when they are equal (no usable metrics) the box spans the em above the baseline.
JXPDFCTMInfo JXPDFTransformGetFontCTMInfo(JXTransform m, float fontSize, float ascent,
                                          float descent);
// The same with the rotation known: JXPDFTransformGetRotation of m, which depends on m's linear
// part alone, so glyphs sharing it need not work it out each.
inline JXPDFCTMInfo JXPDFTransformGetFontCTMInfoWithRotation(JXTransform m, float fontSize,
                                                             float ascent, float descent,
                                                             float rotation);
// The record with the new frame width, its left-side x values moved left by the growth.
JXPDFCTMInfo JXPDFCTMInfo_UpdateWithNewTextWidthFront(JXPDFCTMInfo info, float width);
// The record with the frame width grown by the space and xRight = xLeft + width.
JXPDFCTMInfo JXPDFCTMInfo_AddSpaceBehind(JXPDFCTMInfo info, float space);
// The same in place, for a record held in a run: the record is not copied twice.
inline void JXPDFCTMInfo_AddSpaceBehindInPlace(JXPDFCTMInfo* info, float space) {
    info->frame.size.width += space;
    info->xRight = info->xLeft + info->frame.size.width;
}
// Box from the glyph's start matrix m1 to the matrix m2 after it; a non-positive size swaps
// their roles.
JXRect JXPDFTransformGetFontFrame(JXTransform m1, JXTransform m2, float fontSize, float ascent,
                                  float descent);
// The width of that box where m2 differs from m1 only in its translation, whose x is m2tx:
// the same value to the bit, without the rest of the box.
inline float JXPDFTransformGetFontFrameWidth(JXTransform m1, float m2tx, float fontSize,
                                             float ascent, float descent);
// The same in two steps, for several widths from one m1: what the box's start gives (the x of
// the image of (0, A) without and with m1's translation), then each width from it.
struct JXPDFFontFrameStart {
    float k, x1;
};
inline JXPDFFontFrameStart JXPDFTransformGetFontFrameStart(JXTransform m1, float fontSize,
                                                           float ascent, float descent);
inline float JXPDFFontFrameWidthTo(JXPDFFontFrameStart start, float m2tx, float fontSize);
// Em width (along the descent line) and em height (descent to ascent) through the matrix; the
// metrics are used as passed.
inline JXSize JXPDFTransformGetFontSize(JXTransform m, float fontSize, float ascent, float descent);
// The two above in two steps, for glyphs drawn with matrices that differ in their translation
// alone (the glyphs of a string or text state in one font): the images of the points they
// measure without the translation, then each glyph's from its translation. Every image's
// translation is the last term of its sums, so the values are those of the one-step
// functions to the bit.
struct JXPDFGlyphEmShape {
    JXPoint originDescent, endDescent, endAscent;
};
struct JXPDFGlyphBoxShape {
    JXPoint pA, p0, pD, pR, endDescent, endAscent;
    bool isFlip;
    float rotation;
};
inline JXPDFGlyphEmShape JXPDFGlyphEmShapeMake(JXTransform m, float fontSize, float ascent,
                                               float descent);
// The shape's points at the pen (tx, ty).
inline JXPDFGlyphEmShape JXPDFGlyphEmShapePlace(const JXPDFGlyphEmShape& shape, float tx,
                                                float ty);
inline JXSize JXPDFGlyphEmShapeFontSize(const JXPDFGlyphEmShape& shape, float tx, float ty);
inline JXPDFGlyphBoxShape JXPDFGlyphBoxShapeMake(JXTransform m, float fontSize, float ascent,
                                                 float descent, float rotation);
inline JXPDFCTMInfo JXPDFGlyphBoxShapeCTMInfo(const JXPDFGlyphBoxShape& shape, float tx, float ty);
// JXPDFTransformGetFontFrameStart of a matrix of the shape's linear part and metrics.
inline JXPDFFontFrameStart JXPDFGlyphBoxShapeFrameStart(const JXPDFGlyphBoxShape& shape, float tx);
// The least and greatest coordinates of the quadrilateral of the four points.
struct JXPDFQuadExtent {
    float minX, maxX, minY, maxY;
};
inline JXPDFQuadExtent JXPDFQuadExtentOf(JXPoint a, JXPoint b, JXPoint c, JXPoint d) {
    return {std::fmin(std::fmin(a.x, b.x), std::fmin(c.x, d.x)),
            std::fmax(std::fmax(a.x, b.x), std::fmax(c.x, d.x)),
            std::fmin(std::fmin(a.y, b.y), std::fmin(c.y, d.y)),
            std::fmax(std::fmax(a.y, b.y), std::fmax(c.y, d.y))};
}
// The upright box about the quadrilateral, at whatever angle it lies.
inline JXRect JXPDFQuadBounds(JXPoint a, JXPoint b, JXPoint c, JXPoint d) {
    JXPDFQuadExtent e = JXPDFQuadExtentOf(a, b, c, d);
    return JXRect{JXPoint{e.minX, e.minY}, JXSize{e.maxX - e.minX, e.maxY - e.minY}};
}
// Whether the quadrilateral of the four points (a glyph's corners, display space) lies wholly
// beyond one edge of a page of the given size: nothing of it shows, at whatever angle.
inline bool JXPDFGlyphOutsidePage(JXPoint a, JXPoint b, JXPoint c, JXPoint d, JXSize page) {
    JXPDFQuadExtent e = JXPDFQuadExtentOf(a, b, c, d);
    return e.maxX < 0 || e.minX > page.width || e.maxY < 0 || e.minY > page.height;
}
// The same for a glyph drawn from the display transform start to end (where the pen goes
// next), from its descent to its ascent (font units, times the size).
inline bool JXPDFGlyphOutsidePageBetween(JXTransform start, JXTransform end, float size,
                                         float ascent, float descent, JXSize page);
// Angle of the image of (0, -1) minus the rotation, in whole degrees in [0, 360].
float JXPDFTransformGetShear(JXTransform m, float unused, float rotation);
// Direction from p1 to p2 in whole degrees in [0, 360].
float JXPDFTwoPointDirectionAngle(JXPoint p1, JXPoint p2);
// Page space (y up) to the upright top-down output space for a page size and rotation.
JXTransform JXPDFTransformGetTransfromForRotatedPage(JXSize pageSize, int rotation);

float JXPDFTransformGetRotation(JXTransform m, float unused1, float unused2, float unused3);
// True when the matrix reverses orientation (negative determinant): for a text rendering matrix
// in y-up page space, a mirrored glyph.
inline bool JXPDFTransformGetFlip(JXTransform m, float fontSize, float unused1, float unused2);
JXTransform _JXPDFTransformGetFontTransform(JXTransform m, float fontSize);
// 0 not right of and not above p2, 1 not right but above, 2 right and above, 3 right, not above.
int RectPointIndex(JXPoint p1, JXPoint p2);

// The per-glyph measures are defined here so that the scan's glyph path inlines them.

namespace jxtextctm {

// The image of (x, y) without the translation, and with it: apply(m, x, y) is
// place(linear(m, x, y), m.tx, m.ty), the translation added last.
inline JXPoint linear(JXTransform m, float x, float y) {
    return JXPoint{m.a * x + m.c * y, m.b * x + m.d * y};
}

inline JXPoint place(JXPoint k, float tx, float ty) {
    return JXPoint{k.x + tx, k.y + ty};
}

inline JXPoint apply(JXTransform m, float x, float y) {
    return place(linear(m, x, y), m.tx, m.ty);
}

// Scales ascent and descent to span one unit. Equal values would divide by zero; such a font
// gets a box from the baseline up to one em.
inline void normaliseMetrics(float* ascent, float* descent) {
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

inline float distance(JXPoint p, JXPoint q) {
    float dx = q.x - p.x;
    float dy = q.y - p.y;
    return sqrtf(dx * dx + dy * dy);
}

} // namespace jxtextctm

inline bool JXPDFTransformGetFlip(JXTransform m, float, float, float) {
    // A negative determinant reverses orientation: in y-up page space the glyph is mirrored.
    return m.a * m.d - m.b * m.c < 0.0f;
}

inline JXPDFGlyphEmShape JXPDFGlyphEmShapeMake(JXTransform m, float fontSize, float ascent,
                                               float descent) {
    using jxtextctm::linear;
    float a = fontSize * ascent;
    float d = fontSize * descent;
    return JXPDFGlyphEmShape{linear(m, 0.0f, d), linear(m, fontSize, d), linear(m, fontSize, a)};
}

inline JXPDFGlyphEmShape JXPDFGlyphEmShapePlace(const JXPDFGlyphEmShape& shape, float tx,
                                                float ty) {
    using jxtextctm::place;
    return JXPDFGlyphEmShape{place(shape.originDescent, tx, ty), place(shape.endDescent, tx, ty),
                             place(shape.endAscent, tx, ty)};
}

inline JXSize JXPDFGlyphEmShapeFontSize(const JXPDFGlyphEmShape& shape, float tx, float ty) {
    using jxtextctm::distance;
    JXPDFGlyphEmShape at = JXPDFGlyphEmShapePlace(shape, tx, ty);
    return JXSize{distance(at.originDescent, at.endDescent), distance(at.endDescent, at.endAscent)};
}

inline JXSize JXPDFTransformGetFontSize(JXTransform m, float fontSize, float ascent,
                                        float descent) {
    return JXPDFGlyphEmShapeFontSize(JXPDFGlyphEmShapeMake(m, fontSize, ascent, descent), m.tx,
                                     m.ty);
}

inline JXPDFGlyphBoxShape JXPDFGlyphBoxShapeMake(JXTransform m, float fontSize, float ascent,
                                                 float descent, float rotation) {
    using jxtextctm::linear;
    jxtextctm::normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    float d = descent * fontSize;
    JXPDFGlyphBoxShape shape;
    shape.pA = linear(m, 0.0f, a);
    shape.p0 = linear(m, 0.0f, 0.0f);
    shape.pD = linear(m, 0.0f, d);
    shape.pR = linear(m, 1.0f, 0.0f);
    shape.endDescent = linear(m, fontSize, d);
    shape.endAscent = linear(m, fontSize, a);
    shape.isFlip = JXPDFTransformGetFlip(m, fontSize, ascent, descent);
    shape.rotation = rotation;
    return shape;
}

inline JXPDFCTMInfo JXPDFGlyphBoxShapeCTMInfo(const JXPDFGlyphBoxShape& shape, float tx, float ty) {
    using jxtextctm::distance;
    using jxtextctm::place;
    JXPoint pA = place(shape.pA, tx, ty);
    JXPoint p0 = place(shape.p0, tx, ty);
    JXPoint pD = place(shape.pD, tx, ty);
    JXPoint pR = place(shape.pR, tx, ty);

    JXPDFCTMInfo info = {};
    info.yTop = pA.y;
    info.yBase = p0.y;
    info.yBottom = pD.y;
    info.xTop = pA.x;
    info.xBase = p0.x;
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
    info.rotation = shape.rotation;
    info.isFlip = shape.isFlip;
    // JXPDFTransformGetFontSize with these metrics, whose first point is pD: measured from the
    // points already worked out, with the same arithmetic.
    JXPoint endDescent = place(shape.endDescent, tx, ty);
    JXPoint endAscent = place(shape.endAscent, tx, ty);
    JXSize em{distance(pD, endDescent), distance(endDescent, endAscent)};
    info.fontSize = JXSize{em.width < 3.0f ? 3.0f : em.width, em.height < 3.0f ? 3.0f : em.height};
    return info;
}

inline bool JXPDFGlyphOutsidePageBetween(JXTransform start, JXTransform end, float size,
                                         float ascent, float descent, JXSize page) {
    using jxtextctm::apply;
    jxtextctm::normaliseMetrics(&ascent, &descent);
    float a = ascent * size, d = descent * size;
    return JXPDFGlyphOutsidePage(apply(start, 0, a), apply(start, 0, d), apply(end, 0, a),
                                 apply(end, 0, d), page);
}

inline JXPDFCTMInfo JXPDFTransformGetFontCTMInfoWithRotation(JXTransform m, float fontSize,
                                                             float ascent, float descent,
                                                             float rotation) {
    return JXPDFGlyphBoxShapeCTMInfo(JXPDFGlyphBoxShapeMake(m, fontSize, ascent, descent, rotation),
                                     m.tx, m.ty);
}

inline JXPDFFontFrameStart JXPDFGlyphBoxShapeFrameStart(const JXPDFGlyphBoxShape& shape, float tx) {
    // The x of the image of (0, A), without and with the translation.
    return JXPDFFontFrameStart{shape.pA.x, shape.pA.x + tx};
}

inline JXPDFFontFrameStart JXPDFTransformGetFontFrameStart(JXTransform m1, float fontSize,
                                                           float ascent, float descent) {
    jxtextctm::normaliseMetrics(&ascent, &descent);
    float a = ascent * fontSize;
    // apply(m, 0, a).x of either matrix: their linear parts agree, only the translations differ.
    float k = m1.a * 0.0f + m1.c * a;
    return JXPDFFontFrameStart{k, k + m1.tx};
}

inline float JXPDFFontFrameWidthTo(JXPDFFontFrameStart start, float m2tx, float fontSize) {
    float x2 = start.k + m2tx;
    return fontSize > 0.0f ? fabsf(x2 - start.x1) : fabsf(start.x1 - x2);
}

inline float JXPDFTransformGetFontFrameWidth(JXTransform m1, float m2tx, float fontSize,
                                             float ascent, float descent) {
    return JXPDFFontFrameWidthTo(JXPDFTransformGetFontFrameStart(m1, fontSize, ascent, descent),
                                 m2tx, fontSize);
}
