/*
 * Checks the drawing-order numbers that Word runs carry: a current scan index, which renumbering
 * rewrites, and a first index, which is kept once set. One helper builds arrays of runs with
 * chosen indexes, and the cases pass them to the static functions that sort, renumber or search
 * them. Since those functions may reorder the array in place, a slot number means a different run
 * before and after such a call.
 */
#include "word/JXDocxObject.h"

#include "foundation/JXArray.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunPath.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxObjectTest : public WordTest {};

// The caller owns the returned array, and the array alone keeps its runs alive.
JXArray* runsWithIndexes(const std::vector<int>& indexes) {
    auto* a = new JXArray();
    for (int i : indexes) {
        auto* r = new JXDocxRun();
        // Set directly rather than through setPdfScanIndex, so no first index is recorded and
        // renumbering can fill it in.
        r->pdfScanIndex = i;
        a->addObject(r);
        r->release();
    }
    return a;
}

} // namespace

TEST_F(JXDocxObjectTest, PointsToEmus) {
    // An inch is 72 points or 914400 EMUs, so a point is 12700.
    EXPECT_FLOAT_EQ(JXDocxRun::PointToEmus(1), 12700);
    EXPECT_FLOAT_EQ(JXDocxRun::PointToEmus(72), 914400);
}

TEST_F(JXDocxObjectTest, RenumberingSortsAndKeepsFirstIndexes) {
    // Slots 0 and 1 hold the runs at 7 and 3 only until the call below sorts them to 3, 5, 7.
    JXArray* runs = runsWithIndexes({7, 3, 5});
    static_cast<JXDocxRun*>(runs->slots[1])->pdfScanIndex_original = 30; // the run at 3
    static_cast<JXDocxRun*>(runs->slots[0])->pdfScanLength = 4;
    EXPECT_EQ(JXDocxRun::UpdateRunArrayPDFScanIndex(runs), 3);
    std::vector<int> originals;
    for (int i = 0; i < 3; i++) {
        auto* r = static_cast<JXDocxRun*>(runs->slots[i]);
        EXPECT_EQ(r->pdfScanIndex, i);
        EXPECT_EQ(r->pdfScanLength, 1);
        originals.push_back(r->pdfScanIndex_original);
    }
    // Was 3 (kept its first index), was 5 and 7 (took their new ones).
    EXPECT_EQ(originals, (std::vector<int>{30, 1, 2}));
    runs->release();
}

// A whole array is continuous when its sorted indexes run from 0 without gaps, so 1, 2, 3 fails
// and an empty array passes. A pair only needs indexes at most one apart, in either order.
TEST_F(JXDocxObjectTest, ScanIndexContinuity) {
    struct Case {
        std::vector<int> indexes;
        bool continuous;
    } cases[] = {{{0, 1, 2}, true}, {{2, 0, 1}, true}, {{1, 2, 3}, false}, {{}, true}};
    for (const Case& c : cases) {
        JXArray* runs = runsWithIndexes(c.indexes);
        EXPECT_EQ(JXDocxRun::IsPDFScanIndexContinue(runs), c.continuous);
        runs->release();
    }

    JXArray* pair = runsWithIndexes({4, 5});
    auto* a = static_cast<JXDocxRun*>(pair->slots[0]);
    auto* b = static_cast<JXDocxRun*>(pair->slots[1]);
    EXPECT_TRUE(a->isPDFScanIndexContinue(b));
    EXPECT_TRUE(b->isPDFScanIndexContinue(a));
    EXPECT_TRUE(a->isPDFScanIndexContinue(a));
    b->pdfScanIndex = 6;
    EXPECT_FALSE(a->isPDFScanIndexContinue(b));
    // Extreme indexes must not overflow the difference.
    a->pdfScanIndex = INT32_MIN;
    // In 32 bits this difference would wrap round to 1 or -1, and the two runs would pass for
    // neighbours.
    b->pdfScanIndex = INT32_MAX;
    EXPECT_FALSE(a->isPDFScanIndexContinue(b));
    pair->release();
}

TEST_F(JXDocxObjectTest, MaxScanIndexOfSortedRuns) {
    EXPECT_EQ(JXDocxRun::FindMaxPDFScanIndex(nullptr), nullptr);
    JXArray* runs = runsWithIndexes({9, 2, 4});
    // Called only for its sorting; the indexes 2, 4, 9 have gaps, so its result is of no use here.
    JXDocxRun::IsPDFScanIndexContinue(runs); // sorts
    EXPECT_EQ(JXDocxRun::FindMaxPDFScanIndex(runs)->pdfScanIndex, 9);
    runs->release();
}

TEST_F(JXDocxObjectTest, CopiesKeepOrStartTheDrawingOrder) {
    auto* run = new JXDocxRun();
    run->setPdfScanIndex(8);
    // With the first index cleared, the 8 found in the copy must come from the run's current
    // index.
    run->pdfScanIndex_original = -1;
    run->isShading = true;
    auto* copy = static_cast<JXDocxRun*>(run->copy());
    EXPECT_EQ(copy->pdfScanIndex, 8);
    EXPECT_EQ(copy->pdfScanIndex_original, 8);
    EXPECT_TRUE(copy->isShading);
    copy->release();
    run->release();

    auto* pict = new JXDocxRunPath();
    pict->setPdfScanIndex(5);
    pict->pictZIndex = 7;
    auto* pictCopy = static_cast<JXDocxRunPict*>(pict->copy());
    // Unlike a plain run, a copied picture starts unnumbered: index 0 and -1 for no first index.
    EXPECT_EQ(pictCopy->pdfScanIndex, 0);
    EXPECT_EQ(pictCopy->pdfScanIndex_original, -1);
    pictCopy->release();
    pict->release();
}

TEST_F(JXDocxObjectTest, SetScanIndexKeepsTheFirst) {
    auto* run = new JXDocxRun();
    run->setPdfScanIndex(4);
    run->setPdfScanIndex(9);
    EXPECT_EQ(run->pdfScanIndex, 9);
    EXPECT_EQ(run->pdfScanIndex_original, 4);
    run->release();
}
