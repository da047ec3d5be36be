// The machine's real fonts, listed through Fontconfig.
#include "fontmatch/JXPDFFontUtilities.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <gtest/gtest.h>
#include <string>

namespace {
JXString* S(const char* text) {
    return _JXString(-1, text);
}
} // namespace

TEST(SystemFonts, ListsAndMeasuresInstalledFonts) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    testing::internal::CaptureStdout();
    bool listed = JXPDFFontUtilities::SystemFont_Initialize();
    std::string out = testing::internal::GetCapturedStdout();
    if (!listed) {
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        GTEST_SKIP() << "no fonts on this machine";
    }
    EXPECT_NE(out.find("Total fonts in the system: "), std::string::npos);
    // Listed once per process.
    testing::internal::CaptureStdout();
    JXPDFFontUtilities::SystemFont_Initialize();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    JXString* dejavu =
        JXPDFFontUtilities::SystemFont_FindFullNameForFontName(S("DejaVuSans"), false);
    if (dejavu == nullptr) {
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    EXPECT_NE(std::string(dejavu->UTF8String()).find("DejaVu Sans"), std::string::npos);
    EXPECT_TRUE(JXPDFFontUtilities::SystemFont_IsFontNameExist(S("DejaVu Sans Bold"), true));

    float narrow = JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("DejaVu Sans Book"), 12,
                                                                        false, S("iiii"));
    float wide = JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("DejaVu Sans Book"), 12,
                                                                      false, S("WWWW"));
    float twice = JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("DejaVu Sans Book"), 24,
                                                                       false, S("WWWW"));
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow * 2);
    EXPECT_NEAR(twice, wide * 2, 0.01);
    // Four em-wide-ish capitals at 12 points: somewhere between 30 and 60 points.
    EXPECT_GT(wide, 30);
    EXPECT_LT(wide, 60);
    EXPECT_FLOAT_EQ(JXPDFFontUtilities::SystemFont_GetFontWidthForString(S("DejaVu Sans Book"), 12,
                                                                         false, S("")),
                    0);
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
