/*
 * Runs the whole libagg self-test once against a folder without pictures, then checks its log on
 * standard error and the PNG it saved. The font lookup and the drawing are judged separately,
 * because the run returns 0 even when the lookup reports a mismatch.
 */
#include "selftest/SelfTestDriver.h"

#include "selftest/ImageFileUtils.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

TEST(SelfTestDriver, LooksUpAFontAndSavesThePatternPicture) {
    const char* dejavu = "/usr/share/fonts/truetype/dejavu";
    if (!fs::exists(dejavu))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    fs::path dir = fs::temp_directory_path() / "jx_selftest_driver";
    // Removing leftovers first ensures that the PNG read below comes from this run.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string out = (dir / "libagg.png").string();

    // No STSong among the DejaVu fonts: the nearest match is reported as a failure.
    testing::internal::CaptureStderr();
    EXPECT_EQ(agg_run_tests_libagg(dejavu, dir.string().c_str(), out.c_str()), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("findFontMatchFile: STSong, Bold\n"), std::string::npos);
    EXPECT_NE(log.find("testFindFontMatchFile-failed1: STSong -> DejaVu"), std::string::npos);

    unsigned char** rows = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int w = 0, h = 0;
    // The reader fills rows, png and info, which stay null until then, so a failed read must stop
    // the test before rows is used.
    ASSERT_TRUE(read_png_file(out.c_str(), rows, png, info, w, h));
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 540);
    // Without Pattern.jpeg only the translucent green frame shows: (127, 255, 127) inside.
    EXPECT_NEAR(rows[300][200 * 4], 127, 1);
    EXPECT_EQ(rows[300][200 * 4 + 1], 255);
    EXPECT_EQ(rows[10][10 * 4], 255);
    free_png_rows(rows, h, png, info);
    fs::remove_all(dir);
}
