// The faces Word's platforms install, which every reader of a document has: Latin, Greek,
// Cyrillic and symbol faces, and the Chinese, Japanese and Korean system faces.
#pragma once

#include "fontmatch/JXWrittenFace.h"

#include <string>

struct JXPlatformFace {
    const char* prefix;      // compact lower-case start of a PDF name: letters and digits only
    const char* family;      // the family as Windows and Office name it
    const char* familyClass; // "roman", "swiss", "modern", "script" or "decorative"
    // The East Asian script the face is made for; None for the others.
    JXEastAsianScript script = JXEastAsianScript::None;
    // The family's name in its own script (its blanks left out), where it has one.
    const char* native = nullptr;
};

// The face whose name starts the PDF name (its subset tag gone), word for word: a prefix ends
// where a word of the name ends, so Symbola is not Symbol. Null for none.
const JXPlatformFace* JXFindPlatformFace(const std::string& name);
// The Chinese, Japanese or Korean face a PDF name (its subset tag gone) stands for, in Latin
// letters or in its own script, its full-width letters narrowed: null for none. A Latin name
// is the family's word for word, where only a style, a code page or a maker's suffix may
// follow (SimSun-ExtB, KaiTi_GB2312, MicrosoftYaHeiUI, MalgunGothicBold): Batangas-Bold,
// LisuBosa and KaitiSerifLatin are other faces.
const JXPlatformFace* JXFindEastAsianPlatformFace(const std::string& name);
// Whether the family, spelt as the table spells it, is a platform face.
bool JXIsPlatformFamily(const std::string& family);
