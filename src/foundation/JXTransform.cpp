/*
 * Builds, combines and applies affine matrices as plain values: each function takes copies and
 * returns a new matrix or rectangle. Concat defines the order of composition, and Translate, Scale
 * and Rotate are shortcuts for concatenating a simple matrix in front of t. Nothing is shared but
 * the constant identity.
 */
#include "foundation/JXTransform.h"

#include "foundation/JXString.h"

#include <cmath>

const JXTransform JXTransformIdentity = {1, 0, 0, 1, 0, 0};

JXTransform JXTransformMakeTranslation(float tx, float ty) {
    return JXTransform{1, 0, 0, 1, tx, ty};
}

JXTransform JXTransformMakeScale(float sx, float sy) {
    return JXTransform{sx, 0, 0, sy, 0, 0};
}

JXTransform JXTransformMakeRotation(float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    return JXTransform{c, s, -s, c, 0, 0};
}

// Only the offset changes, by (dx, dy) mapped through t's linear part: with a = 2, c = 0 and tx =
// 10, dx = 3 gives tx = 16.
JXTransform JXTransformTranslate(JXTransform t, float dx, float dy) {
    return JXTransform{t.a, t.b, t.c, t.d, dx * t.a + dy * t.c + t.tx, dx * t.b + dy * t.d + t.ty};
}

JXTransform JXTransformScale(JXTransform t, float sx, float sy) {
    return JXTransform{t.a * sx, t.b * sx, t.c * sy, t.d * sy, t.tx, t.ty};
}

JXTransform JXTransformRotate(JXTransform t, float angle) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    return JXTransform{
        t.a * c + t.c * s, t.b * c + t.d * s, t.c * c - t.a * s, t.d * c - t.b * s, t.tx, t.ty};
}

// Order matters: a move by 5 followed by a scale of 2 gives tx = 10, the reverse gives 5.
JXTransform JXTransformConcat(JXTransform t1, JXTransform t2) {
    return JXTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                       t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                       t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The offset is t's own, negated and mapped through the inverse linear part: scale 2 with tx = 10
// has det 4 and inverts to scale 0.5 with tx = -5, which takes 10 back to 0.
JXTransform JXTransformInvert(JXTransform t) {
    float det = t.a * t.d - t.b * t.c;
    return JXTransform{t.d / det,
                       -t.b / det,
                       -t.c / det,
                       t.a / det,
                       (t.c * t.ty - t.d * t.tx) / det,
                       (t.b * t.tx - t.a * t.ty) / det};
}

// Exact comparison without tolerance: a matrix that differs by rounding is unequal, and one
// holding NaN is unequal even to itself.
bool JXTransformEqualToTransform(JXTransform t1, JXTransform t2) {
    return t1.a == t2.a && t1.b == t2.b && t1.c == t2.c && t1.d == t2.d && t1.tx == t2.tx &&
           t1.ty == t2.ty;
}

bool JXTransformIsIdentity(JXTransform t) {
    return JXTransformEqualToTransform(t, JXTransformIdentity);
}

JXRect JXRectApplyAffineTransform(JXRect r, JXTransform t) {
    const float xs[2] = {JXRectGetMinX(r), JXRectGetMaxX(r)};
    const float ys[2] = {JXRectGetMinY(r), JXRectGetMaxY(r)};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (float x : xs) {
        for (float y : ys) {
            float px = t.a * x + t.c * y + t.tx;
            float py = t.b * x + t.d * y + t.ty;
            // The first corner seeds the bounds; starting from the zeros would stretch the box to
            // the origin.
            if (first) {
                minX = maxX = px;
                minY = maxY = py;
                first = false;
            } else {
                minX = JXMinF(minX, px);
                maxX = JXMaxF(maxX, px);
                minY = JXMinF(minY, py);
                maxY = JXMaxF(maxY, py);
            }
        }
    }
    return JXRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

// Moves r1's origin to zero, scales, then moves to r2's origin. From x = 10, width 20 to x = 100,
// width 40, the point 15 goes to 5, 10 and then 110. r1 needs a nonzero width and height.
JXTransform JXTransformFromRect(JXRect r1, JXRect r2) {
    float sx = r2.size.width / r1.size.width;
    float sy = r2.size.height / r1.size.height;
    JXTransform t = JXTransformMakeTranslation(-r1.origin.x, -r1.origin.y);
    t = JXTransformConcat(t, JXTransformMakeScale(sx, sy));
    return JXTransformConcat(t, JXTransformMakeTranslation(r2.origin.x, r2.origin.y));
}

JXTransform JXTransformFromCTM(double* m) {
    return JXTransform{static_cast<float>(m[0]), static_cast<float>(m[1]),
                       static_cast<float>(m[2]), static_cast<float>(m[3]),
                       static_cast<float>(m[4]), static_cast<float>(m[5])};
}

JXTransform JXTransformFromCTM(float* m) {
    return JXTransform{m[0], m[1], m[2], m[3], m[4], m[5]};
}

JXString* JXStringFromJXTransform(JXTransform t) {
    return _JXString("[%f, %f, %f, %f, %f, %f]", t.a, t.b, t.c, t.d, t.tx, t.ty);
}

JXTransform FTransfromFromSizeRotated(JXSize size, int rotation) {
    // The remainder keeps the sign of the rotation, so -90 becomes 270 here; 450 becomes 90.
    int r = rotation % 360;
    if (r < 0) {
        r += 360;
    }
    // These are the sizes after rotation: at 270 degrees x becomes w - y, so w spans the page's
    // unrotated height.
    float w = size.width;
    float h = size.height;
    // The tiny entries are what single-precision cos 90 and sin 180 leave where exact
    // arithmetic has 0; the page parsers were tuned against them.
    switch (r) {
    case 90:
        return JXTransform{-4.371139e-8f, 1, 1, 4.371139e-8f, 0, 0};
    case 180:
        return JXTransform{-1, 8.742278e-8f, 8.742278e-8f, 1, w, 0};
    case 270:
        return JXTransform{-4.371139e-8f, -1, -1, 4.371139e-8f, w, h};
    default:
        return JXTransform{1, 0, -0.0f, -1, 0, h};
    }
}
