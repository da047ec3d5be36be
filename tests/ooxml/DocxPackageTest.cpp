#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "ooxml/JXDocxPackage.h"
#include "testsupport/Files.h"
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

// Entries come in the order asked for; an entry without an id gets one from its index, and
// an index outside the list is passed over.
TEST_F(DocxPackageTest, DocumentRelationshipsFollowTheGivenOrder) {
    jx_test::TempFolder folder("jx-docx-package-");
    JXString* work = _JXString("%s", folder.path.c_str());
    auto* entries = new JXArray();
    JXDocxAddTemplateRelationships(entries); // five entries without ids
    JXDocxAddEntry(entries,
                   {{"Type", "image"}, {"Target", "media/a.png"}, {"relationID", "rId_x"}});
    ASSERT_TRUE(JXDocxWritePart(work, "word/_rels/document.xml.rels", [&](JXXMLFileWriter* w) {
        JXDocxWriteDocumentRels(w, entries, {5, 0, 9, -1});
    }));
    entries->release();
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

} // namespace
