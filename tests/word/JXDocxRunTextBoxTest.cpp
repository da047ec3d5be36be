#include "word/JXDocxRunTextBox.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXNumber.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunText.h"
#include "word/internal/JXDocxShapeIds.h"

#include <gtest/gtest.h>
#include <string>

using namespace wordtest;

namespace {

class JXDocxRunTextBoxTest : public WordTest {};

JXDocxRunTextBox* makeBox(float x, float y, float w, float h, float rotation) {
    auto* info = new JXDocxTextBoxInfo();
    info->displayX = x;
    info->displayY = y;
    info->displayWidth = w;
    info->displayHeight = h;
    info->rotation = rotation;
    auto* box = new JXDocxRunTextBox();
    box->setTextBoxInfo(info);
    info->release();
    return box;
}

std::string vml(JXDocxRunTextBox* b) {
    return xmlOf([&](JXXMLFileWriter* w) { b->writeWithXMLWriter(w); });
}

// Stands in for a paragraph of the layout: writes its text.
class FakeParagraph : public JXDocxObject {
public:
    explicit FakeParagraph(const char* t) : text(t) {}
    void writeWithXMLWriter(JXXMLFileWriter* w) override {
        w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("p"));
        w->writeEndElement();
    }
    void writeWithWriter_TXT(JXTextFileWriter* w, bool) override {
        w->writeCharacters(const_cast<char*>(text));
    }
    const char* text;
};

} // namespace

TEST_F(JXDocxRunTextBoxTest, EmptyBoxHoldsOneParagraph) {
    JXDocxRunTextBox* box = makeBox(10, 20, 100, 50, 0);
    JXDocxShapeIds::PageScope page(1);
    std::string xml = vml(box);
    EXPECT_NE(xml.find("<w:txbxContent><w:p><w:pPr><w:rPr><w:sz w:val=\"12\"/><w:szCs "
                       "w:val=\"12\"/></w:rPr></w:pPr></w:p></w:txbxContent>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<v:shape id=\"TextBox 10001\" o:spid=\"_x0000_s10001\" "
                       "type=\"#_x0000_t202\" "
                       "style=\"position:absolute;left:0;text-align:left;"
                       "mso-position-horizontal-relative:page;margin-left:10pt;width:100pt;"
                       "height:50pt;mso-position-vertical-relative:page;margin-top:20.00pt;"
                       "z-index:1;mso-wrap-style:square;mso-wrap-distance-left:0pt;"
                       "mso-wrap-distance-top:0pt;mso-wrap-distance-right:0pt;"
                       "mso-wrap-distance-bottom:0pt;v-text-anchor:top\" filled=\"f\" "
                       "stroked=\"f\">"),
              std::string::npos)
        << xml;
    // The layout sized the box: it does not grow to its text as a reader sets it.
    EXPECT_NE(xml.find("<v:textbox inset=\"0pt,0pt,0pt,0pt\">"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("mso-fit-shape-to-text"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<w10:wrap anchorx=\"page\" anchory=\"page\"/></v:shape></w:pict></w:r>"),
              std::string::npos);
    box->release();
}

// Every shape of a page has its own id, and the page defines the text-box shape type once,
// in a run and picture of its own before its first text box: a reader that finds the type
// undefined lays the text out as a drawing's, in a box too narrow for it, and the office suite
// counts a type as defined only in the pictures after the one that defines it.
TEST_F(JXDocxRunTextBoxTest, ShapesOfAPageHaveTheirOwnIdsAndOneTypeDefinition) {
    JXDocxRunTextBox* box = makeBox(10, 20, 100, 50, 0);
    const std::string definition =
        "<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
        "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/>"
        "<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
    const std::string type = "<w:r><w:pict>" + definition + "</w:pict></w:r><w:r>";
    std::string page2, page3;
    {
        JXDocxShapeIds::PageScope page(2);
        page2 = vml(box);
        page2 += vml(box);
    }
    {
        JXDocxShapeIds::PageScope page(3);
        page3 = vml(box);
    }
    size_t first = page2.find(type);
    EXPECT_EQ(first, 0u) << page2;
    EXPECT_EQ(page2.find(type, first + 1), std::string::npos) << "defined once per page\n" << page2;
    EXPECT_NE(page3.find(type), std::string::npos) << page3;
    for (const char* id : {"id=\"TextBox 20001\" o:spid=\"_x0000_s20001\"",
                           "id=\"TextBox 20002\" o:spid=\"_x0000_s20002\""})
        EXPECT_NE(page2.find(id), std::string::npos) << id << "\n" << page2;
    EXPECT_NE(page3.find("id=\"TextBox 30001\" o:spid=\"_x0000_s30001\""), std::string::npos)
        << page3;
    // Outside a page every box stands alone, with the type it uses.
    std::string alone = vml(box);
    EXPECT_NE(alone.find("<w:pict>" + definition + "<v:shape id=\"TextBox "), std::string::npos)
        << alone;
    box->release();
}

// Turned text is a group in the turned box's place holding a text box of the unturned line's
// size, turned about the same centre: the office suite turns the text of such a box alone.
TEST_F(JXDocxRunTextBoxTest, TurnedBoxesAreTurnedInsideAGroup) {
    struct Case {
        float rotation;
        const char* group;
        const char* box;
    } cases[] = {
        {90, "margin-left:260.00pt;margin-top:500.00pt;width:40.00pt;height:60.00pt;",
         "left:-1000;top:1000;width:6000;height:4000;rotation:90;mso-wrap-style:square;"
         "v-text-anchor:top\""},
        {270, "margin-left:300.00pt;margin-top:440.00pt;width:40.00pt;height:60.00pt;",
         "left:-1000;top:1000;width:6000;height:4000;rotation:270;"},
        // Upside-down lines sit in the middle of the box across them.
        {180, "margin-left:260.00pt;margin-top:500.00pt;width:40.00pt;height:60.00pt;",
         "left:0;top:0;width:4000;height:6000;rotation:180;mso-wrap-style:square;"
         "v-text-anchor:middle\""},
    };
    for (const Case& c : cases) {
        JXDocxRunTextBox* box = makeBox(300, 500, 40, 60, c.rotation);
        JXDocxShapeIds::PageScope page(1);
        std::string xml = vml(box);
        size_t group = xml.find("<v:group id=\"Group 10001\" o:spid=\"_x0000_s10001\" "
                                "style=\"position:absolute;");
        size_t shape = xml.find("<v:shape id=\"TextBox 10002\" o:spid=\"_x0000_s10002\" "
                                "type=\"#_x0000_t202\" style=\"position:absolute;");
        // The type is defined before the group, and the box inside it uses it.
        EXPECT_LT(xml.find("<v:shapetype id=\"_x0000_t202\""), group) << xml;
        ASSERT_NE(group, std::string::npos) << xml;
        EXPECT_LT(group, shape) << xml;
        EXPECT_NE(xml.find(c.group, group), std::string::npos) << c.rotation << "\n" << xml;
        EXPECT_NE(xml.find("coordorigin=\"0,0\" coordsize=\"4000,6000\">", group),
                  std::string::npos)
            << xml;
        EXPECT_NE(xml.find(c.box, shape), std::string::npos) << c.rotation << "\n" << xml;
        EXPECT_EQ(xml.find("layout-flow"), std::string::npos) << xml;
        EXPECT_NE(xml.find("</v:shape><w10:wrap anchorx=\"page\" anchory=\"page\"/></v:group>"
                           "</w:pict></w:r>"),
                  std::string::npos)
            << xml;
        box->release();
    }
    // Nearly turned is not turned: written unrotated.
    JXDocxRunTextBox* box = makeBox(300, 500, 40, 60, 89.5f);
    std::string xml = vml(box);
    EXPECT_NE(xml.find("margin-left:300pt;width:40pt;height:60pt;mso-position-vertical-relative:"
                       "page;margin-top:500.00pt;"),
              std::string::npos)
        << xml;
    EXPECT_EQ(xml.find("v:group"), std::string::npos) << xml;
    box->release();
    // Vertical writing keeps its glyphs upright in plain vertical flow: the office suite sets
    // lines with another alternative flow across the narrow box.
    box = makeBox(300, 500, 40, 60, 90);
    box->textBoxInfo->isVerticalWriting = true;
    xml = vml(box);
    EXPECT_NE(xml.find("margin-left:260pt;margin-top:500pt;width:40pt;height:60pt;"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("style=\"layout-flow:vertical\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("v:group"), std::string::npos) << xml;
    box->release();
}

TEST_F(JXDocxRunTextBoxTest, OutlineAndDash) {
    JXDocxRunTextBox* box = makeBox(0, 0, 10, 10, 0);
    JXDocxTextBoxInfo* info = box->textBoxInfo;
    auto* red = new JXColor(255, 0, 0, 255);
    info->setFillColor(red);
    info->setStrokeColor(red);
    EXPECT_EQ(info->fillcolorString(), "#FFFFFF") << "not filled: white whatever the colour";
    info->filled = info->stroked = true;
    info->strokeWeight = 2;
    JXArray* dash = arrayOf({});
    dash->addObject(3.0);
    dash->addObject(2.0);
    info->setStrokeDash(dash, 4);
    std::string xml = vml(box);
    EXPECT_NE(xml.find("filled=\"t\" fillcolor=\"#FF0000\" stroked=\"t\" strokeweight=\"2pt\" "
                       "strokecolor=\"#FF0000\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("dashPhase=\"4\""), std::string::npos) << xml;
    dash->release();
    red->release();
    box->release();
}

TEST_F(JXDocxRunTextBoxTest, DominantRotation) {
    struct Case {
        std::vector<float> rotations;
        int expected;
    } cases[] = {{{90, 91, 0}, 90}, {{95, 96}, 0}, {{}, 0}, {{181, 270, 184}, 180}};
    for (const Case& c : cases) {
        JXArray* boxes = new JXArray();
        for (float r : c.rotations) {
            JXDocxRunTextBox* b = makeBox(0, 0, 1, 1, r);
            boxes->addObject(b);
            b->release();
        }
        EXPECT_EQ(JXDocxRunTextBox::RotationOfRunTextBoxArray(boxes), c.expected);
        boxes->release();
    }
}

TEST_F(JXDocxRunTextBoxTest, PlainTextBetweenBraces) {
    JXDocxRunTextBox* box = makeBox(0, 0, 10, 10, 0);
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { box->writeWithWriter_TXT(w, true); }), "{}");
    auto* p1 = new FakeParagraph("one ");
    auto* p2 = new FakeParagraph("two");
    JXArray* paragraphs = arrayOf({p1, p2});
    box->setParagraphs(paragraphs);
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { box->writeWithWriter_TXT(w, false); }), "{one two}");
    EXPECT_EQ(countOf(vml(box), "<w:p/>"), 2);

    auto* copy = static_cast<JXDocxRunTextBox*>(box->copy());
    EXPECT_EQ(copy->paragraphs, box->paragraphs) << "paragraphs are shared";
    EXPECT_NE(copy->textBoxInfo, box->textBoxInfo);
    copy->release();
    paragraphs->release();
    p1->release();
    p2->release();
    box->release();
}
