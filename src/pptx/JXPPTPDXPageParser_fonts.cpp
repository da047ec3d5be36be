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

// Faces of each script, gothic and mincho kinds, in order of preference: the readers' own
// system faces first, then the free families of the script.
struct ScriptFaces {
    EastAsianScript script;
    const char* sans[5];
    const char* serif[5];
};

const ScriptFaces kScriptFaces[] = {
    {EastAsianScript::Japanese,
     {"Yu Gothic", "Hiragino Sans", "Noto Sans CJK JP", "Source Han Sans JP", nullptr},
     {"Yu Mincho", "Hiragino Mincho ProN", "Noto Serif CJK JP", "Source Han Serif JP", nullptr}},
    {EastAsianScript::Korean,
     {"Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR", "Source Han Sans KR", nullptr},
     {"Batang", "AppleMyungjo", "Noto Serif CJK KR", "Source Han Serif KR", nullptr}},
    {EastAsianScript::SimplifiedChinese,
     {"Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC", "Source Han Sans SC", nullptr},
     {"SimSun", "Songti SC", "Noto Serif CJK SC", "Source Han Serif SC", nullptr}},
    {EastAsianScript::TraditionalChinese,
     {"Microsoft JhengHei", "PingFang TC", "Noto Sans CJK TC", "Source Han Sans TC", nullptr},
     {"PMingLiU", "Songti TC", "Noto Serif CJK TC", "Source Han Serif TC", nullptr}},
};

// The face a run of the script names: the font's own where it is one of the script's faces,
// else the readers' system face of the kind asked. It does not depend on the fonts of the
// machine that converts.
std::string faceOfScript(EastAsianScript script, bool serif, const std::string& own) {
    for (const ScriptFaces& f : kScriptFaces) {
        if (f.script != script)
            continue;
        for (const char* const* list : {f.sans, f.serif})
            for (int i = 0; list[i] != nullptr; ++i)
                if (own == list[i])
                    return own;
        return serif ? f.serif[0] : f.sans[0];
    }
    return "";
}

} // namespace

std::string JXPPTPDXPageParser::eastAsianTypeface(GfxFont* font, const std::string& ownFace,
                                                  bool ownFaceNamed) {
    auto known = eastAsianFaces.find(font);
    if (known != eastAsianFaces.end())
        return known->second;
    std::string face;
    EastAsianScript script = scriptOfFont(font);
    if (script != EastAsianScript::None) {
        // Never another script's face, which would draw other glyph forms.
        face = faceOfScript(script, font->isSerif() != 0, ownFaceNamed ? ownFace : "");
    }
    eastAsianFaces.emplace(font, face);
    return face;
}
