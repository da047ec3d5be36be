/*
 * Emits the nested div elements that give a page and its columns their place in the HTML, and
 * hands each object of a section to its own HTML writer between them. WritePageStart leaves two
 * divs open, the sections are written into them, and WritePageEnd closes both, so the two calls
 * must pair up under the same layout. For several columns WriteSection walks the write list once,
 * opening the grid, stepping from column to column and working out each frame as it goes. No state
 * is kept between calls: what is open is known only from the order of calls and, within
 * WriteSection, from local variables.
 */
#include "word/JXHTMLPageWriter.h"

#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "scan/JXPDFOptions.h"
#include "word/JXDocxWriteItems.h"
#include "word/internal/JXHTMLUnits.h"

#include <cstdio>
#include <vector>

namespace {

// A page narrower than this has no usable width; text flow then assumes an A4 text width.
constexpr float kMinPageWidth = 10.0f;
// Serves only as a divisor for the padding percentages in text flow; the page's own width
// attribute still shows the real value.
constexpr float kDefaultPageWidth = 596.0f;
constexpr float kDefaultTextWidth = 524.0f;
// Padding of a column group that starts right of its section, in points.
constexpr float kColumnGroupPadding = 1.0f;
// CSS gap takes a row and a column value at most; a longer list would void the declaration.
constexpr int kMaxGapValues = 2;

using jxhtml::conv;
using jxhtml::kExactLayout;
using jxhtml::kTextFlowLayout;
using jxhtml::layoutOf;
using jxhtml::unit;
using jxhtml::unitType;

// Fits literals and c_str() results to parameters that take char*. Nothing may write through the
// result, since changing a string literal is undefined behaviour.
char* C(const char* text) {
    return const_cast<char*>(text);
}

// A percent format uses only the number; snprintf ignores the surplus text argument. Results are
// cut at 63 characters, so this suits single lengths, not whole declarations.
std::string format(const char* fmt, double a, const char* b = "") {
    char buffer[64];
    snprintf(buffer, sizeof buffer, fmt, a, b);
    return buffer;
}

// Widened to long because the count is printed with %ld, which must match the argument's type.
long columnCount(const JXDocx_SectPr& s) {
    return static_cast<long>(s.cols.num);
}

// The declaration of a gap list: the first value when the list is longer than CSS allows.
std::string gapDeclaration(const std::vector<std::string>& gaps) {
    std::string list;
    if (static_cast<int>(gaps.size()) > kMaxGapValues) {
        list = gaps.front();
    } else {
        for (const std::string& g : gaps) {
            // Each entry brings its own surrounding spaces, so plain joining keeps two values
            // apart.
            list += g;
        }
    }
    return "gap:" + list + ";";
}

} // namespace

void JXHTMLPageWriter::WritePageStart(const JXDED2IdirOptions* options, JXHTMLFileWriter* w,
                                      long position, const JXDocx_SectPr& page) {
    if (w == nullptr) {
        return;
    }
    const int layout = layoutOf(options);
    w->writeCommentFormat("Page %ld", position);
    // The same pair of layouts is tested in WritePageEnd. Changing one test alone would leave divs
    // open or close elements that belong to someone else.
    if (layout != kExactLayout && layout != kTextFlowLayout) {
        return;
    }
    const JXDocx_PgMar& m = page.pgMar;
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("jx-pdf-page"));
    w->writeAttributeWithName(C("id"), "jx-pdf-page-%ld", position);
    // The jx-pdf attributes carry plain page points in both layouts; only the style values are
    // converted.
    w->writeAttributeWithName(C("jx-pdf-width"), "%0.2f", page.pgSz.width);
    w->writeAttributeWithName(C("jx-pdf-height"), "%0.2f", page.pgSz.height);
    w->writeAttributeWithName(C("jx-pdf-padding-top"), "%0.2f", m.top);
    w->writeAttributeWithName(C("jx-pdf-padding-right"), "%0.2f", m.right);
    w->writeAttributeWithName(C("jx-pdf-padding-bottom"), "%0.2f", m.bottom);
    w->writeAttributeWithName(C("jx-pdf-padding-left"), "%0.2f", m.left);
    // Only the exact layout fixes the box size. In text flow the page div gets no style, so its
    // height follows the content.
    if (layout == kExactLayout) {
        w->writeAttributeWithName(C("style"), "width: %0.3f%s; height: %0.3f%s;",
                                  conv(page.pgSz.width), unit(), conv(page.pgSz.height), unit());
    }
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("jx-pdf-page-content"));
    if (layout == kExactLayout) {
        // CSS reads four padding values as top, right, bottom, left, so the arguments must keep
        // that order.
        w->writeAttributeWithName(C("style"), "padding: %0.2f%s %0.2f%s %0.2f%s %0.2f%s;",
                                  conv(m.top), unit(), conv(m.right), unit(), conv(m.bottom),
                                  unit(), conv(m.left), unit());
    } else {
        // A page without a usable width would give no finite percentage.
        float width = page.pgSz.width > kMinPageWidth ? page.pgSz.width : kDefaultPageWidth;
        // A left margin of 72 on a page 600 wide gives 12.00%. The doubled percent signs print one
        // each.
        w->writeAttributeWithName(C("style"), "padding-left: %.2f%%; padding-right: %.2f%%;",
                                  m.left / width * 100.0f, m.right / width * 100.0f);
    }
}

void JXHTMLPageWriter::WritePageEnd(const JXDED2IdirOptions* options, JXHTMLFileWriter* w) {
    const int layout = layoutOf(options);
    if (w == nullptr || (layout != kExactLayout && layout != kTextFlowLayout)) {
        return;
    }
    // The content div closes first, then the page div.
    w->writeEndElement(false);
    w->writeEndElement(false);
}

std::string JXHTMLPageWriter::ColumnGridStyle(const JXDED2IdirOptions* options,
                                              const JXDocx_SectPr& s, JXRect sectionFrame,
                                              JXRect groupFrame) {
    const int layout = layoutOf(options);
    std::string style = "width: 100%;";
    if (groupFrame.origin.x > sectionFrame.origin.x) {
        style += format("padding-left: %0.2f%s;", conv(kColumnGroupPadding), unit());
    }
    if (layout != kExactLayout && layout != kTextFlowLayout) {
        return style;
    }
    // Keeps the padding added above inside the 100% width; without it the grid would be wider than
    // its container by that padding.
    style += "box-sizing: border-box;";
    // Stays 0 when there is neither a column array nor an equal width, so the loop below never
    // reads through a null array.
    const long count = s.cols.cols != nullptr || s.cols.equalWidth > 0 ? columnCount(s) : 0;
    const bool exact = layout == kExactLayout;
    double base = kDefaultTextWidth;
    if (!exact && s.pgSz.width > kMinPageWidth) {
        // Margins that use up the whole page width leave nothing to divide by, so the default text
        // width steps in. A page 596 wide with margins of 36 on both sides gives 524.
        double text = static_cast<double>(s.pgSz.width) - s.pgMar.left - s.pgMar.right;
        base = text > 0 ? text : kDefaultTextWidth;
    }
    // A length in the layout's terms: rem in the exact layout, percent of the text width.
    auto length = [&](double points) {
        return exact ? format("%0.2f%s", conv(points), unit())
                     : format("%0.2f%%", points * 100.0 / base);
    };

    // An equal width takes precedence over the column array, as in ColumnFrame. The two must
    // agree, or the frames given to the children would not match the grid drawn.
    if (s.cols.equalWidth > 0) {
        char buffer[96];
        snprintf(buffer, sizeof buffer, "grid-template-columns: repeat(%ld, %s);", count,
                 length(s.cols.equalWidth).c_str());
        style += buffer;
        if (s.cols.space > 0) {
            style += "gap: " + length(s.cols.space) + ";";
        }
        return style;
    }
    std::string widths;
    std::vector<std::string> gaps;
    // With a text width of 520, columns of 200 and 300 and a space of 20 after the first, text
    // flow gets widths 38.46% and 57.69% and a gap of 3.85%.
    for (long i = 0; i < count; i++) {
        widths += " " + length(s.cols.cols[i].w);
        if (s.cols.cols[i].space > 0) {
            gaps.push_back(" " + length(s.cols.cols[i].space) + " ");
        }
    }
    style += "grid-template-columns:" + widths + ";";
    style += gapDeclaration(gaps);
    return style;
}

void JXHTMLPageWriter::WriteColumnGridStart(const JXDED2IdirOptions* options, JXHTMLFileWriter* w,
                                            const JXDocx_SectPr& section, JXRect sectionFrame,
                                            JXRect columnGroupFrame) {
    if (w == nullptr) {
        return;
    }
    std::string style = ColumnGridStyle(options, section, sectionFrame, columnGroupFrame);
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("column"));
    w->writeAttributeWithName(C("style"), C(style.c_str()));
}

void JXHTMLPageWriter::WriteColumnStart(JXHTMLFileWriter* w, long index, long count) {
    if (w == nullptr) {
        return;
    }
    // The index counts from 0 and the comment from 1: index 0 of 3 reads "Column 1 / 3".
    w->writeCommentFormat("Column %ld / %ld", index + 1, count);
    w->writeStartElement(C("div"));
    w->writeAttributeWithName(C("class"), C("col"));
    w->writeAttributeWithName(C("style"), C("box-sizing: border-box;"));
}

// Only the horizontal position and the width change; the top and height stay those of the group.
// For a group at x 72 with columns of 200 and 300 and a space of 20, index 1 gives x 292 and width
// 300.
JXRect JXHTMLPageWriter::ColumnFrame(const JXDocx_SectPr& s, JXRect group, long index) {
    JXRect frame = group;
    const JXDocx_Cols& cols = s.cols;
    if (cols.equalWidth > 0) {
        frame.origin.x = group.origin.x + index * (cols.equalWidth + cols.space);
        frame.size.width = cols.equalWidth;
        return frame;
    }
    const long count = cols.cols != nullptr ? columnCount(s) : 0;
    if (index < 0 || index >= count) {
        // A column the section does not describe has no width of its own.
        frame.size.width = 0;
        return frame;
    }
    float x = group.origin.x;
    for (long j = 0; j < index; j++) {
        x += cols.cols[j].w + cols.cols[j].space;
    }
    frame.origin.x = x;
    frame.size.width = cols.cols[index].w;
    return frame;
}

void JXHTMLPageWriter::WriteSection(const JXDED2IdirOptions* options, JXHTMLFileWriter* w,
                                    JXArray* list, const JXHTMLSectionInfo& section,
                                    bool isLastSection, const JXHTMLParagraphTests& tests) {
    if (w == nullptr || list == nullptr || list->count == 0) {
        return;
    }
    // Calling an empty std::function throws, so an unset test is answered here instead.
    auto test = [](const std::function<bool(JXDocxObject*)>& f, JXDocxObject* o) {
        return f ? f(o) : false;
    };
    // Entries of another type come back as null, and the loops below skip them.
    auto objectAt = [list](long i) {
        return dynamic_cast<JXDocxObject*>(list->objectAtIndex(static_cast<int>(i)));
    };
    JXDocxObject* last = nullptr;
    // Searches from the end and stops at the first match. For a section that is not the last one
    // the loop does not run, last stays null, and no object is written as the last.
    for (long i = list->count - 1; i >= 0 && isLastSection; i--) {
        JXDocxObject* o = objectAt(i);
        if (o != nullptr && test(tests.isParagraph, o) && !test(tests.hasOwnSectProperty, o)) {
            last = o;
            break;
        }
    }
    auto write = [&](JXDocxObject* o, JXRect frame) {
        o->containerFrame = frame;
        o->sectProperty = section.sectProperty;
        o->writeWithWriter_HTML(w, o == last);
    };

    if (section.columnArrayCount < 2) {
        for (long i = 0; i < list->count; i++) {
            JXDocxObject* o = objectAt(i);
            if (o == nullptr) {
                continue;
            }
            // Set before the tests run, so that canIgnore sees the object with its frame and
            // section property in place.
            o->containerFrame = section.sectionFrame;
            o->sectProperty = section.sectProperty;
            if (test(tests.isParagraph, o) && test(tests.canIgnore, o)) {
                continue;
            }
            write(o, section.sectionFrame);
        }
        return;
    }

    // Stands in for a missing section property while the grid is worked out; the children are
    // still handed the null pointer itself.
    static const JXDocx_SectPr kNoSection{};
    const JXDocx_SectPr& sectPr =
        section.sectProperty != nullptr ? *section.sectProperty : kNoSection;
    const long count = columnCount(sectPr);
    JXRect current{};
    long column = 0;
    bool gridOpen = false;
    for (long i = 0; i < list->count; i++) {
        JXDocxObject* o = objectAt(i);
        if (o == nullptr) {
            continue;
        }
        o->containerFrame = section.sectionFrame;
        o->sectProperty = section.sectProperty;
        auto* marker = dynamic_cast<JXDocxSeparator*>(o);
        // A further start marker inside an open grid opens nothing. The marker itself still goes
        // on to the write at the end of the loop.
        if (marker != nullptr && marker->separatorType == JXDocxSeparatorType_ColumnsStart &&
            !gridOpen) {
            WriteColumnGridStart(options, w, sectPr, section.sectionFrame,
                                 section.columnGroupFrame);
            WriteColumnStart(w, column, count);
            current = ColumnFrame(sectPr, section.columnGroupFrame, column);
            gridOpen = true;
        } else if (test(tests.isParagraph, o)) {
            // Tested before the column break, so a skipped paragraph does not open a column.
            if (test(tests.canIgnore, o)) {
                continue;
            }
            if (gridOpen && test(tests.startsNewColumn, o)) {
                // Ends just the current column div; the grid div stays open and takes the next
                // column as its child.
                w->writeEndElement(false);
                column++;
                WriteColumnStart(w, column, count);
                current = ColumnFrame(sectPr, section.columnGroupFrame, column);
            }
        }
        write(o, current);
    }
    // Closed whether or not the end marker came: an open grid would swallow the page's end
    // tags.
    if (gridOpen) {
        // One end tag for the last column, one for the grid.
        w->writeEndElement(false);
        w->writeEndElement(false);
    }
}
