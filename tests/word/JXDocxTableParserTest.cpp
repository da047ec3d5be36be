/*
 * Feeds hand-built paths to the table parser and checks what comes out at each stage. Paths
 * offered to a parser become sampled candidates, candidates are cut into ruling lines, and lines
 * are gathered into table areas. The flag isTableLine on the path itself is the state the tests
 * follow throughout: it is set for paths that yield lines and taken back by a clean-up for those
 * that end up in no table. Objects are reference counted by hand, so arrays returned by the parser
 * are released here as well.
 */
#include "word/JXDocxTableParser.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "support/TableTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunPath.h"
#include "word/JXDocxTableArea.h"
#include "word/JXDocxTableLine.h"
#include "word/JXDocxTablePoint.h"

#include <gtest/gtest.h>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxTableParserTest : public WordTest {};

// The cast is unchecked, so the array must hold ruling lines and i must be below its count.
JXDocxTableLine* lineAt(JXArray* a, long i) {
    return static_cast<JXDocxTableLine*>(a->slots[i]);
}

// Hands the caller's reference over to the array, so p stays usable only as long as something
// else, such as the array, still holds it.
void addPath(JXArray* paths, JXDocxRunPath* p) {
    paths->addObject(p);
    p->release();
}

} // namespace

TEST_F(JXDocxTableParserTest, PathsBecomeRulingLines) {
    struct Case {
        const char* name;
        std::vector<JXPoint> points;
        bool closed;
        float weight;
        bool offered; // addRunPathIfNeed's answer
        long lines;   // ruling lines cut from it; -1 when it is no candidate
    } cases[] = {
        {"a rectangle with a close", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, true, 1, true, 4},
        {"a slanted closing stroke still counts", {{0, 0}, {100, 0}, {100, 50}}, true, 1, true, 3},
        {"a slanted piece is no candidate", {{0, 0}, {100, 0}, {120, 50}}, false, 1, true, -1},
        {"a piece of 1 after rounding vanishes", {{0, 0}, {1.004f, 0}}, false, 1, true, 0},
        {"a piece of 1.01 stays", {{0, 0}, {1.01f, 0}}, false, 1, true, 1},
        {"line width 6.25 is accepted", {{0, 0}, {100, 0}}, false, 6.25f, true, 1},
        {"line width 6.26 is refused", {{0, 0}, {100, 0}}, false, 6.26f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXDocxRunPath* path = makePath(c.points, c.closed, strokedWith(c.weight), 0);
        // A new parser for each case keeps the counts below down to this one path.
        auto* parser = new JXDocxTableParser();
        parser->begainPage();
        EXPECT_EQ(parser->addRunPathIfNeed(path), c.offered);
        // The answer above does not tell whether a path was sampled: the open slanted piece is
        // answered true and yet is missing here.
        EXPECT_EQ(parser->allSampleRunPaths->count, c.lines < 0 ? 0 : 1);
        JXArray* lines = parser->creatTableLines();
        EXPECT_EQ(lines->count, c.lines < 0 ? 0 : c.lines);
        // Being sampled is not enough for the flag. The piece of 1.004 is sampled but yields no
        // line, so its path must end up unflagged.
        EXPECT_EQ(path->isTableLine, c.lines > 0);
        // The closing stroke is cut last: the rectangle gives three drawn lines plus the one from
        // (0, 50) back to (0, 0).
        if (c.closed && lines->count > 0) {
            JXDocxTableLine* last = lineAt(lines, lines->count - 1);
            EXPECT_FLOAT_EQ(last->endPoint.x, 0) << "the close runs back to the first corner";
            EXPECT_FLOAT_EQ(last->endPoint.y, 0);
            EXPECT_EQ(last->initRunPath, path);
        }
        lines->release();
        parser->release();
        path->release();
    }

    // Only line-tos, no move-to: not a candidate.
    JXDocxRunPath* orphan = makeLine(0, 0, 100, 0, strokedWith(1), 0);
    JXPath* raw = new JXPath();
    raw->moveTo(JXPoint{0, 0});
    raw->lineTo(JXPoint{100, 0});
    // Overwriting the move-to leaves a path of two line-tos with no starting point.
    raw->elements[0].type = kJXPathElementTypeAddLineToPoint;
    orphan->setRunJXPath(raw);
    raw->release();
    // Set beforehand so that the false below proves the detection clears the flag, rather than
    // finding it unset.
    orphan->isTableLine = true;
    JXDocxTableParser::DetectPathIsTableLine(orphan);
    EXPECT_FALSE(orphan->isTableLine);
    orphan->release();
}

TEST_F(JXDocxTableParserTest, FramesAroundThePage) {
    const JXSize page{600, 800};
    // The percentages are shares of the page's area: 500 x 672 is 336000 of 480000, or 70 %, and
    // 598 x 798 is just over 99 %.
    struct Case {
        const char* name;
        JXSize pageSize;
        JXRect frame;
        int bordersType;
        bool frameOut; // out of the grid, and given back to the page by the clean-up
    } cases[] = {
        {"70 % of the page: page borders", page, {{50, 50}, {500, 672}}, 2, true},
        {"99 % of the page: out of the grid, still drawn", page, {{1, 1}, {598, 798}}, 0, true},
        {"95 % of the page: stays a ruling frame", page, {{10, 10}, {580, 784}}, 0, false},
        {"40 % of the page: stays", page, {{50, 50}, {400, 480}}, 0, false},
        {"a page 100 wide never gets borders", {100, 800}, {{5, 50}, {90, 500}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* paths = gridPaths({150, 250, 350}, {150, 250, 350});
        // Not added through addPath, because the test needs its own reference to read the frame's
        // flag at the end.
        JXDocxRunPath* frame = makeRect(c.frame.origin.x, c.frame.origin.y, c.frame.size.width,
                                        c.frame.size.height, strokedWith(2, 255, 0, 0), 9);
        // The usual grid reaches x = 350, far outside a page 100 wide, so a narrower one that fits
        // inside the frame replaces it.
        if (c.pageSize.width <= 100) {
            paths->release();
            paths = gridPaths({20, 50, 80}, {150, 250, 350});
        }
        paths->addObject(frame);
        auto* parser = new JXDocxTableParser();
        offerPaths(parser, paths, c.pageSize);
        JXArray* areas = parser->createAllTableAreas(nullptr);
        // Leaving the grid and becoming page borders are separate outcomes: the 99 % frame does
        // the first without the second.
        EXPECT_EQ(parser->pageBordersType, c.bordersType);
        if (c.bordersType == 2) {
            EXPECT_EQ(parser->pageBorders.top.style, JXDocx_Border_Style_Single);
            EXPECT_FLOAT_EQ(parser->pageBorders.left.size, 2);
            EXPECT_EQ(parser->pageBorders.bottom.color.r, 255);
            EXPECT_FLOAT_EQ(parser->pageBorders.top.space, c.frame.origin.y);
            // The left origin serves for the right side because this frame is centred across the
            // page: 600 - (50 + 500) is 50 too.
            EXPECT_FLOAT_EQ(parser->pageBorders.right.space, c.frame.origin.x);
        } else {
            EXPECT_EQ(parser->pageBorders.top.style, JXDocx_Border_Style_None);
        }
        // A frame that stays among the ruling lines joins the grid's area.
        ASSERT_EQ(areas->count, 1);
        auto* area = static_cast<JXDocxTableArea*>(areas->slots[0]);
        EXPECT_EQ(area->runPaths->containObject(frame), !c.frameOut);
        EXPECT_TRUE(area->isValidTableArea(nullptr));
        parser->clearTableLineInvalidRunPaths();
        EXPECT_EQ(frame->isTableLine, !c.frameOut);
        // The clean-up must be selective: the grid's own paths keep their flag whatever happens to
        // the frame.
        EXPECT_TRUE(static_cast<JXDocxRunPath*>(paths->slots[0])->isTableLine);
        areas->release();
        parser->endPage();
        EXPECT_EQ(parser->allTableLines->count, 0);
        parser->release();
        frame->release();
        paths->release();
    }
}

TEST_F(JXDocxTableParserTest, TooFewLinesAndStops) {
    // Two strokes meeting at a corner enclose no cell. Their lines stay in allTableLines but are
    // marked invalid, and the clean-up then unflags the path.
    auto* paths = new JXArray();
    addPath(paths, makeLine(0, 0, 100, 0, strokedWith(1), 0));
    addPath(paths, makeLine(0, 0, 0, 100, strokedWith(1), 1));
    auto* parser = new JXDocxTableParser();
    offerPaths(parser, paths, {600, 800});
    JXArray* areas = parser->createAllTableAreas(nullptr);
    EXPECT_EQ(areas->count, 0);
    ASSERT_EQ(parser->allTableLines->count, 2);
    EXPECT_TRUE(lineAt(parser->allTableLines, 0)->isInvalid);
    EXPECT_TRUE(lineAt(parser->allTableLines, 1)->isInvalid);
    parser->clearTableLineInvalidRunPaths();
    EXPECT_FALSE(static_cast<JXDocxRunPath*>(paths->slots[0])->isTableLine);
    areas->release();
    paths->release();

    paths = gridPaths({0, 100, 200}, {0, 50, 100});
    offerPaths(parser, paths, {600, 800});
    // Already set before the call, so a grid that could form a table gives no areas. The result is
    // still an array to release, not null.
    std::atomic<bool> stop{true};
    areas = parser->createAllTableAreas(&stop);
    EXPECT_EQ(areas->count, 0);
    areas->release();
    parser->release();
    paths->release();
}

TEST_F(JXDocxTableParserTest, LinesThroughPointsAndOverlaps) {
    auto* lines = new JXArray();
    for (JXDocxTableLine* l : {makeTableLine(0, 0, 100, 0), makeTableLine(50, -50, 50, 50),
                               makeTableLine(0, 30, 100, 30)}) {
        lines->addObject(l);
        l->release();
    }
    // The point lies on the first horizontal and on the vertical crossing it; the other horizontal
    // is 30 away.
    JXArray* through = JXDocxTableParser::FindInterTableLines(lines, {50, 0});
    EXPECT_EQ(through->count, 2);
    through->release();
    // This is 12 past the first line's end at x = 100, within the allowance, while the other two
    // lines are too far off.
    through = JXDocxTableParser::FindInterTableLines(lines, {112, 0});
    EXPECT_EQ(through->count, 1) << "prolonged by up to 15.1";
    through->release();

    auto* a = new JXDocxTablePoint();
    auto* b = new JXDocxTablePoint();
    a->point = {10, 0};
    // A span of 1.5 would pass the requested 0.5 but fails the raised minimum of 2; the later span
    // of 3 passes and matches only the line at y = 0.
    b->point = {11.5f, 0};
    JXArray* over = JXDocxTableParser::FindTableLinesOverlap(lines, a, b, 0.5f);
    EXPECT_EQ(over->count, 0) << "a minimum of 0.5 is raised to 2";
    over->release();
    b->point = {13, 0};
    over = JXDocxTableParser::FindTableLinesOverlap(lines, a, b, 0.5f);
    EXPECT_EQ(over->count, 1);
    over->release();
    a->release();
    b->release();

    EXPECT_FALSE(JXDocxTableParser::KDIsCanMergeRects(lines));
    lines->release();
}
