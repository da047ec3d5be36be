// The HTML writers of the page objects: runs placed in the exact layout, hidden or left out in
// text flow, document text escaped, and declarations a browser keeps.
#include "foundation/JXHTMLFileWriter.h"
#include "foundation/JXString.h"
#include "scan/JXPDFOptions.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPDFExporter.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxWriteItems.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

using namespace wordtest;

namespace {

// Runs the writers under the given Word options, as a conversion would.
class JXHTMLRunWritersTest : public HTMLWriterTest {};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(JXHTMLRunWritersTest, TextIsEscapedAndFontNamesStayInTheirString) {
    auto* run = new JXDocxRunText();
    JXString* text = new JXString(-1, "a<b>&\"c\"");
    run->setRunText(text);
    run->rProperty.fontNames[0] = "Evil';}body{x:'";
    std::string html = htmlOf(run);
    EXPECT_TRUE(has(html, "a&lt;b&gt;&amp;")) << html;
    EXPECT_TRUE(has(html, "font-family: 'Evil\\';}body{x:\\'', sans-serif;")) << html;
    EXPECT_FALSE(has(html, "<b>")) << html;
    text->release();
    run->release();
}

TEST_F(JXHTMLRunWritersTest, ImagePlacedWithOneTransformAndMappedZIndex) {
    auto* info = new JXDocxImageInfo();
    info->displayX = 10;
    info->displayY = 20;
    info->displayWidth = 30;
    info->displayHeight = 40;
    info->rotation = 90;
    info->flipX = true;
    info->alpha = 0.5f;
    auto* image = new JXDocxRunImage();
    image->setImageInfo(info);
    image->pictZIndex = -251657498;
    image->imagePath = new JXString(-1, "/no/such/folder/IMG_1.PNG");
    std::string html = htmlOf(image);
    EXPECT_TRUE(has(html, "left: 1.00rem;top: 2.00rem;width: 3.00rem;height: 4.00rem;")) << html;
    // A second transform declaration would undo the rotation.
    EXPECT_TRUE(has(html, "transform:rotate(90.00deg) scaleX(-1);opacity:0.50;z-index: 1;"))
        << html;
    EXPECT_TRUE(has(html, "src=\"./images/IMG_1.PNG\"")) << html;

    // Text flow leaves out tall slivers and keeps other pictures.
    setLayout(1);
    info->displayWidth = 20;
    info->displayHeight = 200;
    EXPECT_EQ(htmlOf(image), "");
    info->displayWidth = 100;
    EXPECT_TRUE(has(htmlOf(image), "class=\"image\"")) << htmlOf(image);
    info->release();
    image->release();
}

TEST_F(JXHTMLRunWritersTest, HairlineFillBecomesAStrokedLine) {
    JXDocxRunPath* path = makeRect(10, 10, 0.5f, 40, filledWith(10, 20, 30), 2);
    std::string html = htmlOf(path);
    EXPECT_TRUE(has(html, "fill=\"none\" stroke=\"#0A141E\" stroke-width=\"0.5000\"")) << html;
    EXPECT_TRUE(has(html, "class=\"shape\"")) << html;
    // In text flow a rule is kept in the markup but not shown.
    setLayout(1);
    html = htmlOf(path);
    EXPECT_TRUE(has(html, "display: none;")) << html;
    path->release();
}

TEST_F(JXHTMLRunWritersTest, TurnedTextByLayout) {
    auto* box = new JXDocxRunTextBox();
    auto* boxInfo = new JXDocxTextBoxInfo();
    boxInfo->displayX = 100;
    boxInfo->displayY = 50;
    boxInfo->displayWidth = 20;
    boxInfo->displayHeight = 80;
    boxInfo->rotation = 90;
    box->setTextBoxInfo(boxInfo);
    auto* textPath = new JXDocxRunTextPath();
    JXString* text = new JXString(-1, "<slanted>");
    textPath->setText(text);

    std::string html = htmlOf(box);
    EXPECT_TRUE(has(html, "left: 8.00rem;top: 5.00rem;width:  2.00rem;height: 8.00rem;"
                          "writing-mode: vertical-rl; direction:rtl;"))
        << html;
    EXPECT_TRUE(has(html, "class=\"textbox-content\"")) << html;
    EXPECT_TRUE(has(htmlOf(textPath), "&lt;slanted&gt;")) << htmlOf(textPath);

    // Text flow keeps a text path's words in the flow, upright.
    auto* pathInfo = new JXDocxTextPathInfo();
    pathInfo->rotation = 30;
    textPath->setTextPathInfo(pathInfo);
    pathInfo->release();
    EXPECT_TRUE(has(htmlOf(textPath), "transform:rotate(30deg);")) << htmlOf(textPath);
    setLayout(1);
    EXPECT_TRUE(has(htmlOf(box), "display: none;"));
    EXPECT_TRUE(has(htmlOf(textPath), "&lt;slanted&gt;")) << htmlOf(textPath);
    EXPECT_FALSE(has(htmlOf(textPath), "rotate")) << htmlOf(textPath);
    for (JXObject* o : {(JXObject*)box, (JXObject*)boxInfo, (JXObject*)textPath, (JXObject*)text})
        o->release();
}

// A tab gap holds white space in both layouts, so that text taken from the page keeps the
// cells on either side apart; on the page it is as wide as the gap.
TEST_F(JXHTMLRunWritersTest, TabByLayout) {
    JXDocxRunTab* tab = JXDocxRunTab::RunTapWithTabPostion(150.4f, 24);
    EXPECT_EQ(htmlOf(tab), "<span class=\"tab\" jx-pdf-width=\"24.00px\" "
                           "style=\"display: inline-block; width: 2.40rem;\"> </span>");
    setLayout(1);
    EXPECT_EQ(htmlOf(tab), "<span class=\"tab\" jx-pdf-width=\"24.00px\">&nbsp;</span>");
    tab->release();
}
