/*
 * Checks single path runs and the searches over lists of them. A run is classified from its
 * points, its bounding box follows from that shape and its style record, and the searches use both
 * to pick out small shapes, page backgrounds, frames, covered pictures and drawings too dense to
 * keep as shapes. The second half writes runs as VML and compares the text, where lengths appear
 * in twentieths of a point inside paths. Some calls change the style record while writing, so the
 * order of steps within those tests matters.
 */
#include "word/JXDocxRunPath.h"

#include "foundation/JXArray.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "foundation/JXTextFileWriter.h"
#include "foundation/JXXMLFileWriter.h"
#include "scan/JXPDFLineUtilities.h"
#include "support/WordTestSupport.h"
#include "word/JXDocxPathInfo.h"
#include "word/JXDocxRunImage.h"
#include "word/JXDocxUtilities.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace wordtest;

namespace {

class JXDocxRunPathTest : public WordTest {};

std::string vml(JXDocxRunPath* r) {
    return xmlOf([&](JXXMLFileWriter* w) { r->writeWithXMLWriter(w); });
}

void expectRect(JXRect r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

} // namespace

TEST_F(JXDocxRunPathTest, Classification) {
    // Points closer than about a thousandth are dropped before the shape is judged. The three
    // points near (5, 5) shrink to one, and the six-point outline shrinks to four corners, which
    // make a rectangle even without a closing point. The value 7.1f is slightly below 7.1, so that
    // square still falls within the limit, while 7.2 does not.
    struct Case {
        const char* name;
        std::vector<JXPoint> points;
        int type;
    } cases[] = {
        {"horizontal", {{10, 50}, {110, 50}}, JXDocxRunPathLineType_Horizontal},
        {"vertical", {{10, 50}, {10, 150}}, JXDocxRunPathLineType_Vertical},
        {"slanted", {{0, 0}, {30, 40}}, JXDocxRunPathLineType_Italic},
        {"one point after dropping repeats",
         {{5, 5}, {5.0005f, 5.0005f}, {5, 5.0009f}},
         JXDocxRunPathLineType_Italic},
        {"square of 7",
         {{0, 0}, {7, 0}, {7, 7}, {0, 7}, {0, 0}},
         JXDocxRunPathLineType_SmallSquare},
        {"square of 7.1 in single precision",
         {{0, 0}, {7.1f, 0}, {7.1f, 7.1f}, {0, 7.1f}, {0, 0}},
         JXDocxRunPathLineType_SmallSquare},
        {"square of 7.2",
         {{0, 0}, {7.2f, 0}, {7.2f, 7.2f}, {0, 7.2f}, {0, 0}},
         JXDocxRunPathLineType_Rectangle},
        {"repeated points",
         {{0, 0}, {0, 0}, {20, 0}, {20, 0.0005f}, {20, 10}, {0, 10}},
         JXDocxRunPathLineType_Rectangle},
        {"triangle", {{0, 0}, {20, 0}, {10, 15}, {0, 0}}, JXDocxRunPathLineType_Shape},
    };
    for (const Case& c : cases) {
        JXDocxRunPath* p = makePath(c.points, false, filledWith(0, 0, 0), 0);
        EXPECT_EQ(p->runLineType, c.type) << c.name;
        p->release();
    }

    // A path with curves arrives with an empty point array.
    JXDocxRunPath* curve = makeLine(0, 0, 10, 0, strokedWith(1), 0);
    JXArray* none = new JXArray();
    // Setting the points classifies the run again, so the former horizontal line becomes a general
    // shape.
    curve->setRunLinePointArray(none);
    EXPECT_EQ(curve->runLineType, JXDocxRunPathLineType_Shape);
    none->release();
    curve->release();
}

TEST_F(JXDocxRunPathTest, BoundingBoxOfHairlines) {
    JXDocxRunPath* stroked = makeLine(10, 50, 110, 50, strokedWith(2), 0);
    EXPECT_EQ(stroked->runLineType, JXDocxRunPathLineType_Horizontal);
    // The stroke of weight 2 reaches 1 to each side of y = 50, giving 49 to 51. The ends at x = 10
    // and 110 are not extended.
    expectRect(stroked->boundingBox, 10, 49, 100, 2);
    // Without a stroke the weight adds nothing, so the box has no height.
    JXDocxRunPath* filledOnly = makeLine(10, 50, 110, 50, filledWith(0, 0, 0), 0);
    expectRect(filledOnly->boundingBox, 10, 50, 100, 0);

    // Only the geometry is duplicated. A change to the style through either run shows in both,
    // unlike with pictures, whose image record is copied.
    JXDocxRunPath* copy = static_cast<JXDocxRunPath*>(stroked->copy());
    EXPECT_EQ(copy->pathInfo, stroked->pathInfo) << "the style record is shared";
    EXPECT_NE(copy->runJXPath, stroked->runJXPath);
    expectRect(copy->boundingBox, 10, 49, 100, 2);
    EXPECT_EQ(copy->runLineType, JXDocxRunPathLineType_Horizontal);
    EXPECT_EQ(copy->pdfScanIndex_original, -1);
    for (JXDocxRunPath* p : {stroked, filledOnly, copy}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, ComplexGroups) {
    // Three paths inside a 71 x 10 box: complex above 6 + 71 / 7.1 = 16 elements.
    auto group = [](int elementsOfFirst) {
        std::vector<JXPoint> pts;
        for (int i = 0; i < elementsOfFirst; i++) {
            // The points zigzag between heights 0 and 1 and stay within 0 to 70 across, so adding
            // elements does not enlarge the group's box or move the limit.
            pts.push_back({static_cast<float>(i % 71), static_cast<float>(i % 2)});
        }
        JXDocxRunPath* a = makePath(pts, false, strokedWith(0.1f), 0);
        JXDocxRunPath* b = makeLine(0, 10, 71, 10, strokedWith(0.1f), 1);
        JXDocxRunPath* c = makeLine(0, 5, 71, 5, strokedWith(0.1f), 2);
        JXArray* all = arrayOf({a, b, c});
        // The array holds its own references, so the group's runs live exactly as long as the
        // array that is returned.
        a->release();
        b->release();
        c->release();
        return all;
    };
    JXArray* dense = group(16); // 16 + 2 + 2 = 20 elements
    EXPECT_EQ(JXDocxRunPath::CountOfPoints(dense), 20);
    EXPECT_TRUE(JXDocxRunPath::IsRunPathsComplex2Image(dense));
    dense->release();
    // Here 12 + 2 + 2 is exactly the limit of 16, which does not count as above it.
    JXArray* sparse = group(12); // 16 elements
    EXPECT_FALSE(JXDocxRunPath::IsRunPathsComplex2Image(sparse));
    sparse->release();
    EXPECT_FALSE(JXDocxRunPath::IsRunPathsComplex2Image(nullptr));
}

TEST_F(JXDocxRunPathTest, SmallAndIconShapes) {
    // The rows sit close to the limits: lowering the height from 4 to 3.5 rules out a box 7 wide,
    // and 15.1 by 8 fails where 15 by 7.2 passes.
    struct Case {
        float w, h;
        bool icon;
    } cases[] = {{7, 4, true}, {7, 3.5f, false}, {15, 7.2f, true}, {15.1f, 8, false}};
    for (const Case& c : cases) {
        JXDocxRunPath* p = makeRect(0, 0, c.w, c.h, filledWith(0, 0, 0), 0);
        JXArray* one = arrayOf({p});
        JXArray* found = JXDocxRunPath::FindSmallRects(one);
        EXPECT_EQ(found->count == 1, c.icon) << c.w << " x " << c.h;
        found->release();
        one->release();
        p->release();
    }

    JXDocxRunPath* dot = makeRect(0, 0, 0.5f, 0.5f, filledWith(0, 0, 0), 0);
    // Filled and not stroked, the rule keeps a box of height 0. One side below the limit is
    // enough, so its length of 100 does not keep it out.
    JXDocxRunPath* rule = makeLine(0, 0, 100, 0, filledWith(0, 0, 0), 1);
    JXDocxRunPath* box = makeRect(0, 0, 20, 20, filledWith(0, 0, 0), 2);
    JXArray* all = arrayOf({dot, rule, box});
    JXArray* small = JXDocxRunPath::FindSmallShapes(all, JXSize{1, 1});
    EXPECT_EQ(small->count, 2) << "the dot and the zero-height rule";
    small->release();
    all->release();
    for (JXDocxRunPath* p : {dot, rule, box}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, PageBackgroundsAndFrames) {
    JXDocx_SectPr page = JXDocxUtilities::defaultSectPropertyHidden();
    page.pgSz = JXDocx_PgSz{612, 792};
    // This box leaves 10 free on each side of the 612 by 792 page and counts as a background. The
    // next one leaves 30 and does not.
    JXDocxRunPath* covering = makeRect(10, 10, 592, 772, filledWith(200, 200, 200), 0);
    JXDocxRunPath* inner = makeRect(30, 30, 552, 732, filledWith(200, 200, 200), 1);
    JXArray* all = arrayOf({covering, inner});
    JXArray* backgrounds = JXDocxRunPath::FindPageBackgroundRects(all, page);
    ASSERT_EQ(backgrounds->count, 1);
    EXPECT_EQ(backgrounds->slots[0], covering);
    backgrounds->release();
    EXPECT_EQ(JXDocxRunPath::FindBigRectangleRunPath(all), covering);

    // Two nested frames around a line of content.
    JXDocxRunPath* text = makeLine(100, 100, 300, 100, strokedWith(1), 2);
    JXArray* page2 = arrayOf({covering, inner, text});
    JXArray* frames = JXDocxRunPath::FindContentOutsideRects(page2);
    EXPECT_EQ(frames->count, 2);
    frames->release();
    page2->release();

    // A first rectangle of 10000 square points or less is no frame, however large the next.
    JXDocxRunPath* small = makeRect(0, 0, 100, 100, filledWith(0, 0, 0), 3);
    JXArray* rects = arrayOf({small, covering});
    JXArray* big = JXDocxRunPath::FindBigAreaRects(rects);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->count, 0);
    big->release();
    rects->release();
    all->release();
    for (JXDocxRunPath* p : {covering, inner, text, small}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, DuplicateWhiteBackground) {
    JXDocxRunPath* picture = makeRect(0, 0, 50, 50, filledWith(255, 0, 0), 0);
    // This white box covers part of the red one, so leaving it out would change the page. The
    // other white box has nothing beneath it and is the one reported.
    JXDocxRunPath* overPicture = makeRect(10, 10, 20, 20, filledWith(255, 255, 255), 1);
    JXDocxRunPath* alone = makeRect(200, 200, 20, 20, filledWith(255, 255, 255), 2);
    JXArray* all = arrayOf({picture, overPicture, alone});
    JXArray* dup = JXDocxRunPath::FindDuplicateBackgroundRectangle(nullptr, all);
    ASSERT_EQ(dup->count, 1);
    EXPECT_EQ(dup->slots[0], alone);
    dup->release();
    EXPECT_EQ(JXDocxRunPath::FindDuplicateBackgroundRectangle(picture, nullptr), nullptr);
    JXDocxRunPath* line = makeLine(0, 0, 10, 0, strokedWith(1), 3);
    // A line is not a rectangle, so it cannot stand in as the background, and the search returns
    // null.
    EXPECT_EQ(JXDocxRunPath::FindDuplicateBackgroundRectangle(line, all), nullptr);
    line->release();
    all->release();
    for (JXDocxRunPath* p : {picture, overPicture, alone}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, AloneRectangles) {
    JXDocxRunPath* lonely = makeRect(0, 0, 50, 50, strokedWith(1), 0);
    // The line of content runs from 110 to 140 at height 120, inside this box, so the box is not
    // alone. Nothing lies within the first one.
    JXDocxRunPath* cell = makeRect(100, 100, 50, 50, strokedWith(1), 1);
    JXDocxRunPath* content = makeLine(110, 120, 140, 120, strokedWith(1), 2);
    JXArray* all = arrayOf({lonely, cell, content});
    JXArray* alone = JXDocxRunPath::FindAloneRects(all);
    ASSERT_EQ(alone->count, 1);
    EXPECT_EQ(alone->slots[0], lonely);
    alone->release();
    all->release();
    for (JXDocxRunPath* p : {lonely, cell, content}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, NeighboursAndHiddenImages) {
    JXDocxRunPath* a = makeRect(0, 0, 20, 20, filledWith(0, 0, 0), 5);
    // It reaches only 0.005 into the first box, whose right edge is at 20. That is enough to
    // continue it but not to intersect it at size zero; a negative size loosens the test until it
    // does. The third box is 180 away and has no part in either answer.
    JXDocxRunPath* b = makeRect(19.995f, 0, 20, 20, filledWith(0, 0, 0), 6);
    JXDocxRunPath* far = makeRect(200, 0, 20, 20, filledWith(0, 0, 0), 9);
    JXArray* group = arrayOf({b, far});
    EXPECT_TRUE(a->isContinueRunPaths(group));
    EXPECT_FALSE(a->isIntersectRunPaths(group, JXSize{0, 0}));
    EXPECT_TRUE(a->isIntersectRunPaths(group, JXSize{-1, -1}));
    group->release();

    auto* info = new JXDocxImageInfo();
    info->displayWidth = info->displayHeight = 10;
    auto* image = new JXDocxRunImage();
    image->setImageInfo(info);
    info->release();
    image->setPdfScanIndex(1);
    JXArray* images = arrayOf({image});
    // The 10 by 10 picture lies under the filled 20 by 20 box and was drawn before it, index 1
    // against 5, so it cannot be seen. Drawn later, at 7, it is on top.
    EXPECT_TRUE(a->findHideRunImages(images));
    image->pdfScanIndex = 7;
    EXPECT_FALSE(a->findHideRunImages(images)) << "drawn after the path";
    images->release();
    image->release();
    for (JXDocxRunPath* p : {a, b, far}) {
        p->release();
    }
}

TEST_F(JXDocxRunPathTest, RenderingNothingGivesNoPicture) {
    JXArray* empty = new JXArray();
    char name[] = "Merge0Paths";
    // An empty group gives null, so callers have to check the result before using it.
    EXPECT_EQ(JXDocxRunPath::MergeRunPathArray2RunImage(
                  empty, JXSize{612, 792}, JXTransformIdentity, 0, true, nullptr, name, nullptr),
              nullptr);
    empty->release();
}

TEST_F(JXDocxRunPathTest, VmlOfAHorizontalLine) {
    // The stroke box is 72, 100, 200 by 1. One point wider on each side it becomes 71, 99, 202 by
    // 3, and times 20 that gives the origin 1420,1980 and size 4040,60. The path keeps the line's
    // own position: 72, 100.5 and 272 become 1440, 2010 and 5440. The names use the drawing index
    // plus one, so 6 gives Shape_7.
    JXDocxRunPath* line = makeLine(72, 100.5f, 272, 100.5f, strokedWith(1), 6);
    line->pictZIndex = 3;
    std::string xml = vml(line);
    // A custom shape whose coordinates are those of its box, one point wider on each side.
    EXPECT_NE(xml.find("<w:pict><v:shapetype id=\"Shape_7\" coordorigin=\"1420,1980\" "
                       "coordsize=\"4040,60\" o:spt=\"100\" path=\"m1440,2010l5440,2010e\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<v:stroke joinstyle=\"miter\"/></v:shapetype><v:shape id=\"WS_Shape_7\" "
                       "type=\"#Shape_7\" coordorigin=\"1420,1980\" coordsize=\"4040,60\" "
                       "path=\"m1440,2010l5440,2010e\" alt=\"Horizontal Line, Index(7), Rect(72, "
                       "100, 200, 1), "
                       "Stroked(1), Filled(0)\" style=\"position:absolute;left:0.00;top:0.00;"
                       "text-align:left;width:202.00pt;height:3.00pt;"
                       "mso-position-horizontal-relative:page;margin-left:71.00pt;"
                       "mso-position-vertical-relative:page;margin-top:99.00pt;z-index:3\" "
                       "filled=\"f\" stroked=\"t\" strokeweight=\"1.00pt\" strokecolor=\"#000000\">"
                       "<v:fill opacity=\"0\"/></v:shape><w10:wrap type=\"none\"/></w:pict></w:r>"),
              std::string::npos)
        << xml;
    EXPECT_EQ(txtOf([&](JXTextFileWriter* w) { line->writeWithWriter_TXT(w, false); }), "");
    line->release();
}

TEST_F(JXDocxRunPathTest, VmlStyles) {
    // A filled hairline is written as a stroke in the fill colour, and stays one.
    JXDocxRunPath* bar = makeRect(10, 10, 0.5f, 40, filledWith(255, 0, 0), 0);
    std::string xml = vml(bar);
    EXPECT_NE(xml.find("filled=\"f\" stroked=\"t\" strokeweight=\"0.50pt\" "
                       "strokecolor=\"#FF0000\""),
              std::string::npos)
        << xml;
    // Writing has changed the record itself, so later readers of this run, and copies that share
    // the record, see a stroke and no fill.
    EXPECT_TRUE(bar->pathInfo->stroked);
    EXPECT_FALSE(bar->pathInfo->filled);
    bar->release();

    JXDocxRunPath* faint = makeRect(0, 0, 20, 20, filledWith(0, 0, 0), 0);
    faint->pathInfo->setFillAlpha(0.5f);
    xml = vml(faint);
    EXPECT_NE(xml.find("<v:fill type=\"solid\"/><v:fill opacity=\"32896f\"/>"), std::string::npos)
        << xml;
    faint->pathInfo->setFillAlpha(1);
    xml = vml(faint);
    // Once opaque again, only the plain fill element is left and the opacity one is gone.
    EXPECT_EQ(countOf(xml, "<v:fill"), 1);
    faint->release();

    // A stroke of weight 0 is written as 0.01pt, so it does not vanish. The dash phase loses its
    // fraction, 3.7 becoming 3, and a phase of 0 is left out.
    JXDocxRunPath* thin = makeLine(0, 0, 50, 0, strokedWith(0), 0);
    const double dash[] = {3, 2};
    thin->pathInfo->setStrokeDash(dash, 2, 3.7);
    xml = vml(thin);
    EXPECT_NE(xml.find("strokeweight=\"0.01pt\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("dashPhase=\"3\""), std::string::npos) << xml;
    thin->pathInfo->setStrokeDash(dash, 2, 0);
    EXPECT_EQ(vml(thin).find("dashPhase"), std::string::npos);
    thin->release();
}

// A fill closes an open sub-path on the page; the path text closes it too, since some readers
// fill nothing of an open one. Under a stroke only a sub-path that ends on its start is closed,
// so that no edge the page leaves open gets a line.
TEST_F(JXDocxRunPathTest, FilledOpenSubPathsAreClosed) {
    Paint boxed = filledWith(0, 0, 255);
    boxed.stroked = true;
    // In the path text x closes a sub-path and e ends the path, and a coordinate of 10 appears as
    // 200. A fill that is already closed gets one x, not two. The last row ends on its start, so
    // closing it adds no visible edge under the stroke.
    struct Case {
        const char* what;
        std::vector<JXPoint> points;
        bool closed;
        Paint paint;
        const char* path;
    } cases[] = {
        {"open fill",
         {{10, 10}, {50, 10}, {50, 30}},
         false,
         filledWith(0, 0, 255),
         "path=\"m200,200l1000,200l1000,600xe\""},
        {"closed fill stays",
         {{10, 10}, {50, 10}, {50, 30}},
         true,
         filledWith(0, 0, 255),
         "path=\"m200,200l1000,200l1000,600xe\""},
        {"open stroke",
         {{10, 10}, {50, 10}, {50, 30}},
         false,
         strokedWith(1),
         "path=\"m200,200l1000,200l1000,600e\""},
        {"filled and stroked, open",
         {{10, 10}, {50, 10}, {50, 30}},
         false,
         boxed,
         "path=\"m200,200l1000,200l1000,600e\""},
        {"filled and stroked, ends on its start",
         {{10, 10}, {50, 10}, {50, 30}, {10, 10}},
         false,
         boxed,
         "path=\"m200,200l1000,200l1000,600l200,200xe\""},
    };
    for (const Case& c : cases) {
        JXDocxRunPath* run = makePath(c.points, c.closed, c.paint, 0);
        EXPECT_NE(vml(run).find(c.path), std::string::npos) << c.what << ": " << vml(run);
        run->release();
    }

    // Two open sub-paths, as a rounded box's cap and body: each is closed before the next.
    JXPath* path = new JXPath();
    path->moveTo(10, 10);
    path->curveTo(10, 5, 15, 0, 20, 0);
    path->lineTo(60, 0);
    // The move starts a second sub-path while the first is still open, so the x has to come before
    // the second m and not only at the end.
    path->moveTo(10, 20);
    path->lineTo(60, 20);
    path->lineTo(60, 40);
    JXDocxRunPath* box = makeRunPath(path, filledWith(0, 106, 174), 0);
    path->release();
    EXPECT_NE(vml(box).find("path=\"m200,200c200,100,300,0,400,0l1200,0xm200,400l1200,400l1200,"
                            "800xe\""),
              std::string::npos)
        << vml(box);
    box->release();
}

TEST_F(JXDocxRunPathTest, StyleRecordTexts) {
    auto* info = new JXDocxPathInfo();
    std::string text;
    EXPECT_FALSE(info->strokeDashPatternString(&text));
    // Dash lengths are cut to whole numbers with a minimum of 1: 0.2 and 0.5 become 1, and 2.9
    // becomes 2.
    const double one[] = {0.2};
    info->setStrokeDash(one, 1, 0);
    ASSERT_TRUE(info->strokeDashPatternString(&text));
    EXPECT_EQ(text, "1");
    const double three[] = {3, 0.5, 2.9};
    info->setStrokeDash(three, 3, 0);
    info->strokeDashPatternString(&text);
    EXPECT_EQ(text, "3 1 2");

    auto* red = new JXColor(255, 0, 0, 255);
    info->setFillcolor(red);
    red->release();
    // The red is already stored, but an unfilled record reports white. The flag passed to the call
    // only decides whether a # comes first.
    EXPECT_EQ(info->fillcolorString(false), "FFFFFF") << "not filled";
    info->filled = true;
    EXPECT_EQ(info->fillcolorString(true), "#FF0000");

    // The overall alpha alone is enough to make a filled shape transparent. Otherwise each part
    // that is painted has to be: a fill at 0.9 under a solid stroke does not count, and alphas of
    // parts that are not painted are ignored, as in the last row.
    struct Case {
        float alpha, fill, stroke;
        bool filled, stroked, transparent;
    } cases[] = {{0.9f, 1, 1, true, false, true},   {1, 0.9f, 1, true, true, false},
                 {1, 0.9f, 0.9f, true, true, true}, {1, 0.9f, 1, true, false, true},
                 {1, 1, 0.9f, false, true, true},   {1, 0.1f, 0.1f, false, false, false}};
    for (const Case& c : cases) {
        info->alpha = c.alpha;
        info->setFillAlpha(c.fill);
        info->setStrokeAlpha(c.stroke);
        info->filled = c.filled;
        info->stroked = c.stroked;
        EXPECT_EQ(info->isTransparent(), c.transparent);
    }
    // This relies on the last row having set the fill alpha to 0.1. The setter also updates the
    // colour record, where 0.1 times 255 is cut from 25.5 to 25.
    EXPECT_EQ(info->fillDocxColor.a, static_cast<int>(0.1f * 255));
    info->release();
}
