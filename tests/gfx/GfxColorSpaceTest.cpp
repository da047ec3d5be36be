/*
 * Parses colour spaces from short pieces of PDF syntax and checks the conversions, parameters,
 * copies and error messages that result. Components are 16.16 fixed point, so 65536 is 1.0 and
 * 32768 a half. A test opens a GfxTestDoc and hands a text to parseSpace, which gives an owned
 * space, or null when the text is refused; tables of cases use -1 for "not checked" or "refused".
 * An ErrorCapture has to exist before the parse whose messages it counts. References such as "3 0
 * R" reach the streams given to the document, which are numbered from 3.
 */
#include "gfx/GfxColorSpace.h"

#include "support/GfxTestDoc.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Puts the listed values into the leading components and leaves the others zero:
// makeColor({32768}) is a half in component 0, and an empty list gives the all-zero colour used
// for the Pattern row. The list must fit the component array.
GfxColor makeColor(std::initializer_list<int> comps) {
    GfxColor c;
    // Clears the slots the list does not reach; without this a one-component colour would carry
    // indeterminate values in the rest.
    memset(&c, 0, sizeof(c));
    int i = 0;
    for (int v : comps) {
        c.c[i++] = v;
    }
    return c;
}

} // namespace

TEST(GfxColorSpaceTest, DeviceAndCIEConversions) {
    GfxTestDoc doc;
    struct Case {
        const char* space;
        GfxColor in;
        int gray;     // -1: not checked
        GfxRGB rgb;   // r -1: not checked
        GfxCMYK cmyk; // c -1: not checked
    };
    // Pure red has gray 19661 in DeviceRGB, which is 0.3 of 65536 rounded, but 19595 in CalRGB,
    // which is 0.299 of it, so the two weightings differ. The CMYK of 65536, 32768, 0 is its
    // complement 0, 32768, 65536 with no black. Full DeviceCMYK black has gray 0 yet RGB 8998,
    // 7969, 8224, a dark tone and not zero. Inputs of 70000 and -5 come out clipped to 65536 and
    // 0.
    const Case cases[] = {
        {"/DeviceRGB",
         makeColor({65536, 65536, 65536}),
         65536,
         {65536, 65536, 65536},
         {0, 0, 0, 0}},
        {"/DeviceRGB", makeColor({65536, 0, 0}), 19661, {65536, 0, 0}, {0, 65536, 65536, 0}},
        {"/DeviceRGB", makeColor({65536, 32768, 0}), -1, {-1, 0, 0}, {0, 32768, 65536, 0}},
        {"/DeviceRGB", makeColor({70000, -5, 0}), -1, {65536, 0, 0}, {-1, 0, 0, 0}},
        {"[/CalRGB << >>]", makeColor({65536, 0, 0}), 19595, {65536, 0, 0}, {-1, 0, 0, 0}},
        {"/DeviceGray", makeColor({32768}), 32768, {32768, 32768, 32768}, {0, 0, 0, 32768}},
        {"[/CalGray << /Gamma 2.2 >>]", makeColor({-1}), 0, {0, 0, 0}, {0, 0, 0, 65536}},
        {"/DeviceCMYK", makeColor({0, 0, 0, 65536}), 0, {8998, 7969, 8224}, {0, 0, 0, 65536}},
        {"/DeviceCMYK", makeColor({65536, 65536, 0, 65536}), 0, {0, 0, 511}, {-1, 0, 0, 0}},
        {"/DeviceCMYK", makeColor({0, 0, 0, 0}), 65536, {65536, 65536, 65536}, {0, 0, 0, 0}},
        // Components above 1 are blended as they are; only the result is clipped.
        {"/DeviceCMYK", makeColor({0, 0, 0, 131072}), 0, {0, 0, 0}, {0, 0, 0, 65536}},
        {"[/Lab << /WhitePoint [1 1 1] >>]",
         makeColor({100 * 65536, 0, 0}),
         -1,
         {65535, 65535, 65535},
         {-1, 0, 0, 0}},
        {"/Pattern", makeColor({}), 0, {0, 0, 0}, {0, 0, 0, 65536}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GfxColorSpace> cs = parseSpace(doc, c.space);
        // A refused space is null, so the test has to stop here before the conversions dereference
        // it.
        ASSERT_TRUE(cs) << c.space;
        // The conversions work on a copy, which leaves the table row const.
        GfxColor in = c.in;
        // Zero is a real expectation, hence >= 0. For the RGB and CMYK results only the first
        // member carries the marker: with -1 there, the other members of the row are ignored.
        if (c.gray >= 0) {
            GfxGray gray;
            cs->getGray(&in, &gray);
            EXPECT_EQ(gray, c.gray) << c.space;
        }
        if (c.rgb.r >= 0) {
            GfxRGB rgb;
            cs->getRGB(&in, &rgb);
            // Lab goes through a square root: allow one unit of truncation.
            int tol = cs->getMode() == csLab ? 1 : 0;
            // With a tolerance of 0 this is an exact comparison, so every space but Lab has to
            // match to the unit.
            EXPECT_NEAR(rgb.r, c.rgb.r, tol) << c.space;
            EXPECT_NEAR(rgb.g, c.rgb.g, tol) << c.space;
            EXPECT_NEAR(rgb.b, c.rgb.b, tol) << c.space;
        }
        if (c.cmyk.c >= 0) {
            GfxCMYK cmyk;
            cs->getCMYK(&in, &cmyk);
            EXPECT_EQ(cmyk.c, c.cmyk.c) << c.space;
            EXPECT_EQ(cmyk.m, c.cmyk.m) << c.space;
            EXPECT_EQ(cmyk.y, c.cmyk.y) << c.space;
            EXPECT_EQ(cmyk.k, c.cmyk.k) << c.space;
        }
    }
}

TEST(GfxColorSpaceTest, CIEParametersAndDefaults) {
    GfxTestDoc doc;
    std::unique_ptr<GfxColorSpace> cs = parseSpace(
        doc, "[/CalRGB << /WhitePoint [0.95 1] /BlackPoint [0.1 0.2 0.3] /Gamma [1.8 2 2.2] "
             "/Matrix [1 2 3 4 5 6 7 8 9] >>]");
    ASSERT_TRUE(cs);
    // The cast is right only because the text above names /CalRGB; the assertion before it shows
    // no more than that a space came back.
    GfxCalRGBColorSpace* cal = (GfxCalRGBColorSpace*)cs.get();
    // The value stays at the default 1 instead of taking 0.95 from the incomplete array.
    EXPECT_EQ(cal->getWhiteX(), 1); // two elements: ignored
    EXPECT_DOUBLE_EQ(cal->getBlackZ(), 0.3);
    EXPECT_DOUBLE_EQ(cal->getGammaB(), 2.2);
    // Index 8 is the last of the nine numbers, so this also shows that the whole matrix was read.
    EXPECT_EQ(cal->getMatrix()[8], 9);
    // copy() returns an object the caller owns. The middle matrix element, 5, shows that the
    // parameters travel with it.
    std::unique_ptr<GfxColorSpace> copy(cs->copy());
    EXPECT_EQ(((GfxCalRGBColorSpace*)copy.get())->getMatrix()[4], 5);

    cs = parseSpace(doc, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [10 20 -30 -5] >>]");
    ASSERT_TRUE(cs);
    // Starts from 7 in each component, so a default that was not written would show up in the
    // checks below.
    GfxColor def = makeColor({7, 7, 7});
    // The default is zero moved to the nearest end of each range: a may run from 10 to 20 and gets
    // 10, b from -30 to -5 and gets -5, while lightness can stay at 0.
    cs->getDefaultColor(&def);
    EXPECT_EQ(def.c[0], 0);
    EXPECT_EQ(def.c[1], 10 * 65536);
    EXPECT_EQ(def.c[2], -5 * 65536);
    double low[3], range[3];
    // Fills in the lower end and the width of each component's range in Lab units, not fixed
    // point: lightness spans 100, a starts at 10, and b is -5 - (-30) = 25 wide.
    cs->getDefaultRanges(low, range, 255);
    EXPECT_EQ(range[0], 100);
    EXPECT_EQ(low[1], 10);
    EXPECT_EQ(range[2], 25);

    // A white point that zeroes a factor's denominator gives finite colours.
    cs = parseSpace(doc, "[/Lab << /WhitePoint [0 0 0] >>]");
    ASSERT_TRUE(cs);
    GfxColor lab = makeColor({50 * 65536, 0, 0});
    GfxRGB rgb;
    cs->getRGB(&lab, &rgb);
    // Only the bounds are pinned, because no particular colour is expected from such a white
    // point.
    EXPECT_GE(rgb.r, 0);
    EXPECT_LE(rgb.r, 65536);

    // Ones in all four places make sure the black component below was set by the call; the CMYK
    // default is full black, not four zeros.
    def = makeColor({1, 1, 1, 1});
    GfxDeviceCMYKColorSpace cmyk;
    cmyk.getDefaultColor(&def);
    EXPECT_EQ(def.c[3], 65536);
    EXPECT_EQ(cmyk.getOverprintMask(), 0x0fu);
    EXPECT_STREQ(GfxColorSpace::getColorSpaceModeName(4), "DeviceCMYK");
    // The modes are numbered 0 to 10, so 11 is the first index past the end and has to give null
    // instead of reading beyond the names.
    EXPECT_EQ(GfxColorSpace::getColorSpaceModeName(11), nullptr);
    EXPECT_EQ(GfxColorSpace::getNumColorSpaceModes(), 11);
}

TEST(GfxColorSpaceTest, ParserNamesAndErrors) {
    GfxTestDoc doc;
    struct Case {
        const char* text;
        int mode; // -1: refused
        const char* message;
    };
    // Short names work alone for the device spaces, but /I is accepted only as the head of an
    // array. A highest index must be an integer from 0 to 255, so 256, -1 and 1.5 are refused. The
    // table <0102> has two bytes where one RGB entry needs three. The message tells which operand
    // was at fault, so the wording in brackets is part of what is checked.
    const Case cases[] = {
        {"/G", csDeviceGray, nullptr},
        {"/RGB", csDeviceRGB, nullptr},
        {"/CMYK", csDeviceCMYK, nullptr},
        {"[/DeviceRGB 1 2]", csDeviceRGB, nullptr},
        {"/I", -1, "Bad color space 'I'"},
        {"/Foo", -1, "Bad color space 'Foo'"},
        {"[1]", -1, "Bad color space"},
        {"[/Foo]", -1, "Bad color space"},
        {"[]", -1, "Bad color space - expected name or array"},
        {"12", -1, "Bad color space - expected name or array"},
        {"[/CalGray]", -1, "Bad CalGray color space"},
        {"[/CalRGB 3]", -1, "Bad CalRGB color space"},
        {"[/Lab]", -1, "Bad Lab color space"},
        {"[/I /DeviceGray 1 <00FF>]", csIndexed, nullptr},
        {"[/Indexed /DeviceRGB 256 <00>]", -1, "Bad Indexed color space (invalid indexHigh value)"},
        {"[/Indexed /DeviceRGB -1 <00>]", -1, "Bad Indexed color space (invalid indexHigh value)"},
        {"[/Indexed /DeviceRGB 1.5 <00>]", -1, "Bad Indexed color space (hival)"},
        {"[/Indexed /Foo 1 <00>]", -1, "Bad Indexed color space (base color space)"},
        {"[/Indexed /Pattern 1 <00>]", -1, "Bad Indexed color space (base color space)"},
        {"[/Indexed /DeviceRGB 1]", -1, "Bad Indexed color space"},
        {"[/Indexed /DeviceRGB 1 7]", -1, "Bad Indexed color space (lookup table)"},
        // Not one complete entry: nothing to look up.
        {"[/Indexed /DeviceRGB 1 <0102>]", -1,
         "Bad Indexed color space (lookup table string too short)"},
        {"[/Pattern]", csPattern, nullptr},
        {"[/Pattern /DeviceRGB]", csPattern, nullptr},
        {"[/Pattern /Foo]", -1, "Bad Pattern color space (underlying color space)"},
        {"[/Pattern /DeviceRGB 1]", -1, "Bad Pattern color space"},
        {"[/Separation /Cyan]", -1, "Bad Separation color space"},
        {"[/Separation 1 /DeviceCMYK /Identity]", -1, "Bad Separation color space (name)"},
        {"[/Separation /Spot /Foo /Identity]", -1,
         "Bad Separation color space (alternate color space)"},
        {"[/DeviceN [/Cyan] /DeviceCMYK]", -1, "Bad DeviceN color space"},
        {"[/DeviceN /Cyan /DeviceCMYK /Identity]", -1, "Bad DeviceN color space (names)"},
        {"[/DeviceN [/Cyan 1] /DeviceCMYK /Identity]", -1, "Bad DeviceN color space (names)"},
        {"[/DeviceN [/Cyan] /Foo /Identity]", -1,
         "Bad DeviceN color space (alternate color space)"},
        {"[/ICCBased]", -1, "Bad ICCBased color space"},
        {"[/ICCBased 5]", -1, "Bad ICCBased color space (stream)"},
    };
    for (const Case& c : cases) {
        // Made anew for each row and before the parse, so messages of earlier rows are not
        // counted.
        ErrorCapture errors;
        std::unique_ptr<GfxColorSpace> cs = parseSpace(doc, c.text);
        if (c.mode < 0) {
            EXPECT_FALSE(cs) << c.text;
        } else {
            ASSERT_TRUE(cs) << c.text;
            EXPECT_EQ(cs->getMode(), c.mode) << c.text;
        }
        if (c.message) {
            // A refusal may report more than once: for an Indexed space over /Foo the inner parse
            // complains about the name and the outer one about its base. Hence at least one match
            // is asked for, and all captured messages have to be syntax errors.
            EXPECT_GE(errors.count(c.message), 1) << c.text;
            for (const CapturedError& e : errors.errors) {
                EXPECT_EQ(e.category, catSyntaxError) << c.text;
            }
        } else {
            // An accepted space must parse without any message.
            EXPECT_EQ(errors.errors.size(), 0u) << c.text;
        }
    }
}

TEST(GfxColorSpaceTest, NestingDepthIsLimited) {
    GfxTestDoc doc;
    // Wraps DeviceGray in the given number of Indexed spaces; two levels give "[/Indexed [/Indexed
    // /DeviceGray 1 <00FF>] 1 <00FF>]". An Indexed base has one component like DeviceGray, so the
    // two-byte table fits at every level.
    auto nested = [](int levels) {
        std::string s = "/DeviceGray";
        for (int i = 0; i < levels; ++i) {
            s = "[/Indexed " + s + " 1 <00FF>]";
        }
        return s;
    };
    {
        // Lives in a block of its own so that it is gone before the second capture starts.
        ErrorCapture errors;
        EXPECT_TRUE(parseSpace(doc, nested(8)));
        EXPECT_EQ(errors.errors.size(), 0u);
    }
    ErrorCapture errors;
    EXPECT_FALSE(parseSpace(doc, nested(9)));
    // The innermost name lies one level too deep and is reported once. Its null result then makes
    // each of the nine enclosing Indexed spaces report a bad base, from the inside out.
    EXPECT_EQ(errors.count("Loop detected in color space objects"), 1);
    EXPECT_EQ(errors.count("Bad Indexed color space (base color space)"), 9);
}

TEST(GfxColorSpaceTest, IndexedLookups) {
    // The length is passed explicitly because the data begins with zero bytes; as a plain C string
    // it would be empty.
    GfxTestDoc doc({gfxStream("", std::string("\x00\x00\xff\x10\x20", 5))});
    std::unique_ptr<GfxColorSpace> cs = parseSpace(doc, "[/Indexed /DeviceRGB 1 <FF000000FF00>]");
    ASSERT_TRUE(cs);
    struct Case {
        int index; // 16.16
        GfxRGB rgb;
    };
    // The index is rounded to the nearest entry, so 0.4 picks red at entry 0 and 0.6 picks green
    // at entry 1. Negative indexes are clamped to entry 0.
    const Case cases[] = {
        {65536, {0, 65536, 0}},
        {(int)(0.4 * 65536), {65536, 0, 0}},
        {(int)(0.6 * 65536), {0, 65536, 0}},
        {7 * 65536, {0, 65536, 0}}, // beyond hival: clamped
        {-3 * 65536, {65536, 0, 0}},
    };
    for (const Case& c : cases) {
        GfxColor color = makeColor({c.index});
        GfxRGB rgb;
        cs->getRGB(&color, &rgb);
        EXPECT_EQ(rgb.r, c.rgb.r) << c.index;
        EXPECT_EQ(rgb.g, c.rgb.g) << c.index;
        EXPECT_EQ(rgb.b, c.rgb.b) << c.index;
    }
    GfxIndexedColorSpace* copy = (GfxIndexedColorSpace*)cs->copy();
    // Byte 4 is the green of entry 1 (1 * 3 + 1), which is FF in the table.
    EXPECT_EQ(copy->getLookup()[4], 0xff);
    delete copy;

    ErrorCapture errors;
    // A 5-byte string for two RGB entries keeps entry 0.
    cs = parseSpace(doc, "[/Indexed /DeviceRGB 1 <0A0B0C0D0E>]");
    ASSERT_TRUE(cs);
    EXPECT_EQ(errors.count("Bad Indexed color space (lookup table string too short)"), 1);
    GfxIndexedColorSpace* idx = (GfxIndexedColorSpace*)cs.get();
    // Five bytes hold one whole three-byte entry, so the highest index drops from 1 to 0.
    EXPECT_EQ(idx->getIndexHigh(), 0);
    EXPECT_EQ(idx->getLookup()[2], 0x0c);

    // A stream of 5 bytes: entry 1 is filled up with 0xFF, one report per missing byte.
    errors.clear();
    cs = parseSpace(doc, "[/Indexed /DeviceRGB 2 3 0 R]");
    ASSERT_TRUE(cs);
    // Has to be fetched again: the assignment to cs destroyed the space the old pointer referred
    // to.
    idx = (GfxIndexedColorSpace*)cs.get();
    EXPECT_EQ(errors.count("Bad Indexed color space (lookup table stream too short)"), 1);
    // Entry 1 gets 10 and 20 from the stream and lacks its third byte. The highest index therefore
    // falls from 2 to 0, the last complete entry, although the padded bytes stay in the table.
    EXPECT_EQ(idx->getIndexHigh(), 0);
    EXPECT_EQ(idx->getLookup()[3], 0x10);
    EXPECT_EQ(idx->getLookup()[5], 0xff);
    EXPECT_EQ(idx->getOverprintMask(), 0x0fu);
}

TEST(GfxColorSpaceTest, ICCBasedUsesItsAlternate) {
    GfxTestDoc doc({
        gfxStream("/N 3", ""),                                  // 3
        gfxStream("/N 5", ""),                                  // 4
        gfxStream("/N 2", ""),                                  // 5
        gfxStream("/N 1 /Alternate /DeviceRGB", ""),            // 6
        gfxStream("/N 2 /Alternate /DeviceRGB", ""),            // 7
        gfxStream("/N 3 /Range [0 100 -128 127 -128 127]", ""), // 8
        gfxStream("/N /Three", ""),                             // 9
    });
    struct Case {
        const char* text;
        int mode; // -1: refused
        int nComps;
        int altMode;
        const char* message;
    };
    const Case cases[] = {
        {"[/ICCBased 3 0 R]", csICCBased, 3, csDeviceRGB, nullptr},
        {"[/ICCBased 4 0 R]", csICCBased, 4, csDeviceCMYK,
         "ICCBased color space with too many (5 > 4) components"},
        {"[/ICCBased 5 0 R]", -1, 0, 0, "Bad ICCBased color space - invalid N"},
        // The count decides: an alternate that disagrees is replaced by the device space.
        {"[/ICCBased 6 0 R]", csICCBased, 1, csDeviceGray, nullptr},
        // A count no device space has falls back to the alternate itself.
        {"[/ICCBased 7 0 R]", csDeviceRGB, 3, -1, nullptr},
        {"[/ICCBased 9 0 R]", -1, 0, 0, "Bad ICCBased color space (N)"},
    };
    for (const Case& c : cases) {
        ErrorCapture errors;
        std::unique_ptr<GfxColorSpace> cs = parseSpace(doc, c.text);
        // Rows without a message do not ask for silence; they only leave the captured errors
        // unchecked.
        if (c.message) {
            EXPECT_EQ(errors.count(c.message), 1) << c.text;
        }
        if (c.mode < 0) {
            EXPECT_FALSE(cs) << c.text;
            continue;
        }
        ASSERT_TRUE(cs) << c.text;
        EXPECT_EQ(cs->getMode(), c.mode) << c.text;
        EXPECT_EQ(cs->getNComps(), c.nComps) << c.text;
        if (c.altMode >= 0) {
            // Rows with an altMode are the ones that stay ICCBased, which makes this cast valid;
            // the row that falls back to DeviceRGB has -1 here.
            EXPECT_EQ(((GfxICCBasedColorSpace*)cs.get())->getAlt()->getMode(), c.altMode);
        }
    }

    std::unique_ptr<GfxColorSpace> cs = parseSpace(doc, "[/ICCBased 8 0 R]");
    ASSERT_TRUE(cs);
    GfxICCBasedColorSpace* icc = (GfxICCBasedColorSpace*)cs.get();
    EXPECT_EQ(icc->getICCProfileStreamRef().num, 8);
    GfxColor red = makeColor({65536, 0, 0});
    GfxRGB rgb;
    icc->getRGB(&red, &rgb);
    // Full red comes out unchanged, as it would from the DeviceRGB alternate, although the profile
    // stream is empty.
    EXPECT_EQ(rgb.r, 65536);
    GfxColor def = makeColor({9, 9, 9});
    icc->getDefaultColor(&def);
    EXPECT_EQ(def.c[0], 0);
    EXPECT_EQ(def.c[1], 0);
    std::unique_ptr<GfxColorSpace> copy(cs->copy());
    EXPECT_EQ(((GfxICCBasedColorSpace*)copy.get())->getICCProfileStreamRef().num, 8);
}
