#include "word/JXDocxUtilities.h"

#include "fontmatch/JXWrittenFace.h"
#include "foundation/JXColor.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "ooxml/JXText2DocxUtilities.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// The defaults, the section, border and table writers are the shared OOXML ones that Text to
// Word also uses: both write the same records the same way.
using T2D = JXText2DocxUtilities;

namespace {

// The line height of an empty paragraph that carries a section break, in points.
constexpr float kSectionBreakLineHeight = 1.0f;

// Character spacing is written in twentieths of a point scaled by this factor, and limited to
// what Word accepts.
constexpr double kCharacterSpacingFactor = 19.8125;
constexpr double kCharacterSpacingLimit = 1585.0;
// Superscript and subscript text is never written smaller than this size.
constexpr float kMinimumScriptSize = 8.0f;
constexpr size_t kFontNameLimit = 1023;
// The run defaults of a document that chose none of its own.
const char* const kDefaultHalfPoints = "24";
const char* const kDefaultFont = "Times New Roman";

char* W() {
    return gl_namespace_xmlns_w;
}
char* C(const char* text) {
    return const_cast<char*>(text);
}

// An element closed when the scope ends, so attributes can be added between.
struct Element {
    Element(JXXMLFileWriter* writer, const char* name) : w(writer) {
        w->writeStartElementWithNamespace(W(), C(name));
    }
    ~Element() { w->writeEndElement(); }
    JXXMLFileWriter* w;
};

void attr(JXXMLFileWriter* w, const char* name, const char* value) {
    w->writeAttributeWithNamespace(W(), C(name), C(value));
}
void attrTwips(JXXMLFileWriter* w, const char* name, double points) {
    w->writeAttributeWithNamespace(W(), C(name), "%0.0f", points * 20.0);
}
void attrTwipsUnlessZero(JXXMLFileWriter* w, const char* name, double points) {
    double twips = points * 20.0;
    // "%0.0f" rounds to nearest, ties to even: a value it writes as 0 or -0 is one that
    // nearbyint makes zero. NaN and infinities are written as they are.
    if (std::isfinite(twips) && std::nearbyint(twips) == 0)
        return;
    attrTwips(w, name, points);
}
void attrInt(JXXMLFileWriter* w, const char* name, int value) {
    w->writeAttributeWithNamespace(W(), C(name), "%d", value);
}
void attrColor(JXXMLFileWriter* w, const char* name, JXDocx_Color c) {
    w->writeAttributeWithNamespace(W(), C(name), "%02X%02X%02X", c.r & 0xFF, c.g & 0xFF,
                                   c.b & 0xFF);
}

// Black as written: the colour of the run defaults.
bool isDefaultColor(JXDocx_Color c) {
    return (c.r & 0xFF) == 0 && (c.g & 0xFF) == 0 && (c.b & 0xFF) == 0;
}

// East Asian characters are named by the face Word's platforms install for the face's script
// and kind; the face's Latin letters keep the face they are measured in, since a reader
// without the platform face would set them in a Latin face of its own, wider than the
// measure.
void writeFontSlots(JXXMLFileWriter* w, const char* font) {
    Element e(w, "rFonts");
    attr(w, "ascii", font);
    attr(w, "hAnsi", font);
    attr(w, "cs", font);
    attr(w, "eastAsia", JXWrittenFaces::readerFaceName(font));
}

// "normal" (codes 3, 5 and above 6) is no value of w:u: those lines are written single.
const char* underlineValue(JXDocx_RPr_UnderlineStyle style) {
    switch (style) {
    case JXDocx_RPr_Underline_Single:
        return "single";
    case JXDocx_RPr_Underline_Double:
        return "double";
    case JXDocx_RPr_Underline_Dotted:
        return "dotted";
    case JXDocx_RPr_Underline_Dash:
        return "dash";
    default:
        return "single";
    }
}

// Removes every occurrence of word, ignoring ASCII case.
void removeAll(std::string& s, const char* word) {
    size_t n = strlen(word);
    if (n == 0) {
        return;
    }
    size_t i = 0;
    while (i + n <= s.size()) {
        bool match = true;
        for (size_t k = 0; k < n; k++) {
            if (tolower(static_cast<unsigned char>(s[i + k])) !=
                tolower(static_cast<unsigned char>(word[k]))) {
                match = false;
                break;
            }
        }
        if (match) {
            s.erase(i, n);
        } else {
            i++;
        }
    }
}

// Style words that PDF font names carry and Word font names do not.
const char* const kRegularWords[] = {" Regular", "Regular", "常规体"};
const char* const kBoldWords[] = {" Bold", "_Bold", "-Bold", ".Bold", ",Bold",
                                  "+Bold", "@Bold", "Bold",  "粗体"};
const char* const kItalicWords[] = {" Italic",  "_Italic",  "-Italic",  ".Italic",  ",Italic",
                                    "+Italic",  "@Italic",  " Oblique", "_Oblique", "-Oblique",
                                    ".Oblique", ",Oblique", "+Oblique", "@Oblique", "Italic",
                                    "Oblique",  "斜体"};

// The paragraph property children up to and including w:jc, in schema order.
void writeParagraphBody(const JXDocx_PPr& p, const JXDocx_Tabs* tabs, bool autoSpaceDN,
                        bool autoSpaceDE, JXXMLFileWriter* w) {
    if (p.numId > 0) {
        w->writeStartElementWithNamespace(W(), C("numPr"));
        {
            Element e(w, "ilvl");
            attrInt(w, "val", p.ilvl);
        }
        {
            Element e(w, "numId");
            attrInt(w, "val", p.numId);
        }
        w->writeEndElementWithNamespace(W(), C("numPr"));
    }
    if (tabs != nullptr && tabs->count > 0 && tabs->tabs != nullptr) {
        w->writeStartElementWithNamespace(W(), C("tabs"));
        for (int64_t i = 0; i < tabs->count; i++) {
            JXDocx_Tab tab = tabs->tabs[i];
            tab.val[sizeof(tab.val) - 1] = '\0';
            tab.leader[sizeof(tab.leader) - 1] = '\0';
            Element e(w, "tab");
            attr(w, "val", tab.val);
            if (tab.leader[0] != '\0' && strcmp(tab.leader, "none") != 0)
                attr(w, "leader", tab.leader);
            attrTwips(w, "pos", tab.pos);
        }
        w->writeEndElementWithNamespace(W(), C("tabs"));
    }
    if (autoSpaceDE) {
        Element e(w, "autoSpaceDE");
        attr(w, "val", "0");
    }
    if (autoSpaceDN) {
        Element e(w, "autoSpaceDN");
        attr(w, "val", "0");
    }
    if (p.bidi) {
        Element e(w, "bidi");
    }
    {
        // No space before or after is the document's paragraph default.
        Element e(w, "spacing");
        attrTwipsUnlessZero(w, "before", p.spacing.before < 0 ? 0 : p.spacing.before);
        attrTwipsUnlessZero(w, "after", p.spacing.after < 0 ? 0 : p.spacing.after);
        char rule[sizeof(p.spacing.lineRule)];
        memcpy(rule, p.spacing.lineRule, sizeof(rule));
        rule[sizeof(rule) - 1] = '\0';
        if (strcmp(rule, "auto") == 0 && p.lineBase > 0) {
            w->writeAttributeWithNamespace(
                W(), C("line"), "%0.2f", static_cast<double>(p.spacing.line) * 240.0 / p.lineBase);
            attr(w, "lineRule", "auto");
        } else {
            attrTwips(w, "line", p.spacing.line);
            attr(w, "lineRule", "exact");
        }
    }
    {
        Element e(w, "ind");
        if (p.ind.firstLine == 0) {
            attr(w, "firstLine", "1");
        } else {
            w->writeAttributeWithNamespace(W(), C("firstLine"), "%0.0f",
                                           std::round(p.ind.firstLine * 20.0));
        }
        // Written even when 0: a list level brings its own indent, and the office suite carries
        // a section-break paragraph's indent onto the paragraph after it unless it has its own.
        if (p.ind.left == 0) {
            attr(w, "left", "0");
        } else {
            w->writeAttributeWithNamespace(W(), C("left"), "%0.0f", std::round(p.ind.left * 20.0));
        }
        if (p.ind.right > 0) {
            w->writeAttributeWithNamespace(W(), C("right"), "%0.0f",
                                           std::round(p.ind.right * 20.0));
        }
    }
    {
        Element e(w, "jc");
        const char* jc = TextAlignString(p.jc);
        attr(w, "val", jc != nullptr ? jc : "left");
    }
    if (p.outlineLvl >= 1) {
        Element e(w, "outlineLvl");
        attrInt(w, "val", p.outlineLvl);
    }
}

} // namespace

// ---- defaults ----

JXDocx_RPr JXDocxUtilities::defaultRProperty() {
    return T2D::defaultRProperty();
}
JXDocx_PPr JXDocxUtilities::defaultPProperty() {
    return T2D::defaultPProperty();
}
JXDocx_Tabs JXDocxUtilities::defaultTabsProperty() {
    return T2D::defaultTabsProperty();
}
JXDocx_Cols JXDocxUtilities::defaultColsProperty() {
    return T2D::defaultColsProperty();
}
JXDocx_PgMar JXDocxUtilities::defaultPageMarginProperty() {
    return T2D::defaultPageMarginProperty();
}
JXDocx_SectPr JXDocxUtilities::defaultSectPropertyHidden() {
    return T2D::defaultSectPropertyHidden();
}
JXDocx_Border JXDocxUtilities::defaultBorder_SingleLine() {
    return T2D::defaultBorder_SingleLine();
}
JXDocx_Border JXDocxUtilities::defaultBorder_None() {
    return T2D::defaultBorder_None();
}
JXDocx_Borders JXDocxUtilities::defaultPageBordersNone() {
    return T2D::defaultPageBordersNone();
}
JXDocx_Borders JXDocxUtilities::defaultTableBorders() {
    return T2D::defaultTableBorders();
}
JXDocx_Borders JXDocxUtilities::defaultCellBorders() {
    return T2D::defaultCellBorders();
}
JXDocx_Shading JXDocxUtilities::defaultShading() {
    return T2D::defaultShading();
}
JXDocx_Margin JXDocxUtilities::defaultMargin() {
    return T2D::defaultMargin();
}
JXDocx_Margins JXDocxUtilities::defaultMargins() {
    return T2D::defaultMargins();
}
JXDocx_TblpPr JXDocxUtilities::defaultTblpProperty() {
    return T2D::defaultTblpProperty();
}
JXDocx_TblPr JXDocxUtilities::defaultTblProperty() {
    return T2D::defaultTblProperty();
}
JXDocx_TblGrid JXDocxUtilities::defaultTblGridProperty() {
    return T2D::defaultTblGridProperty();
}
JXDocx_TrPr JXDocxUtilities::defaultTrProperty() {
    return T2D::defaultTrProperty();
}
JXDocx_TcPr JXDocxUtilities::defaultTcProperty() {
    return T2D::defaultTcProperty();
}

// ---- run properties ----

std::string JXDocxUtilities::CleanFontName(const char* name, bool bold, bool italic) {
    std::string s(name != nullptr ? name : "");
    if (s.size() > kFontNameLimit) {
        s.resize(kFontNameLimit);
    }
    for (const char* word : kRegularWords) {
        removeAll(s, word);
    }
    if (bold) {
        for (const char* word : kBoldWords) {
            removeAll(s, word);
        }
    }
    if (italic) {
        for (const char* word : kItalicWords) {
            removeAll(s, word);
        }
    }
    return s;
}

std::string JXDocxUtilities::FontStyleId(const std::string& fontName) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string id = "F";
    for (unsigned char c : fontName) {
        if (isascii(c) && isalnum(c)) {
            id += static_cast<char>(c);
        } else {
            id += '_';
            id += kHex[c >> 4];
            id += kHex[c & 15];
        }
    }
    return id;
}

bool JXDocxUtilities::FontNameForStyleId(const std::string& styleId, std::string* fontName) {
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (styleId.empty() || styleId[0] != 'F')
        return false;
    std::string name;
    for (size_t i = 1; i < styleId.size(); i++) {
        unsigned char c = static_cast<unsigned char>(styleId[i]);
        if (c == '_') {
            if (i + 2 >= styleId.size())
                return false;
            int hi = hex(styleId[i + 1]), lo = hex(styleId[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            int byte = hi * 16 + lo;
            // Only what FontStyleId escapes, so that each name has one id.
            if (isascii(byte) && isalnum(byte))
                return false;
            name += static_cast<char>(byte);
            i += 2;
        } else if (isascii(c) && isalnum(c)) {
            name += static_cast<char>(c);
        } else {
            return false;
        }
    }
    *fontName = name;
    return true;
}

void JXDocxUtilities::WriteRunDefaults(const std::string& fontName, const std::string& halfPoints,
                                       JXXMLFileWriter* w) {
    const char* size = halfPoints.empty() ? kDefaultHalfPoints : halfPoints.c_str();
    w->writeStartElementWithNamespace(W(), C("rPr"));
    writeFontSlots(w, fontName.empty() ? kDefaultFont : fontName.c_str());
    { Element e(w, "noProof"); }
    {
        Element e(w, "color");
        attr(w, "val", "000000");
    }
    {
        Element e(w, "sz");
        attr(w, "val", size);
    }
    {
        Element e(w, "szCs");
        attr(w, "val", size);
    }
    {
        Element e(w, "lang");
        attr(w, "val", "en-US");
        attr(w, "eastAsia", "zh-CN");
        attr(w, "bidi", "ar-SA");
    }
    w->writeEndElementWithNamespace(W(), C("rPr"));
}

bool JXDocxUtilities::WriteFontStyle(const std::string& styleId, JXXMLFileWriter* w) {
    std::string font;
    if (!FontNameForStyleId(styleId, &font))
        return false;
    Element style(w, "style");
    attr(w, "type", "character");
    attr(w, "customStyle", "1");
    attr(w, "styleId", styleId.c_str());
    {
        Element e(w, "name");
        attr(w, "val", font.empty() ? styleId.c_str() : font.c_str());
    }
    w->writeStartElementWithNamespace(W(), C("rPr"));
    writeFontSlots(w, font.c_str());
    // The script of an East Asian face: a reader without the face takes one of that script,
    // whose glyph forms it draws.
    if (const char* eastAsian = JXWrittenFaces::eastAsianLanguageOfFace(font.c_str())) {
        Element e(w, "lang");
        attr(w, "eastAsia", eastAsian);
    }
    w->writeEndElementWithNamespace(W(), C("rPr"));
    return true;
}

namespace {

// The run property as written: a fallback font when it has none, and the character spacing in
// whole units limited as Word takes it.
const char* fallbackFontName(const JXDocx_RPr& r) {
    return r.bold && r.italic ? "Arial Bold Italic"
           : r.bold           ? "Arial Bold"
           : r.italic         ? "Arial Italic"
                              : "Arial";
}

void settleRProperty(JXDocx_RPr& r, double* spacingOut) {
    // One face for every run of a font, wherever it stands (body, text box, table, shape):
    // the stand-in the face policy chose, the family itself where it stands for itself.
    if (r.replaceFontNames[0][0] != '\0')
        r.fontNames[0] = r.replaceFontNames[0];
    if (r.fontNames[0][0] == '\0') {
        r.fontNames[0] = fallbackFontName(r);
    }
    // Character spacing as written: whole units, so runs that differ by a fraction share it.
    double spacing = 0;
    if (r.spacing != 0) {
        spacing = r.spacing * kCharacterSpacingFactor;
        spacing = spacing < 0 ? std::floor(spacing) : std::round(spacing);
        if (spacing > kCharacterSpacingLimit) {
            spacing = kCharacterSpacingLimit;
        } else if (spacing < -kCharacterSpacingLimit) {
            spacing = -kCharacterSpacingLimit;
        }
    }
    *spacingOut = spacing;
}

// Everything the w:rPr element is made from, into key (its bytes replaced).
void rPropertyKeyInto(std::string& key, const JXDocx_RPr& r, double spacing, bool rightToLeft) {
    struct KeyFields {
        bool bold, italic, highlight, spaced, transparent;
        int32_t strike, scriptKind, underline;
        JXDocx_Color color, highlightColor;
        double spacing;
        float scale, sz;
    } k;
    memset(&k, 0, sizeof k); // padding bytes are part of the key
    k.bold = r.bold;
    k.italic = r.italic;
    k.highlight = r.highlight;
    k.transparent = r.transparent;
    k.strike = r.strike;
    k.scriptKind = static_cast<int32_t>(r.script);
    k.underline = static_cast<int32_t>(r.underline);
    k.color = r.color;
    k.highlightColor = r.highlight ? r.highlightColor : JXDocx_Color{};
    k.spaced = r.spacing != 0;
    k.spacing = spacing;
    k.scale = r.scale;
    k.sz = r.sz;
    key.assign(reinterpret_cast<const char*>(&k), sizeof k);
    key += rightToLeft ? 'R' : 'L';
    key += r.fontNames[0];
}

std::string rPropertyKey(const JXDocx_RPr& r, double spacing, bool rightToLeft) {
    std::string key;
    rPropertyKeyInto(key, r, spacing, rightToLeft);
    return key;
}

} // namespace

char JXDocxUtilities::kWordml2010Namespace[] =
    "http://schemas.microsoft.com/office/word/2010/wordml";

std::string JXDocxUtilities::RPropertyKey(JXDocx_RPr r, bool rightToLeft) {
    double spacing = 0;
    settleRProperty(r, &spacing);
    return rPropertyKey(r, spacing, rightToLeft);
}

// The fields rPropertyKey takes, compared as the key compares them: numbers by their bytes.
bool JXDocxUtilities::SameRPropertyKeyWithoutSpacing(const JXDocx_RPr& a, const JXDocx_RPr& b) {
    auto sameBytes = [](const auto& x, const auto& y) { return memcmp(&x, &y, sizeof x) == 0; };
    if (a.bold != b.bold || a.italic != b.italic || a.highlight != b.highlight ||
        a.transparent != b.transparent || a.strike != b.strike || a.script != b.script ||
        a.underline != b.underline || !sameBytes(a.color, b.color) ||
        (a.highlight && !sameBytes(a.highlightColor, b.highlightColor)) ||
        !sameBytes(a.scale, b.scale) || !sameBytes(a.sz, b.sz))
        return false;
    const char* x = a.fontNames[0][0] != '\0' ? a.fontNames[0].c_str() : fallbackFontName(a);
    const char* y = b.fontNames[0][0] != '\0' ? b.fontNames[0].c_str() : fallbackFontName(b);
    return x == y || strcmp(x, y) == 0;
}

// Children in the order the schema of w:rPr gives them (rFonts, b, bCs, i, strike, noProof,
// color, spacing, w, sz, szCs, highlight, u, shd, vertAlign, rtl, then w14:textFill): Word
// refuses a run whose properties come in another order.
void JXDocxUtilities::WriteRProperty(JXDocx_RPr r, JXXMLFileWriter* w, bool rightToLeft) {
    double spacing = 0;
    settleRProperty(r, &spacing);
    // Runs of a page share a few kinds of properties: the element is written once per kind
    // and page writer, then copied. The key holds everything the element is made from.
    // Made for every run: the bytes go into one string kept per thread, not a new one each.
    thread_local std::string key;
    rPropertyKeyInto(key, r, spacing, rightToLeft);
    if (w->writeKeptFragment(key)) {
        return;
    }
    w->beginKeptFragment();
    std::string font = CleanFontName(r.fontNames[0], r.bold, r.italic);

    w->writeStartElementWithNamespace(W(), C("rPr"));
    {
        Element e(w, "rStyle");
        attr(w, "val", FontStyleId(font).c_str());
    }
    if (r.bold) {
        { Element e(w, "b"); }
        { Element e(w, "bCs"); }
    }
    if (r.italic) {
        Element e(w, "i");
    }
    if (r.strike > 0) {
        Element e(w, "strike");
        attr(w, "val", "true");
    }
    if (!isDefaultColor(r.color)) {
        Element e(w, "color");
        attrColor(w, "val", r.color);
    }
    // A spacing that rounds to nothing is the default.
    if (spacing != 0) {
        Element e(w, "spacing");
        w->writeAttributeWithNamespace(W(), C("val"), "%0.0f", spacing);
    }
    if (r.scale != 100) {
        Element e(w, "w");
        w->writeAttributeWithNamespace(W(), C("val"), "%0.0f", static_cast<double>(r.scale));
    }
    double size = r.sz;
    if (r.script > 0 && size < kMinimumScriptSize) {
        size = kMinimumScriptSize;
    }
    {
        Element e(w, "sz");
        w->writeAttributeWithNamespace(W(), C("val"), "%0.0f", 2 * size);
    }
    {
        Element e(w, "szCs");
        w->writeAttributeWithNamespace(W(), C("val"), "%0.0f", 2 * size);
    }
    bool shade = false;
    if (r.highlight) {
        const char* name = NameFromColorValue(r.highlightColor);
        if (name != nullptr && name[0] != '\0') {
            Element e(w, "highlight");
            attr(w, "val", name);
        } else {
            shade = true;
        }
    }
    if (r.underline > 0) {
        Element e(w, "u");
        attr(w, "val", underlineValue(r.underline));
        attrColor(w, "color", r.color);
    }
    if (shade) {
        Element e(w, "shd");
        attrColor(w, "fill", r.highlightColor);
        attr(w, "color", "auto");
        attr(w, "val", "clear");
    }
    if (r.script > 0) {
        Element e(w, "vertAlign");
        // "normal" is no value of w:vertAlign; baseline is what it means.
        attr(w, "val", r.script == 1 ? "superscript" : r.script == 2 ? "subscript" : "baseline");
    }
    if (rightToLeft) {
        Element e(w, "rtl");
    }
    if (r.transparent) {
        // A transparent fill, which Word 2010 and later and LibreOffice draw as nothing;
        // readers that do not know it ignore it (the document marks it ignorable) and show the
        // text in its colour. LibreOffice takes a fill of 100 % as none at all: 99 % it is.
        char* ns = JXDocxUtilities::kWordml2010Namespace;
        w->writeStartElementWithNamespace(ns, C("textFill"));
        w->writeStartElementWithNamespace(ns, C("solidFill"));
        w->writeStartElementWithNamespace(ns, C("srgbClr"));
        w->writeAttributeWithNamespace(ns, C("val"), C("000000"));
        w->writeStartElementWithNamespace(ns, C("alpha"));
        w->writeAttributeWithNamespace(ns, C("val"), C("99000"));
        w->writeEndElement();
        w->writeEndElement();
        w->writeEndElement();
        w->writeEndElement();
    }
    w->writeEndElementWithNamespace(W(), C("rPr"));
    w->endKeptFragment(key);
}

// ---- paragraph properties ----

// Children in schema order: numPr, tabs, autoSpaceDE, autoSpaceDN, bidi, spacing, ind, jc,
// outlineLvl, rPr, sectPr.
void JXDocxUtilities::WritePProperty(JXDocx_PPr pPr, JXDocx_RPr rPr, JXDocx_SectPr sectPr,
                                     JXDocx_Tabs tabs, bool autoSpaceDN, bool autoSpaceDE, int,
                                     JXXMLFileWriter* w) {
    w->writeStartElementWithNamespace(W(), C("pPr"));
    writeParagraphBody(pPr, &tabs, autoSpaceDN, autoSpaceDE, w);
    WriteRProperty(rPr, w);
    if (sectPr.enabled) {
        WriteSectProperty(sectPr, w);
    }
    w->writeEndElementWithNamespace(W(), C("pPr"));
}

void JXDocxUtilities::Write1BlankParagraphWithProperty(JXDocx_PPr pPr, JXDocx_RPr rPr,
                                                       JXDocx_SectPr sectPr, JXXMLFileWriter* w) {
    pPr.spacing.after = 0;
    if (sectPr.enabled) {
        // The paragraph only carries the section break. The layout gave its height to nobody,
        // so at full height it would push what follows down and, at a page's foot, onto a page
        // of its own.
        pPr.spacing.before = 0;
        pPr.spacing.line = kSectionBreakLineHeight;
        strcpy(pPr.spacing.lineRule, "exact");
    }
    w->writeStartElementWithNamespace(W(), C("p"));
    w->writeStartElementWithNamespace(W(), C("pPr"));
    writeParagraphBody(pPr, nullptr, false, false, w);
    WriteRProperty(rPr, w);
    if (sectPr.enabled) {
        WriteSectProperty(sectPr, w);
    }
    w->writeEndElementWithNamespace(W(), C("pPr"));
    w->writeEndElementWithNamespace(W(), C("p"));
}

// ---- sections, borders, tables ----

// Every paragraph is placed from the top margin down, and every page ends with a new-page
// break; the bottom margin only decides where a viewer breaks the page. The layout's bottom
// margin leaves no room at all under the page's last line, so a line that wraps once more in
// the viewer's font pushed the page's foot onto a page of its own. Written as zero, the room
// below the last line takes such lines, and nothing moves.
JXDocx_PgMar JXDocxUtilities::WrittenPageMargins(JXDocx_PgMar margins) {
    margins.bottom = 0;
    return margins;
}

void JXDocxUtilities::WriteSectProperty(JXDocx_SectPr sectPr, JXXMLFileWriter* writer) {
    sectPr.docGridType[sizeof(sectPr.docGridType) - 1] = '\0';
    sectPr.pgMar = WrittenPageMargins(sectPr.pgMar);
    T2D::WriteSectProperty(sectPr, writer);
}
void JXDocxUtilities::_WriteBorderProperty(JXDocx_Border border, const char* name,
                                           JXXMLFileWriter* writer) {
    T2D::_WriteBorderProperty(border, name, writer);
}
void JXDocxUtilities::WriteTblProperty(JXDocx_TblPr tblPr, JXXMLFileWriter* writer) {
    T2D::WriteTblProperty(tblPr, writer);
}
void JXDocxUtilities::WriteTblGridProperty(JXDocx_TblGrid grid, JXXMLFileWriter* writer) {
    T2D::WriteTblGridProperty(grid, writer);
}
void JXDocxUtilities::WriteTrProperty(JXDocx_TrPr trPr, JXXMLFileWriter* writer) {
    T2D::WriteTrProperty(trPr, writer);
}
void JXDocxUtilities::WriteTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                      JXDocx_TblPr tblPr, JXXMLFileWriter* writer) {
    T2D::WriteTcProperty(tcPr, columns, rows, tblPr, writer);
}
bool JXDocxUtilities::_IsBorderEqualTcProperty(JXDocx_TcPr tcPr, _JXRange columns, _JXRange rows,
                                               JXDocx_TblPr tblPr) {
    return T2D::_IsBorderEqualTcProperty(tcPr, columns, rows, tblPr);
}

// ---- colours and texts ----

const char* JXDocxUtilities::NameFromColorValue(JXDocx_Color color) {
    return T2D::NameFromColorValue(color);
}

JXDocx_Color JXDocxUtilities::JXDocxColorFromJXColor(JXColor* color) {
    if (color == nullptr) {
        return JXDocx_Color{0, 0, 0, 255};
    }
    auto channel = [](float v) { return static_cast<int32_t>(v * 255.0f); };
    return JXDocx_Color{channel(color->red), channel(color->green), channel(color->blue),
                        channel(color->alpha)};
}

std::string JXDocxUtilities::TextPathStyleForRProperty(JXDocx_RPr r) {
    std::string s = "font-family:";
    s += r.replaceFontNames[0][0] != '\0' ? r.replaceFontNames[0] : r.fontNames[0];
    s += ";";
    if (r.bold) {
        s += "font-weight:bold;";
    }
    if (r.italic) {
        s += "font-weight:italic;";
    }
    char size[64];
    snprintf(size, sizeof(size), "font-size:%0.0fpt;", static_cast<double>(r.sz));
    s += size;
    s += "v-text-kern:t;mso-text-shadow:auto";
    return s;
}

const char* JXDocxUtilities::PathInLibBundleForResource(const char*) {
    return nullptr;
}

bool isAlmostEqual(float a, float b, float tolerance) {
    return std::fabs(a - b) < tolerance;
}

bool isAlmostSmaller(float a, float b, float tolerance) {
    return a < b - tolerance;
}

bool isAlmostEqualPoint(JXPoint p, JXPoint q, float tolerance) {
    return std::fabs(p.x - q.x) < tolerance && std::fabs(p.y - q.y) < tolerance;
}
