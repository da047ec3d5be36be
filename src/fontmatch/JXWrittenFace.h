// The face an output document writes for a PDF font: the policy the Word, presentation and
// spreadsheet writers share.
#pragma once

#include "fontmatch/JXPDFFontUtilities.h"

class GfxFont;

struct JXWrittenFace {
    // The family the font's names give, as the font table lists it.
    JXOutputFontFamily family;
    // The family runs set in the font take where this machine lacks the family.
    JXOutputFontFamily standIn;
    // Whether the PDF's name says bold or italic.
    bool boldName = false;
    bool italicName = false;
    // The family is a known Chinese, Japanese or Korean one (MS Gothic, SimSun, Batang, ...).
    bool knownEastAsianFamily = false;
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
};
