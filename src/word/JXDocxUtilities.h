// Default values of the WordprocessingML property records and their writers, shared by every
// docx page writer. The writers take a writer whose WordprocessingML namespace is bound to the
// prefix w, write one element and leave the writer at the depth they found it; children come
// in the order the schema gives them. Write failures stay on the writer (hasError). Records are
// passed by value, so nothing here changes the caller's copy.
#pragma once

#include "foundation/JXGeometry.h"
#include "foundation/JXRange.h"
#include "ooxml/JXDocxValueTypes.h"

#include <string>

class JXColor;
class JXXMLFileWriter;

class JXDocxUtilities {
public:
    // ---- defaults ----
    static JXDocx_RPr defaultRProperty();
    static JXDocx_PPr defaultPProperty();
    static JXDocx_Tabs defaultTabsProperty();
    static JXDocx_Cols defaultColsProperty();
    static JXDocx_PgMar defaultPageMarginProperty();
    static JXDocx_SectPr defaultSectPropertyHidden();
    static JXDocx_Border defaultBorder_SingleLine();
    static JXDocx_Border defaultBorder_None();
    static JXDocx_Borders defaultPageBordersNone();
    static JXDocx_Borders defaultTableBorders();
    static JXDocx_Borders defaultCellBorders();
    static JXDocx_Shading defaultShading();
    static JXDocx_Margin defaultMargin();
    static JXDocx_Margins defaultMargins();
    static JXDocx_TblpPr defaultTblpProperty();
    static JXDocx_TblPr defaultTblProperty();
    static JXDocx_TblGrid defaultTblGridProperty();
    static JXDocx_TrPr defaultTrProperty();
    static JXDocx_TcPr defaultTcProperty();

    // ---- writers ----
    // rightToLeft adds w:rtl: the run holds right-to-left text, stored in reading order.
    // Black and no proofing, which the run defaults give (WriteRunDefaults), are left out; the
    // font is named through its character style (FontStyleId).
    static void WriteRProperty(JXDocx_RPr rPr, JXXMLFileWriter* writer, bool rightToLeft = false);
    // Equal for two run properties exactly when WriteRProperty writes the same w:rPr.
    static std::string RPropertyKey(JXDocx_RPr rPr, bool rightToLeft = false);
    // Whether the two keys would be equal were both without character spacing, left to
    // right; asked for each pair of neighbouring runs, so no key is built.
    static bool SameRPropertyKeyWithoutSpacing(const JXDocx_RPr& a, const JXDocx_RPr& b);
    // Namespace of the Word 2010 run extensions (prefix w14), ignorable by older readers.
    static char kWordml2010Namespace[];
    // The int is not used.
    static void WritePProperty(JXDocx_PPr pPr, JXDocx_RPr rPr, JXDocx_SectPr sectPr,
                               JXDocx_Tabs tabs, bool autoSpaceDN, bool autoSpaceDE, int unused,
                               JXXMLFileWriter* writer);
    // A w:p holding only its w:pPr (no tabs, no autoSpace, spacing after 0).
    static void Write1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                 JXDocx_SectPr sectPr, JXXMLFileWriter* writer);
    static void WriteSectProperty(JXDocx_SectPr sectPr, JXXMLFileWriter* writer);
    // The w:rPr of w:rPrDefault that the run properties above rely on, in the given font and
    // size in half points (Times New Roman and 24 when empty).
    static void WriteRunDefaults(const std::string& fontName, const std::string& halfPoints,
                                 JXXMLFileWriter* writer);
    // A w:style of type character for the font whose id FontStyleId gave; false (nothing
    // written) when the id is not one.
    static bool WriteFontStyle(const std::string& styleId, JXXMLFileWriter* writer);
    // The page margins as written to a section property.
    static JXDocx_PgMar WrittenPageMargins(JXDocx_PgMar margins);
    static void WriteTblProperty(JXDocx_TblPr tblPr, JXXMLFileWriter* writer);
    // Nothing for a grid of no column; at most 64 columns.
    static void WriteTblGridProperty(JXDocx_TblGrid grid, JXXMLFileWriter* writer);
    static void WriteTrProperty(JXDocx_TrPr trPr, JXXMLFileWriter* writer);
    // The table's rowCount and colCount must be set.
    static void WriteTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                JXDocx_TblPr tblPr, JXXMLFileWriter* writer);
    static void _WriteBorderProperty(JXDocx_Border border, const char* name,
                                     JXXMLFileWriter* writer);
    static bool _IsBorderEqualTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                         JXDocx_TblPr tblPr);

    // ---- colours, names and texts ----
    // One of the sixteen highlight names, or null when the colour matches none.
    static const char* NameFromColorValue(JXDocx_Color color);
    // Each channel times 255, truncated; opaque black for null.
    static JXDocx_Color JXDocxColorFromJXColor(JXColor* color);
    // The style text of a VML text path. A new text each call, so page threads never share it.
    static std::string TextPathStyleForRProperty(JXDocx_RPr rPr);
    // Always null: the program ships no such resources.
    static const char* PathInLibBundleForResource(const char* name);
    // The first font name as written in w:rFonts: style words removed (at most 1023 bytes).
    static std::string CleanFontName(const char* name, bool bold, bool italic);
    // The id of the character style that names a font: "F" and the name with every byte but
    // ASCII letters and digits written "_XX" (hex), so that distinct names get distinct ids.
    static std::string FontStyleId(const std::string& fontName);
    // The font name back from such an id; false when the text is no such id.
    static bool FontNameForStyleId(const std::string& styleId, std::string* fontName);
};

// |a - b| < tolerance.
bool isAlmostEqual(float a, float b, float tolerance);
// a < b - tolerance.
bool isAlmostSmaller(float a, float b, float tolerance);
// Both coordinates differ by less than the tolerance.
bool isAlmostEqualPoint(JXPoint p, JXPoint q, float tolerance);
