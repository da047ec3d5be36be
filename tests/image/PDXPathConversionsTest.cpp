/*
 * Checks the conversions between JXPath, GfxPath and AGG path storage, and the clip decisions that
 * build on JXPath outlines: whether content is visible, whether a clip cuts it, and how clips crop
 * an image. The tests build small outlines with helpers that hand back owned paths, and `clips`
 * moves that ownership into a JXArray, so releasing the array is the usual clean-up. Conversion
 * tests inspect results element by element, while most of the clip tests run tables whose cases
 * build their clips through callables. Coordinates are chosen so that each expected answer can be
 * worked out by hand.
 */
#include "image/PDXPathConversions.h"

#include "foundation/JXArray.h"
#include "foundation/JXPath.h"
#include "gfx/GfxPath.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The caller owns the returned path and must release it or pass it to `clips`, which does so.
JXPath* rectPath(float x, float y, float w, float h) {
    JXPath* p = new JXPath();
    p->addRect(JXRect{{x, y}, {w, h}});
    return p;
}

// The right angle sits at (x, y), so a point is inside when its offsets from there are not
// negative and add up to at most `size`. The other half of the bounding box is outside, which lets
// tests tell box checks from outline checks.
JXPath* trianglePath(float x, float y, float size) {
    JXPath* p = new JXPath();
    p->moveTo(x, y);
    p->lineTo(x + size, y);
    p->lineTo(x, y + size);
    p->close(false);
    return p;
}

// Array owning the given paths (each released once here).
JXArray* clips(std::initializer_list<JXPath*> paths) {
    JXArray* a = new JXArray();
    for (JXPath* p : paths) {
        // The array must hold its own reference before the creator's one is given up on the next
        // line. Tests go on using the raw pointers afterwards, and these stay valid only as long
        // as the array lives.
        a->addObject(p);
        p->release();
    }
    return a;
}

JXRect rect(float x, float y, float w, float h) {
    return JXRect{{x, y}, {w, h}};
}

} // namespace

// One move plus one cubic makes four points. The cubic takes the quadratic's control point first
// and then its end point twice, so x runs 5, 10, 10. Raising the degree exactly would give control
// points at x 3.33 and 6.67, so these expectations pin the simpler form.
TEST(PDXPathConversions, QuadraticBecomesCubicEndingTwice) {
    JXPath* p = new JXPath();
    p->moveTo(0, 0);
    p->quadCurveTo(5, 10, 10, 0);
    std::unique_ptr<GfxPath> g(GfxPathFromJXPath(p, 0));
    // The source is released before the result is read, so the converted path must not point back
    // into it.
    p->release();
    ASSERT_EQ(g->getNumSubpaths(), 1);
    GfxSubpath* s = g->getSubpath(0);
    ASSERT_EQ(s->getNumPoints(), 4);
    EXPECT_TRUE(s->getCurve(1));
    EXPECT_DOUBLE_EQ(s->getX(1), 5);
    EXPECT_DOUBLE_EQ(s->getX(2), 10);
    EXPECT_DOUBLE_EQ(s->getY(2), 0);
    EXPECT_DOUBLE_EQ(s->getX(3), 10);
    // With 0 as the second argument an open outline stays open.
    EXPECT_FALSE(s->isClosed());
    EXPECT_EQ(GfxPathFromJXPath(nullptr, 1), nullptr);
}

TEST(PDXPathConversions, CloseSubpathsAddsLineOnlyWhenOpen) {
    JXPath* p = new JXPath();
    p->moveTo(0, 0); // ends where it started: no extra line
    p->lineTo(10, 0);
    p->lineTo(0, 0);
    p->moveTo(20, 0); // ends elsewhere: a line back
    p->lineTo(30, 0);
    p->lineTo(30, 10);
    std::unique_ptr<GfxPath> g(GfxPathFromJXPath(p, 1));
    p->release();
    ASSERT_EQ(g->getNumSubpaths(), 2);
    EXPECT_EQ(g->getSubpath(0)->getNumPoints(), 3);
    EXPECT_TRUE(g->getSubpath(0)->isClosed());
    GfxSubpath* second = g->getSubpath(1);
    // Three points of its own and one added to return to (20, 20 - 20) make four, and the last has
    // the starting x of 20.
    ASSERT_EQ(second->getNumPoints(), 4);
    EXPECT_DOUBLE_EQ(second->getX(3), 20);
    EXPECT_TRUE(second->isClosed());
}

TEST(PDXPathConversions, GfxToJXKeepsCurvesClipRuleAndMatrix) {
    GfxPath g;
    g.moveTo(1, 1); // a lone point closed: dropped when single points are skipped
    g.close();
    g.moveTo(0, 0);
    g.curveTo(1, 2, 3, 4, 5, 6);
    g.lineTo(7, 8);
    g.close();
    double m[6] = {2, 0, 0, 2, 10, 20};
    g.setClipType(clipEvenOdd);
    g.setClipCTM(m);

    // With 1 as the second argument the lone point is left out, so element 0 is the move to (0, 0)
    // and the indices below count from there.
    JXPath* kept = JXPathFromGfxPath(&g, 1);
    ASSERT_EQ(kept->elementCount, 4); // move, cubic, line, close
    EXPECT_EQ(kept->elements[1].type, kJXPathElementTypeAddCurveToPoint);
    // A cubic element stores two control points and then its end, so `points[2]` is the end (5,
    // 6).
    EXPECT_FLOAT_EQ(kept->elements[1].points[2].x, 5);
    EXPECT_EQ(kept->elements[2].type, kJXPathElementTypeAddLineToPoint);
    EXPECT_EQ(kept->elements[3].type, kJXPathElementTypeCloseSubpath);
    // The even-odd clip type set on the GfxPath arrives as fill mode 1, and the clip matrix as the
    // path's transform.
    EXPECT_EQ(kept->fillMode, 1);
    EXPECT_FLOAT_EQ(kept->transform.tx, 10);
    EXPECT_FLOAT_EQ(kept->transform.a, 2);
    kept->release();

    JXPath* all = JXPathFromGfxPath(&g, 0);
    // Two elements for the lone point and four for the second subpath make six.
    EXPECT_EQ(all->elementCount, 6); // the single point stays: move, close first
    all->release();

    // Here every subpath becomes a path of its own, and with 0 the lone point counts as one.
    JXArray* each = JXPathsFromGfxPath(&g, 0);
    EXPECT_EQ(each->count, 2);
    each->release();

    GfxPath* list[2] = {&g, &g};
    // The same path listed twice yields two entries, as repeats are not merged.
    JXArray* many = JXPathsFromGfxPaths(list, 2, 1);
    EXPECT_EQ(many->count, 2);
    many->release();
    // A null list gives null even though the count passed says 2.
    EXPECT_EQ(JXPathsFromGfxPaths(nullptr, 2, 1), nullptr);
}

// A quadratic is stored as two curve3 vertices and a cubic as three curve4 vertices, control
// points first. The first outline is closed by its own close and the second by the argument 1, and
// each must end in exactly one end_poly.
TEST(PDXPathConversions, AGGPathsCarryCommandsWithoutDoubleClose) {
    JXPath* p = new JXPath();
    p->moveTo(0, 0);
    p->quadCurveTo(5, 5, 10, 0);
    p->close(false);
    p->moveTo(20, 20);
    p->curveTo(21, 21, 22, 22, 23, 20);
    agg::path_storage a = AGGPathFromJXPath(p, 1);
    p->release();
    std::vector<unsigned> cmds;
    double x, y;
    a.rewind(0);
    for (unsigned c; !agg::is_stop(c = a.vertex(&x, &y));) {
        // The mask strips the flag bits that AGG packs into the command, such as the close flag on
        // end_poly, so plain command values can be compared.
        cmds.push_back(c & agg::path_cmd_mask);
    }
    std::vector<unsigned> expected = {
        agg::path_cmd_move_to,  agg::path_cmd_curve3,  agg::path_cmd_curve3,
        agg::path_cmd_end_poly, agg::path_cmd_move_to, agg::path_cmd_curve4,
        agg::path_cmd_curve4,   agg::path_cmd_curve4,  agg::path_cmd_end_poly};
    EXPECT_EQ(cmds, expected);
    // The storage is returned by value, so a null path shows up as zero vertices and not as a null
    // result.
    EXPECT_EQ(AGGPathFromJXPath(nullptr, 1).total_vertices(), 0u);

    GfxPath g;
    g.moveTo(0, 0);
    g.lineTo(1, 0);
    g.curveTo(1, 1, 2, 2, 3, 3);
    g.close();
    agg::path_storage b = AGGPathFromGfxPath(&g, 1);
    EXPECT_EQ(b.total_vertices(), 6u); // move, line, three curve4 vertices, close

    // AGG names the matrix terms by shear: b, which feeds x into y, is `shy`, and c, which feeds y
    // into x, is `shx`. Distinct values from 1 to 6 expose any swap.
    agg::trans_affine m = AGGMatrixFromJXTransform(JXTransform{1, 2, 3, 4, 5, 6});
    EXPECT_DOUBLE_EQ(m.shy, 2);
    EXPECT_DOUBLE_EQ(m.shx, 3);
    EXPECT_DOUBLE_EQ(m.ty, 6);
}

TEST(PDXClipVisibility, TableOfClipStacks) {
    JXSize ctx = {100, 100};
    struct Case {
        const char* what;
        // Builds a fresh array that the loop owns and releases.
        std::function<JXArray*()> clipsOf;
        JXRect content;
        bool visible;
        bool rectClip;
        bool contains;
    };
    // Without clips, the 100 x 100 context widened by 2 runs from -2 to 102, which holds content
    // from -1 to 49. Both triangle contents lie wholly inside the outline, since their far corners
    // add up to 15 + 15 = 30 and 16 + 15 = 31, below 40. The different `contains` answers
    // therefore come from the content's size and not its place.
    Case cases[] = {
        {"outside the context", [] { return clips({}); }, rect(150, 150, 10, 10), false, false,
         false},
        {"no clips: context widened by 2 holds it", [] { return clips({}); }, rect(-1, -1, 50, 50),
         true, true, true},
        {"inside a rectangle clip", [] { return clips({rectPath(10, 10, 50, 50)}); },
         rect(20, 20, 10, 10), true, true, true},
        {"beside a clip box", [] { return clips({rectPath(10, 10, 20, 20)}); },
         rect(50, 50, 10, 10), false, false, false},
        {"degenerate clip hides nothing but collapses the rectangle",
         [] {
             // The line's box is 100 wide and 0 high at y 50, and the content at y 20 to 30 does
             // not touch it. It still counts as visible, so a box without area must not be handled
             // like a box that is merely missed.
             JXPath* line = new JXPath();
             line->moveTo(0, 50);
             line->lineTo(100, 50);
             return clips({line});
         },
         rect(20, 20, 10, 10), true, false, false},
        {"5x5 under a triangle within its box", [] { return clips({trianglePath(0, 0, 40)}); },
         rect(10, 10, 5, 5), true, false, true},
        {"6x5 under the same triangle", [] { return clips({trianglePath(0, 0, 40)}); },
         rect(10, 10, 6, 5), true, false, false},
        {"two clips that do not meet each other", // content spans both boxes
         [] {
             // The content runs from 10 to 60 and meets each box by itself. Only the empty overlap
             // of 0 to 20 with 50 to 70 makes it invisible, so the clips have to be intersected
             // before the content is tested.
             return clips({rectPath(0, 0, 20, 20), rectPath(50, 50, 20, 20)});
         },
         rect(10, 10, 50, 50), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JXArray* clipArray = c.clipsOf();
        bool isRect = false;
        bool contains = false;
        EXPECT_EQ(PDXClipIsContentVisibleInClipContext(ctx, JXTransformIdentity, clipArray,
                                                       c.content, &isRect, &contains),
                  c.visible);
        // For hidden content the table's rectangle flag is not checked here, but the kept boxes
        // below must still report the same flag as this call.
        if (c.visible) {
            EXPECT_EQ(isRect, c.rectClip);
        }
        EXPECT_EQ(contains, c.contains);
        // Both result pointers may be null, and leaving them out must not change the verdict.
        EXPECT_EQ(PDXClipIsContentVisibleInClipContext(ctx, JXTransformIdentity, clipArray,
                                                       c.content, nullptr, nullptr),
                  c.visible);
        // Boxes kept with the clip give the same answers, asked again and again.
        PDXClipBoxes kept(clipArray, JXTransformIdentity);
        // The second round puts the same questions to the same object, so an answer that altered
        // the kept state would show up.
        for (int round = 0; round < 2; ++round) {
            bool keptRect = false;
            bool keptContains = false;
            EXPECT_EQ(kept.isContentVisible(ctx, c.content, &keptRect, &keptContains), c.visible);
            EXPECT_EQ(keptRect, isRect);
            EXPECT_EQ(keptContains, contains);
            EXPECT_EQ(kept.isContentVisible(ctx, c.content, nullptr, nullptr), c.visible);
        }
        clipArray->release();
    }
}

// The box kept for each clip path is the box of the path mapped by its matrix and the page's,
// as a mapped copy has it, for straight, curved and turned clips alike.
TEST(PDXClipVisibility, KeptBoxesEqualTheBoxesOfMappedCopies) {
    JXPath* curved = new JXPath();
    curved->moveTo(0, 0);
    curved->curveTo(-5, 20, 15, 20, 10, 0);
    curved->close(false);
    curved->transform = JXTransform{0, 1, -1, 0, 0, 0};
    // A closed outline of 3000 points whose radius ripples between 39.5 and 40.5, so the extremes
    // do not fall on a few obvious corners. Its matrix mixes scale, shear and shift, which brings
    // rounding into play.
    JXPath* many = new JXPath();
    for (int k = 0; k < 3000; ++k) {
        float t = 6.2831853f * (float)k / 3000;
        float r = 40 + 0.5f * std::sin(40 * t);
        if (k == 0) {
            many->moveTo(50 + r * std::cos(t), 50 + r * std::sin(t));
        } else {
            many->lineTo(50 + r * std::cos(t), 50 + r * std::sin(t));
        }
    }
    many->close(false);
    many->transform = JXTransform{0.5f, 0.1f, -0.2f, 0.7f, 3.25f, -1.5f};
    JXPath* square = rectPath(10, 10, 30, 30);
    square->transform = JXTransformMakeTranslation(50, 50);
    JXArray* a = clips({curved, many, square});
    JXArray* notAPath = new JXArray();
    a->addObject(notAPath); // an entry that is no path gets no box
    notAPath->release();
    // Maps (x, y) to (x + 12.5, 792 - y). The square, moved by its own matrix to 60 to 90 on both
    // axes, ends at x 72.5 to 102.5 and y 702 to 732.
    JXTransform page = {1, 0, 0, -1, 12.5f, 792};
    PDXClipBoxes boxes(a, page);
    // The entry that is no path still counts, so box indices stay in step with the array's
    // indices.
    ASSERT_EQ(boxes.count(), 4);
    EXPECT_TRUE(boxes.isFor(a, page));
    // The boxes hold for one pair of clip array and page transform; under another transform they
    // must not be taken as a match.
    EXPECT_FALSE(boxes.isFor(a, JXTransformIdentity));
    // Stops before entry 3, which is a JXArray and must not be cast to JXPath.
    for (long i = 0; i < 3; ++i) {
        auto* clip = static_cast<JXPath*>(a->objectAtIndex((int)i));
        // The clip's own matrix has to come first and the page's second, as the two do not commute
        // once the page flips y.
        JXPath* copy = clip->copyPathByApplyTransform(JXTransformConcat(clip->transform, page));
        JXRect want = copy->boundingBox();
        copy->release();
        JXRect got = boxes.boxAt(i);
        // Compared without tolerance: the kept box must round exactly as the box of a mapped copy
        // does, not just come close.
        EXPECT_EQ(got.origin.x, want.origin.x) << i;
        EXPECT_EQ(got.origin.y, want.origin.y) << i;
        EXPECT_EQ(got.size.width, want.size.width) << i;
        EXPECT_EQ(got.size.height, want.size.height) << i;
    }
    EXPECT_EQ(boxes.boxAt(3).size.width, 0);
    a->release();
}

TEST(PDXClipVisibility, ClipMatrixThenPageTransformPlaceTheClip) {
    // A 10x10 clip at the origin, moved by its own matrix to (50, 50), then the page flips y.
    JXPath* clip = rectPath(0, 0, 10, 10);
    clip->transform = JXTransformMakeTranslation(50, 50);
    JXArray* a = clips({clip});
    // Maps y to 100 - y, so the clip at y 50 to 60 lands at y 40 to 50 while x stays at 50 to 60.
    JXTransform flip = {1, 0, 0, -1, 0, 100};
    EXPECT_TRUE(PDXClipIsContentVisibleInClipContext({100, 100}, flip, a, rect(52, 42, 4, 4),
                                                     nullptr, nullptr));
    // This content lies at y 52 to 56, where the clip would be without the flip, so ignoring the
    // page transform would make it visible.
    EXPECT_FALSE(PDXClipIsContentVisibleInClipContext({100, 100}, flip, a, rect(52, 52, 4, 4),
                                                      nullptr, nullptr));
    EXPECT_TRUE(IsRectClipInContextSize({100, 100}, flip, a, rect(52, 42, 4, 4)));
    a->release();
}

// The clip's box takes the control points of its curves, mapped by the clip's matrix and the
// page's: a curve bulging to x -5 turned a quarter reaches y -5 on the page.
TEST(PDXClipVisibility, CurvedClipBoxFollowsItsControlPoints) {
    JXPath* clip = new JXPath();
    clip->moveTo(0, 0);
    clip->curveTo(-5, 20, 15, 20, 10, 0);
    clip->close(false);
    clip->transform = JXTransform{0, 1, -1, 0, 0, 0}; // a quarter turn: (x, y) -> (-y, x)
    JXArray* a = clips({clip});
    JXTransform page = JXTransformMakeTranslation(50, 50);
    // On the page the box runs from x 30 to 50 and from y 45 to 65.
    EXPECT_TRUE(PDXClipIsContentVisibleInClipContext({100, 100}, page, a, rect(31, 45.5f, 2, 2),
                                                     nullptr, nullptr));
    // Content at y 42 to 44 ends short of that box.
    EXPECT_FALSE(PDXClipIsContentVisibleInClipContext({100, 100}, page, a, rect(31, 42, 2, 2),
                                                      nullptr, nullptr));
    EXPECT_FALSE(PDXClipIsContentVisibleInClipContext({100, 100}, page, a, rect(51, 50, 2, 2),
                                                      nullptr, nullptr));
    a->release();
}

namespace {

// A circle of radius 50 about (100, 100), from four curves.
JXPath* circlePath() {
    // The control points sit 27.6 from the axes through the centre, which is 50 times 0.552, the
    // usual factor for drawing a quarter circle as one cubic.
    JXPath* p = new JXPath();
    p->moveTo(150, 100);
    p->curveTo(150, 127.6f, 127.6f, 150, 100, 150);
    p->curveTo(72.4f, 150, 50, 127.6f, 50, 100);
    p->curveTo(50, 72.4f, 72.4f, 50, 100, 50);
    p->curveTo(127.6f, 50, 150, 72.4f, 150, 100);
    p->close(true);
    return p;
}

} // namespace

// A clip cuts content unless it plainly holds it: a rectangle holding its box (within half a
// point), or a convex outline holding its corners.
TEST(PDXClipCuts, TableOfClipsAndContent) {
    struct Case {
        const char* what;
        std::function<JXPath*()> clip;
        JXTransform clipMatrix;
        JXRect content;
        bool cuts;
    };
    const JXTransform none = JXTransformIdentity;
    // The turned square has corners near (100, 0), (170.7, 70.7), (100, 141.4) and (29.3, 70.7).
    // Content from (31, 1) to (41, 11) is in its box but outside its edges, so it is cut. For the
    // circle, corners of the 80 to 120 content are 28.3 from the centre, within the radius of 50,
    // while the nearest corner of the 52 to 62 content is 53.7 away.
    const std::vector<Case> cases = {
        {"rectangle holding the content", [] { return rectPath(0, 0, 100, 100); }, none,
         rect(10, 10, 50, 50), false},
        {"rectangle's edge within half a point", [] { return rectPath(0, 0, 100, 100); }, none,
         rect(0, 0, 100.4f, 100), false},
        {"rectangle crossing the content", [] { return rectPath(0, 0, 100, 100); }, none,
         rect(50, 50, 100, 20), true},
        {"turned rectangle holding the content", [] { return rectPath(0, 0, 100, 100); },
         JXTransform{0.7071f, 0.7071f, -0.7071f, 0.7071f, 100, 0}, rect(90, 50, 10, 10), false},
        {"turned rectangle whose box holds the content", [] { return rectPath(0, 0, 100, 100); },
         JXTransform{0.7071f, 0.7071f, -0.7071f, 0.7071f, 100, 0}, rect(31, 1, 10, 10), true},
        {"circle holding the content", circlePath, none, rect(80, 80, 40, 40), false},
        {"content in the circle's box, out of the circle", circlePath, none, rect(52, 52, 10, 10),
         true},
        {"content over the circle", circlePath, none, rect(0, 0, 200, 200), true},
        {"concave outline",
         [] {
             // The notch at (50, 20) makes the outline concave. The content from (10, 40) to (30,
             // 60) is in fact inside it, yet the answer is that the clip cuts, because holding all
             // corners proves nothing for a concave outline.
             JXPath* p = new JXPath();
             p->moveTo(0, 0);
             p->lineTo(100, 0);
             p->lineTo(50, 20);
             p->lineTo(100, 100);
             p->lineTo(0, 100);
             p->close(true);
             return p;
         },
         none, rect(10, 40, 20, 20), true},
    };
    for (const Case& c : cases) {
        JXPath* clip = c.clip();
        clip->transform = c.clipMatrix;
        JXArray* a = clips({clip});
        EXPECT_EQ(PDXClipCutsContent(a, JXTransformIdentity, c.content), c.cuts) << c.what;
        a->release();
    }
}

// Clips set again with the same outline are the same clip; another outline, matrix or rule is
// not.
TEST(PDXClipCuts, SameClipPathsCompareOutlines) {
    // Two separately built arrays with separate paths, so equality has to come from the contents
    // and not from shared pointers.
    JXArray* a = clips({circlePath()});
    JXArray* b = clips({circlePath()});
    EXPECT_TRUE(PDXSameClipPaths(a, b));
    EXPECT_TRUE(PDXSameClipPaths(nullptr, nullptr));
    EXPECT_FALSE(PDXSameClipPaths(a, nullptr));
    JXArray* moved = clips({circlePath()});
    // Changing the path through the array's pointer leaves the outline equal, so only the matrix
    // can tell the two apart.
    static_cast<JXPath*>(moved->objectAtIndex(0))->transform = JXTransformMakeTranslation(1, 0);
    EXPECT_FALSE(PDXSameClipPaths(a, moved));
    JXArray* evenOdd = clips({circlePath()});
    static_cast<JXPath*>(evenOdd->objectAtIndex(0))->fillMode = 1;
    EXPECT_FALSE(PDXSameClipPaths(a, evenOdd));
    // The first clip matches and the second is extra, so comparing only the shared entries would
    // wrongly report equality.
    JXArray* two = clips({circlePath(), rectPath(0, 0, 10, 10)});
    EXPECT_FALSE(PDXSameClipPaths(a, two));
    for (JXArray* x : {a, b, moved, evenOdd, two})
        x->release();
}

// Clips that are rectangles along an image's sides crop it: the part they leave, in the image's
// unit square (y up from its last row), whatever the image's turn or flip; any other clip does
// not.
TEST(PDXImageCrop, TableOfClipsAndImages) {
    const JXTransform page = {1, 0, 0, 1, 0, 0};
    // 200 x 100 at (100, 100), upright in a space whose y grows downwards: its last row is at
    // y 200.
    const JXTransform upright = {200, 0, 0, -100, 100, 200};
    // The same box, upside down: its last row at the top.
    const JXTransform upsideDown = {200, 0, 0, 100, 100, 100};
    // Turned a quarter: its rows run down the page from (300, 100), 100 wide and 200 high.
    const JXTransform quarter = {0, 200, -100, 0, 300, 100};
    // The upright image maps (u, v) to (100 + 200u, 200 - 100v). A clip over x 100 to 200 and y
    // 100 to 125 thus gives u 0 to 0.5 and v 0.75 to 1. The quarter turn maps to (300 - 100v, 100
    // + 200u), so a strip over y 100 to 150 limits u to 0 to 0.25 and leaves v whole.
    struct Case {
        const char* what;
        JXTransform image;
        std::function<JXArray*()> clips;
        // True also when the clips leave nothing, in which case the crop is empty; false means
        // that no rectangle can stand for the clips.
        bool crops;
        JXRect crop;
    } cases[] = {
        {"a rectangle holding the image", upright, [] { return clips({rectPath(0, 0, 500, 500)}); },
         true, rect(0, 0, 1, 1)},
        {"the left half and top quarter", upright,
         [] { return clips({rectPath(100, 100, 100, 25)}); }, true, rect(0, 0.75f, 0.5f, 0.25f)},
        {"two rectangles meet", upright,
         [] {
             // The clips and the image meet at x 150 to 250 and y 150 to 200, which gives u 0.25
             // to 0.75 and v 0 to 0.5.
             return clips({rectPath(150, 0, 500, 500), rectPath(0, 150, 250, 500)});
         },
         true, rect(0.25f, 0, 0.5f, 0.5f)},
        {"upside down, the top quarter is its last rows", upsideDown,
         [] { return clips({rectPath(100, 100, 100, 25)}); }, true, rect(0, 0, 0.5f, 0.25f)},
        {"a quarter turn, the top strip is its first columns", quarter,
         [] { return clips({rectPath(0, 100, 500, 50)}); }, true, rect(0, 0, 0.25f, 1)},
        {"a rectangle beside it shows nothing", upright,
         [] { return clips({rectPath(400, 100, 50, 50)}); }, true, rect(0, 0, 0, 0)},
        {"a triangle cuts it otherwise", upright,
         [] { return clips({trianglePath(100, 100, 150)}); }, false, rect(0, 0, 0, 0)},
        {"a turned rectangle cuts it otherwise", upright,
         [] {
             // A square standing on its corner: its box is a plain rectangle, so a check of the
             // box alone would wrongly accept it as a crop.
             JXPath* p = new JXPath();
             p->moveTo(200, 100);
             p->lineTo(250, 150);
             p->lineTo(200, 200);
             p->lineTo(150, 150);
             p->close(false);
             return clips({p});
         },
         false, rect(0, 0, 0, 0)},
        {"a flat image has no inverse",
         {200, 0, 0, 0, 100, 200},
         [] { return clips({rectPath(100, 100, 50, 50)}); },
         false,
         rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JXArray* a = c.clips();
        // Starts with values that no expected crop has, so a call that reports success without
        // writing the crop fails below.
        JXRect crop = rect(-1, -1, -1, -1);
        ASSERT_EQ(PDXImageCropOfClips(a, page, c.image, &crop), c.crops);
        a->release();
        if (!c.crops)
            continue;
        EXPECT_NEAR(crop.origin.x, c.crop.origin.x, 1e-4);
        EXPECT_NEAR(crop.origin.y, c.crop.origin.y, 1e-4);
        EXPECT_NEAR(crop.size.width, c.crop.size.width, 1e-4);
        EXPECT_NEAR(crop.size.height, c.crop.size.height, 1e-4);
        EXPECT_EQ(PDXCropIsWhole(crop), c.crop.size.width == 1 && c.crop.size.height == 1);
        // An empty crop has no area to place, so the transform is checked only for crops that
        // leave something.
        if (crop.size.width > 0 && crop.size.height > 0) {
            // The cropped part's unit square lands on the clip's part of the image.
            JXTransform t = PDXCroppedImageTransform(c.image, crop);
            // Mapping the unit square gives the page box of the full image, and on the next line
            // that of the cropped part. For the left half and top quarter the part is x 100 to
            // 200, y 100 to 125.
            JXRect whole = JXRectApplyAffineTransform(rect(0, 0, 1, 1), c.image);
            JXRect part = JXRectApplyAffineTransform(rect(0, 0, 1, 1), t);
            // The first array was released after the crop was measured, so the clips are built
            // anew.
            JXArray* again = c.clips();
            JXRect clipBox = JXRectZero;
            for (long i = 0; i < again->count; ++i) {
                JXRect b = static_cast<JXPath*>(again->objectAtIndex((int)i))->boundingBox();
                // The first box seeds the result, as intersecting with the initial zero rectangle
                // would leave nothing.
                clipBox = i == 0 ? b : JXRectIntersection(clipBox, b);
            }
            again->release();
            // Clips may reach far beyond the image, so their overlap is limited to the image's own
            // box.
            JXRect expected = JXRectIntersection(whole, clipBox);
            EXPECT_NEAR(part.origin.x, expected.origin.x, 0.01);
            EXPECT_NEAR(part.origin.y, expected.origin.y, 0.01);
            EXPECT_NEAR(part.size.width, expected.size.width, 0.01);
            EXPECT_NEAR(part.size.height, expected.size.height, 0.01);
        }
    }
}
