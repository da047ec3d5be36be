/*
 * Works out the horizontal alignment of the cells in a column from where their text boxes lie, and
 * provides column-name conversions and default font settings. For alignment, the cells that don't
 * span columns are turned into lines, the edge or middle most of them share is found, and each
 * line is then classified against it. Spanning cells are placed last, using the bounds of the
 * others.
 */
#include "excel/JXExcelUtilities.h"

#include "excel/JXExcelRunText.h"
#include "excel/JXExcelSheet.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
constexpr float kEndpointXTolerance = 1.5f;
constexpr float kEndpointHeightTolerance = 0.5f;
constexpr float kAlignTolerance = 3.0f;
constexpr float kSpanRightSlack = 5.0f;
constexpr float kUnsetUnion = -1.0f;
} // namespace

// Lets each line propose its left edge, middle and right edge, and counts the lines that agree
// within a; lines whose height differs by more than b don't vote. For equally high lines at x 10,
// 20 and 30 with widths 50, 40 and 30, the right edges all lie at 60, giving 3 votes against 1, so
// the result is 'T' at 60. On invalid input the outputs stay untouched, so callers should preset
// them.
void jx_excel_findMostCommonEndpoint(JXExcelLine* lines, int count, float a, float b, char* type,
                                     float* position) {
    if (!lines || count < 1 || !type || !position)
        return;
    if (count == 1) {
        *type = 'H';
        *position = lines[0].x;
        return;
    }
    int bestHead = 0, bestMiddle = 0, bestTail = 0;
    float headPos = 0, middlePos = 0, tailPos = 0;
    for (int i = 0; i < count; ++i) {
        const JXExcelLine& p = lines[i];
        int head = 0, middle = 0, tail = 0;
        for (int j = 0; j < count; ++j) {
            const JXExcelLine& q = lines[j];
            if (std::fabs(q.height - p.height) > b)
                continue;
            if (std::fabs(q.x - p.x) <= a)
                ++head;
            if (std::fabs((q.x + q.width / 2) - (p.x + p.width / 2)) <= a)
                ++middle;
            if (std::fabs((q.x + q.width) - (p.x + p.width)) <= a)
                ++tail;
        }
        // The strict comparison keeps the earliest line's position when several get the same
        // number of votes.
        if (head > bestHead) {
            bestHead = head;
            headPos = p.x;
        }
        if (middle > bestMiddle) {
            bestMiddle = middle;
            middlePos = p.x + p.width / 2;
        }
        if (tail > bestTail) {
            bestTail = tail;
            tailPos = p.x + p.width;
        }
    }
    // Left edges win any tie. Between middle and right edge a tie goes to the right edge, as the
    // middle needs strictly more votes.
    if (bestHead >= bestMiddle && bestHead >= bestTail) {
        *type = 'H';
        *position = headPos;
    } else if (bestMiddle > bestTail) {
        *type = 'M';
        *position = middlePos;
    } else {
        *type = 'T';
        *position = tailPos;
    }
}

void jx_excel_alignLines(JXExcelLine* lines, int count, char type, float position, float t,
                         float left, float right, float centre) {
    if (!lines || count < 1)
        return;
    // The bounds are computed here only if all three are below the limit. If just one isn't, all
    // three are used as passed.
    if (left < kUnsetUnion && right < kUnsetUnion && centre < kUnsetUnion) {
        left = lines[0].x;
        right = lines[0].x + lines[0].width;
        for (int i = 1; i < count; ++i) {
            left = std::fmin(left, lines[i].x);
            right = std::fmax(right, lines[i].x + lines[i].width);
        }
        centre = left + (right - left) / 2;
    }
    for (int i = 0; i < count; ++i) {
        JXExcelLine& l = lines[i];
        float x = l.x, w = l.width, m = x + w / 2;
        char code = 0;
        if (type == 'M' && std::fabs(m - position) <= t)
            code = 'C';
        else if (type == 'T' && x + w > std::fmin(left, position) - t)
            code = 'R';
        else if (type == 'H' && x < std::fmax(left, position) + t)
            code = 'L';
        // Lines that miss the common position are judged by the column's bounds. With type 'H',
        // position 10, bounds 10 to 100, centre 55 and t = 3, a line at x 60 with width 40 has its
        // middle at 80, well past the centre, and becomes 'R'. One at x 40 with width 30 has its
        // middle at 55 and becomes 'C'.
        if (!code) {
            if (std::fabs(x - left) <= t)
                code = 'L';
            else if (std::fabs(x - right) <= t)
                code = 'R';
            else if (std::fabs(m - centre) <= t)
                code = 'C';
            else if (centre < m)
                code = 'R';
            else
                code = 'L';
        }
        l.align = code;
    }
}

// Needs the text box values in each itemInfo to be filled in beforehand. With fewer than two
// usable cells there is nothing to compare, and all alignments stay as they are, those of spanning
// cells included.
void JXExcelUtilities::UpdateColumnCellsAlignment(JXArray* cells) {
    if (!cells || cells->count < 2)
        return;
    std::vector<JXExcelLine> lines;
    for (int i = 0; i < (int)cells->count; ++i) {
        auto* cell = static_cast<JXExcelCell*>(cells->objectAtIndex(i));
        JXExcelStringItem* item = cell ? cell->stringItem : nullptr;
        // Spanning cells would distort the column's edges, so they don't vote and are handled in
        // the last loop.
        if (!item || item->columnSpan > 0 || item->runs.count < 1)
            continue;
        JXExcelStringItemInfo* info = item->itemInfo;
        // Skipped cells make positions in lines differ from those in cells, so the original index
        // travels along for writing the result back.
        lines.push_back(
            JXExcelLine{i, info->textBoxX, info->textBoxWidth, info->textBoxHeight, 'N'});
    }
    if (lines.size() < 2)
        return;
    char type = 'H';
    float position = 0;
    jx_excel_findMostCommonEndpoint(lines.data(), (int)lines.size(), kEndpointXTolerance,
                                    kEndpointHeightTolerance, &type, &position);
    float left = lines[0].x, right = lines[0].x + lines[0].width;
    for (const auto& l : lines) {
        left = std::fmin(left, l.x);
        right = std::fmax(right, l.x + l.width);
    }
    float centre = left + (right - left) / 2;
    jx_excel_alignLines(lines.data(), (int)lines.size(), type, position, kAlignTolerance, left,
                        right, centre);
    for (const auto& l : lines) {
        auto* cell = static_cast<JXExcelCell*>(cells->objectAtIndex(l.index));
        cell->alignment = l.align == 'R'   ? JXExcel_Xf_Alignment_Horizontal_Right
                          : l.align == 'C' ? JXExcel_Xf_Alignment_Horizontal_Center
                                           : JXExcel_Xf_Alignment_Horizontal_Left;
    }
    // Spanning cells go left unless they start right of the centre and also reach at least 5 past
    // the right bound. With bounds 10 to 110 the centre is 60: x 70 with width 60 ends at 130 and
    // goes right, while x 40 with the same end stays left.
    for (int i = 0; i < (int)cells->count; ++i) {
        auto* cell = static_cast<JXExcelCell*>(cells->objectAtIndex(i));
        JXExcelStringItem* item = cell ? cell->stringItem : nullptr;
        if (!item || item->columnSpan < 1)
            continue;
        float x = item->itemInfo->textBoxX, w = item->itemInfo->textBoxWidth;
        cell->alignment = (x <= centre || x + w < right + kSpanRightSlack)
                              ? JXExcel_Xf_Alignment_Horizontal_Left
                              : JXExcel_Xf_Alignment_Horizontal_Right;
    }
}

// Row 3, column 28 gives "AB3". A column below 1 is treated as column A here, whereas
// getColumnName returns null for it.
JXString* JXExcelUtilities::getColumnRowName(int row, int column) {
    return _JXString("%s%d", JXExcel_ConvertColmun2Letter(column)->UTF8String(), row);
}

JXString* JXExcelUtilities::getColumnName(int column) {
    if (column < 1)
        return nullptr;
    return JXExcel_ConvertColmun2Letter(column);
}

// Reverses the letter conversion: 'A' is 65, so it counts as 1, and "AB" gives 1 * 26 + 2 = 28.
// Null or empty text gives 0. Characters aren't checked, so pass only capital letters, without the
// row digits of a cell reference.
int JXExcelUtilities::getColumnNumber(const char* letters) {
    int n = 0;
    for (const char* p = letters; p && *p; ++p)
        n = n * 26 + (*p - 64);
    return n;
}

// The same name is set in defaultExcelFont and used as the fallback in JXExcelStyle::writeFonts;
// keep the three in step.
JXString* JXExcelUtilities::defaultFontName() {
    return _JXString("%s", "Arial");
}

JXExcelPhoneticProperty JXExcelUtilities::defaultPhoneticProperty() {
    JXExcelPhoneticProperty p{};
    p.fontId = 1;
    snprintf(p.type, sizeof(p.type), "%s", "noConversion");
    snprintf(p.alignment, sizeof(p.alignment), "%s", "left");
    return p;
}

// Becomes font 0 of each JXExcelStyle. Bold and italic are false through the zeroing braces.
// writeFonts takes the colour from JXExcelStyleFont, not from colorText, and doesn't write family,
// charset or scheme.
JXExcel_Font JXExcelUtilities::defaultExcelFont() {
    JXExcel_Font f{};
    f.size = 12;
    snprintf(f.colorText, sizeof(f.colorText), "%s", "000000");
    snprintf(f.name, sizeof(f.name), "%s", "Arial");
    snprintf(f.family, sizeof(f.family), "%s", "3");
    snprintf(f.charset, sizeof(f.charset), "%s", "134");
    snprintf(f.scheme, sizeof(f.scheme), "%s", "minor");
    return f;
}
