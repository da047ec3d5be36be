// Edits of 24-bit BMP bitmaps in memory: rectangles, blending, flips, size, rotation and
// colours. Positions outside a bitmap are skipped silently; a bitmap without pixel rows
// counts as 0 × 0.
#pragma once

#include "image/CBmp.h"
#include "selftest/libbmp/Point.h"

// Parts of the rectangle outside the source stay black.
CBmp BmpCopy(CBmp& src, const TagPoint& corner, unsigned width, unsigned height);
// As BmpCopy, painting the copied source pixels with the fill colour.
CBmp BmpCut(CBmp& src, const TagPoint& corner, unsigned width, unsigned height, const TagRGB& fill);
void BmpPaste(CBmp& dst, const CBmp& pasted, const TagPoint& corner);
// target × weight + blended × (1 − weight); false, changing nothing, for a weight outside 0..1.
bool BmpTransparent(CBmp& dst, const CBmp& blended, double weight, const TagPoint& corner);
void BmpHorFlip(CBmp& bmp);
void BmpVerFlip(CBmp& bmp);
// Nearest neighbour with aligned end points; a zero size leaves the bitmap unchanged.
void BmpResize(CBmp& bmp, unsigned width, unsigned height);
// False, leaving `out` unchanged, when the turned point falls below 0 in x or y.
bool BmpRotatePoint(const TagPoint& centre, double angle, const TagPoint& point, TagPoint& out);
void BmpTransNoColor(CBmp& bmp);
void BmpTransBlackWhite(CBmp& bmp, double factor);
void BmpReverseColor(CBmp& bmp);
void BmpAdjustBr(CBmp& bmp, double gain, double offset);
// Average of every byte; 0 for an empty bitmap.
unsigned BmpCalcAvgColor(const CBmp& bmp);
// Turns the rectangle about the centre; uncovered parts keep the fill colour.
void BmpRotate(CBmp& bmp, const TagPoint& centre, double angle, const TagPoint& corner,
               unsigned width, unsigned height, const TagRGB& fill);
