// Tables as HTML: ruled PDFs through the pipeline into page HTML in both layouts, and the
// writers on hand-made grids for row heights, empty cells and tables of their own box.
#include "foundation/JXArray.h"
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxTable.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTablePoint.h"
#include "word/JXDocxUtilities.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace wordtest;

namespace {

class JXHTMLTableWritersTest : public HTMLWriterTest {};

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The start tags of the cells of each row, in order.
std::vector<std::vector<std::string>> cellTags(const std::string& html) {
    std::vector<std::vector<std::string>> rows;
    for (size_t tr = html.find("<tr"); tr != std::string::npos; tr = html.find("<tr", tr + 1)) {
        size_t end = html.find("</tr>", tr);
        rows.emplace_back();
        for (size_t td = html.find("<td", tr); td < end; td = html.find("<td", td + 1))
            rows.back().push_back(html.substr(td, html.find('>', td) - td + 1));
    }
    return rows;
}

std::string text(float x, float y, const std::string& t) {
    std::ostringstream s;
    s << "BT /F1 10 Tf " << x << " " << y << " Td (" << t << ") Tj ET\n";
    return s.str();
}

// A 3 x 3 grid whose top-left 2 x 2 block has no inner rules.
const std::string kMergedGrid = "0 0 0 RG 1 w\n"
                                "100 700 m 400 700 l S\n"
                                "300 680 m 400 680 l S\n"
                                "100 660 m 400 660 l S\n"
                                "100 640 m 400 640 l S\n"
                                "100 700 m 100 640 l S\n"
                                "200 660 m 200 640 l S\n"
                                "300 700 m 300 640 l S\n"
                                "400 700 m 400 640 l S\n" +
                                text(105, 676, "Big") + text(305, 686, "C1") +
                                text(305, 666, "C2") + text(105, 646, "A3") + text(205, 646, "B3") +
                                text(305, 646, "C3") + text(100, 600, "After");

JXDocxTableArea* areaOf(const std::vector<std::pair<float, std::vector<float>>>& rows) {
    auto* area = new JXDocxTableArea();
    area->tablePointRows = new JXArray();
    for (auto& [y, xs] : rows) {
        auto* row = new JXArray();
        for (float x : xs) {
            auto* p = new JXDocxTablePoint();
            p->point = JXPoint{x, y};
            row->addObject(p);
            p->release();
        }
        area->tablePointRows->addObject(row);
        row->release();
    }
    return area;
}

} // namespace

TEST_F(JXHTMLTableWritersTest, MergedCellsAndTheirTextInBothLayouts) {
    for (int layout : {0, 1}) {
        SCOPED_TRACE(layout);
        setLayout(layout);
        exporttest::ParsedImages page = exporttest::parseImages(kMergedGrid, "", true);
        const std::string& html = page.html;
        ASSERT_EQ(count(html, "<table"), 1u) << html;
        // The merged block is one cell on its top-left corner; its covered cells write none.
        std::vector<std::vector<std::string>> rows = cellTags(html);
        ASSERT_EQ(rows.size(), 3u) << html;
        ASSERT_EQ(rows[0].size(), 2u) << html;
        EXPECT_EQ(rows[1].size(), 1u) << html;
        EXPECT_EQ(rows[2].size(), 3u) << html;
        EXPECT_TRUE(has(rows[0][0], "colspan=\"2\"") && has(rows[0][0], "rowspan=\"2\""))
            << rows[0][0];
        EXPECT_EQ(count(html, "colspan"), 1u);
        // Every word is written once, the cell words inside the table.
        size_t start = html.find("<table"), end = html.find("</table>");
        for (const char* word : {"Big", "C1", "C2", "A3", "B3", "C3"}) {
            EXPECT_EQ(count(html, word), 1u) << word;
            size_t at = html.find(word);
            EXPECT_TRUE(at > start && at < end) << word;
        }
        EXPECT_EQ(count(html, "After"), 1u);
        EXPECT_TRUE(has(html, "<colgroup")) << html;
        // The text around the table is laid out in paragraphs, so in either layout the table
        // follows them in the flow rather than stand at its absolute place.
        bool placed = has(html, "class=\"table-container\" style=\"position: absolute;");
        EXPECT_FALSE(placed) << html;
    }
}

TEST_F(JXHTMLTableWritersTest, RowHeightLeavesRoomForTheBottomBorder) {
    struct Case {
        JXDocx_Border_Style style;
        float size;
        const char* height;
    } cases[] = {
        {JXDocx_Border_Style_Single, 2, "height: 1.800rem;"},
        {JXDocx_Border_Style_Single, 15, "height: 0.500rem;"},
        {JXDocx_Border_Style_Double, 7.5f, "height: 0.500rem;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        JXDocxTableArea* area = areaOf({{100, {50, 80}}, {120, {50, 80}}});
        JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, nullptr);
        ASSERT_NE(table, nullptr);
        table->convertToXMLProperty();
        auto* row = static_cast<JXDocxTableRow*>(table->tableRowArray->slots[0]);
        row->trProperty.heightRule = JXDocx_Height_Type_AtLeast;
        row->trProperty.height = 20;
        row->rowBorders.bottom = JXDocxUtilities::defaultBorder_SingleLine();
        row->rowBorders.bottom.style = c.style;
        row->rowBorders.bottom.size = c.size;
        std::string html = htmlOf(row);
        EXPECT_TRUE(has(html, c.height)) << html;
        table->release();
        area->release();
    }
}

TEST_F(JXHTMLTableWritersTest, TableOfItsOwnBoxAndEmptyCells) {
    // A row 2.5 pt high: the empty cell's paragraph shrinks to the 1 pt floor. Without ruling
    // lines the two cells are one.
    JXDocxTableArea* area = areaOf({{100, {50, 80, 120}}, {102.5f, {50, 80, 120}}});
    JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, nullptr);
    ASSERT_NE(table, nullptr);
    table->bounds = JXRect{{50, 100}, {70, 2.5f}};
    table->convertToXMLProperty();
    table->changeXMLPropertyTextWrappingToNoneInFloatTextBox();

    setLayout(0);
    std::string exact = htmlOf(table);
    EXPECT_TRUE(has(exact, "class=\"table-container\" style=\"position: absolute;top: ")) << exact;
    EXPECT_TRUE(has(exact, "top: 10.00rem;left: 5.00rem;")) << exact;
    EXPECT_EQ(count(exact, "<td"), 1u) << exact;
    EXPECT_EQ(count(exact, "line-height: 0.100rem;"), 1u) << exact;

    setLayout(1);
    table->containerFrame = JXRect{{0, 0}, {200, 100}};
    std::string flow = htmlOf(table);
    EXPECT_FALSE(has(flow, "position: absolute")) << flow;
    EXPECT_TRUE(has(flow, "margin-top: 0.24%;margin-left: 25.00%;width: 35.00%;")) << flow;
    EXPECT_TRUE(has(flow, "<table class=\"table\" style=\"margin-top: 0.240rem;")) << flow;
    table->release();
    area->release();
}
