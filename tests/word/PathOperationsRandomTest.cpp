// Random pages of lines and rectangles through every page-level path operation: each must end,
// keep only runs it was given, never hand the same run back twice, and leak nothing.
#include "foundation/JXArray.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxUtilities.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace wordtest;

namespace {

// Sends seeded random pages of strokes and filled rectangles through conversion, line merging and
// rectangle merging, each step working on the array the one before returned. The filters and
// border queries then read the final array. Results are compared with a copy of the page taken
// before the first step, so a run that was invented or listed twice shows up at whichever stage
// returned it.
class PathOperationsRandomTest : public WordTest {};

// Compares by address, so an equal copy of a run counts as one it was not given. An empty result
// passes. A null one stops only this helper, and the caller carries on.
void expectSubset(JXArray* result, JXArray* input, const char* what) {
    ASSERT_NE(result, nullptr) << what;
    std::set<JXObject*> given(input->slots, input->slots + input->count);
    std::set<JXObject*> seen;
    for (long i = 0; i < result->count; i++) {
        EXPECT_TRUE(given.count(result->slots[i]) == 1) << what << ": a run it was not given";
        EXPECT_TRUE(seen.insert(result->slots[i]).second) << what << ": a run twice";
    }
}

// The caller owns the returned page. Each run's index is its place in drawing order, from 0 to
// count - 1.
JXArray* randomPage(std::mt19937& rng, int count) {
    std::uniform_real_distribution<float> pos(0, 200), size(0, 30), thin(0, 3);
    std::uniform_int_distribution<int> kind(0, 3), colour(0, 2), weight(0, 3);
    const int colours[3][3] = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}};
    auto* page = new JXArray();
    for (int i = 0; i < count; i++) {
        const int* c = colours[colour(rng)];
        float x = pos(rng), y = pos(rng);
        JXDocxRunPath* p = nullptr;
        switch (kind(rng)) {
        // Strokes are up to 90 long on a 200 by 200 area, which makes overlaps likely on fuller
        // pages. Widths are 0, 0.5, 1 or 1.5, so zero-width strokes occur too.
        case 0:
            p = makeLine(x, y, x + size(rng) * 3, y,
                         strokedWith(0.5f * weight(rng), c[0], c[1], c[2]), i);
            break;
        case 1:
            p = makeLine(x, y, x, y + size(rng) * 3,
                         strokedWith(0.5f * weight(rng), c[0], c[1], c[2]), i);
            break;
        // A bar under 3 high, drawn as a fill: it looks like a line but arrives as a rectangle.
        case 2:
            p = makeRect(x, y, size(rng), thin(rng), filledWith(c[0], c[1], c[2]), i);
            break;
        default:
            p = makeRect(x, y, size(rng), size(rng), filledWith(c[0], c[1], c[2]), i);
            break;
        }
        // The page holds its own reference, so the one from creation is given up here.
        page->addObject(p);
        p->release();
    }
    return page;
}

} // namespace

TEST_F(PathOperationsRandomTest, EveryOperationEndsAndKeepsItsRuns) {
    // The fixed seed makes a failing round repeat on the next run of the same build.
    std::mt19937 rng(20261212);
    JXDocx_SectPr sect = JXDocxUtilities::defaultSectPropertyHidden();
    long given = 0, kept = 0;
    for (int round = 0; round < 40; round++) {
        // Sizes grow from 5 runs in round 0 to 83 in round 39.
        JXArray* page = randomPage(rng, 5 + round * 2);
        JXArray* keep = new JXArray(page); // the merges drop runs: keep them alive here

        JXArray* lines = JXDocxRunPath::ConvertRect2LineIfNeed(page);
        expectSubset(lines, keep, "ConvertRect2LineIfNeed");
        JXArray* merged = JXDocxRunPath::MergeOverlapLinesIfNeed(lines);
        expectSubset(merged, keep, "MergeOverlapLinesIfNeed");
        EXPECT_LE(merged->count, lines->count);
        JXArray* rects = JXDocxRunPath::MergeOverlapRectanglesIfNeed(merged, nullptr, nullptr);
        expectSubset(rects, keep, "MergeOverlapRectanglesIfNeed");
        EXPECT_LE(rects->count, merged->count);
        given += page->count;
        kept += rects->count;

        // The filters take the merged array, but their results are checked against the whole page.
        // Unlike the three steps above, a filter may return null; any array it does return belongs
        // to the test.
        JXArray* found[] = {
            JXDocxRunPath::FindSmallShapes(rects, JXSize{1, 1}),
            JXDocxRunPath::FindSmallRects(rects),
            JXDocxRunPath::FindAloneRects(rects),
            JXDocxRunPath::FindContentOutsideRects(rects),
            JXDocxRunPath::FindPageBackgroundRects(rects, sect),
            JXDocxRunPath::FindAnnotationPaths(rects),
            JXDocxRunPath::FindDuplicateBackgroundRectangle(nullptr, rects),
            JXDocxRunPath::FindBorderRunPathArray(rects, JXPoint{0, 100}, JXPoint{200, 100},
                                                  JXDocx_Color{255, 255, 255, 255}),
        };
        for (JXArray* f : found) {
            if (f != nullptr) {
                expectSubset(f, keep, "a filter");
                f->release();
            }
        }
        // Nothing is asserted about these two results: the calls only have to return on arbitrary
        // input.
        float gap = 0;
        JXDocxRunPath::BorderStyleForRunPaths(rects, JXPoint{0, 100}, JXPoint{200, 100},
                                              JXDocx_Color{255, 255, 255, 255}, &gap);
        JXDocxRunPath::IsRunPathsComplex2Image(rects);

        rects->release();
        merged->release();
        lines->release();
        keep->release();
        page->release();
    }
    // Summed over all rounds, because a small page may hold nothing to merge.
    EXPECT_LT(kept, given) << "the pages were meant to hold pieces that merge";
}
