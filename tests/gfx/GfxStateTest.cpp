/*
 * Exercises the graphics state: its matrices, clip boxes and stored clip paths, text position,
 * colours, dash, transfer functions and blend mode parsing. Most tests start from a fresh state on
 * a 100 by 200 page and change it directly. save puts a new state on top of the current one and
 * restore hands the earlier one back, so callers must continue with the returned pointer and
 * delete only that. The current path passes through both calls, while stored clip paths are shared
 * between levels and copies. Several tests delete the source before reading a copy, to show that
 * the copy stands alone.
 */
#include "gfx/GfxState.h"

#include "gfx/Function.h"
#include "pdf/Page.h"
#include "pdf/gmem.h"
#include "support/GfxTestDoc.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The box does not start at the origin, which lets a test tell box coordinates from page-relative
// ones. It is 110 - 10 = 100 wide and 220 - 20 = 200 high. The caller owns the state.
GfxState* newState(int rotate = 0) {
    PDFRectangle box(10, 20, 110, 220);
    return new GfxState(300, 300, &box, rotate, 1);
}

// Appends a closed subpath to whatever path is already there, so a caller that wants the rectangle
// alone must call clearPath first. A zero width or height is allowed and gives a degenerate
// rectangle.
void addRect(GfxState* s, double x, double y, double w, double h) {
    s->moveTo(x, y);
    s->lineTo(x + w, y);
    s->lineTo(x + w, y + h);
    s->lineTo(x, y + h);
    s->closePath();
}

} // namespace

TEST(GfxStateTest, NewStateRecordsRotationWithoutTransforming) {
    struct Case {
        int rotate;
        double width, height;
    };
    // Width and height are swapped for exactly 90 and 270. Angles are not normalised: -90 and 450
    // keep 100 by 200, although they describe quarter turns, and getRotate returns them as given.
    const Case cases[] = {{0, 100, 200},   {90, 200, 100},  {270, 200, 100},
                          {-90, 100, 200}, {450, 100, 200}, {180, 100, 200}};
    for (const Case& c : cases) {
        GfxState* s = newState(c.rotate);
        EXPECT_EQ(s->getPageWidth(), c.width) << c.rotate;
        EXPECT_EQ(s->getPageHeight(), c.height) << c.rotate;
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(s->getCTM()[i], identity[i]);
        }
        double x0, y0, x1, y1;
        // The first clip box covers the page from (0, 0), even though the page box itself starts
        // at (10, 20) and getX1 still reports 10.
        s->getClipBBox(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, 0);
        EXPECT_EQ(y0, 0);
        EXPECT_EQ(x1, c.width);
        EXPECT_EQ(y1, c.height);
        // The resolution reads 72 although newState passes 300.
        EXPECT_EQ(s->getHDPI(), 72);
        EXPECT_EQ(s->getX1(), 10);
        EXPECT_EQ(s->getRotate(), c.rotate);
        delete s;
    }
    GfxState* s = newState();
    EXPECT_EQ(s->getFillColorSpace()->getMode(), csDeviceGray);
    EXPECT_EQ(s->getFillColor()->c[0], 0);
    EXPECT_EQ(s->getRenderingIntent(), gfxRenderingIntentRelativeColorimetric);
    EXPECT_EQ(s->getMiterLimit(), 10);
    EXPECT_EQ(s->getHorizScaling(), 1);
    EXPECT_EQ(s->formAlpha, 1.0f);
    EXPECT_EQ(s->inAnnotation, 0);
    EXPECT_STREQ(s->formName, "");
    delete s;
}

TEST(GfxStateTest, RestoreKeepsPathAndPositionsButNotTheRest) {
    GfxState* s = newState();
    s->setLineWidth(3);
    GfxState* inner = s->save();
    ASSERT_EQ(inner->getSaved(), s);
    inner->setLineWidth(7);
    // The state takes over the new colour space; the test never frees it.
    inner->setFillColorSpace(new GfxDeviceRGBColorSpace());
    inner->concatCTM(2, 0, 0, 2, 0, 0);
    inner->moveTo(1, 2);
    inner->lineTo(3, 4);
    // This sets the line position only. The current point stays at (3, 4), which is why getCurX is
    // 3 and getLineX is 8 after the restore.
    inner->textMoveTo(8, 9);
    GfxState* back = inner->restore();
    ASSERT_EQ(back, s);
    EXPECT_EQ(back->getLineWidth(), 3);
    EXPECT_EQ(back->getFillColorSpace()->getMode(), csDeviceGray);
    EXPECT_EQ(back->getCTM()[0], 1);
    // Path, current point and line position come back from the inner level, whereas line width,
    // fill space and matrix are those of the saved state.
    EXPECT_TRUE(back->isPath());
    EXPECT_EQ(back->getCurX(), 3);
    EXPECT_EQ(back->getLineX(), 8);
    EXPECT_EQ(back->getLineY(), 9);
    // Without a saved state restore changes nothing.
    EXPECT_EQ(back->restore(), back);
    EXPECT_FALSE(back->hasSaves());
    delete back;
}

TEST(GfxStateTest, ClipPathsLiveUntilTheirLevelIsRestored) {
    ErrorCapture errors;
    GfxState* s = newState();
    addRect(s, 0, 0, 10, 10);
    s->saveClipPath(clipNonZero);
    // saveClipPath leaves the current path in place. Without this call the inner level would add
    // its rectangle to the first one, and its clip path would hold both.
    s->clearPath();
    GfxState* inner = s->save();
    addRect(inner, 5, 5, 10, 10);
    // The matrix changes after the rectangle is built but before the clip is stored. The stored
    // path must carry the matrix in force at saveClipPath, so clipMatrix[0] is 2 on the path and
    // on its subpath.
    inner->concatCTM(2, 0, 0, 2, 0, 0);
    inner->saveClipPath(clipEvenOdd);
    ASSERT_EQ(inner->getClipPathCount(), 2);
    EXPECT_EQ(inner->getClipPath(0)->clipType, clipNonZero);
    EXPECT_EQ(inner->getClipPath(1)->clipType, clipEvenOdd);
    EXPECT_EQ(inner->getClipPath(1)->clipMatrix[0], 2);
    EXPECT_EQ(inner->getClipPath(1)->getSubpath(0)->clipMatrix[0], 2);
    // The inherited clip path is shared, not copied: stored clip paths never change.
    EXPECT_EQ(inner->getClipPath(0), s->getClipPath(0));
    GfxState* back = inner->restore();
    EXPECT_EQ(back->getClipPathCount(), 1);
    EXPECT_EQ(back->getClipPath(0)->clipType, clipNonZero);
    // Asking for an index past the count gives null, even though the slot was filled at the inner
    // level.
    EXPECT_EQ(back->getClipPath(1), nullptr);

    // clipNone stores nothing; an empty path is reported, stamped and stored as a clip that
    // shows nothing.
    back->clearPath();
    back->saveClipPath(clipNone);
    EXPECT_EQ(back->getClipPathCount(), 1);
    EXPECT_EQ(errors.errors.size(), 0u);
    EXPECT_FALSE(back->isClipEmpty());
    // A move alone opens no subpath until something is drawn, so this path counts as empty.
    back->moveTo(1, 1);
    back->saveClipPath(clipNonZero);
    EXPECT_EQ(back->getClipPathCount(), 2);
    EXPECT_EQ(errors.count("clip path is empty."), 1);
    // The clip type is stamped on the current path itself, not just on the stored one.
    EXPECT_EQ(back->getPath()->clipType, clipNonZero);
    EXPECT_EQ(back->getClipPath(1)->getNumSubpaths(), 0);
    EXPECT_TRUE(back->isClipEmpty());
    delete back;
}

// A clip path that encloses no area in device space lets nothing through: no subpath, points,
// and lines, however turned; a sliver or a curve that bulges off its line is an area. The clip
// hides only at the levels that hold it.
TEST(GfxStateTest, AClipOfNoAreaIsEmpty) {
    // Each build function draws into a fresh inner level and may also change its matrix, because
    // area is judged in device space when the clip is stored.
    struct Case {
        const char* name;
        std::function<void(GfxState*)> build;
        bool empty;
    } cases[] = {
        {"no path", [](GfxState*) {}, true},
        {"a lone move", [](GfxState* s) { s->moveTo(30, 40); }, true},
        {"a closed point",
         [](GfxState* s) {
             s->moveTo(30, 40);
             s->closePath();
         },
         true},
        {"a rectangle of no size", [](GfxState* s) { addRect(s, 0, 0, 0, 0); }, true},
        {"a rectangle of no width", [](GfxState* s) { addRect(s, 10, 10, 0, 50); }, true},
        {"a slanted line and a point",
         [](GfxState* s) {
             // The points (0, 0), (100, 100) and (5, 80) do not lie on one line, so a test over
             // all points together would find an area. Each subpath has to be judged by itself.
             s->moveTo(0, 0);
             s->lineTo(100, 100);
             s->moveTo(5, 80);
             s->closePath();
         },
         true},
        {"a turned rectangle of no width",
         [](GfxState* s) {
             // The turned edge runs from (100, 100) to about (-43.8, 363.3). Its device points are
             // rounded, so the emptiness check has to tolerate tiny deviations from a straight
             // line.
             const double c = std::cos(0.5), n = std::sin(0.5);
             s->concatCTM(c, n, -n, c, 100, 100);
             addRect(s, 0, 0, 0, 300);
         },
         true},
        {"a rectangle under a flattening matrix",
         [](GfxState* s) {
             // Every y maps to 50, so the 100 by 100 rectangle collapses to a horizontal line from
             // x = 0 to x = 100.
             s->concatCTM(1, 0, 0, 0, 0, 50);
             addRect(s, 0, 0, 100, 100);
         },
         true},
        {"a sliver", [](GfxState* s) { addRect(s, 10, 10, 0.01, 50); }, false},
        {"a curve off its chord",
         [](GfxState* s) {
             s->moveTo(0, 0);
             // Both end points lie on y = 0, but halfway along the curve y is (3 * 20 + 3 * 20) /
             // 8 = 15. Looking at the end points alone would wrongly call this empty.
             s->curveTo(30, 20, 70, 20, 100, 0);
         },
         false},
        {"a point beside a rectangle",
         [](GfxState* s) {
             // One subpath with an area is enough to let something through, whatever points stand
             // beside it.
             s->moveTo(5, 5);
             s->closePath();
             addRect(s, 10, 10, 20, 20);
         },
         false},
    };
    for (const Case& c : cases) {
        GfxState* s = newState();
        // The outer clip is the full page, so an empty result can come only from the inner clip,
        // and the outer level must show again after the restore.
        addRect(s, 0, 0, 100, 200);
        s->saveClipPath(clipNonZero);
        s->clearPath();
        GfxState* inner = s->save();
        c.build(inner);
        inner->saveClipPath(clipEvenOdd);
        // A clip without area is still stored and counted; it is not dropped.
        EXPECT_EQ(inner->getClipPathCount(), 2) << c.name;
        EXPECT_EQ(inner->isClipEmpty(), c.empty) << c.name;
        GfxState* back = inner->restore();
        EXPECT_FALSE(back->isClipEmpty()) << c.name;
        delete back;
    }
}

TEST(GfxStateTest, ClipPathRingWrapsAfter32) {
    GfxState* s = newState();
    for (int i = 0; i < 33; ++i) {
        s->clearPath();
        addRect(s, i, 0, 1, 1);
        s->saveClipPath(clipNonZero);
    }
    // Saves 0 to 31 fill the slots and save 32 wraps to slot 0, which starts the count again at 1.
    // The rectangle found there is the last one, at x = 32.
    EXPECT_EQ(s->getClipPathCount(), 1);
    EXPECT_EQ(s->getClipPath(0)->getSubpath(0)->getX(0), 32);
    delete s;
}

TEST(GfxStateTest, SharedClipPathsOutliveTheLevelThatWrapsOverThem) {
    GfxState* s = newState();
    addRect(s, 7, 0, 1, 1);
    s->saveClipPath(clipEvenOdd);
    // A copy, as the interpreter makes for forms and patterns, and a save below it: the inner
    // level fills the ring until it wraps over slot 0, then goes away.
    GfxState* copy = s->copy();
    GfxState* inner = copy->save();
    // The inner level starts with one inherited path, so the first 31 saves fill slots 1 to 31
    // with x = 100 to 130. The last one, with i = 31, wraps to slot 0 and leaves x = 131 there for
    // this level.
    for (int i = 0; i < 32; ++i) {
        inner->clearPath();
        addRect(inner, 100 + i, 0, 1, 1);
        inner->saveClipPath(clipNonZero);
    }
    EXPECT_EQ(inner->getClipPath(0)->getSubpath(0)->getX(0), 131);
    GfxState* back = inner->restore();
    // Deleting the first state leaves the copy as the only holder of the shared clip path. It must
    // still read x = 7, so neither the wrap nor this delete may free it.
    delete s;
    ASSERT_EQ(back, copy);
    ASSERT_EQ(back->getClipPathCount(), 1);
    EXPECT_EQ(back->getClipPath(0)->clipType, clipEvenOdd);
    EXPECT_EQ(back->getClipPath(0)->getSubpath(0)->getX(0), 7);
    delete back;
}

TEST(GfxStateTest, SaveHandsTheCurrentPathOnAndRestoreBack) {
    GfxState* s = newState();
    addRect(s, 0, 0, 5, 5);
    // Kept to compare identity: both save and restore must pass on this very object.
    GfxPath* before = s->getPath();
    GfxState* inner = s->save();
    // Not copied: q in the middle of a path keeps building the same path.
    EXPECT_EQ(inner->getPath(), before);
    inner->lineTo(9, 9);
    GfxState* back = inner->restore();
    ASSERT_EQ(back, s);
    EXPECT_EQ(back->getPath(), before);
    EXPECT_EQ(back->getPath()->getLastX(), 9);
    delete back;
}

TEST(GfxStateTest, ClipBoxes) {
    GfxState* s = newState();
    // Device x is 2x + 10 and device y is 2y, so the 10 by 10 rectangle covers 10 to 30 by 0 to
    // 20.
    s->concatCTM(2, 0, 0, 2, 10, 0);
    addRect(s, 0, 0, 10, 10);
    s->clip();
    double x0, y0, x1, y1;
    s->getClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 30);
    EXPECT_EQ(y1, 20);
    // The device box goes back through the inverse matrix: (30 - 10) / 2 = 10 for x and 20 / 2 =
    // 10 for y.
    s->getUserClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_DOUBLE_EQ(x0, 0);
    EXPECT_DOUBLE_EQ(x1, 10);
    EXPECT_DOUBLE_EQ(y1, 10);

    // The stroke box is widened by half the line width in device units.
    s->clearPath();
    // The line runs from 12 to 16 in device x at y = 2. Half of width 2, scaled by 2, adds 2 on
    // each side: 10 to 18 by 0 to 4, all inside the previous clip.
    s->setLineWidth(2);
    s->moveTo(1, 1);
    s->lineTo(3, 1);
    s->clipToStrokePath();
    s->getClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(x1, 18);
    EXPECT_EQ(y1, 4);

    // The arguments are two user-space corners, not a corner and a size: x runs from 2 * 1 + 10 =
    // 12 to 2 * 2 + 10 = 14. The large y limit leaves the height at 4, since clipping only narrows
    // the box.
    s->clipToRect(1, 0, 2, 100);
    s->getClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 12);
    EXPECT_EQ(x1, 14);

    // The shift is in device units and moves the clip box with the matrix: 12 + 5 = 17, 4 + 5 = 9,
    // and the x translation 10 + 5 = 15.
    s->shiftCTM(5, 5);
    s->getClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 17);
    EXPECT_EQ(y1, 9);
    EXPECT_EQ(s->getCTM()[4], 15);

    // A singular CTM is not inverted: the device box comes back unchanged.
    s->setCTM(0, 0, 0, 0, 0, 0);
    s->getUserClipBBox(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 17);
    EXPECT_TRUE(std::isfinite(y1));
    delete s;
}

TEST(GfxStateTest, MatricesAndTextParameters) {
    GfxState* s = newState();
    // Products are limited to 1e10 in size with their sign kept, so that huge matrices cannot grow
    // without bound. Entries within the limit, such as the translation, pass unchanged.
    s->concatCTM(1e12, 0, 0, -1e12, 3, 4);
    EXPECT_EQ(s->getCTM()[0], 1e10);
    EXPECT_EQ(s->getCTM()[3], -1e10);
    EXPECT_EQ(s->getCTM()[4], 3);
    s->setCTM(2, 0, 0, 3, 0, 0);
    // The new translation goes through the existing scale: 2 * 10 = 20 and 3 * 10 = 30.
    s->concatCTM(1, 0, 0, 1, 10, 10);
    EXPECT_EQ(s->getCTM()[4], 20);
    EXPECT_EQ(s->getCTM()[5], 30);

    // Setting the text matrix stores it as given; the 1e10 limit takes effect at the next
    // concatenation, even with an identity.
    s->setTextMat(1e12, 0, 0, 1, 0, 0);
    EXPECT_EQ(s->getTextMat()[0], 1e12);
    s->concatTextMat(1, 0, 0, 1, 0, 0);
    EXPECT_EQ(s->getTextMat()[0], 1e10);

    s->setTextMat(1, 0, 0, 1, 0, 0);
    s->setFont(nullptr, 12);
    // The size follows the vertical scale, 12 * 3 = 36, while the font matrix scales each axis: 12
    // * 2 = 24 and 12 * 3 = 36. A null font is accepted here, since the size alone is needed.
    EXPECT_DOUBLE_EQ(s->getTransformedFontSize(), 36);
    double m11, m12, m21, m22;
    s->getFontTransMat(&m11, &m12, &m21, &m22);
    EXPECT_EQ(m11, 24);
    EXPECT_EQ(m22, 36);
    double dx, dy;
    // A delta ignores the translation of (20, 30) still in the matrix, so (1, 1) becomes (2, 3).
    s->CurTransformDelta_wend(1, 1, &dx, &dy);
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dy, 3);

    // The setter takes a percentage and the getter returns a factor. Zero is kept as it is and not
    // replaced by a default.
    s->setHorizScaling(100);
    EXPECT_EQ(s->getHorizScaling(), 1.0);
    s->setHorizScaling(0);
    EXPECT_EQ(s->getHorizScaling(), 0);
    s->textShift(5, 0);
    // Shifts add up, x to 5 + 5 = 10 and y to 0 + 1 = 1, and leave the path's current point alone.
    s->textShift(5, 1);
    EXPECT_EQ(s->getLineX(), 10);
    EXPECT_EQ(s->getLineY(), 1);
    EXPECT_EQ(s->getCurX(), 0);

    // closePath leaves the current point at the last drawn point.
    s->moveTo(10, 20);
    s->closePath();
    EXPECT_EQ(s->getCurX(), 10);
    EXPECT_EQ(s->getCurY(), 20);
    s->clearPath();
    s->moveTo(0, 0);
    s->lineTo(100, 0);
    // Closing draws back to (0, 0), yet the current point stays at x = 100.
    s->closePath();
    EXPECT_EQ(s->getCurX(), 100);
    delete s;
}

// Readers keep what they work out from the two matrices, and from the fill, while its stamp
// stays: every change must renew the stamp, and nothing else may.
TEST(GfxStateTest, StampsNameTheMatricesAndTheFill) {
    struct Case {
        const char* name;
        void (*change)(GfxState*);
        bool matrix, fill;
    };
    // Several rows set a value equal to the present one, such as the identity matrix or the same
    // fill colour. The stamp still has to change, because setters renew it without comparing
    // values.
    const Case cases[] = {
        {"setCTM", [](GfxState* s) { s->setCTM(1, 0, 0, 1, 0, 0); }, true, false},
        {"concatCTM", [](GfxState* s) { s->concatCTM(1, 0, 0, 1, 0, 0); }, true, false},
        {"shiftCTM", [](GfxState* s) { s->shiftCTM(1, 2); }, true, false},
        {"setTextMat", [](GfxState* s) { s->setTextMat(1, 0, 0, 1, 0, 0); }, true, false},
        {"concatTextMat", [](GfxState* s) { s->concatTextMat(2, 0, 0, 2, 0, 0); }, true, false},
        {"setFillColor",
         [](GfxState* s) {
             GfxColor c = *s->getFillColor();
             s->setFillColor(&c);
         },
         false, true},
        {"setFillOpacity", [](GfxState* s) { s->setFillOpacity(1); }, false, true},
        {"setFillColorSpace",
         [](GfxState* s) { s->setFillColorSpace(new GfxDeviceRGBColorSpace()); }, false, true},
        {"setStrokeColor",
         [](GfxState* s) {
             GfxColor c = *s->getStrokeColor();
             s->setStrokeColor(&c);
         },
         false, false},
        {"setStrokeOpacity", [](GfxState* s) { s->setStrokeOpacity(0.5); }, false, false},
        {"textShift", [](GfxState* s) { s->textShift(5, 1); }, false, false},
        {"textMoveTo", [](GfxState* s) { s->textMoveTo(5, 1); }, false, false},
        {"setFont", [](GfxState* s) { s->setFont(nullptr, 12); }, false, false},
        {"setCharSpace", [](GfxState* s) { s->setCharSpace(3); }, false, false},
    };
    for (const Case& c : cases) {
        GfxState* s = newState();
        // Both stamps are read before the change, so each row also proves that the other stamp is
        // left alone.
        uint64_t matrix = s->getMatrixStamp(), fill = s->getFillStamp();
        c.change(s);
        EXPECT_EQ(s->getMatrixStamp() != matrix, c.matrix) << c.name;
        EXPECT_EQ(s->getFillStamp() != fill, c.fill) << c.name;
        delete s;
    }

    // A saved copy keeps its source's stamps; restoring brings back the saved ones.
    GfxState* s = newState();
    // Two new states with equal contents must differ in both stamps; otherwise a reader could take
    // results kept for one state as valid for the other.
    GfxState* other = newState();
    EXPECT_NE(s->getMatrixStamp(), other->getMatrixStamp());
    EXPECT_NE(s->getFillStamp(), other->getFillStamp());
    delete other;
    uint64_t matrix = s->getMatrixStamp(), fill = s->getFillStamp();
    // The pointer moves to the new top level, which now holds the saved state. Changes made there
    // must not touch the stamps that restore brings back.
    s = s->save();
    EXPECT_EQ(s->getMatrixStamp(), matrix);
    EXPECT_EQ(s->getFillStamp(), fill);
    s->concatCTM(2, 0, 0, 2, 0, 0);
    s->setFillOpacity(0.5);
    EXPECT_NE(s->getMatrixStamp(), matrix);
    EXPECT_NE(s->getFillStamp(), fill);
    s = s->restore();
    EXPECT_EQ(s->getMatrixStamp(), matrix);
    EXPECT_EQ(s->getFillStamp(), fill);
    GfxState* copy = s->copy();
    EXPECT_EQ(copy->getMatrixStamp(), matrix);
    EXPECT_EQ(copy->getFillStamp(), fill);
    delete copy;
    delete s;
}

TEST(GfxStateTest, ParseBlendMode) {
    GfxTestDoc doc;
    struct Case {
        const char* text;
        bool ok;
        GfxBlendMode mode;
    };
    // An unknown single name fails, but an array of unknown names succeeds as Normal. In an array
    // the first known name wins, and an entry that is not a name fails the whole array even if a
    // known mode follows.
    const Case cases[] = {
        {"/Multiply", true, gfxBlendMultiply},
        {"/Compatible", true, gfxBlendNormal},
        {"/Foo", false, gfxBlendLuminosity},
        {"[/Foo /Multiply]", true, gfxBlendMultiply},
        {"[/Foo]", true, gfxBlendNormal},
        {"[1 /Multiply]", false, gfxBlendLuminosity},
        {"[/Luminosity /Hue]", true, gfxBlendLuminosity},
        {"3", false, gfxBlendLuminosity},
    };
    for (const Case& c : cases) {
        Object obj;
        doc.parse(c.text, &obj);
        // Preset so that the failing rows can show that the mode is left untouched when parsing
        // fails.
        GfxBlendMode mode = gfxBlendLuminosity;
        EXPECT_EQ(GfxState::parseBlendMode(&obj, &mode), c.ok) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
        obj.free();
    }
}

TEST(GfxStateTest, CopyOwnsEverything) {
    GfxState* s = newState();
    s->setFillColorSpace(new GfxDeviceCMYKColorSpace());
    // The test never frees this array after setLineDash, because the state takes it over.
    double* dash = (double*)gmallocn(2, sizeof(double));
    dash[0] = 3;
    dash[1] = 4;
    s->setLineDash(dash, 2, 1);
    addRect(s, 0, 0, 5, 5);
    s->saveClipPath(clipNonZero);
    GfxState* c = s->copy();
    // All reads below come after the source is gone, so a pointer still shared with it would be
    // dangling.
    delete s;
    double* d;
    int len;
    double start;
    c->getLineDash(&d, &len, &start);
    ASSERT_EQ(len, 2);
    EXPECT_EQ(d[1], 4);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(c->getFillColorSpace()->getMode(), csDeviceCMYK);
    EXPECT_EQ(c->getPath()->getNumSubpaths(), 1);
    EXPECT_EQ(c->getClipPath(0)->getNumSubpaths(), 1);
    // A copy stands alone: unlike a level made by save, it has no saved state to go back to.
    EXPECT_EQ(c->getSaved(), nullptr);
    GfxRGB rgb;
    c->getFillRGB(&rgb);
    delete c;
}

TEST(GfxStateTest, TransferFunctionsMayShareOneFunction) {
    GfxTestDoc doc;
    Object obj;
    doc.parse("<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", &obj);
    Function* f = Function::parse(&obj, 0);
    // Parsing the same object twice gives two separate functions, so identity checks below can
    // tell f from g.
    Function* g = Function::parse(&obj, 0);
    obj.free();
    ASSERT_TRUE(f && g);
    GfxState* s = newState();
    Function* shared[4] = {f, f, f, f};
    // The state now owns f through four slots and must release it once, not four times.
    s->setTransfer(shared);
    GfxState* inner = s->save();
    EXPECT_NE(inner->getTransfer()[0], f);
    // The save copies the function but keeps the sharing, so slots 0 and 3 point to one new copy.
    EXPECT_EQ(inner->getTransfer()[0], inner->getTransfer()[3]);
    // Replacing a set that still holds one of the functions keeps that one alive.
    Function* mixed[4] = {f, g, nullptr, nullptr};
    // This changes the saved level while the inner one is live. The inner level has its own
    // copies, so releasing functions here cannot reach it; null slots are accepted.
    s->setTransfer(mixed);
    EXPECT_EQ(s->getTransfer()[0], f);
    GfxState* back = inner->restore();
    EXPECT_EQ(back->getTransfer()[1], g);
    delete back;
}
