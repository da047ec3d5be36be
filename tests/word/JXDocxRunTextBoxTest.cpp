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
    std::string xml = vml(box);
    EXPECT_NE(xml.find("<w:txbxContent><w:p><w:pPr><w:rPr><w:sz w:val=\"12\"/><w:szCs "
                       "w:val=\"12\"/></w:rPr></w:pPr></w:p></w:txbxContent>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<v:shape id=\"TextBox 1\" o:spid=\"_x0000_t202\" type=\"#_x0000_t202\" "
                       "style=\"position:absolute;left:0;text-align:left;"
                       "mso-position-horizontal-relative:page;margin-left:10pt;width:100pt;"
                       "height:50pt;mso-position-vertical-relative:page;margin-top:20.00pt;"
                       "z-index:1;mso-wrap-style:square;mso-wrap-distance-left:0pt;"
                       "mso-wrap-distance-top:0pt;mso-wrap-distance-right:0pt;"
                       "mso-wrap-distance-bottom:0pt;v-text-anchor:top\" filled=\"f\" "
                       "stroked=\"f\">"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<v:textbox style=\"mso-fit-shape-to-text:t\" inset=\"0pt,0pt,0pt,0pt\">"),
              std::string::npos);
    EXPECT_NE(xml.find("<w10:wrap anchorx=\"page\" anchory=\"page\"/></v:shape></w:pict></w:r>"),
              std::string::npos);
    box->release();
}

TEST_F(JXDocxRunTextBoxTest, RotatedPlacement) {
    struct Case {
        float rotation;
        const char* expected;
    } cases[] = {
        {90, "margin-left:260pt;margin-top:500pt;width:40pt;height:60pt;"},
        {270, "margin-left:300pt;margin-top:440pt;width:40pt;height:60pt;"},
        {180, "z-index:1;rotation:180;mso-wrap-edited:f;"},
        {89.5f, "margin-left:300pt;width:40pt;height:60pt;mso-position-vertical-relative:page;"
                "margin-top:500.00pt;"},
    };
    for (const Case& c : cases) {
        JXDocxRunTextBox* box = makeBox(300, 500, 40, 60, c.rotation);
        std::string xml = vml(box);
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.rotation << "\n" << xml;
        box->release();
    }
    JXDocxRunTextBox* box = makeBox(300, 500, 40, 60, 90);
    EXPECT_NE(vml(box).find("layout-flow:vertical;mso-layout-flow-alt:right-to-left"),
              std::string::npos);
    box->release();
    // Upside-down text sits in the middle of its box, where readers that cannot turn the box
    // draw it too.
    box = makeBox(300, 500, 40, 60, 180);
    EXPECT_NE(vml(box).find("v-text-anchor:middle\""), std::string::npos) << vml(box);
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
