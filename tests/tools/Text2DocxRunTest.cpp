#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "tools/JXText2DocxRun.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

JXArray* runsWithRotations(const std::vector<float>& rotations) {
    auto* a = new JXArray();
    for (float r : rotations) {
        auto* run = new JXText2DocxRunText();
        run->ctmInfo.rotation = r;
        a->addObject(run);
        run->release();
    }
    return a;
}

} // namespace

TEST(Text2DocxRunTest, MajorityRotation) {
    struct Case {
        std::vector<float> rotations;
        int expected;
    } cases[] = {{{90, 91, 0}, 90}, {{95, 95}, 0}, {{180, 181, 270}, 180}, {{}, 0}};
    for (const Case& c : cases) {
        JXArray* runs = runsWithRotations(c.rotations);
        auto* probe = new JXText2DocxRunText();
        EXPECT_EQ(probe->RotationOfRunTextArray(runs), c.expected);
        probe->release();
        runs->release();
    }
}

TEST(Text2DocxRunTest, BlankSpacesAndScanIndexes) {
    auto* run = new JXText2DocxRunText();
    JXString* text = new JXString(-1, "ab");
    run->setRunText(text);
    text->release();
    run->spaceWidth = 3;
    run->ctmInfo.frame = JXRect{{10, 20}, {12, 10}};
    EXPECT_FLOAT_EQ(run->addBlankSpaceTextBehindMuti(10), 9);
    EXPECT_STREQ(run->Text->UTF8String(), "ab   ");
    EXPECT_FLOAT_EQ(run->textWidth, 9);
    EXPECT_FLOAT_EQ(run->bottomLine(), 31);
    EXPECT_FLOAT_EQ(run->doubleBottomLine(), 41);

    // A run covering two scan events gives its trailing blank away as a run of its own.
    run->pdfScanCount = 2;
    run->setPdfScanIndex(4);
    JXText2DocxRunText* blank = run->splitBankSpaceRunTextBehind();
    ASSERT_NE(blank, nullptr);
    EXPECT_STREQ(run->Text->UTF8String(), "ab  ");
    EXPECT_STREQ(blank->Text->UTF8String(), " ");
    EXPECT_EQ(blank->pdfScanIndex, 5);

    auto* runs = new JXArray();
    runs->addObject(blank);
    runs->addObject(run);
    EXPECT_FALSE(JXText2DocxRun::IsPDFScanIndexContinue(runs));
    EXPECT_EQ(JXText2DocxRun::FindMaxPDFScanIndex(runs), blank);
    JXText2DocxRun::UpdateRunArrayPDFScanIndex(runs);
    EXPECT_TRUE(JXText2DocxRun::IsPDFScanIndexContinue(runs));
    EXPECT_EQ(run->pdfScanIndex, 0);
    runs->release();
    blank->release();
    run->release();
}
