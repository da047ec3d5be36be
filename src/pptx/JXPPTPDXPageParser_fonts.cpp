// The East Asian typeface of slide runs: the face of the script a PDF font writes.
#include "fontmatch/JXWrittenFace.h"
#include "fonts/GfxFont.h"
#include "pptx/JXPPTPDXPageParser.h"

#include <string>

std::string JXPPTPDXPageParser::eastAsianTypeface(GfxFont* font, const std::string& ownFace) {
    auto known = eastAsianFaces.find(font);
    if (known != eastAsianFaces.end())
        return known->second;
    // An East Asian font's own written face; for another font whose characters are of such a
    // script, the readers' face of that script, never another script's face that would draw
    // other glyph forms. Neither depends on the fonts of the machine that converts.
    std::string face = ownFace;
    if (face.empty())
        face =
            JXWrittenFaces::faceOfScript(JXWrittenFaces::scriptOfFont(font), font->isSerif() != 0);
    eastAsianFaces.emplace(font, face);
    return face;
}
