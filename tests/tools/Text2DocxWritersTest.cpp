/*
 * Compares the XML the writers produce, and the objects built for it, with literal markup and
 * numbers. Most checks start from a default property struct, change a few fields, pass it to a
 * writer through the helper that returns flattened text, and search that text. The layout tests
 * instead build paragraphs or sections and read their fields directly. Expected values carry the
 * unit conversions: lengths are in points on the input side and mostly twentieths of a point in
 * the markup, while font sizes count halves and border sizes eighths.
 */
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/DocxTestSupport.h"
#include "tools/JXText2DocxObject.h"
#include "tools/JXText2DocxPageSection.h"
#include "tools/JXText2DocxRun.h"
#include "ooxml/JXText2DocxUtilities.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace t2w;

namespace {

// The markup one writer call produces, tabs and line breaks removed.
std::string written(const std::function<void(JXXMLFileWriter*)>& body) {
    ScratchDir dir;
    JXString* path = new JXString("%s/part.xml", dir.path.c_str());
    auto* w = new JXXMLFileWriter(path, false);
    // The prefix is registered and its stack level pushed before the body runs, because the bodies
    // emit elements named with w.
    w->setPrefix(const_cast<char*>("w"), gl_namespace_xmlns_w);
    w->pushNamespaceStack();
    body(w);
    // A depth of 0 shows that the body closed every element it opened; an unbalanced writer fails
    // here even if the searched fragment is present.
    EXPECT_EQ(w->depth, 0);
    // The file is closed before it is read back, so that buffered output has reached the disk.
    w->closeFile();
    w->release();
    std::string text = readFile(path->UTF8String());
    path->release();
    std::string flat;
    for (char c : text) {
        // Tabs and line breaks are dropped from text content as well as from indentation, so a
        // test whose run text contains them cannot check them through this helper.
        if (c != '\n' && c != '\t') {
            flat += c;
        }
    }
    return flat;
}

using U = JXText2DocxUtilities;

} // namespace

TEST(Text2DocxWritersTest, RunProperties) {
    struct Case {
        const char* name;
        std::function<void(JXDocx_RPr&)> change;
        std::string expected;
    } cases[] = {
        {"defaults", [](JXDocx_RPr&) {},
         "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times "
         "New Roman\" w:eastAsia=\"Times New Roman\"/><w:noProof/><w:color w:val=\"000000\"/>"
         "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>"},
        {"half point", [](JXDocx_RPr& r) { r.sz = 10.5f; }, "<w:sz w:val=\"21\"/>"},
        {"superscript at least 8 points",
         [](JXDocx_RPr& r) {
             // Size 6 would give 12 half points, but raised text has a floor of 8 points, hence 16
             // in both size elements.
             r.sz = 6;
             r.script = JXDocx_RPr_Script_Superscript;
         },
         "<w:sz w:val=\"16\"/><w:szCs w:val=\"16\"/><w:vertAlign w:val=\"superscript\"/>"},
        {"negative spacing rounds down", [](JXDocx_RPr& r) { r.spacing = -0.52f; },
         "<w:spacing w:val=\"-11\"/>"},
        {"positive spacing rounds", [](JXDocx_RPr& r) { r.spacing = 0.52f; },
         "<w:spacing w:val=\"10\"/>"},
        {"named highlight",
         [](JXDocx_RPr& r) {
             // The match to a named colour is tolerant: 252, 253, 1 is not pure yellow but is
             // still written as yellow. A colour with no near name falls through to shading, where
             // 200, 100, 50 becomes C86432.
             r.highlight = true;
             r.highlightColor = {252, 253, 1, 255};
         },
         "<w:highlight w:val=\"yellow\"/>"},
        {"other highlight is shading",
         [](JXDocx_RPr& r) {
             r.highlight = true;
             r.highlightColor = {200, 100, 50, 255};
         },
         "<w:shd w:fill=\"C86432\" w:color=\"auto\" w:val=\"clear\"/>"},
        {"empty font is Arial", [](JXDocx_RPr& r) { r.fontNames[0] = ""; },
         "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\" w:cs=\"Arial\" w:eastAsia=\"Arial\"/>"},
        {"bold italic underline in schema order",
         [](JXDocx_RPr& r) {
             // The expected fragment is contiguous, so it fixes neighbours as well as order:
             // underline must come after the sizes, although it is set together with bold and
             // italic.
             r.bold = r.italic = true;
             r.underline = JXDocx_RPr_Underline_Single;
         },
         "<w:b/><w:bCs/><w:i/><w:noProof/><w:color w:val=\"000000\"/><w:sz w:val=\"24\"/>"
         "<w:szCs w:val=\"24\"/><w:u w:val=\"single\" w:color=\"000000\"/>"},
    };
    for (const Case& c : cases) {
        // A fresh default for each case keeps one change from leaking into the next. Spacing shows
        // the rounding: -0.52 * 20 = -10.4 goes down to -11, while 10.4 goes to 10.
        JXDocx_RPr r = U::defaultRProperty();
        c.change(r);
        std::string xml = written([&](JXXMLFileWriter* w) { U::WriteRProperty(r, w); });
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << "\n" << xml;
    }
}

TEST(Text2DocxWritersTest, SectionAndBlankParagraph) {
    JXDocx_SectPr s = U::defaultSectPropertyHidden();
    // Wider than high, so the writer adds the landscape attribute; 842 * 20 = 16840 and 595 * 20 =
    // 11900.
    s.pgSz = {842, 595};
    s.cols = {2, true, 20, 250, nullptr};
    std::string xml = written([&](JXXMLFileWriter* w) { U::WriteSectProperty(s, w); });
    EXPECT_NE(xml.find("<w:pgSz w:w=\"16840\" w:h=\"11900\" w:orient=\"landscape\"/>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<w:cols w:sep=\"0\" w:num=\"2\" w:space=\"400\"/>"), std::string::npos);

    // The section holds only a pointer to this array, so it must outlive the write. The last
    // column has a space of 0 and its space attribute is left out.
    JXDocx_Col widths[2] = {{100, 10}, {200, 0}};
    s.cols = {2, false, 0, 0, widths};
    xml = written([&](JXXMLFileWriter* w) { U::WriteSectProperty(s, w); });
    EXPECT_NE(xml.find("<w:cols w:num=\"2\" w:equalWidth=\"0\"><w:col w:w=\"2000\" "
                       "w:space=\"200\"/><w:col w:w=\"4000\"/></w:cols>"),
              std::string::npos)
        << xml;

    JXDocx_SectPr hidden = U::defaultSectPropertyHidden();
    xml = written([&](JXXMLFileWriter* w) {
        U::Write1BlankParagraphWithProperty(U::defaultPProperty(), U::defaultRProperty(), hidden,
                                            w);
    });
    EXPECT_NE(xml.find("<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" "
                       "w:lineRule=\"exact\"/><w:ind w:firstLine=\"1\" w:left=\"0\"/>"),
              std::string::npos)
        << xml;
    // The section is passed in both calls, but its enabled flag decides whether it is written: off
    // gives no sectPr, on puts one in the paragraph.
    EXPECT_EQ(xml.find("sectPr"), std::string::npos);
    hidden.enabled = true;
    xml = written([&](JXXMLFileWriter* w) {
        U::Write1BlankParagraphWithProperty(U::defaultPProperty(), U::defaultRProperty(), hidden,
                                            w);
    });
    EXPECT_NE(xml.find("<w:sectPr>"), std::string::npos);

    JXDocx_Border b = U::defaultBorder_SingleLine();
    // 0.6 * 8 = 4.8 is cut to 4, not rounded to 5, and a space of 40 is limited to 31.
    b.size = 0.6f;
    b.space = 40;
    xml = written([&](JXXMLFileWriter* w) { U::_WriteBorderProperty(b, "top", w); });
    EXPECT_EQ(xml, "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"31\" w:color=\"000000\"/>");
}

TEST(Text2DocxWritersTest, BlankParagraphsFillAGap) {
    struct Case {
        float height, line, sz;
        std::vector<float> lines; // spacing.line of each paragraph
    } cases[] = {
        {30, 12, 10, {12, 18}},
        {15, 12, 12, {15}},
        {30, 0.4f, 0.3f, {1}}, // L = 1, so 30 paragraphs; only the first is checked
        {30, 0, 0, {12, 18}},  // L falls back to 12
    };
    for (const Case& c : cases) {
        JXDocx_RPr r = U::defaultRProperty();
        r.sz = c.sz;
        JXArray* a = JXText2DocxParagraph::BlankParagraphs(
            c.height, c.line, 0, 0, JXDocx_PPr_JC_Left, r, U::defaultSectPropertyHidden(), 100,
            JXRect{{10, 0}, {200, 500}});
        // A one-entry list also stands for the case with 30 paragraphs, so the count is compared
        // only where several lines are listed.
        if (c.lines.size() > 1) {
            ASSERT_EQ(a->count, (long)c.lines.size());
        }
        for (size_t i = 0; i < c.lines.size(); i++) {
            auto* p = static_cast<JXText2DocxParagraph*>(a->objectAtIndex((int)i));
            EXPECT_FLOAT_EQ(p->pProperty.spacing.line, c.lines[i]) << c.height << " " << c.line;
            // Paragraphs stack from the start position 100 by the height of the first, so in the
            // 12 and 18 case the second starts at 112.
            EXPECT_FLOAT_EQ(p->contentFrame.origin.y, 100 + (c.lines[0]) * i);
        }
        a->release();
    }
}

TEST(Text2DocxWritersTest, SectionWriteList) {
    JXDocx_SectPr s = U::defaultSectPropertyHidden();
    s.enabled = true;
    s.pgSz = {595.44f, 841.68f};
    s.pgMar = {36, 36, 36, 36, 36, 36, 0};
    struct Case {
        int columns;
        int column; // where the paragraph is added
        long objects;
        float colWidth;
    } cases[] = {{1, 0, 2, 0}, {3, 7, 4, 161.146667f}, {11, 0, 11, 0}, {0, -1, 2, 0}};
    for (const Case& c : cases) {
        auto* section = new JXText2DocxPageSection(s);
        section->isDocumentFirstPage = section->isDocumentLastPage = true;
        section->isPageHeadSection = section->isPageFootSection = true;
        section->setupPageWithColumNumber(c.columns);
        JXString* text = new JXString(-1, "line");
        section->addParagraphToColumWithText(text, U::defaultRProperty(), U::defaultPProperty(),
                                             JXRect{{0, 0}, {1, 1}}, c.column);
        text->release();
        // The write list is built here from the columns, so paragraphs have to be added before
        // this call and the list read after it.
        section->createXMLObjects();
        EXPECT_EQ(section->writeObjectArray->count, c.objects) << c.columns;
        auto* last = dynamic_cast<JXText2DocxProperty*>(section->writeObjectArray->lastObject());
        // The cast yields null for another object type, so this stops the test before propertyKind
        // is read. The section property has to close the list.
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->propertyKind, 1);
        if (c.colWidth > 0) {
            EXPECT_NEAR(section->sectProperty.cols.equalWidth, c.colWidth, 0.01);
            // The paragraph went to the last column, after its opening paragraph.
            auto* col = static_cast<JXArray*>(section->columnArray->lastObject());
            EXPECT_EQ(col->count, 2);
        }
        section->release();
    }
}

TEST(Text2DocxWritersTest, RunTextSpacesAndSpacing) {
    auto* run = new JXText2DocxRunText();
    run->setPdfScanIndex(5);
    EXPECT_EQ(run->mirrorScanIndex, -1);
    JXString* a = new JXString(-1, " x");
    JXString* b = new JXString(-1, "y");
    JXString* empty = new JXString(0L, "");
    run->setRunText(a);
    EXPECT_TRUE(run->hasSpaceFront);
    run->setRunText(b);
    // The flag outlives a change of text: "y" has no leading space, yet the flag set by " x" stays
    // until an empty text clears it.
    EXPECT_TRUE(run->hasSpaceFront);
    run->setRunText(empty);
    EXPECT_FALSE(run->hasSpaceFront);
    run->outsideSpacing = 3;
    run->setRunText(b);
    EXPECT_NE(written([&](JXXMLFileWriter* w) {
                  run->writeWithXMLWriter(w);
              }).find("<w:spacing w:val=\"60\"/>"),
              std::string::npos);
    JXString* ab = new JXString(-1, "a&b");
    run->setRunText(ab);
    std::string xml = written([&](JXXMLFileWriter* w) { run->writeWithXMLWriter(w); });
    // The outside spacing of 3 is shared among the characters: "y" takes it whole, 3 * 20 = 60,
    // while "a&b" has three and gets 1 * 20 = 20. The count uses the raw text, not the escaped
    // form.
    EXPECT_NE(xml.find("<w:spacing w:val=\"20\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:t>a&amp;b</w:t>"), std::string::npos) << xml;
    // One point is 12700 EMUs, and 72 * 12700 = 914400.
    EXPECT_FLOAT_EQ(JXText2DocxRun::PointToEmus(72), 914400);
    for (JXString* s : {a, b, empty, ab}) {
        s->release();
    }
    run->release();
}

TEST(Text2DocxWritersTest, TableDefaults) {
    // The whole element is compared, not a fragment, so an extra, lost or moved child of the table
    // properties fails the test.
    std::string xml =
        written([](JXXMLFileWriter* w) { U::WriteTblProperty(U::defaultTblProperty(), w); });
    std::string border = "w:val=\"single\" w:sz=\"8\" w:space=\"0\" w:color=\"000000\"/>";
    std::string margin = "w:type=\"dxa\" w:w=\"0\"/>";
    // Children in the schema's order, as every part of a package keeps them.
    EXPECT_EQ(xml, "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/>"
                   "<w:tblW w:type=\"auto\" w:w=\"0\"/><w:jc w:val=\"left\"/><w:tblBorders><w:top " +
                       border + "<w:left " + border + "<w:bottom " + border + "<w:right " + border +
                       "<w:insideH " + border + "<w:insideV " + border +
                       "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top " +
                       margin + "<w:left " + margin + "<w:bottom " + margin + "<w:right " + margin +
                       "</w:tblCellMar><w:tblLook w:val=\"01E0\"/></w:tblPr>");
    EXPECT_EQ(written([](JXXMLFileWriter* w) { U::WriteTrProperty(U::defaultTrProperty(), w); }),
              "<w:trPr><w:trHeight w:val=\"0\" w:hRule=\"exact\"/></w:trPr>");
    EXPECT_EQ(written([](JXXMLFileWriter* w) {
                  U::WriteTblGridProperty(U::defaultTblGridProperty(), w);
              }),
              "<w:tblGrid><w:gridCol w:w=\"1280\"/></w:tblGrid>");
    JXDocx_TblGrid none = U::defaultTblGridProperty();
    none.count = 0;
    // With no columns the writer leaves the grid out entirely instead of writing an empty element.
    EXPECT_EQ(written([&](JXXMLFileWriter* w) { U::WriteTblGridProperty(none, w); }), "");
    // Anchors alone place nothing.
    JXDocx_TblPr anchored = U::defaultTblProperty();
    EXPECT_EQ(written([&](JXXMLFileWriter* w) { U::WriteTblProperty(anchored, w); }).find("tblpPr"),
              std::string::npos);
}

TEST(Text2DocxWritersTest, CellProperties) {
    JXDocx_TblPr table = U::defaultTblProperty();
    // Ranges below are a start and a length. In this 3 by 3 table, {1, 1} both ways is the middle
    // cell, and {0, 1} both ways is the top left corner.
    table.rowCount = 3;
    table.colCount = 3;
    struct Case {
        const char* name;
        _JXRange columns, rows;
        std::function<void(JXDocx_TcPr&, JXDocx_TblPr&)> change;
        std::string expected;
    } cases[] = {
        {"corner", {0, 1}, {0, 1}, [](JXDocx_TcPr&, JXDocx_TblPr&) {}, "<w:tcPr></w:tcPr>"},
        {"middle", {1, 1}, {1, 1}, [](JXDocx_TcPr&, JXDocx_TblPr&) {}, "<w:tcPr></w:tcPr>"},
        {"double inside rule",
         {0, 1},
         {1, 1},
         [](JXDocx_TcPr&, JXDocx_TblPr& t) {
             // This cell is in the last of two rows, so its top edge meets the inside rule. The
             // table's rule is now double and the cell's is still single, so that edge alone is
             // written as an override; edges equal to the table's are left out.
             t.borders.insideH.style = JXDocx_Border_Style_Double;
             t.colCount = 1;
             t.rowCount = 2;
         },
         "<w:tcPr><w:tcBorders><w:top w:val=\"single\" w:sz=\"8\" w:space=\"0\" "
         "w:color=\"000000\"/></w:tcBorders></w:tcPr>"},
        {"restart merge",
         {0, 1},
         {0, 1},
         [](JXDocx_TcPr& c, JXDocx_TblPr&) { c.vMerge = JXDocx_Merge_Type_Restart; },
         "<w:vMerge w:val=\"restart\"/>"},
        {"end merge",
         {0, 1},
         {0, 1},
         [](JXDocx_TcPr& c, JXDocx_TblPr&) { c.vMerge = JXDocx_Merge_Type_End; },
         "<w:vMerge/>"},
        {"clear shading keeps its colour",
         {0, 1},
         {0, 1},
         [](JXDocx_TcPr& c, JXDocx_TblPr&) {
             c.shading.style = JXDocx_Shading_Style_Clear;
             c.shading.fill = {255, 0, 0, 255};
         },
         "<w:shd w:fill=\"FF0000\" w:color=\"000000\" w:val=\"clear\"/>"},
    };
    for (const Case& c : cases) {
        JXDocx_TcPr cell = U::defaultTcProperty();
        // The change may edit the table too, so it works on a copy and the shared 3 by 3 table
        // stays as it was for later cases.
        JXDocx_TblPr t = table;
        c.change(cell, t);
        std::string xml =
            written([&](JXXMLFileWriter* w) { U::WriteTcProperty(cell, c.columns, c.rows, t, w); });
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.name << "\n" << xml;
    }
    JXDocx_TblPr shaded = U::defaultTblProperty();
    shaded.shading.style = JXDocx_Shading_Style_Clear;
    EXPECT_NE(written([&](JXXMLFileWriter* w) {
                  U::WriteTblProperty(shaded, w);
              }).find("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"000000\"/>"),
              std::string::npos);
}

TEST(Text2DocxWritersTest, CellPropertiesInSchemaOrder) {
    JXDocx_TblPr table = U::defaultTblProperty();
    table.rowCount = 3;
    table.colCount = 3;
    JXDocx_TcPr c = U::defaultTcProperty();
    c.width = 50;
    c.widthType = JXDocx_Width_Type_Dxa;
    c.gridSpan = 2;
    c.vMerge = JXDocx_Merge_Type_Restart;
    // Only borders that differ from the table's are written, so two edges are made double to force
    // a tcBorders element with left and bottom in it.
    c.borders.left.style = JXDocx_Border_Style_Double;
    c.borders.bottom.style = JXDocx_Border_Style_Double;
    c.shading.style = JXDocx_Shading_Style_Clear;
    c.noWrap = true;
    c.vAlign = JXDocx_VerticalAlignment_Center;
    c.hideMark = true;
    std::string xml = written([&](JXXMLFileWriter* w) {
        // The column range {1, 2} agrees with the grid span of 2 and reaches the table's right
        // edge.
        U::WriteTcProperty(c, _JXRange{1, 2}, _JXRange{1, 1}, table, w);
    });
    size_t at = 0;
    for (const char* name : {"<w:tcW", "<w:gridSpan", "<w:vMerge", "<w:tcBorders", "<w:left",
                             "<w:bottom", "</w:tcBorders", "<w:shd", "<w:noWrap", "<w:vAlign",
                             "<w:hideMark"}) {
        // Each search starts where the previous name was found, so an element written too early is
        // missed and reported, although it is present in the text.
        size_t found = xml.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after " << at << " in " << xml;
        at = found;
    }
}

TEST(Text2DocxWritersTest, SectionQueries) {
    JXDocx_SectPr s = U::defaultSectPropertyHidden();
    s.pgSz = {600, 800};
    s.pgMar = {50, 50, 50, 50, 0, 0, 0};
    JXText2DocxPageSection* blank =
        JXText2DocxPageSection::BlankPageSectionWithSectProperty(s, JXDocx_SectionArea_Page);
    // The page leaves 800 - 50 - 50 = 700 between its margins; taking off 12 and 1 gives 687.
    EXPECT_FLOAT_EQ(blank->footBlankHeight, 700 - 12 - 1);
    ASSERT_NE(blank->firstParagraph(false), nullptr);
    EXPECT_EQ(blank->firstParagraph(false), blank->lastParagraph(false));
    EXPECT_EQ(blank->firstParagraph(true), nullptr); // no write list yet

    JXText2DocxParagraph* p = blank->firstParagraph(false);
    p->pProperty.spacing.before = 5;
    p->pProperty.spacing.after = 4;
    // The paragraph gives up its own spacing first: 5 before and 4 after cover 9 of the 12 asked
    // for, and the 3 that could not be absorbed are returned. A negative request returns 0.
    EXPECT_FLOAT_EQ(blank->moveUpParagraphIfNeed(12), 3);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.before, 0);
    EXPECT_FLOAT_EQ(p->pProperty.spacing.after, 0);
    EXPECT_FLOAT_EQ(blank->moveUpParagraphIfNeed(-1), 0);
    blank->release();
}
