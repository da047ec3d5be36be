// Process-wide settings of the spreadsheet converter. The facade replaces the manager at the
// start of every conversion, before any worker runs; afterwards it is only read.
#pragma once

#include <cstdint>

class JXString;
class JXPDF2ExcelOptions;

class JXExcelManager {
public:
    static JXExcelManager* SharedInstance();
    static void DestoryInstance();

    // A null record keeps the defaults of the command line.
    void setOptions(JXPDF2ExcelOptions* options);

    int32_t overlapTextOption();
    int32_t mode();
    bool isNeedCollectCGPaths();
    bool isNeedCollectFills();
    bool isNeedValidNumbers();
    bool isNeedDefaultFontName();
    bool isNeedDefaultFontSize();
    bool isNeedDefaultColumnWidth();
    bool isNeedDefaultRowHeight();
    bool isNeedWrapText();
    bool isNeedMergeCells();
    bool isSpecialVersion();
    bool isAllInOneSheetEnabled();
    bool isAllInOneSheetAddToRow();
    static bool IsBlankSpace(JXString* text);

    JXString* thousandsSeparator = nullptr;

private:
    JXExcelManager();
    ~JXExcelManager();
    JXPDF2ExcelOptions* options = nullptr;
};
