// The face an output document writes for a PDF font: the policy the Word, presentation and
// spreadsheet writers share.
#pragma once

#include "fontmatch/JXPDFFontUtilities.h"

#include <string>

class GfxFont;

// The East Asian script a font writes.
enum class JXEastAsianScript { None, Japanese, Korean, SimplifiedChinese, TraditionalChinese };

struct JXWrittenFace {
    // The family the font's names give, as the font table lists it.
    JXOutputFontFamily family;
    // The family runs set in the font take where this machine lacks the family.
    JXOutputFontFamily standIn;
    // Whether the PDF's name says bold or italic.
    bool boldName = false;
    bool italicName = false;
    // The face of a Chinese, Japanese or Korean font, for its ideographs as for its Latin
    // letters, as text is measured in it (readerFaceName gives the name written): empty for
    // other fonts.
    std::string eastAsianFace;
};

class JXWrittenFaces {
public:
    // The faces for runs set in the font, from its names (the scanner's, read as they are) and
    // its widths. Any thread; the font is only read.
    static JXWrittenFace forFont(GfxFont* font);
    // forFont's answer, kept for the last few fonts this thread asked about (by the stamp of
    // their names), for writers that ask for every glyph. The reference holds until the
    // thread's next call.
    static const JXWrittenFace& forFontKept(GfxFont* font);
    // The East Asian script of the characters a font maps its codes to: its character
    // collection's, else kana only Japanese writes, Hangul only Korean, ideographs Chinese;
    // None for a font of none of them.
    static JXEastAsianScript scriptOfFont(GfxFont* font);
    // The face text of the script is measured in: the Noto CJK family of the script (Source
    // Han's design), serif (Ming, Mincho, Myeongjo) or sans; empty for None. Documents name it
    // by readerFaceName.
    static const char* faceOfScript(JXEastAsianScript script, bool serif);
    // The name a document writes for a face text is measured in: for a Noto CJK face, the
    // face Word's platforms install for its script and kind (Malgun Gothic for Noto Sans CJK
    // KR, ＭＳ 明朝 for Noto Serif CJK JP) where readers without it still take a face of that
    // kind; any other name as it is. Never null.
    static const char* readerFaceName(const char* face);
    // The language tag of the East Asian script a face is made for, as a face named (Noto
    // CJK, a platform face, in Latin letters or its own script) says it: "ja-JP", "ko-KR",
    // "zh-CN" or "zh-TW"; null for any other face. A reader lacking the face picks one by it.
    static const char* eastAsianLanguageOfFace(const char* face);
    // The width in points of UTF-8 text (length bytes) set at the size in a family that a face
    // without a twin may be written as (Arial, Times New Roman, Palatino Linotype, Century
    // Schoolbook, Bookman Old Style, ...), as readers with the family or its metric twin set it:
    // from the widths built into the program, the same on every machine. Negative where the
    // family is none of them or the text holds a character outside printable ASCII.
    static float standInTextWidth(const char* family, bool bold, bool italic, float size,
                                  const char* text, long length);
};
