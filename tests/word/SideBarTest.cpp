// A slide's side bar of navigation items stands at its place on the slide, out of the text flow,
// where each item would take a line of the reader's height beside the slide's own text and the
// bar's last items would start a page of their own.
#include "../testsupport/RunCommand.h"
#include "support/ExportTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace exporttest;
using jx_test::quote;

namespace {

std::string textAt(float x, float y, float size, const std::string& text) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) +
           " Td (" + text + ") Tj ET\n";
}

// The text of the w:t elements of a piece of markup, joined.
std::string textOf(const std::string& xml) {
    std::string text;
    for (const std::string& t : allBetween(xml, "<w:t", "</w:t>")) {
        if (t[4] != '>' && t[4] != ' ')
            continue; // w:tab, w:tabs, w:txbxContent
        size_t start = t.find('>') + 1;
        text += t.substr(start, t.size() - start - 6);
    }
    return text;
}

// Where a text went: into a shape (a box placed on the page, or one over the button drawn
// behind it), or the text flow.
enum class Place { Shape, Flow, Missing };

Place placeOf(const std::string& xml, const std::string& text) {
    std::string flow = xml;
    for (const std::string& shape : allBetween(xml, "<v:shape ", "</v:shape>")) {
        if (textOf(shape).find(text) != std::string::npos)
            return Place::Shape;
        flow.replace(flow.find(shape), shape.size(), "");
    }
    return textOf(flow).find(text) != std::string::npos ? Place::Flow : Place::Missing;
}

TEST(SideBar, ASlidesBarOfItemsStandsOnItsSlideAndATablesColumnStaysInTheText) {
    if (access(converterPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "program missing";
    const struct {
        const char* name;
        float width, height;
        bool backdrop;   // a fill over the whole page behind it all
        bool rightSide;  // the bar at the page's right, else its left
        float lastAbove; // the last item's baseline over the bottom edge
        bool values;     // each item has a value on its line further right (a table's column)
        bool beside;     // the slide's title and points stand beside the bar, else only a
                         // heading above the items (a form's labels)
        bool barred;     // the items are expected in boxes placed on the page
    } cases[] = {
        {"16:9, the last item a few points over the edge", 720, 405, false, false, 6, false, true,
         true},
        {"4:3 at the right, buttons drawn behind, ending on the edge", 720, 540, false, true, 2,
         false, true, true},
        {"a portrait page over a fill that covers it", 612, 792, true, false, 9, false, true, true},
        {"a landscape price list: a value on each label's line", 720, 405, false, false, 6, true,
         true, false},
        {"a portrait page without a backdrop", 612, 792, false, false, 9, false, true, false},
        {"a landscape form: labels under a heading, nothing beside them", 720, 405, false, false, 6,
         false, false, false},
    };
    TempFolder folder;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int items = 18;
        const float size = 9;
        const float x = c.rightSide ? c.width - 110 : 10;
        const float body = c.rightSide ? 40 : 150;
        const float step = (c.height - 30 - c.lastAbove) / (items - 1);
        std::vector<std::string> slides;
        for (int s = 1; s <= 3; s++) {
            std::string slide;
            if (c.backdrop)
                slide += "q 0.85 0.9 1 rg 0 0 " + std::to_string(c.width) + " " +
                         std::to_string(c.height) + " re f Q\n";
            for (int i = 0; i < items; i++) {
                float y = c.height - 30 - i * step;
                if (c.rightSide)
                    slide += "q 0.8 g " + std::to_string(x - 4) + " " + std::to_string(y - 3) +
                             " 100 " + std::to_string(size + 5) + " re f Q\n";
                std::string item = "Topic " + std::to_string(s) + "." + std::to_string(i + 1);
                slide += textAt(x, y, size, item);
                if (c.values)
                    slide += textAt(c.width * 0.6f, y, size, std::to_string(100 + i) + ".00");
            }
            if (!c.beside) {
                slides.push_back(slide + textAt(x, c.height - 14, 10, "Form " + std::to_string(s)));
                continue;
            }
            // The slide's title on the third item's line, and its points below.
            slide += textAt(body, c.height - 30 - 2 * step, 28, "Slide " + std::to_string(s));
            slide += "BT /F1 16 Tf 24 TL " + std::to_string(body) + " " +
                     std::to_string(c.height - 30 - 2 * step - 40) + " Td\n";
            for (int line = 1; line <= 6; line++)
                slide += "(Point " + std::to_string(line) + " of this slide goes here) Tj T*\n";
            slides.push_back(slide + "ET\n");
        }
        std::string pdf = folder.file("bar" + std::to_string(n) + ".pdf");
        std::string docx = folder.file("bar" + std::to_string(n++) + ".docx");
        writeFile(
            pdf, makePdf(slides, "",
                         "[0 0 " + std::to_string(c.width) + " " + std::to_string(c.height) + "]"));
        ASSERT_EQ(convertPdf(pdf, docx), 0);
        std::string xml = documentXmlOf(docx);
        for (int s = 1; s <= 3; s++) {
            for (int i : {1, 3, items}) {
                std::string item = "Topic " + std::to_string(s) + "." + std::to_string(i);
                Place place = placeOf(xml, item);
                if (c.barred)
                    EXPECT_EQ(place, Place::Shape) << item;
                else
                    EXPECT_EQ(place, Place::Flow) << item;
            }
            // The slide's own text stays in the flow.
            if (c.beside)
                EXPECT_EQ(placeOf(xml, "Point 1 of this slide goes here"), Place::Flow);
        }
        if (!c.barred || !haveCommand("soffice") || !haveCommand("qpdf"))
            continue;
        std::string rendered = renderWithOfficeSuite(docx, folder.file("office"));
        ASSERT_FALSE(rendered.empty()) << "the office suite wrote no PDF";
        EXPECT_EQ(jx_test::run("qpdf --show-npages " + quote(rendered)).out, "3\n");
    }
}

} // namespace
