// Every kind of run written into one document body must give well-formed XML with every prefix
// declared, whatever the PDF's text holds.
#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXString.h"
#include "foundation/JXXMLFileWriter.h"
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxRunText.h"
#include "word/JXDocxRunTextBox.h"
#include "word/JXDocxRunTextPath.h"
#include "word/JXDocxUtilities.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace wordtest;

namespace {

// Fills a text run, an image, a text box, a text path and a drawn path with awkward values, writes
// them into one paragraph of a temporary document and has xmllint parse the result. The runs share
// one writer and one root element, so they rely on the same prefix declarations. The file must be
// finished before the parser opens it.
class RunMarkupWellFormedTest : public WordTest {};

// Markup characters need escaping, while the two control characters and U+FFFE may not appear in
// XML 1.0 even when escaped. The accented letter is legal and must not break the parse. The spaces
// after \x1f and \xbe also end those escapes: without them the letters that follow would be read
// as more hex digits.
const char kOddText[] = "A&B <tag> \"q\" \x01\x1f caf\xc3\xa9 \xef\xbf\xbe end ";

} // namespace

TEST_F(RunMarkupWellFormedTest, DocumentWithEveryRunParses) {
    // Checked before anything is created, so a skip leaves nothing to clean up.
    if (system("command -v xmllint >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    char pattern[] = "/tmp/jxwordxmlXXXXXX";
    // mkstemp creates the file and puts its real name into the array. The descriptor is closed at
    // once because the writer is given the path instead.
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);

    auto* text = new JXDocxRunText();
    JXString* odd = new JXString(-1, kOddText);
    text->setRunText(odd);
    // A new run already holds a language string, so that reference is released before the field is
    // overwritten.
    text->language->release();
    text->language = new JXString(-1, "fr-FR");
    // Markup characters in a font name test a different route from those in the text.
    text->rProperty.fontNames[0] = "Odd<Font>&Bold";
    text->rProperty.bold = true;
    text->rProperty.underline = JXDocx_RPr_Underline_Double;
    text->rProperty.highlight = true;

    auto* imageInfo = new JXDocxImageInfo();
    imageInfo->displayWidth = imageInfo->displayHeight = 10;
    imageInfo->alpha = 0.5f;
    imageInfo->wrap = 1;
    auto* image = new JXDocxRunImage();
    image->setImageInfo(imageInfo);
    image->imagePath = new JXString(-1, "/tmp/a&b/IMG_<x>.PNG");
    image->relationshipId = new JXString(-1, "rId9");

    auto* box = new JXDocxRunTextBox();
    auto* boxInfo = new JXDocxTextBoxInfo();
    boxInfo->rotation = 180;
    boxInfo->stroked = true;
    box->setTextBoxInfo(boxInfo);

    auto* textPath = new JXDocxRunTextPath();
    textPath->setText(odd);
    auto* tpInfo = new JXDocxTextPathInfo();
    tpInfo->alpha = 0.3f;
    textPath->setTextPathInfo(tpInfo);

    JXDocxRunPath* path = makeRect(10, 10, 40, 0.5f, filledWith(10, 20, 30), 2);
    // Three lengths, an odd count, so they do not split into dash and gap pairs.
    const double dash[] = {1, 2, 3};
    path->pathInfo->setStrokeDash(dash, 3, 2);

    JXString* file = new JXString(-1, pattern);
    auto* w = new JXXMLFileWriter(file, false);
    w->writeStartDocumentWithEncodingAndVersion(const_cast<char*>("UTF-8"),
                                                const_cast<char*>("1.0"), const_cast<char*>("yes"));
    // These calls tell the writer which prefix belongs to which namespace. The writeNamespace
    // calls below put declarations on the root element, so they must come before the body starts.
    w->setPrefix(const_cast<char*>("w"), gl_namespace_xmlns_w);
    w->setPrefix(const_cast<char*>("v"), gl_namespace_xmlns_v);
    w->setPrefix(const_cast<char*>("o"), gl_namespace_xmlns_o);
    w->setPrefix(const_cast<char*>("w10"), gl_namespace_xmlns_w10);
    w->setPrefix(const_cast<char*>("r"), gl_namespace_xmlns_r);
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("document"));
    w->writeNamespace(const_cast<char*>("v"), gl_namespace_xmlns_v);
    w->writeNamespace(const_cast<char*>("o"), gl_namespace_xmlns_o);
    w->writeNamespace(const_cast<char*>("w10"), gl_namespace_xmlns_w10);
    w->writeNamespace(const_cast<char*>("r"), gl_namespace_xmlns_r);
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("body"));
    // Uses the text run's properties, so the odd font name is also written through the blank
    // paragraph.
    JXDocxUtilities::Write1BlankParagraphWithProperty(
        JXDocxUtilities::defaultPProperty(), text->rProperty,
        JXDocxUtilities::defaultSectPropertyHidden(), w);
    w->writeStartElementWithNamespace(gl_namespace_xmlns_w, const_cast<char*>("p"));
    for (JXDocxObject* run :
         std::initializer_list<JXDocxObject*>{text, image, box, textPath, path}) {
        run->writeWithXMLWriter(w);
    }
    // Closes the paragraph only; the body and the root are left for writeEndDocument to close.
    w->writeEndElement();
    w->writeEndDocument();
    // Read before the release, since the writer cannot be asked afterwards.
    bool failed = w->hasError();
    w->release();
    EXPECT_FALSE(failed);

    // Parser messages go to standard output, so they appear in the test log.
    std::string cmd = std::string("xmllint --noout '") + pattern + "' 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << "see the xmllint output above";
    unlink(pattern);

    // Strings assigned straight to fields, such as the language and the image path, are not
    // listed: the runs took over those references.
    for (JXObject* o : std::initializer_list<JXObject*>{file, odd, text, imageInfo, image, boxInfo,
                                                        box, tpInfo, textPath, path}) {
        o->release();
    }
}
