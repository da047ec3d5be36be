#include "support/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace exporttest;

namespace {

const char* const kWords[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing",
                              "elit", "sed", "do", "eiusmod", "tempor"};

// Helvetica 10 lines of prose, 12 apart from y, each in a column starting at x and about
// width wide; every line its own text object, drawn column by column.
std::string prose(float x, float width, float y, int lines, int seed) {
    std::string out;
    for (int l = 0; l < lines; l++) {
        std::string text;
        int w = seed + l * 7;
        while ((float)text.size() * 5.0f < width - 30)
            text += std::string(kWords[w++ % 12]) + " ";
        if (l == lines - 1)
            text = text.substr(0, text.size() / 2);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y - 12.0f * (float)l) +
               " Td (" + text + ") Tj ET\n";
    }
    return out;
}

} // namespace

TEST(ColumnLayout, ProseAndColumns) {
    struct Case {
        const char* name;
        int columns;
        float width;
    };
    for (Case c : {Case{"one column", 1, 480}, Case{"two columns", 2, 230}, Case{"three columns", 3, 150}}) {
        SCOPED_TRACE(c.name);
        std::string content;
        for (int k = 0; k < c.columns; k++)
            content += prose(60 + (float)k * (c.width + 20), c.width, 700, 8, k * 3);
        std::vector<LaidOutSection> sections = layOutPage(makePdf({content}));
        ASSERT_EQ(sections.size(), 1u);
        EXPECT_EQ(sections[0].wordColumns, c.columns);
        ASSERT_EQ((int)sections[0].columns.size(), c.columns);
        // Each Word column holds its own column's text, top line first.
        for (int k = 0; k < c.columns; k++) {
            const auto& column = sections[0].columns[(size_t)k];
            ASSERT_FALSE(column.empty());
            EXPECT_EQ(column[0].rfind(kWords[k * 3], 0), 0u) << column[0];
            std::string all;
            for (const std::string& p : column)
                all += p + " ";
            EXPECT_EQ(all.find(kWords[(k * 3 + 1) % 12]) != std::string::npos, true);
        }
    }
}

// The HTML of a laid-out page keeps each column's text in its own grid column, in either
// layout and paragraph mode; a one-column page opens no grid.
TEST(ColumnLayout, HTMLColumnsSideBySide) {
    struct Case {
        int columns, layout, paragraphMode;
        const char* template_;
    } cases[] = {
        {2, 0, 0, "grid-template-columns:"},
        {2, 1, 1, "grid-template-columns:"},
        {3, 0, 1, "grid-template-columns:"},
        {1, 0, 0, nullptr},
        {1, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, -l " << c.layout << " -e "
                                        << c.paragraphMode);
        const float width = c.columns == 1 ? 480.0f : (c.columns == 2 ? 230.0f : 150.0f);
        std::string content;
        for (int k = 0; k < c.columns; k++)
            content += prose(60 + (float)k * (width + 20), width, 700, 8, k * 3);
        std::string html;
        std::vector<LaidOutSection> sections = layOutPage(makePdf({content}), &html, c.layout,
                                                          c.paragraphMode);
        ASSERT_EQ(sections.size(), 1u);
        if (c.template_ == nullptr) {
            EXPECT_EQ(html.find("class=\"column\""), std::string::npos) << html;
            EXPECT_NE(html.find(kWords[0]), std::string::npos) << html;
            continue;
        }
        size_t grid = html.find("class=\"column\"");
        ASSERT_NE(grid, std::string::npos) << html;
        EXPECT_NE(html.find(c.template_, grid), std::string::npos) << html;
        // Column k holds its own first words, after its own start and before the next one's.
        for (int k = 0; k < c.columns; k++) {
            std::string mark = "Column " + std::to_string(k + 1) + " / " + std::to_string(c.columns);
            size_t start = html.find(mark);
            ASSERT_NE(start, std::string::npos) << mark << html;
            size_t next = k + 1 < c.columns
                              ? html.find("Column " + std::to_string(k + 2) + " / ")
                              : html.size();
            size_t word = html.find(kWords[k * 3], start);
            EXPECT_LT(word, next) << kWords[k * 3];
        }
        // In the paragraph mode of first-line indents, no paragraph carries the line-break
        // class; in the other, every one but the page's last does.
        EXPECT_EQ(html.find("lineBreak") == std::string::npos, c.paragraphMode == 1);
    }
}

// What the laid-out page writes: nothing lost, words apart, few blank lines.
TEST(ColumnLayout, LaidOutPageKeepsEveryWord) {
    auto count = [](const std::string& s, const std::string& what) {
        size_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
            n++;
        return n;
    };
    auto text = [](float x, float y, const std::string& t, const char* colour = "0 g") {
        return std::string(colour) + " BT /F1 12 Tf " + std::to_string(x) + " " +
               std::to_string(y) + " Td (" + t + ") Tj ET\n";
    };
    {
        SCOPED_TRACE("a ruled table between paragraphs");
        std::string grid = "1 w 100 600 m 400 600 l S 100 580 m 400 580 l S 100 560 m 400 560 l S "
                           "100 600 m 100 560 l S 250 600 m 250 560 l S 400 600 m 400 560 l S\n";
        ParsedImages page = parseImages(grid + text(100, 700, "Before") + text(105, 586, "Apples") +
                                        text(255, 586, "Pears") + text(105, 566, "Plums") +
                                        text(255, 566, "Figs") + text(100, 500, "After"));
        EXPECT_EQ(count(page.xml, "<w:tbl>"), 1u);
        for (const char* word : {"Before", "Apples", "Pears", "Plums", "Figs", "After"}) {
            EXPECT_EQ(count(page.txt, word), 1u) << word << "\n" << page.txt;
            EXPECT_EQ(count(page.xml, word), 1u) << word;
        }
        // Plain text reads the table where the page shows it.
        EXPECT_LT(page.txt.find("Before"), page.txt.find("Apples"));
        EXPECT_LT(page.txt.find("Figs"), page.txt.find("After"));
    }
    {
        SCOPED_TRACE("quotes, dashes and a word drawn over its copy");
        ParsedImages page = parseImages(text(72, 700, "as \223an entity\224 \227 from") +
                                        text(72, 650, "Submit") + text(73.3f, 649.2f, "Submit", "1 0 0 rg"));
        EXPECT_NE(page.txt.find("as \xE2\x80\x9C" "an entity\xE2\x80\x9D \xE2\x80\x94 from"), std::string::npos)
            << page.txt;
        // The copy a little beside it repeats the word, which a reader reads once.
        EXPECT_EQ(count(page.txt, "Submit"), 1u) << page.txt;
    }
    {
        SCOPED_TRACE("a page with a wide gap between two lines");
        ParsedImages page = parseImages(text(72, 750, "Top") + text(72, 100, "Bottom"));
        EXPECT_NE(page.txt.find("Top"), std::string::npos);
        EXPECT_NE(page.txt.find("Bottom"), std::string::npos);
        EXPECT_EQ(page.txt.find("\n\n\n\n"), std::string::npos) << page.txt;
    }
}

// A footnote mark drawn after its line, smaller and raised, in the gap after a word: the line
// stays one line of its paragraph, neither a section nor a column of its own.
TEST(ColumnLayout, LineWithAFootnoteMarkStaysInItsParagraph) {
    auto line = [](float x, float y, int seed) {
        std::string text;
        for (int w = seed; (float)text.size() * 5.0f < 440; w++)
            text += std::string(kWords[w % 12]) + " ";
        text.pop_back();
        return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET\n";
    };
    struct Case {
        const char* name;
        float restX; // where the text after the mark starts; the mark ends near 78
    };
    for (Case c : {Case{"text touching the mark", 80}, Case{"a wide gap after the mark", 88}}) {
        SCOPED_TRACE(c.name);
        std::string content = line(60, 700, 0) + line(60, 688, 5) + line(60, 676, 9);
        content += "BT /F1 10 Tf 60 664 Td (Act) Tj ET\n";
        content += "BT /F1 10 Tf " + std::to_string(c.restX) + " 664 Td (was signed into law.) Tj ET\n";
        content += "BT /F1 6 Tf 75 668 Td (1) Tj ET\n";
        std::vector<LaidOutSection> sections = layOutPage(makePdf({content}));
        ASSERT_EQ(sections.size(), 1u);
        EXPECT_EQ(sections[0].wordColumns, 1);
        ASSERT_EQ(sections[0].columns.size(), 1u);
        const std::vector<std::string>& paragraphs = sections[0].columns[0];
        ASSERT_EQ(paragraphs.size(), 1u) << paragraphs[0];
        EXPECT_EQ(paragraphs[0].rfind(kWords[0], 0), 0u) << paragraphs[0];
        EXPECT_NE(paragraphs[0].find("Act"), std::string::npos) << paragraphs[0];
        EXPECT_NE(paragraphs[0].find("was signed into law."), std::string::npos) << paragraphs[0];
    }
}
