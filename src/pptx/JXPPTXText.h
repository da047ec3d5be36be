// Paragraphs and runs of slide text boxes and their DrawingML writers.
#pragma once

#include "foundation/JXObject.h"
#include "foundation/JXTextCTM.h"
#include "pptx/JXPPTXUtilities.h"

#include <vector>

class JXString;
class JXXMLFileWriter;

// A run of a line is a superscript or subscript when it is more than this many points smaller
// than the line's largest run and its baseline more than this many points off the line's.
constexpr float kJXPPTXScriptSizeStep = 2.0f;
constexpr float kJXPPTXScriptBaselineStep = 0.99f;
// A script run smaller than the line's size divided by this keeps its own size.
constexpr float kJXPPTXScriptTinyRatio = 1.9f;
// The largest baseline shift written, in percent of the font size.
constexpr float kJXPPTXScriptShiftMax = 100.0f;
// A right-to-left line read by its gaps alone: gaps between its letters this share of the em
// or wider may be word gaps (the narrowest word gap next to letters set close); a gap a step
// above another, by this ratio and this share of the em, is of another kind; and the line
// needs this many pairs of letters set close to show how its words' letters are set.
constexpr float kJXPPTXRightToLeftGapMinEm = 0.1f;
constexpr float kJXPPTXWordGapStep = 1.6f;
constexpr float kJXPPTXWordGapStepEm = 0.05f;
constexpr long kJXPPTXRightToLeftCloseMin = 2;
// A line whose right-to-left letters are all set apart (tracked) parts its words at the step
// above its letter gaps (JXTrackedLineWordGap); tracked by half an em or more, its word gaps
// may be an em and wider, up to this share of the em (only such lines read them).
constexpr float kJXPPTXTrackedWordGapEmMax = 2.5f;
// A line tracked letter by letter has a gap after nearly every glyph: more glyphs than this for
// each piece between its gaps are words drawn whole.
constexpr size_t kJXPPTXTrackedGlyphsPerGap = 2;
// Gaps measured from positions and widths given to thousandths: within this share of the em a
// gap reaches a threshold it was drawn at.
constexpr float kJXPPTXGapRoundingEm = 0.005f;

class JXPPTXRunText : public JXObject {
public:
    JXPPTXRunText();
    ~JXPPTXRunText() override;
    JXPPTXRunText* retain() override;
    const char* idClassName() override { return "P13JXPPTXRunText"; }
    const char* className() override { return "JXPPTXRunText"; }
    const char* descriptionN(int) override { return "P13JXPPTXRunText"; }

    // Glyph box of the run's first glyph, slide points.
    JXRect frame() const { return placement.frame; }
    // Null text is blank; an empty text is not; a text of white space is.
    bool isBlankText();
    // Retains the text and releases the previous one.
    void setText(JXString* value);
    // Appends one glyph's text; joinsBefore: marks handed on without an advance after the glyph
    // before, which go with it.
    void appendText(JXString* value, bool joinsBefore = false);
    void writeRunWithXMLWriter(JXXMLFileWriter* writer);

    JXPDFCTMInfo placement{};
    int pdfScanIndex = 0;
    float textWidth = 0;
    float spaceWidth = 0;
    JXString* text = nullptr;
    // Byte offset in text after each glyph's own text, in drawing order; lets a right-to-left
    // stretch be put in reading order without splitting a glyph's letters.
    std::vector<long> glyphEnds;
    // For each glyph, whether it is marks that go with the glyph before it (see appendText).
    std::vector<char> joinsBefore;
    JXPPTX_RunPr rProperty;
};

class JXPPTXParagraph : public JXObject {
public:
    JXPPTXParagraph();
    ~JXPPTXParagraph() override;
    JXPPTXParagraph* retain() override;
    const char* idClassName() override { return "P15JXPPTXParagraph"; }
    const char* className() override { return "JXPPTXParagraph"; }

    JXPPTXRunText* lastRunText();
    JXPPTXRunText* firstRunText();
    // Takes one reference of the run.
    void addRunText(JXPPTXRunText* run);
    bool isBlankText();
    // Marks the runs raised above or lowered below the line of its largest run, and smaller
    // than it, as superscripts or subscripts at the line's size, as the page shows them;
    // for an upright line, whose baselines are display y.
    void setUpScriptRuns();
    float textWidth();
    // The left margin and the runs' widths as a reader sets them: each run no narrower than
    // its text in the installed face nearest its typeface, which may be wider than the page's
    // glyphs.
    float readerWidth();
    // Union of the runs' frames; the zero rectangle without runs.
    JXRect textFrame();
    // Mainly right-to-left text, or right-to-left letters in a box of mainly right-to-left
    // text: written right-aligned, read from the right.
    bool isRightToLeft();
    // Notes on each paragraph of a box whether the box's text as a whole is mainly
    // right-to-left and the paragraph holds one Latin word at most.
    static void noteBoxDirection(const std::vector<JXPPTXParagraph*>& box);
    // Writes nothing for a paragraph without runs; true when an a:p was written. Runs hold
    // glyphs in drawing order, left to right on an upright line: right-to-left stretches are
    // written in reading order, and a paragraph that is mainly right-to-left is marked so,
    // its stretches read from the right.
    bool writeParagraphWithXMLWriter(JXXMLFileWriter* writer);

    // Inserts a blank before each glyph whose gap from the glyph before reads as a word gap of
    // the line's right-to-left words (below), where the glyphs left none, and takes out the
    // blanks the space put into a gap that reads as kerning inside a word.
    void settleRightToLeftGaps();

    JXPPTX_PPr pProperty;
    std::vector<JXPPTXRunText*> runTexts; // one reference each
    // The glyphs were drawn from the right, each left of the one before (right-to-left text set
    // glyph by glyph): the runs hold them in that order, right to left on the slide.
    bool drawnLeftward = false;
    // The box the line is in holds mainly right-to-left text, and the line one Latin word at
    // most: its lines are the lines of one paragraph, and a line of a Latin word beside a
    // right-to-left one reads from the right as they do ("و PDF"). A Latin phrase or an address
    // in such a box keeps its own direction.
    bool inRightToLeftBox = false;
    // A gap of a tenth of an em or more between letters of right-to-left words (or between
    // such a letter and a Latin letter or digit beside it), before the
    // glyph that starts at byte `start` of `run`'s text; `blanks` blanks went into it (at
    // `start`), `blanksWidth` wide.
    struct RightToLeftGap {
        JXPPTXRunText* run;
        long start;
        float width, em;
        int blanks;
        float blanksWidth;
        // Between a right-to-left letter and a Latin letter or digit.
        bool beside;
        // Between two Latin letters or digits (a number's): only blanks are taken out there,
        // where the line is tracked letter by letter and the gap is one of its letter gaps.
        bool within = false;
        // An em or wider: read only where the line sets all its letters apart.
        bool wide = false;
    };
    std::vector<RightToLeftGap> rightToLeftGaps;
    // Of the line's right-to-left letters: the pairs set close (narrower gaps), the widest of
    // their gaps, and whether a blank was drawn among them.
    long rightToLeftCloseLetters = 0;
    float rightToLeftLetterGap = 0;
    bool rightToLeftBlank = false;
};
