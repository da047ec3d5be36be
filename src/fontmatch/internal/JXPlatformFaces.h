// The Latin, Greek, Cyrillic and symbol faces Word's platforms install, which every reader of
// a document has.
#pragma once

#include <string>

struct JXPlatformFace {
    const char* prefix;      // compact lower-case start of a PDF name: letters and digits only
    const char* family;      // the family as Windows and Office name it
    const char* familyClass; // "roman", "swiss", "modern", "script" or "decorative"
};

// The face whose name starts the PDF name (its subset tag gone), word for word: a prefix ends
// where a word of the name ends, so Symbola is not Symbol. Null for none.
const JXPlatformFace* JXFindPlatformFace(const std::string& name);
// Whether the family, spelt as the table spells it, is a platform face.
bool JXIsPlatformFamily(const std::string& family);
