// The 2D affine matrix of the page models: (x, y) maps to (a*x + c*y + tx, b*x + d*y + ty),
// the element order of a PDF matrix [a b c d e f]. All arithmetic is single precision and no
// argument is validated: a singular matrix inverts to infinities or NaN.
#ifndef JX_FOUNDATION_JXTRANSFORM_H
#define JX_FOUNDATION_JXTRANSFORM_H

#include "foundation/JXGeometry.h"

class JXString;

struct JXTransform {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;
};

extern const JXTransform JXTransformIdentity;

JXTransform JXTransformMakeTranslation(float tx, float ty);
JXTransform JXTransformMakeScale(float sx, float sy);
// Angle in radians.
JXTransform JXTransformMakeRotation(float angle);
// The translation, scale or rotation applied before t.
JXTransform JXTransformTranslate(JXTransform t, float dx, float dy);
JXTransform JXTransformScale(JXTransform t, float sx, float sy);
JXTransform JXTransformRotate(JXTransform t, float angle);
// t1 followed by t2 (the product t1 x t2 with points as row vectors).
JXTransform JXTransformConcat(JXTransform t1, JXTransform t2);
JXTransform JXTransformInvert(JXTransform t);
bool JXTransformIsIdentity(JXTransform t);
bool JXTransformEqualToTransform(JXTransform t1, JXTransform t2);
// The axis-aligned bounding box of the rectangle's four corners mapped by t.
JXRect JXRectApplyAffineTransform(JXRect r, JXTransform t);
// The transform that maps r1 onto r2.
JXTransform JXTransformFromRect(JXRect r1, JXRect r2);
// Six values, each narrowed to float.
JXTransform JXTransformFromCTM(double* m);
JXTransform JXTransformFromCTM(float* m);
// "[%f, %f, %f, %f, %f, %f]", a new autoreleased JXString.
JXString* JXStringFromJXTransform(JXTransform t);
// From a page's space into a space with its origin at the top left, for the page's (rotated)
// size and its rotation in degrees; rotations other than 90, 180 and 270 count as 0.
JXTransform FTransfromFromSizeRotated(JXSize size, int rotation);

#endif
