// One piece of text of the Word page model: its characters, run properties, placement and the
// measured widths the layout needs to reproduce the PDF's spacing. Operations on arrays return
// new arrays owned by the caller (null where noted) and leave their inputs unchanged unless
// stated. Lengths are in points.
#pragma once

#include "foundation/JXString.h"
#include "word/JXDocxObject.h"

#include <cmath>
#include <cstdint>
#include <string>

class JXDocxFontAnswers;
struct JXDocxGlyphFit;
struct JXDocxWordFit;
class JXString;

class JXDocxRunText : public JXDocxRun {
public:
    JXDocxRunText();
    // Takes a reference to the language instead of making its own: the runs of a page share
    // one. Null makes a new "en-US"; SharedLanguage() is held without a reference.
    explicit JXDocxRunText(JXString* sharedLanguage);
    // Also takes a reference to the text instead of a copy: for a string no one else changes
    // once it is handed over. Null text makes an empty one.
    JXDocxRunText(JXString* sharedLanguage, JXString* ownText);
    // With its run property already worked out: a glyph's run is not given the default first.
    JXDocxRunText(JXString* sharedLanguage, JXString* ownText, const JXDocx_RPr& rPr);
    // A glyph's run: property and placement known, the language SharedLanguage(). The
    // caller's reference to ownText passes to the run (no copy, no reference added), and the
    // blank flags are set from it. Inline: the scan makes one per glyph and sets several of
    // these fields again at once, which the compiler then writes only once.
    JXDocxRunText(JXString* ownText, const JXDocx_RPr& rPr, const JXPDFCTMInfo& placement)
        : JXDocxRun(rPr, placement), startsWithBlank(false), endsWithBlank(false),
          text(ownText != nullptr ? ownText : new JXString()), spaceWidth(0), pdfSpaceWidth(0),
          blankWidth(0), textWidth(0), insideSpacing(0), outsideSpacing(0), htmlSpacing(0),
          textBlockIndex(0), language(sharedLanguage_), ShowTextIndex(0), wordLineHeight(0),
          textScanIndex(0), textScanLength(1) {
        if (ownText == nullptr)
            return;
        // Nearly every glyph's text is one byte (a NUL is no blank either).
        if (ownText->byteLength == 1) {
            char c = ownText->buffer[0];
            bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
            startsWithBlank = blank;
            endsWithBlank = blank;
        } else {
            noteBlankEnds();
        }
    }
    // Inline, so that the deleting destructor has the body in place instead of calling it: a
    // page drops a run per glyph or word.
    ~JXDocxRunText() override {
        text->release();
        if (language != sharedLanguage_)
            language->release();
    }

    // The text, widths and properties; a new drawing order and no placement.
    JXObject* copy() override;
    const char* idClassName() override { return "P13JXDocxRunText"; }
    const char* className() override { return "JXDocxRunText"; }
    const char* descriptionN(int) override { return idClassName(); }

    // Nothing without text; else w:r with its properties and w:t.
    void writeWithXMLWriter(JXXMLFileWriter* writer) override;
    // Whether the next run of a line may be written in this run's w:r: both have text and
    // their w:rPr would be the same apart from the character spacing.
    bool canShareWordRunWith(JXDocxRunText* next);
    // The text runs runs[from..to) of one line, each sharing with the one before, as one w:r:
    // their texts joined, and the spacing they add spread evenly over all the characters, so
    // that the line keeps its width. A single run writes as writeWithXMLWriter does.
    // direction is JXDocxTextDirection of the joined text when the caller knows it already.
    static constexpr int kDirectionUnknown = 2;
    static void WriteRunsAsOneWithXMLWriter(JXArray* runs, long from, long to,
                                            JXXMLFileWriter* writer,
                                            int direction = kDirectionUnknown);
    // The text unchanged; the flag has no effect.
    void writeWithWriter_TXT(JXTextFileWriter* writer, bool inlineText) override;
    // A span of the text with what its style adds to the paragraph's.
    void writeWithWriter_HTML(JXHTMLFileWriter* writer, bool lastSection) override;
    // That style; a new string for the caller to release. Needs text.
    JXString* newHTMLStyle();
    // A span of the style holding the text: neighbouring runs of one style share one span.
    static void WriteSpanWithWriter_HTML(JXHTMLFileWriter* writer, JXString* style,
                                         const std::string& text);
    // The frame.
    JXRect displayRect() override;

    // "en-US", one string for the runs of every page and thread: made before main, never
    // changed nor destroyed, so the runs holding it count no reference on it (an atomic
    // count on one string per glyph of every page). A run's language that is this one is
    // replaced without releasing it.
    static JXString* SharedLanguage();

    // ---- text and blanks ----
    // Replaces the text by a copy (empty for null) and updates the two blank flags.
    void setRunText(JXString* text);
    // The same with a string that no one else holds or changes: the run keeps it, and the
    // caller's reference passes to it.
    void takeRunText(JXString* text);
    bool isDuplicateRunText(JXDocxRunText* other) { return copyKindOf(other) == 1; }
    // The same text drawn over other at its place in another colour only (a grey line drawn
    // again in black): one text to a reader, in the colour on top.
    bool isOverprintedCopy(JXDocxRunText* other) { return copyKindOf(other) == 2; }
    // Both tests at once: 1 for a duplicate, 2 for an overprinted copy, else 0.
    int copyKindOf(JXDocxRunText* other);
    // The same answers wherever other lies: its text and property alone.
    int copyKindOfText(JXDocxRunText* other) { return copyKindAtPlace(other); }
    // White space only, and neither underlined nor struck through.
    bool isBankSpaceRunText();
    bool isSymbolFontName();
    // The frame less one space width per trailing white-space character.
    JXRect trimBehindTextRect();
    // Appends one space; returns the space width.
    float addBlankSpaceTextBehind();
    // A new space run (owned by the caller) taking over the run's last drawing index, or null
    // when the run covers fewer than two indexes; *removed tells whether a trailing blank left
    // this run (untouched when null is returned).
    JXDocxRunText* splitBankSpaceRunTextBehind(bool* removed);
    // A new space run (owned by the caller) just after the run's end, in its property, the run
    // left as it is: a blank between two runs that must not travel with either.
    JXDocxRunText* newBlankSpaceRunTextBehind();
    // The y two line heights below the run's top. A run's word line height is never set (only
    // lines have one): the frame answers alone, and a pass over every run reads one cache line
    // of each rather than two. Inline: asked of every run of a page.
    float doubleBottomLine() {
        float h = ctmInfo.frame.size.height;
        return ctmInfo.frame.origin.y + 2 * h + 1;
    }

    // ---- arrays of text runs ----
    // Sorts by drawing order and numbers textScanIndex 0..n-1; returns the count.
    static int UpdateRunTextArrayPDFScanIndex(JXArray* runs);
    // Union of the frames; zero for null or empty.
    static JXRect FrameOfRunTextArray(JXArray* runs);
    // Borrowed; null for null or empty. Ties keep the earlier run.
    static JXDocxRunText* FindBottomAfterRunText(JXArray* runs);
    static JXDocxRunText* FindMinBaseLineRunText(JXArray* runs);
    // New arrays; null for null or empty.
    static JXArray* CollectSameBaseLineRunTexts(JXArray* runs);
    // For runs in order of rising baseline, all finite: how many from runs[from] on (at least
    // one) CollectSameBaseLineRunTexts would gather from runs[from..] with runs[from] first.
    // In that order they are the next ones, so a page's lines are found in one pass.
    static long CountSameBaseLineRunTexts(JXArray* runs, long from);
    // Whether a baseline lies on the line of base, as CountSameBaseLineRunTexts counts.
    // Inline: asked of each run as the page's lines are gathered.
    static constexpr float kSameBaseLineTolerance = 1.0f;
    static bool IsSameBaseLine(float base, float other) {
        return std::fabs(other - base) < kSameBaseLineTolerance;
    }
    // The runs of one text-box line joined by the gap rules; may move spacing into the runs,
    // append blanks and create space runs (which the result holds).
    static JXArray* CollectTextBoxRunTexts(JXArray* runs);
    static JXArray* FindSameAnnotionRunText(JXArray* runs);
    // An array of groups, one per annotation; empties the given array.
    static JXArray* FindGroupSameAnnotionRunText(JXArray* runs);

    // ---- fonts ----
    // Rounds the size to half points and adapts the run to the installed fonts; the flag only
    // labels diagnostics. Returns the previous pdfSpaceWidth. The page's answers (may be null)
    // spare asking the font book the same question again.
    float optimizePropertyAtStart(bool atStart, JXDocxFontAnswers* answers = nullptr);
    // optimizePropertyAtStart in two steps, for runs fitted a few at a time: the first makes
    // the key of the answers' kept fit the run looks for and starts loading its slot, so that
    // the runs' loads overlap; the second fits the run as optimizePropertyAtStart does, through
    // that key. Nothing may change the run in between.
    struct FitAhead {
        uint64_t key[5];
        uint64_t text[4];
        void* slot;
        unsigned char way;
    };
    void prepareFit(JXDocxFontAnswers* answers, FitAhead& ahead);
    float fitPrepared(JXDocxFontAnswers* answers, const FitAhead& ahead);

private:
    // The fit itself; tookReplacement is set when the run takes the replacement's names.
    float fitToInstalledFonts(JXDocxFontAnswers* answers, bool* tookReplacement);
    // optimizePropertyAtStart's ways other than a glyph fit the answers know, apart so that
    // the way of a known one stays short: any run, and a run of one ASCII glyph, whose fit is
    // kept in the slot.
    float fitAnyRun(JXDocxFontAnswers* answers);
    float fitNewGlyph(JXDocxFontAnswers* answers, JXDocxGlyphFit& slot);
    // A run of a short text other than one ASCII glyph, through the answers' word fits; the
    // second with the run's key and text bytes made, and their slot.
    float fitWord(JXDocxFontAnswers* answers);
    float fitWordIn(JXDocxFontAnswers* answers, const uint64_t (&key)[5],
                    const uint64_t (&bytes)[4], JXDocxWordFit& slot);
    // Sets the two blank flags from the text.
    void noteBlankEnds();
    // SharedLanguage(), read by the glyph's run constructor and the destructor without a call.
    static JXString* const sharedLanguage_;
    // copyKindOf for a run drawn at this one's place: its text and property. Apart, so that
    // the place test, which most pairs fail, needs no frame.
    [[gnu::noinline]] int copyKindAtPlace(JXDocxRunText* other);

public:
    // First, so that they fill the space the base class leaves at its end.
    bool startsWithBlank;
    bool endsWithBlank;
    // A blank glyph was drawn just before this run's first glyph, on its line, and left out
    // with the page's other blanks: the run starts a word, however close it was set.
    bool afterBlank = false;
    // What the gaps of the run's line say of the gap before this run, from its neighbour on
    // the left (see JXDocxSettleLineWordGaps): 1 a word gap, -1 a gap inside a word, 0 nothing
    // the line makes clear. That neighbour is wordGapFrom.
    int8_t wordGapBefore = 0;
    // The glyph was put into reading order with a right-to-left stretch of its line: a blank or
    // a mark among such glyphs reads with that stretch, on whichever side it was drawn, and
    // no glyph outside the stretch joins a run with it.
    bool inRightToLeftStretch = false;
    // The glyph's font gives no glyph an advance (its widths are all 0): the content placed
    // it, and its box has the width its letter is drawn with.
    bool placedWithoutAdvance = false;
    // White text drawn before anything but text: it lies on bare paper, unseen unless a box
    // painted over it in a blend mode brings it out (see JXDocxPage::filterAllRunTextArray).
    bool onBarePaper = false;
    // The glyph leans: its face is italic by its name or flags, its descriptor gives it an
    // italic angle (as math italic faces do that are flagged upright), or it is sheared.
    bool leaning = false;
    // Never null after construction.
    JXString* text;
    float spaceWidth;
    // Space width before optimizePropertyAtStart changed the font.
    float pdfSpaceWidth;
    // The advance of the PDF font's own space glyph, 0 when it has none. A blank written into
    // the document takes this much where the font is read with the PDF's metrics, whereas
    // spaceWidth may be an estimate from the narrowest glyph seen.
    float blankWidth;
    float textWidth;
    float insideSpacing;
    // The part of insideSpacing the fit put there because the face the run is written in sets
    // its text wider or narrower than the page: not spacing the page puts between the letters,
    // so it tells nothing of the gaps between words.
    float faceSpacing = 0;
    // Extra spacing the writer spreads over the characters.
    float outsideSpacing;
    // Spacing the HTML writer adds; 0 at construction.
    float htmlSpacing;
    int32_t textBlockIndex;
    // The interpreter's number of the text object that drew the run (never reused on a page),
    // 0 when unknown; with ShowTextIndex it names the string the run's glyphs came from.
    int32_t textObject = 0;
    // The drawing index (pdfScanIndex) of the glyph on the left that wordGapBefore tells the
    // gap from, -1 without one: glyphs drawn out of order along their line are neighbours
    // only where they stand.
    int32_t wordGapFrom = -1;
    // The letter spacing drawn after the glyph, by character spacing or by a string's even
    // offsets: a letter-spaced word's gaps, which part no words. 0 without spacing, and for a
    // run of several glyphs that of its first.
    float trackingWidth = 0;
    // Never null after construction; "en-US" at first.
    JXString* language;
    int32_t ShowTextIndex;
    float wordLineHeight;
    int32_t textScanIndex;
    int32_t textScanLength;
};

// Text turned on the page or mirrored, as opposed to upright main text: it is kept in the
// page's runs too, and laid out line by line of its own. Inline: asked of every run by several
// of the page's steps.
inline bool JXDocxIsSideRunText(const JXDocxRunText* run) {
    float r = run->ctmInfo.rotation;
    return run->ctmInfo.isFlip || !(r < 5 || (r > 355 && r < 365));
}

// Writing direction of a text: 1 when it has right-to-left letters (Hebrew, Arabic and the
// scripts near them) and no left-to-right letters or digits, -1 when it has left-to-right
// ones, 0 when it has neither (spaces, punctuation, marks).
int JXDocxTextDirection(const char* utf8);

// True when the text has characters of a script written without spaces between words
// (Chinese and Japanese ideographs, kana, full-width punctuation and forms). Korean, Latin
// (full-width letters and digits too), Greek, Cyrillic, Arabic and Hebrew part their words
// with spaces.
bool JXDocxTextHasUnspacedScript(const char* utf8);
