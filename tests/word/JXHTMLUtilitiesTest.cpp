/*
 * Checks, character for character, the CSS and HTML written for Word runs, paragraphs, tables,
 * rows, cells and colours. The table-driven tests start from a neutral property struct, apply the
 * changes of one case, and pass it to the writer under a chosen layout mode. Style text is
 * collected in a string by cssOf, while elements and attributes go through a real file writer and
 * are read back by htmlOf. Lengths appear in rem at a tenth of their value, so 12 becomes
 * 1.200rem, or as a percentage in some text flow cases. Since whole strings are compared, the
 * order of the declarations is checked too.
 */
#include "word/JXHTMLUtilities.h"

#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxUtilities.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace wordtest;
using H = JXHTMLUtilities;

namespace {

class JXHTMLUtilitiesTest : public WordTest {};

// Mode 0 is the exact layout and mode 1 is text flow; the tests use 2 for a layout that is
// neither. The second argument matters in text flow, where 1 brings paragraph indents in percent
// and 0 leaves them out.
JXDED2IdirOptions layout(int mode, int textFlowParagraph = 0) {
    JXDED2IdirOptions o;
    o.htmlLayoutMode = mode;
    o.htmlTextFlowParagraph = textFlowParagraph;
    return o;
}

// Gives the body an empty string to append to. The text is copied into a std::string before the
// release, because the UTF-8 buffer belongs to the JXString.
std::string cssOf(const std::function<void(JXString*)>& body) {
    JXString* s = new JXString();
    body(s);
    std::string text = s->UTF8String();
    s->release();
    return text;
}

// The markup the body writes, tabs and line breaks removed.
std::string htmlOf(const std::function<void(JXHTMLFileWriter*)>& body) {
    // mkstemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/jx-html-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // Only the unique name is needed from here on; the writer is given the path, not this
    // descriptor.
    close(fd);
    JXString* path = new JXString(-1, name);
    auto* w = new JXHTMLFileWriter(path, false);
    body(w);
    // The document is ended and the writer released before the file is opened for reading, so that
    // the complete output is on disk by then.
    w->writeEndDocument();
    w->release();
    path->release();
    std::ifstream in(name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The stream has already been copied into memory, so the file can go before the text is
    // flattened.
    unlink(name);
    std::string flat;
    for (char c : all.str()) {
        if (c != '\n' && c != '\t') {
            flat += c;
        }
    }
    // Dropping line breaks and tabs lets the expected strings ignore the writer's indentation.
    // Spaces stay, because they separate attributes.
    return flat;
}

// A black 12 point run without decoration. The fields that decide the output are set explicitly,
// so the expected strings do not shift with the library's defaults. A scale of 100 percent and a
// spacing of 0 are the neutral values. The highlight colour is left as it comes, since highlight
// is off.
JXDocx_RPr plainRun() {
    JXDocx_RPr r = JXDocxUtilities::defaultRProperty();
    r.fontNames[0] = "Times New Roman";
    r.sz = 12;
    r.color = {0, 0, 0, 255};
    r.bold = r.italic = r.highlight = false;
    r.underline = JXDocx_RPr_Underline_None;
    r.strike = 0;
    r.script = JXDocx_RPr_Script_None;
    r.spacing = 0;
    r.scale = 100;
    return r;
}

// A border of the given width and colour. Value initialisation zeroes the remaining fields, so two
// borders built from the same arguments are equal, which the shorthand cases in CellBorders depend
// on.
JXDocx_Border line(float size, JXDocx_Color color,
                   JXDocx_Border_Style style = JXDocx_Border_Style_Single) {
    JXDocx_Border b{};
    b.style = style;
    b.size = size;
    b.color = color;
    return b;
}

} // namespace

TEST_F(JXHTMLUtilitiesTest, RunPropertiesOnTheirOwn) {
    // Each case alters a fresh plainRun and is written with no paragraph to compare against. Font
    // family, size and colour therefore appear in every expected string, even for the plain run.
    struct Case {
        const char* name;
        int layout;
        std::function<void(JXDocx_RPr&)> change;
        std::string expected;
    } cases[] = {
        {"plain", 0, [](JXDocx_RPr&) {},
         "font-family: 'Times New Roman', serif;font-size: 1.200rem;color: #000000;"},
        {"empty name falls back to Arial, style words trimmed", 0,
         [](JXDocx_RPr& r) {
             // The empty name must still yield a usable family. Bold and italic come from the
             // flags and add their own declarations after the colour.
             r.fontNames[0] = "";
             r.bold = r.italic = true;
         },
         "font-family: 'Arial', sans-serif;font-size: 1.200rem;color: #000000;font-weight: bold;"
         "font-style: italic;"},
        {"bold name loses its style word", 0,
         [](JXDocx_RPr& r) {
             // The style suffix is cut from the family name, and the weight is carried by
             // font-weight instead.
             r.fontNames[0] = "Helvetica-Bold";
             r.bold = true;
         },
         "font-family: 'Helvetica', sans-serif;font-size: 1.200rem;color: #000000;font-weight: "
         "bold;"},
        {"quote, backslash and control characters are escaped", 0,
         [](JXDocx_RPr& r) { r.fontNames[0] = "A'B\\C\nD\x7f"; },
         "font-family: 'A\\'B\\\\C\\A D\\7F ', sans-serif;font-size: 1.200rem;color: #000000;"},
        {"a highlight name of Word is written as hex", 0,
         [](JXDocx_RPr& r) {
             // 139 is 8B in hex, so the expected value is #8B8B00. Word calls this colour
             // darkYellow, which is not a CSS colour name.
             r.highlight = true;
             r.highlightColor = {139, 139, 0, 255};
         },
         "font-family: 'Times New Roman', serif;font-size: 1.200rem;color: #000000;"
         "background-color: #8B8B00;"},
        {"decorations together; no script, spacing or scale without a paragraph", 0,
         [](JXDocx_RPr& r) {
             // Both lines must share one text-decoration declaration, because a second one would
             // override the first in CSS.
             r.strike = 1;
             r.underline = JXDocx_RPr_Underline_Single;
             // These three fields are set to show that they leave no trace when the paragraph is
             // null. The next test writes the same kinds of values with a paragraph present.
             r.script = JXDocx_RPr_Script_Superscript;
             r.spacing = 2;
             r.scale = 80;
         },
         "font-family: 'Times New Roman', serif;font-size: 1.200rem;color: #000000;"
         "text-decoration: line-through underline;"},
        {"a small script run is raised to 8 points", 0,
         [](JXDocx_RPr& r) {
             // The script is what triggers the minimum here: 5 becomes 8, hence 0.800rem. Without
             // a script the exact layout keeps even a size of 4, as the last case shows.
             r.sz = 5;
             r.script = JXDocx_RPr_Script_Subscript;
         },
         "font-family: 'Times New Roman', serif;font-size: 0.800rem;color: #000000;"},
        {"text flow keeps sizes within 8..32 and darkens white", 1,
         [](JXDocx_RPr& r) {
             // 40 is cut to the upper bound of 32, giving 3.200rem.
             r.sz = 40;
             // A nearly white colour is scaled to three quarters with the fraction dropped: 250
             // gives 187 (BB), 255 gives 191 (BF) and 240 gives 180 (B4).
             r.color = {250, 255, 240, 255};
         },
         "font-family: 'Times New Roman', serif;font-size: 3.200rem;color: #BBBFB4;"},
        {"text flow raises small text", 1, [](JXDocx_RPr& r) { r.sz = 4; },
         "font-family: 'Times New Roman', serif;font-size: 0.800rem;color: #000000;"},
        {"exact layout keeps small text and white", 0,
         [](JXDocx_RPr& r) {
             // Neither the size limit nor the darkening applies outside text flow, so 4 stays
             // 0.400rem and white stays #FFFFFF.
             r.sz = 4;
             r.color = {255, 255, 255, 255};
         },
         "font-family: 'Times New Roman', serif;font-size: 0.400rem;color: #FFFFFF;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocx_RPr r = plainRun();
        c.change(r);
        JXDED2IdirOptions o = layout(c.layout);
        EXPECT_EQ(cssOf([&](JXString* s) { H::WriteRProperty(&o, s, r, nullptr); }), c.expected);
    }
}

TEST_F(JXHTMLUtilitiesTest, RunPropertiesAgainstTheirParagraph) {
    // Here the run is written relative to its paragraph: a property is left out when both agree,
    // since the paragraph's own style already supplies it. Both sides start as plainRun, and each
    // case changes one or both.
    struct Case {
        const char* name;
        int layout;
        std::function<void(JXDocx_RPr&)> run;
        std::function<void(JXDocx_RPr&)> paragraph;
        std::string expected;
    } cases[] = {
        {"same as the paragraph", 0, [](JXDocx_RPr&) {}, [](JXDocx_RPr&) {}, ""},
        {"script, spacing and scale are written regardless", 0,
         [](JXDocx_RPr& r) {
             // The paragraph carries the same subscript, yet the run still writes it. Unlike font
             // or colour, script, spacing and scale are not dropped for being equal.
             r.script = JXDocx_RPr_Script_Subscript;
             r.spacing = 1; // 0.98 rounds to 1.0
             // The percentage becomes a factor, 80 to 0.80. Anchoring the transform at the left
             // keeps the start of the run in place while it shrinks.
             r.scale = 80;
         },
         [](JXDocx_RPr& r) { r.script = JXDocx_RPr_Script_Subscript; },
         "vertical-align: sub;font-size: smaller;letter-spacing: 0.100rem;"
         "transform: scaleX(0.80);transform-origin: left;"},
        {"negative spacing rounds down, tiny spacing vanishes", 0,
         [](JXDocx_RPr& r) { r.spacing = -1; }, [](JXDocx_RPr&) {}, "letter-spacing: -0.100rem;"},
        {"tiny spacing", 0, [](JXDocx_RPr& r) { r.spacing = 0.04f; }, [](JXDocx_RPr&) {}, ""},
        {"no letter spacing in text flow", 1, [](JXDocx_RPr& r) { r.spacing = 3; },
         [](JXDocx_RPr&) {}, ""},
        {"weight and style both ways", 0, [](JXDocx_RPr& r) { r.bold = true; },
         [](JXDocx_RPr& r) { r.italic = true; }, "font-weight: bold;font-style: normal;"},
        {"other font and size", 0,
         [](JXDocx_RPr& r) {
             // Only the font and the size differ from the paragraph, so the colour is absent from
             // the expected text. The generic family follows the font: monospace for Courier,
             // serif for Times New Roman.
             r.fontNames[0] = "Courier";
             r.sz = 10;
         },
         [](JXDocx_RPr&) {}, "font-family: 'Courier', monospace;font-size: 1.000rem;"},
        {"underline added", 0, [](JXDocx_RPr& r) { r.underline = JXDocx_RPr_Underline_Single; },
         [](JXDocx_RPr&) {}, "text-decoration: underline;"},
        {"plain run in a struck paragraph", 0, [](JXDocx_RPr&) {},
         [](JXDocx_RPr& r) { r.strike = 1; }, "text-decoration: none;"},
        {"highlight differs", 0,
         [](JXDocx_RPr& r) {
             r.highlight = true;
             r.highlightColor = {0, 255, 0, 255};
         },
         [](JXDocx_RPr&) {}, "background-color: #00FF00;"},
        {"highlight colour differs", 0,
         [](JXDocx_RPr& r) {
             // Both sides are highlighted, so the difference in colour alone must be enough to
             // write the background.
             r.highlight = true;
             r.highlightColor = {0, 255, 255, 255};
         },
         [](JXDocx_RPr& r) {
             r.highlight = true;
             r.highlightColor = {255, 255, 0, 255};
         },
         "background-color: #00FFFF;"},
        {"a run without highlight in a highlighted paragraph is not painted black", 0,
         [](JXDocx_RPr& r) {
             // Highlight is off in the run, so its colour field must be ignored even though it
             // differs from the paragraph's yellow.
             r.highlightColor = {0, 0, 0, 255};
         },
         [](JXDocx_RPr& r) {
             r.highlight = true;
             r.highlightColor = {255, 255, 0, 255};
         },
         ""},
        {"text flow: white run on a black paragraph", 1,
         [](JXDocx_RPr& r) {
             // The run differs from the black paragraph, so its colour is written, darkened from
             // 255 to 191, which is BF.
             r.color = {255, 255, 255, 255};
         },
         [](JXDocx_RPr&) {}, "color: #BFBFBF;"},
        {"text flow: white run on a white paragraph", 1,
         [](JXDocx_RPr& r) {
             r.color = {255, 255, 255, 255};
         },
         [](JXDocx_RPr& r) {
             // Run and paragraph have the same white, so nothing is written and the run takes the
             // paragraph's colour.
             r.color = {255, 255, 255, 255};
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocx_RPr r = plainRun();
        JXDocx_PPr p = JXDocxUtilities::defaultPProperty();
        // Replaces the default run properties of the paragraph, so that any output comes from the
        // changes made by the case and not from a gap between two sets of defaults.
        p.rPr = plainRun();
        c.run(r);
        c.paragraph(p.rPr);
        JXDED2IdirOptions o = layout(c.layout);
        EXPECT_EQ(cssOf([&](JXString* s) { H::WriteRProperty(&o, s, r, &p); }), c.expected);
    }
}

TEST_F(JXHTMLUtilitiesTest, ParagraphProperties) {
    // The page width is the base of the percentages in text flow, and the flag picks between the
    // two text flow variants.
    struct Case {
        const char* name;
        int layout;
        int textFlowParagraph;
        float pageWidth;
        std::function<void(JXDocx_PPr&)> change;
        std::string expected;
    } cases[] = {
        {"exact, everything", 0, 0, 600,
         [](JXDocx_PPr& p) {
             p.jc = JXDocx_PPr_JC_Center;
             // The values are the space before, the space after and the line height. The line
             // height of 14 is written twice, as min-height and as line-height.
             p.spacing = {6, 3, 14, "exact"};
             // The order is first line, left, right. A negative right indent is kept as a negative
             // margin.
             p.ind = {12, 24, -6};
         },
         "text-align: center;min-height: 1.400rem;line-height: 1.400rem;margin-top: 0.600rem;"
         "margin-bottom: 0.300rem;text-indent: 1.200rem;margin-left: 2.400rem;"
         "margin-right: -0.600rem;"},
        {"exact, nothing optional", 0, 0, 600,
         [](JXDocx_PPr& p) {
             // Zero spacing and zero indents write no margins at all, while the line height is
             // still present.
             p.spacing = {0, 0, 12, "auto"};
         },
         "min-height: 1.200rem;line-height: 1.200rem;"},
        {"text flow with line breaks caps the space before", 1, 0, 600,
         [](JXDocx_PPr& p) {
             p.jc = JXDocx_PPr_JC_Both;
             // With the flag at 0, the space before is capped at 2.4, giving 0.240rem. The space
             // after, the line height and the indents below are all dropped.
             p.spacing = {10, 10, 12, "auto"};
             p.ind = {12, 24, 6};
         },
         "text-align: justify;margin-top: 0.240rem;"},
        {"text flow with indents in percent of the page", 1, 1, 600,
         [](JXDocx_PPr& p) {
             // A space before of 1 lies under the cap and stays 0.100rem, while the space after of
             // 10 is cut to 0.240rem.
             p.spacing = {1, 10, 12, "auto"};
             // First line and left indent are added into one text-indent: (12 + 18) / 600 is 5
             // percent. The right indent is 6 / 600, or 1 percent.
             p.ind = {12, 18, 6};
         },
         "margin-top: 0.100rem;margin-bottom: 0.240rem;text-indent: 5.000%;"
         "margin-right: 1.000%;"},
        {"hanging indent keeps only the first line, floored at -20", 1, 1, 600,
         [](JXDocx_PPr& p) {
             // With a negative first line the left indent of 40 is not added. The -30 is raised to
             // -20, and -20 / 600 is -3.333 percent.
             p.ind = {-30, 40, 0};
         },
         "text-indent: -3.333%;"},
        {"no usable page width: A4 assumed", 1, 1, 0,
         [](JXDocx_PPr& p) {
             // The width of 0 cannot be a divisor, so 596 is used in its place: 59.6 / 596 is 10
             // percent.
             p.ind = {0, 59.6f, 0};
         },
         "text-indent: 10.000%;"},
        {"other layouts: alignment only", 2, 1, 600,
         [](JXDocx_PPr& p) {
             p.jc = JXDocx_PPr_JC_Right;
             // Set to show that indents are ignored in this layout, even with the text flow flag
             // at 1.
             p.ind = {12, 18, 6};
         },
         "text-align: right;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocx_PPr p = JXDocxUtilities::defaultPProperty();
        // Left alignment is the neutral start, as it writes no text-align. Alignment, spacing and
        // indents are reset so that each case states what it tests.
        p.jc = JXDocx_PPr_JC_Left;
        p.spacing = {0, 0, 12, "auto"};
        p.ind = {0, 0, 0};
        c.change(p);
        JXDocx_SectPr s{};
        s.pgSz.width = c.pageWidth;
        JXDED2IdirOptions o = layout(c.layout, c.textFlowParagraph);
        EXPECT_EQ(cssOf([&](JXString* out) {
                      H::WritePProperty(&o, out, p, p.rPr, s, JXDocx_Tabs{}, false, false, 0);
                  }),
                  c.expected);
    }
}

TEST_F(JXHTMLUtilitiesTest, TableProperties) {
    JXDocx_SectPr section{};
    section.pgSz = {600, 800};
    // The margins leave a text width of 600 - 50 - 50 = 500, so a percentage shows whether it was
    // taken from the page or from the text area.
    section.pgMar.left = section.pgMar.right = 50;
    JXDocx_SectPr noWidth{};
    struct Case {
        const char* name;
        int layout;
        // May be null; the text flow cases then have to fall back to an assumed width.
        const JXDocx_SectPr* section;
        std::function<void(JXDocx_TblPr&)> change;
        std::string expected;
    } cases[] = {
        {"exact, in the text, indented", 0, &section, [](JXDocx_TblPr& t) { t.ind = 12; },
         "margin-left: 1.200rem;table-layout: fixed;"},
        {"exact, floating", 0, &section,
         [](JXDocx_TblPr& t) {
             // A floating table takes its horizontal position from tblpX and writes it as left,
             // where a table in the text writes ind as margin-left.
             t.tblpPr.horzAnchor = JXDocx_Anchor_Type_Page;
             t.tblpPr.tblpX = 36;
             // 0.05 would come to 0.005rem, which is too small to be written, so no top appears.
             t.tblpPr.tblpY = 0.05f;
         },
         "left: 3.600rem;table-layout: fixed;"},
        {"text flow, floating with a width", 1, &section,
         [](JXDocx_TblPr& t) {
             t.tblpPr.vertAnchor = JXDocx_Anchor_Type_Text;
             // A floating table is measured against the whole page: 60 / 600 is 10 percent. In the
             // following case a table in the text is measured against the text area, where 50 /
             // 500 is also 10 percent. Without a usable section, 52.4 / 524 gives the same.
             t.tblpPr.tblpX = 60;
             // With a width in text flow, the fixed table layout is left out; the text flow cases
             // without one keep it.
             t.width = 300;
         },
         "margin-left: 10.00%;margin-top: 0.240rem;"},
        {"text flow, in the text, no width", 1, &section, [](JXDocx_TblPr& t) { t.ind = 50; },
         "margin-left: 10.00%;margin-top: 0.240rem;table-layout: fixed;"},
        {"text flow without a section", 1, nullptr, [](JXDocx_TblPr& t) { t.ind = 52.4f; },
         "margin-left: 10.00%;margin-top: 0.240rem;table-layout: fixed;"},
        {"text flow, section of no width: no division by zero", 1, &noWidth,
         [](JXDocx_TblPr& t) { t.ind = 52.4f; },
         "margin-left: 10.00%;margin-top: 0.240rem;table-layout: fixed;"},
        {"other layout", 2, &section, [](JXDocx_TblPr& t) { t.ind = 12; }, "table-layout: fixed;"},
        {"alignment, borders, shading, spacing", 0, nullptr,
         [](JXDocx_TblPr& t) {
             t.jc = JXDocx_TextAlignment_Center;
             // One visible border on any single side is enough to show border-collapse; the line
             // itself is not part of the table's style here.
             t.borders.left = line(1, {0, 0, 0, 255});
             t.shading.style = JXDocx_Shading_Style_Solid;
             t.shading.fill = {255, 255, 0, 255};
             // The spacing between cells is scaled like other lengths, 2 to 0.200rem.
             t.cellSpacing = {2, JXDocx_Width_Type_Dxa};
         },
         "table-layout: fixed;text-align: center;border-collapse:collapse;"
         "background-color: #FFFF00;border-spacing: 0.200rem;"},
        {"nil borders and clear shading write nothing", 0, nullptr,
         [](JXDocx_TblPr& t) {
             // A nil border counts as no border despite its size and colour, so border-collapse
             // stays out.
             t.borders.top = line(1, {0, 0, 0, 255}, JXDocx_Border_Style_Nil);
             // The fill is left zeroed here. The clear style alone does not rule out a background:
             // the cell in CellAttributesAndStyle has the same style with a real fill and does get
             // one.
             t.shading.style = JXDocx_Shading_Style_Clear;
             t.cellSpacing = {0.05f, JXDocx_Width_Type_Dxa};
         },
         "table-layout: fixed;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A zeroed table has no borders, shading, anchors or width, so it adds no more than the
        // fixed table layout.
        JXDocx_TblPr t{};
        c.change(t);
        JXDED2IdirOptions o = layout(c.layout);
        EXPECT_EQ(cssOf([&](JXString* s) { H::WriteTblProperty(&o, s, t, c.section); }),
                  c.expected);
    }
}

TEST_F(JXHTMLUtilitiesTest, GridAndRowProperties) {
    JXDocx_TblGrid grid{};
    // The count decides how many entries of the widths array are written.
    grid.count = 2;
    grid.widths[0] = 100;
    grid.widths[1] = 55.5f;
    JXDED2IdirOptions exact = layout(0);
    JXDED2IdirOptions flow = layout(1);
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) { H::WriteTblGridProperty(&exact, grid, w); }),
              "<colgroup><col style=\"width: 10.000rem;\"></col>"
              "<col style=\"width: 5.550rem;\"></col></colgroup>");
    // Text flow keeps one col element for each column but leaves its width to the browser.
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) { H::WriteTblGridProperty(&flow, grid, w); }),
              "<colgroup><col></col><col></col></colgroup>");
    // With no columns the colgroup itself is left out, not written empty.
    grid.count = 0;
    EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) { H::WriteTblGridProperty(&exact, grid, w); }), "");

    JXDocx_TrPr row{};
    row.hidden = true;
    row.jc = JXDocx_TextAlignment_Right;
    // A height needs a rule as well as a value. The exact layout then writes 2.000rem, and text
    // flow drops it.
    row.heightRule = JXDocx_Height_Type_AtLeast;
    row.height = 20;
    EXPECT_EQ(cssOf([&](JXString* s) { H::WriteTrProperty(&exact, s, row); }),
              "display: none;text-align: right;height: 2.000rem;");
    EXPECT_EQ(cssOf([&](JXString* s) { H::WriteTrProperty(&flow, s, row); }),
              "display: none;text-align: right;");
    // Starts again from a zeroed row with a height but no rule, for which even the exact layout
    // writes nothing.
    row = JXDocx_TrPr{};
    row.height = 20;
    EXPECT_EQ(cssOf([&](JXString* s) { H::WriteTrProperty(&exact, s, row); }), "");
}

TEST_F(JXHTMLUtilitiesTest, CellBorders) {
    // Size 1 becomes 0.100rem, wrapped in max() so that the drawn line never falls below 0.68px.
    const JXDocx_Border thin = line(1, {0, 0, 0, 255});
    const JXDocx_Border red = line(2, {255, 0, 0, 255});
    const JXDocx_Border none = line(1, {0, 0, 0, 255}, JXDocx_Border_Style_Nil);
    // The sides are listed as top, left, bottom, right. Four equal sides collapse into border;
    // otherwise an equal top and bottom become border-block and an equal left and right become
    // border-inline, each pair being judged separately. Sides without a partner are written one by
    // one, and nil sides are skipped.
    struct Case {
        const char* name;
        JXDocx_Border top, left, bottom, right;
        std::string expected;
    } cases[] = {
        {"all equal", thin, thin, thin, thin, "border: max(0.68px, 0.100rem) solid #000000; "},
        {"pairs differ", thin, red, thin, red,
         "border-block: max(0.68px, 0.100rem) solid #000000; "
         "border-inline: max(0.68px, 0.200rem) solid #FF0000; "},
        {"top and bottom equal only", thin, red, thin, none,
         "border-block: max(0.68px, 0.100rem) solid #000000; "
         "border-left: max(0.68px, 0.200rem) solid #FF0000; "},
        {"left and right equal only", red, thin, none, thin,
         "border-top: max(0.68px, 0.200rem) solid #FF0000; "
         "border-inline: max(0.68px, 0.100rem) solid #000000; "},
        {"all different", thin, red, none, line(3, {0, 0, 255, 255}),
         "border-top: max(0.68px, 0.100rem) solid #000000; "
         "border-left: max(0.68px, 0.200rem) solid #FF0000; "
         "border-right: max(0.68px, 0.300rem) solid #0000FF; "},
        {"none and nil write nothing", none, none, none, none, ""},
    };
    JXDocx_TblGrid grid{};
    grid.count = 1;
    // Equal to the cell's width below, so no width declaration mixes with the borders under test.
    grid.widths[0] = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocx_TcPr cell{};
        cell.width = 50;
        cell.borders.top = c.top;
        cell.borders.left = c.left;
        cell.borders.bottom = c.bottom;
        cell.borders.right = c.right;
        JXDED2IdirOptions o = layout(0);
        EXPECT_EQ(
            cssOf([&](JXString* s) {
                // The two ranges are the cell's columns and rows, each a start and a count. A null
                // writer is accepted when only the style text is wanted.
                H::WriteTcProperty(&o, s, cell, {0, 1}, {0, 1}, JXDocx_TblPr{}, grid, nullptr);
            }),
            c.expected);
    }
}

TEST_F(JXHTMLUtilitiesTest, CellAttributesAndStyle) {
    JXDocx_TblGrid grid{};
    grid.count = 3;
    grid.widths[0] = 40;
    grid.widths[1] = 60;
    grid.widths[2] = 80;
    JXDocx_TcPr cell{};
    cell.gridSpan = 2;
    cell.vMerge = JXDocx_Merge_Type_Restart;
    // This cell combines all the optional parts, so the expected strings also fix their order.
    cell.noWrap = true;
    cell.shading.style = JXDocx_Shading_Style_Clear;
    cell.shading.fill = {211, 211, 211, 255};
    // The margins are listed as top, left, bottom, right, while CSS padding runs top, right,
    // bottom, left. The values 1, 2, 3, 4 therefore come out in the order 1, 4, 3, 2.
    cell.margins = {{1, JXDocx_Width_Type_Dxa},
                    {2, JXDocx_Width_Type_Dxa},
                    {3, JXDocx_Width_Type_Dxa},
                    {4, JXDocx_Width_Type_Dxa}};
    cell.vAlign = JXDocx_VerticalAlignment_Center;
    // The cell covers columns 1 and 2, but its width is compared with the first of them. 100
    // differs from 60, so it is written as 10.000rem.
    cell.width = 100;
    JXDED2IdirOptions exact = layout(0);
    std::string css;
    std::string html = htmlOf([&](JXHTMLFileWriter* w) {
        // The td must be open before the call, since colspan and rowspan are added to the element
        // being written. The style text goes to the separate string and does not show up in the
        // HTML.
        w->writeStartElement(const_cast<char*>("td"));
        css = cssOf([&](JXString* s) {
            H::WriteTcProperty(&exact, s, cell, {1, 2}, {0, 3}, JXDocx_TblPr{}, grid, w);
        });
        w->writeEndElement(false);
    });
    EXPECT_EQ(html, "<td colspan=\"2\" rowspan=\"3\"></td>");
    // Shading as hex, not as Word's "lightGray"; CSS's vertical centre is "middle".
    EXPECT_EQ(css, "white-space: nowrap;background-color: #D3D3D3;"
                   "padding: 0.10rem 0.40rem 0.30rem 0.200rem;vertical-align: middle;"
                   "width: 10.000rem;");

    struct Case {
        const char* name;
        int layout;
        std::function<void(JXDocx_TcPr&)> change;
        // The start picks the grid column whose width is compared: 60.05 is close enough to the 60
        // of column 1 to be left out, whereas column 7 does not exist in the grid, so the width of
        // 60 is written.
        JXRange columns;
        std::string expected;
    } cases[] = {
        {"width of its first grid column", 0, [](JXDocx_TcPr& c) { c.width = 60.05f; }, {1, 1}, ""},
        {"width outside the grid is written",
         0,
         [](JXDocx_TcPr& c) { c.width = 60; },
         {7, 1},
         "width: 6.000rem;"},
        {"no width in text flow", 1, [](JXDocx_TcPr& c) { c.width = 10; }, {1, 1}, ""},
        {"hidden, bottom aligned",
         1,
         [](JXDocx_TcPr& c) {
             c.hideMark = true;
             c.vAlign = JXDocx_VerticalAlignment_Bottom;
         },
         {0, 1},
         "display:none;vertical-align: bottom;"},
        {"a missing margin writes no padding",
         1,
         [](JXDocx_TcPr& c) {
             // One side of type Nil suppresses the padding for all four sides, not just for
             // itself.
             c.margins = {{1, JXDocx_Width_Type_Dxa},
                          {2, JXDocx_Width_Type_Nil},
                          {3, JXDocx_Width_Type_Dxa},
                          {4, JXDocx_Width_Type_Dxa}};
         },
         {0, 1},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new zeroed cell, because the one above is already filled and is used again for the
        // merges below.
        JXDocx_TcPr tc{};
        c.change(tc);
        JXDED2IdirOptions o = layout(c.layout);
        EXPECT_EQ(
            cssOf([&](JXString* s) {
                H::WriteTcProperty(&o, s, tc, c.columns, {0, 1}, JXDocx_TblPr{}, grid, nullptr);
            }),
            c.expected);
    }
    // A continued or ended merge carries no rowspan, nor does an empty row range.
    cell.gridSpan = 0;
    // The row count comes from the range passed to the writer, so a restart with 0 rows has
    // nothing to span.
    struct Merge {
        JXDocx_Merge_Type type;
        int64_t rows;
    } merges[] = {
        {JXDocx_Merge_Type_Nil, 2}, {JXDocx_Merge_Type_End, 2}, {JXDocx_Merge_Type_Restart, 0}};
    for (const Merge& merge : merges) {
        cell.vMerge = merge.type;
        EXPECT_EQ(htmlOf([&](JXHTMLFileWriter* w) {
                      w->writeStartElement(const_cast<char*>("td"));
                      JXString* s = new JXString();
                      // The style text is thrown away here; the check concerns the attributes of
                      // the td alone.
                      H::WriteTcProperty(&exact, s, cell, {0, 1}, {0, merge.rows}, JXDocx_TblPr{},
                                         grid, w);
                      s->release();
                      w->writeEndElement(false);
                  }),
                  "<td></td>");
    }
}

TEST_F(JXHTMLUtilitiesTest, ColorNamesAreWordsHighlightTable) {
    EXPECT_STREQ(H::NameFromColorValue({255, 255, 0, 255}), "yellow");
    // Each channel may be slightly off: 252, 251 and 3 differ from pure yellow by 3, 4 and 3 and
    // still match.
    EXPECT_STREQ(H::NameFromColorValue({252, 251, 3, 255}), "yellow");
    EXPECT_STREQ(H::NameFromColorValue({139, 139, 0, 255}), "darkYellow");
    // A colour near no entry of the table gives null, so a caller has to check before using the
    // name.
    EXPECT_EQ(H::NameFromColorValue({128, 64, 32, 255}), nullptr);
    // Channels are padded to two upper-case digits, 1 to 01 and 171 to AB. The alpha value is not
    // written.
    EXPECT_EQ(H::CSSColor({1, 171, 255, 255}), "#01ABFF");
}
