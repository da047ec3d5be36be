/*
 * Checks the WordprocessingML text that JXDocxUtilities writes for runs, fonts, paragraphs,
 * sections, borders and tables. A typical test takes a default property struct, changes a few
 * fields, passes it to a static writer through xmlOf and searches the returned string for markup.
 * Many expectations are fragments, so they pin one value without fixing the rest of the output;
 * where order matters, inOrder looks for the fragments one after another. The expected numbers
 * show the unit changes: lengths in points become twentieths of a point, font sizes half points
 * and border widths eighths of a point.
 */
#include "word/JXDocxUtilities.h"

#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace wordtest;
using U = JXDocxUtilities;

namespace {

class JXDocxUtilitiesTest : public WordTest {};

// Applies the change to a fresh copy of the defaults, so a case states only what differs and the
// result is the whole w:rPr element written for it.
std::string rPrOf(const std::function<void(JXDocx_RPr&)>& change) {
    JXDocx_RPr r = U::defaultRProperty();
    change(r);
    return xmlOf([&](JXXMLFileWriter* w) { U::WriteRProperty(r, w); });
}

// Position of each needle in order; -1 when one is missing or out of order.
bool inOrder(const std::string& text, std::initializer_list<const char*> needles) {
    size_t at = 0;
    for (const char* n : needles) {
        size_t found = text.find(n, at);
        if (found == std::string::npos) {
            return false;
        }
        // The next search starts one character after the start of this match, not after its end. A
        // needle listed twice therefore needs two occurrences, while overlapping needles are still
        // accepted.
        at = found + 1;
    }
    return true;
}

} // namespace

TEST_F(JXDocxUtilitiesTest, RunProperties) {
    // The expected text is a fragment that must occur somewhere in the output. Where absence
    // matters, the fragment spans the gap: spacing of 0.02 points is 0.4 twentieths, which rounds
    // to 0, and the expected text has w:sz directly after w:rStyle, leaving no room for a
    // w:spacing element. The cap shows in the next case, where 100 points would be 2000 twentieths
    // but 1585 is written.
    struct Case {
        const char* name;
        std::function<void(JXDocx_RPr&)> change;
        std::string expected;
    } cases[] = {
        // Black and no proofing are the document's run defaults.
        {"defaults", [](JXDocx_RPr&) {},
         "<w:rPr><w:rStyle w:val=\"FTimes_20New_20Roman\"/><w:sz w:val=\"24\"/><w:szCs "
         "w:val=\"24\"/></w:rPr>"},
        {"colour other than black",
         [](JXDocx_RPr& r) {
             // One step away from black is enough for the colour to be written; only the default
             // black is left out.
             r.color = JXDocx_Color{0, 0, 1, 255};
         },
         "<w:color w:val=\"000001\"/>"},
        {"empty font, bold italic",
         [](JXDocx_RPr& r) {
             // An empty font name still needs a style to point to, and the writer falls back to
             // Arial. Bold and italic do not enter the style id.
             r.fontNames[0] = "";
             r.bold = r.italic = true;
         },
         "<w:rStyle w:val=\"FArial\"/>"},
        {"bold word removed",
         [](JXDocx_RPr& r) {
             // The weight is carried by the bold flag, so the word and the comma before it are
             // dropped from the name. The spaces that remain are escaped as _20 in the id.
             r.fontNames[0] = "Times New Roman,Bold";
             r.bold = true;
         },
         "<w:rStyle w:val=\"FTimes_20New_20Roman\"/>"},
        {"regular word removed, hyphen kept",
         [](JXDocx_RPr& r) { r.fontNames[0] = "Minion-Regular"; },
         "<w:rStyle w:val=\"FMinion_2D\"/>"},
        {"script at least 8 points",
         [](JXDocx_RPr& r) {
             // Sizes are written in half points, so 7 points would be 14. With a script set the
             // size is raised to 8 points, giving 16; the next case has the same size without a
             // script and keeps 14.
             r.sz = 7;
             r.script = JXDocx_RPr_Script_Superscript;
         },
         "<w:sz w:val=\"16\"/>"},
        {"small size without script", [](JXDocx_RPr& r) { r.sz = 7; }, "<w:sz w:val=\"14\"/>"},
        {"half point", [](JXDocx_RPr& r) { r.sz = 10.5f; }, "<w:sz w:val=\"21\"/>"},
        {"negative spacing rounds down", [](JXDocx_RPr& r) { r.spacing = -0.5f; },
         "<w:spacing w:val=\"-10\"/>"},
        {"spacing that rounds to nothing", [](JXDocx_RPr& r) { r.spacing = 0.02f; },
         "<w:rPr><w:rStyle w:val=\"FTimes_20New_20Roman\"/><w:sz "},
        {"spacing limited", [](JXDocx_RPr& r) { r.spacing = 100; }, "<w:spacing w:val=\"1585\"/>"},
        {"highlight name within tolerance",
         [](JXDocx_RPr& r) {
             r.highlight = true;
             // Pure yellow is 255, 255, 0, so the channels here are off by 3, 4 and 3 and the name
             // is still chosen.
             r.highlightColor = JXDocx_Color{252, 251, 3, 255};
         },
         "<w:highlight w:val=\"yellow\"/>"},
        {"highlight without name shades",
         [](JXDocx_RPr& r) {
             r.highlight = true;
             // With no highlight name for the colour, the exact value goes into w:shd as a fill:
             // 128 is hex 80, hence 800000.
             r.highlightColor = JXDocx_Color{128, 0, 0, 255};
         },
         "<w:shd w:fill=\"800000\" w:color=\"auto\" w:val=\"clear\"/>"},
        {"scale", [](JXDocx_RPr& r) { r.scale = 80; }, "<w:w w:val=\"80\"/>"},
        // Values Word does not know are written as the nearest valid ones.
        {"underline 'normal' is single",
         [](JXDocx_RPr& r) { r.underline = JXDocx_RPr_Underline_Normal; },
         "<w:u w:val=\"single\" w:color=\"000000\"/>"},
        {"script above 2 is baseline", [](JXDocx_RPr& r) { r.script = (JXDocx_RPr_Script)3; },
         "<w:vertAlign w:val=\"baseline\"/>"},
    };
    for (const Case& c : cases) {
        std::string xml = rPrOf(c.change);
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << "\n" << xml;
    }
}

// Neighbouring runs share one w:r when their properties differ at most in character spacing:
// the comparison made without keys agrees with the keys themselves.
TEST_F(JXDocxUtilitiesTest, RunsShareAWordRunExactlyWhenTheirKeysAgree) {
    using Change = std::function<void(JXDocx_RPr&)>;
    // Each entry is applied to fresh defaults. The list holds pairs that are easy to get wrong in
    // a hand-written comparison: negative zero as a size, a highlight colour with the highlight
    // flag off and on, an empty font name beside Arial, and a bold word in the name beside the
    // bold flag. A new field that enters the key should get an entry here.
    const Change changes[] = {
        [](JXDocx_RPr&) {},
        [](JXDocx_RPr& r) { r.spacing = 3.7f; },
        [](JXDocx_RPr& r) { r.bold = true; },
        [](JXDocx_RPr& r) { r.italic = true; },
        [](JXDocx_RPr& r) { r.sz = 11.5f; },
        [](JXDocx_RPr& r) { r.sz = -0.0f; },
        [](JXDocx_RPr& r) { r.scale = 90; },
        [](JXDocx_RPr& r) {
            r.color = JXDocx_Color{200, 0, 0, 255};
        },
        [](JXDocx_RPr& r) {
            r.highlightColor = JXDocx_Color{0, 200, 0, 255};
        },
        [](JXDocx_RPr& r) {
            r.highlight = true;
            r.highlightColor = JXDocx_Color{0, 200, 0, 255};
        },
        [](JXDocx_RPr& r) { r.strike = 1; },
        [](JXDocx_RPr& r) { r.underline = JXDocx_RPr_Underline_Single; },
        [](JXDocx_RPr& r) { r.script = JXDocx_RPr_Script_Superscript; },
        [](JXDocx_RPr& r) { r.transparent = true; },
        [](JXDocx_RPr& r) { r.fontNames[0] = "Times New Roman"; },
        [](JXDocx_RPr& r) { r.fontNames[0] = ""; },
        [](JXDocx_RPr& r) { r.fontNames[0] = "Arial"; },
        [](JXDocx_RPr& r) {
            r.fontNames[0] = "";
            r.bold = true;
        },
        [](JXDocx_RPr& r) { r.fontNames[0] = "Arial Bold"; },
    };
    // Takes the properties by value, so clearing the spacing does not touch the caller's struct.
    // With spacing forced to 0 on both sides, two keys can differ only through the other
    // properties.
    auto keyOf = [](JXDocx_RPr r) {
        r.spacing = 0;
        return U::RPropertyKey(r);
    };
    // Pairs are tried in both orders and against themselves, so the comparison must also be
    // symmetric and hold for equal input. The test asks only that both ways of comparing agree,
    // not which answer is right for a pair.
    for (size_t i = 0; i < std::size(changes); i++)
        for (size_t j = 0; j < std::size(changes); j++) {
            // Built anew for each pair; otherwise changes from earlier pairs would pile up.
            JXDocx_RPr a = U::defaultRProperty(), b = U::defaultRProperty();
            changes[i](a);
            changes[j](b);
            EXPECT_EQ(U::SameRPropertyKeyWithoutSpacing(a, b), keyOf(a) == keyOf(b))
                << "changes " << i << " and " << j;
        }
}

TEST_F(JXDocxUtilitiesTest, RunPropertyChildrenFollowTheSchema) {
    // Non-default values are set together so that the optional children appear in one element. The
    // colour must not be black, or w:color would be left out, and the highlight colour is one
    // without a name, so that w:shd is written.
    std::string xml = rPrOf([](JXDocx_RPr& r) {
        r.bold = r.italic = true;
        r.strike = 1;
        r.spacing = 1;
        r.scale = 90;
        r.highlight = true;
        r.highlightColor = JXDocx_Color{128, 0, 0, 255};
        r.underline = JXDocx_RPr_Underline_Single;
        r.script = JXDocx_RPr_Script_Subscript;
        r.color = JXDocx_Color{255, 0, 0, 255};
        r.sz = 10;
    });
    // WordprocessingML defines the children of w:rPr as a sequence, so an element with correct
    // content in the wrong place still breaks the schema.
    EXPECT_TRUE(inOrder(xml, {"<w:rStyle", "<w:b/>", "<w:bCs/>", "<w:i/>", "<w:strike", "<w:color",
                              "<w:spacing", "<w:w ", "<w:sz ", "<w:szCs", "<w:u ", "<w:shd",
                              "<w:vertAlign"}))
        << xml;
}

// A run names its font through a character style whose id the package's styles part turns
// back into the font: distinct names never share an id, and only such ids name a font.
TEST_F(JXDocxUtilitiesTest, FontStyleIdsRoundTrip) {
    for (const char* name :
         {"Garamond", "Times New Roman", "A_B", "A-B", "A B", "宋体", "", "x\"<&y"}) {
        std::string id = U::FontStyleId(name);
        // The cast is needed because isalnum is undefined for negative values other than EOF, and
        // the bytes of a UTF-8 name can be negative as plain char.
        for (char c : id)
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '_') << id;
        // The marker text shows that the name was really assigned. It matters for the empty font
        // name, where a result left empty from the start would pass unnoticed.
        std::string back = "unchanged";
        EXPECT_TRUE(U::FontNameForStyleId(id, &back)) << id;
        EXPECT_EQ(back, name);
    }
    EXPECT_NE(U::FontStyleId("A_B"), U::FontStyleId("A-B"));
    // Besides ids without the font form, these are malformed or non-canonical escapes: F_4 is cut
    // short, F_4G and F_zz are not hex, and Fa-b has an unescaped hyphen. F_41 would decode to the
    // letter A, which is written plainly as FA, so accepting it would give one font two ids.
    for (const char* id : {"", "Normal", "TableGrid", "F_4", "F_4G", "F_41", "Fa-b", "F_zz"}) {
        std::string name = "unchanged";
        EXPECT_FALSE(U::FontNameForStyleId(id, &name)) << id;
        // A rejected id must leave the caller's string as it was.
        EXPECT_EQ(name, "unchanged");
    }
    std::string style = xmlOf([](JXXMLFileWriter* w) { U::WriteFontStyle("FA_20B", w); });
    EXPECT_NE(style.find("w:type=\"character\""), std::string::npos) << style;
    EXPECT_NE(style.find("w:styleId=\"FA_20B\""), std::string::npos) << style;
    EXPECT_NE(style.find("<w:rFonts w:ascii=\"A B\" w:hAnsi=\"A B\" w:cs=\"A B\" "
                         "w:eastAsia=\"A B\"/>"),
              std::string::npos)
        << style;
    // An id that names no font produces no output at all, so a caller can pass other style ids
    // without getting a stray style.
    EXPECT_TRUE(xmlOf([](JXXMLFileWriter* w) { U::WriteFontStyle("Normal", w); }).empty());
}

// An East Asian face's characters are named by the face Word's platforms install for its
// script and kind, its Latin letters by the face they are measured in; its style says its
// script, by which a reader lacking the face takes one of that script and its glyph forms.
TEST_F(JXDocxUtilitiesTest, EastAsianFacesNameTheirScriptsFace) {
    struct Case {
        const char* face;
        const char* eastAsian;
        const char* language; // null: none
    } cases[] = {
        {"Noto Sans CJK KR", "Malgun Gothic", "ko-KR"},
        {"Noto Serif CJK JP", "ＭＳ 明朝", "ja-JP"},
        {"Noto Serif CJK TC", "Noto Serif CJK TC", "zh-TW"},
        {"SimSun", "SimSun", "zh-CN"},
        {"Arial", "Arial", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        // Only the w:eastAsia slot may differ from the face itself. For Noto Sans CJK KR the three
        // other slots keep that name while w:eastAsia becomes Malgun Gothic.
        std::string slots = std::string("<w:rFonts w:ascii=\"") + c.face + "\" w:hAnsi=\"" +
                            c.face + "\" w:cs=\"" + c.face + "\" w:eastAsia=\"" + c.eastAsian +
                            "\"/>";
        std::string style =
            xmlOf([&](JXXMLFileWriter* w) { U::WriteFontStyle(U::FontStyleId(c.face), w); });
        std::string defaults =
            xmlOf([&](JXXMLFileWriter* w) { U::WriteRunDefaults(c.face, "", w); });
        // The run defaults must use the same slots as the font style, so text without a style of
        // its own gets the same faces.
        EXPECT_NE(defaults.find(slots), std::string::npos) << defaults;
        // A face without an East Asian script must carry no w:lang, as the element would claim a
        // script for it. Faces that map to themselves, such as SimSun, still need their language.
        if (c.language == nullptr) {
            EXPECT_NE(style.find(slots), std::string::npos) << style;
            EXPECT_EQ(style.find("<w:lang"), std::string::npos) << style;
            continue;
        }
        std::string lang = std::string("<w:lang w:eastAsia=\"") + c.language + "\"/>";
        EXPECT_TRUE(inOrder(style, {slots.c_str(), lang.c_str(), "</w:rPr>"})) << style;
    }
}

TEST_F(JXDocxUtilitiesTest, ParagraphPropertiesInSchemaOrder) {
    JXDocx_PPr p = U::defaultPProperty();
    p.outlineLvl = 2;
    p.numId = 3;
    p.ilvl = 1;
    // Positions are in points: 36 becomes 720 and 400 becomes 8000. The empty leader of the first
    // tab produces no w:leader attribute.
    JXDocx_Tab tab[2] = {{"left", 36, ""}, {"right", 400, "dot"}};
    JXDocx_Tabs tabs{2, tab};
    // The default section is hidden and would be left out; enabling it makes w:sectPr appear
    // inside the paragraph properties.
    JXDocx_SectPr s = U::defaultSectPropertyHidden();
    s.enabled = true;
    std::string xml = xmlOf([&](JXXMLFileWriter* w) {
        // The two true flags bring the w:autoSpaceDE and w:autoSpaceDN elements, both with value
        // 0. ParagraphSpacingAndIndents passes false for both and expects neither.
        U::WritePProperty(p, U::defaultRProperty(), s, tabs, true, true, 0, w);
    });
    EXPECT_TRUE(inOrder(xml, {"<w:pPr>", "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/>",
                              "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/>"
                              "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"8000\"/></w:tabs>",
                              "<w:autoSpaceDE w:val=\"0\"/>", "<w:autoSpaceDN w:val=\"0\"/>",
                              "<w:spacing ", "<w:ind ", "<w:jc w:val=\"left\"/>",
                              "<w:outlineLvl w:val=\"2\"/>", "<w:rPr>", "<w:sectPr>", "</w:pPr>"}))
        << xml;
}

TEST_F(JXDocxUtilitiesTest, ParagraphSpacingAndIndents) {
    struct Case {
        const char* name;
        std::function<void(JXDocx_PPr&)> change;
        const char* expected;
    } cases[] = {
        {"auto line",
         [](JXDocx_PPr& p) {
             p.spacing.line = 14.4f;
             snprintf(p.spacing.lineRule, sizeof(p.spacing.lineRule), "auto");
             // With a base, the automatic line height is a ratio in 240ths of a line: 14.4 / 12 is
             // 1.2, and 1.2 * 240 gives 288.00. The next case has no base to divide by and falls
             // back to an exact height of 14.4 * 20, which is also 288. Only the number format and
             // the rule tell the two apart.
             p.lineBase = 12;
         },
         "w:line=\"288.00\" w:lineRule=\"auto\""},
        {"auto without base is exact",
         [](JXDocx_PPr& p) {
             p.spacing.line = 14.4f;
             snprintf(p.spacing.lineRule, sizeof(p.spacing.lineRule), "auto");
         },
         "w:line=\"288\" w:lineRule=\"exact\""},
        // No space and no left indent are the paragraph defaults and left out.
        {"negative before is none", [](JXDocx_PPr& p) { p.spacing.before = -3; },
         "<w:spacing w:line=\"240\" w:lineRule=\"exact\"/>"},
        {"space before and after", [](JXDocx_PPr& p) { p.spacing.before = p.spacing.after = 6; },
         "<w:spacing w:before=\"120\" w:after=\"120\" w:line"},
        {"zero indents", [](JXDocx_PPr&) {}, "<w:ind w:firstLine=\"1\" w:left=\"0\"/>"},
        {"right indent", [](JXDocx_PPr& p) { p.ind.right = 10; },
         "<w:ind w:firstLine=\"1\" w:left=\"0\" w:right=\"200\"/>"},
        // A zero indent is written: a list level's own indent is overridden only by an explicit 0.
        {"list paragraph keeps its zero indent", [](JXDocx_PPr& p) { p.numId = 1; },
         "<w:ind w:firstLine=\"1\" w:left=\"0\"/>"},
    };
    for (const Case& c : cases) {
        JXDocx_PPr p = U::defaultPProperty();
        c.change(p);
        std::string xml = xmlOf([&](JXXMLFileWriter* w) {
            U::WritePProperty(p, U::defaultRProperty(), U::defaultSectPropertyHidden(),
                              U::defaultTabsProperty(), false, false, 0, w);
        });
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << "\n" << xml;
        EXPECT_EQ(xml.find("autoSpace"), std::string::npos);
        EXPECT_EQ(xml.find("sectPr"), std::string::npos) << "a hidden section is not written";
    }
}

TEST_F(JXDocxUtilitiesTest, BlankParagraphHasNoRunAndNoSpaceAfter) {
    JXDocx_PPr p = U::defaultPProperty();
    p.spacing.after = 12;
    std::string xml = xmlOf([&](JXXMLFileWriter* w) {
        U::Write1BlankParagraphWithProperty(p, U::defaultRProperty(),
                                            U::defaultSectPropertyHidden(), w);
    });
    // Finding the text at position 0 means the output begins with it. Since w:line directly
    // follows w:spacing, the 12 points set as space after have been dropped.
    EXPECT_EQ(xml.rfind("<w:p><w:pPr><w:spacing w:line=", 0), 0u) << xml;
    EXPECT_EQ(xml.find("<w:r>"), std::string::npos);
    EXPECT_NE(xml.find("</w:pPr></w:p>"), std::string::npos);
}

TEST_F(JXDocxUtilitiesTest, SectionsBordersAndTables) {
    JXDocx_SectPr s = U::defaultSectPropertyHidden();
    // The orientation follows from the sizes: 842 by 595 is wider than high and is marked
    // landscape, while the swapped size below gets no w:orient attribute.
    s.pgSz = JXDocx_PgSz{842, 595};
    std::string landscape = xmlOf([&](JXXMLFileWriter* w) { U::WriteSectProperty(s, w); });
    EXPECT_NE(landscape.find("<w:pgSz w:w=\"16840\" w:h=\"11900\" w:orient=\"landscape\"/>"),
              std::string::npos)
        << landscape;
    s.pgSz = JXDocx_PgSz{595, 842};
    std::string portrait = xmlOf([&](JXXMLFileWriter* w) { U::WriteSectProperty(s, w); });
    EXPECT_EQ(portrait.find("orient"), std::string::npos);

    JXDocx_Border b = U::defaultBorder_SingleLine();
    // Border widths are in eighths of a point and cut to a whole number: 0.6 * 8 is 4.8, written
    // as 4. The space of 40 is limited to 31.
    b.size = 0.6f;
    b.space = 40;
    std::string border = xmlOf([&](JXXMLFileWriter* w) { U::_WriteBorderProperty(b, "top", w); });
    EXPECT_EQ(border, "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"31\" w:color=\"000000\"/>");

    std::string table =
        xmlOf([&](JXXMLFileWriter* w) { U::WriteTblProperty(U::defaultTblProperty(), w); });
    EXPECT_NE(table.find("<w:tblStyle w:val=\"TableGrid\"/>"), std::string::npos) << table;
    EXPECT_EQ(countOf(table, "w:val=\"single\" w:sz=\"8\""), 6);
    EXPECT_NE(table.find("<w:tblLook w:val=\"01E0\"/>"), std::string::npos);
    EXPECT_EQ(table.find("tblpPr"), std::string::npos);

    JXDocx_TblPr t = U::defaultTblProperty();
    // The cell is written against a table of one row and one column, which the two ranges passed
    // below also describe.
    t.rowCount = 1;
    t.colCount = 1;
    // The end of a vertical merge is written without a value, which WordprocessingML reads as a
    // continued merge, so the last cell stays part of the merged block.
    struct {
        JXDocx_Merge_Type merge;
        const char* expected;
    } merges[] = {{JXDocx_Merge_Type_Restart, "<w:vMerge w:val=\"restart\"/>"},
                  {JXDocx_Merge_Type_Continue, "<w:vMerge w:val=\"continue\"/>"},
                  {JXDocx_Merge_Type_End, "<w:vMerge/>"}};
    for (const auto& m : merges) {
        JXDocx_TcPr c = U::defaultTcProperty();
        c.vMerge = m.merge;
        std::string cell = xmlOf([&](JXXMLFileWriter* w) {
            U::WriteTcProperty(c, _JXRange{0, 1}, _JXRange{0, 1}, t, w);
        });
        EXPECT_NE(cell.find(m.expected), std::string::npos) << cell;
    }
}

TEST_F(JXDocxUtilitiesTest, ColoursAndSmallHelpers) {
    EXPECT_STREQ(U::NameFromColorValue(JXDocx_Color{0, 98, 2, 255}), "darkGreen");
    // Null means that no highlight name fits, so callers have to test the result before using it
    // as a string.
    EXPECT_EQ(U::NameFromColorValue(JXDocx_Color{10, 20, 30, 255}), nullptr);
    // A null colour is accepted and gives an opaque result.
    JXDocx_Color black = U::JXDocxColorFromJXColor(nullptr);
    EXPECT_EQ(black.a, 255);
    // The lambda is called on the spot to build the properties in place. The size 10.6 is rounded
    // to 11 whole points, unlike the half points of w:sz.
    EXPECT_EQ(U::TextPathStyleForRProperty([] {
                  JXDocx_RPr r = U::defaultRProperty();
                  r.bold = true;
                  r.sz = 10.6f;
                  return r;
              }()),
              "font-family:Times New Roman;font-weight:bold;font-size:11pt;v-text-kern:t;"
              "mso-text-shadow:auto");
    EXPECT_TRUE(isAlmostEqual(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(isAlmostEqual(1.0f, 1.1f, 0.05f));
    // The gap must be larger than the tolerance: 1.0 is below 2.0 by 1.0, more than 0.5, but below
    // 1.2 by only 0.2.
    EXPECT_TRUE(isAlmostSmaller(1.0f, 2.0f, 0.5f));
    EXPECT_FALSE(isAlmostSmaller(1.0f, 1.2f, 0.5f));
    EXPECT_TRUE(isAlmostEqualPoint({1, 1}, {1.05f, 0.95f}, 0.1f));
    EXPECT_EQ(U::PathInLibBundleForResource("x"), nullptr);
}
