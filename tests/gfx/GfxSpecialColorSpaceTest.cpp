// Separation and DeviceN spaces, which convert through their tint transform.
#include "gfx/GfxColorSpace.h"
#include "gfx/GfxImageColorMap.h"
#include "support/GfxTestDoc.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Tint t to CMYK (t, 0, 0, 0).
const char* const cyanTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>";
// One input to CMYK (a, a, 0, 0); further inputs are ignored.
const char* const twoInks = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 0 0] /N 1 >>";

} // namespace

TEST(GfxSpecialColorSpaceTest, SeparationConvertsThroughItsTint) {
    GfxTestDoc doc;
    std::unique_ptr<GfxColorSpace> cs =
        parseSpace(doc, std::string("[/Separation /Cyan /DeviceCMYK ") + cyanTint + "]");
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->getMode(), csSeparation);
    // Overprint masks hold one bit per process ink. Cyan alone gives bit 0, and the DeviceN table
    // below gives 3 for cyan plus magenta.
    EXPECT_EQ(cs->getOverprintMask(), 1u);
    EXPECT_FALSE(cs->isNonMarking());
    GfxColor color;
    memset(&color, 0, sizeof(color));
    cs->getDefaultColor(&color);
    // Colour components are fixed point with 65536 as 1.0, so the default is full tint. The 32768
    // set next is a tint of 0.5, which the exponent-1 function turns into C = 0.5 and leaves K at
    // 0.
    EXPECT_EQ(color.c[0], 65536);
    color.c[0] = 32768;
    GfxCMYK cmyk;
    cs->getCMYK(&color, &cmyk);
    EXPECT_EQ(cmyk.c, 32768);
    EXPECT_EQ(cmyk.k, 0);

    std::unique_ptr<GfxColorSpace> copy(cs->copy());
    // The source goes away before the copy converts, so the copy must hold its own alternate space
    // and tint function rather than borrow them.
    cs.reset();
    copy->getCMYK(&color, &cmyk);
    EXPECT_EQ(cmyk.c, 32768);
    EXPECT_STREQ(((GfxSeparationColorSpace*)copy.get())->getName()->getCString(), "Cyan");

    cs = parseSpace(doc, std::string("[/Separation /None /DeviceCMYK ") + cyanTint + "]");
    ASSERT_TRUE(cs);
    EXPECT_TRUE(cs->isNonMarking());
    EXPECT_EQ(cs->getOverprintMask(), 0x0fu);

    // A tint transform that does not parse fails the space.
    ErrorCapture errors;
    // The capture is declared before this call because the parse is expected both to return null
    // and to report at least one error.
    EXPECT_FALSE(parseSpace(doc, "[/Separation /Spot /DeviceCMYK << /FunctionType 7 >>]"));
    EXPECT_GE(errors.errors.size(), 1u);
}

TEST(GfxSpecialColorSpaceTest, DeviceNMasksAndMarking) {
    GfxTestDoc doc;
    struct Case {
        const char* names;
        unsigned int mask;
        bool nonMarking;
    };
    // A name that is not a process ink, whether /Spot or /None, widens the whole mask to 0x0f,
    // even next to /Black or /Yellow. Marking is judged separately: the space is non-marking when
    // no name is a real ink, which also covers the empty list, whose mask stays 0.
    const Case cases[] = {
        {"[/Cyan /Magenta]", 3, false},   {"[/Cyan /Spot]", 0x0f, false},
        {"[/Spot /Black]", 0x0f, false},  {"[/None /None]", 0x0f, true},
        {"[/None /Yellow]", 0x0f, false}, {"[]", 0, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GfxColorSpace> cs =
            parseSpace(doc, std::string("[/DeviceN ") + c.names + " /DeviceCMYK " + twoInks + "]");
        ASSERT_TRUE(cs) << c.names;
        EXPECT_EQ(cs->getOverprintMask(), c.mask) << c.names;
        EXPECT_EQ(cs->isNonMarking(), c.nonMarking) << c.names;
        std::unique_ptr<GfxColorSpace> copy(cs->copy());
        EXPECT_EQ(copy->getOverprintMask(), c.mask);
        EXPECT_EQ(copy->getNComps(), cs->getNComps());
    }

    std::string names = "[";
    for (int i = 0; i < 33; ++i) {
        names += "/Ink" + std::to_string(i) + " ";
    }
    names += "]";
    ErrorCapture errors;
    // 33 names are one too many. The space is still built, but cut to 32 components with a single
    // report, so component 31 is the last one that gets a default.
    std::unique_ptr<GfxColorSpace> cs =
        parseSpace(doc, "[/DeviceN " + names + " /DeviceCMYK " + twoInks + " << >>]");
    ASSERT_TRUE(cs);
    EXPECT_EQ(cs->getNComps(), 32);
    EXPECT_EQ(errors.count("DeviceN color space with too many (33 > 32) components"), 1);
    GfxColor color;
    cs->getDefaultColor(&color);
    EXPECT_EQ(color.c[31], 65536);
    GfxCMYK cmyk;
    // The first input drops to 0.25 while the others keep their default of 65536. C and M both
    // come out as 16384 because the tint function reads the first input alone.
    color.c[0] = 16384;
    cs->getCMYK(&color, &cmyk);
    EXPECT_EQ(cmyk.c, 16384);
    EXPECT_EQ(cmyk.m, 16384);
}

TEST(GfxSpecialColorSpaceTest, SeparationImageMapGoesStraightToTheAlternate) {
    GfxTestDoc doc;
    Object decode, space;
    doc.parse("[0 1]", &decode);
    doc.parse(std::string("[/Separation /Cyan /DeviceCMYK ") + cyanTint + "]", &space);
    GfxImageColorMap map(1, &decode, GfxColorSpace::parse(&space, 0));
    // Both parsed objects are released before the map is used, so the map cannot depend on them
    // after construction.
    decode.free();
    space.free();
    ASSERT_TRUE(map.isOk());
    // Samples come one per byte, not packed, even at 1 bit per component. With decode [0 1],
    // sample 1 means tint 1.0 and becomes the bytes 255, 0, 0, 0.
    unsigned char in[2] = {0, 1};
    unsigned char out[8];
    map.getCMYKByteLine(in, out, 2);
    const unsigned char expected[8] = {0, 0, 0, 0, 255, 0, 0, 0};
    EXPECT_EQ(memcmp(out, expected, 8), 0);
    std::unique_ptr<GfxImageColorMap> copy(map.copy());
    GfxCMYK cmyk;
    // The single-pixel call answers in fixed point, so the sample that gave byte 255 gives 65536
    // here.
    copy->getCMYK(&in[1], &cmyk);
    EXPECT_EQ(cmyk.c, 65536);
}
