/*
 * Asks Fontconfig which font families are present, so that tests can skip when one is lacking.
 * missingFace calls faceInstalled for each name in turn.
 */
#include "testsupport/Fonts.h"

#include <fontconfig/fontconfig.h>

namespace jx_test {

bool faceInstalled(const std::string& family) {
    // A private configuration, loaded for each call and destroyed at the end, so nothing is left
    // for the leak checks.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    bool found = false;
    if (pattern != nullptr && objects != nullptr &&
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()))) {
        // FcFontList returns only fonts that match the pattern, whereas FcFontMatch would offer
        // the nearest substitute.
        FcFontSet* set = FcFontList(config, pattern, objects);
        found = set != nullptr && set->nfont > 0;
        if (set != nullptr) {
            FcFontSetDestroy(set);
        }
    }
    if (objects != nullptr) {
        FcObjectSetDestroy(objects);
    }
    if (pattern != nullptr) {
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return found;
}

std::string missingFace(std::initializer_list<const char*> families) {
    // Stops at the first family not found; an empty list counts as nothing missing.
    for (const char* family : families) {
        if (!faceInstalled(family)) {
            return family;
        }
    }
    return "";
}

} // namespace jx_test
