/*
 * Checks geometry and text arithmetic on runs and page margins with small hand-made values,
 * without writing a document. Runs are built bare, given only the fields a calculation reads, and
 * released by the test; the blank-space test is sequential, since its split and scan-index checks
 * use the text left by the padding step.
 */
#include "foundation/JXArray.h"
#include "foundation/JXString.h"
#include "tools/JXText2DocxPage.h"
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
        // The array keeps its own reference, so dropping this one leaves it as the run's owner;
        // the caller releases the array.
        run->release();
    }
    return a;
}

} // namespace

TEST(Text2DocxRunTest, MajorityRotation) {
    struct Case {
        std::vector<float> rotations;
        // Two runs near 90 outvote the one at 0. Agreement alone is not enough: 95 and 95 match
        // each other but give 0. An empty array also gives 0.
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
    // Only whole spaces fit: 10 / 3 gives 3 spaces, so the return value is 3 * 3 = 9 and not the
    // 10 asked for.
    EXPECT_FLOAT_EQ(run->addBlankSpaceTextBehindMuti(10), 9);
    EXPECT_STREQ(run->Text->UTF8String(), "ab   ");
    EXPECT_FLOAT_EQ(run->textWidth, 9);
    EXPECT_FLOAT_EQ(run->bottomLine(), 31);
    EXPECT_FLOAT_EQ(run->doubleBottomLine(), 41);

    // A run covering two scan events gives its trailing blank away as a run of its own.
    run->pdfScanCount = 2;
    // With a count of 2, the run stands for indexes 4 and 5. The split takes one of the three
    // spaces and hands index 5 to the new run.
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
    // The run was added second but had the lower index, 4 against 5, so it ends at 0: numbering
    // does not follow the order of adding.
    EXPECT_EQ(run->pdfScanIndex, 0);
    runs->release();
    blank->release();
    run->release();
}

TEST(Text2DocxPageTest, MarginSteps) {
    struct Case {
        float value, step;
    } steps[] = {{10.2f, 11}, {35.7f, 36}, {35.75f, 36}, {71.8f, 72}, {143.75f, 144}, {500, 144}};
    for (const Case& c : steps) {
        EXPECT_FLOAT_EQ(JXText2DocxPage::PageMarginStepValue(c.value), c.step) << c.value;
    }
    auto* page = new JXText2DocxPage();
    // Stepped values never exceed what the page had; sides are balanced to the smaller.
    JXDocx_PgMar m = page->bestPgMarWithMaxPGMar({80, 50, 100, 40, 0, 0, 0});
    EXPECT_FLOAT_EQ(m.top, 72);
    EXPECT_FLOAT_EQ(m.bottom, 72);
    EXPECT_FLOAT_EQ(m.left, 36);
    EXPECT_FLOAT_EQ(m.right, 36);
    EXPECT_FLOAT_EQ(m.header, 35.4f);
    EXPECT_FLOAT_EQ(m.footer, 35.4f);
    m = page->bestPgMarWithMaxPGMar({20, 20, 20, 20, 0, 0, 0});
    EXPECT_FLOAT_EQ(m.top, 20);
    EXPECT_FLOAT_EQ(m.header, 0);
    page->release();
}
