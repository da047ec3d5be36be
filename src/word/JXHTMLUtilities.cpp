/*
 * Turns the properties of runs, paragraphs, tables, rows and cells into CSS declarations, which
 * the table code collects in one string for each element and then writes as its style attribute.
 * The layout mode in the options decides the form: the exact layout writes lengths through conv
 * and unit, while text flow turns most horizontal measures into percentages and caps spacing.
 * Property structs arrive by value, so the methods may adjust them without changing the document.
 * The grid method writes elements itself, and the cell method also writes attributes, so it has to
 * run while the cell's start tag still accepts them.
 */
#include "word/JXHTMLUtilities.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXGeometry.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXHTMLUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using jxhtml::kExactLayout;
using jxhtml::kTextFlowLayout;
// Compared with htmlTextFlowParagraph in WritePProperty. The first value yields only a capped top
// margin; the second adds the bottom margin, the indent and the right margin. With another value,
// text flow writes none of these.
enum TextFlowParagraph { kTextFlowLineBreaks = 0, kTextFlowFirstLineIndent = 1 };

// Script runs are never drawn smaller than this; text flow keeps every run within the range.
constexpr float kMinScriptFontSize = 8.0f;
constexpr float kMinTextFlowFontSize = 8.0f;
constexpr float kMaxTextFlowFontSize = 32.0f;
// A component this close to 255 counts as white; text flow darkens such text so it shows on
// the white page.
constexpr int kNearWhiteDistance = 32;
// Full white becomes 191 in each component (255 * 0.75 = 191.25, cut to an integer), and 224, the
// lowest value that counts as near white, becomes 168.
constexpr float kNearWhiteDarkening = 0.75f;
constexpr double kLetterSpacingFactor = 0.98;
// Text flow caps paragraph and table spacing, in points.
constexpr double kTextFlowSpacingCap = 2.4;
// Text flow pulls a first line at most this many points to the left.
constexpr float kTextFlowIndentFloor = -20.0f;
// A first-line indent below this counts as hanging, and the left indent is then not added to it.
constexpr float kHangingIndentLimit = -5.0f;
// Page width and text width assumed when the section gives none (an A4 page less margins).
constexpr float kDefaultPageWidth = 596.0f;
// The 524 points are the 596 of the default page less 72 for both margins together.
constexpr float kDefaultTextWidth = 524.0f;
// A section width has to exceed this before it is used as a divisor, which also rules out zero and
// negative widths.
constexpr float kMinPageWidth = 10.0f;
// Offsets, indents and width differences up to this size, in either direction, count as none and
// write no declaration.
constexpr float kPositionEpsilon = 0.1f;
constexpr float kTextFlowTableTopMargin = 2.4f;
// Grid loops and lookups stop here even if a grid reports a higher count, so widths is never
// indexed past 63.
constexpr int kMaxGridColumns = 64;

// Indexed by the jc value, so the order has to follow the enum. The null entry stands for left,
// and WritePProperty lets only values above Left and up to Distribute reach the table.
const char* const kCSSTextAlignStringArray[] = {nullptr, "right", "center", "justify", "justify"};
// Indexed by the script value. WriteRProperty looks here only for superscript and subscript, so
// the null entry for no script never reaches the format call.
const char* const kCSSTextVerticalAlignStringArray[] = {nullptr, "super", "sub"};

// Lets the writers take a null options pointer, which CurrentOptions can return. The defaults are
// static, so the returned reference stays valid after the call.
const JXDED2IdirOptions& optionsOrDefaults(const JXDED2IdirOptions* options) {
    static const JXDED2IdirOptions defaults;
    return options != nullptr ? *options : defaults;
}

using jxhtml::conv;
using jxhtml::unit;
using jxhtml::unitType;

// All three components must be close to 255: 224, 224, 224 passes, but a bright yellow such as
// 255, 255, 0 does not and keeps its colour.
bool nearWhite(const JXDocx_Color& c) {
    return 255 - c.r < kNearWhiteDistance && 255 - c.g < kNearWhiteDistance &&
           255 - c.b < kNearWhiteDistance;
}

// Changes the colour in place. WriteRProperty passes only colours from its own copies, so the
// document keeps the original.
void darken(JXDocx_Color& c) {
    c.r = static_cast<int32_t>(c.r * kNearWhiteDarkening);
    c.g = static_cast<int32_t>(c.g * kNearWhiteDarkening);
    c.b = static_cast<int32_t>(c.b * kNearWhiteDarkening);
}

void appendColor(JXString* out, const char* name, const JXDocx_Color& c) {
    out->appendFormat("%s: %s;", name, JXHTMLUtilities::CSSColor(c).c_str());
}

// The name may be any CSS border property that takes width, style and colour together, which lets
// WriteTcProperty use the same code for one side, a pair of sides or all four.
void appendBorder(JXString* out, const char* name, const JXDocx_Border& b) {
    if (b.style <= JXDocx_Border_Style_Nil) {
        return;
    }
    // The max() sets a floor, so a border whose converted size comes out below 0.68px is still
    // drawn at that width. Each drawn style is written as solid.
    out->appendFormat("%s: max(0.68px, %.3f%s) solid %s; ", name, conv(b.size), unit(),
                      JXHTMLUtilities::CSSColor(b.color).c_str());
}

} // namespace

// Returns null when the shared manager has no options. Callers that read the layout mode have to
// allow for that, as optionsOrDefaults does here.
const JXDED2IdirOptions* JXHTMLUtilities::CurrentOptions() {
    JXPDFOptions* options = JXDocxManager::SharedInstance()->options;
    return options != nullptr ? options->wordOptions : nullptr;
}

std::string JXHTMLUtilities::CSSColor(JXDocx_Color c) {
    char buffer[8];
    // The mask keeps each component to two hex digits, so the text is always seven characters and
    // fits the buffer with its terminator. A component of 256 would wrap to 00.
    snprintf(buffer, sizeof buffer, "#%02X%02X%02X", static_cast<unsigned>(c.r) & 0xFF,
             static_cast<unsigned>(c.g) & 0xFF, static_cast<unsigned>(c.b) & 0xFF);
    return buffer;
}

// Gives the escaped name in single quotes, followed by a generic family if the font's class has
// one. The generic name stays outside the quotes, because CSS would read a quoted one as the name
// of a real font.
std::string JXHTMLUtilities::CSSFontFamily(const char* family, bool serif) {
    std::string value = "'" + CSSStringEscape(family) + "'";
    JXOutputFontFamily kind = JXPDFFontUtilities::OutputFontFamily(family, serif, false);
    if (const char* generic = JXPDFFontUtilities::GenericFamilyForClass(kind.familyClass))
        value = value + ", " + generic;
    return value;
}

// Escapes text for a single-quoted CSS string: O'Neil becomes O\'Neil, and a tab becomes \9 and a
// blank. Bytes from 0x80 up pass unchanged, so UTF-8 names stay whole. Null gives an empty string.
std::string JXHTMLUtilities::CSSStringEscape(const char* text) {
    std::string s;
    if (text == nullptr) {
        return s;
    }
    for (const char* p = text; *p != '\0'; p++) {
        // The unsigned value matters: with a signed char, UTF-8 bytes would be negative, pass the
        // test for control characters and be escaped.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\'' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // A hex escape ends at the blank, so a following hex digit is not swallowed.
            char buffer[8];
            snprintf(buffer, sizeof buffer, "\\%X ", c);
            s += buffer;
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

const char* JXHTMLUtilities::NameFromColorValue(JXDocx_Color color) {
    return JXDocxUtilities::NameFromColorValue(color);
}

// With a paragraph, writes only what differs from the paragraph's own run properties, leaving the
// rest to inheritance; without one, it writes the run's font, size and colour in full. The
// comparisons use the adjusted run values, so the fallbacks and limits have to come first.
void JXHTMLUtilities::WriteRProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_RPr r,
                                     const JXDocx_PPr* p) {
    if (out == nullptr) {
        return;
    }
    const int layout = optionsOrDefaults(options).htmlLayoutMode;
    const bool textFlow = layout == kTextFlowLayout;
    JXDocx_RPr pr{};
    if (p != nullptr) {
        pr = p->rPr;
    }

    // The fallback goes into the run's copy before the comparison below, so a run without a name
    // is compared as Arial. Beside a paragraph that has no name either, the two differ and the
    // family is written.
    if (r.fontNames[0][0] == '\0') {
        const char* fallback = r.bold && r.italic ? "Arial Bold Italic"
                               : r.bold           ? "Arial Bold"
                               : r.italic         ? "Arial Italic"
                                                  : "Arial";
        r.fontNames[0] = fallback;
    }
    if (p == nullptr || strcmp(r.fontNames[0], pr.fontNames[0]) != 0) {
        std::string family = JXDocxUtilities::CleanFontName(r.fontNames[0], r.bold, r.italic);
        out->appendFormat("font-family: %s;", CSSFontFamily(family.c_str(), r.styleFlag).c_str());
    }

    float size = r.sz;
    // A script run below the minimum is raised to it in every layout. Other runs are limited only
    // in text flow, where 40 becomes 32 and 6 becomes 8; the exact layout keeps their size.
    if (r.script > JXDocx_RPr_Script_None && size < kMinScriptFontSize) {
        size = kMinScriptFontSize;
    } else if (textFlow) {
        size = std::clamp(size, kMinTextFlowFontSize, kMaxTextFlowFontSize);
    }
    // The limited size is compared with the paragraph's size as stored. If both are 6 in text
    // flow, the run has become 8 and is written; if the paragraph has 8, nothing is needed.
    if (p == nullptr || pr.sz != size) {
        out->appendFormat("font-size: %0.3f%s;", conv(size), unit());
    }

    if (textFlow) {
        if (nearWhite(r.color)) {
            darken(r.color);
        }
        // The paragraph's colour is darkened as well, so that like is compared with like: white on
        // both sides becomes 191 on both and writes nothing.
        if (p != nullptr && nearWhite(pr.color)) {
            darken(pr.color);
        }
    }
    if (p == nullptr || !IsEqualColor(r.color, pr.color)) {
        appendColor(out, "color", r.color);
    }

    if (p == nullptr) {
        if (r.bold) {
            out->appendFormat("font-weight: bold;");
        }
        if (r.italic) {
            out->appendFormat("font-style: italic;");
        }
    } else {
        // A run that drops the paragraph's bold or italic has to say normal, since leaving the
        // property out would let it inherit the paragraph's setting.
        if (r.bold != pr.bold) {
            out->appendFormat("font-weight: %s;", r.bold ? "bold" : "normal");
        }
        if (r.italic != pr.italic) {
            out->appendFormat("font-style: %s;", r.italic ? "italic" : "normal");
        }
    }

    std::string decoration;
    // Collects the words for a single text-decoration declaration. Two separate declarations would
    // not add up: the later one would replace the earlier, and a run both struck and underlined
    // would show one line.
    auto addWord = [&decoration](const char* word) {
        if (!decoration.empty()) {
            decoration += ' ';
        }
        decoration += word;
    };
    if (p == nullptr) {
        if (r.strike > 0) {
            addWord("line-through");
        }
        if (r.underline > 0) {
            addWord("underline");
        }
    } else {
        if (r.strike != pr.strike && r.strike > 0) {
            addWord("line-through");
        }
        if (r.underline != pr.underline && r.underline > 0) {
            addWord("underline");
        }
        if (r.strike <= 0 && r.underline <= 0 && (pr.strike > 0 || pr.underline > 0)) {
            addWord("none");
        }
    }
    if (!decoration.empty()) {
        out->appendFormat("text-decoration: %s;", decoration.c_str());
    }

    // Word's highlight names (darkYellow, lightGray ...) are no CSS colours, and CSS's green
    // is not Word's: the background is always written as hex.
    if (p == nullptr) {
        if (r.highlight) {
            appendColor(out, "background-color", r.highlightColor);
        }
        // Without a paragraph the style ends here, so script position, letter spacing and scaling
        // are written only for runs that come with one.
        return;
    }
    // A run without highlight keeps no colour worth painting (black by default): painting it
    // would hide the text.
    if (r.highlight && (!pr.highlight || !IsEqualColor(r.highlightColor, pr.highlightColor))) {
        appendColor(out, "background-color", r.highlightColor);
    }

    if (r.script == JXDocx_RPr_Script_Superscript || r.script == JXDocx_RPr_Script_Subscript) {
        out->appendFormat("vertical-align: %s;", kCSSTextVerticalAlignStringArray[r.script]);
        out->appendFormat("font-size: smaller;");
    }

    if (r.spacing != 0) {
        float v = static_cast<float>(r.spacing * kLetterSpacingFactor);
        // Rounds to tenths, negative values always downwards: a spacing of -0.12 gives -0.1176 and
        // then -0.2, while 0.12 gives 0.1. A small positive value such as 0.04 rounds to zero and
        // is not written.
        v = v < 0 ? std::floor(v * 10) / 10 : std::round(v * 10) / 10;
        if (v != 0 && !textFlow) {
            out->appendFormat("letter-spacing: %0.3f%s;", conv(v), unit());
        }
    }

    // A scale of 100 is the natural width. The transform origin is set to the left so that the run
    // keeps its starting edge when it is stretched or narrowed.
    if (r.scale != 100) {
        out->appendFormat("transform: scaleX(%0.2f);", r.scale / 100);
        out->appendFormat("transform-origin: left;");
    }
}

// Alignment is written in every layout mode. The exact layout then adds the line height, spacing
// and indents as lengths and returns; text flow goes on to capped spacing and percentages; another
// mode stops after the alignment.
void JXHTMLUtilities::WritePProperty(const JXDED2IdirOptions* options, JXString* out, JXDocx_PPr p,
                                     JXDocx_RPr, JXDocx_SectPr s, JXDocx_Tabs, bool, bool, int) {
    if (out == nullptr) {
        return;
    }
    const JXDED2IdirOptions& o = optionsOrDefaults(options);
    if (p.jc > JXDocx_PPr_JC_Left && p.jc <= JXDocx_PPr_JC_Distribute) {
        out->appendFormat("text-align: %s;", kCSSTextAlignStringArray[p.jc]);
    }

    if (o.htmlLayoutMode == kExactLayout) {
        // The minimum height equals the line height, so a paragraph with no text, as in an empty
        // table cell, still takes up one line.
        out->appendFormat("min-height: %0.3f%s;", conv(p.spacing.line), unit());
        out->appendFormat("line-height: %0.3f%s;", conv(p.spacing.line), unit());
        if (p.spacing.before > 0) {
            out->appendFormat("margin-top: %0.3f%s;", conv(p.spacing.before), unit());
        }
        if (p.spacing.after > 0) {
            out->appendFormat("margin-bottom: %0.3f%s;", conv(p.spacing.after), unit());
        }
        if (p.ind.firstLine != 0) {
            out->appendFormat("text-indent: %0.3f%s;", conv(p.ind.firstLine), unit());
        }
        if (p.ind.left != 0) {
            out->appendFormat("margin-left: %0.3f%s;", conv(p.ind.left), unit());
        }
        if (p.ind.right != 0) {
            out->appendFormat("margin-right: %0.3f%s;", conv(p.ind.right), unit());
        }
        return;
    }
    if (o.htmlLayoutMode != kTextFlowLayout) {
        return;
    }

    // Text flow indents are shares of the page width, so they shrink and grow with the container.
    // A section without a usable width falls back to 596, which keeps the divisor above zero.
    const float base = s.pgSz.width > kMinPageWidth ? s.pgSz.width : kDefaultPageWidth;
    if (o.htmlTextFlowParagraph == kTextFlowLineBreaks) {
        if (p.spacing.before > 0) {
            out->appendFormat("margin-top: %0.3f%s;",
                              conv(std::min<double>(p.spacing.before, kTextFlowSpacingCap)),
                              unit());
        }
    } else if (o.htmlTextFlowParagraph == kTextFlowFirstLineIndent) {
        if (p.spacing.before > 0) {
            out->appendFormat("margin-top: %0.3f%s;",
                              conv(std::min<double>(p.spacing.before, kTextFlowSpacingCap)),
                              unit());
        }
        if (p.spacing.after > 0) {
            out->appendFormat("margin-bottom: %0.3f%s;",
                              conv(std::min<double>(p.spacing.after, kTextFlowSpacingCap)), unit());
        }
        if (p.ind.firstLine != 0 || p.ind.left != 0) {
            // A hanging first line ignores the left indent: -18 with a left indent of 36 stays
            // -18, about -3.02% of 596. Otherwise the two are added, so 12 and 20 give 32, about
            // 5.37%. The floor of -20 applies to both cases.
            float indent = p.ind.firstLine < kHangingIndentLimit
                               ? std::max(p.ind.firstLine, kTextFlowIndentFloor)
                               : std::max(p.ind.firstLine + p.ind.left, kTextFlowIndentFloor);
            out->appendFormat("text-indent: %0.3f%%;", indent * 100 / base);
        }
        if (p.ind.right != 0) {
            out->appendFormat("margin-right: %0.3f%%;", p.ind.right * 100 / base);
        }
    }
}

// Either anchor makes the table floating, and it is then placed by its tblpX and tblpY values;
// other tables use their indent. In text flow an offset is a share of the page width and an indent
// a share of the text width: 59.6 of 596 and 52.4 of 524 both give 10%.
void JXHTMLUtilities::WriteTblProperty(const JXDED2IdirOptions* options, JXString* out,
                                       JXDocx_TblPr t, const JXDocx_SectPr* s) {
    if (out == nullptr) {
        return;
    }
    const int layout = optionsOrDefaults(options).htmlLayoutMode;
    const bool floating = t.tblpPr.vertAnchor != JXDocx_Anchor_Type_None ||
                          t.tblpPr.horzAnchor != JXDocx_Anchor_Type_None;
    // A section without a usable width falls back like no section, so no percentage is
    // ever divided by zero.
    double pageWidth = kDefaultPageWidth;
    double textWidth = kDefaultTextWidth;
    if (s != nullptr && s->pgSz.width > kMinPageWidth) {
        pageWidth = s->pgSz.width;
        double text = static_cast<double>(s->pgSz.width) - s->pgMar.left - s->pgMar.right;
        // Margins that leave no room would give a zero or negative divisor, so the default text
        // width stays in place although the section's page width is used.
        if (text > 0) {
            textWidth = text;
        }
    }

    if (layout == kExactLayout) {
        if (floating) {
            if (std::fabs(t.tblpPr.tblpX) > kPositionEpsilon) {
                out->appendFormat("left: %0.3f%s;", conv(t.tblpPr.tblpX), unit());
            }
            if (std::fabs(t.tblpPr.tblpY) > kPositionEpsilon) {
                out->appendFormat("top: %0.3f%s;", conv(t.tblpPr.tblpY), unit());
            }
        } else if (std::fabs(t.ind) > kPositionEpsilon) {
            out->appendFormat("margin-left: %0.3f%s;", conv(t.ind), unit());
        }
        out->appendFormat("table-layout: fixed;");
    } else if (layout == kTextFlowLayout) {
        if (floating) {
            if (std::fabs(t.tblpPr.tblpX) > kPositionEpsilon) {
                out->appendFormat("margin-left: %0.2f%%;", t.tblpPr.tblpX * 100.0 / pageWidth);
            }
        } else if (std::fabs(t.ind) > kPositionEpsilon) {
            out->appendFormat("margin-left: %0.2f%%;", t.ind * 100.0 / textWidth);
        }
        out->appendFormat("margin-top: %0.3f%s;", conv(kTextFlowTableTopMargin), unit());
        // In text flow only a table without a width gets the fixed layout. The HTML table writer
        // always passes the displayed width, so its tables normally leave column sizing to the
        // browser.
        if (std::fabs(t.width) <= kPositionEpsilon) {
            out->appendFormat("table-layout: fixed;");
        }
    } else {
        out->appendFormat("table-layout: fixed;");
    }

    if (t.jc > JXDocx_TextAlignment_Left) {
        out->appendFormat("text-align: %s;", TableTextAlignmentTypeString(t.jc));
    }
    // One visible outer border is enough. Collapsing makes neighbouring cells share an edge
    // instead of drawing two borders side by side.
    if (t.borders.top.style > JXDocx_Border_Style_Nil ||
        t.borders.bottom.style > JXDocx_Border_Style_Nil ||
        t.borders.left.style > JXDocx_Border_Style_Nil ||
        t.borders.right.style > JXDocx_Border_Style_Nil) {
        out->appendFormat("border-collapse:collapse;");
    }
    if (t.shading.style > JXDocx_Shading_Style_Clear) {
        appendColor(out, "background-color", t.shading.fill);
    }
    if (t.cellSpacing.type != JXDocx_Width_Type_Nil &&
        std::fabs(t.cellSpacing.width) > kPositionEpsilon) {
        out->appendFormat("border-spacing: %0.3f%s;", conv(t.cellSpacing.width), unit());
    }
}

// Writes one col for each grid column, up to the cap, and nothing for an empty grid. Only the
// exact layout gives them widths; WriteTcProperty relies on these when it leaves out a cell's own
// width.
void JXHTMLUtilities::WriteTblGridProperty(const JXDED2IdirOptions* options, JXDocx_TblGrid grid,
                                           JXHTMLFileWriter* writer) {
    if (writer == nullptr || grid.count < 1) {
        return;
    }
    const bool exact = optionsOrDefaults(options).htmlLayoutMode == kExactLayout;
    const int count = std::min(grid.count, kMaxGridColumns);
    writer->writeStartElement(const_cast<char*>("colgroup"));
    for (int i = 0; i < count; i++) {
        writer->writeStartElement(const_cast<char*>("col"));
        if (exact) {
            writer->writeAttributeWithName(const_cast<char*>("style"), "width: %0.3f%s;",
                                           conv(grid.widths[i]), unit());
        }
        writer->writeEndElement(false);
    }
    writer->writeEndElement(false);
}

void JXHTMLUtilities::WriteTrProperty(const JXDED2IdirOptions* options, JXString* out,
                                      JXDocx_TrPr tr) {
    if (out == nullptr) {
        return;
    }
    if (tr.hidden) {
        out->appendFormat("display: none;");
    }
    if (tr.jc > JXDocx_TextAlignment_Left) {
        out->appendFormat("text-align: %s;", TableTextAlignmentTypeString(tr.jc));
    }
    // The height reaches the page only in the exact layout; elsewhere the content decides. For an
    // at-least rule the row writer has already taken off the bottom border: 20 with a displayed
    // border of 1 arrives as 19, and the result is not allowed below 5.
    if (optionsOrDefaults(options).htmlLayoutMode == kExactLayout &&
        tr.heightRule != JXDocx_Height_Type_Auto) {
        out->appendFormat("height: %0.3f%s;", conv(tr.height), unit());
    }
}

// The span attributes go straight to the writer and the declarations to the string, and either
// target may be null. The caller has to open the cell element first and write the collected style
// afterwards.
void JXHTMLUtilities::WriteTcProperty(const JXDED2IdirOptions* options, JXString* out,
                                      JXDocx_TcPr c, JXRange columns, JXRange rows, JXDocx_TblPr,
                                      JXDocx_TblGrid grid, JXHTMLFileWriter* writer) {
    if (writer != nullptr) {
        if (c.gridSpan > 0) {
            writer->writeAttributeWithName(const_cast<char*>("colspan"), "%d", c.gridSpan);
        }
        // rowspan="0" would stretch the cell over every row that follows.
        if (c.vMerge != JXDocx_Merge_Type_Nil && c.vMerge != JXDocx_Merge_Type_End &&
            rows.length > 0) {
            writer->writeAttributeWithName(const_cast<char*>("rowspan"), "%lld",
                                           static_cast<long long>(rows.length));
        }
    }
    if (out == nullptr) {
        return;
    }
    if (c.hideMark) {
        out->appendFormat("display:none;");
    }
    if (c.noWrap) {
        out->appendFormat("white-space: nowrap;");
    }

    const JXDocx_Borders& b = c.borders;
    // Picks the shortest set of border properties. Four equal sides give one border; equal
    // opposite sides are paired as border-block for top and bottom or border-inline for left and
    // right; the rest are written side by side. Sides without a drawn style write nothing, because
    // appendBorder skips them.
    const bool topIsBottom = IsEqualBorder(b.top, b.bottom);
    const bool leftIsRight = IsEqualBorder(b.left, b.right);
    if (topIsBottom && leftIsRight && IsEqualBorder(b.top, b.left)) {
        appendBorder(out, "border", b.top);
    } else if (topIsBottom) {
        appendBorder(out, "border-block", b.top);
        if (leftIsRight) {
            appendBorder(out, "border-inline", b.left);
        } else {
            appendBorder(out, "border-left", b.left);
            appendBorder(out, "border-right", b.right);
        }
    } else {
        appendBorder(out, "border-top", b.top);
        appendBorder(out, "border-bottom", b.bottom);
        if (leftIsRight) {
            appendBorder(out, "border-inline", b.left);
        } else {
            appendBorder(out, "border-left", b.left);
            appendBorder(out, "border-right", b.right);
        }
    }

    // Each style but Nil writes the fill here, whereas a table's shading needs a style above
    // Clear.
    if (c.shading.style != JXDocx_Shading_Style_Nil) {
        appendColor(out, "background-color", c.shading.fill);
    }
    const JXDocx_Margins& m = c.margins;
    // CSS takes the padding in the order top, right, bottom, left. If one margin has no type, the
    // whole declaration is left out and not filled up with zeros.
    if (m.top.type != JXDocx_Width_Type_Nil && m.right.type != JXDocx_Width_Type_Nil &&
        m.bottom.type != JXDocx_Width_Type_Nil && m.left.type != JXDocx_Width_Type_Nil) {
        out->appendFormat("padding: %0.2f%s %0.2f%s %0.2f%s %0.3f%s;", conv(m.top.width), unit(),
                          conv(m.right.width), unit(), conv(m.bottom.width), unit(),
                          conv(m.left.width), unit());
    }
    // CSS has no "center" for vertical-align.
    if (c.vAlign == JXDocx_VerticalAlignment_Center) {
        out->appendFormat("vertical-align: middle;");
    } else if (c.vAlign == JXDocx_VerticalAlignment_Bottom) {
        out->appendFormat("vertical-align: bottom;");
    }

    if (optionsOrDefaults(options).htmlLayoutMode == kExactLayout) {
        const int count = std::min(grid.count, kMaxGridColumns);
        // The range check has to come first: it keeps a cell outside the grid from indexing
        // widths, and such a cell always writes its own width.
        const bool known = columns.location >= 0 && columns.location < count;
        // Compares with the first column only, so a cell 100 wide over two columns of 50 differs
        // and writes its width, while a cell of 50 in one of them leaves it to the col element.
        if (!known || std::fabs(c.width - grid.widths[columns.location]) > kPositionEpsilon) {
            out->appendFormat("width: %0.3f%s;", conv(c.width), unit());
        }
    }
}
