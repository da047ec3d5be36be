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

// How wide a reader sets a text: in the font, a metric-compatible face a reader substitutes
// for it, or the replacement; a character the face lacks takes a share of the size.
TEST(SystemFonts, ReaderWidths) {
    JXAutoReleasePoolManager::SharedInstance()->beginPool();
    testing::internal::CaptureStdout();
    bool listed = JXPDFFontUtilities::SystemFont_Initialize();
    testing::internal::GetCapturedStdout();
    if (!listed || !JXPDFFontUtilities::SystemFont_IsFontNameExist(S("DejaVu Sans Book"), true)) {
        JXAutoReleasePoolManager::SharedInstance()->endPool();
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    auto width = [](const char* font, const char* text) {
        return JXPDFFontUtilities::SystemFont_GetFontWidthForString(S(font), 12, false, S(text));
    };
    auto reader = [](const char* font, const char* replacement, const char* text) {
        return JXPDFFontUtilities::SystemFont_GetReaderWidthForString(
            S(font), replacement ? S(replacement) : nullptr, 12, false, S(text));
    };
    const float ww = width("DejaVu Sans Book", "WW");
    EXPECT_FLOAT_EQ(reader("DejaVu Sans Book", nullptr, "WW"), ww);
    // U+4E00 is no glyph of DejaVu Sans.
    EXPECT_NEAR(reader("DejaVu Sans Book", nullptr, "W\xE4\xB8\x80W"),
                ww + 12 * kJXReaderMissingGlyphEm, 0.01);
    // A font that is not installed, with nothing metric-compatible: the replacement.
    EXPECT_FLOAT_EQ(reader("NoSuchFontAtAll", "DejaVu Sans Book", "WW"), ww);
    EXPECT_NEAR(reader("NoSuchFontAtAll", nullptr, "WW"), 2 * 12 * kJXReaderMissingGlyphEm, 0.01);
    EXPECT_FLOAT_EQ(reader("DejaVu Sans Book", nullptr, ""), 0);
    // Helvetica is set in the face that has its widths.
    JXString* alias = JXPDFFontUtilities::SystemFont_FindMetricCompatibleFamily(S("Helvetica"));
    if (alias != nullptr) {
        EXPECT_FLOAT_EQ(reader("Helvetica", "DejaVu Sans Book", "WW"),
                        width(alias->UTF8String(), "WW"));
    }
    JXAutoReleasePoolManager::SharedInstance()->endPool();
}
