#include "word/JXDocxRunTextPath.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"
#include "word/internal/JXDocxShapeIds.h"

#include <gtest/gtest.h>
#include <string>

using namespace wordtest;

namespace {

class JXDocxRunTextPathTest : public WordTest {};

JXDocxRunTextPath* makeTextPath(const char* text) {
    auto* info = new JXDocxTextPathInfo();
    info->displayX = 50;
    info->displayY = 60;
    info->displayWidth = 120;
    info->displayHeight = 14;
    info->filled = true;
    auto* blue = new JXColor(0, 0, 255, 255);
    info->setFillColor(blue);
    blue->release();
    auto* run = new JXDocxRunTextPath();
    run->setTextPathInfo(info);
    info->release();
    JXString* s = new JXString(-1, text);
    run->setText(s);
    s->release();
    run->pictZIndex = 2;
    return run;
}

std::string vml(JXDocxRunTextPath* r) {
    return xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
}

} // namespace

TEST_F(JXDocxRunTextPathTest, WordArtShape) {
    JXDocxRunTextPath* run = makeTextPath("Total");
    JXDocxShapeIds::PageScope page(4);
    std::string xml = vml(run);
    EXPECT_NE(xml.find("<w:pict><v:shape id=\"TextPath 40001\" o:spid=\"_x0000_s40001\" "
                       "type=\"#_x0000_t136\" "
                       "style=\"position:absolute;left:0.00;text-align:left;margin-left:50.00pt;"
                       "margin-top:60.00pt;width:120.00pt;height:14.00pt;"
                       "mso-position-horizontal-relative:page;mso-position-vertical-relative:page;"
                       "z-index:2\" filled=\"t\" fillcolor=\"#0000FF\" stroked=\"f\">"
                       "<o:extrusion v:ext=\"view\" autorotationcenter=\"t\"/>"
                       "<v:textpath style=\"font-family:Times New Roman;font-size:12pt;"
                       "v-text-kern:t;mso-text-shadow:auto\" string=\"Total\"/>"
                       "<w10:wrap anchorx=\"page\" anchory=\"page\"/></v:shape></w:pict></w:r>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { run->writeWithWriter_TXT(w, false); }), "[Total]");
    run->release();
}

TEST_F(JXDocxRunTextPathTest, RotationFlipsAlphaAndNegativeBox) {
    struct Case {
        const char* name;
        float rotation;
        bool flipX, flipY;
        float alpha, width;
        const char* present;
        const char* absent;
    } cases[] = {
        {"flat", 0, false, false, 1, 120, "height:14.00pt;mso", "rotation:"},
        {"both flips", 0, true, true, 1, 120, "flip:x y;", "<v:fill"},
        {"rotated", 30, false, true, 1, 120, "rotation:30;flip:y;", nullptr},
        {"faint", 0, false, false, 0.25f, 120, "<v:fill opacity=\"16448f\"/>", nullptr},
        {"mirrored box", 0, false, false, 1, -80, "width:80.00pt;", nullptr},
    };
    for (const Case& c : cases) {
        JXDocxRunTextPath* run = makeTextPath("x");
        run->textPathInfo->rotation = c.rotation;
        run->textPathInfo->flipX = c.flipX;
        run->textPathInfo->flipY = c.flipY;
        run->textPathInfo->alpha = c.alpha;
        run->textPathInfo->displayWidth = c.width;
        std::string xml = vml(run);
        EXPECT_NE(xml.find(c.present), std::string::npos) << c.name << "\n" << xml;
        if (c.absent != nullptr) {
            EXPECT_EQ(xml.find(c.absent), std::string::npos) << c.name;
        }
        run->release();
    }
}

TEST_F(JXDocxRunTextPathTest, TextFromThePdfIsEscapedInTheAttribute) {
    JXDocxRunTextPath* run = makeTextPath("a\x02<\"b\">");
    EXPECT_NE(vml(run).find("string=\"a&lt;&quot;b&quot;&gt;\""), std::string::npos) << vml(run);
    run->release();
}

TEST_F(JXDocxRunTextPathTest, MissingFontWithoutReplacementChangesNothing) {
    JXDocxRunTextPath* run = makeTextPath("abc");
    run->rProperty.fontNames[0] = "NoSuchFontQzx";
    run->rProperty.replaceFontNames[0] = "";
    run->rProperty.caps = true;
    std::string xml = vml(run);
    EXPECT_NE(xml.find("string=\"abc\""), std::string::npos);
    EXPECT_STREQ(run->rProperty.fontNames[0], "NoSuchFontQzx");
    run->release();
}

TEST_F(JXDocxRunTextPathTest, InstalledReplacementTakesOver) {
    const char* font = nullptr;
    for (const char* candidate :
         {"DejaVu Sans", "DejaVuSans", "Liberation Sans", "LiberationSans-Regular"}) {
        JXString* name = new JXString(-1, candidate);
        bool installed = JXPDFFontUtilities::SystemFont_IsFontNameExist(name, true);
        name->release();
        if (installed) {
            font = candidate;
            break;
        }
    }
    if (font == nullptr) {
        GTEST_SKIP() << "no known font is installed";
    }
    JXDocxRunTextPath* run = makeTextPath("abc");
    for (int i = 0; i < 4; i++) {
        run->rProperty.fontNames[i] = "NoSuchFontQzx";
        run->rProperty.replaceFontNames[i] = font;
    }
    run->rProperty.caps = true;
    std::string xml = vml(run);
    EXPECT_NE(xml.find("<w:rStyle w:val=\"FNoSuchFontQzx\"/>"), std::string::npos)
        << "written before";
    EXPECT_NE(xml.find(std::string("font-family:") + font + ";"), std::string::npos) << xml;
    EXPECT_NE(xml.find("string=\"ABC\""), std::string::npos) << xml;
    EXPECT_STREQ(run->rProperty.fontNames[0], font) << "the replacement persists";
    run->release();
}
