// The slide writers: runs, paragraphs, text boxes, pictures and freeforms as DrawingML.
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "pptx/JXPPTXFreeform.h"
#include "pptx/JXPPTXShape.h"
#include "pptx/JXPPTXText.h"
#include "support/PptxTestSupport.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pptxtest;

namespace {

class WritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        liveBefore = JXObjectLiveCount();
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
    }
    // Every shape, paragraph and run a test made is released again.
    void TearDown() override {
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        EXPECT_EQ(JXObjectLiveCount(), liveBefore);
    }

    // What the callback writes, inside a root element that binds the three prefixes.
    std::string written(const std::function<void(JXXMLFileWriter*)>& body) {
        std::string file = dir.path + "/part.xml";
        auto* path = new JXString(-1L, file.c_str());
        auto* w = new JXXMLFileWriter(path, false);
        path->release();
        w->setPrefix((char*)"a", (char*)JXPDFOpenXMLNameSpace::nameSpace_a());
        w->setPrefix((char*)"r", (char*)JXPDFOpenXMLNameSpace::nameSpace_r());
        w->setPrefix((char*)"p", (char*)JXPDFOpenXMLNameSpace::nameSpace_p());
        w->writeStartElementWithNamespace((char*)JXPDFOpenXMLNameSpace::nameSpace_p(),
                                          (char*)"spTree");
        body(w);
        w->writeEndDocument();
        w->release();
        std::string xml = readFile(file);
        unlink(file.c_str());
        // Layout between elements is the writer's business, not the format's.
        std::string compact;
        for (size_t i = 0; i < xml.size(); ++i) {
            if (xml[i] == '\n') {
                while (i + 1 < xml.size() && xml[i + 1] == '\t')
                    ++i;
                continue;
            }
            compact += xml[i];
        }
        return compact;
    }

    JXPPTXRunText* run(const char* text) {
        auto* r = new JXPPTXRunText();
        if (text) {
            auto* s = new JXString(-1L, text);
            r->setText(s);
            s->release();
        }
        return r;
    }

    ScratchDir dir;
    int64_t liveBefore = 0;
};

} // namespace

TEST_F(WritersTest, RunsAndParagraphs) {
    // A default run: size, flags and both typefaces; markup in the text is escaped.
    auto* p = new JXPPTXParagraph();
    p->addRunText(run("a<b & c"));
    JXPPTXRunText* red = run(nullptr);
    red->rProperty.sz = 10.5f;
    snprintf(red->rProperty.color, sizeof(red->rProperty.color), "FF0000");
    p->addRunText(red);
    p->pProperty.marL = 36;
    p->pProperty.lnSpc = 14;
    p->pProperty.spcBef = -1;
    p->pProperty.tabPos = 72;
    std::string xml = written([&](JXXMLFileWriter* w) { p->writeParagraphWithXMLWriter(w); });
    EXPECT_NE(xml.find("<a:pPr marL=\"457200\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a:spcPts val=\"1400\"/>"), std::string::npos);
    EXPECT_EQ(xml.find("a:spcBef"), std::string::npos);
    EXPECT_NE(xml.find("<a:tab pos=\"914400\" algn=\"l\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:rPr sz=\"1200\" dirty=\"0\" b=\"0\" i=\"0\" smtClean=\"0\">"),
              std::string::npos);
    EXPECT_EQ(count(xml, "<a:latin typeface=\"Arial\" pitchFamily=\"18\"/>"), 2);
    EXPECT_EQ(count(xml, "<a:cs typeface=\"Arial\" pitchFamily=\"18\"/>"), 2);
    EXPECT_NE(xml.find("a&lt;b &amp; c"), std::string::npos);
    // The second run: its size in hundredths, its colour, and an empty text for none.
    EXPECT_NE(xml.find("sz=\"1050\""), std::string::npos);
    EXPECT_NE(xml.find("<a:srgbClr val=\"FF0000\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:t></a:t>"), std::string::npos);
    p->release();

    // Without runs a paragraph writes nothing; spacing 0 is still written.
    auto* empty = new JXPPTXParagraph();
    EXPECT_EQ(
        count(written([&](JXXMLFileWriter* w) { empty->writeParagraphWithXMLWriter(w); }), "a:p"),
        0);
    empty->addRunText(run(""));
    xml = written([&](JXXMLFileWriter* w) { empty->writeParagraphWithXMLWriter(w); });
    EXPECT_NE(xml.find("<a:spcPts val=\"0\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:spcBef>"), std::string::npos);
    EXPECT_EQ(xml.find("marL"), std::string::npos);
    empty->release();

    // Blank runs: spaces are blank, an empty text is not.
    JXPPTXRunText* spaces = run("   ");
    JXPPTXRunText* none = run("");
    EXPECT_TRUE(spaces->isBlankText());
    EXPECT_FALSE(none->isBlankText());
    spaces->release();
    none->release();
}

TEST_F(WritersTest, TextBoxPlacementAndBody) {
    struct Case {
        float rotation;
        const char* xfrm;
    } cases[] = {
        {90, "<a:xfrm rot=\"5400000\"><a:off x=\"-127000\" y=\"1778000\"/>"
             "<a:ext cx=\"2540000\" cy=\"254000\"/>"},
        {0, "<a:xfrm><a:off x=\"1270000\" y=\"635000\"/>"
            "<a:ext cx=\"254000\" cy=\"2540000\"/>"},
        {180, "<a:xfrm rot=\"10800000\"><a:off x=\"1016000\" y=\"635000\"/>"},
    };
    for (const Case& c : cases) {
        auto* box = new JXPPTXTextbox();
        auto* info = new JXPPTXTextBoxInfo();
        info->x = 100;
        info->y = 50;
        info->width = 20;
        info->height = 200;
        info->rotation = c.rotation;
        box->setTextBoxInfo(info);
        info->release();
        box->shapeIndex = 3;
        std::string xml = written([&](JXXMLFileWriter* w) { box->writeShapeWith(w); });
        EXPECT_NE(xml.find(c.xfrm), std::string::npos) << c.rotation << "\n" << xml;
        EXPECT_NE(xml.find("<p:cNvPr id=\"5\" name=\"TextBox 5\"/>"), std::string::npos);
        // No paragraph with runs: the body still holds the one paragraph it needs.
        EXPECT_EQ(count(xml, "<a:p/>"), 1) << xml;
        // Lines wrap inside the box rather than running into the next column.
        EXPECT_NE(xml.find("<a:bodyPr wrap=\"square\""), std::string::npos) << xml;
        box->release();
    }
    // Without placement the shape has no transform.
    auto* bare = new JXPPTXTextbox();
    std::string xml = written([&](JXXMLFileWriter* w) { bare->writeShapeWith(w); });
    EXPECT_EQ(xml.find("a:xfrm"), std::string::npos);
    EXPECT_NE(xml.find("<a:prstGeom prst=\"rect\">"), std::string::npos);
    bare->release();
}

TEST_F(WritersTest, PicturePlacementFromTransform) {
    struct Case {
        JXTransform t;
        float rotation;
        bool flipV;
        JXRect box;
    } cases[] = {
        // y-down slide space: upright, no flip.
        {{200, 0, 0, -100, 0, 100}, 0, false, {{0, 0}, {200, 100}}},
        // a positive determinant mirrors the picture vertically
        {{200, 0, 0, 100, 0, 0}, 0, true, {{0, 0}, {200, 100}}},
        // a quarter turn gives 90, never a negative angle
        {{0, 200, 100, 0, 50, 50}, 90, false, {{0, 100}, {200, 100}}},
        {{0, -200, -100, 0, 150, 250}, 270, false, {{0, 100}, {200, 100}}},
    };
    for (const Case& c : cases) {
        JXPPTXImageInfo info(c.t, 1);
        EXPECT_NEAR(info.rotation, c.rotation, 1e-3);
        EXPECT_EQ(info.flipV, c.flipV);
        EXPECT_NEAR(info.x, c.box.origin.x, 1e-3);
        EXPECT_NEAR(info.y, c.box.origin.y, 1e-3);
        EXPECT_NEAR(info.width, c.box.size.width, 1e-3);
        EXPECT_NEAR(info.height, c.box.size.height, 1e-3);
    }
    auto* pic = new JXPPTXPicture();
    auto* info = new JXPPTXImageInfo(JXTransform{200, 0, 0, 100, 0, 0}, 0.5f);
    pic->setImageInfo(info);
    info->release();
    auto* id = new JXString(-1L, "rId_Ab12");
    pic->setRelationshipID(id);
    id->release();
    std::string xml = written([&](JXXMLFileWriter* w) { pic->writeShapeWith(w); });
    EXPECT_NE(xml.find("<a:blip r:embed=\"rId_Ab12\" cstate=\"print\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a:alphaModFix amt=\"50000\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:xfrm flipV=\"1\">"), std::string::npos);
    EXPECT_LT(xml.find("p:nvPicPr"), xml.find("p:blipFill"));
    EXPECT_LT(xml.find("p:blipFill"), xml.find("p:spPr"));
    pic->imageInfo->alpha = 1;
    xml = written([&](JXXMLFileWriter* w) { pic->writeShapeWith(w); });
    EXPECT_EQ(xml.find("alphaModFix"), std::string::npos);
    pic->release();
}

namespace {

JXPPTXFreeform* freeform(JXPath* path, bool fill, bool stroke, float lineWidth,
                         std::vector<double> dash = {}) {
    auto* f = new JXPPTXFreeform();
    f->setPath(path);
    auto* info = new JXPPTXFreeformInfo();
    info->setDisplayRect(path ? path->boundingBox() : JXRectZero);
    info->hasFill = fill;
    info->hasStroke = stroke;
    info->lineWidth = lineWidth;
    JXColor red(1.0f, 0.0f, 0.0f, 1.0f);
    info->setFillcolor(&red);
    info->setStrokecolor(&red);
    info->setStrokeDash(dash.data(), (int)dash.size(), 0);
    f->setFreeformInfo(info);
    info->release();
    return f;
}

} // namespace

TEST_F(WritersTest, FreeformGeometry) {
    // Two closed squares in one path: each sub-path is closed in the output.
    auto* path = new JXPath();
    path->moveTo(10, 10);
    path->lineTo(110, 10);
    path->lineTo(110, 110);
    path->lineTo(10, 110);
    path->close(true);
    path->moveTo(20, 20);
    path->lineTo(30, 20);
    path->lineTo(30, 30);
    path->close(true);
    JXPPTXFreeform* f = freeform(path, true, true, 2000);
    path->release();
    std::string xml = written([&](JXXMLFileWriter* w) { f->writeShapeWith(w); });
    EXPECT_NE(xml.find("<a:path w=\"1270000\" h=\"1270000\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<a:moveTo><a:pt x=\"0\" y=\"0\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<a:gd name=\"connsiteX0\" fmla=\"*/ 0 w 1270000\"/>"), std::string::npos);
    EXPECT_EQ(count(xml, "<a:close/>"), 2);
    // A close gets neither a guide nor a connection site, so index 4 is skipped.
    EXPECT_EQ(xml.find("connsiteX4"), std::string::npos);
    EXPECT_NE(xml.find("connsiteX5"), std::string::npos);
    // The line is capped at 960 points; schema order inside spPr and the shape.
    EXPECT_NE(xml.find("<a:ln w=\"12192000\" cap=\"flat\">"), std::string::npos);
    std::vector<std::string> order = {"p:nvSpPr", "a:xfrm",  "a:custGeom", "<a:solidFill",
                                      "<a:ln ",   "p:style", "p:txBody"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(xml.find(order[i - 1]), xml.find(order[i])) << order[i] << "\n" << xml;
    f->release();

    // Unfilled and unstroked: transparent colours of black and a 1-point line.
    auto* line = new JXPath();
    line->moveTo(0, 0);
    line->lineTo(10, 10);
    f = freeform(line, false, false, 5);
    line->release();
    xml = written([&](JXXMLFileWriter* w) { f->writeShapeWith(w); });
    EXPECT_NE(xml.find("<a:ln w=\"12700\" cap=\"flat\">"), std::string::npos) << xml;
    EXPECT_EQ(count(xml, "<a:srgbClr val=\"000000\">"), 2);
    EXPECT_EQ(count(xml, "<a:alpha val=\"0\"/>"), 2);
    f->release();
}

// A path of up to a hundred elements has a guide and a connection site for each point; a longer
// one, a map's outline, has its points alone, every one of them still drawn.
TEST_F(WritersTest, LongPathsHaveNoConnectionSites) {
    for (int elements : {100, 101}) {
        auto* path = new JXPath();
        path->moveTo(0, 0);
        for (int i = 1; i < elements; ++i)
            path->lineTo((float)i, (float)(i % 2));
        JXPPTXFreeform* f = freeform(path, false, true, 1);
        path->release();
        std::string xml = written([&](JXXMLFileWriter* w) { f->writeShapeWith(w); });
        EXPECT_EQ(count(xml, "<a:pt "), elements);
        EXPECT_EQ(count(xml, "<a:cxn "), elements == 100 ? 100 : 0);
        EXPECT_EQ(count(xml, "<a:gd "), elements == 100 ? 200 : 0);
        EXPECT_NE(xml.find("<a:lnTo><a:pt x=\"12700\" y=\"12700\"/>"), std::string::npos);
        f->release();
    }
}

TEST_F(WritersTest, DashPatterns) {
    struct Case {
        std::vector<double> dash;
        const char* expected;
    } cases[] = {
        {{}, "<a:prstDash val=\"solid\"/>"},
        {{3, 3}, "<a:prstDash val=\"dash\"/>"},
        {{3, 1}, "<a:prstDash val=\"lgDash\"/>"},
        {{0.3, 3}, "<a:prstDash val=\"dot\"/>"},
        {{1, 2, 3, 4, 5, 6}, "<a:prstDash val=\"lgDashDotDot\"/>"},
        // Custom dashes are relative to the line width (2 points here): 100000 per width.
        {{5, 2, 1, 2},
         "<a:custDash><a:ds d=\"250000\" sp=\"100000\"/>"
         "<a:ds d=\"50000\" sp=\"100000\"/></a:custDash>"},
        // An odd pattern repeats: three values make three pairs.
        {{4, 2, 1},
         "<a:ds d=\"200000\" sp=\"100000\"/><a:ds d=\"50000\" sp=\"200000\"/>"
         "<a:ds d=\"100000\" sp=\"50000\"/></a:custDash>"},
        {{8}, "<a:custDash><a:ds d=\"400000\" sp=\"400000\"/></a:custDash>"},
    };
    for (const Case& c : cases) {
        auto* line = new JXPath();
        line->moveTo(0, 0);
        line->lineTo(100, 0);
        JXPPTXFreeform* f = freeform(line, false, true, 2, c.dash);
        line->release();
        std::string xml = written([&](JXXMLFileWriter* w) { f->writeShapeWith(w); });
        EXPECT_NE(xml.find(c.expected), std::string::npos) << c.dash.size() << "\n" << xml;
        f->release();
    }
}

TEST_F(WritersTest, TypefacesAreCutOnACharacterBoundary) {
    struct Case {
        std::string name;
        size_t bytes;
    } cases[] = {
        {"Arial", 5},
        {std::string(127, 'a'), 127},
        {std::string(200, 'a'), 127},
        // two-byte letters: 63 fit, the 64th would be cut in half
        {[] {
             std::string s;
             for (int i = 0; i < 100; ++i)
                 s += "\xc3\xa9";
             return s;
         }(),
         126},
        // a four-byte character straddling the end is left out whole
        {std::string(125, 'a') + "\xf0\x9f\x98\x80", 125},
    };
    for (const Case& c : cases) {
        JXPPTX_RunPr_Font font;
        JXPPTXCopyText(font.typeface, c.name.c_str());
        EXPECT_EQ(strlen(font.typeface), c.bytes) << c.name;
        EXPECT_EQ(c.name.compare(0, c.bytes, font.typeface), 0);
    }
}
