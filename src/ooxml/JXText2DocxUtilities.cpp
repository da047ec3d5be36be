/*
 * Fills property records with defaults and turns run, paragraph and section records into
 * WordprocessingML. The output is a stream, so the order of the calls is the order of the elements
 * in the document, and an element's attributes have to be written before its children. A
 * paragraph's properties contain the run properties of its mark and, when the section record is
 * enabled, the section's properties, so WritePProperty calls the other two writers before it
 * closes its own element. Lengths in the records are points; they are converted only while being
 * written.
 */
#include "ooxml/JXText2DocxUtilities.h"

#include "ooxml/internal/WordXml.h"

#include <cmath>
#include <cstring>

using namespace jxwordxml;

namespace {

// snprintf cuts a text that is too long and still terminates it, so size has to be the full size
// of the array behind out.
void copyText(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text);
}

// Twentieths of a point, the unit of most WordprocessingML lengths.
double twips(double points) {
    // A line of 12 points becomes 240.
    return points * 20.0;
}

// For elements that hold other elements: each startW needs an endW of the same name once the
// children are written. The cast is there because the writer takes a plain char pointer.
void startW(JXXMLFileWriter* w, const char* name) {
    w->writeStartElementWithNamespace(W(), const_cast<char*>(name));
}
void endW(JXXMLFileWriter* w, const char* name) {
    w->writeEndElementWithNamespace(W(), const_cast<char*>(name));
}
} // namespace

namespace {

JXDocx_RPr makeDefaultRProperty() {
    JXDocx_RPr r;
    // Zeroes every field that is not set below, such as bold, italic and highlight. This works
    // only while the record stays plain data without constructors.
    memset(&r, 0, sizeof(r));
    for (auto& name : r.fontNames) {
        name = "Times New Roman";
    }
    r.paragraphFontName = "Times New Roman";
    r.sz = 12;
    r.sizeCs = 12;
    r.color = kBlack;
    r.highlightColor = kBlack;
    r.spacing = 0;
    // A percentage. WriteRProperty leaves w:w out at exactly 100, so a scale left at 0 by the
    // memset would be written as a width of zero percent.
    r.scale = 100;
    r.underline = JXDocx_RPr_Underline_None;
    r.strike = 0;
    r.script = JXDocx_RPr_Script_None;
    r.valid = 1;
    return r;
}

} // namespace

// Every run starts from this property, so it is built once and copied.
JXDocx_RPr JXText2DocxUtilities::defaultRProperty() {
    // A local static is initialised once, even when several threads arrive together. Callers get a
    // copy and may change it freely.
    static const JXDocx_RPr kDefault = makeDefaultRProperty();
    return kDefault;
}

JXDocx_PPr JXText2DocxUtilities::defaultPProperty() {
    JXDocx_PPr p;
    memset(&p, 0, sizeof(p));
    copyText(p.styleName, sizeof(p.styleName), "null");
    p.rPr = defaultRProperty();
    // With the "exact" rule this is a fixed line height of 12 points, written by WritePProperty as
    // 240.
    p.spacing.line = 12;
    copyText(p.spacing.lineRule, sizeof(p.spacing.lineRule), "exact");
    p.jc = JXDocx_PPr_JC_Left;
    copyText(p.tabLeader, sizeof(p.tabLeader), "none");
    copyText(p.tabVal, sizeof(p.tabVal), "left");
    return p;
}

JXDocx_Tabs JXText2DocxUtilities::defaultTabsProperty() {
    // A count of 0 makes WritePProperty leave out w:tabs altogether.
    return JXDocx_Tabs{0, nullptr};
}

JXDocx_Cols JXText2DocxUtilities::defaultColsProperty() {
    return JXDocx_Cols{1, false, 0, 0, nullptr};
}

JXDocx_PgMar JXText2DocxUtilities::defaultPageMarginProperty() {
    return JXDocx_PgMar{0, 0, 0, 0, 0, 0, 0};
}

JXDocx_Border JXText2DocxUtilities::defaultBorder_None() {
    return JXDocx_Border{JXDocx_Border_Style_None, 0, kBlack, false, 0};
}

JXDocx_Border JXText2DocxUtilities::defaultBorder_SingleLine() {
    return JXDocx_Border{JXDocx_Border_Style_Single, 1, kBlack, false, 0};
}

JXDocx_Borders JXText2DocxUtilities::defaultPageBordersNone() {
    JXDocx_Border n = defaultBorder_None();
    return JXDocx_Borders{n, n, n, n, n, n, n, n};
}

// A section record that WritePProperty skips until a caller sets enabled. The zeroed docGridType
// means no w:docGrid, and the page is taller than wide (578 by 640 points), so no landscape mark
// is written.
JXDocx_SectPr JXText2DocxUtilities::defaultSectPropertyHidden() {
    JXDocx_SectPr s;
    memset(&s, 0, sizeof(s));
    s.enabled = false;
    s.type = JXDocx_PPr_SectType_Continuous;
    s.pgSz = JXDocx_PgSz{578, 640};
    s.pgMar = defaultPageMarginProperty();
    s.pgMar.top = 63;
    s.cols = defaultColsProperty();
    s.pageBordersOn = 0;
    s.pgBorders = defaultPageBordersNone();
    return s;
}

const char* JXText2DocxUtilities::_BOOLValue(int value) {
    return value ? "on" : "off";
}

// The cases are the enum's plain numbers, so renumbering the enum would change the output without
// a compile error. WriteSectProperty asks only about types above 0; for type 0 it writes no w:type
// at all.
const char* JXText2DocxUtilities::_sectTypeValue(JXDocx_PPr_SectType type) {
    switch (type) {
    case 1:
        return "continuous";
    case 2:
        return "evenPage";
    case 3:
        return "nextColumn";
    case 4:
        return "nextPage";
    case 5:
        return "oddPage";
    default:
        return "auto";
    }
}

const char* JXText2DocxUtilities::_scriptValue(JXDocx_RPr_Script script) {
    switch (script) {
    case 0:
        return "none";
    case 1:
        return "superscript";
    case 2:
        return "subscript";
    default:
        return "normal";
    }
}

// Matches on the enum's numbers as well, and those are not consecutive: 3 and 5 have no case and
// take the default.
const char* JXText2DocxUtilities::_underlineValue(JXDocx_RPr_UnderlineStyle style) {
    switch (style) {
    case 1:
        return "single";
    case 2:
        return "double";
    case 4:
        return "dotted";
    case 6:
        return "dash";
    default:
        return "normal";
    }
}

const char* JXText2DocxUtilities::_numFmtValue(int) {
    return "bullet";
}

// The whole name must match, including case and spaces: "SimSun" gives a local name, "simsun"
// gives null. The result points to static text.
const char* JXText2DocxUtilities::_LocalFontName(const char* name) {
    static const char* const kPairs[][2] = {
        {"SimSun", "新宋体"},       {"Songti SC", "宋体"},   {"FangSong", "仿宋"},
        {"SimHei", "黑体"},         {"KaiTi", "楷体"},       {"STSong", "华文宋体"},
        {"STFangsong", "华文仿宋"}, {"STXihei", "华文细黑"}, {"STXingkai", "华文行楷"},
        {"STXinwei", "华文新魏"},   {"STLiti", "华文隶书"},  {"STZhongsong", "华文中宋"},
        {"STKaiti", "华文楷体"},    {"STHupo", "华文琥珀"},  {"MicrosoftYaHei", "微软雅黑"},
    };
    // strcmp must not be given a null pointer.
    if (name == nullptr) {
        return nullptr;
    }
    for (const auto& pair : kPairs) {
        if (strcmp(pair[0], name) == 0) {
            return pair[1];
        }
    }
    return nullptr;
}

// Passes 255 as the fourth component of each comparison, so the table describes opaque colours.
// WriteRProperty relies on the null result to choose shading instead of a highlight.
const char* JXText2DocxUtilities::NameFromColorValue(JXDocx_Color color) {
    struct Entry {
        int r, g, b;
        const char* name;
    };
    // The names are the values w:highlight accepts, spelled with their exact capitals, since the
    // attribute takes no free colour.
    static const Entry kTable[] = {
        {255, 0, 0, "red"},           {0, 255, 0, "green"},        {0, 0, 255, "blue"},
        {0, 0, 0, "black"},           {255, 255, 255, "white"},    {255, 255, 0, "yellow"},
        {0, 255, 255, "cyan"},        {255, 0, 255, "magenta"},    {211, 211, 211, "lightGray"},
        {169, 169, 169, "darkGray"},  {139, 139, 0, "darkYellow"}, {0, 139, 139, "darkCyan"},
        {139, 0, 139, "darkMagenta"}, {139, 0, 0, "darkRed"},      {0, 100, 0, "darkGreen"},
        {0, 0, 139, "darkBlue"},
    };
    for (const Entry& e : kTable) {
        if (JXColorEqual(color, e.r, e.g, e.b, 255)) {
            return e.name;
        }
    }
    return nullptr;
}

// Children follow the order the schema of w:rPr gives them (rFonts, b, bCs, i, strike,
// noProof, color, spacing, w, sz, szCs, highlight, u, shd, vertAlign): Word rejects a run
// whose properties come in another order.
void JXText2DocxUtilities::WriteRProperty(JXDocx_RPr rPr, JXXMLFileWriter* w) {
    startW(w, "rPr");
    // An empty first font name falls back to Arial. The one name chosen serves all four character
    // classes below, so Word does not pick another font for East Asian or complex script text.
    const char* name = rPr.fontNames[0][0] != '\0' ? rPr.fontNames[0] : "Arial";
    {
        Element e(w, "rFonts");
        attr(w, "ascii", name);
        attr(w, "hAnsi", name);
        attr(w, "cs", name);
        attr(w, "eastAsia", name);
    }
    // Word uses w:b for ordinary text and w:bCs for complex scripts, so both are needed for bold
    // to show in either.
    if (rPr.bold) {
        { Element e(w, "b"); }
        { Element e(w, "bCs"); }
    }
    if (rPr.italic) {
        { Element e(w, "i"); }
    }
    if (rPr.strike > 0) {
        {
            Element e(w, "strike");
            attr(w, "val", "true");
        }
    }
    { Element e(w, "noProof"); }
    {
        Element e(w, "color");
        attrColor(w, "val", rPr.color);
    }
    if (rPr.spacing != 0) {
        float t = rPr.spacing * 20.0f;
        // Converts points to whole twentieths. Negative values round down, so tightened text never
        // comes out wider than asked: -0.32 gives -6.4 and then -7, while 0.32 gives 6.4 and then
        // 6.
        double v = t < 0 ? std::floor(t) : std::round(t);
        {
            Element e(w, "spacing");
            w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%0.0f", v);
        }
    }
    if (rPr.scale != 100) {
        {
            Element e(w, "w");
            w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%0.0f",
                                           (double)rPr.scale);
        }
    }
    double size = rPr.sz;
    // Word shrinks superscript and subscript itself, so the nominal size is kept at 8 points or
    // more. A superscript of 6 points is written as 16 half-points; the record is not changed.
    if (rPr.script > 0 && size < 8) {
        size = 8;
    }
    {
        Element e(w, "sz");
        // w:sz counts half-points, rounded here to a whole number: 10.5 points gives 21.
        w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%0.0f", size * 2);
    }
    {
        Element e(w, "szCs");
        w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%0.0f", size * 2);
    }
    // Only whether this is null matters. It carries the decision made here down to the w:shd step,
    // which has to come after w:u.
    const char* shadeFill = nullptr;
    if (rPr.highlight) {
        const char* hl = NameFromColorValue(rPr.highlightColor);
        // Yellow (255, 255, 0) has a highlight name. A pale blue such as 200, 220, 255 has none
        // and is drawn as run shading in that colour.
        if (hl != nullptr && hl[0] != '\0') {
            {
                Element e(w, "highlight");
                attr(w, "val", hl);
            }
        } else {
            shadeFill = "";
        }
    }
    if (rPr.underline > 0) {
        {
            Element e(w, "u");
            attr(w, "val", _underlineValue(rPr.underline));
            // The underline takes the colour of the text.
            attrColor(w, "color", rPr.color);
        }
    }
    if (shadeFill != nullptr) {
        {
            Element e(w, "shd");
            // The value "clear" means no pattern over the background, so only the fill colour is
            // seen.
            attrColor(w, "fill", rPr.highlightColor);
            attr(w, "color", "auto");
            attr(w, "val", "clear");
        }
    }
    if (rPr.script > 0) {
        {
            Element e(w, "vertAlign");
            attr(w, "val",
                 rPr.script == 1   ? "superscript"
                 : rPr.script == 2 ? "subscript"
                                   : "normal");
        }
    }
    endW(w, "rPr");
}

// The run properties written here format the paragraph mark, not the text of the paragraph. A
// w:sectPr in this place makes the paragraph the last one of its section, so enabled should be set
// just for a paragraph that ends one.
void JXText2DocxUtilities::WritePProperty(JXDocx_PPr pPr, JXDocx_RPr rPr, JXDocx_SectPr sectPr,
                                          JXDocx_Tabs tabs, int, JXXMLFileWriter* w) {
    startW(w, "pPr");
    // Both tests are needed: a count without an array would otherwise be read through a null
    // pointer.
    if (tabs.count > 0 && tabs.tabs != nullptr) {
        startW(w, "tabs");
        for (int64_t i = 0; i < tabs.count; i++) {
            {
                Element e(w, "tab");
                attr(w, "val", tabs.tabs[i].val);
                attrTwips(w, "pos", tabs.tabs[i].pos);
            }
        }
        endW(w, "tabs");
    }
    if (pPr.outlineLvl >= 1) {
        {
            Element e(w, "outlineLvl");
            w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%d", pPr.outlineLvl);
        }
    }
    // Lists are referred to by numbers from 1 up, so the zero of a default record means no list.
    // The level is written only along with a list.
    if (pPr.numId > 0) {
        startW(w, "numPr");
        {
            Element e(w, "ilvl");
            w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%d", pPr.ilvl);
        }
        {
            Element e(w, "numId");
            w->writeAttributeWithNamespace(W(), const_cast<char*>("val"), "%d", pPr.numId);
        }
        endW(w, "numPr");
    }
    {
        // Switching w:wordWrap off lets Word break a line inside a Latin word instead of only
        // between words.
        Element e(w, "wordWrap");
        attr(w, "val", "0");
    }
    {
        Element e(w, "spacing");
        // The format has no negative space before or after a paragraph, so such values become 0.
        attrTwips(w, "before", pPr.spacing.before < 0 ? 0 : pPr.spacing.before);
        attrTwips(w, "after", pPr.spacing.after < 0 ? 0 : pPr.spacing.after);
        // Under the "auto" rule w:line counts 240ths of a single line: a line of 18 over a
        // lineBase of 12 gives 360, one and a half lines. The test on lineBase avoids a division
        // by zero; without a base the line falls through to an exact height.
        if (strcmp(pPr.spacing.lineRule, "auto") == 0 && pPr.lineBase > 0) {
            w->writeAttributeWithNamespace(W(), const_cast<char*>("line"), "%0.2f",
                                           (double)pPr.spacing.line * 240.0 / pPr.lineBase);
            attr(w, "lineRule", "auto");
        } else {
            attrTwips(w, "line", pPr.spacing.line);
            attr(w, "lineRule", "exact");
        }
    }
    {
        Element e(w, "ind");
        if (pPr.ind.firstLine == 0) {
            // attr takes finished text, so this 1 is one twentieth of a point, not a point.
            attr(w, "firstLine", "1");
        } else {
            // Rounds to a whole twentieth, then goes back to points because attrTwips converts
            // again: 21.03 becomes 420.6, then 421, and is passed as 21.05.
            attrTwips(w, "firstLine", std::round(twips(pPr.ind.firstLine)) / 20.0);
        }
        if (pPr.ind.left == 0) {
            attr(w, "left", "0");
        } else {
            attrTwips(w, "left", std::round(twips(pPr.ind.left)) / 20.0);
        }
        // Unlike the left indent, a right indent that is negative or zero is left out.
        if (pPr.ind.right > 0) {
            attrTwips(w, "right", std::round(twips(pPr.ind.right)) / 20.0);
        }
    }
    {
        Element e(w, "jc");
        // An alignment without a name comes back as null and is written as left.
        const char* jc = TextAlignString(pPr.jc);
        attr(w, "val", jc != nullptr ? jc : "left");
    }
    WriteRProperty(rPr, w);
    if (sectPr.enabled) {
        WriteSectProperty(sectPr, w);
    }
    endW(w, "pPr");
}

// With an enabled section record, this is a way to end a section without adding text.
void JXText2DocxUtilities::Write1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                            JXDocx_SectPr sectPr,
                                                            JXXMLFileWriter* w) {
    startW(w, "p");
    WritePProperty(pPr, rPr, sectPr, defaultTabsProperty(), 0, w);
    endW(w, "p");
}

// The children follow the schema's order: type, pgSz, pgMar, pgBorders, cols, docGrid. A new child
// has to be put in its place in that order, not added at the end.
void JXText2DocxUtilities::WriteSectProperty(JXDocx_SectPr s, JXXMLFileWriter* w) {
    startW(w, "sectPr");
    if (s.type > 0) {
        {
            Element e(w, "type");
            attr(w, "val", _sectTypeValue(s.type));
        }
    }
    {
        Element e(w, "pgSz");
        attrTwips(w, "w", s.pgSz.width);
        attrTwips(w, "h", s.pgSz.height);
        // Width and height are written as they are and orient only labels them: 842 by 595 is
        // landscape, while a square page gets no mark.
        if (s.pgSz.width > s.pgSz.height) {
            attr(w, "orient", "landscape");
        }
    }
    {
        Element e(w, "pgMar");
        attrTwips(w, "top", s.pgMar.top);
        attrTwips(w, "right", s.pgMar.right);
        attrTwips(w, "bottom", s.pgMar.bottom);
        attrTwips(w, "left", s.pgMar.left);
        attrTwips(w, "header", s.pgMar.header);
        attrTwips(w, "footer", s.pgMar.footer);
        attr(w, "gutter", "0");
    }
    if (s.pageBordersOn > 0) {
        startW(w, "pgBorders");
        // Measures the border distance from the page edge instead of from the text. As an
        // attribute it has to be written before the first border element.
        attr(w, "offsetFrom", "page");
        _WriteBorderProperty(s.pgBorders.top, "top", w);
        _WriteBorderProperty(s.pgBorders.left, "left", w);
        _WriteBorderProperty(s.pgBorders.bottom, "bottom", w);
        _WriteBorderProperty(s.pgBorders.right, "right", w);
        endW(w, "pgBorders");
    }
    // One column is what Word assumes without w:cols. The Element declared here lives until the
    // end of the block, so the w:col elements below are nested in it.
    if (s.cols.num > 1) {
        Element cols(w, "cols");
        if (s.cols.separator) {
            attr(w, "sep", "0");
        }
        w->writeAttributeWithNamespace(W(), const_cast<char*>("num"), "%d", (int)s.cols.num);
        if (s.cols.equalWidth > 0) {
            if (s.cols.space > 0) {
                attrTwips(w, "space", s.cols.space);
            } else {
                attrTwips(w, "equalWidth", s.cols.equalWidth);
            }
        } else {
            attr(w, "equalWidth", "0");
            // Columns of unequal width each need their own w:col. The null test in the condition
            // means a count without an array writes none.
            for (uint64_t i = 0; s.cols.cols != nullptr && i < s.cols.num; i++) {
                Element col(w, "col");
                attrTwips(w, "w", s.cols.cols[i].w);
                if (s.cols.cols[i].space > 0) {
                    attrTwips(w, "space", s.cols.cols[i].space);
                }
            }
        }
    }
    if (s.docGridType[0] != '\0') {
        {
            Element e(w, "docGrid");
            attr(w, "type", s.docGridType);
            attrTwips(w, "linePitch", s.docGridLinePitch);
        }
    }
    endW(w, "sectPr");
}

void JXText2DocxUtilities::_WriteBorderProperty(JXDocx_Border b, const char* name,
                                                JXXMLFileWriter* w) {
    {
        Element e(w, name);
        attr(w, "val", TableBorderTypeString(b.style));
        w->writeAttributeWithNamespace(W(), const_cast<char*>("sz"), "%0.0f",
                                       std::round(b.size * 4.0) * 0.25 * 8.0);
        // The format allows at most 31 points between border and text, so larger values are cut to
        // that. The result is written as a whole number: 4.3 becomes 4.25 and then 4.
        double space = b.space > 31 ? 31.0 : std::round(b.space * 4.0) * 0.25;
        w->writeAttributeWithNamespace(W(), const_cast<char*>("space"), "%0.0f", space);
        attrColor(w, "color", b.color);
        if (b.shadow) {
            attr(w, "shadow", "true");
        }
    }
}

// The width is in points: 5.4 is written as 108.
void JXText2DocxUtilities::_WriteMarginProperty(JXDocx_Margin m, const char* name,
                                                JXXMLFileWriter* w) {
    {
        Element e(w, name);
        attr(w, "type", TableWidthTypeString(m.type));
        attrTwips(w, "w", m.width);
    }
}
