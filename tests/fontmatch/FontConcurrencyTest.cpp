// First uses of the font tables, the localized names and the lookup cache from several
// worker threads at once, as the page scanner makes them.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fontmatch/internal/JXSystemFontList.h"
#include "foundation/JXAutoReleasePool.h"
#include "foundation/JXString.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Runs the check on 8 worker threads at once, each inside its own pool, and gives how many of
// the check's answers were wrong in all. The check gets the worker's number and a counter.
int wrongAnswersOnWorkers(const std::function<void(int, std::atomic<int>&)>& check) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &wrong, &check] {
            JXAutoReleasePoolManager::SharedInstance()->beginPool();
            check(t, wrong);
            JXAutoReleasePoolManager::SharedInstance()->endPool();
        });
    }
    for (std::thread& w : workers)
        w.join();
    return wrong.load();
}

} // namespace

TEST(FontConcurrency, WorkersShareOneTimeTables) {
    JXSystemFontRecord arial = {};
    snprintf(arial.family, sizeof arial.family, "Arial");
    snprintf(arial.style, sizeof arial.style, "Regular");
    jx_system_fonts_set_for_testing({arial});

    int wrongAnswers = wrongAnswersOnWorkers([](int t, std::atomic<int>& wrong) {
        for (int i = 0; i < 60; ++i) {
            JXString* standard =
                JXPDFFontUtilities::FontBook_FindStandardNameByFontName(_JXString(-1, "ArialMT"));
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
            if (JXPDFFontUtilities::SystemFont_FindFullNameForFontName(_JXString(-1, name.c_str()),
                                                                       false) != nullptr ||
                JXPDFFontUtilities::SystemFont_FindFullNameForFontName(_JXString(-1, "Arial"),
                                                                       true) == nullptr) {
                ++wrong;
            }
            JXString* local =
                JXPDFFontUtilities::GetLocalizedFontNameDict_Korean(_JXString(-1, "Arial"), false);
            if (local == nullptr || std::string(local->UTF8String()) != "Malgun Gothic") {
                ++wrong;
            }
        }
    });
    EXPECT_EQ(wrongAnswers, 0);
}

namespace {

JXSystemFontRecord record(const char* family, const char* style) {
    JXSystemFontRecord r = {};
    snprintf(r.family, sizeof r.family, "%s", family);
    snprintf(r.style, sizeof r.style, "%s", style);
    return r;
}

std::string fullNameOf(const char* name, bool isFullMatch) {
    JXString* found =
        JXPDFFontUtilities::SystemFont_FindFullNameForFontName(_JXString(-1, name), isFullMatch);
    return found ? found->UTF8String() : "";
}

} // namespace

// Each worker keeps its own copy of the answers it was given; while other workers push the
// shared cache round and round (more distinct names than it holds), every answer stays the
// one the font list gives.
TEST(FontConcurrency, ThreadCopiesOfAnswersStayRight) {
    jx_system_fonts_set_for_testing({record("Arial", "Regular"), record("Foo", "Bold")});
    int wrongAnswers = wrongAnswersOnWorkers([](int t, std::atomic<int>& wrong) {
        for (int i = 0; i < 300; ++i) {
            std::string miss = "Missing" + std::to_string((t * 7 + i) % 90);
            if (fullNameOf("Arial", true) != "Arial Regular" ||
                fullNameOf("Foo", false) != "Foo Bold" || !fullNameOf(miss.c_str(), false).empty())
                ++wrong;
        }
    });
    EXPECT_EQ(wrongAnswers, 0);
}

// A worker that found a face must not keep finding it from its own copy once the font list
// is replaced and the shared answers are dropped.
TEST(FontConcurrency, ThreadCopiesFollowANewFontList) {
    jx_system_fonts_set_for_testing({record("Foo", "Regular")});
    std::atomic<int> step{0};
    std::string before, after;
    std::thread worker([&] {
        JXAutoReleasePoolManager::SharedInstance()->beginPool();
        before = fullNameOf("Foo", false);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        after = fullNameOf("Foo", false);
        JXAutoReleasePoolManager::SharedInstance()->endPool();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    jx_system_fonts_set_for_testing({record("Bar", "Regular")});
    step = 2;
    worker.join();
    EXPECT_EQ(before, "Foo Regular");
    EXPECT_EQ(after, "");
}

// A face of a very large font file is measured on one canvas all threads share: the widths
// must be those a thread's own canvas gives for the same face, while every worker measures it
// and a small file in turn at several sizes.
TEST(FontConcurrency, LargeFontFilesMeasureAsSmallOnesOnEveryWorker) {
    const std::string small = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(small.c_str(), R_OK) != 0)
        GTEST_SKIP() << "missing font " << small;
    // The same font, padded past the size from which faces are shared; the tables are found
    // by their offsets, so the padding changes no glyph.
    char dir[] = "/tmp/jx-largefont-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string large = std::string(dir) + "/large.ttf";
    {
        std::ifstream in(small, std::ios::binary);
        std::ofstream out(large, std::ios::binary);
        out << in.rdbuf();
        out << std::string(9 << 20, '\0');
    }
    const char* texts[] = {"Width", "AV To kerning", "i", "MMMMMMMM"};
    const float sizes[] = {7.5f, 12.0f, 31.0f};
    std::vector<float> expected;
    for (const char* text : texts)
        for (float size : sizes)
            expected.push_back(jx_measure_text_width(small.c_str(), 0, size, false, text));
    for (float w : expected)
        ASSERT_GT(w, 0.0f);

    int wrongAnswers = wrongAnswersOnWorkers([&](int t, std::atomic<int>& wrong) {
        for (int round = 0; round < 40; ++round) {
            size_t i = 0;
            for (const char* text : texts) {
                for (float size : sizes) {
                    const std::string& first = (round + t) % 2 ? large : small;
                    const std::string& second = (round + t) % 2 ? small : large;
                    if (jx_measure_text_width(first.c_str(), 0, size, false, text) != expected[i] ||
                        jx_measure_text_width(second.c_str(), 0, size, false, text) != expected[i])
                        ++wrong;
                    ++i;
                }
            }
        }
    });
    std::remove(large.c_str());
    rmdir(dir);
    EXPECT_EQ(wrongAnswers, 0);
}
