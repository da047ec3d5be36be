#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "ooxml/JXDocxPackage.h"
#include "ooxml/JXZipUtils.h"
#include "testsupport/Files.h"
#include "testsupport/RunCommand.h"
#include "testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

class DocxPackageTest : public testing::Test {
protected:
    void SetUp() override { JXAutoReleasePoolManager::SharedInstance()->beginPool(); }
    void TearDown() override { JXAutoReleasePoolManager::SharedInstance()->endPool(); }
};

// A template missing from the bundle fails the copy instead of crashing on the null path.
TEST_F(DocxPackageTest, MissingTemplateFailsTheCopy) {
    jx_test::TempFolder folder("jx-docx-package-");
    JXString* work = _JXString("%s", folder.path.c_str());
    EXPECT_FALSE(JXDocxCopyTemplate(work, "no-such-template.xml", "word/styles.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("word/styles.xml")));
}

// A part and a template go straight into an open package with the bytes they have written as
// files, and leave no file or folder behind in the work folder; a missing template or a bad
// entry name fails that part alone, and the package still completes.
TEST_F(DocxPackageTest, PartsGoStraightIntoAnOpenPackage) {
    jx_test::TempFolder folder("jx-docx-package-");
    JXString* work = _JXString("%s", folder.path.c_str());
    JXDocxSettings settings;
    settings.cleanProofState = true;
    auto body = [&](JXXMLFileWriter* w) { JXDocxWriteSettings(w, settings); };
    ASSERT_TRUE(JXDocxWritePart(work, "settings.xml", body));
    ASSERT_TRUE(JXDocxCopyTemplate(work, "theme1-2006.xml", "theme1.xml"));
    const std::string zip = folder.file("out.docx");
    HZIP hz = CreateZip(zip.c_str(), nullptr);
    ASSERT_NE(hz, nullptr);
    EXPECT_TRUE(JXDocxZipPart(hz, "word/settings.xml", body));
    EXPECT_TRUE(JXDocxZipTemplate(hz, "theme1-2006.xml", "word/theme/theme1.xml"));
    EXPECT_FALSE(JXDocxZipTemplate(hz, "no-such-template.xml", "word/styles.xml"));
    EXPECT_FALSE(JXDocxZipPart(hz, "../settings.xml", body));
    ASSERT_EQ(CloseZipZ(hz), JXZipResult_OK);

    EXPECT_EQ(jx_test::folderEntries(folder.path.string()),
              (std::vector<std::string>{"out.docx", "settings.xml", "theme1.xml"}));
    jx_test::RunResult names = jx_test::run("unzip -Z1 " + jx_test::quote(zip));
    EXPECT_EQ(names.out, "word/settings.xml\nword/theme/theme1.xml\n");
    auto entry = [&](const char* name) {
        return jx_test::run("unzip -p " + jx_test::quote(zip) + " " + name).out;
    };
    const std::string written = jx_test::readFile(folder.file("settings.xml"));
    EXPECT_EQ(written.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(entry("word/settings.xml"), written);
    EXPECT_EQ(entry("word/theme/theme1.xml"), jx_test::readFile(folder.file("theme1.xml")));
}

// Entries come in the order asked for; an entry without an id gets one from its index, and
// an index outside the list is passed over.
TEST_F(DocxPackageTest, DocumentRelationshipsFollowTheGivenOrder) {
    jx_test::TempFolder folder("jx-docx-package-");
    JXString* work = _JXString("%s", folder.path.c_str());
    std::vector<JXDocxRelationship> entries;
    JXDocxAddTemplateRelationships(&entries); // five entries without ids
    entries.push_back(JXDocxRelationship{"image", "media/a.png", "rId_x"});
    ASSERT_TRUE(JXDocxWritePart(work, "word/_rels/document.xml.rels", [&](JXXMLFileWriter* w) {
        JXDocxWriteDocumentRels(w, entries, {5, 0, 9, -1});
    }));
    std::string rels = jx_test::readFile(folder.file("word/_rels/document.xml.rels"));
    size_t image = rels.find("Id=\"rId_x\" Type=\"image\" Target=\"media/a.png\"");
    size_t styles = rels.find("Id=\"rId_1\"");
    ASSERT_NE(image, std::string::npos) << rels;
    ASSERT_NE(styles, std::string::npos) << rels;
    EXPECT_LT(image, styles);
    EXPECT_NE(rels.find("Target=\"styles.xml\""), std::string::npos);
    EXPECT_EQ(rels.find("relationID"), std::string::npos);
    EXPECT_EQ(rels.find("fontTable.xml"), std::string::npos);
}

// Word refuses settings and font tables whose children leave the schema's sequence.
TEST_F(DocxPackageTest, SettingsAndFontTableChildrenInSchemaOrder) {
    jx_test::TempFolder folder("jx-docx-package-");
    JXString* work = _JXString("%s", folder.path.c_str());
    JXDocxSettings settings;
    settings.cleanProofState = true;
    settings.doNotCompressSpacing = true;
    auto* fonts = new JXArray();
    JXDocxAddEntry(fonts, {{"pitch", "variable"}, {"family", "swiss"}, {"charset", "00"},
                           {"altName", "Arial"}});
    ASSERT_TRUE(JXDocxWritePart(work, "word/settings.xml",
                                [&](JXXMLFileWriter* w) { JXDocxWriteSettings(w, settings); }));
    ASSERT_TRUE(JXDocxWritePart(work, "word/fontTable.xml",
                                [&](JXXMLFileWriter* w) { JXDocxWriteFontTable(w, fonts); }));
    fonts->release();
    auto inOrder = [](const std::string& xml, std::initializer_list<const char*> names) {
        size_t last = 0;
        for (const char* name : names) {
            size_t at = xml.find(std::string("<w:") + name);
            if (at == std::string::npos || at < last) {
                return std::string(name);
            }
            last = at;
        }
        return std::string();
    };
    std::string settingsXml = jx_test::readFile(folder.file("word/settings.xml"));
    EXPECT_EQ("", inOrder(settingsXml, {"zoom", "proofState", "defaultTabStop",
                                        "drawingGridHorizontalSpacing",
                                        "displayHorizontalDrawingGridEvery",
                                        "characterSpacingControl", "compat"}))
        << settingsXml;
    std::string fontXml = jx_test::readFile(folder.file("word/fontTable.xml"));
    EXPECT_EQ("", inOrder(fontXml, {"font ", "altName", "charset", "family", "pitch"}))
        << fontXml;
}

} // namespace
