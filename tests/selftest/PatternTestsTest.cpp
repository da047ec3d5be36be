/*
 * Runs the pattern painters on in-memory RGBA canvases and checks pixels whose colours follow from
 * their coordinates. Pictures writes the source images into a temporary folder, and the tests pass
 * its path to the painters that need them. Canvas supplies the buffer, and picturePixel gives the
 * colour a source pixel must have once painted. As the colour encodes the position, one matching
 * pixel proves the offset of a tile as well as its presence.
 */
#include "selftest/PatternTests.h"

#include "image/ImageSavers.h"
#include "selftest/ImageFileUtils.h"
#include "testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pictures of the pattern tests, generated: pixel (x, y) is (2x, 2y, 77) and opaque.
struct Pictures : jx_test::TempFolder {
    Pictures() : jx_test::TempFolder("jx_selftest_patterns_") {
        std::vector<unsigned char> rgba = picture(4);
        png_utils_save_buffer_to_png((path / "tiger-128.png").c_str(), rgba.data(), 128, 128, 3);
        png_utils_save_buffer_to_png((path / "tiger.png").c_str(), rgba.data(), 128, 128, 3);
        std::vector<unsigned char> rgb = picture(3);
        write_JPEG_file((path / "Pattern.jpeg").c_str(), 128, 128, rgb.data());
    }
    // The doubled coordinates end at 2 * 127 = 254, so they fit a byte without wrapping and no two
    // pixels share a colour.
    static std::vector<unsigned char> picture(int channels) {
        std::vector<unsigned char> px;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                px.insert(px.end(), {(unsigned char)(2 * x), (unsigned char)(2 * y), 77});
                if (channels == 4)
                    px.push_back(255);
            }
        }
        return px;
    }
};

struct Canvas {
    unsigned w, h;
    std::vector<unsigned char> px;
    // The fill byte 9 is not white, so a test can tell untouched memory from a canvas that a
    // painter cleared.
    Canvas(unsigned width, unsigned height)
        : w(width), h(height), px(size_t(width) * height * 4, 9) {}
    std::vector<int> at(unsigned x, unsigned y) const {
        const unsigned char* p = &px[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    bool white(unsigned x, unsigned y) const {
        return at(x, y) == std::vector<int>{255, 255, 255, 255};
    }
};

std::vector<int> picturePixel(unsigned x, unsigned y) {
    return {int(2 * x), int(2 * y), 77, 255};
}

} // namespace

TEST(PatternTests, EmptyAndClearOnlyTests) {
    Pictures pics;
    Canvas c(50, 40);
    std::vector<unsigned char> before = c.px;
    agg_testPattern_Tiling_rgba32_AGG2D(c.px.data(), c.w, c.h);
    EXPECT_EQ(c.px, before);

    agg_testPattern_rgba32(c.px.data(), c.w, c.h, pics.path.string());
    // The bytes all started as 9, so 255 everywhere shows that the call cleared the whole canvas.
    EXPECT_EQ(c.px, std::vector<unsigned char>(c.px.size(), 255));
    EXPECT_TRUE(fs::exists(pics.path / "tiger-resave.png"));
}

TEST(PatternTests, TilesRepeatFromTheRectangleCorner) {
    Pictures pics;
    Canvas c(640, 480);
    agg_testPattern_Tiling_rgba32(c.px.data(), c.w, c.h, pics.path.string());
    EXPECT_EQ(c.at(40, 180), picturePixel(0, 0));
    // 168 is 40 + 128, one tile further right, where the first column of the picture must come
    // round again.
    EXPECT_EQ(c.at(168, 180), c.at(40, 180));
    EXPECT_EQ(c.at(45, 187), picturePixel(5, 7));
    // Two tiles right and one down, pixel (305, 311) must show picture pixel (9, 3), which is (18,
    // 6, 77, 255).
    EXPECT_EQ(c.at(40 + 128 * 2 + 9, 180 + 128 + 3), picturePixel(9, 3));
    for (unsigned y = 0; y < c.h; ++y)
        for (unsigned x = 0; x < c.w; ++x)
            if (x < 40 || x >= 590 || y < 180 || y >= 430) {
                ASSERT_TRUE(c.white(x, y)) << x << "," << y;
            }

    // Through the 2 × 2 filter the tiles start at (150, 150), pixel centres sampling exactly.
    Canvas t(1100, 600);
    agg_testPattern_Tiling_Transform_rgba32(t.px.data(), t.w, t.h, pics.path.string());
    EXPECT_EQ(t.at(160, 170), picturePixel(10, 20));
    // The offsets from (150, 150) are 394 = 3 * 128 + 10 and 148 = 128 + 20, so the same picture
    // pixel returns.
    EXPECT_EQ(t.at(160 + 128 * 3, 170 + 128), picturePixel(10, 20));
    EXPECT_TRUE(t.white(149, 300));
    EXPECT_TRUE(t.white(1049, 300));
}

TEST(PatternTests, PdfTilingStaysInsideTheFrame) {
    Pictures pics;
    Canvas c(960, 540);
    // The loop below counts each pixel that is not white as painted, so the initial 9s have to go
    // first.
    std::fill(c.px.begin(), c.px.end(), 255);
    agg_testPattern_Tiling_PDF_rgba32(c.px.data(), c.w, c.h, pics.path.string());
    int painted = 0;
    for (unsigned y = 0; y < c.h; ++y) {
        for (unsigned x = 0; x < c.w; ++x) {
            if (c.white(x, y))
                continue;
            ++painted;
            ASSERT_TRUE(x >= 23 && x <= 465 && y >= 92 && y <= 422) << x << "," << y;
        }
    }
    EXPECT_GT(painted, 400 * 300);
    // The picture, scaled to about 57 % from (23.825, 422.48), replaces the green wash.
    std::vector<int> inside = c.at(200, 300);
    // Blue is 77 all over the picture, so this check needs no mapping from the canvas back through
    // the scaling.
    EXPECT_NEAR(inside[2], 77, 6) << "blue of the picture, not the wash's 127";
}

TEST(PatternTests, MissingPicturesPaintOnlyTheSolidParts) {
    Pictures pics;
    const std::string none = (pics.path / "absent").string();
    Canvas c(640, 480);
    agg_testPattern_Tiling_rgba32(c.px.data(), c.w, c.h, none);
    std::vector<int> wash = c.at(100, 300);
    EXPECT_NEAR(wash[0], 127, 1);
    EXPECT_EQ(wash[1], 255);
    Canvas p(960, 540);
    agg_testPattern_Tiling_PDF_rgba32(p.px.data(), p.w, p.h, none);
    EXPECT_NEAR(p.at(200, 300)[0], 127, 1);
    Canvas s(400, 400);
    // The perspective test finds this same pixel painted when the pictures exist, so white here
    // comes from their absence.
    agg_testPatternSpan_rgba32(s.px.data(), s.w, s.h, none);
    EXPECT_TRUE(s.white(150, 150));
}

TEST(PatternTests, PerspectivePictureInsideAnOutlinedEllipse) {
    Pictures pics;
    Canvas c(400, 400);
    agg_testPatternSpan_rgba32(c.px.data(), c.w, c.h, pics.path.string());
    // Inside the ellipse the picture (blue 77) or its yellow background shows, never white.
    std::vector<int> inside = c.at(150, 150);
    EXPECT_FALSE(c.white(150, 150));
    EXPECT_TRUE(inside[2] == 77 || inside[2] == 0) << inside[2];
    // The violet outline crosses row 150 at x = 370 and 150 + 220 - 1.
    bool violet = false;
    // The six columns around 369 allow for antialiasing. White and yellow fail the test because
    // their red is 255.
    for (unsigned x = 366; x < 372; ++x)
        violet |= c.at(x, 150)[0] < 200 && c.at(x, 150)[2] > c.at(x, 150)[1];
    EXPECT_TRUE(violet);
    EXPECT_TRUE(c.white(390, 390));
}
