/*
 * Feeds hand-made paths and lines to the table parser and to table areas, then checks which are
 * taken for tables and how grid points fall into rows. The path builders return a new array that
 * the caller releases; the tests then either let the parser form areas from the paths or build an
 * area straight from lines. An area judges what it holds at the time of the call, so filled shapes
 * lying inside it must be put in otherRunPaths before isValidTableArea or isGraphChart is asked.
 */
#include "word/JXDocxTableArea.h"

#include "foundation/JXArray.h"
#include "support/TableTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTableParser.h"
#include "word/JXDocxTablePoint.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxTableAreaTest : public WordTest {};

struct Seg {
    float x1, y1, x2, y2;
};

// Passes p's ownership to the array: the array takes its own hold, then the maker's reference is
// dropped. The pointer stays usable only while some array still holds the path.
void addPath(JXArray* paths, JXDocxRunPath* p) {
    paths->addObject(p);
    p->release();
}

// 3 x 3 cells whose top-left 2 x 2 block is one cell: the inner lines stop short of it.
JXArray* mergedBlockPaths() {
    auto* paths = new JXArray();
    const float xs[] = {0, 100, 200, 300}, ys[] = {0, 40, 80, 120};
    // y 40 is missing here because a full-width line there would cut the merged block; it is drawn
    // below from x 200 to 300 only.
    for (float y : {ys[0], ys[2], ys[3]}) {
        addPath(paths, makeLine(0, y, 300, y, strokedWith(1), 0));
    }
    addPath(paths, makeLine(xs[2], ys[1], xs[3], ys[1], strokedWith(1), 0));
    for (float x : {xs[0], xs[2], xs[3]}) {
        addPath(paths, makeLine(x, 0, x, 120, strokedWith(1), 0));
    }
    // In the same way the line at x 100 starts at y 80, under the merged block.
    addPath(paths, makeLine(xs[1], ys[2], xs[1], ys[3], strokedWith(1), 0));
    return paths;
}

// A line with ticks across it: every point lies on one row (or, upright, in rows of one).
JXArray* rulerPaths(bool upright) {
    auto* paths = new JXArray();
    auto add = [&](float x1, float y1, float x2, float y2) {
        // Upright swaps x and y, so the long line from (0, 100) to (300, 100) runs from (100, 0)
        // to (100, 300) and the ticks turn horizontal with it.
        addPath(paths, upright ? makeLine(y1, x1, y2, x2, strokedWith(1), 0)
                               : makeLine(x1, y1, x2, y2, strokedWith(1), 0));
    };
    add(0, 100, 300, 100);
    // The ticks reach 3 to either side of the long line and cross it at five points, all at y 100,
    // so no second row of points can arise.
    for (float x : {50.f, 100.f, 150.f, 200.f, 250.f}) {
        add(x, 97, x, 103);
    }
    return paths;
}

// A grid whose lines are thin filled bars, as office programs often draw them.
JXArray* barGridPaths() {
    auto* paths = new JXArray();
    const float t = 0.5f;
    for (float y : {0.f, 50.f, 100.f, 150.f}) {
        addPath(paths, makeRect(0, y, 300, t, filledWith(0, 0, 0), 0));
    }
    for (float x : {0.f, 100.f, 200.f, 300.f}) {
        addPath(paths, makeRect(x, 0, t, 150, filledWith(0, 0, 0), 0));
    }
    return paths;
}

// Axes and four filled bars standing on the x axis.
JXArray* barChartPaths(JXArray* bars) {
    auto* paths = new JXArray();
    addPath(paths, makeLine(40, 300, 400, 300, strokedWith(1), 0));
    addPath(paths, makeLine(40, 20, 40, 300, strokedWith(1), 1));
    float x = 60;
    for (float h : {200.f, 120.f, 250.f, 80.f}) {
        // The top is 300 - h so that the bars share their base at y 300: a bar of 200 spans y 100
        // to 300. The same object goes into both arrays, and bars must take its hold before
        // addPath drops the maker's reference.
        JXDocxRunPath* bar = makeRect(x, 300 - h, 30, h, filledWith(40, 90, 200), 2);
        bars->addObject(bar);
        addPath(paths, bar);
        x += 50;
    }
    return paths;
}

} // namespace

TEST_F(JXDocxTableAreaTest, SyntheticGrids) {
    JXArray* none = new JXArray();
    JXArray* bars = new JXArray();
    JXArray* header = new JXArray();
    // Three rectangles of 100 x 50 cover exactly the first row of the 3 x 3 grid they are added
    // to.
    for (float x : {0.f, 100.f, 200.f}) {
        addPath(header, makeRect(x, 0, 100, 50, filledWith(200, 200, 200), 0));
    }
    // 64 columns need 65 x positions. The loop makes 66: 0 to 640 go to xs64 and 650 alone to
    // xs65, which then gets the other 65 put in front and so describes 65 columns.
    std::vector<float> xs64, xs65;
    for (int i = 0; i <= 65; ++i) {
        (i <= 64 ? xs64 : xs65).push_back(10.f * i);
    }
    xs65.insert(xs65.begin(), xs64.begin(), xs64.end());
    JXArray* shadedGrid = gridPaths({0, 100, 200, 300}, {0, 50, 100, 150});
    shadedGrid->addObjectsFromArray(header);
    struct Case {
        const char* name;
        JXArray* paths;
        JXArray* others; // paths the page finds inside the area
        bool table;
        // Counts of grid points, not cells: 3 columns give 4 points in a row. They are not read
        // when no table is expected.
        long rows, perRow;
    } cases[] = {
        {"a plain 3 x 3 grid", gridPaths({0, 100, 200, 300}, {0, 50, 100, 150}), none, true, 4, 4},
        {"a merged 2 x 2 block, its grid completed", mergedBlockPaths(), none, true, 4, 4},
        {"lines drawn as thin filled bars (no arrow heads)", barGridPaths(), none, true, 4, 4},
        {"a box with one line across", gridPaths({0, 150, 300}, {0, 80}), none, true, 2, 3},
        {"a shaded header row", shadedGrid, header, true, 4, 4},
        {"a bar chart", barChartPaths(bars), bars, false, 0, 0},
        {"64 columns", gridPaths(xs64, {0, 20, 40}), none, true, 3, 65},
        {"65 columns: more than the grid holds", gridPaths(xs65, {0, 20, 40}), none, false, 0, 0},
        {"a ruler: all points on one row", rulerPaths(false), none, false, 0, 0},
        {"an upright ruler: rows of one point", rulerPaths(true), none, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parser = new JXDocxTableParser();
        offerPaths(parser, c.paths, {600, 800});
        JXArray* areas = parser->createAllTableAreas(nullptr);
        // Refused cases must yield one area too, so it is isValidTableArea that turns them down
        // and not the search for areas. The check also guards the read of slots[0].
        ASSERT_EQ(areas->count, 1);
        auto* area = static_cast<JXDocxTableArea*>(areas->slots[0]);
        // Has to come before the verdict: the bar chart is recognised by the filled shapes found
        // here, while the shaded header, also filled, must not turn its grid into a chart.
        area->otherRunPaths->addObjectsFromArray(c.others);
        EXPECT_EQ(area->isValidTableArea(nullptr), c.table);
        if (c.table && area->tablePointRows != nullptr) {
            ASSERT_EQ(area->tablePointRows->count, c.rows);
            for (long r = 0; r < c.rows; ++r) {
                // Each row has to be full, even where lines are missing. In the merged block the
                // lines at y 40 cross only at x 200 and 300, yet that row must hold 4 points.
                EXPECT_EQ(static_cast<JXArray*>(area->tablePointRows->slots[r])->count, c.perRow);
            }
        }
        areas->release();
        parser->release();
        c.paths->release();
    }
    header->release();
    bars->release();
    none->release();
}

TEST_F(JXDocxTableAreaTest, BarChartAndShadedHeaderTellApart) {
    JXArray* bars = new JXArray();
    JXArray* paths = barChartPaths(bars);
    auto* parser = new JXDocxTableParser();
    offerPaths(parser, paths, {600, 800});
    JXArray* areas = parser->createAllTableAreas(nullptr);
    ASSERT_EQ(areas->count, 1);
    auto* area = static_cast<JXDocxTableArea*>(areas->slots[0]);
    EXPECT_FALSE(area->isGraphChart()) << "without filled shapes inside, no chart";
    // The same area is asked twice: the answer has to follow otherRunPaths and must not be kept
    // from the first call.
    area->otherRunPaths->addObjectsFromArray(bars);
    EXPECT_TRUE(area->isGraphChart());
    areas->release();
    parser->release();
    paths->release();
    bars->release();
}

// Lines go straight into an area, without the parser, to test isValidTableLines by itself. The 100
// x 50 box fails for having four lines, as five lines pass on a much smaller box; at a height of
// 50, a width of 5.9 fails and 6 passes.
TEST_F(JXDocxTableAreaTest, LineSieves) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        bool validLines;
    } cases[] = {
        {"one box of four lines",
         {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}},
         false},
        {"five lines over a box 5.9 wide",
         {{0, 0, 5.9f, 0},
          {0, 25, 5.9f, 25},
          {0, 50, 5.9f, 50},
          {0, 0, 0, 50},
          {5.9f, 0, 5.9f, 50}},
         false},
        {"five lines over 6 x 50",
         {{0, 0, 6, 0}, {0, 25, 6, 25}, {0, 50, 6, 50}, {0, 0, 0, 50}, {6, 0, 6, 50}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* lines = new JXArray();
        for (const Seg& s : c.lines) {
            JXDocxTableLine* l = makeTableLine(s.x1, s.y1, s.x2, s.y2);
            lines->addObject(l);
            l->release();
        }
        auto* area = new JXDocxTableArea(lines);
        EXPECT_EQ(area->isValidTableLines(), c.validLines);
        area->release();
        lines->release();
    }
}

TEST_F(JXDocxTableAreaTest, ShortLinesWatermarksAndTwoShapes) {
    auto build = [](std::vector<Seg> segs, float alpha, long transparent) {
        auto* lines = new JXArray();
        for (const Seg& s : segs) {
            JXDocxTableLine* l = makeTableLine(s.x1, s.y1, s.x2, s.y2);
            // The count before adding is the index of the current line, so the first "transparent"
            // lines get the alpha and the rest stay as made.
            if (lines->count < transparent) {
                l->initRunPath->pathInfo->setStrokeAlpha(alpha);
            }
            lines->addObject(l);
            l->release();
        }
        auto* area = new JXDocxTableArea(lines);
        // The area is used after this release, so it must keep its lines by itself. The caller
        // releases the area.
        lines->release();
        return area;
    };
    std::vector<Seg> ninesShort{{0, 0, 300, 0}, {0, 50, 300, 50}};
    // Eight dashes of length 4 join two lines of 300, which makes 8 short lines in 10.
    for (int i = 0; i < 8; ++i) {
        ninesShort.push_back({10.f * i, 20, 10.f * i + 4, 20});
    }
    JXDocxTableArea* eightOfTen = build(ninesShort, 1, 0);
    // Called for its effect of moving short lines from tableLines to shortTableLines; the verdict
    // itself is not checked.
    eightOfTen->isValidTableArea(nullptr);
    EXPECT_EQ(eightOfTen->shortTableLines->count, 8) << "8 of 10 short: set aside, go on";
    EXPECT_EQ(eightOfTen->tableLines->count, 2);
    eightOfTen->release();
    // Swapping a long line for one of length 3 makes 9 of 10 short. The refusal comes before any
    // line is moved, hence the empty shortTableLines.
    ninesShort[1] = {100, 30, 103, 30};
    JXDocxTableArea* nineOfTen = build(ninesShort, 1, 0);
    EXPECT_FALSE(nineOfTen->isValidTableArea(nullptr));
    EXPECT_EQ(nineOfTen->shortTableLines->count, 0) << "9 of 10 short: refused at once";
    nineOfTen->release();

    std::vector<Seg> six{{0, 0, 90, 0}, {0, 30, 90, 30}, {0, 60, 90, 60},
                         {0, 0, 0, 60}, {45, 0, 45, 60}, {90, 0, 90, 60}};
    // Five faint lines of six (83%) make a watermark and four of six (67%) do not; the grid itself
    // is the same both times, so the alpha alone decides.
    JXDocxTableArea* fiveFaint = build(six, 0.5f, 5);
    EXPECT_TRUE(fiveFaint->isWaterMark());
    EXPECT_FALSE(fiveFaint->isValidTableArea(nullptr));
    fiveFaint->release();
    JXDocxTableArea* fourFaint = build(six, 0.5f, 4);
    EXPECT_FALSE(fourFaint->isWaterMark());
    EXPECT_TRUE(fourFaint->isValidTableArea(nullptr));
    fourFaint->release();

    // In the first pair the second box spans x 50 to 150 and y -50 to 150, passing right through
    // the first. In the last it spans x -2 to 98, so its top and bottom edges do cross the other's
    // left side, but by too little to count.
    struct Shapes {
        const char* name;
        JXRect a, b;
        bool table;
    } shapes[] = {
        {"two filled boxes crossing", {{0, 0}, {200, 100}}, {{50, -50}, {100, 200}}, true},
        {"two filled boxes apart", {{0, 0}, {100, 100}}, {{300, 0}, {100, 100}}, false},
        {"one box inside the other, sticking out by 2",
         {{0, 0}, {200, 100}},
         {{-2, 20}, {100, 60}},
         false},
    };
    for (const Shapes& s : shapes) {
        SCOPED_TRACE(s.name);
        auto* paths = new JXArray();
        for (JXRect r : {s.a, s.b}) {
            addPath(paths, makeRect(r.origin.x, r.origin.y, r.size.width, r.size.height,
                                    filledWith(0, 0, 0), 0));
        }
        auto* parser = new JXDocxTableParser();
        offerPaths(parser, paths, {600, 800});
        // The lines of both boxes go into one area even when the boxes lie apart, which leaves the
        // decision to isValidTableArea.
        JXArray* lines = parser->creatTableLines();
        auto* area = new JXDocxTableArea(lines);
        EXPECT_EQ(area->isValidTableArea(nullptr), s.table);
        area->release();
        lines->release();
        parser->release();
        paths->release();
    }
}

TEST_F(JXDocxTableAreaTest, PointsFallIntoRowsWithinThree) {
    auto* points = new JXArray();
    // Given out of order on purpose. The distance counts from the row's first y, not from the
    // nearest point: 3.1 lies only 0.1 from 3.0 but 3.1 from 0, so it opens a new row. Within a
    // row the points are sorted by x.
    for (JXPoint p : std::vector<JXPoint>{{50, 3.0f}, {0, 0}, {20, 3.1f}, {10, 3.1f}}) {
        auto* tp = new JXDocxTablePoint();
        tp->point = p;
        points->addObject(tp);
        tp->release();
    }
    JXArray* rows = JXDocxTableArea::SortTablePointsGroup(points);
    ASSERT_EQ(rows->count, 2);
    auto* first = static_cast<JXArray*>(rows->slots[0]);
    ASSERT_EQ(first->count, 2) << "3.0 apart: one row";
    EXPECT_FLOAT_EQ(static_cast<JXDocxTablePoint*>(first->slots[0])->point.x, 0);
    EXPECT_FLOAT_EQ(static_cast<JXDocxTablePoint*>(first->slots[1])->point.x, 50);
    auto* second = static_cast<JXArray*>(rows->slots[1]);
    ASSERT_EQ(second->count, 2) << "3.1 apart: a row of its own";
    EXPECT_FLOAT_EQ(static_cast<JXDocxTablePoint*>(second->slots[0])->point.x, 10);
    rows->release();
    points->release();
}
