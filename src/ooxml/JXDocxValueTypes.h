// Plain value records of WordprocessingML properties shared by every writer, with their
// enumerations, equality tests and attribute texts. Lengths are in points; text fields are
// fixed-size, zero-terminated byte arrays, font names excepted (see JXDocxFontName). Nothing
// else here allocates or fails; values outside an enumeration give the fallback text of its
// function.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

class JXArray;

struct JXDocx_Color {
    int32_t r, g, b, a; // 0..255; a = 255 is opaque
};

enum JXDocx_Border_Style : int32_t {
    JXDocx_Border_Style_None = 0,
    JXDocx_Border_Style_Nil = 1,
    JXDocx_Border_Style_Single = 2,
    JXDocx_Border_Style_DashDotStroked = 3,
    JXDocx_Border_Style_Dashed = 4,
    JXDocx_Border_Style_DashSmallGap = 5,
    JXDocx_Border_Style_DotDash = 6,
    JXDocx_Border_Style_DotDotDash = 7,
    JXDocx_Border_Style_Dotted = 8,
    JXDocx_Border_Style_Inset = 9,
    JXDocx_Border_Style_Outset = 10,
    JXDocx_Border_Style_Thick = 11,
    JXDocx_Border_Style_ThreeDEmboss = 12,
    JXDocx_Border_Style_ThreeDEngrave = 13,
    JXDocx_Border_Style_Wave = 14,
    JXDocx_Border_Style_Double = 15,
    JXDocx_Border_Style_DoubleWave = 16,
    JXDocx_Border_Style_ThickThinLargeGap = 17,
    JXDocx_Border_Style_ThickThinMediumGap = 18,
    JXDocx_Border_Style_ThickThinSmallGap = 19,
    JXDocx_Border_Style_ThinThickLargeGap = 20,
    JXDocx_Border_Style_ThinThickMediumGap = 21,
    JXDocx_Border_Style_ThinThickSmallGap = 22,
    JXDocx_Border_Style_Triple = 23,
    JXDocx_Border_Style_ThinThickThinLargeGap = 24,
    JXDocx_Border_Style_ThinThickThinMediumGap = 25,
    JXDocx_Border_Style_ThinThickThinSmallGap = 26,
};

enum JXDocx_PPr_JC : int32_t {
    JXDocx_PPr_JC_Left = 0,
    JXDocx_PPr_JC_Right = 1,
    JXDocx_PPr_JC_Center = 2,
    JXDocx_PPr_JC_Both = 3,
    JXDocx_PPr_JC_Distribute = 4,
};

// 1..5 are named; any other value above 0 is written as "auto"; 0 writes no type.
enum JXDocx_PPr_SectType : int32_t {
    JXDocx_PPr_SectType_None = 0,
    JXDocx_PPr_SectType_Continuous = 1,
    JXDocx_PPr_SectType_EvenPage = 2,
    JXDocx_PPr_SectType_NextColumn = 3,
    JXDocx_PPr_SectType_NextPage = 4,
    JXDocx_PPr_SectType_OddPage = 5,
};

enum JXDocx_RPr_Script : int32_t {
    JXDocx_RPr_Script_None = 0,
    JXDocx_RPr_Script_Superscript = 1,
    JXDocx_RPr_Script_Subscript = 2,
};

enum JXDocx_RPr_UnderlineStyle : int32_t {
    JXDocx_RPr_Underline_None = 0,
    JXDocx_RPr_Underline_Single = 1,
    JXDocx_RPr_Underline_Double = 2,
    JXDocx_RPr_Underline_Normal = 3,
    JXDocx_RPr_Underline_Dotted = 4,
    JXDocx_RPr_Underline_Normal2 = 5,
    JXDocx_RPr_Underline_Dash = 6,
};

enum JXDocx_Width_Type : int32_t {
    JXDocx_Width_Type_Nil = 0,
    JXDocx_Width_Type_Auto = 1,
    JXDocx_Width_Type_Dxa = 2,
    JXDocx_Width_Type_Pct = 3,
};

enum JXDocx_Merge_Type : int32_t {
    JXDocx_Merge_Type_Nil = 0,
    JXDocx_Merge_Type_Continue = 1,
    JXDocx_Merge_Type_Restart = 2,
    JXDocx_Merge_Type_End = 3,
};

enum JXDocx_Height_Type : int32_t {
    JXDocx_Height_Type_Auto = 0,
    JXDocx_Height_Type_AtLeast = 1,
    JXDocx_Height_Type_Exact = 2,
};

enum JXDocx_VerticalAlignment_Type : int32_t {
    JXDocx_VerticalAlignment_Top = 0,
    JXDocx_VerticalAlignment_Center = 1,
    JXDocx_VerticalAlignment_Bottom = 2,
};

enum JXDocx_TextAlignment_Type : int32_t {
    JXDocx_TextAlignment_Left = 0,
    JXDocx_TextAlignment_Right = 1,
    JXDocx_TextAlignment_Center = 2,
};

enum JXDocx_Layout_Type : int32_t {
    JXDocx_Layout_Type_Fixed = 0,
    JXDocx_Layout_Type_Autofit = 1,
};

enum JXDocx_Anchor_Type : int32_t {
    JXDocx_Anchor_Type_None = 0,
    JXDocx_Anchor_Type_Margin = 1,
    JXDocx_Anchor_Type_Page = 2,
    JXDocx_Anchor_Type_Text = 3,
};

enum JXDocx_Shading_Style : int32_t {
    JXDocx_Shading_Style_Nil = 0,
    JXDocx_Shading_Style_Clear = 1,
    JXDocx_Shading_Style_Pct10 = 2,
    JXDocx_Shading_Style_Pct12 = 3,
    JXDocx_Shading_Style_Pct15 = 4,
    JXDocx_Shading_Style_DiagCross = 5,
    JXDocx_Shading_Style_DiagStripe = 6,
    JXDocx_Shading_Style_HorzCross = 7,
    JXDocx_Shading_Style_HorzStripe = 8,
    JXDocx_Shading_Style_ThinDiagCross = 9,
    JXDocx_Shading_Style_Solid = 10,
};

// The kind of area a page section lays out.
enum JXDocx_SectionArea : int32_t {
    JXDocx_SectionArea_Page = 0,
    JXDocx_SectionArea_TextBox = 1,
    JXDocx_SectionArea_TableCell = 2,
};

// -1 (no dash pattern) has no text.
enum JXDocx_LineDashType : int32_t {
    JXDocx_LineDashType_NoDash = -1,
    JXDocx_LineDashType_Solid = 0,
    JXDocx_LineDashType_ShortDash = 1,
    JXDocx_LineDashType_ShortDot = 2,
    JXDocx_LineDashType_ShortDashDot = 3,
    JXDocx_LineDashType_ShortDashDotDot = 4,
    JXDocx_LineDashType_Dot = 5,
    JXDocx_LineDashType_Dash = 6,
    JXDocx_LineDashType_LongDash = 7,
    JXDocx_LineDashType_DashDot = 8,
    JXDocx_LineDashType_LongDashDot = 9,
    JXDocx_LineDashType_LongDashDotDot = 10,
    JXDocx_LineDashType_Custom = 11,
};

struct JXDocx_Border {
    JXDocx_Border_Style style;
    float size; // line width
    JXDocx_Color color;
    bool shadow;
    float space; // distance from the text
};

struct JXDocx_Borders {
    JXDocx_Border top, left, bottom, right, insideH, insideV, tl2br, tr2bl;
};

struct JXDocx_Shading {
    int32_t value; // 255 in every default; read by nothing
    JXDocx_Color fill;
    JXDocx_Color color;         // pattern colour
    JXDocx_Shading_Style style; // 0: no shading element
};

struct JXDocx_Margin {
    float width;
    JXDocx_Width_Type type;
};

struct JXDocx_Margins {
    JXDocx_Margin top, left, bottom, right;
};

struct JXDocx_Tab {
    char val[32]; // "left", "center" ...
    float pos;
    char leader[16]; // "dot" fills the jump with dots; empty or "none" for none
};

// The array is not owned by the record.
struct JXDocx_Tabs {
    int64_t count;
    JXDocx_Tab* tabs;
};

struct JXDocx_Col {
    float w;
    float space;
};

// The array is not owned by the record.
struct JXDocx_Cols {
    uint64_t num;
    bool separator;
    float space;
    float equalWidth;
    JXDocx_Col* cols;
};

struct JXDocx_PgMar {
    float top, right, bottom, left, header, footer, gutter;
};

struct JXDocx_PgSz {
    float width, height;
};

struct JXDocx_SectPr {
    bool enabled; // a section property inside a paragraph is written only when set
    JXDocx_PPr_SectType type;
    JXDocx_PgSz pgSz;
    JXDocx_PgMar pgMar;
    JXDocx_Cols cols;
    char docGridType[32]; // "" writes no w:docGrid
    float docGridLinePitch;
    int32_t pageBordersOn;    // page borders are written only above 0
    JXDocx_Borders pgBorders; // only top, left, bottom and right are written
    JXDocx_VerticalAlignment_Type vAlign;
};

// A font name as run properties hold it: a shared text that never changes, so that copying a
// property, which every glyph of a page does several times, copies pointers and not names.
// Equal names share one text, kept until the program ends; a page has few fonts. A name is
// cut at kMaxBytes bytes, as the fixed fields that held them did. Zero bytes (memset) read as
// the empty name. Assigning may allocate and throws std::bad_alloc on failure; any thread may
// assign and read.
class JXDocxFontName {
public:
    static constexpr size_t kMaxBytes = 127;

    JXDocxFontName& operator=(const char* name) {
        text_ = Intern(name);
        return *this;
    }
    const char* c_str() const { return text_ != nullptr ? text_ : ""; }
    operator const char*() const { return c_str(); }
    // The same shared text, or both empty: the same name without reading either.
    bool sharesText(const JXDocxFontName& other) const { return text_ == other.text_; }

private:
    // Null for null or "".
    static const char* Intern(const char* name);
    const char* text_;
};

struct JXDocx_RPr {
    // ascii, hAnsi, eastAsia, cs: the page parser fills all four alike; the first is written.
    JXDocxFontName fontNames[4];
    // The replacement chosen by font matching, in the same order.
    JXDocxFontName replaceFontNames[4];
    JXDocxFontName paragraphFontName;
    bool bold;
    bool italic;
    bool styleFlag; // copied from the PDF font's flags; read by no writer
    bool caps;      // show the text in upper case
    float sz;
    float sizeCs;
    JXDocx_Color color;
    bool highlight;
    JXDocx_Color highlightColor;
    float spacing; // character spacing
    float scale;   // percent
    JXDocx_RPr_UnderlineStyle underline;
    int32_t strike; // above 0 draws a strike-through
    JXDocx_RPr_Script script;
    uint8_t valid; // 1 in the defaults
    // Text of an OCR layer over its scanned picture: kept for search and selection, not
    // drawn over the picture.
    bool transparent;
};

struct JXDocx_Spacing {
    float before;
    float after;
    float line;
    char lineRule[16]; // "exact" or "auto"
};

struct JXDocx_Ind {
    float firstLine;
    float left;
    float right;
};

struct JXDocx_PPr {
    char styleName[132];
    JXDocx_RPr rPr; // the paragraph's text as a whole
    JXDocx_Spacing spacing;
    float lineBase; // single-line height an "auto" spacing is measured against
    JXDocx_Ind ind;
    JXDocx_PPr_JC jc;
    int32_t outlineLvl;
    int32_t ilvl;
    int32_t numId;
    bool bidi; // the paragraph reads from the right
    // Carried for the record only: no writer reads them.
    char tabLeader[16];
    char tabVal[16];
    int32_t reserved[2];
};

// Position of a floating table.
struct JXDocx_TblpPr {
    float leftFromText, rightFromText, topFromText, bottomFromText;
    JXDocx_Anchor_Type vertAnchor, horzAnchor;
    float tblpX, tblpY;
    char tblpXSpec[32], tblpYSpec[32]; // never written
};

struct JXDocx_TblPr {
    JXDocx_TblpPr tblpPr;
    int32_t reserved;
    char tblStyle[32];
    float width;
    JXDocx_Width_Type widthType;
    JXDocx_TextAlignment_Type jc;
    float ind;
    JXDocx_Width_Type indType;
    JXDocx_Borders borders; // all eight compared, six written
    char caption[1024];
    JXDocx_Shading shading;
    JXDocx_Margins cellMargins;
    JXDocx_Margin cellSpacing;
    JXDocx_Layout_Type layout;
    bool firstColumn, lastColumn, firstRow, lastRow, noHBand, noVBand;
    char lookVal[34];
    int32_t colBandSize, rowBandSize;
    int32_t rowCount;
    int32_t colCount;
};

struct JXDocx_TblGrid {
    int32_t count; // at most 64
    float widths[64];
};

struct JXDocx_TrPr {
    bool cantSplit;
    bool hidden;
    JXDocx_TextAlignment_Type jc;
    float cellSpacing;
    JXDocx_Width_Type cellSpacingType;
    bool tblHeader;
    JXDocx_Height_Type heightRule;
    float height;
};

struct JXDocx_TcPr {
    int32_t gridSpan;
    bool hideMark, noWrap, tcFitText;
    JXDocx_Shading shading;
    JXDocx_Margins margins;
    JXDocx_Borders borders;
    float width;
    JXDocx_Width_Type widthType;
    JXDocx_VerticalAlignment_Type vAlign;
    JXDocx_Merge_Type vMerge;
};

// ---- equality ----
// Each component within 4.
bool JXColorEqual(JXDocx_Color c, int r, int g, int b, int a);
// Each component differs by less than the tolerance.
bool JXColorEqual(JXDocx_Color c, int r, int g, int b, int a, int tolerance);
bool IsEqualColorValue(JXDocx_Color c, int r, int g, int b, int a, int tolerance);
bool IsEqualColor(JXDocx_Color a, JXDocx_Color b, int tolerance);
bool IsEqualColor(JXDocx_Color a, JXDocx_Color b);
bool IsEqualRPr_InParagraph(const JXDocx_RPr& a, const JXDocx_RPr& b);
bool IsEqualRPrFont(const JXDocx_RPr& a, const JXDocx_RPr& b);
// Same first font name, sizes within 1, same colours, highlight, weight, slant, underline,
// strike and script. Asked for each pair of neighbouring glyph runs, so it is inlined and
// tries the fields that differ most cheaply first; equal names share one interned text, so
// the same pointer spares the byte comparison.
inline bool IsEqualRPr(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    if (a.bold != b.bold || a.italic != b.italic || a.underline != b.underline ||
        a.strike != b.strike || a.script != b.script || a.highlight != b.highlight ||
        !(std::fabs(a.sz - b.sz) <= 1) || memcmp(&a.color, &b.color, sizeof a.color) != 0 ||
        memcmp(&a.highlightColor, &b.highlightColor, sizeof a.highlightColor) != 0)
        return false;
    return a.fontNames[0].sharesText(b.fontNames[0]) || strcmp(a.fontNames[0], b.fontNames[0]) == 0;
}
bool IsEqualPPr(const JXDocx_PPr& a, const JXDocx_PPr& b);
bool IsEqualThickThinBorderStyle(JXDocx_Border_Style style);
bool IsEqualThinThickThinBorderStyle(JXDocx_Border_Style style);
bool IsEqualBorder(const JXDocx_Border& a, const JXDocx_Border& b);
// top, left, bottom and right only.
bool IsEqualBorders(const JXDocx_Borders& a, const JXDocx_Borders& b);
bool IsEqualShading(const JXDocx_Shading& a, const JXDocx_Shading& b);

// ---- attribute texts (constant, never to be freed) ----
const char* TextAlignString(JXDocx_PPr_JC jc);                             // null outside 0..4
const char* LineDashTypeString(JXDocx_LineDashType type, int wordVersion); // null outside 0..11
const char* LineDashTypeStringForDashPattern(JXArray* pattern, float lineWidth, int wordVersion);
const char* BOOLValueTypeString(bool value);
const char* TableWidthTypeString(JXDocx_Width_Type type);                         // else "auto"
const char* TableMergeTypeString(JXDocx_Merge_Type type);                         // else "continue"
const char* TableHeightTypeString(JXDocx_Height_Type type);                       // else "auto"
const char* TableVerticalAlignmentTypeString(JXDocx_VerticalAlignment_Type type); // else "top"
const char* TableTextAlignmentTypeString(JXDocx_TextAlignment_Type type);         // else "left"
const char* TableShadingTypeString(JXDocx_Shading_Style style);                   // else "start"
const char* TableBorderTypeString(JXDocx_Border_Style style);                     // else "none"
const char* TableLayoutTypeString(JXDocx_Layout_Type type);                       // else "fixed"
const char* TableAnchorTypeString(JXDocx_Anchor_Type type);                       // else "none"

// ---- measures ----
// 0 below style 2, 1 for 2..14, 2 for 15..22, 3 from 23.
int TableBorderLineCount(JXDocx_Border_Style style);
// The size rounded to a quarter point times the line count of the style.
float DisplayBoarderSize(JXDocx_Border border);
// The dash type of a stroke's dash array (JXNumber entries), or -1.
JXDocx_LineDashType LineDashTypeForDashPattern(JXArray* pattern, float lineWidth);
