// The style table of a workbook ("/xl/styles.xml"): fonts, number formats and cell formats
// collected from several worker threads, one entry per distinct value.
#pragma once

#include "foundation/JXArray.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXObject.h"

#include <cstdint>
#include <mutex>

class JXColor;
class JXString;
class JXXMLFileWriter;

enum JXExcel_Xf_Alignment_Horizontal : int32_t {
    JXExcel_Xf_Alignment_Horizontal_Left = 0,
    JXExcel_Xf_Alignment_Horizontal_Center = 1,
    JXExcel_Xf_Alignment_Horizontal_Right = 2,
};
const char* JXExcel_Xf_Alignment_HorizontalString(JXExcel_Xf_Alignment_Horizontal h);

struct JXExcel_Xf_Alignment {
    char vertical[64];
    char horizontal[64];
    int32_t indent;
    bool wrapText;
    int32_t readingOrder; // 0: from the text, 2: right to left
};

struct JXExcel_Font {
    double size;
    char colorText[32];
    char name[256];
    char family[256];
    char charset[64];
    char scheme[64];
    bool bold, italic, strike, outline, shadow;
    char underline[64];
    char vertAlign[64];
};

struct JXExcel_Xf {
    int32_t numFmtId, fontId, fillId, borderId, xfId;
    bool applyNumberFormat, applyFont, applyFill, applyBorder, applyAlignment, applyProtection;
    JXExcel_Xf_Alignment alignment;
};

// Autoreleased letters of a column number from 1 (1 "A", 27 "AA", 703 "AAA"); "A" below 1.
JXString* JXExcel_ConvertColmun2Letter(int column);
JXExcel_Xf_Alignment JXExcel_CreateExcelXFAlignment(const char* horizontal, const char* vertical,
                                                    bool wrap);
bool JXExcel_IsEqualAlignment(const JXExcel_Xf_Alignment& a, const JXExcel_Xf_Alignment& b);
bool JXExcel_IsEqualFont(const JXExcel_Font& a, const JXExcel_Font& b);

class JXExcelStyleNumFmt : public JXObject {
public:
    JXExcelStyleNumFmt(int32_t id, JXString* code);
    ~JXExcelStyleNumFmt() override;
    const char* idClassName() override { return "JXExcelStyleNumFmt"; }
    const char* className() override { return "JXExcelStyleNumFmt"; }
    int32_t numFmtId = 178;
    JXString* formatCode = nullptr;
};

class JXExcelStyleFont : public JXObject {
public:
    // The colour is copied; null means black.
    JXExcelStyleFont(const JXExcel_Font& font, JXColor* color);
    ~JXExcelStyleFont() override;
    const char* idClassName() override { return "JXExcelStyleFont"; }
    const char* className() override { return "JXExcelStyleFont"; }
    bool isEqualToFont(JXExcelStyleFont* other);
    JXExcel_Font font;
    JXColor* color = nullptr;
};

class JXExcelStyleFill : public JXObject {
public:
    explicit JXExcelStyleFill(const char* pattern);
    ~JXExcelStyleFill() override;
    const char* idClassName() override { return "JXExcelStyleFill"; }
    const char* className() override { return "JXExcelStyleFill"; }
    char patternType[40];
    JXRect frame{};
    JXColor* fgColor = nullptr;
};

class JXExcelStyleBorder : public JXObject {
public:
    const char* idClassName() override { return "JXExcelStyleBorder"; }
    const char* className() override { return "JXExcelStyleBorder"; }
    // left, right, top, bottom, diagonal
    char style[5][40] = {};
    char color[5][32] = {};
};

class JXExcelStyleXf : public JXObject {
public:
    JXExcelStyleXf();
    const char* idClassName() override { return "JXExcelStyleXf"; }
    const char* className() override { return "JXExcelStyleXf"; }
    static JXExcel_Xf defaultXf();
    JXExcel_Xf xf;
};

class JXExcelStyle : public JXObject {
public:
    JXExcelStyle();
    ~JXExcelStyle() override;
    const char* idClassName() override { return "JXExcelStyle"; }
    const char* className() override { return "JXExcelStyle"; }

    // Id of the code (custom formats from 176); -1 for a null code.
    int collectNumberFormat(JXString* code);
    int collectStyleFonts(JXExcelStyleFont* font);
    int getFillIdWithCellFrame(JXRect frame);
    int collectCellXfs(int numFmtId, int fontId, int fillId, const JXExcel_Xf_Alignment& align);
    // A text cell: the built-in Text format (49), fill 0, no wrapping.
    int collectCellXfs(int fontId, const char* horizontal, const char* vertical,
                       int readingOrder = 0);

    // Writes folder/xl/styles.xml; false when the part could not be written completely.
    bool writeAllStylesToFolder(JXString* folder);
    // The same part's root element through w, whose failures stay on it.
    void writeAllStyles(JXXMLFileWriter* w);

    JXArray numFmts;
    JXArray fonts;
    JXArray fills;
    JXArray borders;
    JXArray cellStyleXfs;
    JXArray cellXfs;
    JXArray cellStyles;
    JXArray dxfs;
    JXArray tableStyles;
    std::mutex numFmtLock, fontLock, fillLock, cellXfLock;

private:
    void writeNumFmts(JXXMLFileWriter* w);
    void writeFonts(JXXMLFileWriter* w);
    void writeFills(JXXMLFileWriter* w);
    void writeBorders(JXXMLFileWriter* w);
    void writeCellStyleXfs(JXXMLFileWriter* w);
    void writeCellXfs(JXXMLFileWriter* w);
    void writeDXfs(JXXMLFileWriter* w);
    void writeTableStyles(JXXMLFileWriter* w);
};
