/*
 * Checks the bitmap class through its public calls: building an empty bitmap, filling one from raw
 * pixels, and saving and loading files. Expected bytes are either written out by hand or built by
 * bmpBytes, which makes a file image independently of the class and can vary the fields a loader
 * has to check. Files live in a TempDir made by each test that needs one. The tests share the
 * layout of 54 header bytes followed by BGR rows padded to four bytes.
 */
#include "image/CBmp.h"

#include "support/ImageTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using jx_test::fileExists;
using jx_test::readFile;
using jx_test::TempDir;
using jx_test::writeFile;

namespace {

// A BMP file image: 54 header bytes (with the given fields), extra bytes before the rows, rows.
std::vector<unsigned char> bmpBytes(int width, int height, int bits, unsigned extra = 0,
                                    unsigned compression = 0) {
    BmpFileHeader fh = {};
    BmpInfoHeader ih = {};
    // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15, plus 3 is 18, and
    // clearing the low two bits leaves 16.
    unsigned rowLength = (unsigned(width) * 3 + 3) & ~3u;
    // Stored low byte first, this is the text "BM".
    fh.bfType = 0x4D42;
    fh.bfOffBits = 54 + extra;
    // The extra bytes count as part of the information header, so its size and the data offset
    // grow together. bfSize and biSizeImage stay 0, so a load that succeeds on such a file cannot
    // depend on them.
    ih.biSize = 40 + extra;
    ih.biWidth = width;
    ih.biHeight = height;
    ih.biPlanes = 1;
    ih.biBitCount = uint16_t(bits);
    ih.biCompression = compression;
    std::vector<unsigned char> out(54 + extra);
    std::memcpy(out.data(), &fh, 14);
    std::memcpy(out.data() + 14, &ih, 40);
    // A height of zero or less gets no rows; without the check, -2 converted to unsigned would ask
    // for billions of bytes. Rows are sized for 24 bits whatever bits says, and the padding is
    // patterned too, so a comparison covers it.
    for (unsigned i = 0; height > 0 && i < rowLength * unsigned(height); ++i)
        out.push_back((unsigned char)(i * 7 + 1));
    return out;
}

TEST(CBmp, InitMakesABlackBitmapWithConsistentHeaders) {
    struct Case {
        unsigned w, h;
        int rowLength;
        uint32_t fileSize;
    };
    // For 5 x 3 the 15 pixel bytes pad to 16, and 54 + 3 x 16 = 102. Width 4 needs no padding: 12
    // bytes a row and 54 + 12 = 66.
    const Case cases[] = {{1, 1, 4, 58}, {3, 2, 12, 78}, {5, 3, 16, 102}, {4, 1, 12, 66}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        CBmp bmp;
        EXPECT_EQ(0, bmp.RowLength());
        EXPECT_EQ(nullptr, bmp.Data());
        bmp.Init(c.w, c.h);
        EXPECT_EQ(c.rowLength, bmp.RowLength());
        // The casts make temporaries, so EXPECT_EQ binds its references to copies rather than to
        // fields inside the header.
        EXPECT_EQ(c.fileSize, uint32_t(bmp.FileHeader().bfSize));
        EXPECT_EQ(c.fileSize - 54, uint32_t(bmp.InfoHeader().biSizeImage));
        EXPECT_EQ(54u, uint32_t(bmp.FileHeader().bfOffBits));
        EXPECT_EQ(40u, uint32_t(bmp.InfoHeader().biSize));
        EXPECT_EQ(24, int(bmp.InfoHeader().biBitCount));
        ASSERT_NE(nullptr, bmp.PixelAt(c.w - 1, c.h - 1));
        EXPECT_EQ(0, bmp.PixelAt(c.w - 1, c.h - 1)[2]);
        EXPECT_EQ(nullptr, bmp.PixelAt(c.w, 0));
        EXPECT_EQ(nullptr, bmp.PixelAt(0, c.h));
    }
    // Beyond the pixel limit the object stays empty and cannot be saved.
    CBmp huge;
    // This is 10,000,000,000 pixels, a count that does not fit in 32 bits.
    huge.Init(100000, 100000);
    EXPECT_EQ(nullptr, huge.Data());
    TempDir dir;
    EXPECT_FALSE(huge.Save(dir.path("huge.bmp")));
    EXPECT_FALSE(fileExists(dir.path("huge.bmp")));
}

TEST(CBmp, LoadBufferConvertsEveryColourSpaceToBGR) {
    struct Case {
        BMPColorSpace space;
        std::vector<unsigned char> src; // two pixels
        std::vector<unsigned char> row; // stored row, padded
    };
    // Two pixels take 6 bytes and pad to 8, hence the row length of 8 and the file size of 54 + 8
    // = 62 checked below. The RGBA case gives its alpha as 9, which must not turn up in the row.
    const Case cases[] = {
        {BMPColorSpaceRGB, {255, 0, 0, 0, 0, 255}, {0, 0, 255, 255, 0, 0, 0, 0}},
        {BMPColorSpaceBGR, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 0, 0}},
        {BMPColorSpaceRGBA, {1, 2, 3, 9, 4, 5, 6, 9}, {3, 2, 1, 6, 5, 4, 0, 0}},
        {BMPColorSpaceGray, {7, 200}, {7, 7, 7, 200, 200, 200, 0, 0}},
        // 255 - ink x (255 - K) / 255: no ink is white, full cyan with K 0 leaves no red.
        {BMPColorSpaceCMYK, {0, 0, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 255, 255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.space));
        CBmp bmp;
        ASSERT_TRUE(bmp.LoadBuffer(c.src.data(), 2, 1, 0, c.space, false));
        EXPECT_EQ(8, bmp.RowLength());
        EXPECT_EQ(c.row, std::vector<unsigned char>(bmp.Data(), bmp.Data() + 8));
        EXPECT_EQ(62u, uint32_t(bmp.FileHeader().bfSize));
    }
    // flip stores the first source row as the bottom row.
    const unsigned char twoRows[] = {10, 10, 10, 20, 20, 20};
    CBmp flipped;
    // The 3 is the length in bytes of one source row, a single RGB pixel.
    ASSERT_TRUE(flipped.LoadBuffer(twoRows, 1, 2, 3, BMPColorSpaceRGB, true));
    EXPECT_EQ(20, flipped.PixelAt(0, 0)[0]);
    EXPECT_EQ(10, flipped.PixelAt(0, 1)[0]);
}

TEST(CBmp, SaveThenLoadKeepsHeadersAndRows) {
    TempDir dir;
    CBmp bmp;
    bmp.Init(5, 3);
    // Each pixel gets its own value, from 0 to 4 x 40 + 2 = 162, so a swapped row or a shifted
    // column would show in the comparison.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x)
            std::memset(bmp.PixelAt(x, y), int(x * 40 + y), 3);
    ASSERT_TRUE(bmp.Save(dir.path("a.bmp")));
    EXPECT_EQ(54u + 16u * 3u, readFile(dir.path("a.bmp")).size());

    CBmp back;
    ASSERT_TRUE(back.Load(dir.path("a.bmp")));
    EXPECT_EQ(0, std::memcmp(&bmp.FileHeader(), &back.FileHeader(), 14));
    EXPECT_EQ(0, std::memcmp(&bmp.InfoHeader(), &back.InfoHeader(), 40));
    // The 48 bytes are three rows of 16, so the padding byte of each row is compared as well.
    EXPECT_EQ(0, std::memcmp(bmp.Data(), back.Data(), 48));

    CBmp copy(back);
    EXPECT_EQ(0, std::memcmp(bmp.Data(), copy.Data(), 48));
    // Assignment is tried on an object that already holds pixels, unlike the copy construction
    // above.
    copy = bmp;
    EXPECT_EQ(0, std::memcmp(bmp.Data(), copy.Data(), 48));

    CBmp empty;
    EXPECT_FALSE(empty.Save(dir.path("empty.bmp")));
    EXPECT_FALSE(bmp.Save(dir.path("no/such/folder/a.bmp")));
    EXPECT_FALSE(fileExists(dir.path("empty.bmp")));
}

TEST(CBmp, LoadReadsRowsAtTheDataOffset) {
    // A larger information header (as V5 writers make) puts the rows after byte 54.
    TempDir dir;
    // With 84 extra bytes the information header is 40 + 84 = 124 long and the rows start at 54 +
    // 84 = 138; two rows of 8 make the 16 bytes compared.
    std::vector<unsigned char> file = bmpBytes(2, 2, 24, 84);
    writeFile(dir.path("v5.bmp"), file);
    CBmp bmp;
    ASSERT_TRUE(bmp.Load(dir.path("v5.bmp")));
    EXPECT_EQ(0, std::memcmp(bmp.Data(), file.data() + 138, 16));
    // Saved again it is a plain 54-byte-header file.
    EXPECT_EQ(54u, uint32_t(bmp.FileHeader().bfOffBits));
    EXPECT_EQ(40u, uint32_t(bmp.InfoHeader().biSize));

    CBmp fromMemory;
    ASSERT_TRUE(fromMemory.LoadFileData(file.data(), file.size()));
    EXPECT_EQ(0, std::memcmp(fromMemory.Data(), bmp.Data(), 16));
}

TEST(CBmp, LoadRefusesWhatItCannotRead) {
    TempDir dir;
    // The full file is 54 + 4 x 16 = 118 bytes. The one cut off is padding of the last row, so
    // even a file whose pixels are all present is refused.
    std::vector<unsigned char> shortRows = bmpBytes(5, 4, 24);
    shortRows.resize(shortRows.size() - 1);
    std::vector<unsigned char> notBm = bmpBytes(2, 2, 24);
    notBm[0] = 'X';
    std::vector<unsigned char> badOffset = bmpBytes(2, 2, 24);
    // Byte 10 is the low byte of the data offset, so 54 becomes 20, which lies inside the headers.
    badOffset[10] = 20;
    // Size announced far beyond the pixel limit, with one row behind it.
    std::vector<unsigned char> huge = bmpBytes(1, 1, 24);
    const int32_t side = 60000;
    // Width and height sit 4 and 8 bytes into the information header, which starts at 14: hence 18
    // and 22.
    std::memcpy(huge.data() + 18, &side, 4);
    std::memcpy(huge.data() + 22, &side, 4);
    std::vector<unsigned char> headersOnly = bmpBytes(2, 2, 24);
    // Thirty bytes hold the whole file header but only 16 of the 40 bytes of the information
    // header.
    headersOnly.resize(30);
    // The 32-bit entry has rows of the right length, since 2 x 4 bytes equals the padded 8 of a
    // 24-bit row; only its depth can get it refused.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"8-bit", bmpBytes(2, 2, 8)},
        {"32-bit", bmpBytes(2, 2, 32)},
        {"not BM", notBm},
        {"short rows", shortRows},
        {"headers only", headersOnly},
        {"zero width", bmpBytes(0, 2, 24)},
        {"top-down", bmpBytes(2, -2, 24)},
        {"compressed", bmpBytes(2, 2, 24, 0, 1)},
        {"huge", huge},
        {"offset inside headers", badOffset},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("x.bmp"), c.bytes);
        CBmp bmp;
        // The object starts with a marked pixel, so that a failed load which cleared or replaced
        // the bitmap would be noticed.
        bmp.Init(1, 1);
        bmp.PixelAt(0, 0)[0] = 77;
        EXPECT_FALSE(bmp.Load(dir.path("x.bmp")));
        // The object keeps what it held.
        ASSERT_NE(nullptr, bmp.PixelAt(0, 0));
        EXPECT_EQ(77, bmp.PixelAt(0, 0)[0]);
        std::vector<unsigned char> bytes = readFile(dir.path("x.bmp"));
        // The same bytes go through the memory path on the same object. For the empty case the
        // size is 0 and data() may be null.
        EXPECT_FALSE(bmp.LoadFileData(bytes.data(), bytes.size()));
    }
    CBmp bmp;
    EXPECT_FALSE(bmp.Load(dir.path("missing.bmp")));
}

} // namespace
