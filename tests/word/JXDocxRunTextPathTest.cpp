/*
 * Checks how a run drawn along a path is written to Word: as a positioned VML text box holding
 * real text, so the words stay editable. Each test builds such a run, changes its geometry, colour
 * or fonts, writes it to a string and searches that for fragments. Writing can also change the
 * run, since an installed replacement font is stored back into its properties.
 */
#include "word/JXDocxRunTextPath.h"

#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxUtilities.h"
#include "word/internal/JXDocxShapeIds.h"

#include <gtest/gtest.h>
#include <string>

using namespace wordtest;

namespace {

class JXDocxRunTextPathTest : public WordTest {};

JXDocxRunTextPath* makeTextPath(const char* text) {
    auto* info = new JXDocxTextPathInfo();
    // The box is centred on 110, 67. The tests work from this centre, because the written box is
    // larger than the drawn one.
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
    // Comes out as z-index:2 in the shape's style.
    run->pictZIndex = 2;
    return run;
}

// Each call writes the run anew, so it can be repeated on one run, as the escaping test does for
// its failure message.
std::string vml(JXDocxRunTextPath* r) {
    return xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
}

} // namespace

// The words are the document's text: a text box turned like the path, centred on the drawn
// line with room for a wider font (120 + 10 % + an em of 12) and a line of 1.3 ems, holding
// one paragraph in the path's colour.
TEST_F(JXDocxRunTextPathTest, TurnedTextBoxHoldsTheWords) {
    // The width is 120 + 12 + 12 = 144, so the left edge is 110 - 72 = 38. The height is 1.3 x 12
    // = 15.6, so the top is 67 - 7.8 = 59.2.
    JXDocxRunTextPath* run = makeTextPath("Total");
    // The shape id in the expected text, 40001, depends on page 4, so the scope must be opened
    // before the run is written.
    JXDocxShapeIds::PageScope page(4);
    std::string xml = vml(run);
    EXPECT_NE(xml.find("<v:shape id=\"TextPath 40001\" o:spid=\"_x0000_s40001\" "
                       "type=\"#_x0000_t202\" style=\"position:absolute;left:0.00;"
                       "text-align:left;margin-left:38.00pt;margin-top:59.20pt;width:144.00pt;"
                       "height:15.60pt;mso-position-horizontal-relative:page;"
                       "mso-position-vertical-relative:page;z-index:2;mso-wrap-style:none;"
                       "v-text-anchor:middle\" filled=\"f\" stroked=\"f\"><v:textbox "
                       "inset=\"0pt,0pt,0pt,0pt\"><w:txbxContent><w:p>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<w:color w:val=\"0000FF\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w:t xml:space=\"preserve\">Total</w:t></w:r></w:p></w:txbxContent>"
                       "</v:textbox><w10:wrap anchorx=\"page\" anchory=\"page\"/></v:shape>"
                       "</w:pict></w:r>"),
              std::string::npos)
        << xml;
    // The search is case sensitive, so the "TextPath" in the shape's id does not match. Only a VML
    // textpath element would.
    EXPECT_EQ(xml.find("textpath"), std::string::npos) << xml;
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { run->writeWithWriter_TXT(w, false); }), "[Total]");
    run->release();
}

TEST_F(JXDocxRunTextPathTest, RotationFlipsAlphaAndNegativeBox) {
    // present must occur in the output and absent must not; a null absent skips that check.
    struct Case {
        const char* name;
        float rotation;
        bool flipX, flipY;
        float alpha, width;
        const char* present;
        const char* absent;
    } cases[] = {
        {"flat", 0, false, false, 1, 120, "height:15.60pt;mso", "rotation:"},
        {"both flips", 0, true, true, 1, 120, "flip:x y;", "<v:fill"},
        {"rotated", 30, false, true, 1, 120, "rotation:30;flip:y;", nullptr},
        // Blue at a quarter of its strength over white paper.
        {"faint", 0, false, false, 0.25f, 120, "<w:color w:val=\"BFBFFF\"/>", "<v:fill"},
        {"mirrored box", 0, false, false, 1, -80, "width:100.00pt;", nullptr},
    };
    for (const Case& c : cases) {
        JXDocxRunTextPath* run = makeTextPath("x");
        // Only the rotation decides whether a group is written. The row with both flips has
        // rotation 0 and must come out without one.
        run->textPathInfo->rotation = c.rotation;
        run->textPathInfo->flipX = c.flipX;
        run->textPathInfo->flipY = c.flipY;
        // The colour is mixed with white instead of being written with an opacity: at 0.25, red
        // and green become 255 x 0.75 = 191, or BF, and blue stays FF.
        run->textPathInfo->alpha = c.alpha;
        // A negative width counts by its size: 80 + 8 + 12 gives the 100 expected for the mirrored
        // box.
        run->textPathInfo->displayWidth = c.width;
        std::string xml = vml(run);
        EXPECT_NE(xml.find(c.present), std::string::npos) << c.name << "\n" << xml;
        // A turned box goes in a group, where the office suite turns its text too.
        EXPECT_EQ(xml.find("<v:group ") != std::string::npos, c.rotation != 0) << c.name << "\n" << xml;
        if (c.absent != nullptr) {
            EXPECT_EQ(xml.find(c.absent), std::string::npos) << c.name;
        }
        run->release();
    }
}

TEST_F(JXDocxRunTextPathTest, TextFromThePdfIsEscaped) {
    // The control character must be dropped, as XML 1.0 cannot hold it even escaped. The "<" right
    // after it also ends the hex escape, which would swallow a following hex digit.
    JXDocxRunTextPath* run = makeTextPath("a\x02<\"b\">");
    EXPECT_NE(vml(run).find(">a&lt;&quot;b&quot;&gt;</w:t>"), std::string::npos) << vml(run);
    run->release();
}

TEST_F(JXDocxRunTextPathTest, MissingFontWithoutReplacementChangesNothing) {
    JXDocxRunTextPath* run = makeTextPath("abc");
    run->rProperty.fontNames[0] = "NoSuchFontQzx";
    run->rProperty.replaceFontNames[0] = "";
    // Set so that a replacement would show: the text would then come out as "ABC", as in the next
    // test.
    run->rProperty.caps = true;
    std::string xml = vml(run);
    EXPECT_NE(xml.find(">abc</w:t>"), std::string::npos);
    EXPECT_STREQ(run->rProperty.fontNames[0], "NoSuchFontQzx");
    run->release();
}

TEST_F(JXDocxRunTextPathTest, InstalledReplacementTakesOver) {
    // Takes the first candidate the system has. The names are string literals, so the pointer
    // stays valid after the loop and can be stored in the run.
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
    // The skip leaves the test here, so font is not null from this point on.
    if (font == nullptr) {
        GTEST_SKIP() << "no known font is installed";
    }
    JXDocxRunTextPath* run = makeTextPath("abc");
    // All four slots get the missing name, so the search for it below covers each of them.
    for (int i = 0; i < 4; i++) {
        run->rProperty.fontNames[i] = "NoSuchFontQzx";
        run->rProperty.replaceFontNames[i] = font;
    }
    run->rProperty.caps = true;
    std::string xml = vml(run);
    // A face the reader lacks is written nowhere, in text paths as in body text.
    EXPECT_EQ(xml.find("NoSuchFontQzx"), std::string::npos) << xml;
    // The text's own run names the replacement.
    std::string id =
        JXDocxUtilities::FontStyleId(JXDocxUtilities::CleanFontName(font, false, false));
    // The search starts at the text box content, so a style named earlier in the shape does not
    // count. If that marker is absent, the search starts at npos and fails as well.
    EXPECT_NE(xml.find("<w:rStyle w:val=\"" + id + "\"/>", xml.find("<w:txbxContent>")),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find(">ABC</w:t>"), std::string::npos) << xml;
    // Writing changed the run itself, so writing it again starts from the replacement.
    EXPECT_STREQ(run->rProperty.fontNames[0], font) << "the replacement persists";
    run->release();
}
