/*
 * Checks colours as text, as compared values and as input to darkening. Integer components from 0
 * to 255 are stored as fractions of 1, and the hex and integer texts scale them back. Most colours
 * live on the stack; the one made with new is released by hand.
 */
#include "foundation/JXColor.h"

#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"
#include "support/FoundationTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

class JXColorTest : public jx_test::PooledTest {};

TEST_F(JXColorTest, TextForms) {
    JXColor* orange = new JXColor(255, 128, 0, 255);
    // 128 is stored as 128/255, about 0.502. It must come back as 80 in hex, while the float text
    // rounds it to 0.50.
    EXPECT_STREQ(orange->rgbHexChars(), "FF8000");
    EXPECT_STREQ(orange->rgbHHexChars(), "#FF8000");
    EXPECT_STREQ(orange->rgbIntChars(), "255, 128, 0");
    EXPECT_STREQ(orange->rgbFloatChars(), "1.00, 0.50, 0.00");
    EXPECT_STREQ(JXColor2HexString(orange)->buffer, "FF8000");

    struct {
        float red;
        const char* hex;
    } cases[] = {
        {0.999f, "FE0000"}, // 254.7 truncates
        {0.0f, "000000"},
        {1.0f, "FF0000"},
    };
    for (auto const& c : cases) {
        JXColor color(c.red, 0.0f, 0.0f, 1.0f);
        EXPECT_STREQ(color.rgbHexChars(), c.hex);
    }
    // Components far out of range or NaN print without undefined conversions.
    JXColor odd(1e30f, -1e30f, std::nanf(""), 1.0f);
    // Values beyond the int range stop at its limits and NaN becomes 0, since converting them
    // directly would be undefined in C++.
    EXPECT_STREQ(odd.rgbIntChars(), "2147483647, -2147483648, 0");
    JXColor black;
    EXPECT_EQ(black.alpha, 1.0f);
    EXPECT_STREQ(black.rgbHexChars(), "000000");
    orange->release(true);
}

TEST_F(JXColorTest, EqualityWithinOneHundredth) {
    JXColor a(0.5f, 0.2f, 0.2f, 1.0f);
    JXColor near(0.509f, 0.2f, 0.2f, 1.0f);
    JXColor far(0.52f, 0.2f, 0.2f, 1.0f);
    // A difference of 0.009 in red still counts as equal; 0.02 does not.
    EXPECT_TRUE(a.isEqual(&near));
    EXPECT_FALSE(a.isEqual(&far));
    EXPECT_FALSE(a.isEqual(static_cast<JXColor*>(nullptr)));
    JXColor copy(&a);
    copy.kind = 1;
    EXPECT_FALSE(a.isEqual(&copy));
    // Kind is put back first, so that the extra component alone makes the next comparison fail.
    copy.kind = 0;
    copy.extra[2] = 0.5f;
    EXPECT_FALSE(a.isEqual(copy));
    using Byte = unsigned char;
    JXColor bytes(Byte{255}, Byte{10}, Byte{10}, Byte{255});
    EXPECT_TRUE(bytes.isRedColor());
    EXPECT_FALSE(a.isRedColor());
}

TEST_F(JXColorTest, DarkeningOnlyLightColours) {
    JXColor white(1.0, 1.0, 1.0, 0.5);
    JXDarkenColorByPercentageIfNeed(&white, 0.2f);
    // Darkening by 0.2 keeps 80 percent of each component: 255 * 0.8 = 204. Alpha stays as it was.
    EXPECT_FLOAT_EQ(white.red, 204.0f / 255.0f);
    EXPECT_FLOAT_EQ(white.blue, 204.0f / 255.0f);
    EXPECT_EQ(white.alpha, 0.5f);

    // The threshold is exclusive, so a colour must be lighter than 200 to change.
    JXColor grey(200, 200, 200, 255); // luminance exactly 200: unchanged
    JXDarkenColorByPercentageIfNeed(&grey, 0.2f);
    EXPECT_FLOAT_EQ(grey.red, 200.0f / 255.0f);

    JXColor light(1.0f, 1.0f, 1.0f, 1.0f);
    JXDarkenColorByPercentageIfNeed(&light, 2.0f); // above 1: black
    EXPECT_EQ(light.green, 0.0f);
    EXPECT_FLOAT_EQ(JXDarkenColorCalculateLuminance(255, 255, 255), 255.0f);
    // A null colour is accepted; the check is simply that the call returns.
    JXDarkenColorByPercentageIfNeed(nullptr, 0.5f);
}

} // namespace
