/*
 * Checks font lookup and font printing against the DejaVu fonts installed on the machine, and
 * skips where they are missing. The first test takes the global fontconfig state through its life:
 * a failing lookup, initFontConfig on one folder, lookups that fill the same name, path and index
 * variables, then cleanupFontConfig. Text printed to stderr and stdout is captured and checked
 * along with the results.
 */
#include "selftest/FontLookup.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// Keep this without a trailing slash: parent_path() returns none, and fs::path would compare the
// two spellings as different.
const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

} // namespace

TEST(FontLookup, MatchesOnlyFontsOfTheGivenFolder) {
    if (!fs::exists(fs::path(kDejaVuDir) / "DejaVuSans.ttf"))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    char name[1024] = {0}, path[1024] = {0};
    int index = -1;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(testFindFontMatchFile("", "Bold", name, path, &index));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "findFontMatchFile: , Bold\n");

    ASSERT_TRUE(initFontConfig(kDejaVuDir));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(initFontConfig(kDejaVuDir)); // a second call returns at once, silently
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_TRUE(testFindFontMatchFile("DejaVu Sans", "Bold", name, path, &index));
    EXPECT_EQ(std::string(name), "DejaVu Sans Bold");
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(kDejaVuDir));
    EXPECT_EQ(index, 0);

    // A null style is printed as NULL and matches without a style.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(testFindFontMatchFile("DejaVu Sans Mono", nullptr, name, path, &index));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("findFontMatchFile: DejaVu Sans Mono, NULL"),
        std::string::npos);
    // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
    // style part of the name open.
    EXPECT_EQ(std::string(name).rfind("DejaVu Sans Mono", 0), 0u);
    cleanupFontConfig();
    EXPECT_EQ(g_fontconfig_config, nullptr);
}

TEST(FontLookup, PrintsFacesOfAFontFile) {
    const std::string font = std::string(kDejaVuDir) + "/DejaVuSans.ttf";
    if (!fs::exists(font))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    testing::internal::CaptureStdout();
    EXPECT_EQ(print_font_main(font.c_str()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Font Name: DejaVu Sans\nStyle: Book\nNumber of Glyphs: "),
              std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_EQ(print_font_main("/nonexistent/font.ttf"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not load font file /nonexistent/font.ttf\n");
}
