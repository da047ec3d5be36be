/*
 * Runs short call sequences on an HTML writer and compares everything it wrote, byte for byte,
 * with one expected string. Each test passes a lambda to the fixture, which runs it on a writer
 * for index.html and returns the resulting text.
 */
#include "foundation/JXHTMLFileWriter.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXObject.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using jx_test::C;

class JXHTMLFileWriterTest : public jx_test::FolderTest {
protected:
    std::string written(const std::function<void(JXHTMLFileWriter*)>& calls, bool bom = false) {
        return jx_test::writtenTo(path("index.html"), calls, bom);
    }
};

TEST_F(JXHTMLFileWriterTest, InlineExample) {
    EXPECT_EQ(written([](JXHTMLFileWriter* w) {
                  w->writeStartElement(C("p"));
                  // With true the span stays on its parent's line, whereas the plain start call
                  // above breaks the line first.
                  w->writeStartElementWithName(C("span"), true);
                  w->writeCharacters(C("a"), false);
                  w->writeEndElement(true);
                  w->writeCharacters(C("b"), false);
                  // With false the closing tag goes on its own line here because the paragraph
                  // held a child element; an empty element or one with only inline text closes on
                  // the same line.
                  w->writeEndElement(false);
              }),
              "\n<p><span>a</span>b\n</p>");
}

TEST_F(JXHTMLFileWriterTest, DocumentLayout) {
    EXPECT_EQ(written(
                  [](JXHTMLFileWriter* w) {
                      w->writeStartDocument();
                      w->writeStartElement(C("html"));
                      w->writeStartElement(C("div")); // empty: never "/>"
                      w->writeEndElement(false);
                      w->writeStartElement(C("p"));
                      w->writeCharacters(true, C("x"), false); // own indented line
                      w->writeEndElement(false);
                      w->writeCommentFormat("page %d", 2);
                      // Also closes the html element, which has no end call of its own.
                      w->writeEndDocument();
                  },
                  true),
              "\xEF\xBB\xBF<!DOCTYPE html>\n<html>\n\t<div></div>\n\t<p>\n\t\tx\n\t</p>"
              "\n\t<!--page 2-->\n</html>");
}

TEST_F(JXHTMLFileWriterTest, AttributesAndText) {
    std::string emptyFormat;
    EXPECT_EQ(written([&emptyFormat](JXHTMLFileWriter* w) {
                  w->depth = 5;
                  w->writeStartElement(C("a"));
                  w->writeAttributeWithName(C("href"), C("x?a=1&b=\"2\""));
                  // This and the next three calls leave no trace: an attribute needs a non-empty
                  // name and a non-empty resulting value.
                  w->writeAttributeWithName(C("title"), C(""));                // empty value
                  w->writeAttributeWithName(C(""), C("v"));                    // empty name
                  w->writeAttributeWithName(C("fmt"), emptyFormat.c_str(), 0); // empty format
                  w->writeAttributeWithName(C("id"), "%s", "");                // empty result
                  w->writeAttributeWithName(C("n"), "%d%%", 5);
                  // The angle brackets become entities, while the bytes 0x01 and 0xFF vanish.
                  w->writeCharacters(C("<b>\x01\xFF"), false); // escaped
                  w->writeCharacters(C("<br/>"), true);        // program markup
                  // The text before has already closed the start tag, so this attribute is
                  // discarded.
                  w->writeAttributeWithName(C("late"), C("dropped"));
                  w->writeEndElement(false);
              }),
              "\n\t\t\t\t\t<a href=\"x?a=1&amp;b=&quot;2&quot;\" n=\"5%\">&lt;b&gt;<br/></a>");
}

} // namespace
