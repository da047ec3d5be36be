// Column alignment from how cell texts line up, cell names and default values.
#pragma once

#include "excel/JXExcelStyle.h"

class JXArray;
class JXString;

struct JXExcelLine {
    int32_t index;
    float x;
    float width;
    float height;
    char align; // 'N' before alignment, then 'L', 'R' or 'C'
};

struct JXExcelPhoneticProperty {
    int32_t fontId;
    char type[64];
    char alignment[32];
};

// The endpoint ('H' head, 'M' middle, 'T' tail) shared by most lines of equal height.
void jx_excel_findMostCommonEndpoint(JXExcelLine* lines, int count, float xTolerance,
                                     float heightTolerance, char* type, float* position);
void jx_excel_alignLines(JXExcelLine* lines, int count, char type, float position, float tolerance,
                         float unionLeft, float unionRight, float unionCenter);

class JXExcelUtilities {
public:
    // Sets the alignment of the cells (JXExcelCell) of one column.
    static void UpdateColumnCellsAlignment(JXArray* cells);
    // "B3" for row 3, column 2; autoreleased.
    static JXString* getColumnRowName(int row, int column);
    // Autoreleased letters, or null below 1.
    static JXString* getColumnName(int column);
    static int getColumnNumber(const char* letters);
    static double defaultFontSize() { return 10; }
    static JXString* defaultFontName();
    static JXExcelPhoneticProperty defaultPhoneticProperty();
    static JXExcel_Font defaultExcelFont();
};
