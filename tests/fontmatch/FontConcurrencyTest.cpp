// First uses of the font tables, the localized names and the lookup cache from several
// worker threads at once, as the page scanner makes them.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXSystemFontList.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

TEST(FontConcurrency, WorkersShareOneTimeTables) {
    JXSystemFontRecord arial = {};
    snprintf(arial.family, sizeof arial.family, "Arial");
    snprintf(arial.style, sizeof arial.style, "Regular");
    jx_system_fonts_set_for_testing({arial});

    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &wrong] {
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            for (int i = 0; i < 60; ++i) {
                JXString* standard = JXPDFFontUtilities::FontBook_FindStandardNameByFontName(
                    _JXString(-1, "ArialMT"));
                if (standard == nullptr || std::string(standard->UTF8String()) != "Arial") {
                    ++wrong;
                }
                if (standard) {
                    standard->release();
                }
                JXString* replaced = JXPDFFontUtilities::FontBookReplace_FindReplaceNameByFontName(
                    _JXString(-1, "CMR10"));
                if (replaced == nullptr || std::string(replaced->UTF8String()) != "Century") {
                    ++wrong;
                }
                if (replaced) {
                    replaced->release();
                }
                std::string name = "Name" + std::to_string((t * 60 + i) % 70);
                if (JXPDFFontUtilities::SystemFont_FindFullNameForFontName(
                        _JXString(-1, name.c_str()), false) != nullptr ||
                    JXPDFFontUtilities::SystemFont_FindFullNameForFontName(_JXString(-1, "Arial"),
                                                                           true) == nullptr) {
                    ++wrong;
                }
                JXString* local = JXPDFFontUtilities::GetLocalizedFontNameDict_Korean(
                    _JXString(-1, "Arial"), false);
                if (local == nullptr || std::string(local->UTF8String()) != "Malgun Gothic") {
                    ++wrong;
                }
            }
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
