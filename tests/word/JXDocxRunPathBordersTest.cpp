/*
 * Checks how drawn paths are turned into the border style of a table edge. A single style record
 * is judged by its stroke colour, dash count or bar shape; a group of paths along an edge is
 * judged by how many visible lines it holds, how heavy they are and how far apart they lie. White
 * serves as the background colour, and a stroke in that colour counts as no border. The last tests
 * look at paths made of several sub-paths, where the pieces rather than the whole shape decide.
 */
#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunPathBordersTest : public WordTest {};

const JXDocx_Color kWhite = {255, 255, 255, 255};
const JXPoint kP1 = {0, 10};
const JXPoint kP2 = {100, 10};

} // namespace

TEST_F(JXDocxRunPathBordersTest, StyleOfOneRecord) {
    // For a stroke the number of dash entries picks the style, since the entries themselves are
    // all 2. For a fill the shape of the box decides: 100 by 2 is a line, while 100 by 50 and 3 by
    // 3 are not.
    struct Case {
        const char* name;
        Paint paint;
        int dashEntries;
        JXRect box;
        int expected;
    } cases[] = {
        {"stroke in the background colour",
         strokedWith(1, 255, 255, 255),
         0,
         {{0, 0}, {100, 0}},
         JXDocx_Border_Style_Nil},
        {"visible stroke", strokedWith(1), 0, {{0, 0}, {100, 0}}, JXDocx_Border_Style_Single},
        {"two dash entries", strokedWith(1), 2, {{0, 0}, {100, 0}}, JXDocx_Border_Style_Dashed},
        {"three dash entries", strokedWith(1), 3, {{0, 0}, {100, 0}}, JXDocx_Border_Style_Dotted},
        {"four dash entries", strokedWith(1), 4, {{0, 0}, {100, 0}}, JXDocx_Border_Style_DotDash},
        {"five dash entries",
         strokedWith(1),
         5,
         {{0, 0}, {100, 0}},
         JXDocx_Border_Style_DotDotDash},
        {"filled bar", filledWith(0, 0, 0), 0, {{0, 0}, {100, 2}}, JXDocx_Border_Style_Single},
        {"filled box", filledWith(0, 0, 0), 0, {{0, 0}, {100, 50}}, JXDocx_Border_Style_Nil},
        {"filled dot", filledWith(0, 0, 0), 0, {{0, 0}, {3, 3}}, JXDocx_Border_Style_Nil},
    };
    for (const Case& c : cases) {
        JXDocxRunPath* p = makeRect(c.box.origin.x, c.box.origin.y, c.box.size.width,
                                    c.box.size.height, c.paint, 0);
        // Rows without dashes pass a count of 0, and the data pointer of an empty vector may then
        // be null.
        std::vector<double> dash(static_cast<size_t>(c.dashEntries), 2.0);
        p->pathInfo->setStrokeDash(dash.data(), c.dashEntries, 0);
        EXPECT_EQ(p->pathInfo->BorderStyleForPathInfo(kWhite), c.expected) << c.name;
        p->release();
    }
}

TEST_F(JXDocxRunPathBordersTest, TwoParallelLines) {
    // The clear space is the centre distance less half of each weight. With weights 3 and 1 that
    // is the distance minus 2, so 5, 4, 3 and 2.1 leave 3, 2, 1 and 0.1: large, medium, small and
    // touching, the last read as one line. Equal weights give a double line instead of a thick and
    // thin pair.
    struct Case {
        const char* name;
        float weightA, weightB, centreDistance;
        int expected;
        float gap; // -1: left untouched
    } cases[] = {
        {"equal weights: double", 1, 1, 2, JXDocx_Border_Style_Double, -1},
        {"large gap", 3, 1, 5, JXDocx_Border_Style_ThickThinLargeGap, 3},
        {"medium gap", 3, 1, 4, JXDocx_Border_Style_ThickThinMediumGap, -1},
        {"small gap", 3, 1, 3, JXDocx_Border_Style_ThickThinSmallGap, -1},
        {"touching", 3, 1, 2.1f, JXDocx_Border_Style_Single, -1},
    };
    for (const Case& c : cases) {
        JXDocxRunPath* a = makeLine(0, 10, 100, 10, strokedWith(c.weightA), 0);
        JXDocxRunPath* b = makeLine(0, 10 + c.centreDistance, 100, 10 + c.centreDistance,
                                    strokedWith(c.weightB), 1);
        JXArray* pair = arrayOf({a, b});
        // The value -1 cannot be a real gap, so it shows whether the call wrote to the variable.
        // Only the large-gap row does, with 5 - 2 = 3.
        float gap = -1;
        EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(pair, kP1, kP2, kWhite, &gap), c.expected)
            << c.name;
        EXPECT_FLOAT_EQ(gap, c.gap) << c.name;
        EXPECT_EQ(a->borderStyle, JXDocx_Border_Style_Single) << c.name;
        pair->release();
        a->release();
        b->release();
    }
}

TEST_F(JXDocxRunPathBordersTest, LaterLineCoveringTheEarlier) {
    JXDocxRunPath* under = makeLine(0, 10, 100, 10, strokedWith(1), 0);
    // Drawn later on the same height and half a unit longer, this line hides the one below. The
    // pair therefore takes the dashed style of the upper line and does not count as a double
    // border.
    JXDocxRunPath* over = makeLine(0, 10, 100.5f, 10, strokedWith(1, 0, 0, 0), 1);
    const double dash[] = {2, 2};
    over->pathInfo->setStrokeDash(dash, 2, 0);
    JXArray* pair = arrayOf({under, over});
    EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(pair, kP1, kP2, kWhite, nullptr),
              JXDocx_Border_Style_Dashed);
    pair->release();
    under->release();
    over->release();
}

TEST_F(JXDocxRunPathBordersTest, CountsOfPaths) {
    JXArray* none = new JXArray();
    EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(none, kP1, kP2, kWhite, nullptr),
              JXDocx_Border_Style_Nil);
    EXPECT_FLOAT_EQ(JXDocxRunPath::MaxBorderWidthForRunPaths(none), 0);
    none->release();

    // The vector keeps the creating references, so the line taken out of the array further down
    // stays valid until the final loop.
    std::vector<JXDocxRunPath*> lines;
    JXArray* four = new JXArray();
    for (int i = 0; i < 4; i++) {
        lines.push_back(makeLine(0, 10.0f + 3 * i, 100, 10.0f + 3 * i, strokedWith(1), i));
        four->addObject(lines.back());
    }
    EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(four, kP1, kP2, kWhite, nullptr),
              JXDocx_Border_Style_Triple);
    four->removeLastObject();
    EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(four, kP1, kP2, kWhite, nullptr),
              JXDocx_Border_Style_Triple)
        << "three equal lines";
    // The colour object is cleared before the plain colour is set, so white is the last value
    // written. The middle line then matches the background and drops out, which leaves two visible
    // lines.
    lines[1]->pathInfo->setStrokecolor(nullptr);
    lines[1]->pathInfo->strokeDocxColor = kWhite; // invisible middle line
    EXPECT_EQ(JXDocxRunPath::BorderStyleForRunPaths(four, kP1, kP2, kWhite, nullptr),
              JXDocx_Border_Style_Double);
    four->release();
    for (JXDocxRunPath* p : lines) {
        p->release();
    }
}

TEST_F(JXDocxRunPathBordersTest, FindingTheLinesOfAnEdge) {
    JXDocxRunPath* a = makeLine(0, 10, 100, 10, strokedWith(1), 0);
    // This line lies 0.5 from the first and counts as the same border, so only the first of the
    // two is kept. The line at 12 is 2 away and stays as a border of its own.
    JXDocxRunPath* b = makeLine(0, 10.5f, 100, 10.5f, strokedWith(1), 1);
    JXDocxRunPath* c = makeLine(0, 12, 100, 12, strokedWith(1), 2);
    JXDocxRunPath* hidden = makeLine(0, 20, 100, 20, strokedWith(1, 255, 255, 255), 3);
    JXArray* all = arrayOf({a, b, c, hidden});
    JXArray* kept = JXDocxRunPath::FindBorderRunPathArray(all, kP1, kP2, kWhite);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->count, 2);
    EXPECT_EQ(kept->slots[0], a);
    EXPECT_EQ(kept->slots[1], c);
    EXPECT_EQ(hidden->borderStyle, JXDocx_Border_Style_Nil);
    kept->release();
    EXPECT_EQ(JXDocxRunPath::FindBorderRunPathArray(nullptr, kP1, kP2, kWhite), nullptr);

    JXDocxRunPath* box = makeRect(0, 0, 20, 20, filledWith(0, 0, 0), 4);
    JXArray* filledOnly = arrayOf({box});
    // A group without strokes reports 0.01, not the 0 that an empty array gives.
    EXPECT_FLOAT_EQ(JXDocxRunPath::MaxBorderWidthForRunPaths(filledOnly), 0.01f);
    EXPECT_FLOAT_EQ(JXDocxRunPath::MaxBorderWidthForRunPaths(all), 1);
    filledOnly->release();

    EXPECT_TRUE(a->isBorderEqualToPath(b));
    EXPECT_FALSE(a->isBorderEqualToPath(hidden));
    EXPECT_FALSE(a->isBorderEqualToPath(box));
    all->release();
    for (JXDocxRunPath* p : {a, b, c, hidden, box}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathBordersTest, HandMadeFrameCountsAlongAVerticalEdge) {
    // One filled path of two bars: its own record gives no line, its bar along the edge does.
    JXDocxRunPath* frame =
        makePath({{0, 0}, {2, 0}, {2, 50}, {0, 50}, {0, 0}}, true, filledWith(0, 0, 0), 0);
    JXPath* two = new JXPath(frame->runJXPath);
    two->moveTo(60, 0);
    two->lineTo(100, 0);
    two->lineTo(100, 50);
    two->lineTo(60, 50);
    two->close(true);
    frame->setRunJXPath(two);
    two->release();
    // At 100 by 50 the record reads as a filled box, so a line found along the edge can come only
    // from a sub-path.
    frame->pathInfo->displayWidth = 100; // no thin bar as a whole
    EXPECT_EQ(frame->pathInfo->BorderStyleForPathInfo(kWhite), JXDocx_Border_Style_Nil);
    EXPECT_EQ(JXDocxRunPath::RunPath(frame, JXPoint{0, 0}, JXPoint{0, 50}, kWhite),
              JXDocx_Border_Style_Single);
    // An edge at x = 30 falls between the bar, which ends at 2, and the box, which starts at 60.
    EXPECT_EQ(JXDocxRunPath::RunPath(frame, JXPoint{30, 0}, JXPoint{30, 50}, kWhite),
              JXDocx_Border_Style_Nil);
    // The query rectangle takes 2 by 10 from the bar and the part from 60 to 70, 10 by 10, from
    // the box: 20 + 100 = 120.
    EXPECT_FLOAT_EQ(frame->areaIntersectionRect(JXRect{{0, 0}, {70, 10}}), 2 * 10 + 10 * 10);
    frame->release();
}

TEST_F(JXDocxRunPathBordersTest, TakenOverPathReplacesTheSubPathsBuiltBefore) {
    JXDocxRunPath* frame =
        makePath({{0, 0}, {2, 0}, {2, 50}, {0, 50}, {0, 0}}, true, filledWith(0, 0, 0), 0);
    // The first path's sub-paths are built here and must not outlive it.
    EXPECT_FLOAT_EQ(frame->areaIntersectionRect(JXRect{{0, 0}, {70, 10}}), 2 * 10);
    JXPath* bar = new JXPath();
    bar->moveTo(60, 0);
    bar->lineTo(100, 0);
    bar->lineTo(100, 50);
    bar->lineTo(60, 50);
    bar->close(true);
    // The curve sets the curve flag but lies far outside the query rectangle, so it adds nothing
    // to the area measured below.
    bar->moveTo(200, 200);
    bar->curveTo(210, 200, 220, 210, 220, 220);
    frame->adoptRunJXPath(bar);
    EXPECT_EQ(frame->getRunJXPath(), bar); // held, not copied
    bar->release();
    EXPECT_TRUE(frame->isHaveCurve);
    EXPECT_FLOAT_EQ(frame->boundingBox.origin.x, 60);
    // Had the old bar stayed behind, the result would be 120 instead of 100.
    EXPECT_FLOAT_EQ(frame->areaIntersectionRect(JXRect{{0, 0}, {70, 10}}), 10 * 10);
    frame->release();
}
