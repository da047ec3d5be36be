#include "word/JXDocxPage.h"

#include <gtest/gtest.h>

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
