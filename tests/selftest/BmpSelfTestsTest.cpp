/*
 * Runs the self tests that produce pictures and checks single pixels of the results against values
 * worked out by hand. The channel squares and the smiling face are given a folder and write their
 * bitmap there, so those checks load the file back and depend on Save and Load as well. The mosaic
 * reads its tiles from files but changes the target bitmap in place, so its outcome is read
 * straight from memory. Pixels are compared as three bytes in stored order, blue first.
 */
#include "selftest/BmpSelfTests.h"

#include "selftest/libbmp/BmpTools.h"
#include "testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Inside this struct the plain name means the struct itself, so the base needs its namespace in
// the initialiser.
struct TempFolder : jx_test::TempFolder {
    TempFolder() : jx_test::TempFolder("jx_selftest_") {}
};

// Returns ints because gtest would print unsigned chars as characters in a failure message.
std::vector<int> bytes(CBmp& bmp, unsigned x, unsigned y) {
    unsigned char* p = bmp.PixelAt(x, y);
    return {p[0], p[1], p[2]};
}

// With every byte equal, the grey average is exactly the level, and stretching the tile to another
// size does not alter it.
CBmp solid(unsigned w, unsigned h, unsigned char level) {
    CBmp bmp;
    bmp.Init(w, h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (int i = 0; i < 3; ++i)
                bmp.PixelAt(x, y)[i] = level;
    return bmp;
}

} // namespace

TEST(BmpSelfTests, RgbSquares) {
    TempFolder dir;
    CBmp raw;
    raw.Init(20, 12);
    // The bytes run from 0 to 39, so a 143 in the output cannot come from the input.
    for (unsigned y = 0; y < 12; ++y)
        for (unsigned x = 0; x < 20; ++x)
            for (int i = 0; i < 3; ++i)
                raw.PixelAt(x, y)[i] = (unsigned char)(10 * i + x);
    ASSERT_TRUE(raw.Save((dir.path / "raw.bmp").string()));
    BmpRGBTest(dir.path.string());
    CBmp out;
    ASSERT_TRUE(out.Load((dir.path / "RGB.bmp").string()));
    // Inside a square one byte becomes 143 and the other two keep their input: (5, 5) goes from 5,
    // 15, 25 to 5, 143, 25.
    EXPECT_EQ(bytes(out, 0, 0), (std::vector<int>{0, 10, 143}));
    EXPECT_EQ(bytes(out, 5, 5), (std::vector<int>{5, 143, 25}));
    EXPECT_EQ(bytes(out, 8, 9), (std::vector<int>{143, 18, 28}));
    EXPECT_EQ(bytes(out, 2, 5), bytes(raw, 2, 5));
    EXPECT_EQ(bytes(out, 13, 11), (std::vector<int>{13, 23, 143}));

    // Without an input nothing is written and nothing fails.
    TempFolder empty;
    BmpRGBTest((empty.path / "missing").string());
}

TEST(BmpSelfTests, SmilingFace) {
    TempFolder dir;
    BmpDrawSmile(dir.path.string());
    CBmp out;
    ASSERT_TRUE(out.Load((dir.path / "draw_smile.bmp").string()));
    ASSERT_EQ(out.Width(), 201u);
    const std::vector<int> face{14, 193, 255}, black{0, 0, 0}, white{255, 255, 255};
    // Down column 100, rows 195 and 197 lie on either side of the face's edge, and rows 28, 32 and
    // 40 cross a black stroke.
    struct Case {
        unsigned x, y;
        std::vector<int> want;
    } cases[] = {
        {100, 100, face}, {70, 120, black}, {130, 120, black}, {100, 32, black},
        {100, 140, face}, {0, 0, white},    {100, 195, face},  {100, 197, white},
        {100, 40, face},  {100, 28, face},  {30, 100, black},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bytes(out, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(BmpSelfTests, MosaicPicksTilesByGreyLevel) {
    TempFolder dir;
    const std::string dark = (dir.path / "dark.bmp").string();
    const std::string light = (dir.path / "light.bmp").string();
    ASSERT_TRUE(solid(3, 3, 20).Save(dark));
    ASSERT_TRUE(solid(5, 2, 200).Save(light));

    // Left half dark, right half light, 10 × 10.
    CBmp target;
    target.Init(10, 10);
    for (unsigned y = 0; y < 10; ++y)
        for (unsigned x = 0; x < 10; ++x)
            for (int i = 0; i < 3; ++i)
                target.PixelAt(x, y)[i] = x < 5 ? 10 : 250;
    ASSERT_TRUE(BmpTransImg(target, 10, 10, 4, 4, {dark, light}));
    // A 2 × 2 grid of tiles: dark cells get the dark tile, the mixed right cells (avg 130)
    // index 2 × 130 / 256 = 1, the light tile.
    EXPECT_EQ(bytes(target, 0, 0), (std::vector<int>{20, 20, 20}));
    // Pixel (3, 7) is at offset (3, 3) in its cell, outside a 3 × 3 tile, so the tile must have
    // been stretched to 4 × 4.
    EXPECT_EQ(bytes(target, 3, 7), (std::vector<int>{20, 20, 20}));
    EXPECT_EQ(bytes(target, 4, 0), (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(bytes(target, 7, 7), (std::vector<int>{200, 200, 200}));
    // The last two columns and rows keep the grey target.
    EXPECT_EQ(bytes(target, 9, 0), (std::vector<int>{250, 250, 250}));
    EXPECT_EQ(bytes(target, 0, 9), (std::vector<int>{10, 10, 10}));

    CBmp untouched = solid(4, 4, 7);
    // A zero tile width, an empty tile list and a tile file that does not exist are each refused,
    // and the target keeps its pixels.
    EXPECT_FALSE(BmpTransImg(untouched, 4, 4, 0, 4, {dark}));
    EXPECT_FALSE(BmpTransImg(untouched, 4, 4, 2, 2, {}));
    EXPECT_FALSE(BmpTransImg(untouched, 4, 4, 2, 2, {(dir.path / "none.bmp").string()}));
    EXPECT_EQ(bytes(untouched, 0, 0), (std::vector<int>{7, 7, 7}));
}

TEST(BmpSelfTests, MosaicKeepsTheLaterTileOfOneLevel) {
    TempFolder dir;
    const std::string first = (dir.path / "a.bmp").string();
    const std::string second = (dir.path / "b.bmp").string();
    // Both average 100: 90/110 stripes, then flat 100; only the flat tile is pasted.
    CBmp striped = solid(2, 2, 100);
    for (int i = 0; i < 3; ++i) {
        striped.PixelAt(0, 0)[i] = 90;
        striped.PixelAt(0, 1)[i] = 90;
        striped.PixelAt(1, 0)[i] = 110;
        striped.PixelAt(1, 1)[i] = 110;
    }
    ASSERT_TRUE(striped.Save(first));
    ASSERT_TRUE(solid(2, 2, 100).Save(second));
    // The target is a single cell of the tiles' own size, so a pasted striped tile would show 90
    // in column 0 and 110 in column 1.
    CBmp target = solid(2, 2, 128);
    ASSERT_TRUE(BmpTransImg(target, 2, 2, 2, 2, {first, second}));
    EXPECT_EQ(bytes(target, 0, 0), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(bytes(target, 1, 0), (std::vector<int>{100, 100, 100}));
}
