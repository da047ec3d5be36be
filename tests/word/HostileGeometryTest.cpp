// Pages whose geometry no writer of sensible PDFs would make. Each goes through the whole page
// pipeline and every page writer; the sanitizer build stops on any fault, and what can be laid
// out comes out.
#include "support/ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace exporttest;

// A glyph placed beyond what a float holds (its box becomes infinite or not a number on a
// narrow page) is no text of the page; the rest of a wide page is.
TEST(HostileGeometry, GlyphsBeyondFloatRange) {
    const std::string huge = "340000000000000000000000000000000000000.0";
    struct Case {
        std::string content, extra;
    } cases[] = {
        {"BT /F1 10 Tf 1 0 0 1 " + huge + " 95 Tm (x) Tj ET", "/CropBox [0 0 3 792]"},
        {"BT /F1 10 Tf 1 0 0 1 95 -" + huge + " Tm (x) Tj ET", "/CropBox [0 0 3 792]"},
        {"BT /F1 10 Tf " + huge + " 0 0 " + huge + " 95 95 Tm (x) Tj ET", ""},
    };
    for (const auto& c : cases) {
        // The page with every writer's output: docx, plain text and HTML.
        ParsedImages page =
            parseImages("BT /F1 12 Tf 1 0 0 1 2 700 Tm (Kept) Tj ET " + c.content, c.extra, true);
        EXPECT_EQ(page.txt.find("x"), std::string::npos) << c.content;
        if (c.extra.empty()) {
            EXPECT_NE(page.txt.find("Kept"), std::string::npos) << c.content;
            EXPECT_NE(page.xml.find("Kept"), std::string::npos) << c.content;
            EXPECT_NE(page.html.find("Kept"), std::string::npos) << c.content;
        }
    }
}
