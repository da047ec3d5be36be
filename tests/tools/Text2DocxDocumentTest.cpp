/*
 * Drives one document object through its life against a scratch folder: create it, begin writing,
 * collect fonts and images, write the numbering part, then release it. The autorelease pool opens
 * before the document is made and ends after its release, so objects handed back in between stay
 * usable.
 */
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "support/DocxTestSupport.h"
#include "tools/JXText2DocxDocument.h"

#include <gtest/gtest.h>

using namespace t2w;

TEST(Text2DocxDocumentTest, CollectedEntriesAreUnique) {
    ScratchDir dir;
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    JXString* out = new JXString("%s/out.docx", dir.path.c_str());
    auto* doc = new JXText2DocxDocument(out, 1, nullptr);
    // The work folder is hidden beside the output, under a name of its own.
    std::vector<std::string> work = listDir(dir.path);
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].compare(0, 10, ".out.docx."), 0) << work[0];
    doc->writeDocumentBegin();
    EXPECT_EQ(doc->fontTableArray->count, 2);
    doc->collectFontWithAltName("Arial", "swiss", "0", "variable");
    doc->collectFontWithAltName("Courier New", "modern", "0", "fixed");
    // Three calls raise the count from 2 to 3, so two of them must add no entry; an empty name
    // must not become a font.
    doc->collectFontWithAltName("", "modern", "0", "fixed");
    EXPECT_EQ(doc->fontTableArray->count, 3);

    JXString* image = new JXString("%s/IMG_1.PNG", dir.path.c_str());
    JXString* first = doc->collectImageWithPath(image);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->UTF8String()).rfind("rId_", 0), 0u);
    JXString* second = doc->collectImageWithPath(image);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->UTF8String(), second->UTF8String());
    EXPECT_EQ(doc->mediaArray->count, 1);
    // Collecting the same path twice must return the same id and add one relationship, not two, or
    // this total would be 7.
    EXPECT_EQ(doc->relationships.size(), 6u);
    image->release();

    EXPECT_TRUE(doc->_docxWrite_Word_Numbering(doc->savedWorkFolder));
    int status = 0;
    run("xmllint --noout '" + std::string(doc->savedWorkFolder->UTF8String()) +
            "/word/numbering.xml'",
        &status);
    EXPECT_EQ(status, 0);
    doc->release();
    out->release();
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
