#include "image/PDXPictureRendering.h"

#include "../gfx/support/GfxTestDoc.h"
#include "foundation/JXArray.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXPath.h"
#include "foundation/JXString.h"
#include "gfx/GfxPath.h"
#include "gfx/GfxPattern.h"
#include "gfx/GfxShading.h"
#include "image/ImageLoaders.h"
#include "image/ImageSavers.h"
#include "image/PDXPathConversions.h"
#include "support/ImageTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using jx_test::pathOf;
using jx_test::Picture;

GfxPath* rectGfxPath(double x, double y, double w, double h) {
    GfxPath* p = new GfxPath();
    p->moveTo(x, y);
    p->lineTo(x + w, y);
    p->lineTo(x + w, y + h);
    p->lineTo(x, y + h);
    p->close();
    return p;
}

class PDXPictureRenderingTest : public jx_test::PictureFolderTest {
protected:
    // A solid red 10 x 10 PNG in the test's folder.
    JXString* redPicture() {
        std::vector<unsigned char> red(10 * 10 * 3);
        for (size_t i = 0; i < red.size(); i += 3) {
            red[i] = 255;
        }
        std::string path = tmp.path("red.png");
        EXPECT_TRUE(png_utils_save_buffer_to_png(path.c_str(), red.data(), 10, 10, 2));
        return new JXString("%s", path.c_str());
    }
};

// One clip path: the right triangle (x, y), (x + side, y), (x, y + side).
JXArray* triangleClip(float x, float y, float side) {
    JXPath* triangle = new JXPath();
    triangle->moveTo(x, y);
    triangle->lineTo(x + side, y);
    triangle->lineTo(x, y + side);
    triangle->close(false);
    JXArray* clips = new JXArray();
    clips->addObject(triangle);
    triangle->release();
    return clips;
}

const JXTransform kIdentity = {1, 0, 0, 1, 0, 0};

// The shading of a dictionary's text; null when it does not parse.
std::unique_ptr<GfxShading> parsedShading(GfxTestDoc& doc, const std::string& text) {
    Object o;
    doc.parse(text, &o);
    GfxShading* s = GfxShading::parse(&o);
    o.free();
    return std::unique_ptr<GfxShading>(s);
}

} // namespace

TEST_F(PDXPictureRenderingTest, ClippedImageKeepsOnlyTheClipShape) {
    JXString* image = redPicture();
    JXArray* clips = triangleClip(2, 2, 16);

    JXTransform toContext = {20, 0, 0, 20, 0, 0};
    JXRect out = JXRectZero;
    std::string clipped = pathOf(PDXClipImageInContextSize(
        {20, 20}, image, kIdentity, kIdentity, toContext, JXRect{{0, 0}, {20, 20}}, clips, &out,
        nullptr, (char*)"Im1", folder, 0));
    ASSERT_EQ(clipped.find(dir + "/IMG_Im1_Cliped_"), 0u) << clipped;
    EXPECT_FLOAT_EQ(out.origin.x, 2);
    EXPECT_FLOAT_EQ(out.size.width, 16);
    Picture pic;
    ASSERT_TRUE(pic.load(clipped));
    ASSERT_EQ(pic.width, 16);
    ASSERT_EQ(pic.height, 16);
    EXPECT_EQ(pic.at(1, 1)[0], 255); // page (3, 3): inside the triangle
    EXPECT_EQ(pic.at(1, 1)[3], 255);
    EXPECT_EQ(pic.at(14, 14)[3], 0); // page (16, 16): beyond the hypotenuse

    // Content the clip plainly contains needs no clipping; content beside it is invisible.
    EXPECT_EQ(PDXClipImageInContextSize({20, 20}, image, kIdentity, kIdentity, toContext,
                                        JXRect{{4, 4}, {3, 3}}, clips, &out, nullptr, nullptr,
                                        folder, 0),
              image);
    EXPECT_EQ(PDXClipImageInContextSize({40, 40}, image, kIdentity, kIdentity, toContext,
                                        JXRect{{25, 25}, {5, 5}}, clips, &out, nullptr, nullptr,
                                        folder, 0),
              nullptr);
    clips->release();
    image->release();
}

// A small image under a large clip that is no rectangle becomes a picture of its own visible
// part alone, placed where that part lies on the page, even on a page far too large for a
// canvas of its own.
TEST_F(PDXPictureRenderingTest, ClippedImageCoversItsOwnPartOfTheClip) {
    JXString* image = redPicture();
    JXArray* clips = triangleClip(0, 0, 180);

    // The image covers page (170, 5) to (190, 25); the clip's box ends at x 180.
    JXTransform placed = {20, 0, 0, 20, 170, 5};
    JXTransform scale = {2, 0, 0, 2, 0, 0};
    for (JXSize page : {JXSize{200, 200}, JXSize{200000, 200000}}) {
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(PDXClipImageInContextSize(
            page, image, scale, kIdentity, placed, JXRect{{170, 5}, {20, 20}}, clips, &out, nullptr,
            (char*)"Im2", folder, 0))));
        EXPECT_EQ(pic.width, 20);
        EXPECT_EQ(pic.height, 40);
        EXPECT_FLOAT_EQ(out.origin.x, 170);
        EXPECT_FLOAT_EQ(out.origin.y, 5);
        EXPECT_FLOAT_EQ(out.size.width, 10);
        EXPECT_FLOAT_EQ(out.size.height, 20);
        EXPECT_EQ(pic.at(1, 1)[0], 255); // page (170.75, 5.75): inside the triangle
        EXPECT_EQ(pic.at(1, 1)[3], 255);
        EXPECT_EQ(pic.at(18, 38)[3], 0); // page (179.25, 24.25): beyond its long side
        // Across the long side (x + y = 180) coverage goes from full to none.
        EXPECT_EQ(pic.at(1, 4)[3], 255); // page (170.75, 7.25)
        EXPECT_EQ(pic.at(1, 12)[3], 0);  // page (170.75, 11.25)
    }
    clips->release();
    image->release();
}

// What the clip shows of an image is what its shape lets through, whatever its box: an even-odd
// frame hides its middle, a clip of no width or one whose shape misses the image hides it all,
// and a turned image is held against its corners, not the upright box of its sides.
TEST_F(PDXPictureRenderingTest, ClippedImageShowsWhatTheClipsShapeLetsThrough) {
    JXString* image = redPicture();
    auto pathOfRects = [](std::initializer_list<JXRect> rects, bool evenOdd) {
        JXPath* p = new JXPath();
        for (const JXRect& r : rects)
            p->addRect(r);
        p->fillMode = evenOdd ? 1 : 0;
        JXArray* clips = new JXArray();
        clips->addObject(p);
        p->release();
        return clips;
    };
    const float d = 10 / std::sqrt(2.0f);
    struct Case {
        const char* what;
        JXArray* clips;
        JXTransform placed;    // the image's unit square to the page
        JXRect content;        // the upright box of its sides about its centre
        bool whole;            // the given image comes back
        bool nothing;          // nothing shows
        JXPoint shown, hidden; // page points inside and outside what shows (none when negative)
    } cases[] = {
        {"even-odd frame",
         pathOfRects({{{0, 0}, {20, 20}}, {{5, 5}, {10, 10}}}, true),
         {20, 0, 0, 20, 0, 0},
         {{0, 0}, {20, 20}},
         false,
         false,
         {2, 2},
         {10, 10}},
        {"the same rectangles, nonzero",
         pathOfRects({{{0, 0}, {20, 20}}, {{5, 5}, {10, 10}}}, false),
         {20, 0, 0, 20, 0, 0},
         {{0, 0}, {20, 20}},
         false,
         false,
         {10, 10},
         {-1, -1}},
        {"a clip of no width",
         pathOfRects({{{10, 0}, {0, 20}}}, false),
         {20, 0, 0, 20, 0, 0},
         {{0, 0}, {20, 20}},
         false,
         true,
         {},
         {}},
        {"a frame whose hole holds the image",
         pathOfRects({{{0, 0}, {40, 40}}, {{5, 5}, {30, 30}}}, true),
         {10, 0, 0, 10, 15, 15},
         {{15, 15}, {10, 10}},
         false,
         true,
         {},
         {}},
        {"a turned image's corners beyond a rectangle",
         pathOfRects({{{16, 16}, {8, 8}}}, false),
         {d, d, -d, d, 20, 20 - d},
         {{15, 15}, {10, 10}},
         false,
         false,
         {20, 16.5f},
         {16.05f, 16.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JXRect out = JXRectZero;
        const JXTransform scale = {4, 0, 0, 4, 0, 0};
        JXString* clipped =
            PDXClipImageInContextSize({40, 40}, image, scale, kIdentity, c.placed, c.content,
                                      c.clips, &out, nullptr, (char*)"Im3", folder, 0);
        c.clips->release();
        if (c.whole || c.nothing) {
            EXPECT_EQ(clipped, c.whole ? image : nullptr);
            continue;
        }
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(clipped)));
        auto alphaAt = [&](JXPoint p) {
            int x = (int)((p.x - out.origin.x) * 4), y = (int)((p.y - out.origin.y) * 4);
            EXPECT_TRUE(x >= 0 && y >= 0 && x < pic.width && y < pic.height) << x << "," << y;
            return x >= 0 && y >= 0 && x < pic.width && y < pic.height ? pic.at(x, y)[3] : -1;
        };
        EXPECT_EQ(alphaAt(c.shown), 255);
        if (c.hidden.x >= 0)
            EXPECT_EQ(alphaAt(c.hidden), 0);
    }
    image->release();
}

TEST_F(PDXPictureRenderingTest, ShadingsPaintTheirColours) {
    GfxTestDoc doc;
    auto shadingOf = [&](const std::string& text) { return parsedShading(doc, text); };
    std::unique_ptr<GfxShading> axial =
        shadingOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    ASSERT_TRUE(axial);
    std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, 20, 10));
    JXRect out = JXRectZero;
    // Draws the shading on a 20 x 10 canvas through the path and loads the picture saved.
    // Shadings are smooth, so they are deflated at the fastest effort: the zlib header of the
    // first image data (a picture this small has one chunk) says so.
    auto draw = [&](Picture& pic, GfxPath* through, GfxShading* shading, const JXTransform& ctm,
                    const char* name) {
        std::string file = pathOf(PDXDrawShadingInContextSize({20, 10}, through, shading, ctm,
                                                              kIdentity, kIdentity, nullptr, &out,
                                                              nullptr, (char*)name, folder));
        std::vector<unsigned char> bytes = jx_test::readFile(file);
        EXPECT_TRUE(bytes.size() > 43 && bytes[42] >> 6 == 0) << file;
        return pic.load(file);
    };
    Picture pic;
    ASSERT_TRUE(draw(pic, path.get(), axial.get(), kIdentity, nullptr));
    ASSERT_EQ(pic.width, 20);
    ASSERT_EQ(pic.height, 10);
    EXPECT_GT(pic.at(0, 5)[0], 200);
    EXPECT_LT(pic.at(0, 5)[2], 55);
    EXPECT_GT(pic.at(19, 5)[2], 200);
    EXPECT_LT(pic.at(19, 5)[0], 55);
    EXPECT_EQ(pic.at(10, 5)[3], 255);

    // A radial shading from black at its centre to white at its rim, not extended: grey
    // rising outwards, nothing beyond the rim.
    std::unique_ptr<GfxShading> radial =
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [5 5 0 5 5 5] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    ASSERT_TRUE(radial);
    Picture disc;
    ASSERT_TRUE(draw(disc, path.get(), radial.get(), kIdentity, "R"));
    ASSERT_EQ(disc.width, 20);
    EXPECT_EQ(disc.at(5, 4)[3], 255);
    EXPECT_LT(disc.at(5, 4)[0], 80);
    EXPECT_EQ(disc.at(8, 4)[3], 255);
    EXPECT_GT(disc.at(8, 4)[0], disc.at(5, 4)[0] + 60);
    EXPECT_EQ(disc.at(15, 4)[3], 0);
    // Each pixel shows the colour of its own centre, neither blurred into its neighbours nor
    // shifted: grey 255 * distance / radius from the pixel's centre.
    const int inside[][2] = {{5, 5}, {6, 5}, {7, 3}, {3, 6}, {8, 5}, {5, 8}, {2, 2}};
    for (const auto& p : inside) {
        double d = std::hypot(p[0] + 0.5 - 5, p[1] + 0.5 - 5);
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        EXPECT_EQ(disc.at(p[0], p[1])[3], 255);
        EXPECT_NEAR(disc.at(p[0], p[1])[0], 255 * d / 5, 4);
    }
    // Turned a quarter: shading space (x, y) lands on the page at (10 - y, x), and the picture's
    // rows run down the page, so a pixel's centre (px, py) comes from (9.5 - py, 9.5 - px); a
    // disc off the middle shows the direction.
    std::unique_ptr<GfxShading> offCentre =
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [2 5 0 2 5 8] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    ASSERT_TRUE(offCentre);
    std::unique_ptr<GfxPath> square(rectGfxPath(0, 0, 10, 10));
    Picture turned;
    ASSERT_TRUE(draw(turned, square.get(), offCentre.get(), JXTransform{0, 1, -1, 0, 10, 0}, "T"));
    ASSERT_EQ(turned.width, 20);
    for (int py = 1; py < 9; py += 3) {
        for (int px = 1; px < 9; px += 2) {
            double d = std::hypot(9.5 - py - 2, 9.5 - px - 5);
            SCOPED_TRACE(testing::Message() << px << "," << py);
            EXPECT_EQ(turned.at(px, py)[3], 255);
            EXPECT_NEAR(turned.at(px, py)[0], 255 * d / 8, 4);
        }
    }
    EXPECT_EQ(turned.at(12, 5)[3], 0); // beyond the square

    // A point growing into a circle through it: the parameter's quadratic is linear, s of a
    // point (x, y) from the start being (x^2 + y^2) / 20x, painted where s lies within 0..1.
    std::unique_ptr<GfxShading> throughStart =
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 5 0 10 5 10] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    ASSERT_TRUE(throughStart);
    Picture cone;
    ASSERT_TRUE(draw(cone, path.get(), throughStart.get(), kIdentity, "L"));
    ASSERT_EQ(cone.width, 20);
    for (int py = 0; py < 10; py += 3) {
        for (int px = 0; px < 20; px += 3) {
            double x = px + 0.5, y = py + 0.5 - 5, s = (x * x + y * y) / (20 * x);
            SCOPED_TRACE(testing::Message() << px << "," << py);
            if (s < 0.97) {
                EXPECT_EQ(cone.at(px, py)[3], 255);
                EXPECT_NEAR(cone.at(px, py)[0], 255 * s, 4);
            } else if (s > 1.03) {
                EXPECT_EQ(cone.at(px, py)[3], 0);
            }
        }
    }

    // An axis shorter than a hundredth paints nothing.
    std::unique_ptr<GfxShading> shortAxis =
        shadingOf("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 5 5.001 5] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    ASSERT_TRUE(shortAxis);
    Picture blank;
    ASSERT_TRUE(draw(blank, path.get(), shortAxis.get(), kIdentity, "S"));
    EXPECT_EQ(blank.width, 20);
    for (size_t i = 3; i < blank.rgba.size(); i += 4) {
        ASSERT_EQ(blank.rgba[i], 0);
    }
    EXPECT_EQ(PDXDrawShadingInContextSize({20, 10}, path.get(), nullptr, kIdentity, kIdentity,
                                          kIdentity, nullptr, &out, nullptr, nullptr, folder),
              nullptr);
}

// Function-based and mesh shadings paint their colours where they lie, and nothing elsewhere.
TEST_F(PDXPictureRenderingTest, FunctionAndMeshShadingsPaint) {
    // Red grows from left to right while blue fades, over the whole 20 x 10 area; a triangle
    // red at (0, 0), green at (20, 0) and blue at (0, 10).
    std::string corners = std::string("\0\0\0\xff\0\0"
                                      "\0\xff\0\0\xff\0"
                                      "\0\0\xff\0\0\xff",
                                      18);
    GfxTestDoc doc({"<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] "
                    "/Matrix [20 0 0 10 0 0] /Function 4 0 R >>",
                    gfxStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                              "{ pop dup 0 exch 1 exch sub }"),
                    gfxStream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                              "/BitsPerComponent 8 /BitsPerFlag 8 "
                              "/Decode [0 20 0 10 0 1 0 1 0 1]",
                              corners)});
    auto shadingOf = [&](int num) {
        Object o;
        doc.fetch(num, &o);
        GfxShading* sh = GfxShading::parse(&o);
        o.free();
        return std::unique_ptr<GfxShading>(sh);
    };
    std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, 20, 10));
    JXRect out = JXRectZero;
    std::unique_ptr<GfxShading> function = shadingOf(3);
    ASSERT_TRUE(function);
    Picture fn;
    ASSERT_TRUE(fn.load(pathOf(PDXDrawShadingInContextSize({20, 10}, path.get(), function.get(),
                                                           kIdentity, kIdentity, kIdentity, nullptr,
                                                           &out, nullptr, (char*)"F", folder))));
    ASSERT_EQ(fn.width, 20);
    EXPECT_EQ(fn.at(1, 5)[3], 255);
    EXPECT_LT(fn.at(1, 5)[0], 40);
    EXPECT_GT(fn.at(1, 5)[2], 215);
    EXPECT_GT(fn.at(18, 5)[0], 215);
    EXPECT_LT(fn.at(18, 5)[2], 40);

    std::unique_ptr<GfxShading> mesh = shadingOf(5);
    ASSERT_TRUE(mesh);
    Picture tri;
    ASSERT_TRUE(tri.load(pathOf(
        PDXDrawShadingInContextSize({20, 10}, path.get(), mesh.get(), kIdentity, kIdentity,
                                    kIdentity, nullptr, &out, nullptr, (char*)"M", folder))));
    ASSERT_EQ(tri.width, 20);
    // The picture's top row is the area's top (y 10): the red corner is at the bottom left.
    const unsigned char* nearRed = tri.at(1, 8);
    EXPECT_EQ(nearRed[3], 255);
    EXPECT_GT(nearRed[0], 170);
    EXPECT_LT(nearRed[2], 90);
    const unsigned char* nearGreen = tri.at(17, 9);
    EXPECT_GT(nearGreen[1], 170);
    // Beyond the triangle's long side nothing is painted.
    EXPECT_EQ(tri.at(18, 1)[3], 0);
}

// Triangles of a mesh drawn over one another: each texel shows the last one drawn there.
TEST_F(PDXPictureRenderingTest, MeshTrianglesOverOneAnotherShowTheLastDrawn) {
    // Flag, x, y, r, g, b: a byte each, x and y 0 to 255 over 20 x 10.
    auto vertex = [](int x, int y, int r, int g, int b) {
        return std::string{'\0', char(x), char(y), char(r), char(g), char(b)};
    };
    std::string mesh;
    for (const auto& t : {std::vector<int>{0, 0, 255, 0, 0, 255, 255, 0, 0}, // red, all over
                          std::vector<int>{255, 0, 255, 255, 0, 255, 255, 0, 0},
                          std::vector<int>{0, 0, 255, 0, 128, 255, 0, 0, 255},          // blue
                          std::vector<int>{100, 100, 156, 100, 128, 180, 0, 255, 0}}) { // green
        for (int k = 0; k < 3; ++k) {
            mesh += vertex(t[2 * k], t[2 * k + 1], t[6], t[7], t[8]);
        }
    }
    GfxTestDoc doc({gfxStream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                              "/BitsPerComponent 8 /BitsPerFlag 8 "
                              "/Decode [0 20 0 10 0 1 0 1 0 1]",
                              mesh)});
    Object o;
    doc.fetch(3, &o);
    std::unique_ptr<GfxShading> sh(GfxShading::parse(&o));
    o.free();
    ASSERT_TRUE(sh);
    std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, 20, 10));
    JXRect out = JXRectZero;
    Picture pic;
    ASSERT_TRUE(pic.load(pathOf(
        PDXDrawShadingInContextSize({20, 10}, path.get(), sh.get(), kIdentity, kIdentity, kIdentity,
                                    nullptr, &out, nullptr, (char*)"O", folder))));
    ASSERT_EQ(pic.width, 20);
    // The picture's top row is the area's top (y 10).
    const struct {
        int x, y, channel;
    } shown[] = {{1, 1, 0}, {18, 1, 0}, {10, 8, 2}, {3, 9, 2}, {10, 4, 1}};
    for (const auto& c : shown) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const unsigned char* px = pic.at(c.x, c.y);
        EXPECT_EQ(px[3], 255);
        for (int k = 0; k < 3; ++k) {
            if (k == c.channel) {
                EXPECT_GT(px[k], 200);
            } else {
                EXPECT_LT(px[k], 60);
            }
        }
    }
}

// A clip whose curves are huge (points damaged into numbers of 10^15) is measured by what of it
// the page can show, without flattening the rest: a circle of that radius around the page
// leaves all of it to the shading.
TEST_F(PDXPictureRenderingTest, ShadingUnderAHugeCurvedClip) {
    GfxTestDoc doc;
    std::unique_ptr<GfxShading> axial = parsedShading(
        doc, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Function << "
             "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
    ASSERT_TRUE(axial);
    std::unique_ptr<GfxPath> page(rectGfxPath(0, 0, 612, 792));
    const float r = 1e15f, k = 0.5523f * r, cx = 300, cy = 400;
    JXPath* circle = new JXPath();
    circle->moveTo(cx + r, cy);
    circle->curveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    circle->curveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    circle->curveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    circle->curveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    circle->close(false);
    JXArray* clips = new JXArray();
    clips->addObject(circle);
    circle->release();
    JXRect out = JXRectZero;
    Picture pic;
    ASSERT_TRUE(pic.load(pathOf(PDXDrawShadingInContextSize({612, 792}, page.get(), axial.get(),
                                                            kIdentity, kIdentity, kIdentity, clips,
                                                            &out, nullptr, (char*)"Sh", folder))));
    clips->release();
    EXPECT_NEAR(out.size.width, 612, 1);
    EXPECT_NEAR(out.size.height, 792, 1);
    EXPECT_EQ(pic.at(pic.width / 2, pic.height / 2)[3], 255);
    EXPECT_EQ(pic.at(1, 1)[3], 255);
}

// A small clipped shading on a page-sized canvas at 300 dpi, as the Word pages draw each one:
// the picture is the clip's box, painted inside the clip shape and transparent beside it, and
// a second one on a fresh canvas shows nothing of the first.
TEST_F(PDXPictureRenderingTest, ClippedShadingOnAPageSizedCanvas) {
    GfxTestDoc doc;
    Object o;
    doc.parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 140 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
              &o);
    std::unique_ptr<GfxShading> axial(GfxShading::parse(&o));
    o.free();
    ASSERT_TRUE(axial);
    std::unique_ptr<GfxPath> page(rectGfxPath(0, 0, 612, 792));
    const float k = 300.0f / 72;
    const JXTransform scale = {k, 0, 0, k, 0, 0};
    for (float x : {100.0f, 400.0f}) {
        SCOPED_TRACE(x);
        // A right triangle over a 40 x 30 box.
        JXPath* triangle = new JXPath();
        triangle->moveTo(x, 200);
        triangle->lineTo(x + 40, 200);
        triangle->lineTo(x, 230);
        triangle->close(false);
        JXArray* clips = new JXArray();
        clips->addObject(triangle);
        triangle->release();
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(
            PDXDrawShadingInContextSize({612, 792}, page.get(), axial.get(), kIdentity, scale,
                                        kIdentity, clips, &out, nullptr, (char*)"Sh", folder))));
        clips->release();
        EXPECT_NEAR(out.size.width, 40, 1);
        EXPECT_NEAR(out.size.height, 30, 1);
        // Asked for at 300 dots per inch, the smooth fill is drawn at 150.
        const float drawn = 150.0f / 72;
        EXPECT_NEAR(pic.width, 40 * drawn, 2 * drawn);
        EXPECT_NEAR(pic.height, 30 * drawn, 2 * drawn);
        // Rows are upright: the triangle's right angle is at the bottom left.
        const int w = pic.width, h = pic.height;
        EXPECT_EQ(pic.at(w / 10, h - 1 - h / 10)[3], 255);
        EXPECT_EQ(pic.at(w - 1 - w / 10, h / 10)[3], 0);
        EXPECT_EQ(pic.at(w - 2, 1)[0], 0);
    }
}

TEST_F(PDXPictureRenderingTest, TilingPatternTilesItsImage) {
    // A 2x2 cell image: a red row and a blue row.
    std::string cell = std::string("\xff\0\0\xff\0\0\0\0\xff\0\0\xff", 12);
    GfxTestDoc doc({gfxStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] "
                              "/XStep 2 /YStep 2 /Resources << /XObject << /Im1 4 0 R >> >>",
                              "/Im1 Do"),
                    gfxStream("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                              "/BitsPerComponent 8",
                              cell),
                    gfxStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] "
                              "/XStep 2 /YStep 2 /Resources << >>",
                              "")});
    auto patternOf = [&](int num) {
        Object o;
        doc.fetch(num, &o);
        GfxPattern* p = GfxPattern::parse(&o);
        o.free();
        return std::unique_ptr<GfxPattern>(p);
    };
    std::unique_ptr<GfxPattern> tiling = patternOf(3);
    ASSERT_TRUE(tiling);
    tiling->setName("P1");
    std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, 10, 10));
    JXRect out = JXRectZero;
    std::string written = pathOf(PDXDrawPatternInContextSize(
        {10, 10}, path.get(), tiling.get(), nullptr, false, true, false, kIdentity, kIdentity,
        kIdentity, nullptr, &out, nullptr, (char*)"Fill", folder));
    ASSERT_EQ(written.find(dir + "/IMG_Fill_P1_"), 0u) << written;
    Picture pic;
    ASSERT_TRUE(pic.load(written));
    ASSERT_EQ(pic.width, 10);
    ASSERT_EQ(pic.height, 10);
    int red = 0;
    int blue = 0;
    for (int y = 1; y < 9; ++y) {
        for (int x = 1; x < 9; ++x) {
            const unsigned char* v = pic.at(x, y);
            ASSERT_EQ(v[3], 255) << x << "," << y;
            red += v[0] > 200 && v[2] < 55;
            blue += v[2] > 200 && v[0] < 55;
            // Rows alternate between the two cell rows.
            EXPECT_EQ(v[0] > 128, pic.at(1, y)[0] > 128);
            EXPECT_NE(v[0] > 128, pic.at(x, y + 1)[0] > 128);
        }
    }
    EXPECT_EQ(red + blue, 64);

    std::unique_ptr<GfxPattern> empty = patternOf(5);
    ASSERT_TRUE(empty);
    Picture blank;
    ASSERT_TRUE(blank.load(pathOf(PDXDrawPatternInContextSize(
        {10, 10}, path.get(), empty.get(), nullptr, false, true, false, kIdentity, kIdentity,
        kIdentity, nullptr, &out, nullptr, nullptr, folder))));
    for (size_t i = 3; i < blank.rgba.size(); i += 4) {
        ASSERT_EQ(blank.rgba[i], 0);
    }

    // Filled and stroked: one picture named after the base, the fill and the stroke pattern.
    // A clip over the top strip of the page (y up) comes back counted from the top.
    empty->setName("P2");
    JXPath* strip = new JXPath();
    strip->addRect(JXRect{{0, 6}, {10, 4}});
    JXArray* clips = new JXArray();
    clips->addObject(strip);
    strip->release();
    std::string both = pathOf(PDXDrawPatternInContextSize(
        {10, 10}, path.get(), tiling.get(), empty.get(), true, true, false, kIdentity, kIdentity,
        kIdentity, clips, &out, nullptr, (char*)"Fill", folder));
    EXPECT_EQ(both.find(dir + "/IMG_Fill_P1_P2_"), 0u) << both;
    EXPECT_FLOAT_EQ(out.origin.y, 0);
    EXPECT_FLOAT_EQ(out.size.height, 4);
    Picture top;
    ASSERT_TRUE(top.load(both));
    EXPECT_EQ(top.height, 4);
    clips->release();
}

// A cell drawn with shapes (a bar a quarter of the step wide) is repeated over the area at the
// picture's resolution, in its own colour up to the edges of its shapes, with the area between
// them left clear; turned by the pattern's space; and, where the step is under three pixels,
// as a flat tone of the cell's mean colour and coverage.
TEST_F(PDXPictureRenderingTest, TilingCellOfShapesRepeatsWithItsGrey) {
    GfxTestDoc doc({gfxStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                              "/XStep 4 /YStep 4 /Resources << >>",
                              "")});
    struct Case {
        const char* what;
        double space[6];
        float scale;
        bool rows; // the bars run across the picture's rows, not down its columns
        bool flat;
    };
    const Case cases[] = {
        {"upright", {1, 0, 0, 1, 0, 0}, 1, false, false},
        {"turned a quarter", {0, 1, -1, 0, 0, 0}, 1, true, false},
        {"two pixels a step", {1, 0, 0, 1, 0, 0}, 0.5f, false, true},
    };
    for (const Case& c : cases) {
        Object o;
        doc.fetch(3, &o);
        std::unique_ptr<GfxPattern> pattern(GfxPattern::parse(&o));
        o.free();
        ASSERT_TRUE(pattern);
        auto* tiling = static_cast<GfxTilingPattern*>(pattern.get());
        auto cell = std::make_shared<GfxTilingCell>();
        GfxTilingCellPaint bar;
        bar.path.reset(rectGfxPath(0, 0, 1, 4));
        bar.fill = true;
        bar.fillRGB = GfxRGB{0, dblToCol(0.6), 0};
        cell->paints.push_back(std::move(bar));
        tiling->setCell(cell);
        tiling->setSpace(c.space);

        std::unique_ptr<GfxPath> area(rectGfxPath(0, 0, 80, 80));
        const JXTransform scale = {c.scale, 0, 0, c.scale, 0, 0};
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(PDXDrawPatternInContextSize(
            {80, 80}, area.get(), pattern.get(), nullptr, false, true, false, kIdentity, scale,
            kIdentity, nullptr, &out, nullptr, (char*)"Fill", folder))))
            << c.what;
        double alpha = 0;
        int opaque = 0, n = 0;
        for (int y = 2; y < pic.height - 2; ++y) {
            for (int x = 2; x < pic.width - 2; ++x) {
                const unsigned char* v = pic.at(x, y);
                alpha += v[3];
                ++n;
                opaque += v[3] > 250;
                if (v[3] > 8) {
                    EXPECT_NEAR(v[1], 153, 3) << c.what << " at " << x << "," << y;
                    EXPECT_LE(v[0] + v[2], 4) << c.what;
                }
                // Every pixel of a bar's row (or column) is alike.
                const unsigned char* along = c.rows ? pic.at(2, y) : pic.at(x, 2);
                EXPECT_NEAR(v[3], along[3], 2) << c.what << " at " << x << "," << y;
            }
        }
        EXPECT_NEAR(alpha / n, 255 / 4.0, 4) << c.what;
        if (c.flat) {
            EXPECT_EQ(opaque, 0) << c.what;
        } else {
            EXPECT_NEAR(opaque, n / 4, n / 40) << c.what;
        }
    }
}

TEST_F(PDXPictureRenderingTest, ClipPathVisibility) {
    JXPath* clip = new JXPath();
    clip->addRect(JXRect{{10, 10}, {20, 20}});
    JXArray* clips = new JXArray();
    clips->addObject(clip);
    clip->release();
    JXPath* hairline = new JXPath(); // vertical, width 0: widened by the line width
    hairline->moveTo(15, 12);
    hairline->lineTo(15, 20);
    JXPath* outside = new JXPath();
    outside->addRect(JXRect{{50, 50}, {5, 5}});
    JXRect out = JXRectNull;
    EXPECT_EQ(PDXClipPathInContextSize({100, 100}, hairline, 1, kIdentity, kIdentity, kIdentity,
                                       clips, &out, nullptr, nullptr),
              hairline);
    EXPECT_EQ(out.size.width, -1); // contained: returned at once
    EXPECT_EQ(PDXClipPathInContextSize({100, 100}, outside, 1, kIdentity, kIdentity, kIdentity,
                                       clips, &out, nullptr, nullptr),
              nullptr);
    hairline->release();
    outside->release();
    clips->release();
}

// Transforms that carry coordinates far beyond int into the rasteriser and the span
// generators: every picture comes out, with the colours the geometry gives, and nothing
// overflows (the sanitizer build reports any that does).
TEST_F(PDXPictureRenderingTest, HugeCoordinatesStayWithinTheRasteriser) {
    GfxTestDoc doc;
    auto shadingOf = [&](const std::string& coords) {
        Object o;
        doc.parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [" + coords +
                      "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
                      "/N 1 >> >>",
                  &o);
        GfxShading* s = GfxShading::parse(&o);
        o.free();
        return std::unique_ptr<GfxShading>(s);
    };
    struct Case {
        const char* name;
        std::string coords;
        JXTransform transform;
        double pathScale; // the 20 x 10 rectangle in shading space
        bool redToBlue;   // a ramp across the picture, else red throughout
    } cases[] = {
        // The axis spans the picture, but in units 1e7 times smaller than a pixel.
        {"tiny units", "0 0 200000000 0", {1e-7, 0, 0, 1e-7, 0, 0}, 1e7, true},
        // The axis is 1e7 times the picture: the picture sees its first colour only.
        {"huge axis", "0 0 20 0", {1e7, 0, 0, 1e7, 0, 0}, 1, false},
        // An axis longer than any int in shading space, seen at the scale of its own units.
        {"axis beyond int", "0 0 60000000000 0", kIdentity, 1, false},
        // The axis ends at the picture's left edge, two billion points after it starts.
        {"far start", "-2000000000 0 0 0", kIdentity, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GfxShading> s = shadingOf(c.coords);
        ASSERT_TRUE(s);
        std::unique_ptr<GfxPath> path(
            rectGfxPath(-20 * c.pathScale, -10 * c.pathScale, 60 * c.pathScale, 30 * c.pathScale));
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(
            PDXDrawShadingInContextSize({20, 10}, path.get(), s.get(), c.transform, kIdentity,
                                        kIdentity, nullptr, &out, nullptr, nullptr, folder))));
        ASSERT_EQ(pic.width, 20);
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(pic.at(x, 5)[3], 255) << x;
        }
        if (c.redToBlue) {
            EXPECT_GT(pic.at(0, 5)[0], 200);
            EXPECT_GT(pic.at(19, 5)[2], 200);
            EXPECT_LT(pic.at(19, 5)[0], 55);
        } else if (std::string(c.name) == "far start") {
            EXPECT_GT(pic.at(10, 5)[2], 250); // beyond the axis: the end colour
        } else {
            EXPECT_GT(pic.at(19, 5)[0], 250);
        }
    }

    // A tiling pattern moved 2e7 pixels (a whole number of 2-pixel cells) tiles as unmoved;
    // one whose cells are far below a pixel is skipped, and a path beyond any float range
    // still fills the picture.
    std::string cell = std::string("\xff\0\0\xff\0\0\0\0\xff\0\0\xff", 12);
    auto tilingDoc = [&](const char* matrix) {
        return new GfxTestDoc(
            {gfxStream(std::string("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 2 2] "
                                   "/XStep 2 /YStep 2 /Matrix [") +
                           matrix + "] /Resources << /XObject << /Im1 4 0 R >> >>",
                       "/Im1 Do"),
             gfxStream("/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8",
                       cell)});
    };
    struct PatternCase {
        const char* matrix;
        double pathSize;
        bool painted;
    } patterns[] = {
        {"1 0 0 1 20000000 20000000", 10, true},
        {"1 0 0 1 0 0", 1e30, true},
        {"0.0000001 0 0 0.0000001 0 0", 10, false},
    };
    for (const PatternCase& p : patterns) {
        SCOPED_TRACE(p.matrix);
        std::unique_ptr<GfxTestDoc> tdoc(tilingDoc(p.matrix));
        Object o;
        tdoc->fetch(3, &o);
        std::unique_ptr<GfxPattern> tiling(GfxPattern::parse(&o));
        o.free();
        ASSERT_TRUE(tiling);
        std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, p.pathSize, p.pathSize));
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(PDXDrawPatternInContextSize(
            {10, 10}, path.get(), tiling.get(), nullptr, false, true, false, kIdentity, kIdentity,
            kIdentity, nullptr, &out, nullptr, nullptr, folder))));
        ASSERT_EQ(pic.width, 10);
        if (p.painted) {
            for (int y = 1; y < 8; ++y) {
                ASSERT_EQ(pic.at(5, y)[3], 255) << y;
                EXPECT_NE(pic.at(5, y)[0] > 128, pic.at(5, y + 1)[0] > 128) << y;
            }
        } else {
            for (size_t i = 3; i < pic.rgba.size(); i += 4) {
                ASSERT_EQ(pic.rgba[i], 0);
            }
        }
    }
}

// The picture's canvas covers the clip box alone: a small clipped fill on a page far larger
// than any buffer the picture could hold still comes out, at the clip's size and place.
TEST_F(PDXPictureRenderingTest, ShadingCanvasCoversOnlyTheClip) {
    GfxTestDoc doc;
    Object o;
    doc.parse("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [100 0 120 0] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>",
              &o);
    std::unique_ptr<GfxShading> axial(GfxShading::parse(&o));
    o.free();
    ASSERT_TRUE(axial);
    JXPath* box = new JXPath();
    box->addRect(JXRect{{100, 200}, {20, 10}});
    JXArray* clips = new JXArray();
    clips->addObject(box);
    box->release();
    std::unique_ptr<GfxPath> path(rectGfxPath(0, 0, 200000, 200000));
    JXRect out = JXRectZero;
    Picture pic;
    // 200000 x 200000 points would be 1.6e11 bytes as a whole-page canvas.
    ASSERT_TRUE(pic.load(pathOf(
        PDXDrawShadingInContextSize({200000, 200000}, path.get(), axial.get(), kIdentity, kIdentity,
                                    kIdentity, clips, &out, nullptr, nullptr, folder))));
    EXPECT_EQ(pic.width, 20);
    EXPECT_EQ(pic.height, 10);
    EXPECT_FLOAT_EQ(out.origin.x, 100);
    EXPECT_FLOAT_EQ(out.origin.y, 200000 - 210);
    EXPECT_GT(pic.at(0, 5)[0], 200);
    EXPECT_GT(pic.at(19, 5)[2], 200);

    // Unclipped on a 4000 x 2000 page, the picture is drawn at a lower resolution: the same
    // page rectangle and shape, at most about two million pixels.
    std::unique_ptr<GfxPath> page(rectGfxPath(0, 0, 4000, 2000));
    Picture whole;
    ASSERT_TRUE(whole.load(pathOf(
        PDXDrawShadingInContextSize({4000, 2000}, page.get(), axial.get(), kIdentity, kIdentity,
                                    kIdentity, nullptr, &out, nullptr, nullptr, folder))));
    EXPECT_FLOAT_EQ(out.size.width, 4000);
    EXPECT_FLOAT_EQ(out.size.height, 2000);
    EXPECT_LE((double)whole.width * whole.height, 2.1 * 1024 * 1024);
    EXPECT_GT(whole.width, 1900);
    EXPECT_NEAR((double)whole.width / whole.height, 2.0, 0.01);
    // Red before the axis at x 100..120, blue after it.
    EXPECT_GT(whole.at(0, whole.height / 2)[0], 200);
    EXPECT_GT(whole.at(whole.width / 2, whole.height / 2)[2], 200);
    clips->release();
}

// A shading drawn again from the same inputs is written from the file kept the first time,
// while a change of any input the drawing reads (colours, geometry, extends, fill and clip
// paths, transforms) draws its own picture: the kept file must never stand for another.
TEST_F(PDXPictureRenderingTest, RedrawnShadingKeepsOnlyItsOwnPicture) {
    GfxTestDoc doc;
    auto shadingOf = [&](const std::string& text) { return parsedShading(doc, text); };
    const std::string grey = "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    std::unique_ptr<GfxShading> shadings[] = {
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 10 0 20 10 15] " + grey +
                  " >>"),
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 10 0 20 10 15] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >> >>"),
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 10 0 22 10 15] " + grey +
                  " >>"),
        shadingOf("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 10 0 20 10 15] " + grey +
                  " /Extend [false true] >>"),
        shadingOf("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 40 0] " + grey + " >>"),
        shadingOf("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 40 0] "
                  "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.2] /C1 [1] /N 1 >> >>"),
    };
    for (const auto& s : shadings) {
        ASSERT_TRUE(s);
    }
    std::unique_ptr<GfxPath> whole(rectGfxPath(0, 0, 40, 20));
    std::unique_ptr<GfxPath> part(rectGfxPath(0, 0, 30, 20));
    struct Case {
        int shading;
        GfxPath* path;
        JXTransform shadingTransform;
        bool clipped;
    };
    const JXTransform shifted = {1, 0, 0, 1, 3, 0};
    const Case cases[] = {
        {0, whole.get(), kIdentity, false}, // the first, drawn again after the others
        {1, whole.get(), kIdentity, false}, // another colour
        {2, whole.get(), kIdentity, false}, // another centre
        {3, whole.get(), kIdentity, false}, // extended
        {0, part.get(), kIdentity, false},  // another fill path
        {0, whole.get(), shifted, false},   // another shading transform
        {0, whole.get(), kIdentity, true},  // clipped
        {4, whole.get(), kIdentity, false}, // axial
        {5, whole.get(), kIdentity, false}, // axial of another colour
        {4, whole.get(), shifted, false},   // axial moved
    };
    auto draw = [&](const Case& c, Picture& pic) {
        JXArray* clips = c.clipped ? triangleClip(0, 0, 30) : nullptr;
        JXRect out = JXRectZero;
        bool loaded = pic.load(pathOf(PDXDrawShadingInContextSize(
            {40, 20}, c.path, shadings[c.shading].get(), c.shadingTransform, kIdentity, kIdentity,
            clips, &out, nullptr, (char*)"K", folder)));
        if (clips) {
            clips->release();
        }
        return loaded;
    };
    std::vector<Picture> first(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(draw(cases[i], first[i]));
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(first[i].rgba, first[j].rgba) << "same as case " << j;
        }
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Picture again;
        ASSERT_TRUE(draw(cases[i], again));
        EXPECT_EQ(again.rgba, first[i].rgba);
    }
}

// An image clipped again from the same file through the same clip onto the same part of the
// canvas is written from the file kept the first time; new bytes under the same file name, or
// another clip or placement, draw their own picture.
TEST_F(PDXPictureRenderingTest, ReclippedImageKeepsOnlyItsOwnPicture) {
    JXString* image = redPicture();
    JXArray* clips[] = {triangleClip(2, 2, 16), triangleClip(2, 2, 14)};
    const JXTransform whole = {20, 0, 0, 20, 0, 0};
    const JXTransform corner = {10, 0, 0, 10, 2, 2};
    auto clip = [&](JXArray* through, const JXTransform& placed, Picture& pic) {
        JXRect out = JXRectZero;
        return pic.load(pathOf(PDXClipImageInContextSize({20, 20}, image, kIdentity, kIdentity,
                                                         placed, JXRect{{0, 0}, {20, 20}}, through,
                                                         &out, nullptr, (char*)"Im3", folder, 0)));
    };
    struct Case {
        JXArray* clip;
        JXTransform placed;
        int side;
    };
    const Case cases[] = {{clips[0], whole, 16}, {clips[1], whole, 14}, {clips[0], corner, 10}};
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << round << " " << c.side);
            Picture pic;
            ASSERT_TRUE(clip(c.clip, c.placed, pic));
            EXPECT_EQ(pic.width, c.side);
            EXPECT_EQ(pic.at(1, 1)[0], 255);
            EXPECT_EQ(pic.at(c.side - 2, c.side - 2)[3], 0);
        }
    }

    std::vector<unsigned char> bluePixels(10 * 10 * 3);
    for (size_t i = 2; i < bluePixels.size(); i += 3) {
        bluePixels[i] = 255;
    }
    ASSERT_TRUE(png_utils_save_buffer_to_png(image->UTF8String(), bluePixels.data(), 10, 10, 2));
    Picture blue;
    ASSERT_TRUE(clip(clips[0], whole, blue));
    ASSERT_EQ(blue.width, 16);
    EXPECT_EQ(blue.at(1, 1)[0], 0);
    EXPECT_EQ(blue.at(1, 1)[2], 255);
    for (JXArray* c : clips) {
        c->release();
    }
    image->release();
}

// A translucent picture (a soft-masked image's) drawn through a clip keeps its own colours at
// its own opacity: the canvas blends premultiplied colours, which the written picture must not
// hold, or every translucent pixel would come out darkened.
TEST_F(PDXPictureRenderingTest, ClippedTranslucentImageKeepsItsColours) {
    // Blue-green (0, 60, 255): 92 opaque in the left half, 200 in the right.
    std::vector<unsigned char> rgba(10 * 10 * 4);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            unsigned char* p = &rgba[((size_t)y * 10 + x) * 4];
            p[1] = 60;
            p[2] = 255;
            p[3] = x < 5 ? 92 : 200;
        }
    }
    std::string path = tmp.path("translucent.png");
    ASSERT_TRUE(png_utils_save_buffer_to_png(path.c_str(), rgba.data(), 10, 10, 3));
    JXString* image = new JXString("%s", path.c_str());
    JXPath* frame = new JXPath();
    frame->addRect({{0, 0}, {20, 20}});
    frame->addRect({{6, 6}, {8, 8}});
    frame->fillMode = 1;
    JXArray* evenOdd = new JXArray();
    evenOdd->addObject(frame);
    frame->release();
    for (JXArray* clips : {triangleClip(0, 0, 20), evenOdd}) {
        JXRect out = JXRectZero;
        Picture pic;
        ASSERT_TRUE(pic.load(pathOf(PDXClipImageInContextSize(
            {20, 20}, image, kIdentity, kIdentity, {20, 0, 0, 20, 0, 0}, JXRect{{0, 0}, {20, 20}},
            clips, &out, nullptr, (char*)"Im4", folder, 0))));
        clips->release();
        ASSERT_FLOAT_EQ(out.origin.x, 0);
        ASSERT_GE(pic.width, 18);
        // Page (2.5, 2.5) in the left half and (15.5, 2.5) in the right, both shown.
        for (int x : {2, 15}) {
            SCOPED_TRACE(x);
            const unsigned char* p = pic.at(x, 2);
            EXPECT_EQ(p[0], 0);
            EXPECT_NEAR(p[1], 60, 1);
            EXPECT_NEAR(p[2], 255, 1);
            EXPECT_NEAR(p[3], x < 10 ? 92 : 200, 1);
        }
    }
    image->release();
}

// What lies beyond the page is hidden as a clip hides it: an image reaching past the page's
// edge by more than half a point has the page added to its clips, and is drawn as far as the
// page goes; one that keeps to the page (or strays by less) is left alone.
TEST_F(PDXPictureRenderingTest, ImageBeyondThePageIsCutAtItsEdge) {
    const JXSize page = {20, 20};
    struct Case {
        const char* what;
        JXTransform placed; // the image's unit square to the page
        bool cut;
    } cases[] = {
        {"on the page", {10, 0, 0, 10, 5, 5}, false},
        {"a quarter point past the edge", {10, 0, 0, 10, 10.25f, 5}, false},
        {"half past the right edge", {20, 0, 0, 20, 10, 0}, true},
        {"past the top and left", {10, 0, 0, 10, -4, -4}, true},
    };
    JXString* image = redPicture();
    JXArray* triangle = triangleClip(0, 0, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (JXArray* clips : {(JXArray*)nullptr, triangle}) {
            JXArray* cut = PDXClipPathsCutToPage(clips, kIdentity, page, c.placed);
            ASSERT_EQ(cut != nullptr, c.cut);
            if (!cut)
                continue;
            // The clips given stay, the page comes last.
            ASSERT_EQ(cut->count, clips ? 2 : 1);
            if (clips)
                EXPECT_EQ(cut->slots[0], clips->slots[0]);
            JXRect out = JXRectZero;
            const JXRect painted = JXRectApplyAffineTransform({{0, 0}, {1, 1}}, c.placed);
            Picture pic;
            ASSERT_TRUE(pic.load(pathOf(
                PDXClipImageInContextSize(page, image, kIdentity, kIdentity, c.placed, painted, cut,
                                          &out, nullptr, (char*)"Im5", folder, 0))));
            cut->release();
            EXPECT_TRUE(JXRectContainsRect({{0, 0}, page}, out));
            EXPECT_EQ(pic.at(0, 0)[0], 255);
        }
    }
    triangle->release();

    // The page's rectangle is given in the clip paths' space: on a page turned a quarter, the
    // rectangle the page transform brings back is the page itself.
    const JXTransform turned = {0, 1, 1, 0, 0, 0};
    JXArray* cut = PDXClipPathsCutToPage(nullptr, turned, {30, 20}, {10, 0, 0, 10, 25, 5});
    ASSERT_NE(cut, nullptr);
    auto* edge = static_cast<JXPath*>(cut->slots[0]);
    JXPath* mapped = edge->copyPathByApplyTransform(JXTransformConcat(edge->transform, turned));
    JXRect box = mapped->boundingBox();
    EXPECT_NEAR(box.origin.x, 0, 1e-4);
    EXPECT_NEAR(box.origin.y, 0, 1e-4);
    EXPECT_NEAR(box.size.width, 30, 1e-4);
    EXPECT_NEAR(box.size.height, 20, 1e-4);
    mapped->release();
    cut->release();
    image->release();
}
