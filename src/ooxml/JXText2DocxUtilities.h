// Defaults and WordprocessingML writers of the run, paragraph and section property records
// that the docx writers share (Text to Word first). Every writer takes a writer whose
// WordprocessingML namespace is bound to the prefix w, writes one element and leaves the writer
// at the depth it found it. Nothing here keeps state or reports errors: write failures stay on
// the writer (hasError).
#pragma once

#include "ooxml/JXDocxValueTypes.h"
#include "foundation/JXRange.h"

class JXXMLFileWriter;

class JXText2DocxUtilities {
public:
    static JXDocx_RPr defaultRProperty();
    static JXDocx_PPr defaultPProperty();
    static JXDocx_Tabs defaultTabsProperty();
    static JXDocx_Cols defaultColsProperty();
    static JXDocx_PgMar defaultPageMarginProperty();
    static JXDocx_SectPr defaultSectPropertyHidden();
    static JXDocx_Border defaultBorder_None();
    static JXDocx_Border defaultBorder_SingleLine();
    static JXDocx_Borders defaultPageBordersNone();

    static void WriteRProperty(JXDocx_RPr rPr, JXXMLFileWriter* writer);
    // The int is not used.
    static void WritePProperty(JXDocx_PPr pPr, JXDocx_RPr rPr, JXDocx_SectPr sectPr,
                               JXDocx_Tabs tabs, int unused, JXXMLFileWriter* writer);
    // A w:p holding only its w:pPr.
    static void Write1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                 JXDocx_SectPr sectPr, JXXMLFileWriter* writer);
    static void WriteSectProperty(JXDocx_SectPr sectPr, JXXMLFileWriter* writer);
    static void _WriteBorderProperty(JXDocx_Border border, const char* name,
                                     JXXMLFileWriter* writer);
    static void _WriteMarginProperty(JXDocx_Margin margin, const char* name,
                                     JXXMLFileWriter* writer);

    // One of the sixteen highlight names, or null when the colour matches none.
    static const char* NameFromColorValue(JXDocx_Color color);

    // ---- tables (JXText2DocxUtilities_table.cpp) ----
    static JXDocx_Margin defaultMargin();
    static JXDocx_Margins defaultMargins();
    static JXDocx_Shading defaultShading();
    static JXDocx_Borders defaultTableBorders();
    static JXDocx_Borders defaultCellBorders();
    static JXDocx_TblpPr defaultTblpProperty();
    static JXDocx_TblGrid defaultTblGridProperty();
    static JXDocx_TrPr defaultTrProperty();
    static JXDocx_TcPr defaultTcProperty();
    static JXDocx_TblPr defaultTblProperty();
    static void WriteTblProperty(JXDocx_TblPr tblPr, JXXMLFileWriter* writer);
    // Nothing for a grid of no column; at most 64 columns are written.
    static void WriteTblGridProperty(JXDocx_TblGrid grid, JXXMLFileWriter* writer);
    static void WriteTrProperty(JXDocx_TrPr trPr, JXXMLFileWriter* writer);
    // The table's rowCount and colCount must be set.
    static void WriteTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                JXDocx_TblPr tblPr, JXXMLFileWriter* writer);
    // True when the cell's borders add nothing to the table's.
    static bool _IsBorderEqualTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                         JXDocx_TblPr tblPr);

    static const char* _BOOLValue(int value);
    static const char* _sectTypeValue(JXDocx_PPr_SectType type);
    static const char* _scriptValue(JXDocx_RPr_Script script);
    static const char* _underlineValue(JXDocx_RPr_UnderlineStyle style);
    static const char* _numFmtValue(int value);
    // The local name of an English font name of the table, or null.
    static const char* _LocalFontName(const char* name);
};
