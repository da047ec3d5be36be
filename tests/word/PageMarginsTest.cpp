#include "support/ExportTestSupport.h"
#include "word/JXDocxPage.h"

#include <gtest/gtest.h>
#include <string>

TEST(PageMarginsTest, StepsAndLimits) {
    struct Case {
        JXDocx_PgMar raw;  // top, right, bottom, left
        JXDocx_PgMar want; // top, right, bottom, left, header, footer
    };
    const Case cases[] = {
        {{20, 50, 100, 40, 0, 0, 0}, {20, 36, 72, 36, 0, 35.4f, 0}},
        {{72, 72, 72, 72, 0, 0, 0}, {72, 72, 72, 72, 35.4f, 35.4f, 0}},
        // Facing sides share the smaller step; no margin exceeds what the content allows.
        {{150, 200, 80, 100, 0, 0, 0}, {72, 72, 72, 72, 35.4f, 35.4f, 0}},
        // Under the first step a tight side narrows its facing side too.
        {{10.2f, 30, 5, 12.5f, 0, 0, 0}, {10.2f, 12.5f, 5, 12.5f, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        JXDocx_PgMar m = JXDocxPage::bestPgMarWithMaxPGMar(c.raw);
        EXPECT_FLOAT_EQ(m.top, c.want.top);
        EXPECT_FLOAT_EQ(m.right, c.want.right);
        EXPECT_FLOAT_EQ(m.bottom, c.want.bottom);
        EXPECT_FLOAT_EQ(m.left, c.want.left);
        EXPECT_FLOAT_EQ(m.header, c.want.header);
        EXPECT_FLOAT_EQ(m.footer, c.want.footer);
        EXPECT_FLOAT_EQ(m.gutter, 0);
    }
    EXPECT_FLOAT_EQ(JXDocxPage::PageMarginStepValue(35.2f), 36);
    EXPECT_FLOAT_EQ(JXDocxPage::PageMarginStepValue(35.8f), 36);
    EXPECT_FLOAT_EQ(JXDocxPage::PageMarginStepValue(71.8f), 72);
    EXPECT_FLOAT_EQ(JXDocxPage::PageMarginStepValue(200), 144);
}

namespace {

// The page margins the page's section writes, as the text of its pgMar element.
std::string pageMargins(const std::string& xml) {
    size_t at = xml.find("<w:pgMar ");
    return at == std::string::npos ? std::string() : xml.substr(at, xml.find("/>", at) - at);
}

} // namespace

// A table reaching further left than the text narrows the left margin, to 36 points at least;
// a page without text or tables gets 72 on every side.
TEST(PageMarginsTest, TablesBoundThePageMargins) {
    const std::string text = "BT /F1 11 Tf 72 700 Td (Words above the table on the page) Tj ET "
                             "BT /F1 11 Tf 72 480 Td (Words below the table on the page) Tj ET ";
    const std::string table =
        "0 0 0 RG 1 w 50 600 m 400 600 l S 50 570 m 400 570 l S 50 540 m 400 540 l S "
        "50 600 m 50 540 l S 225 600 m 225 540 l S 400 600 m 400 540 l S "
        "BT /F1 11 Tf 60 580 Td (Apples) Tj ET BT /F1 11 Tf 235 580 Td (Pears) Tj ET "
        "BT /F1 11 Tf 60 550 Td (Plums) Tj ET BT /F1 11 Tf 235 550 Td (Figs) Tj ET ";
    std::string alone = pageMargins(exporttest::parseImages(text).xml);
    EXPECT_NE(alone.find("w:left=\"1440\""), std::string::npos) << alone;
    std::string withTable = pageMargins(exporttest::parseImages(text + table).xml);
    EXPECT_NE(withTable.find("w:left=\"720\""), std::string::npos) << withTable;
    // The bottom margin is written as zero: it only decides where a viewer breaks the page.
    std::string empty = pageMargins(exporttest::parseImages("").xml);
    for (const char* side :
         {"w:top=\"1440\"", "w:right=\"1440\"", "w:bottom=\"0\"", "w:left=\"1440\""})
        EXPECT_NE(empty.find(side), std::string::npos) << empty;
}
