/*
 * Places table lines along an edge between two grid points and checks which lines the border
 * takes, how much of the edge they must cover, and what style, width and colour come out. The
 * points must know the lines through them before a border is made, since the constructor picks its
 * lines from theirs. initProcessTableLines then has to run before the overlap, the paths or the
 * border properties are read; edge() does both steps.
 */
#include "word/JXDocxTableBorder.h"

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

class JXDocxTableBorderTest : public WordTest {};

struct Seg {
    float x1, y1, x2, y2;
    Paint paint = strokedWith(1);
};

JXArray* linesOf(const std::vector<Seg>& segs) {
    auto* lines = new JXArray();
    for (const Seg& s : segs) {
        JXDocxTableLine* l = makeTableLine(s.x1, s.y1, s.x2, s.y2, s.paint);
        lines->addObject(l);
        l->release();
    }
    return lines;
}

// A grid point knowing the lines through it, as the area gives them. The caller releases it.
JXDocxTablePoint* pointOn(JXArray* lines, float x, float y) {
    auto* p = new JXDocxTablePoint();
    p->point = {x, y};
    JXArray* through = JXDocxTableParser::FindInterTableLines(lines, p->point);
    p->setInterTableLines(through);
    through->release();
    return p;
}

// The border of the edge from (x1, y1) to (x2, y2), prepared. The caller releases it.
JXDocxTableBorder* edge(JXArray* lines, float x1, float y1, float x2, float y2) {
    JXDocxTablePoint* a = pointOn(lines, x1, y1);
    JXDocxTablePoint* b = pointOn(lines, x2, y2);
    // The last argument marks a horizontal edge. The comparison is exact, so both ends of a
    // horizontal edge must be given the very same y.
    auto* border = new JXDocxTableBorder(a, b, y1 == y2);
    border->initProcessTableLines();
    a->release();
    b->release();
    return border;
}

} // namespace

TEST_F(JXDocxTableBorderTest, EdgesTakeTheLinesAlongThem) {
    JXArray* lines = linesOf({{0, 0, 100, 0}, {0, 0, 0, 50}, {100, 0, 100, 50}, {0, 50, 60, 50}});
    JXDocxTableBorder* top = edge(lines, 0, 0, 100, 0);
    ASSERT_EQ(top->tableLineArray->count, 1) << "not the verticals through both ends";
    EXPECT_EQ(top->tableLineArray->slots[0], lines->slots[0]);
    EXPECT_FLOAT_EQ(top->length, 100);
    EXPECT_EQ(top->borderProperty().style, JXDocx_Border_Style_Single);
    top->release();

    // The right end of the bottom edge lies past the line's reach: no line, no border.
    JXDocxTableBorder* bottom = edge(lines, 0, 50, 100, 50);
    EXPECT_EQ(bottom->tableLineArray->count, 0);
    EXPECT_EQ(bottom->borderProperty().style, JXDocx_Border_Style_Nil);
    bottom->release();
    lines->release();
}

// The cover needed grows faster than the edge: from 20 to 40 the length doubles, while the minimum
// goes from 2.94 to 14.94, about five times as much.
TEST_F(JXDocxTableBorderTest, CoverNeededGrowsWithTheEdge) {
    struct Case {
        const char* name;
        float edgeLength, lineLength;
        bool covered;
    } cases[] = {
        {"edge 20, minimum 2.94: a line of 3 covers it", 20, 3, true},
        {"edge 20: a line of 2.9 does not", 20, 2.9f, false},
        {"edge 15 uses 2: a line of 2.1 covers it", 15, 2.1f, true},
        {"edge 40, minimum 14.94: a line of 14.9 does not", 40, 14.9f, false},
        {"edge 40: a line of 15 covers it", 40, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* lines = linesOf({{0, 0, c.lineLength, 0}});
        auto* a = new JXDocxTablePoint();
        auto* b = new JXDocxTablePoint();
        a->point = {0, 0};
        b->point = {c.edgeLength, 0};
        // Both points get the line by hand instead of through pointOn: a line of length 3 does not
        // reach the far end at x 20, so a search there would not find it and the cover rule would
        // never be tried.
        a->setInterTableLines(lines);
        b->setInterTableLines(lines);
        auto* border = new JXDocxTableBorder(a, b, true);
        border->initProcessTableLines();
        EXPECT_EQ(border->overlapLineArray->count, c.covered ? 1 : 0);
        EXPECT_EQ(border->runPathArray->count, c.covered ? 1 : 0);
        border->release();
        a->release();
        b->release();
        lines->release();
    }
}

// Widths go up to the next quarter: 0.6 is 2.4 quarters and becomes 3, or 0.75, while 1.0 is
// exactly 4 and stays. In the last case the black stroke lies 0.5 off the edge and must still win
// over the grey one lying on it.
TEST_F(JXDocxTableBorderTest, WidthAndColour) {
    struct Case {
        const char* name;
        std::vector<Seg> lines;
        float width; // -1: not checked
        JXDocx_Color color;
    } cases[] = {
        {"a black stroke of 0.6 rounds up to a quarter",
         {{0, 0, 100, 0, strokedWith(0.6f)}},
         0.75f,
         {0, 0, 0, 255}},
        {"a stroke of 1.0 stays 1.0", {{0, 0, 100, 0, strokedWith(1.0f)}}, 1.0f, {0, 0, 0, 255}},
        {"grey and black strokes side by side: black",
         {{0, 0, 100, 0, strokedWith(1, 128, 128, 128)}, {0, 0.5f, 100, 0.5f, strokedWith(1)}},
         -1,
         {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JXArray* lines = linesOf(c.lines);
        JXDocxTableBorder* border = edge(lines, 0, 0, 100, 0);
        JXDocx_Border p = border->borderProperty();
        if (c.width >= 0) {
            EXPECT_FLOAT_EQ(p.size, c.width);
        }
        // Red alone tells the colours apart here, as the strokes are grey (128) or black (0).
        EXPECT_EQ(p.color.r, c.color.r);
        EXPECT_EQ(p.color.a, c.color.a);
        border->release();
        lines->release();
    }

    JXArray* white = linesOf({{0, 0, 100, 0, strokedWith(1, 255, 255, 255)}});
    JXDocxTableBorder* border = edge(white, 0, 0, 100, 0);
    JXDocx_Color c = border->borderColor();
    EXPECT_EQ(c.r, 0);
    // Alpha 1 sets this result apart from a real black, which has alpha 255.
    EXPECT_EQ(c.a, 1) << "only white lines: no colour found";
    border->release();
    white->release();
}

TEST_F(JXDocxTableBorderTest, ASharedLineStaysOnTheNextEdge) {
    JXArray* lines = linesOf({{0, 0, 0, 50}});
    JXDocxTablePoint* top = pointOn(lines, 0, 0);
    JXDocxTablePoint* bottom = pointOn(lines, 0, 50);
    auto* left = new JXDocxTableBorder(top, bottom, false);
    auto* right = new JXDocxTableBorder(top, bottom, false);
    // No initProcessTableLines here: the constructor alone fills tableLineArray. Both borders join
    // the same two points, so both start out with the same line.
    ASSERT_EQ(left->tableLineArray->count, 1);
    left->removeTableLinesFromNextBorder(right);
    EXPECT_EQ(left->tableLineArray->count, 0);
    EXPECT_EQ(right->tableLineArray->count, 1);
    // The length stays 50 although the border has lost its only line.
    EXPECT_FLOAT_EQ(left->length, 50);
    left->release();
    right->release();
    top->release();
    bottom->release();
    lines->release();
}
