/*
 * Parses shading dictionaries and mesh streams written as PDF text and packed bytes, then checks
 * the geometry, colours, messages and copies that result. A null result means that the input was
 * refused; otherwise the test casts to the concrete shading class to reach its entries, and must
 * know the type for that. Colours are compared as fixed-point integers in which 65536 is 1.0. The
 * mesh tests build their streams from small helpers whose values tell where in the data each
 * number came from.
 */
#include "gfx/GfxShading.h"

#include "gfx/Function.h"
#include "support/FunctionTestUtil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One output: t itself.
const std::string linear = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";
// The three outputs rise at different rates, so swapped or repeated components give different
// numbers.
const std::string rgbRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>";

// Copies the first n components into a vector, so that a failed comparison prints all of them. n
// must not exceed gfxColorMaxComps.
std::vector<int> comps(const GfxColor& c, int n) {
    return std::vector<int>(c.c, c.c + n);
}

} // namespace

TEST(GfxShadingTest, BadDictionariesAreRefused) {
    struct Case {
        std::string text;
        std::string message; // "" for none
    };
    // Types 4 and 7 fail because a mesh needs a stream and these are plain dictionaries. Type 8 is
    // reported although it has no ColorSpace either, so an unknown type needs no valid colour
    // space to be recognised. Four Coords are right for type 2 but too few for type 3, which takes
    // six.
    const Case cases[] = {
        {"42", ""},
        {"<< /ShadingType 2.0 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " + linear +
             " >>",
         "Invalid ShadingType in shading dictionary"},
        {"<< /ColorSpace /DeviceGray >>", "Invalid ShadingType in shading dictionary"},
        {"<< /ShadingType 4 /ColorSpace /DeviceGray >>", "Invalid Type 4 shading object"},
        {"<< /ShadingType 7 /ColorSpace /DeviceGray >>", "Invalid Type 7 shading object"},
        {"<< /ShadingType 8 >>", "Unknown shading type 8"},
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] /Function " + linear + " >>",
         "Missing or invalid Coords in shading dictionary"},
        {"<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function " + linear + " >>",
         "Missing or invalid Coords in shading dictionary"},
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function [" +
             repeat(linear, 33) + "] >>",
         "Invalid Function array in shading dictionary"},
        {"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] >>",
         "Expected function dictionary or stream"},
        {"<< /ShadingType 1 /ColorSpace /DeviceGray /Function [" + linear +
             " << /FunctionType 2 >>] >>",
         "Function is missing domain"},
        {"<< /ShadingType 2 /ColorSpace /Nonsense /Coords [0 0 1 0] /Function " + linear + " >>",
         "Bad color space in shading dictionary"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps messages of earlier cases out of the count.
        ErrorCapture errors;
        EXPECT_FALSE(shadingFromText(c.text)) << c.text;
        // An object that is no shading at all has to be refused without any message. For the
        // others just the named message is counted, so further ones would not fail the case.
        if (c.message.empty()) {
            EXPECT_TRUE(errors.errors.empty()) << c.text;
        } else {
            EXPECT_EQ(1, errors.count(c.message)) << c.text;
        }
    }
}

TEST(GfxShadingTest, AxialAndRadialEntries) {
    ErrorCapture errors;
    std::unique_ptr<GfxShading> sh = shadingFromText(
        "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [1 2 3 4] /Domain [0.5 2] "
        "/Extend [true false] /Function " +
        linear + " /Background [0 0 1] /BBox [10 10 0 0] >>");
    ASSERT_TRUE(sh);
    // Three numbers do not fill the four components of DeviceCMYK. The background alone is
    // dropped, and the shading stays usable.
    EXPECT_EQ(1, errors.count("Bad Background in shading dictionary"));
    EXPECT_EQ(2, sh->getType());
    EXPECT_FALSE(sh->getHasBackground());
    ASSERT_TRUE(sh->getHasBBox());
    double b[4];
    sh->getBBox(&b[0], &b[1], &b[2], &b[3]);
    // The corners come back in file order, [10 10 0 0]; they are not sorted into lower left and
    // upper right. Code that uses the box has to cope with that.
    EXPECT_EQ(std::vector<double>({10, 10, 0, 0}), std::vector<double>(b, b + 4));
    GfxAxialShading* ax = (GfxAxialShading*)sh.get();
    double c[4];
    ax->getCoords(&c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ(std::vector<double>({1, 2, 3, 4}), std::vector<double>(c, c + 4));
    EXPECT_EQ(0.5, ax->getDomain0());
    EXPECT_EQ(2, ax->getDomain1());
    EXPECT_TRUE(ax->getExtend0());
    EXPECT_FALSE(ax->getExtend1());

    std::unique_ptr<GfxShading> rad = shadingFromText(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [1 2 3 4 5 6] /Function " + rgbRamp +
        " /Background [1 0 0.5] >>");
    ASSERT_TRUE(rad);
    GfxRadialShading* r = (GfxRadialShading*)rad.get();
    double rc[6];
    r->getCoords(&rc[0], &rc[1], &rc[2], &rc[3], &rc[4], &rc[5]);
    EXPECT_EQ(std::vector<double>({1, 2, 3, 4, 5, 6}), std::vector<double>(rc, rc + 6));
    // Without Domain the parameter runs from 0 to 1, and without Extend neither end is extended.
    EXPECT_EQ(0, r->getDomain0());
    EXPECT_EQ(1, r->getDomain1());
    EXPECT_FALSE(r->getExtend0());
    ASSERT_TRUE(rad->getHasBackground());
    // The background is stored in fixed point as well: 0.5 * 65536 = 32768.
    EXPECT_EQ(std::vector<int>({65536, 0, 32768}), comps(*rad->getBackground(), 3));
    EXPECT_FALSE(rad->getHasBBox());
}

TEST(GfxShadingTest, GetColorPlacesFunctionOutputs) {
    // Three functions of one output that together equal rgbRamp, so the array form and the single
    // function can share one expected result.
    const std::string gray1 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string gray2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>";
    const std::string gray3 = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.25] /N 1 >>";
    // At t = 0.5 the outputs are 0.5 * 1 = 0.5, 0.5 * 0.5 = 0.25 and 0.5 * 0.25 = 0.125, or 32768,
    // 16384 and 8192. The three zeros stand for components that no function supplies.
    const std::vector<int> rampAtHalf = {32768, 16384, 8192, 0, 0, 0};
    struct Case {
        std::string function;
        std::vector<int> expected; // the first components at t = 0.5
    };
    const Case cases[] = {
        {rgbRamp, rampAtHalf},
        {"[" + gray1 + gray2 + gray3 + "]", rampAtHalf},
        {"[]", {0, 0, 0, 0}},
        // The identity's 32 outputs from position 1 on: the excess is dropped.
        {"[" + gray1 + " /Identity]", {32768, 32768, 0, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GfxShading> sh = shadingFromText(
            "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " + c.function +
            " >>");
        ASSERT_TRUE(sh) << c.function;
        GfxColor color;
        // Fills the colour with a non-zero pattern first, so that a component getColor leaves
        // untouched cannot pass for a zero it wrote.
        memset(&color, 0x55, sizeof(color));
        ((GfxAxialShading*)sh.get())->getColor(0.5, &color);
        EXPECT_EQ(c.expected, comps(color, (int)c.expected.size())) << c.function;
        // Components after the third have to be cleared too, also when the function array is
        // empty. The Identity case is left out and is judged by its four listed values.
        for (int i = 3; i < gfxColorMaxComps && c.function != "[" + gray1 + " /Identity]"; ++i) {
            EXPECT_EQ(0, color.c[i]) << c.function;
        }
    }
    // Thirty-two functions are accepted.
    EXPECT_TRUE(shadingFromText("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                                "/Function [" +
                                repeat(linear, 32) + "] >>"));
}

TEST(GfxShadingTest, FunctionBasedDomainMatrixAndColor) {
    std::unique_ptr<GfxShading> sh = shadingFromText(
        "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 10 20] /Matrix [2 0 0 2 5 6] "
        "/Function " +
        std::string("<< /FunctionType 4 /Domain [0 2 10 20] /Range [0 100] /Length 0 >>") + " >>");
    // A calculator function needs a stream: the dictionary form is refused.
    EXPECT_FALSE(sh);

    // A function of one input is accepted here although the shading has two coordinates. Just the
    // defaults are read from this object; no colour is computed with it.
    sh = shadingFromText("<< /ShadingType 1 /ColorSpace /DeviceGray /Function [" + linear + "] >>");
    ASSERT_TRUE(sh);
    GfxFunctionShading* fs = (GfxFunctionShading*)sh.get();
    double d[4];
    fs->getDomain(&d[0], &d[1], &d[2], &d[3]);
    EXPECT_EQ(std::vector<double>({0, 0, 1, 1}), std::vector<double>(d, d + 4));
    EXPECT_EQ(std::vector<double>({1, 0, 0, 1, 0, 0}),
              std::vector<double>(fs->getMatrix(), fs->getMatrix() + 6));

    // The calculator function has to be a stream, and a stream cannot be written inside a
    // dictionary, so the fixture holds it as an object of its own and the shading refers to it as
    // 3 0 R.
    ObjectFixture fx("/FunctionType 4 /Domain [0 2 10 20] /Range [0 100]", "{ add }");
    Object func;
    fx.stream(&func);
    Object dictObj;
    fx.parse("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 10 20] "
             "/Matrix [2 0 0 2 5 6] /Function 3 0 R >>",
             &dictObj);
    func.free();
    std::unique_ptr<GfxShading> sh2(GfxShading::parse(&dictObj));
    dictObj.free();
    ASSERT_TRUE(sh2);
    fs = (GfxFunctionShading*)sh2.get();
    // The getter hands out x0, y0, x1, y1, which differs from the order in the file: [0 2 10 20]
    // comes back as 0, 10, 2, 20. The default [0 1 0 1] above comes back as 0, 0, 1, 1 for the
    // same reason.
    fs->getDomain(&d[0], &d[1], &d[2], &d[3]);
    // Domain is [xmin xmax ymin ymax].
    EXPECT_EQ(std::vector<double>({0, 10, 2, 20}), std::vector<double>(d, d + 4));
    EXPECT_EQ(std::vector<double>({2, 0, 0, 2, 5, 6}),
              std::vector<double>(fs->getMatrix(), fs->getMatrix() + 6));
    GfxColor color;
    fs->getColor(1.5, 12, &color);
    // The function adds its inputs: 1.5 + 12 = 13.5, with both inputs inside the Domain and the
    // sum inside the Range, so nothing is clipped. The Matrix is not applied by getColor; it would
    // have turned x into 2 * 1.5 + 5 = 8.
    EXPECT_EQ(dblToCol(13.5), color.c[0]);
}

TEST(GfxShadingTest, CopyIsDeepAndNameless) {
    std::unique_ptr<GfxShading> sh = shadingFromText(
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 2] /Function " + rgbRamp +
        " /BBox [0 0 5 5] >>");
    ASSERT_TRUE(sh);
    // The name is set so that its absence in the copy means something. A pattern's copy keeps its
    // name, a shading's does not.
    strcpy(sh->name, "Sh1");
    std::unique_ptr<GfxShading> copy(sh->copy());
    // Destroying the source first makes the checks below depend on the copy's own colour space and
    // functions.
    sh.reset();
    EXPECT_STREQ("", copy->name);
    EXPECT_EQ(3, copy->getType());
    EXPECT_TRUE(copy->getHasBBox());
    EXPECT_EQ(3, copy->getColorSpace()->getNComps());
    GfxColor color;
    ((GfxRadialShading*)copy.get())->getColor(1, &color);
    // At t = 1 the ramp gives its C1 values: 1, 0.5 and 0.25.
    EXPECT_EQ(std::vector<int>({65536, 32768, 16384}), comps(color, 3));
}

//------------------------------------------------------------------------ meshes

namespace {

// With 8 bits for coordinates and components, each value takes one byte, so the test data can be
// written byte by byte.
const std::string gray8 = "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 ";

// A type 4 vertex: flag, x, y, gray, one byte each.
std::string vertex(int flag, int x, int y, int g) {
    // The list constructor keeps zero bytes, where a C string would end at the first one. Values
    // above 127 keep their bit pattern through the cast.
    return std::string({(char)flag, (char)x, (char)y, (char)g});
}

// Collects the vertex indices of each triangle. The cast is unchecked, so the shading must be of
// type 4 or 5.
std::vector<std::vector<int>> triangles(GfxShading* sh) {
    GfxGouraudTriangleShading* g = (GfxGouraudTriangleShading*)sh;
    std::vector<std::vector<int>> r;
    for (int i = 0; i < g->getNTriangles(); ++i) {
        const int* t = g->getTriangleVertices(i);
        r.push_back({t[0], t[1], t[2]});
    }
    return r;
}

} // namespace

TEST(GfxShadingTest, FreeFormTriangleStrips) {
    // This Decode maps a coordinate byte to its own value and a gray byte of 255 to 1.0.
    const std::string head = "/ShadingType 4 " + gray8 + "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]";
    // All three vertices carry flag 0 and yet form one triangle: once a triangle is begun, the
    // flags of its second and third vertices do not begin another.
    const std::string three = vertex(0, 0, 0, 0) + vertex(0, 10, 0, 0) + vertex(0, 0, 10, 255);
    struct Case {
        std::string data;
        int nVertices;
        std::vector<std::vector<int>> tris;
    };
    // Flag 1 continues from the last two vertices, so {0, 1, 2} is followed by {1, 2, 3}. Flag 2
    // keeps the first and the last, giving {0, 2, 3}, and flag 3 is handled like 2. A triangle
    // begun with flag 0 appears only when its third vertex has arrived, but its vertices are
    // counted at once.
    const Case cases[] = {
        {three, 3, {{0, 1, 2}}},
        {three + vertex(1, 10, 10, 0), 4, {{0, 1, 2}, {1, 2, 3}}},
        {three + vertex(2, 10, 10, 0), 4, {{0, 1, 2}, {0, 2, 3}}},
        {three + vertex(3, 10, 10, 0), 4, {{0, 1, 2}, {0, 2, 3}}},
        {three + vertex(0, 10, 10, 0), 4, {{0, 1, 2}}},
        // Flag 0 starts a new triangle with the vertex that carries it.
        {three + vertex(0, 10, 10, 0) + vertex(0, 5, 5, 0), 5, {{0, 1, 2}}},
        {three + vertex(0, 10, 10, 0) + vertex(0, 5, 5, 0) + vertex(0, 1, 1, 0),
         6,
         {{0, 1, 2}, {3, 4, 5}}},
        // Cut in the middle of the fifth vertex: four vertices, no message.
        {three + vertex(1, 10, 10, 0) + "\x01\x05"s, 4, {{0, 1, 2}, {1, 2, 3}}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::unique_ptr<GfxShading> sh = shadingFromStream(head, c.data);
        ASSERT_TRUE(sh);
        // Holds for every case, also for the truncated and the empty stream: a mesh without
        // triangles is a valid shading and not an error.
        EXPECT_TRUE(errors.errors.empty());
        EXPECT_EQ(c.nVertices, ((GfxGouraudTriangleShading*)sh.get())->getNVertices());
        EXPECT_EQ(c.tris, triangles(sh.get()));
    }
    std::unique_ptr<GfxShading> sh = shadingFromStream(head, three);
    double x[3], y[3];
    GfxColor col[3];
    ((GfxGouraudTriangleShading*)sh.get())
        ->getTriangle(0, &x[0], &y[0], &col[0], &x[1], &y[1], &col[1], &x[2], &y[2], &col[2]);
    EXPECT_EQ(std::vector<double>({0, 10, 0, 0, 0, 10}),
              std::vector<double>({x[0], x[1], x[2], y[0], y[1], y[2]}));
    // The third vertex has the gray byte 255, which Decode turns into 1.0.
    EXPECT_EQ(65536, col[2].c[0]);
    std::unique_ptr<GfxShading> copy(sh->copy());
    sh.reset();
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1, 2}}), triangles(copy.get()));
}

TEST(GfxShadingTest, LatticeTriangles) {
    std::string data;
    // Places vertices row by row, three to a row, at (i % 3, i / 3). Seven vertices make two full
    // rows and one left over. Type 5 data has no flag byte, so a vertex takes three bytes.
    for (int i = 0; i < 7; ++i) {
        data += std::string({(char)(i % 3), (char)(i / 3), (char)(i * 30)});
    }
    std::unique_ptr<GfxShading> sh = shadingFromStream(
        "/ShadingType 5 " + gray8 + "/VerticesPerRow 3 /Decode [0 255 0 255 0 1]", data);
    ASSERT_TRUE(sh);
    EXPECT_EQ(7, ((GfxGouraudTriangleShading*)sh.get())->getNVertices());
    // Each cell between two rows is split into two triangles: vertices 0, 1, 3, 4 give {0, 1, 3}
    // and {1, 3, 4}. Vertex 6 is kept as a vertex but forms no triangle, because its row is
    // incomplete.
    EXPECT_EQ(std::vector<std::vector<int>>({{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}),
              triangles(sh.get()));
    // One vertex per row leaves no cell between columns, and seven per row leave no second row.
    // Both are accepted and give an empty mesh.
    for (const char* vpr : {"1", "7"}) {
        sh = shadingFromStream("/ShadingType 5 " + gray8 + "/VerticesPerRow " + vpr +
                                   " /Decode [0 255 0 255 0 1]",
                               data);
        ASSERT_TRUE(sh);
        EXPECT_TRUE(triangles(sh.get()).empty()) << vpr;
    }
}

TEST(GfxShadingTest, MeshDecoding) {
    struct Case {
        std::string entries;
        std::string data;
        double x, y;
        std::vector<int> color;
    };
    // The number of components follows from Decode and not from the colour space: (6 - 4) / 2 = 1
    // in the first case, despite DeviceRGB. In the second, the byte 0xab splits into 10 and 11,
    // which 0 to 15 maps to themselves. In the third, 0x0100 is 256 and 0xffff reaches the upper
    // end of -1 to 1. In the fourth, 0xa0 starts with the bits 1, 0, 1, and the other five are
    // padding.
    const Case cases[] = {
        {"/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1]",
         "\x80\x40\xff"s,
         128,
         64,
         {65536}},
        {"/BitsPerCoordinate 8 /BitsPerComponent 4 /Decode [0 255 0 255 0 15 0 15]",
         "\x00\x01\xab"s,
         0,
         1,
         {10 * 65536, 11 * 65536}},
        {"/BitsPerCoordinate 16 /BitsPerComponent 16 /Decode [0 65535 -1 1 0 1]",
         "\x01\x00\xff\xff\xff\xff"s,
         256,
         1,
         {65536}},
        {"/BitsPerCoordinate 32 /BitsPerComponent 1 /Decode [0 1 0 2 0 1 0 1 0 1]",
         "\xff\xff\xff\xff\x00\x00\x00\x00\xa0"s,
         1,
         0,
         {65536, 0, 65536}},
        // Seven Decode numbers: one colour component.
        {"/BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1 9]",
         "\x01\x02\x00"s,
         1,
         2,
         {0}},
    };
    for (const Case& c : cases) {
        std::string data = c.data;
        // Each stream holds a single vertex. With two per row that forms no triangle, but the
        // vertex is still stored and can be inspected.
        std::unique_ptr<GfxShading> sh = shadingFromStream(
            "/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 2 " + c.entries, data);
        ASSERT_TRUE(sh) << c.entries;
        GfxGouraudTriangleShading* g = (GfxGouraudTriangleShading*)sh.get();
        ASSERT_EQ(1, g->getNVertices()) << c.entries;
        EXPECT_DOUBLE_EQ(c.x, g->getVertex(0)->x) << c.entries;
        EXPECT_DOUBLE_EQ(c.y, g->getVertex(0)->y) << c.entries;
        EXPECT_EQ(c.color, comps(g->getVertex(0)->color, (int)c.color.size())) << c.entries;
    }
    // Forty colour pairs give 32 components.
    std::string decode40 = "/Decode [0 255 0 255 " + repeat("0 255 ", 40) + "]";
    // Two coordinate bytes and forty colour bytes, each of value 1. Decode maps 1 to 1.0, so a
    // component that was really read holds 65536.
    std::string data = "\x01\x02"s + std::string(40, '\x01');
    std::unique_ptr<GfxShading> sh = shadingFromStream(
        "/ShadingType 5 /ColorSpace /DeviceRGB /VerticesPerRow 2 /BitsPerCoordinate 8 "
        "/BitsPerComponent 8 " +
            decode40,
        data);
    ASSERT_TRUE(sh);
    GfxGouraudTriangleShading* g = (GfxGouraudTriangleShading*)sh.get();
    ASSERT_EQ(1, g->getNVertices());
    // Index 31 is the last of the 32 components kept; the remaining eight pairs have no place in
    // the colour.
    EXPECT_EQ(65536, g->getVertex(0)->color.c[31]);
}

TEST(GfxShadingTest, BadMeshHeadsAreRefused) {
    const std::string dec = " /Decode [0 1 0 1 0 1]";
    struct Case {
        std::string entries;
        std::string message;
    };
    // The coordinate cases 0 and 33 lie just outside the range 1 to 32, whose upper end is
    // accepted in the decoding test. Flag widths end at 8, so 9 is refused. Decode needs at least
    // six numbers, two pairs for the coordinates and one for a colour, so five are too few, while
    // an odd seventh was tolerated above.
    const Case cases[] = {
        {"/ShadingType 4 /BitsPerComponent 8 /BitsPerFlag 8" + dec,
         "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8" + dec,
         "Missing or invalid BitsPerCoordinate in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8" + dec,
         "Missing or invalid BitsPerCoordinate in shading dictionary"},
        // 2^32 - 1 does not fit the component divisor.
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 32 /BitsPerFlag 8" + dec,
         "Missing or invalid BitsPerComponent in shading dictionary"},
        {"/ShadingType 6 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 9" + dec,
         "Missing or invalid BitsPerFlag in shading dictionary"},
        {"/ShadingType 7 /BitsPerCoordinate 8 /BitsPerComponent 8" + dec,
         "Missing or invalid BitsPerFlag in shading dictionary"},
        {"/ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8" + dec,
         "Missing or invalid VerticesPerRow in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
         "/Decode [0 1 0 1 0]",
         "Missing or invalid Decode array in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8" + dec +
             " /Function [" + repeat(linear, 33) + "]",
         "Invalid Function array in shading dictionary"},
        {"/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8" + dec +
             " /Function 5",
         "Expected function dictionary or stream"},
        {"/ShadingType 6 /ColorSpace /Bad /BitsPerCoordinate 8 /BitsPerComponent 8 "
         "/BitsPerFlag 8" +
             dec,
         "Bad color space in shading dictionary"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::string entries = c.entries;
        // Adds a valid colour space unless the case brings its own, so that each case fails for
        // the entry it is about.
        if (entries.find("/ColorSpace") == std::string::npos) {
            entries += " /ColorSpace /DeviceGray";
        }
        EXPECT_FALSE(shadingFromStream(entries, "\x00\x01\x02\x03"s)) << c.entries;
        EXPECT_EQ(1, errors.count(c.message)) << c.entries;
    }
}

TEST(GfxShadingTest, TriangleColorsThroughFunctions) {
    // With a Function, the single value stored at a vertex is the parameter t and not a gray
    // level. The byte 255 decodes to t = 1 and 0 to t = 0.
    std::unique_ptr<GfxShading> sh = shadingFromStream(
        "/ShadingType 4 " + gray8 + "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] /Function " + rgbRamp,
        vertex(0, 0, 0, 0) + vertex(0, 1, 0, 255) + vertex(0, 0, 1, 0));
    ASSERT_TRUE(sh);
    // One x and y serve for all three vertices and are overwritten, since just the colours are
    // compared.
    double x, y;
    GfxColor c0, c1, c2;
    ((GfxGouraudTriangleShading*)sh.get())->getTriangle(0, &x, &y, &c0, &x, &y, &c1, &x, &y, &c2);
    // The colours come from the function, evaluated when the triangle is fetched or earlier, and
    // the component after its three outputs is zero.
    EXPECT_EQ(std::vector<int>({65536, 32768, 16384, 0}), comps(c1, 4));
    EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), comps(c0, 4));
}

//------------------------------------------------------------------------ patches

namespace {

// A patch of `points` (x, y) byte pairs and `colors` gray bytes, after its flag byte.
std::string patch(int flag, int points, int colors, int base) {
    // Each value tells its place in the stream: point i has x = base + i and y = base + 100 + i,
    // and colour i is base + 200 + i. The sums must stay within a byte, so with four colours base
    // may be 52 at most.
    std::string s(1, (char)flag);
    for (int i = 0; i < points; ++i) {
        s += (char)(base + i);
        s += (char)(base + 100 + i);
    }
    for (int i = 0; i < colors; ++i) {
        s += (char)(base + 200 + i);
    }
    return s;
}

// Colours are decoded over 0 to 255 here and not 0 to 1, so a colour byte comes out as its own
// value times 65536.
const std::string patchHead = gray8 + "/BitsPerFlag 8 /Decode [0 255 0 255 0 255]";

// Undoes that scaling to give back the byte from the stream: 200 is stored as 13107200 and
// returned as 200.
int gray(const GfxColor& c) {
    return c.c[0] / 65536;
}

} // namespace

TEST(GfxShadingTest, CoonsPatchesShareEdges) {
    // The second patch has flag 2 and thus brings eight points and two colours; the other four
    // points and two colours come from the first patch.
    std::unique_ptr<GfxShading> sh =
        shadingFromStream("/ShadingType 6 " + patchHead, patch(0, 12, 4, 0) + patch(2, 8, 2, 20));
    ASSERT_TRUE(sh);
    GfxPatchMeshShading* pm = (GfxPatchMeshShading*)sh.get();
    ASSERT_EQ(2, pm->getNPatches());
    GfxPatch* p0 = pm->getPatch(0);
    // The standard's order: p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10.
    const int order[12][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                              {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}};
    // The loop index is both the position in the stream and the x value expected there, so a
    // misplaced point names the position it was read from.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(i, p0->x[order[i][0]][order[i][1]]);
        EXPECT_EQ(100 + i, p0->y[order[i][0]][order[i][1]]);
    }
    // Colours go round the corners in the same direction as the points: p00, p03, p33, p30. The
    // third one therefore belongs to color[1][1] and the fourth to color[1][0].
    EXPECT_EQ(200, gray(p0->color[0][0]));
    EXPECT_EQ(201, gray(p0->color[0][1]));
    EXPECT_EQ(202, gray(p0->color[1][1]));
    EXPECT_EQ(203, gray(p0->color[1][0]));
    // Interior point from the boundary.
    double expect11 = (-4 * 0 + 6 * (1 + 11) - 2 * (3 + 9) + 3 * (8 + 4) - 6) / 9.0;
    // With p00 = 0, p01 + p10 = 12, p03 + p30 = 12, p31 + p13 = 12 and p33 = 6 this is (0 + 72 -
    // 24 + 36 - 6) / 9 = 78 / 9, about 8.67. The result is not exact in binary, hence the tolerant
    // comparison.
    EXPECT_DOUBLE_EQ(expect11, p0->x[1][1]);

    // Flag 2: the previous p33 p32 p31 p30 become p00 p01 p02 p03, with their colours.
    GfxPatch* p1 = pm->getPatch(1);
    EXPECT_EQ(p0->x[3][3], p1->x[0][0]);
    EXPECT_EQ(p0->x[3][2], p1->x[0][1]);
    EXPECT_EQ(p0->x[3][1], p1->x[0][2]);
    EXPECT_EQ(p0->y[3][0], p1->y[0][3]);
    // The four inherited points fill the first edge, so reading resumes at the fifth place of the
    // order, p13.
    EXPECT_EQ(20, p1->x[1][3]); // the first point read
    EXPECT_EQ(202, gray(p1->color[0][0]));
    EXPECT_EQ(203, gray(p1->color[0][1]));
    // The two colours read from the stream go to the corners opposite the shared edge, p33 and
    // then p30.
    EXPECT_EQ(220, gray(p1->color[1][1]));
    EXPECT_EQ(221, gray(p1->color[1][0]));
}

TEST(GfxShadingTest, PatchFlagsAndTruncation) {
    struct Case {
        int type;
        std::string data;
        int nPatches;
        std::vector<int> secondColors; // p00, p03 of patch 1 when there is one
        bool reported;
    };
    // Flag 1 shares the edge from p03 to p33, with colours 201 and 202; flag 3 shares the one from
    // p30 back to p00, with 203 and 200. A flagged type 7 patch brings 12 points instead of 16. In
    // the fourth case the count of 1 also requires that the patch after the dropped one is still
    // read. The last cut leaves the flag, four points and one x.
    const Case cases[] = {
        {6, patch(0, 12, 4, 0) + patch(1, 8, 2, 20), 2, {201, 202}, false},
        {6, patch(0, 12, 4, 0) + patch(3, 8, 2, 20), 2, {203, 200}, false},
        {7, patch(0, 16, 4, 0) + patch(3, 12, 2, 20), 2, {203, 200}, false},
        // A shared edge needs a previous patch: a first patch with a flag is dropped.
        {6, patch(1, 8, 2, 0) + patch(0, 12, 4, 20), 1, {}, true},
        // Flags above 3 name no edge.
        {6, patch(0, 12, 4, 0) + patch(4, 8, 2, 20), 1, {}, true},
        // Cut inside the second patch: the first stays, without a message.
        {6, patch(0, 12, 4, 0) + patch(0, 12, 4, 20).substr(0, 10), 1, {}, false},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::unique_ptr<GfxShading> sh =
            shadingFromStream("/ShadingType " + std::to_string(c.type) + " " + patchHead, c.data);
        ASSERT_TRUE(sh);
        GfxPatchMeshShading* pm = (GfxPatchMeshShading*)sh.get();
        EXPECT_EQ(c.nPatches, pm->getNPatches()) << c.data.size();
        // The second condition keeps getPatch(1) from being called on a shorter mesh when the
        // count above has already failed.
        if (!c.secondColors.empty() && pm->getNPatches() == 2) {
            GfxPatch* p = pm->getPatch(1);
            EXPECT_EQ(c.secondColors,
                      std::vector<int>({gray(p->color[0][0]), gray(p->color[0][1])}));
        }
        EXPECT_EQ(c.reported ? 1 : 0, errors.count("Invalid edge flag in patch mesh shading"));
    }
    std::unique_ptr<GfxShading> sh =
        shadingFromStream("/ShadingType 7 " + patchHead, patch(0, 16, 4, 0));
    ASSERT_TRUE(sh);
    GfxPatchMeshShading* pm = (GfxPatchMeshShading*)sh.get();
    // Tensor-product patches read their interior points: p11 p12 p22 p21.
    EXPECT_EQ(12, pm->getPatch(0)->x[1][1]);
    // The interior points follow the twelve boundary points as numbers 12 to 15, so p21 holds 15.
    // In a type 6 patch these four are computed from the boundary instead.
    EXPECT_EQ(15, pm->getPatch(0)->x[2][1]);
    std::unique_ptr<GfxShading> copy(sh->copy());
    sh.reset();
    // 13 is p12, an interior point taken from the stream, so the copy has its own patch data after
    // the source is gone.
    EXPECT_EQ(13, ((GfxPatchMeshShading*)copy.get())->getPatch(0)->x[1][2]);
}
