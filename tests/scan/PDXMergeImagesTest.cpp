#include "scan/PDXMergeImages.h"

#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXColor.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/JXCanvas.h"
#include "scan/PDXItem.h"
#include "support/ImageTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using jx_test::pathOf;
using jx_test::Picture;

const JXTransform kIdentity = {1, 0, 0, 1, 0, 0};

class PDXMergeImagesTest : public jx_test::PictureFolderTest {
protected:
    // A solid 4x4 PNG.
    JXString* solid(const char* file, unsigned char r, unsigned char g, unsigned char b) {
        std::vector<unsigned char> px;
        for (int i = 0; i < 16; ++i) {
            px.insert(px.end(), {r, g, b});
        }
        std::string p = tmp.path(file);
        EXPECT_TRUE(png_utils_save_buffer_to_png(p.c_str(), px.data(), 4, 4, 2));
        return new JXString("%s", p.c_str());
    }
};

PDXImageFile* imageItem(JXString* path, float x, float y, float w, float h) {
    PDXImageFile* item = new PDXImageFile(path);
    item->displayOrigin = {x, y};
    item->displaySize = {w, h};
    return item;
}

} // namespace

TEST_F(PDXMergeImagesTest, ImagesSideBySideCoverTheirUnion) {
    JXString* red = solid("red.png", 255, 0, 0);
    JXString* blue = solid("blue.png", 0, 0, 255);
    JXArray* items = new JXArray();
    PDXImageFile* a = imageItem(red, 10, 10, 10, 10);
    PDXImageFile* b = imageItem(blue, 20, 10, 10, 10);
    items->addObject(a);

    JXRect out = JXRectZero;
    // One item is not enough.
    EXPECT_EQ(PDXMergeImagesToImage(items, {100, 100}, kIdentity, kIdentity, &out, nullptr,
                                    (char*)"M", folder),
              nullptr);
    items->addObject(b);
    std::string merged = pathOf(PDXMergeImagesToImage(items, {100, 100}, kIdentity, kIdentity, &out,
                                                      nullptr, (char*)"M", folder));
    ASSERT_EQ(merged.find(dir + "/IMG_M_ImagesMerged_"), 0u) << merged;
    EXPECT_FLOAT_EQ(out.origin.x, 10);
    EXPECT_FLOAT_EQ(out.size.width, 20);
    EXPECT_FLOAT_EQ(out.size.height, 10);
    Picture pic;
    ASSERT_TRUE(pic.load(merged));
    ASSERT_EQ(pic.width, 20);
    ASSERT_EQ(pic.height, 10);
    EXPECT_EQ(pic.at(2, 5)[0], 255);
    EXPECT_EQ(pic.at(2, 5)[3], 255);
    EXPECT_EQ(pic.at(17, 5)[2], 255);

    // A rotated item is placed, and bounded, by its transform: the unit square mapped.
    PDXImageFile* turned = imageItem(red, 0, 0, 0, 0);
    turned->rotation = 90;
    turned->transform = JXTransform{0, 10, -10, 0, 50, 50};
    items->addObject(turned);
    EXPECT_NE(PDXMergeImagesToImage(items, {100, 100}, kIdentity, kIdentity, &out, nullptr,
                                    (char*)"M", folder),
              nullptr);
    EXPECT_FLOAT_EQ(out.origin.x, 10);
    EXPECT_FLOAT_EQ(out.size.width, 40);
    EXPECT_FLOAT_EQ(out.size.height, 50);

    a->release();
    b->release();
    turned->release();
    items->release();
    red->release();
    blue->release();
    EXPECT_EQ(OptimizeImageFileSize(folder, (char*)"x", folder, 0, 0), nullptr);
}

TEST_F(PDXMergeImagesTest, PathMergesPaintFillStrokeAndDashes) {
    JXPath* square = new JXPath();
    square->addRect(JXRect{{10, 10}, {20, 20}});
    PDXShapePath* shape = new PDXShapePath(square);
    square->release();
    shape->displayOrigin = {10, 10};
    shape->displaySize = {20, 20};
    JXColor green(0.0f, 1.0f, 0.0f, 1.0f);
    JXColor black(0.0f, 0.0f, 0.0f, 1.0f);
    shape->setFillcolor(&green);
    shape->setStrokecolor(&black);
    shape->filled = true;
    shape->fillAlpha = 0; // fill paints nothing: only the outline shows
    shape->stroked = true;
    shape->strokeWeight = 2;
    JXArray* items = new JXArray();
    items->addObject(shape);

    JXRect out = JXRectZero;
    Picture whole;
    ASSERT_TRUE(whole.load(pathOf(PDXMergePathsToImage(items, {50, 40}, kIdentity, kIdentity, false,
                                                       &out, nullptr, (char*)"P", folder))));
    EXPECT_EQ(whole.width, 50);
    EXPECT_EQ(whole.height, 40);
    EXPECT_FLOAT_EQ(out.size.width, 50);
    EXPECT_EQ(whole.at(20, 20)[3], 0);   // inside: no fill
    EXPECT_EQ(whole.at(10, 20)[3], 255); // on the outline
    EXPECT_EQ(whole.at(10, 20)[1], 0);

    shape->fillAlpha = 1;
    Picture cropped;
    std::string croppedPath = pathOf(PDXMergePathsToImage(items, {50, 40}, kIdentity, kIdentity,
                                                          true, &out, nullptr, (char*)"P", folder));
    ASSERT_EQ(croppedPath.find(dir + "/IMG_P_PathsMerged_"), 0u);
    ASSERT_TRUE(cropped.load(croppedPath));
    EXPECT_EQ(cropped.width, 20);
    EXPECT_FLOAT_EQ(out.origin.x, 10);
    EXPECT_EQ(cropped.at(10, 10)[1], 255);

    // Three dash lengths make the pairs (d0, d1) and (d2, 0).
    double dashes[3] = {4, 2, 1};
    shape->setStrokeDash(dashes, 3, 0);
    JXCanvas canvas;
    std::vector<unsigned char> px(50 * 40 * 4, 0);
    canvas.attach(px.data(), 50, 40, 200);
    EXPECT_TRUE(_XShapePathDrawInContext(canvas, shape, kIdentity, kIdentity, false));
    EXPECT_EQ(canvas.lineDashCount(), 2u);
    shape->filled = false;
    shape->strokeAlpha = 0;
    EXPECT_FALSE(_XShapePathDrawInContext(canvas, shape, kIdentity, kIdentity, false));
    EXPECT_FALSE(_XShapePathDrawInContext(canvas, nullptr, kIdentity, kIdentity, false));

    shape->release();
    items->release();
}

// A turned picture whose transform is singular draws nothing and leaves the pictures after it
// where they belong.
TEST_F(PDXMergeImagesTest, SingularTurnedImageLeavesTheOthersInPlace) {
    JXString* red = solid("red.png", 255, 0, 0);
    JXString* blue = solid("blue.png", 0, 0, 255);
    JXArray* items = new JXArray();
    PDXImageFile* flat = imageItem(red, 0, 0, 0, 0);
    flat->rotation = 90;
    flat->transform = JXTransform{0, 0, 0, 0, 15, 15};
    PDXImageFile* a = imageItem(red, 10, 10, 10, 10);
    PDXImageFile* b = imageItem(blue, 20, 10, 10, 10);
    items->addObject(flat);
    items->addObject(a);
    items->addObject(b);
    JXRect out = JXRectZero;
    std::string merged = pathOf(PDXMergeImagesToImage(items, {100, 100}, kIdentity, kIdentity, &out,
                                                      nullptr, (char*)"S", folder));
    Picture pic;
    ASSERT_TRUE(pic.load(merged)) << merged;
    ASSERT_EQ(pic.width, 20);
    EXPECT_EQ(pic.at(2, 5)[0], 255);
    EXPECT_EQ(pic.at(17, 5)[2], 255);
    EXPECT_EQ(pic.at(17, 5)[3], 255);
    flat->release();
    a->release();
    b->release();
    items->release();
    red->release();
    blue->release();
}

// The merged picture's canvas covers the group alone: two small pictures on a page far larger
// than any canvas of the whole page still merge, into a picture of their own size, and a path
// merge cut to its group does the same.
TEST_F(PDXMergeImagesTest, GroupsOnAHugePageCostTheirOwnPixels) {
    JXString* red = solid("red.png", 255, 0, 0);
    JXString* blue = solid("blue.png", 0, 0, 255);
    JXArray* items = new JXArray();
    PDXImageFile* a = imageItem(red, 150000, 100, 10, 10);
    PDXImageFile* b = imageItem(blue, 150010, 100, 10, 10);
    items->addObject(a);
    items->addObject(b);
    JXRect out = JXRectZero;
    Picture pic;
    ASSERT_TRUE(pic.load(pathOf(PDXMergeImagesToImage(items, {200000, 200000}, kIdentity, kIdentity,
                                                      &out, nullptr, (char*)"H", folder))));
    EXPECT_EQ(pic.width, 20);
    EXPECT_EQ(pic.height, 10);
    EXPECT_FLOAT_EQ(out.origin.x, 150000);
    EXPECT_EQ(pic.at(2, 5)[0], 255);
    EXPECT_EQ(pic.at(17, 5)[2], 255);

    JXPath* square = new JXPath();
    square->addRect(JXRect{{150000, 100}, {20, 20}});
    PDXShapePath* shape = new PDXShapePath(square);
    square->release();
    shape->displayOrigin = {150000, 100};
    shape->displaySize = {20, 20};
    JXColor green(0.0f, 1.0f, 0.0f, 1.0f);
    shape->setFillcolor(&green);
    shape->filled = true;
    shape->fillAlpha = 1;
    JXArray* shapes = new JXArray();
    shapes->addObject(shape);
    Picture cut;
    ASSERT_TRUE(cut.load(pathOf(PDXMergePathsToImage(shapes, {200000, 200000}, kIdentity, kIdentity,
                                                     true, &out, nullptr, (char*)"P", folder))));
    EXPECT_EQ(cut.width, 20);
    EXPECT_EQ(cut.at(10, 10)[1], 255);
    EXPECT_EQ(cut.at(10, 10)[3], 255);
    shape->release();
    shapes->release();
    a->release();
    b->release();
    items->release();
    red->release();
    blue->release();
}

// Opaque pictures that land on the merged canvas pixel for pixel (the raster strips of a printed
// page) keep their pixels and places; one with transparency still blends over what is beneath.
TEST_F(PDXMergeImagesTest, PixelForPixelImagesKeepTheirPixels) {
    std::vector<unsigned char> ramp;
    for (int i = 0; i < 16; ++i) {
        ramp.insert(ramp.end(), {(unsigned char)(i * 16), (unsigned char)(255 - i * 16), 7});
    }
    std::string rampPath = tmp.path("ramp.png");
    ASSERT_TRUE(png_utils_save_buffer_to_png(rampPath.c_str(), ramp.data(), 4, 4, 2));
    std::vector<unsigned char> veil;
    for (int i = 0; i < 16; ++i) {
        veil.insert(veil.end(), {0, 0, 255, 128});
    }
    std::string veilPath = tmp.path("veil.png");
    ASSERT_TRUE(png_utils_save_buffer_to_png(veilPath.c_str(), veil.data(), 4, 4, 3));
    JXString* a = new JXString("%s", rampPath.c_str());
    JXString* b = new JXString("%s", veilPath.c_str());
    JXArray* items = new JXArray();
    PDXImageFile* top = imageItem(a, 10, 20, 2, 2);   // 4 x 4 pixels at scale 2
    PDXImageFile* below = imageItem(a, 10, 22, 2, 2); // the next strip down
    PDXImageFile* over = imageItem(b, 11, 20, 2, 2);  // half over both
    for (PDXImageFile* item : {top, below, over}) {
        items->addObject(item);
        item->release();
    }
    JXRect out = JXRectZero;
    Picture pic;
    ASSERT_TRUE(
        pic.load(pathOf(PDXMergeImagesToImage(items, {100, 100}, JXTransform{2, 0, 0, 2, 0, 0},
                                              kIdentity, &out, nullptr, (char*)"Px", folder))));
    ASSERT_EQ(pic.width, 6);
    ASSERT_EQ(pic.height, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 2; ++x) {
            const unsigned char* want = &ramp[((y % 4) * 4 + x) * 3];
            EXPECT_EQ(pic.at(x, y)[0], want[0]) << x << "," << y;
            EXPECT_EQ(pic.at(x, y)[1], want[1]) << x << "," << y;
            EXPECT_EQ(pic.at(x, y)[3], 255);
        }
    }
    // Under the half-transparent veil the ramp still shows, tinted blue: the veil's blue counts
    // as much as its alpha lets it, as when it was resampled.
    const unsigned char* under = &ramp[7 * 3];
    for (int c = 0; c < 3; ++c) {
        double veiled = under[c] * (255 - 128) / 255.0 + (c == 2 ? 128 : 0);
        EXPECT_NEAR(pic.at(3, 1)[c], veiled, 1) << c;
    }
    EXPECT_EQ(pic.at(3, 1)[3], 255);
    EXPECT_EQ(pic.at(5, 1)[3], 128); // the veil alone
    a->release();
    b->release();
    items->release();
}

namespace {

PDXShapePath* shapeOf(JXPath* path, JXColor& colour, bool filled, float fillAlpha,
                      float strokeWeight) {
    JXRect box = path->boundingBox();
    PDXShapePath* shape = new PDXShapePath(path);
    path->release();
    shape->displayOrigin = box.origin;
    shape->displaySize = box.size;
    shape->setFillcolor(&colour);
    shape->setStrokecolor(&colour);
    shape->filled = filled;
    shape->fillAlpha = fillAlpha;
    shape->stroked = strokeWeight > 0;
    shape->strokeWeight = strokeWeight;
    return shape;
}

JXArray* clipRect(float x, float y, float w, float h) {
    JXPath* clip = new JXPath();
    clip->addRect(JXRect{{x, y}, {w, h}});
    clip->close(false);
    JXArray* clips = new JXArray();
    clips->addObject(clip);
    clip->release();
    return clips;
}

} // namespace

// A large picture of merged paths is drawn a few rows at a time: fills, wide and dashed strokes
// and curves that cross the bands' edges, a path of many vertices, translucent paint over
// earlier items, items under clips and unclipped items after them must give the picture drawn
// whole, pixel for pixel and byte for byte.
TEST_F(PDXMergeImagesTest, PicturesDrawnInBandsAreThePicturesDrawnWhole) {
    JXColor red(1.0f, 0.0f, 0.0f, 1.0f), blue(0.0f, 0.2f, 1.0f, 1.0f);
    JXColor green(0.1f, 0.8f, 0.2f, 1.0f);
    JXArray* items = new JXArray();
    auto add = [&](PDXShapePath* shape, JXArray* clips = nullptr) {
        if (clips) {
            shape->clipPaths = clips;
        }
        items->addObject(shape);
        shape->release();
    };
    JXPath* disc = new JXPath();
    disc->moveTo(60, 20);
    disc->curveTo(100, 20, 100, 120, 60, 120);
    disc->curveTo(20, 120, 20, 20, 60, 20);
    disc->close(false);
    add(shapeOf(disc, red, true, 1.0f, 3.0f));
    JXPath* diagonal = new JXPath();
    diagonal->moveTo(5, 140);
    diagonal->lineTo(190, 8);
    PDXShapePath* wide = shapeOf(diagonal, blue, false, 0, 9.0f);
    add(wide);
    // Enough vertices to be drawn in bands of its own (a map's outline), in short steps down
    // the picture: long ones would make more cells than the rasterizer holds, and lose some.
    JXPath* zigzag = new JXPath();
    zigzag->moveTo(10, 5);
    for (int i = 1; i < 17000; ++i) {
        const float t = i / 17000.0f;
        zigzag->lineTo(10 + 180 * t, 5 + 140 * t + (i % 2 ? 1.5f : -1.5f));
    }
    add(shapeOf(zigzag, green, false, 0, 0.3f));
    JXPath* dashed = new JXPath();
    dashed->moveTo(150, 2);
    dashed->lineTo(150, 148);
    dashed->lineTo(120, 148);
    PDXShapePath* dashes = shapeOf(dashed, red, false, 0, 2.0f);
    const double pattern[2] = {5, 3};
    dashes->setStrokeDash(pattern, 2, 0);
    add(dashes);
    JXPath* veil = new JXPath();
    veil->addRect(JXRect{{30, 30}, {120, 90}});
    veil->close(false);
    add(shapeOf(veil, blue, true, 0.4f, 0));
    JXPath* clipped = new JXPath();
    clipped->addRect(JXRect{{0, 0}, {200, 150}});
    clipped->close(false);
    add(shapeOf(clipped, green, true, 0.7f, 0), clipRect(40, 50, 30, 60));
    JXPath* after = new JXPath();
    after->addRect(JXRect{{170, 100}, {20, 40}});
    after->close(false);
    add(shapeOf(after, red, true, 1.0f, 1.0f));
    JXPath* small = new JXPath();
    small->addRect(JXRect{{10, 130}, {8, 6}});
    small->close(false);
    add(shapeOf(small, blue, true, 1.0f, 0), clipRect(0, 125, 50, 25));

    for (bool crop : {false, true}) {
        SCOPED_TRACE(crop ? "cropped" : "whole page");
        JXRect wholeRect = JXRectZero, bandedRect = JXRectZero;
        const JXTransform scale = {2, 0, 0, 2, 0, 0};
        std::string whole = pathOf(PDXMergePathsToImage(items, {200, 150}, scale, kIdentity, crop,
                                                        &wholeRect, nullptr, (char*)"W", folder,
                                                        SIZE_MAX, 0));
        // Bands of 7 rows of the 400-pixel-wide picture.
        std::string banded =
            pathOf(PDXMergePathsToImage(items, {200, 150}, scale, kIdentity, crop, &bandedRect,
                                        nullptr, (char*)"B", folder, 0, 7 * 400 * 4));
        ASSERT_FALSE(whole.empty());
        ASSERT_FALSE(banded.empty());
        EXPECT_EQ(wholeRect.origin.x, bandedRect.origin.x);
        EXPECT_EQ(wholeRect.size.height, bandedRect.size.height);
        Picture a, b;
        ASSERT_TRUE(a.load(whole));
        ASSERT_TRUE(b.load(banded));
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        int differing = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                differing += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_TRUE(jx_test::readFile(whole) == jx_test::readFile(banded));
    }
    items->release();
}

// A line or bar thinner than a device draws it is drawn as dark as a device draws it: a hairline
// (PDF width 0), a thin line or bar, and a bar without thickness are one device pixel at full
// colour, half a point in a 300-dpi picture and a whole pixel at 72 dpi; thicker lines keep
// their widths. Where parallel neighbours lie close, as in fine hatching, a line or bar keeps
// its own width, and so the page's grey, and a hairline fills only 0.3 of the distance to
// them, so that the hatching does not go solid.
TEST_F(PDXMergeImagesTest, ThinLinesAreDrawnAsDarkAsADeviceDrawsThemExceptInHatching) {
    struct Mark {
        const char* what;
        float dpi;
        bool bar;      // a filled box of the given thickness, else a stroked line
        bool hairline; // drawn with width 0
        float width;   // the stroke weight, or the bar's thickness
        float apart;   // seven such marks this far apart, or 0 for one
        float ink;     // expected points of full-colour ink across each mark
        int black;     // 1: its darkest pixel is fully painted, 0: none is, -1: either
    } marks[] = {
        {"hairline", 300, false, true, 0.1f, 0, 0.5f, 1},
        {"hairline at 72 dpi", 72, false, true, 0.1f, 0, 1.0f, -1},
        {"bar without thickness", 300, true, false, 0, 0, 0.5f, 1},
        {"line of a tenth of a point", 300, false, false, 0.1f, 0, 0.5f, 1},
        {"bar of a tenth of a point", 300, true, false, 0.1f, 0, 0.5f, 1},
        {"line just under half a point", 300, false, false, 0.4f, 0, 0.5f, 1},
        {"line just over half a point", 300, false, false, 0.6f, 0, 0.6f, 1},
        {"line of a tenth of a point at 72 dpi", 72, false, false, 0.1f, 0, 1.0f, -1},
        {"staff lines 4 points apart", 300, false, true, 0.1f, 4, 0.5f, 1},
        {"lines of a tenth of a point 1.5 points apart", 300, false, false, 0.1f, 1.5f, 0.1f, 0},
        {"hatching of lines 0.6 points apart", 300, false, false, 0.1f, 0.6f, 0.1f, 0},
        {"hatching of lines a fifth of a point 1.2 points apart", 300, false, false, 0.2f, 1.2f,
         0.2f, 0},
        {"hatching of hairlines 0.6 points apart", 300, false, true, 0.1f, 0.6f, 0.18f, 0},
        {"bars of a fifth of a point 1 point apart", 300, true, false, 0.2f, 1, 0.2f, -1},
        {"hatching of lines 0.6 points apart at 72 dpi", 72, false, false, 0.1f, 0.6f, 0.1f, 0},
    };
    JXColor black(0.0f, 0.0f, 0.0f, 1.0f);
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.what);
        const float s = m.dpi / 72;
        // Horizontal marks about y 50.3, off the pixel grid, across the middle of the picture.
        JXArray* items = new JXArray();
        const int count = m.apart > 0 ? 7 : 1;
        for (int k = 0; k < count; ++k) {
            const float y = 50.3f + (k - count / 2) * m.apart;
            JXPath* p = new JXPath();
            if (m.bar) {
                p->addRect(JXRect{{10, y}, {80, m.width}});
            } else {
                p->moveTo(10, y);
                p->lineTo(90, y);
            }
            PDXShapePath* shape = new PDXShapePath(p);
            p->release();
            shape->displayOrigin = {10, y};
            shape->displaySize = {80, m.bar ? m.width : 0};
            shape->filled = m.bar;
            shape->stroked = !m.bar;
            shape->strokeWeight = m.bar ? 0.1f : m.width;
            shape->hairline = m.hairline;
            shape->setFillcolor(&black);
            shape->setStrokecolor(&black);
            items->addObject(shape);
            shape->release();
        }
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(
            pathOf(PDXMergePathsToImage(items, {100, 100}, JXTransform{s, 0, 0, s, 0, 0}, kIdentity,
                                        false, &out, nullptr, (char*)"H", folder))));
        items->release();
        // The ink across one mark, or across the three middle ones of a group, per mark.
        const int x = (int)(50 * s);
        const bool group = m.apart > 0 && m.apart < 2;
        const int first =
            group ? (int)std::lround((50.3f - 1.5f * m.apart) * s) : (int)(50.3f * s) - 8;
        const int last =
            group ? (int)std::lround((50.3f + 1.5f * m.apart) * s) - 1 : (int)(50.3f * s) + 8;
        int darkest = 0;
        double ink = 0;
        for (int y = first; y <= last; ++y) {
            int a = pic.at(x, y)[3];
            darkest = std::max(darkest, a);
            ink += a / 255.0;
        }
        EXPECT_NEAR(ink / s / (group ? 3 : 1), m.ink, 0.06 + 0.1 / s);
        if (m.black == 1) {
            EXPECT_EQ(darkest, 255);
        } else if (m.black == 0) {
            EXPECT_LT(darkest, 255);
        }
    }
}

TEST_F(PDXMergeImagesTest, ImagesDrawnAsTheirTransformsAndCropsPlaceThem) {
    // 2 x 2: the top row red, the bottom row blue.
    std::string file = tmp.path("rows.png");
    const unsigned char px[] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    ASSERT_TRUE(png_utils_save_buffer_to_png(file.c_str(), px, 2, 2, 2));
    JXString* path = new JXString("%s", file.c_str());
    JXArray* items = new JXArray();
    // The unit square upright on (10, 10)-(30, 30) (y down), placed by its transform.
    PDXImageFile* placed = imageItem(path, 10, 10, 20, 20);
    placed->rotation = 360;
    placed->transform = JXTransform{20, 0, 0, -20, 10, 30};
    // Its top half, by the box (40, 10)-(60, 20).
    PDXImageFile* topHalf = imageItem(path, 40, 10, 20, 10);
    topHalf->crop = JXRect{{0, 0.5f}, {1, 0.5f}};
    // Its bottom half, by a transform of that part onto (70, 10)-(90, 20).
    PDXImageFile* bottomHalf = imageItem(path, 70, 10, 20, 10);
    bottomHalf->rotation = 360;
    bottomHalf->crop = JXRect{{0, 0}, {1, 0.5f}};
    bottomHalf->transform = JXTransform{20, 0, 0, -10, 70, 20};
    for (PDXImageFile* item : {placed, topHalf, bottomHalf}) {
        items->addObject(item);
        item->release();
    }
    JXRect out = JXRectZero;
    Picture pic;
    ASSERT_TRUE(pic.load(pathOf(PDXMergeImagesToImage(items, {100, 40}, kIdentity, kIdentity, &out,
                                                      nullptr, (char*)"T", folder))));
    items->release();
    path->release();
    ASSERT_FLOAT_EQ(out.origin.x, 10);
    ASSERT_FLOAT_EQ(out.origin.y, 10);
    auto colour = [&](float x, float y) {
        const unsigned char* p = pic.at((int)(x - out.origin.x), (int)(y - out.origin.y));
        return p[0] > 200 && p[2] < 60 ? 'r' : p[2] > 200 && p[0] < 60 ? 'b' : '?';
    };
    EXPECT_EQ(colour(20, 12), 'r');
    EXPECT_EQ(colour(20, 28), 'b');
    EXPECT_EQ(colour(50, 12), 'r');
    EXPECT_EQ(colour(50, 18), 'r');
    EXPECT_EQ(colour(80, 12), 'b');
    EXPECT_EQ(colour(80, 18), 'b');
}
