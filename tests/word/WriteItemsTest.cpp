// Write-list items: what property items, separators and tab runs put into each format.
#include "ooxml/JXPDFOpenXMLNameSpace.h"
#include "foundation/JXString.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "support/ExportTestSupport.h"
#include "word/JXDocxUtilities.h"
#include "word/JXDocxWriteItems.h"

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// The text form of one item, written to a file of its own. The file is closed before it is read,
// and the returned string is built before the folder's destructor deletes the file.
std::string txtOf(JXDocxObject* o) {
    TempFolder folder;
    auto* path = new JXString(-1L, folder.file("x.txt").c_str());
    auto* w = new JXTextFileWriter(path, false);
    o->writeWithWriter_TXT(w, false);
    w->closeFile();
    w->release();
    path->release();
    return readFile(folder.file("x.txt"));
}

std::string xmlOf(JXDocxObject* o) {
    TempFolder folder;
    auto* path = new JXString(-1L, folder.file("x.xml").c_str());
    auto* w = new JXXMLFileWriter(path, false);
    // The prefix is bound before the item is written, because its elements and attributes carry w:
    // names.
    w->setPrefix(const_cast<char*>("w"), gl_namespace_xmlns_w);
    o->writeWithXMLWriter(w);
    w->closeFile();
    w->release();
    path->release();
    return readFile(folder.file("x.xml"));
}

} // namespace

TEST(WriteItems, PropertiesAndSeparators) {
    JXDocx_SectPr sect = JXDocxUtilities::defaultSectPropertyHidden();
    JXDocxProperty* bare = JXDocxProperty::NewWriteSectProperty(sect);
    JXDocxProperty* blank = JXDocxProperty::NewWrite1BlankParagraphWithProperty(
        JXDocxUtilities::defaultPProperty(), JXDocxUtilities::defaultRProperty(), sect);
    auto* none = new JXDocxProperty();
    JXDocxSeparator* separator = JXDocxSeparator::NewDocxSeparator(JXDocxSeparatorType_SectionEnd);

    EXPECT_EQ(txtOf(bare), "\n");
    EXPECT_EQ(txtOf(blank), "\n\n");
    EXPECT_EQ(txtOf(none), "");
    EXPECT_EQ(txtOf(separator), "");
    EXPECT_NE(xmlOf(bare).find("w:sectPr"), std::string::npos);
    // The space after the name keeps the match off longer names such as w:pPr, so this finds a
    // paragraph element that has attributes.
    EXPECT_NE(xmlOf(blank).find("<w:p "), std::string::npos);
    EXPECT_EQ(xmlOf(none), "");
    EXPECT_EQ(xmlOf(separator), "");
    // The copy comes with a reference of its own, so it is released below beside the original.
    auto* copied = static_cast<JXDocxSeparator*>(separator->copy());
    EXPECT_EQ(copied->separatorType, JXDocxSeparatorType_SectionEnd);
    for (JXObject* o : {(JXObject*)bare, (JXObject*)blank, (JXObject*)none, (JXObject*)separator,
                        (JXObject*)copied})
        o->release();
}

TEST(WriteItems, TabRun) {
    JXDocxRunTab* tab = JXDocxRunTab::RunTapWithTabPostion(150.4f, 24);
    EXPECT_EQ(txtOf(tab), "  ");
    std::string xml = xmlOf(tab);
    EXPECT_NE(xml.find("<w:tab/>"), std::string::npos) << xml;
    // As with w:p above, the space rules out w:rPr.
    EXPECT_NE(xml.find("<w:r "), std::string::npos) << xml;

    // The tab stop comes from a different method than the one xmlOf calls, so the writer is set up
    // here in the same order: prefix, write, close, release, read.
    TempFolder folder;
    auto* path = new JXString(-1L, folder.file("stop.xml").c_str());
    auto* w = new JXXMLFileWriter(path, false);
    w->setPrefix(const_cast<char*>("w"), gl_namespace_xmlns_w);
    tab->writeTabPropertyWithXMLWriter(w);
    w->closeFile();
    w->release();
    path->release();
    std::string stop = readFile(folder.file("stop.xml"));
    EXPECT_NE(stop.find("w:val=\"left\""), std::string::npos) << stop;
    // Word measures tab positions in twentieths of a point: 150.4 * 20 = 3008.
    EXPECT_NE(stop.find("w:pos=\"3008\""), std::string::npos) << stop;
    tab->release();
}
