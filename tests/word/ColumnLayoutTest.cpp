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
