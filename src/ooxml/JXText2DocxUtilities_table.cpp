// Defaults and writers of the table, row and cell property records.
#include "ooxml/JXText2DocxUtilities.h"
#include "ooxml/internal/WordXml.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace jxwordxml;

namespace {

using U = JXText2DocxUtilities;

// A flag that is off leaves no element, so Word falls back to the table style or its own default
// instead of reading an explicit false.
void flagElement(JXXMLFileWriter* w, const char* name, bool on) {
    if (on) {
        Element e(w, name);
        attr(w, "val", "true");
    }
}
// w:type first, then w:w.
void widthElement(JXXMLFileWriter* w, const char* name, JXDocx_Margin m) {
    Element e(w, name);
    attr(w, "type", TableWidthTypeString(m.type));
    attrTwips(w, "w", m.width);
}
void marginsElement(JXXMLFileWriter* w, const char* name, const JXDocx_Margins& m) {
    // All four sides or nothing: one side with type 0 drops the whole element, including sides
    // that have a width. To set a single margin, a caller has to give the other three a type as
    // well.
    if (m.top.type == 0 || m.left.type == 0 || m.bottom.type == 0 || m.right.type == 0) {
        return;
    }
    w->writeStartElementWithNamespace(W(), C(name));
    widthElement(w, "top", m.top);
    widthElement(w, "left", m.left);
    widthElement(w, "bottom", m.bottom);
    widthElement(w, "right", m.right);
    w->writeEndElementWithNamespace(W(), C(name));
}

JXDocx_Border border(JXDocx_Border_Style style, float size) {
    return JXDocx_Border{style, size, kBlack, false, 0};
}

// The table border a cell side is compared with, by the cell's place.
struct SideBorders {
    JXDocx_Border top, bottom, left, right;
};
// An edge of the table is compared with the table's outer border, an inner edge with insideH or
// insideV. In a table of 3 rows, a cell with row location 1 and length 2 has insideH above it and,
// since 1 + 2 equals rowCount, the table's bottom border below. The ranges must therefore count
// all rows and columns a merged cell covers.
SideBorders tableSides(_JXRange columns, _JXRange rows, const JXDocx_TblPr& t) {
    const JXDocx_Borders& b = t.borders;
    return SideBorders{rows.location == 0 ? b.top : b.insideH,
                       rows.location + rows.length == t.rowCount ? b.bottom : b.insideH,
                       columns.location == 0 ? b.left : b.insideV,
                       columns.location + columns.length == t.colCount ? b.right : b.insideV};
}

} // namespace

JXDocx_Margin JXText2DocxUtilities::defaultMargin() {
    return JXDocx_Margin{0, JXDocx_Width_Type_Dxa};
}

JXDocx_Margins JXText2DocxUtilities::defaultMargins() {
    JXDocx_Margin m = defaultMargin();
    return JXDocx_Margins{m, m, m, m};
}

JXDocx_Shading JXText2DocxUtilities::defaultShading() {
    return JXDocx_Shading{255, kBlack, kBlack, JXDocx_Shading_Style_Nil};
}

// The values are placed by the order of the record's fields, so reordering those fields would
// silently move the borders. Six are single lines and the last two are none.
JXDocx_Borders JXText2DocxUtilities::defaultTableBorders() {
    JXDocx_Border s = border(JXDocx_Border_Style_Single, 1);
    JXDocx_Border n = border(JXDocx_Border_Style_None, 0);
    return JXDocx_Borders{s, s, s, s, s, s, n, n};
}

// Differs from the table's default in the fifth and sixth borders, which are none here.
JXDocx_Borders JXText2DocxUtilities::defaultCellBorders() {
    JXDocx_Border s = border(JXDocx_Border_Style_Single, 1);
    JXDocx_Border n = border(JXDocx_Border_Style_None, 0);
    return JXDocx_Borders{s, s, s, s, n, n, n, n};
}

// Anchored to the page, but with all positions and distances at 0. WriteTblProperty takes that as
// not placed and writes no w:tblpPr, so the table stays in the text flow until a caller sets a
// position or distance.
JXDocx_TblpPr JXText2DocxUtilities::defaultTblpProperty() {
    JXDocx_TblpPr p;
    memset(&p, 0, sizeof(p));
    p.vertAnchor = JXDocx_Anchor_Type_Page;
    p.horzAnchor = JXDocx_Anchor_Type_Page;
    snprintf(p.tblpXSpec, sizeof(p.tblpXSpec), "NULL");
    snprintf(p.tblpYSpec, sizeof(p.tblpYSpec), "NULL");
    return p;
}

JXDocx_TblGrid JXText2DocxUtilities::defaultTblGridProperty() {
    JXDocx_TblGrid g;
    memset(&g, 0, sizeof(g));
    // One column of 64 points, written as 1280. A caller that raises count has to fill the
    // matching widths, which are 0 otherwise.
    g.count = 1;
    g.widths[0] = 64;
    return g;
}

JXDocx_TrPr JXText2DocxUtilities::defaultTrProperty() {
    JXDocx_TrPr r;
    memset(&r, 0, sizeof(r));
    r.jc = JXDocx_TextAlignment_Left;
    r.cellSpacingType = JXDocx_Width_Type_Nil;
    // Under an exact rule Word does not let the row grow with its content, so the caller has to
    // supply the height, which is still 0 here.
    r.heightRule = JXDocx_Height_Type_Exact;
    return r;
}

// The zeroed width, gridSpan and vMerge make WriteTcProperty leave out w:tcW, w:gridSpan and
// w:vMerge, which describes a plain, unmerged cell.
JXDocx_TcPr JXText2DocxUtilities::defaultTcProperty() {
    JXDocx_TcPr c;
    memset(&c, 0, sizeof(c));
    c.shading = defaultShading();
    JXDocx_Margin nil = {0, JXDocx_Width_Type_Nil};
    c.margins = JXDocx_Margins{nil, nil, nil, nil};
    c.borders = defaultCellBorders();
    c.widthType = JXDocx_Width_Type_Auto;
    return c;
}

// The row and column counts stay 0. Until they are set, no cell of at least one row and column is
// recognised as touching the bottom or right edge, so its borders are compared with the inside
// ones.
JXDocx_TblPr JXText2DocxUtilities::defaultTblProperty() {
    JXDocx_TblPr t;
    memset(&t, 0, sizeof(t));
    t.tblpPr = defaultTblpProperty();
    snprintf(t.tblStyle, sizeof(t.tblStyle), "TableGrid");
    t.widthType = JXDocx_Width_Type_Auto;
    t.jc = JXDocx_TextAlignment_Left;
    t.indType = JXDocx_Width_Type_Dxa;
    t.borders = defaultTableBorders();
    t.shading = defaultShading();
    t.cellMargins = defaultMargins();
    t.cellSpacing = JXDocx_Margin{0, JXDocx_Width_Type_Dxa};
    t.layout = JXDocx_Layout_Type_Fixed;
    // A lookVal that is not empty is enough for WriteTblProperty to write w:tblLook, even with all
    // the flags off.
    snprintf(t.lookVal, sizeof(t.lookVal), "01E0");
    return t;
}

void JXText2DocxUtilities::WriteTblProperty(JXDocx_TblPr t, JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(W(), C("tblPr"));
    // The record is a copy, so this does not touch the caller's. It keeps strlen inside the array
    // when a text fills the field completely.
    t.caption[sizeof(t.caption) - 1] = '\0';
    t.tblStyle[sizeof(t.tblStyle) - 1] = '\0';
    // Children in the order the schema gives them, which Word holds to.
    if (strlen(t.tblStyle) >= 2) {
        // Style names shorter than two bytes count as no style.
        Element e(w, "tblStyle");
        attr(w, "val", t.tblStyle);
    }
    const JXDocx_TblpPr& p = t.tblpPr;
    // Writing w:tblpPr turns the table into a floating one, so it takes a real offset or a
    // positive distance to the text. The 0.1 point threshold ignores rounding remains: an offset
    // of 0.05 still counts as none. Negative offsets count as well, because of fabs.
    bool placed = std::fabs(p.tblpX) > 0.1f || std::fabs(p.tblpY) > 0.1f || p.leftFromText > 0 ||
                  p.rightFromText > 0 || p.topFromText > 0 || p.bottomFromText > 0;
    if ((p.vertAnchor != 0 || p.horzAnchor != 0) && placed) {
        Element e(w, "tblpPr");
        attrTwips(w, "leftFromText", p.leftFromText);
        attrTwips(w, "rightFromText", p.rightFromText);
        attrTwips(w, "topFromText", p.topFromText);
        attrTwips(w, "bottomFromText", p.bottomFromText);
        attr(w, "vertAnchor", TableAnchorTypeString(p.vertAnchor));
        attr(w, "horzAnchor", TableAnchorTypeString(p.horzAnchor));
        attrTwips(w, "tblpX", p.tblpX);
        attrTwips(w, "tblpY", p.tblpY);
    }
    if (t.rowBandSize > 0) {
        Element e(w, "tblStyleRowBandSize");
        w->writeAttributeWithNamespace(W(), C("val"), "%d", t.rowBandSize);
    }
    if (t.colBandSize > 0) {
        Element e(w, "tblStyleColBandSize");
        w->writeAttributeWithNamespace(W(), C("val"), "%d", t.colBandSize);
    }
    // Width type 0 stands for not set and drops the element, whatever the width is.
    if (t.widthType != 0) {
        widthElement(w, "tblW", JXDocx_Margin{t.width, t.widthType});
    }
    {
        Element e(w, "jc");
        attr(w, "val", TableTextAlignmentTypeString(t.jc));
    }
    // Needs both a type and a width beyond 0.1 points either way; the same threshold applies to
    // the indent below.
    if (t.cellSpacing.type != 0 && std::fabs(t.cellSpacing.width) > 0.1f) {
        widthElement(w, "tblCellSpacing", t.cellSpacing);
    }
    if (std::fabs(t.ind) > 0.1f) {
        widthElement(w, "tblInd", JXDocx_Margin{t.ind, t.indType});
    }
    const JXDocx_Borders& b = t.borders;
    // One side with a style above 1 is enough to write all six, so the sides without a line are
    // stated too. The diagonals are not looked at, because w:tblBorders has no such children; they
    // belong to cells.
    if (b.top.style > 1 || b.bottom.style > 1 || b.left.style > 1 || b.right.style > 1 ||
        b.insideH.style > 1 || b.insideV.style > 1) {
        w->writeStartElementWithNamespace(W(), C("tblBorders"));
        _WriteBorderProperty(b.top, "top", w);
        _WriteBorderProperty(b.left, "left", w);
        _WriteBorderProperty(b.bottom, "bottom", w);
        _WriteBorderProperty(b.right, "right", w);
        _WriteBorderProperty(b.insideH, "insideH", w);
        _WriteBorderProperty(b.insideV, "insideV", w);
        w->writeEndElementWithNamespace(W(), C("tblBorders"));
    }
    if (t.shading.style != 0) {
        Element e(w, "shd");
        attr(w, "val", TableShadingTypeString(t.shading.style));
        // A clear shading has no pattern to colour, so the pattern colour is left to Word and only
        // the fill counts.
        if (t.shading.style == JXDocx_Shading_Style_Clear) {
            attr(w, "color", "auto");
        } else {
            attrColor(w, "color", t.shading.color);
        }
        attrColor(w, "fill", t.shading.fill);
    }
    {
        Element e(w, "tblLayout");
        attr(w, "type", TableLayoutTypeString(t.layout));
    }
    marginsElement(w, "tblCellMar", t.cellMargins);
    t.lookVal[sizeof(t.lookVal) - 1] = '\0';
    // The two band flags do not call for the element by themselves; they are written when one of
    // the four flags tested here or lookVal does.
    if (t.firstRow || t.lastRow || t.firstColumn || t.lastColumn || t.lookVal[0] != '\0') {
        Element e(w, "tblLook");
        const char* on = BOOLValueTypeString(true);
        const std::pair<const char*, bool> flags[] = {
            {"firstRow", t.firstRow},     {"lastRow", t.lastRow}, {"firstColumn", t.firstColumn},
            {"lastColumn", t.lastColumn}, {"noHBand", t.noHBand}, {"noVBand", t.noVBand}};
        for (const auto& f : flags) {
            if (f.second) {
                attr(w, f.first, on);
            }
        }
        if (t.lookVal[0] != '\0') {
            attr(w, "val", t.lookVal);
        }
    }
    // As with the style, a caption shorter than two bytes is treated as absent.
    if (strlen(t.caption) >= 2) {
        Element e(w, "tblCaption");
        attr(w, "val", t.caption);
    }
    w->writeEndElementWithNamespace(W(), C("tblPr"));
}

void JXText2DocxUtilities::WriteTblGridProperty(JXDocx_TblGrid grid, JXXMLFileWriter* w) {
    if (grid.count < 1) {
        return;
    }
    // Keeps the index within the widths: a count of 70 writes entries 0 to 63.
    int count = grid.count > 64 ? 64 : grid.count;
    w->writeStartElementWithNamespace(W(), C("tblGrid"));
    for (int i = 0; i < count; i++) {
        Element e(w, "gridCol");
        attrTwips(w, "w", grid.widths[i]);
    }
    w->writeEndElementWithNamespace(W(), C("tblGrid"));
}

// The schema lets the children of w:trPr come in any order, unlike those of w:tblPr and w:tcPr.
void JXText2DocxUtilities::WriteTrProperty(JXDocx_TrPr r, JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(W(), C("trPr"));
    flagElement(w, "cantSplit", r.cantSplit);
    flagElement(w, "hidden", r.hidden);
    flagElement(w, "tblHeader", r.tblHeader);
    if (r.jc > 0) {
        Element e(w, "jc");
        attr(w, "val", TableTextAlignmentTypeString(r.jc));
    }
    // The height goes out only along with a rule, so a height under rule 0 is ignored and Word
    // sizes the row by its content.
    if (r.heightRule != 0) {
        Element e(w, "trHeight");
        attrTwips(w, "val", r.height);
        attr(w, "hRule", TableHeightTypeString(r.heightRule));
    }
    if (r.cellSpacingType != 0 && std::fabs(r.cellSpacing) > 0.1f) {
        widthElement(w, "tblCellSpacing", JXDocx_Margin{r.cellSpacing, r.cellSpacingType});
    }
    w->writeEndElementWithNamespace(W(), C("trPr"));
}

// Lets WriteTcProperty skip w:tcBorders when it would say nothing new. The four sides are compared
// by the cell's place in the table, the diagonals with the table's own. Inside borders have no
// counterpart to compare with, so any style other than 0 makes the cell differ.
bool JXText2DocxUtilities::_IsBorderEqualTcProperty(JXDocx_TcPr c, _JXRange columns, _JXRange rows,
                                                    JXDocx_TblPr t) {
    SideBorders s = tableSides(columns, rows, t);
    return IsEqualBorder(c.borders.top, s.top) && IsEqualBorder(c.borders.bottom, s.bottom) &&
           IsEqualBorder(c.borders.left, s.left) && IsEqualBorder(c.borders.right, s.right) &&
           c.borders.insideH.style == 0 && c.borders.insideV.style == 0 &&
           IsEqualBorder(c.borders.tl2br, t.borders.tl2br) &&
           IsEqualBorder(c.borders.tr2bl, t.borders.tr2bl);
}

void JXText2DocxUtilities::WriteTcProperty(JXDocx_TcPr c, _JXRange columns, _JXRange rows,
                                           JXDocx_TblPr t, JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(W(), C("tcPr"));
    // Children in the order the schema gives them, which Word holds to.
    if (std::fabs(c.width) > 0.1f) {
        // The width is dropped when it is within 0.1 points of zero, and its type goes with it.
        Element e(w, "tcW");
        attrTwips(w, "w", c.width);
        attr(w, "type", TableWidthTypeString(c.widthType));
    }
    if (c.gridSpan > 0) {
        Element e(w, "gridSpan");
        w->writeAttributeWithNamespace(W(), C("val"), "%d", c.gridSpan);
    }
    if (c.vMerge > 0) {
        Element e(w, "vMerge");
        // A w:vMerge without a value means that the cell continues the merge from the row above,
        // so for this type the bare element is the whole message.
        if (c.vMerge != JXDocx_Merge_Type_End) {
            attr(w, "val", TableMergeTypeString(c.vMerge));
        }
    }
    // Only borders that differ are written; Word takes the others from the table. A cell whose
    // bottom border alone differs gets a w:tcBorders with a single child. The sequence down to
    // tr2bl is the schema's order.
    if (!_IsBorderEqualTcProperty(c, columns, rows, t)) {
        SideBorders s = tableSides(columns, rows, t);
        w->writeStartElementWithNamespace(W(), C("tcBorders"));
        const struct {
            // References avoid copying the borders. They stay valid because c and s both outlive
            // the array.
            const JXDocx_Border& own;
            const JXDocx_Border& table;
            const char* name;
        } sides[] = {{c.borders.top, s.top, "top"},
                     {c.borders.left, s.left, "left"},
                     {c.borders.bottom, s.bottom, "bottom"},
                     {c.borders.right, s.right, "right"}};
        for (const auto& side : sides) {
            if (!IsEqualBorder(side.own, side.table)) {
                _WriteBorderProperty(side.own, side.name, w);
            }
        }
        // Inside borders are written for any style other than 0, without comparing them with the
        // table's.
        if (c.borders.insideH.style != 0) {
            _WriteBorderProperty(c.borders.insideH, "insideH", w);
        }
        if (c.borders.insideV.style != 0) {
            _WriteBorderProperty(c.borders.insideV, "insideV", w);
        }
        if (!IsEqualBorder(c.borders.tl2br, t.borders.tl2br)) {
            _WriteBorderProperty(c.borders.tl2br, "tl2br", w);
        }
        if (!IsEqualBorder(c.borders.tr2bl, t.borders.tr2bl)) {
            _WriteBorderProperty(c.borders.tr2bl, "tr2bl", w);
        }
        w->writeEndElementWithNamespace(W(), C("tcBorders"));
    }
    if (c.shading.style != 0) {
        Element e(w, "shd");
        attrColor(w, "fill", c.shading.fill);
        attrColor(w, "color", c.shading.color);
        attr(w, "val", TableShadingTypeString(c.shading.style));
    }
    flagElement(w, "noWrap", c.noWrap);
    // These margins replace the table's w:tblCellMar for this cell. Its place between noWrap and
    // tcFitText is set by the schema.
    marginsElement(w, "tcMar", c.margins);
    flagElement(w, "tcFitText", c.tcFitText);
    // Without the element Word aligns the content to the top, so 0 needs no output.
    if (c.vAlign > 0) {
        Element e(w, "vAlign");
        attr(w, "val", TableVerticalAlignmentTypeString(c.vAlign));
    }
    flagElement(w, "hideMark", c.hideMark);
    w->writeEndElementWithNamespace(W(), C("tcPr"));
}
