// The Word column property of a section with several columns: even columns when a common
// width and space fit between the columns' text, else one width and space per column.
#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "word/JXDocxRunTextLine.h"

#include <algorithm>
#include <cmath>

namespace {

JXArray* columnAt(JXArray* columns, long i) {
    return static_cast<JXArray*>(columns->objectAtIndex((int)i));
}

// Seeds the minimum from the first line instead of the starting 0, which would otherwise win over
// every positive x. A null or empty column gives 0.
float leftXOf(JXArray* lines) {
    float x = 0;
    for (long i = 0; lines && i < lines->count; i++) {
        float lx = static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i))->lineFrame.origin.x;
        x = i == 0 ? lx : std::min(x, lx);
    }
    return x;
}

// Floors to hundredths of a point; single-precision noise just under a hundredth (a gap of
// 10 measured as 9.99997) must not cost a whole hundredth.
constexpr double kHundredthsNoise = 1e-2;

// For 9.99997 the sum is 999.997 + 0.01 = 1000.007, which floors to 1000 and gives 10; 9.994 still
// gives 9.99.
float floorHundredths(double v) {
    return (float)(std::floor(v * 100 + kHundredthsNoise) / 100);
}

} // namespace

// The width of the space behind each line's text counts as part of the line, so a gap measured
// from this edge starts after that space. A null or empty array gives 0.
float JXDocxPageSection::_maxRightXOfLineArrayA_SpaceBehind(JXArray* lines) {
    float x = 0;
    for (long i = 0; lines && i < lines->count; i++) {
        auto* line = static_cast<JXDocxRunTextLine*>(lines->objectAtIndex((int)i));
        float right = line->lineFrame.origin.x + line->lineFrame.size.width + line->behindTextSpaceWidth();
        x = i == 0 ? right : std::max(x, right);
    }
    return x;
}

// Finds the narrowest positive gap between neighbouring columns, takes the margin off it and keeps
// the result between the minimum and maximum space. Gaps of zero or less are passed over, and a ==
// 0 means that none has been found yet.
float JXDocxPageSection::minSeparatedColumSpace() {
    long n = columnGroupArray ? columnGroupArray->count : 0;
    if (n < 2)
        return kJXDocxColumnSpaceMin;
    float a = 0;
    for (long i = 0; i + 1 < n; i++) {
        float g = leftXOf(columnAt(columnGroupArray, i + 1)) -
                  _maxRightXOfLineArrayA_SpaceBehind(columnAt(columnGroupArray, i));
        if (g > 0 && (a == 0 || g < a))
            a = g;
    }
    double b = (double)a - kJXDocxColumnSpaceMargin;
    if (b > kJXDocxColumnSpaceMax)
        return kJXDocxColumnSpaceMax;
    float c = floorHundredths(b);
    return c < kJXDocxColumnSpaceMin ? kJXDocxColumnSpaceMin : c;
}

// Tests whether columns of one width, parted by the trial space, keep the text clear of the split
// points. On success the space may come back changed; on failure it is left as it was. Fewer than
// two columns, or a null pointer, count as even.
bool JXDocxPageSection::isPageSectionEquallySeparatedColums(float* space) {
    long n = columnGroupArray ? columnGroupArray->count : 0;
    if (n < 2 || space == nullptr)
        return true;
    float s = *space;
    const JXDocx_PgMar& mar = sectProperty.pgMar;
    // A page 600 wide with margins of 50, two columns and a space of 20 gives (600 - 100 - 20) / 2
    // = 240.
    float w = (sectProperty.pgSz.width - mar.left - mar.right - s * (float)(n - 1)) / (float)n;
    float m = s;
    for (long i = 0; i + 1 < n; i++) {
        float split = mar.left + w * (float)(i + 1) + s / 2;
        float right = _maxRightXOfLineArrayA_SpaceBehind(columnAt(columnGroupArray, i));
        float left = leftXOf(columnAt(columnGroupArray, i + 1));
        // Both comparisons are strict, so text that just touches the split already fails.
        if (!(right < split && split < left))
            return false;
        // Starting from the trial space, m can only shrink here, down to the tightest clearance on
        // either side of a split.
        m = std::min({m, split - right, left - split});
        if (m < kJXDocxColumnSpaceMin)
            return false;
    }
    // Larger clearances give up more, 1 or 2 points, before the rounding down; 12.345 in the band
    // that gives up 1 becomes 11.34. A value of 1 or less is kept as it is.
    if (m > 1) {
        if (m < (float)kJXDocxColumnSpaceMargin)
            m = floorHundredths(m);
        else if (m < kJXDocxColumnSpaceStep1)
            m = (float)kJXDocxColumnSpaceMargin;
        else if (m < kJXDocxColumnSpaceStep2)
            m = floorHundredths((double)m - 1);
        else if (m < kJXDocxColumnSpaceMax)
            m = floorHundredths((double)m - 2);
        else
            m = kJXDocxColumnSpaceMax;
    }
    *space = m;
    return true;
}

// The smallest gap is measured first because the even test needs it as its trial space and may
// change it. With fewer than two columns the section's column property is left alone.
void JXDocxPageSection::createSectProperty_Cols() {
    long n = columnGroupArray ? columnGroupArray->count : 0;
    if (n < 2)
        return;
    float s = minSeparatedColumSpace();
    bool even = isPageSectionEquallySeparatedColums(&s);
    const JXDocx_PgMar& mar = sectProperty.pgMar;
    float pageWidth = sectProperty.pgSz.width;
    std::vector<JXDocx_Col> table((size_t)n);
    float equalWidth = 0, evenSpace = 0;
    if (even) {
        // Worked out again with the space the test returned, so that the widths and spaces still
        // add up to the text width.
        float w = (pageWidth - mar.left - mar.right - (float)(n - 1) * s) / (float)n;
        for (JXDocx_Col& c : table)
            c = JXDocx_Col{w, s};
        equalWidth = w;
        evenSpace = s;
    } else {
        // x follows the columns as written, not as measured, so each rounding up is absorbed by
        // the next column's width. From x = 50, with the next column at 300.4 and a space of 20,
        // the width is ceil(230.4) = 231 and x moves to 301.
        float x = mar.left;
        for (long i = 0; i + 1 < n; i++) {
            float nextLeft = leftXOf(columnAt(columnGroupArray, i + 1));
            float g = nextLeft - _maxRightXOfLineArrayA_SpaceBehind(columnAt(columnGroupArray, i));
            float space = g >= kJXDocxColumnSpaceMax ? kJXDocxColumnSpaceMax
                          : g < kJXDocxColumnSpaceMin ? kJXDocxColumnSpaceMin
                                                      : g;
            float width = std::ceil(nextLeft - space - x);
            table[(size_t)i] = JXDocx_Col{width, space};
            x += width + space;
        }
        // The last column takes whatever is left up to the right margin and has no space after it.
        table[(size_t)(n - 1)] = JXDocx_Col{pageWidth - mar.right - x, 0};
    }
    // The section property only borrows the table's storage, so columnTable must be filled before
    // data() is taken and must not be resized afterwards without setting the pointer again.
    columnTable = std::move(table);
    sectProperty.cols.num = (uint64_t)n;
    sectProperty.cols.separator = true;
    // Both values are still 0 when the columns are uneven; the widths are then found only in the
    // table.
    sectProperty.cols.space = evenSpace;
    sectProperty.cols.equalWidth = equalWidth;
    sectProperty.cols.cols = columnTable.data();
}
