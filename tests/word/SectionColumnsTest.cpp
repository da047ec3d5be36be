#include "word/JXDocxPageSection.h"

#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextLine.h"
#include "word/JXDocxUtilities.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class SectionColumnsTest : public WordTest {};

JXDocxRunTextLine* lineFrom(float x0, float x1, float y) {
    auto* r = new JXDocxRunText();
    r->ctmInfo.frame = JXRect{{x0, y}, {x1 - x0, 10}};
    r->spaceWidth = 0;
    auto* runs = new JXArray();
    runs->addObject(r);
    r->release();
    auto* line = new JXDocxRunTextLine();
    line->setRunTextArray(runs);
    runs->release();
    return line;
}

// Columns of two lines each spanning the given x ranges.
JXArray* columns(const std::vector<std::pair<float, float>>& spans) {
    auto* cols = new JXArray();
    for (const auto& s : spans) {
        auto* col = new JXArray();
        for (float y : {100.0f, 112.0f}) {
            JXDocxRunTextLine* l = lineFrom(s.first, s.second, y);
            col->addObject(l);
            l->release();
        }
        cols->addObject(col);
        col->release();
    }
    return cols;
}

// A 550-wide page with 50 margins left and right.
JXDocx_SectPr page() {
    JXDocx_SectPr s = JXDocxUtilities::defaultSectPropertyHidden();
    s.pgSz.width = 550;
    s.pgMar.left = 50;
    s.pgMar.right = 50;
    return s;
}

} // namespace

TEST_F(SectionColumnsTest, ColumnProperty) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> spans;
        bool even;
        std::vector<JXDocx_Col> table;
    };
    const Case cases[] = {
        // 20 apart, the even split in the middle of the gap: space 17.16, narrowed to 8.
        {"even, 20 apart", {{50, 265}, {285, 500}}, true, {{221, 8}, {221, 8}}},
        // 50 apart and uneven: the space is capped, the last column takes the rest.
        {"uneven, 50 apart", {{50, 150}, {200, 500}}, false, {{115, 35.45f}, {299.55f, 0}}},
        // Overlapping text: the least space.
        {"touching", {{50, 300}, {290, 500}}, false, {{240, 0.2836f}, {209.7164f, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxPageSection section(nullptr, page());
        section.columnGroupArray = columns(c.spans);
        section.createSectProperty_Cols();
        const JXDocx_Cols& cols = section.sectProperty.cols;
        ASSERT_EQ(cols.num, c.table.size());
        EXPECT_EQ(cols.equalWidth > 0, c.even);
        for (size_t i = 0; i < c.table.size(); i++) {
            EXPECT_NEAR(cols.cols[i].w, c.table[i].w, 0.01);
            EXPECT_NEAR(cols.cols[i].space, c.table[i].space, 0.01);
        }
        // Copies of the property share the section's table and never free it.
        JXDocx_SectPr copy = section.sectProperty;
        std::string xml = xmlOf([&](JXXMLFileWriter* w) { JXDocxUtilities::WriteSectProperty(copy, w); });
        EXPECT_NE(xml.find("w:num=\"2\""), std::string::npos) << xml;
    }

    JXDocxPageSection single(nullptr, page());
    single.columnGroupArray = columns({{50, 500}});
    single.createSectProperty_Cols();
    EXPECT_LE(single.sectProperty.cols.num, 1u);
    EXPECT_FLOAT_EQ(single.minSeparatedColumSpace(), kJXDocxColumnSpaceMin);
}
