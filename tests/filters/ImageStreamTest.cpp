// Unpacking image rows to one byte per component value.
#include "filters/ImageStream.h"

#include "pdf/gmem.h"
#include "support/FilterTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace filtertest;

namespace {

struct Case {
    const char* what;
    int width, components, bits;
    std::string data;
    std::vector<std::string> rows; // each row's valuesPerRow values, then null
};

// Each case reads its expected rows in order and then asks for one more, which has to be null, so
// the table also fixes how many rows the data yields.
TEST(ImageStream, RowsTable) {
    // Rows start on byte boundaries: ten 1-bit values occupy two bytes, so ff 80 gives nine ones
    // and a zero, and the next row starts at 55. Values wider than a byte lose their low bits: the
    // 12-bit pair 12 34 56 splits into 123 and 456, which come out as 12 and 45.
    const Case cases[] = {
        {"1 bit",
         10,
         1,
         1,
         hex("ff 80 55 40"),
         {hex("01 01 01 01 01 01 01 01 01 00"), hex("00 01 00 01 00 01 00 01 00 01")}},
        {"4 bits, 3 components",
         3,
         3,
         4,
         hex("01 23 45 67 89"),
         {hex("00 01 02 03 04 05 06 07 08")}},
        {"2 bits", 5, 1, 2, hex("e4 c0"), {hex("03 02 01 00 03")}},
        {"8 bits",
         2,
         2,
         8,
         hex("01 02 03 04 05 06 07 08"),
         {hex("01 02 03 04"), hex("05 06 07 08")}},
        {"16 bits keep the high byte", 2, 1, 16, hex("12 34 ab cd"), {hex("12 ab")}},
        {"12 bits keep the high 8 bits", 2, 1, 12, hex("12 34 56"), {hex("12 45")}},
        {"one and a half rows give one row", 2, 1, 8, hex("01 02 03"), {hex("01 02")}},
        {"width 0 gives no row", 0, 3, 8, hex("01 02 03"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Stream> str(memStream(c.data));
        ImageStream img(str.get(), c.width, c.components, c.bits);
        img.reset();
        for (const std::string& row : c.rows) {
            unsigned char* line = img.getLine();
            ASSERT_NE(nullptr, line);
            // Only the row's own values are compared, because a 1-bit row also unpacks its pad
            // bits behind them.
            EXPECT_EQ(row, std::string((char*)line, row.size()));
        }
        EXPECT_EQ(nullptr, img.getLine());
        str->close();
    }
}

TEST(ImageStream, OneBitRowsUnpackTheirPadBits) {
    // The last byte's fill bits land beyond the row's values, so the row holds 16 values.
    std::unique_ptr<Stream> str(memStream(hex("ff 81")));
    // Ten bits round up to two bytes, hence 16 values. The second byte, 81, is 1000 0001: its
    // leading 1 is the ninth value, and its closing 1 is a pad bit that shows up as the sixteenth.
    ImageStream img(str.get(), 10, 1, 1);
    img.reset();
    unsigned char* line = img.getLine();
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(hex("01 01 01 01 01 01 01 01 01 00 00 00 00 00 00 01"), std::string((char*)line, 16));
}

TEST(ImageStream, PixelsAndSkippedLines) {
    std::unique_ptr<Stream> str(memStream(hex("01 02 03 04 05 06 07 08 09 0a 0b 0c")));
    ImageStream img(str.get(), 2, 2, 8);
    img.reset();
    unsigned char pix[2];
    ASSERT_TRUE(img.getPixel(pix));
    EXPECT_EQ(hex("01 02"), std::string((char*)pix, 2));
    ASSERT_TRUE(img.getPixel(pix));
    EXPECT_EQ(hex("03 04"), std::string((char*)pix, 2));
    // The two pixels read so far use up the first four-byte row, so this passes over 05 to 08 and
    // the next pixel starts at 09. The pixel after that takes 0b 0c, the last of the data, and one
    // more read has to fail.
    img.skipLine();
    ASSERT_TRUE(img.getPixel(pix));
    EXPECT_EQ(hex("09 0a"), std::string((char*)pix, 2));
    ASSERT_TRUE(img.getPixel(pix));
    EXPECT_FALSE(img.getPixel(pix));
}

TEST(ImageStream, UnrepresentableDimensionsFailTheImage) {
    // The first five entries have a depth, component count or width out of range. The last three
    // overflow a 32-bit int in the row arithmetic: 0x7fffffff times 2 values, 0x40000000 times 16
    // bits, and 0x7ffffffe bits once 7 is added to round up to whole bytes.
    const struct {
        int width, components, bits;
    } bad[] = {{10, 1, 0}, {10, 1, -8},        {10, 1, 17},         {10, 0, 8},
               {-1, 1, 8}, {0x7fffffff, 2, 8}, {0x40000000, 1, 16}, {0x7ffffffe, 1, 1}};
    std::unique_ptr<Stream> str(memStream(""));
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.width << " x " << b.components << " x " << b.bits);
        // Construction alone has to throw, before reset or any read, so an empty source is enough.
        EXPECT_THROW(ImageStream(str.get(), b.width, b.components, b.bits), GMemException);
    }
}

} // namespace
