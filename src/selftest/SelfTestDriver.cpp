/*
 * Looks up a font through Fontconfig, logs the outcome to stderr, then draws one pattern test into
 * a memory canvas and writes it out if a path was given. The return value reflects only whether
 * Fontconfig started: a font that is not found or a missing picture still ends in 0.
 */
#include "selftest/SelfTestDriver.h"

#include "image/ImageSavers.h"
#include "selftest/FontLookup.h"
#include "selftest/PatternTests.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" int agg_run_tests_libagg(const char* fontFolder, const char* pictureFolder,
                                    const char* outputPng) {
    if (!initFontConfig(fontFolder)) {
        std::fputs("FontConfig init failed!\n", stderr);
        return -1;
    }
    const char* family = "STSong";
    char name[1024] = {0}, path[1024] = {0};
    int index = 0;
    // A match may be a substitute family, so finding one is not enough: the returned name must
    // also contain the requested one.
    if (!testFindFontMatchFile(family, "Bold", name, path, &index)) {
        std::fprintf(stderr, "testFindFontMatchFile-failed2: %s\n", family);
    } else if (std::strstr(name, family)) {
        std::fprintf(stderr, "testFindFontMatchFile-success: %s -> %s\n", family, name);
        std::fprintf(stderr, "testFindFontMatchFile: %s\n", path);
    } else {
        std::fprintf(stderr, "testFindFontMatchFile-failed1: %s -> %s\n", family, name);
    }
    cleanupFontConfig();

    const unsigned width = 960, height = 540;
    std::vector<unsigned char> buffer(size_t(width) * height * 4, 255);
    agg_testPattern_Tiling_PDF_rgba32(buffer.data(), width, height,
                                      pictureFolder ? pictureFolder : ".");
    if (outputPng)
        png_utils_save_buffer_to_png(outputPng, buffer.data(), int(width), int(height), 3);
    return 0;
}
