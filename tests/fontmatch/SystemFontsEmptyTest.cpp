// A machine without fonts: the listing reports its failure once and every answer is neutral.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Gives Fontconfig a configuration whose only font folder holds no fonts, then checks what
// initialization, name lookup and width measurement return and print. The configuration has to be
// set before the first call that lists fonts, because the list is made once per process.
TEST(SystemFontsEmpty, NoFontsListed) {
    char dir[] = "/tmp/jx_nofonts_XXXXXX";
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string conf = std::string(dir) + "/fonts.conf";
    FILE* f = fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f,
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir>"
            "</fontconfig>\n",
            dir, dir);
    fclose(f);
    JXPDFFontUtilities::SystemFont_SetConfigFile(conf.c_str());

    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    // With HOME unset, initialization has to set one itself, which accounts for the line expected
    // on stdout.
    unsetenv("HOME");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(JXPDFFontUtilities::SystemFont_Initialize());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "set new home_env...\n");
    ASSERT_NE(getenv("HOME"), nullptr);
    EXPECT_STRNE(getenv("HOME"), "");
    JXString* name = _JXString(-1, "Arial");
    EXPECT_EQ(JXPDFFontUtilities::SystemFont_FindFullNameForFontName(name, false), nullptr);
    EXPECT_FLOAT_EQ(
        JXPDFFontUtilities::SystemFont_GetFontWidthForString(name, 12, false, _JXString(-1, "abc")),
        0);
    // Read only after both lookups, so a failure message repeated by either would break the exact
    // match.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No fonts matched the pattern.\nFailed to initialize system fonts.\n");
    JXAutoReleasePoolManager::SharedInstance()->endPool();
    std::string cleanup = std::string("rm -rf '") + dir + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
}
