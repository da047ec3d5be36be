/*
 * Finds the font file for a family and style through fontconfig, and lists the faces of a font
 * file through FreeType. Lookups share one global configuration: the first lookup builds it from
 * the executable's folder unless initFontConfig has already run with another folder, and it stays
 * in use until cleanupFontConfig. The listing functions work apart from it, opening and closing a
 * FreeType library of their own on each run.
 */
#include "selftest/FontLookup.h"

#include "selftest/ImageFileUtils.h"

#include <cstdio>
#include <cstring>

FcConfig* g_fontconfig_config = nullptr;

bool initFontConfig(const char* fontFolder) {
    // A later call with a different folder changes nothing; cleanupFontConfig must run first.
    if (g_fontconfig_config)
        return true;
    if (!FcInit()) {
        std::fputs("FcInit() failed.\n", stderr);
        return false;
    }
    g_fontconfig_config = FcConfigCreate();
    if (!g_fontconfig_config) {
        std::fputs("FcConfigCreate() failed.\n", stderr);
        return false;
    }
    char exeFolder[4096];
    const char* folder = fontFolder;
    if (!folder) {
        folder = getAppExePath(exeFolder, sizeof(exeFolder));
        if (!folder) {
            std::fputs("Failed to get app path.\n", stderr);
            // Back to null, so the next call tries again instead of taking a configuration without
            // fonts for a finished one.
            FcConfigDestroy(g_fontconfig_config);
            g_fontconfig_config = nullptr;
            return false;
        }
    }
    std::fprintf(stderr, "Loading fonts from: %s\n", folder);
    // A failure here is only logged, so true means that a configuration exists, not that it holds
    // fonts.
    if (!FcConfigAppFontAddDir(g_fontconfig_config, reinterpret_cast<const FcChar8*>(folder)))
        std::fprintf(stderr, "Failed to add font directory: %s\n", folder);
    if (!FcConfigBuildFonts(g_fontconfig_config))
        std::fputs("FcConfigBuildFonts() warning (some fonts may be missing).\n", stderr);
    return true;
}

bool testFindFontMatchFile(const char* family, const char* style, char* name, char* path,
                           int* index) {
    std::fprintf(stderr, "findFontMatchFile: %s, %s\n", family ? family : "NULL",
                 style ? style : "NULL");
    if (!family || !*family || !name || !path || !index)
        return false;
    if (!g_fontconfig_config && !initFontConfig())
        return false;
    if (!style)
        style = "";
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (*style)
        FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcResult result = FcResultNoMatch;
    // FcFontMatch picks the closest font rather than insisting on the family, so the result may be
    // another family; name reports what was really found.
    FcPattern* match = FcFontMatch(g_fontconfig_config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        std::fprintf(stderr, "No font matched for '%s %s'\n", family, style);
        return false;
    }
    // These strings belong to match and die with it, so they are copied out before it is
    // destroyed.
    FcChar8 *file = nullptr, *mFamily = nullptr, *mStyle = nullptr;
    int faceIndex = 0;
    // All four values are required; if one is absent, the caller's buffers and index stay
    // untouched.
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch ||
        FcPatternGetString(match, FC_FAMILY, 0, &mFamily) != FcResultMatch ||
        FcPatternGetString(match, FC_STYLE, 0, &mStyle) != FcResultMatch) {
        std::fputs("Failed to extract font info.\n", stderr);
        FcPatternDestroy(match);
        return false;
    }
    // Longer text is cut to 1023 characters plus the terminator.
    std::snprintf(name, 1024, "%s %s", reinterpret_cast<const char*>(mFamily),
                  reinterpret_cast<const char*>(mStyle));
    std::snprintf(path, 1024, "%s", reinterpret_cast<const char*>(file));
    *index = faceIndex;
    std::fprintf(stderr, "Matched: %s -> %s (index=%d)\n", family, path, faceIndex);
    FcPatternDestroy(match);
    return true;
}

void cleanupFontConfig() {
    if (g_fontconfig_config)
        FcConfigDestroy(g_fontconfig_config);
    // Null lets a later lookup build a new configuration.
    g_fontconfig_config = nullptr;
    FcFini();
}

void print_font_info(FT_Face face) {
    // FreeType leaves these names null when the font has none.
    std::printf("Font Name: %s\n", face->family_name ? face->family_name : "");
    std::printf("Style: %s\n", face->style_name ? face->style_name : "");
    std::printf("Number of Glyphs: %lu\n", static_cast<unsigned long>(face->num_glyphs));
    std::printf("\n");
}

int print_font_main(const char* path) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) {
        std::fputs("Could not initialize FreeType library\n", stderr);
        return 1;
    }
    FT_Face first = nullptr;
    // Any open face reports the number of faces, so face 0 is opened just to size the loop; a
    // collection file holds several.
    if (FT_New_Face(library, path, 0, &first)) {
        std::fprintf(stderr, "Could not load font file %s\n", path);
        FT_Done_FreeType(library);
        return 1;
    }
    const FT_Long faces = first->num_faces;
    FT_Done_Face(first);
    for (FT_Long i = 0; i < faces; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path, i, &face)) {
            // A face that fails to load is skipped and does not change the return value.
            std::fprintf(stderr, "Could not load face index %ld\n", static_cast<long>(i));
            continue;
        }
        print_font_info(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return 0;
}
