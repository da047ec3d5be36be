/*
 * Builds image colour maps from a bit depth, a decode array and a colour space, then checks how
 * raw samples turn into colours. makeMap parses both texts and hands the space to the map; a map
 * that cannot be used is still returned and says so through isOk(), which has to be asked before
 * converting. The tests go from single pixels and their copies to refused parameters and whole
 * rows of bytes. Samples come in as one byte per component whatever the bit depth, and colours go
 * out as 16.16 values or as bytes.
 */
#include "gfx/GfxImageColorMap.h"

#include "support/GfxTestDoc.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A map over a parsed space and decode array ("null" for none).
std::unique_ptr<GfxImageColorMap> makeMap(GfxTestDoc& doc, int bits, const std::string& decode,
                                          const std::string& space) {
    Object decodeObj, spaceObj;
    doc.parse(decode, &decodeObj);
    doc.parse(space, &spaceObj);
    // Gives null for a text such as "/Foo"; the null is passed on, and the map then has to report
    // itself as not ok.
    GfxColorSpace* cs = GfxColorSpace::parse(&spaceObj, 0);
    spaceObj.free();
    // The space is handed over and not deleted here. The decode object has to live until the
    // constructor is done, so it is freed only afterwards.
    std::unique_ptr<GfxImageColorMap> map(new GfxImageColorMap(bits, &decodeObj, cs));
    decodeObj.free();
    return map;
}

} // namespace

TEST(GfxImageColorMapTest, DecodesSamples) {
    GfxTestDoc doc;
    struct Case {
        int bits;
        const char* decode;
        const char* space;
        unsigned char sample[4];
        GfxRGB rgb;
    };
    // A sample is scaled by the largest value its depth allows: 128 of 255 gives 32896.5, cut to
    // 32896, and 15 of 15 is full in four bits. The decode array [1 0] turns this round, so bit 0
    // is white. For Indexed spaces the sample is the entry number: sample 10 picks AA, which is
    // 170 of 255 and gives 43690.
    const Case cases[] = {
        {1, "[1 0]", "/DeviceGray", {0}, {65536, 65536, 65536}},
        {1, "[1 0]", "/DeviceGray", {1}, {0, 0, 0}},
        {8, "null", "/DeviceRGB", {255, 128, 0}, {65536, 32896, 0}},
        {8, "[0 1 0 1 0 1 9 9]", "/DeviceRGB", {255, 0, 0}, {65536, 0, 0}},
        {4, "null", "/DeviceGray", {15}, {65536, 65536, 65536}},
        {8, "null", "[/Indexed /DeviceRGB 3 <000000 FF0000 00FF00 0000FF>]", {2}, {0, 65536, 0}},
        // Samples beyond hival take the last entry.
        {8, "null", "[/Indexed /DeviceRGB 3 <000000 FF0000 00FF00 0000FF>]", {200}, {0, 0, 65536}},
        {4,
         "[0 15]",
         "[/Indexed /DeviceGray 15 <00112233445566778899AABBCCDDEEFF>]",
         {10},
         {43690, 43690, 43690}},
        // 16-bit samples arrive as their high byte.
        {16, "null", "/DeviceGray", {255}, {65536, 65536, 65536}},
        {16, "null", "/DeviceGray", {128}, {32896, 32896, 32896}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GfxImageColorMap> map = makeMap(doc, c.bits, c.decode, c.space);
        ASSERT_TRUE(map->isOk()) << c.space << " " << c.decode;
        unsigned char sample[4];
        memcpy(sample, c.sample, sizeof(sample));
        GfxRGB rgb;
        map->getRGB(sample, &rgb);
        EXPECT_EQ(rgb.r, c.rgb.r) << c.space << " " << c.decode << " " << (int)c.sample[0];
        EXPECT_EQ(rgb.g, c.rgb.g) << c.space << " " << c.decode;
        EXPECT_EQ(rgb.b, c.rgb.b) << c.space << " " << c.decode;

        // A copy converts the same way.
        std::unique_ptr<GfxImageColorMap> copy(map->copy());
        GfxRGB rgb2;
        copy->getRGB(sample, &rgb2);
        EXPECT_EQ(rgb2.g, rgb.g);
    }
}

TEST(GfxImageColorMapTest, RefusesBadParameters) {
    GfxTestDoc doc;
    struct Case {
        int bits;
        const char* decode;
        const char* space;
        bool warned;
    };
    // Depths 3, 0 and 32 are refused, as are a decode array of four numbers for three components,
    // one holding a string, and one that is no array. Pattern has no sample values to decode to,
    // and /Foo gives no space at all.
    const Case cases[] = {
        {3, "null", "/DeviceGray", false},
        {0, "null", "/DeviceGray", false},
        {32, "null", "/DeviceGray", false},
        {8, "[0 1 0 1]", "/DeviceRGB", false},
        {8, "[0 1 (a) 1 0 1]", "/DeviceRGB", false},
        {8, "(x)", "/DeviceRGB", false},
        {8, "null", "/Pattern", false},
        {8, "null", "/Foo", false},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::unique_ptr<GfxImageColorMap> map = makeMap(doc, c.bits, c.decode, c.space);
        EXPECT_FALSE(map->isOk()) << c.bits << " " << c.decode << " " << c.space;
        EXPECT_EQ(errors.count("Too many elements in Decode array"), 0);
    }
    ErrorCapture errors;
    // Three components use six of the eight numbers. The surplus is dropped with a warning and the
    // map stays usable, unlike with too few numbers.
    std::unique_ptr<GfxImageColorMap> map = makeMap(doc, 8, "[0 1 0 1 0 1 0 1]", "/DeviceRGB");
    EXPECT_TRUE(map->isOk());
    EXPECT_EQ(map->getNumPixelComps(), 3);
    EXPECT_EQ(errors.count("Too many elements in Decode array"), 1);
    EXPECT_EQ(errors.errors[0].category, catSyntaxWarning);
}

TEST(GfxImageColorMapTest, ByteLinesAndDecodedColours) {
    GfxTestDoc doc;
    std::unique_ptr<GfxImageColorMap> gray = makeMap(doc, 8, "null", "/DeviceGray");
    ASSERT_TRUE(gray->isOk());
    unsigned char in[3] = {0, 77, 255};
    unsigned char rgb[9], cmyk[12], g[3];
    // The count is in pixels, so the output needs three bytes for each of them here and four for
    // CMYK.
    gray->getRGBByteLine(in, rgb, 3);
    const unsigned char expectedRGB[9] = {0, 0, 0, 77, 77, 77, 255, 255, 255};
    EXPECT_EQ(memcmp(rgb, expectedRGB, 9), 0);
    gray->getGrayByteLine(in, g, 3);
    EXPECT_EQ(memcmp(g, in, 3), 0);
    gray->getCMYKByteLine(in, cmyk, 3);
    EXPECT_EQ(cmyk[3], 255);
    // Byte 7 is the black of the second pixel (1 * 4 + 3), and 255 - 77 is 178.
    EXPECT_EQ(cmyk[7], 178);
    EXPECT_EQ(cmyk[11], 0);

    // Indexed rows read one byte per pixel and write the base colour.
    std::unique_ptr<GfxImageColorMap> indexed =
        makeMap(doc, 2, "null", "[/Indexed /DeviceRGB 1 <FF0000 0000FF>]");
    ASSERT_TRUE(indexed->isOk());
    // Entry 1 is blue and entry 0 red, so the output order shows that each byte was looked up by
    // itself, although the samples have two bits.
    unsigned char idx[2] = {1, 0};
    indexed->getRGBByteLine(idx, rgb, 2);
    const unsigned char expectedIdx[6] = {0, 0, 255, 255, 0, 0};
    EXPECT_EQ(memcmp(rgb, expectedIdx, 6), 0);
    GfxColor color;
    indexed->getColor(idx, &color);
    // The colour of an Indexed pixel is its index in fixed point, so entry 1 is 65536 and not a
    // blue component.
    EXPECT_EQ(color.c[0], 65536);

    std::unique_ptr<GfxImageColorMap> lab = makeMap(doc, 8, "null", "[/Lab << >>]");
    ASSERT_TRUE(lab->isOk());
    // Without a /Range the a and b components run from -100 to 100, while lightness runs from 0 to
    // 100. Sample 0 therefore lands on the low end and 255 on the high end of each.
    EXPECT_EQ(lab->getDecodeLow(1), -100);
    EXPECT_EQ(lab->getDecodeHigh(0), 100);
    unsigned char labPix[3] = {255, 0, 255};
    lab->getColor(labPix, &color);
    EXPECT_EQ(color.c[0], 100 * 65536);
    EXPECT_EQ(color.c[1], -100 * 65536);
    EXPECT_EQ(color.c[2], 100 * 65536);
}
