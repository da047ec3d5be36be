// Word property records written as CSS declarations for the HTML output. Each writer appends
// to a string that the caller writes as one style attribute; the grid and cell writers also
// write elements and attributes. The layout (exact page, text flow, other) and the paragraph
// mode come from the options; null stands for the defaults of a new options record.
#pragma once

#include "foundation/JXRange.h"
#include "ooxml/JXDocxValueTypes.h"

#include <string>

class JXDED2IdirOptions;
class JXHTMLFileWriter;
class JXString;

class JXHTMLUtilities {
public:
    // Run CSS. With paragraph properties, only what differs from their paragraph-mark run is
    // written, and script, letter spacing and scale follow.
    static void WriteRProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_RPr rPr,
                               const JXDocx_PPr* pPr);
    // Paragraph CSS; of the section only the page width is read, and the run properties, tab
    // stops, flags and count are not read.
    static void WritePProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_PPr pPr,
                               JXDocx_RPr rPr, JXDocx_SectPr sectPr, JXDocx_Tabs tabs,
                               bool autoSpaceDN, bool autoSpaceDE, int unused);
    // One of the sixteen highlight names, or null. Word names, not CSS ones: the writers here
    // always write colours as hex.
    static const char* NameFromColorValue(JXDocx_Color color);
    static void WriteTblProperty(const JXDED2IdirOptions* options, JXString* out,
                                 JXDocx_TblPr tblPr, const JXDocx_SectPr* sectPr);
    // A colgroup with one col per column; nothing for no column (at most 64).
    static void WriteTblGridProperty(const JXDED2IdirOptions* options, JXDocx_TblGrid grid,
                                     JXHTMLFileWriter* writer);
    static void WriteTrProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_TrPr trPr);
    // Writes colspan and rowspan on the cell's open start tag, and the cell CSS into out.
    static void WriteTcProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_TcPr tcPr,
                                JXRange columns, JXRange rows, JXDocx_TblPr tblPr,
                                JXDocx_TblGrid grid, JXHTMLFileWriter* writer);

    // The Word options of the running conversion, or null (the writers then use defaults).
    static const JXDED2IdirOptions* CurrentOptions();

    // "#RRGGBB".
    static std::string CSSColor(JXDocx_Color color);
    // The name as the inside of a single-quoted CSS string: quote and backslash escaped, and
    // control characters as hex escapes, so no font name can end the declaration.
    static std::string CSSStringEscape(const char* text);
    // The value of font-family for a run's family: the quoted family, then the generic family
    // of its kind, so a browser without the font keeps its look and widths roughly.
    static std::string CSSFontFamily(const char* family, bool serif);
};
