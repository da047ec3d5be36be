/*
 * Casts plain numbers to the enum types and compares structs that differ in a few chosen fields,
 * to hold attribute texts, comparison tolerances, border sizes and dash classes to known values.
 * Two helpers build the inputs; a test then changes them step by step, so a later check may run
 * with earlier changes still in place. The dash test opens and closes an autorelease pool itself,
 * as there is no fixture to do it. The last test pins namespace texts and a few global settings.
 */
#include "ooxml/JXDocxValueTypes.h"

#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace {

JXDocx_RPr baseRPr() {
    JXDocx_RPr r;
    // Fields not set below must be equal in two separate results, so the whole struct is zeroed
    // first. This relies on a name of all zero bytes reading as "", which the first test checks.
    memset(&r, 0, sizeof r);
    r.fontNames[0] = "Arial";
    r.paragraphFontName = "Arial";
    r.sz = 12;
    r.color = {0, 0, 0, 255};
    r.scale = 100;
    return r;
}

// The array is released before the result is returned, which works because the class is a plain
// value that holds nothing of the array.
JXDocx_LineDashType dashOf(std::initializer_list<double> values, float width) {
    JXArray* a = new JXArray();
    for (double v : values) {
        a->addObject(v);
    }
    JXDocx_LineDashType t = LineDashTypeForDashPattern(a, width);
    a->release();
    return t;
}

} // namespace

// Run properties are copied for every glyph, so names are shared texts; each copy must still
// read as the name it was given, and names are cut where the fixed fields cut them.
TEST(DocxValueTypes, FontNamesKeepTheirTextThroughCopies) {
    JXDocx_RPr zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_STREQ(zero.fontNames[0], "");
    EXPECT_STREQ(zero.paragraphFontName.c_str(), "");

    JXDocx_RPr a = baseRPr();
    std::string typed = "Times";
    typed += " New Roman";
    a.replaceFontNames[2] = typed.c_str();
    // Overwriting the source string shows that the name kept its own text and not the pointer it
    // was given.
    typed = "changed afterwards";
    JXDocx_RPr b = a;
    b.fontNames[0] = "Courier";
    EXPECT_STREQ(a.fontNames[0], "Arial");
    EXPECT_STREQ(b.fontNames[0], "Courier");
    EXPECT_STREQ(b.replaceFontNames[2], "Times New Roman");
    // Compares addresses, not characters: copying the struct must not copy the text.
    EXPECT_EQ(b.replaceFontNames[2].c_str(), a.replaceFontNames[2].c_str()) << "one shared text";
    b.fontNames[1] = nullptr;
    EXPECT_STREQ(b.fontNames[1], "");

    std::string longName(200, 'x');
    b.fontNames[3] = longName.c_str();
    // 200 characters go in and 127 come out, the length that fits a 128-byte field with its
    // terminating zero.
    EXPECT_EQ(strlen(b.fontNames[3]), 127u);
    EXPECT_EQ(std::string(b.fontNames[3]), longName.substr(0, 127));
}

// Numbers just past a known style show the fallback: border 26 still has a name, while 27 and -1
// give "none". Alignment 5 and dash -1 give null instead of a text, so a caller has to test for
// it.
TEST(DocxValueTypes, AttributeTexts) {
    EXPECT_STREQ(TableBorderTypeString(JXDocx_Border_Style(27)), "none");
    EXPECT_STREQ(TableBorderTypeString(JXDocx_Border_Style(-1)), "none");
    EXPECT_STREQ(TableBorderTypeString(JXDocx_Border_Style(17)), "thickThinLargeGap");
    EXPECT_STREQ(TableBorderTypeString(JXDocx_Border_Style(26)), "thinThickThinSmallGap");
    EXPECT_STREQ(TableShadingTypeString(JXDocx_Shading_Style(11)), "start");
    EXPECT_STREQ(TableShadingTypeString(JXDocx_Shading_Style(10)), "solid");
    EXPECT_EQ(TextAlignString(JXDocx_PPr_JC(5)), nullptr);
    EXPECT_STREQ(TextAlignString(JXDocx_PPr_JC(3)), "both");
    // The same dash class has a different name per version: 1 is shortDash for 2006 and sysDash
    // for 2007.
    EXPECT_STREQ(LineDashTypeString(JXDocx_LineDashType(1), 2006), "shortDash");
    EXPECT_STREQ(LineDashTypeString(JXDocx_LineDashType(1), 2007), "sysDash");
    EXPECT_STREQ(LineDashTypeString(JXDocx_LineDashType(10), 2007), "lgDashDotDot");
    EXPECT_EQ(LineDashTypeString(JXDocx_LineDashType(-1), 2006), nullptr);
    EXPECT_STREQ(TableWidthTypeString(JXDocx_Width_Type(9)), "auto");
    EXPECT_STREQ(TableMergeTypeString(JXDocx_Merge_Type(-3)), "continue");
    EXPECT_STREQ(TableMergeTypeString(JXDocx_Merge_Type(3)), "end");
    EXPECT_STREQ(TableHeightTypeString(JXDocx_Height_Type(1)), "atLeast");
    EXPECT_STREQ(TableVerticalAlignmentTypeString(JXDocx_VerticalAlignment_Type(4)), "top");
    EXPECT_STREQ(TableTextAlignmentTypeString(JXDocx_TextAlignment_Type(2)), "center");
    EXPECT_STREQ(TableLayoutTypeString(JXDocx_Layout_Type(1)), "autofit");
    EXPECT_STREQ(TableAnchorTypeString(JXDocx_Anchor_Type(2)), "page");
    EXPECT_STREQ(BOOLValueTypeString(false), "false");
}

TEST(DocxValueTypes, EqualityTests) {
    JXDocx_Color c = {10, 10, 10, 255};
    // Channels may differ by 4 but not by 5 when no tolerance is passed. An explicit tolerance is
    // itself excluded: with 3, a difference of 2 passes and 3 fails.
    EXPECT_TRUE(IsEqualColor(c, JXDocx_Color{14, 6, 10, 251}));
    EXPECT_FALSE(IsEqualColor(c, JXDocx_Color{15, 10, 10, 255}));
    EXPECT_TRUE(IsEqualColor(c, JXDocx_Color{12, 10, 10, 255}, 3));
    EXPECT_FALSE(IsEqualColor(c, JXDocx_Color{13, 10, 10, 255}, 3));
    EXPECT_TRUE(JXColorEqual(c, 14, 14, 14, 255));
    EXPECT_FALSE(JXColorEqual(c, 14, 14, 14, 255, 4));

    JXDocx_RPr a = baseRPr(), b = baseRPr();
    b.sz = 13;
    EXPECT_TRUE(IsEqualRPr(a, b));
    b.sz = 13.5f;
    EXPECT_FALSE(IsEqualRPr(a, b));
    b = baseRPr();
    // A single step of green is enough to make run properties unequal, although the colour
    // comparison above lets 4 pass. The font comparison ignores the colour.
    b.color.g = 1;
    EXPECT_FALSE(IsEqualRPr(a, b));
    EXPECT_TRUE(IsEqualRPrFont(a, b));
    b.spacing = 0.5f;
    EXPECT_FALSE(IsEqualRPrFont(a, b));
    b.fontNames[0] = "Times";
    // By now b differs in colour, spacing and first font name, and still counts as equal within a
    // paragraph; the paragraph font name is what decides.
    EXPECT_TRUE(IsEqualRPr_InParagraph(a, b));
    b.paragraphFontName = "Times";
    EXPECT_FALSE(IsEqualRPr_InParagraph(a, b));

    JXDocx_PPr p, q;
    memset(&p, 0, sizeof p);
    strcpy(p.spacing.lineRule, "exact");
    q = p;
    q.ind.left = 0.1f;
    q.spacing.line = 0.05f;
    // Differences of 0.1 in the indent and 0.05 in the line value are tolerated, while the line
    // rule must match as text.
    EXPECT_TRUE(IsEqualPPr(p, q));
    strcpy(q.spacing.lineRule, "auto");
    EXPECT_FALSE(IsEqualPPr(p, q));

    JXDocx_Border line = {JXDocx_Border_Style_Single, 1, {0, 0, 0, 255}, false, 0};
    JXDocx_Border near = line;
    near.color.r = 4;
    EXPECT_TRUE(IsEqualBorder(line, near));
    near.size = 1.01f;
    EXPECT_FALSE(IsEqualBorder(line, near));
    JXDocx_Borders x = {line, line, line, line, line, line, line, line};
    JXDocx_Borders y = x;
    // The inside horizontal line is left out of the comparison, so a change there goes unnoticed;
    // a shadow on the right side does not.
    y.insideH.style = JXDocx_Border_Style_Double;
    EXPECT_TRUE(IsEqualBorders(x, y));
    y.right.shadow = true;
    EXPECT_FALSE(IsEqualBorders(x, y));

    JXDocx_Shading s1 = {255, {1, 2, 3, 255}, {0, 0, 0, 255}, JXDocx_Shading_Style_Clear};
    JXDocx_Shading s2 = s1;
    s2.value = 0;
    EXPECT_TRUE(IsEqualShading(s1, s2));
    s2.fill.b = 8;
    EXPECT_FALSE(IsEqualShading(s1, s2));
    EXPECT_TRUE(IsEqualThickThinBorderStyle(JXDocx_Border_Style(22)));
    EXPECT_FALSE(IsEqualThickThinBorderStyle(JXDocx_Border_Style(23)));
    EXPECT_TRUE(IsEqualThinThickThinBorderStyle(JXDocx_Border_Style(24)));
}

// The displayed size is derived from style and stored size together: style 2 turns 0.6 into 0.5,
// while style 15 turns the same 0.6 into 1.0.
TEST(DocxValueTypes, BorderSizes) {
    struct Case {
        int style;
        float size, expected;
    } cases[] = {
        {15, 0.6f, 1.0f},   {1, 5, 0},  {0, 5, 0},       {2, 0.6f, 0.5f},
        {14, 1.13f, 1.25f}, {23, 1, 3}, {22, 0.875f, 2},
    };
    for (const Case& c : cases) {
        JXDocx_Border b = {JXDocx_Border_Style(c.style), c.size, {0, 0, 0, 255}, false, 0};
        EXPECT_FLOAT_EQ(DisplayBoarderSize(b), c.expected) << c.style << " " << c.size;
    }
    // Numbers outside the styles have no common fallback: -4 counts no lines and 40 counts three.
    EXPECT_EQ(TableBorderLineCount(JXDocx_Border_Style(-4)), 0);
    EXPECT_EQ(TableBorderLineCount(JXDocx_Border_Style(40)), 3);
}

TEST(DocxValueTypes, DashClassification) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    struct Case {
        // The lists' elements live as long as the table, because it is brace-initialised in place.
        // Copying a pattern elsewhere would copy only a view of them.
        std::initializer_list<double> pattern;
        float width;
        int expected;
    } cases[] = {
        {{}, 1, -1},        {{1, 1}, 1, 5},        {{4, 1}, 1, 8},          {{0.5}, 1, 2},
        {{2.5}, 1, 1},      {{2.5, 0.5}, 1, 3},    {{2.5, 0.5, 0.5}, 1, 4}, {{7}, 1, 7},
        {{7, 1}, 1, 9},     {{7, 1, 1, 1}, 1, 10}, {{4, 4}, 1, 6},          {{4, 1, 1}, 1, 10},
        {{0.5, 1.5}, 1, 5},
    };
    // Gaps matter as well as dashes: {4, 1} is class 8 but {4, 4} is class 6. The width is 1 in
    // every row, so lengths and multiples of the width are the same numbers here. EXPECT is used
    // so that a failure still reaches endPool.
    for (const Case& c : cases) {
        EXPECT_EQ(dashOf(c.pattern, c.width), c.expected);
    }
    // A null array gives -1, as the empty pattern does.
    EXPECT_EQ(LineDashTypeForDashPattern(nullptr, 1), -1);
    JXArray* a = new JXArray();
    a->addObject(1.0);
    a->addObject(1.0);
    EXPECT_STREQ(LineDashTypeStringForDashPattern(a, 1, 2006), "dot");
    a->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}

// Namespace names are compared character by character by XML readers, so even the trailing slash
// of the dcterms text counts.
TEST(OpenXMLNameSpace, TextsAndSettings) {
    EXPECT_STREQ(gl_namespace_xmlns_w,
                 "http://schemas.openxmlformats.org/wordprocessingml/2006/main");
    EXPECT_STREQ(gl_namespace_xmlns_v, "urn:schemas-microsoft-com:vml");
    EXPECT_STREQ(gl_namespace_xml, "http://www.w3.org/XML/1998/namespace");
    EXPECT_STREQ(JXPDFOpenXMLNameSpace::nameSpace_w(), gl_namespace_xmlns_w);
    EXPECT_STREQ(JXPDFOpenXMLNameSpace::nameSpace_Rels_WorkSheet(),
                 "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet");
    EXPECT_STREQ(JXPDFOpenXMLNameSpace::nameSpace_dcterms(), "http://purl.org/dc/terms/");
    // These checks read globals, so they hold only while nothing run earlier in the process has
    // changed them.
    EXPECT_EQ(gl_wordVersion, 2006);
    EXPECT_EQ(_g_unitType, 2);
    EXPECT_EQ(gl_pictZIndex, -251657498);
}
