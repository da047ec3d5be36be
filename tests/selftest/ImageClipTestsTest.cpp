#include "selftest/ImageClipTests.h"

#include "image/ImageSavers.h"
#include "selftest/ImageFileUtils.h"
#include "testsupport/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder : jx_test::TempFolder {
    Folder() : jx_test::TempFolder("jx_selftest_clip_") {}
};

// Pixel (x, y) is (x, y, 200) with the given alpha, or grey x when `grey`.
void savePng(const std::string& path, unsigned w, unsigned h, int channels, bool grey = false) {
    std::vector<unsigned char> px;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            if (grey)
                px.insert(px.end(), {(unsigned char)x, (unsigned char)x, (unsigned char)x});
            else
                px.insert(px.end(), {(unsigned char)x, (unsigned char)y, 200});
            if (channels == 4)
                px.push_back(255);
        }
    }
    ASSERT_EQ(png_utils_save_buffer_to_png(path.c_str(), px.data(), int(w), int(h),
                                           channels == 4 ? 3 : 2),
              1);
}

} // namespace

TEST(ImageClipTests, RenderMaskFadesInFromTheFirstRow) {
    const unsigned w = 100, h = 64;
    std::vector<unsigned char> px(w * h * 3, 0);
    agg_testRenderMask(px.data(), w, h);
    for (unsigned x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(px[x * 3 + c], 255) << x; // mask 0: the white row stays
    // Further down the spectrum shows more strongly: the green column darkens red and blue.
    auto at = [&](unsigned x, unsigned y, int c) { return int(px[(y * w + x) * 3 + c]); };
    const unsigned green = 43; // about 552 nm
    EXPECT_LT(at(green, h - 1, 0), at(green, h / 2, 0));
    EXPECT_LT(at(green, h / 2, 0), at(green, 1, 0));
    EXPECT_GT(at(green, h - 1, 1), 240);
}

TEST(ImageClipTests, ImageMaskTakesAlphaFromTheMask) {
    Folder f;
    savePng(f.file("pic.png"), 8, 4, 4);
    savePng(f.file("mask.png"), 8, 4, 3, true);
    const std::string out = f.file("out.png");
    EXPECT_EQ(agg_testImageMask(f.file("pic.png").c_str(), f.file("mask.png").c_str(), out.c_str()),
              1);
    unsigned char** rows = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(read_png_file(out.c_str(), rows, png, info, w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(rows[2][5 * 4 + 0], 5);
    EXPECT_EQ(rows[2][5 * 4 + 1], 2);
    EXPECT_EQ(rows[2][5 * 4 + 2], 200);
    EXPECT_EQ(rows[2][5 * 4 + 3], 5); // luminance of grey 5
    free_png_rows(rows, h, png, info);
    EXPECT_EQ(
        agg_testImageMask(f.file("none.png").c_str(), f.file("mask.png").c_str(), out.c_str()), 0);
}

TEST(ImageClipTests, DegenerateClipsPaintAtMostTheOrigin) {
    Folder f;
    savePng(f.file("png-rgb.png"), 256, 256, 3);
    const unsigned w = 300, h = 300;
    for (int which = 0; which < 2; ++which) {
        std::vector<unsigned char> px(w * h * 3, 9);
        if (which == 0)
            agg_testImageClip(px.data(), w, h, f.path.string()); // a 1 × 1 rectangle
        else
            agg_testImageClip3(px.data(), w, h);
        for (size_t i = 3; i < px.size(); ++i)
            ASSERT_EQ(px[i], 9) << which << " byte " << i;
    }
    std::vector<unsigned char> px(w * h * 3, 9);
    agg_testImageClip(px.data(), w, h, f.path.string());
    EXPECT_NE(px[0], 9); // the origin pixel shows the turned picture
}

TEST(ImageClipTests, TurnedTriangleAndClipBox) {
    const unsigned w = 300, h = 300;
    std::vector<unsigned char> px(w * h * 3, 255);
    agg_testImageClip2(px.data(), w, h);
    // (100, 100)-(200, 200)-(100, 200) at half size, turned 30 degrees, moved by (150, 150):
    // its centroid (66.7, 83.3) lands near (166, 258).
    auto rgb = [&](unsigned x, unsigned y) {
        const unsigned char* p = &px[(y * w + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(rgb(166, 258), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgb(150, 150), (std::vector<int>{255, 255, 255}));

    std::vector<unsigned char> rgba(640 * 400 * 4, 0);
    agg_testImageClipbox_rgba32(rgba.data(), 640, 400);
    auto at = [&](unsigned x, unsigned y) {
        const unsigned char* p = &rgba[(y * 640 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The triangle's fill stops at the clip box; outside it only the dashes show.
    EXPECT_EQ(at(150, 120), (std::vector<int>{255, 255, 60, 255}));
    EXPECT_EQ(at(300, 150), (std::vector<int>{255, 255, 255, 255}));
    int yellowOutside = 0;
    for (unsigned y = 0; y < 400; ++y)
        for (unsigned x = 0; x < 640; ++x)
            if ((x > 201 || y > 201) && at(x, y) == std::vector<int>{255, 255, 60, 255})
                ++yellowOutside;
    EXPECT_EQ(yellowOutside, 0);
}

TEST(ImageClipTests, PictureInsideTheCircleOnly) {
    Folder f;
    savePng(f.file("png-rgba.png"), 100, 100, 4);
    const unsigned w = 250, h = 250;
    std::vector<unsigned char> px(w * h * 4, 77);
    agg_testImageClip_rgba32(px.data(), w, h, f.path.string());
    EXPECT_TRUE(fs::exists(f.path / "rbuf_img.png"));
    auto at = [&](unsigned x, unsigned y) {
        const unsigned char* p = &px[(y * w + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            if (std::hypot(x + 0.5 - 100, y + 0.5 - 100) > 101) {
                ASSERT_EQ(at(x, y), (std::vector<int>{0, 0, 0, 0})) << x << "," << y;
            }
        }
    }
    // Scaled by 0.5 from (40, 40): canvas (60, 70) shows picture pixel about (40, 60).
    std::vector<int> p = at(60, 70);
    EXPECT_NEAR(p[0], 40, 2);
    EXPECT_NEAR(p[1], 60, 2);
    EXPECT_EQ(p[2], 200);

    // Without the picture the filter paints its transparent background.
    std::vector<unsigned char> none(w * h * 4, 77);
    agg_testImageClip_rgba32(none.data(), w, h, (f.path / "absent").string());
    EXPECT_EQ(none[(100 * w + 100) * 4 + 3], 0);
}

TEST(ImageClipTests, PicturesThroughPathsAndBitmaps) {
    Folder f;
    savePng(f.file("png-rgba.png"), 100, 100, 4);
    savePng(f.file("png-rgb.png"), 100, 100, 3);

    // The dashed bounding box stays in the rasterizer, so the picture shows along a dash that
    // crosses it (top edge at y 120.7, dash from x 134 to 149, picture diamond x 136..164).
    const unsigned w = 420, h = 460;
    std::vector<unsigned char> px(w * h * 4, 0), bare(w * h * 4, 0);
    agg_testImagePathClip_rgba32(px.data(), w, h, f.path.string());
    agg_testImagePathClip_rgba32(bare.data(), w, h, (f.path / "absent").string());
    int pictureOnDash = 0;
    for (unsigned y = 119; y <= 122; ++y)
        for (unsigned x = 138; x <= 147; ++x)
            pictureOnDash += px[(y * w + x) * 4 + 2] > 150 && bare[(y * w + x) * 4 + 2] < 100;
    EXPECT_GT(pictureOnDash, 3);
    EXPECT_TRUE(fs::exists(f.path / "rbuf_img.png"));

    // The bitmap shows only through the squares' intersection, outlined within its box.
    std::vector<unsigned char> bm(w * h * 4, 0);
    agg_testBitmapPathClip_rgba32(bm.data(), w, h, f.path.string());
    int blue = 0;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const unsigned char* p = &bm[(y * w + x) * 4];
            bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (!white) {
                ASSERT_TRUE(x >= 92 && x <= 308 && y >= 189 && y <= 406) << x << "," << y;
            }
            blue += p[2] > 200 && p[0] < 80 && p[1] < 80;
        }
    }
    EXPECT_GT(blue, 200);
}

TEST(ImageClipTests, RgbPictureOnAnUnclearedCanvasAndPerspective) {
    Folder f;
    savePng(f.file("png-rgba.png"), 100, 100, 4);
    savePng(f.file("png-rgb.png"), 100, 100, 3);
    const unsigned w = 250, h = 250;
    std::vector<unsigned char> px(w * h * 4, 77);
    agg_testImageClip_rgb24(px.data(), w, h, f.path.string());
    const unsigned char* in = &px[(70 * w + 60) * 4];
    EXPECT_NEAR(in[0], 40, 2);
    EXPECT_NEAR(in[1], 60, 2);
    EXPECT_EQ(in[2], 200);
    EXPECT_EQ(in[3], 255);
    EXPECT_EQ(px[(240 * w + 240) * 4], 77); // not cleared outside the circle

    std::vector<unsigned char> canvas(w * h * 4, 0);
    agg_testDrawImage_rgba32(canvas.data(), w, h, f.path.string());
    EXPECT_TRUE(fs::exists(f.path / "rbuf_img.png"));
    int red = 0;
    for (size_t i = 0; i < canvas.size(); i += 4)
        red += canvas[i] == 255 && canvas[i + 1] < 128;
    EXPECT_GT(red, 150);
    EXPECT_EQ(canvas[(10 * w + 10) * 4 + 1], 255);

    std::vector<unsigned char> rgb(300 * 400 * 3, 9);
    agg_testImageClip1(rgb.data(), 300, 400, f.path.string());
    // The interpolator maps the small quadrilateral onto the whole canvas, so pixels of the
    // ellipse land far outside the picture and take the white background.
    EXPECT_EQ(rgb[(200 * 300 + 150) * 3], 255);
    EXPECT_EQ(rgb[(200 * 300 + 150) * 3 + 2], 255);
    EXPECT_EQ(rgb[(5 * 300 + 295) * 3], 9); // outside the ellipse nothing changes
}
