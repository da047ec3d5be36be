// Ruled tables end to end: generated one-page PDFs through the page parser and pipeline, checked
// in the page's WordprocessingML and plain text; and the table model on grids made by hand for
// what a PDF cannot easily show.
#include "word/JXDocxTable.h"

#include "foundation/JXArray.h"
#include "support/ExportTestSupport.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTablePoint.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

// ---- a small element tree of the flat markup ----

struct Node {
    std::string name;
    std::string attributes;
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    std::string text;
};

std::unique_ptr<Node> parseTree(const std::string& xml) {
    auto root = std::make_unique<Node>();
    Node* current = root.get();
    size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            size_t next = xml.find('<', i);
            current->text += xml.substr(i, next - i);
            i = next == std::string::npos ? xml.size() : next;
            continue;
        }
        size_t end = xml.find('>', i);
        std::string tag = xml.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag.empty() || tag[0] == '?' || tag[0] == '!')
            continue;
        if (tag[0] == '/') {
            current = current->parent;
            continue;
        }
        bool selfClosing = tag.back() == '/';
        if (selfClosing)
            tag.pop_back();
        size_t space = tag.find(' ');
        auto node = std::make_unique<Node>();
        node->name = tag.substr(0, space);
        node->attributes = space == std::string::npos ? "" : tag.substr(space);
        node->parent = current;
        Node* raw = node.get();
        current->children.push_back(std::move(node));
        if (!selfClosing)
            current = raw;
    }
    return root;
}

void collect(Node* n, const std::string& name, std::vector<Node*>& out) {
    for (auto& c : n->children) {
        if (c->name == name)
            out.push_back(c.get());
        collect(c.get(), name, out);
    }
}

std::vector<Node*> all(Node* n, const std::string& name) {
    std::vector<Node*> out;
    collect(n, name, out);
    return out;
}

std::vector<Node*> children(Node* n, const std::string& name) {
    std::vector<Node*> out;
    for (auto& c : n->children)
        if (c->name == name)
            out.push_back(c.get());
    return out;
}

std::string textOf(Node* n) {
    std::string t = n->name == "w:t" ? n->text : "";
    for (auto& c : n->children)
        t += textOf(c.get());
    return t;
}

// Tables, rows and cells as Word needs them: a table holds rows and sits at the body's level
// or in a text box's content, never in a paragraph; a row holds cells; a cell ends with a
// paragraph.
void expectSoundTables(Node* root) {
    for (Node* tbl : all(root, "w:tbl")) {
        const std::string& parent = tbl->parent->name;
        EXPECT_TRUE(parent.empty() || parent == "w:txbxContent" || parent == "w:tc") << parent;
        EXPECT_FALSE(children(tbl, "w:tr").empty());
        for (Node* tr : children(tbl, "w:tr")) {
            EXPECT_FALSE(children(tr, "w:tc").empty());
            for (Node* tc : children(tr, "w:tc"))
                EXPECT_TRUE(!tc->children.empty() && tc->children.back()->name == "w:p");
        }
    }
}

// Cell texts of a table, row by row.
std::vector<std::vector<std::string>> cellTexts(Node* tbl) {
    std::vector<std::vector<std::string>> rows;
    for (Node* tr : children(tbl, "w:tr")) {
        rows.emplace_back();
        for (Node* tc : children(tr, "w:tc"))
            rows.back().push_back(textOf(tc));
    }
    return rows;
}

// ---- content streams ----

// Horizontal rules at the ys from xs.front() to xs.back(), vertical ones at the xs (PDF space).
std::string ruledGrid(const std::vector<float>& xs, const std::vector<float>& ys, float width = 1) {
    std::ostringstream s;
    s << "0 0 0 RG " << width << " w\n";
    for (float y : ys)
        s << xs.front() << " " << y << " m " << xs.back() << " " << y << " l S\n";
    for (float x : xs)
        s << x << " " << ys.front() << " m " << x << " " << ys.back() << " l S\n";
    return s.str();
}

std::string text(float x, float y, const std::string& t) {
    std::ostringstream s;
    s << "BT /F1 10 Tf " << x << " " << y << " Td (" << t << ") Tj ET\n";
    return s.str();
}

// One word in every cell of the grid, named by column letter and row number.
std::string cellWords(const std::vector<float>& xs, const std::vector<float>& ys) {
    std::string s;
    for (size_t r = 0; r + 1 < ys.size(); r++)
        for (size_t c = 0; c + 1 < xs.size(); c++)
            s += text(xs[c] + 5, ys[r + 1] + 6,
                      std::string(1, (char)('A' + c)) + std::to_string(r + 1));
    return s;
}

const std::vector<float> kXs = {100, 200, 300, 400};
const std::vector<float> kYs = {700, 680, 660, 640};

} // namespace

TEST(JXDocxTableTest, PlainGridBecomesOneTableWithItsCellTexts) {
    exporttest::ParsedImages page =
        exporttest::parseImages(ruledGrid(kXs, kYs) + cellWords(kXs, kYs));
    auto root = parseTree(page.xml);
    expectSoundTables(root.get());
    std::vector<Node*> tables = all(root.get(), "w:tbl");
    ASSERT_EQ(tables.size(), 1u);
    std::vector<std::vector<std::string>> expected = {
        {"A1", "B1", "C1"}, {"A2", "B2", "C2"}, {"A3", "B3", "C3"}};
    EXPECT_EQ(cellTexts(tables[0]), expected);
    EXPECT_EQ(all(tables[0], "w:gridCol").size(), 3u);
    EXPECT_TRUE(all(tables[0], "w:tblpPr").empty()) << "nothing beside it: in the flow";
    // The cell texts left the main flow and the grid's paths are no shapes any more.
    for (Node* p : all(root.get(), "w:p")) {
        if (p->parent->name != "w:tc") {
            EXPECT_EQ(textOf(p), "");
        }
    }
    EXPECT_TRUE(page.paths.empty());
    // Plain text frames the table and separates cells by tabs.
    std::string dashes;
    for (int i = 0; i < 36; i++)
        dashes += "\xE2\x80\x94";
    EXPECT_NE(
        page.txt.find(dashes + "\n A1\t B1\t C1\n A2\t B2\t C2\n A3\t B3\t C3\n" + dashes + "\n"),
        std::string::npos)
        << page.txt;
}

TEST(JXDocxTableTest, WordAcrossARowRuleGoesToTheRowHoldingMostOfIt) {
    // Words in the middle column drawn over the rule between the first two rows, once mostly
    // above it and once mostly below it; the rows of cells it misses are not measured.
    struct Case {
        float baseline;
        std::vector<std::vector<std::string>> cells;
    } cases[] = {
        {679, {{"A1", "Cross", "C1"}, {"A2", "", "C2"}, {"A3", "B3", "C3"}}},
        {674, {{"A1", "", "C1"}, {"A2", "Cross", "C2"}, {"A3", "B3", "C3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseline);
        std::string words = text(105, 686, "A1") + text(305, 686, "C1") + text(105, 666, "A2") +
                            text(305, 666, "C2") + text(105, 646, "A3") + text(205, 646, "B3") +
                            text(305, 646, "C3") + text(205, c.baseline, "Cross");
        exporttest::ParsedImages page = exporttest::parseImages(ruledGrid(kXs, kYs) + words);
        auto root = parseTree(page.xml);
        std::vector<Node*> tables = all(root.get(), "w:tbl");
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(cellTexts(tables[0]), c.cells);
    }
}

TEST(JXDocxTableTest, CellsWithoutLinesBetweenThemMerge) {
    // The page's one table.
    std::unique_ptr<Node> root;
    auto tableOf = [&root](const std::string& content) -> Node* {
        root = parseTree(exporttest::parseImages(content).xml);
        expectSoundTables(root.get());
        std::vector<Node*> tables = all(root.get(), "w:tbl");
        EXPECT_EQ(tables.size(), 1u);
        return tables.empty() ? nullptr : tables[0];
    };
    // A 3 x 3 grid whose top-left 2 x 2 block has no inner rules.
    std::string content = "0 0 0 RG 1 w\n"
                          "100 700 m 400 700 l S\n"
                          "300 680 m 400 680 l S\n"
                          "100 660 m 400 660 l S\n"
                          "100 640 m 400 640 l S\n"
                          "100 700 m 100 640 l S\n"
                          "200 660 m 200 640 l S\n"
                          "300 700 m 300 640 l S\n"
                          "400 700 m 400 640 l S\n" +
                          text(105, 676, "Big") + text(305, 686, "C1") + text(305, 666, "C2") +
                          text(105, 646, "A3") + text(205, 646, "B3") + text(305, 646, "C3");
    Node* table = tableOf(content);
    ASSERT_NE(table, nullptr);
    std::vector<std::vector<std::string>> expected = {
        {"Big", "C1"}, {"", "C2"}, {"A3", "B3", "C3"}};
    EXPECT_EQ(cellTexts(table), expected);
    std::vector<Node*> rows = children(table, "w:tr");
    Node* merged = children(rows[0], "w:tc")[0];
    Node* continued = children(rows[1], "w:tc")[0];
    ASSERT_EQ(all(merged, "w:gridSpan").size(), 1u);
    EXPECT_NE(all(merged, "w:gridSpan")[0]->attributes.find("w:val=\"2\""), std::string::npos);
    ASSERT_EQ(all(merged, "w:vMerge").size(), 1u);
    EXPECT_NE(all(merged, "w:vMerge")[0]->attributes.find("restart"), std::string::npos);
    ASSERT_EQ(all(continued, "w:vMerge").size(), 1u);
    EXPECT_EQ(all(continued, "w:vMerge")[0]->attributes.find("w:val"), std::string::npos);
    EXPECT_EQ(all(continued, "w:gridSpan").size(), 1u);

    // Merged blocks in their own columns, a 3 x 4 grid: the right column's first three cells have
    // no rules between them, and the last row's first two cells no rule between them.
    std::string columns = "0 0 0 RG 1 w\n"
                          "100 700 m 400 700 l S\n"
                          "100 680 m 300 680 l S\n"
                          "100 660 m 300 660 l S\n"
                          "100 640 m 400 640 l S\n"
                          "100 620 m 400 620 l S\n"
                          "100 700 m 100 620 l S\n"
                          "200 700 m 200 640 l S\n"
                          "300 700 m 300 620 l S\n"
                          "400 700 m 400 620 l S\n" +
                          text(105, 686, "A1") + text(205, 686, "B1") + text(305, 666, "Tall") +
                          text(105, 666, "A2") + text(205, 666, "B2") + text(105, 646, "A3") +
                          text(205, 646, "B3") + text(105, 626, "Wide") + text(305, 626, "C4");
    table = tableOf(columns);
    ASSERT_NE(table, nullptr);
    expected = {{"A1", "B1", "Tall"}, {"A2", "B2", ""}, {"A3", "B3", ""}, {"Wide", "C4"}};
    EXPECT_EQ(cellTexts(table), expected);
}

TEST(JXDocxTableTest, BordersAndShadingFollowTheDrawing) {
    struct Case {
        const char* name;
        std::string extra; // drawn before the grid
        float width;
        const char* element; // expected in the first cell's properties
        const char* value;
    } cases[] = {
        {"thick rules", "", 3, "w:top", "w:sz=\"24\""},
        {"double outer rule", "0 0 0 RG 0.5 w 97 703 m 403 703 l S\n", 0.5f, "w:top",
         "w:val=\"double\""},
        {"shaded header row", "0.5 0.5 0.5 rg 100 680 300 20 re f\n", 1, "w:shd",
         "w:fill=\"808080\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exporttest::ParsedImages page =
            exporttest::parseImages(c.extra + ruledGrid(kXs, kYs, c.width) + cellWords(kXs, kYs));
        auto root = parseTree(page.xml);
        expectSoundTables(root.get());
        std::vector<Node*> tables = all(root.get(), "w:tbl");
        ASSERT_EQ(tables.size(), 1u);
        Node* first = children(children(tables[0], "w:tr")[0], "w:tc")[0];
        std::string found;
        for (Node* n : all(first, c.element))
            found += n->attributes;
        for (Node* n : all(tables[0], "w:tblBorders"))
            for (Node* b : all(n, c.element))
                found += b->attributes;
        EXPECT_NE(found.find(c.value), std::string::npos) << found;
    }
}

TEST(JXDocxTableTest, ShadedHeaderCellsDrawnSideBySideStayCells) {
    // A header row of three abutting fills without rules between them, white rules below
    // between the body cells, as office programs draw a banded table style.
    std::string content = "0.27 0.45 0.77 rg 100 680 100 20 re f 200 680 100 20 re f "
                          "300 680 100 20 re f\n" +
                          text(105, 686, "A1") + text(205, 686, "B1") + text(305, 686, "C1") +
                          "0 0 0 RG 1 w 100 680 m 400 680 l S 100 660 m 400 660 l S "
                          "100 640 m 400 640 l S 100 700 m 400 700 l S\n"
                          "100 700 m 100 640 l S 400 700 m 400 640 l S "
                          "200 680 m 200 640 l S 300 680 m 300 640 l S\n" +
                          text(105, 666, "A2") + text(205, 666, "B2") + text(305, 666, "C2") +
                          text(105, 646, "A3") + text(205, 646, "B3") + text(305, 646, "C3");
    exporttest::ParsedImages page = exporttest::parseImages(content);
    auto root = parseTree(page.xml);
    expectSoundTables(root.get());
    std::vector<Node*> tables = all(root.get(), "w:tbl");
    ASSERT_EQ(tables.size(), 1u);
    std::vector<std::vector<std::string>> expected = {
        {"A1", "B1", "C1"}, {"A2", "B2", "C2"}, {"A3", "B3", "C3"}};
    EXPECT_EQ(cellTexts(tables[0]), expected);
    Node* header = children(tables[0], "w:tr")[0];
    for (Node* tc : children(header, "w:tc")) {
        ASSERT_EQ(all(tc, "w:shd").size(), 1u);
        EXPECT_NE(all(tc, "w:shd")[0]->attributes.find("w:fill=\"4573C4\""), std::string::npos)
            << all(tc, "w:shd")[0]->attributes;
    }
}

TEST(JXDocxTableTest, ShadedLinesOfOneParagraphStayOneShape) {
    // Shading drawn line by line under a paragraph is one area, not a column of cells.
    std::string content = "0.9 0.9 0.9 rg 100 680 300 14 re f 100 666 300 14 re f "
                          "100 652 300 14 re f\n" +
                          text(105, 684, "First line") + text(105, 670, "Second line") +
                          text(105, 656, "Third line");
    exporttest::ParsedImages page = exporttest::parseImages(content);
    auto root = parseTree(page.xml);
    EXPECT_TRUE(all(root.get(), "w:tbl").empty());
    ASSERT_EQ(page.paths.size(), 1u);
    EXPECT_FLOAT_EQ(page.paths[0].height, 42);
}

TEST(JXDocxTableTest, RulesStoppingInsideARowSplitIt) {
    // Group headings over sub-columns: the rules between the sub-columns start halfway down
    // the header row, and no rule is drawn where they start.
    struct Case {
        const char* name;
        float ruleTop; // PDF y where the inner rules start
        std::vector<std::vector<std::string>> cells;
    } cases[] = {
        // The last column's two halves are one cell whose text Word keeps in the upper one.
        {"rules stop 10 points below the top",
         690,
         {{"Group", "C1"}, {"A1", "B1", ""}, {"A2", "B2", "C2"}}},
        {"rules stop 2 points short, as drawn", 698, {{"GroupA1", "B1", "C1"}, {"A2", "B2", "C2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream s;
        s << "0 0 0 RG 1 w 100 700 m 400 700 l S 100 680 m 400 680 l S 100 660 m 400 660 l S "
             "100 700 m 100 660 l S 400 700 m 400 660 l S 300 700 m 300 660 l S\n"
          << "200 " << c.ruleTop << " m 200 660 l S\n"
          << text(105, 683, "A1") << text(205, 683, "B1") << text(305, 683, "C1")
          << text(105, 663, "A2") << text(205, 663, "B2") << text(305, 663, "C2");
        // The heading over the first two columns, above where the inner rule starts.
        s << "BT /F1 6 Tf 180 693 Td (Group) Tj ET\n";
        exporttest::ParsedImages page = exporttest::parseImages(s.str());
        auto root = parseTree(page.xml);
        expectSoundTables(root.get());
        std::vector<Node*> tables = all(root.get(), "w:tbl");
        ASSERT_EQ(tables.size(), 1u);
        std::vector<std::vector<std::string>> got = cellTexts(tables[0]);
        if (c.ruleTop == 690) {
            ASSERT_EQ(got.size(), 3u);
            Node* heading = children(children(tables[0], "w:tr")[0], "w:tc")[0];
            ASSERT_EQ(all(heading, "w:gridSpan").size(), 1u);
            EXPECT_NE(all(heading, "w:gridSpan")[0]->attributes.find("w:val=\"2\""),
                      std::string::npos);
        }
        EXPECT_EQ(got, c.cells);
    }
}

TEST(JXDocxTableTest, CellTextIsLaidOutAsParagraphsOnce) {
    // A tall first row: one cell holds two lines, one of them drawn in two pieces.
    const std::vector<float> ys = {700, 660, 640};
    std::string content = ruledGrid(kXs, ys) + text(105, 685, "First") + text(130, 685, "line") +
                          text(105, 670, "Second") + text(205, 670, "B1") + text(305, 670, "C1") +
                          text(105, 646, "A2") + text(205, 646, "B2") + text(305, 646, "C2");
    exporttest::ParsedImages page = exporttest::parseImages(content);
    auto root = parseTree(page.xml);
    expectSoundTables(root.get());
    std::vector<Node*> tables = all(root.get(), "w:tbl");
    ASSERT_EQ(tables.size(), 1u);
    Node* first = children(children(tables[0], "w:tr")[0], "w:tc")[0];
    // Words apart on a line stay apart, by a space or a tab.
    std::function<std::string(Node*)> words = [&](Node* n) {
        std::string t = n->name == "w:t" ? n->text : n->name == "w:tab" ? " " : "";
        for (auto& c : n->children)
            t += words(c.get());
        return t;
    };
    std::string joined;
    for (Node* p : children(first, "w:p")) {
        for (Node* r : children(p, "w:r"))
            joined += words(r);
        joined += "|";
    }
    EXPECT_TRUE(joined == "First line|Second|" || joined == "First line Second|") << joined;
    // Each paragraph is placed by its spacing; the cell beside holds its one line only.
    for (Node* p : children(first, "w:p"))
        EXPECT_EQ(all(children(p, "w:pPr")[0], "w:spacing").size(), 1u);
    // The room below a bottom-aligned line stays blank paragraphs.
    Node* second = children(children(tables[0], "w:tr")[0], "w:tc")[1];
    size_t withText = 0;
    for (Node* p : children(second, "w:p"))
        withText += textOf(p).empty() ? 0 : 1;
    EXPECT_EQ(withText, 1u);
    EXPECT_EQ(textOf(second), "B1");
    // Plain text keeps a row on one line, each cell's paragraphs inline.
    EXPECT_NE(page.txt.find("First  line Second\t B1 \t C1 \n A2"), std::string::npos) << page.txt;
}

TEST(JXDocxTableTest, RuledBlocksOfRecordsBecomeOneRowPerRecord) {
    // A header row over one ruled block of three records: every cell of the block holds one
    // line per record, on baselines shared across the row.
    const std::vector<float> ys = {700, 680, 640};
    auto block = [](const std::vector<std::vector<const char*>>& columns,
                    const std::vector<float>& bases) {
        std::string s;
        for (size_t c = 0; c < columns.size(); c++)
            for (size_t r = 0; r < columns[c].size(); r++)
                if (columns[c][r][0] != '\0')
                    s += "BT /F1 8 Tf " + std::to_string(105 + 100 * (int)c) + " " +
                         std::to_string(bases[r]) + " Td (" + columns[c][r] + ") Tj ET\n";
        return s;
    };
    const std::vector<float> three = {669, 657, 645};
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::vector<std::string>> cells;
    } cases[] = {
        {"records on shared lines",
         block({{"Alaska", "Iowa", "Ohio"}, {"209", "8", "15"}, {"3", "267", "0"}}, three),
         {{"State", "Permit", "Other"},
          {"Alaska", "209", "3"},
          {"Iowa", "8", "267"},
          {"Ohio", "15", "0"}}},
        // One cell's lines are a paragraph that wraps: the row stays one row.
        {"one cell of several lines",
         block({{"A wrapped", "paragraph", "here"}, {"209", "", ""}, {"3", "", ""}}, three),
         {{"State", "Permit", "Other"}, {"A wrapped paragraph here", "209", "3"}}},
        // The second column's lines fall between the first's: no record lines up.
        {"lines that do not line up",
         block({{"Alaska", "Iowa"}, {"209", "8"}}, {669, 657}) + block({{""}, {""}, {"3"}}, {663}),
         {{"State", "Permit", "Other"}, {"Alaska Iowa", "209 8", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content = ruledGrid(kXs, ys) + text(105, 686, "State") +
                              text(205, 686, "Permit") + text(305, 686, "Other") + c.body;
        exporttest::ParsedImages page = exporttest::parseImages(content);
        auto root = parseTree(page.xml);
        expectSoundTables(root.get());
        std::vector<Node*> tables = all(root.get(), "w:tbl");
        ASSERT_EQ(tables.size(), 1u);
        // Cell texts with their paragraphs joined by spaces.
        std::vector<std::vector<std::string>> got;
        for (Node* tr : children(tables[0], "w:tr")) {
            got.emplace_back();
            for (Node* tc : children(tr, "w:tc")) {
                std::string t;
                for (Node* p : children(tc, "w:p"))
                    if (!textOf(p).empty())
                        t += (t.empty() ? "" : " ") + textOf(p);
                got.back().push_back(t);
            }
        }
        EXPECT_EQ(got, c.cells);
        // The records are rows of their own, not one merged cell over them.
        EXPECT_TRUE(all(tables[0], "w:vMerge").empty());
    }
}

TEST(JXDocxTableTest, TableTakesItsPlaceBetweenTheLines) {
    // Blank lines drawn under the grid leave no paragraph of their own.
    std::string content = text(100, 720, "Above") + ruledGrid(kXs, kYs) + cellWords(kXs, kYs) +
                          text(120, 690, "   ") + text(100, 600, "Below");
    exporttest::ParsedImages page = exporttest::parseImages(content);
    auto root = parseTree(page.xml);
    expectSoundTables(root.get());
    std::vector<std::string> order;
    for (auto& n : root->children)
        if (n->name == "w:tbl")
            order.push_back("table");
        else if (n->name == "w:p" && !textOf(n.get()).empty())
            order.push_back(textOf(n.get()));
    EXPECT_EQ(order, (std::vector<std::string>{"Above", "table", "Below"}));
    // Drawn over blank lines between text, it joins the flow.
    std::vector<Node*> tables = all(root.get(), "w:tbl");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_TRUE(all(tables[0], "w:tblpPr").empty());
}

TEST(JXDocxTableTest, DrawingsThatAreNoTables) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"bar chart", "0 0 0 RG 1 w 100 500 m 100 700 l S 100 500 m 400 500 l S\n"
                      "0 0 1 rg 120 500 30 150 re f 170 500 30 80 re f 220 500 30 180 re f 270 500 "
                      "30 40 re f\n" +
                          text(120, 490, "Q1") + text(170, 490, "Q2")},
        {"page frame", "0 0 0 RG 1 w 5 5 602 782 re S\n" + text(100, 700, "Inside the frame")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exporttest::ParsedImages page = exporttest::parseImages(c.content);
        EXPECT_EQ(page.xml.find("<w:tbl"), std::string::npos);
        EXPECT_FALSE(page.paths.empty()) << "its paths are drawn as shapes still";
    }
}

// ---- the model on hand-made grids ----

namespace {

class JXDocxTableModelTest : public WordTest {};

// An area whose grid has the given point rows (each a list of xs at one y); no ruling lines.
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

TEST_F(JXDocxTableModelTest, GridsWithoutRowsOrCellsGiveNoTable) {
    std::vector<float> wide;
    for (int i = 0; i <= 65; i++)
        wide.push_back(10.0f * i);
    struct Case {
        const char* name;
        std::vector<std::pair<float, std::vector<float>>> rows;
        bool table;
    } cases[] = {
        {"one point row", {{0, {0, 10, 20}}}, false},
        {"rows of one point", {{0, {0}}, {10, {0}}}, false},
        {"ragged rows", {{0, {0, 10, 20}}, {10, {0, 10}}}, false},
        {"65 columns", {{0, wide}, {10, wide}}, false},
        {"2 x 1", {{0, {0, 10, 20}}, {10, {0, 10, 20}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxTableArea* area = areaOf(c.rows);
        JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, nullptr);
        EXPECT_EQ(table != nullptr, c.table);
        if (table)
            table->release();
        area->release();
    }
}

TEST_F(JXDocxTableModelTest, EmptyCellsAndTextBoxForm) {
    // A row 2.5 pt high leaves no room for a paragraph; it still gets one of 1 pt.
    JXDocxTableArea* area = areaOf({{100, {50, 80, 120}}, {102.5f, {50, 80, 120}}});
    JXDocxTable* table = JXDocxTable::CreateTableWithTableArea(area, nullptr);
    ASSERT_NE(table, nullptr);
    table->convertToXMLProperty();
    table->changeXMLPropertyTextWrappingToNoneInFloatTextBox();
    std::string xml = xmlOf([&](JXXMLFileWriter* w) { table->writeWithXMLWriter(w); });
    auto root = parseTree(xml);
    expectSoundTables(root.get());
    ASSERT_EQ(all(root.get(), "w:tbl").size(), 1u);
    EXPECT_EQ(all(root.get(), "w:tbl")[0]->parent->name, "w:txbxContent");
    EXPECT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0]->name, "w:p");
    for (Node* tc : all(root.get(), "w:tc"))
        for (Node* spacing : all(tc, "w:spacing"))
            EXPECT_NE(spacing->attributes.find("w:line=\"20\""), std::string::npos)
                << spacing->attributes;
    std::string txt = txtOf([&](JXTextFileWriter* w) { table->writeWithWriter_TXT(w, false); });
    EXPECT_NE(txt.find("\n \t \n"), std::string::npos);
    table->release();
    area->release();
}
