// The East Asian typeface of slide runs: the script a PDF font writes and the face of that
// script the run names for it.
#include "fontmatch/JXPDFFontUtilities.h"
#include "fonts/CharCodeToUnicode.h"
#include "fonts/GfxFont.h"
#include "foundation/JXString.h"
#include "pdf/GString.h"
#include "pptx/JXPPTPDXPageParser.h"
#include "pptx/JXPPTXText.h"

#include <cstring>
#include <string>

namespace {

enum class EastAsianScript { None, Japanese, Korean, SimplifiedChinese, TraditionalChinese };

bool isKana(Unicode u) {
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
           (u >= 0xFF66 && u <= 0xFF9F);
}
bool isHangul(Unicode u) {
    return (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x1100 && u <= 0x11FF) ||
           (u >= 0x3130 && u <= 0x318F);
}
bool isHan(Unicode u) {
    return (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0x20000 && u <= 0x2FA1F);
}

// A CID font's character collection names its script; other fonts show it in the characters
// they map to: kana only Japanese writes, Hangul only Korean.
EastAsianScript scriptOfFont(GfxFont* font) {
    CharCodeToUnicode* map = nullptr;
    if (font->isCIDFont()) {
        auto* cid = static_cast<GfxCIDFont*>(font);
        GString* collection = cid->getCollection();
        const char* c = collection ? collection->getCString() : "";
        if (strstr(c, "Japan"))
            return EastAsianScript::Japanese;
        if (strstr(c, "Korea"))
            return EastAsianScript::Korean;
        if (strstr(c, "GB1"))
            return EastAsianScript::SimplifiedChinese;
        if (strstr(c, "CNS1"))
            return EastAsianScript::TraditionalChinese;
        map = cid->getToUnicode();
    } else {
        map = static_cast<Gfx8BitFont*>(font)->getToUnicode();
    }
    if (map == nullptr)
        return EastAsianScript::None;
    bool kana = false, hangul = false, han = false;
    // An identity map says nothing of the characters the font holds.
    if (!map->isIdentity()) {
        map->forEachMapping([&](CharCode, const Unicode* u, int n) {
            if (n < 1)
                return;
            kana = kana || isKana(u[0]);
            hangul = hangul || isHangul(u[0]);
            han = han || isHan(u[0]);
        });
    }
    map->decRefCnt();
    if (kana)
        return EastAsianScript::Japanese;
    if (hangul)
        return EastAsianScript::Korean;
    if (!han)
        return EastAsianScript::None;
    return font->getFontLanguage() == 15 ? EastAsianScript::TraditionalChinese
                                         : EastAsianScript::SimplifiedChinese;
}

// The readers' system faces of each script, gothic and mincho kinds: the faces Office sets the
// script in by default.
struct ScriptFaces {
    EastAsianScript script;
    const char* sans;
    const char* serif;
};

const ScriptFaces kScriptFaces[] = {
    {EastAsianScript::Japanese, "Yu Gothic", "Yu Mincho"},
    {EastAsianScript::Korean, "Malgun Gothic", "Batang"},
    {EastAsianScript::SimplifiedChinese, "Microsoft YaHei", "SimSun"},
    {EastAsianScript::TraditionalChinese, "Microsoft JhengHei", "PMingLiU"},
};

// The readers' system face of the script, of the kind asked.
std::string faceOfScript(EastAsianScript script, bool serif) {
    for (const ScriptFaces& f : kScriptFaces) {
        if (f.script == script)
            return serif ? f.serif : f.sans;
    }
    return "";
}

} // namespace

std::string JXPPTPDXPageParser::eastAsianTypeface(GfxFont* font, const std::string& ownFace,
                                                  bool ownFaceKnown) {
    auto known = eastAsianFaces.find(font);
    if (known != eastAsianFaces.end())
        return known->second;
    std::string face;
    EastAsianScript script = scriptOfFont(font);
    if (script != EastAsianScript::None) {
        // The font's own face where it is a known family of East Asian faces, else the
        // readers' face of its script, never another script's face that would draw other
        // glyph forms. Neither depends on the fonts of the machine that converts.
        face = ownFaceKnown ? ownFace : faceOfScript(script, font->isSerif() != 0);
    }
    eastAsianFaces.emplace(font, face);
    return face;
}
